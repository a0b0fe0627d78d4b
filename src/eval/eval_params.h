// eval_params.h holds EvalParams, the complete tunable parameter set of the
// static evaluation, with its derived tables and scratch fields, and the two
// pawn-span mask tables the evaluation reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"

constexpr int EVAL_PARAM_COUNT = 5044;
constexpr int PIECE_TABLES = 7;  // table type 0 (never read) and pawn .. king

// A flat record of 5,044 signed 32-bit integers. The field order fixes the
// index of every value; the parameter files and the mutation address the set
// by these indexes (see at()). The piece-square tables hold White's view: a
// white piece on s reads entry s, a black piece entry s ^ 56.
struct EvalParams {
  std::int32_t material_value[PIECE_CODES];  // 0..31, by piece code
  std::int32_t double_pawn_penalty;          // 32
  std::int32_t pawn_islands_penalty[5];      // 33..37, by number of islands
  std::int32_t passed_pawn_bonus;            // 38
  std::int32_t unstopable_pawn_bonus;        // 39
  std::int32_t close_to_enemy_king_bonus;    // 40, scale of tropism_table
  std::int32_t knight_outpost_bonus;         // 41
  std::int32_t rook_on_semi_opened_file;     // 42
  std::int32_t rook_on_opened_file;          // 43
  std::int32_t bishop_pair_bonus;            // 44
  std::int32_t middle_game[PIECE_TABLES][BOARD_SQUARES];  // 45..492
  std::int32_t end_game[PIECE_TABLES][BOARD_SQUARES];     // 493..940
  // Derived by derive_params.
  std::int32_t total_start_material;                      // 941
  std::int32_t tropism_table[BOARD_SQUARES][BOARD_SQUARES];  // 942..5037
  // Scratch, filled by every evaluation.
  std::int32_t white_material;  // 5038
  std::int32_t black_material;  // 5039
  Bitboard white_pawns;         // 5040..5041
  Bitboard black_pawns;         // 5042..5043

  EvalParams();

  // The value at a flat index 0..5043.
  std::int32_t& at(int index) { return reinterpret_cast<std::int32_t*>(this)[index]; }
  std::int32_t at(int index) const { return reinterpret_cast<const std::int32_t*>(this)[index]; }
};

static_assert(sizeof(EvalParams) == EVAL_PARAM_COUNT * sizeof(std::int32_t));
static_assert(offsetof(EvalParams, double_pawn_penalty) == 32 * 4);
static_assert(offsetof(EvalParams, bishop_pair_bonus) == 44 * 4);
static_assert(offsetof(EvalParams, middle_game) == 45 * 4);
static_assert(offsetof(EvalParams, end_game) == 493 * 4);
static_assert(offsetof(EvalParams, total_start_material) == 941 * 4);
static_assert(offsetof(EvalParams, tropism_table) == 942 * 4);
static_assert(offsetof(EvalParams, white_material) == 5038 * 4);
static_assert(offsetof(EvalParams, white_pawns) == 5040 * 4);
static_assert(offsetof(EvalParams, black_pawns) == 5042 * 4);

// Flat indexes of the parameter blocks.
constexpr int MIDDLE_GAME_INDEX = 45;
constexpr int END_GAME_INDEX = 493;

// Span masks of a square: squares above it (towards rank 8) and below it.
struct SpanMasks {
  Bitboard above;
  Bitboard below;
};
extern SpanMasks file_span_masks[BOARD_SQUARES];
extern SpanMasks adjacent_span_masks[BOARD_SQUARES];

// The squares of one file (file index 0 = h-file).
inline constexpr Bitboard file_mask(int file) { return Bitboard{0x0101010101010101} << file; }

void build_span_masks();
void set_default_params(EvalParams& params);
EvalParams& derive_params(EvalParams& params);
