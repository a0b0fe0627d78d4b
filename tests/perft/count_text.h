// count_text.h: the text helpers the perft checks read their files and
// report their counts with.
#pragma once

#include <cstdint>
#include <iostream>
#include <string>

namespace perft_text {

// The text without white space at either end.
inline std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A whole text of decimal digits, as an unsigned number.
inline bool parse_count(const std::string& text, std::uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// Writes the line of one checked count, "ok ..." with the time it took or
// "MISMATCH ..." with both counts, and says whether the count matched.
inline bool report_count(const std::string& fen, std::uint64_t depth, std::uint64_t expected, std::uint64_t found,
                         long long ms) {
  if (found == expected) {
    std::cout << "ok       " << fen << " depth " << depth << ": " << found << " (" << ms << " ms)" << std::endl;
    return true;
  }
  std::cout << "MISMATCH " << fen << " depth " << depth << ": expected " << expected << ", counted " << found
            << std::endl;
  return false;
}

}  // namespace perft_text
