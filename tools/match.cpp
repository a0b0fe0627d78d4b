// match.cpp: halvore-match plays one parameter set against another and
// reports the Elo difference, the way a tuned set is checked before it is
// kept.
//
//   halvore-match --first FILE --second FILE [--games N] [--nodes K | --tc BASE+INC]
//                 [--openings FILE] [--seed S] [--sprt ELO0 ELO1 [--alpha A] [--beta B]] [--jobs J]
//                 [--pgn FILE]
//
// The games are played in pairs, one pair an opening: the first set moves
// first in the first game of the pair, the second set in the other. Pair k
// starts from line k of the openings file; past its last line, from a new
// position made from the file's lines with the seed (MatchOpenings in
// tuning/match_games.h: a few random plies, kept when balanced and never
// seen before), so that no two pairs play the same games. Games end by the
// rules of chess or by the guard's adjudication (tuning.h).
//
// With a node limit every move is a search of K nodes from fresh tables
// (tables kept through the game for a set that keeps them), so the result depends only on the two sets, the openings,
// the seed, N and K, never on --jobs or the machine. With --tc each side has a clock instead, and the result depends on
// the machine's speed as any timed match does.
//
// The result is counted by pairs in pair order (match_stats.h): the games,
// the pentanomial (the pairs scoring 0, 1/2, 1, 3/2 and 2 points for the
// first set), the Elo estimate with its 95 % interval from the pairs'
// variance. With --sprt the match is a sequential test of Elo = ELO0 (H0)
// against Elo = ELO1 (H1) and stops after the first pair that decides it;
// the pairs are played in blocks, and the games of the block past that
// pair are not counted, so where a test stops depends on nothing but what
// the result depends on. Standard output, a plain match:
//
//   openings: 100 from autotuning/openings.fen, 100 more made from them with seed 1 (3 random plies each, kept within
//   ±100 cp) Games: 400 W: 149 L: 219 D: 32 Ptnml(0-2): 56, 17, 93, 9, 25 Elo: -61.4 ± 31.8 (95 %), -93.7 .. -30.2
//   first vs second: -61.4 ± 31.8 Elo (W 149, D 32, L 219 of 400), 95 % interval -93.7 .. -30.2
//
// with --sprt 0 10 a line "LLR: 2.96 (-2.94, 2.94) [0.00, 10.00]" after
// the openings and, in place of the last line, "H1 accepted", "H0 accepted"
// or "no decision after N games"; with --tc a line "Time losses: T (first
// F, second S)" before the last. "±" is half the width of the interval. An
// interrupted match reports the pairs finished, its last line saying so.
// The progress goes to the error stream.
//
// With --pgn every counted game goes to FILE in PGN (tuning/pgn.h), in game
// order: Round is the game's number from 1, White and Black the file names
// of the sets as given, FEN and SetUp "1" its opening, Termination "normal"
// (an end by the rules of chess), "adjudication" (the guard's adjudication
// or the ply cap), "time forfeit" or "abandoned" (the search gave no move),
// and a comment before the result says which end it was ("checkmate",
// "fifty-move rule", "ply limit", "White loses on time", ...). A worker
// sends its game's moves with its result; the main process writes the games
// of each pair as the pair is counted, to FILE.tmp, renamed to FILE when the
// match ends, also at an interrupt or when the test decides: FILE then holds
// exactly the games the result counts. Standard output is the same with or
// without it.
//
// Exit status: 0 after the match, whatever a test decided; 1 when a worker
// dies or the games file cannot be written; 2 for a bad or missing option,
// an unreadable file or a games file that cannot be made; 130 when
// interrupted, after the result of the pairs finished.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/engine.h"
#include "command_line.h"
#include "common/text.h"
#include "eval/eval_params.h"
#include "params/param_file.h"
#include "platform/platform.h"
#include "platform/workers.h"
#include "progress.h"
#include "tuning/match_games.h"
#include "tuning/match_stats.h"
#include "tuning/pgn.h"
#include "tuning/tuning.h"

namespace {
// The program works on the process's main engine.
Engine& engine = main_engine;
}  // namespace

namespace {

constexpr std::uint32_t DEFAULT_NODES = 5000;
constexpr std::uint32_t DEFAULT_SPRT_GAMES = 20000;
constexpr double DEFAULT_ALPHA = 0.05;
constexpr double DEFAULT_BETA = 0.05;
constexpr std::uint64_t DEFAULT_SEED = 1;
constexpr unsigned MAX_JOBS = 1024;
constexpr std::uint32_t MAX_MATCH_GAMES = 1000000;
// The pairs are played in blocks of at least this many, and this many for
// each job: small ones for a sequential test, whose block goes on past the
// deciding pair, larger ones otherwise, where the end of a block leaves
// workers idle.
constexpr std::uint64_t SPRT_BLOCK_PAIRS = 16;
constexpr std::uint64_t SPRT_BLOCK_PAIRS_PER_JOB = 8;
constexpr std::uint64_t BLOCK_PAIRS = 64;
constexpr std::uint64_t BLOCK_PAIRS_PER_JOB = 32;

const ToolUsage USAGE{
    "halvore-match",
    "usage: halvore-match --first FILE --second FILE [--games N] [--nodes K | --tc BASE+INC] [--openings FILE]\n"
    "                     [--seed S] [--sprt ELO0 ELO1 [--alpha A] [--beta B]] [--jobs J] [--pgn FILE]\n"
    "  --first FILE       the parameter set whose result is reported\n"
    "  --second FILE      its opponent\n"
    "  --games N          an even number of games, two an opening, one with each colour (default: twice the\n"
    "                     number of openings; with --sprt the most played, default " +
        std::to_string(DEFAULT_SPRT_GAMES) +
        ")\n"
        "  --nodes K          nodes a move, every search from fresh tables, or tables kept through the game for a\n"
        "                     set with keep_tables (default " +
        std::to_string(DEFAULT_NODES) +
        ")\n"
        "  --tc BASE+INC      a clock for each side instead of --nodes: BASE seconds a game and INC seconds added\n"
        "                     after each move (10+0.1, 5+0.05; 60 for no increment); a side whose clock runs out\n"
        "                     loses on time\n"
        "  --openings FILE    start positions, one FEN or EPD a line (default " +
        std::string(DEFAULT_OPENINGS_FILE) +
        "); past its last\n"
        "                     line each pair starts from a new position: line k mod n of the file and " +
        std::to_string(MADE_OPENING_PLIES) +
        " random plies,\n"
        "                     kept when a " +
        std::to_string(MADE_OPENING_NODES) + "-node search scores it within \u00b1" +
        std::to_string(MADE_OPENING_BALANCE) +
        " cp and no earlier pair started there\n"
        "  --seed S           the seed of those made openings (default " +
        std::to_string(DEFAULT_SEED) +
        ")\n"
        "  --sprt ELO0 ELO1   a sequential probability ratio test of H0: Elo = ELO0 against H1: Elo = ELO1\n"
        "                     (logistic Elo, pentanomial): the match stops once the test decides\n"
        "  --alpha A          with --sprt: the chance of accepting H1 when H0 holds (default 0.05)\n"
        "  --beta B           with --sprt: the chance of accepting H0 when H1 holds (default 0.05)\n"
        "  --jobs J           local worker processes (default: every core of the machine)\n"
        "  --pgn FILE         every counted game written to FILE in PGN, in game order, White and Black named\n"
        "                     by the files of their sets (default: none)\n"
        "Standard output: the openings; with --sprt the LLR and its bounds; the games (W, L, D), the pairs\n"
        "by the first set's score (Ptnml(0-2): 0, 1/2, 1, 3/2, 2 points), the Elo estimate with its 95 %\n"
        "interval from the pairs; with --tc the time losses; last \"first vs second: ...\", or with --sprt\n"
        "\"H1 accepted\", \"H0 accepted\" or \"no decision after N games\". Progress goes to the error stream.\n"
        "Exit status: 0 after the match, whatever the test decided; 1 when a worker dies or the PGN file\n"
        "cannot be written; 2 for a bad or missing option, an unreadable file or a PGN file that cannot be\n"
        "made; 130 when interrupted, after the result (and the PGN file) of the games finished.\n"};
const std::vector<std::string> OPTION_NAMES = {"--first", "--second", "--games", "--nodes", "--tc",   "--openings",
                                               "--seed",  "--sprt",   "--alpha", "--beta",  "--jobs", "--pgn"};

struct Options {
  std::string first, second, openings = DEFAULT_OPENINGS_FILE;
  std::uint32_t games = 0;  // 0: twice the openings, or with --sprt DEFAULT_SPRT_GAMES
  std::uint32_t nodes = DEFAULT_NODES;
  MatchLimits limits;  // the clock, with --tc
  std::string tc_text;
  std::uint64_t seed = DEFAULT_SEED;
  bool sprt = false;
  double elo0 = 0, elo1 = 0;
  double alpha = DEFAULT_ALPHA, beta = DEFAULT_BETA;
  unsigned jobs = 0;  // 0: every core
  std::string pgn;    // the games file; empty: none
};

std::optional<std::string> take_options(const std::vector<OptionWord>& words, Options& options) {
  bool nodes_given = false, risks_given = false;
  for (const auto& [name, value] : words) {
    const std::string bad = "bad value '" + value + "' for " + name;
    if (name == "--first" || name == "--second" || name == "--openings" || name == "--pgn") {
      if (value.empty()) return "empty file name for " + name;
      (name == "--first"      ? options.first
       : name == "--second"   ? options.second
       : name == "--openings" ? options.openings
                              : options.pgn) = value;
    } else if (name == "--games") {
      if (!parse_number<std::uint32_t>(value, 2, MAX_MATCH_GAMES, options.games) || options.games % 2 != 0)
        return bad + " (an even number from 2 to " + std::to_string(MAX_MATCH_GAMES) + ")";
    } else if (name == "--nodes") {
      if (!parse_number<std::uint32_t>(value, 1, UINT32_MAX, options.nodes))
        return bad + " (a whole number from 1 to 4294967295)";
      nodes_given = true;
    } else if (name == "--tc") {
      if (!parse_time_control(value, options.limits.base_ms, options.limits.increment_ms))
        return bad + " (" + TIME_CONTROL_FORM + ")";
      options.tc_text = value;
    } else if (name == "--seed") {
      if (!parse_number<std::uint64_t>(value, 0, UINT64_MAX, options.seed)) return bad + " (a whole number)";
    } else if (name == "--sprt") {
      // The two bounds, as two words or "ELO0,ELO1".
      if (!parse_elo_bounds(value, options.elo0, options.elo1))
        return bad + " (two Elo values ELO0 < ELO1 from -1000 to 1000, such as --sprt 0 10)";
      options.sprt = true;
    } else if (name == "--alpha" || name == "--beta") {
      if (!parse_decimal(value, 1e-9, 0.5, name == "--alpha" ? options.alpha : options.beta))
        return bad + " (a chance above 0, at most 0.5)";
      risks_given = true;
    } else {
      if (!parse_number<unsigned>(value, 1, MAX_JOBS, options.jobs))
        return bad + " (a whole number from 1 to " + std::to_string(MAX_JOBS) + ")";
    }
  }
  // Empty names are refused above, so an empty one was not given.
  if (options.first.empty()) return "missing --first";
  if (options.second.empty()) return "missing --second";
  if (nodes_given && options.limits.timed()) return "--tc and --nodes exclude each other";
  if (risks_given && !options.sprt) return "--alpha and --beta belong to --sprt";
  if (!options.limits.timed()) options.limits.nodes = options.nodes;
  return std::nullopt;
}

bool read_set(const std::string& file_name, EvalParams& params) {
  std::ostringstream problems;
  if (read_param_file(params, file_name, problems)) {
    warn_about_parameter_file("halvore-match", file_name);
    return true;
  }
  std::cerr << "halvore-match: cannot read the parameter set " << file_name << "\n" << problems.str() << std::flush;
  return false;
}

// A game's outcome for the first set as a worker sends it: its half points,
// which set, if any, lost on time, how the game ended and, when the games
// are written, its record.
enum class SetTimeLoss : char { none = '0', first = '1', second = '2' };
struct GameOutcome {
  HalfPoints first_set = 1;
  SetTimeLoss time_loss = SetTimeLoss::none;
  MatchEnding ending = MatchEnding::ply_limit;
  std::string fen;    // the opening, six fields; empty when the games are not written
  std::string moves;  // the moves in SAN, a space between two
};

// The bytes: one character each for the half points, the time loss and the
// ending, then, when the games are written, the FEN, a line break and the
// moves.
std::string pack_outcome(const GameOutcome& outcome) {
  std::string bytes{static_cast<char>('0' + outcome.first_set), static_cast<char>(outcome.time_loss),
                    static_cast<char>('0' + static_cast<int>(outcome.ending))};
  if (!outcome.fen.empty()) bytes += outcome.fen + "\n" + outcome.moves;
  return bytes;
}

GameOutcome unpack_outcome(const std::string& bytes) {
  GameOutcome outcome;
  if (bytes.size() >= 3) {
    outcome.first_set = std::clamp(bytes[0] - '0', 0, 2);
    outcome.time_loss = static_cast<SetTimeLoss>(bytes[1]);
    outcome.ending = static_cast<MatchEnding>(std::clamp(bytes[2] - '0', 0, static_cast<int>(MatchEnding::no_move)));
    const std::size_t line_break = bytes.find('\n', 3);
    if (line_break != std::string::npos) {
      outcome.fen = bytes.substr(3, line_break - 3);
      outcome.moves = bytes.substr(line_break + 1);
    }
  }
  return outcome;
}

// Game `game` of the block that starts at pair `first_pair`: the first set
// moves first in the even games. With `record` the outcome carries the game's
// opening and moves.
GameOutcome play_game(const MatchOpenings& openings, std::uint64_t first_pair, std::uint64_t game,
                      const EvalParams& first, const EvalParams& second, const MatchLimits& limits, bool record) {
  const bool first_set_starts = game % 2 == 0;
  const std::string& opening = openings[first_pair + game / 2];
  const MatchGame played =
      play_match_game(engine, opening, first_set_starts ? first : second, first_set_starts ? second : first, limits);
  const std::int32_t points = first_set_starts ? played.result.first_points : played.result.second_points;
  GameOutcome outcome;
  outcome.first_set = points == TUNING_WIN_POINTS ? 2 : points == TUNING_DRAW_POINTS ? 1 : 0;
  if (played.time_loss != TimeLoss::none) {
    const bool first_set_lost = (played.time_loss == TimeLoss::first) == first_set_starts;
    outcome.time_loss = first_set_lost ? SetTimeLoss::first : SetTimeLoss::second;
  }
  outcome.ending = played.ending;
  if (record) {
    const MatchRecord written = match_record(engine, opening, played);
    outcome.fen = written.fen;
    for (const std::string& move : written.moves) outcome.moves += (outcome.moves.empty() ? "" : " ") + move;
  }
  return outcome;
}

// Today's date as PGN writes it: "2026.12.18".
std::string pgn_date() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  char text[16] = "????.??.??";
  if (local) std::strftime(text, sizeof text, "%Y.%m.%d", local);
  return text;
}

// The record of a counted game: game `number` (from 0) of the match.
std::string game_record(const GameOutcome& outcome, std::uint64_t number, const Options& options,
                        const std::string& date) {
  PgnGame game;
  game.event = "halvore-match";
  game.date = date;
  game.round = std::to_string(number + 1);
  game.fen = outcome.fen;
  game.moves = split_words(outcome.moves);
  const std::vector<std::string> fields = split_words(outcome.fen);
  const bool white_starts = fields.size() < 2 || fields[1] != "b";
  const bool first_set_starts = number % 2 == 0;
  const bool first_set_white = first_set_starts == white_starts;
  game.white = first_set_white ? options.first : options.second;
  game.black = first_set_white ? options.second : options.first;
  const bool white_won = outcome.first_set == (first_set_white ? 2 : 0);
  const bool black_won = outcome.first_set == (first_set_white ? 0 : 2);
  game.result = white_won ? "1-0" : black_won ? "0-1" : "1/2-1/2";
  // The side whose turn it was when the game ended.
  const bool white_to_move = white_starts == (game.moves.size() % 2 == 0);
  const std::string mover = white_to_move ? "White" : "Black", other = white_to_move ? "Black" : "White";
  game.termination = "normal";
  switch (outcome.ending) {
    case MatchEnding::checkmate: game.comment = "checkmate"; break;
    case MatchEnding::stalemate: game.comment = "stalemate"; break;
    case MatchEnding::repetition: game.comment = "threefold repetition"; break;
    case MatchEnding::fifty_moves: game.comment = "fifty-move rule"; break;
    case MatchEnding::insufficient_material: game.comment = "insufficient material"; break;
    case MatchEnding::adjudication:
      game.termination = "adjudication";
      game.comment = "adjudication: both searches saw " + std::string(white_won ? "White" : "Black") + " winning";
      break;
    case MatchEnding::ply_limit:
      game.termination = "adjudication";
      game.comment = "ply limit: a draw after " + std::to_string(CHECK_PLY_CAP) + " plies";
      break;
    case MatchEnding::time_forfeit:
      game.termination = "time forfeit";
      game.comment =
          white_won || black_won ? mover + " loses on time" : mover + " ran out of time, " + other + " has a bare king";
      break;
    case MatchEnding::no_move:
      game.termination = "abandoned";
      game.comment = "no move from the search";
      break;
  }
  return pgn_text(game);
}

// The games file: the records go to FILE.tmp as the pairs are counted, and
// finish() renames it to FILE. Dropped without finish() (a match that
// fails), the temporary file is removed and FILE is left as it was.
class GamesFile {
 public:
  explicit GamesFile(std::string file_name) : file_name_(std::move(file_name)), temporary_(file_name_ + ".tmp") {}
  GamesFile(const GamesFile&) = delete;
  GamesFile& operator=(const GamesFile&) = delete;
  ~GamesFile() {
    if (!out_.is_open()) return;
    out_.close();
    std::remove(temporary_.c_str());
  }

  bool open() {
    out_.open(temporary_, std::ios::out | std::ios::trunc | std::ios::binary);
    return out_.is_open();
  }
  void add(const std::string& record) { out_ << record; }
  // False when the file could not be written or put in place; the
  // temporary file is then gone.
  bool finish() {
    out_.close();
    if (!out_.fail() && replace_file(temporary_, file_name_)) return true;
    std::remove(temporary_.c_str());
    return false;
  }

 private:
  std::string file_name_, temporary_;
  std::ofstream out_;
};

// "LLR: 2.96 (-2.94, 2.94) [0.00, 10.00]"
std::string llr_text(double llr, const SprtBounds& bounds, const Options& options) {
  char text[160];
  std::snprintf(text, sizeof text, "%.2f (%.2f, %.2f) [%.2f, %.2f]", llr, bounds.lower, bounds.upper, options.elo0,
                options.elo1);
  return text;
}

// What the match found so far: the counted pairs, the time losses in them
// and, with a test, its ratio and decision.
struct MatchState {
  PairTally tally;
  std::uint64_t time_losses_first = 0, time_losses_second = 0;
  double llr = 0;
  SprtDecision decision = SprtDecision::none;
  bool decided() const { return decision != SprtDecision::none; }
};

// The score so far for the progress line: "score 52.3 %" (and the ratio).
std::string progress_extra(const MatchState& state, const Options& options, const SprtBounds& bounds) {
  const PairTally& t = state.tally;
  std::string text;
  if (t.games() > 0) {
    char score[64];
    std::snprintf(
        score, sizeof score, "score %.1f %%",
        100.0 * (static_cast<double>(t.wins) + 0.5 * static_cast<double>(t.draws)) / static_cast<double>(t.games()));
    text = score;
  }
  if (options.sprt) {
    char llr[96];
    std::snprintf(llr, sizeof llr, "LLR %.2f (%.2f, %.2f)", state.llr, bounds.lower, bounds.upper);
    text += (text.empty() ? "" : ", ") + std::string(llr);
  }
  return text;
}

void print_result(const MatchState& state, const Options& options, const SprtBounds& bounds,
                  const MatchOpenings& openings, std::uint64_t asked_games, bool interrupted) {
  const PairTally& t = state.tally;
  const std::uint64_t pairs = t.pair_count();
  // The openings of the pairs counted.
  const std::uint64_t from_file = std::min<std::uint64_t>(pairs, openings.file_count());
  std::cout << "openings: ";
  if (pairs == 0)
    std::cout << "none, no pair of games finished";
  else if (from_file < openings.file_count())
    std::cout << "the first " << from_file << " of " << openings.file_count() << " from " << options.openings;
  else
    std::cout << from_file << " from " << options.openings;
  if (pairs > from_file)
    std::cout << ", " << pairs - from_file << " more made from them with seed " << options.seed << " ("
              << MADE_OPENING_PLIES << " random plies each, kept within \u00b1" << MADE_OPENING_BALANCE << " cp)";
  std::cout << "\n";

  if (options.sprt) std::cout << "LLR: " << llr_text(state.llr, bounds, options) << "\n";
  std::cout << "Games: " << t.games() << " W: " << t.wins << " L: " << t.losses << " D: " << t.draws << "\n";
  std::cout << "Ptnml(0-2): " << t.pairs[0] << ", " << t.pairs[1] << ", " << t.pairs[2] << ", " << t.pairs[3] << ", "
            << t.pairs[4] << "\n";
  const PairElo elo = pair_elo(t.pairs);
  const std::string estimate = signed_figure(elo.elo) + " \u00b1 " + plain_figure(elo.margin());
  const std::string interval = signed_figure(elo.lower) + " .. " + signed_figure(elo.upper);
  if (pairs > 0)
    std::cout << "Elo: " << estimate << " (95 %), " << interval << "\n";
  else
    std::cout << "Elo: none, no pair of games finished\n";
  if (options.limits.timed())
    std::cout << "Time losses: " << state.time_losses_first + state.time_losses_second << " (first "
              << state.time_losses_first << ", second " << state.time_losses_second << ")\n";

  const std::string stopped =
      "interrupted after " + std::to_string(t.games()) + " of " + std::to_string(asked_games) + " games";
  if (options.sprt) {
    if (state.decision == SprtDecision::accept_h1)
      std::cout << "H1 accepted\n";
    else if (state.decision == SprtDecision::accept_h0)
      std::cout << "H0 accepted\n";
    else if (interrupted)
      std::cout << stopped << ", no decision\n";
    else
      std::cout << "no decision after " << t.games() << " games\n";
  } else if (pairs > 0) {
    std::cout << "first vs second: " << estimate << " Elo (W " << t.wins << ", D " << t.draws << ", L " << t.losses
              << " of " << t.games() << "), 95 % interval " << interval << (interrupted ? " (" + stopped + ")" : "")
              << "\n";
  } else {
    std::cout << "first vs second: no pair of games finished (" << stopped << ")\n";
  }
  std::cout << std::flush;
}

int run(const Options& options) {
  catch_interrupts();
  if (!options.pgn.empty())
    if (const std::optional<std::string> problem = output_problem(options.pgn)) {
      std::cerr << "halvore-match: " << *problem << "\n";
      return EXIT_USAGE;
    }
  setup_initial_position(engine);
  EvalParams first, second;
  if (!read_set(options.first, first) || !read_set(options.second, second)) return EXIT_USAGE;
  std::vector<std::string> file_openings;
  if (std::string problem; !read_openings(options.openings, file_openings, problem)) {
    std::cerr << "halvore-match: " << options.openings << ": " << problem << "\n";
    return EXIT_USAGE;
  }

  const unsigned jobs = options.jobs ? options.jobs : available_cores();
  const std::uint64_t games = options.games  ? options.games
                              : options.sprt ? DEFAULT_SPRT_GAMES
                                             : 2 * std::uint64_t{file_openings.size()};
  const std::uint64_t pairs = games / 2;
  const std::uint64_t block_pairs = options.sprt
                                        ? std::max<std::uint64_t>(SPRT_BLOCK_PAIRS, SPRT_BLOCK_PAIRS_PER_JOB * jobs)
                                        : std::max<std::uint64_t>(BLOCK_PAIRS, BLOCK_PAIRS_PER_JOB * jobs);
  const SprtBounds bounds = sprt_bounds(options.alpha, options.beta);
  MatchOpenings openings(engine, std::move(file_openings), options.seed);

  std::optional<GamesFile> games_file;
  const std::string date = pgn_date();
  if (!options.pgn.empty() && !games_file.emplace(options.pgn).open()) {
    std::cerr << "halvore-match: cannot write " << options.pgn << "\n";
    return EXIT_USAGE;
  }

  MatchState state;
  ProgressLine progress("halvore-match", "games");
  progress.begin(games);
  GameOutcome pending;  // the first game of the pair under way
  bool interrupted = false;
  std::string failure;
  for (std::uint64_t block = 0; block < pairs && !state.decided(); block += block_pairs) {
    const std::uint64_t count = std::min(block_pairs, pairs - block);
    std::string problem;
    if (!openings.prepare(block + count, problem)) {
      progress.clear();
      std::cerr << "halvore-match: " << options.openings << ": " << problem << "\n";
      return EXIT_USAGE;
    }
    if (interrupt_requested()) {
      interrupted = true;
      break;
    }
    auto work = [&](std::uint64_t game) {
      return pack_outcome(play_game(openings, block, game, first, second, options.limits, games_file.has_value()));
    };
    // While the workers play this block, the next block's openings are
    // made here, one a game, so that the next block starts at once.
    const std::uint64_t next_end = std::min(pairs, block + count + block_pairs);
    bool making = true;
    auto make_ahead = [&] {
      if (!making || openings.prepared() >= next_end) return;
      std::string later;  // a problem shows again when the next block asks for its openings
      making = openings.prepare(openings.prepared() + 1, later);
    };
    auto collect = [&](std::uint64_t game, const std::string& bytes) {
      if (state.decided()) return;  // past the pair that decided the test
      make_ahead();
      const GameOutcome outcome = unpack_outcome(bytes);
      if (game % 2 == 0) {
        pending = outcome;
        return;
      }
      state.tally.add_pair(pending.first_set, outcome.first_set);
      if (games_file) {
        games_file->add(game_record(pending, 2 * block + game - 1, options, date));
        games_file->add(game_record(outcome, 2 * block + game, options, date));
      }
      for (const GameOutcome& o : {pending, outcome}) {
        if (o.time_loss == SetTimeLoss::first) ++state.time_losses_first;
        if (o.time_loss == SetTimeLoss::second) ++state.time_losses_second;
      }
      if (options.sprt) {
        state.llr = pentanomial_llr(state.tally.pairs, options.elo0, options.elo1);
        state.decision = sprt_decision(state.llr, bounds);
      }
      progress.show(state.tally.games(), progress_extra(state, options, bounds));
    };
    if (!run_tasks(2 * count, jobs, work, collect, failure)) {
      if (failure == INTERRUPTED_TASKS && !state.decided()) {
        interrupted = true;
        break;
      }
      if (failure != INTERRUPTED_TASKS) {
        progress.clear();
        std::cerr << "halvore-match: the games could not be finished (" << failure << ")\n";
        return EXIT_RUN_FAILED;
      }
    }
  }
  progress.clear();
  print_result(state, options, bounds, openings, games, interrupted);
  if (games_file && !games_file->finish()) {
    std::cerr << "halvore-match: cannot write " << options.pgn << "\n";
    return EXIT_RUN_FAILED;
  }
  if (!interrupted) return EXIT_DONE;
  std::cerr << "halvore-match: interrupted; the result counts the " << state.tally.games() << " games of the "
            << state.tally.pair_count() << " pairs finished"
            << (games_file ? ", and " + options.pgn + " holds them" : "") << "\n";
  return EXIT_INTERRUPTED;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words = joined_option_words(argc, argv, {"--sprt"});
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  Options options;
  if (const std::optional<int> done = read_command_line(static_cast<int>(words.size()), arguments.data(), USAGE,
                                                        OPTION_NAMES, options, take_options))
    return *done;
  return run(options);
}
