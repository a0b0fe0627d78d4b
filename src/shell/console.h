// console.h: the engine's own interactive front end, the chess command line.
#pragma once

#include <cstdint>

// The console's search depth, set by "depth" and read by "ai" and "info".
extern std::uint32_t main_depth;

// Runs until "exit" or the end of input; never returns after "uci".
void console_loop();
// Reads autotuning\best_conf_<n>.txt into the live parameters, or falls back
// to the defaults with its messages.
void load_parameter_file(std::uint32_t n);
