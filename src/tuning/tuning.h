// tuning.h: the self-tuning tournament of evaluation parameter sets: the
// judged engine-versus-engine game, the mutation of a set, and the driver
// behind the console command "test".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "eval/eval_params.h"

// One participant of the tournament: its own parameter set and its points in
// the current iteration.
struct TuningEngine {
  std::unique_ptr<EvalParams> params;
  std::int32_t score = 0;
};

inline bool operator<(const TuningEngine& a, const TuningEngine& b) { return a.score < b.score; }

void play_tuning_game(const std::string& start, TuningEngine& first, TuningEngine& second, const EvalParams& judge,
                      std::int32_t margin);
void mutate_params(const EvalParams& ranges, EvalParams& target);
void run_tuning_tournament();
