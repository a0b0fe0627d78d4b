// heuristics.h holds the killer and history tables: which quiet moves caused
// cut-offs, per ply and per pair of squares, for the move ordering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "moves/move.h"

struct Engine;

// History counters stay below this limit; reaching it halves the table.
constexpr std::uint32_t HISTORY_LIMIT = 9999900;

struct KillerTable {
  const Move* slots[2][MAX_PLY];  // [0] first killer, [1] second killer, by ply
};

struct HistoryTable {
  std::uint32_t counters[BOARD_SQUARES][BOARD_SQUARES];  // [from][to]
};

// Quiet-move history of a set that asks for it (quiet_history): signed
// counts by side to move and pair of squares, each drawn back towards 0 in
// proportion to its size, so it stays within the set's limit.
struct QuietHistory {
  std::int32_t counts[2][BOARD_SQUARES][BOARD_SQUARES];  // [side][from][to]
};
// Counter moves: the quiet move that last refuted a move, by the refuted
// move's squares [from][to]; and the move that led to each ply (null for a
// null move and at the root), written by the search while they are on.
struct CounterMoves {
  const Move* replies[BOARD_SQUARES][BOARD_SQUARES];
  const Move* path[MAX_PLY];
};
// Continuation history: signed counts by the move two or one plies up and
// the move now, each move named by its piece (colour and type) and target
// square, a move key. The table is allocated when a set first asks for it
// (the search's start) and stays empty otherwise. path holds the key of the
// move made at each ply (NO_MOVE_KEY for a null move), emptied at every
// search's start and written by the search while the continuation history
// is on.
constexpr int MOVE_KEYS = 12 * BOARD_SQUARES;
constexpr std::int32_t NO_MOVE_KEY = -1;
struct ContinuationHistory {
  std::vector<std::int32_t> counts;  // [previous key * MOVE_KEYS + key]
  std::int32_t path[MAX_PLY];
};
// The largest limit quiet_history takes: counts stay below the scores of
// losing captures in the move order.
constexpr std::int32_t QUIET_HISTORY_CAP = 1 << 20;

void killer_update(Engine& engine, const Move* move, std::uint32_t ply);
void history_update(Engine& engine, const Move* move, std::int32_t depth);
// The quiet move `cut` caused a cut-off at `depth`: it gains, and the
// `tried_count` quiet moves searched before it lose, depth * depth (at most
// a tenth of the limit).
void quiet_history_update(Engine& engine, const Move* cut, const Move* const* tried, std::size_t tried_count,
                          std::int32_t depth);
// The side to move's quiet-history count of a move.
std::int32_t quiet_history_count(const Engine& engine, const Move* move);
// The counter move of the move that led to the engine's ply (or nothing).
inline const Move* counter_move(const CounterMoves& counters, std::uint32_t ply) {
  const Move* previous = ply > 0 ? counters.path[ply - 1] : nullptr;
  return previous ? counters.replies[previous->from->index][previous->to->index] : nullptr;
}
// The key of a move of the side to move, before it is made.
std::int32_t move_key(const Engine& engine, const Move* move);
// The continuation counts of a move at the engine's ply: the sum of its
// counts after the moves one and two plies up (0 where there is none, or
// while the table is empty).
std::int32_t continuation_count(const Engine& engine, const Move* move);
// The quiet move `cut` caused a cut-off at `depth`: as quiet_history_update,
// in the continuation counts of the moves one and two plies up.
void continuation_update(Engine& engine, const Move* cut, const Move* const* tried, std::size_t tried_count,
                         std::int32_t depth);
void clear_killers(Engine& engine);
void clear_history(Engine& engine);
// The history tables (the cut-off counts, the quiet history, the counter
// moves).
// Scales every history count down to `percent` of itself (0 .. 100).
void age_history(Engine& engine, std::int32_t percent);
void print_killers(Engine& engine);
void print_history(Engine& engine);
