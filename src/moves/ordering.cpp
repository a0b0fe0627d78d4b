// ordering.cpp scores the moves of the current ply and sorts them.
#include "moves/ordering.h"

#include <algorithm>

#include "board/engine.h"
#include "moves/see.h"

// Scores the moves already generated for the current ply and sorts that ply's list in place,
// highest score first. order_moves ranks a full list from several sources, order_captures ranks by
// the captured piece alone, and both finish in sort_move_list. Scores are overwritten on each
// call, so the list must be filled and the ply set beforehand.
void sort_move_list(MoveList& list) {
  // Insertion sort: stable, allocation-free, and quick on lists of this size.
  for (std::size_t i = 1; i < list.size(); ++i) {
    const MoveEntry entry = list[i];
    std::size_t j = i;
    // The strict comparison stops at an equal score: with 3, 7, 7 the first 7 passes the 3, and
    // the second passes the 3 but stays behind the first.
    while (j > 0 && entry.score > list[j - 1].score) {
      list[j] = list[j - 1];
      --j;
    }
    list[j] = entry;
  }
}

// The first matching test decides the score, so a capture that is also the hash move gets
// HASH_MOVE_SCORE and skips the exchange test.
void order_moves(Engine& engine, bool& follow_pv, const Move* hash_move) {
  Engine& e = engine;
  MoveList& list = e.move_lists[e.ply];
  const Board& b = e.board;
  const std::int32_t* material = e.params.material_value;
  const Move* pv_move = e.pv.previous_pv[e.ply];
  const Move* first_killer = e.killers.slots[0][e.ply];
  const Move* second_killer = e.killers.slots[1][e.ply];
  const bool see_ordering = e.params.search.see_ordering != 0;
  const bool quiet_history = e.params.search.quiet_history > 0;
  const bool continuation = quiet_history && e.params.search.continuation_history;
  const Move* counter = e.params.search.counter_moves ? counter_move(e.counter_moves, e.ply) : nullptr;
  bool pv_found = false;
  for (MoveEntry& entry : list) {
    const Move* m = entry.move;
    if (follow_pv && pv_move && same_move(pv_move, m)) {
      entry.score = PV_MOVE_SCORE;
      pv_found = true;
    } else if (hash_move && same_move(hash_move, m)) {
      entry.score = HASH_MOVE_SCORE;
    } else if (m->to->mask & b.occupancy[1]) {
      // wrapping arithmetic keeps extreme material values defined
      entry.score =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(material[b.cells[m->to->index].piece->code]) -
                                    static_cast<std::uint32_t>(material[b.cells[m->from->index].piece->code]) +
                                    static_cast<std::uint32_t>(CAPTURE_SCORE));
      // With exchange ordering, a capture that loses material waits until
      // after the killers, the least bad first.
      if (see_ordering && !see_at_least(engine, m, 0))
        entry.score = LOSING_CAPTURE_SCORE + std::max(see(engine, m), -4000000);
    } else if (first_killer && same_move(first_killer, m)) {
      // An en-passant capture lands on an empty square, so it misses the capture branch and is
      // scored from here on like a quiet move.
      entry.score = FIRST_KILLER_SCORE;
    } else if (second_killer && same_move(second_killer, m)) {
      entry.score = SECOND_KILLER_SCORE;
    } else if (counter && same_move(counter, m)) {
      entry.score = COUNTER_MOVE_SCORE;
    } else if (quiet_history) {
      entry.score = quiet_history_count(e, m) + (continuation ? continuation_count(e, m) : 0);
    } else {
      entry.score = static_cast<std::int32_t>(e.history.counters[m->from->index][m->to->index]);
    }
  }
  // This clears the caller's flag too: once a ply lacks the previous line's move, that line no
  // longer guides the ordering.
  if (!pv_found) follow_pv = false;
  sort_move_list(list);
}

// The destination's piece is read unconditionally, so every listed move must end on a square whose
// cell has one.
void order_captures(Engine& engine) {
  Engine& e = engine;
  MoveList& list = e.move_lists[e.ply];
  const std::int32_t* material = e.params.material_value;
  for (MoveEntry& entry : list) entry.score = material[e.board.cells[entry.move->to->index].piece->code];
  sort_move_list(list);
}
