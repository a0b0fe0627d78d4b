// match_games.cpp: the match game with its node limit or its clocks, and
// the made openings.
#include "tuning/match_games.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <utility>

#include "board/board.h"
#include "board/engine.h"
#include "board/fen.h"
#include "common/text.h"
#include "moves/generate.h"
#include "moves/make_move.h"
#include "moves/san.h"
#include "platform/platform.h"
#include "search/iterate.h"
#include "search/time_control.h"
#include "tuning/selfplay.h"

namespace {

constexpr GameResult FIRST_WINS{TUNING_WIN_POINTS, 0};
constexpr GameResult SECOND_WINS{0, TUNING_WIN_POINTS};
constexpr GameResult DRAWN{TUNING_DRAW_POINTS, TUNING_DRAW_POINTS};

// Whether `side` has nothing but its king: it cannot win on the other
// side's time.
bool bare_king(Engine& engine, std::int32_t side) {
  for (const Cell& cell : engine.board.cells)
    if (cell.piece && colour_of(cell.piece->code) == side && type_of(cell.piece->code) != KING) return false;
  return true;
}

// The search plan of a move: the node limit, or the budget the mover's
// clock gives, as a "go" line with both clocks would.
SearchPlan move_plan(const MatchLimits& limits, std::int32_t mover, std::int64_t mover_us, std::int64_t other_us) {
  if (!limits.timed()) {
    SearchPlan plan;
    plan.depth = CHECK_SEARCH_DEPTH;
    plan.node_limit = limits.nodes;
    return plan;
  }
  auto milliseconds = [](std::int64_t us) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(us / 1000, 0, UINT32_MAX));
  };
  SearchLimits go;
  const bool white = mover == WHITE;
  go.wtime = milliseconds(white ? mover_us : other_us);
  go.btime = milliseconds(white ? other_us : mover_us);
  go.winc = go.binc = limits.increment_ms;
  go.wtime_given = go.btime_given = true;
  return time_budget(go, mover);
}

// The whole FEN text of the board, with the given move number.
std::string full_fen(Engine& engine, std::uint64_t move_number) {
  return write_fen_fields(engine) + " " + std::to_string(engine.board.halfmove_clock) + " " +
         std::to_string(move_number);
}

// The move number of a FEN text (its sixth field), 1 when it has none.
std::uint64_t move_number_of(const std::string& fen) {
  const std::vector<std::string> words = split_words(fen);
  const std::uint64_t number = words.size() >= 6 ? std::strtoull(words[5].c_str(), nullptr, 10) : 0;
  return number > 0 ? number : 1;
}

// Sets that keep their tables from move to move search on engines of their
// own, one per side, each with a table of its own that lives for the game:
// the game's engine cannot hold two sides' tables. Each move the mover's
// engine takes the game's position (as a FEN text, with the positions
// before it for the repetition test) and searches it.
constexpr int SIDE_TABLE_EXPONENT = 20;  // 2^20 slots, 32 MB a side
struct SideEngines {
  HashTable tables[2];
  std::unique_ptr<Engine> engines[2];
  SideEngines() {
    for (int i = 0; i < 2; ++i) {
      engines[i] = std::make_unique<Engine>(tables[i], SIDE_TABLE_EXPONENT);
      new_game(*engines[i]);
    }
  }
};

}  // namespace

MatchGame play_match_game(Engine& engine, const std::string& opening, const EvalParams& first, const EvalParams& second,
                          const MatchLimits& limits) {
  Engine& e = engine;
  std::ostringstream quiet;          // the openings were checked when they were read or made
  read_fen(engine, opening, quiet);  // also forgets the positions of any earlier game
  const std::int32_t first_side = e.board.side_to_move;
  // The positions since the last move that cannot be taken back, for the
  // threefold repetition; the search's own repetition test sees the same
  // ones (before the board's position) through game_keys.
  std::vector<std::uint64_t> seen{compute_key(engine)};
  int streak = 0;  // plies in a row with one side seen winning
  bool streak_for_first = false;
  // The clocks of the side that moved first and of the other, in microseconds.
  std::int64_t clock_us[2] = {std::int64_t{limits.base_ms} * 1000, std::int64_t{limits.base_ms} * 1000};

  std::unique_ptr<SideEngines> sides;
  if (first.search.keep_tables || second.search.keep_tables) sides = std::make_unique<SideEngines>();

  MatchGame game;
  const auto end = [&game](MatchEnding ending, GameResult result, TimeLoss loss = TimeLoss::none) {
    game.ending = ending;
    game.result = result;
    game.time_loss = loss;
    return std::move(game);
  };
  for (int ply = 0; ply < CHECK_PLY_CAP; ++ply) {
    const std::int32_t mover = e.board.side_to_move;
    const bool first_moves = mover == first_side;
    const std::vector<const Move*> legal = legal_root_moves(engine);
    if (legal.empty()) {
      if (!in_check(engine)) return end(MatchEnding::stalemate, DRAWN);
      return end(MatchEnding::checkmate, first_moves ? SECOND_WINS : FIRST_WINS);
    }
    if (e.board.halfmove_clock >= FIFTY_MOVE_PLIES) return end(MatchEnding::fifty_moves, DRAWN);
    if (insufficient_material(engine)) return end(MatchEnding::insufficient_material, DRAWN);
    if (std::count(seen.begin(), seen.end(), seen.back()) >= 3) return end(MatchEnding::repetition, DRAWN);
    // The key of the position each legal move reaches: the search plays its
    // move on the board, and the game keeps the legal move whose position
    // the board then holds.
    std::vector<std::uint64_t> reached;
    reached.reserve(legal.size());
    for (const Move* m : legal) {
      make_move(engine, m);
      reached.push_back(compute_key(engine));
      unmake_move(engine, m);
    }

    const EvalParams& set = first_moves ? first : second;
    std::int64_t& own_clock = clock_us[first_moves ? 0 : 1];
    const SearchPlan plan = move_plan(limits, mover, own_clock, clock_us[first_moves ? 1 : 0]);
    const std::uint64_t key_before = seen.back();
    const auto start = std::chrono::steady_clock::now();
    std::int32_t score;
    if (sides) {
      Engine& side = *sides->engines[first_moves ? 0 : 1];
      std::ostringstream ignored;
      read_fen(side, full_fen(engine, 1), ignored);
      side.game_keys = e.game_keys;
      side.params = set;
      score = think_and_play(side, false, plan);
      // The game's engine plays the move the side's engine played.
      const auto chosen = std::find(reached.begin(), reached.end(), compute_key(side));
      reset_ply_stack(engine);
      prepare_root(engine);
      if (side.board.side_to_move != mover && chosen != reached.end()) {
        const Move* m = legal[chosen - reached.begin()];
        play_coordinate_move(engine, m->from->file, m->from->rank, m->to->file, m->to->rank);
      }
    } else {
      e.params = set;
      score = think_and_play(engine, false, plan);
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    if (e.board.side_to_move == mover) return end(MatchEnding::no_move, DRAWN);  // nothing more to play

    if (limits.timed()) {
      own_clock -= std::chrono::duration_cast<std::chrono::microseconds>(spent).count();
      if (own_clock <= 0) {
        // The flag fell before the move was made: the other side wins,
        // unless it has nothing to win with.
        if (bare_king(engine, mover == WHITE ? BLACK : WHITE)) return end(MatchEnding::time_forfeit, DRAWN);
        return end(MatchEnding::time_forfeit, first_moves ? SECOND_WINS : FIRST_WINS,
                   first_moves ? TimeLoss::first : TimeLoss::second);
      }
      own_clock += std::int64_t{limits.increment_ms} * 1000;
    }

    // The move was made from the root: ply 1 holds the position it reached.
    if (e.ply_states[1].last_irreversible == 1) {
      e.game_keys.clear();
      seen.clear();
    } else {
      e.game_keys.push_back(key_before);
    }
    seen.push_back(compute_key(engine));
    const auto played = std::find(reached.begin(), reached.end(), seen.back());
    if (played != reached.end()) game.moves.push_back(legal[played - reached.begin()]);

    // Adjudication: the searches of both sides agree that one side is won.
    if (score >= CHECK_WIN_SCORE || score <= -CHECK_WIN_SCORE) {
      const bool for_first = (score > 0) == first_moves;
      streak = streak > 0 && streak_for_first == for_first ? streak + 1 : 1;
      streak_for_first = for_first;
      if (streak >= CHECK_WIN_PLIES) return end(MatchEnding::adjudication, for_first ? FIRST_WINS : SECOND_WINS);
    } else {
      streak = 0;
    }
  }
  return end(MatchEnding::ply_limit, DRAWN);
}

MatchRecord match_record(Engine& engine, const std::string& opening, const MatchGame& game) {
  std::ostringstream quiet;
  read_fen(engine, opening, quiet);
  MatchRecord record;
  record.fen = full_fen(engine, move_number_of(opening));
  record.moves = san_line(engine, game.moves);
  return record;
}

MatchOpenings::MatchOpenings(Engine& engine, std::vector<std::string> file_openings, std::uint64_t seed)
    : engine_(engine), file_(std::move(file_openings)), seed_(seed) {
  std::ostringstream quiet;
  for (const std::string& fen : file_) {
    read_fen(engine_, fen, quiet);
    used_.insert(write_fen_fields(engine_));
  }
}

bool MatchOpenings::prepare(std::uint64_t pairs, std::string& problem) {
  while (openings_.size() < pairs) {
    const std::uint64_t k = openings_.size();
    if (k < file_.size()) {
      openings_.push_back(file_[k]);
      continue;
    }
    if (interrupt_requested()) return true;
    std::string fen;
    if (!make(k, fen)) {
      problem = "no new position comes from line " + std::to_string(k % file_.size() + 1) + " of the openings (" +
                file_[k % file_.size()] + ")";
      return false;
    }
    openings_.push_back(fen);
  }
  return true;
}

bool MatchOpenings::make(std::uint64_t k, std::string& fen) {
  Engine& e = engine_;
  const std::string& base = file_[k % file_.size()];
  const std::uint64_t base_move = move_number_of(base);
  std::mt19937_64 random = game_generator(seed_, k);
  const EvalParams live = e.params;
  e.params = EvalParams();  // the engine's default set judges the balance
  SearchPlan plan;
  plan.depth = FULL_DEPTH;
  plan.node_limit = MADE_OPENING_NODES;

  std::string best_fen, best_fields;
  std::int32_t best_score = 0;
  bool balanced = false;
  std::ostringstream quiet;
  for (int attempt = 0; attempt < MADE_OPENING_TRIES && !balanced; ++attempt) {
    read_fen(engine_, base, quiet);
    std::uint64_t move_number = base_move;
    bool playable = true;
    for (int ply = 0; ply < MADE_OPENING_PLIES && playable; ++ply) {
      const std::vector<const Move*> moves = legal_root_moves(engine_);
      if (moves.empty()) {
        playable = false;
        break;
      }
      if (e.board.side_to_move == BLACK) ++move_number;
      const Move* m = moves[random() % moves.size()];
      play_coordinate_move(engine_, m->from->file, m->from->rank, m->to->file, m->to->rank);
    }
    if (!playable || legal_root_moves(engine_).empty()) continue;
    const std::string fields = write_fen_fields(engine_);
    if (used_.count(fields)) continue;
    const std::string candidate = full_fen(engine_, move_number);
    const std::int32_t score = std::abs(iterative_deepening(engine_, false, plan));
    if (best_fen.empty() || score < best_score) {
      best_fen = candidate;
      best_fields = fields;
      best_score = score;
    }
    balanced = score <= MADE_OPENING_BALANCE;
  }
  e.params = live;
  if (best_fen.empty()) return false;
  used_.insert(best_fields);
  fen = best_fen;
  return true;
}
