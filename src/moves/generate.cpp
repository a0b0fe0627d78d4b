// generate.cpp walks the move chains of the side to move's pieces and keeps
// the moves the current position allows.
#include "moves/generate.h"

#include "board/engine.h"

namespace {

// Castling is generated with empty squares between king and rook, the right
// rook on its start square, and neither piece ever moved. Attacks are found
// one ply later through the forbidden squares.
bool castling_allowed(const Board& b, const Piece& king, const CastlingRule& rule, Bitboard occupied) {
  if (rule.between_mask & occupied) return false;
  const Piece* rook = b.cells[rule.rook_from->index].piece;
  return rook && rook->code == colour_of(king.code) + ROOK && !king.moved && !rook->moved;
}

}  // namespace

void generate_moves() {
  Engine& e = engine;
  const Board& b = e.board;
  MoveList& list = e.move_lists[e.ply];
  list.clear();
  e.king_capture_found = false;
  const PlyState& s = e.ply_states[e.ply];
  const Bitboard own = b.occupancy[0];
  const Bitboard opp = b.occupancy[1];
  const Bitboard forbidden = s.forbidden_mask;

  for (const Piece* piece : side_to_move_pieces(b)) {
    if (!piece->square) continue;
    const MoveNode* node = chain_of(e.move_table, piece->code, piece->square->index).head;
    while (node) {
      const Move& m = node->move;
      const Bitboard to = m.to->mask;
      if (to & own) {  // an own piece ends the ray
        node = node->skip;
        continue;
      }
      if (!(m.empty_mask & opp)) {
        if (to & forbidden) {
          e.king_capture_found = true;
          return;
        }
        if (!(m.enemy_mask & ~opp)) {
          if (m.en_passant_victim &&
              !(s.en_passant_pawn && (m.en_passant_victim->mask & s.en_passant_pawn->mask & opp))) {
            node = node->next;
            continue;
          }
          if (m.castling && !castling_allowed(b, *piece, *m.castling, own | opp)) {
            node = node->next;
            continue;
          }
          list.push_back(MoveEntry{&m, 0});
        }
      }
      node = (to & opp) ? node->skip : node->next;
    }
  }
}

bool detect_king_capture() {
  Engine& e = engine;
  const Board& b = e.board;
  e.king_capture_found = false;
  const Bitboard own = b.occupancy[0];
  const Bitboard opp = b.occupancy[1];
  const Bitboard forbidden = e.ply_states[e.ply].forbidden_mask;
  if (!forbidden) return false;
  for (const Piece* piece : side_to_move_pieces(b)) {
    if (!piece->square) continue;
    const MoveChain& chain = chain_of(e.move_table, piece->code, piece->square->index);
    if (!(chain.reach & forbidden)) continue;
    const MoveNode* node = chain.head;
    while (node) {
      // Every way on from this node leads through the rest of its ray to
      // `skip`: a ray that reaches no forbidden square is passed by whole.
      if (!(node->ray_reach & forbidden)) {
        node = node->skip;
        continue;
      }
      const Move& m = node->move;
      const Bitboard to = m.to->mask;
      if (to & own) {
        node = node->skip;
        continue;
      }
      if (!(m.empty_mask & opp) && (to & forbidden)) {
        e.king_capture_found = true;
        return true;
      }
      node = (to & opp) ? node->skip : node->next;
    }
  }
  return false;
}

void generate_captures() {
  Engine& e = engine;
  const Board& b = e.board;
  MoveList& list = e.move_lists[e.ply];
  list.clear();
  e.king_capture_found = false;
  const Bitboard own = b.occupancy[0];
  const Bitboard opp = b.occupancy[1];
  const Bitboard forbidden = e.ply_states[e.ply].forbidden_mask;

  for (const Piece* piece : side_to_move_pieces(b)) {
    if (!piece->square) continue;
    const MoveNode* node = chain_of(e.move_table, piece->code, piece->square->index).head;
    while (node) {
      const Move& m = node->move;
      const Bitboard to = m.to->mask;
      if (to & own) {
        node = node->skip;
        continue;
      }
      if (to & opp) {
        if (!(to & m.empty_mask)) {
          if (to & forbidden) {
            e.king_capture_found = true;
            return;
          }
          list.push_back(MoveEntry{&m, 0});
        }
        node = node->skip;
      } else {
        node = node->next;
      }
    }
  }
}

bool has_only_king_and_pawns() {
  const Board& b = engine.board;
  for (const Piece* piece : side_to_move_pieces(b)) {
    if (!piece->square) continue;
    const std::int32_t type = type_of(piece->code);
    if (type != PAWN && type != KING) return false;
  }
  return true;
}
