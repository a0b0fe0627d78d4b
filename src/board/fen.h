// fen.h: reading a position from FEN text, and the two read-only views of the
// board (the short FEN-like text and the console picture).
#pragma once

#include <iostream>
#include <string>

#include "board/types.h"

struct Engine;

// Problems with the castling letters and the en-passant file are reported
// on `report` (the console's standard output unless the caller says
// otherwise) and skipped.
void read_fen(Engine& engine, const std::string& text, std::ostream& report = std::cout);
void set_en_passant_from_fen(Engine& engine, int file, std::ostream& report = std::cout);

// The short text: placement, side to move and the castling letters (none
// at all when no right is left): K, Q, k, q for the standard corners and
// for the outermost rook on its side of the king, the rook's file (A-H
// White, a-h Black) for another rook.
std::string write_fen(Engine& engine);
// The four FEN fields of an EPD line: placement, side to move, castling
// ("-" when none) and the en-passant square ("-" unless a pawn has just
// made a double step; then the square it passed over).
std::string write_fen_fields(Engine& engine);
void print_board(Engine& engine);
void print_piece(const Piece& piece);
