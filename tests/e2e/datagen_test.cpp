// End-to-end tests of halvore-datagen: the file of a small run is the same on
// one job, on two and on the ranks of an MPI job; every line of it is a
// sound labelled position; an openings file and a parameter file are used;
// bad options and unusable inputs end the run with the statuses the usage
// promises.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/fen.h"
#include "board/fen_check.h"
#include "eval/eval_params.h"
#include "moves/make_move.h"
#include "params/param_file.h"
#include "support/engine_process.h"
#include "support/temp_dir.h"
#include "support/test_board.h"

namespace {

constexpr int LONG_WAIT_MS = 600000;  // sanitizer builds play slowly

ToolRun run_datagen(std::vector<std::string> arguments, const std::string& folder = "") {
  arguments.insert(arguments.begin(), HALVORE_DATAGEN_BINARY);
  return run_program(arguments, folder, {}, LONG_WAIT_MS);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line: four FEN fields the FEN check accepts, then a c9 operation
// with one of the three results; the side to move is not in check.
void expect_sound_lines(Engine& engine, const std::string& text) {
  const std::set<std::string> results = {"c9 \"1-0\";", "c9 \"0-1\";", "c9 \"1/2-1/2\";"};
  for (const std::string& line : lines_of(text)) {
    const std::size_t c9 = line.find(" c9 ");
    ASSERT_NE(c9, std::string::npos) << line;
    const std::string fen = line.substr(0, c9);
    EXPECT_TRUE(results.count(line.substr(c9 + 1))) << line;
    std::istringstream words(fen);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    EXPECT_EQ(fields.size(), 4u) << line;
    EXPECT_EQ(fen_error(fen), "") << line;
    std::ostringstream quiet;
    read_fen(engine, fen, quiet);
    EXPECT_FALSE(in_check(engine)) << line;
  }
}

// Six games at 500 nodes with seed 7: the reference run on one job.
struct SmallRun {
  TempDir folder;
  ToolRun run;
  std::string text;
  explicit SmallRun(const std::string& jobs)
      : run(run_datagen(
            {"--games", "6", "--nodes", "500", "--seed", "7", "--jobs", jobs, "--out", folder.file("positions.epd")})),
        text(read_text(folder.file("positions.epd"))) {}
};

TEST(Datagen, OneJobAndTwoJobsWriteTheSameFile) {
  const SmallRun one("1");
  const SmallRun two("2");
  ASSERT_EQ(one.run.status, 0) << one.run.errors;
  ASSERT_EQ(two.run.status, 0) << two.run.errors;
  EXPECT_FALSE(one.text.empty());
  EXPECT_EQ(one.text, two.text);
  // Written whole: nothing is left under the temporary name.
  EXPECT_FALSE(std::filesystem::exists(one.folder.file("positions.epd.tmp")));
  // A different seed plays different games.
  const ToolRun other = run_datagen(
      {"--games", "6", "--nodes", "500", "--seed", "8", "--jobs", "2", "--out", one.folder.file("other.epd")});
  ASSERT_EQ(other.status, 0) << other.errors;
  EXPECT_NE(read_text(one.folder.file("other.epd")), one.text);
}

// halvore-datagen is built with MPI exactly when halvore-tune is.
TEST(Datagen, MpiRanksWriteTheFileOfOneJob) {
  if (!HALVORE_TUNE_WITH_MPI) GTEST_SKIP() << "built without MPI";
  if (std::string(HALVORE_MPIEXEC).empty()) GTEST_SKIP() << "no mpirun found";
  const SmallRun one("1");
  ASSERT_EQ(one.run.status, 0) << one.run.errors;
  // Three ranks on however many cores: rank 0 deals the games, ranks 1 and 2
  // play them. The MPI library keeps memory to the end of the process, which
  // the leak checker of a sanitizer build would report.
  const std::string out = one.folder.file("ranks.epd");
  const ToolRun run =
      run_program({HALVORE_MPIEXEC, "--allow-run-as-root", "--oversubscribe", "-np", "3", HALVORE_DATAGEN_BINARY,
                   "--games", "6", "--nodes", "500", "--seed", "7", "--out", out},
                  "", {"ASAN_OPTIONS=detect_leaks=0"}, LONG_WAIT_MS);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(read_text(out), one.text);
}

TEST(Datagen, EveryLineIsASoundLabelledPosition) {
  TestEngine own;
  Engine& engine = own.engine;
  const SmallRun run("2");
  ASSERT_EQ(run.run.status, 0) << run.run.errors;
  const std::vector<std::string> lines = lines_of(run.text);
  EXPECT_LE(lines.size(), 6u * 10u);
  expect_sound_lines(engine, run.text);
}

TEST(Datagen, OpeningsComeFromTheFileInTurn) {
  TestEngine own;
  Engine& engine = own.engine;
  TempDir folder;
  {
    std::ofstream openings(folder.file("openings.epd"));
    openings << "# two openings\n"
             << "rnbqkb1r/pppp1ppp/5n2/4p3/4P3/2N5/PPPP1PPP/R1BQKBNR w KQkq - bm Nf3; id \"vienna\";\n"
             << "\n"
             << "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n";
  }
  const std::vector<std::string> arguments = {
      "--games", "3", "--depth", "2", "--openings", folder.file("openings.epd"), "--out", folder.file("out.epd")};
  std::vector<std::string> one = arguments, two = arguments;
  one.insert(one.end(), {"--jobs", "1"});
  two.insert(two.end(), {"--jobs", "2"});
  const ToolRun first = run_datagen(one);
  ASSERT_EQ(first.status, 0) << first.errors;
  const std::string text = read_text(folder.file("out.epd"));
  EXPECT_FALSE(text.empty());
  expect_sound_lines(engine, text);
  const ToolRun second = run_datagen(two);
  ASSERT_EQ(second.status, 0) << second.errors;
  EXPECT_EQ(read_text(folder.file("out.epd")), text);
}

TEST(Datagen, BothSidesPlayWithTheGivenSet) {
  TempDir folder;
  EvalParams defaults;
  set_default_params(defaults);
  EvalParams cheap_knights = defaults;
  cheap_knights.material_value[WHITE + KNIGHT] = cheap_knights.material_value[BLACK + KNIGHT] = 100;
  ASSERT_TRUE(write_param_file(defaults, folder.file("defaults.txt")));
  ASSERT_TRUE(write_param_file(cheap_knights, folder.file("cheap.txt")));
  const auto positions = [&](const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {"--games", "3", "--depth", "3",
                                          "--seed",  "5", "--out",   folder.file("out.epd")};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const ToolRun run = run_datagen(arguments);
    EXPECT_EQ(run.status, 0) << run.errors;
    return read_text(folder.file("out.epd"));
  };
  const std::string own = positions({});
  EXPECT_EQ(positions({"--eval", folder.file("defaults.txt")}), own);
  EXPECT_NE(positions({"--eval", folder.file("cheap.txt")}), own);
}

TEST(Datagen, BadOptionsExitWithStatusTwo) {
  TempDir folder;
  const std::string out = folder.file("out.epd");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{}, "missing --games"},
      {{"--games", "1"}, "missing --out"},
      {{"--out", out}, "missing --games"},
      {{"--games", "0", "--out", out}, "bad value '0' for --games"},
      {{"--games", "x", "--out", out}, "bad value 'x' for --games"},
      {{"--games", "-1", "--out", out}, "bad value '-1' for --games"},
      {{"--games", "1", "--out", out, "--nodes", "0"}, "bad value '0' for --nodes"},
      {{"--games", "1", "--out", out, "--depth", "100"}, "bad value '100' for --depth"},
      {{"--games", "1", "--out", out, "--nodes", "5", "--depth", "3"}, "--nodes and --depth exclude each other"},
      {{"--games", "1", "--out", out, "--jobs", "0"}, "bad value '0' for --jobs"},
      {{"--games", "1", "--out", out, "--seed=1x"}, "bad value '1x' for --seed"},
      {{"--games", "1", "--out", out, "--games", "2"}, "--games is given twice"},
      {{"--games", "1", "--out", out, "--bogus", "1"}, "unknown option '--bogus'"},
      {{"--games", "1", "--out", out, "stray"}, "unknown option 'stray'"},
      {{"--games", "1", "--out"}, "missing value after --out"},
      {{"--games", "1", "--out="}, "empty file name for --out"},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_datagen(c.arguments);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.output, "") << c.message;
    EXPECT_EQ(run.errors.rfind("halvore-datagen: " + c.message, 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find("\nusage: halvore-datagen"), std::string::npos) << run.errors;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  const ToolRun help = run_datagen({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("usage: halvore-datagen", 0), 0u) << help.output;
}

TEST(Datagen, UnusableInputsExitWithStatusOne) {
  TempDir folder;
  {
    std::ofstream openings(folder.file("bad.epd"));
    openings << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n"
             << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -\n";
    std::ofstream empty(folder.file("empty.epd"));
  }
  const std::string out = folder.file("out.epd");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--openings", folder.file("missing.epd")}, "cannot read the openings file"},
      {{"--openings", folder.file("bad.epd")}, "line 2: bad side to move"},
      {{"--openings", folder.file("empty.epd")}, "no position in the openings file"},
      {{"--eval", folder.file("missing.txt")}, "cannot use the parameter file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--games", "1", "--depth", "1", "--out", out};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolRun run = run_datagen(arguments);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
