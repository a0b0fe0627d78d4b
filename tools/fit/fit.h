// fit.h: fitting the evaluation parameters to game results. Each position
// carries the result of its game; the model predicts it as
// sigmoid(K * score), score the static evaluation from White's side and
// sigmoid(x) = 1 / (1 + 10^(-x / 400)), and the fit lowers the mean squared
// difference. The evaluation is linearised around the current set: for every
// position its score and the derivatives of that score by the parameters it
// can reach, taken by central differences of the real evaluation, so that an
// epoch is a sum over short sparse rows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "eval/eval_params.h"

// A position as the evaluation needs it: the piece code on every square (0
// for none) and the side to move.
struct FitPosition {
  std::array<std::uint8_t, BOARD_SQUARES> codes{};
  std::int32_t side_to_move = WHITE;
  double result = 0.5;  // the game's result for White: 1, 0.5 or 0
};

// One line of a data file: a position with its result, nothing (blank line
// or comment), or the reason the line is refused. A line is the four FEN
// fields (a half-move clock and a move number may follow), then the game's
// result from White's side, either as an EPD operation c9 "1-0"; ("0-1",
// "1/2-1/2") among others, or in brackets right after the FEN: [1.0], [0.5],
// [0.0], or [1-0], [0-1], [1/2-1/2] (EPD operations may follow; a c9 among
// them must agree). Reads the FEN through the engine's board, so it runs on
// the main thread only.
struct DataLine {
  std::optional<FitPosition> position;
  std::string error;  // empty unless the line is refused
};
DataLine parse_data_line(const std::string& line);

// The values the fit moves, each one number: a material value (written to
// the white and the black piece alike), a scalar term, or one entry of a
// piece-square table. `flat` lists the EvalParams indexes it sets.
struct FitParam {
  std::vector<int> flat;
  bool table = false;
};
const std::vector<FitParam>& fit_params();
std::vector<double> weights_of(const EvalParams& params);
// The set with the weights rounded in, its derived fields rebuilt.
EvalParams params_of(const EvalParams& start, const std::vector<double>& weights);

// The evaluation of a position from White's side with the given set.
double white_score(const FitPosition& position, EvalParams& params);

// Linearised scores: row i holds the score of position i at the set the
// rows were taken at (`at`) and its sparse derivatives.
struct Linearised {
  std::vector<double> at;
  std::vector<double> score;
  std::vector<std::uint64_t> row_start;  // one more than positions
  std::vector<std::uint16_t> param;
  std::vector<float> slope;

  // The modelled score of position i with the given weights.
  double model_score(std::size_t i, const std::vector<double>& weights) const;
};

// The step of the central differences, in the parameters' own units.
constexpr std::int32_t FIT_DELTA = 16;

// Runs work(worker, chunk) for chunks 0 .. chunks - 1 on `jobs` threads.
void run_chunks(int jobs, std::size_t chunks, const std::function<void(int, std::size_t)>& work);

// The positions per chunk of every parallel sum; sums are formed per chunk
// and added in chunk order, so results do not depend on the thread count.
constexpr std::size_t FIT_CHUNK = 1024;

// The rows of every position at the set `params`. `stop`, when given, is
// asked between chunks: once it says true the remaining chunks are left
// undone (the rows are then of no use). `progress`, when given, is told the
// positions done on the calling thread.
Linearised linearise(const std::vector<FitPosition>& positions, const EvalParams& params, int jobs,
                     const std::function<bool()>& stop = {},
                     const std::function<void(std::size_t done, std::size_t total)>& progress = {});

double sigmoid(double k, double score);
// The mean loss of the listed positions under the model (all positions when
// `which` is empty).
double model_loss(const Linearised& rows, const std::vector<FitPosition>& positions,
                  const std::vector<std::uint32_t>& which, const std::vector<double>& weights, double k, int jobs);
// Its gradient by the weights.
std::vector<double> model_gradient(const Linearised& rows, const std::vector<FitPosition>& positions,
                                   const std::vector<std::uint32_t>& which, const std::vector<double>& weights,
                                   double k, int jobs);
// The mean loss with the real evaluation and a whole set.
double real_loss(const std::vector<FitPosition>& positions, const EvalParams& params, double k);

// The K that minimises the loss of the listed positions at their linearised
// scores.
double fit_k(const Linearised& rows, const std::vector<FitPosition>& positions, const std::vector<std::uint32_t>& which,
             int jobs);

// The whole fit.
struct FitSettings {
  int epochs = 60;
  double validation_percent = 10;
  int jobs = 1;
  std::uint64_t seed = 1;
  double rate = 1.0;           // Adam's step, centipawns
  std::size_t batch = 8192;    // positions per step
  int relinearise_every = 20;  // epochs
  // The pull towards the start set: the squared distance of every value
  // from its start, in pawns (100 units), times this, is added to the loss
  // the steps lower. It keeps values that few positions reach (the corners
  // of the tables) where they were instead of where the noise takes them,
  // and settles the one free direction of each piece (its material value
  // against the mean of its tables). 0: no pull.
  double regularisation = 0.0001;
};

// The figures of one "epoch" line, kept so that a resumed fit prints the
// lines of the epochs done before it and its report shows them.
struct FitEpochErrors {
  int epoch = 0;
  double train = 0;
  std::optional<double> validation;  // none when nothing is held out
  double seconds = 0;                // what the epoch took (epoch 0: the start, reading included)
};

// The epoch whose set a fit writes, as an index of `history` (epochs 0, 1,
// ... in order, not empty): the lowest validation error, the earliest of
// equal ones; the last epoch when nothing is held out. Later epochs can only
// fit the training positions closer; once the held-out error rises again
// they fit their noise, and the set plays worse.
std::size_t best_epoch_index(const std::vector<FitEpochErrors>& history);

// Everything a fit needs to go on after a whole epoch exactly as if it had
// never stopped: the weights and Adam's moments and step count, the
// generator of the batch order, K, the weights the linearised rows were
// taken at (a resumed fit takes the same rows again), the best epoch so far
// with its weights, and the figures of every epoch line.
struct FitState {
  int epoch = 0;  // the last whole epoch; 0: the start set's errors are taken
  double k = 0;
  std::vector<double> weights;
  std::vector<double> adam_m, adam_v;
  std::uint64_t steps = 0;
  std::uint64_t random = 0;  // the generator's state as the next epoch finds it
  std::vector<double> linearised_at;
  int best_epoch = 0;
  std::vector<double> best_weights;
  std::vector<FitEpochErrors> history;  // epochs 0 .. epoch
};

// What a state belongs to: a resumed fit must have the same data, start
// set and settings (all but the number of epochs and of threads), or it
// would not go on from where the state left it.
struct FitIdentity {
  std::uint64_t data_bytes = 0;
  std::uint64_t data_checksum = 0;
  std::uint64_t start_checksum = 0;  // of the start set's values
  std::uint64_t seed = 0;
  double validation_percent = 0;
  double regularisation = 0;
  std::uint64_t batch = 0;
  double rate = 0;
  int relinearise_every = 0;
};
FitIdentity fit_identity(const FitSettings& settings, std::uint64_t data_bytes, std::uint64_t data_checksum,
                         const EvalParams& start);
// How `saved` differs from `now`, one description a difference ("--seed is
// 2, the state's run had 1"); empty when they match.
std::vector<std::string> identity_differences(const FitIdentity& saved, const FitIdentity& now);

// The text of a state file and its reading back. read_fit_state returns the
// problem of a text that is not a whole state of this fit (its values
// checked against the number of fitted values), none when it is read.
std::string fit_state_text(const FitState& state, const FitIdentity& identity);
std::optional<std::string> read_fit_state(const std::string& text, FitState& state, FitIdentity& identity);

// What the fit has found: the set of its best epoch (best_epoch_index), or,
// when it was stopped, how far it came.
struct FitReport {
  double k = 0;
  EvalParams params;  // the set to write: that of `epoch`
  int epoch = 0;
  std::optional<double> validation;  // that epoch's validation error
  bool stopped = false;              // `stop` ended the fit before its last epoch; nothing to write
  int epochs_done = -1;              // the last whole epoch; -1: stopped before the start set's errors
};

// The state of the fit at an "epoch" line: the figures the line prints (the
// errors of the linearised model; no validation error when nothing is held
// out), the K, the counts, the set with the current weights rounded in, and
// the whole state after the epoch (to be kept for a resumed run). `params`
// and `state` live only for the call.
struct FitEpoch {
  int epoch = 0;   // 0: the start set, before the first step
  int epochs = 0;  // asked for
  double train = 0;
  std::optional<double> validation;
  double k = 0;
  std::size_t positions = 0;
  std::size_t training = 0;
  std::size_t held_out = 0;
  const EvalParams* params = nullptr;
  const FitState* state = nullptr;
};
using EpochHook = std::function<void(const FitEpoch& state)>;

// How a fit talks to its caller.
struct FitControl {
  // The lines of the fit: the counts, K, and one line an epoch.
  std::function<void(const std::string&)> print;
  // Called after each "epoch" line (epoch 0 included) with the same figures.
  EpochHook after_epoch;
  // Asked between mini-batches and between the chunks of a linearisation:
  // true ends the fit at once (FitReport::stopped); the epoch under way is
  // dropped.
  std::function<bool()> stop;
  // How far a linearisation has come: positions done, of all; called on the
  // calling thread.
  std::function<void(std::size_t done, std::size_t total)> linearising;
  // Counted in the seconds of epoch 0 (the reading of the data).
  double seconds_before = 0;
  // A state to go on from (read from a state file whose identity matches);
  // the lines of its epochs are printed again, and an epoch count at or
  // below its epoch ends the fit at once with its best epoch.
  const FitState* resume = nullptr;
};

FitReport fit(const std::vector<FitPosition>& positions, const EvalParams& start, const FitSettings& settings,
              const FitControl& control);
// The same with only the lines and the epoch hook.
FitReport fit(const std::vector<FitPosition>& positions, const EvalParams& start, const FitSettings& settings,
              const std::function<void(const std::string&)>& print, const EpochHook& after_epoch = {});
