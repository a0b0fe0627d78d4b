// bench_positions.h: the fixed search bench. Searching its positions to a
// fixed depth with output off gives a total node count that only changes when
// the search's behaviour changes: the engine's bench signature.
#pragma once

#include <cstdint>

constexpr int BENCH_POSITIONS = 10;
constexpr std::uint32_t BENCH_DEPTH = 6;

extern const char* const BENCH_FENS[BENCH_POSITIONS];

// Searches every bench position to `depth` and returns the total node count.
std::int64_t run_bench(std::uint32_t depth);
