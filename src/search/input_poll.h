// input_poll.h: what the running search reads from standard input. The
// search asks now and then, while its output is on, whether the interface
// wants it to stop; readiness itself is the platform layer's input_pending.
// Lines are read whole and compared as the UCI loop compares them: white
// space at both ends is ignored.
#pragma once

struct Engine;

// Reads one pending line and answers whether the search must stop: "stop"
// and "quit" stop it, "isready" is answered at once, other lines are dropped
// (or kept, see keep_lines_during_search).
// At the end of input it stops a search with a time budget or without a
// depth limit (SearchState::stops_at_input_end).
bool check_stop(Engine& engine);
// An infinite search has ended by itself: blocks until "stop", "quit" or the
// end of input, answering "isready" meanwhile and dropping other lines. A
// pondering search's wait (ponderhit_ends) also ends at "ponderhit", or at
// once when one was read and not yet taken.
void wait_for_stop(bool ponderhit_ends = false);
// Whether a "ponderhit" line was read since the last call (or since the
// search started pondering); the search polls it while it ponders.
bool ponderhit_arrived();
// A "quit" arrived during a search: end the process once its report is out.
bool quit_requested();

// The console's searches: every line read during a search other than "stop"
// is kept instead of handled, and put_back_kept_lines puts the kept lines
// back in front of standard input, in the order they came, so that the
// console runs them after the search.
void keep_lines_during_search(bool keep);
void put_back_kept_lines();
