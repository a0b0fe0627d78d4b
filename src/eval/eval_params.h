// eval_params.h holds EvalParams, the complete tunable parameter set of the
// static evaluation, with its derived tables and scratch fields, and the two
// pawn-span mask tables the evaluation reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "board/types.h"
#include "search/search_params.h"

constexpr int PIECE_TABLES = 7;  // table type 0 (never read) and pawn .. king

// Evaluation terms beyond the original ones. Each is 0 (off) in the
// built-in set, and a set leaves them out of its file while they are, so
// a set that does not use them evaluates, searches and writes exactly as
// before. Arrays by piece run knight, bishop, rook, queen; ranks are seen
// from the pawn's own side (0: its first rank).
struct EvalTerms {
  // Per square a piece reaches that holds no piece of its own side and no
  // enemy pawn attacks, in the middle game and in the end game.
  std::int32_t mobility_mg[4];
  std::int32_t mobility_eg[4];
  // Per square of the enemy king's zone (its square and the squares around
  // it) a piece reaches; middle game.
  std::int32_t king_zone_attack[4];
  // Per pawn of the king's side one and two ranks ahead of the king, on its
  // file and the files beside it; middle game.
  std::int32_t pawn_shield[2];
  // A king on a file without a pawn of its own side; middle game.
  std::int32_t king_open_file;
  // A passed pawn (no enemy pawn ahead of it on its file or the files
  // beside it, none of its own ahead on its file) by its rank.
  std::int32_t passed_rank_mg[8];
  std::int32_t passed_rank_eg[8];
  // Per enemy piece (pawns and king apart) a pawn attacks, and per enemy
  // rook or queen a knight or bishop attacks.
  std::int32_t pawn_threat;
  std::int32_t minor_threat;
  // For the side to move.
  std::int32_t tempo_bonus;
  // By the number of squares a piece reaches (counted as for mobility_mg),
  // beside the per-square mobility, middle game and end game: a knight
  // reaches 0 .. 8, a bishop 0 .. 13, a rook 0 .. 14, a queen 0 .. 27.
  std::int32_t knight_squares_mg[9];
  std::int32_t knight_squares_eg[9];
  std::int32_t bishop_squares_mg[14];
  std::int32_t bishop_squares_eg[14];
  std::int32_t rook_squares_mg[15];
  std::int32_t rook_squares_eg[15];
  std::int32_t queen_squares_mg[28];
  std::int32_t queen_squares_eg[28];
  // By the number of pieces (knights, bishops, rooks, queens; 7 or more
  // count as 7) that reach the enemy king's zone; middle game.
  std::int32_t king_attackers[8];
};

// A flat record of signed 32-bit integers. The field order
// fixes the flat index of every value; the parameter files and the mutation
// address the set by these indexes (see at() and EVAL_PARAM_INDEX), which
// are all derived from the record itself. The tunable fields come first:
// material, the scalar terms, then the two blocks of piece-square tables; a
// new scalar term goes between bishop_pair_bonus and middle_game. The
// piece-square tables hold White's view: a white piece on s reads entry s, a
// black piece entry s ^ 56.
struct EvalParams {
  std::int32_t material_value[PIECE_CODES];  // by piece code
  std::int32_t double_pawn_penalty;
  std::int32_t pawn_islands_penalty[5];  // by number of islands
  std::int32_t passed_pawn_bonus;
  std::int32_t unstopable_pawn_bonus;
  std::int32_t close_to_enemy_king_bonus;  // scale of tropism_table
  std::int32_t knight_outpost_bonus;
  std::int32_t rook_on_semi_opened_file;
  std::int32_t rook_on_opened_file;
  std::int32_t bishop_pair_bonus;
  std::int32_t middle_game[PIECE_TABLES][BOARD_SQUARES];
  std::int32_t end_game[PIECE_TABLES][BOARD_SQUARES];
  // Derived by derive_params.
  std::int32_t total_start_material;
  std::int32_t tropism_table[BOARD_SQUARES][BOARD_SQUARES];
  // 1 when a term of `terms` that needs the pieces' reach is not 0, and
  // when one of the others is not 0: the evaluation skips what is all 0.
  std::int32_t reach_terms_on;
  std::int32_t pawn_terms_on;
  // Scratch, filled by every evaluation.
  std::int32_t white_material;
  std::int32_t black_material;
  Bitboard white_pawns;
  Bitboard black_pawns;
  // The optional terms, then the search's numbers (tunable), and the
  // reductions derived from them.
  EvalTerms terms;
  SearchParams search;
  ReductionTable reductions;

  EvalParams();

  // The value at a flat index 0 .. EVAL_PARAM_COUNT - 1.
  std::int32_t& at(int index) { return reinterpret_cast<std::int32_t*>(this)[index]; }
  std::int32_t at(int index) const { return reinterpret_cast<const std::int32_t*>(this)[index]; }
};

// The flat index of a field (or of an element: material_value[BLACK + PAWN],
// middle_game[KNIGHT]), and the number of 32-bit values it holds.
#define EVAL_PARAM_INDEX(field) static_cast<int>(offsetof(EvalParams, field) / sizeof(std::int32_t))
#define EVAL_PARAM_SIZE(field) static_cast<int>(sizeof(std::declval<EvalParams&>().field) / sizeof(std::int32_t))

constexpr int EVAL_PARAM_COUNT = static_cast<int>(sizeof(EvalParams) / sizeof(std::int32_t));
static_assert(sizeof(EvalParams) % sizeof(std::int32_t) == 0, "the set is a whole number of 32-bit values");

// Flat indexes of the parameter blocks: the scalar terms run from the first
// to the last, the piece-square tables follow, and everything from
// DERIVED_INDEX to SEARCH_INDEX is rebuilt from the tunable values or is
// scratch. The optional values run from OPTIONAL_INDEX for
// OPTIONAL_VALUE_COUNT values: the further evaluation terms, then the
// search's numbers from SEARCH_INDEX; what is derived from them follows.
constexpr int FIRST_SCALAR_INDEX = EVAL_PARAM_INDEX(double_pawn_penalty);
constexpr int LAST_SCALAR_INDEX = EVAL_PARAM_INDEX(middle_game) - 1;
constexpr int MIDDLE_GAME_INDEX = EVAL_PARAM_INDEX(middle_game);
constexpr int END_GAME_INDEX = EVAL_PARAM_INDEX(end_game);
constexpr int DERIVED_INDEX = EVAL_PARAM_INDEX(total_start_material);
constexpr int OPTIONAL_INDEX = EVAL_PARAM_INDEX(terms);
constexpr int TERM_COUNT = EVAL_PARAM_SIZE(terms);
constexpr int SEARCH_INDEX = EVAL_PARAM_INDEX(search);
constexpr int OPTIONAL_VALUE_COUNT = TERM_COUNT + SEARCH_PARAM_COUNT;
static_assert(SEARCH_INDEX == OPTIONAL_INDEX + TERM_COUNT, "the search's numbers follow the optional terms");
// Every tunable value of a set, the evaluation's then the search's: the
// k-th (0 .. TUNABLE_VALUE_COUNT - 1) is at flat index tunable_index(k).
constexpr int TUNABLE_VALUE_COUNT = DERIVED_INDEX + OPTIONAL_VALUE_COUNT;
inline constexpr int tunable_index(int k) { return k < DERIVED_INDEX ? k : OPTIONAL_INDEX + (k - DERIVED_INDEX); }
static_assert(offsetof(EvalParams, reductions) + sizeof(ReductionTable) == sizeof(EvalParams),
              "no padding after the last field: every flat index is a value");
static_assert(END_GAME_INDEX - MIDDLE_GAME_INDEX == PIECE_TABLES * BOARD_SQUARES &&
                  DERIVED_INDEX - END_GAME_INDEX == PIECE_TABLES * BOARD_SQUARES,
              "the two table blocks follow each other, each a whole set of tables");

// Span masks of a square: squares above it (towards rank 8) and below it.
struct SpanMasks {
  Bitboard above;
  Bitboard below;
};

// The squares of one file (file index 0 = h-file).
inline constexpr Bitboard file_mask(int file) { return Bitboard{0x0101010101010101} << file; }

// The pawn-span masks of every square: the square's own file, and the files
// beside it, above and below the square. They depend on no parameter, so
// the compiler builds them once; every thread only reads them.
struct SpanMaskTables {
  SpanMasks file[BOARD_SQUARES];
  SpanMasks adjacent[BOARD_SQUARES];
};

constexpr SpanMaskTables build_span_masks() {
  SpanMaskTables t{};
  for (int s = 0; s < BOARD_SQUARES; ++s) {
    const int file = s % 8;
    const int rank = s / 8;
    const Bitboard above = rank < 7 ? ~Bitboard{0} << (8 * (rank + 1)) : 0;
    const Bitboard below = rank > 0 ? (Bitboard{1} << (8 * rank)) - 1 : 0;
    Bitboard neighbours = 0;
    if (file > 0) neighbours |= file_mask(file - 1);
    if (file < 7) neighbours |= file_mask(file + 1);
    t.file[s] = SpanMasks{file_mask(file) & above, file_mask(file) & below};
    t.adjacent[s] = SpanMasks{neighbours & above, neighbours & below};
  }
  return t;
}

inline constexpr SpanMaskTables SPAN_MASKS = build_span_masks();
inline constexpr const SpanMasks (&file_span_masks)[BOARD_SQUARES] = SPAN_MASKS.file;
inline constexpr const SpanMasks (&adjacent_span_masks)[BOARD_SQUARES] = SPAN_MASKS.adjacent;

void set_default_params(EvalParams& params);
EvalParams& derive_params(EvalParams& params);
