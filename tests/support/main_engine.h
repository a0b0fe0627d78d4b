// main_engine.h: the tests work on the process's main engine, under the
// name the engine's functions give their own.
#pragma once

#include "board/engine.h"

inline Engine& engine = main_engine;
