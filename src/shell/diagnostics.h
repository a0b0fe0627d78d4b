// diagnostics.h: the pieces of the "info" reports shared by the console and
// the UCI front end.
#pragma once

// "Available moves :", the listing of the board position's moves, then
// "FEN: " and the position text.
void print_moves_and_fen();
// "best found line " with the best line, then the table, history and killer
// reports.
void print_best_line_and_tables();
