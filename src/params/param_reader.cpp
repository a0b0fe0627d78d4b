// param_reader.cpp reads a parameter file back into a set. The whole file is
// one text; each key is found by plain search and the value, array or table
// after it is read by its punctuation, so entries may stand in any order
// among comments and blank lines.
#include <fstream>
#include <iostream>
#include <iterator>

#include "common/text.h"
#include "params/param_file.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t UNSET = std::string::npos;

void report_not_found(const std::string& key, std::ostream& report) {
  report << "Error! not found '" << key << "' in the config file" << std::endl;
}

void report_parse_error(const std::string& key, std::ostream& report) {
  report << "Error! while parsing '" << key << "' in the config file" << std::endl;
}

// The position just after the first occurrence of the key, or UNSET (with
// the "not found" report).
std::size_t find_key(const std::string& text, const std::string& key, std::ostream& report) {
  const std::size_t found = text.find(key);
  if (found == std::string::npos) {
    report_not_found(key, report);
    return UNSET;
  }
  return found + key.size();
}

// The number written strictly between two delimiter positions.
std::int32_t value_between(const std::string& text, std::size_t open, std::size_t close) {
  return parse_int(text.substr(open + 1, close - open - 1));
}

}  // namespace

bool parse_scalar_entry(const std::string& text, const std::string& key, std::int32_t& target, std::ostream& report) {
  const std::size_t start = find_key(text, key, report);
  if (start == UNSET) return false;
  // The last "=" before the first ";" opens the value; a ";" before any "="
  // is an error.
  std::size_t equals = UNSET, semicolon = UNSET;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] == '=') equals = i;
    if (text[i] == ';') semicolon = i;
    if (equals != UNSET && semicolon != UNSET) break;
  }
  if (equals == UNSET || semicolon == UNSET || semicolon < equals) {
    report_parse_error(key, report);
    return false;
  }
  target = value_between(text, equals, semicolon);
  return true;
}

bool parse_array_entry(const std::string& text, const std::string& key, std::int32_t* target, int count,
                       std::ostream& report) {
  const std::size_t start = find_key(text, key, report);
  if (start == UNSET) return false;
  bool opened = false, closed = false;
  int n = 0;
  std::size_t value_start = UNSET;
  for (std::size_t i = start; i < text.size() && n < count; ++i) {
    const char c = text[i];
    if (c == '{') {
      opened = true;
      value_start = i;
    }
    if (c == '}') closed = true;
    if ((c == ',' || c == '}') && opened) {
      target[n++] = value_between(text, value_start, i);
      value_start = i;
    }
  }
  if (opened && closed && n == count) return true;
  report_parse_error(key, report);
  return false;
}

bool parse_table_entry(const std::string& text, const std::string& key, std::int32_t (&table)[BOARD_SQUARES],
                       std::ostream& report) {
  const std::size_t start = find_key(text, key, report);
  if (start == UNSET) return false;
  // Depth 1 is inside the outer braces (commas there separate rows), depth 2
  // inside a row (commas there separate values).
  int depth = 0;
  bool opened = false;
  int row = 0, column = 0;
  std::size_t value_start = UNSET;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{') {
      ++depth;
      opened = true;
    }
    if (c == '}') --depth;
    if (depth == 0 && opened) {
      if (row == 7 && column == 7) return true;
      report_parse_error(key, report);
      return false;
    }
    // Before the first "{" no value has begun, so nothing is stored.
    if (opened && (c == '}' || (c == ',' && depth != 1)))
      table[63 - 8 * row - column] = value_between(text, value_start, i);
    if (c == '{' || c == ',') value_start = i;
    if (c == ',') {
      if (depth == 1) {
        ++row;
        column = 0;
      } else if (depth == 2) {
        ++column;
      }
    }
    if (depth > 2 || depth < 0 || row > 7 || column > 7) {
      report_parse_error(key, report);
      return false;
    }
  }
  // Cut off before the outer closing brace: what was read stays.
  return true;
}

bool read_param_entry(const std::string& text, const ParamEntry& entry, EvalParams& params, std::ostream& report) {
  std::int32_t* first = &params.at(entry.index);
  switch (entry.kind) {
    case ParamKind::Scalar: return parse_scalar_entry(text, entry.search, *first, report);
    case ParamKind::Array: return parse_array_entry(text, entry.search, first, entry.count, report);
    case ParamKind::Table: return parse_table_entry(text, entry.search, param_table(params, entry), report);
  }
  return false;
}

const EvalParams& built_in_params() {
  static const EvalParams built_in;
  return built_in;
}

bool read_param_file(EvalParams& params, const std::string& file_name, std::ostream& report) {
  std::ifstream in(native_path(file_name));
  if (!in.is_open()) {
    report << "IO error! Can't open file " << file_name << std::endl;
    return false;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  bool all_parsed = true;
  for (const ParamEntry& entry : PARAM_ENTRIES) {
    if (is_optional_entry(entry) && text.find(entry.search) == std::string::npos) {
      // An optional entry the file does not have: its built-in value.
      for (int k = 0; k < entry.count; ++k) params.at(entry.index + k) = built_in_params().at(entry.index + k);
      continue;
    }
    all_parsed = read_param_entry(text, entry, params, report) && all_parsed;
  }
  derive_params(params);
  return all_parsed;
}
