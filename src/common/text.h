// text.h holds the small text helpers shared by the console, the UCI front
// end, the FEN reader, the parameter-file reader and the tuner, and the
// console's rule for reading a number word from a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// The n-th word (from 1) of a text; words are separated by runs of spaces
// only, and a leading space makes an empty first word.
std::string word_at(const std::string& text, int n);
int word_count(const std::string& text);

// A protocol line as the UCI front end reads it: every white-space character
// (tab, carriage return, ...) becomes a space, and white space at both ends
// is dropped. Runs of spaces inside the line are kept.
std::string normalise_line(const std::string& line);
// The words of a text, split at runs of white space in one pass; no empty
// words.
std::vector<std::string> split_words(const std::string& text);
// The text after its first `count` words and the white space that follows
// them ("setoption name EvalFile value My File.txt", 4: "My File.txt").
std::string text_after_words(const std::string& text, std::size_t count);

// The signed 32-bit integer written at the start of a text: white space
// skipped, an optional sign, digits. No number gives 0; a number outside the
// 32-bit range is clamped to it.
std::int32_t parse_int(const std::string& text);
std::string int_to_text(std::int32_t value);

// Removes one trailing carriage return, as sent by some interfaces.
void strip_carriage_return(std::string& line);

// The console's number words: one white-space-separated word is always
// consumed; when it begins with a number of the setting's type, that number
// is stored and the rest of the word ignored; otherwise the value is kept.
// Returns whether a number was stored.
bool read_unsigned_word(std::istream& in, std::uint32_t& value);
bool read_signed_word(std::istream& in, std::int32_t& value);
