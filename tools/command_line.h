// command_line.h: the command lines of the tools. Every tool refuses a
// misused command line the same way (its name and the problem, then its
// usage, on the error stream; exit status 2), and the tools with options
// share the whole prologue: reading the option words, "--help", and the
// refusal. The number words themselves are common/number_words.h.
//
// The exit statuses of every tool:
//   0    done (and after --help, which prints the usage on standard output)
//   1    a failure while running: a worker died, a file could not be written
//   2    a misused command line, or an input file that cannot be read or used
//   130  interrupted (Ctrl-C, a termination request): whole files or none,
//        no temporary file left, and a line on the error stream saying what
//        was kept
// Every message goes to the error stream, beginning with the tool's name.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/number_words.h"
#include "params/param_file.h"

constexpr int EXIT_DONE = 0;
constexpr int EXIT_RUN_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_INTERRUPTED = 130;

// Whether a file can be written where `file_name` says, tried before any
// work is done by creating (and removing) the temporary file the tool will
// write first ("<file_name>.tmp"). On a problem returns its description.
inline std::optional<std::string> output_problem(const std::string& file_name) {
  std::error_code ignored;
  if (std::filesystem::is_directory(file_name, ignored)) return "cannot write " + file_name + " (it is a folder)";
  const std::string temporary = file_name + ".tmp";
  {
    std::ofstream out(temporary, std::ios::out | std::ios::app | std::ios::binary);
    if (!out.is_open()) return "cannot write " + file_name + " (no file can be made there)";
  }
  std::remove(temporary.c_str());
  return std::nullopt;
}

// A parameter set a tool was given is read by the engine's tolerant reader,
// which takes what it can; each place where it took something other than
// what the file says (a value that is no whole number, a missing or unknown
// key) costs one line on the error stream: "<tool>: <file>: <what>".
inline void warn_about_parameter_file(const std::string& tool, const std::string& file_name) {
  for (const std::string& warning : param_file_warnings(file_name))
    std::cerr << tool << ": " << file_name << ": " << warning << "\n";
  std::cerr << std::flush;
}

// One option of a command line: its name ("--games") and its value, given
// as the next word or after "=" ("--games=10"). A flag (an option without a
// value, such as "--resume") has an empty value.
struct OptionWord {
  std::string name;
  std::string value;
};

// Splits the command line into options whose names are all in `names` or
// `flags`, each given at most once, each of `names` with a value and none of
// `flags` with one; "--help" or "-h" anywhere sets `help` and stops the
// reading. On a problem returns its description.
inline std::optional<std::string> read_option_words(int argc, char** argv, const std::vector<std::string>& names,
                                                    std::vector<OptionWord>& words, bool& help,
                                                    const std::vector<std::string>& flags = {}) {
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
    const bool flag = std::find(flags.begin(), flags.end(), name) != flags.end();
    if (!flag && std::find(names.begin(), names.end(), name) == names.end()) return "unknown option '" + name + "'";
    for (const OptionWord& word : words)
      if (word.name == name) return name + " is given twice";
    if (flag && has_value) return name + " takes no value";
    if (!flag && !has_value) {
      if (k + 1 >= argc) return "missing value after " + name;
      value = argv[++k];
    }
    words.push_back({name, value});
  }
  return std::nullopt;
}

// A tool's name, as its messages begin ("halvore-fit"), and its usage text,
// which ends with a line break.
struct ToolUsage {
  std::string tool;
  std::string text;
};

// "--help" or "-h" as the only argument: the tools without options print
// their usage then, on standard output, and end with status 0.
inline bool only_asks_for_help(int argc, char** argv) {
  return argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h");
}

// Refuses a misused command line: "<tool>: <problem>" and the usage on the
// error stream. Returns the exit status for it, 2.
inline int refuse_command_line(const ToolUsage& usage, const std::string& problem) {
  std::cerr << usage.tool << ": " << problem << "\n" << usage.text << std::flush;
  return 2;
}

// The prologue of a tool with options: reads the options named in `names`
// and the flags named in `flags` (read_option_words) and has `take` store
// their values in `options`;
// `take` returns the problem of a bad value or a missing option. Returns the
// exit status when the tool is done with its command line: 0 after "--help"
// has printed the usage on standard output, 2 after a problem has been
// refused (refuse_command_line). None when the options are taken and the
// tool runs.
template <typename Options>
std::optional<int> read_command_line(int argc, char** argv, const ToolUsage& usage,
                                     const std::vector<std::string>& names, Options& options,
                                     std::optional<std::string> (*take)(const std::vector<OptionWord>&, Options&),
                                     const std::vector<std::string>& flags = {}) {
  std::vector<OptionWord> words;
  bool help = false;
  std::optional<std::string> problem = read_option_words(argc, argv, names, words, help, flags);
  if (!problem && help) {
    std::cout << usage.text << std::flush;
    return 0;
  }
  if (!problem) problem = take(words, options);
  if (problem) return refuse_command_line(usage, *problem);
  return std::nullopt;
}

// A decimal number from `low` to `high` (finite).
inline bool parse_decimal(const std::string& text, double low, double high, double& value) {
  return parse_number<double>(text, low, high, value) && std::isfinite(value);
}

// The clock of the timed games, "BASE+INC" in seconds ("10+0.1", "5+0.05",
// or "60" for no increment), in whole milliseconds (at least one for the
// base). False for any other text; TIME_CONTROL_FORM says what is asked.
constexpr double MAX_BASE_SECONDS = 86400;
constexpr double MAX_INCREMENT_SECONDS = 3600;
inline constexpr const char* TIME_CONTROL_FORM =
    "BASE+INC in seconds, such as 10+0.1, or BASE alone: 0.001 to 86400, INC 0 to 3600";
inline bool parse_time_control(const std::string& text, std::uint32_t& base_ms, std::uint32_t& increment_ms) {
  const std::size_t plus = text.find('+');
  double base = 0, increment = 0;
  if (!parse_decimal(text.substr(0, plus), 0.001, MAX_BASE_SECONDS, base) ||
      (plus != std::string::npos && !parse_decimal(text.substr(plus + 1), 0, MAX_INCREMENT_SECONDS, increment)))
    return false;
  base_ms = static_cast<std::uint32_t>(std::llround(std::max(1.0, base * 1000)));
  increment_ms = static_cast<std::uint32_t>(std::llround(increment * 1000));
  return true;
}

// The bounds of a sequential test given as two words ("--sprt 0 10") or as
// one ("0,10", "0 10"): ELO0 < ELO1, each from -1000 to 1000.
constexpr double MAX_SPRT_ELO = 1000;
inline bool parse_elo_bounds(const std::string& value, double& elo0, double& elo1) {
  std::string text = value;
  for (char& c : text)
    if (c == ',') c = ' ';
  std::istringstream parts(text);
  std::string low, high, more;
  parts >> low >> high >> more;
  double first = 0, second = 0;
  if (!parse_decimal(low, -MAX_SPRT_ELO, MAX_SPRT_ELO, first) ||
      !parse_decimal(high, -MAX_SPRT_ELO, MAX_SPRT_ELO, second) || !more.empty() || !(first < second))
    return false;
  elo0 = first;
  elo1 = second;
  return true;
}

// The option reader takes one value an option, so an option of two values
// (named in `pairs`, such as "--sprt ELO0 ELO1") has its two words joined
// into one first ("--sprt" "0 10"). Words that begin with "--" are options
// of their own and are never taken.
inline std::vector<std::string> joined_option_words(int argc, char** argv, const std::vector<std::string>& pairs) {
  std::vector<std::string> words(argv, argv + argc);
  std::vector<std::string> joined;
  for (std::size_t k = 0; k < words.size(); ++k) {
    joined.push_back(words[k]);
    const auto is_option = [&](std::size_t at) { return words[at].rfind("--", 0) == 0; };
    const bool paired = std::find(pairs.begin(), pairs.end(), words[k]) != pairs.end();
    if (k > 0 && paired && k + 2 < words.size() && !is_option(k + 1) && !is_option(k + 2)) {
      joined.push_back(words[k + 1] + " " + words[k + 2]);
      k += 2;
    }
  }
  return joined;
}
