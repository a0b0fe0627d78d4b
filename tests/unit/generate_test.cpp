// Move generation: list order, pawn steps and captures, en passant, castling
// with its legality found one ply later, the check test after a null move,
// capture-only generation, and pieces that keep their place in the list.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_board.h"

namespace {

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> result;
  for (int n = 1; n <= word_count(text); ++n)
    if (!word_at(text, n).empty()) result.push_back(word_at(text, n));
  return result;
}

// the root moves of a position
std::vector<std::string> root_moves(Engine& engine, const std::string& fen) {
  set_fen_silently(engine, fen);
  prepare_root(engine);
  return generated_moves(engine);
}

std::vector<std::string> moves_from(const std::vector<std::string>& moves, const std::string& square) {
  std::vector<std::string> result;
  for (const std::string& m : moves)
    if (m.substr(0, 2) == square) result.push_back(m);
  return result;
}

bool contains(const std::vector<std::string>& moves, const std::string& move) {
  return std::find(moves.begin(), moves.end(), move) != moves.end();
}

TEST(GenerateMoves, InitialPositionOrder) {
  TestEngine own;
  Engine& engine = own.engine;
  setup_initial_position(engine);
  prepare_root(engine);
  EXPECT_EQ(generated_moves(engine), split("g1h3 g1f3 b1c3 b1a3 h2h3 h2h4 g2g3 g2g4 f2f3 f2f4 e2e3 e2e4 "
                                           "d2d3 d2d4 c2c3 c2c4 b2b3 b2b4 a2a3 a2a4"));
  EXPECT_FALSE(generate_moves(engine)) << "the root never finds a king capture";
  for (const MoveEntry& entry : engine.move_lists[0]) EXPECT_EQ(entry.score, 0);
  // and Black's reply list after 1.e4
  ASSERT_NE(make_listed_move(engine, "e2e4"), nullptr);
  EXPECT_EQ(generated_moves(engine), split("g8h6 g8f6 b8c6 b8a6 h7h6 h7h5 g7g6 g7g5 f7f6 f7f5 e7e6 e7e5 "
                                           "d7d6 d7d5 c7c6 c7c5 b7b6 b7b5 a7a6 a7a5"));
}

TEST(GenerateMoves, PieceOrderFollowsThePieceList) {
  TestEngine own;
  Engine& engine = own.engine;
  // a8 side first: the rook a8 is Black's; White's pieces come as read, d4 knight before e1 king
  EXPECT_EQ(root_moves(engine, "r3k3/8/8/8/3N4/8/8/4K3 w - -"),
            split("d4e2 d4c2 d4f3 d4b3 d4f5 d4b5 d4e6 d4c6 e1f1 e1d1 e1f2 e1e2 e1d2"));
}

TEST(GenerateMoves, SlidersStopAtTheFirstOccupiedSquare) {
  TestEngine own;
  Engine& engine = own.engine;
  // rook a1: own pawn on a3 stops the file, the black knight on d1 is taken and ends the rank
  EXPECT_EQ(moves_from(root_moves(engine, "4k3/8/8/8/8/P7/8/R2nK3 w - -"), "a1"), split("a1b1 a1c1 a1d1 a1a2"));
}

TEST(GenerateMoves, PawnStepsNeedEmptySquares) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    const char* moves;  // moves of the e2 pawn
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e2e3 e2e4"},
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", ""},      // opponent on e3
      {"4k3/8/8/8/8/4N3/4P3/4K3 w - -", ""},      // own piece on e3
      {"4k3/8/8/8/4n3/8/4P3/4K3 w - -", "e2e3"},  // e4 occupied
      {"4k3/8/8/8/4N3/8/4P3/4K3 w - -", "e2e3"},
      {"4k3/8/8/8/8/3nNb2/4P3/4K3 w - -", "e2f3 e2d3"},  // captures towards the f-file first
      {"4k3/8/8/8/8/3NNB2/4P3/4K3 w - -", ""},           // no capture of own pieces
  };
  for (const Case& c : cases) EXPECT_EQ(moves_from(root_moves(engine, c.fen), "e2"), split(c.moves)) << c.fen;
  // Black's pawns step down the board
  EXPECT_EQ(moves_from(root_moves(engine, "4k3/4p3/8/8/8/8/8/4K3 b - -"), "e7"), split("e7e6 e7e5"));
}

TEST(GenerateMoves, EnPassantOnlyAgainstThePawnThatJustAdvanced) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    bool available;
  };
  const Case cases[] = {
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", true},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - -", false},
      {"4k3/8/8/2ppP3/8/8/8/4K3 w - c6", false},  // another pawn made the double step
  };
  for (const Case& c : cases) {
    const auto moves = root_moves(engine, c.fen);
    EXPECT_EQ(contains(moves, "e5d6"), c.available) << c.fen;
    if (c.available) {
      ASSERT_NE(find_listed_move(engine, "e5d6"), nullptr);
      EXPECT_NE(find_listed_move(engine, "e5d6")->en_passant_victim, nullptr);
    }
  }
  // Black takes too, and the victim must still stand on its square at the ply
  EXPECT_TRUE(contains(root_moves(engine, "4k3/8/8/8/3Pp3/8/8/4K3 b - d3"), "e4d3"));
  set_fen_silently(engine, "4k3/8/8/4P3/8/8/8/4K3 w - -");
  prepare_root(engine);
  engine.ply_states[0].en_passant_pawn = square_at(sq("d5"));
  EXPECT_FALSE(contains(generated_moves(engine), "e5d6"));
}

// Makes `move` at the root and reports whether the reply's generation finds
// a king capture.
bool reply_finds_king_capture(Engine& engine, const std::string& fen, const std::string& move) {
  set_fen_silently(engine, fen);
  prepare_root(engine);
  const Move* m = make_listed_move(engine, move);
  EXPECT_NE(m, nullptr) << fen << ' ' << move;
  if (!m) return false;
  const bool found = generate_moves(engine);
  unmake_move(engine, m);
  return found;
}

TEST(GenerateMoves, CastlingIsGeneratedAndRefusedOnePlyLater) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    const char* move;
    bool refused;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w K -", "e1g1", false},
      {"4k3/8/8/8/8/4n3/8/4K2R w K -", "e1g1", true},  // knight attacks f1
      {"4k3/8/8/8/8/7n/8/4K2R w K -", "e1g1", true},   // knight attacks g1
      {"4k3/8/8/8/8/3n4/8/4K2R w K -", "e1g1", true},  // knight attacks e1: castling out of check
      {"4k3/8/8/8/8/8/3p4/4K2R w K -", "e1g1", true},  // a pawn attacks the empty e1
      {"4k3/8/8/8/8/8/8/R3K3 w Q -", "e1c1", false},
      {"4k3/8/8/8/4b3/8/8/R3K3 w Q -", "e1c1", true},  // bishop attacks b1 only
      {"r3k3/8/8/8/8/8/8/4K3 b q -", "e8c8", false},
      {"r3k3/8/8/8/8/8/8/1R2K3 b q -", "e8c8", true},  // rook attacks b8
      {"4k2r/8/8/8/8/8/8/4K1R1 b k -", "e8g8", true},  // rook attacks g8
  };
  for (const Case& c : cases) EXPECT_EQ(reply_finds_king_capture(engine, c.fen, c.move), c.refused) << c.fen;
}

TEST(GenerateMoves, CastlingNeedsEmptySquaresAndUnmovedKingAndRook) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    const char* absent;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4KB1R w K -", "e1g1"},  // f1 occupied
      {"4k3/8/8/8/8/8/8/4K1nR w K -", "e1g1"},  // g1 occupied by the opponent
      {"4k3/8/8/8/8/8/8/RN2K3 w Q -", "e1c1"},  // b1 occupied
      {"4k3/8/8/8/8/8/8/4K2R w - -", "e1g1"},   // no right: rook and king moved
      {"4k3/8/8/8/8/8/8/4K2Q w K -", "e1g1"},   // a queen holding the right is not a rook
      {"4k3/8/8/8/8/8/8/4K2r w K -", "e1g1"},   // nor is a black rook
  };
  for (const Case& c : cases) EXPECT_FALSE(contains(root_moves(engine, c.fen), c.absent)) << c.fen;
  EXPECT_TRUE(contains(root_moves(engine, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"), "e1g1"));
  EXPECT_TRUE(contains(root_moves(engine, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"), "e1c1"));
  // the king chain lists castling last, kingside first
  const auto moves = root_moves(engine, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  const auto king = moves_from(moves, "e1");
  EXPECT_EQ(king, split("e1f1 e1d1 e1f2 e1e2 e1d2 e1g1 e1c1"));
}

TEST(GenerateMoves, KingCaptureStopsTheGeneration) {
  TestEngine own;
  Engine& engine = own.engine;
  // the bishop on e2 is pinned; moving it lets the rook reach e1
  EXPECT_TRUE(reply_finds_king_capture(engine, "4r1k1/8/8/8/8/8/4B3/4K3 w - -", "e2d3"));
  EXPECT_FALSE(reply_finds_king_capture(engine, "4r1k1/8/8/8/8/8/4B3/4K3 w - -", "e1d1"));
  // nothing is listed at a node that is abandoned
  set_fen_silently(engine, "4r1k1/8/8/8/8/8/4B3/4K3 w - -");
  prepare_root(engine);
  ASSERT_NE(make_listed_move(engine, "e2d3"), nullptr);
  EXPECT_TRUE(generate_moves(engine));
  EXPECT_TRUE(listed_moves(engine).empty());
}

TEST(InCheck, FindsEveryKindOfAttackAfterANullMove) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    bool check;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/3p4/4K3 w - -", true},   // pawn
      {"4k3/8/8/8/8/8/4p3/4K3 w - -", false},  // a pawn straight in front does not attack
      {"4k3/8/8/8/8/8/5p2/4K3 w - -", true},
      {"4k3/8/8/8/8/3n4/8/4K3 w - -", true},  // knight
      {"4k3/8/8/8/8/4n3/8/4K3 w - -", false},
      {"4k3/4r3/8/8/8/8/8/4K3 w - -", true},     // rook
      {"4k3/4r3/8/8/4P3/8/8/4K3 w - -", false},  // blocked
      {"4k3/8/8/b7/8/8/8/4K3 w - -", true},      // bishop
      {"4k3/8/8/8/8/8/8/q3K3 w - -", true},      // queen along the rank
      {"8/8/8/8/8/8/3k4/4K3 w - -", true},       // king
      {"4k3/8/8/8/8/8/3k4/4K3 w - -", false},    // the second black king was never placed
      {"4k3/3P4/8/8/8/8/8/6K1 b - -", true},     // white pawn attacks e8
      {"4k3/4P3/8/8/8/8/8/6K1 b - -", false},
      {"4k3/8/8/8/8/8/8/4R1K1 b - -", true},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false},
  };
  for (const Case& c : cases) {
    set_fen_silently(engine, c.fen);
    prepare_root(engine);
    generate_moves(engine);
    const auto before = listed_moves(engine);
    const auto snapshot = BoardSnapshot::take(engine);
    EXPECT_EQ(in_check(engine), c.check) << c.fen;
    // the caller's list, the ply and the board are untouched
    EXPECT_EQ(listed_moves(engine), before) << c.fen;
    EXPECT_TRUE(BoardSnapshot::take(engine) == snapshot) << c.fen;
  }
}

TEST(GenerateMoves, PromotedPawnKeepsItsPlaceInThePieceList) {
  TestEngine own;
  Engine& engine = own.engine;
  // piece list: knight a8, king e8, pawn b7, king e1
  set_fen_silently(engine, "N3k3/1P6/8/8/8/8/8/4K3 w - -");
  prepare_root(engine);
  const Piece* pawn = engine.board.pieces[2].get();
  ASSERT_NE(make_listed_move(engine, "b7b8q"), nullptr);
  ASSERT_NE(make_listed_move(engine, "e8f7"), nullptr);
  EXPECT_EQ(engine.board.pieces[2].get(), pawn);
  EXPECT_EQ(pawn->code, WHITE + QUEEN);
  ASSERT_FALSE(generate_moves(engine));
  // the knight's moves, then the new queen's (bishop rays, then rook rays), then the king's
  std::vector<std::string> from_squares;
  for (const std::string& m : listed_moves(engine))
    if (from_squares.empty() || from_squares.back() != m.substr(0, 2)) from_squares.push_back(m.substr(0, 2));
  EXPECT_EQ(from_squares, split("a8 b8 e1"));
  const auto queen = moves_from(listed_moves(engine), "b8");
  ASSERT_FALSE(queen.empty());
  EXPECT_EQ(queen.front(), "b8c7");
  EXPECT_EQ(queen.back(), "b8b1");
}

TEST(GenerateCaptures, OnlyCapturesIncludingPromotingOnes) {
  TestEngine own;
  Engine& engine = own.engine;
  // a7xb8 promotes; a7a8 (promoting step), e5xd6 (en passant) and castling are not captures
  set_fen_silently(engine, "1n2k3/P7/8/3pP3/8/8/8/R3K2R w KQ d6");
  prepare_root(engine);
  EXPECT_FALSE(generate_captures(engine));
  EXPECT_EQ(listed_moves(engine), split("a7b8q"));
  // sliders capture at the end of their rays, own pieces block
  set_fen_silently(engine, "4k3/8/8/3p4/2P1P3/8/8/Q3K2r w - -");
  prepare_root(engine);
  generate_captures(engine);
  EXPECT_EQ(listed_moves(engine), split("c4d5 e4d5"));
  set_fen_silently(engine, "4k3/8/8/3p4/8/8/8/Q2rK3 w - -");
  prepare_root(engine);
  generate_captures(engine);
  EXPECT_EQ(listed_moves(engine), split("a1d1 e1d1"));
}

TEST(GenerateCaptures, KingCaptureStopsIt) {
  TestEngine own;
  Engine& engine = own.engine;
  set_fen_silently(engine, "4r1k1/8/8/8/8/8/4B3/4K3 w - -");
  prepare_root(engine);
  ASSERT_NE(make_listed_move(engine, "e2d3"), nullptr);
  EXPECT_TRUE(generate_captures(engine));
}

TEST(HasOnlyKingAndPawns, LooksAtTheSideToMoveOnly) {
  TestEngine own;
  Engine& engine = own.engine;
  const std::pair<const char*, bool> cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false},
      {"4k3/pppp4/8/8/8/8/PPPP4/4K3 w - -", true},
      {"4k3/8/8/8/8/8/8/4KN2 b - -", true},
      {"4k3/8/8/8/8/8/8/4KN2 w - -", false},
      {"8/8/8/8/8/8/8/8 w - -", true},
  };
  for (const auto& [fen, expected] : cases) {
    set_fen_silently(engine, fen);
    EXPECT_EQ(has_only_king_and_pawns(engine), expected) << fen;
  }
  // a captured piece does not count
  set_fen_silently(engine, "4k3/8/8/8/8/5N2/8/4K2b b - -");
  prepare_root(engine);
  ASSERT_NE(make_listed_move(engine, "h1f3"), nullptr);
  EXPECT_TRUE(has_only_king_and_pawns(engine));
}

}  // namespace
