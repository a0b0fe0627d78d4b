// threads.cpp runs the helper threads of a search on several threads.
#include "search/threads.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/engine.h"
#include "board/fen.h"
#include "search/iterate.h"

namespace {

struct Helper {
  explicit Helper(HashTable& table) : engine(table) {}
  Engine engine;
  SearchPlan plan;
  std::atomic<std::int64_t> nodes = 0;
  std::atomic<std::int32_t> depth = 0;  // the deepest iteration finished
  std::thread thread;
};

// Kept from search to search, so that a search does not build its helpers'
// engines anew.
std::vector<std::unique_ptr<Helper>> helpers;
std::size_t running = 0;
std::atomic<bool> stop_flag = false;

void run_helper(Helper& helper) {
  iterative_deepening(helper.engine, false, helper.plan);
  helper.nodes.store(std::max<std::int64_t>(helper.engine.search.nodes, 0), std::memory_order_relaxed);
}

}  // namespace

std::string helper_fen(Engine& engine) {
  return write_fen_fields(engine) + ' ' + std::to_string(engine.board.halfmove_clock) + " 1";
}

void start_helpers(Engine& engine, const SearchPlan& plan) {
  stop_helpers();
  for (std::unique_ptr<Helper>& h : helpers) {
    h->nodes.store(0, std::memory_order_relaxed);
    h->depth.store(0, std::memory_order_relaxed);
  }
  const std::size_t count = plan.threads > 1 ? std::min(plan.threads, MAX_SEARCH_THREADS) - 1 : 0;
  if (count == 0) return;
  // Each helper starts from the same position: the board through its FEN,
  // the game's earlier positions for the repetition test, the live
  // parameters.
  const std::string fen = helper_fen(engine);
  stop_flag.store(false, std::memory_order_relaxed);
  for (std::size_t i = 0; i < count; ++i) {
    if (i == helpers.size() || &helpers[i]->engine.hash != &engine.hash) {
      auto helper = std::make_unique<Helper>(engine.hash);
      if (i == helpers.size())
        helpers.push_back(std::move(helper));
      else
        helpers[i] = std::move(helper);
    }
    Helper& h = *helpers[i];
    std::ostringstream ignored;
    read_fen(h.engine, fen, ignored);
    h.engine.game_keys = engine.game_keys;
    h.engine.params = engine.params;
    h.plan = SearchPlan{};
    // No depth limit: a helper that ran ahead of the deciding thread's last
    // depth keeps filling the table until it is stopped.
    h.plan.depth = FULL_DEPTH;
    h.plan.root_moves = plan.root_moves;
    h.plan.thread_index = static_cast<std::uint32_t>(i + 1);
    h.plan.shared_stop = &stop_flag;
    h.plan.published_nodes = &h.nodes;
    h.plan.published_depth = &h.depth;
  }
  // Started only once all are set up: a helper's thread touches nothing but
  // its own engine and the shared table.
  for (std::size_t i = 0; i < count; ++i) {
    Helper& h = *helpers[i];
    h.thread = std::thread([&h] { run_helper(h); });
  }
  running = count;
}

void stop_helpers() {
  if (running == 0) return;
  stop_flag.store(true, std::memory_order_relaxed);
  for (std::size_t i = 0; i < running; ++i) helpers[i]->thread.join();
  running = 0;
}

std::int64_t helper_nodes() {
  std::int64_t total = 0;
  for (const std::unique_ptr<Helper>& h : helpers) total += h->nodes.load(std::memory_order_relaxed);
  return total;
}

std::int32_t deepest_helper_depth() {
  std::int32_t deepest = 0;
  for (std::size_t i = 0; i < running; ++i)
    deepest = std::max(deepest, helpers[i]->depth.load(std::memory_order_relaxed));
  return deepest;
}

bool adopt_deeper_helper(Engine& engine) {
  Helper* deepest = nullptr;
  std::int32_t depth = engine.search.completed_depth;
  for (std::unique_ptr<Helper>& h : helpers) {
    const std::int32_t d = h->depth.load(std::memory_order_relaxed);
    if (d > depth && best_root_move(h->engine)) {
      deepest = h.get();
      depth = d;
    }
  }
  if (!deepest) return false;
  engine.root.moves = deepest->engine.root.moves;
  return true;
}
