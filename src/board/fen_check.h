// fen_check.h: whether a FEN text describes a sound position. The FEN reader
// takes any text and makes the best of it; the command-line tools check
// their FEN argument with this first and refuse what it rejects.
#pragma once

#include <string>

// An empty text when `fen` is sound, otherwise a short reason ("bad piece
// placement", "bad side to move", ...). Sound means:
//   fields separated by spaces: placement, side, castling, en passant, and
//     optionally the half-move clock and the move number (4 to 6 fields);
//   placement: 8 ranks separated by '/', each of 8 squares, written with the
//     letters PNBRQKpnbrqk and the digits 1-8 only; exactly one king of each
//     colour; no pawn on the first or the last rank;
//   side: "w" or "b";
//   castling: "-" or letters of "KQkq" and of the rooks' files ("A"-"H" for
//     White, "a"-"h" for Black), each at most once, at most two per colour;
//   en passant: "-", or a square on the sixth rank with White to move, on the
//     third rank with Black to move;
//   half-move clock and move number: whole numbers (digits only).
std::string fen_error(const std::string& fen);
