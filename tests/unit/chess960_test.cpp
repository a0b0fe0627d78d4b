// Chess960 castling: the king and rook anywhere on the back rank, the
// castling letters of the FEN in both notations, the move text with the
// engine's Chess960 setting on and off, and search on such positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/engine.h"
#include "board/fen.h"
#include "moves/make_move.h"
#include "moves/san.h"
#include "search/iterate.h"
#include "support/test_board.h"

namespace {

// Sets a position with the engine's Chess960 setting as given.
void set_chess960_position(Engine& engine, bool chess960, const std::string& fen) {
  engine.chess960 = chess960;
  set_position(engine, fen);
}

// The legal root moves by their text.
std::vector<std::string> legal_texts(Engine& engine) {
  std::vector<std::string> texts;
  for (const Move* m : legal_root_moves(engine)) texts.push_back(move_text(m));
  return texts;
}

// The castles among the legal root moves, by their text.
std::vector<std::string> legal_castles(Engine& engine) {
  std::vector<std::string> texts;
  for (const Move* m : legal_root_moves(engine))
    if (m->castling) texts.push_back(move_text(m));
  return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

struct CastleCase {
  const char* what;
  const char* fen;
  const char* castle;  // the king taking its rook
  const char* after;   // write_fen after the castle
};

// Every form of the castle: the king or the rook already on its target,
// the king's target the rook's start, king and rook trading squares, both
// crossing each other; make and unmake keep the board, the key and the
// rights exact.
TEST(Chess960Castling, EveryFormMovesKingAndRookToTheirTargets) {
  const CastleCase cases[] = {
      {"king b1 rook a1 queenside", "4k3/8/8/8/8/8/8/RK6 w Q - 0 1", "b1a1", "4k3/8/8/8/8/8/8/2KR4 b "},
      {"king target is the rook's start", "4k3/8/8/8/8/8/8/5KR1 w K - 0 1", "f1g1", "4k3/8/8/8/8/8/8/5RK1 b "},
      {"king already on its target", "4k3/8/8/8/8/8/8/6KR w K - 0 1", "g1h1", "4k3/8/8/8/8/8/8/5RK1 b "},
      {"rook already on its target", "4k3/8/8/8/8/8/8/4KR2 w K - 0 1", "e1f1", "4k3/8/8/8/8/8/8/5RK1 b "},
      {"rook on d1 stays, king to c1", "4k3/8/8/8/8/8/8/3RK3 w Q - 0 1", "e1d1", "4k3/8/8/8/8/8/8/2KR4 b "},
      {"king and rook trade squares", "4k3/8/8/8/8/8/8/2RK4 w Q - 0 1", "d1c1", "4k3/8/8/8/8/8/8/2KR4 b "},
      {"king b1 to g1 past its rook", "4k3/8/8/8/8/8/8/1KR5 w K - 0 1", "b1c1", "4k3/8/8/8/8/8/8/5RK1 b "},
      {"king g1 to c1, rook a1 to d1", "4k3/8/8/8/8/8/8/R5K1 w Q - 0 1", "g1a1", "4k3/8/8/8/8/8/8/2KR4 b "},
      {"standard corners by the rules of chess", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1a1",
       "4k3/8/8/8/8/8/8/2KR3R b "},
      {"Black, Shredder letters", "rk4r1/8/8/8/8/8/8/4K3 b ag - 0 1", "b8g8", "r4rk1/8/8/8/8/8/8/4K3 w "},
      {"Black queenside from the h-side", "r5k1/8/8/8/8/8/8/4K3 b q - 0 1", "g8a8", "2kr4/8/8/8/8/8/8/4K3 w "},
  };
  TestEngine t;
  Engine& e = t.engine;
  for (const CastleCase& c : cases) {
    for (const bool chess960 : {false, true}) {
      // The standard corners castle by the rules of chess only with Chess960 on.
      if (!chess960 && std::string(c.what).rfind("standard", 0) == 0) continue;
      set_chess960_position(e, chess960, c.fen);
      ASSERT_TRUE(contains(legal_castles(e), c.castle)) << c.what << " " << chess960;
      prepare_root(e);
      generate_moves(e);
      const Move* castle = find_listed_move(e, c.castle);
      ASSERT_NE(castle, nullptr) << c.what;
      const BoardSnapshot before = BoardSnapshot::take(e);
      const std::uint64_t key_before = e.ply_states[0].key;
      make_move(e, castle);
      EXPECT_EQ(write_fen(e), c.after) << c.what;
      EXPECT_EQ(e.ply_states[e.ply].key, compute_key(e)) << c.what;
      EXPECT_EQ(castling_rights(e.board) & 3, 0) << c.what;  // White's rights are gone
      EXPECT_EQ(e.ply_states[e.ply].last_irreversible, 1) << c.what;
      unmake_move(e, castle);
      EXPECT_TRUE(BoardSnapshot::take(e) == before) << c.what;
      EXPECT_EQ(compute_key(e), key_before) << c.what;
    }
  }
}

struct RefusalCase {
  const char* what;
  const char* fen;
  const char* refused;  // the castle that must not be listed as legal
};

TEST(Chess960Castling, RefusalsByTheRulesOfChess) {
  const RefusalCase cases[] = {
      {"a piece on the king's path", "4k3/8/8/8/8/8/8/1KN2R2 w K - 0 1", "b1f1"},
      {"a piece on the rook's path", "4k3/8/8/8/8/8/8/RN1K4 w Q - 0 1", "d1a1"},
      {"a piece on the king's target", "4k3/8/8/8/8/8/8/R1NK4 w Q - 0 1", "d1a1"},
      {"a piece on the rook's target", "4k3/8/8/8/8/8/8/3K1NRN w K - 0 1", "d1g1"},
      {"a second rook in the way", "4k3/8/8/8/8/8/8/4K1RR w H - 0 1", "e1h1"},
      {"a square the king crosses attacked", "4k3/8/8/8/8/3r4/8/1K5R w K - 0 1", "b1h1"},
      {"the king's target attacked", "4k3/8/8/8/8/6r1/8/1K5R w K - 0 1", "b1h1"},
      {"the king in check", "4k3/8/8/8/8/1r6/8/1K5R w K - 0 1", "b1h1"},
      {"the king in check along the rank", "4k3/8/8/8/8/8/8/RK3r2 w Q - 0 1", "b1a1"},
      // The rook shields the king's squares before the castle only: after it
      // the queen on a1 gives check along the rank.
      {"the rook shielded the king's target", "4k3/8/8/8/8/8/8/qR1K4 w Q - 0 1", "d1b1"},
      {"a check the castling rook blocked", "4k3/8/8/8/8/8/8/1KR4q w K - 0 1", "b1c1"},
  };
  TestEngine t;
  Engine& e = t.engine;
  for (const RefusalCase& c : cases) {
    set_chess960_position(e, true, c.fen);
    EXPECT_FALSE(contains(legal_texts(e), c.refused)) << c.what;
  }
}

TEST(Chess960Castling, OnlyTheRookWithTheRightCastles) {
  TestEngine t;
  Engine& e = t.engine;
  // Two rooks on the queenside, the right on the inner one (c1): the outer
  // rook does not castle, the inner one does.
  set_chess960_position(e, false, "4k3/8/8/8/8/8/8/R1R1K3 w C - 0 1");
  EXPECT_EQ(legal_castles(e), std::vector<std::string>{"e1c1"});
  // The rook on the king's other side has no right: only the h1 rook castles.
  set_chess960_position(e, false, "4k3/8/8/8/8/8/8/R2K3R w K - 0 1");
  EXPECT_EQ(legal_castles(e), std::vector<std::string>{"d1h1"});
  // A rook that moved and came back has lost the right; the other keeps it.
  set_chess960_position(e, false, "4k3/8/8/8/8/8/8/R2K3R w KQ - 0 1");
  for (const char* word : {"h1h2", "e8e7", "h2h1", "e7e8"}) ASSERT_NE(play_move_word(e, word), nullptr) << word;
  EXPECT_EQ(legal_castles(e), std::vector<std::string>{"d1a1"});
  // A king that moved loses both.
  set_chess960_position(e, false, "4k3/8/8/8/8/8/8/R2K3R w KQ - 0 1");
  for (const char* word : {"d1d2", "e8e7", "d2d1", "e7e8"}) ASSERT_NE(play_move_word(e, word), nullptr) << word;
  EXPECT_TRUE(legal_castles(e).empty());
}

// The rook's own path need not be safe: only the king's squares count.
TEST(Chess960Castling, TheRookMayCrossAnAttackedSquare) {
  TestEngine t;
  Engine& e = t.engine;
  // b1 attacked by the bishop on e4; the king goes e1-d1-c1, the rook a1-b1-c1-d1.
  set_chess960_position(e, true, "4k3/8/8/8/4b3/8/8/R3K3 w Q - 0 1");
  EXPECT_TRUE(contains(legal_castles(e), "e1a1"));
  // With Chess960 off, the engine keeps its own rule for the standard corners.
  set_chess960_position(e, false, "4k3/8/8/8/4b3/8/8/R3K3 w Q - 0 1");
  EXPECT_TRUE(legal_castles(e).empty());
}

struct WordCase {
  bool chess960;
  const char* fen;
  const char* word;
  const char* move;  // the text of the move read, or "" for none
};

// Castles are read as the king taking its own rook, and as the king going
// to its target where that names no move of its own; with Chess960 off and
// the standard corners, both read as the e1g1 of old.
TEST(Chess960MoveText, CastlesReadAndWritten) {
  const char* standard = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const char* any_file = "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w KQkq - 0 1";
  const char* f_file_king = "4k3/8/8/8/8/8/8/5K1R w K - 0 1";
  const WordCase cases[] = {
      {false, standard, "e1g1", "e1g1"},
      {false, standard, "e1h1", "e1g1"},
      {false, standard, "e1a1", "e1c1"},
      {false, standard, "e1c1", "e1c1"},
      {true, standard, "e1h1", "e1h1"},
      {true, standard, "e1g1", "e1h1"},
      {true, standard, "e1a1", "e1a1"},
      {true, standard, "e1c1", "e1a1"},
      {true, standard, "E1H1", ""},
      {false, any_file, "e1g1", "e1g1"},  // the king takes its own rook
      {false, any_file, "e1b1", "e1b1"},
      {false, any_file, "e1c1", "e1b1"},  // the king to its target
      {true, any_file, "e1g1", "e1g1"},
      {true, any_file, "e1c1", "e1b1"},
      {true, any_file, "e1d1", "e1d1"},  // an ordinary king step
      {true, any_file, "e1h1", ""},
      {true, f_file_king, "f1h1", "f1h1"},
      {true, f_file_king, "f1g1", "f1g1"},  // the king's step, no castle
      {true, "4k3/8/8/8/8/8/8/5KR1 w K - 0 1", "f1g1", "f1g1"},
      {true, "4k3/8/8/8/8/6r1/8/R3K3 w Q - 0 1", "e1c1", "e1a1"},
      {true, "4k3/8/8/8/8/3r4/8/R3K3 w Q - 0 1", "e1c1", ""},  // d1 attacked
      {true, "4k3/8/8/8/8/3r4/8/R3K3 w Q - 0 1", "e1a1", ""},
  };
  TestEngine t;
  Engine& e = t.engine;
  for (const WordCase& c : cases) {
    set_chess960_position(e, c.chess960, c.fen);
    const Move* m = legal_move_of_word(e, c.word);
    EXPECT_EQ(m ? move_text(m) : std::string(), c.move) << c.fen << " " << c.word << " " << c.chess960;
    if (m && std::string(c.word) == "f1g1") {
      EXPECT_EQ(m->castling == nullptr, c.fen == std::string(f_file_king));
    }
  }
}

TEST(Chess960MoveText, TheSettingChangesTheCastlesOfTheSetUpPosition) {
  TestEngine t;
  Engine& e = t.engine;
  set_chess960_position(e, false, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_TRUE(contains(legal_castles(e), "e1g1"));
  e.chess960 = true;
  refresh_castling(e);
  EXPECT_EQ(legal_castles(e), (std::vector<std::string>{"e1h1", "e1a1"}));
  e.chess960 = false;
  refresh_castling(e);
  EXPECT_EQ(legal_castles(e), (std::vector<std::string>{"e1g1", "e1c1"}));
}

TEST(Chess960MoveText, SanNamesTheCastlesBySide) {
  TestEngine t;
  Engine& e = t.engine;
  set_chess960_position(e, true, "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w KQkq - 0 1");
  prepare_root(e);
  generate_moves(e);
  const Move* kingside = find_listed_move(e, "e1g1");
  const Move* queenside = find_listed_move(e, "e1b1");
  ASSERT_TRUE(kingside && queenside);
  EXPECT_EQ(san_text(e, kingside), "O-O");
  EXPECT_EQ(san_text(e, queenside), "O-O-O");
}

struct FenCase {
  const char* fen;
  const char* written;  // write_fen_fields
};

// Both notations read; the writer keeps KQkq for the standard corners and
// for an outermost rook, and names the rook's file otherwise. Reading what
// it wrote gives the same rights, cells and text.
TEST(Chess960Fen, BothNotationsRoundTrip) {
  const FenCase cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
       "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq -"},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9",
       "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq -"},
      {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9",
       "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w KQkq -"},
      {"qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9",
       "qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w kq -"},
      {"4k3/8/8/8/8/8/8/R1R1K3 w C - 0 1", "4k3/8/8/8/8/8/8/R1R1K3 w C -"},  // the inner rook
      {"4k3/8/8/8/8/8/8/R1R1K3 w Q - 0 1", "4k3/8/8/8/8/8/8/R1R1K3 w Q -"},  // the outer one
      {"r1r1k3/8/8/8/8/8/8/4K3 b c - 0 1", "r1r1k3/8/8/8/8/8/8/4K3 b c -"},
      // With the king on e1 and a rook off the corner, G names the rook in
      // both modes (K would name the corner with the option off).
      {"4k3/8/8/8/8/8/8/4K1RN w G - 0 1", "4k3/8/8/8/8/8/8/4K1RN w G -"},
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkq -"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"},
  };
  TestEngine t;
  Engine& e = t.engine;
  for (const bool chess960 : {false, true})
    for (const FenCase& c : cases) {
      set_chess960_position(e, chess960, c.fen);
      const std::string written = write_fen_fields(e);
      EXPECT_EQ(written, c.written) << c.fen;
      const std::vector<std::string> castles = legal_castles(e);
      CastlingCells cells[4];
      std::copy(std::begin(e.board.castling_cells), std::end(e.board.castling_cells), cells);
      const int rights = castling_rights(e.board);
      set_chess960_position(e, chess960, written + " 0 1");
      EXPECT_EQ(write_fen_fields(e), written) << c.fen;
      EXPECT_EQ(castling_rights(e.board), rights) << c.fen;
      for (int right = 0; right < 4; ++right)
        if (rights & (1 << right)) {
          EXPECT_EQ(e.board.castling_cells[right].king_cell, cells[right].king_cell) << c.fen;
          EXPECT_EQ(e.board.castling_cells[right].rook_cell, cells[right].rook_cell) << c.fen;
        }
      EXPECT_EQ(legal_castles(e), castles) << c.fen;
    }
}

// With the option on, K and Q always name the outermost rook on their side,
// also when the king stands on e1 and another piece in the corner; off, the
// corner keeps the right as it always did.
TEST(Chess960Fen, SideLettersNameTheOutermostRookWithTheOptionOn) {
  struct Case {
    const char* fen;
    std::vector<std::string> off, on;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K1RN w K - 0 1", {}, {"e1g1"}},
      {"4k3/8/8/8/8/8/8/BR2K3 w Q - 0 1", {}, {"e1b1"}},
      {"rbq1krbn/8/8/8/8/8/8/RBQNK2N w KQkq - 0 1", {}, {}},  // no rook kingside: refused
  };
  TestEngine t;
  Engine& e = t.engine;
  for (const Case& c : cases) {
    set_chess960_position(e, false, c.fen);
    EXPECT_EQ(legal_castles(e), c.off) << c.fen;
    set_chess960_position(e, true, c.fen);
    EXPECT_EQ(legal_castles(e), c.on) << c.fen;
  }
  // Off, K names the corner, whatever stands there, and is written back as
  // K; on, it names the rook, written by its file, which both modes read
  // alike.
  set_chess960_position(e, false, "4k3/8/8/8/8/8/8/4K1RN w K - 0 1");
  EXPECT_EQ(write_fen_fields(e), "4k3/8/8/8/8/8/8/4K1RN w K -");
  set_chess960_position(e, true, "4k3/8/8/8/8/8/8/4K1RN w K - 0 1");
  EXPECT_EQ(write_fen_fields(e), "4k3/8/8/8/8/8/8/4K1RN w G -");
}

// Castling letters the pieces cannot have get the reader's message, and the
// other letters still count.
TEST(Chess960Fen, LettersThePiecesCannotHaveAreReported) {
  const std::string message = "error: enabling castling rights on this position !\n";
  struct Case {
    const char* fen;
    std::string messages;
    const char* written;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/1KR5 w B - 0 1", message, "4k3/8/8/8/8/8/8/1KR5 w "},    // no rook on b1
      {"4k3/8/8/8/8/8/8/1KN5 w C - 0 1", message, "4k3/8/8/8/8/8/8/1KN5 w "},    // a knight on c1
      {"4k3/8/8/8/8/8/8/1K5R w Q - 0 1", message, "4k3/8/8/8/8/8/8/1K5R w "},    // no rook queenside
      {"4k3/8/8/8/8/8/K7/7R w H - 0 1", message, "4k3/8/8/8/8/8/K7/7R w "},      // no king on the rank
      {"4k3/8/8/8/8/8/8/1K5R w HK - 0 1", "", "4k3/8/8/8/8/8/8/1K5R w K"},       // one right, named twice
      {"4k3/8/8/8/8/8/8/1K5R w hK - 0 1", message, "4k3/8/8/8/8/8/8/1K5R w K"},  // a black letter
  };
  TestEngine t;
  Engine& e = t.engine;
  for (const auto& c : cases) {
    std::ostringstream report;
    e.chess960 = false;
    read_fen(e, c.fen, report);
    EXPECT_EQ(report.str(), c.messages) << c.fen;
    EXPECT_EQ(write_fen(e), c.written) << c.fen;
  }
}

// The search plays Chess960 positions with legal castles only, and writes
// a castle as the king taking its rook.
TEST(Chess960Search, BestMovesAreLegal) {
  const char* fens[] = {
      "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
      "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w KQkq - 0 1",
      "rk4r1/ppp2ppp/8/8/8/8/PPP2PPP/RK4R1 w KQkq - 0 1",
  };
  TestEngine t;
  Engine& e = t.engine;
  for (const char* fen : fens) {
    set_chess960_position(e, true, fen);
    const std::vector<std::string> legal = legal_texts(e);
    iterative_deepening(e, false, 5, 0);
    const RootMove* best = best_root_move(e);
    ASSERT_TRUE(best && best->move) << fen;
    EXPECT_TRUE(contains(legal, move_text(best->move))) << fen << " " << move_text(best->move);
  }
}

}  // namespace
