// random.h: the program-wide MT19937-64 generator behind the position keys
// and the parameter mutation.
#pragma once

#include <cstdint>
#include <string>

void seed_random(std::uint64_t seed);
std::uint64_t next_random();

// The generator's whole state as text (the numbers its stream operator
// writes), and the state set back from such a text, so that a tournament
// stopped after an iteration draws on exactly as if it had never stopped.
// False, with the generator unchanged, for a text that is no such state.
std::string random_state_text();
bool set_random_state_text(const std::string& text);
