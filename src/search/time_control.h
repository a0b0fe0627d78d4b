// time_control.h: time management. How long a search may take (the budget
// of a "go" line, and the most the side to move can afford), and the rules by
// which its own limits stop it, with the first iteration's hold-back.
#pragma once

#include <cstdint>

#include "search/iterate.h"
#include "search/search.h"
#include "search/search_params.h"

struct Engine;

// A clock without "movestogo" is shared out as if this many moves were left.
constexpr double DEFAULT_MOVES_TO_GO = 40.0;
// How long the first iteration may hold back a stop of the search's own
// limits while it has no move to play. A build may set it: the fuzz targets
// shorten it, because every crowded position they make would otherwise cost
// them a whole second.
#ifndef HALVORE_STOP_GRACE_MS
#define HALVORE_STOP_GRACE_MS 1000
#endif
constexpr std::int64_t STOP_GRACE_MS = HALVORE_STOP_GRACE_MS;

// The depth limit, time budget, cap and node limit of a "go" line for the
// side to move: "movetime" as it stands (within the clock's cap), otherwise
// the clock divided by "movestogo" (or DEFAULT_MOVES_TO_GO) plus the
// increment, never more than the clock less the move overhead (at most half
// the clock).
SearchPlan time_budget(const SearchLimits& limits, std::int32_t side);

// A set's time settings (time_soft, time_hard) on a budget that time_budget
// shared out of the clock: the search state gets the soft limit, past which
// no new iteration starts, and the hard limit as its deadline. Without
// them, or for "movetime", the budget stays the deadline and nothing else.
void apply_time_settings(SearchState& s, const SearchPlan& plan, const SearchParams& settings);
// The soft limit has passed, stretched when the last iteration changed the
// best move (`unstable`); never while pondering, when the clock has not
// started.
bool soft_limit_reached(Engine& engine, bool unstable);

// At a poll, `elapsed` ms into the search: a deadline or node limit that has
// been reached stops the search, except in the first iteration, which holds
// the stop back until it has a move to play. The node limit counts the
// nodes of every thread of the search, and holds while pondering too; the
// time limits wait for "ponderhit".
void note_search_limits(Engine& engine, std::int64_t elapsed);
// A held-back stop takes effect once the root has recorded a line, after
// STOP_GRACE_MS, or when the clock's cap is reached (not while pondering).
void release_held_stop(Engine& engine, std::int64_t elapsed);
