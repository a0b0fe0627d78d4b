// tournament_text.h: the tournament's four questions, as the console prints
// them one after another, for the end-to-end tests that answer them.
#pragma once

inline constexpr const char* TOURNAMENT_PROMPTS =
    "enter number of priveleged engines :\n"
    "enter number of clones per engine :\n"
    "enter margin (in centipawns) for declaring win/loose in the games\n"
    "do you want use custom initial positions (each one per iteration)? type 'y' for accept\n";
