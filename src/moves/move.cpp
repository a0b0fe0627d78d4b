// move.cpp implements the ply-stack and best-line operations and the
// coordinate text of a move.
#include "moves/move.h"

#include <iostream>

#include "board/engine.h"

void reset_ply_stack(Engine& engine) {
  for (int p = 0; p < MAX_PLY; ++p) {
    engine.move_lists[p].clear();
    engine.ply_states[p] = PlyState{0, 0, 0, nullptr, true, nullptr, 0};
  }
  engine.ply = 0;
}

std::string move_text(const Move* move) {
  std::string text{file_letter(move->from->file), rank_digit(move->from->rank), file_letter(move->to->file),
                   rank_digit(move->to->rank)};
  if (move->promotes) text += 'q';
  return text;
}

void print_move(const Move* move) { std::cout << move_text(move); }

void pv_clear(Engine& engine) {
  PvTable& pv = engine.pv;
  // The rows need no clearing: a row is read only up to its length, and
  // every entry up to a length was written by the search that set it (each
  // node sets its row's length before its moves are searched).
  for (int r = 0; r < MAX_PLY; ++r) {
    pv.pv_length[r] = 0;
    pv.previous_pv[r] = nullptr;
  }
  pv.iteration_lines.clear();
}

void pv_update(Engine& engine, const Move* move, std::uint32_t p) {
  PvTable& pv = engine.pv;
  pv.pv_moves[p][p] = move;
  for (std::int32_t c = static_cast<std::int32_t>(p) + 1; c < pv.pv_length[p + 1]; ++c)
    pv.pv_moves[p][c] = pv.pv_moves[p + 1][c];
  pv.pv_length[p] = pv.pv_length[p + 1];
}

void pv_follow(Engine& engine, std::span<const Move* const> line) {
  for (std::size_t p = 0; p < MAX_PLY; ++p) engine.pv.previous_pv[p] = p < line.size() ? line[p] : nullptr;
}

void pv_record_iteration(Engine& engine, std::int32_t score, std::int32_t depth) {
  PvTable& pv = engine.pv;
  IterationLine line;
  line.moves.reserve(MAX_PLY);
  for (std::int32_t i = 0; i < pv.pv_length[0]; ++i) line.moves.push_back(pv.pv_moves[0][i]);
  line.score = score;
  line.depth = depth;
  pv.iteration_lines.push_back(std::move(line));
}

IterationLine pv_last_iteration(Engine& engine) {
  if (engine.pv.iteration_lines.empty()) return IterationLine{};
  return engine.pv.iteration_lines.back();
}

void print_line(Engine& engine) {
  const PvTable& pv = engine.pv;
  for (std::int32_t i = 0; i < pv.pv_length[0]; ++i) {
    print_move(pv.pv_moves[0][i]);
    std::cout << ' ';
  }
  std::cout << std::endl;
}
