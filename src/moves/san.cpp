// san.cpp: the SAN text of a move, from the legal moves of the position
// before it (for the start square a target square needs) and after it (for
// a check's mate).
#include "moves/san.h"

#include "board/engine.h"
#include "moves/generate.h"
#include "moves/make_move.h"

namespace {

char piece_letter(std::int32_t type) {
  switch (type) {
    case KNIGHT: return 'N';
    case BISHOP: return 'B';
    case ROOK: return 'R';
    case QUEEN: return 'Q';
    case KING: return 'K';
    default: return '\0';
  }
}

std::string square_text(const Square* square) { return {file_letter(square->file), rank_digit(square->rank)}; }

// What names the start square of a move among the other legal moves of the
// same kind of piece to the same target: nothing when there are none; else
// its file when that tells them apart, else its rank, else both.
std::string start_square_text(const Board& board, const Move* move, const std::vector<const Move*>& legal) {
  const std::int32_t type = type_of(board.cells[move->from->index].piece->code);
  bool rivals = false, same_file = false, same_rank = false;
  for (const Move* other : legal) {
    if (other->to->index != move->to->index || other->from->index == move->from->index) continue;
    if (type_of(board.cells[other->from->index].piece->code) != type) continue;
    rivals = true;
    same_file |= other->from->file == move->from->file;
    same_rank |= other->from->rank == move->from->rank;
  }
  if (!rivals) return "";
  if (!same_file) return {file_letter(move->from->file)};
  if (!same_rank) return {rank_digit(move->from->rank)};
  return square_text(move->from);
}

// After the move: "+" when the side to move is in check, "#" when it also
// has no legal move, else nothing. The replies are tried at the ply after
// the move, as legal_root_moves tries the root's.
std::string check_suffix(Engine& engine) {
  if (!in_check(engine)) return "";
  Engine& e = engine;
  if (generate_moves(engine)) return "+";  // cannot happen after a legal move
  const MoveList replies = e.move_lists[e.ply];
  for (const MoveEntry& entry : replies) {
    make_move(engine, entry.move);
    const bool legal = !detect_king_capture(engine);
    unmake_move(engine, entry.move);
    if (legal) return "+";
  }
  return "#";
}

}  // namespace

std::string san_text(Engine& engine, const Move* move) {
  const std::vector<const Move*> legal = legal_root_moves(engine);  // the root ply, prepared
  const Board& b = engine.board;
  const std::int32_t type = type_of(b.cells[move->from->index].piece->code);
  std::string text;
  if (move->castling) {
    // The h-file is file 0: a king moving towards it castles on the king's side.
    text = move->to->file < move->from->file ? "O-O" : "O-O-O";
  } else {
    const bool capture = move->en_passant_victim || b.cells[move->to->index].piece;
    if (type == PAWN) {
      if (capture) text = {file_letter(move->from->file), 'x'};
    } else {
      text = piece_letter(type) + start_square_text(b, move, legal);
      if (capture) text += 'x';
    }
    text += square_text(move->to);
    if (move->promotes) text += "=Q";
  }
  make_move(engine, move);
  text += check_suffix(engine);
  unmake_move(engine, move);
  return text;
}

std::vector<std::string> san_line(Engine& engine, const std::vector<const Move*>& moves) {
  std::vector<std::string> texts;
  texts.reserve(moves.size());
  for (const Move* m : moves) {
    texts.push_back(san_text(engine, m));
    play_coordinate_move(engine, m->from->file, m->from->rank, m->to->file, m->to->rank);
  }
  return texts;
}
