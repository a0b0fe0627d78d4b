// evaluate.h: the static evaluation of the board with the live parameters.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "eval/eval_params.h"

struct Engine;

// Score of the board in centipawns, positive when the side to move stands better.
std::int32_t evaluate(Engine& engine);
// The same for any board and parameter set (whose scratch fields it fills);
// it touches nothing else, so threads may call it with boards and sets of
// their own.
std::int32_t evaluate(const Board& board, EvalParams& params);
