// make_move.cpp plays and takes back moves on the one board, keeping the
// position key, the en-passant pawn and the forbidden squares of each ply.
#include "moves/make_move.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <utility>

#include "board/consistency.h"
#include "board/engine.h"
#include "moves/generate.h"
#include "moves/move_table.h"

namespace {

// The squares of both kings; a missing king adds nothing.
Bitboard kings_mask(const Board& b) {
  Bitboard mask = 0;
  for (int slot = 0; slot < 2; ++slot)
    if (const Square* s = king_square(b, slot)) mask |= s->mask;
  return mask;
}

void flip_side(Board& b) {
  b.side_to_move = other_colour(b.side_to_move);
  std::swap(b.occupancy[0], b.occupancy[1]);
}

void relocate(Board& b, Piece* piece, const Square* from, const Square* to) {
  b.cells[to->index].piece = piece;
  b.cells[from->index].piece = nullptr;
  piece->square = to;
}

// A castle of a king and rook anywhere on the back rank: both leave their
// squares before either lands, since the king's target may be the rook's
// start and the rook's target the king's (or a piece may not move at all).
// The castle costs the side its rights and is never a capture.
void make_any_file_castle(Engine& engine, const Move* m) {
  Engine& e = engine;
  Board& b = e.board;
  const std::uint64_t(&keys)[PIECE_CODES][BOARD_SQUARES] = e.keys.piece_keys;
  PlyState& k = e.ply_states[e.ply];
  PlyState& n = e.ply_states[e.ply + 1];
  const CastlingRule& rule = *m->castling;
  Piece* king = b.cells[m->from->index].piece;
  Piece* rook = b.cells[rule.rook_from->index].piece;
  b.cells[m->from->index].piece = nullptr;
  b.cells[rule.rook_from->index].piece = nullptr;
  b.cells[rule.king_to->index].piece = king;
  b.cells[rule.rook_to->index].piece = rook;
  king->square = rule.king_to;
  rook->square = rule.rook_to;
  b.occupancy[0] = (b.occupancy[0] & ~(m->from->mask | rule.rook_from->mask)) | rule.king_to->mask | rule.rook_to->mask;
  const std::uint64_t delta = keys[king->code][m->from->index] ^ keys[king->code][rule.king_to->index] ^
                              keys[rook->code][rule.rook_from->index] ^ keys[rook->code][rule.rook_to->index] ^
                              e.keys.side_key;
  flip_side(b);
  k.captured = nullptr;
  k.saved_moved = king->moved;
  king->moved = true;
  rook->moved = true;
  n.key = k.key ^ delta;
  n.en_passant_pawn = nullptr;
  n.forbidden_mask = kings_mask(b);
  n.last_irreversible = static_cast<std::int32_t>(e.ply) + 1;
  n.halfmove_clock = k.halfmove_clock + 1;
  ++e.ply;
  require_consistent_board(engine, "make_move");
}

void unmake_any_file_castle(Engine& engine, const Move* m) {
  Engine& e = engine;
  Board& b = e.board;
  const PlyState& k = e.ply_states[e.ply];
  const CastlingRule& rule = *m->castling;
  Piece* king = b.cells[rule.king_to->index].piece;
  Piece* rook = b.cells[rule.rook_to->index].piece;
  b.cells[rule.king_to->index].piece = nullptr;
  b.cells[rule.rook_to->index].piece = nullptr;
  b.cells[m->from->index].piece = king;
  b.cells[rule.rook_from->index].piece = rook;
  king->square = m->from;
  rook->square = rule.rook_from;
  b.occupancy[0] = (b.occupancy[0] & ~(rule.king_to->mask | rule.rook_to->mask)) | m->from->mask | rule.rook_from->mask;
  king->moved = k.saved_moved;
  rook->moved = false;
  require_consistent_board(engine, "unmake_move");
}

}  // namespace

void make_move(Engine& engine, const Move* m) {
  if (m->castling && m->castling->any_file) {
    make_any_file_castle(engine, m);
    return;
  }
  Engine& e = engine;
  Board& b = e.board;
  const std::uint64_t(&keys)[PIECE_CODES][BOARD_SQUARES] = e.keys.piece_keys;
  PlyState& k = e.ply_states[e.ply];
  PlyState& n = e.ply_states[e.ply + 1];
  Piece* p = b.cells[m->from->index].piece;
  const PieceCode code = p->code;

  // Step 1: the mover's key leaves from and enters to; the side changes.
  std::uint64_t delta = keys[code][m->from->index] ^ keys[code][m->to->index] ^ e.keys.side_key;

  // Steps 2 and 3: the captured piece, if any, leaves the board.
  const Square* target = m->en_passant_victim ? m->en_passant_victim : m->to;
  Piece* victim = b.cells[target->index].piece;
  if (victim) {
    b.occupancy[1] ^= victim->square->mask;
    delta ^= keys[victim->code][victim->square->index];
    b.cells[target->index].piece = nullptr;
    victim->square = nullptr;
  }

  // A first move of a king or rook may cost a castling right: then no
  // position before it can come again.
  const int cell_rights = b.cell_rights[m->from->index];
  const bool costs_right = cell_rights && !p->moved && (castling_rights(b) & cell_rights);

  // Step 4: the mover.
  relocate(b, p, m->from, m->to);
  b.occupancy[0] ^= m->from->mask | m->to->mask;

  // Step 5: the castling rook.
  if (const CastlingRule* rule = m->castling) {
    Piece* rook = b.cells[rule->rook_from->index].piece;
    relocate(b, rook, rule->rook_from, rule->rook_to);
    b.occupancy[0] ^= rule->rook_from->mask | rule->rook_to->mask;
    rook->moved = true;
    delta ^= keys[rook->code][rule->rook_from->index] ^ keys[rook->code][rule->rook_to->index];
  }

  // Step 6: promotion to a queen.
  if (m->promotes) {
    delta ^= e.keys.promotion_keys[m->to->index];
    p->code = colour_of(p->code) + QUEEN;
  }

  // Steps 7 to 12: the next ply's record.
  flip_side(b);
  k.captured = victim;
  n.key = k.key ^ delta;
  n.en_passant_pawn = m->double_step_square;
  n.forbidden_mask = kings_mask(b);
  if (m->castling) n.forbidden_mask |= m->from->mask | m->castling->between_mask;
  const bool resets_clock = victim || type_of(code) == PAWN;
  n.last_irreversible = (resets_clock || costs_right) ? static_cast<std::int32_t>(e.ply) + 1 : k.last_irreversible;
  n.halfmove_clock = resets_clock ? 0 : k.halfmove_clock + 1;

  // Step 13: kings and rooks lose their castling rights.
  if (m->marks_moved) {
    k.saved_moved = p->moved;
    p->moved = true;
  }
  ++e.ply;
  require_consistent_board(engine, "make_move");
}

void unmake_move(Engine& engine, const Move* m) {
  Engine& e = engine;
  Board& b = e.board;
  --e.ply;
  flip_side(b);
  if (m->castling && m->castling->any_file) {
    unmake_any_file_castle(engine, m);
    return;
  }
  const PlyState& k = e.ply_states[e.ply];

  Piece* p = b.cells[m->to->index].piece;
  if (m->promotes) p->code = colour_of(p->code) + PAWN;
  relocate(b, p, m->to, m->from);

  const Square* target = m->en_passant_victim ? m->en_passant_victim : m->to;
  if (Piece* victim = k.captured) {
    b.cells[target->index].piece = victim;
    victim->square = target;
    b.occupancy[1] ^= target->mask;
  }
  b.occupancy[0] ^= m->from->mask | m->to->mask;

  if (const CastlingRule* rule = m->castling) {
    Piece* rook = b.cells[rule->rook_to->index].piece;
    relocate(b, rook, rule->rook_to, rule->rook_from);
    b.occupancy[0] ^= rule->rook_from->mask | rule->rook_to->mask;
    rook->moved = false;
  }
  if (m->marks_moved) p->moved = k.saved_moved;
  require_consistent_board(engine, "unmake_move");
}

void prepare_root(Engine& engine) {
  Engine& e = engine;
  e.ply = 0;
  PlyState& root = e.ply_states[0];
  root.key = compute_key(engine);
  root.en_passant_pawn = e.board.en_passant_pawn;
  root.last_irreversible = 0;
  root.halfmove_clock = e.board.halfmove_clock;
  root.forbidden_mask = 0;  // the root position itself is never rejected
}

void make_null_move(Engine& engine) {
  Engine& e = engine;
  const PlyState& k = e.ply_states[e.ply];
  PlyState& n = e.ply_states[e.ply + 1];
  n.key = k.key ^ e.keys.side_key;
  n.last_irreversible = static_cast<std::int32_t>(e.ply) + 1;
  n.halfmove_clock = k.halfmove_clock;
  n.en_passant_pawn = nullptr;
  n.forbidden_mask = kings_mask(e.board);
  flip_side(e.board);
  ++e.ply;
  require_consistent_board(engine, "make_null_move");
}

void unmake_null_move(Engine& engine) {
  --engine.ply;
  flip_side(engine.board);
  require_consistent_board(engine, "unmake_null_move");
}

// In check: after a null move the opponent could capture a king, that is,
// the opponent reaches a king's square.
bool in_check(Engine& engine) {
  const Board& b = engine.board;
  return reaches_any(engine, Reach::ANY_MOVE, other_colour(b.side_to_move), b.occupancy[1], b.occupancy[0],
                     kings_mask(b));
}

namespace {

// The generated root move from one square to another, after the checks that
// need no generation (a mover of the side to move; no own piece and no king
// on the target); none when there is no such move. Sets up the root state
// and the root's move list only when those checks pass.
const Move* find_coordinate_move(Engine& engine, int from_file, int from_rank, int to_file, int to_rank) {
  Engine& e = engine;
  const Board& b = e.board;
  const Piece* mover = b.cells[from_rank * 8 + from_file].piece;
  if (!mover || colour_of(mover->code) != b.side_to_move) return nullptr;
  const Piece* occupant = b.cells[to_rank * 8 + to_file].piece;
  // A board castling with the king and rook anywhere writes the castle as
  // the king taking its own rook.
  const bool king_takes_rook = b.any_file_castling && occupant && mover->code == b.side_to_move + KING &&
                               occupant->code == b.side_to_move + ROOK;
  if (occupant && !king_takes_rook && (colour_of(occupant->code) == b.side_to_move || type_of(occupant->code) == KING))
    return nullptr;
  prepare_root(engine);
  generate_moves(engine);
  for (const MoveEntry& entry : e.move_lists[0]) {
    const Move* m = entry.move;
    if (m->from->file == from_file && m->from->rank == from_rank && m->to->file == to_file && m->to->rank == to_rank)
      return m;
  }
  return nullptr;
}

// A move word read: its squares and the piece a promotion makes.
struct MoveWord {
  int from_file, from_rank, to_file, to_rank;
  std::int32_t promotion;  // KNIGHT, BISHOP, ROOK or QUEEN
};

bool read_move_word(const std::string& word, MoveWord& out) {
  if (word.size() < 4) return false;
  out = MoveWord{'h' - word[0], word[1] - '1', 'h' - word[2], word[3] - '1', QUEEN};
  for (int v : {out.from_file, out.from_rank, out.to_file, out.to_rank})
    if (v < 0 || v > 7) return false;
  if (word.size() >= 5) {
    switch (word[4]) {
      case 'n':
      case 'N': out.promotion = KNIGHT; break;
      case 'b':
      case 'B': out.promotion = BISHOP; break;
      case 'r':
      case 'R': out.promotion = ROOK; break;
      default: break;  // "q", or a letter that names nothing: a queen
    }
  }
  return true;
}

// Some interfaces write castling as the king taking its own rook (e1h1,
// e1a1, e8h8, e8a8). With the king on its start square and the side's rook
// in that corner, the word means the castle: the king's target becomes g1,
// c1, g8 or c8.
void read_king_takes_rook(Engine& engine, MoveWord& w) {
  const Board& b = engine.board;
  if (b.any_file_castling) return;  // its castles are written that way
  const std::int32_t side = b.side_to_move;
  const int home_rank = side == WHITE ? 0 : 7;
  constexpr int KING_FILE = 3, H_FILE = 0, A_FILE = 7, G_FILE = 1, C_FILE = 5;
  if (w.from_file != KING_FILE || w.from_rank != home_rank || w.to_rank != home_rank) return;
  if (w.to_file != H_FILE && w.to_file != A_FILE) return;
  const Piece* king = b.cells[home_rank * 8 + KING_FILE].piece;
  const Piece* rook = b.cells[home_rank * 8 + w.to_file].piece;
  if (!king || king->code != side + KING || !rook || rook->code != side + ROOK) return;
  w.to_file = w.to_file == H_FILE ? G_FILE : C_FILE;
}

// The squares between a castling king and its rook that the king does not
// cross (b1 or b8 for a queenside castle; none on the kingside).
Bitboard off_king_path(const Move& m) {
  const int low = std::min(m.from->file, m.to->file), high = std::max(m.from->file, m.to->file);
  Bitboard path = 0;
  for (int file = low + 1; file < high; ++file) path |= square_at(file, m.from->rank)->mask;
  return m.castling->between_mask & ~path & ~m.to->mask;
}

// On a board castling with the king and rook anywhere, a castle may also be
// written as the king going to its target ("e1g1"), when the word names no
// legal move of its own: the word then means the side's castle whose king
// starts on the word's first square and lands on its second. False when
// there is no such castling right.
bool read_king_to_target(Engine& engine, MoveWord& w) {
  const Board& b = engine.board;
  if (!b.any_file_castling) return false;
  const int slot = b.side_to_move == WHITE ? 0 : b.side_to_move == BLACK ? 1 : -1;
  if (slot < 0) return false;
  for (int right = 2 * slot; right < 2 * slot + 2; ++right) {
    const CastlingCells& cells = b.castling_cells[right];
    if (!castling_right_exists(b, right) || cells.king_cell != w.from_rank * 8 + w.from_file) continue;
    const Square* rook = square_at(cells.rook_cell);
    const Square* king_to = any_file_castle(engine.move_table, slot, w.from_file, rook->file).castling->king_to;
    if (king_to->file != w.to_file || king_to->rank != w.to_rank) continue;
    w.to_file = rook->file;
    w.to_rank = rook->rank;
    return true;
  }
  return false;
}

bool legal_after_making(Engine& engine, const Move* m) {
  // Legal: the opponent cannot take the mover's king afterwards (nor reach
  // the squares a castling king left or crossed). The search also keeps a
  // queenside castle off when the square beside the rook is attacked; a
  // move given from outside is judged by the rules of chess, where only
  // the king's own path counts. (A castle of a king and rook anywhere is
  // generated by those rules already.)
  make_move(engine, m);
  if (m->castling && !m->castling->any_file) engine.ply_states[engine.ply].forbidden_mask &= ~off_king_path(*m);
  const bool legal = !detect_king_capture(engine);
  unmake_move(engine, m);
  return legal;
}

// The legal root move a word names, or none.
const Move* find_legal_word_move(Engine& engine, const std::string& word, MoveWord& w) {
  if (!read_move_word(word, w)) return nullptr;
  read_king_takes_rook(engine, w);
  const Move* m = find_coordinate_move(engine, w.from_file, w.from_rank, w.to_file, w.to_rank);
  if (m && legal_after_making(engine, m)) return m;
  if (!read_king_to_target(engine, w)) return nullptr;
  m = find_coordinate_move(engine, w.from_file, w.from_rank, w.to_file, w.to_rank);
  return m && m->castling && legal_after_making(engine, m) ? m : nullptr;
}

// The board's half-move clock follows a move played from the root.
void advance_halfmove_clock(Engine& engine) {
  engine.board.halfmove_clock = engine.ply_states[engine.ply].halfmove_clock;
}

}  // namespace

void play_coordinate_move(Engine& engine, int from_file, int from_rank, int to_file, int to_rank) {
  const Move* m = find_coordinate_move(engine, from_file, from_rank, to_file, to_rank);
  if (!m) return;
  engine.board.en_passant_pawn = m->double_step_square;
  make_move(engine, m);
  advance_halfmove_clock(engine);
}

const Move* legal_move_of_word(Engine& engine, const std::string& word) {
  MoveWord w;
  return find_legal_word_move(engine, word, w);
}

const Move* play_move_word(Engine& engine, const std::string& word) {
  MoveWord w;
  const Move* m = find_legal_word_move(engine, word, w);
  if (!m) return nullptr;
  Engine& e = engine;
  e.board.en_passant_pawn = m->double_step_square;
  make_move(engine, m);
  advance_halfmove_clock(engine);
  // The move table promotes to a queen only; a word that names another piece
  // gets it here, and the key follows the board. The search never takes a
  // root move back, so unmake_move's queen rule is never asked to undo this.
  if (m->promotes && w.promotion != QUEEN) {
    Piece* piece = e.board.cells[m->to->index].piece;
    piece->code = colour_of(piece->code) + w.promotion;
    e.ply_states[e.ply].key = compute_key(engine);
  }
  return m;
}

void print_available_moves(Engine& engine) {
  Engine& e = engine;
  prepare_root(engine);
  generate_moves(engine);
  const MoveList& list = e.move_lists[0];
  for (std::size_t i = 0; i < list.size(); ++i) {
    print_move(list[i].move);
    std::cout << " (" << list[i].score << ")"
              << "   ";
    if ((i + 1) % 4 == 0) std::cout << std::endl;
  }
}

std::vector<const Move*> legal_root_moves(Engine& engine) {
  Engine& e = engine;
  prepare_root(engine);
  std::vector<const Move*> legal;
  if (generate_moves(engine)) return legal;
  const MoveList list = e.move_lists[0];
  for (const MoveEntry& entry : list) {
    make_move(engine, entry.move);
    const bool ok = !detect_king_capture(engine);
    unmake_move(engine, entry.move);
    if (ok) legal.push_back(entry.move);
  }
  return legal;
}
