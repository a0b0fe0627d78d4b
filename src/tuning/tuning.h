// tuning.h: the self-tuning tournament of evaluation parameter sets: the
// judged engine-versus-engine game, the mutation of a set, and the driver
// behind the console command "test".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "eval/eval_params.h"

// One participant of the tournament: its own parameter set and its points in
// the current iteration. The set lives on the heap, so reordering
// participants moves sets instead of copying 5,044 integers each time.
struct TuningEngine {
  std::unique_ptr<EvalParams> params;
  std::int32_t score = 0;
};

inline bool operator<(const TuningEngine& a, const TuningEngine& b) { return a.score < b.score; }

// Gives a participant its own copy of `source`: the set it holds is released
// first, then a copy is allocated. A null source, or a copy the machine
// cannot allocate, leaves the participant without a set.
void give_params(TuningEngine& participant, const EvalParams* source);

// Game rules.
constexpr int TUNING_MOVE_PAIRS = 20;
constexpr std::uint32_t TUNING_ENGINE_DEPTH = 2;
constexpr std::uint32_t TUNING_JUDGE_DEPTH = 1;
constexpr int TUNING_JUDGE_EVERY = 5;  // move pairs 0, 5, 10, 15 are always judged
constexpr std::int32_t TUNING_WIN_POINTS = 10;
constexpr std::int32_t TUNING_DRAW_POINTS = 5;

// Plays one judged game from `start` ("NONE": the initial position, else a
// FEN text). The first engine moves first; the judge's score is always taken
// from the first engine's side, so a mate is credited to the side that gave
// it. A participant without a set plays no game: its opponent scores a win,
// and a set-less participant against itself scores nothing.
void play_tuning_game(const std::string& start, TuningEngine& first, TuningEngine& second, const EvalParams& judge,
                      std::int32_t margin);

// Adds a random offset to every tunable field of `target`, the half-widths
// taken from `ranges` field by field, and rebuilds the derived tables.
void mutate_params(const EvalParams& ranges, EvalParams& target);

// Participants and games of one iteration for P privileged engines with C
// clones each: J = (C + 1) P + 1 and G = J * J (G only meaningful for the J
// the tournament accepts).
struct TournamentSize {
  std::uint64_t engines;
  std::uint64_t games;
};
TournamentSize tournament_size(std::uint32_t privileged, std::uint32_t clones);
constexpr std::uint64_t MAX_TUNING_ENGINES = 65535;

// The texts of the tournament's number lines, each in the stream's default
// floating-point format whatever the state of std::cout.
std::string progress_text(std::uint64_t game, std::uint64_t games);       // «10/6241 (0.160231%)»
std::string draw_score_text(std::uint64_t engines, std::uint64_t games);  // «79»
std::string points_text(std::int32_t score);                              // 855 -> «85.5»

// Shuffles epd_records once with the C library's never-seeded rand(): for
// k = 1 .. n - 1, record k is exchanged with record rand() % (k + 1).
void shuffle_epd_records();
// The fen texts of epd_records that set up a board with both kings, in list
// order. Each text is tried on the board with the FEN reader's messages kept
// quiet, so the board is left holding the last text tried.
std::vector<std::string> playable_start_texts();

// The tournament behind "test". Returns only after an early failure (missing
// file, too many engines); otherwise it runs for ever.
void run_tuning_tournament();
// The same with at most `iterations` iterations before returning (0: the
// preparation only); for tests and timing runs.
void run_tuning_tournament(std::uint64_t iterations);
