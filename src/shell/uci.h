// uci.h: the Universal Chess Interface front end.
#pragma once

#include <string>
#include <vector>

#include "search/iterate.h"

// Entered from the console on "uci"; never returns.
[[noreturn]] void uci_session();
// Reads and handles one line of standard input.
void uci_loop(bool greeting);
// What uci_command returns when the engine goes on; any other value is the
// exit status the process ends with ("quit", also when it came during a
// search).
constexpr int UCI_CONTINUE = -1;
// Handles one UCI line (without its line end; white space at its ends and
// tabs are allowed).
int uci_command(const std::string& line, bool greeting);
// The limits of a "go" line: keywords in any order, later ones overwrite
// earlier ones; negative times count as 0, and a depth, node count or mate
// distance below 1 as 1. The words after "searchmoves" up to the next
// keyword are the root moves asked for.
SearchLimits parse_go(const std::vector<std::string>& words);
SearchLimits parse_go(const std::string& line);
