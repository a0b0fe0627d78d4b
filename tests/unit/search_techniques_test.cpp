// Unit tests of the search's optional techniques, each switched on by the
// search numbers of a parameter set: that each one does its work, and that
// together they still find mates at their distance.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/engine.h"
#include "board/fen.h"
#include "eval/evaluate.h"
#include "moves/generate.h"
#include "moves/make_move.h"
#include "moves/ordering.h"
#include "search/hash.h"
#include "search/heuristics.h"
#include "search/iterate.h"
#include "search/search.h"
#include "support/test_board.h"

namespace {

// A quiet middlegame, for the searches that compare node counts.
constexpr const char* MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";

// Every technique on, with the hand values a profile starts from.
SearchParams every_technique() {
  SearchParams p = DEFAULT_SEARCH_PARAMS;
  p.lmr_min_depth = 3;
  p.lmr_min_move = 3;
  p.lmr_base = 75;
  p.lmr_divisor = 225;
  p.rfp_max_depth = 6;
  p.rfp_margin = 80;
  p.futility_max_depth = 5;
  p.futility_base = 80;
  p.futility_margin = 80;
  p.lmp_max_depth = 6;
  p.lmp_base = 3;
  p.lmp_factor = 100;
  p.aspiration_window = 25;
  p.aspiration_growth = 200;
  p.aspiration_min_depth = 5;
  p.see_ordering = 1;
  p.see_quiescence = 1;
  p.null_move_depth_step = 4;
  p.mate_distance_pruning = 1;
  p.iir_min_depth = 4;
  p.keep_tables = 1;
  p.history_keep = 50;
  p.delta_margin = 200;
  p.quiet_history = 16384;
  p.counter_moves = 1;
  p.lmr_history = 8192;
  p.improving_on = 1;
  p.improving_lmp = 60;
  p.quiescence_evasions = 1;
  p.see_prune_margin = 80;
  p.continuation_history = 1;
  p.history_prune = 10;
  p.quiescence_hash = 1;
  p.razor_margin = 250;
  p.singular_min_depth = 6;
  p.singular_margin = 2;
  return p;
}

void use_search_params(Engine& engine, const SearchParams& search) {
  engine.params.search = search;
  derive_params(engine.params);
}

// A search of the position to `depth` from a new game, quietly: its score.
std::int32_t search_score(Engine& engine, const std::string& fen, std::uint32_t depth) {
  set_position(engine, fen);
  new_game(engine);
  return iterative_deepening(engine, false, depth, 0);
}

// The quiescence search of the root position, from a fresh search state.
// (As a search starts: the techniques act once the set has settings of its own.)
std::int32_t root_quiescence(Engine& engine, std::int32_t alpha, std::int32_t beta) {
  engine.search = SearchState{};
  engine.search.own_settings = std::memcmp(&engine.params.search, &DEFAULT_SEARCH_PARAMS, sizeof(SearchParams)) != 0;
  reset_ply_stack(engine);
  prepare_root(engine);
  return quiescence(engine, alpha, beta);
}

}  // namespace

// Mates at one, two and three moves, the first move a check, a sacrifice
// or a quiet move: found at their distance with every technique on (a
// reduced quiet move that fails high is searched again; the mate-distance
// bounds keep the shortest mate), as without any.
TEST(SearchTechniques, MatesAreFoundAtTheirDistance) {
  struct Case {
    const char* fen;
    int moves;
    const char* first;
  } cases[] = {
      {"6rk/6pp/8/6N1/8/8/8/1Q4K1 w - - 0 1", 1, "b1h7"},
      {"r1bq2r1/b4pk1/p1pp1p2/1p2pP2/1P2P1PB/3P4/1PPQ2P1/R3K2R w - - 0 1", 2, "d2h6"},
      {"5k2/8/5K2/8/8/8/8/6Q1 w - - 0 1", 2, "g1g7"},
      {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 3, "f6a6"},
      {"2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", 3, "b1g6"},
  };
  for (const bool on : {false, true}) {
    TestEngine own;
    Engine& engine = own.engine;
    use_search_params(engine, on ? every_technique() : DEFAULT_SEARCH_PARAMS);
    for (const Case& c : cases) {
      EXPECT_EQ(search_score(engine, c.fen, 9), MATE_VALUE - (2 * c.moves - 1)) << c.fen << (on ? " (on)" : "");
      const RootMove* best = best_root_move(engine);
      ASSERT_NE(best, nullptr);
      EXPECT_EQ(move_text(best->move), c.first) << c.fen << (on ? " (on)" : "");
    }
  }
}

// The reductions by depth and move number: none while off, the logarithmic
// formula when on, and any file's numbers give a table within bounds.
TEST(SearchTechniques, ReductionTableFollowsItsNumbers) {
  EvalParams p;
  for (int d = 0; d < LMR_TABLE_SIZE; ++d)
    for (int m = 0; m < LMR_TABLE_SIZE; ++m) ASSERT_EQ(p.reductions.plies[d][m], 0) << d << " " << m;
  p.search = every_technique();
  derive_params(p);
  // 0.75 + ln d * ln m / 2.25
  EXPECT_EQ(p.reductions.plies[3][4], 1);
  EXPECT_EQ(p.reductions.plies[10][10], 3);
  EXPECT_EQ(p.reductions.plies[63][63], 8);
  EXPECT_EQ(p.reductions.plies[1][40], 0);
  p.search.lmr_divisor = 1;
  p.search.lmr_base = -2000000000;
  derive_params(p);
  EXPECT_EQ(p.reductions.plies[63][63], 0);
  p.search.lmr_base = 2000000000;
  derive_params(p);
  EXPECT_EQ(p.reductions.plies[2][2], LMR_TABLE_SIZE - 1);
  p.search.lmr_divisor = 0;
  derive_params(p);
  EXPECT_EQ(p.reductions.plies[2][2], 0);
}

// The rook takes e8 with mate, and the quiescence search sees it with check
// evasions: the node in check has no move. Without them it stands pat, a
// rook down. A check the other side escapes from by taking the checker
// scores as the exchange it is.
TEST(SearchTechniques, QuiescenceEvadesChecks) {
  TestEngine own;
  Engine& engine = own.engine;
  SearchParams evasions = DEFAULT_SEARCH_PARAMS;
  evasions.quiescence_evasions = 1;
  set_position(engine, "4r1k1/5ppp/8/8/8/8/8/4R1K1 w - - 0 1");
  const std::int32_t before = evaluate(engine);
  const std::int32_t standing = root_quiescence(engine, -MATE_VALUE, MATE_VALUE);
  EXPECT_LT(standing, MATE_THRESHOLD);
  EXPECT_GT(standing, before + 300);
  use_search_params(engine, evasions);
  EXPECT_EQ(root_quiescence(engine, -MATE_VALUE, MATE_VALUE), MATE_VALUE - 1);

  // Qxf7+ is answered by Kxf7: with evasions the queen is lost for a pawn.
  use_search_params(engine, DEFAULT_SEARCH_PARAMS);
  set_position(engine, "6k1/5p2/8/8/8/8/5Q2/6K1 w - - 0 1");
  const std::int32_t stand_pat = evaluate(engine);
  use_search_params(engine, evasions);
  EXPECT_EQ(root_quiescence(engine, -MATE_VALUE, MATE_VALUE), stand_pat);
}

// The queen can take the pawn d5: the exchange counts it as lost to the
// e6 pawn, which in fact is pinned to its king by the rook h6, and the rook
// can take e6, which the rook e8 guards. With exchange pruning (or delta
// pruning with alpha out of reach) neither capture is tried and the
// quiescence search stands pat; without it the queen wins the pawn.
TEST(SearchTechniques, QuiescenceSkipsCapturesThatLose) {
  TestEngine own;
  Engine& engine = own.engine;
  set_position(engine, "4r3/8/k3p2R/3p4/8/8/8/3Q2K1 w - - 0 1");
  const std::int32_t stand_pat = evaluate(engine);
  const std::int32_t full = root_quiescence(engine, -MATE_VALUE, MATE_VALUE);
  EXPECT_GT(full, stand_pat + 50);
  EXPECT_GT(engine.search.seldepth, 0u);

  SearchParams see = DEFAULT_SEARCH_PARAMS;
  see.see_quiescence = 1;
  use_search_params(engine, see);
  EXPECT_EQ(root_quiescence(engine, -MATE_VALUE, MATE_VALUE), stand_pat);
  EXPECT_EQ(engine.search.seldepth, 0u);

  SearchParams delta = DEFAULT_SEARCH_PARAMS;
  delta.delta_margin = 100;
  use_search_params(engine, delta);
  const std::int32_t alpha = stand_pat + 300;
  EXPECT_EQ(root_quiescence(engine, alpha, alpha + 100), alpha);
  EXPECT_EQ(engine.search.seldepth, 0u);
  // Within reach the captures are tried.
  EXPECT_EQ(root_quiescence(engine, -MATE_VALUE, MATE_VALUE), full);
  EXPECT_GT(engine.search.seldepth, 0u);
}

// Exchange ordering: the queen's capture of a guarded pawn goes after the
// killers, and before the quiet moves; a good capture stays in front.
TEST(SearchTechniques, LosingCapturesAreOrderedAfterTheKillers) {
  TestEngine own;
  Engine& engine = own.engine;
  set_position(engine, "4k3/2p5/3p4/4P3/8/8/8/3QK3 w - - 0 1");
  SearchParams see = DEFAULT_SEARCH_PARAMS;
  see.see_ordering = 1;
  use_search_params(engine, see);
  prepare_root(engine);
  generate_moves(engine);
  clear_killers(engine);
  clear_history(engine);
  pv_clear(engine);
  const Move* killer = find_listed_move(engine, "e1e2");
  const Move* quiet = find_listed_move(engine, "d1a4");
  ASSERT_TRUE(killer && quiet);
  killer_update(engine, killer, 0);
  engine.history.counters[quiet->from->index][quiet->to->index] = HISTORY_LIMIT - 1;
  bool follow_pv = false;
  order_moves(engine, follow_pv, nullptr);
  std::vector<std::string> order;
  for (const MoveEntry& entry : engine.move_lists[0]) order.push_back(move_text(entry.move));
  const auto at = [&order](const std::string& move) {
    return std::find(order.begin(), order.end(), move) - order.begin();
  };
  EXPECT_EQ(at("e5d6"), 0);  // pawn takes pawn: even
  EXPECT_LT(at("e1e2"), at("d1d6"));
  EXPECT_LT(at("d1d6"), at("d1a4"));
}

// Off the best line, far above beta near the leaves, reverse futility
// answers with the static score without searching a move.
TEST(SearchTechniques, ReverseFutilityTrustsALargeLead) {
  TestEngine own;
  Engine& engine = own.engine;
  set_position(engine, "4k3/8/8/8/8/8/3PPP2/3QK3 w - - 0 1");
  SearchParams rfp = DEFAULT_SEARCH_PARAMS;
  rfp.rfp_max_depth = 3;
  rfp.rfp_margin = 100;
  use_search_params(engine, rfp);
  engine.search = SearchState{};
  engine.search.own_settings = true;
  reset_ply_stack(engine);
  prepare_root(engine);
  // Below the root, as the pruning never acts at the root itself.
  make_null_move(engine);
  make_null_move(engine);
  bool follow_pv = false;
  const std::int32_t lead = evaluate(engine);
  ASSERT_GT(lead, 1000);
  EXPECT_EQ(alpha_beta(engine, 3, false, 0, 1, follow_pv, SCOUT), lead);
  EXPECT_EQ(engine.search.seldepth, 2u);
  // Beyond its depth the node is searched.
  alpha_beta(engine, 4, false, 0, 1, follow_pv, SCOUT);
  EXPECT_GT(engine.search.seldepth, 2u);
}

// Each pruning or reduction of the main search, on by itself, makes the
// same fixed-depth search of a middlegame smaller, counting every node's
// generated children; the null move's deeper reduction too. (Delta pruning acts only far below alpha: the quiescence
// test shows it.)
TEST(SearchTechniques, EachPruningSearchesFewerNodes) {
  const std::string fen = MIDDLEGAME;
  TestEngine own;
  Engine& engine = own.engine;
  // The yardstick has search settings of its own, so that nodes cut before
  // their move loop count as they do with any technique on: a history share
  // means nothing while the tables are not kept.
  SearchParams yardstick = DEFAULT_SEARCH_PARAMS;
  yardstick.history_keep = 50;
  use_search_params(engine, yardstick);
  search_score(engine, fen, 6);
  const std::int64_t plain = engine.search.nodes;
  struct Case {
    const char* name;
    std::function<void(SearchParams&)> on;
  } cases[] = {
      {"late-move reductions",
       [](SearchParams& p) { p.lmr_min_depth = 3, p.lmr_min_move = 3, p.lmr_base = 75, p.lmr_divisor = 225; }},
      {"reverse futility", [](SearchParams& p) { p.rfp_max_depth = 6, p.rfp_margin = 80; }},
      {"futility", [](SearchParams& p) { p.futility_max_depth = 5, p.futility_base = 80, p.futility_margin = 80; }},
      {"late-move pruning", [](SearchParams& p) { p.lmp_max_depth = 6, p.lmp_base = 3, p.lmp_factor = 100; }},
      {"exchange pruning", [](SearchParams& p) { p.see_quiescence = 1; }},
      {"deeper null move", [](SearchParams& p) { p.null_move_depth_step = 2; }},
      {"internal iterative reduction", [](SearchParams& p) { p.iir_min_depth = 3; }},
      {"exchange pruning in the main search", [](SearchParams& p) { p.see_prune_margin = 80; }},
      {"razoring", [](SearchParams& p) { p.razor_margin = 250; }},
      {"the table in the quiescence search", [](SearchParams& p) { p.quiescence_hash = 1; }},
  };
  for (const Case& c : cases) {
    SearchParams p = yardstick;
    c.on(p);
    use_search_params(engine, p);
    search_score(engine, fen, 6);
    EXPECT_LT(engine.search.nodes, plain) << c.name;
  }
}

// Aspiration windows change how a depth is searched, not its result: a
// score that falls out of the window is searched again with it widened.
TEST(SearchTechniques, AspirationWindowsKeepTheScore) {
  const char* positions[] = {
      MIDDLEGAME,
      // A queen is lost at depth 3: the score drops far out of the window.
      "4k3/8/8/3q4/8/8/3R4/3QK3 b - - 0 1",
      "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1",
  };
  SearchParams narrow = DEFAULT_SEARCH_PARAMS;
  narrow.aspiration_window = 5;
  narrow.aspiration_growth = 150;
  narrow.aspiration_min_depth = 2;
  for (const char* fen : positions) {
    TestEngine own;
    Engine& engine = own.engine;
    const std::int32_t plain = search_score(engine, fen, 6);
    use_search_params(engine, narrow);
    EXPECT_EQ(search_score(engine, fen, 6), plain) << fen;
  }
}

// A set that keeps its tables searches the game's next position with what
// the last search stored; a new game forgets it.
TEST(SearchTechniques, KeptTablesLastUntilANewGame) {
  const std::string fen = MIDDLEGAME;
  TestEngine own;
  Engine& engine = own.engine;
  SearchParams keep = DEFAULT_SEARCH_PARAMS;
  keep.keep_tables = 1;
  keep.history_keep = 50;
  use_search_params(engine, keep);
  search_score(engine, fen, 6);
  const std::int64_t fresh = engine.search.nodes;
  std::uint64_t history_total = 0;
  for (const auto& row : engine.history.counters)
    for (std::uint32_t c : row) history_total += c;
  ASSERT_GT(history_total, 0u);

  // The same position again, in the same game: the table answers most of it.
  iterative_deepening(engine, false, 6, 0);
  EXPECT_LT(engine.search.nodes, fresh / 2);
  // A new game starts afresh.
  search_score(engine, fen, 6);
  EXPECT_EQ(engine.search.nodes, fresh);

  // Without keeping, each search starts afresh.
  use_search_params(engine, DEFAULT_SEARCH_PARAMS);
  search_score(engine, fen, 6);
  const std::int64_t plain = engine.search.nodes;
  iterative_deepening(engine, false, 6, 0);
  EXPECT_EQ(engine.search.nodes, plain);
}

TEST(SearchTechniques, AgedHistoryKeepsItsShare) {
  TestEngine own;
  Engine& engine = own.engine;
  clear_history(engine);
  engine.history.counters[1][2] = 1000;
  engine.history.counters[3][4] = 7;
  age_history(engine, 50);
  EXPECT_EQ(engine.history.counters[1][2], 500u);
  EXPECT_EQ(engine.history.counters[3][4], 3u);
  age_history(engine, 250);  // more than all is all
  EXPECT_EQ(engine.history.counters[1][2], 500u);
  age_history(engine, -5);
  EXPECT_EQ(engine.history.counters[1][2], 0u);
}

// The quiet history: the cut move gains depth squared, the quiet moves tried
// before it lose as much, only the mover's table changes, repeated updates
// never pass the limit, and ageing and clearing reach it.
TEST(SearchTechniques, QuietHistoryRewardsTheCutAndPunishesTheTried) {
  TestEngine own;
  Engine& engine = own.engine;
  SearchParams settings = DEFAULT_SEARCH_PARAMS;
  settings.quiet_history = 1000;
  use_search_params(engine, settings);
  set_position(engine, MIDDLEGAME);
  prepare_root(engine);
  generate_moves(engine);
  clear_history(engine);
  const Move* cut = find_listed_move(engine, "a2a3");
  const Move* tried[] = {find_listed_move(engine, "h2h3"), find_listed_move(engine, "g2g3")};
  ASSERT_TRUE(cut && tried[0] && tried[1]);
  quiet_history_update(engine, cut, tried, 2, 5);
  EXPECT_EQ(quiet_history_count(engine, cut), 25);
  EXPECT_EQ(quiet_history_count(engine, tried[0]), -25);
  EXPECT_EQ(quiet_history_count(engine, tried[1]), -25);
  // Black's table is another: the same squares count nothing for Black.
  EXPECT_EQ(engine.quiet_history.counts[1][cut->from->index][cut->to->index], 0);
  // Depth 30 would give 900: the bonus stops at a tenth of the limit, and
  // the counts stay within the limit however often they move.
  for (int i = 0; i < 1000; ++i) quiet_history_update(engine, cut, tried, 2, 30);
  EXPECT_GT(quiet_history_count(engine, cut), 900);
  EXPECT_LE(quiet_history_count(engine, cut), 1000);
  EXPECT_LT(quiet_history_count(engine, tried[0]), -900);
  EXPECT_GE(quiet_history_count(engine, tried[0]), -1000);
  const std::int32_t before = quiet_history_count(engine, tried[0]);
  age_history(engine, 50);
  EXPECT_EQ(quiet_history_count(engine, tried[0]), before / 2);
  clear_history(engine);
  EXPECT_EQ(quiet_history_count(engine, cut), 0);
}

// With the quiet history and counter moves on, the quiet moves go: killers,
// the counter move of the move that led here, then by quiet-history count,
// a count below zero after the moves never tried.
TEST(SearchTechniques, CounterMoveAndQuietHistoryOrderTheQuietMoves) {
  TestEngine own;
  Engine& engine = own.engine;
  SearchParams settings = DEFAULT_SEARCH_PARAMS;
  settings.quiet_history = 16384;
  settings.counter_moves = 1;
  use_search_params(engine, settings);
  set_position(engine, "4k3/8/8/8/8/8/P6P/R3K2R w - - 0 1");
  prepare_root(engine);
  generate_moves(engine);
  clear_killers(engine);
  clear_history(engine);
  pv_clear(engine);
  const Move* killer = find_listed_move(engine, "e1f1");
  const Move* counter = find_listed_move(engine, "a1b1");
  const Move* good = find_listed_move(engine, "h2h3");
  const Move* bad = find_listed_move(engine, "a2a3");
  const Move* refuted = find_listed_move(engine, "h1g1");  // any move's squares will do
  ASSERT_TRUE(killer && counter && good && bad && refuted);
  killer_update(engine, killer, 1);
  const Move* none[1] = {};
  quiet_history_update(engine, good, none, 0, 10);
  quiet_history_update(engine, counter, &bad, 1, 3);
  engine.counter_moves.path[0] = refuted;
  engine.counter_moves.replies[refuted->from->index][refuted->to->index] = counter;
  // The moves are listed at ply 0 and ordered as the node at ply 1 (after
  // the refuted move) would order them.
  engine.ply = 1;
  engine.move_lists[1] = engine.move_lists[0];
  bool follow_pv = false;
  order_moves(engine, follow_pv, nullptr);
  std::vector<std::string> order;
  for (const MoveEntry& entry : engine.move_lists[1]) order.push_back(move_text(entry.move));
  engine.ply = 0;
  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ(order[0], "e1f1");
  EXPECT_EQ(order[1], "a1b1");
  EXPECT_EQ(order[2], "h2h3");
  EXPECT_EQ(order.back(), "a2a3");
}

// Nodes cut before their move loop count their generated children once a
// set has search settings of its own; with the built-in ones they count for
// nothing, as they always have (the bench's count stays).
TEST(SearchTechniques, CutNodesCountWithSearchSettingsOnly) {
  const std::string fen = MIDDLEGAME;
  TestEngine own;
  Engine& engine = own.engine;
  const std::int32_t score = search_score(engine, fen, 5);
  const std::int64_t built_in = engine.search.nodes;
  const std::vector<const Move*> line = best_root_move(engine)->line;
  SearchParams neutral = DEFAULT_SEARCH_PARAMS;
  neutral.history_keep = 50;  // changes no search while tables are not kept
  use_search_params(engine, neutral);
  EXPECT_EQ(search_score(engine, fen, 5), score);
  EXPECT_EQ(best_root_move(engine)->line, line);
  EXPECT_GT(engine.search.nodes, built_in);
}

// The improving test, the history's share of the reductions and history
// pruning, each against the same search without it, the other techniques
// on (but reverse futility, whose margin improving moves too): with a full
// improving_lmp a node prunes as before, with none every late quiet move
// of a node that is not improving goes; a history share of a ply per count
// unit takes the reductions of moves above 0 back and reduces those below
// 0 as far as they go; history pruning drops quiet moves with bad counts.
// Each of those makes another search (a pruned tree need not be smaller:
// a refutation pruned below makes more work above).
TEST(SearchTechniques, ImprovingAndHistoryShapeThePruning) {
  const std::string fen = MIDDLEGAME;
  TestEngine own;
  Engine& engine = own.engine;
  SearchParams base = every_technique();
  base.improving_on = 0, base.lmr_history = 0, base.history_prune = 0;
  base.rfp_max_depth = 0;  // improving would move its margin too
  use_search_params(engine, base);
  const std::int32_t plain_score = search_score(engine, fen, 8);
  const std::int64_t plain = engine.search.nodes;
  SearchParams same = base;
  same.improving_on = 1, same.improving_lmp = 100;
  use_search_params(engine, same);
  EXPECT_EQ(search_score(engine, fen, 8), plain_score);
  EXPECT_EQ(engine.search.nodes, plain);
  SearchParams sooner = base;
  sooner.improving_on = 1, sooner.improving_lmp = 0;
  use_search_params(engine, sooner);
  search_score(engine, fen, 8);
  EXPECT_NE(engine.search.nodes, plain);
  SearchParams relieved = base;
  relieved.lmr_history = 1;
  use_search_params(engine, relieved);
  search_score(engine, fen, 8);
  EXPECT_NE(engine.search.nodes, plain);
  SearchParams history = base;
  history.history_prune = 5;
  use_search_params(engine, history);
  search_score(engine, fen, 8);
  EXPECT_NE(engine.search.nodes, plain);
}

// The continuation history: a cut-off rewards the cut move after the moves
// one and two plies up and punishes the quiet moves tried before it; a
// null move up the path leaves that ply out; the counts age and clear with
// the rest of the history.
TEST(SearchTechniques, ContinuationHistoryFollowsTheMovesBefore) {
  TestEngine own;
  Engine& engine = own.engine;
  SearchParams settings = DEFAULT_SEARCH_PARAMS;
  settings.quiet_history = 1000;
  settings.continuation_history = 1;
  use_search_params(engine, settings);
  set_position(engine, MIDDLEGAME);
  prepare_root(engine);
  generate_moves(engine);
  engine.continuation.counts.assign(std::size_t{MOVE_KEYS} * MOVE_KEYS, 0);
  clear_history(engine);
  const Move* cut = find_listed_move(engine, "a2a3");
  const Move* tried = find_listed_move(engine, "h2h3");
  const Move* other = find_listed_move(engine, "g2g3");
  const Move* third = find_listed_move(engine, "b2b3");
  ASSERT_TRUE(cut && tried && other && third);
  // Two moves made before this node, named by their keys (any will do).
  engine.ply = 2;
  engine.continuation.path[0] = move_key(engine, other);
  engine.continuation.path[1] = move_key(engine, tried);
  continuation_update(engine, cut, &tried, 1, 5);
  EXPECT_EQ(continuation_count(engine, cut), 50);  // 25 after each
  EXPECT_EQ(continuation_count(engine, tried), -50);
  EXPECT_EQ(continuation_count(engine, other), 0);
  // After another move one ply up only the count two plies up is shared.
  engine.continuation.path[1] = move_key(engine, third);
  EXPECT_EQ(continuation_count(engine, cut), 25);
  engine.continuation.path[1] = NO_MOVE_KEY;
  EXPECT_EQ(continuation_count(engine, cut), 25);
  engine.continuation.path[1] = move_key(engine, tried);
  age_history(engine, 50);
  EXPECT_EQ(continuation_count(engine, cut), 24);  // 12 after each
  clear_history(engine);
  EXPECT_EQ(continuation_count(engine, cut), 0);
  engine.ply = 0;
}
