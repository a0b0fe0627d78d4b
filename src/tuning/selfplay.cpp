// selfplay.cpp: the self-play game of halvore-datagen on the engine's one
// board. Every search of a game starts from an empty table and fresh
// move-ordering tables (iterative_deepening), the opening comes from the
// game's own generator or the list of openings, and the generator is seeded
// from the run's seed and the game number: a game is the same whichever
// process plays it and whatever it played before.
#include "tuning/selfplay.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "board/board.h"
#include "board/engine.h"
#include "board/fen.h"
#include "eval/evaluate.h"
#include "moves/generate.h"
#include "moves/make_move.h"
#include "search/iterate.h"
#include "search/search.h"

namespace {

// The repetition key of the board position: the position key with the
// castling rights folded in, which compute_key leaves out. (An en-passant
// square needs no place: a position after a double step cannot recur.)
std::uint64_t repetition_key(Engine& engine) {
  return compute_key(engine) ^ (static_cast<std::uint64_t>(castling_rights(engine.board)) * 0x9e3779b97f4a7c15ULL);
}

SearchPlan move_plan(const SelfPlaySettings& settings) {
  SearchPlan plan;
  if (settings.depth > 0) {
    plan.depth = settings.depth;
  } else {
    plan.depth = FULL_DEPTH;
    plan.node_limit = settings.nodes;
  }
  return plan;
}

// Plays random legal plies from the initial position until a short search
// finds the result balanced, for at most a bounded number of tries (the last
// try stands then). Returns with the opening on the board.
void generated_opening(Engine& engine, const SelfPlaySettings& settings, std::mt19937_64& random) {
  constexpr int TRIES = 200;
  for (int attempt = 0;; ++attempt) {
    setup_initial_position(engine);
    bool playable = true;
    for (int ply = 0; ply < OPENING_PLIES && playable; ++ply) {
      const std::vector<const Move*> moves = legal_root_moves(engine);
      if (moves.empty()) {
        playable = false;
        break;
      }
      const Move* m = moves[random() % moves.size()];
      play_coordinate_move(engine, m->from->file, m->from->rank, m->to->file, m->to->rank);
    }
    if (playable && legal_root_moves(engine).empty()) playable = false;
    if (!playable) continue;
    if (attempt + 1 >= TRIES) return;
    const std::int32_t score = iterative_deepening(engine, false, move_plan(settings));
    if (std::abs(score) <= OPENING_BALANCE) return;
  }
}

// Chooses up to `count` of `candidates` at random and returns them in their
// own order.
std::vector<std::string> choose_positions(const std::vector<std::string>& candidates, std::size_t count,
                                          std::mt19937_64& random) {
  std::vector<std::size_t> order(candidates.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  const std::size_t kept = std::min(count, order.size());
  for (std::size_t k = 0; k < kept; ++k) std::swap(order[k], order[k + random() % (order.size() - k)]);
  order.resize(kept);
  std::sort(order.begin(), order.end());
  std::vector<std::string> chosen;
  for (std::size_t k : order) chosen.push_back(candidates[k]);
  return chosen;
}

}  // namespace

// Bare kings, or a king and one knight or bishop against a bare king.
bool insufficient_material(Engine& engine) {
  int others = 0;
  bool minor = false;
  for (const Cell& cell : engine.board.cells) {
    if (!cell.piece) continue;
    const std::int32_t type = type_of(cell.piece->code);
    if (type == KING) continue;
    ++others;
    minor = type == KNIGHT || type == BISHOP;
  }
  return others == 0 || (others == 1 && minor);
}

const char* score_text(GameScore score) {
  switch (score) {
    case GameScore::white_wins: return "1-0";
    case GameScore::black_wins: return "0-1";
    case GameScore::draw: break;
  }
  return "1/2-1/2";
}

void GameRecordKeeper::start() {
  positions_.clear();
  positions_.push_back(repetition_key(engine));
}

void GameRecordKeeper::played(std::uint64_t key_before) {
  Engine& e = engine;
  // The move was made from the root: ply 1 holds the position it reached.
  if (e.ply_states[1].last_irreversible == 1)
    e.game_keys.clear();
  else
    e.game_keys.push_back(key_before);
  positions_.push_back(repetition_key(engine));
}

std::optional<GameEnding> GameRecordKeeper::ending() const {
  if (legal_root_moves(engine).empty()) return in_check(engine) ? GameEnding::checkmate : GameEnding::stalemate;
  if (!positions_.empty() && std::count(positions_.begin(), positions_.end(), positions_.back()) >= 3)
    return GameEnding::repetition;
  if (engine.board.halfmove_clock >= FIFTY_MOVE_PLIES) return GameEnding::fifty_moves;
  if (insufficient_material(engine)) return GameEnding::insufficient_material;
  return std::nullopt;
}

bool is_quiet_position(Engine& engine) {
  prepare_root(engine);
  if (in_check(engine)) return false;
  return board_quiescence_score(engine) == evaluate(engine);
}

std::mt19937_64 game_generator(std::uint64_t seed, std::uint64_t game) {
  std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                         static_cast<std::uint32_t>(game), static_cast<std::uint32_t>(game >> 32)};
  return std::mt19937_64(sequence);
}

SelfPlayGame play_from_board(Engine& engine, const SelfPlaySettings& settings, std::mt19937_64& random) {
  SelfPlayGame game;
  GameRecordKeeper record(engine);
  record.start();
  std::vector<std::string> candidates;
  const SearchPlan plan = move_plan(settings);
  int white_ahead = 0;  // plies in a row with a decisive score for White
  int black_ahead = 0;
  for (;;) {
    if (const std::optional<GameEnding> ending = record.ending()) {
      game.ending = *ending;
      if (*ending == GameEnding::checkmate)
        game.score = engine.board.side_to_move == WHITE ? GameScore::black_wins : GameScore::white_wins;
      break;
    }
    if (game.plies >= MAX_GAME_PLIES) {
      game.ending = GameEnding::ply_limit;
      break;
    }
    if (game.plies >= SKIPPED_PLIES && is_quiet_position(engine)) candidates.push_back(write_fen_fields(engine));

    const std::int32_t side = engine.board.side_to_move;
    const std::uint64_t key_before = compute_key(engine);
    const std::int32_t score = think_and_play(engine, false, plan);
    record.played(key_before);
    ++game.plies;

    const std::int32_t white_score = side == WHITE ? score : -score;
    white_ahead = white_score >= ADJUDICATION_SCORE ? white_ahead + 1 : 0;
    black_ahead = white_score <= -ADJUDICATION_SCORE ? black_ahead + 1 : 0;
    if (white_ahead >= ADJUDICATION_PLIES || black_ahead >= ADJUDICATION_PLIES) {
      game.ending = GameEnding::adjudicated;
      game.score = white_ahead > 0 ? GameScore::white_wins : GameScore::black_wins;
      break;
    }
  }
  game.positions = choose_positions(candidates, POSITIONS_PER_GAME, random);
  return game;
}

SelfPlayGame play_selfplay_game(Engine& engine, const SelfPlaySettings& settings, const EvalParams& params,
                                std::uint64_t game) {
  engine.params = params;
  std::mt19937_64 random = game_generator(settings.seed, game);
  if (settings.openings.empty()) {
    generated_opening(engine, settings, random);
  } else {
    std::ostringstream quiet;  // the reader's complaints are not ours to print
    read_fen(engine, settings.openings[game % settings.openings.size()], quiet);
  }
  return play_from_board(engine, settings, random);
}

std::string game_lines(const SelfPlayGame& game) {
  std::string text;
  for (const std::string& fen : game.positions) text += fen + " c9 \"" + score_text(game.score) + "\";\n";
  return text;
}
