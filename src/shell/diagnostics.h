// diagnostics.h: the "info" report, shared by the console and the UCI front
// end.
#pragma once

#include <string>

// What a front end adds after the "FEN: " lines of its report.
enum class AfterFen { BLANK_LINE, BOARD_PICTURE };

// "Info:", then `before_moves` as it stands (the console's search depth),
// "Available moves :" with the move listing, "FEN: " and the position text,
// then the blank line or board picture, then "best found line " with the best
// line and the table, history and killer reports.
void print_info_block(const std::string& before_moves, AfterFen after_fen);
