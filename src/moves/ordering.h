// ordering.h: the ordering scores of a generated list, and its sort.
#pragma once

#include "moves/move.h"

struct Engine;

// Ordering scores on one scale: previous best line, hash move, captures by
// victim and attacker, killers, then history counters.
constexpr std::int32_t PV_MOVE_SCORE = 70000000;
constexpr std::int32_t HASH_MOVE_SCORE = 60000000;
constexpr std::int32_t CAPTURE_SCORE = 40000000;
constexpr std::int32_t FIRST_KILLER_SCORE = 20000001;
constexpr std::int32_t SECOND_KILLER_SCORE = 20000000;
// The counter move (with counter moves on) comes right after the killers.
constexpr std::int32_t COUNTER_MOVE_SCORE = 19999999;
// Captures that lose material (with exchange ordering on) go between the
// killers and the quiet moves, whose history counts stay below this.
constexpr std::int32_t LOSING_CAPTURE_SCORE = 15000000;

void order_moves(Engine& engine, bool& follow_pv, const Move* hash_move);
void order_captures(Engine& engine);
// Sorts the current ply's list by descending score, keeping generation order
// among equal scores.
void sort_move_list(MoveList& list);
