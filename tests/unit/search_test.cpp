// Unit tests of the search: time budgets, move ordering, killer and history
// tables, mate and stalemate scores, repetitions and the ply bound.
#include <gtest/gtest.h>

#include <string>

#include "board/engine.h"
#include "board/fen.h"
#include "moves/generate.h"
#include "moves/make_move.h"
#include "moves/ordering.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/time_control.h"
#include "shell/uci.h"
#include "support/test_board.h"

namespace {

// Prepares the root ply of the board position and generates its moves.
void generate_root(Engine& engine) {
  prepare_root(engine);
  generate_moves(engine);
}

std::int32_t score_of(Engine& engine, const std::string& text) {
  for (const MoveEntry& entry : engine.move_lists[engine.ply])
    if (move_text(entry.move) == text) return entry.score;
  ADD_FAILURE() << "no move " << text;
  return 0;
}

}  // namespace

TEST(TimeBudget, GoLinesGiveDepthBudgetCapAndNodeLimit) {
  struct Case {
    const char* line;
    std::int32_t side;
    std::uint32_t depth;
    std::uint32_t budget;
    std::uint32_t cap;    // the most the side can afford; 0: no clock
    std::uint32_t nodes;  // 0: no node limit
  } cases[] = {
      {"go depth 3", WHITE, 3, 0, 0, 0},
      {"go", WHITE, 100, 0, 0, 0},
      {"go wtime 60000 btime 60000", WHITE, 100, 1500, 59950, 0},
      {"go wtime 60000 winc 1000 movestogo 20", WHITE, 100, 4000, 59950, 0},
      {"go movetime 500 wtime 100000 winc 2000", WHITE, 100, 500, 99950, 0},
      {"go infinite depth 4", WHITE, 100, 0, 0, 0},
      {"go depth 4 infinite", WHITE, 100, 0, 0, 0},
      {"go wtime 10000 btime 20000", BLACK, 100, 500, 19950, 0},
      {"go wtime 10000 btime 20000 binc 100", BLACK, 100, 600, 19950, 0},
      {"go wtime 10000 btime 20000 movetime 3000", BLACK, 100, 3000, 19950, 0},
      {"go depth 5 depth 7", WHITE, 7, 0, 0, 0},
      // The budget keeps a margin of the clock in hand and is at least 1 ms;
      // the margin also bounds a movetime and the first iteration (the cap).
      {"go wtime 100 winc 1000", WHITE, 100, 50, 50, 0},
      {"go wtime 100 btime 100 winc 100 binc 100", BLACK, 100, 50, 50, 0},
      {"go wtime 0", WHITE, 100, 1, 1, 0},
      {"go wtime 30", WHITE, 100, 1, 15, 0},
      {"go wtime -500 btime -500", BLACK, 100, 1, 1, 0},
      {"go movetime 5000 wtime 1000", WHITE, 100, 950, 950, 0},
      {"go movetime 300", WHITE, 100, 300, 300, 0},
      // Without the side's own clock word there is no time limit.
      {"go wtime 60000", BLACK, 100, 0, 0, 0},
      {"go winc 1000", WHITE, 100, 0, 0, 0},
      {"go movetime -20 depth 2", WHITE, 2, 0, 0, 0},
      // Depths below 1, or a missing value, become 1.
      {"go depth 0", WHITE, 1, 0, 0, 0},
      {"go depth -4", WHITE, 1, 0, 0, 0},
      {"go depth", WHITE, 1, 0, 0, 0},
      {"go depth abc", WHITE, 1, 0, 0, 0},
      // Node limits (at least 1) combine with the rest; infinite overrides them.
      {"go nodes 20000", WHITE, 100, 0, 0, 20000},
      {"go nodes 0", WHITE, 100, 0, 0, 1},
      {"go nodes 5000 depth 4 wtime 60000", WHITE, 4, 1500, 59950, 5000},
      {"go infinite nodes 5000", WHITE, 100, 0, 0, 0},
      // A mate in N searches at most 2N plies deep.
      {"go mate 3", WHITE, 6, 0, 0, 0},
      {"go mate 3 depth 4", WHITE, 4, 0, 0, 0},
      {"go mate 0", WHITE, 2, 0, 0, 0},
      {"go mate 2147483647", WHITE, 100, 0, 0, 0},
      {"go mate 2 movetime 100", WHITE, 4, 100, 100, 0},
      // Any white space separates the words.
      {"go\tdepth 3 ", WHITE, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const SearchPlan plan = time_budget(parse_go(c.line), c.side);
    EXPECT_EQ(plan.depth, c.depth) << c.line;
    EXPECT_EQ(plan.budget_ms, c.budget) << c.line;
    EXPECT_EQ(plan.cap_ms, c.cap) << c.line;
    EXPECT_EQ(plan.node_limit, c.nodes) << c.line;
    EXPECT_EQ(plan.infinite, std::string(c.line).find("infinite") != std::string::npos) << c.line;
  }
}

TEST(ParseGo, SearchmovesTakesTheWordsUpToTheNextKeyword) {
  struct Case {
    const char* line;
    std::vector<std::string> moves;
    std::uint32_t depth;
  } cases[] = {
      {"go searchmoves e2e4 d2d4", {"e2e4", "d2d4"}, 100},
      {"go depth 3 searchmoves e2e4 zz d2d4", {"e2e4", "zz", "d2d4"}, 3},
      {"go searchmoves e2e4 depth 5 d2d4", {"e2e4"}, 5},
      {"go searchmoves", {}, 100},
      {"go infinite searchmoves a2a3", {"a2a3"}, 100},
      {"go depth 2", {}, 2},
  };
  for (const Case& c : cases) {
    const SearchLimits limits = parse_go(c.line);
    EXPECT_EQ(limits.searchmoves, c.moves) << c.line;
    EXPECT_EQ(limits.depth, c.depth) << c.line;
  }
}

TEST(Ordering, CapturesKillersHistoryAndPreviousLine) {
  TestEngine own;
  Engine& engine = own.engine;
  // White pawn e5 can take the queen on d6; White queen d1 can take the pawn d7.
  set_position(engine, "4k3/3p4/3q4/4P3/8/8/8/3QK3 w - - 0 1");
  generate_root(engine);
  clear_killers(engine);
  clear_history(engine);
  pv_clear(engine);
  const Move* quiet_king = find_listed_move(engine, "e1f2");
  const Move* killer2 = find_listed_move(engine, "e1e2");
  const Move* other = find_listed_move(engine, "d1a4");
  ASSERT_TRUE(quiet_king && killer2 && other);
  killer_update(engine, killer2, 0);
  killer_update(engine, quiet_king, 0);
  engine.history.counters[other->from->index][other->to->index] = 77;
  bool follow_pv = false;
  order_moves(engine, follow_pv, nullptr);
  EXPECT_EQ(score_of(engine, "e5d6"), 40000800);
  EXPECT_EQ(score_of(engine, "d1d6"), 40000000);
  EXPECT_EQ(score_of(engine, "e1f2"), 20000001);
  EXPECT_EQ(score_of(engine, "e1e2"), 20000000);
  EXPECT_EQ(score_of(engine, "d1a4"), 77);
  EXPECT_EQ(score_of(engine, "d1b3"), 0);
  const MoveList& list = engine.move_lists[0];
  EXPECT_EQ(list[0].score, 40000800);
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1].score, list[i].score);

  // The previous line's move and the hash move come first.
  generate_root(engine);
  engine.pv.previous_pv[0] = other;
  follow_pv = true;
  order_moves(engine, follow_pv, killer2);
  EXPECT_TRUE(follow_pv);
  EXPECT_EQ(engine.move_lists[0][0].move, other);
  EXPECT_EQ(engine.move_lists[0][0].score, 70000000);
  EXPECT_EQ(engine.move_lists[0][1].move, killer2);
  EXPECT_EQ(engine.move_lists[0][1].score, 60000000);

  // A previous-line move missing from the list ends following the line.
  set_position(engine, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  generate_root(engine);
  follow_pv = true;
  order_moves(engine, follow_pv, nullptr);
  EXPECT_FALSE(follow_pv);
}

TEST(Ordering, EqualScoresKeepGenerationOrder) {
  TestEngine own;
  Engine& engine = own.engine;
  set_position(engine, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  generate_root(engine);
  std::vector<const Move*> generated;
  for (const MoveEntry& e : engine.move_lists[0]) generated.push_back(e.move);
  clear_killers(engine);
  clear_history(engine);
  bool follow_pv = false;
  order_moves(engine, follow_pv, nullptr);
  for (std::size_t i = 0; i < generated.size(); ++i) EXPECT_EQ(engine.move_lists[0][i].move, generated[i]);
}

TEST(Ordering, CapturesByVictimOnly) {
  TestEngine own;
  Engine& engine = own.engine;
  // The pawn can take the rook, the queen can take the queen.
  set_position(engine, "4k3/8/8/2r1q3/3P4/8/8/4QK2 w - - 0 1");
  prepare_root(engine);
  generate_captures(engine);
  order_captures(engine);
  const MoveList& list = engine.move_lists[0];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].score, 900);
  EXPECT_EQ(list[1].score, 900);
  EXPECT_EQ(list[2].score, 500);
}

TEST(Killers, UpdatesSwapAndSkipRepeats) {
  TestEngine own;
  Engine& engine = own.engine;
  set_position(engine, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  generate_root(engine);
  const Move* a = find_listed_move(engine, "g1f3");
  const Move* b = find_listed_move(engine, "e2e4");
  clear_killers(engine);
  killer_update(engine, a, 3);
  killer_update(engine, b, 3);
  EXPECT_EQ(engine.killers.slots[0][3], b);
  EXPECT_EQ(engine.killers.slots[1][3], a);
  killer_update(engine, b, 3);
  EXPECT_EQ(engine.killers.slots[0][3], b);
  EXPECT_EQ(engine.killers.slots[1][3], a);
  killer_update(engine, a, 3);
  EXPECT_EQ(engine.killers.slots[0][3], a);
  EXPECT_EQ(engine.killers.slots[1][3], b);

  clear_killers(engine);
  killer_update(engine, a, 3);
  {
    CaptureOutput out;
    print_killers(engine);
    EXPECT_EQ(out.text(), "killer heuristic\ndepth 3 :1.    g1f3 2.       none \n");
  }
  clear_killers(engine);
  CaptureOutput out;
  print_killers(engine);
  EXPECT_EQ(out.text(), "killer heuristic\n");
}

TEST(History, CountsDepthAndHalvesAtTheLimit) {
  TestEngine own;
  Engine& engine = own.engine;
  set_position(engine, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  generate_root(engine);
  const Move* a = find_listed_move(engine, "g1f3");
  const Move* b = find_listed_move(engine, "e2e4");
  clear_history(engine);
  {
    CaptureOutput out;
    print_history(engine);
    EXPECT_EQ(out.text(), "history heuristic:\n");
  }
  history_update(engine, a, 5);
  history_update(engine, b, 3);
  {
    CaptureOutput out;
    print_history(engine);
    EXPECT_EQ(out.text(),
              "history heuristic:\n best move in history heuristic array g1f3\n"
              " poorest move in history heuristic array e2e4\n");
  }
  engine.history.counters[b->from->index][b->to->index] = 7;
  engine.history.counters[a->from->index][a->to->index] = 9999890;
  CaptureOutput out;
  history_update(engine, a, 10);
  EXPECT_EQ(out.text(), "history table overflow\n");
  EXPECT_EQ(engine.history.counters[a->from->index][a->to->index], 4999950u);
  EXPECT_EQ(engine.history.counters[b->from->index][b->to->index], 3u);
}

TEST(Search, MateInOneIsFoundAtDepthOne) {
  TestEngine own;
  Engine& engine = own.engine;
  set_position(engine, "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  CaptureOutput out;
  const std::int32_t score = think_and_play(engine, true, 5, 0);
  EXPECT_EQ(score, MATE_VALUE - 1);
  EXPECT_NE(out.text().find("info score mate 1 depth 1 pv a1a8 \n\n"), std::string::npos) << out.text();
  EXPECT_NE(out.text().find("bestmove a1a8\n"), std::string::npos);
  // The search stopped at the mate: no second iteration.
  EXPECT_EQ(out.text().find("depth 2"), std::string::npos);
}

TEST(Search, MatedAndStalematedRootsPlayNothing) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    std::int32_t score;
  } cases[] = {
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", -MATE_VALUE},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0},
  };
  for (const Case& c : cases) {
    set_position(engine, c.fen);
    const std::string before = write_fen(engine);
    CaptureOutput out;
    EXPECT_EQ(think_and_play(engine, true, 3, 0), c.score) << c.fen;
    EXPECT_EQ(write_fen(engine), before);
    EXPECT_EQ(out.text().find("info score"), std::string::npos);
    EXPECT_EQ(out.text().find("bestmove"), std::string::npos);
  }
}

TEST(Search, RepetitionScoresZero) {
  TestEngine own;
  Engine& engine = own.engine;
  // Knights out and back: the fourth move repeats the root position.
  set_position(engine, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  iterative_deepening(engine, false, 1, 0);  // fresh search state and tables
  generate_root(engine);
  for (const char* text : {"g1f3", "g8f6", "f3g1"}) {
    const Move* m = find_listed_move(engine, text);
    ASSERT_TRUE(m) << text;
    make_move(engine, m);
    generate_moves(engine);
  }
  bool follow_pv = false;
  alpha_beta(engine, 1, false, -MATE_VALUE, MATE_VALUE, follow_pv, 0);
  EXPECT_EQ(score_of(engine, "f6g8"), 0);
  EXPECT_NE(score_of(engine, "f6h5"), 0);
}

// Searches one ply below the board position reached from `fen` by `path`
// (moves made as the search makes them), with `game` as the keys of the
// game's positions before the root, and returns the score of `move` there.
std::int32_t score_below_path(Engine& engine, const std::string& fen, const std::vector<const char*>& path,
                              const std::vector<std::uint64_t>& game, const std::string& move) {
  set_position(engine, fen);
  engine.game_keys = game;
  iterative_deepening(engine, false, 1, 0);  // fresh search state; sorts the game's keys, notes the root's rights
  clear_hash(engine);                        // what that search stored must not decide the node below
  generate_root(engine);
  for (const char* text : path) {
    const Move* m = find_listed_move(engine, text);
    if (!m) {
      ADD_FAILURE() << "no move " << text;
      return 0;
    }
    make_move(engine, m);
    generate_moves(engine);
  }
  bool follow_pv = false;
  alpha_beta(engine, 1, false, -MATE_VALUE, MATE_VALUE, follow_pv, 0);
  return score_of(engine, move);
}

// The key of the board position a FEN text sets.
std::uint64_t key_of(Engine& engine, const std::string& fen) {
  set_position(engine, fen);
  return compute_key(engine);
}

TEST(Search, PositionsOfTheGameBeforeTheRootAreRepetitions) {
  TestEngine own;
  Engine& engine = own.engine;
  // 1.e4 Nf6 2.Nf3 Ng8 3.Ng1: Black to move; the game has seen the position
  // after 1...Nf6 (White to move), so 3...Nf6 repeats it.
  const std::string root = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
  const std::uint64_t after_nf6 = key_of(engine, "rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(score_below_path(engine, root, {}, {after_nf6}, "g8f6"), 0);
  EXPECT_NE(score_below_path(engine, root, {}, {after_nf6}, "g8h6"), 0);
  EXPECT_NE(score_below_path(engine, root, {}, {}, "g8f6"), 0);
  // After a pawn move on the path the game's positions cannot come back.
  const std::uint64_t after_e5 = key_of(engine, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_NE(score_below_path(engine, root, {"e7e5"}, {after_e5}, "g1f3"), 0);

  // Kings walk away and back: the placement of a game position, but without
  // the castling rights it had, is no repetition.
  const std::vector<const char*> walk = {"e1d1", "e8d8", "d1d2", "d8e8"};
  for (const char* rights : {"Qq", "-"}) {
    const std::string placement = "r3k3/8/8/8/8/8/7P/R3K3 ";
    const std::uint64_t game_position = key_of(engine, placement + "b " + rights + " - 0 1");
    const std::int32_t score =
        score_below_path(engine, placement + "w " + rights + " - 0 1", walk, {game_position}, "d2e1");
    if (std::string(rights) == "-")
      EXPECT_EQ(score, 0);
    else
      EXPECT_NE(score, 0);
  }
}

TEST(Search, DeepLimitsStayInsideThePlyStack) {
  TestEngine own;
  Engine& engine = own.engine;
  // Bare kings: iterations are cheap, so a deep limit drives lines to the
  // end of the ply stack before the budget runs out.
  for (const char* fen : {"8/8/4k3/8/8/4K3/8/8 w - - 0 1", "8/8/8/3k4/8/8/2Q5/K7 w - - 0 1"}) {
    set_position(engine, fen);
    iterative_deepening(engine, false, 150, 300);
    EXPECT_FALSE(engine.pv.iteration_lines.empty()) << fen;
  }
}

TEST(Search, FirstIterationAlwaysFinishes) {
  TestEngine own;
  Engine& engine = own.engine;
  set_position(engine, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  const std::string before = write_fen(engine);
  CaptureOutput out;
  think_and_play(engine, true, 100, 1);
  EXPECT_NE(out.text().find("bestmove "), std::string::npos);
  EXPECT_NE(write_fen(engine), before);
}

TEST(TimeBudget, MoveOverheadIsKeptBackFromTheClock) {
  struct Case {
    const char* line;
    std::uint32_t overhead;
    std::uint32_t budget;
    std::uint32_t cap;
  } cases[] = {
      {"go wtime 1000 movestogo 1", DEFAULT_MOVE_OVERHEAD_MS, 950, 950},
      {"go wtime 1000 movestogo 1", 300, 700, 700},
      {"go wtime 1000 movestogo 1", 0, 1000, 1000},
      // Never more than half the clock, and never below 1 ms.
      {"go wtime 1000 movestogo 1", MAX_MOVE_OVERHEAD_MS, 500, 500},
      {"go wtime 1 movestogo 1", 300, 1, 1},
      // A long clock: the share is well inside the cap.
      {"go wtime 60000", 1000, 1500, 59000},
      {"go movetime 800 wtime 1000", 400, 600, 600},
  };
  for (const Case& c : cases) {
    SearchLimits limits = parse_go(c.line);
    limits.move_overhead = c.overhead;
    const SearchPlan plan = time_budget(limits, WHITE);
    EXPECT_EQ(plan.budget_ms, c.budget) << c.line << " overhead " << c.overhead;
    EXPECT_EQ(plan.cap_ms, c.cap) << c.line << " overhead " << c.overhead;
  }
}

namespace {

// The engine whose node counter drives the node clock.
const Engine* clocked_engine = nullptr;

// A search clock that the node counter drives: one millisecond per 1,000
// nodes, so that a search's time is the same on every machine.
std::int64_t node_clock() { return clocked_engine->search.nodes / 1000; }

// Sets the node clock of `engine` while it lives.
struct NodeClock {
  explicit NodeClock(const Engine& engine) {
    clocked_engine = &engine;
    set_search_clock(node_clock);
  }
  ~NodeClock() {
    set_search_clock(nullptr);
    clocked_engine = nullptr;
  }
};

}  // namespace

TEST(Search, ASearchOnTheClockStopsAtItsBudget) {
  TestEngine own;
  Engine& engine = own.engine;
  // "go wtime 4000" with 40 moves to go: 100 ms. On the node clock the
  // search must stop within a few polls of 100,000 nodes, whatever delays
  // the stop (the budget, the poll, the first iteration's hold-back).
  for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}) {
    set_position(engine, fen);
    const SearchPlan plan = time_budget(parse_go("go wtime 4000 btime 4000"), WHITE);
    ASSERT_EQ(plan.budget_ms, 100u);
    NodeClock clock(engine);
    iterative_deepening(engine, false, plan);
    EXPECT_GE(engine.search.nodes, 100000) << fen;
    EXPECT_LT(engine.search.nodes, 100000 + 8 * POLL_INTERVAL) << fen;
    EXPECT_FALSE(engine.pv.iteration_lines.empty()) << fen;
  }
}

// A set's time settings turn the clock's share into a soft limit (no new
// iteration past it) and a hard one (the deadline); a "movetime", a set
// without them and a tiny clock keep the share as the deadline.
TEST(TimeSettings, SoftAndHardLimitsFollowTheShare) {
  struct Case {
    const char* line;
    std::int32_t soft, hard, unstable;
    std::int64_t soft_ms, unstable_ms, deadline_ms;
  } cases[] = {
      // 4000 ms over 40 moves: a share of 100 ms.
      {"go wtime 4000 btime 4000", 60, 300, 40, 60, 40, 300},
      {"go wtime 4000 btime 4000", 60, 0, 0, 60, 0, 100},
      // The hard limit is never below the share, nor past half the cap.
      {"go wtime 4000 btime 4000", 60, 50, 0, 60, 0, 100},
      {"go wtime 4000 btime 4000 winc 1000", 60, 300, 0, 660, 0, 1975},
      {"go wtime 4000 btime 4000", 0, 300, 40, 0, 0, 100},
      {"go movetime 500", 60, 300, 40, 0, 0, 500},
      {"go wtime 4000 movetime 500", 60, 300, 40, 0, 0, 500},
  };
  for (const Case& c : cases) {
    const SearchPlan plan = time_budget(parse_go(c.line), WHITE);
    SearchParams settings = DEFAULT_SEARCH_PARAMS;
    settings.time_soft = c.soft;
    settings.time_hard = c.hard;
    settings.time_unstable = c.unstable;
    SearchState s{};
    s.budget_ms = plan.budget_ms;
    apply_time_settings(s, plan, settings);
    EXPECT_EQ(s.soft_ms, c.soft_ms) << c.line << " " << c.soft << "/" << c.hard;
    EXPECT_EQ(s.unstable_ms, c.unstable_ms) << c.line << " " << c.soft << "/" << c.hard;
    EXPECT_EQ(s.budget_ms, c.deadline_ms) << c.line << " " << c.soft << "/" << c.hard;
  }
}

// On the node clock, a search with a soft limit of 60 ms (of a 100 ms share)
// and a hard one of 300 ms ends where an iteration ends past the soft limit,
// or at the hard one; it never runs on to a deadline it was not given.
TEST(TimeSettings, ASearchEndsAfterTheIterationThatPassesTheSoftLimit) {
  TestEngine own;
  Engine& engine = own.engine;
  engine.params.search.time_soft = 60;
  engine.params.search.time_hard = 300;
  derive_params(engine.params);
  for (const char* fen : {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8",
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}) {
    set_position(engine, fen);
    const SearchPlan plan = time_budget(parse_go("go wtime 4000 btime 4000"), WHITE);
    NodeClock clock(engine);
    iterative_deepening(engine, false, plan);
    EXPECT_GE(engine.search.nodes, 60000) << fen;
    EXPECT_LT(engine.search.nodes, 300000 + 8 * POLL_INTERVAL) << fen;
    if (!engine.search.stop_requested) {
      // Ended by the soft limit: right after a finished iteration.
      const IterationLine line = pv_last_iteration(engine);
      EXPECT_EQ(line.depth, engine.search.completed_depth) << fen;
    }
  }
}

TEST(Search, MateAgainstTheSideToMoveIsReportedNegative) {
  TestEngine own;
  Engine& engine = own.engine;
  // Black's only move is Ka7, and White mates next move.
  set_position(engine, "k7/2K5/8/1Q6/8/8/8/8 b - - 0 1");
  CaptureOutput out;
  const std::int32_t score = think_and_play(engine, true, 4, 0);
  EXPECT_EQ(score, 2 - MATE_VALUE);
  EXPECT_NE(out.text().find("info score mate -1 depth"), std::string::npos) << out.text();
  EXPECT_EQ(out.text().find("mate 1 "), std::string::npos) << out.text();
  EXPECT_NE(out.text().find("bestmove a8a7\n"), std::string::npos);
}

TEST(Search, FiftyMoveRuleDrawsUnlessTheLastMoveMates) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    std::uint32_t depth;
    const char* expect;  // what the score must be
  } cases[] = {
      // King and queen against king: winning with a fresh clock, a draw
      // when every move completes the hundredth half-move.
      {"8/8/8/4k3/8/8/8/KQ6 w - - 0 80", 4, "won"},
      {"8/8/8/4k3/8/8/8/KQ6 w - - 99 80", 4, "draw"},
      {"8/8/8/4k3/8/8/8/KQ6 w - - 120 80", 4, "draw"},
      // Two half-moves left: the queen still cannot mate in time.
      {"8/8/8/4k3/8/8/8/KQ6 w - - 98 80", 4, "draw"},
      // The hundredth half-move mates: the mate counts.
      {"7k/8/5K2/8/8/8/8/6Q1 w - - 99 80", 3, "mate"},
      // The hundredth half-move is White's only king move: the draw comes
      // before Black's pawn could reset the clock.
      {"k7/p7/8/8/8/8/1q6/7K w - - 99 80", 4, "draw"},
      // A capture resets the clock: taking the rook wins.
      {"8/8/8/4k3/8/8/1r6/KQ6 w - - 99 80", 4, "won"},
  };
  for (const Case& c : cases) {
    set_position(engine, c.fen);
    const std::int32_t score = iterative_deepening(engine, false, c.depth, 0);
    const std::string expect = c.expect;
    if (expect == "won") {
      EXPECT_GT(score, 500) << c.fen;
    } else if (expect == "draw") {
      EXPECT_EQ(score, 0) << c.fen;
    } else {
      EXPECT_EQ(score, MATE_VALUE - 1) << c.fen;
    }
  }
}

TEST(Search, FiftyMoveClockComesFromTheFenAndTheMoveList) {
  Engine& engine = main_engine;  // the UCI commands below set up the process's engine
  // The clock read from the FEN, counted on by the game's moves, and reset
  // by a capture or a pawn move.
  struct Case {
    const char* line;
    std::int32_t clock;
  } cases[] = {
      {"position fen 8/8/8/4k3/8/8/8/KQ6 w - - 37 80", 37},
      {"position fen 8/8/8/4k3/8/8/8/KQ6 w - - 37 80 moves b1b2 e5e4", 39},
      {"position fen 8/8/8/4k3/8/8/8/KQ6 w - - 37", 37},
      {"position fen 8/8/8/4k3/8/8/8/KQ6 w - -", 0},
      {"position fen 8/8/8/4k3/8/8/8/KQ6 w - - x 80", 0},
      {"position fen 8/8/8/4k3/8/8/8/KQ6 w - - -5 80", 0},
      {"position fen 8/8/8/4k3/8/8/8/KQ6 w - - 999999999999 80", FIFTY_MOVE_PLIES},
      {"position fen 8/8/8/4k3/8/8/1p6/KQ6 w - - 60 80 moves b1b2", 0},
      {"position fen 8/8/8/4k3/8/8/1p6/KQ6 b - - 60 80 moves e5d5", 61},
      {"position startpos moves g1f3 g8f6 f3g1 f6g8", 4},
      {"position startpos moves g1f3 g8f6 f3g1 f6g8 e2e4", 0},
  };
  for (const Case& c : cases) {
    output_of([&] { uci_command(c.line, false); });
    EXPECT_EQ(engine.board.halfmove_clock, c.clock) << c.line;
  }
  // 98 half-moves played, then two quiet ones: the move list brings the
  // clock to 100, and the next quiet move is a draw.
  output_of([] { uci_command("position fen 8/8/8/4k3/8/8/8/KQ6 w - - 97 80 moves b1b2 e5e4", false); });
  EXPECT_EQ(iterative_deepening(engine, false, 3, 0), 0);
}

TEST(Search, AMoveThatCostsACastlingRightEndsTheRepetitionStretch) {
  TestEngine own;
  Engine& engine = own.engine;
  // The first king move gives up castling: nothing before it can repeat.
  set_position(engine, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  generate_root(engine);
  const Move* king = find_listed_move(engine, "e1f1");
  ASSERT_TRUE(king);
  make_move(engine, king);
  EXPECT_EQ(engine.ply_states[1].last_irreversible, 1);
  EXPECT_EQ(engine.ply_states[1].halfmove_clock, 1);  // but the fifty-move clock runs on
  generate_moves(engine);
  const Move* rook = find_listed_move(engine, "a8b8");
  ASSERT_TRUE(rook);
  make_move(engine, rook);
  EXPECT_EQ(engine.ply_states[2].last_irreversible, 2);
  generate_moves(engine);
  // A rook whose castling right is gone already costs nothing.
  const Move* other_rook = find_listed_move(engine, "h1g1");
  ASSERT_TRUE(other_rook);
  make_move(engine, other_rook);
  EXPECT_EQ(engine.ply_states[3].last_irreversible, 2);
}
