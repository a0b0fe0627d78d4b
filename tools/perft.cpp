// perft.cpp counts the legal move paths of a position with the engine's own
// generation, make/unmake and king-capture legality test.
//
//   halvore-perft [--chess960] "<FEN>" <depth> [--divide]
//
// A move counts when, after it is made, the generation at the child finds no
// king capture (the counting itself is in perft_count.cpp). With --divide the
// count below each root move comes first. With --chess960 the count follows
// the rules of chess: castling with the king and rook anywhere on the back
// rank (FEN castling letters KQkq or the rooks' files), judged by the
// attacks on the king's squares only, and four promotions per promoting move.
//
// Exit status 0 (also after --help, which prints the usage); 2 for missing or extra arguments, a bad depth, an unknown
// option or a FEN that is no sound position (fen_check.h), or whose castling
// rights or en-passant square the FEN reader cannot give the pieces. The
// reason goes to the error stream, and nothing to standard output.
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "board/board.h"
#include "board/engine.h"
#include "board/fen.h"
#include "board/fen_check.h"
#include "command_line.h"
#include "perft_count.h"
#include "shell/speed_line.h"

namespace {
// The program works on the process's main engine.
Engine& engine = main_engine;
}  // namespace

namespace {

constexpr std::uint32_t MAX_DEPTH = MAX_PLY - 2;

const ToolUsage& usage() {
  static const ToolUsage text{"halvore-perft",
                              "usage: halvore-perft [--chess960] \"<FEN>\" <depth> [--divide]   (depth 1 to " +
                                  std::to_string(MAX_DEPTH) + ")\n"};
  return text;
}

int refuse(const std::string& problem) { return refuse_command_line(usage(), problem); }

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (only_asks_for_help(argc, argv)) {
    std::cout << usage().text << std::flush;
    return 0;
  }
  // The rules of chess: a first argument of its own, the others follow it.
  const bool chess_rules = argc > 1 && std::string(argv[1]) == "--chess960";
  if (chess_rules) {
    --argc;
    ++argv;
  }
  if (argc < 3) return refuse("missing arguments");
  if (argc > 4) return refuse("too many arguments");
  const std::string fen = argv[1];
  const std::optional<std::uint32_t> depth = whole_number(argv[2], 1, MAX_DEPTH);
  if (!depth) return refuse(std::string("bad depth '") + argv[2] + "'");
  if (argc > 3 && std::string(argv[3]) != "--divide") return refuse(std::string("unknown option '") + argv[3] + "'");
  const bool divide = argc > 3;
  if (const std::string problem = fen_error(fen); !problem.empty())
    return refuse("bad FEN (" + problem + "): \"" + fen + "\"");
  std::ostringstream reader_messages;
  if (chess_rules)
    prepare_chess_perft(engine, fen, reader_messages);
  else
    read_fen(engine, fen, reader_messages);
  if (!reader_messages.str().empty())
    return refuse("the castling rights or the en-passant square do not fit the pieces: \"" + fen + "\"");

  const auto start = std::chrono::steady_clock::now();
  prepare_perft_root(engine);
  std::uint64_t total = 0;
  const int plies = static_cast<int>(*depth);
  if (divide) {
    for (const RootMoveCount& root : chess_rules ? divide_chess_root(engine, plies) : divide_root(engine, plies)) {
      print_move(root.move);
      std::cout << ": " << root.paths << std::endl;
      total += root.paths;
    }
  } else {
    total = chess_rules ? count_chess_paths(engine, plies) : count_paths(engine, plies);
  }
  print_speed_and_count(start, total);
  return 0;
}
