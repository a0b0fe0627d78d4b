// search.h holds the alpha-beta search with its quiescence search, the score
// constants and the state of the running search.
#pragma once

#include <chrono>
#include <cstdint>

constexpr std::int32_t MATE_VALUE = 10000000;
constexpr std::int32_t MATE_THRESHOLD = 9999900;
constexpr std::int32_t ABORT_SCORE = 20000000;

// Node flags passed down the recursion.
constexpr std::uint32_t NULL_SUBTREE = 1;  // below a null move
constexpr std::uint32_t SCOUT = 2;         // below a null-window search
constexpr std::uint32_t AFTER_NULL = 4;    // the move into this node was the null move

// Every node polls the clock and the input when `nodes` is a multiple of this.
constexpr std::int64_t POLL_INTERVAL = 1024;
// How long a stop may wait for the first iteration to give a move. A build
// may set it: the fuzz targets shorten it, because every crowded position
// they make would otherwise cost them a whole second.
#ifndef HALVORE_STOP_GRACE_MS
#define HALVORE_STOP_GRACE_MS 1000
#endif
constexpr std::int64_t STOP_GRACE_MS = HALVORE_STOP_GRACE_MS;

// The running search, reset by iterative_deepening at the start of every search.
struct SearchState {
  std::chrono::steady_clock::time_point start_time;
  std::int64_t budget_ms;  // 0: no time limit
  // Counts generated children minus illegal ones found; can dip below 0.
  std::int64_t nodes;
  bool stop_requested;
  bool output_enabled;  // polls standard input and writes the "info" lines
  // While the first iteration runs, a deadline or a stop is only remembered
  // here, so that a search finishes at least one iteration and has a move to
  // play. A remembered stop takes effect once the root has recorded a line,
  // or after STOP_GRACE_MS in positions whose first iteration never ends.
  bool first_iteration;
  bool stop_pending;
  std::int64_t stop_pending_since_ms;
  // A search without time budget and with the full depth limit also stops
  // when standard input ends.
  bool stops_at_input_end;
  std::int32_t root_depth_limit;
};

std::int32_t alpha_beta(std::int32_t depth, bool root_report, std::int32_t alpha, std::int32_t beta, bool& follow_pv,
                        std::uint32_t flags);
std::int32_t quiescence(std::int32_t alpha, std::int32_t beta);

// Milliseconds since the search started, on a monotonic clock.
std::int64_t elapsed_ms();
