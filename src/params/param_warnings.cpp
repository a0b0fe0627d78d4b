// param_warnings.cpp tells what the reader made of a parameter file wherever
// the text is not what the writer writes. The reader is tolerant: it finds
// each key by plain search, takes the leading integer of each value and
// passes over everything else in silence. These checks follow the same
// search and the same delimiters, so that each line says what the reader
// actually took; they read the text only and change nothing.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "common/text.h"
#include "params/param_file.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t NOWHERE = std::string::npos;
constexpr int TABLE_ROWS = 8;
constexpr int TABLE_COLUMNS = 8;
// A quoted value is cut to this many characters.
constexpr std::size_t SHOWN_VALUE_LENGTH = 24;

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

struct Warning {
  std::size_t at;  // where in the text; NOWHERE for a key that is not there
  std::string line;
};

// The text to check, and the same text with every comment ("//" to the end
// of the line, "/* ... */") blanked out, so that positions agree. The reader
// itself does not know comments; they matter only for saying where it found
// a key and which names are declared.
struct Scan {
  const std::string& text;
  std::string plain;
  std::vector<bool> comment;
  std::vector<Warning> warnings;

  explicit Scan(const std::string& source) : text(source), plain(source), comment(source.size(), false) {
    std::size_t i = 0;
    while (i < plain.size()) {
      std::size_t end = i;
      if (plain.compare(i, 2, "//") == 0) {
        end = plain.find('\n', i);
        if (end == NOWHERE) end = plain.size();
      } else if (plain.compare(i, 2, "/*") == 0) {
        end = plain.find("*/", i + 2);
        end = end == NOWHERE ? plain.size() : end + 2;
      } else {
        ++i;
        continue;
      }
      for (; i < end; ++i) {
        comment[i] = true;
        if (plain[i] != '\n') plain[i] = ' ';
      }
    }
  }

  void warn(std::size_t at, std::string line) { warnings.push_back({at, std::move(line)}); }
};

// A value as quoted in a warning: white space runs made one space, cut
// when long.
std::string shown(const std::string& value) {
  std::string result;
  for (const char c : value) {
    if (!is_blank(c))
      result += c;
    else if (!result.empty() && result.back() != ' ')
      result += ' ';
  }
  if (!result.empty() && result.back() == ' ') result.pop_back();
  if (result.size() > SHOWN_VALUE_LENGTH) result = result.substr(0, SHOWN_VALUE_LENGTH) + "...";
  return "\"" + result + "\"";
}

std::string count_of(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The value the reader takes from between two delimiters; a warning unless
// that text is a plain whole number (white space around it, an optional
// sign, digits) within the 32-bit range.
void check_value(Scan& scan, std::size_t open, std::size_t close, const std::string& name) {
  const std::string value = scan.text.substr(open + 1, close - open - 1);
  const std::int32_t read = parse_int(value);
  std::size_t first = 0, last = value.size();
  while (first < last && is_blank(value[first])) ++first;
  while (last > first && is_blank(value[last - 1])) --last;
  std::size_t digits = first;
  if (digits < last && (value[digits] == '+' || value[digits] == '-')) ++digits;
  const bool whole = digits < last && std::all_of(value.begin() + static_cast<std::ptrdiff_t>(digits),
                                                  value.begin() + static_cast<std::ptrdiff_t>(last),
                                                  [](char c) { return c >= '0' && c <= '9'; });
  if (!whole) {
    scan.warn(open + 1 + first, name + ": " + shown(value) + " is not a whole number; read as " + int_to_text(read));
    return;
  }
  // A whole number that the reader clamped.
  while (digits + 1 < last && value[digits] == '0') ++digits;
  const std::string magnitude = value.substr(digits, last - digits);
  const std::string written = (value[first] == '-' && magnitude != "0" ? "-" : "") + magnitude;
  if (written != int_to_text(read))
    scan.warn(open + 1 + first, name + ": " + shown(value) + " is out of range; read as " + int_to_text(read));
}

// Whether `at` is where the declaration after a name should put it: past
// blanks, comments and "[n]" sizes, and for a brace also past one "=".
bool right_after(const Scan& scan, std::size_t name_end, std::size_t at, bool past_equals) {
  // A key found in a comment or inside a longer name has been warned about
  // already.
  if (name_end == NOWHERE) return true;
  const std::string& plain = scan.plain;
  std::size_t i = name_end;
  const auto skip_blanks = [&] {
    while (i < plain.size() && is_blank(plain[i])) ++i;
  };
  skip_blanks();
  while (i < plain.size() && plain[i] == '[') {
    const std::size_t close = plain.find(']', i);
    if (close == NOWHERE) return false;
    i = close + 1;
    skip_blanks();
  }
  if (past_equals && i < plain.size() && plain[i] == '=') {
    ++i;
    skip_blanks();
  }
  return i == at;
}

// A scalar as the reader takes it: the last "=" before the first ";" after
// the key.
void check_scalar(Scan& scan, const ParamEntry& entry, std::size_t start, std::size_t name_end) {
  const std::string& text = scan.text;
  std::size_t equals = NOWHERE, semicolon = NOWHERE;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] == '=') equals = i;
    if (text[i] == ';') semicolon = i;
    if (equals != NOWHERE && semicolon != NOWHERE) break;
  }
  const std::string key = entry.key;
  if (equals == NOWHERE || semicolon == NOWHERE || semicolon < equals) {
    scan.warn(start, key + ": no \"= value;\" after the name; not read");
  } else if (!right_after(scan, name_end, equals, false)) {
    scan.warn(start, key + ": no \"= value;\" right after the name; read as " +
                         int_to_text(parse_int(text.substr(equals + 1, semicolon - equals - 1))) + " from further on");
  } else {
    check_value(scan, equals, semicolon, key);
  }
}

// The first "{" after the key, where the reader starts an array or table;
// NOWHERE (with a warning) when there is none.
std::size_t opening_brace(Scan& scan, const ParamEntry& entry, std::size_t start, std::size_t name_end) {
  const std::size_t open = scan.text.find('{', start);
  const std::string key = entry.key;
  if (open == NOWHERE)
    scan.warn(start, key + ": no \"{\" after the name; not read");
  else if (!right_after(scan, name_end, open, true))
    scan.warn(start, key + ": no \"{\" right after the name; values read from further on");
  return open;
}

// An array as the reader takes it: values between "{", "," and the first
// "}". The reader stops after the array's length, so only that many values
// are checked.
void check_array(Scan& scan, const ParamEntry& entry, std::size_t start, std::size_t name_end) {
  const std::string& text = scan.text;
  const std::size_t open = opening_brace(scan, entry, start, name_end);
  if (open == NOWHERE) return;
  int n = 0;
  std::size_t value_start = open;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{') value_start = i;
    if (c == ',' || c == '}') {
      if (n < entry.count) check_value(scan, value_start, i, std::string(entry.key) + "[" + std::to_string(n) + "]");
      ++n;
      value_start = i;
    }
    if (c == '}') break;
  }
  if (n != entry.count)
    scan.warn(open,
              std::string(entry.key) + ": " + count_of(n, "value", "values") + ", not " + std::to_string(entry.count));
}

// A table as the reader takes it: inside the outer braces a "," starts the
// next row; inside a row it starts the next value. The reader gives up at a
// ninth row or column or a third level of braces; values after that are
// counted but not checked, as it never reads them.
void check_table(Scan& scan, const ParamEntry& entry, std::size_t start, std::size_t name_end) {
  const std::string& text = scan.text;
  const std::string key = entry.key;
  const std::size_t open = opening_brace(scan, entry, start, name_end);
  if (open == NOWHERE) return;
  std::vector<int> row_values(1, 0);
  std::vector<std::size_t> row_at(1, open);
  int depth = 0, row = 0, column = 0;
  bool reading = true;
  std::size_t value_start = open;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{') ++depth;
    if (c == '}') --depth;
    if (depth == 0) break;
    if (depth > 2) {
      scan.warn(i, key + ": braces nested more than two deep");
      return;
    }
    if (c == '}' || (c == ',' && depth != 1)) {
      if (row >= TABLE_ROWS || column >= TABLE_COLUMNS) reading = false;
      if (reading)
        check_value(scan, value_start, i, key + "[" + std::to_string(row) + "][" + std::to_string(column) + "]");
      if (row_values[static_cast<std::size_t>(row)] == 0) row_at[static_cast<std::size_t>(row)] = value_start;
      row_values[static_cast<std::size_t>(row)] = column + 1;
    }
    if (c == '{' || c == ',') value_start = i;
    if (c == ',' && depth == 1) {
      ++row;
      column = 0;
      row_values.push_back(0);
      row_at.push_back(i);
    } else if (c == ',' && depth == 2) {
      ++column;
    }
  }
  const int rows = row + 1;
  if (rows != TABLE_ROWS)
    scan.warn(open, key + ": " + count_of(rows, "row", "rows") + ", not " + std::to_string(TABLE_ROWS));
  // A row the reader cut short or that holds no braces at all is covered by
  // the count of rows above.
  for (std::size_t r = 0; r < row_values.size() && r < TABLE_ROWS; ++r)
    if (row_values[r] != 0 && row_values[r] != TABLE_COLUMNS)
      scan.warn(row_at[r], key + "[" + std::to_string(r) + "]: " + count_of(row_values[r], "value", "values") +
                               ", not " + std::to_string(TABLE_COLUMNS));
}

// The names the text declares outside comments: a name before "=" (past
// any "[n]" sizes), and a name after "const int" as the writer declares
// them. Position of each name.
std::map<std::size_t, std::string> declared_names(const Scan& scan) {
  const std::string& plain = scan.plain;
  std::map<std::size_t, std::string> names;
  const auto name_at = [&](std::size_t start) {
    std::size_t end = start;
    while (end < plain.size() && is_name_char(plain[end])) ++end;
    if (end > start && !std::isdigit(static_cast<unsigned char>(plain[start])))
      names.emplace(start, plain.substr(start, end - start));
  };
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == '=' && (i + 1 >= plain.size() || plain[i + 1] != '=') &&
        (i == 0 || std::strchr("=!<>", plain[i - 1]) == nullptr)) {
      std::size_t j = i;
      while (j > 0 && is_blank(plain[j - 1])) --j;
      while (j > 0 && plain[j - 1] == ']') {
        const std::size_t open = plain.rfind('[', j - 1);
        if (open == NOWHERE) break;
        j = open;
        while (j > 0 && is_blank(plain[j - 1])) --j;
      }
      std::size_t start = j;
      while (start > 0 && is_name_char(plain[start - 1])) --start;
      if (start < j) name_at(start);
    }
    if (plain.compare(i, 5, "const") == 0 && (i == 0 || !is_name_char(plain[i - 1]))) {
      std::size_t start = i + 5;
      const auto skip_blanks = [&] {
        const std::size_t from = start;
        while (start < plain.size() && is_blank(plain[start])) ++start;
        return start > from;
      };
      if (skip_blanks() && plain.compare(start, 3, "int") == 0) {
        start += 3;
        if (skip_blanks()) name_at(start);
      }
    }
  }
  return names;
}

}  // namespace

std::vector<std::string> param_text_warnings(const std::string& text) {
  Scan scan(text);
  const std::map<std::size_t, std::string> declared = declared_names(scan);
  for (const auto& declaration : declared) {
    const std::string& name = declaration.second;
    const bool known = std::any_of(std::begin(PARAM_ENTRIES), std::end(PARAM_ENTRIES),
                                   [&name](const ParamEntry& entry) { return name == entry.key; });
    if (!known) scan.warn(declaration.first, name + " is not a known key");
  }

  for (const ParamEntry& entry : PARAM_ENTRIES) {
    const std::string key = entry.key;
    const std::string search = entry.search;
    std::vector<std::size_t> declarations;
    for (const auto& [at, name] : declared)
      if (name == key) declarations.push_back(at);

    const std::size_t match = text.find(search);
    // An optional entry may be left out: it reads as its built-in value.
    if (match == NOWHERE && is_optional_entry(entry)) continue;
    if (match == NOWHERE) {
      // Only a key searched with a space after it can be declared and
      // still not be found.
      const char* why = declarations.empty() ? "" : " (the name must be followed by a space)";
      scan.warn(NOWHERE, key + " is missing" + why + "; the built-in value stays");
      continue;
    }
    // Where the key's name ends; NOWHERE when it is not a name of its own,
    // and then the place where the reader found it is what is said.
    std::size_t name_end = match + key.size();
    std::size_t first = match, last = name_end;
    while (first > 0 && is_name_char(text[first - 1])) --first;
    while (last < text.size() && is_name_char(text[last])) ++last;
    const bool own_declaration = std::find(declarations.begin(), declarations.end(), match) != declarations.end();
    if (scan.comment[match]) {
      scan.warn(match, key + ": first found in a comment, and read from there");
      name_end = NOWHERE;
    } else if (first != match || last != name_end) {
      scan.warn(match, key + ": first found inside \"" + text.substr(first, last - first) + "\", and read from there");
      name_end = NOWHERE;
    }

    for (const std::size_t at : declarations) {
      if (at == match) continue;
      if (text.compare(at, search.size(), search) != 0)
        scan.warn(at, key + ": a declaration without a space after the name is not read");
      else if (own_declaration)
        scan.warn(at, key + " is given again; only the first is read");
    }

    const std::size_t start = match + search.size();
    switch (entry.kind) {
      case ParamKind::Scalar: check_scalar(scan, entry, start, name_end); break;
      case ParamKind::Array: check_array(scan, entry, start, name_end); break;
      case ParamKind::Table: check_table(scan, entry, start, name_end); break;
    }
  }

  std::stable_sort(scan.warnings.begin(), scan.warnings.end(),
                   [](const Warning& a, const Warning& b) { return a.at < b.at; });
  std::vector<std::string> lines;
  lines.reserve(scan.warnings.size());
  for (Warning& warning : scan.warnings) lines.push_back(std::move(warning.line));
  return lines;
}

std::vector<std::string> param_file_warnings(const std::string& file_name) {
  // Opened as the reader opens it, so that both see the same text.
  std::ifstream in(native_path(file_name));
  if (!in.is_open()) return {};
  return param_text_warnings(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}
