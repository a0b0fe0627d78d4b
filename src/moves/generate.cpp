// generate.cpp walks the move chains of the side to move's pieces and keeps
// the moves the current position allows.
#include "moves/generate.h"

#include "board/engine.h"
#include "moves/attacks.h"
#include "moves/move_table.h"

namespace {

// Castling is generated with empty squares between king and rook, the right
// rook on its start square, and neither piece ever moved. Attacks are found
// one ply later through the forbidden squares.
bool castling_allowed(const Board& b, const Piece& king, const CastlingRule& rule, Bitboard occupied) {
  if (b.any_file_castling || (rule.between_mask & occupied)) return false;
  const Piece* rook = b.cells[rule.rook_from->index].piece;
  return rook && rook->code == colour_of(king.code) + ROOK && !king.moved && !rook->moved;
}

// A board that castles with the king and rook anywhere on the back rank
// lists its castles after every other move, by the rules of chess: the
// right's king and rook unmoved on their cells, every square either of them
// crosses or reaches empty (apart from the two themselves), and none of the
// squares the king stands on, crosses or reaches attacked. That the king is
// not left attacked on its target (the rook may have shielded it before) is
// the king-capture test's, one ply later.
void list_any_file_castles(Engine& engine, MoveList& list, Bitboard own, Bitboard opp) {
  const Board& b = engine.board;
  const std::int32_t side = b.side_to_move;
  const int slot = side == WHITE ? 0 : 1;
  for (int right = 2 * slot; right < 2 * slot + 2; ++right) {
    if (!castling_right_exists(b, right)) continue;
    const Piece* king = b.cells[b.castling_cells[right].king_cell].piece;
    const Piece* rook = b.cells[b.castling_cells[right].rook_cell].piece;
    if (king->code != side + KING || rook->code != side + ROOK || king->square->rank != rook->square->rank) continue;
    const Move& m = any_file_castle(engine.move_table, slot, king->square->file, rook->square->file);
    if (m.from->rank != king->square->rank) continue;  // not on the side's back rank
    const CastlingRule& rule = *m.castling;
    if (rule.between_mask & (own | opp)) continue;
    if (attacks_any(engine, other_colour(side), opp, own, rule.safe_mask)) continue;
    list.push_back(MoveEntry{&m, 0});
  }
}

// An en-passant capture takes exactly the pawn that has just made its double
// step, and only while it still stands beside the capturing pawn.
bool en_passant_allowed(const Move& m, const PlyState& s, Bitboard opp) {
  return !m.en_passant_victim || (s.en_passant_pawn && (m.en_passant_victim->mask & s.en_passant_pawn->mask & opp));
}

// The one walk over the move chains of the side to move's pieces, in
// piece-list and chain order. A policy chooses what the walk is for:
//   KEEPS          the moves found go into the current ply's list;
//   CAPTURES_ONLY  only captures of opponent pieces that are not pawn steps,
//                  en-passant captures or castling moves count;
//   PRUNES         chains and rays that reach no forbidden square are passed
//                  by whole (the king-capture test alone needs nothing else);
//   DETECTS        the forbidden squares are looked at; without it the walk
//                  only lists moves (the attack test has answered already).
// Returns true, and stops at once, when a counted move reaches a forbidden
// square: a king could be captured, so the move that led here was illegal.
template <bool KEEPS, bool CAPTURES_ONLY, bool PRUNES, bool DETECTS = true>
bool walk_chains(Engine& engine) {
  Engine& e = engine;
  const Board& b = e.board;
  MoveList& list = e.move_lists[e.ply];
  if (KEEPS) list.clear();
  const PlyState& s = e.ply_states[e.ply];
  const Bitboard own = b.occupancy[0];
  const Bitboard opp = b.occupancy[1];
  const Bitboard forbidden = DETECTS ? s.forbidden_mask : 0;
  constexpr bool LISTS_CAPTURES = KEEPS && CAPTURES_ONLY && !DETECTS;
  if (PRUNES && !forbidden) return false;

  for (const Piece* piece : side_to_move_pieces(b)) {
    if (!piece->square) continue;
    const MoveChain& chain = chain_of(e.move_table, piece->code, piece->square->index);
    if (PRUNES && !(chain.reach & forbidden)) continue;
    // A list of captures only needs the chains and rays that reach an
    // opponent's piece.
    if (LISTS_CAPTURES && !(chain.reach & opp)) continue;
    const MoveNode* node = chain.head;
    while (node) {
      // Every way on from this node leads through the rest of its ray to
      // `skip`: a ray that reaches no forbidden square (or, for a list of
      // captures, no opponent's piece) is passed by whole.
      if ((PRUNES && !(node->ray_reach & forbidden)) || (LISTS_CAPTURES && !(node->ray_reach & opp))) {
        node = node->skip;
        continue;
      }
      const Move& m = node->move;
      const Bitboard to = m.to->mask;
      if (to & own) {  // an own piece ends the ray
        node = node->skip;
        continue;
      }
      if (CAPTURES_ONLY) {
        if (!(to & opp)) {
          node = node->next;
          continue;
        }
        if (!(to & m.empty_mask)) {
          if (to & forbidden) return true;
          if (KEEPS) list.push_back(MoveEntry{&m, 0});
        }
        node = node->skip;
        continue;
      }
      if (!(m.empty_mask & opp)) {
        if (to & forbidden) return true;
        if (KEEPS && !(m.enemy_mask & ~opp) && en_passant_allowed(m, s, opp) &&
            (!m.castling || castling_allowed(b, *piece, *m.castling, own | opp)))
          list.push_back(MoveEntry{&m, 0});
      }
      node = (to & opp) ? node->skip : node->next;
    }
  }
  if (KEEPS && !CAPTURES_ONLY && b.any_file_castling) list_any_file_castles(e, list, own, opp);
  return false;
}

// The king-capture test first; the list only when it passes (empty when
// it does not).
template <Reach KIND>
bool test_then_list(Engine& engine) {
  if (king_capture_possible(engine, KIND)) {
    engine.move_lists[engine.ply].clear();
    return true;
  }
  walk_chains<true, KIND == Reach::CAPTURES_ONLY, false, false>(engine);
  return false;
}

}  // namespace

bool generate_moves(Engine& engine) { return test_then_list<Reach::ANY_MOVE>(engine); }

bool detect_king_capture(Engine& engine) { return king_capture_possible(engine, Reach::ANY_MOVE); }

bool generate_captures(Engine& engine) { return test_then_list<Reach::CAPTURES_ONLY>(engine); }

void fill_move_list(Engine& engine) { walk_chains<true, false, false, false>(engine); }

bool walk_finds_king_capture(Engine& engine, Reach kind) {
  return kind == Reach::CAPTURES_ONLY ? walk_chains<false, true, true>(engine)
                                      : walk_chains<false, false, true>(engine);
}

bool has_only_king_and_pawns(Engine& engine) {
  const Board& b = engine.board;
  for (const Piece* piece : side_to_move_pieces(b)) {
    if (!piece->square) continue;
    const std::int32_t type = type_of(piece->code);
    if (type != PAWN && type != KING) return false;
  }
  return true;
}
