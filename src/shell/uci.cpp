// uci.cpp reads UCI lines and turns them into engine calls.
//
//   uci                      identification, option list, "uciok"
//   isready                  "readyok"
//   quit                     end the process
//   position startpos|fen F [moves m1 m2 ...]
//   go [wtime|btime|winc|binc|movetime|movestogo|depth N]... [infinite]
//   setoption name hash value N   the table gets 2^N slots
//   info                     diagnostic block
//   eval                     static evaluation of the board
// Every other line is ignored; "stop" is read by the running search.
#include "shell/uci.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "board/engine.h"
#include "board/fen.h"
#include "eval/evaluate.h"
#include "moves/make_move.h"
#include "search/iterate.h"
#include "shell/diagnostics.h"
#include "search/input_poll.h"
#include "common/text.h"

namespace {

void play_words_from(const std::string& text, int first) {
  const int count = word_count(text);
  for (int i = first; i <= count; ++i) play_move_word(word_at(text, i));
}

void handle_position(const std::string& line) {
  const std::string kind = word_at(line, 2);
  if (kind == "startpos") {
    setup_initial_position();
    if (word_at(line, 3) == "moves") play_words_from(line, 4);
  } else if (kind == "fen") {
    // The FEN runs from behind "fen " up to the word "moves" or the line's end.
    const std::size_t at = line.find("fen");
    const std::string rest = at + 4 <= line.size() ? line.substr(at + 4) : std::string();
    std::size_t moves_at = std::string::npos;
    for (std::size_t i = rest.find("moves"); i != std::string::npos; i = rest.find("moves", i + 1)) {
      const bool starts = i == 0 || rest[i - 1] == ' ';
      const bool ends = i + 5 == rest.size() || rest[i + 5] == ' ';
      if (starts && ends) {
        moves_at = i;
        break;
      }
    }
    std::string fen = rest.substr(0, moves_at);
    while (!fen.empty() && (fen.back() == ' ' || fen.back() == '\t')) fen.pop_back();
    read_fen(fen);
    if (moves_at != std::string::npos) play_words_from(rest.substr(moves_at), 2);
  }
  drop_captured_pieces();
}

// A clock value: negative numbers mean no time left.
std::uint32_t time_value(const std::string& word) {
  const std::int32_t v = parse_int(word);
  return v < 0 ? 0 : static_cast<std::uint32_t>(v);
}

}  // namespace

SearchLimits parse_go(const std::string& line) {
  SearchLimits limits;
  const int count = word_count(line);
  for (int i = 2; i <= count; ++i) {
    const std::string word = word_at(line, i);
    const std::string value = word_at(line, i + 1);
    if (word == "wtime") {
      limits.wtime = time_value(value);
      limits.wtime_given = true;
    } else if (word == "btime") {
      limits.btime = time_value(value);
      limits.btime_given = true;
    } else if (word == "winc") {
      limits.winc = time_value(value);
    } else if (word == "binc") {
      limits.binc = time_value(value);
    } else if (word == "movetime") {
      limits.movetime = time_value(value);
    } else if (word == "movestogo") {
      limits.movestogo = time_value(value);
    } else if (word == "depth") {
      const std::int32_t depth = parse_int(value);
      limits.depth = depth < 1 ? 1 : static_cast<std::uint32_t>(depth);
    } else if (word == "infinite") {
      limits.infinite = true;
    }
  }
  return limits;
}

namespace {

// Returns the exit status when a "quit" came during the search.
int handle_go(const std::string& line) {
  const SearchLimits limits = parse_go(line);
  const SearchPlan plan = time_budget(limits, engine.board.side_to_move);
  think_and_play(true, plan.depth, plan.budget_ms);
  return quit_requested() ? 0 : UCI_CONTINUE;
}

// Returns the exit status when the table cannot be resized.
int handle_setoption(const std::string& line) {
  if (word_at(line, 2) != "name" || word_at(line, 3) != "hash" || word_at(line, 4) != "value") return UCI_CONTINUE;
  return resize_hash(parse_int(word_at(line, 5))) ? UCI_CONTINUE : 1;
}

void print_info_block() {
  std::cout << "Info:" << std::endl;
  print_moves_and_fen();
  print_board();
  print_best_line_and_tables();
}

}  // namespace

int uci_command(const std::string& line, bool greeting) {
  if (line == "uci" || greeting) {
    std::cout << "id name Halvore_1.1" << std::endl;
    std::cout << "id author Kerrantell" << std::endl;
    std::cout << "option name hash type spin default " << START_HASH_EXPONENT << " min 0 max 64" << std::endl;
    std::cout << "uciok" << std::endl;
  }
  if (line == "isready") std::cout << "readyok" << std::endl;
  if (line == "quit") return 0;
  const std::string command = word_at(line, 1);
  if (command == "position") handle_position(line);
  if (command == "go") return handle_go(line);
  if (command == "setoption") return handle_setoption(line);
  if (command == "info") print_info_block();
  if (command == "eval") std::cout << "position evaluation :" << evaluate() << std::endl;
  return UCI_CONTINUE;
}

void uci_loop(bool greeting) {
  std::string line;
  if (!std::getline(std::cin, line)) std::exit(0);  // the interface has gone
  strip_carriage_return(line);
  const int status = uci_command(line, greeting);
  if (status != UCI_CONTINUE) std::exit(status);
}

void uci_session() {
  // The console's prompt is still on the line: start the greeting on a new one.
  std::cout << std::endl;
  uci_loop(true);
  for (;;) uci_loop(false);
}
