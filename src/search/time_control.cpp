// time_control.cpp: how long a search may take and when it must stop.
#include "search/time_control.h"

#include <algorithm>

#include "board/engine.h"
#include "board/types.h"

namespace {

// The search's own limits (deadline, node limit) end it at once, except in
// the first iteration, which runs on until it has a move to play.
void limit_reached(SearchState& s, std::int64_t elapsed) {
  if (!s.first_iteration) {
    s.stop_requested = true;
    return;
  }
  if (!s.stop_pending) {
    s.stop_pending = true;
    s.stop_pending_since_ms = elapsed;
  }
}

}  // namespace

SearchPlan time_budget(const SearchLimits& limits, std::int32_t side) {
  SearchPlan plan;
  plan.depth = limits.depth;
  if (limits.infinite) {
    plan.depth = FULL_DEPTH;
    plan.infinite = true;
    return plan;
  }
  // A mate in N moves takes 2N - 1 plies; depth 2N leaves one to spare.
  if (limits.mate != 0) plan.depth = std::min<std::uint64_t>(plan.depth, std::uint64_t{2} * limits.mate);
  plan.node_limit = limits.nodes;
  const bool white = side == WHITE;
  const std::uint32_t clock = white ? limits.wtime : limits.btime;
  const std::uint32_t increment = white ? limits.winc : limits.binc;
  const bool clock_given = white ? limits.wtime_given : limits.btime_given;
  // Never plan to use the whole clock: keep the margin (half a tiny clock) in
  // hand, and always allow at least 1 ms. That is the most the side can
  // afford, and no search runs past it.
  const std::uint64_t margin = std::min<std::uint64_t>(limits.move_overhead, clock / 2);
  const std::uint64_t most = std::max<std::uint64_t>(1, clock - margin);
  if (clock_given) plan.cap_ms = static_cast<std::uint32_t>(most);
  if (limits.movetime != 0) {
    plan.budget_ms =
        clock_given ? static_cast<std::uint32_t>(std::min<std::uint64_t>(limits.movetime, most)) : limits.movetime;
    if (!clock_given) plan.cap_ms = limits.movetime;
    return plan;
  }
  if (!clock_given) return plan;
  const double moves = limits.movestogo != 0 ? limits.movestogo : DEFAULT_MOVES_TO_GO;
  const std::uint64_t share = static_cast<std::uint64_t>(static_cast<double>(clock) / moves) + increment;
  plan.budget_ms = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(share, 1, most));
  plan.clock_share = true;
  return plan;
}

void apply_time_settings(SearchState& s, const SearchPlan& plan, const SearchParams& settings) {
  if (!plan.clock_share || settings.time_soft <= 0) return;
  const std::int64_t share = plan.budget_ms;
  s.soft_ms = std::max<std::int64_t>(1, share * settings.time_soft / 100);
  s.unstable_ms = std::max<std::int64_t>(0, share * settings.time_unstable / 100);
  if (settings.time_hard > 100)
    s.budget_ms = std::clamp<std::int64_t>(share * settings.time_hard / 100, share,
                                           std::max<std::int64_t>(share, plan.cap_ms / 2));
}

bool soft_limit_reached(Engine& engine, bool unstable) {
  const SearchState& s = engine.search;
  return s.soft_ms != 0 && !s.pondering &&
         elapsed_ms(engine) - s.ponderhit_ms >= s.soft_ms + (unstable ? s.unstable_ms : 0);
}

void note_search_limits(Engine& engine, std::int64_t elapsed) {
  SearchState& s = engine.search;
  if (!s.pondering && s.budget_ms != 0 && elapsed >= s.budget_ms) limit_reached(s, elapsed);
  if (s.node_limit != 0 && reported_nodes(engine) >= s.node_limit) limit_reached(s, elapsed);
}

void release_held_stop(Engine& engine, std::int64_t elapsed) {
  SearchState& s = engine.search;
  if (s.stop_pending && (!engine.pv.iteration_lines.empty() || elapsed - s.stop_pending_since_ms >= STOP_GRACE_MS ||
                         (s.cap_ms != 0 && !s.pondering && elapsed >= s.cap_ms)))
    s.stop_requested = true;
}
