// engine.cpp constructs the one Engine before the entry function runs.
#include "board/engine.h"

#include <cstdlib>
#include <iostream>  // the standard streams exist before the engine is built

Engine engine;

Engine::Engine() : board(), ply(0), search(), params() {
  // Step 1: ply stack, move table, keys.
  for (MoveList& list : move_lists) list.reserve(MOVE_LIST_RESERVE);
  reset_ply_stack();
  build_move_table(move_table);
  init_zobrist_keys(keys);
  // Step 2: search state, best lines, killers and history.
  search = SearchState{};
  pv_clear();
  clear_history();
  clear_killers();
  // Step 3: the live parameters hold their defaults (done by their constructor).
  // Steps 4 and 5: empty cells, each with its square; no kings, no position.
  for (int i = 0; i < BOARD_SQUARES; ++i) board.cells[i] = Cell{nullptr, square_at(i)};
  board.side_to_move = 0;
  board.occupancy[0] = board.occupancy[1] = 0;
  board.kings[0] = board.kings[1] = nullptr;
  board.en_passant_pawn = nullptr;
  // Step 6: the transposition table; without it the engine cannot run.
  if (!resize_hash(START_HASH_EXPONENT)) std::exit(1);
  // Step 7.
  pv_clear();
  clear_history();
  clear_killers();
}
