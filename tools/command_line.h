// command_line.h: the options and number words of the programs' command lines.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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

// One option of a command line: its name ("--games") and its value, given
// as the next word or after "=" ("--games=10").
struct OptionWord {
  std::string name;
  std::string value;
};

// Splits the command line into options whose names are all in `names`, each
// given at most once and each with a value; "--help" or "-h" anywhere sets
// `help` and stops the reading. On a problem returns its description.
inline std::optional<std::string> read_option_words(int argc, char** argv, const std::vector<std::string>& names,
                                                    std::vector<OptionWord>& words, bool& help) {
  words.clear();
  help = false;
  for (int k = 1; k < argc; ++k) {
    std::string name = argv[k];
    if (name == "--help" || name == "-h") {
      help = true;
      return std::nullopt;
    }
    std::string value;
    bool has_value = false;
    if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      has_value = true;
    }
    if (std::find(names.begin(), names.end(), name) == names.end()) return "unknown option '" + name + "'";
    for (const OptionWord& word : words)
      if (word.name == name) return name + " is given twice";
    if (!has_value) {
      if (k + 1 >= argc) return "missing value after " + name;
      value = argv[++k];
    }
    words.push_back({name, value});
  }
  return std::nullopt;
}
