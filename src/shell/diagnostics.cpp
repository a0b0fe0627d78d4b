// diagnostics.cpp writes the shared parts of the "info" reports.
#include "shell/diagnostics.h"

#include <iostream>

#include "board/engine.h"
#include "board/fen.h"
#include "moves/make_move.h"

void print_moves_and_fen() {
  std::cout << "Available moves :" << std::endl;
  print_available_moves();
  std::cout << "FEN: " << std::endl << write_fen() << std::endl;
}

void print_best_line_and_tables() {
  std::cout << "best found line ";
  print_line();
  std::cout << std::endl;
  print_hash_info();
  print_history();
  print_killers();
}
