// datagen.cpp: self-play games that label positions with their results, for
// fitting the evaluation.
//
//   halvore-datagen [--games N] --out FILE [--nodes K | --depth D]
//                   [--openings FILE] [--eval FILE] [--jobs J] [--seed S] [--resume]
//
// Game g is played from its opening (generated from the game's own
// generator, or line g of the openings file, cycling) with both sides
// searching under one parameter set; up to ten of its quiet positions are
// kept with its result. The games run on local worker processes and their
// positions are collected in game order, so the file depends only on the
// options other than --jobs. Under mpirun the games are spread over the
// ranks of the job instead (mpi_tasks.h), with the same file. One EPD line a
// position:
//
//   <placement> <side> <castling> <en passant> c9 "1-0";
//
// The games are played in batches (up to 1000 games, fewer for small runs).
// After every whole batch its positions are appended to OUT.part and the
// run's state is rewritten whole in OUT.state (state_file.h): the settings
// the games depend on, the games done, the length of OUT.part and the counts
// so far. An interrupt (Ctrl-C, a termination request) drops the batch under
// way, stops the workers and ends the run with one line on the error stream
// and status 130; the same command with --resume checks that OUT.state is of
// the same settings, cuts OUT.part back to the length it records and goes on
// with the next game. When every game is done OUT.part is renamed to FILE
// and OUT.state is removed: FILE is the same whether the run was interrupted
// or not, whatever --jobs. A run without --resume refuses to start over an
// OUT.state, so that an interrupted run is never lost by accident.
//
// Exit status: 0 when the file is written; 1 when a worker dies or a file
// cannot be written while running; 2 for a bad or missing option, an output
// file that cannot be made, an input file that cannot be read or used, or a
// --resume that does not fit the state; 130 when interrupted.
//
// For the tests, two variables of the environment: HALVORE_TEST_BATCH=N
// plays batches of N games, and HALVORE_TEST_INTERRUPT_AFTER=N acts as if
// interrupted once N batches of this run are kept (set_interrupt_requested).
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "board/board.h"
#include "board/engine.h"
#include "board/fen_check.h"
#include "command_line.h"
#include "eval/eval_params.h"
#include "mpi_tasks.h"
#include "params/param_file.h"
#include "platform/platform.h"
#include "platform/workers.h"
#include "progress.h"
#include "search/hash.h"
#include "state_file.h"
#include "tuning/report.h"
#include "tuning/selfplay.h"
#include "tuning/tuning.h"

namespace {
// The program works on the process's main engine.
Engine& engine = main_engine;
}  // namespace

namespace {

const char* const TOOL = "halvore-datagen";

const ToolUsage USAGE{
    TOOL,
    "usage: halvore-datagen [--games N] --out FILE [--nodes K | --depth D]\n"
    "                       [--openings FILE] [--eval FILE] [--jobs J] [--seed S] [--resume]\n"
    "  --games N        number of self-play games (default 100000)\n"
    "  --out FILE       the EPD file of labelled positions (required), written when every game is done;\n"
    "                   meanwhile the games done are kept in FILE.part, the run's state in FILE.state\n"
    "  --nodes K        node limit of every move's search (default 2500)\n"
    "  --depth D        fixed search depth instead of a node limit (1 to 99; default: none, the node limit)\n"
    "  --openings FILE  start positions, one FEN or EPD a line, used in turn\n"
    "                   (default: random plies from the initial position, kept when balanced)\n"
    "  --eval FILE      the parameter set both sides play with (default: the engine's own)\n"
    "  --jobs J         local worker processes (default: every core of the machine)\n"
    "  --seed S         seed of the games (default 1); the file depends on it, not on --jobs\n"
    "  --resume         go on from FILE.state and FILE.part, kept by an interrupted run of the same command\n"
    "                   (default: a new run, refused while FILE.state holds an unfinished one)\n"};
const std::vector<std::string> OPTION_NAMES = {"--games",    "--out",  "--nodes", "--depth",
                                               "--openings", "--eval", "--jobs",  "--seed"};
const std::vector<std::string> FLAG_NAMES = {"--resume"};

constexpr unsigned MAX_JOBS = 1024;
constexpr std::uint64_t DEFAULT_SEED = 1;
// Games a batch at most: an interrupt loses at most this many, and the state
// is written this often.
constexpr std::uint64_t MAX_BATCH = 1000;

struct Options {
  std::uint64_t games = 100000;
  std::string out;
  std::uint32_t nodes = 2500;
  std::uint32_t depth = 0;
  std::string openings;
  std::string eval;
  unsigned jobs = 0;  // 0: every core
  std::uint64_t seed = DEFAULT_SEED;
  bool resume = false;
};

// Takes the option words into `options`; on a problem returns its
// description.
std::optional<std::string> take_options(const std::vector<OptionWord>& words, Options& options) {
  constexpr auto U32_MAX = std::numeric_limits<std::uint32_t>::max();
  constexpr auto U64_MAX = std::numeric_limits<std::uint64_t>::max();
  std::set<std::string> given;
  for (const auto& [name, value] : words) {
    given.insert(name);
    const std::string bad = "bad value '" + value + "' for " + name;
    if (name == "--resume") {
      options.resume = true;
    } else if (name == "--games") {
      if (!parse_number<std::uint64_t>(value, 1, U64_MAX / 2, options.games))
        return bad + " (a whole number of at least 1)";
    } else if (name == "--out" || name == "--openings" || name == "--eval") {
      if (value.empty()) return "empty file name for " + name;
      (name == "--out" ? options.out : name == "--openings" ? options.openings : options.eval) = value;
    } else if (name == "--nodes") {
      if (!parse_number<std::uint32_t>(value, 1, U32_MAX, options.nodes))
        return bad + " (a whole number from 1 to 4294967295)";
    } else if (name == "--depth") {
      if (!parse_number<std::uint32_t>(value, 1, 99, options.depth)) return bad + " (a whole number from 1 to 99)";
    } else if (name == "--jobs") {
      if (!parse_number<unsigned>(value, 1, MAX_JOBS, options.jobs))
        return bad + " (a whole number from 1 to " + std::to_string(MAX_JOBS) + ")";
    } else {
      if (!parse_number<std::uint64_t>(value, 0, U64_MAX, options.seed))
        return bad + " (a whole number from 0 to 18446744073709551615)";
    }
  }
  if (!given.count("--out")) return "missing --out";
  if (given.count("--nodes") && given.count("--depth")) return "--nodes and --depth exclude each other";
  return std::nullopt;
}

// The start positions of an openings file, read as the tournament's guard
// reads its own (read_openings). False, after saying why, when the file
// cannot be read, holds a position that is not sound, or holds none.
bool read_openings_file(const std::string& file_name, std::vector<std::string>& openings) {
  std::string problem;
  if (read_openings(file_name, openings, problem)) return true;
  std::cerr << TOOL << ": ";
  if (problem == OPENINGS_UNREADABLE)
    std::cerr << "cannot read the openings file " << file_name << "\n";
  else if (problem == OPENINGS_EMPTY)
    std::cerr << "no position in the openings file " << file_name << "\n";
  else
    std::cerr << file_name << " " << problem << "\n";
  return false;
}

// A played game travels from a worker as its result word, a line break,
// then its EPD lines.
std::string pack_game(const SelfPlayGame& game) {
  return std::string(score_text(game.score)) + "\n" + game_lines(game);
}

struct Totals {
  std::uint64_t positions = 0;
  std::uint64_t white_wins = 0;
  std::uint64_t black_wins = 0;
  std::uint64_t draws = 0;
};

void count_game(const std::string& bytes, Totals& totals) {
  const std::size_t end = bytes.find('\n');
  const std::string result = bytes.substr(0, end);
  if (result == "1-0")
    ++totals.white_wins;
  else if (result == "0-1")
    ++totals.black_wins;
  else
    ++totals.draws;
  if (end != std::string::npos) totals.positions += std::count(bytes.begin() + end + 1, bytes.end(), '\n');
}

// What every game of the run needs.
struct Run {
  SelfPlaySettings settings;
  EvalParams params;
};

// The engine's tables, as every process that plays games has them.
bool prepare_engine() {
  setup_initial_position(engine);
  // A small table: a few thousand nodes a move need no more, and every
  // search clears it.
  if (resize_hash(engine, TOURNAMENT_HASH_EXPONENT)) return true;
  std::cerr << TOOL << ": cannot allocate the transposition table\n";
  return false;
}

// The settings and the parameter set from the options; false, after saying
// why, when an input file cannot be used.
bool load_run(const Options& options, Run& run) {
  run.settings.nodes = options.nodes;
  run.settings.depth = options.depth;
  run.settings.seed = options.seed;
  if (!options.openings.empty() && !read_openings_file(options.openings, run.settings.openings)) return false;
  set_default_params(run.params);
  if (!options.eval.empty()) {
    std::ostringstream problems;
    if (!read_param_file(run.params, options.eval, problems)) {
      std::cerr << TOOL << ": cannot use the parameter file " << options.eval << "\n" << problems.str();
      return false;
    }
    warn_about_parameter_file(TOOL, options.eval);
  }
  return true;
}

// A run as the other ranks of an MPI job receive it: a line with the node
// limit, the depth, the seed and the number of openings, the openings one a
// line, then the parameter set as raw bytes (the ranks run on machines of
// one architecture).
std::string pack_run(const Run& run) {
  std::string bytes = std::to_string(run.settings.nodes) + " " + std::to_string(run.settings.depth) + " " +
                      std::to_string(run.settings.seed) + " " + std::to_string(run.settings.openings.size()) + "\n";
  for (const std::string& opening : run.settings.openings) bytes += opening + "\n";
  bytes.append(reinterpret_cast<const char*>(&run.params), sizeof run.params);
  return bytes;
}

bool unpack_run(const std::string& bytes, Run& run) {
  if (bytes.size() < sizeof run.params) return false;
  std::istringstream in(bytes.substr(0, bytes.size() - sizeof run.params));
  std::size_t openings = 0;
  if (!(in >> run.settings.nodes >> run.settings.depth >> run.settings.seed >> openings)) return false;
  in.ignore(1);
  run.settings.openings.resize(openings);
  for (std::string& opening : run.settings.openings)
    if (!std::getline(in, opening)) return false;
  std::memcpy(static_cast<void*>(&run.params), bytes.data() + bytes.size() - sizeof run.params, sizeof run.params);
  return true;
}

// The state of a run as OUT.state keeps it: what the games depend on, and
// how far the run has come.
struct RunState {
  // The settings: a resumed run must have the same.
  std::uint64_t games = 0;
  std::uint32_t nodes = 0;
  std::uint32_t depth = 0;
  std::uint64_t seed = 0;
  std::string openings;  // the checksum of the openings, "none" for generated ones
  std::string eval;      // the checksum of the parameter set
  // The progress: the games done, the bytes of OUT.part that hold their
  // positions, and their counts.
  std::uint64_t done = 0;
  std::uint64_t part_bytes = 0;
  Totals totals;
};

const char* const STATE_HEADER = "halvore-datagen state 1";

RunState new_state(const Options& options, const Run& run) {
  RunState state;
  state.games = options.games;
  state.nodes = run.settings.nodes;
  state.depth = run.settings.depth;
  state.seed = run.settings.seed;
  if (run.settings.openings.empty()) {
    state.openings = "none";
  } else {
    std::uint64_t hash = CHECKSUM_START;
    for (const std::string& opening : run.settings.openings) hash = checksum_text(opening + "\n", hash);
    state.openings = checksum_word(hash);
  }
  state.eval = checksum_word(params_checksum(run.params));
  return state;
}

std::string state_text(const RunState& state) {
  StateWriter out(STATE_HEADER);
  out.put_number("games", state.games);
  out.put_number("nodes", state.nodes);
  out.put_number("depth", state.depth);
  out.put_number("seed", state.seed);
  out.put("openings", state.openings);
  out.put("eval", state.eval);
  out.put_number("done", state.done);
  out.put_number("part_bytes", state.part_bytes);
  out.put_number("positions", state.totals.positions);
  out.put_number("white_wins", state.totals.white_wins);
  out.put_number("black_wins", state.totals.black_wins);
  out.put_number("draws", state.totals.draws);
  return out.text();
}

// The state in a state file's text; none after saying why (`problem`).
std::optional<RunState> read_state(const std::string& text, std::string& problem) {
  StateReader in;
  if (!in.parse(text, STATE_HEADER)) {
    problem = "it is not a state file of halvore-datagen";
    return std::nullopt;
  }
  RunState state;
  if (!(in.get_number("games", state.games) && in.get_number("nodes", state.nodes) &&
        in.get_number("depth", state.depth) && in.get_number("seed", state.seed) &&
        in.get_text("openings", state.openings) && in.get_text("eval", state.eval) &&
        in.get_number("done", state.done) && in.get_number("part_bytes", state.part_bytes) &&
        in.get_number("positions", state.totals.positions) && in.get_number("white_wins", state.totals.white_wins) &&
        in.get_number("black_wins", state.totals.black_wins) && in.get_number("draws", state.totals.draws))) {
    problem = "its item '" + in.problem() + "' is missing or unreadable";
    return std::nullopt;
  }
  if (state.done > state.games) {
    problem = "it records more games done than asked for";
    return std::nullopt;
  }
  return state;
}

// How the settings of a run differ from those of the state's run, one
// description a difference.
std::vector<std::string> state_differences(const RunState& saved, const RunState& now) {
  std::vector<std::string> differences;
  note_setting_difference(differences, "--games", saved.games, now.games);
  note_setting_difference(differences, "--nodes", saved.nodes, now.nodes);
  note_setting_difference(differences, "--depth", saved.depth, now.depth);
  note_setting_difference(differences, "--seed", saved.seed, now.seed);
  if (saved.openings != now.openings)
    differences.push_back(saved.openings == "none" ? "--openings is given, the state's run generated its openings"
                          : now.openings == "none" ? "--openings is not given, the state's run had an openings file"
                                                   : "the openings are not those of the state's run");
  if (saved.eval != now.eval) differences.push_back("the parameter set is not the one the state's run played with");
  return differences;
}

// The games a batch: at most MAX_BATCH, about a tenth of the run for small
// runs, and enough to keep every worker busy.
std::uint64_t batch_games(const Options& options, unsigned workers) {
  if (const char* text = std::getenv("HALVORE_TEST_BATCH")) {
    std::uint64_t games = 0;
    if (parse_number<std::uint64_t>(text, 1, MAX_BATCH, games)) return games;
  }
  return std::min<std::uint64_t>(MAX_BATCH, std::max<std::uint64_t>((options.games + 9) / 10, 4ull * workers));
}

// Rank 0's work, or the whole work outside an MPI job: plays the games in
// batches, keeping every whole batch in OUT.part and the state in OUT.state,
// and puts the file in place when every game is done. Under MPI every batch
// is announced to the other ranks by its first game and its count.
int play_and_write(const Options& options, const Run& run, RunState state, int ranks) {
  const auto started = std::chrono::steady_clock::now();
  const std::string part = options.out + ".part", state_file = options.out + ".state";
  const unsigned jobs = options.jobs ? options.jobs : available_cores();
  const std::uint64_t batch = batch_games(options, ranks > 1 ? static_cast<unsigned>(ranks - 1) : jobs);
  std::uint64_t interrupt_after = 0;  // for the tests: batches of this run, 0: none
  if (const char* text = std::getenv("HALVORE_TEST_INTERRUPT_AFTER"))
    parse_number<std::uint64_t>(text, 1, UINT64_MAX, interrupt_after);

  ProgressLine progress(TOOL, "games");
  progress.begin(state.games, state.done);
  const auto kept_line = [&] {
    return std::to_string(state.done) + " of " + std::to_string(state.games) + " games kept in " + part;
  };
  const auto resume_hint = [&] { return "the same command with --resume goes on from there"; };
  for (std::uint64_t batches = 1; state.done < state.games; ++batches) {
    const std::uint64_t first = state.done;
    const std::uint64_t count = std::min(batch, state.games - first);
    std::string text;
    Totals totals = state.totals;
    const TaskCollector collect = [&](std::uint64_t task, const std::string& bytes) {
      count_game(bytes, totals);
      const std::size_t end = bytes.find('\n');
      if (end != std::string::npos) text.append(bytes, end + 1, std::string::npos);
      progress.show(first + task + 1, std::to_string(totals.positions) + " positions");
    };
    bool finished = !interrupt_requested();
    std::string failure = INTERRUPTED_TASKS;
    if (finished && ranks > 1) {
      std::string announce = std::to_string(first) + " " + std::to_string(count);
      share_bytes(announce);
      deal_tasks(count, collect);
    } else if (finished) {
      finished = run_tasks(
          count, jobs,
          [&](std::uint64_t task) {
            return pack_game(play_selfplay_game(engine, run.settings, run.params, first + task));
          },
          collect, failure);
    }
    if (!finished) {
      progress.clear();
      const bool interrupted = failure == INTERRUPTED_TASKS;
      std::cerr << TOOL << ": " << (interrupted ? "interrupted" : failure);
      if (state.done == 0) {
        // Nothing to go on from: no file is left behind.
        std::remove(part.c_str());
        std::remove(state_file.c_str());
        std::cerr << (interrupted ? " before the first batch of games was done" : "") << "; nothing is kept\n";
      } else {
        std::cerr << (interrupted ? ": " : "; ") << kept_line() << "; " << resume_hint() << "\n";
      }
      return interrupted ? EXIT_INTERRUPTED : EXIT_RUN_FAILED;
    }

    // The batch is kept: its positions first, then the state that counts them.
    bool appended = false;
    {
      std::ofstream out(part, std::ios::binary | std::ios::app);
      if (out.is_open()) {
        out << text;
        out.close();
        appended = !out.fail();
      }
    }
    RunState next = state;
    next.done = first + count;
    next.part_bytes += text.size();
    next.totals = totals;
    if (!appended || !replace_file_text(state_file, state_text(next))) {
      progress.clear();
      std::cerr << TOOL << ": cannot write " << (appended ? state_file : part) << "; " << kept_line() << "\n";
      return EXIT_RUN_FAILED;
    }
    state = next;
    if (batches == interrupt_after) set_interrupt_requested(true);
  }
  progress.clear();

  if (!replace_file(part, options.out)) {
    std::cerr << TOOL << ": cannot put the file in place as " << options.out << "; " << kept_line() << "\n";
    return EXIT_RUN_FAILED;
  }
  std::remove(state_file.c_str());
  const Totals& totals = state.totals;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << state.games << " games (" << totals.white_wins << " won by White, " << totals.black_wins << " by Black, "
            << totals.draws << " drawn), " << totals.positions << " positions written to " << options.out << " in "
            << seconds << " s" << std::endl;
  return EXIT_DONE;
}

// Before any game: the output can be written, and the state to start from
// (a new one, or the one --resume goes on from, with OUT.part cut back to
// the length it records). Exit status 2 after saying why when not.
std::optional<int> prepare_files(const Options& options, const Run& run, RunState& state) {
  if (const std::optional<std::string> problem = output_problem(options.out)) {
    std::cerr << TOOL << ": " << *problem << "\n";
    return EXIT_USAGE;
  }
  const std::string part = options.out + ".part", state_file = options.out + ".state";
  state = new_state(options, run);
  if (!options.resume) {
    if (std::filesystem::exists(state_file)) {
      std::cerr << TOOL << ": " << state_file
                << " holds the state of an unfinished run: add --resume to go on from it, or remove it (and " << part
                << ") to start again\n";
      return EXIT_USAGE;
    }
    std::ofstream fresh(part, std::ios::binary | std::ios::trunc);
    if (!fresh.is_open()) {
      std::cerr << TOOL << ": cannot write " << part << "\n";
      return EXIT_USAGE;
    }
    return std::nullopt;
  }
  const std::optional<std::string> text = read_whole_file(state_file);
  if (!text) {
    std::cerr << TOOL << ": --resume: there is no " << state_file
              << " to go on from (a run that is interrupted keeps its state there)\n";
    return EXIT_USAGE;
  }
  std::string problem;
  const std::optional<RunState> saved = read_state(*text, problem);
  if (!saved) {
    std::cerr << TOOL << ": --resume: " << state_file << " cannot be used: " << problem << "\n";
    return EXIT_USAGE;
  }
  if (const std::vector<std::string> differences = state_differences(*saved, state); !differences.empty()) {
    for (const std::string& difference : differences) std::cerr << TOOL << ": --resume: " << difference << "\n";
    std::cerr << TOOL << ": --resume: " << state_file << " is not the state of this command's run\n";
    return EXIT_USAGE;
  }
  // Positions after the recorded length are those of a batch whose state
  // was never written: they go, and the batch is played again.
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(part, error);
  if (error || size < saved->part_bytes) {
    std::cerr << TOOL << ": --resume: " << part << " is "
              << (error ? "missing" : "shorter than " + state_file + " records") << "\n";
    return EXIT_USAGE;
  }
  std::filesystem::resize_file(part, saved->part_bytes, error);
  if (error) {
    std::cerr << TOOL << ": --resume: cannot cut " << part << " back to the games kept\n";
    return EXIT_USAGE;
  }
  state = *saved;
  std::cerr << TOOL << ": going on from " << state_file << ": " << state.done << " of " << state.games
            << " games are done\n";
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const int ranks = start_task_ranks(&argc, &argv);
  if (task_rank() != 0) {
    // Another rank of an MPI job: plays the games rank 0 deals, batch by
    // batch, if there is a run at all.
    std::string shared;
    share_bytes(shared);
    Run run;
    if (!shared.empty()) {
      if (!prepare_engine() || !unpack_run(shared, run)) std::abort();  // mpirun ends the job
      for (;;) {
        std::string announce;
        share_bytes(announce);
        if (announce.empty()) break;
        std::uint64_t first = 0;
        std::istringstream(announce) >> first;
        serve_tasks([&run, first](std::uint64_t task) {
          return pack_game(play_selfplay_game(engine, run.settings, run.params, first + task));
        });
      }
    }
    finish_task_ranks();
    return 0;
  }

  Options options;
  int status = 0;
  Run run;
  RunState state;
  if (const std::optional<int> done =
          read_command_line(argc, argv, USAGE, OPTION_NAMES, options, take_options, FLAG_NAMES)) {
    status = *done;
  } else if (!prepare_engine()) {
    status = EXIT_RUN_FAILED;
  } else if (!load_run(options, run)) {
    status = EXIT_USAGE;
  } else if (const std::optional<int> refused = prepare_files(options, run, state)) {
    status = *refused;
  } else {
    catch_interrupts();
    std::string shared = pack_run(run);
    share_bytes(shared);
    status = play_and_write(options, run, state, ranks);
    // No further batch: the other ranks are told so.
    std::string nothing;
    share_bytes(nothing);
    finish_task_ranks();
    return status;
  }
  // No run: the other ranks are told so.
  std::string nothing;
  share_bytes(nothing);
  finish_task_ranks();
  return status;
}
