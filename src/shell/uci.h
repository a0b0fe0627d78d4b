// uci.h: the Universal Chess Interface front end.
#pragma once

#include <string>

#include "search/iterate.h"

// Entered from the console on "uci"; never returns.
[[noreturn]] void uci_session();
// Reads and handles one line of standard input.
void uci_loop(bool greeting);
// What uci_command returns when the engine goes on; any other value is the
// exit status the process ends with ("quit", a failed table resize).
constexpr int UCI_CONTINUE = -1;
// Handles one UCI line (without its line end).
int uci_command(const std::string& line, bool greeting);
// The limits of a "go" line: keywords in any order, later ones overwrite
// earlier ones; negative times count as 0 and a depth below 1 as 1.
SearchLimits parse_go(const std::string& line);
