// generate.h: pseudo-legal move generation with the king-capture test that
// reveals an illegal previous move.
#pragma once

// Each generation answers whether it found a king capture: a move of the side
// to move that reaches a forbidden square (a king's square, or after castling
// a square the castling king stood on, crossed or passed). The move that led
// to this position was then illegal; the generation stops at once, and what
// it listed so far must not be used.

// Fills the current ply's move list with the moves of the side to move, in
// piece-list and chain order.
bool generate_moves();
// Only the king-capture answer of generate_moves: keeps no moves. Used where
// only the legality of the previous move, or a check, is asked.
bool detect_king_capture();
// The captures of opponent pieces only (no pawn steps, en passant or
// castling); a capture onto a forbidden square is the king capture here.
bool generate_captures();
bool has_only_king_and_pawns();
