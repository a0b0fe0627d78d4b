// bench.cpp searches a fixed list of positions to a fixed depth with output
// off and prints the total node count (the bench signature) and the speed.
//
//   halvore-bench [depth]
//
// Exit status 0 (also after --help, which prints the usage); 2 for a bad
// depth or extra arguments, with the reason on the error stream. "halvore bench [depth]" runs the same bench.
#include <iostream>
#include <optional>
#include <string>

#include "command_line.h"
#include "shell/bench_positions.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const ToolUsage usage{"halvore-bench", "usage: halvore-bench [depth]   (depth 1 to " +
                                             std::to_string(BENCH_MAX_DEPTH) + ", default " +
                                             std::to_string(BENCH_DEPTH) + ")\n"};
  if (only_asks_for_help(argc, argv)) {
    std::cout << usage.text << std::flush;
    return 0;
  }
  std::uint32_t depth = BENCH_DEPTH;
  if (argc > 2) return refuse_command_line(usage, "too many arguments");
  if (argc == 2) {
    const std::optional<std::uint32_t> given = whole_number(argv[1], 1, BENCH_MAX_DEPTH);
    if (!given) return refuse_command_line(usage, std::string("bad depth '") + argv[1] + "'");
    depth = *given;
  }
  run_and_print_bench(depth);
  return 0;
}
