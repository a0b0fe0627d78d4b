// pool.cpp runs the threads of a search on several threads: it starts the
// helpers, stops and joins them, and chooses the result.
#include "search/pool.h"

#include <algorithm>
#include <exception>
#include <sstream>
#include <system_error>
#include <thread>

#include "board/engine.h"
#include "board/fen.h"
#include "search/iterate.h"

struct SearchPool::Helper {
  explicit Helper(HashTable& table) : engine(table) {}
  Engine engine;
  SearchPlan plan;
  std::thread thread;
};

namespace {

// The helpers' form of the deciding thread's plan: the same root moves,
// depth limit and node limit (which the pool counts over all threads); no
// clock, output, pondering, second thought or several lines, which are the
// deciding thread's alone.
SearchPlan helper_plan(const SearchPlan& plan, SearchPool& pool, std::uint32_t index) {
  SearchPlan helper = plan;
  helper.budget_ms = 0;
  helper.cap_ms = 0;
  helper.infinite = false;
  helper.null_move_answer = false;
  helper.second_best_margin = 0;
  helper.multipv = 1;
  helper.ponder = false;
  helper.name_ponder_move = false;
  helper.pool = &pool;
  helper.thread_index = index;
  return helper;
}

// A helper's thread: its search, and nothing of it may escape the thread. A
// helper that fails (out of memory) leaves its part of the table unfilled;
// the search goes on without it.
void run_helper(Engine& engine, const SearchPlan& plan) {
  try {
    iterative_deepening(engine, false, plan);
  } catch (const std::exception&) {
    engine.root.moves.clear();
  }
}

}  // namespace

std::size_t choose_thread(const std::vector<ThreadResult>& results) {
  std::size_t chosen = 0;
  for (std::size_t i = 1; i < results.size(); ++i)
    if (results[i].has_move && (!results[chosen].has_move || results[i].depth > results[chosen].depth)) chosen = i;
  return chosen;
}

std::string helper_fen(Engine& engine) {
  return write_fen_fields(engine) + ' ' + std::to_string(engine.board.halfmove_clock) + " 1";
}

SearchPool::SearchPool()
    : counters_(std::make_unique<Counters[]>(MAX_SEARCH_THREADS)),
      busy_keys_(std::make_unique<std::atomic<std::uint64_t>[]>(BUSY_SLOTS)) {
  for (std::size_t i = 0; i < BUSY_SLOTS; ++i) busy_keys_[i].store(0, std::memory_order_relaxed);
}

SearchPool::~SearchPool() { join_helpers(); }

void SearchPool::join_helpers() {
  stop_.store(true, std::memory_order_relaxed);
  for (std::size_t i = 0; i < running_; ++i) helpers_[i]->thread.join();
  running_ = 0;
}

void SearchPool::start(Engine& engine, const SearchPlan& plan) {
  finish(engine, false);
  for (std::size_t i = 0; i < MAX_SEARCH_THREADS; ++i) {
    counters_[i].nodes.store(0, std::memory_order_relaxed);
    counters_[i].depth.store(0, std::memory_order_relaxed);
    counters_[i].tbhits.store(0, std::memory_order_relaxed);
  }
  started_ = 0;
  threads_ = std::clamp<std::size_t>(plan.threads, 1, MAX_SEARCH_THREADS);
  const std::size_t count = threads_ - 1;
  if (count == 0) return;
  // Each helper starts from the same position: the board through its FEN,
  // the game's earlier positions for the repetition test, the live
  // parameters.
  const std::string fen = helper_fen(engine);
  stop_.store(false, std::memory_order_relaxed);
  for (std::size_t i = 0; i < count; ++i) {
    if (i == helpers_.size() || &helpers_[i]->engine.hash != &engine.hash) {
      auto helper = std::make_unique<Helper>(engine.hash);
      if (i == helpers_.size())
        helpers_.push_back(std::move(helper));
      else
        helpers_[i] = std::move(helper);
    }
    Helper& h = *helpers_[i];
    std::ostringstream ignored;
    h.engine.chess960 = engine.chess960;  // read by the FEN reader: castles alike
    read_fen(h.engine, fen, ignored);
    // The FEN names the rights left; the way the board castles is the
    // board's own (a right lost on the way may have set it).
    h.engine.board.any_file_castling = engine.board.any_file_castling;
    h.engine.game_keys = engine.game_keys;
    h.engine.params = engine.params;
    h.engine.root.moves.clear();
    h.plan = helper_plan(plan, *this, static_cast<std::uint32_t>(i + 1));
  }
  // Started only once all are set up: a helper's thread touches nothing but
  // its own engine, the shared table and the pool's atomics. running_
  // counts the threads started, so that a failure to start one still
  // joins the others.
  for (std::size_t i = 0; i < count; ++i) {
    Helper& h = *helpers_[i];
    try {
      h.thread = std::thread([&h] { run_helper(h.engine, h.plan); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the search goes on with fewer
    }
    running_ = i + 1;
  }
  started_ = running_;
}

bool SearchPool::finish(Engine& engine, bool adopt) {
  if (running_ == 0) return false;
  const std::size_t ran = running_;
  join_helpers();
  if (!adopt) return false;
  std::vector<ThreadResult> results{{engine.search.completed_depth, best_root_move(engine) != nullptr}};
  for (std::size_t i = 0; i < ran; ++i)
    results.push_back({helpers_[i]->engine.search.completed_depth, best_root_move(helpers_[i]->engine) != nullptr});
  const std::size_t chosen = choose_thread(results);
  if (chosen == 0) return false;
  engine.root.moves = helpers_[chosen - 1]->engine.root.moves;
  return true;
}

void SearchPool::publish_nodes(std::uint32_t index, std::int64_t nodes) {
  counters_[index].nodes.store(nodes, std::memory_order_relaxed);
}

void SearchPool::publish_depth(std::uint32_t index, std::int32_t depth) {
  counters_[index].depth.store(depth, std::memory_order_relaxed);
}

std::int64_t SearchPool::total_nodes(std::uint32_t index, std::int64_t own) const {
  std::int64_t total = std::max<std::int64_t>(own, 0);
  for (std::size_t i = 0; i < threads_; ++i)
    if (i != index) total += counters_[i].nodes.load(std::memory_order_relaxed);
  return total;
}

void SearchPool::publish_tbhits(std::uint32_t index, std::int64_t tbhits) {
  counters_[index].tbhits.store(tbhits, std::memory_order_relaxed);
}

std::int64_t SearchPool::total_tbhits(std::uint32_t index, std::int64_t own) const {
  std::int64_t total = own;
  for (std::size_t i = 0; i < threads_; ++i)
    if (i != index) total += counters_[i].tbhits.load(std::memory_order_relaxed);
  return total;
}

std::int32_t SearchPool::deepest_helper_depth() const {
  std::int32_t deepest = 0;
  for (std::size_t i = 1; i <= running_; ++i)
    deepest = std::max(deepest, counters_[i].depth.load(std::memory_order_relaxed));
  return deepest;
}

bool SearchPool::busy_elsewhere(std::uint64_t key) const {
  return busy_keys_[key & (BUSY_SLOTS - 1)].load(std::memory_order_relaxed) == key;
}

void SearchPool::mark_busy(std::uint64_t key) {
  busy_keys_[key & (BUSY_SLOTS - 1)].store(key, std::memory_order_relaxed);
}

void SearchPool::unmark_busy(std::uint64_t key) {
  std::uint64_t expected = key;
  busy_keys_[key & (BUSY_SLOTS - 1)].compare_exchange_strong(expected, 0, std::memory_order_relaxed);
}

Engine& SearchPool::helper_engine(std::size_t i) { return helpers_[i]->engine; }

SearchPool& default_search_pool() {
  static SearchPool pool;
  return pool;
}
