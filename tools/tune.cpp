// tune.cpp runs the self-tuning tournament of the console command "test"
// without its questions: the settings come from the command line, and the
// run can be limited to a number of iterations, given a seed, started from a
// parameter set of its own, spread over local worker processes or the ranks
// of an MPI job, stopped and resumed.
//
//   halvore-tune --privileged P --clones C --margin M --positions yes|no
//                [--iterations K] [--jobs N] [--seed S] [--start FILE] [--resume]
//                [--check-games N [--check-nodes K] [--anchor FILE]
//                 [--openings FILE] [--max-failed-checks F]] [--report FILE]
//
// It runs in the folder that holds autotuning/ and writes to standard output
// exactly the lines "test" writes after its questions; the best sets go to
// autotuning/best_conf_<k>.txt as there. Everything else goes to the error
// stream, each line beginning with "halvore-tune: ": the errors, and the
// progress of the games (on a terminal one line redrawn in place, elsewhere a
// line every tenth of a round: games done, games per second, time left).
//
// With --check-games, the guard follows every iteration: the best set plays
// N real games against the champion, a "check" line reports the match, and
// autotuning/champion.txt holds the champion (see GuardPlan in tuning.h).
//
// After every whole iteration (and its check) the state of the run is
// written whole to autotuning/tune-state.txt (tune_state.h). An interrupt
// (Ctrl-C, a termination request) drops the iteration under way: the workers
// are stopped, the best sets, the champion and the state stay those of the
// last whole iteration, no temporary file is left, and one line on the error
// stream says what is kept. The same command with --resume then goes on from
// there, printing from the next iteration on the lines and writing the files
// that the run would have printed and written without the stop.
//
// With --report FILE, an HTML page of the run (the scores of every
// iteration, the checks and the champions, the times, the piece-square
// tables and the values that moved) is written whole to FILE after every
// iteration and its check, through a temporary file renamed into place. A
// page that cannot be written costs a warning line and the run goes on.
//
// Exit status: 0 after the iterations asked for; 1 when a round cannot be
// finished (a worker died); 2 for a bad or missing option, an input file
// that cannot be read or used (the autotuning/ files, --start, --anchor,
// --openings, a saved run that does not fit the command), or an output file
// that cannot be written; 130 after an interrupt.
//
// For tests, HALVORE_TUNE_INTERRUPT_IN="iteration N" (or "check N") acts as
// an interrupt once the first game of that round is in.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/engine.h"
#include "command_line.h"
#include "mpi_tasks.h"
#include "params/param_file.h"
#include "platform/platform.h"
#include "progress.h"
#include "tune_mpi.h"
#include "tuning/report.h"
#include "tuning/tune_state.h"
#include "tuning/tuning.h"

namespace {
// The program works on the process's main engine.
Engine& engine = main_engine;
}  // namespace

namespace {

const char* const TOOL = "halvore-tune";

const ToolUsage USAGE{
    TOOL,
    "usage: halvore-tune --privileged P --clones C --margin M --positions yes|no\n"
    "                    [--iterations K] [--jobs N] [--seed S] [--start FILE] [--resume]\n"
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
    "  --start FILE     the set the run starts from: the privileged engines, the initial engine and the default\n"
    "                   anchor take it (default: the engine's built-in set)\n"
    "  --resume         go on from the run kept in autotuning/tune-state.txt (written after every iteration;\n"
    "                   the other options must be those of that run, --iterations, --jobs and --report aside)\n"
    "  --check-games N  after every iteration the best set plays N games (an even number) against the champion\n"
    "  --check-nodes K  nodes per move in those games (default 2000)\n"
    "  --anchor FILE    the first champion (default: the set the run starts from)\n"
    "  --openings FILE  their openings, one FEN or EPD a line (default autotuning/openings.fen)\n"
    "  --max-failed-checks F  after F failed checks in a row the privileged engines go back to the champion "
    "(default 3)\n"
    "  --report FILE    rewrite an HTML page of the run (scores, checks, times, the sets against the defaults) "
    "after\n"
    "                   every iteration; a page that cannot be written gives a warning and the run goes on\n"
    "Errors and progress go to the error stream. Exit status: 0 done, 1 a worker died, 2 a bad option or an input\n"
    "or output file that cannot be used, 130 interrupted (Ctrl-C; the last whole iteration is kept for --resume).\n"};
const std::vector<std::string> OPTION_NAMES = {
    "--privileged",  "--clones",      "--margin", "--positions", "--iterations",        "--jobs",   "--seed",
    "--check-games", "--check-nodes", "--anchor", "--openings",  "--max-failed-checks", "--report", "--start"};
constexpr const char* RESUME = "--resume";  // the one option without a value

constexpr unsigned MAX_JOBS = 1024;
constexpr std::uint32_t MAX_CHECK_GAMES = 1000000;

struct Options {
  TournamentPlan plan;
  std::uint64_t iterations = ENDLESS;
  unsigned jobs = 0;  // 0: every core
  std::optional<std::uint64_t> seed;
  GuardPlan guard;
  std::string report;      // empty: no report page
  std::string start_file;  // empty: the engine's defaults
  bool resume = false;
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
    if (name == RESUME) {
      options.resume = true;
    } else if (name == "--privileged") {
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
    } else if (name == "--anchor" || name == "--openings" || name == "--report" || name == "--start") {
      if (value.empty()) return bad + " (a file name)";
      (name == "--anchor"     ? options.guard.anchor_file
       : name == "--openings" ? options.guard.openings_file
       : name == "--start"    ? options.start_file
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

// The tool's error lines: a stream whose every line goes to the error stream
// as "halvore-tune: <line>", without the console's "Error: " in front, once
// it is whole. The tournament's error lines are the console's; here they come
// out in the tool's own form.
class ErrorLines : public std::streambuf {
 public:
  explicit ErrorLines(std::function<void()> before) : before_(std::move(before)) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    if (c != '\n') {
      line_ += static_cast<char>(c);
      return c;
    }
    if (before_) before_();
    const std::string console_prefix = "Error: ";
    if (line_.rfind(console_prefix, 0) == 0) line_.erase(0, console_prefix.size());
    std::cerr << TOOL << ": " << line_ << std::endl;
    line_.clear();
    return c;
  }

 private:
  std::function<void()> before_;
  std::string line_;
};

std::string plural(std::uint64_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The --report page: the history of the run, taken from the tournament
// after every iteration, and the file it is written to.
class ReportPage {
 public:
  ReportPage(const Options& options, int ranks, std::uint64_t seed)
      : report_(ReportTool::tune, options.report), iterations_(options.iterations), began_(Clock::now()) {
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
        {"start set", options.start_file.empty() ? "the engine's defaults" : options.start_file},
        {"iterations", options.iterations == ENDLESS ? "until interrupted" : std::to_string(options.iterations)},
        {"games played on",
         ranks > 1 ? std::to_string(ranks) + " MPI ranks"
                   : std::to_string(options.jobs ? options.jobs : available_cores()) + " local worker processes"},
        {"seed", std::to_string(seed)},
    };
    if (options.resume) page.settings.push_back({"resumed", "from " + std::string(TUNE_STATE_FILE)});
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

  // The history of a resumed run.
  void resume(const TuneState& saved) {
    Report& page = report_.page();
    page.tune.iterations = saved.iterations;
    page.tune.checks = saved.checks;
  }

  void after_iteration(const Tournament& tournament, const Guard* guard, const IterationRecord& record) {
    Report& page = report_.page();
    page.tune.iterations.push_back(record);
    ++iterations_here_;
    seconds_here_ += record.seconds;
    const std::string done = std::to_string(tournament.iteration);
    const bool finished = tournament.iteration >= iterations_;
    if (guard) page.tune.checks = guard->checks;
    show_sets(tournament, guard);
    std::string status =
        finished ? "finished: " + plural(tournament.iteration, "iteration")
                 : "iteration " + done + (iterations_ == ENDLESS ? "" : " of " + std::to_string(iterations_)) + " done";
    if (!finished && iterations_ == ENDLESS) status += ", runs until interrupted";
    if (guard && !guard->checks.empty()) {
      const CheckRecord& check = guard->checks.back();
      status += check.passed ? "; check passed, its best set is the new champion" : "; check failed";
      if (check.drift_reset) status += ", back to the champion";
    }
    page.seconds_left.reset();
    if (!finished && iterations_ != ENDLESS && iterations_here_ > 0)
      page.seconds_left = static_cast<double>(iterations_ - tournament.iteration) * seconds_here_ /
                          static_cast<double>(iterations_here_);
    publish(status, finished);
  }

  // The run stopped before its end: the page keeps the last whole iteration
  // and says why it stops there.
  void stopped(const std::string& status) {
    report_.page().seconds_left.reset();
    publish(status, true);
  }

 private:
  using Clock = std::chrono::steady_clock;

  void show_sets(const Tournament& tournament, const Guard* guard) {
    Report& page = report_.page();
    const std::string best_name =
        "the best set of iteration " + std::to_string(tournament.iteration) + " (autotuning/best_conf_1.txt)";
    page.found.reset();
    if (guard) {
      page.current = guard->champion;
      page.current_name = "the champion (autotuning/champion.txt)";
      // What the tournament found stands beside the champion, also while
      // no check has passed.
      if (tournament.best) {
        page.found = *tournament.best;
        page.found_name = best_name;
      }
    } else if (tournament.best) {
      page.current = *tournament.best;
      page.current_name = best_name;
    }
  }

  void publish(const std::string& status, bool finished) {
    report_.page().elapsed_seconds = std::chrono::duration<double>(Clock::now() - began_).count();
    report_.publish(status, finished, std::cerr);
  }

  RunReport report_;
  std::uint64_t iterations_;
  Clock::time_point began_;
  std::uint64_t iterations_here_ = 0;  // iterations played by this process
  double seconds_here_ = 0;
};

// Writes the state whole (a temporary file renamed into place); false when
// it cannot be written.
bool write_state(const TuneState& state) {
  std::ostringstream text;
  write_tune_state(state, text);
  hold_interrupts();
  const bool written = replace_file_text(native_path(TUNE_STATE_FILE), text.str());
  release_interrupts();
  return written;
}

// Reads the saved run for --resume; on a problem returns its description.
std::optional<std::string> read_saved_run(std::unique_ptr<TuneState>& saved) {
  std::ifstream in(native_path(TUNE_STATE_FILE), std::ios::binary);
  if (!in.is_open()) return std::string("--resume: no saved run to go on from (can't open ") + TUNE_STATE_FILE + ")";
  std::string problem;
  saved = read_tune_state(in, problem);
  if (!saved) return std::string(TUNE_STATE_FILE) + ": " + problem;
  return std::nullopt;
}

int run(const Options& options, int ranks) {
  catch_interrupts();
  setup_initial_position(engine);

  ProgressLine progress(TOOL, "games");
  ErrorLines error_lines([&progress] { progress.clear(); });
  std::ostream errors(&error_lines);

  // The set the run starts from.
  if (!options.start_file.empty()) {
    auto start = std::make_unique<EvalParams>(engine.params);
    if (!read_param_file(*start, options.start_file, errors)) {
      errors << "Error: can't load the start set at " << options.start_file << std::endl;
      return EXIT_USAGE;
    }
    engine.params = *start;
    warn_about_parameter_file(TOOL, options.start_file);
  }
  if (!options.guard.anchor_file.empty()) warn_about_parameter_file(TOOL, options.guard.anchor_file);

  TournamentRun run;
  // The default seed is the clock in seconds, as the console's "test" takes it.
  run.seed = options.seed ? *options.seed : static_cast<std::uint64_t>(std::time(nullptr));
  const TuneSettings settings_asked{options.plan, run.seed, options.guard, options.start_file};
  std::unique_ptr<TuneState> saved;
  if (options.resume) {
    if (const std::optional<std::string> problem = read_saved_run(saved)) {
      errors << *problem << std::endl;
      return EXIT_USAGE;
    }
    if (const std::optional<std::string> problem =
            settings_mismatch(saved->settings, settings_asked, options.seed.has_value())) {
      errors << "--resume: the run kept in " << TUNE_STATE_FILE << " is another run: " << *problem << std::endl;
      return EXIT_USAGE;
    }
    run.seed = saved->settings.seed;
  }
  TuneSettings settings = settings_asked;
  settings.seed = run.seed;

  run.iterations = options.iterations;
  run.guard = options.guard;
  run.errors = &errors;
  run.player =
      ranks > 1 ? mpi_round_player() : local_round_player(engine, options.jobs ? options.jobs : available_cores());

  // Where the run stands: the last whole iteration, the one under way, and
  // the last iteration whose state is on disk.
  std::uint64_t whole = 0, under_way = 0, kept = 0;
  bool state_failing = false;
  std::vector<IterationRecord> history;

  // The progress of every round; the test hook acts as an interrupt once
  // the first game of the round it names is in.
  const char* hook = std::getenv("HALVORE_TUNE_INTERRUPT_IN");
  const std::string interrupt_in = hook ? hook : "";
  std::string round_name;
  bool hooked_round = false;
  run.watcher.begin = [&](const std::string& round, std::uint64_t games) {
    round_name = round;
    under_way = whole + 1;
    if (round.rfind("iteration ", 0) == 0 && options.iterations != ENDLESS)
      round_name += " of " + std::to_string(options.iterations);
    hooked_round = round == interrupt_in;
    progress.begin(games);
  };
  run.watcher.show = [&](std::uint64_t done, std::uint64_t) {
    progress.show(done, round_name);
    if (hooked_round && done >= 1) set_interrupt_requested(true);
  };
  run.watcher.clear = [&progress] { progress.clear(); };

  std::unique_ptr<ReportPage> report;
  if (!options.report.empty()) report = std::make_unique<ReportPage>(options, ranks, run.seed);

  run.before_start = [&](const Tournament& tournament, const Guard* guard) {
    // The files the run will write, tried before its first game.
    std::vector<std::string> outputs = {native_path(best_set_file_name(1)), native_path(TUNE_STATE_FILE)};
    if (guard) outputs.push_back(native_path(CHAMPION_FILE));
    if (!options.report.empty()) outputs.push_back(options.report);
    for (const std::string& file : outputs)
      if (const std::optional<std::string> problem = output_problem(file)) {
        errors << *problem << std::endl;
        return false;
      }
    if (saved) {
      if (const std::optional<std::string> problem = inputs_mismatch(*saved, tournament, guard)) {
        errors << "--resume: " << *problem << std::endl;
        return false;
      }
    }
    return true;
  };
  if (saved) {
    run.restore = [&](Tournament& tournament, Guard* guard) {
      restore_tune_state(*saved, tournament, guard);
      whole = kept = under_way = saved->iteration;
      history = saved->iterations;
      if (report) report->resume(*saved);
      progress.clear();
      std::cerr << TOOL << ": going on after iteration " << saved->iteration << " of the run kept in "
                << TUNE_STATE_FILE << std::endl;
    };
  }
  run.after_iteration = [&](const Tournament& tournament, const Guard* guard) {
    whole = tournament.iteration;
    IterationRecord record = iteration_record(tournament);
    history.push_back(record);
    const std::unique_ptr<TuneState> state = capture_tune_state(settings, tournament, guard, history);
    if (write_state(*state)) {
      kept = whole;
      state_failing = false;
    } else if (!state_failing) {
      state_failing = true;
      progress.clear();
      std::cerr << TOOL << ": can't write " << TUNE_STATE_FILE << "; the run goes on, but cannot be resumed from "
                << "iteration " << whole << std::endl;
    }
    if (report) report->after_iteration(tournament, guard, record);
  };

  const TournamentEnd end = run_tournament(engine, options.plan, run);
  progress.clear();
  switch (end) {
    case TournamentEnd::finished: return EXIT_DONE;
    case TournamentEnd::refused: return EXIT_USAGE;
    case TournamentEnd::failed:
      if (report)
        report->stopped("stopped: the games of iteration " + std::to_string(under_way) + " could not be finished");
      return EXIT_RUN_FAILED;
    case TournamentEnd::interrupted: break;
  }
  std::string line = under_way > whole ? "interrupted in iteration " + std::to_string(under_way)
                     : whole > 0       ? "interrupted after iteration " + std::to_string(whole)
                                       : std::string("interrupted before the first iteration");
  if (kept > 0 && kept == whole)
    line += "; the run after iteration " + std::to_string(kept) + " is kept in " + TUNE_STATE_FILE +
            ": the same command with --resume goes on from there";
  else if (whole == 0)
    line += "; no iteration was finished, so there is nothing to resume from";
  else
    line += std::string("; ") + TUNE_STATE_FILE + " could not be written, so there is nothing to resume from";
  std::cerr << TOOL << ": " << line << std::endl;
  if (report) report->stopped(line);
  return EXIT_INTERRUPTED;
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
  if (const std::optional<int> done =
          read_command_line(argc, argv, USAGE, OPTION_NAMES, options, take_options, {RESUME})) {
    finish_mpi();
    return *done;
  }
  const int status = run(options, ranks);
  finish_mpi();
  return status;
}
