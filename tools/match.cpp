// match.cpp: halvore-match plays one parameter set against another in the
// guard's real games and reports the Elo difference, the way a tuned set is
// checked before it is kept.
//
//   halvore-match --first FILE --second FILE [--games N] [--nodes K]
//                 [--openings FILE] [--jobs J]
//
// Opening k of the file (in file order, cycling) is played twice, the first
// set moving first in the first of the two games; every move is a search of
// K nodes from fresh tables, so the result depends only on the two sets, the
// openings, N and K, never on --jobs or the machine. Games end by the rules
// or by the guard's adjudication (tuning.h). One line tells the result from
// the first set's side:
//
//   first vs second: +65.9 ± 64.4 Elo (W 25, D 26, L 13 of 64), 95 % interval +1.5 .. +133.0
//
// Exit status: 0 after the match; 1 when a worker dies; 2 for a bad or
// missing option or an unreadable file, with the reason on the error stream.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/engine.h"
#include "command_line.h"
#include "eval/eval_params.h"
#include "params/param_file.h"
#include "tuning/tuning.h"

namespace {
// The program works on the process's main engine.
Engine& engine = main_engine;
}  // namespace

namespace {

const ToolUsage USAGE{
    "halvore-match",
    "usage: halvore-match --first FILE --second FILE [--games N] [--nodes K] [--openings FILE] [--jobs J]\n"
    "  --first FILE     the parameter set whose result is reported\n"
    "  --second FILE    its opponent\n"
    "  --games N        an even number of games (default: each opening of the file twice)\n"
    "  --nodes K        nodes per move (default 2000)\n"
    "  --openings FILE  start positions, one FEN or EPD a line (default autotuning/openings.fen)\n"
    "  --jobs J         local worker processes (default: every core of the machine)\n"};
const std::vector<std::string> OPTION_NAMES = {"--first", "--second", "--games", "--nodes", "--openings", "--jobs"};

constexpr unsigned MAX_JOBS = 1024;
constexpr std::uint32_t MAX_MATCH_GAMES = 1000000;

struct Options {
  std::string first, second, openings = DEFAULT_OPENINGS_FILE;
  std::uint32_t games = 0;  // 0: twice the openings
  std::uint32_t nodes = 2000;
  unsigned jobs = 0;  // 0: every core
};

std::optional<std::string> take_options(const std::vector<OptionWord>& words, Options& options) {
  for (const auto& [name, value] : words) {
    const std::string bad = "bad value '" + value + "' for " + name;
    if (name == "--first" || name == "--second" || name == "--openings") {
      if (value.empty()) return "empty file name for " + name;
      (name == "--first" ? options.first : name == "--second" ? options.second : options.openings) = value;
    } else if (name == "--games") {
      if (!parse_number<std::uint32_t>(value, 2, MAX_MATCH_GAMES, options.games) || options.games % 2 != 0)
        return bad + " (an even number from 2 to " + std::to_string(MAX_MATCH_GAMES) + ")";
    } else if (name == "--nodes") {
      if (!parse_number<std::uint32_t>(value, 1, UINT32_MAX, options.nodes))
        return bad + " (a whole number from 1 to 4294967295)";
    } else {
      if (!parse_number<unsigned>(value, 1, MAX_JOBS, options.jobs))
        return bad + " (a whole number from 1 to " + std::to_string(MAX_JOBS) + ")";
    }
  }
  // Empty names are refused above, so an empty one was not given.
  if (options.first.empty()) return "missing --first";
  if (options.second.empty()) return "missing --second";
  return std::nullopt;
}

bool read_set(const std::string& file_name, EvalParams& params) {
  std::ostringstream problems;
  if (read_param_file(params, file_name, problems)) return true;
  std::cerr << "halvore-match: cannot read the parameter set " << file_name << "\n" << problems.str() << std::flush;
  return false;
}

int run(const Options& options) {
  setup_initial_position(engine);
  EvalParams first, second;
  if (!read_set(options.first, first) || !read_set(options.second, second)) return 2;
  std::vector<std::string> openings;
  if (std::string problem; !read_openings(options.openings, openings, problem)) {
    std::cerr << "halvore-match: " << options.openings << ": " << problem << "\n";
    return 2;
  }

  Round round;
  round.sets = {&first, &second};
  round.node_limit = options.nodes;
  const std::uint64_t pairs = options.games ? options.games / 2 : openings.size();
  for (std::uint64_t k = 0; k < pairs; ++k) round.openings.push_back(openings[k % openings.size()]);

  MatchScore score;
  std::string failure;
  const RoundPlayer player = local_round_player(engine, options.jobs ? options.jobs : available_cores());
  if (!player(
          round, [&score](std::uint64_t game, const GameRecord& record) { score.add(game, record.result); }, failure)) {
    std::cerr << "halvore-match: the games could not be finished (" << failure << ")\n";
    return 1;
  }
  const EloEstimate elo = estimate_elo(score);
  char interval[64];
  std::snprintf(interval, sizeof interval, "%+.1f .. %+.1f", elo.lower, elo.upper);
  std::cout << "first vs second: " << match_text(score) << ", 95 % interval " << interval << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const std::optional<int> done = read_command_line(argc, argv, USAGE, OPTION_NAMES, options, take_options))
    return *done;
  return run(options);
}
