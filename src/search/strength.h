// strength.h: the engine made weaker on purpose (UCI_LimitStrength and
// UCI_Elo), so that a person can play it at their own level. A level plays
// like a weaker player: it looks less far (a depth and a node limit per
// move) and now and then prefers its second choice when that costs little,
// drawn from a generator of its own with a fixed seed. It never gives away
// material for nothing: a second choice must score within the level's margin
// of the best move.
#pragma once

#include <cstdint>

constexpr int MIN_STRENGTH_ELO = 1350;
constexpr int MAX_STRENGTH_ELO = 1900;
constexpr int DEFAULT_STRENGTH_ELO = 1500;

struct StrengthLevel {
  std::uint32_t depth;               // plies at most
  std::uint32_t nodes;               // node limit of one move
  std::int32_t second_best_percent;  // how often the second choice is weighed
  std::int32_t margin;               // centipawns a second choice may cost
};

// The level of an Elo rating, interpolated between calibrated anchors;
// ratings outside the range count as its ends.
StrengthLevel strength_level(int elo);
// A draw of the level's generator: weigh the second choice on this move?
bool weighs_second_choice(const StrengthLevel& level);
