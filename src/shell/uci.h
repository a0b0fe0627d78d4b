// uci.h: the Universal Chess Interface front end.
#pragma once

#include <string>

#include "search/iterate.h"

// Entered from the console on "uci"; never returns.
[[noreturn]] void uci_session();
// Reads and handles one line of standard input.
void uci_loop(bool greeting);
// Handles one UCI line (without its line end).
void uci_command(const std::string& line, bool greeting);
// The limits of a "go" line: keywords in any order, later ones overwrite
// earlier ones; negative times count as 0 and a depth below 1 as 1.
SearchLimits parse_go(const std::string& line);
