// wdl_fit.h: fitting the win/draw/loss model (search/wdl.h) to positions
// with their games' results, by maximum likelihood: the fit lowers the mean
// log-loss -ln p(result) over the positions, where p is the model's share of
// the result the game had. It takes Fisher-scoring steps (Newton's method
// with the expected Hessian, which is never indefinite), damped and halved
// until the loss falls, from a fixed start; sums run over fixed chunks added
// in order, so the result does not depend on the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "search/wdl.h"

// The result of a position's game for the side to move.
enum class WdlOutcome : std::int8_t { loss = -1, draw = 0, win = 1 };

// A scored position: the engine's score for the side to move, the material
// measure (wdl_material) and the result.
struct WdlSample {
  double score = 0;
  int material = 0;
  WdlOutcome outcome = WdlOutcome::draw;
};

// The model's coefficients as one vector (a[0..3], then b[0..3]), and back.
constexpr int WDL_COEFFICIENTS = 8;

// The start of every fit: a flat model of plausible size.
constexpr WdlModel WDL_FIT_START = {{100, 0, 0, 0}, {60, 0, 0, 0}};

// Whether a model is usable: a and b at least WDL_MIN_A and WDL_MIN_B at
// every material measure the engine uses, so that the engine never clamps
// them.
bool wdl_model_valid(const WdlModel& model);

// The mean log-loss of the model over the samples (natural logarithm); 0
// for no samples.
double wdl_log_loss(const WdlModel& model, const std::vector<WdlSample>& samples, int jobs = 1);

// Constant shares of win, draw and loss (the baseline a model should beat):
// those of the samples, and their mean log-loss over other samples.
struct WdlShareCounts {
  double win = 0, draw = 0, loss = 0;  // shares, summing to 1
};
WdlShareCounts wdl_observed_shares(const std::vector<WdlSample>& samples);
double wdl_constant_log_loss(const WdlShareCounts& shares, const std::vector<WdlSample>& samples);

struct WdlFitResult {
  WdlModel model;
  double loss = 0;  // the mean log-loss over the fitted samples
  int iterations = 0;
};
// The fit from WDL_FIT_START.
WdlFitResult fit_wdl_model(const std::vector<WdlSample>& samples, int jobs = 1, int max_iterations = 200);

// Predicted and observed shares by score bucket, for the report.
struct WdlBucket {
  double low = 0, high = 0;  // scores in [low, high)
  std::size_t count = 0;
  WdlShareCounts predicted;  // the model's mean shares
  WdlShareCounts observed;
};
std::vector<WdlBucket> wdl_buckets(const WdlModel& model, const std::vector<WdlSample>& samples);

// Whether the position at `index` of a data file is held out of the fit:
// every tenth block of 100 positions in a row (blocks 9, 19, 29, ...), so
// that the positions held out come mostly from whole games of their own
// (a game gives its positions in a row, at most ten of them).
bool wdl_held_out(std::size_t index);

// The model in the form wdl.cpp keeps it:
//   const WdlModel WDL_MODEL = {{a0, a1, a2, a3}, {b0, b1, b2, b3}};
std::string wdl_model_text(const WdlModel& model);
