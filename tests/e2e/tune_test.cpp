// End-to-end tests of halvore-tune: its options, its error lines and exit
// statuses, and the rule that a tournament writes the same lines and the
// same files however its games are spread: one job, two jobs, the console's
// "test" (which plays on every core) and the ranks of an MPI job, for one
// iteration of a small tournament with a fixed seed; a worker killed in the
// middle of a round ends the run before any file is written; an interrupted
// run keeps its last whole iteration, and --resume goes on from there as if
// it had never stopped; --start gives the set the run starts from.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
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

// The lines of a text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    from = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The error stream without the progress lines, which come every tenth of a
// round when the error stream is no terminal.
std::string without_progress(const std::string& errors) {
  static const std::regex progress("halvore-tune: [0-9]+/[0-9]+ games \\([0-9]+ %\\).*");
  std::string rest;
  for (const std::string& line : lines_of(errors))
    if (!std::regex_match(line, progress)) rest += line + "\n";
  return rest;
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
      {with(good, {"--start="}), "bad value '' for --start"},
      {with(good, {"--resume=yes"}), "--resume takes no value"},
      {with(good, {"--resume", "--resume"}), "--resume is given twice"},
  };
  TempDir folder;  // nothing to read: a run that got past its options would fail too
  for (const Case& c : cases) {
    const ToolRun run = run_tool(c.arguments, folder.path().string());
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.output, "") << c.message;
    EXPECT_EQ(run.errors.rfind("halvore-tune: " + c.message, 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find("\nusage: halvore-tune"), std::string::npos) << run.errors;
  }
  for (const char* help_word : {"--help", "-h"}) {
    const ToolRun help = run_tool({help_word}, folder.path().string());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: halvore-tune", 0), 0u) << help.output;
    for (const char* option : {"--start FILE", "--resume"})
      EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
}

// The files a run cannot do without, and the files it is to write, are
// tried before the first game: the problems the console's "test" prints on
// standard output come on the error stream in the tool's form, and the run
// ends with status 2 before anything is written.
TEST(TuneTool, UnusableFilesEndTheRunBeforeItsGames) {
  const std::vector<std::string> small = {"--privileged", "1", "--clones", "0", "--margin", "400", "--positions"};
  struct Case {
    const char* what;
    bool files;
    std::vector<std::string> arguments;
    std::string output;
    std::string errors;  // "@" stands for the run's folder
  } cases[] = {
      {"no autotuning folder", false, with(small, {"no"}), "",
       "halvore-tune: IO error! Can't open file autotuning//mutation_ranges_eval.txt\n"
       "halvore-tune: can't load file for mutation ranges at autotuning//mutation_ranges_eval.txt\n"},
      {"too many engines",
       true,
       {"--privileged", "65535", "--clones", "0", "--margin", "400", "--positions", "no"},
       "",
       "halvore-tune: too many engines for one iteration\n"},
      {"no start positions", true, with(small, {"yes", "--iterations", "1"}),
       "loading EPD file autotuning//autotuning_positions.epd for initial positions\n",
       "halvore-tune: IO error! Can't open autotuning//autotuning_positions.epd file\n"
       "halvore-tune: EPD file autotuning//autotuning_positions.epd can't be loaded\n"},
      {"no start set", true, with(small, {"no", "--start", "none.txt"}), "",
       "halvore-tune: IO error! Can't open file none.txt\nhalvore-tune: can't load the start set at none.txt\n"},
      {"an unwritable report", true, with(small, {"no", "--report", "@/no-such-folder/page.html"}), "",
       "halvore-tune: cannot write @/no-such-folder/page.html (no file can be made there)\n"},
      {"nothing to resume", true, with(small, {"no", "--resume"}), "",
       "halvore-tune: --resume: no saved run to go on from (can't open autotuning/tune-state.txt)\n"},
  };
  auto place = [](std::string text, const std::string& folder) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
      text.replace(at, 1, folder);
    return text;
  };
  for (const Case& c : cases) {
    TuningFolder with_files;
    std::filesystem::remove(with_files.path() / "autotuning" / "autotuning_positions.epd");
    TempDir without_files;
    const std::string folder = (c.files ? with_files.path() : without_files.path()).string();
    std::vector<std::string> arguments;
    for (const std::string& word : c.arguments) arguments.push_back(place(word, folder));
    const ToolRun run = run_tool(arguments, folder);
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_EQ(run.output, c.output) << c.what;
    EXPECT_EQ(run.errors, place(c.errors, folder)) << c.what;
    EXPECT_FALSE(with_files.has_best_set(1)) << c.what;
  }
}

// The console seeds the tournament from the clock, fixed here with faketime,
// and plays on every core of the machine.
TEST(TuneAgreement, OneJobTwoJobsAndTheConsole) {
  const Reference reference;
  {
    TuningFolder folder;
    const ToolRun run = run_tool(with(SMALL_TOURNAMENT, {"--jobs", "2", "--seed", FIXED_SEED}), folder.path().string());
    EXPECT_EQ(run.status, 0);
    // The error stream is a file here: nothing but the progress lines, every
    // tenth of the round.
    EXPECT_EQ(without_progress(run.errors), "");
    EXPECT_NE(run.errors.find("halvore-tune: 225/225 games (100 %)"), std::string::npos) << run.errors;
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
  const std::string errors = scratch.file("errors.txt");
  EngineProcess tool(with({HALVORE_TUNE_BINARY}, with(SMALL_TOURNAMENT, {"--jobs", "2", "--seed", FIXED_SEED})),
                     folder.path().string(), {}, errors);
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
  EXPECT_EQ(without_progress(read_text(errors)),
            "halvore-tune: the games of iteration 1 could not be finished (worker process " +
                std::to_string(workers[0]) + " was killed by signal 9 (Killed)); its best sets were not saved\n");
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
    std::string errors;
  } cases[] = {
      {with(guarded, {"--openings", "none.fen"}),
       "halvore-tune: can't load openings from none.fen (can't open the file)\n"},
      {with(guarded, {"--anchor", "none.txt"}),
       "halvore-tune: IO error! Can't open file none.txt\nhalvore-tune: can't load the anchor set at none.txt\n"},
  };
  for (const Case& c : cases) {
    TuningFolder folder;
    const ToolRun run = run_tool(c.arguments, folder.path().string());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, c.errors);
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
// print them.
TEST(TuneReport, PageFollowsTheLines) {
  TuningFolder plain;
  const ToolRun reference = run_tool(with(GUARDED_TOURNAMENT, {"--jobs", "1"}), plain.path().string());
  ASSERT_EQ(reference.status, 0) << reference.output << reference.errors;

  TuningFolder folder;
  const std::string page_file = folder.file("report.html");
  const ToolRun run =
      run_tool(with(GUARDED_TOURNAMENT, {"--jobs", "1", "--report=" + page_file}), folder.path().string());
  expect_same_guarded_run(plain, reference, folder, run, "with a report");
  EXPECT_EQ(without_progress(run.errors), "");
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
  // Each check's row: W, D, L, games, the Elo estimate, and the verdict.
  const std::regex check_line(
      "check ([0-9]+): best set vs champion ([-+][0-9.]+) \u00b1 [0-9.]+ Elo \\(W ([0-9]+), D ([0-9]+), L ([0-9]+) "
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
}

// ---------------------------------------------------------------------------
// Interrupts, --resume and --start

namespace {

// A guarded run of three small iterations: P = 1, C = 2 (J = 4, 16 games),
// each followed by a check of 2 games.
const std::vector<std::string> RESUMABLE = {"--privileged",  "1",  "--clones",      "2",  "--margin", "400",
                                            "--positions",   "no", "--jobs",        "1",  "--seed",   "7",
                                            "--check-games", "2",  "--check-nodes", "300"};
constexpr const char* STATE_FILE = "autotuning/tune-state.txt";

// The state file without its times, the only lines in which two runs of one
// command differ.
std::string state_without_times(const TuningFolder& folder) {
  std::string rest;
  lines_starting(read_text(folder.file(STATE_FILE)), "seconds ", rest);
  return rest;
}

// The temporary files left in the run's folders.
std::vector<std::string> temporary_files(const TuningFolder& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
    if (entry.path().extension() == ".tmp") found.push_back(entry.path().string());
  return found;
}

// The part of a page from the element with the id to the end of its table.
std::string part_of_page(const std::string& page, const std::string& id) {
  const std::size_t from = page.find("id=\"" + id + "\"");
  if (from == std::string::npos) return "";
  return page.substr(from, page.find("</table>", from) - from);
}

// The option words with one option's value replaced (or the option added),
// or with an option left out.
std::vector<std::string> with_option(std::vector<std::string> words, const std::string& name,
                                     const std::string& value) {
  const auto at = std::find(words.begin(), words.end(), name);
  if (at == words.end()) return with(words, {name, value});
  *(at + 1) = value;
  return words;
}
std::vector<std::string> without_option(std::vector<std::string> words, const std::string& name) {
  const auto at = std::find(words.begin(), words.end(), name);
  if (at != words.end()) words.erase(at, at + 2);
  return words;
}

// What a run prints before its first iteration.
std::string header_of(const std::string& output) { return output.substr(0, output.find(" starting iteration 1\n")); }

// The lines of a run from the start of iteration `k` on.
std::string from_iteration(const std::string& output, int k) {
  const std::size_t at = output.find(" starting iteration " + std::to_string(k) + "\n");
  return at == std::string::npos ? "" : output.substr(at);
}

}  // namespace

// An interrupt in the games of an iteration, or in its check, drops that
// iteration: the best set, the champion and the state stay those of the
// iteration before, no temporary file is left, one line says what is kept,
// and the status is 130. The same command with --resume then prints, from
// the next iteration on, the lines of a run that never stopped, and ends with
// its files. (HALVORE_TUNE_INTERRUPT_IN acts as an interrupt once the first
// game of the round it names is in.)
TEST(TuneResume, AnInterruptedRunGoesOnAsIfItHadNeverStopped) {
  TuningFolder whole, first;
  const ToolRun three = run_tool(with(RESUMABLE, {"--iterations", "3"}), whole.path().string());
  ASSERT_EQ(three.status, 0) << three.errors;
  const ToolRun one = run_tool(with(RESUMABLE, {"--iterations", "1"}), first.path().string());
  ASSERT_EQ(one.status, 0) << one.errors;

  for (const char* round : {"iteration 2", "check 2"}) {
    SCOPED_TRACE(round);
    TuningFolder folder;
    const ToolRun stopped = run_command(with({HALVORE_TUNE_BINARY}, with(RESUMABLE, {"--iterations", "3"})),
                                        folder.path().string(), {std::string("HALVORE_TUNE_INTERRUPT_IN=") + round});
    EXPECT_EQ(stopped.status, 130);
    EXPECT_EQ(without_progress(stopped.errors),
              "halvore-tune: interrupted in iteration 2; the run after iteration 1 is kept in "
              "autotuning/tune-state.txt: the same command with --resume goes on from there\n");
    EXPECT_EQ(stopped.output.rfind(one.output, 0), 0u) << "the lines of iteration 1, then part of iteration 2";
    EXPECT_EQ(stopped.output.find(" starting iteration 3\n"), std::string::npos);
    EXPECT_EQ(folder.best_set(1), first.best_set(1));
    EXPECT_EQ(champion(folder), champion(first));
    EXPECT_EQ(state_without_times(folder), state_without_times(first));
    EXPECT_EQ(temporary_files(folder), std::vector<std::string>{});

    const std::string page = folder.file("page.html");
    const ToolRun resumed =
        run_tool(with(RESUMABLE, {"--iterations", "3", "--resume", "--report", page}), folder.path().string());
    EXPECT_EQ(resumed.status, 0) << resumed.errors;
    EXPECT_EQ(without_progress(resumed.errors),
              "halvore-tune: going on after iteration 1 of the run kept in autotuning/tune-state.txt\n");
    EXPECT_EQ(resumed.output, header_of(three.output) + from_iteration(three.output, 2));
    EXPECT_EQ(folder.best_set(1), whole.best_set(1));
    EXPECT_EQ(champion(folder), champion(whole));
    EXPECT_EQ(state_without_times(folder), state_without_times(whole));
    EXPECT_EQ(temporary_files(folder), std::vector<std::string>{});
    // The page of the resumed run holds the iteration played before the stop.
    const std::string text = read_text(page);
    EXPECT_NE(text.find("finished: 3 iterations"), std::string::npos);
    for (const char* row : {"<tr><td>1</td>", "<tr><td>2</td>", "<tr><td>3</td>"})
      EXPECT_NE(part_of_page(text, "iterations").find(row), std::string::npos) << row;
  }
}

// A real interrupt (SIGINT to the tool and its workers, as Ctrl-C sends it)
// in the middle of a run of many iterations: status 130, the line on the
// error stream, whole files and no temporary one, and a state that --resume
// goes on from.
TEST(TuneResume, CtrlCKeepsTheLastWholeIteration) {
  TuningFolder folder;
  TempDir scratch;
  const std::string errors = scratch.file("errors.txt");
  const std::vector<std::string> run = {"--privileged", "2",  "--clones", "6", "--margin", "400",
                                        "--positions",  "no", "--jobs",   "2", "--seed",   FIXED_SEED};
  EngineProcess tool(with({HALVORE_TUNE_BINARY}, with(run, {"--iterations", "1000"})), folder.path().string(), {},
                     errors);
  ASSERT_TRUE(tool.wait_for(" starting iteration 2\n", LONG_WAIT_MS)) << tool.output();
  ASSERT_TRUE(tool.wait_for("0/225 (0%)\n", LONG_WAIT_MS, tool.output().find(" starting iteration 2\n")));
  kill(-tool.pid(), SIGINT);
  EXPECT_EQ(tool.finish(LONG_WAIT_MS), 130);
  const std::string said = without_progress(read_text(errors));
  const std::regex line(
      "halvore-tune: interrupted (in|after) iteration [0-9]+; the run after iteration ([0-9]+) is kept in "
      "autotuning/tune-state.txt: the same command with --resume goes on from there\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(said, m, line)) << said;
  const int kept = std::stoi(m[2].str());
  EXPECT_GE(kept, 1);
  EXPECT_EQ(temporary_files(folder), std::vector<std::string>{});
  EXPECT_NE(read_text(folder.file(STATE_FILE)).find("\niteration " + std::to_string(kept) + "\n"), std::string::npos);

  const ToolRun resumed =
      run_tool(with(run, {"--iterations", std::to_string(kept + 1), "--resume"}), folder.path().string());
  EXPECT_EQ(resumed.status, 0) << resumed.errors;
  EXPECT_NE(resumed.output.find(" starting iteration " + std::to_string(kept + 1) + "\n"), std::string::npos);
  EXPECT_EQ(resumed.output.find(" starting iteration " + std::to_string(kept) + "\n"), std::string::npos);
  EXPECT_NE(read_text(folder.file(STATE_FILE)).find("\niteration " + std::to_string(kept + 1) + "\n"),
            std::string::npos);
}

// --resume goes on only from a state that fits: the same settings, the same
// input files, a whole state file; otherwise status 2 and the reason.
TEST(TuneResume, ARunThatDoesNotFitIsRefused) {
  const std::vector<std::string> run = {"--privileged",  "1",  "--clones",      "2",   "--margin",     "400",
                                        "--positions",   "no", "--jobs",        "1",   "--seed",       "7",
                                        "--check-games", "2",  "--check-nodes", "300", "--iterations", "2"};
  TuningFolder saved;
  ASSERT_EQ(run_tool(with_option(run, "--iterations", "1"), saved.path().string()).status, 0);
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    void (*change)(const TuningFolder&);
    std::string error;
  } cases[] = {
      {"another --clones", with_option(run, "--clones", "3"), nullptr,
       "--resume: the run kept in autotuning/tune-state.txt is another run: --clones is 2 in the saved run, 3 here"},
      {"another --seed", with_option(run, "--seed", "8"), nullptr,
       "--resume: the run kept in autotuning/tune-state.txt is another run: --seed is 7 in the saved run, 8 here"},
      {"no guard", without_option(without_option(run, "--check-games"), "--check-nodes"), nullptr,
       "--resume: the run kept in autotuning/tune-state.txt is another run: --check-games is 2 in the saved run, not "
       "given here"},
      {"a start set", with_option(run, "--start", "autotuning/judge_eval.txt"), nullptr,
       "--resume: the run kept in autotuning/tune-state.txt is another run: --start is not given in the saved run, "
       "autotuning/judge_eval.txt here"},
      {"another judge", run,
       [](const TuningFolder& folder) {
         folder.write("autotuning/judge_eval.txt", default_param_text_with("const int bishop_pair_bonus = 19;",
                                                                           "const int bishop_pair_bonus = 20;"));
       },
       "--resume: autotuning/judge_eval.txt has changed since the saved run read it"},
      {"a damaged state", run,
       [](const TuningFolder& folder) {
         const std::string text = read_text(folder.file(STATE_FILE));
         folder.write(STATE_FILE, text.substr(0, text.size() / 2));
       },
       "autotuning/tune-state.txt: line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TuningFolder folder;
    std::filesystem::copy(saved.path() / STATE_FILE, folder.path() / STATE_FILE);
    if (c.change) c.change(folder);
    const ToolRun refused = run_tool(with(c.arguments, {"--resume"}), folder.path().string());
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors.rfind("halvore-tune: " + c.error, 0), 0u) << refused.errors;
    EXPECT_FALSE(folder.has_best_set(1));
  }
}

// --start: the privileged engines and the initial engine start from the
// set given, and it is the first champion when no anchor is named. With one
// privileged engine and no clones both engines hold that set, so it is the
// best set and, as it cannot beat itself, stays the champion.
TEST(TuneStart, TheRunStartsFromTheSetGiven) {
  TuningFolder folder;
  const std::string start =
      default_param_text_with("const int bishop_pair_bonus = 19;", "const int bishop_pair_bonus = 77;");
  const std::string start_file = folder.write("start.txt", start);
  const ToolRun run = run_tool({"--privileged",  "1",   "--clones", "0",       "--margin", "400", "--positions",   "no",
                                "--iterations",  "1",   "--seed",   "7",       "--jobs",   "1",   "--check-games", "2",
                                "--check-nodes", "300", "--start",  start_file},
                               folder.path().string());
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(folder.best_set(1), start);
  EXPECT_EQ(champion(folder), start);
}
