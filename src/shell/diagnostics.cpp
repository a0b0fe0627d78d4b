// diagnostics.cpp writes the "info" report of both front ends.
#include "shell/diagnostics.h"

#include <iostream>

#include "board/engine.h"
#include "board/fen.h"
#include "moves/make_move.h"

void print_info_block(const std::string& before_moves, AfterFen after_fen) {
  std::cout << "Info:" << std::endl;
  std::cout << before_moves;
  std::cout << "Available moves :" << std::endl;
  print_available_moves();
  std::cout << "FEN: " << std::endl << write_fen() << std::endl;
  if (after_fen == AfterFen::BLANK_LINE) std::cout << std::endl;
  if (after_fen == AfterFen::BOARD_PICTURE) print_board();
  std::cout << "best found line ";
  print_line();
  std::cout << std::endl;
  print_hash_info();
  print_history();
  print_killers();
}
