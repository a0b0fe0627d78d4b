// speed_line.h: the last two lines of the measuring tools, the time taken and
// the count, with the rate computed as the search's "info nps" computes it.
#pragma once

#include <chrono>
#include <cstdint>
#include <iostream>

#include "search/iterate.h"

inline void print_speed_and_count(std::chrono::steady_clock::time_point start, std::uint64_t count) {
  const std::int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::cout << "time " << ms << " ms, " << nodes_per_second(static_cast<std::int64_t>(count), ms) << " nodes per second"
            << std::endl;
  std::cout << "nodes " << count << std::endl;
}
