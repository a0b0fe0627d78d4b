// console.cpp is the chess command line: it shows the board, prompts, reads
// one command word and runs it.
//
//   exit         end the program
//   uci          hand the process to the UCI front end for good
//   move e2e4    play a move given by its squares
//   eval         print the static evaluation of the board
//   ai           search to the main depth and play the best move
//   info         print the diagnostic block
//   fen          set the built-in test position
//   depth N      set the main depth
//   load N       read autotuning/best_conf_N.txt into the live parameters
//   test         run the self-tuning tournament
#include "shell/console.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "board/engine.h"
#include "board/fen.h"
#include "common/text.h"
#include "eval/evaluate.h"
#include "moves/make_move.h"
#include "params/param_file.h"
#include "search/input_poll.h"
#include "search/iterate.h"
#include "shell/diagnostics.h"
#include "shell/uci.h"
#include "tuning/tuning.h"

namespace {
// The shell works on the main thread's engine.
Engine& engine = main_engine;
}  // namespace

std::uint32_t main_depth = 6;

namespace {

constexpr const char* TEST_POSITION = "r1bq1rk1/pp1n1ppp/4pn2/2pp4/1b1PP3/2NB4/PPP1NPPP/R1BQ1RK1 w - - 0 9 ";

}  // namespace

void load_parameter_file(std::uint32_t n) {
  const std::string name = best_set_file_name(n);
  if (read_param_file(engine.params, name)) {
    std::cout << "custom evaluation is loaded" << std::endl;
  } else {
    set_default_params(engine.params);
    std::cout << "something went wrong while parsing the file" << std::endl;
    std::cout << "initial evaluation is loaded" << std::endl;
  }
}

void console_loop() {
  std::cout << "chess command line" << std::endl;
  bool running = true;
  while (running) {
    print_board(engine);
    std::cout << std::endl << ">>" << std::flush;
    std::string word;
    if (!(std::cin >> word)) return;  // end of input ends the console
    if (word == "exit") running = false;
    if (word == "uci") uci_session();
    if (word == "move") {
      std::string move;
      if (std::cin >> move) play_move_word(engine, move);
    }
    if (word == "eval") std::cout << "position evaluation :" << evaluate(engine) << std::endl;
    if (word == "ai") {
      // Commands that arrive during the search run after it.
      keep_lines_during_search(true);
      think_and_play(engine, true, main_depth, 0);
      keep_lines_during_search(false);
      put_back_kept_lines();
    }
    if (word == "info") print_info_block("main depth : " + std::to_string(main_depth) + "\n", AfterFen::BLANK_LINE);
    if (word == "fen") read_fen(engine, TEST_POSITION);
    if (word == "depth") read_unsigned_word(std::cin, main_depth);
    if (word == "load") {
      std::uint32_t n = 0;
      if (read_unsigned_word(std::cin, n)) load_parameter_file(n);
    }
    if (word == "test") run_tuning_tournament(engine);
  }
}
