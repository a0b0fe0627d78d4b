// perft_count.h counts the legal move paths of the board position with the
// engine's own generation, make/unmake and king-capture legality test. Shared
// by the halvore-perft tool and the perft reference test.
//
// A move counts when, after it is made, the generation at the child finds no
// king capture. On the last ply, a move the pin view of attacks.h can judge
// is counted without being made. Built with HALVORE_CHECKS, every move of
// every ply is made, and every node also checks that the incremental key
// equals compute_key() and that unmake restores the board.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "moves/move.h"

struct Engine;

// Sets up the root of a count on the board position: ply 0, its key and
// en-passant pawn, and the root move list.
void prepare_perft_root(Engine& engine);

// Legal paths of `depth` (>= 1) plies from the current ply, whose move list
// must already be generated.
std::uint64_t count_paths(Engine& engine, int depth);

// The paths below each legal root move, in generation order; a legal move
// with no path below it (it mates or stalemates early) is listed with 0.
struct RootMoveCount {
  const Move* move;
  std::uint64_t paths;
};
std::vector<RootMoveCount> divide_root(Engine& engine, int depth);

// The same counts by the rules of chess (halvore-perft --chess960): castling
// with the king and rook anywhere on the back rank, judged by the attacks on
// the king's squares alone, and every promotion counted as four moves (to a
// queen, rook, bishop or knight); in the divide, a promotion's count covers
// all four.
std::uint64_t count_chess_paths(Engine& engine, int depth);
std::vector<RootMoveCount> divide_chess_root(Engine& engine, int depth);
// Reads a position for such a count: the engine plays Chess960 from here on
// (Engine::chess960), the FEN is read (its reader's messages on `report`)
// and the root of the count is prepared.
void prepare_chess_perft(Engine& engine, const std::string& fen, std::ostream& report);
