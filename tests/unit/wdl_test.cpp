// Unit tests of the win/draw/loss estimate (search/wdl.h) and of its fit
// (tools/wdl_fit): the estimate's per mille sum to 1000, rise with the score
// for the side it favours, mirror with the score's sign and are certain for
// mates and the band below them; the fit recovers a known model from
// results drawn from it, beats constant shares, and does not depend on the
// number of threads.
#include "search/wdl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/test_board.h"
#include "wdl_fit/wdl_fit.h"

namespace {

const int MATERIALS[] = {0, 5, 10, 17, 30, 44, 58, 70, 78, 90};
const std::int32_t SCORES[] = {0, 1, 7, 25, 50, 99, 100, 101, 150, 200, 300, 500, 1000, 3000, 100000};

// A model of other shape than the engine's, valid over the whole range.
constexpr WdlModel KNOWN = {{140, -40, 25, 10}, {75, 15, -10, 5}};

}  // namespace

TEST(Wdl, PerMilleSumToAThousandForEveryScoreAndMaterial) {
  for (const WdlModel& model : {WDL_MODEL, KNOWN})
    for (int material : MATERIALS)
      for (std::int32_t score : SCORES)
        for (std::int32_t s : {score, -score}) {
          const Wdl w = wdl_of_score(s, material, model);
          EXPECT_GE(w.win, 0);
          EXPECT_GE(w.draw, 0);
          EXPECT_GE(w.loss, 0);
          EXPECT_EQ(w.win + w.draw + w.loss, 1000) << s << " at " << material;
        }
}

TEST(Wdl, WinShareRisesAndLossShareFallsWithTheScore) {
  for (const WdlModel& model : {WDL_MODEL, KNOWN})
    for (int material : MATERIALS) {
      Wdl last = wdl_of_score(-5000, material, model);
      EXPECT_EQ(last, WDL_LOSS) << material;
      for (std::int32_t s = -4999; s <= 5000; ++s) {
        const Wdl w = wdl_of_score(s, material, model);
        ASSERT_GE(w.win, last.win) << s << " at " << material;
        ASSERT_LE(w.loss, last.loss) << s << " at " << material;
        last = w;
      }
      EXPECT_EQ(last, WDL_WIN) << material;
    }
}

TEST(Wdl, TheOtherSidesScoreSwapsWinAndLoss) {
  for (const WdlModel& model : {WDL_MODEL, KNOWN})
    for (int material : MATERIALS)
      for (std::int32_t s : SCORES) {
        const Wdl mine = wdl_of_score(s, material, model), theirs = wdl_of_score(-s, material, model);
        EXPECT_EQ(mine.win, theirs.loss) << s << " at " << material;
        EXPECT_EQ(mine.draw, theirs.draw) << s << " at " << material;
        EXPECT_EQ(mine.loss, theirs.win) << s << " at " << material;
      }
  // A level score is as likely won as lost.
  const Wdl level = wdl_of_score(0, 78);
  EXPECT_EQ(level.win, level.loss);
}

TEST(Wdl, MatesAndTheBandBelowThemAreCertain) {
  // So wide a model leaves every other score far from certain: only the
  // band decides.
  constexpr WdlModel WIDE = {{1, 0, 0, 0}, {1e7, 0, 0, 0}};
  const struct {
    std::int32_t score;
    Wdl expected;
  } cases[] = {
      {MATE_VALUE - 1, WDL_WIN},
      {MATE_THRESHOLD, WDL_WIN},
      {WDL_CERTAIN_SCORE, WDL_WIN},
      {-(MATE_VALUE - 1), WDL_LOSS},
      {-MATE_THRESHOLD, WDL_LOSS},
      {-WDL_CERTAIN_SCORE, WDL_LOSS},
      {WDL_CERTAIN_SCORE - 1, {731, 0, 269}},
      {0, {500, 0, 500}},
  };
  for (const auto& c : cases) {
    for (int material : {0, 44, 78}) {
      EXPECT_EQ(wdl_of_score(c.score, material, WIDE), c.expected) << c.score << " at " << material;
      if (c.expected == WDL_WIN || c.expected == WDL_LOSS) {
        EXPECT_EQ(wdl_of_score(c.score, material), c.expected) << c.score << " at " << material;
      }
    }
  }
  EXPECT_EQ(wdl_text(WDL_WIN), "wdl 1000 0 0");
  EXPECT_EQ(wdl_text(WDL_DRAW), "wdl 0 1000 0");
  EXPECT_EQ(wdl_text(wdl_of_score(-MATE_VALUE + 3, 20)), "wdl 0 0 1000");
}

TEST(Wdl, MaterialCountsPawnsMinorsRooksAndQueens) {
  const struct {
    const char* fen;
    int material;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 78},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
      {"4k3/pp6/8/8/8/8/6P1/R3K2N b - - 0 1", 3 + 5 + 3},
      {"3qk3/8/8/8/8/8/8/1B2KQ2 w - - 0 1", 9 + 9 + 3},
  };
  TestEngine test;
  for (const auto& c : cases) {
    set_position(test.engine, c.fen);
    EXPECT_EQ(wdl_material(test.engine.board), c.material) << c.fen;
  }
  // Past the ends the model reads its last material.
  for (std::int32_t s : {30, 120}) EXPECT_EQ(wdl_of_score(s, 3, KNOWN), wdl_of_score(s, WDL_MATERIAL_MIN, KNOWN));
}

namespace {

// Samples whose results are drawn from `model`, with a fixed seed: scores
// spread over the range the engine reports, materials over every value.
std::vector<WdlSample> drawn_samples(const WdlModel& model, std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> score(-700, 700), material(WDL_MATERIAL_MIN, WDL_MATERIAL_MAX);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<WdlSample> samples(count);
  for (WdlSample& sample : samples) {
    sample.score = score(random);
    sample.material = material(random);
    const WdlShares shares = wdl_shares(model, sample.score, sample.material);
    const double u = unit(random);
    sample.outcome = u < shares.win                 ? WdlOutcome::win
                     : u < shares.win + shares.loss ? WdlOutcome::loss
                                                    : WdlOutcome::draw;
  }
  return samples;
}

double polynomial_at(const double (&c)[4], int material) {
  const double x = (material - WDL_MATERIAL_CENTRE) / WDL_MATERIAL_SCALE;
  return ((c[3] * x + c[2]) * x + c[1]) * x + c[0];
}

}  // namespace

TEST(WdlFit, RecoversAKnownModelFromResultsDrawnFromIt) {
  const std::vector<WdlSample> samples = drawn_samples(KNOWN, 200000, 7);
  ASSERT_TRUE(wdl_model_valid(KNOWN));
  const WdlFitResult fit = fit_wdl_model(samples, 2);
  ASSERT_TRUE(wdl_model_valid(fit.model));
  // The maximum of the likelihood: at least as good as the model the
  // results came from, on the same results.
  EXPECT_LE(fit.loss, wdl_log_loss(KNOWN, samples));
  EXPECT_LT(fit.iterations, 200);
  // a and b over the material range, within a few per cent.
  for (int m = WDL_MATERIAL_MIN; m <= WDL_MATERIAL_MAX; m += 4) {
    EXPECT_NEAR(polynomial_at(fit.model.a, m), polynomial_at(KNOWN.a, m), 0.05 * polynomial_at(KNOWN.a, m)) << m;
    EXPECT_NEAR(polynomial_at(fit.model.b, m), polynomial_at(KNOWN.b, m), 0.05 * polynomial_at(KNOWN.b, m)) << m;
  }
  // The fit beats constant shares, on its own samples and on others.
  const WdlShareCounts shares = wdl_observed_shares(samples);
  EXPECT_NEAR(shares.win + shares.draw + shares.loss, 1, 1e-12);
  const std::vector<WdlSample> others = drawn_samples(KNOWN, 20000, 8);
  EXPECT_LT(fit.loss, wdl_constant_log_loss(shares, samples) - 0.1);
  EXPECT_LT(wdl_log_loss(fit.model, others), wdl_constant_log_loss(shares, others) - 0.1);
}

TEST(WdlFit, TheFitIsTheSameOnAnyNumberOfThreads) {
  const std::vector<WdlSample> samples = drawn_samples(KNOWN, 30000, 3);
  const WdlFitResult one = fit_wdl_model(samples, 1), three = fit_wdl_model(samples, 3);
  EXPECT_EQ(wdl_model_text(one.model), wdl_model_text(three.model));
  EXPECT_EQ(one.loss, three.loss);
  EXPECT_EQ(one.iterations, three.iterations);
  EXPECT_EQ(wdl_log_loss(one.model, samples, 1), wdl_log_loss(one.model, samples, 4));
}

TEST(WdlFit, BucketsHeldOutBlocksAndTheConstantsText) {
  // Every sample lands in one bucket, at its own score.
  const std::vector<WdlSample> samples = drawn_samples(KNOWN, 5000, 5);
  const std::vector<WdlBucket> buckets = wdl_buckets(KNOWN, samples);
  std::size_t counted = 0;
  for (const WdlBucket& b : buckets) {
    counted += b.count;
    EXPECT_LT(b.low, b.high);
    if (b.count == 0) continue;
    EXPECT_NEAR(b.predicted.win + b.predicted.draw + b.predicted.loss, 1, 1e-9);
    EXPECT_NEAR(b.observed.win + b.observed.draw + b.observed.loss, 1, 1e-9);
  }
  EXPECT_EQ(counted, samples.size());
  // Blocks of a hundred positions, the tenth of every ten held out.
  for (std::size_t i : {0, 99, 100, 899, 1000, 1899}) EXPECT_FALSE(wdl_held_out(i)) << i;
  for (std::size_t i : {900, 999, 1900, 1999, 9999}) EXPECT_TRUE(wdl_held_out(i)) << i;
  EXPECT_EQ(wdl_model_text(KNOWN), "const WdlModel WDL_MODEL = {{140, -40, 25, 10}, {75, 15, -10, 5}};");
  EXPECT_TRUE(wdl_model_valid(WDL_MODEL));
  EXPECT_FALSE(wdl_model_valid(WdlModel{{0, 0, 0, 0}, {60, 0, 0, 0}}));
}
