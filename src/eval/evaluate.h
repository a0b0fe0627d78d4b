// evaluate.h: the static evaluation of the board with the live parameters.
#pragma once

#include <cstdint>

// Score of the board in centipawns, positive when the side to move stands better.
std::int32_t evaluate();
