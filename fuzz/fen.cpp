// fen.cpp: fuzz target of the FEN reader and of everything that works on the
// position it sets up: evaluation, the FEN writer, the board picture, move
// generation and a depth-2 search that plays its move.
//
// The search also gets a time budget of 25 ms. Depth 2 alone does not bound
// it: in a crowded position (nine queens a side, or a kingless board full of
// mutual captures) the capture search of one iteration runs for minutes. With
// the budget such a search ends shortly after its deadline (the first
// iteration's grace, 20 ms in the fuzz build), so a time-out here means a
// search that failed to stop.
#include "board/fen.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/board.h"
#include "board/engine.h"
#include "common/text.h"
#include "eval/evaluate.h"
#include "fuzz_support.h"
#include "moves/make_move.h"
#include "search/iterate.h"

namespace {
constexpr std::uint32_t SEARCH_DEPTH = 2;
constexpr std::uint32_t SEARCH_BUDGET_MS = 25;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_engine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Every input starts from the initial position; the FEN reader then clears
  // the board itself.
  fuzz::reset_position();

  read_fen(engine, text);
  drop_captured_pieces(engine);
  evaluate(engine);
  const std::string written = write_fen(engine);
  print_board(engine);
  print_available_moves(engine);

  // Iterative deepening, then the chosen move (or the first legal one when
  // the budget ran out before any root move finished) is played.
  think_and_play(engine, false, SEARCH_DEPTH, SEARCH_BUDGET_MS);

  // The placement the writer gives reads back to the same placement: every
  // piece on the board was accepted once, so it is accepted again.
  read_fen(engine, written);
  fuzz::check(word_at(write_fen(engine), 1) == word_at(written, 1), "FEN placement survives writing and reading back");

  fuzz::reset_position();
  return 0;
}
