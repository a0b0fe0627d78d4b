// params.cpp writes the parameter files the tuning starts from.
//
//   halvore-params defaults FILE
//   halvore-params ranges FILE HALF_WIDTH
//   halvore-params --help
//
// "defaults" writes the engine's default set, exactly as the writer writes
// it (autotuning/judge_eval.txt is this file). "ranges" completes a file of
// mutation half-widths: every entry it holds is kept, every value of an entry
// it lacks gets HALF_WIDTH (one line "added KEY" each), and the file is
// written anew as the writer's text of these ranges below the comment lines
// the file began with.
//
// Either file is written whole under a temporary name and then renamed into
// place, so FILE is never left half written. "--help" (or "-h") prints the
// usage on standard output. Exit status 0; 1 when FILE cannot be written;
// 2 for a misused command line, or a ranges FILE that cannot be read or
// parsed (FILE is then as before). Problems go to the error stream.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "command_line.h"
#include "eval/eval_params.h"
#include "params/param_file.h"
#include "platform/platform.h"

namespace {

const ToolUsage USAGE{"halvore-params",
                      "usage: halvore-params defaults FILE\n"
                      "       halvore-params ranges FILE HALF_WIDTH   (HALF_WIDTH 0 to 1000)\n"
                      "  defaults  write the engine's default parameter set to FILE\n"
                      "  ranges    complete the mutation half-widths in FILE: every entry it lacks gets HALF_WIDTH\n"
                      "Exit status: 0 done, 1 FILE could not be written, 2 a misused command line or a FILE that\n"
                      "cannot be read or parsed.\n"};

int refuse(const std::string& problem) { return refuse_command_line(USAGE, problem); }

// A problem on the error stream, with the exit status it gives.
int fail(const std::string& problem, int status) {
  std::cerr << "halvore-params: " << problem << std::endl;
  return status;
}

// Writes `text` (the lines kept from the old file) and the set's text to a
// temporary file beside FILE and renames it into place.
bool write_whole(const std::string& file_name, const std::string& text, const EvalParams& params) {
  const std::string temporary = file_name + ".tmp";
  {
    std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) return false;
    out << text;
    write_param_text(params, out);
    out.close();
    if (out.fail()) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (replace_file(temporary, file_name)) return true;
  std::remove(temporary.c_str());
  return false;
}

// The comment lines ("//...") at the top of a file, up to the writer's own
// first line.
std::string leading_comments(const std::string& text) {
  std::ostringstream written;
  write_param_text(EvalParams(), written);
  const std::string writer_first_line = written.str().substr(0, written.str().find('\n'));
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
    const std::string bare = line.substr(0, line.find_first_of("\r\n"));
    if (bare.rfind("//", 0) != 0 || bare == writer_first_line) break;
    kept += line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return kept;
}

int write_defaults(const std::string& file_name) {
  if (!write_whole(file_name, "", EvalParams())) return fail("can't write " + file_name, EXIT_RUN_FAILED);
  return 0;
}

int complete_ranges(const std::string& file_name, std::int32_t half_width) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in.is_open()) return fail("can't open " + file_name, EXIT_USAGE);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();

  EvalParams ranges;
  std::string added;
  for (const ParamEntry& entry : PARAM_ENTRIES) {
    // The optional terms and the search's numbers are never mutated: they
    // need no half-width.
    if (is_optional_entry(entry)) continue;
    if (text.find(entry.search) == std::string::npos) {
      for (int k = 0; k < entry.count; ++k) ranges.at(entry.index + k) = half_width;
      added += std::string("added ") + entry.key + "\n";
      continue;
    }
    std::ostringstream report;
    if (!read_param_entry(text, entry, ranges, report)) {
      const std::string message = report.str();
      return fail(file_name + ": " + message.substr(0, message.find_last_not_of('\n') + 1), EXIT_USAGE);
    }
  }
  if (!write_whole(file_name, leading_comments(text), ranges)) return fail("can't write " + file_name, EXIT_RUN_FAILED);
  std::cout << added;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return refuse("missing command");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::cout << USAGE.text << std::flush;
    return EXIT_DONE;
  }
  if (command == "defaults") {
    if (argc != 3) return refuse(argc < 3 ? "missing FILE" : "too many arguments");
    return write_defaults(argv[2]);
  }
  if (command == "ranges") {
    if (argc != 4) return refuse(argc < 4 ? "missing FILE or HALF_WIDTH" : "too many arguments");
    const std::optional<std::uint32_t> half_width = whole_number(argv[3], 0, 1000);
    if (!half_width) return refuse(std::string("bad half-width '") + argv[3] + "'");
    return complete_ranges(argv[2], static_cast<std::int32_t>(*half_width));
  }
  return refuse("unknown command '" + command + "'");
}
