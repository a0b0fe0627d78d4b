// input_poll.h: what the running search reads from standard input. The
// search asks now and then, while its output is on, whether the interface
// wants it to stop; readiness itself is the platform layer's input_pending.
#pragma once

// Reads one pending line and answers whether the search must stop: "stop"
// and "quit" stop it, "isready" is answered at once, other lines are dropped.
// At the end of input it stops only a search without any limit.
bool check_stop();
// A "quit" arrived during a search: end the process once its report is out.
bool quit_requested();
