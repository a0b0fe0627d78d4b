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

void read_castling(Engine& engine, const std::string& field, std::ostream& report) {
  Board& b = engine.board;
  struct Letter {
    char letter;
    int right;
  };
  static constexpr Letter letters[] = {
      {'K', WHITE_KINGSIDE}, {'k', BLACK_KINGSIDE}, {'Q', WHITE_QUEENSIDE}, {'q', BLACK_QUEENSIDE}};
  for (const Letter& l : letters) {
    if (field.find(l.letter) == std::string::npos) continue;
    Piece* king = b.cells[CASTLING_CELLS[l.right].king_cell].piece;
    Piece* rook = b.cells[CASTLING_CELLS[l.right].rook_cell].piece;
    if (king && rook) {
      king->moved = false;
      rook->moved = false;
    } else {
      report << "error: enabling castling rights on this position !" << std::endl;
    }
  }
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
