// make_move.h: changing the board in place by a move and back, null moves,
// position keys, the check test, and the root operations that play a move
// given by its squares or list the moves of the board position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"  // compute_key
#include "moves/move.h"

struct Engine;

// Makes the board position the root of the ply stack, as every operation
// that starts from the board does (a search, playing a move given by its
// squares, listing the moves, perft): ply 0, its key from scratch, the
// board's en-passant pawn, no irreversible move yet, no forbidden square.
void prepare_root(Engine& engine);
void make_move(Engine& engine, const Move* move);
void unmake_move(Engine& engine, const Move* move);
void make_null_move(Engine& engine);
void unmake_null_move(Engine& engine);
bool in_check(Engine& engine);
void play_coordinate_move(Engine& engine, int from_file, int from_rank, int to_file, int to_rank);
void print_available_moves(Engine& engine);
// The legal moves of the board position by the engine's own rules, in
// generation order (none when the side not to move's king could be
// captured). Prepares the root ply.
std::vector<const Move*> legal_root_moves(Engine& engine);

// The legal move of the board position a word in coordinate form names
// ("e2e4", "e7e8n"), or none: the word's first four characters give the
// squares, and the move must be generated for the side to move and must not
// leave the mover's king capturable (a castle must not start in, cross or
// end in check). A castle may also be written as the king taking its own
// rook ("e1h1"). On a board that castles with the king and rook anywhere
// (Board::any_file_castling) that is the castle's own text, and the king
// going to its target ("e1g1", "b1c1") is read as the castle when it names
// no legal move of its own. Prepares the root ply and its move list.
const Move* legal_move_of_word(Engine& engine, const std::string& word);
// Plays the move legal_move_of_word finds and returns it; none, and nothing
// changes, when the word names no legal move. A fifth character "n", "b" or
// "r" (either case) makes a promoting pawn that piece; "q", any other
// character or none make a queen.
const Move* play_move_word(Engine& engine, const std::string& word);
