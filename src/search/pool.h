// pool.h: the threads of a search on several threads, owned by one
// SearchPool. The deciding thread is the caller's (it reads the input, keeps
// the time and answers); the pool starts beside it threads - 1 helpers, each
// with an Engine of its own (board, ply stack, best lines, killers, history,
// parameters), on the same root and the same shared transposition table.
// Every thread runs the same deepening (iterative_deepening) under the same
// plan, less what only the deciding thread does: the time limits, the
// output, pondering, the several lines and the weakened engine's second
// thought. The threads spread over the tree (a node puts off the moves
// another thread is searching, in the pool's table of positions being
// searched), so that what one stores is what the others find.
//
// The limits hold for the whole pool: the node limit counts the nodes of
// every thread (each publishes its count at its polls), the depth limit caps
// every thread, and the search ends once any thread has finished the
// deepest iteration asked for. When the deciding thread's deepening ends,
// for whatever reason, the pool stops and joins the helpers and chooses the
// result among the threads (choose_thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Engine;
struct SearchPlan;

// The most threads a search may use (the Threads option's maximum).
constexpr std::uint32_t MAX_SEARCH_THREADS = 256;

// What a thread's finished search offers as the result: the deepest
// iteration it finished, and whether it holds a best root move.
struct ThreadResult {
  std::int32_t depth = 0;
  bool has_move = false;
};

// The thread whose root list the search plays and reports: the one that
// finished the deepest iteration and holds a move; on equal depths the
// lowest index, so the deciding thread (index 0) keeps its own result
// unless a helper went deeper.
std::size_t choose_thread(const std::vector<ThreadResult>& results);

// The position of `engine` as its helpers read it: the four FEN fields and
// the fifty-move clock.
std::string helper_fen(Engine& engine);

class SearchPool {
 public:
  SearchPool();
  ~SearchPool();  // stops and joins any helper still running
  SearchPool(const SearchPool&) = delete;
  SearchPool& operator=(const SearchPool&) = delete;

  // The deciding thread, once it has emptied the table for its search:
  // starts plan.threads - 1 helpers on the position of `engine`, each
  // with the game's earlier positions and the live parameters, searching
  // under the helpers' form of `plan`. Nothing when plan.threads is 1.
  void start(Engine& engine, const SearchPlan& plan);
  // Stops the helpers and waits for them; then, when `adopt` and a helper
  // finished a deeper iteration than `engine`'s search, that helper's root
  // list replaces the engine's. Whether it did. Safe to call when nothing
  // runs.
  bool finish(Engine& engine, bool adopt);

  // Read and written at the threads' polls.
  bool stopped() const { return stop_.load(std::memory_order_relaxed); }
  // A thread publishes its node count and the deepest iteration it has
  // finished (index 0: the deciding thread).
  void publish_nodes(std::uint32_t index, std::int64_t nodes);
  void publish_depth(std::uint32_t index, std::int32_t depth);
  // The same for the reads of the endgame tables that found a position.
  void publish_tbhits(std::uint32_t index, std::int64_t tbhits);
  // The nodes of every thread of the current (or last) search, with
  // `own` in place of what thread `index` last published.
  std::int64_t total_nodes(std::uint32_t index, std::int64_t own) const;
  std::int64_t total_tbhits(std::uint32_t index, std::int64_t own) const;
  // The deepest iteration any helper has finished (0: none).
  std::int32_t deepest_helper_depth() const;

  // The table of positions being searched: a thread marks the position it
  // enters and unmarks it when done; another thread that finds it marked
  // puts that move off.
  bool busy_elsewhere(std::uint64_t key) const;
  void mark_busy(std::uint64_t key);
  void unmark_busy(std::uint64_t key);

  // The engines of the helpers started last (for inspection; index from 0).
  std::size_t helper_count() const { return started_; }
  Engine& helper_engine(std::size_t i);

 private:
  struct Helper;
  // Sets the stop flag and waits for every running helper.
  void join_helpers();
  // One thread's published figures, each on a cache line of its own.
  struct alignas(64) Counters {
    std::atomic<std::int64_t> nodes = 0;
    std::atomic<std::int32_t> depth = 0;
    std::atomic<std::int64_t> tbhits = 0;
  };
  static constexpr std::size_t BUSY_SLOTS = 1 << 14;

  // Kept from search to search, so that a search does not build its
  // helpers' engines anew.
  std::vector<std::unique_ptr<Helper>> helpers_;
  std::size_t running_ = 0;
  std::size_t started_ = 0;  // by the last start, running or not
  // The threads of the current (or last) search, the deciding one included.
  std::size_t threads_ = 1;
  std::atomic<bool> stop_ = false;
  std::unique_ptr<Counters[]> counters_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> busy_keys_;
};

// The pool of the shell's searches (a search whose plan names no pool).
SearchPool& default_search_pool();
