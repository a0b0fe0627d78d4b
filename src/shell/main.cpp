// main.cpp is the entry of the engine: banner, start-up tables, the initial
// position, then the console. With arguments it runs a command instead:
//
//   halvore                  the console
//   halvore bench [depth]    the bench of halvore-bench, with its report
//   halvore --help, -h       the usage, on standard output
//
// Any other arguments are refused with the usage on the error stream and
// exit status 2.
#include <iostream>
#include <optional>
#include <string>

#include "board/board.h"
#include "board/engine.h"
#include "common/number_words.h"
#include "eval/eval_params.h"
#include "platform/platform.h"
#include "shell/bench_positions.h"
#include "shell/console.h"

namespace {

std::string usage() {
  return "usage: halvore                  the chess command line (\"uci\" switches to UCI)\n"
         "       halvore bench [depth]    searches the bench positions to depth (1 to " +
         std::to_string(BENCH_MAX_DEPTH) + ", default " + std::to_string(BENCH_DEPTH) +
         ");\n"
         "                                prints the time, \"nodes N\" and last \"N nodes M nps\"\n"
         "       halvore --help, -h       this text\n";
}

int refuse(const std::string& problem) {
  std::cerr << "halvore: " << problem << "\n" << usage() << std::flush;
  return 2;
}

int run_command_line(int argc, char** argv) {
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    if (argc > 2) return refuse("too many arguments");
    std::cout << usage() << std::flush;
    return 0;
  }
  if (command != "bench") return refuse("unknown argument '" + command + "'");
  if (argc > 3) return refuse("too many arguments");
  std::uint32_t depth = BENCH_DEPTH;
  if (argc == 3) {
    const std::optional<std::uint32_t> given = whole_number(argv[2], 1, BENCH_MAX_DEPTH);
    if (!given) return refuse(std::string("bad bench depth '") + argv[2] + "'");
    depth = *given;
  }
  run_and_print_bench(depth);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Unsynchronised streams keep a pending "stop" visible to the input poll.
  std::ios::sync_with_stdio(false);
  if (argc > 1) return run_command_line(argc, argv);
  init_standard_input();
  std::cout << "Halvore 1.3 engine" << std::endl;
  setup_initial_position(main_engine);
  console_loop();
  return 0;
}
