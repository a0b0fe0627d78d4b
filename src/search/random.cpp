// random.cpp holds the one generator of the program. It is a function-local
// object so that it exists before the engine's construction draws its keys.
#include "search/random.h"

#include <random>

namespace {
std::mt19937_64& generator() {
  static std::mt19937_64 instance;  // default seed 5489, as the algorithm defines
  return instance;
}
}  // namespace

void seed_random(std::uint64_t seed) { generator().seed(seed); }

std::uint64_t next_random() { return generator()(); }
