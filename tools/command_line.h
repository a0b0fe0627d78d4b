// command_line.h: the number words of the programs' command lines.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

// A whole decimal number from `low` to `high`: digits only (no sign, no
// spaces), nothing after them. None for any other text.
inline std::optional<std::uint32_t> whole_number(const std::string& text, std::uint32_t low, std::uint32_t high) {
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end || value < low || value > high) return std::nullopt;
  return value;
}
