// heuristics.h holds the killer and history tables: which quiet moves caused
// cut-offs, per ply and per pair of squares, for the move ordering.
#pragma once

#include <cstdint>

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

void killer_update(Engine& engine, const Move* move, std::uint32_t ply);
void history_update(Engine& engine, const Move* move, std::int32_t depth);
void clear_killers(Engine& engine);
void clear_history(Engine& engine);
// Scales every history count down to `percent` of itself (0 .. 100).
void age_history(Engine& engine, std::int32_t percent);
void print_killers(Engine& engine);
void print_history(Engine& engine);
