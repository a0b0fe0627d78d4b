// make_move.h: changing the board in place by a move and back, null moves,
// position keys, the check test, and the root operations that play a move
// given by its squares or list the moves of the board position.
#pragma once

#include <cstdint>
#include <string>

#include "board/board.h"  // compute_key
#include "moves/move.h"

// Makes the board position the root of the ply stack, as every operation
// that starts from the board does (a search, playing a move given by its
// squares, listing the moves, perft): ply 0, its key from scratch, the
// board's en-passant pawn, no irreversible move yet, no forbidden square.
void prepare_root();
void make_move(const Move* move);
void unmake_move(const Move* move);
void make_null_move();
void unmake_null_move();
bool in_check();
void play_coordinate_move(int from_file, int from_rank, int to_file, int to_rank);
void print_available_moves();

// Plays a move written as text ("e2e4"): its first four characters give the
// squares, anything after them (a promotion letter) is ignored. A word that
// is too short or names a square off the board plays nothing.
void play_move_word(const std::string& word);
