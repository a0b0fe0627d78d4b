// datagen.cpp: self-play games that label positions with their results, for
// fitting the evaluation.
//
//   halvore-datagen --games N --out FILE [--nodes K | --depth D]
//                   [--openings FILE] [--eval FILE] [--jobs J] [--seed S]
//
// Game g is played from its opening (generated from the game's own
// generator, or line g of the openings file, cycling) with both sides
// searching under one parameter set; up to ten of its quiet positions are
// kept with its result. The games run on local worker processes and their
// positions are collected in game order, so the file depends only on the
// options other than --jobs. Under mpirun the games are spread over the
// ranks of the job instead (mpi_tasks.h), with the same file. It is written
// whole, under a temporary name first, when every game is done: one EPD line
// a position,
//
//   <placement> <side> <castling> <en passant> c9 "1-0";
//
// Exit status: 0 when the file is written; 1 when an input file cannot be
// read, a worker dies or the file cannot be written; 2 for a bad or missing
// option, with the reason and the usage on the error stream.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "search/hash.h"
#include "tuning/selfplay.h"
#include "tuning/tuning.h"

namespace {
// The program works on the process's main engine.
Engine& engine = main_engine;
}  // namespace

namespace {

const ToolUsage USAGE{"halvore-datagen",
                      "usage: halvore-datagen --games N --out FILE [--nodes K | --depth D]\n"
                      "                       [--openings FILE] [--eval FILE] [--jobs J] [--seed S]\n"
                      "  --games N        number of self-play games\n"
                      "  --out FILE       the EPD file of labelled positions (written when every game is done)\n"
                      "  --nodes K        node limit of every move's search (default 5000)\n"
                      "  --depth D        fixed search depth instead of a node limit (1 to 99)\n"
                      "  --openings FILE  start positions, one FEN or EPD a line, used in turn\n"
                      "                   (default: random plies from the initial position, kept when balanced)\n"
                      "  --eval FILE      the parameter set both sides play with (default: the engine's own)\n"
                      "  --jobs J         local worker processes (default: every core of the machine)\n"
                      "  --seed S         seed of the games (default 1); the file depends on it, not on --jobs\n"};
const std::vector<std::string> OPTION_NAMES = {"--games",    "--out",  "--nodes", "--depth",
                                               "--openings", "--eval", "--jobs",  "--seed"};

constexpr unsigned MAX_JOBS = 1024;
constexpr std::uint64_t DEFAULT_SEED = 1;

struct Options {
  std::uint64_t games = 0;
  std::string out;
  std::uint32_t nodes = 5000;
  std::uint32_t depth = 0;
  std::string openings;
  std::string eval;
  unsigned jobs = 0;  // 0: every core
  std::uint64_t seed = DEFAULT_SEED;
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
    if (name == "--games") {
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
  if (!given.count("--games")) return "missing --games";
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
  std::cerr << "halvore-datagen: ";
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
  std::cerr << "halvore-datagen: cannot allocate the transposition table\n";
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
      std::cerr << "halvore-datagen: cannot use the parameter file " << options.eval << "\n" << problems.str();
      return false;
    }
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

// Rank 0's work, or the whole work outside an MPI job: plays the games and
// writes the file.
int play_and_write(const Options& options, const Run& run, int ranks) {
  const SelfPlaySettings& settings = run.settings;
  const EvalParams& params = run.params;
  const auto started = std::chrono::steady_clock::now();
  const std::string temporary = options.out + ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::cerr << "halvore-datagen: cannot write " << temporary << "\n";
    return 1;
  }
  Totals totals;
  std::string failure;
  const TaskCollector collect = [&](std::uint64_t, const std::string& bytes) {
    count_game(bytes, totals);
    const std::size_t end = bytes.find('\n');
    if (end != std::string::npos) out << bytes.substr(end + 1);
  };
  bool finished = true;
  if (ranks > 1) {
    deal_tasks(options.games, collect);
  } else {
    const unsigned jobs = options.jobs ? options.jobs : available_cores();
    finished = run_tasks(
        options.games, jobs,
        [&](std::uint64_t game) { return pack_game(play_selfplay_game(engine, settings, params, game)); }, collect,
        failure);
  }
  out.close();
  if (!finished || !out) {
    std::remove(temporary.c_str());
    std::cerr << "halvore-datagen: " << (finished ? "cannot write " + temporary : failure) << "\n";
    return 1;
  }
  if (!replace_file(temporary, options.out)) {
    std::remove(temporary.c_str());
    std::cerr << "halvore-datagen: cannot put the file in place as " << options.out << "\n";
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << options.games << " games (" << totals.white_wins << " won by White, " << totals.black_wins
            << " by Black, " << totals.draws << " drawn), " << totals.positions << " positions written to "
            << options.out << " in " << seconds << " s" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int ranks = start_task_ranks(&argc, &argv);
  if (task_rank() != 0) {
    // Another rank of an MPI job: plays the games rank 0 deals, if there is
    // a run at all.
    std::string shared;
    share_bytes(shared);
    Run run;
    if (!shared.empty()) {
      if (!prepare_engine() || !unpack_run(shared, run)) std::abort();  // mpirun ends the job
      serve_tasks(
          [&run](std::uint64_t game) { return pack_game(play_selfplay_game(engine, run.settings, run.params, game)); });
    }
    finish_task_ranks();
    return 0;
  }

  Options options;
  int status = 0;
  Run run;
  if (const std::optional<int> done = read_command_line(argc, argv, USAGE, OPTION_NAMES, options, take_options)) {
    status = *done;
  } else if (!prepare_engine() || !load_run(options, run)) {
    status = 1;
  } else {
    std::string shared = pack_run(run);
    share_bytes(shared);
    status = play_and_write(options, run, ranks);
    finish_task_ranks();
    return status;
  }
  // No run: the other ranks are told so.
  std::string nothing;
  share_bytes(nothing);
  finish_task_ranks();
  return status;
}
