// random.h: the program-wide MT19937-64 generator behind the position keys
// and the parameter mutation.
#pragma once

#include <cstdint>

void seed_random(std::uint64_t seed);
std::uint64_t next_random();
