// iterate.h holds the driver around the search: the time budget of a "go",
// iterative deepening, the root reports and playing the chosen move.
#pragma once

#include <cstdint>

// What a "go" line asked for; times in milliseconds.
struct SearchLimits {
  std::uint32_t wtime = 0;
  std::uint32_t btime = 0;
  std::uint32_t winc = 0;
  std::uint32_t binc = 0;
  std::uint32_t movetime = 0;
  std::uint32_t movestogo = 0;
  std::uint32_t depth = 100;
  bool infinite = false;
  bool wtime_given = false;  // the clock words were on the line
  bool btime_given = false;
};

struct SearchPlan {
  std::uint32_t depth;
  std::uint32_t budget_ms;  // 0: no time limit
};

constexpr std::uint32_t FULL_DEPTH = 100;

SearchPlan time_budget(const SearchLimits& limits, std::int32_t side);
std::int32_t iterative_deepening(bool output_enabled, std::uint32_t max_depth, std::uint32_t budget);
std::int32_t think_and_play(bool output_enabled, std::uint32_t max_depth, std::uint32_t budget);
void report_root_improvement(std::int32_t score, std::int32_t depth);
