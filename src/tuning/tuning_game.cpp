// tuning_game.cpp: the participant's set handling and the short judged game
// between two parameter sets on the engine's one board, which returns the
// points it gives each side.
//
// Both sides move by a depth-2 search under their own set; a third set, the
// judge, looks at the position with a depth-1 search after move pairs 0, 5,
// 10 and 15 and after any move pair in which a side saw a mate. The judge
// giving one side more than the margin decides the game; 20 move pairs
// without a decision are a draw.
#include <new>

#include "board/board.h"
#include "board/engine.h"
#include "board/fen.h"
#include "search/iterate.h"
#include "search/search.h"
#include "tuning/tuning.h"

void give_params(TuningEngine& participant, const EvalParams* source) {
  if (source == participant.params.get()) return;  // already its own set
  participant.params.reset();
  if (source) participant.params.reset(new (std::nothrow) EvalParams(*source));
}

GameResult play_tuning_game(Engine& engine, const std::string& start, const EvalParams* first, const EvalParams* second,
                            const EvalParams& judge, std::int32_t margin) {
  // An engine without a set cannot play: the other side takes the win.
  if (!first || !second) return GameResult{first ? TUNING_WIN_POINTS : 0, second ? TUNING_WIN_POINTS : 0};

  // A fresh board; every search below empties the table and the move-ordering
  // tables itself (iterative_deepening), so nothing of an earlier game counts.
  if (start == TUNING_START_POSITION)
    setup_initial_position(engine);
  else
    read_fen(engine, start);
  // The first engine plays the side to move of the start position.
  const std::int32_t first_side = engine.board.side_to_move;
  const std::int64_t upper = margin;
  const std::int64_t lower = -std::int64_t{margin};

  for (int pair = 0; pair < TUNING_MOVE_PAIRS; ++pair) {
    engine.params = *first;
    const std::int32_t first_score = think_and_play(engine, false, TUNING_ENGINE_DEPTH, 0);
    engine.params = *second;
    const std::int32_t second_score = think_and_play(engine, false, TUNING_ENGINE_DEPTH, 0);
    if (pair % TUNING_JUDGE_EVERY != 0 && !is_mate_score(first_score) && !is_mate_score(second_score)) continue;

    engine.params = judge;
    std::int64_t verdict = iterative_deepening(engine, false, TUNING_JUDGE_DEPTH, 0);
    // The judge scores for the side to move. That is the first engine's side
    // unless its move left the second engine without a legal move (mate or
    // stalemate), in which case the second side is still to move: turn the
    // score round so that a mate counts for the side that gave it.
    if (engine.board.side_to_move != first_side) verdict = -verdict;
    if (verdict > upper) return GameResult{TUNING_WIN_POINTS, 0};
    if (verdict < lower) return GameResult{0, TUNING_WIN_POINTS};
  }
  return GameResult{TUNING_DRAW_POINTS, TUNING_DRAW_POINTS};
}
