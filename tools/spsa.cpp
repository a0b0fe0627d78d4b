// spsa.cpp: halvore-spsa tunes chosen values of a parameter set (the
// search's numbers, or any other value) by simultaneous perturbation
// stochastic approximation over game pairs (tuning/spsa.h for the
// arithmetic).
//
//   halvore-spsa --entries FILE [--set FILE] [--iterations N] [--batch B]
//                [--nodes K | --tc BASE+INC] [--openings FILE] [--seed S] [--jobs J]
//                [--out FILE] [--state FILE] [--resume] [--report FILE]
//                [--check-every K [--check-sprt ELO0 ELO1] [--check-games N] [--champion FILE]]
//
// Iteration k plays one pair of games, each set once with either colour,
// from pair k - 1 of the openings as halvore-match has them (the file's
// lines, then positions made from them with the seed: MatchOpenings), between
// the values moved up and the values moved down, and moves the values by
// the pair's result. The iterations run in batches of B: every iteration of
// a batch plays from the values the batch began with (each with its own
// signs, steps and roundings), and the updates are made in iteration order
// when the whole batch is in. What a batch plays depends on the seed, the
// iteration numbers and those values alone, so with a node limit the run,
// its lines and its files are the same on any number of jobs and on the
// ranks of an MPI job (mpirun: rank 0 runs the tuning, the other ranks play
// the games it deals).
//
// With --check-every K the values, rounded to the nearest whole numbers,
// play a check after iteration K, 2K, ...: a sequential test against the
// champion (match_stats.h; game pairs as halvore-match plays them from the
// same openings, at most --check-games games). When H1 is accepted they
// become the champion, written whole to --champion; otherwise the champion
// stays and the tuning goes on from its values as they are. The champion
// starts as the start values, and its file is written only by a check that
// passes.
//
// Standard output: the settings, a line with the values after every batch,
// a line for every check, and the final values beside the start values. The
// progress goes to the error stream.
//
// After every batch (and every check) the whole state of the run goes to
// the state file (state_file.h), and the current values, rounded, to --out
// as a whole parameter set (the start set with the tuned values), both
// written whole. An interrupt (Ctrl-C, a termination request) stops the
// games under way (on MPI ranks: after the batch under way) and ends the run
// with one line on the error stream and status 130; the same command with
// --resume goes on from the state and ends with the files of a run that was
// never interrupted. A run without --resume refuses to start over a state
// file. The state file is removed when the run is done.
//
// Exit status: 0 when the run is done; 1 when a worker dies or a file cannot
// be written while running; 2 for a bad or missing option, a bad entries
// file (every bad line as FILE:LINE: what), an input file that cannot be
// read or used, an output file that cannot be made, or a --resume that does
// not fit the state; 130 when interrupted.
//
// For the tests, HALVORE_TEST_INTERRUPT_AFTER=N in the environment acts as
// an interrupt once N batches of this run are kept.
#include "tuning/spsa.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/engine.h"
#include "command_line.h"
#include "eval/eval_params.h"
#include "mpi_tasks.h"
#include "params/param_file.h"
#include "platform/platform.h"
#include "platform/workers.h"
#include "progress.h"
#include "state_file.h"
#include "tuning/match_games.h"
#include "tuning/match_stats.h"
#include "tuning/report.h"
#include "tuning/spsa_report.h"
#include "tuning/tuning.h"

namespace {
// The program works on the process's main engine.
Engine& engine = main_engine;
}  // namespace

namespace {

const char* const TOOL = "halvore-spsa";

constexpr std::uint64_t DEFAULT_ITERATIONS = 1000;
constexpr std::uint64_t DEFAULT_BATCH = 8;
constexpr std::uint32_t DEFAULT_NODES = 5000;
constexpr std::uint64_t DEFAULT_SEED = 1;
constexpr std::uint32_t DEFAULT_CHECK_GAMES = 400;
constexpr double DEFAULT_CHECK_ELO0 = 0;
constexpr double DEFAULT_CHECK_ELO1 = 5;
constexpr const char* DEFAULT_OUT = "autotuning/spsa.txt";
constexpr unsigned MAX_JOBS = 1024;
constexpr std::uint64_t MAX_ITERATIONS = 1000000000;
constexpr std::uint64_t MAX_BATCH = 100000;
constexpr std::uint32_t MAX_CHECK_GAMES = 1000000;
// A check's pairs are played in blocks of at least this many, and this many
// for each job (as halvore-match plays a sequential test): the games of a
// block past the pair that decides the test are not counted.
constexpr std::uint64_t CHECK_BLOCK_PAIRS = 16;
constexpr std::uint64_t CHECK_BLOCK_PAIRS_PER_JOB = 8;
// The values' path kept for the report: about this many points over a run.
constexpr std::uint64_t PATH_POINTS = 500;

const ToolUsage USAGE{
    TOOL,
    "usage: halvore-spsa --entries FILE [--set FILE] [--iterations N] [--batch B] [--nodes K | --tc BASE+INC]\n"
    "                    [--openings FILE] [--seed S] [--jobs J] [--out FILE] [--state FILE] [--resume]\n"
    "                    [--report FILE] [--check-every K [--check-sprt ELO0 ELO1] [--check-games N]\n"
    "                    [--champion FILE]]\n"
    "  --entries FILE     the values to tune (required), one a line: NAME, int, START, MIN, MAX, C_END, R_END\n"
    "                     (NAME a key of the parameter file, an array's element as NAME[i], a table's as\n"
    "                     NAME[ROW][COLUMN]; START overrides the start set; blank lines and # comments skipped)\n"
    "  --set FILE         the start set: the values not tuned, and the tuned ones' START is set in it\n"
    "                     (default: the engine's built-in set)\n"
    "  --iterations N     iterations, one game pair each (default " +
        std::to_string(DEFAULT_ITERATIONS) +
        ")\n"
        "  --batch B          iterations played from the same values before their updates (default " +
        std::to_string(DEFAULT_BATCH) +
        "); the run\n"
        "                     depends on it, never on --jobs\n"
        "  --nodes K          nodes a move, every search from fresh tables (default " +
        std::to_string(DEFAULT_NODES) +
        ")\n"
        "  --tc BASE+INC      a clock for each side instead of --nodes: BASE seconds a game and INC seconds added\n"
        "                     after each move (10+0.1; 60 for no increment; default: none, the node limit)\n"
        "  --openings FILE    start positions, one FEN or EPD a line (default " +
        std::string(DEFAULT_OPENINGS_FILE) +
        "); iteration k\n"
        "                     plays from pair k - 1 as halvore-match has them: past the file's last line from\n"
        "                     positions made from its lines with the seed\n"
        "  --seed S           the seed of every draw: signs, roundings, made openings (default " +
        std::to_string(DEFAULT_SEED) +
        ")\n"
        "  --jobs J           local worker processes (default: every core of the machine)\n"
        "  --out FILE         the current values, rounded, as a whole parameter set: the start set with the\n"
        "                     tuned values, rewritten after every batch (default " +
        std::string(DEFAULT_OUT) +
        ")\n"
        "  --state FILE       the run's state, rewritten after every batch, removed at the end (default: the\n"
        "                     --out file with .state added)\n"
        "  --resume           go on from the state file kept by an interrupted run of the same command\n"
        "                     (default: a new run, refused while the state file is there)\n"
        "  --report FILE      rewrite an HTML page of the run (every value's path, the checks, the values)\n"
        "                     after every batch (default: no page)\n"
        "  --check-every K    after every K iterations the current values, rounded to the nearest, play a\n"
        "                     sequential test against the champion (default 0: no checks)\n"
        "  --check-sprt ELO0 ELO1  the test's H0: Elo = ELO0 and H1: Elo = ELO1 (default 0 5; alpha and beta\n"
        "                     0.05); when H1 is accepted the current values become the champion\n"
        "  --check-games N    the most games of a check, an even number (default " +
        std::to_string(DEFAULT_CHECK_GAMES) +
        ")\n"
        "  --champion FILE    the champion as a whole parameter set, written when a check passes (default\n"
        "                     " +
        std::string(CHAMPION_FILE) +
        ")\n"
        "Standard output: the settings, the values after every batch, every check, the final values beside the\n"
        "start values. Progress goes to the error stream. Exit status: 0 done, 1 a worker died or a file could\n"
        "not be written, 2 a bad option or input file, 130 interrupted (the state is kept for --resume).\n"};
const std::vector<std::string> OPTION_NAMES = {
    "--entries", "--set", "--iterations", "--batch",  "--nodes",       "--tc",         "--openings",    "--seed",
    "--jobs",    "--out", "--state",      "--report", "--check-every", "--check-sprt", "--check-games", "--champion"};
const std::vector<std::string> FLAG_NAMES = {"--resume"};

struct Options {
  std::string entries, set, openings = DEFAULT_OPENINGS_FILE, out = DEFAULT_OUT, state, report,
                            champion = CHAMPION_FILE;
  std::uint64_t iterations = DEFAULT_ITERATIONS;
  std::uint64_t batch = DEFAULT_BATCH;
  MatchLimits limits;
  std::string tc_text;
  std::uint64_t seed = DEFAULT_SEED;
  unsigned jobs = 0;  // 0: every core
  bool resume = false;
  std::uint64_t check_every = 0;
  double elo0 = DEFAULT_CHECK_ELO0, elo1 = DEFAULT_CHECK_ELO1;
  std::uint32_t check_games = DEFAULT_CHECK_GAMES;
};

std::optional<std::string> take_options(const std::vector<OptionWord>& words, Options& options) {
  std::set<std::string> given;
  std::uint32_t nodes = DEFAULT_NODES;
  for (const auto& [name, value] : words) {
    given.insert(name);
    const std::string bad = "bad value '" + value + "' for " + name;
    if (name == "--resume") {
      options.resume = true;
    } else if (name == "--entries" || name == "--set" || name == "--openings" || name == "--out" || name == "--state" ||
               name == "--report" || name == "--champion") {
      if (value.empty()) return "empty file name for " + name;
      (name == "--entries"    ? options.entries
       : name == "--set"      ? options.set
       : name == "--openings" ? options.openings
       : name == "--out"      ? options.out
       : name == "--state"    ? options.state
       : name == "--report"   ? options.report
                              : options.champion) = value;
    } else if (name == "--iterations") {
      if (!parse_number<std::uint64_t>(value, 1, MAX_ITERATIONS, options.iterations))
        return bad + " (a whole number from 1 to " + std::to_string(MAX_ITERATIONS) + ")";
    } else if (name == "--batch") {
      if (!parse_number<std::uint64_t>(value, 1, MAX_BATCH, options.batch))
        return bad + " (a whole number from 1 to " + std::to_string(MAX_BATCH) + ")";
    } else if (name == "--nodes") {
      if (!parse_number<std::uint32_t>(value, 1, UINT32_MAX, nodes))
        return bad + " (a whole number from 1 to 4294967295)";
    } else if (name == "--tc") {
      if (!parse_time_control(value, options.limits.base_ms, options.limits.increment_ms))
        return bad + " (" + TIME_CONTROL_FORM + ")";
      options.tc_text = value;
    } else if (name == "--seed") {
      if (!parse_number<std::uint64_t>(value, 0, UINT64_MAX, options.seed))
        return bad + " (a whole number from 0 to 18446744073709551615)";
    } else if (name == "--jobs") {
      if (!parse_number<unsigned>(value, 1, MAX_JOBS, options.jobs))
        return bad + " (a whole number from 1 to " + std::to_string(MAX_JOBS) + ")";
    } else if (name == "--check-every") {
      if (!parse_number<std::uint64_t>(value, 0, MAX_ITERATIONS, options.check_every))
        return bad + " (a whole number from 0 to " + std::to_string(MAX_ITERATIONS) + ")";
    } else if (name == "--check-sprt") {
      if (!parse_elo_bounds(value, options.elo0, options.elo1))
        return bad + " (two Elo values ELO0 < ELO1 from -1000 to 1000, such as --check-sprt 0 5)";
    } else {
      if (!parse_number<std::uint32_t>(value, 2, MAX_CHECK_GAMES, options.check_games) || options.check_games % 2 != 0)
        return bad + " (an even number from 2 to " + std::to_string(MAX_CHECK_GAMES) + ")";
    }
  }
  if (!given.count("--entries")) return "missing --entries";
  if (given.count("--nodes") && given.count("--tc")) return "--tc and --nodes exclude each other";
  if (options.check_every == 0)
    for (const char* guard : {"--check-sprt", "--check-games", "--champion"})
      if (given.count(guard)) return std::string(guard) + " belongs to --check-every (a number above 0)";
  if (!options.limits.timed()) options.limits.nodes = nodes;
  if (options.state.empty()) options.state = options.out + ".state";
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The games

// What every game of the run needs: the start set with the tuned values at
// their START (the values not tuned come from it), the tuned values' flat
// indexes, and the limits of a move.
struct Run {
  std::unique_ptr<EvalParams> base = std::make_unique<EvalParams>();
  std::vector<SpsaEntry> entries;
  MatchLimits limits;
};

// A run as the other ranks of an MPI job receive it: a line with the node
// limit, the clock and the number of tuned values, a line of their flat
// indexes, then the base set as raw bytes (the ranks run on machines of one
// architecture).
std::string pack_run(const Run& run) {
  std::string bytes = std::to_string(run.limits.nodes) + " " + std::to_string(run.limits.base_ms) + " " +
                      std::to_string(run.limits.increment_ms) + " " + std::to_string(run.entries.size()) + "\n";
  for (const SpsaEntry& entry : run.entries) bytes += std::to_string(entry.index) + " ";
  bytes += "\n";
  bytes.append(reinterpret_cast<const char*>(run.base.get()), sizeof(EvalParams));
  return bytes;
}

bool unpack_run(const std::string& bytes, Run& run) {
  if (bytes.size() < sizeof(EvalParams)) return false;
  std::istringstream in(bytes.substr(0, bytes.size() - sizeof(EvalParams)));
  std::size_t count = 0;
  if (!(in >> run.limits.nodes >> run.limits.base_ms >> run.limits.increment_ms >> count)) return false;
  run.entries.resize(count);
  for (SpsaEntry& entry : run.entries)
    if (!(in >> entry.index) || entry.index < 0 || entry.index >= EVAL_PARAM_COUNT) return false;
  std::memcpy(static_cast<void*>(run.base.get()), bytes.data() + bytes.size() - sizeof(EvalParams), sizeof(EvalParams));
  return true;
}

// One pair of games: its opening and the tuned values of the two sets. Game
// 0 of the pair has the first set move first, game 1 the second.
struct GamePair {
  std::string opening;
  std::vector<std::int32_t> first, second;
};

// Pairs as the ranks receive them: the number of pairs, then three lines a
// pair (the opening, the first set's values, the second's).
std::string pack_pairs(const std::vector<GamePair>& pairs) {
  std::ostringstream out;
  out << pairs.size() << "\n";
  for (const GamePair& pair : pairs) {
    out << pair.opening << "\n";
    for (const std::vector<std::int32_t>* values : {&pair.first, &pair.second}) {
      for (std::int32_t value : *values) out << value << " ";
      out << "\n";
    }
  }
  return out.str();
}

bool unpack_pairs(const std::string& bytes, std::size_t values, std::vector<GamePair>& pairs) {
  std::istringstream in(bytes);
  std::size_t count = 0;
  if (!(in >> count)) return false;
  pairs.assign(count, GamePair{});
  for (GamePair& pair : pairs) {
    if (!std::getline(in >> std::ws, pair.opening)) return false;
    for (std::vector<std::int32_t>* set : {&pair.first, &pair.second}) {
      set->assign(values, 0);
      for (std::int32_t& value : *set)
        if (!(in >> value)) return false;
    }
  }
  return true;
}

// Game `game` (0 or 1) of a pair: the first set's half points, as one
// character '0', '1' or '2'.
std::string play_pair_game(const Run& run, const GamePair& pair, std::uint64_t game) {
  const auto first = std::make_unique<EvalParams>(with_values(*run.base, run.entries, pair.first));
  const auto second = std::make_unique<EvalParams>(with_values(*run.base, run.entries, pair.second));
  const bool first_starts = game == 0;
  const MatchGame played = play_match_game(engine, pair.opening, first_starts ? *first : *second,
                                           first_starts ? *second : *first, run.limits);
  const std::int32_t points = first_starts ? played.result.first_points : played.result.second_points;
  return std::string(1, points == TUNING_WIN_POINTS ? '2' : points == TUNING_DRAW_POINTS ? '1' : '0');
}

// Where the games are played: local workers, or the other ranks of an MPI
// job.
struct Players {
  unsigned jobs = 1;
  int ranks = 1;
  unsigned workers() const { return ranks > 1 ? static_cast<unsigned>(ranks - 1) : jobs; }
};

// Plays both games of every pair and gives each pair's two results (the
// first set's half points) to `counted`, in pair order; `between` is called
// before each result is taken in (rank 0 makes openings ahead meanwhile).
// False when the games could not be finished: `failure` says why
// (INTERRUPTED_TASKS for an interrupt), and the results given stand.
bool play_pairs(const Run& run, const Players& players, const std::vector<GamePair>& pairs,
                const std::function<void(std::size_t, HalfPoints, HalfPoints)>& counted,
                const std::function<void()>& between, std::string& failure) {
  HalfPoints pending = 1;
  const TaskCollector collect = [&](std::uint64_t task, const std::string& bytes) {
    between();
    const HalfPoints points = bytes.size() == 1 ? std::clamp(bytes[0] - '0', 0, 2) : 1;
    if (task % 2 == 0)
      pending = points;
    else
      counted(static_cast<std::size_t>(task / 2), pending, points);
  };
  if (players.ranks > 1) {
    std::string announce = pack_pairs(pairs);
    share_bytes(announce);
    deal_tasks(2 * pairs.size(), collect);
    return true;
  }
  return run_tasks(
      2 * pairs.size(), players.jobs,
      [&](std::uint64_t task) { return play_pair_game(run, pairs[task / 2], task % 2); }, collect, failure);
}

// ---------------------------------------------------------------------------
// The state

const char* const STATE_HEADER = "halvore-spsa state 1";

// What a run is, as a resumed run must have it, and how far it has come.
struct SpsaState {
  std::uint64_t iterations = 0;
  std::uint64_t batch = 0;
  std::uint32_t nodes = 0, base_ms = 0, increment_ms = 0;
  std::uint64_t seed = 0;
  std::uint64_t check_every = 0;
  double elo0 = 0, elo1 = 0;
  std::uint32_t check_games = 0;
  std::string entries, set, openings;  // checksums
  // The progress: the iterations done, the values, the champion and the
  // iteration that made it (0: the start values), every check, and the
  // values along the way for the report (the start first, then after the
  // batches that reach another PATH_POINTS-th of the run, and the last).
  std::uint64_t done = 0;
  std::vector<double> theta;
  std::vector<std::int32_t> champion;
  std::uint64_t champion_iteration = 0;
  std::vector<SpsaCheck> checks;
  std::vector<SpsaPathPoint> path;
};

std::string entries_checksum(const std::vector<SpsaEntry>& entries) {
  std::uint64_t hash = CHECKSUM_START;
  for (const SpsaEntry& e : entries)
    hash = checksum_text(e.name + " " + std::to_string(e.index) + " " + std::to_string(e.start) + " " +
                             std::to_string(e.min) + " " + std::to_string(e.max) + " " + exact_double(e.c_end) + " " +
                             exact_double(e.r_end) + "\n",
                         hash);
  return checksum_word(hash);
}

std::string openings_checksum(const std::vector<std::string>& openings) {
  std::uint64_t hash = CHECKSUM_START;
  for (const std::string& opening : openings) hash = checksum_text(opening + "\n", hash);
  return checksum_word(hash);
}

SpsaState new_state(const Options& options, const Run& run, const std::vector<std::string>& openings) {
  SpsaState state;
  state.iterations = options.iterations;
  state.batch = options.batch;
  state.nodes = run.limits.timed() ? 0 : run.limits.nodes;
  state.base_ms = run.limits.base_ms;
  state.increment_ms = run.limits.increment_ms;
  state.seed = options.seed;
  state.check_every = options.check_every;
  state.elo0 = options.check_every ? options.elo0 : 0;
  state.elo1 = options.check_every ? options.elo1 : 0;
  state.check_games = options.check_every ? options.check_games : 0;
  state.entries = entries_checksum(run.entries);
  state.set = checksum_word(params_checksum(*run.base));
  state.openings = openings_checksum(openings);
  for (const SpsaEntry& entry : run.entries) state.theta.push_back(entry.start);
  state.champion = start_values(run.entries);
  state.path.push_back(SpsaPathPoint{0, state.theta});
  return state;
}

// Words joined by single spaces, built with an output stream.
class WordLine {
 public:
  template <typename Word>
  WordLine& operator<<(const Word& word) {
    if (!first_) out_ << ' ';
    first_ = false;
    out_ << word;
    return *this;
  }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  bool first_ = true;
};

std::string values_text(const std::vector<std::int32_t>& values) {
  WordLine line;
  line << values.size();
  for (std::int32_t value : values) line << value;
  return line.text();
}

std::string state_text(const SpsaState& state) {
  StateWriter out(STATE_HEADER);
  out.put_number("iterations", state.iterations);
  out.put_number("batch", state.batch);
  out.put_number("nodes", state.nodes);
  out.put_number("base_ms", state.base_ms);
  out.put_number("increment_ms", state.increment_ms);
  out.put_number("seed", state.seed);
  out.put_number("check_every", state.check_every);
  out.put_double("check_elo0", state.elo0);
  out.put_double("check_elo1", state.elo1);
  out.put_number("check_games", state.check_games);
  out.put("entries", state.entries);
  out.put("set", state.set);
  out.put("openings", state.openings);
  out.put_number("done", state.done);
  out.put_doubles("theta", state.theta);
  out.put("champion", values_text(state.champion));
  out.put_number("champion_iteration", state.champion_iteration);
  for (const SpsaCheck& check : state.checks) {
    WordLine line;
    line << check.iteration << check_outcome_word(check.outcome);
    for (std::uint64_t count : check.tally.pairs) line << count;
    line << check.tally.wins << check.tally.draws << check.tally.losses;
    out.put("check", line.text());
  }
  for (const SpsaPathPoint& point : state.path) {
    WordLine line;
    line << point.iteration << point.theta.size();
    for (double value : point.theta) line << exact_double(value);
    out.put("path", line.text());
  }
  return out.text();
}

// The words of a text, each read as asked; false at the first that is not.
template <typename Number>
bool read_words(std::istringstream& in, std::vector<Number>& numbers, std::size_t count) {
  numbers.assign(count, Number{});
  std::string word;
  for (Number& number : numbers)
    if (!(in >> word) ||
        !parse_number<Number>(word, std::numeric_limits<Number>::min(), std::numeric_limits<Number>::max(), number))
      return false;
  return true;
}

std::optional<SpsaState> read_state(const std::string& text, std::string& problem) {
  StateReader in;
  if (!in.parse(text, STATE_HEADER)) {
    problem = "it is not a state file of halvore-spsa";
    return std::nullopt;
  }
  SpsaState state;
  std::string champion;
  if (!(in.get_number("iterations", state.iterations) && in.get_number("batch", state.batch) &&
        in.get_number("nodes", state.nodes) && in.get_number("base_ms", state.base_ms) &&
        in.get_number("increment_ms", state.increment_ms) && in.get_number("seed", state.seed) &&
        in.get_number("check_every", state.check_every) && in.get_double("check_elo0", state.elo0) &&
        in.get_double("check_elo1", state.elo1) && in.get_number("check_games", state.check_games) &&
        in.get_text("entries", state.entries) && in.get_text("set", state.set) &&
        in.get_text("openings", state.openings) && in.get_number("done", state.done) &&
        in.get_doubles("theta", state.theta) && in.get_text("champion", champion) &&
        in.get_number("champion_iteration", state.champion_iteration))) {
    problem = "its item '" + in.problem() + "' is missing or unreadable";
    return std::nullopt;
  }
  const std::size_t values = state.theta.size();
  {
    std::istringstream words(champion);
    std::size_t count = 0;
    if (!(words >> count) || count != values || !read_words(words, state.champion, count)) {
      problem = "its champion does not have the values of its run";
      return std::nullopt;
    }
  }
  for (const std::string& line : in.values("check")) {
    std::istringstream words(line);
    SpsaCheck check;
    std::string outcome;
    std::vector<std::uint64_t> counts;
    std::optional<SpsaCheckOutcome> read;
    if (!(words >> check.iteration >> outcome) || !(read = check_outcome_from_word(outcome)) ||
        !read_words(words, counts, 8)) {
      problem = "a check line is unreadable: " + line;
      return std::nullopt;
    }
    check.outcome = *read;
    std::copy(counts.begin(), counts.begin() + 5, check.tally.pairs.begin());
    check.tally.wins = counts[5];
    check.tally.draws = counts[6];
    check.tally.losses = counts[7];
    state.checks.push_back(check);
  }
  for (const std::string& line : in.values("path")) {
    std::istringstream words(line);
    SpsaPathPoint point;
    std::size_t count = 0;
    std::string word;
    bool readable = (words >> point.iteration >> count) && count == values;
    point.theta.assign(count, 0.0);
    for (double& value : point.theta) readable = readable && (words >> word) && read_exact_double(word, value);
    if (!readable) {
      problem = "a path line is unreadable: " + line;
      return std::nullopt;
    }
    state.path.push_back(point);
  }
  if (state.done > state.iterations || state.path.empty()) {
    problem = state.path.empty() ? "it has no values of the start" : "it records more iterations than its run has";
    return std::nullopt;
  }
  return state;
}

// How the run of the options differs from the state's, one description a
// difference.
std::vector<std::string> state_differences(const SpsaState& saved, const SpsaState& now) {
  std::vector<std::string> differences;
  note_setting_difference(differences, "--iterations", saved.iterations, now.iterations);
  note_setting_difference(differences, "--batch", saved.batch, now.batch);
  note_setting_difference(differences, "--nodes", saved.nodes, now.nodes);
  if (saved.base_ms != now.base_ms || saved.increment_ms != now.increment_ms)
    differences.push_back("--tc is not the clock of the state's run");
  note_setting_difference(differences, "--seed", saved.seed, now.seed);
  note_setting_difference(differences, "--check-every", saved.check_every, now.check_every);
  if (saved.elo0 != now.elo0 || saved.elo1 != now.elo1)
    differences.push_back("--check-sprt is not the test of the state's run");
  note_setting_difference(differences, "--check-games", saved.check_games, now.check_games);
  if (saved.entries != now.entries) differences.push_back("the entries are not those of the state's run");
  if (saved.set != now.set) differences.push_back("the start set is not the one of the state's run");
  if (saved.openings != now.openings) differences.push_back("the openings are not those of the state's run");
  return differences;
}

// ---------------------------------------------------------------------------
// The lines

// "lmr_base 51.37, rfp_margin 79.12"
std::string theta_text(const std::vector<SpsaEntry>& entries, const std::vector<double>& theta) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    char value[64];
    std::snprintf(value, sizeof value, "%.2f", theta[i]);
    text += (i ? ", " : "") + entries[i].name + " " + value;
  }
  return text;
}

std::string decimal_text(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

std::string limits_text(const Options& options) {
  if (options.limits.timed()) return options.tc_text + " seconds a game for each side";
  return std::to_string(options.limits.nodes) + " nodes a move";
}

void print_header(const Options& options, const Run& run, std::size_t file_openings) {
  std::cout << "entries: " << run.entries.size() << (run.entries.size() == 1 ? " value" : " values") << " from "
            << options.entries << ", tuned in "
            << (options.set.empty() ? "the engine's built-in set" : "the set " + options.set) << "\n";
  for (const SpsaEntry& entry : run.entries)
    std::cout << "  " << entry.name << ": start " << entry.start << ", bounds " << entry.min << " .. " << entry.max
              << ", C_END " << decimal_text(entry.c_end) << ", R_END " << decimal_text(entry.r_end) << "\n";
  std::cout << "iterations: " << options.iterations << " in batches of " << options.batch
            << ", a pair of games each at " << limits_text(options) << "\n";
  std::cout << "seed: " << options.seed << "\n";
  std::cout << "openings: " << file_openings << " from " << options.openings
            << "; the pairs past them start from positions made from them with the seed\n";
  if (options.check_every == 0) {
    std::cout << "checks: none\n";
  } else {
    char sprt[96];
    std::snprintf(sprt, sizeof sprt, "[%.2f, %.2f]", options.elo0, options.elo1);
    std::cout << "checks: every " << options.check_every << " iterations against the champion, SPRT " << sprt
              << ", at most " << options.check_games << " games; a passed check writes " << options.champion << "\n";
  }
  std::cout << std::flush;
}

// ---------------------------------------------------------------------------
// The run

// The --report page: the run's records, published after every batch and
// check.
class SpsaPage {
 public:
  SpsaPage(const Options& options, const Run& run) : file_(options.report) {
    page_.entries = run.entries;
    page_.iterations = options.iterations;
    page_.guarded = options.check_every > 0;
    page_.elo0 = options.elo0;
    page_.elo1 = options.elo1;
    page_.settings = {
        {"entries", options.entries},
        {"start set", options.set.empty() ? "the engine's built-in set" : options.set},
        {"iterations", std::to_string(options.iterations)},
        {"batch", std::to_string(options.batch) + " iterations"},
        {"games", limits_text(options)},
        {"openings", options.openings},
        {"seed", std::to_string(options.seed)},
        {"values written to", options.out},
        {"state", options.state},
    };
    if (page_.guarded) {
      char sprt[96];
      std::snprintf(sprt, sizeof sprt, "[%.2f, %.2f], at most %u games", options.elo0, options.elo1,
                    options.check_games);
      page_.settings.push_back({"checks", "every " + std::to_string(options.check_every) + " iterations"});
      page_.settings.push_back({"check test", sprt});
      page_.settings.push_back({"champion written to", options.champion});
    }
    if (options.resume) page_.settings.push_back({"resumed", "from " + options.state});
  }

  bool enabled() const { return !file_.empty(); }

  // Writes the page of the state; a page that cannot be written costs one
  // warning until one is written again.
  void publish(const SpsaState& state, const std::string& status, bool finished, double elapsed,
               std::uint64_t done_this_run) {
    if (!enabled()) return;
    page_.status = status;
    page_.written_at = local_time_text();
    page_.refresh_seconds = finished ? 0 : REPORT_REFRESH_SECONDS;
    page_.elapsed_seconds = elapsed;
    page_.seconds_per_iteration.reset();
    page_.seconds_left.reset();
    if (done_this_run > 0) {
      page_.seconds_per_iteration = elapsed / static_cast<double>(done_this_run);
      if (!finished)
        page_.seconds_left = *page_.seconds_per_iteration * static_cast<double>(page_.iterations - state.done);
    }
    page_.path = state.path;
    page_.checks = state.checks;
    page_.champion = state.champion;
    page_.champion_iteration = state.champion_iteration;
    if (replace_file_text(file_, spsa_report_html(page_))) {
      failing_ = false;
      return;
    }
    if (!failing_) std::cerr << TOOL << ": can't write the report " << file_ << "; the run goes on" << std::endl;
    failing_ = true;
  }

 private:
  std::string file_;
  SpsaReport page_;
  bool failing_ = false;
};

// A parameter set written whole: under a temporary name, renamed into place.
bool write_set(const std::string& file_name, const EvalParams& set) {
  std::ostringstream text;
  write_param_text(set, text);
  return replace_file_text(file_name, text.str());
}

class Tuner {
 public:
  Tuner(const Options& options, const Run& run, MatchOpenings& openings, SpsaState state, Players players)
      : options_(options),
        run_(run),
        openings_(openings),
        state_(std::move(state)),
        players_(players),
        began_(std::chrono::steady_clock::now()),
        first_done_(state_.done),
        page_(options, run) {}

  int run() {
    std::uint64_t interrupt_after = 0;  // for the tests: batches of this run, 0: none
    if (const char* text = std::getenv("HALVORE_TEST_INTERRUPT_AFTER"))
      parse_number<std::uint64_t>(text, 1, UINT64_MAX, interrupt_after);
    progress_.begin(state_.iterations, state_.done);
    publish(state_.done == 0 ? "started: iteration 1 of " + std::to_string(state_.iterations) + " under way"
                             : "resumed after iteration " + std::to_string(state_.done),
            false);
    for (std::uint64_t batches = 0;;) {
      if (interrupt_requested()) return interrupted();
      if (check_due()) {
        if (const std::optional<int> stop = check()) return *stop;
        if (!keep_state()) return EXIT_RUN_FAILED;
        continue;
      }
      if (state_.done >= state_.iterations) break;
      if (const std::optional<int> stop = batch()) return *stop;
      if (++batches == interrupt_after) set_interrupt_requested(true);
    }
    return finish();
  }

 private:
  // The iterations of the next batch: up to --batch, never past a check.
  std::uint64_t next_batch_end() const {
    std::uint64_t end = std::min(state_.iterations, state_.done + options_.batch);
    if (options_.check_every > 0) end = std::min(end, (state_.done / options_.check_every + 1) * options_.check_every);
    return end;
  }

  bool check_due() const {
    return options_.check_every > 0 && state_.done > 0 && state_.done % options_.check_every == 0 &&
           (state_.checks.empty() || state_.checks.back().iteration < state_.done);
  }

  // Makes the openings of the pairs before `pairs`; an exit status when the
  // run cannot go on.
  std::optional<int> prepare_openings(std::uint64_t pairs) {
    std::string problem;
    if (!openings_.prepare(pairs, problem)) {
      progress_.clear();
      std::cerr << TOOL << ": " << options_.openings << ": " << problem << "\n";
      return EXIT_USAGE;
    }
    if (openings_.prepared() < pairs) return interrupted();
    return std::nullopt;
  }

  // Makes one more opening, up to `end`, while the games are played.
  void make_ahead(std::uint64_t end) {
    if (!making_ || openings_.prepared() >= end) return;
    std::string later;  // a problem shows again when a batch asks for the opening
    making_ = openings_.prepare(openings_.prepared() + 1, later);
  }

  std::optional<int> batch() {
    const std::uint64_t first = state_.done + 1, last = next_batch_end();
    if (const std::optional<int> stop = prepare_openings(last)) return stop;
    std::vector<SpsaTrial> trials;
    std::vector<GamePair> pairs;
    for (std::uint64_t k = first; k <= last; ++k) {
      trials.push_back(spsa_trial(run_.entries, state_.theta, state_.iterations, options_.seed, k));
      pairs.push_back(GamePair{openings_[k - 1], trials.back().plus, trials.back().minus});
    }
    std::vector<int> results(pairs.size(), 0);
    const std::uint64_t ahead = std::min(state_.iterations, last + options_.batch);
    std::string failure;
    const bool played = play_pairs(
        run_, players_, pairs,
        [&](std::size_t pair, HalfPoints a, HalfPoints b) {
          results[pair] = pair_wins_minus_losses(a, b);
          progress_.show(state_.done + pair + 1);
        },
        [&] { make_ahead(ahead); }, failure);
    if (!played) {
      if (failure == INTERRUPTED_TASKS) return interrupted();
      progress_.clear();
      std::cerr << TOOL << ": the games of iterations " << first << " to " << last << " could not be finished ("
                << failure << ")" << kept_text() << "\n";
      return EXIT_RUN_FAILED;
    }
    for (std::size_t j = 0; j < trials.size(); ++j)
      spsa_update(run_.entries, state_.theta, state_.iterations, trials[j], results[j]);
    state_.done = last;
    // The path keeps at most about PATH_POINTS points, so that the state
    // of a long run stays small.
    const std::uint64_t every = std::max<std::uint64_t>(1, (state_.iterations + PATH_POINTS - 1) / PATH_POINTS);
    if (state_.path.back().iteration / every < state_.done / every || state_.done == state_.iterations)
      state_.path.push_back(SpsaPathPoint{state_.done, state_.theta});
    if (!keep_state()) return EXIT_RUN_FAILED;
    progress_.clear();
    std::cout << "iteration " << state_.done << ": " << theta_text(run_.entries, state_.theta) << std::endl;
    progress_.show(state_.done);
    publish("iteration " + std::to_string(state_.done) + " of " + std::to_string(state_.iterations) + " done", false);
    return std::nullopt;
  }

  // The check after the iteration done: the current values, rounded,
  // against the champion.
  std::optional<int> check() {
    SpsaCheck record;
    record.iteration = state_.done;
    const std::vector<std::int32_t> current = nearest_values(run_.entries, state_.theta);
    progress_.clear();
    if (current == state_.champion) {
      record.outcome = SpsaCheckOutcome::same_values;
      state_.checks.push_back(record);
      std::cout << "check at iteration " << record.iteration << ": the current values are the champion's; no games"
                << std::endl;
      publish("check at iteration " + std::to_string(record.iteration) + ": the values are the champion's", false);
      return std::nullopt;
    }
    const std::uint64_t pairs = options_.check_games / 2;
    const std::uint64_t block =
        std::max<std::uint64_t>(CHECK_BLOCK_PAIRS, CHECK_BLOCK_PAIRS_PER_JOB * players_.workers());
    const SprtBounds bounds = sprt_bounds(SPSA_CHECK_ALPHA, SPSA_CHECK_BETA);
    SprtDecision decision = SprtDecision::none;
    double llr = 0;
    ProgressLine games(std::string(TOOL) + ": check", "games");
    games.begin(options_.check_games);
    for (std::uint64_t start = 0; start < pairs && decision == SprtDecision::none; start += block) {
      const std::uint64_t count = std::min(block, pairs - start);
      if (const std::optional<int> stop = prepare_openings(start + count)) {
        games.clear();
        return stop;
      }
      std::vector<GamePair> block_pairs;
      for (std::uint64_t p = start; p < start + count; ++p)
        block_pairs.push_back(GamePair{openings_[p], current, state_.champion});
      std::string failure;
      const std::uint64_t ahead = std::min(pairs, start + count + block);
      const bool played = play_pairs(
          run_, players_, block_pairs,
          [&](std::size_t, HalfPoints a, HalfPoints b) {
            if (decision != SprtDecision::none) return;  // past the pair that decided the test
            record.tally.add_pair(a, b);
            llr = pentanomial_llr(record.tally.pairs, options_.elo0, options_.elo1);
            decision = sprt_decision(llr, bounds);
            char extra[64];
            std::snprintf(extra, sizeof extra, "LLR %.2f (%.2f, %.2f)", llr, bounds.lower, bounds.upper);
            games.show(record.tally.games(), extra);
          },
          [&] { make_ahead(ahead); }, failure);
      if (!played && !(failure == INTERRUPTED_TASKS && decision != SprtDecision::none)) {
        games.clear();
        if (failure == INTERRUPTED_TASKS) return interrupted();
        std::cerr << TOOL << ": the games of the check at iteration " << record.iteration << " could not be finished ("
                  << failure << ")" << kept_text() << "\n";
        return EXIT_RUN_FAILED;
      }
    }
    games.clear();
    record.outcome = decision == SprtDecision::accept_h1   ? SpsaCheckOutcome::accepted
                     : decision == SprtDecision::accept_h0 ? SpsaCheckOutcome::rejected
                                                           : SpsaCheckOutcome::undecided;
    if (record.outcome == SpsaCheckOutcome::accepted) {
      const auto champion = std::make_unique<EvalParams>(with_values(*run_.base, run_.entries, current));
      if (!write_set(options_.champion, *champion)) {
        std::cerr << TOOL << ": cannot write the champion " << options_.champion << kept_text() << "\n";
        return EXIT_RUN_FAILED;
      }
      state_.champion = current;
      state_.champion_iteration = record.iteration;
    }
    state_.checks.push_back(record);
    std::cout << check_line(record, llr, bounds) << std::endl;
    publish("check at iteration " + std::to_string(record.iteration) + ": " + outcome_words(record.outcome), false);
    return std::nullopt;
  }

  static std::string outcome_words(SpsaCheckOutcome outcome) {
    switch (outcome) {
      case SpsaCheckOutcome::accepted: return "H1 accepted, the current values are the champion";
      case SpsaCheckOutcome::rejected: return "H0 accepted, the champion stays";
      case SpsaCheckOutcome::undecided: return "no decision, the champion stays";
      case SpsaCheckOutcome::same_values: return "the current values are the champion's";
    }
    return "";
  }

  // "check at iteration 200: LLR 2.96 (-2.94, 2.94) [0.00, 5.00], Games: 96
  // W: 30 L: 14 D: 52, Ptnml(0-2): ..., Elo: +58.3 ± 30.1 (95 %), +28.0 ..
  // +89.9: H1 accepted, the current values are the champion"
  std::string check_line(const SpsaCheck& record, double llr, const SprtBounds& bounds) const {
    const PairTally& t = record.tally;
    const PairElo elo = pair_elo(t.pairs);
    char sprt[160];
    std::snprintf(sprt, sizeof sprt, "LLR %.2f (%.2f, %.2f) [%.2f, %.2f]", llr, bounds.lower, bounds.upper,
                  options_.elo0, options_.elo1);
    std::string outcome = outcome_words(record.outcome);
    if (record.outcome == SpsaCheckOutcome::undecided)
      outcome = "no decision after " + std::to_string(t.games()) + " games, the champion stays";
    if (record.outcome == SpsaCheckOutcome::accepted) outcome += " (written to " + options_.champion + ")";
    return "check at iteration " + std::to_string(record.iteration) + ": " + sprt +
           ", Games: " + std::to_string(t.games()) + " W: " + std::to_string(t.wins) +
           " L: " + std::to_string(t.losses) + " D: " + std::to_string(t.draws) +
           ", Ptnml(0-2): " + std::to_string(t.pairs[0]) + ", " + std::to_string(t.pairs[1]) + ", " +
           std::to_string(t.pairs[2]) + ", " + std::to_string(t.pairs[3]) + ", " + std::to_string(t.pairs[4]) +
           ", Elo: " + signed_figure(elo.elo) + " \u00b1 " + plain_figure(elo.margin()) + " (95 %), " +
           signed_figure(elo.lower) + " .. " + signed_figure(elo.upper) + ": " + outcome;
  }

  // The state, then the current values: once a batch's line is out, both
  // are kept.
  bool keep_state() {
    if (!replace_file_text(options_.state, state_text(state_))) {
      progress_.clear();
      std::cerr << TOOL << ": cannot write the state " << options_.state << "\n";
      return false;
    }
    state_written_ = true;
    const auto set =
        std::make_unique<EvalParams>(with_values(*run_.base, run_.entries, nearest_values(run_.entries, state_.theta)));
    if (!write_set(options_.out, *set)) {
      progress_.clear();
      std::cerr << TOOL << ": cannot write " << options_.out << kept_text() << "\n";
      return false;
    }
    return true;
  }

  std::string kept_text() const {
    if (!state_written_) return "; nothing is kept";
    return "; " + std::to_string(state_.done) + " of " + std::to_string(state_.iterations) +
           " iterations are kept in " + options_.state;
  }

  int interrupted() {
    progress_.clear();
    std::cerr << TOOL << ": interrupted";
    if (state_written_ || state_.done > 0)
      std::cerr << ": " << state_.done << " of " << state_.iterations << " iterations kept in " << options_.state
                << "; the same command with --resume goes on from there\n";
    else
      std::cerr << " before the first batch was done; nothing is kept\n";
    publish("interrupted after iteration " + std::to_string(state_.done) + " of " + std::to_string(state_.iterations),
            true);
    return EXIT_INTERRUPTED;
  }

  int finish() {
    progress_.clear();
    if (!keep_state()) return EXIT_RUN_FAILED;
    std::cout << "final values after " << state_.iterations << " iterations, written to " << options_.out << ":\n";
    const std::vector<std::int32_t> final_values = nearest_values(run_.entries, state_.theta);
    for (std::size_t i = 0; i < run_.entries.size(); ++i) {
      char theta[64];
      std::snprintf(theta, sizeof theta, "%.2f", state_.theta[i]);
      std::cout << "  " << run_.entries[i].name << ": start " << run_.entries[i].start << ", final " << final_values[i]
                << " (" << theta << ")\n";
    }
    if (options_.check_every > 0)
      std::cout << "champion: "
                << (state_.champion_iteration == 0
                        ? "the start values (no check passed; " + options_.champion + " is not written)"
                        : "the values after iteration " + std::to_string(state_.champion_iteration) + ", in " +
                              options_.champion)
                << "\n";
    std::cout << std::flush;
    std::remove(options_.state.c_str());
    publish("finished: " + std::to_string(state_.iterations) + " iterations; the values are written to " + options_.out,
            true);
    return EXIT_DONE;
  }

  void publish(const std::string& status, bool finished) {
    page_.publish(state_, status, finished,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count(),
                  state_.done - first_done_);
  }

  const Options& options_;
  const Run& run_;
  MatchOpenings& openings_;
  SpsaState state_;
  Players players_;
  std::chrono::steady_clock::time_point began_;
  std::uint64_t first_done_;
  SpsaPage page_;
  ProgressLine progress_{TOOL, "iterations"};
  bool state_written_ = false;
  bool making_ = true;
};

// Reads the inputs into the run: the entries, the start set with their
// START values, the openings. Exit status 2 after saying why when one
// cannot be used.
std::optional<int> load_run(const Options& options, Run& run, std::vector<std::string>& openings) {
  const std::optional<std::string> text = read_whole_file(options.entries);
  if (!text) {
    std::cerr << TOOL << ": cannot read the entries file " << options.entries << "\n";
    return EXIT_USAGE;
  }
  std::vector<std::string> problems;
  run.entries = parse_spsa_entries(*text, options.entries, problems);
  if (!problems.empty()) {
    for (const std::string& problem : problems) std::cerr << TOOL << ": " << problem << "\n";
    return EXIT_USAGE;
  }
  if (!options.set.empty()) {
    std::ostringstream problems_seen;
    if (!read_param_file(*run.base, options.set, problems_seen)) {
      std::cerr << TOOL << ": cannot read the start set " << options.set << "\n" << problems_seen.str() << std::flush;
      return EXIT_USAGE;
    }
    warn_about_parameter_file(TOOL, options.set);
  }
  for (const SpsaEntry& entry : run.entries) run.base->at(entry.index) = entry.start;
  derive_params(*run.base);
  run.limits = options.limits;
  std::string problem;
  if (!read_openings(options.openings, openings, problem)) {
    std::cerr << TOOL << ": " << options.openings << ": " << problem << "\n";
    return EXIT_USAGE;
  }
  return std::nullopt;
}

// Before any game: the files can be written, and the state to start from
// (a new one, or the one --resume goes on from). Exit status 2 after saying
// why when not.
std::optional<int> prepare_state(const Options& options, const Run& run, const std::vector<std::string>& openings,
                                 SpsaState& state) {
  std::vector<std::string> outputs = {options.out, options.state};
  if (options.check_every > 0) outputs.push_back(options.champion);
  if (!options.report.empty()) outputs.push_back(options.report);
  for (const std::string& file : outputs)
    if (const std::optional<std::string> problem = output_problem(file)) {
      std::cerr << TOOL << ": " << *problem << "\n";
      return EXIT_USAGE;
    }
  state = new_state(options, run, openings);
  if (!options.resume) {
    if (std::filesystem::exists(options.state)) {
      std::cerr << TOOL << ": " << options.state
                << " holds the state of an unfinished run: add --resume to go on from it, or remove it to start "
                   "again\n";
      return EXIT_USAGE;
    }
    return std::nullopt;
  }
  const std::optional<std::string> text = read_whole_file(options.state);
  if (!text) {
    std::cerr << TOOL << ": --resume: there is no " << options.state
              << " to go on from (a run that is interrupted keeps its state there)\n";
    return EXIT_USAGE;
  }
  std::string problem;
  std::optional<SpsaState> saved = read_state(*text, problem);
  if (!saved) {
    std::cerr << TOOL << ": --resume: " << options.state << " cannot be used: " << problem << "\n";
    return EXIT_USAGE;
  }
  if (const std::vector<std::string> differences = state_differences(*saved, state); !differences.empty()) {
    for (const std::string& difference : differences) std::cerr << TOOL << ": --resume: " << difference << "\n";
    std::cerr << TOOL << ": --resume: " << options.state << " is not the state of this command's run\n";
    return EXIT_USAGE;
  }
  if (saved->theta.size() != run.entries.size()) {
    std::cerr << TOOL << ": --resume: " << options.state << " does not hold a value for every entry\n";
    return EXIT_USAGE;
  }
  state = std::move(*saved);
  std::cerr << TOOL << ": going on from " << options.state << ": " << state.done << " of " << state.iterations
            << " iterations are done\n";
  return std::nullopt;
}

// The other ranks of an MPI job: play the pairs rank 0 deals, block after
// block, if there is a run at all.
int serve_ranks() {
  std::string shared;
  share_bytes(shared);
  if (!shared.empty()) {
    setup_initial_position(engine);
    Run run;
    if (!unpack_run(shared, run)) std::abort();  // mpirun ends the job
    for (;;) {
      std::string announce;
      share_bytes(announce);
      if (announce.empty()) break;
      std::vector<GamePair> pairs;
      if (!unpack_pairs(announce, run.entries.size(), pairs)) std::abort();
      serve_tasks([&run, &pairs](std::uint64_t task) { return play_pair_game(run, pairs[task / 2], task % 2); });
    }
  }
  finish_task_ranks();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int ranks = start_task_ranks(&argc, &argv);
  if (task_rank() != 0) return serve_ranks();

  std::vector<std::string> words = joined_option_words(argc, argv, {"--check-sprt"});
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  Options options;
  Run run;
  std::vector<std::string> file_openings;
  SpsaState state;
  int status = EXIT_DONE;
  if (const std::optional<int> done = read_command_line(static_cast<int>(words.size()), arguments.data(), USAGE,
                                                        OPTION_NAMES, options, take_options, FLAG_NAMES)) {
    status = *done;
  } else {
    setup_initial_position(engine);
    if (const std::optional<int> refused = load_run(options, run, file_openings)) {
      status = *refused;
    } else if (const std::optional<int> refused_state = prepare_state(options, run, file_openings, state)) {
      status = *refused_state;
    } else {
      catch_interrupts();
      std::string shared = pack_run(run);
      share_bytes(shared);
      print_header(options, run, file_openings.size());
      MatchOpenings openings(engine, file_openings, options.seed);
      Players players;
      players.jobs = options.jobs ? options.jobs : available_cores();
      players.ranks = ranks;
      status = Tuner(options, run, openings, std::move(state), players).run();
      // No further block: the other ranks are told so.
      std::string nothing;
      share_bytes(nothing);
      finish_task_ranks();
      return status;
    }
  }
  // No run: the other ranks are told so.
  std::string nothing;
  share_bytes(nothing);
  finish_task_ranks();
  return status;
}
