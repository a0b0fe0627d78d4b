// wdl_fit_main.cpp: halvore-wdl-fit fits the constants of the win/draw/loss
// model (search/wdl.h, the UCI_ShowWDL option) to positions with their
// games' results, as halvore-datagen writes them.
//
//   halvore-wdl-fit --data FILE [--eval FILE] [--depth D] [--jobs J]
//
// Every position is scored by the engine with the parameter set (its
// evaluation and its search settings): a search to the fixed depth D from a
// new game (empty tables), or for D = 0 the quiescence search alone. The
// score is the side to move's, and so is the result the fit sees. Positions
// scored as certain (at or beyond WDL_CERTAIN_SCORE: mates) are left out;
// the engine reports those as certain anyway. Every tenth block of 100
// positions in a row is held out (wdl_held_out); the rest are fitted by
// maximum likelihood (wdl_fit.h). The report on standard output: the
// counts, the log-loss of the fit on the fitted and on the held-out
// positions against constant shares, predicted against observed shares by
// score bucket on the held-out positions, and last the constants in the
// form wdl.cpp keeps them. The scores, and so the whole report, do not
// depend on --jobs.
//
// Exit status: 0 when the report is written; 2 for a bad or missing option,
// an unreadable data file or parameter file, refused data lines (up to 20 of
// them on the error stream, each with its line number and the reason), or
// too few positions to fit.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/engine.h"
#include "board/fen.h"
#include "command_line.h"
#include "fit/fit.h"
#include "moves/make_move.h"
#include "params/param_file.h"
#include "progress.h"
#include "search/iterate.h"
#include "search/wdl.h"
#include "wdl_fit/wdl_fit.h"

namespace {

const char* const TOOL = "halvore-wdl-fit";
const char* const DEFAULT_EVAL = "autotuning/tuned.txt";
const char* const BUILT_IN = "built-in";

const ToolUsage USAGE{
    TOOL,
    "usage: halvore-wdl-fit --data FILE [--eval FILE] [--depth D] [--jobs J]\n"
    "  --data FILE   positions with results (required): EPD lines with a c9 operation \"1-0\", \"0-1\" or\n"
    "                \"1/2-1/2\", or a FEN followed by [1.0], [0.5] or [0.0] (as halvore-fit reads them)\n"
    "  --eval FILE   the parameter set that scores the positions (default autotuning/tuned.txt, the\n"
    "                profile; built-in: the engine's own set)\n"
    "  --depth D     the depth of every position's search (0 to 20, default 4; 0: the quiescence search)\n"
    "  --jobs J      threads scoring the positions and summing the fit (1 to 256, default 1)\n"};
const std::vector<std::string> OPTION_NAMES = {"--data", "--eval", "--depth", "--jobs"};

constexpr int DEFAULT_DEPTH = 4;
// A small table for every scoring engine: every position's search starts on
// an empty one.
constexpr int SCORING_HASH_EXPONENT = 16;
// Positions a chunk of the scoring.
constexpr std::size_t SCORING_CHUNK = 256;
// The fewest fitted positions the fit takes.
constexpr std::size_t MIN_FITTED = 20;

struct Options {
  std::string data;
  std::string eval = DEFAULT_EVAL;
  int depth = DEFAULT_DEPTH;
  int jobs = 1;
};

std::optional<std::string> take_options(const std::vector<OptionWord>& words, Options& options) {
  std::set<std::string> given;
  for (const auto& [name, value] : words) {
    given.insert(name);
    const std::string bad = "bad value '" + value + "' for " + name;
    if (name == "--data" || name == "--eval") {
      if (value.empty()) return "empty file name for " + name;
      (name == "--data" ? options.data : options.eval) = value;
    } else if (name == "--depth") {
      if (!parse_number<int>(value, 0, 20, options.depth)) return bad + " (a whole number from 0 to 20)";
    } else {
      if (!parse_number<int>(value, 1, 256, options.jobs)) return bad + " (a whole number from 1 to 256)";
    }
  }
  if (!given.count("--data")) return "missing --data";
  return std::nullopt;
}

// A data line taken: its position (the four FEN fields) and the game's
// result for White (1, 0.5, 0).
struct DataPosition {
  std::string fen;
  double result = 0.5;
};

constexpr std::uint64_t MAX_LISTED = 20;

// The data file read; exit status 2 after saying why when it cannot be read
// or holds refused lines.
std::optional<int> read_data(const std::string& file_name, std::vector<DataPosition>& positions) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in) {
    std::cerr << TOOL << ": cannot open " << file_name << "\n";
    return EXIT_USAGE;
  }
  std::uint64_t bad = 0;
  std::string line;
  for (std::uint64_t number = 1; std::getline(in, line); ++number) {
    const DataLine parsed = parse_data_line(line);
    if (!parsed.error.empty()) {
      if (++bad <= MAX_LISTED) std::cerr << TOOL << ": " << file_name << ":" << number << ": " << parsed.error << "\n";
      continue;
    }
    if (!parsed.position) continue;
    std::istringstream words(line);
    std::string fen, word;
    for (int field = 0; field < 4 && words >> word; ++field) fen += (field ? " " : "") + word;
    positions.push_back(DataPosition{fen, parsed.position->result});
  }
  if (in.bad()) {
    std::cerr << TOOL << ": cannot read " << file_name << "\n";
    return EXIT_USAGE;
  }
  if (bad > MAX_LISTED) std::cerr << TOOL << ": ... and " << bad - MAX_LISTED << " more bad lines\n";
  if (bad > 0) return EXIT_USAGE;
  return std::nullopt;
}

// A scoring thread's engine, on a table of its own.
struct ScoringEngine {
  HashTable table;
  Engine engine{table, SCORING_HASH_EXPONENT};
};

// The side to move's score of the engine's board position.
std::int32_t score_position(Engine& engine, int depth) {
  new_game(engine);
  engine.game_keys.clear();
  if (depth > 0) return iterative_deepening(engine, false, static_cast<std::uint32_t>(depth), 0);
  return board_quiescence_score(engine);  // the quiescence search alone
}

// The samples of the positions, in file order: every position's score and
// material, and the result for the side to move; `kept` is false for the
// positions scored at or beyond WDL_CERTAIN_SCORE, which the fit leaves out.
struct Scored {
  std::vector<WdlSample> samples;
  std::vector<bool> kept;
};
Scored score_positions(const std::vector<DataPosition>& positions, const EvalParams& params, const Options& options) {
  Scored scored;
  scored.samples.resize(positions.size());
  std::vector<char> kept(positions.size(), 0);
  const std::size_t chunks = (positions.size() + SCORING_CHUNK - 1) / SCORING_CHUNK;
  const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(options.jobs, chunks));
  std::vector<std::unique_ptr<ScoringEngine>> engines;
  for (std::size_t w = 0; w < workers; ++w) {
    engines.push_back(std::make_unique<ScoringEngine>());
    engines.back()->engine.params = params;
  }
  std::atomic<std::size_t> done{0};
  ProgressLine progress(std::string(TOOL) + ": scoring", "positions");
  progress.begin(positions.size());
  run_chunks(static_cast<int>(workers), chunks, [&](int w, std::size_t c) {
    Engine& engine = engines[static_cast<std::size_t>(w)]->engine;
    std::ostringstream quiet;
    const std::size_t end = std::min(positions.size(), (c + 1) * SCORING_CHUNK);
    for (std::size_t i = c * SCORING_CHUNK; i < end; ++i) {
      read_fen(engine, positions[i].fen + " 0 1", quiet);
      quiet.str("");
      const std::int32_t score = score_position(engine, options.depth);
      double result = positions[i].result;
      if (engine.board.side_to_move == BLACK) result = 1 - result;
      WdlSample& sample = scored.samples[i];
      sample.score = score;
      sample.material = wdl_material(engine.board);
      sample.outcome = result > 0.75 ? WdlOutcome::win : result < 0.25 ? WdlOutcome::loss : WdlOutcome::draw;
      kept[i] = score < WDL_CERTAIN_SCORE && score > -WDL_CERTAIN_SCORE;
    }
    const std::size_t now = done += end - c * SCORING_CHUNK;
    if (w == 0) progress.show(now);
  });
  progress.clear();
  scored.kept.assign(kept.begin(), kept.end());
  return scored;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string percent(const WdlShareCounts& s) {
  char text[64];
  std::snprintf(text, sizeof text, "%5.1f %5.1f %5.1f", 100 * s.win, 100 * s.draw, 100 * s.loss);
  return text;
}

std::string bound_text(double value) {
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return std::to_string(static_cast<long long>(value));
}

int run(const Options& options) {
  EvalParams params;
  set_default_params(params);
  if (options.eval != BUILT_IN) {
    std::ostringstream problems;
    if (!read_param_file(params, options.eval, problems)) {
      std::cerr << TOOL << ": cannot use the parameter file " << options.eval << "\n" << problems.str();
      return EXIT_USAGE;
    }
    warn_about_parameter_file(TOOL, options.eval);
  }
  std::vector<DataPosition> positions;
  if (const std::optional<int> status = read_data(options.data, positions)) return *status;

  const Scored scored = score_positions(positions, params, options);
  std::vector<WdlSample> fitted, held_out;
  std::size_t certain = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (!scored.kept[i])
      ++certain;
    else
      (wdl_held_out(i) ? held_out : fitted).push_back(scored.samples[i]);
  }
  std::cout << "positions " << positions.size() << ": " << fitted.size() << " fitted, " << held_out.size()
            << " held out, " << certain << " left out (scored as certain)\n";
  std::cout << "scores: "
            << (options.depth > 0 ? "search to depth " + std::to_string(options.depth) : "quiescence search")
            << " with " << (options.eval == BUILT_IN ? "the built-in set" : options.eval) << "\n";
  if (fitted.size() < MIN_FITTED) {
    std::cerr << TOOL << ": too few positions to fit (" << fitted.size() << " fitted, at least " << MIN_FITTED
              << " wanted)\n";
    return EXIT_USAGE;
  }
  const WdlFitResult fit = fit_wdl_model(fitted, options.jobs);
  const WdlShareCounts shares = wdl_observed_shares(fitted);
  std::cout << "fit: " << fit.iterations << " iterations\n";
  std::cout << "log-loss fitted: model " << fixed(fit.loss, 4) << ", constant shares "
            << fixed(wdl_constant_log_loss(shares, fitted), 4) << " (win " << fixed(100 * shares.win, 1) << " %, draw "
            << fixed(100 * shares.draw, 1) << " %, loss " << fixed(100 * shares.loss, 1) << " %)\n";
  if (held_out.empty()) {
    std::cout << "log-loss held out: none held out\n";
  } else {
    std::cout << "log-loss held out: model " << fixed(wdl_log_loss(fit.model, held_out, options.jobs), 4)
              << ", constant shares " << fixed(wdl_constant_log_loss(shares, held_out), 4) << "\n";
    std::cout << "held out by score (side to move), per cent:\n";
    std::cout << "  scores            count   predicted W  D  L     observed W  D  L\n";
    for (const WdlBucket& b : wdl_buckets(fit.model, held_out)) {
      char line[160];
      std::snprintf(line, sizeof line, "  %-16s %6zu   %s   %s\n",
                    ("[" + bound_text(b.low) + ", " + bound_text(b.high) + ")").c_str(), b.count,
                    percent(b.predicted).c_str(), percent(b.observed).c_str());
      std::cout << line;
    }
  }
  std::cout << wdl_model_text(fit.model) << "\n" << std::flush;
  return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  Options options;
  if (const std::optional<int> done = read_command_line(argc, argv, USAGE, OPTION_NAMES, options, take_options))
    return *done;
  return run(options);
}
