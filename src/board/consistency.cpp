// consistency.cpp checks the board's invariants (see consistency.h).
#include "board/consistency.h"

#include <cstdlib>
#include <iostream>

#include "board/engine.h"

namespace {

int colour_slot(std::int32_t colour) { return colour == WHITE ? 0 : colour == BLACK ? 1 : -1; }

}  // namespace

std::string board_inconsistency(Engine& engine, bool check_key) {
  const Engine& e = engine;
  const Board& b = e.board;
  Bitboard colour_squares[2] = {0, 0};  // [0] white, [1] black
  std::size_t listed[2] = {0, 0};       // pieces of each colour met in the full list
  for (const auto& owned : b.pieces) {
    const Piece* piece = owned.get();
    const int slot = colour_slot(colour_of(piece->code));
    if (slot >= 0) {
      const auto& side = b.by_colour[slot];
      if (listed[slot] >= side.size() || side[listed[slot]] != piece)
        return "colour list out of step with the piece list";
      ++listed[slot];
    }
    if (!piece->square) continue;
    if (b.cells[piece->square->index].piece != piece) return "a piece is missing from its cell";
    if (slot >= 0) colour_squares[slot] |= piece->square->mask;
  }
  if (listed[0] != b.by_colour[0].size() || listed[1] != b.by_colour[1].size())
    return "colour list holds pieces the piece list does not";
  // Every listed piece on the board is in its own cell, so the cells hold
  // no other piece exactly when they hold as many pieces as the list has on
  // the board.
  int on_board = 0, in_cells = 0;
  for (const auto& owned : b.pieces) on_board += owned->square != nullptr;
  for (int i = 0; i < BOARD_SQUARES; ++i) {
    const Piece* piece = b.cells[i].piece;
    if (!piece) continue;
    ++in_cells;
    if (!piece->square || piece->square->index != i) return "a cell holds a piece standing elsewhere";
  }
  if (in_cells != on_board) return "a cell holds a piece outside the piece list";
  // An undeclared side (0) holds White's view, and passing a move turns it
  // into 24, which holds Black's: the colour bit of Black tells.
  const int own = (b.side_to_move & BLACK) ? 1 : 0;
  if (b.occupancy[0] != colour_squares[own] || b.occupancy[1] != colour_squares[1 - own])
    return "occupancy differs from the pieces";
  for (int slot = 0; slot < 2; ++slot) {
    const Piece* king = b.kings[slot];
    if (!king) continue;
    if (king->code != (slot == 0 ? WHITE : BLACK) + KING) return "a king slot holds another piece";
    bool found = false;
    for (const auto& owned : b.pieces) found = found || owned.get() == king;
    if (!found) return "a king slot holds a piece outside the piece list";
  }
  // A board whose side is undeclared has no side key to agree on.
  const bool side_declared = b.side_to_move == WHITE || b.side_to_move == BLACK;
  if (check_key && side_declared && e.ply_states[e.ply].key != compute_key(engine))
    return "the ply's key differs from the board's";
  return std::string();
}

#ifdef HALVORE_CHECKS
void require_consistent_board(Engine& engine, const char* where) {
  const std::string problem = board_inconsistency(engine, true);
  if (problem.empty()) return;
  std::cout << "consistency check failed after " << where << ": " << problem << std::endl;
  std::abort();
}
#endif
