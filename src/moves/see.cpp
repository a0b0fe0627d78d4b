// see.cpp works out the exchange on a move's target square from the attack
// tables: the attackers of the square are found once, each capture takes the
// capturing piece off a copy of the occupancy and adds the slider it
// uncovers behind it, and a swap list of running balances is folded back
// from the last capture to the first. The board itself is only read.
#include "moves/see.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "board/engine.h"

namespace {

Bitboard bit(int index) { return Bitboard{1} << index; }

std::int64_t clamped(std::int64_t value) { return std::clamp<std::int64_t>(value, -SEE_LIMIT, SEE_LIMIT); }

// What a pawn of `colour` gains by becoming a queen. In 64 bits: the set's
// values may lie anywhere in 32 bits.
std::int64_t promotion_gain(const std::int32_t* material, std::int32_t colour) {
  return static_cast<std::int64_t>(material[colour + QUEEN]) - material[colour + PAWN];
}

// The nearest of the blockers on a line from a square: towards the higher
// indices the lowest one, towards the lower indices the highest.
int nearest_on_ray(Bitboard blockers, bool up) {
  return up ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
}

// Whether a piece moves along the lines of kind `line` (0, 1 straight; 2, 3
// diagonal, as in AttackTables' rays).
bool slides_along(PieceCode code, int line) {
  const std::int32_t type = type_of(code);
  return type == QUEEN || type == (line < 2 ? ROOK : BISHOP);
}

// The pieces of either side on `occupied` that capture onto `target`.
Bitboard attackers_of(const Cell* cells, const AttackTables& t, int target, Bitboard occupied) {
  Bitboard found = 0;
  for (Bitboard from = t.knight_from[target] & occupied; from; from &= from - 1) {
    const int square = std::countr_zero(from);
    if (type_of(cells[square].piece->code) == KNIGHT) found |= bit(square);
  }
  for (Bitboard from = t.king_from[target] & occupied; from; from &= from - 1) {
    const int square = std::countr_zero(from);
    if (type_of(cells[square].piece->code) == KING) found |= bit(square);
  }
  for (Bitboard from = t.pawn_capture_from[0][target] & occupied; from; from &= from - 1) {
    const int square = std::countr_zero(from);
    if (cells[square].piece->code == WHITE + PAWN) found |= bit(square);
  }
  for (Bitboard from = t.pawn_capture_from[1][target] & occupied; from; from &= from - 1) {
    const int square = std::countr_zero(from);
    if (cells[square].piece->code == BLACK + PAWN) found |= bit(square);
  }
  for (int line = 0; line < 4; ++line)
    for (const bool up : {true, false}) {
      const Bitboard blockers = (up ? t.rays_up[line][target] : t.rays_down[line][target]) & occupied;
      if (!blockers) continue;
      const int square = nearest_on_ray(blockers, up);
      if (slides_along(cells[square].piece->code, line)) found |= bit(square);
    }
  return found;
}

// The slider of either side that reaches `target` through `vacated` now that
// the piece standing there has left it (occupied no longer holds it); 0 when
// there is none, or when `vacated` is on no line from the target.
Bitboard uncovered_through(const Cell* cells, const AttackTables& t, int target, Bitboard vacated, Bitboard occupied) {
  for (int line = 0; line < 4; ++line)
    for (const bool up : {true, false}) {
      const Bitboard ray = up ? t.rays_up[line][target] : t.rays_down[line][target];
      if (!(ray & vacated)) continue;
      const Bitboard blockers = ray & occupied;
      if (!blockers) return 0;
      const int square = nearest_on_ray(blockers, up);
      return slides_along(cells[square].piece->code, line) ? bit(square) : 0;
    }
  return 0;
}

// The square of the least valuable piece among `candidates` (not empty): the
// lowest material value, the lower piece type on equal values, a king only
// when nothing else is there.
int least_valuable(const Cell* cells, const std::int32_t* material, Bitboard candidates) {
  int best = -1;
  std::int64_t best_rank = 0;
  for (; candidates; candidates &= candidates - 1) {
    const int square = std::countr_zero(candidates);
    const PieceCode code = cells[square].piece->code;
    const std::int64_t rank = type_of(code) == KING ? std::numeric_limits<std::int64_t>::max()
                                                    : static_cast<std::int64_t>(material[code]) * 8 + type_of(code);
    if (best < 0 || rank < best_rank) {
      best = square;
      best_rank = rank;
    }
  }
  return best;
}

// The move itself: what it takes, the piece it leaves on the target square,
// and the occupancy once it is made (the target square stays occupied).
struct Opening {
  std::int64_t gain;
  PieceCode standing;
  Bitboard occupied;
};

Opening open_exchange(const Board& b, const std::int32_t* material, const Move* move) {
  const PieceCode mover = b.cells[move->from->index].piece->code;
  Opening o{0, mover, (b.occupancy[0] | b.occupancy[1]) & ~move->from->mask};
  if (move->en_passant_victim) {
    o.gain = material[b.cells[move->en_passant_victim->index].piece->code];
    o.occupied &= ~move->en_passant_victim->mask;
  } else if (const Piece* victim = b.cells[move->to->index].piece) {
    o.gain = material[victim->code];
  }
  if (move->promotes) {
    o.gain += promotion_gain(material, colour_of(mover));
    o.standing = colour_of(mover) + QUEEN;
  }
  return o;
}

// The exchange that `o` opens, in 64 bits, before clamping.
std::int64_t exchange_value(Engine& engine, const Move* move, const Opening& o) {
  const Engine& e = engine;
  const Board& b = e.board;
  const Cell* cells = b.cells;
  const AttackTables& t = e.move_table.attacks;
  const std::int32_t* material = e.params.material_value;
  const int target = move->to->index;
  // Only one side's pawns capture onto a square of the first or last rank,
  // and each of them promotes there.
  const bool promotion_rank = move->to->rank == 0 || move->to->rank == 7;

  Bitboard occupied = o.occupied;
  Bitboard attackers = attackers_of(cells, t, target, occupied);
  // [0] the side to move, [1] the other side; a captured piece drops out of
  // `occupied` and so out of `attackers`, never out of these.
  const Bitboard sides[2] = {b.occupancy[0], b.occupancy[1]};
  if (type_of(b.cells[move->from->index].piece->code) == KING && (attackers & sides[1])) return -SEE_LIMIT;

  // gain[d]: the balance of the side that makes capture d, if the exchange
  // stopped after it. Every capture takes a piece off `occupied`, so there
  // are fewer captures than squares.
  std::int64_t gain[BOARD_SQUARES];
  gain[0] = o.gain;
  PieceCode standing = o.standing;
  int d = 0;
  for (int turn = 1;; turn ^= 1) {
    const Bitboard own = attackers & sides[turn];
    if (!own) break;
    const int from = least_valuable(cells, material, own);
    const PieceCode code = cells[from].piece->code;
    occupied &= ~bit(from);
    attackers &= ~bit(from);
    if (type_of(code) != KNIGHT) attackers |= uncovered_through(cells, t, target, bit(from), occupied);
    // A king may not capture onto a square the other side still reaches.
    if (type_of(code) == KING && (attackers & sides[turn ^ 1])) break;
    const bool promotes = type_of(code) == PAWN && promotion_rank;
    ++d;
    gain[d] = material[standing] + (promotes ? promotion_gain(material, colour_of(code)) : 0) - gain[d - 1];
    standing = promotes ? colour_of(code) + QUEEN : code;
  }
  // Back from the last capture: each side makes its capture only when that
  // leaves it better off than stopping before it. The move itself is made.
  for (; d > 0; --d) gain[d - 1] = std::min(gain[d - 1], -gain[d]);
  return gain[0];
}

}  // namespace

std::int32_t see(Engine& engine, const Move* move) {
  if (move->castling) return 0;
  const Opening o = open_exchange(engine.board, engine.params.material_value, move);
  return static_cast<std::int32_t>(clamped(exchange_value(engine, move, o)));
}

bool see_at_least(Engine& engine, const Move* move, std::int32_t threshold) {
  if (move->castling) return 0 >= threshold;
  const Board& b = engine.board;
  const std::int32_t* material = engine.params.material_value;
  const Opening o = open_exchange(b, material, move);
  // The other side may always leave the moved piece alone: the exchange is
  // worth at most what the move takes.
  if (clamped(o.gain) < threshold) return false;
  // It is worth at least what the move takes less the piece it leaves on
  // the square (and a promotion, when the other side's pawns promote
  // there): a first recapture costs no more, and every later capture is
  // made only when it pays. A king is different: it may not be taken at all.
  if (type_of(b.cells[move->from->index].piece->code) != KING) {
    const std::int32_t other = other_colour(colour_of(b.cells[move->from->index].piece->code));
    const bool other_promotes = move->to->rank == (other == WHITE ? 7 : 0);
    const std::int64_t recapture = static_cast<std::int64_t>(material[o.standing]) +
                                   (other_promotes ? std::max<std::int64_t>(0, promotion_gain(material, other)) : 0);
    if (clamped(std::min(o.gain, o.gain - recapture)) >= threshold) return true;
  }
  return clamped(exchange_value(engine, move, o)) >= threshold;
}
