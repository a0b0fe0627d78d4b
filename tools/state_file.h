// state_file.h: the small text files in which halvore-datagen and
// halvore-fit keep what it takes to go on with an interrupted run
// (FILE.state beside the output FILE), and the checksums by which a resumed
// run knows that its inputs are those of the interrupted one.
//
// A state file is a header line (the tool and the format's version), then
// one "key value ..." line an item, in any order; a key may stand on
// several lines (a list of records). Whole numbers are written in decimal,
// doubles as hexadecimal floating-point text ("%a", "0x1.8p+6"), which reads
// back to the same bits: a resumed run goes on from exactly the numbers the
// interrupted one had. The file is written whole, under a temporary name
// renamed into place (replace_file_text), so a reader finds the previous
// state or the new one, never a mixture.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/number_words.h"
#include "eval/eval_params.h"

// FNV-1a, 64 bits: a checksum of bytes, continued from `hash` to run over
// several pieces.
constexpr std::uint64_t CHECKSUM_START = 0xcbf29ce484222325ull;
inline std::uint64_t checksum_bytes(const void* data, std::size_t size, std::uint64_t hash = CHECKSUM_START) {
  const auto* byte = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= byte[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}
inline std::uint64_t checksum_text(const std::string& text, std::uint64_t hash = CHECKSUM_START) {
  return checksum_bytes(text.data(), text.size(), hash);
}

// The checksum of a parameter set's values (every one, derived fields
// included), the same on every system.
inline std::uint64_t params_checksum(const EvalParams& params) {
  std::uint64_t hash = CHECKSUM_START;
  for (int i = 0; i < EVAL_PARAM_COUNT; ++i) {
    const auto value = static_cast<std::uint32_t>(params.at(i));
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    hash = checksum_bytes(bytes, sizeof bytes, hash);
  }
  return hash;
}

// A setting of a resumed run that differs from the one of the state's run,
// as the tools say it ("--nodes is 5000, the state's run had 2500"); nothing
// when they agree.
inline void note_setting_difference(std::vector<std::string>& differences, const std::string& option, std::uint64_t was,
                                    std::uint64_t is) {
  if (was != is)
    differences.push_back(option + " is " + std::to_string(is) + ", the state's run had " + std::to_string(was));
}

// A checksum as the state files write it: 16 hexadecimal digits.
inline std::string checksum_word(std::uint64_t checksum) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(checksum));
  return text;
}

// A checksum from its 16 hexadecimal digits.
inline bool read_checksum_word(const std::string& word, std::uint64_t& checksum) {
  if (word.size() != 16) return false;
  std::uint64_t value = 0;
  for (char c : word) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  checksum = value;
  return true;
}

// A double as text that reads back to the same bits.
inline std::string exact_double(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}
inline bool read_exact_double(const std::string& word, double& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(word.c_str(), &end);
  return end == word.c_str() + word.size();
}

// The text of a state file, item by item.
class StateWriter {
 public:
  explicit StateWriter(const std::string& header) : text_(header + "\n") {}

  void put(const std::string& key, const std::string& value) { text_ += key + " " + value + "\n"; }
  void put_number(const std::string& key, std::uint64_t value) { put(key, std::to_string(value)); }
  void put_double(const std::string& key, double value) { put(key, exact_double(value)); }
  // A list of doubles: its length, then the values.
  void put_doubles(const std::string& key, const std::vector<double>& values) {
    std::string line = std::to_string(values.size());
    for (double value : values) {
      line += ' ';
      line += exact_double(value);
    }
    put(key, line);
  }

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A state file read back. Every getter returns false when the key is
// missing or its value is not of the kind asked for; problem() then names
// the key.
class StateReader {
 public:
  // False when the text does not begin with the header line.
  bool parse(const std::string& text, const std::string& header) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != header) return false;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      const std::size_t space = line.find(' ');
      items_.emplace_back(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1));
    }
    return true;
  }

  std::optional<std::string> value(const std::string& key) const {
    for (const auto& [name, text] : items_)
      if (name == key) return text;
    return std::nullopt;
  }
  // Every value of a key that stands on several lines, in file order.
  std::vector<std::string> values(const std::string& key) const {
    std::vector<std::string> found;
    for (const auto& [name, text] : items_)
      if (name == key) found.push_back(text);
    return found;
  }

  bool get_text(const std::string& key, std::string& text) {
    const std::optional<std::string> found = value(key);
    if (!found) return fail(key);
    text = *found;
    return true;
  }
  template <typename Number>
  bool get_number(const std::string& key, Number& number) {
    const std::optional<std::string> found = value(key);
    if (!found ||
        !parse_number<Number>(*found, std::numeric_limits<Number>::min(), std::numeric_limits<Number>::max(), number))
      return fail(key);
    return true;
  }
  bool get_double(const std::string& key, double& number) {
    const std::optional<std::string> found = value(key);
    if (!found || !read_exact_double(*found, number)) return fail(key);
    return true;
  }
  bool get_doubles(const std::string& key, std::vector<double>& numbers) {
    const std::optional<std::string> found = value(key);
    if (!found) return fail(key);
    std::istringstream words(*found);
    std::size_t count = 0;
    std::string word;
    if (!(words >> word) || !parse_number<std::size_t>(word, 0, 1u << 24, count)) return fail(key);
    numbers.assign(count, 0.0);
    for (double& number : numbers)
      if (!(words >> word) || !read_exact_double(word, number)) return fail(key);
    if (words >> word) return fail(key);
    return true;
  }

  // The key that was missing or unreadable, empty when none was.
  const std::string& problem() const { return problem_; }

 private:
  bool fail(const std::string& key) {
    if (problem_.empty()) problem_ = key;
    return false;
  }

  std::vector<std::pair<std::string, std::string>> items_;
  std::string problem_;
};

// The whole text of a file; none when it cannot be read.
inline std::optional<std::string> read_whole_file(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}
