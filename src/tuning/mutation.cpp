// mutation.cpp: random offsets for every tunable field of a parameter set.
//
// The ranges set gives, at the same flat index, the half-width r of the
// offsets of each field: one draw x of the program-wide generator becomes
// (x mod (2r + 1)) - r. The draws follow a fixed order, so a given generator
// state always gives the same mutation:
//   material, pawn to queen: black and white share one draw when their
//     half-widths are equal (equal values stay equal), else one draw each,
//     black first;
//   the scalar terms in field order, FIRST_SCALAR_INDEX to
//     LAST_SCALAR_INDEX (the five island penalties among them);
//   the piece-square tables, middle-game and end-game entry n side by side,
//     n = 0 .. 447.
// That is 5 + (one per scalar value) + 896 draws, plus one for each material
// pair with unequal half-widths.
#include <cstdint>

#include "search/random.h"
#include "tuning/tuning.h"

namespace {

constexpr int TABLE_ENTRIES = PIECE_TABLES * BOARD_SQUARES;  // 448 per game stage

// One draw turned into an offset in -|r| .. |r|. A half-width below zero is
// taken by its magnitude, and the arithmetic is 64-bit, so every 32-bit value
// (INT32_MIN included) gives a valid range.
std::int64_t draw_offset(std::int32_t half_width) {
  const std::int64_t wide = half_width;
  const std::uint64_t r = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
  const std::uint64_t x = next_random();
  return static_cast<std::int64_t>(x % (2 * r + 1)) - static_cast<std::int64_t>(r);
}

// Nothing is clamped; a sum outside 32 bits wraps round.
void add_offset(std::int32_t& value, std::int64_t offset) {
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(value) + offset));
}

}  // namespace

void mutate_params(const EvalParams& ranges, EvalParams& target) {
  // Material; the kings' values are never mutated.
  for (int type = PAWN; type <= QUEEN; ++type) {
    const int black = EVAL_PARAM_INDEX(material_value) + BLACK + type;
    const int white = EVAL_PARAM_INDEX(material_value) + WHITE + type;
    if (ranges.at(black) == ranges.at(white)) {
      const std::int64_t offset = draw_offset(ranges.at(black));
      add_offset(target.at(black), offset);
      add_offset(target.at(white), offset);
    } else {
      add_offset(target.at(black), draw_offset(ranges.at(black)));
      add_offset(target.at(white), draw_offset(ranges.at(white)));
    }
  }
  // Scalars and the island array.
  for (int index = FIRST_SCALAR_INDEX; index <= LAST_SCALAR_INDEX; ++index)
    add_offset(target.at(index), draw_offset(ranges.at(index)));
  // The two table blocks walked side by side.
  for (int n = 0; n < TABLE_ENTRIES; ++n) {
    add_offset(target.at(MIDDLE_GAME_INDEX + n), draw_offset(ranges.at(MIDDLE_GAME_INDEX + n)));
    add_offset(target.at(END_GAME_INDEX + n), draw_offset(ranges.at(END_GAME_INDEX + n)));
  }
  derive_params(target);
}
