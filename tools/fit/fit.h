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
// or comment), or the reason the line is refused. Reads the FEN through the
// engine's board, so it runs on the main thread only.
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

Linearised linearise(const std::vector<FitPosition>& positions, const EvalParams& params, int jobs);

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
  int epochs = 100;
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
  double regularisation = 0;
};
struct FitReport {
  double k = 0;
  EvalParams params;
};

// The state of the fit at an "epoch" line: the figures the line prints (the
// errors of the linearised model; no validation error when nothing is held
// out), the K, the counts, and the set with the current weights rounded in.
// `params` lives only for the call.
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
};
using EpochHook = std::function<void(const FitEpoch& state)>;

// Prints its progress lines through `print`; `after_epoch`, when given, is
// called after each "epoch" line (epoch 0 included) with the same figures.
FitReport fit(const std::vector<FitPosition>& positions, const EvalParams& start, const FitSettings& settings,
              const std::function<void(const std::string&)>& print, const EpochHook& after_epoch = {});
