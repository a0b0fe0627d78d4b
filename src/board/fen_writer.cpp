// fen_writer.cpp writes the short FEN-like text of the board and the four
// FEN fields of an EPD line, and draws the board picture with its side,
// castling and en-passant lines.
#include <iostream>

#include "board/engine.h"
#include "board/fen.h"

namespace {
constexpr const char* DASH_LINE = "---------------------------------";
constexpr char PIECE_LETTERS[] = " pnbrqk";
// The letter of an existing right: K, Q, k or q for the initial
// position's cells, and for a king and rook elsewhere when the rook is the
// outermost of its colour on that side of the king; otherwise the rook's
// file (upper case for White).
char castling_letter(const Board& b, int right, char side_letter) {
  if (standard_castling_cells(b, right)) return side_letter;
  const CastlingCells& cells = b.castling_cells[right];
  const Square* king = square_at(cells.king_cell);
  const Square* rook = square_at(cells.rook_cell);
  const PieceCode rook_code = b.cells[cells.rook_cell].piece->code;
  const int step = rook->file < king->file ? -1 : 1;  // outwards from the rook
  bool outermost = true;
  for (int file = rook->file + step; file >= 0 && file < 8; file += step) {
    const Piece* piece = b.cells[rook->rank * 8 + file].piece;
    if (piece && piece->code == rook_code) outermost = false;
  }
  // With the king on the initial position's cell and any piece in the
  // corner, the side letter would name the corner (the reader's rule).
  const CastlingCells& standard = CASTLING_CELLS[right];
  if (cells.king_cell == standard.king_cell && b.cells[standard.rook_cell].piece) outermost = false;
  if (outermost) return side_letter;
  const char file = file_letter(rook->file);
  return side_letter >= 'a' ? file : static_cast<char>(file - 'a' + 'A');
}

}  // namespace

std::string write_fen(Engine& engine) {
  const Board& b = engine.board;
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 7; file >= 0; --file) {
      const Piece* piece = b.cells[rank * 8 + file].piece;
      if (!piece) {
        ++empty;
        continue;
      }
      if (empty) fen += static_cast<char>('0' + empty);
      empty = 0;
      char letter = PIECE_LETTERS[type_of(piece->code) % 7];
      if (colour_of(piece->code) == WHITE) letter = static_cast<char>(letter - 'a' + 'A');
      fen += letter;
    }
    if (empty) fen += static_cast<char>('0' + empty);
    if (rank > 0) fen += '/';
  }
  fen += ' ';
  fen += b.side_to_move == WHITE ? 'w' : 'b';
  fen += ' ';
  static constexpr struct {
    int right;
    char letter;
  } rights[] = {{WHITE_KINGSIDE, 'K'}, {WHITE_QUEENSIDE, 'Q'}, {BLACK_KINGSIDE, 'k'}, {BLACK_QUEENSIDE, 'q'}};
  for (const auto& r : rights)
    if (castling_right_exists(b, r.right)) fen += castling_letter(b, r.right, r.letter);
  return fen;
}

std::string write_fen_fields(Engine& engine) {
  const Board& b = engine.board;
  std::string fen = write_fen(engine);
  if (fen.back() == ' ') fen += '-';  // no castling right left
  fen += ' ';
  if (b.en_passant_pawn) {
    // The square the pawn passed over: behind it, seen from its own side.
    const int passed_rank = b.en_passant_pawn->rank + (b.side_to_move == WHITE ? 1 : -1);
    // With White to move and Black's pawn on e5 (rank 4), passed_rank is 5 and the text is "e6".
    fen += file_letter(b.en_passant_pawn->file);
    fen += rank_digit(passed_rank);
  } else {
    fen += '-';
  }
  return fen;
}

void print_piece(const Piece& piece) {
  static constexpr const char* TYPES[] = {"? ", "P ", "Kn", "B ", "R ", "Q ", "K ", "? "};
  std::cout << (colour_of(piece.code) == WHITE ? 'W' : 'B') << TYPES[type_of(piece.code)];
}

void print_board(Engine& engine) {
  const Board& b = engine.board;
  std::cout << std::endl;
  if (b.side_to_move == WHITE)
    std::cout << "It's whites turn" << std::endl;
  else if (b.side_to_move == BLACK)
    std::cout << "It's blacks turn" << std::endl;
  else
    std::cout << "Turn undeclared";
  // Indexed by the number of the right, so the order of the lines must follow that numbering.
  static constexpr const char* RIGHT_LINES[] = {"White can castle kingside", "White can castle queenside",
                                                "Black can castle kingside", "Black can castle queenside"};
  for (int right = 0; right < 4; ++right)
    if (castling_right_exists(b, right)) std::cout << RIGHT_LINES[right] << std::endl;
  // Names the square the pawn stands on, not the one it passed over as in write_fen_fields.
  if (b.en_passant_pawn)
    std::cout << file_letter(b.en_passant_pawn->file) << rank_digit(b.en_passant_pawn->rank)
              << " is a double pawn move allowing enpassan" << std::endl;
  std::cout << std::endl << DASH_LINE << std::endl;
  for (int rank = 7; rank >= 0; --rank) {
    std::cout << '|';
    for (int file = 7; file >= 0; --file) {
      const Piece* piece = b.cells[rank * 8 + file].piece;
      if (piece)
        print_piece(*piece);
      else
        std::cout << "   ";
      std::cout << '|';
    }
    std::cout << std::endl << DASH_LINE << std::endl;
  }
}
