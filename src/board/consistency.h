// consistency.h: the one check that the board agrees with itself. The
// checking builds (HALVORE_CHECKS: the sanitizer build) run it after every
// move made and taken back, the perft tool's checking build at every node,
// and the tests wherever they change the board.
#pragma once

#include <string>

struct Engine;

// What is wrong with the board, or an empty text when nothing is:
//   every piece with a square stands in that square's cell, and every cell's
//     piece is in the piece list and stands on that cell;
//   the colour lists hold exactly the list's pieces of their colour, in the
//     list's order;
//   the occupancies are the squares of the side to move's pieces ([0]) and
//     of the other side's ([1]);
//   each king slot, when set, holds a king of its colour from the list;
//   with `check_key` and a declared side, the key of the current ply is the
//     key computed from the board (only meaningful once a root or a move has
//     set that key).
std::string board_inconsistency(Engine& engine, bool check_key);

// In the checking builds: ends the process with a message naming `where`
// when the board is inconsistent (key included). Elsewhere it compiles to
// nothing.
#ifdef HALVORE_CHECKS
void require_consistent_board(Engine& engine, const char* where);
#else
inline void require_consistent_board(Engine&, const char*) {}
#endif
