// match_stats.cpp: the Elo estimate of a match's pairs and the generalized
// SPRT on them.
#include "tuning/match_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// What a pair score never seen counts for.
constexpr double UNSEEN_PAIRS = 1e-3;
// The two-sided 95 % quantile of the standard normal distribution.
constexpr double Z_95 = 1.959963984540054;

// The pair counts as a distribution over the pair scores halved (0, 1/4,
// 1/2, 3/4, 1), unseen scores counted as UNSEEN_PAIRS, and the number of
// pairs it stands for.
struct PairDistribution {
  std::array<double, 5> value{0, 0.25, 0.5, 0.75, 1};
  std::array<double, 5> probability{};
  double pairs = 0;
};

PairDistribution distribution(const std::array<std::uint64_t, 5>& counts) {
  PairDistribution d;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    d.probability[k] = counts[k] > 0 ? static_cast<double>(counts[k]) : UNSEEN_PAIRS;
    d.pairs += d.probability[k];
  }
  for (double& p : d.probability) p /= d.pairs;
  return d;
}

// The distribution with expected score s nearest to the observed one (the
// maximum likelihood estimate): p_k / (1 + x (a_k - s)), where x solves
// sum p_k (a_k - s) / (1 + x (a_k - s)) = 0. The sum falls as x rises
// between the poles at -1 / max(a - s) and -1 / min(a - s), so x is found
// by halving that interval (s lies strictly inside the values' range).
// Returns x.
double likeliest_multiplier(const PairDistribution& d, double s) {
  auto f = [&](double x) {
    double sum = 0;
    for (std::size_t k = 0; k < d.value.size(); ++k) {
      const double a = d.value[k] - s;
      sum += d.probability[k] * a / (1 + x * a);
    }
    return sum;
  };
  double low = -1 / (d.value.back() - s);
  double high = -1 / (d.value.front() - s);
  for (int step = 0; step < 200; ++step) {
    const double mid = 0.5 * (low + high);
    if (mid <= low || mid >= high) break;  // as close as doubles get
    if (f(mid) > 0)
      low = mid;
    else
      high = mid;
  }
  return 0.5 * (low + high);
}

std::string figure(double value, int decimals, bool sign) {
  // Whatever rounds to zero is written as zero, never "-0.0".
  if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
  char text[64];
  std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, value);
  return text;
}

}  // namespace

std::uint64_t PairTally::pair_count() const {
  std::uint64_t n = 0;
  for (std::uint64_t count : pairs) n += count;
  return n;
}

void PairTally::add_pair(HalfPoints first_game, HalfPoints second_game) {
  for (HalfPoints points : {first_game, second_game}) {
    if (points >= 2)
      ++wins;
    else if (points == 1)
      ++draws;
    else
      ++losses;
  }
  ++pairs[static_cast<std::size_t>(std::clamp(first_game, 0, 2) + std::clamp(second_game, 0, 2))];
}

double logistic_score(double elo) { return 1 / (1 + std::pow(10.0, -elo / 400)); }

double score_elo(double score) {
  constexpr double EDGE = 1e-3;
  score = std::clamp(score, EDGE, 1 - EDGE);
  return -400 * std::log10(1 / score - 1);
}

PairElo pair_elo(const std::array<std::uint64_t, 5>& pairs) {
  const PairDistribution d = distribution(pairs);
  double mean = 0, variance = 0;
  for (std::size_t k = 0; k < d.value.size(); ++k) mean += d.probability[k] * d.value[k];
  for (std::size_t k = 0; k < d.value.size(); ++k)
    variance += d.probability[k] * (d.value[k] - mean) * (d.value[k] - mean);
  const double half_width = Z_95 * std::sqrt(variance / d.pairs);
  return PairElo{score_elo(mean), score_elo(mean - half_width), score_elo(mean + half_width)};
}

double pentanomial_llr(const std::array<std::uint64_t, 5>& pairs, double elo0, double elo1) {
  std::uint64_t seen = 0;
  for (std::uint64_t count : pairs) seen += count;
  if (seen == 0) return 0;
  const PairDistribution d = distribution(pairs);
  const double s0 = logistic_score(elo0), s1 = logistic_score(elo1);
  const double x0 = likeliest_multiplier(d, s0), x1 = likeliest_multiplier(d, s1);
  // The log of the likeliest probabilities' ratio, pair score by pair
  // score, weighed by how often the score was seen.
  double llr = 0;
  for (std::size_t k = 0; k < d.value.size(); ++k)
    llr += d.probability[k] * std::log((1 + x0 * (d.value[k] - s0)) / (1 + x1 * (d.value[k] - s1)));
  return d.pairs * llr;
}

SprtBounds sprt_bounds(double alpha, double beta) {
  return SprtBounds{std::log(beta / (1 - alpha)), std::log((1 - beta) / alpha)};
}

SprtDecision sprt_decision(double llr, const SprtBounds& bounds) {
  if (llr < bounds.lower) return SprtDecision::accept_h0;
  if (llr > bounds.upper) return SprtDecision::accept_h1;
  return SprtDecision::none;
}

std::string signed_figure(double value, int decimals) { return figure(value, decimals, true); }
std::string plain_figure(double value, int decimals) { return figure(value, decimals, false); }
