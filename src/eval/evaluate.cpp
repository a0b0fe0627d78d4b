// evaluate.cpp scores the board: material, piece-square tables blended by the
// game phase, king tropism, pawn structure, outposts, rook files and the
// bishop pair, all from the live EvalParams.
#include "eval/evaluate.h"

#include <algorithm>
#include <bit>
#include <span>

#include "board/engine.h"

namespace {

// Pawn islands of one colour: runs of files holding its pawns. A run starts
// at every occupied file whose neighbour towards the h-file is empty.
int count_islands(Bitboard pawns) {
  Bitboard files = pawns | (pawns >> 32);
  files |= files >> 16;
  files |= files >> 8;
  files &= 0xFF;  // bit f: a pawn on file f (0 = h-file)
  return std::popcount(files & ~(files << 1));
}

// The squares of one colour's pieces by type (index: the type, 1 .. 6).
struct TypeSquares {
  Bitboard of[8] = {};
};

// Material, piece-square and tropism sums of one colour's pieces, with the
// squares of its pieces by type. `flip` mirrors the square for the tables
// (56 for Black, whose tables are White's seen from the other side);
// `enemy_king` is none when that king is missing.
struct SideSums {
  std::int64_t material = 0, mg = 0, eg = 0, trop = 0;
  TypeSquares squares;
};

SideSums side_sums(const EvalParams& p, std::span<Piece* const> pieces, int flip, const Square* enemy_king) {
  SideSums sums;
  const std::int32_t* tropism = enemy_king ? p.tropism_table[enemy_king->index] : nullptr;
  for (const Piece* piece : pieces) {
    const Square* square = piece->square;
    if (!square) continue;
    const int s = square->index;
    const PieceCode code = piece->code;
    const int t = type_of(code);
    sums.material += p.material_value[code];
    sums.mg += p.middle_game[t][s ^ flip];
    sums.eg += p.end_game[t][s ^ flip];
    if (tropism) sums.trop += tropism[s];
    sums.squares.of[t] |= square->mask;
  }
  return sums;
}

}  // namespace

std::int32_t evaluate() {
  const Board& board = engine.board;
  EvalParams& p = engine.params;

  // Step 1: the kings, whose squares the tropism terms measure from.
  const Square* white_king = king_square(board, 0);
  const Square* black_king = king_square(board, 1);

  // Step 2: material, piece-square tables, tropism towards the enemy king,
  // one colour at a time. Sums are kept in 64 bits so that extreme parameter
  // sets cannot overflow; every piece of a colour has that colour's code.
  const SideSums white = side_sums(p, board.by_colour[0], 0, black_king);
  const SideSums black = side_sums(p, board.by_colour[1], 56, white_king);
  const Bitboard white_pawns = white.squares.of[PAWN];
  const Bitboard black_pawns = black.squares.of[PAWN];
  const std::int64_t mg = white.mg - black.mg;
  const std::int64_t eg = white.eg - black.eg;
  const std::int64_t trop = white.trop - black.trop;
  p.white_material = static_cast<std::int32_t>(white.material);
  p.black_material = static_cast<std::int32_t>(black.material);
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
  for (Bitboard bb = white_pawns; bb; bb &= bb - 1) {
    const int s = std::countr_zero(bb);
    if (file_span_masks[s].above & white_pawns)
      structure += p.double_pawn_penalty;
    else if (file_span_masks[s].above & black_pawns)
      continue;
    else if (!(adjacent_span_masks[s].above & black_pawns))
      structure += p.unstopable_pawn_bonus;
    else
      structure += p.passed_pawn_bonus;
  }
  for (Bitboard bb = black_pawns; bb; bb &= bb - 1) {
    const int s = std::countr_zero(bb);
    if (file_span_masks[s].below & black_pawns)
      structure -= p.double_pawn_penalty;
    else if (file_span_masks[s].below & white_pawns)
      continue;
    else if (!(adjacent_span_masks[s].below & white_pawns))
      structure -= p.unstopable_pawn_bonus;
    else
      structure -= p.passed_pawn_bonus;
  }
  for (Bitboard bb = white.squares.of[KNIGHT]; bb; bb &= bb - 1)
    if (!(adjacent_span_masks[std::countr_zero(bb)].above & black_pawns)) structure += p.knight_outpost_bonus;
  for (Bitboard bb = black.squares.of[KNIGHT]; bb; bb &= bb - 1)
    if (!(adjacent_span_masks[std::countr_zero(bb)].below & white_pawns)) structure -= p.knight_outpost_bonus;
  for (Bitboard bb = white.squares.of[ROOK]; bb; bb &= bb - 1) {
    const Bitboard file = file_mask(std::countr_zero(bb) % 8);
    if (!(file & white_pawns)) structure += (file & black_pawns) ? p.rook_on_semi_opened_file : p.rook_on_opened_file;
  }
  for (Bitboard bb = black.squares.of[ROOK]; bb; bb &= bb - 1) {
    const Bitboard file = file_mask(std::countr_zero(bb) % 8);
    if (!(file & black_pawns)) structure -= (file & white_pawns) ? p.rook_on_semi_opened_file : p.rook_on_opened_file;
  }
  const int white_bishops = std::popcount(white.squares.of[BISHOP]);
  const int black_bishops = std::popcount(black.squares.of[BISHOP]);

  // Step 7: bishop pair.
  if (white_bishops >= 2) base += p.bishop_pair_bonus;
  if (black_bishops >= 2) base -= p.bishop_pair_bonus;

  // Step 8: from the side to move's point of view.
  const std::int64_t total = base + structure;
  const std::int64_t clamped = std::clamp<std::int64_t>(total, INT32_MIN + 1, INT32_MAX);
  return static_cast<std::int32_t>(board.side_to_move == WHITE ? clamped : -clamped);
}
