// End-to-end tests of halvore-wdl-fit on tests/data/wdl-positions.epd (the
// first thousand positions of the self-play data the engine's model was
// fitted on): the report's lines, the fit beating constant shares on the
// held-out block, the same report on one thread and on three, and the
// refusals (bad options, refused data lines, a parameter file that cannot
// be read) with status 2.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/temp_dir.h"

namespace {

constexpr int WAIT_MS = 600000;  // sanitizer builds search slowly
const std::string DATA = std::string(HALVORE_TEST_DATA) + "/wdl-positions.epd";

ToolRun run_wdl_fit(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {HALVORE_WDL_FIT_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_program(command, HALVORE_SOURCE_DIR, {}, WAIT_MS);
}

double figure_after(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::stod(text.substr(at + label.size()));
}

}  // namespace

TEST(WdlFitTool, FitsTheHeldOutPositionsBetterThanConstantSharesOnAnyNumberOfThreads) {
  const ToolRun one = run_wdl_fit({"--data", DATA, "--depth", "2"});
  ASSERT_EQ(one.status, 0) << one.errors;
  const std::string& out = one.output;
  EXPECT_NE(out.find("positions 1000: 894 fitted, 100 held out, 6 left out (scored as certain)\n"
                     "scores: search to depth 2 with autotuning/tuned.txt\n"),
            std::string::npos)
      << out;
  const std::string held_out = out.substr(out.find("log-loss held out: "));
  const double model = figure_after(held_out, "model "), constant = figure_after(held_out, "constant shares ");
  ASSERT_GT(model, 0) << out;
  EXPECT_LT(model, constant - 0.1) << out;
  // Eleven score buckets, then the constants in the form the engine keeps.
  std::istringstream lines(out);
  int buckets = 0;
  std::string last;
  const std::regex bucket(R"(  \[(-inf|-?[0-9]+), (inf|-?[0-9]+)\) +[0-9]+( +[0-9]+\.[0-9]){6})");
  for (std::string line; std::getline(lines, line); last = line)
    if (std::regex_match(line, bucket)) ++buckets;
  EXPECT_EQ(buckets, 11) << out;
  EXPECT_TRUE(std::regex_match(last, std::regex(R"(const WdlModel WDL_MODEL = \{\{[-0-9.e, ]+\}, \{[-0-9.e, ]+\}\};)")))
      << last;

  const ToolRun three = run_wdl_fit({"--data", DATA, "--depth", "2", "--jobs", "3"});
  ASSERT_EQ(three.status, 0) << three.errors;
  EXPECT_EQ(three.output, one.output);
  // The quiescence search and the built-in set score otherwise.
  const ToolRun quiet = run_wdl_fit({"--data", DATA, "--depth", "0", "--eval", "built-in"});
  ASSERT_EQ(quiet.status, 0) << quiet.errors;
  EXPECT_NE(quiet.output.find("scores: quiescence search with the built-in set\n"), std::string::npos) << quiet.output;
}

TEST(WdlFitTool, RefusesBadOptionsDataAndParameterFiles) {
  TempDir folder;
  const std::string good = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - c9 \"1/2-1/2\";\n";
  const std::string bad_data = folder.write("bad.epd", good + "not a position\n" + good);
  const std::string few = folder.write("few.epd", good + good);
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{}, "halvore-wdl-fit: missing --data\n"},
      {{"--data", DATA, "--depth", "21"},
       "halvore-wdl-fit: bad value '21' for --depth (a whole number from 0 to 20)\n"},
      {{"--data", DATA, "--jobs", "0"}, "halvore-wdl-fit: bad value '0' for --jobs (a whole number from 1 to 256)\n"},
      {{"--data", DATA, "--color", "1"}, "halvore-wdl-fit: unknown option '--color'\n"},
      {{"--data", folder.file("none.epd")}, "halvore-wdl-fit: cannot open " + folder.file("none.epd") + "\n"},
      {{"--data", bad_data}, "halvore-wdl-fit: " + bad_data + ":2: fewer than four FEN fields\n"},
      {{"--data", DATA, "--eval", folder.file("none.txt")},
       "halvore-wdl-fit: cannot use the parameter file " + folder.file("none.txt") + "\n"},
      {{"--data", few, "--depth", "1"}, "halvore-wdl-fit: too few positions to fit (2 fitted, at least 20 wanted)\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = run_wdl_fit(c.arguments);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  }
  const ToolRun help = run_wdl_fit({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("usage: halvore-wdl-fit --data FILE", 0), 0u) << help.output;
}
