// fen_check.cpp: the soundness check of a FEN text, field by field, on the
// text alone (the board is not touched).
#include "board/fen_check.h"

#include <string_view>
#include <vector>

namespace {

// The fields of a FEN: words separated by runs of spaces. A leading space
// makes an empty first field, as the reader sees it.
std::vector<std::string> fields_of(const std::string& fen) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = fen.find(' ', start);
    fields.push_back(fen.substr(start, end - start));
    if (end == std::string::npos) break;
    start = fen.find_first_not_of(' ', end);
    if (start == std::string::npos) break;  // trailing spaces
  }
  return fields;
}

bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char ch : text)
    if (ch < '0' || ch > '9') return false;
  return true;
}

std::string placement_error(const std::string& placement) {
  static constexpr std::string_view PIECE_LETTERS = "PNBRQKpnbrqk";
  int rank = 0;  // ranks read so far, from the eighth down
  int squares = 0;
  int white_kings = 0, black_kings = 0;
  bool pawn_on_edge = false;
  for (char ch : placement) {
    if (ch == '/') {
      if (squares != 8) return "bad piece placement";
      ++rank;
      squares = 0;
    } else if (ch >= '1' && ch <= '8') {
      squares += ch - '0';
    } else if (PIECE_LETTERS.find(ch) != std::string_view::npos) {
      ++squares;
      if (ch == 'K') ++white_kings;
      if (ch == 'k') ++black_kings;
      if ((ch == 'P' || ch == 'p') && (rank == 0 || rank == 7)) pawn_on_edge = true;
    } else {
      return "bad piece placement";
    }
    if (squares > 8) return "bad piece placement";
  }
  if (rank != 7 || squares != 8) return "bad piece placement";
  if (white_kings != 1) return "White must have exactly one king";
  if (black_kings != 1) return "Black must have exactly one king";
  if (pawn_on_edge) return "pawn on the first or the last rank";
  return "";
}

// The letters KQkq, or the rooks' files (A-H White, a-h Black), or both
// mixed; each letter once, and at most two rights for a colour.
bool castling_sound(const std::string& castling) {
  if (castling == "-") return true;
  if (castling.empty() || castling.size() > 4) return false;
  int white = 0, black = 0;
  for (std::size_t i = 0; i < castling.size(); ++i) {
    const char letter = castling[i];
    if (std::string_view("KQABCDEFGH").find(letter) != std::string_view::npos)
      ++white;
    else if (std::string_view("kqabcdefgh").find(letter) != std::string_view::npos)
      ++black;
    else
      return false;
    if (castling.find(letter, i + 1) != std::string::npos) return false;  // a letter twice
  }
  return white <= 2 && black <= 2;
}

// The square a pawn passed over with its double step: behind Black's pawn
// (sixth rank) when White is to move, behind White's (third rank) otherwise.
bool en_passant_sound(const std::string& square, bool white_to_move) {
  if (square == "-") return true;
  return square.size() == 2 && square[0] >= 'a' && square[0] <= 'h' && square[1] == (white_to_move ? '6' : '3');
}

}  // namespace

std::string fen_error(const std::string& fen) {
  const std::vector<std::string> fields = fields_of(fen);
  if (const std::string problem = placement_error(fields[0]); !problem.empty()) return problem;
  if (fields.size() < 2) return "missing side to move";
  if (fields[1] != "w" && fields[1] != "b") return "bad side to move";
  if (fields.size() < 3) return "missing castling rights";
  if (!castling_sound(fields[2])) return "bad castling rights";
  if (fields.size() < 4) return "missing en-passant square";
  if (!en_passant_sound(fields[3], fields[1] == "w")) return "bad en-passant square";
  if (fields.size() > 4 && !all_digits(fields[4])) return "bad half-move clock";
  if (fields.size() > 5 && !all_digits(fields[5])) return "bad move number";
  if (fields.size() > 6) return "text after the move number";
  return "";
}
