// Unit tests of the root-move list, the several lines of a search (MultiPV)
// and searches with helper threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "board/engine.h"
#include "board/fen.h"
#include "moves/generate.h"
#include "moves/make_move.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/pool.h"
#include "support/test_board.h"

namespace {

const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

struct Line {
  std::string move;
  std::int32_t score;
  std::int32_t depth;
};

// Searches the position with `e` to `depth` without output and returns the
// root list (every root move the search scored, best first).
std::vector<Line> search_lines(Engine& e, const std::string& fen, const SearchPlan& plan) {
  set_fen_silently(e, fen);
  drop_captured_pieces(e);
  iterative_deepening(e, false, plan);
  std::vector<Line> lines;
  for (const RootMove& r : e.root.moves) lines.push_back({move_text(r.move), r.score, r.depth});
  return lines;
}

SearchPlan plan_to_depth(std::uint32_t depth) {
  SearchPlan plan;
  plan.depth = depth;
  return plan;
}

}  // namespace

TEST(RootList, TheFirstEntryIsTheLastRecordedLine) {
  TestEngine own;
  Engine& engine = own.engine;
  for (const char* fen : POSITIONS)
    for (std::uint32_t depth = 1; depth <= 5; ++depth) {
      const std::vector<Line> lines = search_lines(engine, fen, plan_to_depth(depth));
      ASSERT_FALSE(lines.empty()) << fen;
      const IterationLine last = pv_last_iteration(engine);
      const RootMove* best = best_root_move(engine);
      ASSERT_NE(best, nullptr);
      EXPECT_EQ(best->move, last.moves[0]) << fen << " depth " << depth;
      EXPECT_EQ(best->line, last.moves) << fen << " depth " << depth;
      EXPECT_EQ(best->score, last.score) << fen << " depth " << depth;
      EXPECT_EQ(best->depth, static_cast<std::int32_t>(depth)) << fen;
      // Every entry names a different move.
      for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t j = i + 1; j < lines.size(); ++j) EXPECT_NE(lines[i].move, lines[j].move) << fen;
    }
}

TEST(MultiPv, LineKIsTheBestMoveWithoutTheFirstKMinusOne) {
  TestEngine own;
  Engine& engine = own.engine;
  // Line k of a search for several lines scores what a search of the root
  // without the moves of lines 1 .. k-1 scores, and picks the same move.
  for (const char* fen : POSITIONS)
    for (std::uint32_t depth = 1; depth <= 4; ++depth) {
      SearchPlan plan = plan_to_depth(depth);
      plan.multipv = 3;
      const std::vector<Line> lines = search_lines(engine, fen, plan);
      ASSERT_GE(lines.size(), 3u) << fen;
      std::vector<const Move*> left_out;
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(lines[k].depth, static_cast<std::int32_t>(depth)) << fen << " line " << k + 1;
        SearchPlan restricted = plan_to_depth(depth);
        set_fen_silently(engine, fen);
        drop_captured_pieces(engine);
        for (const Move* m : legal_root_moves(engine))
          if (std::find(left_out.begin(), left_out.end(), m) == left_out.end()) restricted.root_moves.push_back(m);
        const std::vector<Line> alone = search_lines(engine, fen, restricted);
        ASSERT_FALSE(alone.empty());
        EXPECT_EQ(lines[k].move, alone[0].move) << fen << " depth " << depth << " line " << k + 1;
        EXPECT_EQ(lines[k].score, alone[0].score) << fen << " depth " << depth << " line " << k + 1;
        set_fen_silently(engine, fen);
        drop_captured_pieces(engine);
        left_out.push_back(legal_move_of_word(engine, lines[k].move));
      }
      // The lines come best first.
      EXPECT_GE(lines[0].score, lines[1].score) << fen;
      EXPECT_GE(lines[1].score, lines[2].score) << fen;
    }
}

TEST(MultiPv, NeverMoreLinesThanTheRootHasMoves) {
  TestEngine own;
  Engine& engine = own.engine;
  // Two legal moves (the king's), a mate found on the way, and searchmoves:
  // the lines stop at what the root allows, and a mate does not end the
  // search before the other line is known.
  SearchPlan plan = plan_to_depth(4);
  plan.multipv = 5;
  // The white king has two moves, Kxa2 and Kb1.
  std::vector<Line> lines = search_lines(engine, "7k/8/8/8/8/8/r7/K7 w - - 0 1", plan);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].move, "a1a2");
  lines = search_lines(engine, "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", plan);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].move, "a1a8");
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(lines[k].depth, 4) << k;
  set_fen_silently(engine, "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  plan.root_moves = {legal_move_of_word(engine, "a1a2"), legal_move_of_word(engine, "g1h1")};
  lines = search_lines(engine, "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", plan);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].depth, 4);
  EXPECT_EQ(lines[1].depth, 4);
}

TEST(Threads, HelpersSearchTheSamePositionAndTheMoveIsLegal) {
  TestEngine own;
  Engine& engine = own.engine;
  // A game with earlier positions, an en-passant chance and castling
  // rights: the helpers start from the same position, and the move played
  // is one of the root's legal moves.
  SearchPool pool;
  std::int64_t helpers_nodes = 0;
  for (const char* fen : POSITIONS) {
    for (std::uint32_t threads : {2u, 3u, 4u}) {
      SearchPlan plan = plan_to_depth(6);
      plan.threads = threads;
      plan.pool = &pool;
      set_fen_silently(engine, fen);
      drop_captured_pieces(engine);
      const std::vector<const Move*> legal = legal_root_moves(engine);
      iterative_deepening(engine, false, plan);
      const RootMove* best = best_root_move(engine);
      ASSERT_NE(best, nullptr) << fen;
      EXPECT_NE(std::find(legal.begin(), legal.end(), best->move), legal.end()) << fen;
      helpers_nodes += reported_nodes(engine) - engine.search.nodes;
    }
  }
  // The helpers searched (in a small position the deciding thread can be
  // done before a helper has started).
  EXPECT_GT(helpers_nodes, 0);
}

TEST(Threads, APositionThroughItsFenKeepsItsKeyAndMoves) {
  TestEngine own;
  Engine& engine = own.engine;
  // Helpers get the board as FEN text: positions reached by moves (an
  // en-passant chance, a rook gone and back, a king that moved, quiet moves
  // on the fifty-move clock) read back with the same key, the same legal
  // moves and the same clock.
  const char* const games[][8] = {
      {"e2e4", "a7a6", "e4e5", "d7d5", nullptr},
      {"g1f3", "g8f6", "h1g1", "h8g8", "g1h1", "g8h8", nullptr},
      {"e2e4", "e7e5", "e1e2", "e8e7", "e2e1", "e7e8", nullptr},
      {"d2d4", "e7e5", "d4e5", "f7f5", nullptr},
  };
  for (const auto& game : games) {
    set_fen_silently(engine, POSITIONS[0]);
    drop_captured_pieces(engine);
    for (const char* const* m = game; *m; ++m) ASSERT_NE(play_move_word(engine, *m), nullptr) << *m;
    prepare_root(engine);
    const std::uint64_t key = compute_key(engine);
    std::vector<std::string> moves;
    for (const Move* m : legal_root_moves(engine)) moves.push_back(move_text(m));
    const std::int32_t clock = engine.board.halfmove_clock;
    const std::string fen = helper_fen(engine);
    set_fen_silently(engine, fen);
    prepare_root(engine);
    EXPECT_EQ(compute_key(engine), key) << fen;
    EXPECT_EQ(engine.board.halfmove_clock, clock) << fen;
    std::vector<std::string> again;
    for (const Move* m : legal_root_moves(engine)) again.push_back(move_text(m));
    std::sort(moves.begin(), moves.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, moves) << fen;
  }
}

TEST(Threads, MovesPutOffForAnotherThreadAreStillSearched) {
  TestEngine own;
  Engine& engine = own.engine;
  // A thread of a search on several threads puts off the moves whose
  // positions another thread is searching until its node's other moves are
  // done. With every position two plies from the root marked as searched
  // elsewhere, each node one ply down puts off all its moves but the first:
  // the search still scores every one of them and finds the plain search's
  // move and score.
  SearchPool pool;
  for (const char* fen : POSITIONS)
    for (std::uint32_t depth : {4u, 5u}) {
      const std::vector<Line> plain = search_lines(engine, fen, plan_to_depth(depth));
      set_fen_silently(engine, fen);
      drop_captured_pieces(engine);
      prepare_root(engine);
      std::vector<std::uint64_t> marked;
      for (const Move* m : legal_root_moves(engine)) {
        make_move(engine, m);
        fill_move_list(engine);
        const MoveList replies = engine.move_lists[engine.ply];
        for (const MoveEntry& reply : replies) {
          make_move(engine, reply.move);
          marked.push_back(engine.ply_states[engine.ply].key);
          unmake_move(engine, reply.move);
        }
        unmake_move(engine, m);
      }
      for (const std::uint64_t key : marked) pool.mark_busy(key);
      SearchPlan plan = plan_to_depth(depth);
      plan.pool = &pool;  // a helper of a search on several threads
      plan.thread_index = 1;
      clear_hash(engine);
      const std::vector<Line> spread = search_lines(engine, fen, plan);
      for (const std::uint64_t key : marked) pool.unmark_busy(key);
      ASSERT_FALSE(spread.empty()) << fen;
      EXPECT_EQ(spread[0].move, plain[0].move) << fen << " depth " << depth;
      EXPECT_EQ(spread[0].score, plain[0].score) << fen << " depth " << depth;
      EXPECT_EQ(spread[0].depth, plain[0].depth) << fen << " depth " << depth;
    }
}

TEST(Threads, AnotherThreadsEntryForTheRootDecidesNothing) {
  TestEngine own;
  Engine& engine = own.engine;
  // Another thread that went deeper leaves an entry for the root position in
  // the shared table, deeper than the search's depth. A thread joining the
  // search still scores its root moves and records their lines: the entry
  // gives a move to try first, never the root's score.
  SearchPool pool;
  for (const char* fen : POSITIONS) {
    const std::vector<Line> plain = search_lines(engine, fen, plan_to_depth(4));
    ASSERT_FALSE(plain.empty()) << fen;
    set_fen_silently(engine, fen);
    drop_captured_pieces(engine);
    prepare_root(engine);
    const Move* best = nullptr;
    for (const Move* m : legal_root_moves(engine))
      if (move_text(m) == plain[0].move) best = m;
    ASSERT_NE(best, nullptr) << fen;
    clear_hash(engine);
    hash_store(engine, 20, best, Bound::INSIDE, 777);
    SearchPlan plan = plan_to_depth(4);
    plan.pool = &pool;  // a helper of a search on several threads
    plan.thread_index = 1;
    const std::vector<Line> joined = search_lines(engine, fen, plan);
    ASSERT_FALSE(joined.empty()) << fen;
    EXPECT_EQ(joined[0].move, plain[0].move) << fen;
    EXPECT_EQ(joined[0].score, plain[0].score) << fen;
    EXPECT_EQ(joined[0].depth, 4) << fen;
  }
}

TEST(Threads, EveryLimitHoldsForTheWholePool) {
  // The node limit counts the nodes of every thread (each may run past it
  // by about a poll interval before it sees the total), and the depth limit
  // caps every thread: the line played is of the depth asked for.
  TestEngine own(20);
  Engine& engine = own.engine;
  SearchPool pool;
  for (const char* fen : {POSITIONS[1], POSITIONS[2]})
    for (const std::uint32_t threads : {1u, 2u, 4u}) {
      for (const std::uint32_t limit : {3000u, 30000u}) {
        SearchPlan plan;
        plan.node_limit = limit;
        plan.threads = threads;
        plan.pool = &pool;
        search_lines(engine, fen, plan);
        const std::int64_t nodes = reported_nodes(engine);
        EXPECT_GE(nodes, limit) << fen << " threads " << threads;
        EXPECT_LE(nodes, limit + 2 * threads * POLL_INTERVAL + 1000) << fen << " threads " << threads;
      }
      for (const std::uint32_t depth : {1u, 2u, 3u, 5u}) {
        SearchPlan plan = plan_to_depth(depth);
        plan.threads = threads;
        plan.pool = &pool;
        const std::vector<Line> lines = search_lines(engine, fen, plan);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].depth, static_cast<std::int32_t>(depth)) << fen << " threads " << threads;
        for (const Line& line : lines) EXPECT_LE(line.depth, static_cast<std::int32_t>(depth)) << fen;
        for (std::size_t i = 0; threads > 1 && i < pool.helper_count(); ++i)
          EXPECT_LE(pool.helper_engine(i).search.completed_depth, static_cast<std::int32_t>(depth)) << fen;
      }
    }
}

TEST(Threads, HelpersStartFromTheDecidingThreadsGameAndParameters) {
  // A game with earlier positions (for the repetition test) and a loaded
  // parameter set: every helper searches the same position, knows the same
  // earlier positions and evaluates with the same parameters.
  TestEngine own;
  Engine& engine = own.engine;
  SearchPool pool;
  set_fen_silently(engine, POSITIONS[0]);
  drop_captured_pieces(engine);
  // The game's positions before the board's, as the interface's moves
  // record them.
  for (const char* m : {"e2e4", "g8f6", "g1f3", "f6g8", "f3g1"}) {
    prepare_root(engine);
    engine.game_keys.push_back(compute_key(engine));
    ASSERT_NE(play_move_word(engine, m), nullptr) << m;
  }
  engine.params.double_pawn_penalty += 17;
  engine.params.rook_on_opened_file -= 5;
  SearchPlan plan = plan_to_depth(3);
  plan.threads = 3;
  plan.pool = &pool;
  const std::string fen = helper_fen(engine);
  iterative_deepening(engine, false, plan);
  ASSERT_EQ(pool.helper_count(), 2u);
  ASSERT_FALSE(engine.game_keys.empty());
  for (std::size_t i = 0; i < pool.helper_count(); ++i) {
    Engine& helper = pool.helper_engine(i);
    EXPECT_EQ(helper_fen(helper), fen);
    EXPECT_EQ(helper.game_keys, engine.game_keys);
    EXPECT_EQ(helper.params.double_pawn_penalty, engine.params.double_pawn_penalty);
    EXPECT_EQ(helper.params.rook_on_opened_file, engine.params.rook_on_opened_file);
  }
}

TEST(Threads, TheDeepestThreadWithAMoveDecides) {
  // Depth finished and whether the thread holds a move, the deciding thread
  // first; the chosen index.
  const struct {
    std::vector<ThreadResult> results;
    std::size_t chosen;
  } cases[] = {
      {{{3, true}}, 0},
      {{{3, true}, {4, true}}, 1},
      {{{4, true}, {4, true}}, 0},
      {{{3, true}, {5, false}}, 0},
      {{{0, false}, {2, true}, {3, true}}, 2},
      {{{5, true}, {3, true}, {6, true}, {6, true}}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_thread(c.results), c.chosen);
}

namespace {
SearchPool* slowed_pool = nullptr;
// A clock that holds the deciding thread at its first poll until a helper
// has finished depth 4, then reads long past any deadline.
std::int64_t clock_after_helper_depth_4() {
  for (int wait = 0; wait < 20000 && slowed_pool->deepest_helper_depth() < 4; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1000000;
}
}  // namespace

TEST(Threads, AHelperThatWentDeeperGivesTheMove) {
  // The deciding thread is held back (its clock waits for a helper to finish
  // depth 4, then says the time is up), so it finishes depth 1 only: the
  // search plays and reports the helper's deeper line.
  TestEngine own;
  Engine& engine = own.engine;
  SearchPool pool;
  slowed_pool = &pool;
  set_search_clock(clock_after_helper_depth_4);
  SearchPlan plan = plan_to_depth(6);
  plan.budget_ms = 100;
  plan.threads = 2;
  plan.pool = &pool;
  const std::vector<Line> lines = search_lines(engine, POSITIONS[2], plan);
  set_search_clock(nullptr);
  EXPECT_EQ(engine.search.completed_depth, 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_GE(lines[0].depth, 4);
}

TEST(Threads, ALineCutShortByADeeperEntryGoesOnWithItsMove) {
  // Another thread went deeper and stored an exact entry for the position
  // after the best move: the reply's node takes the entry's score, and the
  // best line still names the reply (the move the engine would ponder on).
  TestEngine own;
  Engine& engine = own.engine;
  SearchPool pool;
  for (const char* fen : POSITIONS) {
    search_lines(engine, fen, plan_to_depth(4));
    const RootMove plain_best = *best_root_move(engine);
    ASSERT_GE(plain_best.line.size(), 2u) << fen;
    set_fen_silently(engine, fen);
    drop_captured_pieces(engine);
    prepare_root(engine);
    clear_hash(engine);
    const Move* best = legal_move_of_word(engine, move_text(plain_best.move));
    make_move(engine, best);
    fill_move_list(engine);
    const Move* reply = nullptr;
    for (const MoveEntry& entry : engine.move_lists[engine.ply])
      if (move_text(entry.move) == move_text(plain_best.line[1])) reply = entry.move;
    ASSERT_NE(reply, nullptr) << fen;
    hash_store(engine, 20, reply, Bound::INSIDE, -plain_best.score);
    unmake_move(engine, best);
    SearchPlan plan = plan_to_depth(4);
    plan.pool = &pool;  // a helper of a search on several threads
    plan.thread_index = 1;
    plan.root_moves = {best};
    search_lines(engine, fen, plan);
    const RootMove* found = best_root_move(engine);
    ASSERT_NE(found, nullptr) << fen;
    EXPECT_EQ(found->depth, 4) << fen;
    ASSERT_GE(found->line.size(), 2u) << fen;
    EXPECT_EQ(move_text(found->line[1]), move_text(reply)) << fen;
  }
}
