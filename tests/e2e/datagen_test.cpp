// End-to-end tests of halvore-datagen: the file of a small run is the same on
// one job, on two and on the ranks of an MPI job; every line of it is a
// sound labelled position; an openings file and a parameter file are used;
// bad options, unusable inputs and outputs end the run with the statuses the
// usage promises; an interrupted run keeps its whole batches and goes on
// from them to the file of a run that was never interrupted.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

ToolRun run_datagen(std::vector<std::string> arguments, const std::string& folder = "",
                    const std::vector<std::string>& environment = {}) {
  arguments.insert(arguments.begin(), HALVORE_DATAGEN_BINARY);
  return run_program(arguments, folder, environment, LONG_WAIT_MS);
}

// The error stream without the progress lines ("halvore-datagen: 4/40 games
// (10 %), ..."), which come at every tenth of the run when it is not a
// terminal.
std::string without_progress(const std::string& errors) {
  static const std::regex progress("^halvore-datagen: [0-9]+/[0-9]+ games \\([0-9]+ %\\).*$");
  std::istringstream lines(errors);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (!std::regex_match(line, progress)) kept += line + "\n";
  return kept;
}

// The line at the end of a run without its time.
std::string without_time(const std::string& output) { return output.substr(0, output.rfind(" in ")); }

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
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
      {{}, "missing --out"},
      {{"--games", "1"}, "missing --out"},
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
      {{"--games", "1", "--out", out, "--resume=yes"}, "--resume takes no value"},
      {{"--games", "1", "--out", out, "--resume", "--resume"}, "--resume is given twice"},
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

// Unusable inputs and outputs end the run with status 2 before any game.
TEST(Datagen, UnusableInputsAndOutputsExitWithStatusTwo) {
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
      {{"--out", out, "--openings", folder.file("missing.epd")}, "cannot read the openings file"},
      {{"--out", out, "--openings", folder.file("bad.epd")}, "line 2: bad side to move"},
      {{"--out", out, "--openings", folder.file("empty.epd")}, "no position in the openings file"},
      {{"--out", out, "--eval", folder.file("missing.txt")}, "cannot use the parameter file"},
      {{"--out", folder.file("no-such-folder/out.epd")}, "cannot write "},
      {{"--out", folder.file(".")}, "(it is a folder)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--games", "1", "--depth", "1"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolRun run = run_datagen(arguments);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.errors.rfind("halvore-datagen: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_EQ(run.output, "");
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(out + ".part"));
  EXPECT_FALSE(std::filesystem::exists(out + ".state"));
}

// Forty games at 300 nodes in batches of 4 (the test's variables): a run
// interrupted after its third batch keeps twelve games in OUT.part, says
// so, and ends with status 130. --resume, on another number of jobs and
// another batch size, cuts off what a batch appended without its state
// (here: a stray line) and ends with the file of the uninterrupted run.
TEST(Datagen, InterruptedRunResumesToTheSameFile) {
  TempDir folder;
  const std::string where = folder.path().string();
  const std::vector<std::string> arguments = {"--games", "40", "--nodes", "300", "--seed", "3", "--out", "out.epd"};
  auto with = [&arguments](std::vector<std::string> more) {
    more.insert(more.begin(), arguments.begin(), arguments.end());
    return more;
  };
  const ToolRun whole = run_datagen(with({"--jobs", "2"}), where);
  ASSERT_EQ(whole.status, 0) << whole.errors;
  const std::string whole_file = read_text(folder.file("out.epd"));
  std::filesystem::remove(folder.file("out.epd"));

  const ToolRun stopped =
      run_datagen(with({"--jobs", "1"}), where, {"HALVORE_TEST_BATCH=4", "HALVORE_TEST_INTERRUPT_AFTER=3"});
  EXPECT_EQ(stopped.status, 130);
  EXPECT_EQ(stopped.output, "");
  EXPECT_EQ(without_progress(stopped.errors),
            "halvore-datagen: interrupted: 12 of 40 games kept in out.epd.part; the same command with --resume goes "
            "on from there\n");
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.epd")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.epd.tmp")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.epd.state.tmp")));
  ASSERT_TRUE(std::filesystem::exists(folder.file("out.epd.state")));
  const std::string kept = read_text(folder.file("out.epd.part"));
  EXPECT_EQ(whole_file.rfind(kept, 0), 0u) << "the kept games are the first games of the run";
  EXPECT_GT(kept.size(), 0u);

  write_text(folder.file("out.epd.part"), kept + "8/8/8/8/8/8/8/K1k5 w - - c9 \"1-0\";\n");
  const ToolRun resumed = run_datagen(with({"--jobs", "2", "--resume"}), where, {"HALVORE_TEST_BATCH=7"});
  ASSERT_EQ(resumed.status, 0) << resumed.errors;
  EXPECT_EQ(read_text(folder.file("out.epd")), whole_file);
  EXPECT_EQ(without_time(resumed.output), without_time(whole.output)) << "the counts of all forty games";
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.epd.part")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.epd.state")));
}

// --resume is refused, with the reason and nothing changed, when there is
// nothing to resume or the command is not the one the state belongs to; a
// run without it is refused while a state is there.
TEST(Datagen, ResumeIsRefusedWhenTheStateDoesNotFit) {
  TempDir folder;
  const std::string where = folder.path().string();
  write_text(folder.file("openings.epd"), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -\n");
  write_text(folder.file("eval.txt"),
             default_param_text_with("const int bishop_pair_bonus = 19;", "const int bishop_pair_bonus = 29;"));
  const std::vector<std::string> arguments = {"--games", "8", "--nodes", "300", "--out", "out.epd"};
  auto with = [&arguments](std::vector<std::string> more) {
    more.insert(more.begin(), arguments.begin(), arguments.end());
    return more;
  };
  const ToolRun nothing = run_datagen(with({"--resume"}), where);
  EXPECT_EQ(nothing.status, 2);
  EXPECT_EQ(nothing.errors,
            "halvore-datagen: --resume: there is no out.epd.state to go on from (a run that is interrupted keeps its "
            "state there)\n");

  ASSERT_EQ(
      run_datagen(with({"--jobs", "1"}), where, {"HALVORE_TEST_BATCH=2", "HALVORE_TEST_INTERRUPT_AFTER=1"}).status,
      130);
  const std::string state = read_text(folder.file("out.epd.state")), part = read_text(folder.file("out.epd.part"));
  struct Case {
    std::vector<std::string> arguments;
    std::string reason;
  };
  const std::vector<std::string> base = {"--games", "8", "--out", "out.epd", "--resume"};
  auto resumed_with = [&base](std::vector<std::string> more) {
    more.insert(more.begin(), base.begin(), base.end());
    return more;
  };
  const Case cases[] = {
      {with({}), "halvore-datagen: out.epd.state holds the state of an unfinished run: add --resume"},
      {resumed_with({"--nodes", "301"}), "halvore-datagen: --resume: --nodes is 301, the state's run had 300\n"},
      {resumed_with({"--nodes", "300", "--seed", "2"}), "--seed is 2, the state's run had 1\n"},
      {{"--games", "9", "--nodes", "300", "--out", "out.epd", "--resume"}, "--games is 9, the state's run had 8\n"},
      {resumed_with({"--depth", "2"}), "--depth is 2, the state's run had 0\n"},
      {resumed_with({"--nodes", "300", "--openings", "openings.epd"}), "--openings is given"},
      {resumed_with({"--nodes", "300", "--eval", "eval.txt"}), "the parameter set is not the one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::vector<std::string>& command = c.arguments;
    const ToolRun run = run_datagen(command, where);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    EXPECT_EQ(read_text(folder.file("out.epd.state")), state);
    EXPECT_EQ(read_text(folder.file("out.epd.part")), part);
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.epd")));
  }
  write_text(folder.file("out.epd.part"), part.substr(0, part.size() / 2));
  const ToolRun shorter = run_datagen(with({"--resume"}), where);
  EXPECT_EQ(shorter.status, 2);
  EXPECT_NE(shorter.errors.find("out.epd.part is shorter than out.epd.state records"), std::string::npos)
      << shorter.errors;
}

// A real interrupt (SIGINT to the process and its workers, as Ctrl-C sends
// it) once a batch is kept: status 130, whole batches in OUT.part (the games
// of a run of that many games), the state, and nothing else.
TEST(Datagen, InterruptSignalKeepsTheWholeBatches) {
  TempDir folder;
  const std::string where = folder.path().string(), errors = folder.file("errors.txt");
  {
    EngineProcess datagen(
        {HALVORE_DATAGEN_BINARY, "--games", "1000", "--nodes", "300", "--seed", "5", "--jobs", "2", "--out", "out.epd"},
        where, {"HALVORE_TEST_BATCH=2"}, errors);
    // Waiting for the first state file (the deadline only keeps a broken
    // tool from hanging the test).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LONG_WAIT_MS);
    while (!std::filesystem::exists(folder.file("out.epd.state")) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(std::filesystem::exists(folder.file("out.epd.state"))) << read_text(errors);
    kill(-datagen.pid(), SIGINT);
    EXPECT_EQ(datagen.finish(LONG_WAIT_MS), 130);
  }
  const std::string said = without_progress(read_text(errors));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(said, m,
                               std::regex("halvore-datagen: interrupted: ([0-9]+) of 1000 games kept in "
                                          "out\\.epd\\.part; the same command with --resume goes on from there\n")))
      << said;
  const std::string games = m[1].str();
  EXPECT_EQ(std::stoi(games) % 2, 0) << "whole batches";
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.epd")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.epd.tmp")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.epd.state.tmp")));
  EXPECT_TRUE(std::filesystem::exists(folder.file("out.epd.state")));
  const ToolRun same =
      run_datagen({"--games", games, "--nodes", "300", "--seed", "5", "--jobs", "2", "--out", "first.epd"}, where);
  ASSERT_EQ(same.status, 0) << same.errors;
  EXPECT_EQ(read_text(folder.file("out.epd.part")), read_text(folder.file("first.epd")));
}

}  // namespace
