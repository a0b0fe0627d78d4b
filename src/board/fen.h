// fen.h: reading a position from FEN text, and the two read-only views of the
// board (the short FEN-like text and the console picture).
#pragma once

#include <iostream>
#include <string>

#include "board/types.h"

// Problems with the castling letters and the en-passant file are reported
// on `report` (the console's standard output unless the caller says
// otherwise) and skipped.
void read_fen(const std::string& text, std::ostream& report = std::cout);
void set_en_passant_from_fen(int file, std::ostream& report = std::cout);

std::string write_fen();
void print_board();
void print_piece(const Piece& piece);
