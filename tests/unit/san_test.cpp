// SAN texts of moves: the start square named when another piece of the kind
// reaches the same square (by file, by rank, by both; not for a rival that
// is pinned), pawn captures with en passant, promotions, castling on both
// sides, check and mate; and a line of moves played from a position.
#include "moves/san.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_board.h"

namespace {

// The legal move of the board position with the coordinate text `word`.
const Move* legal_move(Engine& engine, const std::string& word) {
  for (const Move* m : legal_root_moves(engine))
    if (move_text(m) == word) return m;
  return nullptr;
}

TEST(San, MovesOfATableOfPositions) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    const char* move;
    const char* san;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", "e4"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "g8f6", "Nf6"},
      // Two knights reach d2: the file tells them apart.
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "f3d2", "Nfd2"},
      // Two rooks on one file: the rank.
      {"k7/8/8/8/8/4R3/8/4R1K1 w - - 0 1", "e1e2", "R1e2"},
      {"k7/8/8/8/8/4R3/8/4R1K1 w - - 0 1", "e3e2", "R3e2"},
      // Three queens reach b2: a1 shares its file with a3 and its rank with c1.
      {"6k1/8/8/8/8/Q7/8/Q1Q3K1 w - - 0 1", "a1b2", "Qa1b2"},
      {"6k1/8/8/8/8/Q7/8/Q1Q3K1 w - - 0 1", "a3b2", "Q3b2"},
      {"6k1/8/8/8/8/Q7/8/Q1Q3K1 w - - 0 1", "c1b2", "Qcb2"},
      // The knight on c3 is pinned: the other one needs no start square.
      {"4k3/8/8/8/1b6/2N3N1/8/4K3 w - - 0 1", "g3e4", "Ne4"},
      // Captures: a piece's, a pawn's (with its file), en passant.
      {"4k3/8/8/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", "Nxe5"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "c4d5", "cxd5"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", "exd3"},
      // Promotions, one with a capture; both give check along the eighth rank.
      {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8q", "exd8=Q+"},
      {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e8=Q+"},
      {"8/8/8/8/8/7k/p7/7K b - - 0 1", "a2a1q", "a1=Q#"},
      // Castling on both sides, for both colours; the rook gives check from d1.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", "O-O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O"},
      {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "O-O-O+"},
      // Check, and mate on the back rank; a check that can be met is no mate.
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", "Ra8+"},
      {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "a1a8", "Ra8#"},
      {"6k1/5pp1/8/8/8/8/5PPP/R5K1 w - - 0 1", "a1a8", "Ra8+"},
      {"6k1/5ppp/8/8/8/8/5PPP/R5K1 b - - 0 1", "g8h8", "Kh8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    set_fen_silently(engine, c.fen);
    const BoardSnapshot before = BoardSnapshot::take(engine);
    const Move* m = legal_move(engine, c.move);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(san_text(engine, m), c.san);
    EXPECT_TRUE(BoardSnapshot::take(engine) == before) << "the board is as before";
  }
}

// A line from the initial position through a double step, en passant and
// castling: each move named in the position the moves before it reached.
TEST(San, LineOfMovesFromAPosition) {
  TestEngine own;
  Engine& engine = own.engine;
  setup_initial_position(engine);
  std::vector<const Move*> moves;
  for (const char* word : {"e2e4", "g8f6", "e4e5", "d7d5", "e5d6", "c8g4", "f1e2", "b8c6", "g1f3", "d8d6", "e1g1",
                           "e8c8", "d2d4", "f6e4", "c1g5", "d6b4"}) {
    const Move* m = legal_move(engine, word);
    ASSERT_NE(m, nullptr) << word;
    moves.push_back(m);
    play_coordinate_move(engine, m->from->file, m->from->rank, m->to->file, m->to->rank);
  }
  setup_initial_position(engine);
  const std::vector<std::string> expected = {"e4",  "Nf6",  "e5",  "d5",    "exd6", "Bg4", "Be2", "Nc6",
                                             "Nf3", "Qxd6", "O-O", "O-O-O", "d4",   "Ne4", "Bg5", "Qb4"};
  EXPECT_EQ(san_line(engine, moves), expected);
  EXPECT_EQ(write_fen_fields(engine), "2kr1b1r/ppp1pppp/2n5/6B1/1q1Pn1b1/5N2/PPP1BPPP/RN1Q1RK1 w - -");
}

}  // namespace
