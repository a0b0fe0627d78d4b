// text.h holds the small text helpers shared by the console, the UCI front
// end, the FEN reader, the parameter-file reader and the tuner, and the
// console's rule for reading a number word from a stream.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

// The n-th word (from 1) of a text; words are separated by runs of spaces
// only, and a leading space makes an empty first word.
std::string word_at(const std::string& text, int n);
int word_count(const std::string& text);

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
