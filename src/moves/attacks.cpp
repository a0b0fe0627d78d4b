// attacks.cpp builds the attack tables from the move chains and answers the
// king-capture test from the forbidden squares outwards.
#include "moves/attacks.h"

#include <bit>

#include "board/engine.h"
#include "moves/make_move.h"
#include "moves/move_table.h"

namespace {

constexpr int colour_slot(std::int32_t colour) { return colour == WHITE ? 0 : 1; }

Bitboard bit(int index) { return Bitboard{1} << index; }

// Square index steps of the eight lines, higher indices first.
constexpr int UP_STEPS[4] = {1, 8, 9, 7};
constexpr int DOWN_STEPS[4] = {-1, -8, -9, -7};

// The file and rank steps of a square index step.
struct LineStep {
  int file_step;
  int rank_step;
};
constexpr LineStep line_step(int index_step) {
  switch (index_step) {
    case 1: return {1, 0};
    case -1: return {-1, 0};
    case 8: return {0, 1};
    case -8: return {0, -1};
    case 9: return {1, 1};
    case -9: return {-1, -1};
    case 7: return {-1, 1};
    default: return {1, -1};  // -7
  }
}

Bitboard ray_from(int square, int index_step) {
  const LineStep step = line_step(index_step);
  Bitboard ray = 0;
  for (int f = square % 8 + step.file_step, r = square / 8 + step.rank_step; f >= 0 && f < 8 && r >= 0 && r < 8;
       f += step.file_step, r += step.rank_step)
    ray |= bit(r * 8 + f);
  return ray;
}

// The nearest of the blockers on a line from a square: towards the higher
// indices the lowest one, towards the lower indices the highest.
int first_on_ray(Bitboard blockers, bool up) {
  return up ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
}

// Whether one of `from`'s squares holds the piece `code`.
bool holds(const Cell* cells, Bitboard from, PieceCode code) {
  for (; from; from &= from - 1)
    if (cells[std::countr_zero(from)].piece->code == code) return true;
  return false;
}

// Whether the first piece along a line from `target` is a slider of `mover`
// that moves along such lines (`line_piece` or a queen).
bool line_holds(const Cell* cells, Bitboard blockers, bool up, Bitboard mover_squares, PieceCode line_piece,
                PieceCode queen) {
  if (!blockers) return false;
  const int first = first_on_ray(blockers, up);
  if (!(mover_squares & bit(first))) return false;
  const PieceCode code = cells[first].piece->code;
  return code == line_piece || code == queen;
}

// Whether a piece of `mover` could capture on `target`: a knight, pawn or
// king on a square the tables name, or the first piece along a line (each
// line looked at only when a piece of the mover stands on it).
// Inlined: the king-capture test runs it at every node.
[[gnu::always_inline]] inline bool captures_onto(const AttackTables& t, const Cell* cells, std::int32_t mover, int slot,
                                                 Bitboard mover_squares, Bitboard occupied, int target) {
  if (holds(cells, t.knight_from[target] & mover_squares, mover + KNIGHT)) return true;
  if (holds(cells, t.pawn_capture_from[slot][target] & mover_squares, mover + PAWN)) return true;
  if (holds(cells, t.king_from[target] & mover_squares, mover + KING)) return true;
  for (int line = 0; line < 4; ++line) {
    const PieceCode line_piece = mover + (line < 2 ? ROOK : BISHOP);
    const Bitboard up = t.rays_up[line][target], down = t.rays_down[line][target];
    if ((up & mover_squares) && line_holds(cells, up & occupied, true, mover_squares, line_piece, mover + QUEEN))
      return true;
    if ((down & mover_squares) && line_holds(cells, down & occupied, false, mover_squares, line_piece, mover + QUEEN))
      return true;
  }
  return false;
}

}  // namespace

void build_attack_tables(const MoveTable& table, AttackTables& out) {
  out = AttackTables{};
  for (std::int32_t colour : {WHITE, BLACK}) {
    const int slot = colour_slot(colour);
    for (int from = 0; from < BOARD_SQUARES; ++from) {
      for (const MoveNode* n = chain_of(table, colour + KNIGHT, from).head; n; n = n->next)
        out.knight_from[n->move.to->index] |= bit(from);
      for (const MoveNode* n = chain_of(table, colour + KING, from).head; n; n = n->next) {
        if (n->move.castling)
          out.castling_king_from[slot][n->move.to->index] |= bit(from);
        else
          out.king_from[n->move.to->index] |= bit(from);
      }
      // Pawn moves: a capture must find an opponent piece (enemy_mask); an
      // en-passant capture reaches a square a plain capture of the same pawn
      // reaches too, so it adds nothing; the steps want empty squares.
      for (const MoveNode* n = chain_of(table, colour + PAWN, from).head; n; n = n->next) {
        const Move& m = n->move;
        const int to = m.to->index;
        if (m.enemy_mask)
          out.pawn_capture_from[slot][to] |= bit(from);
        else if (m.double_step_square)
          out.pawn_double_from[slot][to] |= bit(from);
        else if (!m.en_passant_victim)
          out.pawn_step_from[slot][to] |= bit(from);
      }
    }
  }
  for (int square = 0; square < BOARD_SQUARES; ++square)
    for (int line = 0; line < 4; ++line) {
      out.rays_up[line][square] = ray_from(square, UP_STEPS[line]);
      out.rays_down[line][square] = ray_from(square, DOWN_STEPS[line]);
    }
}

bool reaches_any(Engine& engine, Reach kind, std::int32_t mover, Bitboard mover_squares, Bitboard other_squares,
                 Bitboard targets) {
  if (mover != WHITE && mover != BLACK) return false;
  const Engine& e = engine;
  const AttackTables& t = e.move_table.attacks;
  const Cell* cells = e.board.cells;
  const int slot = colour_slot(mover);
  const Bitboard occupied = mover_squares | other_squares;
  // No move lands on an own piece; a capture wants an opponent's piece.
  targets &= kind == Reach::CAPTURES_ONLY ? other_squares : ~mover_squares;
  for (; targets; targets &= targets - 1) {
    const int target = std::countr_zero(targets);
    if (captures_onto(t, cells, mover, slot, mover_squares, occupied, target)) return true;
    // Pawn steps and castles reach only empty squares, and never count as
    // captures.
    if (kind == Reach::CAPTURES_ONLY || (occupied & bit(target))) continue;
    if (holds(cells, t.pawn_step_from[slot][target] & mover_squares, mover + PAWN)) return true;
    for (Bitboard from = t.pawn_double_from[slot][target] & mover_squares; from; from &= from - 1) {
      const int square = std::countr_zero(from);
      // The square passed over must be empty too.
      if (cells[square].piece->code == mover + PAWN && !(occupied & bit((square + target) / 2))) return true;
    }
    if (holds(cells, t.castling_king_from[slot][target] & mover_squares, mover + KING)) return true;
  }
  return false;
}

bool attacks_any(Engine& engine, std::int32_t attacker, Bitboard attacker_squares, Bitboard other_squares,
                 Bitboard targets) {
  if (attacker != WHITE && attacker != BLACK) return false;
  const Engine& e = engine;
  const Bitboard occupied = attacker_squares | other_squares;
  for (; targets; targets &= targets - 1)
    if (captures_onto(e.move_table.attacks, e.board.cells, attacker, colour_slot(attacker), attacker_squares, occupied,
                      std::countr_zero(targets)))
      return true;
  return false;
}

bool king_capture_possible(Engine& engine, Reach kind) {
  const Engine& e = engine;
  const Board& b = e.board;
  const Bitboard forbidden = e.ply_states[e.ply].forbidden_mask;
  if (!forbidden) return false;
  return reaches_any(engine, kind, b.side_to_move, b.occupancy[0], b.occupancy[1], forbidden);
}

void view_pins(Engine& engine, PinView& view) {
  view.usable = false;
  view.pinned = 0;
  const Engine& e = engine;
  const Board& b = e.board;
  const std::int32_t side = b.side_to_move;
  if (side != WHITE && side != BLACK) return;
  const Square* king = king_square(b, colour_slot(side));
  if (!king || in_check(engine)) return;
  const AttackTables& t = e.move_table.attacks;
  const Bitboard own = b.occupancy[0], opp = b.occupancy[1];
  const std::int32_t other = other_colour(side);
  const int k = king->index;
  for (int line = 0; line < 4; ++line) {
    const PieceCode line_piece = other + (line < 2 ? ROOK : BISHOP);
    for (const bool up : {true, false}) {
      const Bitboard ray = up ? t.rays_up[line][k] : t.rays_down[line][k];
      Bitboard blockers = ray & (own | opp);
      if (!blockers) continue;
      const int first = first_on_ray(blockers, up);
      if (!(own & bit(first))) continue;
      blockers &= ~bit(first);
      if (!blockers) continue;
      const int second = first_on_ray(blockers, up);
      if (!(opp & bit(second))) continue;
      const PieceCode code = b.cells[second].piece->code;
      if (code != line_piece && code != other + QUEEN) continue;
      view.pinned |= bit(first);
      view.line[first] = ray & ~(up ? t.rays_up[line][second] : t.rays_down[line][second]);
    }
  }
  view.usable = true;
}

int move_stands(Engine& engine, const PinView& view, const Move* move) {
  if (!view.usable || move->castling || move->en_passant_victim) return -1;
  if (type_of(engine.board.cells[move->from->index].piece->code) == KING) return -1;
  if (!(view.pinned & move->from->mask)) return 1;
  return (view.line[move->from->index] & move->to->mask) ? 1 : 0;
}
