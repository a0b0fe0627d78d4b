// perft_reference.cpp checks the engine's move rules against the perft
// reference counts: for every line of the reference file whose count lies in
// [min, max], it counts the legal move paths with the same counting as the
// halvore-perft tool and reports each mismatch.
//
//   halvore-perft-reference <file> <min count> <max count>
//
// Reference lines are "FEN;depth;count"; "#" starts a comment line. Exit
// status 0 when every selected line matches, 1 on any mismatch, a malformed
// line, an unreadable file or an empty selection (a range that selects
// nothing would otherwise pass without checking anything).
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

#include "board/board.h"
#include "board/fen.h"
#include "perft/count_text.h"
#include "perft_count.h"
#include "support/test_board.h"

namespace {

using perft_text::parse_count;
using perft_text::report_count;
using perft_text::trimmed;

struct ReferenceLine {
  std::string fen;
  std::uint64_t depth = 0;
  std::uint64_t count = 0;
};

bool parse_line(const std::string& line, ReferenceLine& out) {
  const auto first = line.find(';');
  if (first == std::string::npos) return false;
  const auto second = line.find(';', first + 1);
  if (second == std::string::npos) return false;
  out.fen = trimmed(line.substr(0, first));
  return !out.fen.empty() && parse_count(trimmed(line.substr(first + 1, second - first - 1)), out.depth) &&
         out.depth >= 1 && out.depth <= static_cast<std::uint64_t>(MAX_PLY - 2) &&
         parse_count(trimmed(line.substr(second + 1)), out.count);
}

std::uint64_t perft(Engine& engine, const ReferenceLine& ref) {
  read_fen(engine, ref.fen);
  prepare_perft_root(engine);
  return count_paths(engine, static_cast<int>(ref.depth));
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::uint64_t min_count = 0, max_count = 0;
  if (argc != 4 || !parse_count(argv[2], min_count) || !parse_count(argv[3], max_count)) {
    std::cout << "usage: halvore-perft-reference <file> <min count> <max count>" << std::endl;
    return 1;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::cout << "cannot read " << argv[1] << std::endl;
    return 1;
  }
  TestEngine own;  // the counting needs a board and a ply stack, not the table
  Engine& engine = own.engine;
  int checked = 0, failures = 0, line_number = 0;
  std::string line;
  while (std::getline(file, line)) {
    ++line_number;
    const std::string text = trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    ReferenceLine ref;
    if (!parse_line(text, ref)) {
      std::cout << "line " << line_number << ": malformed: " << text << std::endl;
      ++failures;
      continue;
    }
    if (ref.count < min_count || ref.count > max_count) continue;
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t found = perft(engine, ref);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ++checked;
    if (!report_count(ref.fen, ref.depth, ref.count, found, ms)) ++failures;
  }
  std::cout << checked << " lines checked, " << failures << " failed" << std::endl;
  if (checked == 0) {
    std::cout << "no reference line has a count in " << min_count << ".." << max_count << std::endl;
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
