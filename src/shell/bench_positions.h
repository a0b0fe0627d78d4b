// bench_positions.h: the fixed search bench of "halvore bench" and
// halvore-bench. Searching its positions to a fixed depth with output off
// gives a total node count that only changes when the search's behaviour
// changes: the engine's bench signature.
#pragma once

#include <cstdint>

#include "search/iterate.h"

constexpr int BENCH_POSITIONS = 10;
constexpr std::uint32_t BENCH_DEPTH = 6;
// The deepest bench the command lines accept: a depth of FULL_DEPTH or more
// is the search's "no depth limit", which also ends at the end of input.
constexpr std::uint32_t BENCH_MAX_DEPTH = FULL_DEPTH - 1;

extern const char* const BENCH_FENS[BENCH_POSITIONS];

// Searches every bench position to `depth` and returns the total node count.
std::int64_t run_bench(std::uint32_t depth);

// Runs the bench to `depth` and prints its report: the time and speed line,
// "nodes N", and last "N nodes M nps" (N the total node count, M the nodes
// per second), the line testing frameworks read.
void run_and_print_bench(std::uint32_t depth);
