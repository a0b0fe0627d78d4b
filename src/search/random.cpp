// random.cpp holds the one generator of the program. It is a function-local
// object so that it exists before the engine's construction draws its keys.
#include "search/random.h"

#include <random>
#include <sstream>

namespace {
std::mt19937_64& generator() {
  static std::mt19937_64 instance;  // default seed 5489, as the algorithm defines
  return instance;
}
}  // namespace

void seed_random(std::uint64_t seed) { generator().seed(seed); }

std::uint64_t next_random() { return generator()(); }

std::string random_state_text() {
  std::ostringstream text;
  text << generator();
  return text.str();
}

bool set_random_state_text(const std::string& text) {
  std::istringstream in(text);
  std::mt19937_64 read;
  in >> read;
  if (in.fail()) return false;
  // Nothing but spaces may follow the state.
  in >> std::ws;
  if (!in.eof()) return false;
  generator() = read;
  return true;
}
