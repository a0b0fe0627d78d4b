// spsa.h: the arithmetic of halvore-spsa, simultaneous perturbation
// stochastic approximation over a few chosen values of a parameter set.
//
// Each iteration k (1 .. N) moves every tuned value a step of c_k up or down
// (the sign Delta_i drawn for each value), plays one pair of games between
// the set moved up and the set moved down, and moves every value by
// r_k c_k (W - L) Delta_i, W and L counted for the set moved up over the
// pair. The schedule follows the usual gains for these runs: with
// A = 0.1 N, alpha = 0.602 and gamma = 0.101, a value with end step C_END
// and end rate R_END has
//   c = C_END N^gamma,  a = R_END C_END^2 (A + N)^alpha,
//   c_k = c / k^gamma,  a_k = a / (A + k)^alpha,  r_k = a_k / c_k^2,
// so that c_N = C_END and r_N = R_END: the last iterations step by C_END and
// learn at R_END, the first ones step further and learn faster.
//
// The tuned values are doubles (theta). The sets that play hold whole
// numbers: theta +- c_k rounded at random (floor(x + u), u uniform in
// [0, 1)), which is right on average, then kept within the value's bounds.
// Every draw of an iteration (the signs, the two roundings of every value)
// comes from spsa_generator(seed, k), so an iteration plays the same games
// wherever and whenever it is played.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "eval/eval_params.h"
#include "tuning/match_stats.h"

inline constexpr double SPSA_ALPHA = 0.602;
inline constexpr double SPSA_GAMMA = 0.101;
inline constexpr double SPSA_A_SHARE = 0.1;  // A = SPSA_A_SHARE * N

// One tuned value: its name as the entries file gives it ("lmr_base",
// "pawn_islands_penalty[2]", "pawn_bonuses_MG[0][3]"), its flat index in a
// set (EvalParams::at), where it starts, its bounds, its end step and its
// end rate.
struct SpsaEntry {
  std::string name;
  int index = 0;
  std::int32_t start = 0;
  std::int32_t min = 0;
  std::int32_t max = 0;
  double c_end = 0;
  double r_end = 0;
};

// The flat index of a value named as in a parameter file: a scalar's key, an
// array's key with the element ("pawn_islands_penalty[2]", from 0), a
// table's key with the row and column as the file writes the table
// ("king_bonuses_EG[0][7]": row 0 is the 8th rank, column 0 the a-file).
// None, with the reason in `problem`, for any other name.
std::optional<int> param_value_index(const std::string& name, std::string& problem);

// One line of an entries file, in the form
//   NAME, int, START, MIN, MAX, C_END, R_END
// with MIN <= START <= MAX, MIN < MAX (whole numbers) and C_END, R_END above
// 0. Blank lines and lines whose first non-blank character is '#' hold no
// entry; spaces around the fields are ignored.
struct SpsaLine {
  std::optional<SpsaEntry> entry;  // none for a blank line or a comment, or a bad line
  std::string problem;             // why the line is refused; empty when it is not
};
SpsaLine parse_spsa_line(const std::string& line);

// The entries of a whole file's text, in file order. Every refused line
// adds "FILE:LINE: problem" to `problems`, and so does a value named twice;
// a text without any entry adds "FILE: no entry". The entries are only
// usable when `problems` stays empty.
std::vector<SpsaEntry> parse_spsa_entries(const std::string& text, const std::string& file_name,
                                          std::vector<std::string>& problems);

// The gains of one entry at iteration k (1 .. N) of a run of N.
struct SpsaGains {
  double c = 0;  // c_k: the step of the played sets
  double a = 0;  // a_k
  double r = 0;  // r_k = a_k / c_k^2: the rate of the update
};
SpsaGains spsa_gains(const SpsaEntry& entry, std::uint64_t iterations, std::uint64_t k);

// The generator of iteration k's draws in a run with `seed`: the same for
// the same pair, on every system.
std::mt19937_64 spsa_generator(std::uint64_t seed, std::uint64_t iteration);
// A draw uniform in [0, 1): the top 53 bits of one number of the generator.
double unit_draw(std::mt19937_64& random);

// A value rounded at random, floor(value + u) with u in [0, 1), then kept
// within [min, max].
std::int32_t random_round(double value, double u, std::int32_t min, std::int32_t max);
// A value rounded to the nearest whole number (halves away from zero), then
// kept within [min, max].
std::int32_t nearest_value(double value, std::int32_t min, std::int32_t max);

// What iteration k plays: the signs Delta_i (+1 or -1) and the values of the
// set moved up and of the set moved down. The draws come from
// spsa_generator(seed, k) entry after entry: a number whose top bit gives
// the sign (set: +1), then the u of the upper set's rounding, then the u of
// the lower set's.
struct SpsaTrial {
  std::uint64_t iteration = 0;
  std::vector<int> delta;
  std::vector<std::int32_t> plus;
  std::vector<std::int32_t> minus;
};
SpsaTrial spsa_trial(const std::vector<SpsaEntry>& entries, const std::vector<double>& theta, std::uint64_t iterations,
                     std::uint64_t seed, std::uint64_t k);

// The update of iteration `trial.iteration` after its pair: every value moves
// by r_k c_k (wins - losses) Delta_i, wins and losses those of the set moved
// up over the pair, and is kept within its bounds.
void spsa_update(const std::vector<SpsaEntry>& entries, std::vector<double>& theta, std::uint64_t iterations,
                 const SpsaTrial& trial, int wins_minus_losses);

// The half points of the set moved up in the two games of its pair (2 a
// win, 1 a draw, 0 a loss) as wins minus losses.
int pair_wins_minus_losses(HalfPoints first_game, HalfPoints second_game);

// The values rounded to the nearest whole numbers within their bounds.
std::vector<std::int32_t> nearest_values(const std::vector<SpsaEntry>& entries, const std::vector<double>& theta);
// The entries' start values.
std::vector<std::int32_t> start_values(const std::vector<SpsaEntry>& entries);

// The set `base` with the entries' values replaced by `values` and its
// derived fields rebuilt.
EvalParams with_values(const EvalParams& base, const std::vector<SpsaEntry>& entries,
                       const std::vector<std::int32_t>& values);

// The error chances of a check's sequential test (match_stats.h): of
// accepting H1 when H0 holds, and H0 when H1 holds.
inline constexpr double SPSA_CHECK_ALPHA = 0.05;
inline constexpr double SPSA_CHECK_BETA = 0.05;

// How a check of the current values against the champion ended.
enum class SpsaCheckOutcome {
  accepted,    // H1: the current values are stronger; they become the champion
  rejected,    // H0: they are not; the champion stays
  undecided,   // the most games were played without a decision; the champion stays
  same_values  // the current values are the champion's: nothing to play
};
// The word of an outcome in a state file ("accepted", ...), and back.
const char* check_outcome_word(SpsaCheckOutcome outcome);
std::optional<SpsaCheckOutcome> check_outcome_from_word(const std::string& word);

// One check: the iteration after which it was played, the pairs counted
// (from the current values' side) and how it ended.
struct SpsaCheck {
  std::uint64_t iteration = 0;
  PairTally tally;
  SpsaCheckOutcome outcome = SpsaCheckOutcome::undecided;
};
