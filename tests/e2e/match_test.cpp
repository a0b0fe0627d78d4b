// End-to-end tests of halvore-match: the result line, the same line for
// one job and for two, a set that gives its queen away losing, and bad
// options or unreadable files ending with status 2 and the usage.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/temp_dir.h"

namespace {

constexpr int WAIT_MS = 600000;

ToolRun run_match(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {HALVORE_MATCH_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_program(command, "", {}, WAIT_MS);
}

const char* const OPENINGS =
    "# two openings\n"
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n"
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5 c0 \"an EPD record\";\n";

TEST(MatchTool, ReportsTheFirstSetsResultTheSameForAnyJobs) {
  TempDir folder;
  const std::string defaults = folder.write("defaults.txt", default_param_text());
  // Both queens valued as pawns: the set trades its queen for anything.
  std::string text = default_param_text_with("const int WQ_value = 900;", "const int WQ_value = 100;");
  text.replace(text.find("const int BQ_value = 900;"), 25, "const int BQ_value = 100;");
  const std::string weaker = folder.write("weaker.txt", text);
  const std::string openings = folder.write("openings.fen", OPENINGS);

  const std::regex line(
      R"(first vs second: [+-]\d+\.\d )"
      "\u00b1"
      R"( \d+\.\d Elo \(W (\d+), D (\d+), L (\d+) of 8\), 95 % interval [+-]\d+\.\d \.\. [+-]\d+\.\d\n)");
  std::string lines[2];
  const char* jobs[2] = {"1", "2"};
  for (int r = 0; r < 2; ++r) {
    const ToolRun run = run_match({"--first", weaker, "--second", defaults, "--openings", openings, "--games", "8",
                                   "--nodes", "300", "--jobs", jobs[r]});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    lines[r] = run.output;
  }
  EXPECT_EQ(lines[1], lines[0]);
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(lines[0], parts, line)) << lines[0];
  EXPECT_GT(std::stoi(parts[3]), std::stoi(parts[1])) << "a set that values its queen as a pawn loses: " << lines[0];
  EXPECT_EQ(lines[0].rfind("first vs second: -", 0), 0u) << lines[0];
}

TEST(MatchTool, BadOptionsAndFilesEndWithStatusTwo) {
  TempDir folder;
  const std::string set = folder.write("set.txt", default_param_text());
  const std::string openings = folder.write("openings.fen", OPENINGS);
  const std::string missing = folder.file("missing.txt");
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{}, "missing --first"},
      {{"--first", set}, "missing --second"},
      {{"--first", set, "--second", set, "--games", "3"}, "bad value '3' for --games"},
      {{"--first", set, "--second", set, "--nodes", "0"}, "bad value '0' for --nodes"},
      {{"--first", set, "--second", set, "--jobs", "x"}, "bad value 'x' for --jobs"},
      {{"--first", set, "--second", set, "--first", set}, "--first is given twice"},
      {{"--first", set, "--second", set, "--rounds", "2"}, "unknown option '--rounds'"},
      {{"--first", "", "--second", set}, "empty file name for --first"},
      {{"--first", missing, "--second", set, "--openings", openings}, "cannot read the parameter set"},
      {{"--first", set, "--second", set, "--openings", missing}, "can't open the file"},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& word : c.arguments) text += word + " ";
    SCOPED_TRACE(text);
    const ToolRun run = run_match(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  }
}

}  // namespace
