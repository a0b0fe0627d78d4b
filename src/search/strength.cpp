// strength.cpp: the levels of a weakened engine and their generator.
#include "search/strength.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Calibrated against a reference engine's own rating levels in games at
// 5 s + 0.05 s (see docs/uci.md): a rating, and the level that plays at it.
// Between two anchors the node limit is interpolated geometrically, the
// rest linearly.
struct Anchor {
  int elo;
  StrengthLevel level;
};
constexpr Anchor ANCHORS[] = {
    {1350, {3, 2000, 25, 100}},
    {1500, {5, 8000, 15, 70}},
    {1800, {8, 150000, 5, 30}},
    {1900, {100, 100000000, 0, 0}},
};

// Fixed, so that a session can be repeated move for move.
constexpr std::uint64_t STRENGTH_SEED = 20261217;

std::mt19937_64& generator() {
  static std::mt19937_64 g(STRENGTH_SEED);
  return g;
}

}  // namespace

StrengthLevel strength_level(int elo) {
  elo = std::clamp(elo, MIN_STRENGTH_ELO, MAX_STRENGTH_ELO);
  const Anchor* upper = std::begin(ANCHORS) + 1;
  while (upper + 1 != std::end(ANCHORS) && upper->elo < elo) ++upper;
  const Anchor& lower = *(upper - 1);
  const double t = static_cast<double>(elo - lower.elo) / (upper->elo - lower.elo);
  auto linear = [t](double a, double b) { return a + (b - a) * t; };
  StrengthLevel level;
  level.depth = static_cast<std::uint32_t>(std::lround(linear(lower.level.depth, upper->level.depth)));
  level.nodes = static_cast<std::uint32_t>(
      std::lround(std::exp(linear(std::log(lower.level.nodes), std::log(upper->level.nodes)))));
  level.second_best_percent =
      static_cast<std::int32_t>(std::lround(linear(lower.level.second_best_percent, upper->level.second_best_percent)));
  level.margin = static_cast<std::int32_t>(std::lround(linear(lower.level.margin, upper->level.margin)));
  return level;
}

bool weighs_second_choice(const StrengthLevel& level) {
  return std::uniform_int_distribution<int>(0, 99)(generator()) < level.second_best_percent;
}
