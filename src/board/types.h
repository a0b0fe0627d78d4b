// types.h holds the basic vocabulary of the board: bitboards, colours, piece
// codes, and the Square, Piece and Cell records every subsystem talks in.
#pragma once

#include <cstdint>

using Bitboard = std::uint64_t;

// Colours double as the colour bits of a piece code and as the side to move.
constexpr std::int32_t WHITE = 8;
constexpr std::int32_t BLACK = 16;
constexpr std::int32_t COLOUR_BITS = 24;

// Piece types, the low three bits of a piece code.
constexpr std::int32_t PAWN = 1;
constexpr std::int32_t KNIGHT = 2;
constexpr std::int32_t BISHOP = 3;
constexpr std::int32_t ROOK = 4;
constexpr std::int32_t QUEEN = 5;
constexpr std::int32_t KING = 6;
constexpr std::int32_t TYPE_BITS = 7;

// A piece code is colour + type: white pawn 9 .. white king 14, black pawn 17
// .. black king 22. Whole codes index per-piece tables (material, keys).
using PieceCode = std::int32_t;
constexpr int PIECE_CODES = 32;

constexpr int BOARD_SQUARES = 64;

inline constexpr std::int32_t colour_of(PieceCode code) { return code & COLOUR_BITS; }
inline constexpr std::int32_t type_of(PieceCode code) { return code & TYPE_BITS; }
// The colour that moves next; XOR keeps an undeclared side (0) inert.
inline constexpr std::int32_t other_colour(std::int32_t colour) { return colour ^ COLOUR_BITS; }

// One immutable record per square. The square index is rank * 8 + file, with
// file 0 the h-file and rank 0 the first rank: h1 = 0, a1 = 7, a8 = 63.
struct Square {
  std::int32_t file;
  std::int32_t rank;
  Bitboard mask;
  std::int32_t index;  // rank * 8 + file, kept for table look-ups
};

// The 64 square records, shared by the cells, the pieces and the move table.
struct SquareTable {
  Square squares[BOARD_SQUARES];
  constexpr SquareTable() : squares() {
    for (int i = 0; i < BOARD_SQUARES; ++i) squares[i] = Square{i % 8, i / 8, Bitboard{1} << i, i};
  }
};
inline constexpr SquareTable SQUARE_TABLE{};
inline constexpr const Square* square_at(int index) { return &SQUARE_TABLE.squares[index]; }
inline constexpr const Square* square_at(int file, int rank) { return square_at(rank * 8 + file); }

// Square text: file letter 'h' - file, rank digit '1' + rank.
inline constexpr char file_letter(int file) { return static_cast<char>('h' - file); }
inline constexpr char rank_digit(int rank) { return static_cast<char>('1' + rank); }

// A piece on the board. It lives from its creation by a position set-up until
// the next clear_board; moves relocate it, captures take its square away.
struct Piece {
  PieceCode code;
  const Square* square;  // none once captured
  bool moved;            // false only for a king or rook holding a castling right
};

struct Cell {
  Piece* piece;
  const Square* square;
};
