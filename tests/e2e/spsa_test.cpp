// End-to-end tests of halvore-spsa: a small run writes the same lines and
// files on one job, on two and on the ranks of an MPI job; an interrupted
// run resumes to the files of a run that was never interrupted; a check
// that passes moves the champion file and one that fails leaves it; bad
// options, entries files and inputs end the run with status 2.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_process.h"
#include "support/temp_dir.h"

namespace {

constexpr int LONG_WAIT_MS = 600000;  // sanitizer builds play slowly
const std::string OPENINGS = std::string(HALVORE_SOURCE_DIR) + "/autotuning/openings.fen";

ToolRun run_spsa(std::vector<std::string> arguments, const std::string& folder = "",
                 const std::vector<std::string>& environment = {}) {
  arguments.insert(arguments.begin(), HALVORE_SPSA_BINARY);
  return run_program(arguments, folder, environment, LONG_WAIT_MS);
}

// The error stream without the progress lines ("halvore-spsa: 4/8
// iterations (50 %), ...", "halvore-spsa: check: 16/64 games ...").
std::string without_progress(const std::string& errors) {
  static const std::regex progress("^halvore-spsa: (check: )?[0-9]+/[0-9]+ (iterations|games) \\(.*$");
  std::istringstream lines(errors);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (!std::regex_match(line, progress)) kept += line + "\n";
  return kept;
}

// The lines after the settings: from the first "iteration" or "check" line.
std::string after_header(const std::string& output) {
  for (std::size_t at = 0; at < output.size(); at = output.find('\n', at) + 1) {
    if (output.compare(at, 10, "iteration ") == 0 || output.compare(at, 6, "check ") == 0) return output.substr(at);
    if (output.find('\n', at) == std::string::npos) break;
  }
  return "";
}

// The inputs of the runs: the default set with both queens worth a pawn
// (which the tuning of the queens' values soon leaves behind), and two
// entries files. "queens" tunes both queens up from 100 with a large step;
// "idle" holds the black queen still (a rate too small to move it from
// 900) and moves lmr_base far, which changes no game while late-move
// reductions are off (lmr_min_depth 0, the built-in value): the values it
// ends with play exactly as the champion.
struct Inputs {
  TempDir folder;
  std::string weak, queens, idle;
  Inputs() {
    std::string text = default_param_text_with("const int WQ_value = 900;", "const int WQ_value = 100;");
    text.replace(text.find("const int BQ_value = 900;"), 25, "const int BQ_value = 100;");
    weak = folder.write("weak.txt", text);
    queens = folder.write("queens.txt",
                          "# both queens up from a pawn\n"
                          "WQ_value, int, 100, 100, 900, 400, 0.1\n"
                          "BQ_value, int, 100, 100, 900, 400, 0.1\n");
    idle = folder.write("idle.txt",
                        "BQ_value, int, 900, 100, 1300, 400, 0.000001\n"
                        "\n"
                        "lmr_base, int, 50, 0, 100, 5, 100\n");
  }
  std::string file(const std::string& name) const { return folder.file(name); }
};

// Eight iterations in two batches and a check after them (which passes:
// the queens climb far above a pawn): the run the tests below repeat.
std::vector<std::string> queens_run(const Inputs& in, const std::string& out) {
  return {"--entries",    in.queens, "--set",      in.weak,         "--iterations", "8",          "--batch",        "4",
          "--nodes",      "300",     "--openings", OPENINGS,        "--out",        out,          "--check-every",  "8",
          "--check-sprt", "0",       "100",        "--check-games", "64",           "--champion", out + ".champion"};
}

struct Files {
  std::string output, out, champion;
};

Files run_queens(const Inputs& in, const std::string& name, const std::vector<std::string>& more) {
  std::vector<std::string> arguments = queens_run(in, in.file(name));
  arguments.insert(arguments.end(), more.begin(), more.end());
  const ToolRun run = run_spsa(arguments);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(in.file(name + ".state"))) << "removed at the end";
  EXPECT_FALSE(std::filesystem::exists(in.file(name + ".tmp")));
  return Files{run.output, read_text(in.file(name)), read_text(in.file(name + ".champion"))};
}

TEST(SpsaTool, OneJobAndTwoJobsTuneTheSame) {
  const Inputs in;
  const Files one = run_queens(in, "one.txt", {"--jobs", "1"});
  const Files two = run_queens(in, "two.txt", {"--jobs", "2"});
  EXPECT_NE(one.output.find("\niteration 4: WQ_value "), std::string::npos) << one.output;
  EXPECT_NE(one.output.find("\ncheck at iteration 8: "), std::string::npos) << one.output;
  EXPECT_NE(one.out.find("const int WQ_value = "), std::string::npos);
  EXPECT_FALSE(one.champion.empty());
  // The output names its own files; the rest is the same.
  EXPECT_EQ(std::regex_replace(two.output, std::regex("two\\.txt"), "one.txt"), one.output);
  EXPECT_EQ(two.out, one.out);
  EXPECT_EQ(two.champion, one.champion);
}

// halvore-spsa is built with MPI exactly when halvore-tune is.
TEST(SpsaTool, MpiRanksTuneAsOneJob) {
  if (!HALVORE_TUNE_WITH_MPI) GTEST_SKIP() << "built without MPI";
  if (std::string(HALVORE_MPIEXEC).empty()) GTEST_SKIP() << "no mpirun found";
  const Inputs in;
  const Files one = run_queens(in, "one.txt", {"--jobs", "1"});
  // Three ranks on however many cores: rank 0 tunes, ranks 1 and 2 play.
  // The MPI library keeps memory to the end of the process, which the leak
  // checker of a sanitizer build would report.
  std::vector<std::string> command = {HALVORE_MPIEXEC,    "--allow-run-as-root", "--oversubscribe", "-np", "3",
                                      HALVORE_SPSA_BINARY};
  const std::vector<std::string> arguments = queens_run(in, in.file("ranks.txt"));
  command.insert(command.end(), arguments.begin(), arguments.end());
  const ToolRun run = run_program(command, "", {"ASAN_OPTIONS=detect_leaks=0"}, LONG_WAIT_MS);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(std::regex_replace(run.output, std::regex("ranks\\.txt"), "one.txt"), one.output);
  EXPECT_EQ(read_text(in.file("ranks.txt")), one.out);
  EXPECT_EQ(read_text(in.file("ranks.txt.champion")), one.champion);
}

// Six iterations in batches of 2, a check after the fourth. Interrupted
// after its second batch, a run keeps the state of 4 iterations (the check
// not yet played), says so and ends with status 130; --resume, on another
// number of jobs, plays the check, the last batch, and ends with the lines
// and files of the run that was never interrupted.
TEST(SpsaTool, InterruptedRunResumesToTheSameFiles) {
  const Inputs in;
  const std::string where = in.folder.path().string();
  const std::vector<std::string> arguments = {
      "--entries",    in.queens, "--set",      in.weak,         "--iterations", "6",          "--batch",       "2",
      "--nodes",      "300",     "--openings", OPENINGS,        "--out",        "out.txt",    "--check-every", "4",
      "--check-sprt", "0",       "100",        "--check-games", "32",           "--champion", "champion.txt"};
  auto with = [&arguments](std::vector<std::string> more) {
    more.insert(more.begin(), arguments.begin(), arguments.end());
    return more;
  };
  // The command with --resume and one option's value changed.
  auto resumed_with = [&arguments](const std::string& option, const std::string& value) {
    std::vector<std::string> changed = arguments;
    *(std::find(changed.begin(), changed.end(), option) + 1) = value;
    changed.push_back("--resume");
    return changed;
  };
  const ToolRun whole = run_spsa(with({"--jobs", "2", "--report", "whole.html"}), where);
  ASSERT_EQ(whole.status, 0) << whole.errors;
  const std::string out = read_text(in.file("out.txt")), champion = read_text(in.file("champion.txt"));
  EXPECT_NE(whole.output.find("\ncheck at iteration 4: "), std::string::npos) << whole.output;
  EXPECT_NE(read_text(in.file("whole.html")).find("finished: 6 iterations"), std::string::npos);
  std::filesystem::remove(in.file("out.txt"));
  std::filesystem::remove(in.file("champion.txt"));

  const ToolRun stopped = run_spsa(with({"--jobs", "1"}), where, {"HALVORE_TEST_INTERRUPT_AFTER=2"});
  EXPECT_EQ(stopped.status, 130);
  EXPECT_EQ(without_progress(stopped.errors),
            "halvore-spsa: interrupted: 4 of 6 iterations kept in out.txt.state; the same command with --resume "
            "goes on from there\n");
  EXPECT_TRUE(std::filesystem::exists(in.file("out.txt.state")));
  EXPECT_FALSE(std::filesystem::exists(in.file("champion.txt"))) << "the check was not played";
  EXPECT_FALSE(std::filesystem::exists(in.file("out.txt.state.tmp")));
  EXPECT_FALSE(std::filesystem::exists(in.file("out.txt.tmp")));
  EXPECT_EQ(after_header(stopped.output).find("check"), std::string::npos) << stopped.output;

  const ToolRun resumed = run_spsa(with({"--jobs", "2", "--resume"}), where);
  ASSERT_EQ(resumed.status, 0) << resumed.errors;
  EXPECT_EQ(without_progress(resumed.errors),
            "halvore-spsa: going on from out.txt.state: 4 of 6 iterations are done\n");
  EXPECT_EQ(read_text(in.file("out.txt")), out);
  EXPECT_EQ(read_text(in.file("champion.txt")), champion);
  EXPECT_EQ(stopped.output + after_header(resumed.output), whole.output);
  EXPECT_FALSE(std::filesystem::exists(in.file("out.txt.state")));

  // Nothing left to resume, and a state that is not this command's.
  const ToolRun again = run_spsa(with({"--resume"}), where);
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.errors.find("halvore-spsa: --resume: there is no out.txt.state to go on from"), std::string::npos)
      << again.errors;
  ASSERT_EQ(run_spsa(with({"--jobs", "1"}), where, {"HALVORE_TEST_INTERRUPT_AFTER=1"}).status, 130);
  const std::string state = read_text(in.file("out.txt.state"));
  struct Case {
    std::vector<std::string> command;
    std::string reason;
  } cases[] = {
      {with({}), "halvore-spsa: out.txt.state holds the state of an unfinished run: add --resume"},
      {with({"--resume", "--seed", "2"}), "halvore-spsa: --resume: --seed is 2, the state's run had 1\n"},
      {resumed_with("--batch", "3"), "--batch is 3, the state's run had 2\n"},
      {resumed_with("--iterations", "7"), "--iterations is 7, the state's run had 6\n"},
      {resumed_with("--check-games", "64"), "--check-games is 64, the state's run had 32\n"},
      {resumed_with("--nodes", "301"), "--nodes is 301, the state's run had 300\n"},
      {resumed_with("--entries", in.idle), "the entries are not those of the state's run\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const ToolRun run = run_spsa(c.command, where);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    EXPECT_EQ(read_text(in.file("out.txt.state")), state);
  }
  // A value not tuned changed in the start set since the state's run.
  std::string changed = read_text(in.weak);
  changed.replace(changed.find("const int bishop_pair_bonus = "), 30, "const int bishop_pair_bonus = 1");
  in.folder.write("weak.txt", changed);
  const ToolRun other_set = run_spsa(with({"--resume"}), where);
  EXPECT_EQ(other_set.status, 2);
  EXPECT_NE(other_set.errors.find("halvore-spsa: --resume: the start set is not the one of the state's run"),
            std::string::npos)
      << other_set.errors;
}

// A real interrupt (SIGINT to the process and its workers, as Ctrl-C sends
// it) once a batch is kept: status 130, the state of whole batches, the
// values written, and no temporary file; --resume goes on from there.
TEST(SpsaTool, InterruptSignalKeepsTheWholeBatches) {
  const Inputs in;
  const std::string where = in.folder.path().string(), errors = in.file("errors.txt");
  const std::vector<std::string> arguments = {"--entries", in.queens, "--iterations", "100000", "--batch", "2",
                                              "--nodes",   "300",     "--openings",   OPENINGS, "--out",   "out.txt"};
  {
    std::vector<std::string> command = {HALVORE_SPSA_BINARY, "--jobs", "2"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    EngineProcess spsa(command, where, {}, errors);
    // Waiting for the first state file (the deadline only keeps a broken
    // tool from hanging the test).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LONG_WAIT_MS);
    while (!std::filesystem::exists(in.file("out.txt.state")) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(std::filesystem::exists(in.file("out.txt.state"))) << read_text(errors);
    kill(-spsa.pid(), SIGINT);
    EXPECT_EQ(spsa.finish(LONG_WAIT_MS), 130);
  }
  const std::string said = without_progress(read_text(errors));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(said, m,
                               std::regex("halvore-spsa: interrupted: ([0-9]+) of 100000 iterations kept in "
                                          "out\\.txt\\.state; the same command with --resume goes on from there\n")))
      << said;
  EXPECT_EQ(std::stoi(m[1].str()) % 2, 0) << "whole batches";
  EXPECT_GT(std::stoi(m[1].str()), 0);
  EXPECT_TRUE(std::filesystem::exists(in.file("out.txt")));
  EXPECT_FALSE(std::filesystem::exists(in.file("out.txt.tmp")));
  EXPECT_FALSE(std::filesystem::exists(in.file("out.txt.state.tmp")));
  // The state is one --resume takes (told to stop again at once).
  std::vector<std::string> resume = arguments;
  resume.push_back("--resume");
  const ToolRun resumed = run_spsa(resume, where, {"HALVORE_TEST_INTERRUPT_AFTER=1"});
  EXPECT_EQ(resumed.status, 130) << resumed.errors;
  EXPECT_NE(resumed.errors.find("halvore-spsa: going on from out.txt.state: " + m[1].str() + " of 100000"),
            std::string::npos)
      << resumed.errors;
}

// After eight iterations the check plays the values against the champion
// (the start values). The queens, far above a pawn, pass: the champion file
// is replaced by the set written to --out, and the report says so. The
// idle values play exactly as the champion and fail: the file is left as
// it was.
TEST(SpsaTool, APassedCheckMovesTheChampionFileAndAFailedOneLeavesIt) {
  const Inputs in;
  const std::string before = "// the champion before the run\n";
  struct Case {
    std::string entries, set, said;
    bool passes;
  } cases[] = {
      {in.queens, in.weak, ": H1 accepted, the current values are the champion (written to ", true},
      {in.idle, "", ": H0 accepted, the champion stays", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    const std::string champion = in.folder.write("champion.txt", before);
    std::vector<std::string> arguments = {"--entries",
                                          c.entries,
                                          "--iterations",
                                          "8",
                                          "--nodes",
                                          "300",
                                          "--openings",
                                          OPENINGS,
                                          "--out",
                                          in.file("out.txt"),
                                          "--check-every",
                                          "8",
                                          "--check-sprt",
                                          "0",
                                          "100",
                                          "--check-games",
                                          "100",
                                          "--champion",
                                          champion,
                                          "--report",
                                          in.file("report.html")};
    if (!c.set.empty()) arguments.insert(arguments.end(), {"--set", c.set});
    const ToolRun run = run_spsa(arguments);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("\ncheck at iteration 8: LLR "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    const std::string out = read_text(in.file("out.txt"));
    const std::string page = read_text(in.file("report.html"));
    if (c.passes) {
      EXPECT_EQ(read_text(champion), out);
      EXPECT_EQ(out.find("const int WQ_value = 100;"), std::string::npos) << "the queens moved";
      EXPECT_NE(run.output.find("\nchampion: the values after iteration 8, in " + champion), std::string::npos);
      EXPECT_NE(page.find("<td class=\"text passed\">H1 accepted</td>"), std::string::npos);
    } else {
      EXPECT_EQ(read_text(champion), before);
      EXPECT_EQ(out.find("const int lmr_base = 50;"), std::string::npos) << "lmr_base moved";
      EXPECT_NE(run.output.find("\nchampion: the start values (no check passed; "), std::string::npos);
      EXPECT_NE(page.find("<td class=\"text failed\">H0 accepted</td>"), std::string::npos);
    }
  }
}

TEST(SpsaTool, HelpNamesEveryOptionAndDefault) {
  const ToolRun run = run_spsa({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.rfind("usage: halvore-spsa", 0), 0u);
  for (const char* word : {"--entries",
                           "--set",
                           "--iterations",
                           "--batch",
                           "--nodes",
                           "--tc",
                           "--openings",
                           "--seed",
                           "--jobs",
                           "--out",
                           "--state",
                           "--resume",
                           "--report",
                           "--check-every",
                           "--check-sprt",
                           "--check-games",
                           "--champion",
                           "default 1000",
                           "default 8",
                           "default 5000",
                           "default autotuning/openings.fen",
                           "default 1)",
                           "default: every core",
                           "default autotuning/spsa.txt",
                           "with .state added",
                           "default 0: no checks",
                           "default 0 5",
                           "default 400",
                           "autotuning/champion.txt",
                           "Exit status"})
    EXPECT_NE(run.output.find(word), std::string::npos) << word;
}

TEST(SpsaTool, BadOptionsAndFilesEndWithStatusTwo) {
  const Inputs in;
  const std::string entries = in.queens, missing = in.file("missing.txt");
  const std::string bad_entries = in.folder.write("bad.txt",
                                                  "lmr_base, int, 50, 0, 200, 10, 0.002\n"
                                                  "# fine so far\n"
                                                  "lmr_base, int, 50, 0, 200, 10\n"
                                                  "rfp_margin, float, 80, 20, 300, 8, 0.002\n"
                                                  "pawn_bonuses_MG, int, 0, -9, 9, 1, 0.002\n");
  const std::string empty_entries = in.folder.write("empty.txt", "# nothing to tune\n");
  const std::string stalemate = in.folder.write("stalemate.fen", "k7/P7/K7/8/8/8/8/8 b - - 0 1\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
    bool usage;  // the usage follows the message
  };
  const std::vector<Case> cases = {
      {{}, "missing --entries", true},
      {{"--entries", ""}, "empty file name for --entries", true},
      {{"--entries", entries, "--iterations", "0"}, "bad value '0' for --iterations", true},
      {{"--entries", entries, "--batch", "x"}, "bad value 'x' for --batch", true},
      {{"--entries", entries, "--nodes", "0"}, "bad value '0' for --nodes", true},
      {{"--entries", entries, "--tc", "5+"}, "bad value '5+' for --tc", true},
      {{"--entries", entries, "--tc", "5", "--nodes", "10"}, "--tc and --nodes exclude each other", true},
      {{"--entries", entries, "--seed", "-1"}, "bad value '-1' for --seed", true},
      {{"--entries", entries, "--jobs", "0"}, "bad value '0' for --jobs", true},
      {{"--entries", entries, "--check-every", "-5"}, "bad value '-5' for --check-every", true},
      {{"--entries", entries, "--check-every", "5", "--check-sprt", "5", "0"},
       "bad value '5 0' for --check-sprt",
       true},
      {{"--entries", entries, "--check-every", "5", "--check-sprt", "5"}, "bad value '5' for --check-sprt", true},
      {{"--entries", entries, "--check-every", "5", "--check-games", "7"}, "bad value '7' for --check-games", true},
      {{"--entries", entries, "--check-games", "8"}, "--check-games belongs to --check-every", true},
      {{"--entries", entries, "--champion", "c.txt"}, "--champion belongs to --check-every", true},
      {{"--entries", entries, "--resume=1"}, "--resume takes no value", true},
      {{"--entries", entries, "--rounds", "2"}, "unknown option '--rounds'", true},
      {{"--entries", missing}, "cannot read the entries file " + missing, false},
      {{"--entries", bad_entries},
       "halvore-spsa: " + bad_entries + ":3: 6 fields where 7 belong: NAME, int, START, MIN, MAX, C_END, R_END\n" +
           "halvore-spsa: " + bad_entries + ":4: the type is 'float'" + ": every value of a set is a whole number, " +
           "so the type is int\nhalvore-spsa: " + bad_entries + ":5: 'pawn_bonuses_MG' is a table of 8 x 8 values",
       false},
      {{"--entries", empty_entries}, empty_entries + ": no entry", false},
      {{"--entries", entries, "--set", missing}, "cannot read the start set " + missing, false},
      {{"--entries", entries, "--openings", missing}, "can't open the file", false},
      {{"--entries", entries, "--openings", OPENINGS, "--out", in.file("no folder/out.txt")}, "cannot write", false},
      {{"--entries", entries, "--openings", OPENINGS, "--out", in.file("out.txt"), "--report", in.file("")},
       "it is a folder",
       false},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& word : c.arguments) text += word + " ";
    SCOPED_TRACE(text);
    const ToolRun run = run_spsa(c.arguments, in.folder.path().string());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors.rfind("halvore-spsa: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("\nusage: halvore-spsa") != std::string::npos, c.usage) << run.errors;
  }
  EXPECT_FALSE(std::filesystem::exists(in.file("autotuning")));
  // An openings file from which no position can be made, once past its
  // line: the run stops with status 2 when it needs the second opening.
  const ToolRun run = run_spsa({"--entries", entries, "--iterations", "4", "--batch", "1", "--nodes", "100",
                                "--openings", stalemate, "--out", in.file("stale.txt")});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.errors.find("halvore-spsa: " + stalemate + ": no new position comes from line 1"), std::string::npos)
      << run.errors;
}

}  // namespace
