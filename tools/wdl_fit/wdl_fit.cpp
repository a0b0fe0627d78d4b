// wdl_fit.cpp: the maximum-likelihood fit of the win/draw/loss model (see
// wdl_fit.h).
#include "wdl_fit/wdl_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "fit/fit.h"

namespace {

// Fits the eight coefficients of two cubic polynomials in material, a and b, by repeated damped
// steps on the mean log-loss. fit_wdl_model drives the loop: sample_sums gathers loss, gradient
// and Fisher matrix from add_sample chunk by chunk, solve turns them into a step, and guarded_loss
// decides whether the step is kept. The same per-sample sums serve wdl_log_loss, while the
// functions after the fit give a constant baseline, a table by score and the model as text.
// Nothing is kept between calls.
constexpr int N = WDL_COEFFICIENTS;
using Vector = std::array<double, N>;
using Matrix = std::array<std::array<double, N>, N>;

// Samples a chunk of every parallel sum.
constexpr std::size_t CHUNK = 4096;

// No share is taken as smaller than this in a logarithm or a division.
constexpr double TINY_SHARE = 1e-15;

// The layout, a in slots 0 to 3 and b in 4 to 7, is also built into add_sample's i / 4 and i % 4,
// so a change of order has to reach both, and model_of.
Vector coefficients_of(const WdlModel& model) {
  Vector c{};
  for (int k = 0; k < 4; ++k) {
    c[static_cast<std::size_t>(k)] = model.a[k];
    c[static_cast<std::size_t>(k + 4)] = model.b[k];
  }
  return c;
}

WdlModel model_of(const Vector& c) {
  WdlModel model{};
  for (int k = 0; k < 4; ++k) {
    model.a[k] = c[static_cast<std::size_t>(k)];
    model.b[k] = c[static_cast<std::size_t>(k + 4)];
  }
  return model;
}

// The powers 1, x, x^2, x^3 of the material measure's place in the
// polynomials (as wdl_shares takes it).
std::array<double, 4> powers(int material) {
  // Material outside the range takes the value at its edge, so the cubics are never extrapolated
  // and wdl_model_valid can check every reachable place by walking the range.
  const int m = std::clamp(material, WDL_MATERIAL_MIN, WDL_MATERIAL_MAX);
  const double x = (m - WDL_MATERIAL_CENTRE) / WDL_MATERIAL_SCALE;
  return {1, x, x * x, x * x * x};
}

double dot(const double (&c)[4], const std::array<double, 4>& p) {
  return c[0] * p[0] + c[1] * p[1] + c[2] * p[2] + c[3] * p[3];
}

// For a very negative u the exponential overflows to infinity and the quotient is 0, not NaN.
double logistic(double u) { return 1 / (1 + std::exp(-u)); }

// The sums of a chunk or of all samples: the loss, its gradient and the
// expected Hessian (the Fisher information), all over the samples' count.
struct Sums {
  double loss = 0;
  Vector gradient{};
  Matrix fisher{};
  void add(const Sums& other) {
    loss += other.loss;
    for (std::size_t i = 0; i < N; ++i) {
      gradient[i] += other.gradient[i];
      for (std::size_t j = 0; j < N; ++j) fisher[i][j] += other.fisher[i][j];
    }
  }
};

// One sample's terms; `derivatives` false: the loss alone.
void add_sample(const WdlModel& model, const WdlSample& sample, bool derivatives, Sums& sums) {
  const std::array<double, 4> p = powers(sample.material);
  const double a = dot(model.a, p), b = dot(model.b, p);
  // With a = 100, b = 60 and score 100, u is 0 and v is -200 / 60 = -3.33, so win is 0.5, loss
  // about 0.034 and draw about 0.466.
  const double u = (sample.score - a) / b, v = (-sample.score - a) / b;
  const double win = logistic(u), loss = logistic(v);
  // Since u + v = -2a / b, positive a and b keep win + loss below 1 and the draw share above 0.
  const double draw = 1 - win - loss;
  const double shares[3] = {win, draw, loss};
  const int which = sample.outcome == WdlOutcome::win ? 0 : sample.outcome == WdlOutcome::draw ? 1 : 2;
  // The floor caps a single sample's cost at about 34.5 (-ln 1e-15) instead of infinity.
  sums.loss -= std::log(std::max(shares[which], TINY_SHARE));
  if (!derivatives) return;
  // The shares' derivatives by a and by b.
  const double win_slope = win * (1 - win), loss_slope = loss * (1 - loss);
  // These follow from du/da = -1 / b and, below, du/db = -u / b. The shares sum to 1, so the draw
  // entry is minus the sum of the other two.
  const double by_a[3] = {-win_slope / b, (win_slope + loss_slope) / b, -loss_slope / b};
  const double by_b[3] = {-win_slope * u / b, (win_slope * u + loss_slope * v) / b, -loss_slope * v / b};
  const double own = std::max(shares[which], TINY_SHARE);
  // Over (a, b): the gradient of -ln p and the Fisher information
  // sum_k (1 / p_k) (dp_k)(dp_k)^T.
  const double g[2] = {-by_a[which] / own, -by_b[which] / own};
  // Sums over all three outcomes, not just the one that happened, so the sample's result does not
  // enter the matrix.
  double f[2][2] = {{0, 0}, {0, 0}};
  for (int k = 0; k < 3; ++k) {
    const double share = std::max(shares[k], TINY_SHARE);
    f[0][0] += by_a[k] * by_a[k] / share;
    f[0][1] += by_a[k] * by_b[k] / share;
    f[1][1] += by_b[k] * by_b[k] / share;
  }
  f[1][0] = f[0][1];
  // Through the polynomials: coefficient i belongs to a (i < 4) or b, at
  // power i % 4.
  for (std::size_t i = 0; i < N; ++i) {
    // For example, i = 6 is b's coefficient of x^2: 6 / 4 = 1 picks b and 6 % 4 = 2 the power.
    const double pi = p[i % 4];
    sums.gradient[i] += g[i / 4] * pi;
    for (std::size_t j = 0; j < N; ++j) sums.fisher[i][j] += f[i / 4][j / 4] * pi * p[j % 4];
  }
}

Sums sample_sums(const WdlModel& model, const std::vector<WdlSample>& samples, bool derivatives, int jobs) {
  // Rounds up: 5000 samples make 2 chunks, the second holding samples 4096 to 4999.
  const std::size_t chunks = (samples.size() + CHUNK - 1) / CHUNK;
  std::vector<Sums> parts(chunks);
  run_chunks(jobs, chunks, [&](int, std::size_t c) {
    const std::size_t end = std::min(samples.size(), (c + 1) * CHUNK);
    for (std::size_t i = c * CHUNK; i < end; ++i) add_sample(model, samples[i], derivatives, parts[c]);
  });
  Sums total;
  // Floating-point addition depends on order, so the parts are added by chunk number, not as
  // threads finish. Changing CHUNK can change the last digits.
  for (const Sums& part : parts) total.add(part);
  if (!samples.empty()) {
    const double n = static_cast<double>(samples.size());
    total.loss /= n;
    for (std::size_t i = 0; i < N; ++i) {
      total.gradient[i] /= n;
      for (std::size_t j = 0; j < N; ++j) total.fisher[i][j] /= n;
    }
  }
  return total;
}

// Solves m x = r by elimination with partial pivoting; false when m is
// singular.
bool solve(Matrix m, Vector r, Vector& x) {
  for (std::size_t col = 0; col < N; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col + 1; row < N; ++row)
      if (std::fabs(m[row][col]) > std::fabs(m[pivot][col])) pivot = row;
    // Written as a negation so that a NaN pivot is refused along with a zero one.
    if (!(std::fabs(m[pivot][col]) > 0)) return false;
    std::swap(m[pivot], m[col]);
    std::swap(r[pivot], r[col]);
    for (std::size_t row = col + 1; row < N; ++row) {
      const double factor = m[row][col] / m[col][col];
      for (std::size_t k = col; k < N; ++k) m[row][k] -= factor * m[col][k];
      r[row] -= factor * r[col];
    }
  }
  // Back substitution from the last row up. The test comes before the decrement, so the body sees
  // 7 down to 0 and the unsigned index never wraps there.
  for (std::size_t col = N; col-- > 0;) {
    double value = r[col];
    for (std::size_t k = col + 1; k < N; ++k) value -= m[col][k] * x[k];
    x[col] = value / m[col][col];
  }
  return true;
}

// The loss of a model, infinite for one that is not valid.
double guarded_loss(const WdlModel& model, const std::vector<WdlSample>& samples, int jobs) {
  // Infinity can never be below the current loss, so the fit rejects such a step and tries a more
  // damped one.
  if (!wdl_model_valid(model)) return std::numeric_limits<double>::infinity();
  return sample_sums(model, samples, false, jobs).loss;
}

}  // namespace

bool wdl_model_valid(const WdlModel& model) {
  for (int m = WDL_MATERIAL_MIN; m <= WDL_MATERIAL_MAX; ++m) {
    const std::array<double, 4> p = powers(m);
    const double a = dot(model.a, p), b = dot(model.b, p);
    // The negated comparisons make a model with NaN values fail too.
    if (!(a >= WDL_MIN_A) || !(b >= WDL_MIN_B)) return false;
  }
  return true;
}

double wdl_log_loss(const WdlModel& model, const std::vector<WdlSample>& samples, int jobs) {
  return sample_sums(model, samples, false, jobs).loss;
}

WdlShareCounts wdl_observed_shares(const std::vector<WdlSample>& samples) {
  WdlShareCounts shares;
  for (const WdlSample& sample : samples)
    (sample.outcome == WdlOutcome::win    ? shares.win
     : sample.outcome == WdlOutcome::draw ? shares.draw
                                          : shares.loss) += 1;
  // The fields hold plain counts until here; the divisor of at least 1 leaves all three at 0 for
  // no samples.
  const double n = static_cast<double>(std::max<std::size_t>(samples.size(), 1));
  shares.win /= n;
  shares.draw /= n;
  shares.loss /= n;
  return shares;
}

double wdl_constant_log_loss(const WdlShareCounts& shares, const std::vector<WdlSample>& samples) {
  double loss = 0;
  for (const WdlSample& sample : samples) {
    const double share = sample.outcome == WdlOutcome::win    ? shares.win
                         : sample.outcome == WdlOutcome::draw ? shares.draw
                                                              : shares.loss;
    // An outcome that never occurred in the samples behind the shares has share 0; the floor keeps
    // its cost finite.
    loss -= std::log(std::max(share, TINY_SHARE));
  }
  return samples.empty() ? 0 : loss / static_cast<double>(samples.size());
}

WdlFitResult fit_wdl_model(const std::vector<WdlSample>& samples, int jobs, int max_iterations) {
  WdlFitResult result;
  Vector c = coefficients_of(WDL_FIT_START);
  // Throughout the loop, `at` holds the sums at the current c; the two must change together.
  Sums at = sample_sums(model_of(c), samples, true, jobs);
  // Levenberg-Marquardt damping: the diagonal of the expected Hessian is
  // raised by this share; smaller after a step that lowered the loss,
  // larger after one that did not.
  double damping = 1e-3;
  // With no samples the loop is skipped, and the result is the start model with loss 0 and 0
  // iterations.
  for (int iteration = 1; iteration <= max_iterations && !samples.empty(); ++iteration) {
    result.iterations = iteration;
    bool moved = false;
    // Each failed try multiplies the damping by ten; reaching the limit means that even tiny steps
    // do not help, and the fit ends.
    while (damping < 1e12) {
      Matrix m = at.fisher;
      // The inner floor gives a zero diagonal entry something to grow from, as when every sample
      // sits at the centre and x is 0; otherwise solve would find the matrix singular at any
      // damping.
      for (std::size_t i = 0; i < N; ++i) m[i][i] += damping * std::max(m[i][i], 1e-12);
      Vector r{};
      for (std::size_t i = 0; i < N; ++i) r[i] = -at.gradient[i];
      Vector step{};
      if (solve(m, r, step)) {
        Vector next = c;
        for (std::size_t i = 0; i < N; ++i) next[i] += step[i];
        const double loss = guarded_loss(model_of(next), samples, jobs);
        if (loss < at.loss) {
          const double gain = at.loss - loss;
          c = next;
          // The trial computed the loss alone, so the derivatives are needed afresh at the
          // accepted point.
          at = sample_sums(model_of(c), samples, true, jobs);
          damping = std::max(damping / 10, 1e-9);
          // A step with a negligible gain is still kept, but it ends the fit.
          moved = gain > 1e-13;
          break;
        }
      }
      damping *= 10;
    }
    if (!moved) break;
  }
  result.model = model_of(c);
  result.loss = at.loss;
  return result;
}

std::vector<WdlBucket> wdl_buckets(const WdlModel& model, const std::vector<WdlSample>& samples) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  // Twelve edges give eleven buckets, and the infinite ends leave no finite score without one.
  // Lower edges are inclusive: a score of 20 falls in [20, 50), not [-20, 20).
  const double edges[] = {-INF, -400, -200, -100, -50, -20, 20, 50, 100, 200, 400, INF};
  std::vector<WdlBucket> buckets;
  for (std::size_t k = 0; k + 1 < std::size(edges); ++k) {
    WdlBucket bucket;
    bucket.low = edges[k];
    bucket.high = edges[k + 1];
    buckets.push_back(bucket);
  }
  for (const WdlSample& sample : samples) {
    auto at = std::find_if(buckets.begin(), buckets.end(),
                           [&](const WdlBucket& b) { return sample.score >= b.low && sample.score < b.high; });
    if (at == buckets.end()) continue;
    const WdlShares shares = wdl_shares(model, sample.score, sample.material);
    ++at->count;
    // Both sets of shares are running sums here and become means in the loop below; a bucket
    // without samples stays at 0.
    at->predicted.win += shares.win;
    at->predicted.loss += shares.loss;
    at->predicted.draw += 1 - shares.win - shares.loss;
    (sample.outcome == WdlOutcome::win    ? at->observed.win
     : sample.outcome == WdlOutcome::draw ? at->observed.draw
                                          : at->observed.loss) += 1;
  }
  for (WdlBucket& b : buckets) {
    const double n = static_cast<double>(std::max<std::size_t>(b.count, 1));
    for (WdlShareCounts* s : {&b.predicted, &b.observed}) {
      s->win /= n;
      s->draw /= n;
      s->loss /= n;
    }
  }
  return buckets;
}

// Index 950 gives 9 and is held out; 1000 gives 10 % 10 = 0 and is fitted. Data of 900 positions
// or fewer holds none out.
bool wdl_held_out(std::size_t index) { return index / 100 % 10 == 9; }

std::string wdl_model_text(const WdlModel& model) {
  std::string text = "const WdlModel WDL_MODEL = {{";
  char number[64];
  for (int k = 0; k < 4; ++k) {
    // Six significant digits are kept, so the printed constants can differ slightly from the model
    // whose loss was reported.
    std::snprintf(number, sizeof number, "%s%.6g", k ? ", " : "", model.a[k]);
    text += number;
  }
  text += "}, {";
  for (int k = 0; k < 4; ++k) {
    std::snprintf(number, sizeof number, "%s%.6g", k ? ", " : "", model.b[k]);
    text += number;
  }
  return text + "}};";
}
