// uci.h: the Universal Chess Interface front end.
#pragma once

#include <string>

// Entered from the console on "uci"; never returns.
[[noreturn]] void uci_session();
// Reads and handles one line of standard input.
void uci_loop(bool greeting);
// Handles one UCI line (without its line end).
void uci_command(const std::string& line, bool greeting);
