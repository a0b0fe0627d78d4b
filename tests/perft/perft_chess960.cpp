// perft_chess960.cpp checks the counting by the rules of chess (the
// halvore-perft tool's --chess960) against EPD lines of reference counts:
// "<FEN> ;D1 n ;D2 n ...". It checks every `stride`-th line (the first, then
// every stride-th after it) at one depth, or with depth 0 at the deepest
// depth each line lists, and reports each mismatch. With a largest count,
// only the lines whose count is at most that are checked (the small ones,
// for the sanitizer build, where every move is made and checked).
//
//   halvore-perft-chess960 <file> <depth> <stride> [<largest count>]
//
// Exit status 0 when every checked line matches, 1 on any mismatch, a
// malformed line (no FEN, or no count for the depth), an unreadable file or
// nothing checked.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "board/engine.h"
#include "perft/count_text.h"
#include "perft_count.h"
#include "support/test_board.h"

namespace {

using perft_text::parse_count;
using perft_text::report_count;
using perft_text::trimmed;

struct EpdLine {
  std::string fen;
  std::uint64_t depth = 0;
  std::uint64_t count = 0;
};

// The FEN and the count of `depth` plies (0: the deepest listed).
bool parse_line(const std::string& line, std::uint64_t depth, EpdLine& out) {
  std::istringstream fields(line);
  std::string field;
  if (!std::getline(fields, field, ';')) return false;
  out.fen = trimmed(field);
  out.depth = 0;
  while (std::getline(fields, field, ';')) {
    std::istringstream words(trimmed(field));
    std::string name, number;
    words >> name >> number;
    std::uint64_t d = 0, count = 0;
    if (name.size() < 2 || name[0] != 'D' || !parse_count(name.substr(1), d) || !parse_count(number, count))
      return false;
    if (d == 0 || d > static_cast<std::uint64_t>(MAX_PLY - 2)) return false;
    if ((depth == 0 && d > out.depth) || d == depth) {
      out.depth = d;
      out.count = count;
    }
  }
  return !out.fen.empty() && out.depth > 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::uint64_t depth = 0, stride = 0, largest = UINT64_MAX;
  if ((argc != 4 && argc != 5) || !parse_count(argv[2], depth) || !parse_count(argv[3], stride) || stride == 0 ||
      (argc == 5 && !parse_count(argv[4], largest))) {
    std::cout << "usage: halvore-perft-chess960 <file> <depth> <stride> [<largest count>]" << std::endl;
    return 1;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::cout << "cannot read " << argv[1] << std::endl;
    return 1;
  }
  TestEngine own;
  Engine& engine = own.engine;
  int checked = 0, failures = 0;
  std::uint64_t line_number = 0, position = 0;
  std::string line;
  const auto all_start = std::chrono::steady_clock::now();
  while (std::getline(file, line)) {
    ++line_number;
    const std::string text = trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    if (position++ % stride != 0) continue;
    EpdLine ref;
    if (!parse_line(text, depth, ref)) {
      std::cout << "line " << line_number << ": malformed or without depth " << depth << ": " << text << std::endl;
      ++failures;
      continue;
    }
    if (ref.count > largest) continue;
    std::ostringstream messages;
    prepare_chess_perft(engine, ref.fen, messages);
    if (!messages.str().empty()) {
      std::cout << "line " << line_number << ": the reader refused castling letters or the en-passant square of "
                << ref.fen << ": " << messages.str();
      ++failures;
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t found = count_chess_paths(engine, static_cast<int>(ref.depth));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ++checked;
    if (!report_count(ref.fen, ref.depth, ref.count, found, ms)) ++failures;
  }
  const auto all_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - all_start).count();
  std::cout << checked << " lines checked, " << failures << " failed (" << all_ms << " ms)" << std::endl;
  if (checked == 0) return 1;
  return failures == 0 ? 0 : 1;
}
