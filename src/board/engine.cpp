// engine.cpp constructs the shared tables, the process's transposition table
// and the main thread's Engine before the entry function runs.
#include "board/engine.h"

#include <cstdlib>
#include <iostream>  // the standard streams exist before the engine is built

namespace {

// Built in place: the move chains point into their own node storage, so the
// tables are never copied or moved.
struct BuiltTables : SharedTables {
  BuiltTables() {
    build_move_table(move_table);
    init_zobrist_keys(keys);
  }
};

}  // namespace

const SharedTables& shared_tables() {
  static const BuiltTables tables;
  return tables;
}

HashTable main_hash_table;
Engine main_engine(main_hash_table);

Engine::Engine(HashTable& table, int hash_exponent)
    : board(),
      ply(0),
      move_table(shared_tables().move_table),
      keys(shared_tables().keys),
      hash(table),
      search(),
      params() {
  Engine& engine = *this;
  // Step 1: ply stack, move table, keys.
  for (MoveList& list : move_lists) list.reserve(MOVE_LIST_RESERVE);
  reset_ply_stack(engine);
  // Step 2: search state, best lines, killers and history.
  search = SearchState{};
  pv_clear(engine);
  clear_history(engine);
  clear_killers(engine);
  // Step 3: the live parameters hold their defaults (done by their constructor).
  // Steps 4 and 5: empty cells, each with its square; no kings, no position.
  for (int i = 0; i < BOARD_SQUARES; ++i) board.cells[i] = Cell{nullptr, square_at(i)};
  board.side_to_move = 0;
  board.occupancy[0] = board.occupancy[1] = 0;
  board.kings[0] = board.kings[1] = nullptr;
  board.en_passant_pawn = nullptr;
  for (int right = 0; right < 4; ++right) board.castling_cells[right] = CASTLING_CELLS[right];
  refresh_castling(engine);
  // Step 6: the transposition table; without it the engine cannot run.
  if (hash.slot_count == 0 && !resize_hash(engine, hash_exponent)) std::exit(1);
  // Step 7.
  pv_clear(engine);
  clear_history(engine);
  clear_killers(engine);
}
