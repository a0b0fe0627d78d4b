// board.h holds the one chess position the engine works on: cells, the piece
// list, side to move, relative occupancy, king slots and the en-passant pawn.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "board/types.h"

struct Engine;

// The castling table: a right exists when both cells hold a piece and both
// pieces have moved == false, whatever the pieces are. CASTLING_CELLS are the
// cells of the initial position; a board keeps its own (Board::castling_cells).
enum CastlingRight { WHITE_KINGSIDE = 0, WHITE_QUEENSIDE = 1, BLACK_KINGSIDE = 2, BLACK_QUEENSIDE = 3 };
struct CastlingCells {
  int king_cell;
  int rook_cell;
};
inline constexpr CastlingCells CASTLING_CELLS[4] = {{3, 0}, {3, 7}, {59, 56}, {59, 63}};

// The Board is filled by the position set-ups (initial position, FEN reader)
// and changed in place by making and unmaking moves.
struct Board {
  Cell cells[BOARD_SQUARES];
  // Every piece created since the last clear_board, in creation order; the
  // board owns them. Captured pieces stay (square none) until dropped.
  std::vector<std::unique_ptr<Piece>> pieces;
  // The same pieces split by colour ([0] white, [1] black), each part in
  // creation order, so that generation visits only the side to move's pieces
  // and in the order of the full list.
  std::vector<Piece*> by_colour[2];
  std::int32_t side_to_move;  // WHITE, BLACK or 0 (undeclared)
  // [0] the squares of the side to move, [1] those of the other side.
  Bitboard occupancy[2];
  Piece* kings[2];                // [0] white king, [1] black king
  const Square* en_passant_pawn;  // the pawn that just made a double step
  // Half-moves since the last capture or pawn move: read from a FEN, counted
  // on by the moves played on the board. The search draws a line that takes
  // it to FIFTY_MOVE_PLIES.
  std::int32_t halfmove_clock;
  // The cells of each castling right's king and rook ([right], see
  // CastlingRight): the corners of the initial position unless a FEN placed
  // the king or the rook elsewhere on the back rank.
  CastlingCells castling_cells[4];
  // Per cell, the castling rights (1 << right) whose king or rook starts
  // there.
  std::uint8_t cell_rights[BOARD_SQUARES];
  // Castling by the rules of chess with the king and its rook anywhere on
  // the back rank: the moves of MoveTable::any_file_castles, written as the
  // king taking its own rook. On when the engine plays Chess960 or when a
  // right's cells are not the initial position's; off, the king castles
  // from the e-file only, by the moves of its chain.
  bool any_file_castling;
};

// The fifty-move rule: this many half-moves without a capture or pawn move
// draw the game (unless the last of them mates).
constexpr std::int32_t FIFTY_MOVE_PLIES = 100;

bool castling_right_exists(const Board& board, int right);
// Whether the right's cells are those of the initial position.
bool standard_castling_cells(const Board& board, int right);
// The four rights as bits (1 << right).
int castling_rights(const Board& board);

void clear_board(Engine& engine);
void place_piece(Engine& engine, int file, int rank, std::int32_t colour, std::int32_t type);
void setup_initial_position(Engine& engine);
void drop_captured_pieces(Engine& engine);
// Gives a right its king's and rook's cells (the FEN reader).
void set_castling_cells(Board& board, int right, int king_cell, int rook_cell);
// Fills the board's cell rights from its castling cells and decides how it
// castles (Board::any_file_castling): after every position set-up, and when
// the engine's Chess960 setting changes.
void refresh_castling(Engine& engine);

// The key of the board position from scratch: the piece keys of every piece
// on the board, and the side key when Black is to move.
std::uint64_t compute_key(Engine& engine);

// The pieces of the side to move, in creation order (captured ones included,
// with square none); none while the side to move is undeclared.
inline std::span<Piece* const> side_to_move_pieces(const Board& board) {
  if (board.side_to_move == WHITE) return board.by_colour[0];
  if (board.side_to_move == BLACK) return board.by_colour[1];
  return {};
}

// The square of a king slot, or none when the king is missing or captured.
inline const Square* king_square(const Board& board, int slot) {
  const Piece* king = board.kings[slot];
  return king ? king->square : nullptr;
}
