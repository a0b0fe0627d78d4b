// match_stats.h: the statistics of a match between two parameter sets played
// in pairs of games, one pair an opening (each set once with White). The two
// games of a pair start from the same position and are far from
// independent, so a match is measured by its pairs: the five pair scores of
// the first set (0, 1/2, 1, 3/2 or 2 points), their counts (the
// pentanomial), the Elo estimate with its interval from the variance of the
// pair scores, and the sequential probability ratio test that stops a match
// once its pairs tell one Elo hypothesis from another.
//
// The test is the generalized SPRT on the pentanomial counts: for each
// hypothesis Elo = E (logistic Elo, expected score 1 / (1 + 10^(-E/400))),
// the distribution of pair scores closest to the observed one (the maximum
// likelihood estimate) among those with that expected score, and the log of
// the ratio of the two likelihoods. The test stops when that ratio leaves
// [log(beta / (1 - alpha)), log((1 - beta) / alpha)]: below, the first
// hypothesis (H0) is accepted, above, the second (H1). Pair scores never
// seen count as 0.001 of a pair, so that a match of identical sets (every
// pair 1-1) still has a spread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The points of one game for the first set, in half points: 0 a loss, 1 a
// draw, 2 a win.
using HalfPoints = int;

// A match's results from the first set's side, game by game and pair by pair.
struct PairTally {
  std::uint64_t wins = 0;
  std::uint64_t draws = 0;
  std::uint64_t losses = 0;
  // pairs[k]: the pairs in which the first set scored k half points (k = 0:
  // both games lost; k = 2: 1-1, two draws or a win and a loss; k = 4: both
  // won).
  std::array<std::uint64_t, 5> pairs{};

  std::uint64_t games() const { return wins + draws + losses; }
  std::uint64_t pair_count() const;
  // Counts a pair from the first set's points in its two games.
  void add_pair(HalfPoints first_game, HalfPoints second_game);
};

// The expected score of a side this many logistic Elo stronger.
double logistic_score(double elo);
// The logistic Elo of an expected score (kept within 0.001 of 0 and 1, so
// that the figure stays finite).
double score_elo(double score);

// The Elo estimate of the pairs and its 95 % interval: the mean score a game
// and the normal interval over the pair scores' variance (a pair's score
// halved is its mean score a game), each turned into Elo. Pair scores never
// seen count as 0.001 of a pair.
struct PairElo {
  double elo = 0;
  double lower = 0;
  double upper = 0;
  // Half the width of the interval: the "±" figure.
  double margin() const { return (upper - lower) / 2; }
};
PairElo pair_elo(const std::array<std::uint64_t, 5>& pairs);

// The generalized log-likelihood ratio of H1: Elo = elo1 against H0: Elo =
// elo0 (logistic Elo, elo0 < elo1) for the pair counts. 0 for no pairs.
double pentanomial_llr(const std::array<std::uint64_t, 5>& pairs, double elo0, double elo1);

// Where a test stops: log(beta / (1 - alpha)) below, log((1 - beta) / alpha)
// above. alpha: the chance of accepting H1 when H0 holds; beta: of accepting
// H0 when H1 holds.
struct SprtBounds {
  double lower = 0;
  double upper = 0;
};
SprtBounds sprt_bounds(double alpha, double beta);

enum class SprtDecision { none, accept_h0, accept_h1 };
// A ratio below the lower bound accepts H0, one above the upper bound H1.
SprtDecision sprt_decision(double llr, const SprtBounds& bounds);

// The figures as the match prints them: "+12.3" and "8.1" (never "-0.0").
std::string signed_figure(double value, int decimals = 1);
std::string plain_figure(double value, int decimals = 1);
