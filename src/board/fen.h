// fen.h: reading a position from FEN text, and the two read-only views of the
// board (the short FEN-like text and the console picture).
#pragma once

#include <string>

#include "board/types.h"

void read_fen(const std::string& text);
void set_en_passant_from_fen(int file);

std::string write_fen();
void print_board();
void print_piece(const Piece& piece);
