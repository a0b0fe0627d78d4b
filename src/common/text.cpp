// text.cpp implements the word splitting and number conversions.
#include "common/text.h"

#include <cctype>

// Splits text into words and reads numbers out of it. Two notions of a word live side by side:
// word_at and word_count break at spaces only and count a leading space as an empty first word,
// while the other splitters break at any white space and yield no empty words. The number readers
// share read_number, which saturates instead of overflowing; each caller then decides whether an
// out-of-range value is clamped or refused.
std::string word_at(const std::string& text, int n) {
  // The added space closes the last word, so it is found by the same branch as the others.
  const std::string padded = text + ' ';
  int counter = 0;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < padded.size()) {
    if (padded[i] == ' ') {
      ++counter;
      if (counter == n) return padded.substr(start, i - start);
      while (i < padded.size() && padded[i] == ' ') ++i;
      start = i;
    } else {
      ++i;
    }
  }
  return std::string();
}

int word_count(const std::string& text) {
  // Counts the starts of space runs, which agrees with the numbering of word_at: "a b" gives 2,
  // and an empty text gives 1.
  const std::string padded = text + ' ';
  int runs = 0;
  for (std::size_t i = 0; i < padded.size(); ++i)
    if (padded[i] == ' ' && (i == 0 || padded[i - 1] != ' ')) ++runs;
  return runs;
}

namespace {

// The cast is needed because std::isspace is undefined for negative values other than EOF.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string normalise_line(const std::string& line) {
  std::size_t first = 0, last = line.size();
  while (first < last && is_space(line[first])) ++first;
  while (last > first && is_space(line[last - 1])) --last;
  std::string result = line.substr(first, last - first);
  for (char& c : result)
    if (is_space(c)) c = ' ';
  return result;
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    // Trailing white space leaves i equal to start, and no empty word is added.
    if (i > start) words.emplace_back(text, start, i - start);
  }
  return words;
}

std::string text_after_words(const std::string& text, std::size_t count) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) {
    while (i < text.size() && !is_space(text[i])) ++i;
    while (i < text.size() && is_space(text[i])) ++i;
  }
  // With too few words i equals the size, and substr gives an empty text.
  return text.substr(i);
}

namespace {

// Reads an optional sign and digits at `pos`; the magnitude saturates just
// above `limit` so that no arithmetic can overflow.
bool read_number(const std::string& text, std::size_t pos, bool allow_minus, bool& negative, std::uint64_t& magnitude,
                 std::uint64_t limit) {
  negative = false;
  if (pos < text.size() && (text[pos] == '+' || (allow_minus && text[pos] == '-'))) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos >= text.size() || !is_digit(text[pos])) return false;
  magnitude = 0;
  for (; pos < text.size() && is_digit(text[pos]); ++pos) {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[pos] - '0');
    // Once above the limit the magnitude stays at limit + 1, however many digits follow, so
    // callers can still tell that it was too large.
    if (magnitude > limit) magnitude = limit + 1;
  }
  return true;
}

}  // namespace

std::int32_t parse_int(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size() && is_space(text[pos])) ++pos;
  bool negative = false;
  std::uint64_t magnitude = 0;
  // The limit lies beyond both ends of the 32-bit range, so -2147483648 is read exactly and
  // 99999999999 still arrives too large and is clamped below.
  if (!read_number(text, pos, true, negative, magnitude, std::uint64_t{1} << 32)) return 0;
  const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

std::string int_to_text(std::int32_t value) { return std::to_string(value); }

void strip_carriage_return(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool read_unsigned_word(std::istream& in, std::uint32_t& value) {
  std::string word;
  if (!(in >> word)) return false;
  bool negative = false;
  std::uint64_t magnitude = 0;
  // A minus sign is refused here; the word has already been taken from the stream.
  if (!read_number(word, 0, false, negative, magnitude, UINT32_MAX)) return false;
  if (magnitude > UINT32_MAX) return false;
  value = static_cast<std::uint32_t>(magnitude);
  return true;
}

bool read_signed_word(std::istream& in, std::int32_t& value) {
  std::string word;
  if (!(in >> word)) return false;
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (!read_number(word, 0, true, negative, magnitude, std::uint64_t{1} << 32)) return false;
  const std::int64_t v = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  // Out of range is refused and value kept, where parse_int would clamp.
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}
