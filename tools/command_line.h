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
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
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
