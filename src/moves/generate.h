// generate.h: pseudo-legal move generation with the king-capture test that
// reveals an illegal previous move.
#pragma once

// Fill the current ply's move list with the moves of the side to move, in
// piece-list and chain order; set king_capture_found and stop at once when a
// move reaches a forbidden square.
void generate_moves();
// Only the king-capture test of generate_moves: walks the same chains and
// sets king_capture_found the same way, but keeps no moves. Used where only
// the legality of the previous move, or a check, is asked.
bool detect_king_capture();
// The same for captures only (no pawn steps, en passant or castling).
void generate_captures();
bool has_only_king_and_pawns();
