// fen_reader.cpp sets the board from a FEN text: placement, side, castling
// letters, en-passant file and half-move clock. It never rejects a text; problems with
// castling and en passant are reported (on the stream the caller names) and
// skipped.
#include <algorithm>
#include <iostream>
#include <string_view>

#include "board/engine.h"
#include "board/fen.h"
#include "common/text.h"

namespace {

void read_placement(Engine& engine, const std::string& placement) {
  // c counts squares from a8 (c = 0) to h1 (c = 63); square index 63 - c.
  std::int64_t c = 0;
  for (char ch : placement) {
    if (ch >= '1' && ch <= '8') {
      c += ch - '0';
      continue;
    }
    if (c >= BOARD_SQUARES) continue;  // nothing lands past h1
    const int index = static_cast<int>(63 - c);
    const int file = index % 8;
    const int rank = index / 8;
    if (ch == '\\') {
      c += 8 - file;
      continue;
    }
    // The FEN letters in the order of the piece types, White's before Black's.
    static constexpr std::string_view PIECE_LETTERS = "PNBRQKpnbrqk";
    const std::size_t letter = PIECE_LETTERS.find(ch);
    if (letter == std::string_view::npos) continue;  // separators and unknown characters
    const std::int32_t colour = letter < 6 ? WHITE : BLACK;
    const std::int32_t type = PAWN + static_cast<std::int32_t>(letter % 6);
    place_piece(engine, file, rank, colour, type);
    ++c;  // the square is used up even when the piece was refused
  }
}

// The outermost rook of a colour on its back rank on one side of a file
// (towards the h-file: kingside; towards the a-file: queenside), or -1.
int outermost_rook_file(const Board& b, std::int32_t colour, int rank, int king_file, bool kingside) {
  const int step = kingside ? 1 : -1;
  int found = -1;
  for (int file = king_file - step; file >= 0 && file < 8; file -= step) {
    const Piece* piece = b.cells[rank * 8 + file].piece;
    if (piece && piece->code == colour + ROOK) found = file;
  }
  return found;
}

// Gives the right to the king and rook on two cells: both pieces hold it
// (moved == false).
void enable_right(Board& b, int right, int king_cell, int rook_cell) {
  set_castling_cells(b, right, king_cell, rook_cell);
  b.cells[king_cell].piece->moved = false;
  b.cells[rook_cell].piece->moved = false;
}

// The colour's king on its back rank, or none.
const Piece* home_king(const Board& b, std::int32_t colour) {
  const Piece* king = b.kings[colour == WHITE ? 0 : 1];
  const int rank = colour == WHITE ? 0 : 7;
  return king && king->square && king->square->rank == rank ? king : nullptr;
}

// A right named by K, Q, k or q. In standard chess, with the king on the
// initial position's cell and a piece on the corner, the right is theirs
// (whatever that piece is). Otherwise, and always in Chess960, the letter
// names the outermost rook on that side of the king, wherever both stand on
// the back rank; in Chess960 a letter that names no such rook is refused.
bool read_side_letter(Board& b, int right, bool chess960) {
  const CastlingCells& standard = CASTLING_CELLS[right];
  const std::int32_t colour = right < BLACK_KINGSIDE ? WHITE : BLACK;
  const Piece* on_king_cell = b.cells[standard.king_cell].piece;
  const Piece* on_rook_cell = b.cells[standard.rook_cell].piece;
  if (!chess960 && on_king_cell && on_rook_cell && on_king_cell->code == colour + KING) {
    enable_right(b, right, standard.king_cell, standard.rook_cell);
    return true;
  }
  if (const Piece* king = home_king(b, colour)) {
    const bool kingside = right == WHITE_KINGSIDE || right == BLACK_KINGSIDE;
    const int rook_file = outermost_rook_file(b, colour, king->square->rank, king->square->file, kingside);
    if (rook_file >= 0) {
      enable_right(b, right, king->square->index, king->square->rank * 8 + rook_file);
      return true;
    }
  }
  if (chess960 || !on_king_cell || !on_rook_cell) return false;
  enable_right(b, right, standard.king_cell, standard.rook_cell);
  return true;
}

// A right named by its rook's file (A to H for White, a to h for Black): the
// rook on that file of the back rank, kingside when it stands on the king's
// h-file side.
bool read_file_letter(Board& b, char letter) {
  const bool white = letter >= 'A' && letter <= 'H';
  const std::int32_t colour = white ? WHITE : BLACK;
  const int file = white ? 'H' - letter : 'h' - letter;
  const Piece* king = home_king(b, colour);
  if (!king || king->square->file == file) return false;
  const int rook_cell = king->square->rank * 8 + file;
  const Piece* rook = b.cells[rook_cell].piece;
  if (!rook || rook->code != colour + ROOK) return false;
  const bool kingside = file < king->square->file;
  const int right =
      white ? (kingside ? WHITE_KINGSIDE : WHITE_QUEENSIDE) : (kingside ? BLACK_KINGSIDE : BLACK_QUEENSIDE);
  enable_right(b, right, king->square->index, rook_cell);
  return true;
}

void read_castling(Engine& engine, const std::string& field, std::ostream& report) {
  Board& b = engine.board;
  struct Letter {
    char letter;
    int right;
  };
  static constexpr Letter letters[] = {
      {'K', WHITE_KINGSIDE}, {'k', BLACK_KINGSIDE}, {'Q', WHITE_QUEENSIDE}, {'q', BLACK_QUEENSIDE}};
  static constexpr const char* BAD_RIGHT = "error: enabling castling rights on this position !";
  for (const Letter& l : letters) {
    if (field.find(l.letter) == std::string::npos) continue;
    if (!read_side_letter(b, l.right, engine.chess960)) report << BAD_RIGHT << std::endl;
  }
  for (char letter : field)
    if ((letter >= 'A' && letter <= 'H') || (letter >= 'a' && letter <= 'h'))
      if (!read_file_letter(b, letter)) report << BAD_RIGHT << std::endl;
  refresh_castling(engine);
}

// The half-move clock, field 5: a plain count of digits; anything else (a
// missing field, an EPD operation, a sign) leaves the clock at 0. A count
// beyond the rule's reach is the same as the rule's limit.
std::int32_t read_halfmove_clock(const std::string& field) {
  if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) return 0;
  std::int32_t clock = 0;
  for (char ch : field) clock = std::min(clock * 10 + (ch - '0'), FIFTY_MOVE_PLIES);
  return clock;
}

}  // namespace

void read_fen(Engine& engine, const std::string& text, std::ostream& report) {
  clear_board(engine);
  Board& b = engine.board;
  read_placement(engine, word_at(text, 1));
  const std::string side = word_at(text, 2);
  if (side == "w") {
    b.side_to_move = WHITE;
  } else if (side == "b") {
    b.side_to_move = BLACK;
    std::swap(b.occupancy[0], b.occupancy[1]);
  }
  read_castling(engine, word_at(text, 3), report);
  const std::string en_passant = word_at(text, 4);
  if (en_passant != "-" && !en_passant.empty()) set_en_passant_from_fen(engine, 'h' - en_passant[0], report);
  b.halfmove_clock = read_halfmove_clock(word_at(text, 5));
}

void set_en_passant_from_fen(Engine& engine, int file, std::ostream& report) {
  if (file < 0 || file > 7) return;
  Board& b = engine.board;
  // The pawn that has just made its double step stands on the fifth rank
  // (Black's pawn, White to move) or the fourth; it passed over the rank
  // behind it and started from the one behind that.
  constexpr int RANK_5 = 4 * 8, RANK_6 = 5 * 8, RANK_7 = 6 * 8;
  constexpr int RANK_4 = 3 * 8, RANK_3 = 2 * 8, RANK_2 = 1 * 8;
  const bool white_to_move = b.side_to_move == WHITE;
  const int cell = (white_to_move ? RANK_5 : RANK_4) + file;
  const int passed = (white_to_move ? RANK_6 : RANK_3) + file;
  const int started = (white_to_move ? RANK_7 : RANK_2) + file;
  const Piece* pawn = b.cells[cell].piece;
  if (pawn && colour_of(pawn->code) != b.side_to_move && type_of(pawn->code) == PAWN && !b.cells[passed].piece &&
      !b.cells[started].piece) {
    b.en_passant_pawn = b.cells[cell].square;
  } else {
    report << "error: pawn double moved on previous move was illegal" << std::endl;
  }
}
