// perft.cpp counts the legal move paths of a position with the engine's own
// generation, make/unmake and king-capture legality test.
//
//   halvore-perft "<FEN>" <depth> [--divide]
//
// A move counts when, after it is made, the generation at the child finds no
// king capture (the counting itself is in perft_count.cpp). With --divide the
// count below each root move comes first.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "board/board.h"
#include "board/fen.h"
#include "perft_count.h"
#include "speed_line.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc < 3) {
    std::cout << "usage: halvore-perft \"<FEN>\" <depth> [--divide]" << std::endl;
    return 2;
  }
  const std::string fen = argv[1];
  const int depth = std::atoi(argv[2]);
  const bool divide = argc > 3 && std::string(argv[3]) == "--divide";
  if (depth < 1 || depth > MAX_PLY - 2) {
    std::cout << "depth must be 1 to " << MAX_PLY - 2 << std::endl;
    return 2;
  }
  read_fen(fen);
  const auto start = std::chrono::steady_clock::now();
  prepare_perft_root();
  std::uint64_t total = 0;
  if (divide) {
    for (const RootMoveCount& root : divide_root(depth)) {
      print_move(root.move);
      std::cout << ": " << root.paths << std::endl;
      total += root.paths;
    }
  } else {
    total = count_paths(depth);
  }
  print_speed_and_count(start, total);
  return 0;
}
