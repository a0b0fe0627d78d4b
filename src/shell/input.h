// input.h: the search's non-blocking look at standard input.
#pragma once

#include <string>

// True when a read from standard input would find data (or when that cannot
// be told); never blocks.
bool input_pending();
// Reads one pending line and answers whether the search must stop: "stop"
// and "quit" stop it, "isready" is answered at once, other lines are dropped.
// At the end of input it stops only a search without any limit.
bool check_stop();
// A "quit" arrived during a search: end the process once its report is out.
bool quit_requested();
// Removes one trailing carriage return, as sent by some interfaces.
void strip_carriage_return(std::string& line);
