// number_words.h: the number words of the programs' command lines ("halvore
// bench 8", "halvore-perft FEN 5", the tools' option values), read strictly:
// a word that is not exactly a number in range is refused, never cut short.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

// A whole decimal number of the given type from `low` to `high`: digits
// only (a sign only where the type has one; no spaces), nothing after them.
// False, and `value` untouched, for any other text.
template <typename Number>
bool parse_number(const std::string& text, Number low, Number high, Number& value) {
  Number parsed{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, parsed);
  if (text.empty() || error != std::errc{} || stop != end || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// The same for a 32-bit count: none for any other text.
inline std::optional<std::uint32_t> whole_number(const std::string& text, std::uint32_t low, std::uint32_t high) {
  std::uint32_t value = 0;
  if (!parse_number(text, low, high, value)) return std::nullopt;
  return value;
}
