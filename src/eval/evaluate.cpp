// evaluate.cpp scores the board: material, piece-square tables blended by the
// game phase, king tropism, pawn structure, outposts, rook files and the
// bishop pair, all from the live EvalParams.
#include "eval/evaluate.h"

#include <algorithm>
#include <bit>

#include "board/engine.h"

namespace {

// Pawn islands of one colour: runs of files holding its pawns, h-file to a-file.
int count_islands(Bitboard pawns) {
  int islands = 0;
  bool previous = false;
  for (int file = 0; file < 8; ++file) {
    const bool occupied = (pawns & file_mask(file)) != 0;
    if (occupied && !previous) ++islands;
    previous = occupied;
  }
  return islands;
}

}  // namespace

std::int32_t evaluate() {
  const Board& board = engine.board;
  EvalParams& p = engine.params;

  // Step 1: scratch fields and running sums. Sums are kept in 64 bits so that
  // extreme parameter sets cannot overflow.
  std::int64_t white_material = 0, black_material = 0;
  Bitboard white_pawns = 0, black_pawns = 0;
  std::int64_t mg = 0, eg = 0, trop = 0;
  const Square* white_king = king_square(board, 0);
  const Square* black_king = king_square(board, 1);

  // Step 2: material, piece-square tables, tropism towards the enemy king.
  for (const auto& piece : board.pieces) {
    if (!piece->square) continue;
    const int s = piece->square->index;
    const PieceCode code = piece->code;
    const int t = type_of(code);
    if (colour_of(code) == WHITE) {
      white_material += p.material_value[code];
      mg += p.middle_game[t][s];
      eg += p.end_game[t][s];
      if (black_king) trop += p.tropism_table[black_king->index][s];
    } else {
      black_material += p.material_value[code];
      mg -= p.middle_game[t][s ^ 56];
      eg -= p.end_game[t][s ^ 56];
      if (white_king) trop -= p.tropism_table[white_king->index][s];
    }
    if (code == WHITE + PAWN) white_pawns |= piece->square->mask;
    if (code == BLACK + PAWN) black_pawns |= piece->square->mask;
  }
  p.white_material = static_cast<std::int32_t>(white_material);
  p.black_material = static_cast<std::int32_t>(black_material);
  p.white_pawns = white_pawns;
  p.black_pawns = black_pawns;

  // Step 3: game phase, 1 with all material on the board, falling towards 0.
  float phase = 1.0f;
  if (p.total_start_material > 0) {
    const float on_board = static_cast<float>(p.white_material + static_cast<std::int64_t>(p.black_material));
    const float at_start = static_cast<float>(p.total_start_material);
    phase = static_cast<float>(static_cast<double>(on_board) / static_cast<double>(at_start));
    if (phase > 1.0f) phase = 1.0f;
  }

  // Step 4: middle game and tropism weighted by the phase, end game by the rest.
  const double g = phase;
  const double blended = static_cast<double>(static_cast<float>(mg + trop)) * g +
                         (1.0 - g) * static_cast<double>(static_cast<float>(eg)) +
                         static_cast<double>(std::int64_t{p.white_material} - p.black_material);
  const std::int64_t base_limit = std::int64_t{1} << 40;
  std::int64_t base =
      static_cast<std::int64_t>(std::clamp(blended, -static_cast<double>(base_limit), static_cast<double>(base_limit)));

  // Step 5: pawn islands.
  std::int64_t structure = std::int64_t{p.pawn_islands_penalty[count_islands(white_pawns)]} -
                           p.pawn_islands_penalty[count_islands(black_pawns)];

  // Step 6: pawns, knight outposts and rook files.
  int white_bishops = 0, black_bishops = 0;
  for (const auto& piece : board.pieces) {
    if (!piece->square) continue;
    const int s = piece->square->index;
    const Bitboard file = file_mask(piece->square->file);
    switch (piece->code) {
      case WHITE + PAWN:
        if (file_span_masks[s].above & white_pawns)
          structure += p.double_pawn_penalty;
        else if (file_span_masks[s].above & black_pawns)
          break;
        else if (!(adjacent_span_masks[s].above & black_pawns))
          structure += p.unstopable_pawn_bonus;
        else
          structure += p.passed_pawn_bonus;
        break;
      case BLACK + PAWN:
        if (file_span_masks[s].below & black_pawns)
          structure -= p.double_pawn_penalty;
        else if (file_span_masks[s].below & white_pawns)
          break;
        else if (!(adjacent_span_masks[s].below & white_pawns))
          structure -= p.unstopable_pawn_bonus;
        else
          structure -= p.passed_pawn_bonus;
        break;
      case WHITE + KNIGHT:
        if (!(adjacent_span_masks[s].above & black_pawns)) structure += p.knight_outpost_bonus;
        break;
      case BLACK + KNIGHT:
        if (!(adjacent_span_masks[s].below & white_pawns)) structure -= p.knight_outpost_bonus;
        break;
      case WHITE + ROOK:
        if (!(file & white_pawns))
          structure += (file & black_pawns) ? p.rook_on_semi_opened_file : p.rook_on_opened_file;
        break;
      case BLACK + ROOK:
        if (!(file & black_pawns))
          structure -= (file & white_pawns) ? p.rook_on_semi_opened_file : p.rook_on_opened_file;
        break;
      case WHITE + BISHOP: ++white_bishops; break;
      case BLACK + BISHOP: ++black_bishops; break;
      default: break;
    }
  }

  // Step 7: bishop pair.
  if (white_bishops >= 2) base += p.bishop_pair_bonus;
  if (black_bishops >= 2) base -= p.bishop_pair_bonus;

  // Step 8: from the side to move's point of view.
  const std::int64_t total = base + structure;
  const std::int64_t clamped = std::clamp<std::int64_t>(total, INT32_MIN + 1, INT32_MAX);
  return static_cast<std::int32_t>(board.side_to_move == WHITE ? clamped : -clamped);
}
