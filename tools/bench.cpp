// bench.cpp searches a fixed list of positions to a fixed depth with output
// off and prints the total node count (the bench signature) and the speed.
//
//   halvore-bench [depth]
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "bench/bench_positions.h"
#include "speed_line.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::uint32_t depth = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : BENCH_DEPTH;
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t nodes = run_bench(depth);
  print_speed_and_count(start, static_cast<std::uint64_t>(nodes));
  return 0;
}
