// uci.h: the Universal Chess Interface front end.
#pragma once

#include <string>
#include <vector>

#include "search/iterate.h"
#include "search/strength.h"

// Entered from the console on "uci"; never returns.
[[noreturn]] void uci_session();
// Reads and handles one line of standard input.
void uci_loop(bool greeting);
// What uci_command returns when the engine goes on; any other value is the
// exit status the process ends with ("quit", also when it came during a
// search).
constexpr int UCI_CONTINUE = -1;
// The options a GUI can set (besides the table's size and the parameter
// file), as they stand.
struct UciOptions {
  std::uint32_t move_overhead = DEFAULT_MOVE_OVERHEAD_MS;  // "Move Overhead", ms
  bool limit_strength = false;                             // "UCI_LimitStrength"
  int elo = DEFAULT_STRENGTH_ELO;                          // "UCI_Elo"
  std::uint32_t threads = 1;                               // "Threads"
  std::uint32_t multipv = 1;                               // "MultiPV"
  bool ponder = false;                                     // "Ponder"
  bool show_wdl = false;                                   // "UCI_ShowWDL"
};
const UciOptions& uci_options();

// Handles one UCI line (without its line end; white space at its ends and
// tabs are allowed).
int uci_command(const std::string& line, bool greeting);
// The limits of a "go" line: keywords in any order, later ones overwrite
// earlier ones; negative times count as 0, and a depth, node count or mate
// distance below 1 as 1. The words after "searchmoves" up to the next
// keyword are the root moves asked for.
SearchLimits parse_go(const std::vector<std::string>& words);
SearchLimits parse_go(const std::string& line);
