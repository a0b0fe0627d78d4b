// san.h: moves in standard algebraic notation, the move text of game scores
// (PGN): "Nbd2", "exd5", "e8=Q+", "O-O-O", "Qh7#".
#pragma once

#include <string>
#include <vector>

#include "moves/move.h"

struct Engine;

// The SAN text of `move`, a legal move of the board position: the piece
// letter (none for a pawn), the file, rank or square of its start when
// another piece of that kind could also reach the target ("Nbd2", "R1e2",
// "Qh4e1"), "x" before a captured piece's square (a pawn's capture names the
// pawn's file: "exd5", also en passant), "=Q" for a promotion (the engine
// promotes to a queen only), "O-O" and "O-O-O" for castling, and "+" for a
// check or "#" for a mate. Legal means by the engine's own move rules
// (legal_root_moves). Prepares the root ply; the board is as before.
std::string san_text(Engine& engine, const Move* move);

// Plays `moves` from the board position, one after another as a game does,
// and returns their SAN texts; the board ends after the last move.
std::vector<std::string> san_line(Engine& engine, const std::vector<const Move*>& moves);
