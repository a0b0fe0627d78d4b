// bench.cpp searches a fixed list of positions to a fixed depth with output
// off and prints the total node count (the bench signature) and the speed.
//
//   halvore-bench [depth]
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "bench/bench_positions.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::uint32_t depth = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : BENCH_DEPTH;
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t nodes = run_bench(depth);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::cout << "time " << ms << " ms, " << (ms > 0 ? nodes * 1000 / ms : 0) << " nodes per second" << std::endl;
  std::cout << "nodes " << nodes << std::endl;
  return 0;
}
