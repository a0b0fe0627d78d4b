// iterate.h holds the driver around the search: the time budget of a "go",
// iterative deepening, the root reports and playing the chosen move.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "moves/move.h"

struct Engine;
struct RootMove;
class SearchPool;

// What a search never plans to use of its clock (at most half of it), so
// that the reply reaches the interface before the flag falls: the default of
// the Move Overhead option.
constexpr std::uint32_t DEFAULT_MOVE_OVERHEAD_MS = 50;
constexpr std::uint32_t MAX_MOVE_OVERHEAD_MS = 5000;

// What a "go" line asked for; times in milliseconds.
struct SearchLimits {
  std::uint32_t wtime = 0;
  std::uint32_t btime = 0;
  std::uint32_t winc = 0;
  std::uint32_t binc = 0;
  std::uint32_t movetime = 0;
  std::uint32_t movestogo = 0;
  std::uint32_t depth = 100;
  std::uint32_t nodes = 0;  // 0: no node limit
  std::uint32_t mate = 0;   // mate in this many moves is enough; 0: no mate search
  bool infinite = false;
  bool ponder = false;       // "go ponder": the position after the expected reply
  bool wtime_given = false;  // the clock words were on the line
  bool btime_given = false;
  std::vector<std::string> searchmoves;  // the words after "searchmoves"
  // Not a "go" word: the Move Overhead option, what every move keeps back
  // of its clock for the interface's and the network's lag.
  std::uint32_t move_overhead = DEFAULT_MOVE_OVERHEAD_MS;
};

// What one search is to do: filled from SearchLimits by time_budget, the
// rest by the caller.
struct SearchPlan {
  std::uint32_t depth = 100;
  std::uint32_t budget_ms = 0;  // 0: no time limit
  // The most the side to move can afford on its clock (or its movetime):
  // the first iteration is never held past it. 0: no clock.
  std::uint32_t cap_ms = 0;
  std::uint32_t node_limit = 0;  // 0: no limit
  // The budget is the clock's share for this move (not a "movetime"), which
  // a set's time settings may stretch.
  bool clock_share = false;
  // "go infinite": the search may end by itself (a mate, the full depth),
  // but "bestmove" waits for "stop", "quit" or the end of input.
  bool infinite = false;
  // The UCI answer when the root has no legal move: "bestmove 0000". The
  // console's "ai" writes nothing then.
  bool null_move_answer = false;
  // Only these root moves are searched ("go searchmoves"); empty: all.
  std::vector<const Move*> root_moves;
  // A weakened engine (UCI_LimitStrength): when not 0, the best move found
  // is weighed against the best of the other root moves, searched within
  // the same limits, and the other one is played when it scores at most
  // this many centipawns less.
  std::int32_t second_best_margin = 0;
  // Lines reported per depth (the MultiPV option): the best root move, then
  // the best of the others, and so on. 1: the best line alone.
  std::uint32_t multipv = 1;
  // "go ponder": the time limits apply from "ponderhit" on, and the answer
  // waits for "ponderhit" or "stop".
  bool ponder = false;
  // "bestmove" also names the reply the best line expects ("ponder e7e5"):
  // the Ponder option.
  bool name_ponder_move = false;
  // Score lines carry "wdl W D L" after the score (the UCI_ShowWDL option).
  bool show_wdl = false;
  // The Threads option: the deciding thread and threads - 1 helpers, run by
  // `pool` (none: the shell's, default_search_pool). A helper's own plan
  // names its pool and its index in it (from 1; 0 is the deciding thread).
  std::uint32_t threads = 1;
  SearchPool* pool = nullptr;
  std::uint32_t thread_index = 0;
};

constexpr std::uint32_t FULL_DEPTH = 100;
// The most lines the MultiPV option asks for: more than any position has moves.
constexpr std::uint32_t MAX_MULTIPV = 256;

// The nodes of the search so far: with several threads, all of theirs.
std::int64_t reported_nodes(Engine& engine);
// Nodes per second after elapsed_ms milliseconds, as "info nps" reports it:
// whole nodes per millisecond, times 1000. 0 before the first millisecond.
std::int64_t nodes_per_second(std::int64_t nodes, std::int64_t elapsed_ms);

std::int32_t iterative_deepening(Engine& engine, bool output_enabled, const SearchPlan& plan);
// A new game on the engine's table ("ucinewgame", a new game of a match or
// tuner): the table is emptied and every engine on it forgets its history at
// its next search. Only a set that keeps its tables from move to move
// notices: without that every search starts afresh anyway.
void new_game(Engine& engine);
std::int32_t iterative_deepening(Engine& engine, bool output_enabled, std::uint32_t max_depth, std::uint32_t budget);
std::int32_t think_and_play(Engine& engine, bool output_enabled, const SearchPlan& plan);
std::int32_t think_and_play(Engine& engine, bool output_enabled, std::uint32_t max_depth, std::uint32_t budget);
void report_root_improvement(Engine& engine, std::int32_t score, std::int32_t depth);
// With several lines: the best line just found (the root's best line in the
// best-line table) takes its place among the root moves scored at `depth`,
// best first.
void record_root_line(Engine& engine, std::int32_t score, std::int32_t depth);
// The root move of the best line of the search that ran last, with its
// score, depth and line; none when the search recorded no line.
const RootMove* best_root_move(Engine& engine);
