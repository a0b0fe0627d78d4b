// End-to-end tests of halvore-tune: its options and exit statuses, and the
// rule that a tournament writes the same lines and the same files however
// its games are spread: one job, two jobs, the console's "test" (which plays
// on every core) and the ranks of an MPI job, for one iteration of a small
// tournament with a fixed seed; and a worker killed in the middle of a round
// ends the run before any file is written.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_process.h"
#include "support/temp_dir.h"
#include "support/tournament_text.h"

namespace {

const char* const PROMPTS = TOURNAMENT_PROMPTS;

// The small tournament every agreement test plays: P = 2, C = 6 (J = 15,
// 225 games), one iteration, margin 400, the standard initial position, and
// the seed the console takes from a clock fixed at 2024-01-01 00:00:00 UTC.
const std::vector<std::string> SMALL_TOURNAMENT = {"--privileged", "2",  "--clones",     "6", "--margin", "400",
                                                   "--positions",  "no", "--iterations", "1"};
constexpr const char* CONSOLE_REPLIES = "test\n2\n6\n400\nn\n";
constexpr const char* FIXED_CLOCK = "2024-01-01 00:00:00";
constexpr const char* FIXED_SEED = "1704067200";
constexpr int PRIVILEGED = 2;
constexpr int LONG_WAIT_MS = 600000;  // sanitizer builds play slowly

// A scratch folder holding a copy of the shipped autotuning/ files.
class TuningFolder : public TempDir {
 public:
  TuningFolder() {
    std::filesystem::copy(std::filesystem::path(HALVORE_SOURCE_DIR) / "autotuning", path() / "autotuning",
                          std::filesystem::copy_options::recursive);
  }
  std::string best_set(int k) const { return read_text(file("autotuning/best_conf_" + std::to_string(k) + ".txt")); }
  bool has_best_set(int k) const {
    return std::filesystem::exists(path() / ("autotuning/best_conf_" + std::to_string(k) + ".txt"));
  }
};

std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// Runs a command to its end in `folder` and returns what it wrote.
ToolRun run_command(const std::vector<std::string>& command, const std::string& folder,
                    const std::vector<std::string>& environment = {}) {
  return run_program(command, folder, environment, LONG_WAIT_MS);
}

ToolRun run_tool(const std::vector<std::string>& arguments, const std::string& folder) {
  return run_command(with({HALVORE_TUNE_BINARY}, arguments), folder);
}

// ASAN_OPTIONS as the test runs with it, plus the given settings.
std::string asan_options(const std::string& more) {
  const char* current = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (current && *current ? std::string(current) + ":" : "") + more;
}

bool program_on_path(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

// The reference: the small tournament with one job.
struct Reference {
  TuningFolder folder;
  ToolRun run;
  Reference() : run(run_tool(with(SMALL_TOURNAMENT, {"--jobs", "1", "--seed", FIXED_SEED}), folder.path().string())) {}
};

void expect_same_tournament(const Reference& reference, const std::string& output, const TuningFolder& folder,
                            const std::string& what) {
  ASSERT_EQ(reference.run.status, 0) << reference.run.output << reference.run.errors;
  EXPECT_EQ(output, reference.run.output) << what;
  for (int k = 1; k <= PRIVILEGED; ++k) {
    ASSERT_TRUE(folder.has_best_set(k)) << what << ": best_conf_" << k;
    EXPECT_EQ(folder.best_set(k), reference.folder.best_set(k)) << what << ": best_conf_" << k;
  }
  EXPECT_FALSE(folder.has_best_set(PRIVILEGED + 1)) << what;
}

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (name) state ppid ...: the name may hold spaces, so read after ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) children.push_back(pid);
  }
  closedir(proc);
  return children;
}

}  // namespace

TEST(TuneTool, BadOptionsExitWithStatusTwo) {
  const std::vector<std::string> good = {"--privileged", "1", "--clones", "0", "--margin", "400", "--positions", "no"};
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{}, "missing --privileged"},
      {{"--privileged", "1", "--clones", "0", "--margin", "400"}, "missing --positions"},
      {with(good, {"--bogus", "1"}), "unknown option '--bogus'"},
      {with(good, {"stray"}), "unknown option 'stray'"},
      {with(good, {"--jobs"}), "missing value after --jobs"},
      {{"--privileged", "x", "--clones", "0", "--margin", "400", "--positions", "no"},
       "bad value 'x' for --privileged"},
      {{"--privileged", "-1", "--clones", "0", "--margin", "400", "--positions", "no"},
       "bad value '-1' for --privileged"},
      {{"--privileged", "1", "--clones", "4294967296", "--margin", "400", "--positions", "no"},
       "bad value '4294967296' for --clones"},
      {{"--privileged", "1", "--clones", "0", "--margin", "12a", "--positions", "no"}, "bad value '12a' for --margin"},
      {{"--privileged", "1", "--clones", "0", "--margin", "400", "--positions", "y"}, "bad value 'y' for --positions"},
      {with(good, {"--iterations", "0"}), "bad value '0' for --iterations"},
      {with(good, {"--jobs", "0"}), "bad value '0' for --jobs"},
      {with(good, {"--jobs=1025"}), "bad value '1025' for --jobs"},
      {with(good, {"--seed", "-5"}), "bad value '-5' for --seed"},
      {with(good, {"--privileged", "2"}), "--privileged is given twice"},
      {with(good, {"--seed", "1", "--seed=2"}), "--seed is given twice"},
      {with(good, {"--check-games", "3"}), "bad value '3' for --check-games"},
      {with(good, {"--check-games", "0"}), "bad value '0' for --check-games"},
      {with(good, {"--check-games", "4", "--check-nodes", "0"}), "bad value '0' for --check-nodes"},
      {with(good, {"--check-games", "4", "--max-failed-checks=0"}), "bad value '0' for --max-failed-checks"},
      {with(good, {"--check-games", "4", "--anchor="}), "bad value '' for --anchor"},
      {with(good, {"--check-nodes", "300"}), "--check-nodes needs --check-games"},
      {with(good, {"--anchor", "a.txt"}), "--anchor needs --check-games"},
      {with(good, {"--openings", "o.fen"}), "--openings needs --check-games"},
      {with(good, {"--max-failed-checks", "2"}), "--max-failed-checks needs --check-games"},
      {with(good, {"--report="}), "bad value '' for --report"},
      {with(good, {"--report"}), "missing value after --report"},
      {with(good, {"--report", "a.html", "--report=b.html"}), "--report is given twice"},
  };
  TempDir folder;  // nothing to read: a run that got past its options would fail with status 1
  for (const Case& c : cases) {
    const ToolRun run = run_tool(c.arguments, folder.path().string());
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.output, "") << c.message;
    EXPECT_EQ(run.errors.rfind("halvore-tune: " + c.message, 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find("\nusage: halvore-tune"), std::string::npos) << run.errors;
  }
  const ToolRun help = run_tool({"--help"}, folder.path().string());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("usage: halvore-tune", 0), 0u) << help.output;
}

// The errors "test" prints before its iterations, with exit status 1.
TEST(TuneTool, EarlyFailuresPrintWhatTheConsolePrints) {
  struct Case {
    const char* what;
    bool files;
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {"no autotuning folder",
       false,
       {"--privileged", "1", "--clones", "0", "--margin", "400", "--positions", "no"},
       "IO error! Can't open file autotuning//mutation_ranges_eval.txt\n"
       "Error: can't load file for mutation ranges at autotuning//mutation_ranges_eval.txt\n"},
      {"too many engines",
       true,
       {"--privileged", "65535", "--clones", "0", "--margin", "400", "--positions", "no"},
       "Error: too many engines for one iteration\n"},
  };
  for (const Case& c : cases) {
    TuningFolder with_files;
    TempDir without_files;
    const ToolRun run = run_tool(c.arguments, (c.files ? with_files.path() : without_files.path()).string());
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.output, c.output) << c.what;
    EXPECT_EQ(run.errors, "") << c.what;
  }
  // Without its EPD file, a run that asks for custom positions stops too.
  TuningFolder folder;
  std::filesystem::remove(folder.path() / "autotuning" / "autotuning_positions.epd");
  const ToolRun run =
      run_tool({"--privileged", "1", "--clones", "0", "--margin", "400", "--positions", "yes"}, folder.path().string());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "loading EPD file autotuning//autotuning_positions.epd for initial positions\n"
            "IO error! Can't open autotuning//autotuning_positions.epd file\n"
            "Error: EPD file autotuning//autotuning_positions.epd can't be loaded\n");
}

// The console seeds the tournament from the clock, fixed here with faketime,
// and plays on every core of the machine.
TEST(TuneAgreement, OneJobTwoJobsAndTheConsole) {
  const Reference reference;
  {
    TuningFolder folder;
    const ToolRun run = run_tool(with(SMALL_TOURNAMENT, {"--jobs", "2", "--seed", FIXED_SEED}), folder.path().string());
    EXPECT_EQ(run.status, 0);
    // Standard output is a pipe here: no live progress line on the error stream.
    EXPECT_EQ(run.errors, "");
    expect_same_tournament(reference, run.output, folder, "two jobs");
  }
  if (!program_on_path("faketime"))
    GTEST_SKIP() << "faketime is not installed (Debian package faketime): console not compared";
  TuningFolder folder;
  // The sanitizer runtime must come first among the preloaded libraries
  // unless told not to check.
  EngineProcess console({"faketime", "-f", FIXED_CLOCK, HALVORE_BINARY}, folder.path().string(),
                        {"TZ=UTC", asan_options("verify_asan_link_order=0")});
  console.send(CONSOLE_REPLIES);
  // The next iteration starts only once every file of the first is in place.
  ASSERT_TRUE(console.wait_for(" starting iteration 2\n", LONG_WAIT_MS)) << console.output();
  const std::string& output = console.output();
  const std::size_t from = output.find(PROMPTS);
  ASSERT_NE(from, std::string::npos) << output;
  const std::size_t begin = from + std::string(PROMPTS).size();
  const std::string iteration = output.substr(begin, output.find(" starting iteration 2\n") - begin);
  expect_same_tournament(reference, iteration, folder, "console");
}

TEST(TuneAgreement, MpiRanksMatchOneJob) {
  if (!HALVORE_TUNE_WITH_MPI) GTEST_SKIP() << "halvore-tune was built without MPI";
  if (std::string(HALVORE_MPIEXEC).empty()) GTEST_SKIP() << "no mpirun found";
  const Reference reference;
  TuningFolder folder;
  // Three ranks on however many cores: rank 0 deals the games, ranks 1 and 2
  // play them. The MPI library keeps memory to the end of the process, which
  // the leak checker of a sanitizer build would report.
  const ToolRun run =
      run_command(with({HALVORE_MPIEXEC, "--allow-run-as-root", "--oversubscribe", "-np", "3", HALVORE_TUNE_BINARY},
                       with(SMALL_TOURNAMENT, {"--seed", FIXED_SEED})),
                  folder.path().string(), {asan_options("detect_leaks=0")});
  EXPECT_EQ(run.status, 0) << run.errors;
  expect_same_tournament(reference, run.output, folder, "three MPI ranks");
}

// A worker that dies in the middle of a round ends the run with a message and
// status 1 before the iteration's files are written.
TEST(TuneTool, KilledWorkerEndsTheRunBeforeTheFiles) {
  TuningFolder folder;
  TempDir scratch;
  EngineProcess tool(with({HALVORE_TUNE_BINARY}, with(SMALL_TOURNAMENT, {"--jobs", "2", "--seed", FIXED_SEED})),
                     folder.path().string(), {}, scratch.file("errors.txt"));
  ASSERT_TRUE(tool.wait_for("starting playing between engines\n", LONG_WAIT_MS)) << tool.output();
  // The workers are forked when the round starts, just before that line.
  std::vector<pid_t> workers;
  for (int tries = 0; tries < 500 && workers.size() < 2; ++tries) {
    workers = children_of(tool.pid());
    if (workers.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(workers.empty());
  kill(workers[0], SIGKILL);
  const int status = tool.finish(LONG_WAIT_MS);
  EXPECT_EQ(status, 1);
  EXPECT_NE(tool.output().find("Error: the games of iteration 1 could not be finished (worker process " +
                               std::to_string(workers[0]) +
                               " was killed by signal 9 (Killed)); its best sets "
                               "were not saved\n"),
            std::string::npos)
      << tool.output();
  EXPECT_EQ(tool.output().find("sorting to get best engines"), std::string::npos) << tool.output();
  EXPECT_FALSE(folder.has_best_set(1));
}

// ---------------------------------------------------------------------------
// The guard: check matches after the iterations

namespace {

// A tiny guarded run: P = 2, C = 1 (J = 5, 25 games), two iterations, each
// followed by a check of 4 games at 300 nodes a move.
const std::vector<std::string> GUARDED_TOURNAMENT = {
    "--privileged", "2", "--clones", "1",        "--margin",      "400", "--positions",   "no",
    "--iterations", "2", "--seed",   FIXED_SEED, "--check-games", "4",   "--check-nodes", "300"};

std::string champion(const TuningFolder& folder) { return read_text(folder.file("autotuning/champion.txt")); }

// The lines of a text that start with `prefix`, and the text without them.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix, std::string& rest) {
  std::vector<std::string> found;
  rest.clear();
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    const std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end + 1 - from);
    if (line.rfind(prefix, 0) == 0)
      found.push_back(line);
    else
      rest += line;
    from = end == std::string::npos ? text.size() : end + 1;
  }
  return found;
}

void expect_same_guarded_run(const TuningFolder& reference, const ToolRun& reference_run, const TuningFolder& folder,
                             const ToolRun& run, const std::string& what) {
  EXPECT_EQ(run.status, 0) << what << ": " << run.errors;
  EXPECT_EQ(run.output, reference_run.output) << what;
  for (int k = 1; k <= PRIVILEGED; ++k) EXPECT_EQ(folder.best_set(k), reference.best_set(k)) << what << ": " << k;
  EXPECT_EQ(champion(folder), champion(reference)) << what;
}

}  // namespace

// The check games are spread like the tournament's: the same lines and the
// same files on one job, two jobs and three MPI ranks. The guard adds its
// check lines and changes nothing else of the tournament.
TEST(TuneGuard, SameRunOnOneJobTwoJobsAndMpiRanks) {
  TuningFolder reference;
  const ToolRun one = run_tool(with(GUARDED_TOURNAMENT, {"--jobs", "1"}), reference.path().string());
  ASSERT_EQ(one.status, 0) << one.output << one.errors;
  std::string rest;
  const std::vector<std::string> checks = lines_starting(one.output, "check ", rest);
  ASSERT_EQ(checks.size(), 2u) << one.output;
  EXPECT_EQ(checks[0].rfind("check 1: best set vs champion ", 0), 0u) << checks[0];
  EXPECT_NE(checks[1].find(" of 4): "), std::string::npos) << checks[1];

  {
    TuningFolder plain;
    std::vector<std::string> arguments(GUARDED_TOURNAMENT.begin(), GUARDED_TOURNAMENT.end() - 4);
    const ToolRun run = run_tool(with(arguments, {"--jobs", "1"}), plain.path().string());
    EXPECT_EQ(rest, run.output);
    EXPECT_EQ(plain.best_set(1), reference.best_set(1));
    EXPECT_FALSE(std::filesystem::exists(plain.path() / "autotuning/champion.txt"));
  }
  {
    TuningFolder folder;
    const ToolRun run = run_tool(with(GUARDED_TOURNAMENT, {"--jobs", "2"}), folder.path().string());
    expect_same_guarded_run(reference, one, folder, run, "two jobs");
  }
  if (!HALVORE_TUNE_WITH_MPI || std::string(HALVORE_MPIEXEC).empty()) GTEST_SKIP() << "no MPI: ranks not compared";
  TuningFolder folder;
  const ToolRun run =
      run_command(with({HALVORE_MPIEXEC, "--allow-run-as-root", "--oversubscribe", "-np", "3", HALVORE_TUNE_BINARY},
                       GUARDED_TOURNAMENT),
                  folder.path().string(), {asan_options("detect_leaks=0")});
  expect_same_guarded_run(reference, one, folder, run, "three MPI ranks");
}

// champion.txt holds the champion after a check: the best set when it beat
// a weak anchor, the anchor when the best set only matched it (the anchor is
// then the best set itself, so each opening's two games cancel out). A row
// of one failure is enough to send the privileged engines back.
TEST(TuneGuard, ChampionFileHoldsTheChampion) {
  const std::vector<std::string> one_iteration = {"--privileged",  "2",  "--clones",      "1",  "--margin", "400",
                                                  "--positions",   "no", "--iterations",  "1",  "--seed",   FIXED_SEED,
                                                  "--check-games", "4",  "--check-nodes", "300"};
  TuningFolder first;
  // The anchor: the shipped default set with rooks and queens worth half a pawn.
  std::string weak = read_text(first.file("autotuning/judge_eval.txt"));
  for (const char* key : {"BR_value = ", "WR_value = ", "BQ_value = ", "WQ_value = "}) {
    const std::size_t at = weak.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    const std::size_t value = at + std::string(key).size();
    weak.replace(value, weak.find(';', value) - value, "50");
  }
  const std::string weak_file = first.write("weak.txt", weak);
  const ToolRun beaten = run_tool(with(one_iteration, {"--anchor", weak_file}), first.path().string());
  ASSERT_EQ(beaten.status, 0) << beaten.output << beaten.errors;
  EXPECT_NE(beaten.output.find("\ncheck 1: best set vs champion "), std::string::npos) << beaten.output;
  EXPECT_NE(beaten.output.find(" of 4): passed\n"), std::string::npos) << beaten.output;
  EXPECT_EQ(champion(first), first.best_set(1));

  TuningFolder second;
  const std::string own_best = second.write("best.txt", first.best_set(1));
  const ToolRun matched =
      run_tool(with(one_iteration, {"--anchor", own_best, "--max-failed-checks", "1"}), second.path().string());
  ASSERT_EQ(matched.status, 0) << matched.output << matched.errors;
  EXPECT_NE(matched.output.find(" of 4): failed\n"
                                "check 1: 1 failed in a row, the privileged engines go back to the champion\n"),
            std::string::npos)
      << matched.output;
  EXPECT_EQ(second.best_set(1), first.best_set(1));
  EXPECT_EQ(champion(second), first.best_set(1));
}

// The guard's inputs are read before the tournament starts.
TEST(TuneGuard, MissingInputsStopTheRun) {
  const std::vector<std::string> guarded = {"--privileged", "1",  "--clones",      "0", "--margin", "400",
                                            "--positions",  "no", "--check-games", "2"};
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {with(guarded, {"--openings", "none.fen"}), "Error: can't load openings from none.fen (can't open the file)\n"},
      {with(guarded, {"--anchor", "none.txt"}),
       "IO error! Can't open file none.txt\nError: can't load the anchor set at none.txt\n"},
  };
  for (const Case& c : cases) {
    TuningFolder folder;
    const ToolRun run = run_tool(c.arguments, folder.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, c.output);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "autotuning/champion.txt"));
  }
}

// After F failed checks in a row the privileged engines play on from the
// champion. Two privileged engines without clones keep the start set
// through a plain run; an anchor that only differs in its bishop pair
// bonus is not beaten, and with F = 1 it takes their place after each
// check, so that the second iteration ranks it among its best sets.
TEST(TuneGuard, FailedChecksSendThePrivilegedEnginesBackToTheChampion) {
  struct Case {
    const char* max_failed;
    int resets;
    bool anchor_among_best;
  } cases[] = {{"1", 2, true}, {"3", 0, false}};
  for (const Case& c : cases) {
    TuningFolder folder;
    const std::string start = read_text(folder.file("autotuning/judge_eval.txt"));
    std::string anchor = start;
    const std::string key = "bishop_pair_bonus = ";
    const std::size_t value = anchor.find(key) + key.size();
    anchor.replace(value, anchor.find(';', value) - value, "25");
    ASSERT_NE(anchor, start);
    const std::string anchor_file = folder.write("anchor.txt", anchor);
    const ToolRun run = run_tool({"--privileged",        "2",          "--clones",      "0",   "--margin", "400",
                                  "--positions",         "no",         "--iterations",  "2",   "--seed",   FIXED_SEED,
                                  "--check-games",       "4",          "--check-nodes", "300", "--anchor", anchor_file,
                                  "--max-failed-checks", c.max_failed, "--jobs",        "2"},
                                 folder.path().string());
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    std::string rest;
    EXPECT_EQ(lines_starting(run.output, "check ", rest).size(), 2u + c.resets) << run.output;
    EXPECT_NE(run.output.find(": failed\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(": passed\n"), std::string::npos) << run.output;
    EXPECT_EQ(champion(folder), anchor) << c.max_failed;
    const bool among_best = folder.best_set(1) == anchor || folder.best_set(2) == anchor;
    EXPECT_EQ(among_best, c.anchor_among_best) << c.max_failed;
    if (!c.anchor_among_best) {
      EXPECT_EQ(folder.best_set(1), start);
    }
  }
}

// ---------------------------------------------------------------------------
// The report page

// --report changes nothing of the run: the same lines and files as without
// it. The page holds every iteration's points and every check as the lines
// print them; a page that cannot be written costs one warning line on the
// error stream, and the run goes on to its normal end.
TEST(TuneReport, PageFollowsTheLinesAndAnUnwritablePageOnlyWarns) {
  TuningFolder plain;
  const ToolRun reference = run_tool(with(GUARDED_TOURNAMENT, {"--jobs", "1"}), plain.path().string());
  ASSERT_EQ(reference.status, 0) << reference.output << reference.errors;

  TuningFolder folder;
  const std::string page_file = folder.file("report.html");
  const ToolRun run =
      run_tool(with(GUARDED_TOURNAMENT, {"--jobs", "1", "--report=" + page_file}), folder.path().string());
  expect_same_guarded_run(plain, reference, folder, run, "with a report");
  EXPECT_EQ(run.errors, "");
  EXPECT_FALSE(std::filesystem::exists(page_file + ".tmp"));
  const std::string page = read_text(page_file);
  ASSERT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
  EXPECT_NE(page.find("finished: 2 iterations"), std::string::npos);

  // Each iteration's row begins with the best set's points ("engine 1: X").
  std::string rest;
  const std::vector<std::string> best = lines_starting(run.output, "engine 1: ", rest);
  ASSERT_EQ(best.size(), 2u);
  for (std::size_t k = 0; k < best.size(); ++k) {
    const std::string points = best[k].substr(10, best[k].size() - 11);
    EXPECT_NE(page.find("<tr><td>" + std::to_string(k + 1) + "</td><td>" + points + "</td>"), std::string::npos)
        << best[k];
  }
  // Each check's row: W, D, L, games, the Elo with its distance to the lower
  // end, and the verdict.
  const std::regex check_line(
      "check ([0-9]+): best set vs champion ([-+][0-9.]+ \u00b1 [0-9.]+) Elo \\(W ([0-9]+), D ([0-9]+), L ([0-9]+) "
      "of ([0-9]+)\\): (passed|failed)\n");
  const std::vector<std::string> checks = lines_starting(run.output, "check ", rest);
  ASSERT_EQ(checks.size(), 2u);
  for (const std::string& line : checks) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, check_line)) << line;
    EXPECT_NE(page.find("<tr><td>" + m[1].str() + "</td><td>" + m[3].str() + "</td><td>" + m[4].str() + "</td><td>" +
                        m[5].str() + "</td><td>" + m[6].str() + "</td><td>" + m[2].str() + "</td>"),
              std::string::npos)
        << line;
    EXPECT_NE(page.find("<td class=\"text " + m[7].str() + "\">" + m[7].str() + "</td>"), std::string::npos) << line;
  }

  TuningFolder unwritable;
  const std::string missing = unwritable.file("no-such-folder/report.html");
  const ToolRun warned =
      run_tool(with(GUARDED_TOURNAMENT, {"--jobs", "1", "--report", missing}), unwritable.path().string());
  expect_same_guarded_run(plain, reference, unwritable, warned, "unwritable report");
  EXPECT_EQ(warned.errors, "halvore-tune: can't write the report " + missing + "; the run goes on\n");
}
