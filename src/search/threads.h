// threads.h: the helper threads of a search on several threads. Each helper
// owns an Engine of its own (board, ply stack, best lines, killers,
// history, parameters) and searches the same root, depth after depth, as the
// deciding thread on the shared transposition table until the deciding
// thread stops it. The threads spread over the tree (a node puts off the
// moves another thread is searching), so what one stores is what the others
// find when they get there; the deciding thread alone reads the input, keeps
// the time and answers.
#pragma once

#include <cstdint>
#include <string>

struct Engine;
struct SearchPlan;

// The position of `engine` as its helpers read it: the four FEN fields and
// the fifty-move clock.
std::string helper_fen(Engine& engine);

// The most threads a search may use (the Threads option's maximum).
constexpr std::uint32_t MAX_SEARCH_THREADS = 256;

// Starts plan.threads - 1 helpers on the position of `engine` (whose search
// has just emptied the table). Nothing when plan.threads is 1.
void start_helpers(Engine& engine, const SearchPlan& plan);
// Stops the helpers and waits for them: called when the deciding thread's
// search ends, for whatever reason.
void stop_helpers();
// The deepest iteration any running helper has finished (0: none).
std::int32_t deepest_helper_depth();
// After stop_helpers: when a helper finished a deeper iteration than
// `engine`'s search and holds a best root move, that helper's root list
// replaces the engine's. Whether it did.
bool adopt_deeper_helper(Engine& engine);
// The nodes the helpers of the current (or last) search have counted.
std::int64_t helper_nodes();
