// Text helpers: word splitting, number reading and writing, and the console's
// rule for number words.
#include "common/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One call of word_at: the text, the word number counted from 1, and the word expected. An empty
// expected word stands both for an empty word and for a number outside the text.
struct WordCase {
  const char* text;
  int n;
  const char* word;
};

TEST(WordAt, SplitsOnRunsOfSpacesOnly) {
  // A run of spaces separates once, so word 2 of "a  b" is "b". Trailing spaces add no word, and a
  // number of zero or less gives empty text instead of failing.
  const WordCase cases[] = {
      {"position startpos moves e2e4", 4, "e2e4"},
      {"position startpos moves e2e4", 1, "position"},
      {"position startpos moves e2e4", 5, ""},
      {"a  b", 2, "b"},
      {"a  b", 3, ""},
      {" a", 1, ""},  // a leading space makes an empty first word
      {" a", 2, "a"},
      {"a b", 0, ""},
      {"a b", -1, ""},
      {"", 1, ""},
      {"a\tb c", 1, "a\tb"},  // tabs do not separate words
      {"a b   ", 2, "b"},
      {"a b   ", 3, ""},
      {"fen 8/8/8/8/8/8/8/8 b  KQ", 4, "KQ"},
  };
  for (const WordCase& c : cases) EXPECT_EQ(word_at(c.text, c.n), c.word) << '"' << c.text << "\" word " << c.n;
}

TEST(WordCount, CountsRunsOfSpacesAndAgreesWithWordAt) {
  struct CountCase {
    const char* text;
    std::vector<std::string> words;  // word_at 1 .. word_count
  };
  // A leading space counts as the end of an empty first word, so " a" has two words, while the
  // trailing space of "a b " adds none. Empty text still counts as one empty word.
  const CountCase cases[] = {
      {"a  b", {"a", "b"}},
      {"a", {"a"}},
      {"", {""}},
      {" a", {"", "a"}},
      {"a b ", {"a", "b"}},
      {"  a   b  c", {"", "a", "b", "c"}},
      {"position startpos moves e2e4 e7e5", {"position", "startpos", "moves", "e2e4", "e7e5"}},
  };
  for (const CountCase& c : cases) {
    const int count = word_count(c.text);
    EXPECT_EQ(count, static_cast<int>(c.words.size())) << '"' << c.text << '"';
    // Bounded by the expected size as well, so a count that is too high fails the check above
    // without reading past the end of c.words.
    for (int n = 1; n <= count && n <= static_cast<int>(c.words.size()); ++n)
      EXPECT_EQ(word_at(c.text, n), c.words[n - 1]) << '"' << c.text << "\" " << n;
    // The word after the last must be empty; a count that stopped too early would show a real word
    // here.
    EXPECT_EQ(word_at(c.text, count + 1), "") << '"' << c.text << '"';
  }
}

TEST(ProtocolLines, WhiteSpaceIsPlainAndWordsSplitOnAnyOfIt) {
  struct Case {
    const char* line;
    const char* normalised;
    std::vector<std::string> words;
  };
  // Both ends are trimmed and a tab inside becomes one space, but runs inside are kept: "e2e4
  // e7e5" still has two spaces. Unlike word_count, which gives 1 for empty text, split_words finds
  // no words in an empty or blank line.
  const Case cases[] = {
      {"isready", "isready", {"isready"}},
      {"isready \r", "isready", {"isready"}},
      {" go depth 3", "go depth 3", {"go", "depth", "3"}},
      {"go\tdepth 3", "go depth 3", {"go", "depth", "3"}},
      {"\t stop \t ", "stop", {"stop"}},
      {"position startpos moves\te2e4  e7e5",
       "position startpos moves e2e4  e7e5",
       {"position", "startpos", "moves", "e2e4", "e7e5"}},
      {"", "", {}},
      {" \t\r", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalise_line(c.line), c.normalised) << '"' << c.line << '"';
    // The raw line goes in, not the normalised one, so split_words has to deal with tabs and
    // carriage returns itself.
    EXPECT_EQ(split_words(c.line), c.words) << '"' << c.line << '"';
  }
}

TEST(ProtocolLines, TextAfterWordsKeepsItsInnerSpaces) {
  const std::string line = "setoption name EvalFile value  my  file.txt";
  // Skipping four words also drops the spaces before "my", but the two spaces before "file.txt"
  // stay, so a value with spaces in it survives unchanged.
  EXPECT_EQ(text_after_words(line, 4), "my  file.txt");
  EXPECT_EQ(text_after_words(line, 0), line);
  EXPECT_EQ(text_after_words("setoption name EvalFile value", 4), "");
  // Asking to skip more words than there are gives empty text, not an error.
  EXPECT_EQ(text_after_words("a b", 9), "");
}

TEST(ProtocolLines, LongLinesSplitInLinearTime) {
  // Two hundred thousand words: a quadratic split would take minutes here.
  std::string line = "go depth 3";
  // Three words are there already, so the line ends up with 200003.
  for (int i = 0; i < 200000; ++i) line += " e2e4";
  const std::vector<std::string> words = split_words(line);
  // Stops the test on a wrong size, so back() is not called on an empty vector.
  ASSERT_EQ(words.size(), 200003u);
  EXPECT_EQ(words.back(), "e2e4");
  EXPECT_EQ(text_after_words(line, 200002), "e2e4");
}

TEST(ParseInt, ReadsTheNumberAtTheStartAndClampsTo32Bits) {
  // White space, then at most one sign, then digits up to the first other character; no digit
  // directly after the sign gives 0, as in "- 5". The row 4294967296 is 2 to the power 32:
  // wrapping would give 0, clamping gives INT_MAX.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"12abc", 12},
      {"  -7x", -7},
      {"\t\n 42", 42},
      {"+5", 5},
      {"007", 7},
      {"-0", 0},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"+", 0},
      {"- 5", 0},
      {"x12", 0},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {"99999999999999999999999999", INT_MAX},
      {"-99999999999999999999999999", INT_MIN},
      {"4294967296", INT_MAX},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_int(text), value) << '"' << text << '"';
}

TEST(IntToText, WritesPlainSignedDecimal) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {-1, "-1"}, {1000, "1000"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(int_to_text(value), text);
    // The round trip includes INT_MIN, whose magnitude does not fit in a positive 32-bit number.
    EXPECT_EQ(parse_int(int_to_text(value)), value);
  }
}

struct NumberWordCase {
  const char* input;
  bool stored;
  std::uint32_t value;  // value afterwards, starting from 6
};

TEST(ReadUnsignedWord, TakesALeadingNumberOrKeepsTheValue) {
  // 4294967295 is the largest value that fits. One more is refused and leaves the 6 in place,
  // where parse_int would clamp.
  const NumberWordCase cases[] = {
      {"8", true, 8},           {"\n  8\n", true, 8},
      {"+8", true, 8},          {"8abc", true, 8},
      {"0", true, 0},           {"4294967295", true, 4294967295u},
      {"4294967296", false, 6}, {"99999999999999999999", false, 6},
      {"-3", false, 6},         {"abc", false, 6},
      {"+", false, 6},          {"", false, 6},
      {"   ", false, 6},
  };
  for (const NumberWordCase& c : cases) {
    std::istringstream in(c.input);
    // No accepted row yields 6, so a value that was wrongly overwritten or wrongly kept is
    // noticed.
    std::uint32_t value = 6;
    EXPECT_EQ(read_unsigned_word(in, value), c.stored) << '"' << c.input << '"';
    EXPECT_EQ(value, c.value) << '"' << c.input << '"';
  }
}

TEST(ReadUnsignedWord, AlwaysConsumesOneWordAndLeavesTheStreamUsable) {
  std::istringstream in("abc 7 -2 9x depth");
  std::uint32_t value = 6;
  EXPECT_FALSE(read_unsigned_word(in, value));
  // A refused word must not set the fail state, or the reads that follow would extract nothing.
  EXPECT_FALSE(in.fail());
  EXPECT_TRUE(read_unsigned_word(in, value));
  EXPECT_EQ(value, 7u);
  EXPECT_FALSE(read_unsigned_word(in, value));  // "-2" is not an unsigned number
  EXPECT_EQ(value, 7u);
  EXPECT_TRUE(read_unsigned_word(in, value));  // "9x": the rest of the word is ignored
  EXPECT_EQ(value, 9u);
  std::string next;
  in >> next;
  // Had "9x" been consumed only up to its digit, this would read "x".
  EXPECT_EQ(next, "depth");
}

TEST(ReadSignedWord, FollowsParseIntSyntaxAndKeepsTheValueOtherwise) {
  const std::pair<const char*, std::int32_t> stored[] = {
      {"-12", -12}, {"+3", 3}, {"5x", 5}, {"-2147483648", INT_MIN}, {"2147483647", INT_MAX},
  };
  for (const auto& [text, expected] : stored) {
    std::istringstream in(text);
    std::int32_t value = 6;
    EXPECT_TRUE(read_signed_word(in, value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
  // Numbers just past either 32-bit limit are refused here, while parse_int clamps them.
  for (const char* text : {"abc", "-", "2147483648", "-2147483649", ""}) {
    std::istringstream in(text);
    std::int32_t value = 6;
    EXPECT_FALSE(read_signed_word(in, value)) << '"' << text << '"';
    EXPECT_EQ(value, 6) << '"' << text << '"';
  }
}

}  // namespace
