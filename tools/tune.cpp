// tune.cpp runs the self-tuning tournament of the console command "test"
// without its questions: the settings come from the command line, and the
// run can be limited to a number of iterations, given a seed, and spread
// over local worker processes or the ranks of an MPI job.
//
//   halvore-tune --privileged P --clones C --margin M --positions yes|no
//                [--iterations K] [--jobs N] [--seed S]
//                [--check-games N [--check-nodes K] [--anchor FILE]
//                 [--openings FILE] [--max-failed-checks F]] [--report FILE]
//
// It runs in the folder that holds autotuning/ and writes to standard output
// exactly the lines "test" writes after its questions; the best sets go to
// autotuning/best_conf_<k>.txt as there. When standard output is a terminal
// (and the run is not an MPI job), a live progress line (games done, games
// per second, time left in the iteration) is kept on the error stream.
//
// With --check-games, the guard follows every iteration: the best set plays
// N real games against the champion, a "check" line reports the match, and
// autotuning/champion.txt holds the champion (see GuardPlan in tuning.h).
//
// With --report FILE, an HTML page of the run (the scores of every
// iteration, the checks and the champions, the piece-square tables and the
// values that moved) is written whole to FILE after every iteration and its
// check, through a temporary file renamed into place. A page that cannot be
// written costs a warning line on the error stream and the run goes on;
// nothing else of the run changes.
//
// Exit status: 0 after the iterations asked for; 1 when the tournament
// cannot start (missing or unreadable files, too many engines) or a round
// cannot be finished (a worker died); 2 for a bad or missing option, with
// the reason on the error stream.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "board/board.h"
#include "board/engine.h"
#include "command_line.h"
#include "moves/move_table.h"
#include "mpi_tasks.h"
#include "platform/platform.h"
#include "tune_mpi.h"
#include "tuning/report.h"
#include "tuning/tuning.h"

namespace {
// The program works on the process's main engine.
Engine& engine = main_engine;
}  // namespace

namespace {

const ToolUsage USAGE{
    "halvore-tune",
    "usage: halvore-tune --privileged P --clones C --margin M --positions yes|no\n"
    "                    [--iterations K] [--jobs N] [--seed S]\n"
    "                    [--check-games N [--check-nodes K] [--anchor FILE] [--openings FILE] [--max-failed-checks "
    "F]]\n"
    "                    [--report FILE]\n"
    "  --privileged P   number of privileged engines (the best sets kept from one iteration to the next)\n"
    "  --clones C       mutated clones of each privileged engine\n"
    "  --margin M       centipawns the judge must see for a win\n"
    "  --positions      yes: start each iteration from the next position of autotuning/autotuning_positions.epd\n"
    "  --iterations K   stop after K iterations (default: run until interrupted)\n"
    "  --jobs N         local worker processes (default: every core of the machine)\n"
    "  --seed S         seed of the mutations (default: the clock in seconds)\n"
    "  --check-games N  after every iteration the best set plays N games (an even number) against the champion\n"
    "  --check-nodes K  nodes per move in those games (default 2000)\n"
    "  --anchor FILE    the first champion (default: the set the run starts from)\n"
    "  --openings FILE  their openings, one FEN or EPD a line (default autotuning/openings.fen)\n"
    "  --max-failed-checks F  after F failed checks in a row the privileged engines go back to the champion "
    "(default 3)\n"
    "  --report FILE    rewrite an HTML page of the run (scores, checks, the current set against the defaults) "
    "after\n"
    "                   every iteration; a page that cannot be written gives a warning and the run goes on\n"};
const std::vector<std::string> OPTION_NAMES = {
    "--privileged",  "--clones",      "--margin", "--positions", "--iterations",        "--jobs",  "--seed",
    "--check-games", "--check-nodes", "--anchor", "--openings",  "--max-failed-checks", "--report"};

constexpr unsigned MAX_JOBS = 1024;
constexpr std::uint32_t MAX_CHECK_GAMES = 1000000;

struct Options {
  TournamentPlan plan;
  std::uint64_t iterations = ENDLESS;
  unsigned jobs = 0;  // 0: every core
  std::optional<std::uint64_t> seed;
  GuardPlan guard;
  std::string report;  // empty: no report page
};

// Takes the option words into `options`; on a problem returns its
// description.
std::optional<std::string> take_options(const std::vector<OptionWord>& words, Options& options) {
  constexpr const char* GUARD_OPTIONS[] = {"--check-nodes", "--anchor", "--openings", "--max-failed-checks"};
  constexpr const char* REQUIRED[] = {"--privileged", "--clones", "--margin", "--positions"};
  constexpr auto U32_MAX = std::numeric_limits<std::uint32_t>::max();
  constexpr auto I32_MIN = std::numeric_limits<std::int32_t>::min();
  constexpr auto I32_MAX = std::numeric_limits<std::int32_t>::max();
  constexpr auto U64_MAX = std::numeric_limits<std::uint64_t>::max();
  std::set<std::string> given;
  for (const auto& [name, value] : words) {
    given.insert(name);
    const std::string bad = "bad value '" + value + "' for " + name;
    if (name == "--privileged") {
      if (!parse_number<std::uint32_t>(value, 0, U32_MAX, options.plan.privileged))
        return bad + " (a whole number from 0 to 4294967295)";
    } else if (name == "--clones") {
      if (!parse_number<std::uint32_t>(value, 0, U32_MAX, options.plan.clones))
        return bad + " (a whole number from 0 to 4294967295)";
    } else if (name == "--margin") {
      if (!parse_number<std::int32_t>(value, I32_MIN, I32_MAX, options.plan.margin))
        return bad + " (a whole number of centipawns, possibly negative)";
    } else if (name == "--positions") {
      if (value != "yes" && value != "no") return bad + " (yes or no)";
      options.plan.custom_positions = value == "yes";
    } else if (name == "--iterations") {
      if (!parse_number<std::uint64_t>(value, 1, ENDLESS - 1, options.iterations))
        return bad + " (a whole number of at least 1)";
    } else if (name == "--jobs") {
      if (!parse_number<unsigned>(value, 1, MAX_JOBS, options.jobs))
        return bad + " (a whole number from 1 to " + std::to_string(MAX_JOBS) + ")";
    } else if (name == "--check-games") {
      if (!parse_number<std::uint32_t>(value, 2, MAX_CHECK_GAMES, options.guard.check_games) ||
          options.guard.check_games % 2 != 0)
        return bad + " (an even number from 2 to " + std::to_string(MAX_CHECK_GAMES) + ")";
    } else if (name == "--check-nodes") {
      if (!parse_number<std::uint32_t>(value, 1, U32_MAX, options.guard.check_nodes))
        return bad + " (a whole number from 1 to 4294967295)";
    } else if (name == "--max-failed-checks") {
      if (!parse_number<std::uint32_t>(value, 1, U32_MAX, options.guard.max_failed_checks))
        return bad + " (a whole number from 1 to 4294967295)";
    } else if (name == "--anchor" || name == "--openings" || name == "--report") {
      if (value.empty()) return bad + " (a file name)";
      (name == "--anchor"     ? options.guard.anchor_file
       : name == "--openings" ? options.guard.openings_file
                              : options.report) = value;
    } else {
      std::uint64_t seed = 0;
      if (!parse_number<std::uint64_t>(value, 0, U64_MAX, seed))
        return bad + " (a whole number from 0 to 18446744073709551615)";
      options.seed = seed;
    }
  }
  for (const char* name : REQUIRED)
    if (!given.count(name)) return std::string("missing ") + name;
  for (const char* name : GUARD_OPTIONS)
    if (given.count(name) && !given.count("--check-games")) return std::string(name) + " needs --check-games";
  return std::nullopt;
}

// The live progress line on the error stream. It is redrawn in place (a
// carriage return, the text, spaces over the rest of the previous text) at
// most a few times a second, and wiped before the tournament writes a line
// of its own to the same terminal.
class ProgressLine {
 public:
  void begin(std::uint64_t iteration, std::uint64_t games) {
    iteration_ = iteration;
    games_ = games;
    start_ = Clock::now();
    last_drawn_ = Clock::time_point{};
  }

  void show(std::uint64_t done) {
    const Clock::time_point now = Clock::now();
    if (done < games_ && now - last_drawn_ < REDRAW_EVERY) return;
    last_drawn_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string text = "iteration " + std::to_string(iteration_) + ": " + std::to_string(done) + "/" +
                       std::to_string(games_) + " games, " + std::to_string(static_cast<std::uint64_t>(rate)) + "." +
                       std::to_string(static_cast<std::uint64_t>(rate * 10) % 10) + " games/s";
    if (rate > 0) text += ", " + duration_text(static_cast<double>(games_ - done) / rate) + " left";
    draw(text);
  }

  void clear() {
    if (width_ == 0) return;
    std::cerr << '\r' << std::string(width_, ' ') << '\r' << std::flush;
    width_ = 0;
    last_drawn_ = Clock::time_point{};  // redraw at the next game
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds REDRAW_EVERY{250};

  static std::string duration_text(double seconds) {
    const std::uint64_t whole = static_cast<std::uint64_t>(seconds + 0.5);
    const std::uint64_t hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
    auto two = [](std::uint64_t n) {
      std::string text = n < 10 ? "0" : "";
      return text += std::to_string(n);
    };
    return (hours > 0 ? std::to_string(hours) + ":" + two(minutes) : std::to_string(minutes)) + ":" + two(rest);
  }

  void draw(const std::string& text) {
    std::cerr << '\r' << text;
    if (text.size() < width_) std::cerr << std::string(width_ - text.size(), ' ') << '\r' << text;
    std::cerr << std::flush;
    width_ = text.size();
  }

  std::uint64_t iteration_ = 0;
  std::uint64_t games_ = 0;
  Clock::time_point start_;
  Clock::time_point last_drawn_;
  std::size_t width_ = 0;
};

// The --report page: the history of the run, taken from the tournament
// after every iteration, and the file it is written to.
class ReportPage {
 public:
  ReportPage(const Options& options, int ranks, std::uint64_t seed)
      : report_(ReportTool::tune, options.report), iterations_(options.iterations) {
    Report& page = report_.page();
    const TournamentPlan& plan = options.plan;
    const TournamentSize size = tournament_size(plan.privileged, plan.clones);
    const GuardPlan& guard = options.guard;
    page.settings = {
        {"privileged engines (P)", std::to_string(plan.privileged)},
        {"clones per engine (C)", std::to_string(plan.clones)},
        {"engines per iteration", std::to_string(size.engines)},
        {"games per iteration", std::to_string(size.games)},
        {"margin", std::to_string(plan.margin) + " centipawns"},
        {"start positions", plan.custom_positions ? "the next of autotuning/autotuning_positions.epd every iteration"
                                                  : "the initial position"},
        {"iterations", options.iterations == ENDLESS ? "until interrupted" : std::to_string(options.iterations)},
        {"games played on",
         ranks > 1 ? std::to_string(ranks) + " MPI ranks"
                   : std::to_string(options.jobs ? options.jobs : available_cores()) + " local worker processes"},
        {"seed", std::to_string(seed)},
    };
    page.tune.guarded = guard.check_games > 0;
    if (page.tune.guarded) {
      page.tune.anchor = guard.anchor_file.empty() ? "the set the run starts from" : guard.anchor_file;
      page.settings.push_back({"check games", std::to_string(guard.check_games)});
      page.settings.push_back({"check nodes per move", std::to_string(guard.check_nodes)});
      page.settings.push_back({"anchor", page.tune.anchor});
      page.settings.push_back(
          {"openings", guard.openings_file.empty() ? std::string(DEFAULT_OPENINGS_FILE) : guard.openings_file});
      page.settings.push_back({"failed checks before going back", std::to_string(guard.max_failed_checks)});
    } else {
      page.settings.push_back({"guard", "none (no --check-games)"});
    }
  }

  void after_iteration(const Tournament& tournament, const Guard* guard) {
    Report& page = report_.page();
    page.tune.iterations.push_back(iteration_record(tournament));
    const std::string done = std::to_string(tournament.iteration);
    const bool finished = tournament.iteration >= iterations_;
    if (guard) {
      page.tune.checks = guard->checks;
      page.current = guard->champion;
      page.current_name = "the champion (autotuning/champion.txt)";
    } else if (const EvalParams* best =
                   tournament.participants.empty() ? nullptr : tournament.participants[0].params.get()) {
      page.current = *best;
      page.current_name = "the best set of iteration " + done + " (autotuning/best_conf_1.txt)";
    }
    std::string status =
        finished ? "finished: " + done + (tournament.iteration == 1 ? " iteration" : " iterations")
                 : "iteration " + done + (iterations_ == ENDLESS ? "" : " of " + std::to_string(iterations_)) + " done";
    if (!finished && iterations_ == ENDLESS) status += ", runs until interrupted";
    if (guard && !guard->checks.empty()) {
      const CheckRecord& check = guard->checks.back();
      status += check.passed ? "; check passed, its best set is the new champion" : "; check failed";
      if (check.drift_reset) status += ", back to the champion";
    }
    report_.publish(status, finished, std::cerr);
  }

 private:
  RunReport report_;
  std::uint64_t iterations_;
};

int run(const Options& options, int ranks) {
  setup_initial_position(engine);

  TournamentRun run;
  // The default seed is the clock in seconds, as the console's "test" takes it.
  run.seed = options.seed ? *options.seed : static_cast<std::uint64_t>(std::time(nullptr));
  run.iterations = options.iterations;
  run.guard = options.guard;
  run.player =
      ranks > 1 ? mpi_round_player() : local_round_player(engine, options.jobs ? options.jobs : available_cores());
  ProgressLine progress;
  // Under mpirun, standard output is mpirun's own terminal or pipe, which
  // cannot be told apart from here: the live line is left out then.
  if (ranks == 1 && standard_output_is_terminal()) {
    run.watcher.begin = [&progress](std::uint64_t iteration, std::uint64_t games) { progress.begin(iteration, games); };
    run.watcher.show = [&progress](std::uint64_t done, std::uint64_t) { progress.show(done); };
    run.watcher.clear = [&progress] { progress.clear(); };
  }
  std::unique_ptr<ReportPage> report;
  if (!options.report.empty()) {
    report = std::make_unique<ReportPage>(options, ranks, run.seed);
    run.after_iteration = [&report](const Tournament& tournament, const Guard* guard) {
      report->after_iteration(tournament, guard);
    };
  }
  return run_tournament(engine, options.plan, run) == TournamentEnd::finished ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int ranks = start_task_ranks(&argc, &argv);
  if (task_rank() != 0) {
    const int status = serve_mpi_games();
    finish_mpi();
    return status;
  }

  Options options;
  if (const std::optional<int> done = read_command_line(argc, argv, USAGE, OPTION_NAMES, options, take_options)) {
    finish_mpi();
    return *done;
  }
  const int status = run(options, ranks);
  finish_mpi();
  return status;
}
