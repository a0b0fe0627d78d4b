// bench_positions.cpp: the bench positions, the loop that searches them and
// the bench's report.
#include "shell/bench_positions.h"

#include <chrono>
#include <iostream>

#include "board/engine.h"
#include "board/fen.h"
#include "search/iterate.h"
#include "shell/speed_line.h"

namespace {
// The program works on the process's main engine.
Engine& engine = main_engine;
}  // namespace

// The array length is fixed by BENCH_POSITIONS: an extra entry does not compile, while a missing
// one leaves a null pointer at the end that run_bench would pass to read_fen.
const char* const BENCH_FENS[BENCH_POSITIONS] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp1n1ppp/4pn2/2pp4/1b1PP3/2NB4/PPP1NPPP/R1BQ1RK1 w - - 0 9",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "2r3k1/pp3ppp/2n1b3/3p4/3P4/2N1B3/PP3PPP/2R3K1 b - - 0 20",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2NB4/PPP3PP/R2Q1R1K w - - 0 13",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
};

// Replaces the main engine's position with each entry in turn.
std::int64_t run_bench(std::uint32_t depth) {
  std::int64_t total = 0;
  for (const char* fen : BENCH_FENS) {
    read_fen(engine, fen);
    iterative_deepening(engine, false, depth, 0);
    // Read after each search and before the next; the sum holds only if the counter starts afresh
    // for every search.
    total += engine.search.nodes;
  }
  return total;
}

void run_and_print_bench(std::uint32_t depth) {
  // A steady clock, so that changes to the system time cannot distort the rate.
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t nodes = run_bench(depth);
  // Takes the end time itself, so work placed between run_bench and this call would count as
  // search time.
  const std::int64_t rate = print_speed_and_count(start, static_cast<std::uint64_t>(nodes));
  // Reuses the returned rate, so both speed figures in the report agree.
  std::cout << nodes << " nodes " << rate << " nps" << std::endl;
}
