// eval_params.cpp fills a parameter set with its defaults and rebuilds the
// tables derived from it.
#include "eval/eval_params.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

using Table = std::int32_t[BOARD_SQUARES];

// Default tables as seen from White's side: rank 8 first, files a to h.
// clang-format off
constexpr std::int32_t PAWN_MG[64] = {
      0,   0,   0,   0,   0,   0,   0,   0,
     50,  50,  50,  50,  50,  50,  50,  50,
     10,  10,  10,  10,  10,  10,  10,  10,
      5,   5,  10,  25,  25,  10,   5,   5,
      0,   0,   0,  20,  20,   0,   0,   0,
      5,  -5,  10,   0,   0, -10,  -5,   5,
      5,  10,  10, -20, -20,  10,  10,   5,
      0,   0,   0,   0,   0,   0,   0,   0};
// The first and last rows are rank 8 and rank 1, where no pawn can stand, so their zeros never
// affect a legal position.
constexpr std::int32_t PAWN_EG[64] = {
      0,   0,   0,   0,   0,   0,   0,   0,
    150, 150, 150, 150, 150, 150, 150, 150,
     75,  75,  75,  75,  75,  75,  75,  75,
     30,  30,  30,  30,  30,  30,  30,  30,
      0,   0,   0,  20,  20,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0};
constexpr std::int32_t KNIGHT_T[64] = {
    -50, -40, -30, -30, -30, -30, -40, -50,
    -40, -20,   0,   0,   0,   0, -20, -40,
    -30,   0,  10,  15,  15,  10,   0, -30,
    -30,   5,  15,  20,  20,  15,   5, -30,
    -30,   0,  15,  20,  20,  15,   0, -30,
    -30,   5,  10,  15,  15,  10,   5, -30,
    -40, -20,   0,   5,   5,   0, -20, -40,
    -50, -40, -30, -30, -30, -30, -40, -50};
constexpr std::int32_t BISHOP_T[64] = {
    -20, -10, -10, -10, -10, -10, -10, -20,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   5,   5,  10,  10,   5,   5, -10,
    -10,   0,  10,  10,  10,  10,   0, -10,
    -10,  10,  10,  10,  10,  10,  10, -10,
    -10,   5,   0,   0,   0,   0,   5, -10,
    -20, -10, -10, -10, -10, -10, -10, -20};
constexpr std::int32_t ROOK_T[64] = {
     0,  0,  0,  0,  0,  0,  0,  0,
     5, 10, 10, 10, 10, 10, 10,  5,
    -5,  0,  0,  0,  0,  0,  0, -5,
    -5,  0,  0,  0,  0,  0,  0, -5,
    -5,  0,  0,  0,  0,  0,  0, -5,
    -5,  0,  0,  0,  0,  0,  0, -5,
    -5,  0,  0,  0,  0,  0,  0, -5,
     0,  0,  0,  5,  5,  0,  0,  0};
// Not symmetric between the a-side and the h-side: b3 holds 5 and g3 holds 0, so a copy that
// reversed only the ranks would swap the wings.
constexpr std::int32_t QUEEN_T[64] = {
    -20, -10, -10,  -5,  -5, -10, -10, -20,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
     -5,   0,   5,   5,   5,   5,   0,  -5,
      0,   0,   5,   5,   5,   5,   0,   0,
    -10,   5,   5,   5,   5,   5,   0, -10,
    -10,   0,   5,   0,   0,   0,   0, -10,
    -20, -10, -10,  -5,  -5, -10, -10, -20};
constexpr std::int32_t KING_MG[64] = {
    -30, -40, -40, -50, -50, -40, -40, -30,
    -30, -40, -40, -50, -50, -40, -40, -30,
    -30, -40, -40, -50, -50, -40, -40, -30,
    -30, -40, -40, -50, -50, -40, -40, -30,
    -20, -30, -30, -40, -40, -30, -30, -20,
    -10, -20, -20, -20, -20, -20, -20, -10,
     20,  20,   0,   0,   0,   0,  20,  20,
     20,  30,  10,   0,   0,  10,  30,  20};
// Blended by phase with KING_MG: a king on g1 gets 30 there and -30 here, so at phase 0.5 the two
// cancel out.
constexpr std::int32_t KING_EG[64] = {
    -50, -40, -30, -20, -20, -30, -40, -50,
    -30, -20, -10,   0,   0, -10, -20, -30,
    -30, -10,  20,  30,  30,  20, -10, -30,
    -30, -10,  30,  40,  40,  30, -10, -30,
    -30, -10,  30,  40,  40,  30, -10, -30,
    -30, -10,  20,  30,  30,  20, -10, -30,
    -30, -30,   0,   0,   0,   0, -30, -30,
    -50, -30, -30, -30, -30, -30, -30, -50};
// clang-format on

// Display order position i (rank 8 first, a to h) is square index 63 - i.
void copy_display_table(Table& target, const std::int32_t (&display)[64]) {
  // Square 0 is h1, so one reversal turns both ranks and files: the b3 entry of QUEEN_T is i = 41
  // and lands on square 22, which is rank index 2, file index 6.
  for (int i = 0; i < 64; ++i) target[63 - i] = display[i];
}

// The late-move reductions of a set's numbers: none at all while the
// technique is off or its divisor is not positive. Any file's numbers give
// a table of 0 .. LMR_TABLE_SIZE - 1 plies; the search caps a reduction
// further by the depth it reduces.
void derive_reductions(const SearchParams& search, ReductionTable& table) {
  for (int d = 0; d < LMR_TABLE_SIZE; ++d)
    for (int m = 0; m < LMR_TABLE_SIZE; ++m) {
      // Row 0 and column 0 keep this zero, since the logarithm of 0 is minus infinity.
      double plies = 0.0;
      // Base and divisor are in hundredths. With base 50 and divisor 200, d = m = 8 gives 0.5 +
      // 2.08 * 2.08 / 2, about 2.66, stored as 2. In row 1 or column 1 a logarithm is 0, so just
      // the base is left.
      if (search.lmr_min_depth > 0 && search.lmr_divisor > 0 && d > 0 && m > 0)
        plies = static_cast<double>(search.lmr_base) / 100.0 + std::log(static_cast<double>(d)) *
                                                                   std::log(static_cast<double>(m)) * 100.0 /
                                                                   static_cast<double>(search.lmr_divisor);
      // Clamping has to come before the cast, because converting a negative or too large double to
      // an 8-bit integer is undefined. The cast then drops the fraction.
      table.plies[d][m] = static_cast<std::uint8_t>(std::clamp(plies, 0.0, static_cast<double>(LMR_TABLE_SIZE - 1)));
    }
}

}  // namespace

EvalParams::EvalParams() {
  // These four scratch fields are the ones set_default_params leaves alone. Zeroing them here
  // gives them a definite value before the first evaluation, as at() can read them too.
  white_material = 0;
  black_material = 0;
  white_pawns = 0;
  black_pawns = 0;
  set_default_params(*this);
}

void set_default_params(EvalParams& p) {
  // Clears the piece codes that the loop below does not reach, so that every flat index in the
  // block holds a defined value.
  for (std::int32_t& v : p.material_value) v = 0;
  // Indexed by piece type, with an unused entry 0. The king is worth 0, so it counts neither in
  // the material sums nor in the game phase.
  const std::int32_t values[] = {0, 100, 300, 300, 500, 900, 0};
  for (int type = PAWN; type <= KING; ++type) {
    p.material_value[WHITE + type] = values[type];
    p.material_value[BLACK + type] = values[type];
  }
  // Penalties are stored as negative numbers because evaluate adds them for White and subtracts
  // them for Black.
  p.double_pawn_penalty = -11;
  // Five entries are enough: islands are separated by empty files, so eight files hold at most
  // four. Entry 0 applies to a side without pawns; pawns on the a, b and d files make two islands
  // and score -4.
  const std::int32_t islands[5] = {-1, -12, -4, -9, -10};
  for (int i = 0; i < 5; ++i) p.pawn_islands_penalty[i] = islands[i];
  p.passed_pawn_bonus = 1;
  p.unstopable_pawn_bonus = 62;
  p.close_to_enemy_king_bonus = 10;
  p.knight_outpost_bonus = 12;
  p.rook_on_semi_opened_file = 7;
  p.rook_on_opened_file = 23;
  p.bishop_pair_bonus = 19;

  // Type 0 has no display table to copy, yet its entries lie within the tunable index range and so
  // need a value.
  for (int s = 0; s < BOARD_SQUARES; ++s) p.middle_game[0][s] = p.end_game[0][s] = 0;
  copy_display_table(p.middle_game[PAWN], PAWN_MG);
  copy_display_table(p.end_game[PAWN], PAWN_EG);
  // From knight to queen one table serves both phases, so by default the phase does not change
  // these pieces' square values.
  copy_display_table(p.middle_game[KNIGHT], KNIGHT_T);
  copy_display_table(p.end_game[KNIGHT], KNIGHT_T);
  copy_display_table(p.middle_game[BISHOP], BISHOP_T);
  copy_display_table(p.end_game[BISHOP], BISHOP_T);
  copy_display_table(p.middle_game[ROOK], ROOK_T);
  copy_display_table(p.end_game[ROOK], ROOK_T);
  copy_display_table(p.middle_game[QUEEN], QUEEN_T);
  copy_display_table(p.end_game[QUEEN], QUEEN_T);
  copy_display_table(p.middle_game[KING], KING_MG);
  copy_display_table(p.end_game[KING], KING_EG);
  p.terms = EvalTerms{};
  p.search = DEFAULT_SEARCH_PARAMS;
  // Has to come last: it reads the material, the king bonus, the terms and the search numbers set
  // above.
  derive_params(p);
}

// Call this again after changing material_value, close_to_enemy_king_bonus, terms or search;
// evaluate uses the derived fields without checking that they are current. Repeating the call is
// harmless, as it reads nothing it has derived except to overwrite it.
EvalParams& derive_params(EvalParams& p) {
  for (int a = 0; a < BOARD_SQUARES; ++a)
    for (int b = 0; b < BOARD_SQUARES; ++b) {
      const int dx = b % 8 - a % 8;
      const int dy = b / 8 - a / 8;
      // Distance is measured in units of seven squares: 1 on the same square, 0 at seven squares
      // along a rank or file, and negative beyond that, down to about -0.41 between opposite
      // corners.
      const double closeness = 1.0 - std::sqrt(static_cast<double>(dx * dx + dy * dy) / 49.0);
      // With the default bonus of 10, neighbouring squares on a file give 8.57, stored as 8, and
      // opposite corners give -4.14, stored as -4, as the cast rounds towards 0.
      const double value = closeness * static_cast<double>(p.close_to_enemy_king_bonus);
      // |closeness| <= 1, so the product always fits 32 bits
      p.tropism_table[a][b] = static_cast<std::int32_t>(value);
    }
  const std::int32_t* m = p.material_value;
  // Summed in 64 bits and wrapped, so extreme parameter files stay defined.
  const std::int64_t total = static_cast<std::int64_t>(m[WHITE + QUEEN]) + m[BLACK + QUEEN] +
                             2 * (static_cast<std::int64_t>(m[WHITE + KNIGHT]) + m[WHITE + BISHOP] + m[WHITE + ROOK] +
                                  m[BLACK + KNIGHT] + m[BLACK + BISHOP] + m[BLACK + ROOK]) +
                             8 * (static_cast<std::int64_t>(m[WHITE + PAWN]) + m[BLACK + PAWN]);
  // A result of 0 or less, whether from the values or from wrapping, makes evaluate skip the
  // division and keep the phase at 1.
  p.total_start_material = static_cast<std::int32_t>(total);
  const EvalTerms& t = p.terms;
  // Taking the array by reference keeps its length, so one lambda serves arrays of every size
  // here. Negative values count as in use too.
  const auto any = [](const auto& values) {
    return std::any_of(std::begin(values), std::end(values), [](std::int32_t v) { return v != 0; });
  };
  // Has to list every term that add_reach_terms reads: one left out would be ignored whenever the
  // listed ones are all 0.
  p.reach_terms_on = any(t.mobility_mg) || any(t.mobility_eg) || any(t.king_zone_attack) || t.pawn_threat != 0 ||
                     t.minor_threat != 0 || any(t.knight_squares_mg) || any(t.knight_squares_eg) ||
                     any(t.bishop_squares_mg) || any(t.bishop_squares_eg) || any(t.rook_squares_mg) ||
                     any(t.rook_squares_eg) || any(t.queen_squares_mg) || any(t.queen_squares_eg) ||
                     any(t.king_attackers);
  // The tempo bonus belongs here although it concerns no pawn, because evaluate applies it inside
  // the branch this flag opens.
  p.pawn_terms_on = any(t.pawn_shield) || t.king_open_file != 0 || any(t.passed_rank_mg) || any(t.passed_rank_eg) ||
                    t.tempo_bonus != 0;
  derive_reductions(p.search, p.reductions);
  return p;
}
