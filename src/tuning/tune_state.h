// tune_state.h: the saved state of a halvore-tune run after a whole
// iteration, from which "--resume" goes on exactly as the run would have gone
// on without the stop: the run's settings, the iteration, the generator's
// state, the privileged sets, the starting set and the best set of the
// iteration, the guard (champion, where the next check starts in the
// openings, the failed checks in a row, every check so far) and the report's
// history. Fingerprints of the judge, the mutation ranges, the start
// positions and the openings tell when one of those files changed between the
// stop and the resume.
//
// The file is text, one item a line ("key value"); a set is its line
// "set NAME" and then its tunable values (every value before the derived
// tables, table type 0 and the kings' values included), sixteen a line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "eval/eval_params.h"
#include "tuning/report.h"
#include "tuning/tuning.h"

// Where halvore-tune keeps the state of its run.
inline constexpr const char* TUNE_STATE_FILE = "autotuning/tune-state.txt";

// The settings a resumed run must share with the run it goes on from.
struct TuneSettings {
  TournamentPlan plan;
  std::uint64_t seed = 0;
  GuardPlan guard;         // check_games 0: no guard
  std::string start_file;  // empty: the engine's defaults
};

struct TuneState {
  TuneSettings settings;
  std::uint64_t iteration = 0;  // the last whole iteration
  std::string random;           // the generator's state (random_state_text)
  // Fingerprints of what the run read.
  std::uint64_t judge_print = 0;
  std::uint64_t ranges_print = 0;
  std::uint64_t start_texts_print = 0;
  std::uint64_t openings_print = 0;
  EvalParams start_set;                               // the initial engine's set
  std::optional<EvalParams> best;                     // the best set of the last iteration
  std::vector<std::optional<EvalParams>> privileged;  // the P privileged sets, in order (none: no set)
  // The guard, when the run has one.
  EvalParams champion;
  std::uint64_t next_opening = 0;
  std::uint32_t failed_in_row = 0;
  std::vector<CheckRecord> checks;
  // The report's history: the points of every iteration and what each took.
  std::vector<IterationRecord> iterations;
};

// The state of a run after its last whole iteration (the one `tournament`
// has just finished), with the report's history.
std::unique_ptr<TuneState> capture_tune_state(const TuneSettings& settings, const Tournament& tournament,
                                              const Guard* guard, const std::vector<IterationRecord>& history);

// The text of a state, and the state read back from such a text. None, with
// the reason in `problem`, for a text that is not a whole state.
void write_tune_state(const TuneState& state, std::ostream& out);
std::unique_ptr<TuneState> read_tune_state(std::istream& in, std::string& problem);

// Why a run with `run`'s settings cannot go on from `saved`: the first
// setting that differs, as "--clones is 2 in the saved run, 3 here". The
// seed is compared only when `seed_given` (a resumed run without --seed takes
// the saved one). None when they match.
std::optional<std::string> settings_mismatch(const TuneSettings& saved, const TuneSettings& run, bool seed_given);
// Why the inputs just read (the judge, the ranges, the start positions, the
// openings) are not those the saved run read; none when they are.
std::optional<std::string> inputs_mismatch(const TuneState& saved, const Tournament& tournament, const Guard* guard);

// Puts a saved run back into a tournament that has just started (and its
// guard): the iteration, the sets, the generator's state and the guard's
// state.
void restore_tune_state(const TuneState& saved, Tournament& tournament, Guard* guard);
