// generate.h: pseudo-legal move generation with the king-capture test that
// reveals an illegal previous move.
#pragma once

#include "moves/attacks.h"

struct Engine;

// Each generation answers whether it found a king capture: a move of the side
// to move that reaches a forbidden square (a king's square, or after castling
// a square the castling king stood on, crossed or passed). The move that led
// to this position was then illegal, and the generation lists nothing.

// The test itself looks outwards from the forbidden squares (attacks.h); the
// lists come from a walk over the move chains of the side to move's pieces.

// Fills the current ply's move list with the moves of the side to move, in
// piece-list and chain order; on a king capture the list is left empty.
bool generate_moves(Engine& engine);
// The list of generate_moves without the test, for a caller that has asked
// detect_king_capture already.
void fill_move_list(Engine& engine);
// Only the king-capture answer of generate_moves: keeps no moves. Used where
// only the legality of the previous move, or a check, is asked.
bool detect_king_capture(Engine& engine);
// The captures of opponent pieces only (no pawn steps, en passant or
// castling); a capture onto a forbidden square is the king capture here.
bool generate_captures(Engine& engine);
// The chain walk's own answer to the king-capture test (the walk stops at
// the first counted move onto a forbidden square): the reference the attack
// test is checked against.
bool walk_finds_king_capture(Engine& engine, Reach kind);
bool has_only_king_and_pawns(Engine& engine);
