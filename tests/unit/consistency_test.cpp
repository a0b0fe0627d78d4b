// consistency_test.cpp: the board consistency check finds each kind of
// disagreement, and nothing on boards the engine itself sets up.
#include "board/consistency.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "support/test_board.h"

namespace {

// Both sides have all six piece types and all four castling rights here, so the check runs over a
// mixed middle game.
constexpr const char* KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

TEST(BoardConsistency, SetUpsAndRootsAreConsistent) {
  TestEngine own;
  Engine& engine = own.engine;
  // The empty board and the one with two kings a side are not playable, yet they must give no
  // report: the check compares the board's records with each other and does not judge the
  // position.
  for (const char* fen :
       {KIWIPETE, "8/8/8/8/8/8/8/8 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 b - - 0 1", "kk6/8/8/8/8/8/8/KK6 w - - 0 1"}) {
    set_fen_silently(engine, fen);
    EXPECT_EQ(board_inconsistency(engine, false), "") << fen;
    // The check is called with true only once prepare_root has run, and with false before that.
    prepare_root(engine);
    EXPECT_EQ(board_inconsistency(engine, true), "") << fen;
  }
  setup_initial_position(engine);
  prepare_root(engine);
  EXPECT_EQ(board_inconsistency(engine, true), "");
}

// Each corruption of a consistent board is reported; the board is set up
// afresh before every case.
TEST(BoardConsistency, FindsEachKindOfDisagreement) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* name;
    // This has to be a std::function, not a plain function pointer, because the stale key case
    // captures the engine: that key lies in ply_states, outside the Board passed in.
    std::function<void(Board&)> corrupt;
    std::string report;
  };
  const Case cases[] = {
      {"piece taken off its cell", [](Board& b) { b.cells[sq("e1")].piece = nullptr; },
       "a piece is missing from its cell"},
      {"cell pointing at a piece elsewhere", [](Board& b) { b.cells[sq("e3")].piece = b.cells[sq("e2")].piece; },
       "a cell holds a piece standing elsewhere"},
      {"stray piece in a cell",
       [](Board& b) {
         // Static because the cell still points at the piece when the check runs, after the lambda
         // has returned. Its own square is d4, so the report must be about the piece list and not
         // about a piece standing elsewhere.
         static Piece stray{WHITE + KNIGHT, square_at(sq("d4")), true};
         b.cells[sq("d4")].piece = &stray;
       },
       "a cell holds a piece outside the piece list"},
      {"occupancy missing a square", [](Board& b) { b.occupancy[0] &= ~Bitboard{1} << sq("a2"); },
       "occupancy differs from the pieces"},
      {"occupancies of the wrong side", [](Board& b) { std::swap(b.occupancy[0], b.occupancy[1]); },
       "occupancy differs from the pieces"},
      {"colour lists out of order", [](Board& b) { std::swap(b.by_colour[0][0], b.by_colour[0][1]); },
       "colour list out of step with the piece list"},
      {"colour list with a piece too many", [](Board& b) { b.by_colour[1].push_back(b.by_colour[1][0]); },
       "colour list holds pieces the piece list does not"},
      {"king slot holding a queen", [](Board& b) { b.kings[1] = b.cells[sq("d8")].piece; },
       "a king slot holds another piece"},
      {"stale key", [&](Board&) { engine.ply_states[engine.ply].key ^= 1; }, "the ply's key differs from the board's"},
  };
  for (const Case& c : cases) {
    setup_initial_position(engine);
    prepare_root(engine);
    // An ASSERT, because a trace of the previous corruption surviving the set-up would make the
    // report below meaningless for this case.
    ASSERT_EQ(board_inconsistency(engine, true), "");
    c.corrupt(engine.board);
    EXPECT_EQ(board_inconsistency(engine, true), c.report) << c.name;
  }
}

}  // namespace
