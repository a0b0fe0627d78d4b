// attacks.h: the king-capture test answered from the squares it asks about.
//
// The move walk of generate.cpp finds an illegal previous move by meeting a
// move of the side to move that reaches a forbidden square. This test gives
// the same answer by looking outwards from each forbidden square for a piece
// that has such a move: a knight, king or pawn on a square the tables name,
// the first piece along each line for the sliders, a pawn one or two steps
// behind an empty square, a king on its start square beside an empty castling
// target. The tables are read off the move chains themselves, so every move
// that counts in the walk counts here, and nothing else.
#pragma once

#include <cstdint>

#include "board/types.h"

struct Engine;

struct MoveTable;
struct Move;

// The squares from which a piece reaches each square, per kind of move.
// Colour slots: [0] White, [1] Black.
struct AttackTables {
  Bitboard knight_from[BOARD_SQUARES];
  Bitboard king_from[BOARD_SQUARES];              // king steps (castling apart)
  Bitboard pawn_capture_from[2][BOARD_SQUARES];   // diagonal captures
  Bitboard pawn_step_from[2][BOARD_SQUARES];      // one step forward
  Bitboard pawn_double_from[2][BOARD_SQUARES];    // two steps from the start rank
  Bitboard castling_king_from[2][BOARD_SQUARES];  // the king's square of a castle ending here
  // From each square outwards, that square left out: the lines towards the
  // higher square indices (+1, +8, +9, +7) and towards the lower ones
  // (-1, -8, -9, -7); the first two of each four are straight, the others
  // diagonal.
  Bitboard rays_up[4][BOARD_SQUARES];
  Bitboard rays_down[4][BOARD_SQUARES];
};

// Fills the tables from the move chains of `table`.
void build_attack_tables(const MoveTable& table, AttackTables& out);

// What the walk counts on a target square:
//   ANY_MOVE       every move it would generate (the walk of generate_moves);
//   CAPTURES_ONLY  only captures of an opponent's piece that are neither
//                  pawn steps, en-passant captures nor castles (the walk of
//                  generate_captures).
enum class Reach { ANY_MOVE, CAPTURES_ONLY };

// Whether a piece of `mover` (WHITE or BLACK; anything else has no moves)
// standing on the board has a move of the given kind onto one of `targets`.
// `mover_squares` and `other_squares` are the two sides' occupancies.
bool reaches_any(Engine& engine, Reach kind, std::int32_t mover, Bitboard mover_squares, Bitboard other_squares,
                 Bitboard targets);

// Whether a piece of `attacker` attacks one of `targets` by the rules of
// chess: a capture it could make there were an opponent's piece standing on
// the square (no pawn steps, no castles), whatever stands there now.
bool attacks_any(Engine& engine, std::int32_t attacker, Bitboard attacker_squares, Bitboard other_squares,
                 Bitboard targets);

// The king-capture test of the current ply: whether the side to move reaches
// one of the ply's forbidden squares (any move, or captures only).
bool king_capture_possible(Engine& engine, Reach kind);

// Moves judged without being made. When the side to move is not in check, a
// move other than a king move, a castle or an en-passant capture can leave
// its king capturable only by opening a line to it from an opponent's rook,
// bishop or queen: the moving piece was the only piece between them (it is
// pinned) and leaves that line. Every other such move stands.
struct PinView {
  bool usable = false;  // false: every move must be made and tested
  Bitboard pinned = 0;
  // For a pinned piece's square: the squares from the king (not included)
  // to the pinning piece (included), where the piece may go.
  Bitboard line[BOARD_SQUARES];
};
// Fills the view for the board's side to move (unusable when that side is in
// check, has no king or is undeclared).
void view_pins(Engine& engine, PinView& view);
// 1 when the move of the side to move stands, 0 when it leaves the king
// capturable, -1 when the view cannot tell (make it and test).
int move_stands(Engine& engine, const PinView& view, const Move* move);
