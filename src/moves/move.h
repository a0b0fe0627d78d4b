// move.h holds the records the engine talks about moves in: the immutable
// Move of the move table, the per-ply move lists and undo records, and the
// table of best lines found by the search.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/types.h"

struct Engine;

constexpr int MAX_PLY = 100;            // plies of the ply stack
constexpr int MOVE_LIST_RESERVE = 100;  // entries reserved per move list

// A castling move's rook and the squares between king and rook, which must be
// empty and, with the king's start square, unattacked.
//
// The castles of a king and rook anywhere on the back rank (any_file) are
// moves of their own: the Move goes from the king's square to its rook's
// (the king taking its own rook, a move no other piece has), the king lands
// on king_to (the g- or c-file), between_mask holds every square king and
// rook cross or reach apart from their own, and safe_mask the squares the
// king stands on, crosses and reaches, which no opponent piece may attack.
struct CastlingRule {
  Bitboard between_mask;
  const Square* rook_from;
  const Square* rook_to;
  Bitboard safe_mask;
  const Square* king_to;
  bool any_file;
};

// One precomputed move of one piece code from one square. Built once when the
// engine starts and shared by pointer everywhere afterwards.
struct Move {
  const Square* from;
  const Square* to;
  Bitboard empty_mask;  // squares that must hold no opponent piece
  Bitboard enemy_mask;  // squares that must all hold opponent pieces
  const CastlingRule* castling;
  const Square* double_step_square;  // a pawn's two-square step: its destination
  const Square* en_passant_victim;   // an en-passant capture: the pawn taken
  bool promotes;                     // the pawn becomes a queen
  bool marks_moved;                  // making it sets the mover's moved flag
};

// Two moves are the same move when their squares agree, whatever the piece.
inline bool same_move(const Move* a, const Move* b) {
  return a->from->mask == b->from->mask && a->to->mask == b->to->mask;
}

struct MoveEntry {
  const Move* move;
  std::int32_t score;
};

using MoveList = std::vector<MoveEntry>;

// The position record of one ply and the undo data of the move made from it.
struct PlyState {
  std::uint64_t key;
  // Ply of the last move that cannot be taken back (a capture, a pawn move,
  // a move that costs a castling right) or null move: repetitions are looked
  // for after it only.
  std::int32_t last_irreversible;
  std::int32_t halfmove_clock;    // half-moves since a capture or pawn move
  Piece* captured;                // piece taken by the move made from this ply
  bool saved_moved;               // moved flag of the piece moved from this ply
  const Square* en_passant_pawn;  // opponent pawn that may be taken en passant
  Bitboard forbidden_mask;        // squares no move of the side to move may reach
};

struct IterationLine {
  std::vector<const Move*> moves;
  std::int32_t score = 0;
  std::int32_t depth = 0;
};

// The best lines: row r holds the line from ply r, columns r .. pv_length[r]-1.
struct PvTable {
  const Move* pv_moves[MAX_PLY][MAX_PLY];
  std::int32_t pv_length[MAX_PLY];
  std::vector<IterationLine> iteration_lines;  // one per root improvement
  const Move* previous_pv[MAX_PLY];            // best line of the last finished iteration
};

void reset_ply_stack(Engine& engine);
// The coordinate text of a move ("e2e4", "e7e8q" for a promotion).
std::string move_text(const Move* move);
void print_move(const Move* move);
void pv_clear(Engine& engine);
void pv_update(Engine& engine, const Move* move, std::uint32_t ply);
// The line, from the root, that the next search's move ordering tries first
// (previous_pv); empty: none.
void pv_follow(Engine& engine, std::span<const Move* const> line);
void pv_record_iteration(Engine& engine, std::int32_t score, std::int32_t depth);
IterationLine pv_last_iteration(Engine& engine);
void print_line(Engine& engine);
