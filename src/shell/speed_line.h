// speed_line.h: the time and count lines of the measuring commands
// (halvore-perft's last two, the bench's first two), with the rate computed
// as the search's "info nps" computes it. Returns the rate it printed.
#pragma once

#include <chrono>
#include <cstdint>
#include <iostream>

#include "search/iterate.h"

inline std::int64_t print_speed_and_count(std::chrono::steady_clock::time_point start, std::uint64_t count) {
  const std::int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  const std::int64_t rate = nodes_per_second(static_cast<std::int64_t>(count), ms);
  std::cout << "time " << ms << " ms, " << rate << " nodes per second" << std::endl;
  std::cout << "nodes " << count << std::endl;
  return rate;
}
