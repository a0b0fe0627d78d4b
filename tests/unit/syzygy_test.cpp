// The endgame tables: the root's choice among the moves the tables rank, and
// games the search plays with the tables loaded: a won king and rook against
// king converted to mate within the fifty-move rule (also with most of the
// clock already gone), a drawn rook ending held against the tables' best
// play, and a capture into a table win scored as one (never as a mate).
#include "tables/syzygy.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "search/iterate.h"
#include "search/search.h"
#include "shell/uci.h"
#include "support/test_board.h"

namespace {

// Moves of a test's own: the choice only tells them apart by address.
const Move MOVES[4] = {};
const Move* const A = &MOVES[0];
const Move* const B = &MOVES[1];
const Move* const C = &MOVES[2];
const Move* const D = &MOVES[3];

}  // namespace

TEST(TableRootChoice, KeepsTheBestOutcomeAndTheRightDistance) {
  using O = TableOutcome;
  struct Case {
    const char* what;
    std::vector<TableRootMove> ranked;
    std::vector<const Move*> allowed;
    bool fifty_move_rule;
    std::vector<const Move*> kept;
    std::int32_t score;
  } cases[] = {
      {"a win takes the quickest way to zero",
       {{A, O::WIN, 7}, {B, O::WIN, 3}, {C, O::DRAW, 0}, {D, O::WIN, 3}},
       {},
       true,
       {B, D},
       TABLE_WIN - 3},
      {"a loss holds out longest",
       {{A, O::LOSS, 4}, {B, O::LOSS, 12}, {C, O::LOSS, 6}},
       {},
       true,
       {B},
       -TABLE_WIN + 12},
      {"every drawing move stays; losing ones go",
       {{A, O::DRAW, 0}, {B, O::LOSS, 30}, {C, O::DRAW, 0}},
       {},
       true,
       {A, C},
       0},
      {"under the rule a cursed win is a draw that beats a plain draw",
       {{A, O::DRAW, 0}, {B, O::CURSED_WIN, 120}, {C, O::CURSED_WIN, 110}},
       {},
       true,
       {C},
       0},
      {"without the rule a cursed win is a win, a sound win still first",
       {{A, O::CURSED_WIN, 105}, {B, O::WIN, 40}, {C, O::DRAW, 0}},
       {},
       false,
       {B},
       TABLE_WIN - 40},
      {"without the rule only cursed wins: a win all the same",
       {{A, O::CURSED_WIN, 105}, {B, O::DRAW, 0}},
       {},
       false,
       {A},
       TABLE_WIN - MAX_PLY},
      {"under the rule a blessed loss is better than a loss",
       {{A, O::LOSS, 50}, {B, O::BLESSED_LOSS, 101}},
       {},
       true,
       {B},
       0},
      {"without the rule a blessed loss is a loss",
       {{A, O::LOSS, 50}, {B, O::BLESSED_LOSS, 101}},
       {},
       false,
       {B},
       -TABLE_WIN + MAX_PLY},
      {"searchmoves first: the best of the moves allowed",
       {{A, O::WIN, 3}, {B, O::DRAW, 0}, {C, O::DRAW, 0}},
       {B, C},
       true,
       {B, C},
       0},
  };
  for (const Case& c : cases) {
    const RootChoice choice = choose_root_moves(c.ranked, c.allowed, c.fifty_move_rule);
    EXPECT_EQ(choice.moves, c.kept) << c.what;
    EXPECT_EQ(choice.score, c.score) << c.what;
  }
}

#ifdef HALVORE_SYZYGY

TEST(TableOptions, LinesSetTheSettingsWithinTheirRanges) {
  struct Case {
    const char* line;
    std::int32_t depth;
    bool fifty;
    std::int32_t limit;
  } cases[] = {
      {"setoption name SyzygyProbeDepth value 8", 8, true, 7},
      {"setoption name syzygyprobedepth value 0", 1, true, 7},
      {"setoption name SYZYGYPROBEDEPTH value 1000", 100, true, 7},
      {"setoption name SyzygyProbeDepth value deep", 1, true, 7},
      {"setoption name Syzygy50MoveRule value false", 1, false, 7},
      {"setoption name syzygy50moverule value FALSE", 1, false, 7},
      {"setoption name Syzygy50MoveRule value no", 1, true, 7},
      {"setoption name SyzygyProbeLimit value 5", 1, true, 5},
      {"setoption name syzygyprobelimit value 0", 1, true, 0},
      {"setoption name SyzygyProbeLimit value 12", 1, true, 7},
      {"setoption name SyzygyProbeLimit value -3", 1, true, 0},
      {"setoption name SyzygyProbeLimit", 1, true, 7},
  };
  for (const Case& c : cases) {
    table_settings() = TableSettings{};
    EXPECT_EQ(output_of([&] { uci_command(c.line, false); }), "") << c.line;
    EXPECT_EQ(table_settings().probe_depth, c.depth) << c.line;
    EXPECT_EQ(table_settings().fifty_move_rule, c.fifty) << c.line;
    EXPECT_EQ(table_settings().probe_limit, c.limit) << c.line;
  }
  table_settings() = TableSettings{};
}

namespace {

// The test tables, loaded for a test's lifetime; afterwards none again and
// the settings back at their defaults, so that no other test finds them.
struct TestTables {
  TestTables() {
    std::ostringstream messages;
    load_tables(HALVORE_TEST_DATA "/syzygy", messages);
    EXPECT_EQ(largest_table(), 4) << messages.str();
  }
  ~TestTables() {
    std::ostringstream messages;
    load_tables("", messages);
    table_settings() = TableSettings{};
  }
};

// The tables' verdict on the board position for the side to move, and the
// moves that keep it (the tables' best play).
RootChoice table_verdict(Engine& engine) {
  std::vector<TableRootMove> ranked;
  EXPECT_TRUE(probe_root_moves(engine, ranked)) << write_fen(engine);
  return choose_root_moves(ranked, {}, true);
}

void play(Engine& engine, const Move* m) {
  play_coordinate_move(engine, m->from->file, m->from->rank, m->to->file, m->to->rank);
}

bool is_mated(Engine& engine) { return legal_root_moves(engine).empty() && in_check(engine); }

}  // namespace

TEST(Tables, AWonRookEndingIsMatedWithinTheFiftyMoveRule) {
  TestTables tables;
  TestEngine own;
  Engine& engine = own.engine;
  // The same win with a fresh clock and with 70 of its 100 half-moves gone:
  // a shallow search alone would wander; the distance to zero mates in time.
  for (const char* fen :
       {"8/8/8/4k3/8/8/8/KR6 w - - 0 1", "8/8/8/4k3/8/8/8/KR6 w - - 70 1", "8/8/3k4/8/8/8/6K1/R7 w - - 40 1"}) {
    set_position(engine, fen);
    int plies = 0;
    while (plies < 200 && !legal_root_moves(engine).empty()) {
      if (engine.board.side_to_move == WHITE) {
        think_and_play(engine, false, 3, 0);
      } else {
        // The defence the tables rank best: the longest way to the mate, or
        // the rook when it hangs.
        play(engine, table_verdict(engine).moves.front());
      }
      ++plies;
      ASSERT_LT(engine.board.halfmove_clock, FIFTY_MOVE_PLIES) << fen << " after " << plies << " plies";
    }
    EXPECT_TRUE(is_mated(engine)) << fen << ": " << write_fen(engine);
    EXPECT_EQ(engine.board.side_to_move, BLACK) << fen;
  }
}

TEST(Tables, ADrawnRookEndingIsHeld) {
  TestTables tables;
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    std::uint32_t depth;
  } cases[] = {
      // Black to move with the king on the back rank: several moves lose
      // (the rook leaves the back rank, the king walks into a mating net).
      {"4k3/8/4K3/8/8/8/R7/7r b - - 0 1", 3},
      // A search of depth 2 alone chose e5e7 here, which loses the rook.
      {"5K2/8/5k2/4r3/8/8/2R5/8 b - - 0 1", 2},
  };
  for (const Case& c : cases) {
    set_position(engine, c.fen);
    std::vector<TableRootMove> ranked;
    ASSERT_TRUE(probe_root_moves(engine, ranked));
    int losing = 0;
    for (const TableRootMove& m : ranked) losing += m.outcome == TableOutcome::LOSS;
    ASSERT_GT(losing, 0) << c.fen;
    for (int plies = 0; plies < 40 && !legal_root_moves(engine).empty(); ++plies) {
      if (engine.board.side_to_move == BLACK) {
        think_and_play(engine, false, c.depth, 0);
        // White to move can win nothing after Black's move.
        EXPECT_LE(table_verdict(engine).score, 0) << c.fen << ": " << write_fen(engine);
      } else {
        play(engine, table_verdict(engine).moves.front());
      }
    }
  }
}

TEST(Tables, ACaptureIntoATableWinScoresAsATableWinNotAMate) {
  TestTables tables;
  TestEngine own;
  Engine& engine = own.engine;
  // Five pieces: the root is no table position, but taking the rook reaches
  // two rooks against the king, which the tables know as won.
  set_position(engine, "1r5k/8/8/8/8/8/8/KRR5 w - - 0 1");
  CaptureOutput out;
  const std::int32_t score = think_and_play(engine, true, 2, 0);
  EXPECT_EQ(score, TABLE_WIN - 1) << out.text();
  EXPECT_FALSE(is_mate_score(score));
  EXPECT_NE(out.text().find("info score cp 19999 depth 2 pv b1b8"), std::string::npos) << out.text();
  EXPECT_EQ(out.text().find("mate"), std::string::npos) << out.text();
  EXPECT_NE(out.text().find("bestmove b1b8"), std::string::npos) << out.text();
  // Below the probing depth the table stays unread and the search scores
  // the capture by its evaluation.
  table_settings().probe_depth = 5;
  set_position(engine, "1r5k/8/8/8/8/8/8/KRR5 w - - 0 1");
  EXPECT_LT(iterative_deepening(engine, false, 2, 0), TABLE_WIN_THRESHOLD);
  EXPECT_EQ(engine.search.tbhits, 0);
}

TEST(Tables, AWeakenedEngineStillMatesWithinTheFiftyMoveRule) {
  TestTables tables;
  TestEngine own;
  Engine& engine = own.engine;
  // A weakened engine weighs its second choice; where the tables decided the
  // root, that choice must not give up the quickest way to the mate.
  set_position(engine, "8/8/8/4k3/8/8/8/KR6 w - - 60 1");
  for (int plies = 0; plies < 100 && !legal_root_moves(engine).empty(); ++plies) {
    if (engine.board.side_to_move == WHITE) {
      SearchPlan plan;
      plan.depth = 2;
      plan.second_best_margin = 1000000;
      think_and_play(engine, false, plan);
    } else {
      play(engine, table_verdict(engine).moves.front());
    }
    ASSERT_LT(engine.board.halfmove_clock, FIFTY_MOVE_PLIES) << write_fen(engine);
  }
  EXPECT_TRUE(is_mated(engine)) << write_fen(engine);
}

#endif
