// uci.cpp reads UCI lines and turns them into engine calls.
//
//   uci                      identification, option list, "uciok"
//   isready                  "readyok"
//   quit                     end the process
//   position startpos|fen F [moves m1 m2 ...]
//   go [wtime|btime|winc|binc|movetime|movestogo|depth|nodes|mate N]...
//      [infinite] [searchmoves m1 m2 ...]
//   setoption name <name> [value <value>]   Hash (megabytes), Clear Hash,
//                            Move Overhead, UCI_LimitStrength, UCI_Elo,
//                            EvalFile (a parameter file; <empty>: defaults),
//                            Threads, MultiPV, Ponder, UCI_ShowWDL (score
//                            lines carry "wdl W D L"), UCI_Chess960
//                            (castles written as king takes rook),
//                            SyzygyPath, SyzygyProbeDepth,
//                            Syzygy50MoveRule, SyzygyProbeLimit (the
//                            last four in a build with the tables);
//                            names in any case
//   go ponder ...            think on the opponent's time until "ponderhit"
//                            (read by the running search) or "stop"
//   info                     diagnostic block
//   eval                     static evaluation of the board
// Every other line is ignored; "stop" is read by the running search.
//
// A line is read whole, its white space made plain (tabs count as spaces,
// white space at both ends is ignored) and split into words once, so that
// long lines cost linear time. Messages of the readers (FEN, parameter file)
// go out as "info string" lines.
#include "shell/uci.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "board/engine.h"
#include "board/fen.h"
#include "common/text.h"
#include "eval/evaluate.h"
#include "moves/make_move.h"
#include "params/param_file.h"
#include "search/input_poll.h"
#include "search/iterate.h"
#include "search/pool.h"
#include "search/time_control.h"
#include "shell/diagnostics.h"
#include "tables/syzygy.h"

namespace {
// The shell works on the main thread's engine.
Engine& engine = main_engine;
}  // namespace

namespace {

using Words = std::vector<std::string>;

// The word at a 0-based index, or an empty text past the end.
const std::string& word(const Words& words, std::size_t i) {
  static const std::string none;
  return i < words.size() ? words[i] : none;
}

// Writes every line it is given to standard output behind "info string ",
// so that a GUI never sees a bare message.
class InfoStringBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (at_line_start_) std::cout << "info string ";
    std::cout.put(traits_type::to_char_type(c));
    at_line_start_ = traits_type::to_char_type(c) == '\n';
    return c;
  }
  int sync() override {
    std::cout.flush();
    return 0;
  }

 private:
  bool at_line_start_ = true;
};

std::ostream& info_string() {
  static InfoStringBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

// Plays the move words from index `first` on, each only when it is legal in
// the position reached; the first word that is not ends the list. Every
// position the moves pass through since the last irreversible one is kept
// for the search's repetition test, by the search's own rule: a capture, a
// pawn move or a move that costs a castling right can never be taken back.
void play_game_moves(const Words& words, std::size_t first) {
  Engine& e = engine;
  for (std::size_t i = first; i < words.size(); ++i) {
    const std::uint64_t key_before = compute_key(engine);
    if (!play_move_word(engine, words[i])) {
      info_string() << "illegal move " << words[i] << ", the position before it is kept" << std::endl;
      return;
    }
    // The move was made from the root: ply 1 holds the position it reached.
    if (e.ply_states[1].last_irreversible == 1)
      e.game_keys.clear();
    else
      e.game_keys.push_back(key_before);
  }
}

void handle_position(const Words& words) {
  const std::string& kind = word(words, 1);
  std::size_t moves_at = words.size();
  if (kind == "startpos") {
    setup_initial_position(engine);
    if (word(words, 2) == "moves") moves_at = 2;
  } else if (kind == "fen") {
    // The FEN runs from behind "fen" up to the word "moves" or the line's end.
    moves_at = 2;
    while (moves_at < words.size() && words[moves_at] != "moves") ++moves_at;
    std::string fen;
    for (std::size_t i = 2; i < moves_at; ++i) {
      if (i > 2) fen += ' ';
      fen += words[i];
    }
    read_fen(engine, fen, info_string());
  }
  if (moves_at < words.size()) play_game_moves(words, moves_at + 1);
  drop_captured_pieces(engine);
}

// A clock value: negative numbers mean no time left.
std::uint32_t time_value(const std::string& text) {
  const std::int32_t v = parse_int(text);
  return v < 0 ? 0 : static_cast<std::uint32_t>(v);
}

// A count that must be at least 1 (depth, nodes, mate).
std::uint32_t positive_value(const std::string& text) {
  const std::int32_t v = parse_int(text);
  return v < 1 ? 1 : static_cast<std::uint32_t>(v);
}

bool is_go_keyword(const std::string& w) {
  for (const char* keyword : {"wtime", "btime", "winc", "binc", "movetime", "movestogo", "depth", "nodes", "mate",
                              "infinite", "searchmoves", "ponder"})
    if (w == keyword) return true;
  return false;
}

// The root moves "searchmoves" names that are legal; words that name none
// are skipped, and the same move is kept once.
std::vector<const Move*> legal_root_moves(Engine& engine, const std::vector<std::string>& texts) {
  std::vector<const Move*> moves;
  for (const std::string& text : texts) {
    const Move* m = legal_move_of_word(engine, text);
    if (m && std::find(moves.begin(), moves.end(), m) == moves.end()) moves.push_back(m);
  }
  return moves;
}

}  // namespace

SearchLimits parse_go(const std::vector<std::string>& words) {
  SearchLimits limits;
  bool in_searchmoves = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    const std::string& value = word(words, i + 1);
    if (is_go_keyword(w)) in_searchmoves = false;
    if (w == "wtime") {
      limits.wtime = time_value(value);
      limits.wtime_given = true;
    } else if (w == "btime") {
      limits.btime = time_value(value);
      limits.btime_given = true;
    } else if (w == "winc") {
      limits.winc = time_value(value);
    } else if (w == "binc") {
      limits.binc = time_value(value);
    } else if (w == "movetime") {
      limits.movetime = time_value(value);
    } else if (w == "movestogo") {
      limits.movestogo = time_value(value);
    } else if (w == "depth") {
      limits.depth = positive_value(value);
    } else if (w == "nodes") {
      limits.nodes = positive_value(value);
    } else if (w == "mate") {
      limits.mate = positive_value(value);
    } else if (w == "infinite") {
      limits.infinite = true;
    } else if (w == "ponder") {
      limits.ponder = true;
    } else if (w == "searchmoves") {
      in_searchmoves = true;
      limits.searchmoves.clear();
    } else if (in_searchmoves) {
      limits.searchmoves.push_back(w);
    }
  }
  return limits;
}

SearchLimits parse_go(const std::string& line) { return parse_go(split_words(line)); }

namespace {

UciOptions& options() {
  static UciOptions o;
  return o;
}

// Returns the exit status when a "quit" came during the search.
int handle_go(const Words& words) {
  SearchLimits limits = parse_go(words);
  limits.move_overhead = options().move_overhead;
  SearchPlan plan = time_budget(limits, engine.board.side_to_move);
  plan.null_move_answer = true;
  plan.root_moves = legal_root_moves(engine, limits.searchmoves);
  plan.ponder = limits.ponder;
  plan.name_ponder_move = options().ponder;
  plan.multipv = options().multipv;
  plan.show_wdl = options().show_wdl;
  plan.threads = options().threads;
  if (options().limit_strength && !plan.infinite) {
    // A weakened engine looks less far and now and then weighs its second
    // choice; an analysis ("go infinite") always gets the full strength.
    // A level searches on one thread, whatever the Threads option says, so
    // that it plays alike on every machine.
    const StrengthLevel level = strength_level(options().elo);
    plan.threads = 1;
    plan.depth = std::min(plan.depth, level.depth);
    plan.node_limit = plan.node_limit == 0 ? level.nodes : std::min(plan.node_limit, level.nodes);
    if (weighs_second_choice(level)) plan.second_best_margin = level.margin;
  }
  think_and_play(engine, true, plan);
  return quit_requested() ? 0 : UCI_CONTINUE;
}

// The EvalFile option: the parameter file at `path` becomes the live set;
// "<empty>" (or nothing) restores the defaults, and so does a file that
// cannot be read completely. After that, one line for each place where the
// reader took the file other than it reads ("<path>: <warning>"), so that a
// misspelt key or a value that is no number does not pass unseen.
void load_eval_file(const std::string& path) {
  std::ostream& out = info_string();
  if (path.empty() || path == "<empty>") {
    set_default_params(engine.params);
    out << "initial evaluation is loaded" << std::endl;
    return;
  }
  if (read_param_file(engine.params, path, out)) {
    out << "custom evaluation is loaded" << std::endl;
  } else {
    set_default_params(engine.params);
    out << "initial evaluation is loaded" << std::endl;
  }
  for (const std::string& warning : param_file_warnings(path)) out << path << ": " << warning << std::endl;
}

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A spin value: the number at the start of the value text, kept within
// the option's range.
std::int64_t spin_value(const std::string& value, std::int64_t min, std::int64_t max) {
  return std::clamp<std::int64_t>(parse_int(value), min, max);
}

// "setoption name <name> [value <value>]": the name is every word between
// "name" and "value", matched without regard to case; the value is the
// rest of the line. Lines naming no option are ignored. A table size that
// cannot be had is refused by the table with its "info string" line, and
// the current table stays.
void handle_setoption(const std::string& line, const Words& words) {
  if (word(words, 1) != "name") return;
  std::size_t value_at = 2;
  std::string name;
  for (; value_at < words.size() && words[value_at] != "value"; ++value_at) {
    if (!name.empty()) name += ' ';
    name += lower_case(words[value_at]);
  }
  const bool has_value = value_at < words.size();
  const std::string value = has_value ? text_after_words(line, value_at + 1) : std::string();
  UciOptions& o = options();
  if (name == "clear hash") clear_hash(engine);
  if (!has_value) return;
  if (name == "hash") resize_hash_megabytes(engine, parse_int(word(words, value_at + 1)));
  if (name == "evalfile") load_eval_file(value);
  if (name == "move overhead") o.move_overhead = static_cast<std::uint32_t>(spin_value(value, 0, MAX_MOVE_OVERHEAD_MS));
  if (name == "uci_limitstrength") {
    const std::string flag = lower_case(word(words, value_at + 1));
    if (flag == "true" || flag == "false") o.limit_strength = flag == "true";
  }
  if (name == "uci_elo") o.elo = static_cast<int>(spin_value(value, MIN_STRENGTH_ELO, MAX_STRENGTH_ELO));
  if (name == "threads") o.threads = static_cast<std::uint32_t>(spin_value(value, 1, MAX_SEARCH_THREADS));
  if (name == "multipv") o.multipv = static_cast<std::uint32_t>(spin_value(value, 1, MAX_MULTIPV));
  if (name == "ponder") {
    const std::string flag = lower_case(word(words, value_at + 1));
    if (flag == "true" || flag == "false") o.ponder = flag == "true";
  }
  if (name == "uci_showwdl") {
    const std::string flag = lower_case(word(words, value_at + 1));
    if (flag == "true" || flag == "false") o.show_wdl = flag == "true";
  }
  if (name == "uci_chess960") {
    const std::string flag = lower_case(word(words, value_at + 1));
    if (flag == "true" || flag == "false") {
      engine.chess960 = flag == "true";
      refresh_castling(engine);  // the position set up already castles by the new rule
    }
  }
  if constexpr (TABLES_BUILT) {
    TableSettings& tables = table_settings();
    if (name == "syzygypath") load_tables(value, info_string());
    if (name == "syzygyprobedepth")
      tables.probe_depth = static_cast<std::int32_t>(spin_value(value, 1, MAX_TABLE_DEPTH));
    if (name == "syzygy50moverule") {
      const std::string flag = lower_case(word(words, value_at + 1));
      if (flag == "true" || flag == "false") tables.fifty_move_rule = flag == "true";
    }
    if (name == "syzygyprobelimit")
      tables.probe_limit = static_cast<std::int32_t>(spin_value(value, 0, MAX_TABLE_PIECES));
  }
}

void print_greeting() {
  std::cout << "id name Halvore_1.1" << std::endl;
  std::cout << "id author Kerrantell" << std::endl;
  std::cout << "option name Hash type spin default " << DEFAULT_HASH_MB << " min " << MIN_HASH_MB << " max "
            << max_hash_megabytes() << std::endl;
  std::cout << "option name Clear Hash type button" << std::endl;
  std::cout << "option name Move Overhead type spin default " << DEFAULT_MOVE_OVERHEAD_MS << " min 0 max "
            << MAX_MOVE_OVERHEAD_MS << std::endl;
  std::cout << "option name UCI_LimitStrength type check default false" << std::endl;
  std::cout << "option name UCI_Elo type spin default " << DEFAULT_STRENGTH_ELO << " min " << MIN_STRENGTH_ELO
            << " max " << MAX_STRENGTH_ELO << std::endl;
  std::cout << "option name EvalFile type string default <empty>" << std::endl;
  std::cout << "option name Threads type spin default 1 min 1 max " << MAX_SEARCH_THREADS << std::endl;
  std::cout << "option name MultiPV type spin default 1 min 1 max " << MAX_MULTIPV << std::endl;
  std::cout << "option name Ponder type check default false" << std::endl;
  std::cout << "option name UCI_ShowWDL type check default false" << std::endl;
  std::cout << "option name UCI_Chess960 type check default false" << std::endl;
  if constexpr (TABLES_BUILT) {
    std::cout << "option name SyzygyPath type string default <empty>" << std::endl;
    std::cout << "option name SyzygyProbeDepth type spin default " << DEFAULT_TABLE_DEPTH << " min 1 max "
              << MAX_TABLE_DEPTH << std::endl;
    std::cout << "option name Syzygy50MoveRule type check default true" << std::endl;
    std::cout << "option name SyzygyProbeLimit type spin default " << MAX_TABLE_PIECES << " min 0 max "
              << MAX_TABLE_PIECES << std::endl;
  }
  std::cout << "uciok" << std::endl;
}

}  // namespace

const UciOptions& uci_options() { return options(); }

int uci_command(const std::string& raw_line, bool greeting) {
  const std::string line = normalise_line(raw_line);
  if (line == "uci" || greeting) print_greeting();
  if (line == "isready") std::cout << "readyok" << std::endl;
  if (line == "quit") return 0;
  const Words words = split_words(line);
  const std::string& command = word(words, 0);
  // A new game: what a set that keeps its tables from move to move has
  // learnt belongs to the last game.
  if (command == "ucinewgame") new_game(engine);
  if (command == "position") handle_position(words);
  if (command == "go") return handle_go(words);
  if (command == "setoption") handle_setoption(line, words);
  if (command == "info") print_info_block("", AfterFen::BOARD_PICTURE);
  if (command == "eval") std::cout << "position evaluation :" << evaluate(engine) << std::endl;
  return UCI_CONTINUE;
}

void uci_loop(bool greeting) {
  std::string line;
  if (!std::getline(std::cin, line)) std::exit(0);  // the interface has gone
  const int status = uci_command(line, greeting);
  if (status != UCI_CONTINUE) std::exit(status);
}

void uci_session() {
  // The console's prompt is still on the line: start the greeting on a new one.
  std::cout << std::endl;
  uci_loop(true);
  for (;;) uci_loop(false);
}
