// End-to-end tests of halvore-params: the default set it writes is the
// shipped judge file, "ranges" completes a mutation-ranges file, "--help"
// prints the usage, and problems end it with the tools' statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/temp_dir.h"

namespace {

// Reads from the source tree, so the expected texts are the files kept in autotuning/ and not
// copies held in this test.
std::string shipped(const std::string& name) {
  return read_text((std::filesystem::path(HALVORE_SOURCE_DIR) / "autotuning" / name).string());
}

// Puts the tool's path in front, so callers give only the words after it; an empty list runs the
// tool with no arguments at all.
ToolRun run_params(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {HALVORE_PARAMS_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_program(command);
}

// Changes the first occurrence only, in a copy of the text. When `from` is absent the test is
// marked as failed but goes on with the text unchanged, because std::string::replace would throw
// for the position npos.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

}  // namespace

// autotuning/judge_eval.txt is exactly what the command writes; an existing
// file is replaced and no temporary file is left behind.
TEST(ParamsTool, DefaultsWriteTheShippedJudgeFile) {
  TempDir dir;
  // The old contents have nothing in common with a parameter set, so a tail left over from them
  // would break the comparison below.
  const std::string file = dir.write("judge_eval.txt", std::string(30000, 'x'));
  const ToolRun run = run_params({"defaults", file});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(read_text(file), shipped("judge_eval.txt"));
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

TEST(ParamsTool, RangesCompleteAFile) {
  const std::string ranges = shipped("mutation_ranges_eval.txt");
  const std::string bishop_pair = "const int bishop_pair_bonus = 8;\n";
  // The cases below remove or change this line, so the test stops here if the shipped file no
  // longer has it with the value 8. The second case passes 4, a different number, to show that the
  // new value comes from the argument.
  ASSERT_NE(ranges.find(bishop_pair), std::string::npos);
  struct Case {
    const char* name;
    std::string before;  // the file given
    std::string half_width;
    // One "added KEY" line for each key filled in, so empty when the file was complete.
    std::string output;
    std::string after;  // the file written
  } cases[] = {
      {"the shipped file lacks nothing and stays as it is", ranges, "3", "", ranges},
      {"a missing scalar gets the half-width, in its place", replaced(ranges, bishop_pair, ""), "4",
       "added bishop_pair_bonus\n", replaced(ranges, bishop_pair, "const int bishop_pair_bonus = 4;\n")},
      {"comment lines at the top are kept, others are not", "// mine\n// also mine\n" + ranges + "// dropped\n", "3",
       "", "// mine\n// also mine\n" + ranges},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.write("ranges.txt", c.before);
    const ToolRun run = run_params({"ranges", file, c.half_width});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, c.output);
    // Comparing the whole text also checks where the added line went and that the other values
    // were kept.
    EXPECT_EQ(read_text(file), c.after);
  }

  // An empty file gets every key, in the writer's layout: as many lines as
  // the default set.
  TempDir dir;
  const std::string file = dir.write("empty.txt", "");
  // Zero is accepted as a half-width; the refused values, -3 and 1001, are in the next test.
  const ToolRun run = run_params({"ranges", file, "0"});
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::string judge = shipped("judge_eval.txt");
  std::string every_key;
  // Builds the expected report from the default set, in its key order. The key starts 10
  // characters on, after "const int ", and ends at a space or at the bracket of an array: "const
  // int WP_value = 100;" gives "added WP_value".
  for (std::size_t at = judge.find("const int "); at != std::string::npos; at = judge.find("const int ", at + 1)) {
    const std::size_t key = at + 10;
    every_key += "added " + judge.substr(key, judge.find_first_of(" [", key) - key) + "\n";
  }
  EXPECT_EQ(run.output, every_key);
  const std::string written = read_text(file);
  // The values differ from the defaults, so only the numbers of lines are compared.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), std::count(judge.begin(), judge.end(), '\n'));
}

// Bad arguments and unreadable input end with status 2, a failed write with status 1. Every case
// in the table also checks that nothing was printed on standard output and that the scratch file
// kept its text.
TEST(ParamsTool, ProblemsLeaveTheFileAsItWas) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // "@file" stands for the scratch file
    std::string contents;                // the scratch file's text
    int status;
    // Only the start is compared, as the usage may follow the message.
    std::string first_error;  // the start of the error stream
  } cases[] = {
      {"no command", {}, "x", 2, "halvore-params: missing command\nusage: "},
      {"unknown command", {"judge", "@file"}, "x", 2, "halvore-params: unknown command 'judge'\n"},
      {"defaults without a file", {"defaults"}, "x", 2, "halvore-params: missing FILE\n"},
      {"defaults with more", {"defaults", "@file", "3"}, "x", 2, "halvore-params: too many arguments\n"},
      {"ranges without a half-width", {"ranges", "@file"}, "x", 2, "halvore-params: missing FILE or HALF_WIDTH\n"},
      {"a negative half-width", {"ranges", "@file", "-3"}, "x", 2, "halvore-params: bad half-width '-3'\n"},
      {"a half-width over 1000", {"ranges", "@file", "1001"}, "x", 2, "halvore-params: bad half-width '1001'\n"},
      {"a value that does not parse",
       {"ranges", "@file", "3"},
       "const int BP_value ;\n",
       2,
       "halvore-params: @file: Error! while parsing 'BP_value ' in the config file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.write("file.txt", c.contents);
    std::vector<std::string> arguments = c.arguments;
    // The scratch path exists only once the case has its folder, so the placeholder is filled in
    // here, in a copy because the case is const.
    for (std::string& argument : arguments)
      if (argument == "@file") argument = file;
    const ToolRun run = run_params(arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, "");
    std::string first_error = c.first_error;
    // In a message the placeholder stands inside a longer text, so its 5 characters are replaced
    // in place; most cases have none and stay as they are.
    if (const std::size_t at = first_error.find("@file"); at != std::string::npos) first_error.replace(at, 5, file);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(run.errors.rfind(first_error, 0), 0u) << run.errors;
    EXPECT_EQ(read_text(file), c.contents);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
  }

  // Here the whole error stream is compared, so no usage may follow: the arguments were well
  // formed and only the file was at fault. A missing input must not be created by the attempt
  // either.
  TempDir dir;
  const ToolRun missing = run_params({"ranges", dir.file("missing.txt"), "3"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.errors, "halvore-params: can't open " + dir.file("missing.txt") + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.txt")));
  const ToolRun no_folder = run_params({"defaults", dir.file("no_such_folder/judge.txt")});
  EXPECT_EQ(no_folder.status, 1);
  EXPECT_EQ(no_folder.errors, "halvore-params: can't write " + dir.file("no_such_folder/judge.txt") + "\n");
}

// --help and -h print the usage on standard output and end with status 0.
TEST(ParamsTool, HelpPrintsTheUsage) {
  // Help that was asked for leaves the error stream empty, while a missing command puts the usage
  // there with status 2.
  for (const char* word : {"--help", "-h"}) {
    const ToolRun run = run_params({word});
    EXPECT_EQ(run.status, 0) << word;
    EXPECT_EQ(run.output.rfind("usage: halvore-params defaults FILE\n       halvore-params ranges FILE HALF_WIDTH", 0),
              0u)
        << run.output;
    EXPECT_EQ(run.errors, "") << word;
  }
}
