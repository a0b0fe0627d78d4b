// diagnostics.cpp writes the "info" report of both front ends.
#include "shell/diagnostics.h"

#include <iostream>

#include "board/engine.h"
#include "board/fen.h"
#include "moves/make_move.h"

namespace {
// The shell works on the main thread's engine.
Engine& engine = main_engine;
}  // namespace

void print_info_block(const std::string& before_moves, AfterFen after_fen) {
  std::cout << "Info:" << std::endl;
  std::cout << before_moves;
  std::cout << "Available moves :" << std::endl;
  print_available_moves(engine);
  std::cout << "FEN: " << std::endl << write_fen(engine) << std::endl;
  if (after_fen == AfterFen::BLANK_LINE) std::cout << std::endl;
  if (after_fen == AfterFen::BOARD_PICTURE) print_board(engine);
  std::cout << "best found line ";
  print_line(engine);
  std::cout << std::endl;
  print_hash_info(engine);
  print_history(engine);
  print_killers(engine);
}
