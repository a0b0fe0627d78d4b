// main.cpp is the entry of the engine: banner, start-up tables, the initial
// position, then the console.
#include <iostream>

#include "board/board.h"
#include "eval/eval_params.h"
#include "platform/platform.h"
#include "shell/console.h"

int main() {
  // Unsynchronised streams keep a pending "stop" visible to the input poll.
  std::ios::sync_with_stdio(false);
  init_standard_input();
  std::cout << "Halvore 1.3 engine" << std::endl;
  init_span_masks();
  setup_initial_position();
  console_loop();
  return 0;
}
