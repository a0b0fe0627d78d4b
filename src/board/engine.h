// engine.h holds the one Engine object of the process: every piece of engine
// state, in order of construction.
#pragma once

#include <cstdint>
#include <vector>

#include "board/board.h"
#include "eval/eval_params.h"
#include "moves/move.h"
#include "moves/move_table.h"
#include "search/hash.h"
#include "search/heuristics.h"
#include "search/search.h"

struct Engine {
  Board board;
  // The keys of the positions a game passed through before the board's
  // position, since its last irreversible move (a capture, a pawn move, or a
  // move that took a castling right away): filled by the UCI "position ...
  // moves", emptied by every position set-up, and read by the search's
  // repetition test. Sorted by the search before it starts.
  std::vector<std::uint64_t> game_keys;
  // The ply stack: one move list and one PlyState per ply.
  MoveList move_lists[MAX_PLY];
  PlyState ply_states[MAX_PLY];
  std::uint32_t ply;
  MoveTable move_table;
  ZobristKeys keys;
  HashTable hash;
  SearchState search;
  PvTable pv;
  KillerTable killers;
  HistoryTable history;
  EvalParams params;  // the live evaluation parameters

  Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
};

// Hash size exponent at start-up: 2^22 slots.
constexpr int START_HASH_EXPONENT = 22;

extern Engine engine;
