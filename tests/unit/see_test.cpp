// see_test.cpp checks the static exchange evaluation: a table of exchanges
// worked out by hand, the threshold form against the value, sets with other
// material values, and every move of many positions against a slow
// reference that plays the captures out on the board.
#include "moves/see.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "shell/bench_positions.h"
#include "support/test_board.h"

namespace {

// Sets the position and returns the generated move of the side to move with
// the given text, or none.
const Move* move_in(Engine& engine, const std::string& fen, const std::string& text) {
  set_fen_silently(engine, fen);
  prepare_root(engine);
  generate_moves(engine);
  return find_listed_move(engine, text);
}

// Thresholds just around a value and further off (the value is within
// +-SEE_LIMIT, so none of them overflows).
std::vector<std::int32_t> thresholds_around(std::int32_t value) {
  std::vector<std::int32_t> out;
  for (const std::int32_t step : {-1000, -100, -1, 0, 1, 100, 1000}) out.push_back(value + step);
  return out;
}

// Runs see() and see_at_least() on the move and checks that they agree and
// that the board is the same afterwards; returns see().
std::int32_t checked_see(Engine& engine, const Move* move, const std::string& where) {
  const BoardSnapshot before = BoardSnapshot::take(engine);
  const std::uint64_t key = compute_key(engine);
  const std::int32_t value = see(engine, move);
  for (const std::int32_t threshold : thresholds_around(value))
    EXPECT_EQ(see_at_least(engine, move, threshold), value >= threshold) << where << " threshold " << threshold;
  EXPECT_TRUE(BoardSnapshot::take(engine) == before) << where << ": the board changed";
  EXPECT_EQ(compute_key(engine), key) << where << ": the key changed";
  EXPECT_EQ(engine.board.occupancy[0], before.occupancy[0]) << where;
  EXPECT_EQ(engine.board.occupancy[1], before.occupancy[1]) << where;
  return value;
}

struct Exchange {
  const char* what;
  const char* fen;
  const char* move;
  std::int32_t expected;  // with the default values: P 100, N 300, B 300, R 500, Q 900
};

const Exchange EXCHANGES[] = {
    {"pawn takes an undefended knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 300},
    {"rook takes a pawn a pawn defends", "4k3/8/2p5/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 100 - 500},
    {"queen takes a pawn a rook defends, nothing behind the queen", "3rk3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5",
     100 - 900},
    {"queen takes a pawn a rook defends, a rook behind the queen", "3rk3/8/8/3p4/8/8/3Q4/3RK3 w - - 0 1", "d2d5",
     100 - 900 + 500},
    // Rd8 does not recapture: Rd1 stands behind the capturing rook.
    {"rook takes a rook, a second rook behind it, one defender", "3rk3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 500},
    {"two rooks on the file each side", "3rk3/3r4/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100 - 500},
    // exd5 Bxd5 Qxd5: the pawn's capture opens the diagonal for the queen.
    {"a pawn's capture uncovers a queen behind it", "4k3/8/2b5/3p4/4P3/5Q2/8/4K3 w - - 0 1", "e4d5", 100},
    // Nxd5 exd5 Rxd5 Qxd5: the pawn recaptures before the queen.
    {"the least valuable defender recaptures first", "3q3k/8/4p3/3p4/8/2N5/8/3RK3 w - - 0 1", "c3d5", 100 - 300},
    // Rd8xd6 would be answered by Rd1xd6 through the empty d5.
    {"en passant, the taken pawn's square opens the file", "3rk3/8/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", 100},
    {"promotion with nothing to recapture", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 900 - 100},
    {"promotion onto a square a rook guards", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", -100},
    {"promotion taking a rook, a knight takes the queen", "r3k3/1P6/1n6/8/8/8/8/4K3 w - - 0 1", "b7a8q",
     500 + 800 - 900},
    {"a recapturing pawn promotes", "1R6/2Pn3k/8/8/8/8/8/4K3 b - - 0 1", "d7b8", 500 - 300 - 800},
    {"quiet move onto a square a pawn attacks", "4k3/8/8/2p5/8/8/4N3/4K3 w - - 0 1", "e2d4", -300},
    // Rxd4 exd4 would cost Black the exchange, so the knight stands.
    {"quiet move onto a square a rook attacks and a pawn defends", "3rk3/8/8/8/8/4P3/4N3/4K3 w - - 0 1", "e2d4", 0},
    {"king takes a pawn a pawn defends", "4k3/8/8/8/8/2p5/3p4/4K3 w - - 0 1", "e1d2", -SEE_LIMIT},
    {"king takes an undefended knight", "4k3/8/8/8/8/8/3n4/4K3 w - - 0 1", "e1d2", 300},
    {"king recaptures as the last capture", "4k3/3p4/8/8/8/8/8/3RK3 w - - 0 1", "d1d7", 100 - 500},
    {"king may not recapture: a rook stands behind the capturer", "4k3/3p4/8/8/8/8/3R4/3RK3 w - - 0 1", "d2d7", 100},
    // Rxd2 Rxd2, and Kxd2 would step onto the bishop's diagonal through e3.
    {"king may not recapture: its leaving uncovers a bishop", "3r3k/8/8/6b1/8/4K3/R2n4/8 w - - 0 1", "a2d2", 300 - 500},
    {"castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 0},
};

TEST(See, ExchangesWorkedOutByHand) {
  TestEngine t;
  Engine& engine = t.engine;
  for (const Exchange& x : EXCHANGES) {
    SCOPED_TRACE(x.what);
    const Move* move = move_in(engine, x.fen, x.move);
    ASSERT_NE(move, nullptr) << x.fen << ' ' << x.move;
    EXPECT_EQ(checked_see(engine, move, x.fen), x.expected) << x.fen << ' ' << x.move;
  }
}

// The values are the set's, per piece code, and stay within the limit.
struct SetExchange {
  const char* what;
  std::function<void(EvalParams&)> change;
  const char* fen;
  const char* move;
  std::int32_t expected;
};

TEST(See, ValuesComeFromTheParameterSet) {
  const SetExchange cases[] = {
      {"a dearer knight",
       [](EvalParams& p) {
         p.material_value[WHITE + KNIGHT] = 325;
         p.material_value[BLACK + KNIGHT] = 325;
       },
       "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 325},
      // Rxd5 Rxd5 Rxd5: Black's cheaper rook now pays for a trade.
      {"a cheaper black rook only", [](EvalParams& p) { p.material_value[BLACK + ROOK] = 450; },
       "3rk3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 450 - 500 + 450},
      {"a promotion past the limit", [](EvalParams& p) { p.material_value[WHITE + QUEEN] = 2000000000; },
       "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", SEE_LIMIT},
      {"a loss past the limit", [](EvalParams& p) { p.material_value[WHITE + QUEEN] = 2000000000; },
       "4k3/8/8/2p5/8/8/3Q4/4K3 w - - 0 1", "d2d4", -SEE_LIMIT},
  };
  for (const SetExchange& x : cases) {
    SCOPED_TRACE(x.what);
    TestEngine t;
    x.change(t.engine.params);
    const Move* move = move_in(t.engine, x.fen, x.move);
    ASSERT_NE(move, nullptr) << x.fen << ' ' << x.move;
    EXPECT_EQ(checked_see(t.engine, move, x.fen), x.expected) << x.fen << ' ' << x.move;
  }
}

// The reference: the same rules, with every capture made on the board. At
// each turn the side to move either stops or captures on the square with its
// least valuable piece (by value, then type, then the lower square index);
// a king captures only when nothing of the other side can take it there.

std::int64_t capture_rank(const Engine& engine, const Move* move) {
  const PieceCode code = engine.board.cells[move->from->index].piece->code;
  if (type_of(code) == KING) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(engine.params.material_value[code]) * 8 + type_of(code);
}

const Move* least_valuable_capture(Engine& engine, int target) {
  fill_move_list(engine);  // pins and checks aside, as the exchange has them
  const Move* best = nullptr;
  for (const MoveEntry& entry : engine.move_lists[engine.ply]) {
    const Move* m = entry.move;
    if (m->to->index != target || m->castling || m->en_passant_victim) continue;
    if (!(engine.board.occupancy[1] & m->to->mask)) continue;
    if (!best || capture_rank(engine, m) < capture_rank(engine, best) ||
        (capture_rank(engine, m) == capture_rank(engine, best) && m->from->index < best->from->index))
      best = m;
  }
  return best;
}

std::int64_t promotion_gain(const Engine& engine, const Move* move) {
  if (!move->promotes) return 0;
  const std::int32_t colour = colour_of(engine.board.cells[move->from->index].piece->code);
  return static_cast<std::int64_t>(engine.params.material_value[colour + QUEEN]) -
         engine.params.material_value[colour + PAWN];
}

// What the side to move takes from here on, 0 when it stops.
std::int64_t reference_continuation(Engine& engine, int target) {
  const Move* m = least_valuable_capture(engine, target);
  if (!m) return 0;
  const std::int64_t taken =
      engine.params.material_value[engine.board.cells[target].piece->code] + promotion_gain(engine, m);
  const bool king = type_of(engine.board.cells[m->from->index].piece->code) == KING;
  make_move(engine, m);
  std::int64_t value = 0;
  if (!king || !least_valuable_capture(engine, target)) value = taken - reference_continuation(engine, target);
  unmake_move(engine, m);
  return std::max<std::int64_t>(0, value);
}

std::int64_t reference_see(Engine& engine, const Move* move) {
  if (move->castling) return 0;
  const Board& b = engine.board;
  const Square* victim = move->en_passant_victim ? move->en_passant_victim : move->to;
  std::int64_t taken =
      b.cells[victim->index].piece ? engine.params.material_value[b.cells[victim->index].piece->code] : 0;
  taken += promotion_gain(engine, move);
  const bool king = type_of(b.cells[move->from->index].piece->code) == KING;
  const int target = move->to->index;
  make_move(engine, move);
  std::int64_t value = -SEE_LIMIT;
  if (!king || !least_valuable_capture(engine, target)) value = taken - reference_continuation(engine, target);
  unmake_move(engine, move);
  return std::clamp<std::int64_t>(value, -SEE_LIMIT, SEE_LIMIT);
}

struct Sweep {
  int moves = 0;
  int captures = 0;
  int disagreements = 0;
};

// Every move of the side to move here against the reference.
void compare_moves_here(Engine& engine, Sweep& sweep) {
  if (generate_moves(engine)) return;  // the last move was illegal
  const MoveList moves = engine.move_lists[engine.ply];
  for (const MoveEntry& entry : moves) {
    const Move* m = entry.move;
    std::ostringstream where;
    where << write_fen(engine) << ' ' << move_text(m);
    const std::int32_t value = checked_see(engine, m, where.str());
    const std::int64_t expected = reference_see(engine, m);
    ++sweep.moves;
    sweep.captures += (engine.board.occupancy[1] & m->to->mask) != 0 || m->en_passant_victim != nullptr;
    if (value != expected && ++sweep.disagreements <= 10)
      ADD_FAILURE() << where.str() << ": see " << value << ", reference " << expected;
  }
}

// This position and every one up to `plies` moves from it.
void sweep_tree(Engine& engine, int plies, Sweep& sweep) {
  compare_moves_here(engine, sweep);
  if (plies == 0 || generate_moves(engine)) return;
  const MoveList moves = engine.move_lists[engine.ply];
  for (const MoveEntry& entry : moves) {
    make_move(engine, entry.move);
    sweep_tree(engine, plies - 1, sweep);
    unmake_move(engine, entry.move);
  }
}

// The bench positions and every position two moves from them, the table's
// positions and every position one move from them.
void sweep_positions(Engine& engine, Sweep& sweep) {
  for (const char* fen : BENCH_FENS) {
    set_fen_silently(engine, fen);
    prepare_root(engine);
    sweep_tree(engine, 2, sweep);
  }
  for (const Exchange& x : EXCHANGES) {
    set_fen_silently(engine, x.fen);
    prepare_root(engine);
    sweep_tree(engine, 1, sweep);
  }
}

TEST(See, AgreesWithPlayingTheCapturesOut) {
  TestEngine t;
  Sweep sweep;
  sweep_positions(t.engine, sweep);
  EXPECT_EQ(sweep.disagreements, 0);
  EXPECT_GT(sweep.captures, 20000) << "the positions hold few captures";
}

// The least valuable piece goes by the set's values: with a knight dearer
// than a rook and values that differ between the colours, the order of the
// captures changes, and the reference follows the same values.
TEST(See, AgreesWithPlayingTheCapturesOutUnderUnevenValues) {
  TestEngine t;
  std::int32_t* v = t.engine.params.material_value;
  v[WHITE + PAWN] = 90;
  v[WHITE + KNIGHT] = 620;
  v[WHITE + BISHOP] = 310;
  v[WHITE + ROOK] = 480;
  v[WHITE + QUEEN] = 1000;
  v[BLACK + PAWN] = 110;
  v[BLACK + KNIGHT] = 300;
  v[BLACK + BISHOP] = 300;  // ties with the knight: the knight goes first
  v[BLACK + ROOK] = 900;    // ties with the queen: the rook goes first
  v[BLACK + QUEEN] = 900;
  Sweep sweep;
  sweep_positions(t.engine, sweep);
  EXPECT_EQ(sweep.disagreements, 0);
}

}  // namespace
