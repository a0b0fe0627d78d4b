// Unit tests of the tournament's guard: the pass rule at the edge of the
// interval, the drift count, the check line, the ends of a check game, the
// openings reader, a check match played on one and on two workers, and the
// record every check leaves in the guard.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board/engine.h"
#include "board/fen.h"
#include "eval/eval_params.h"
#include "support/temp_dir.h"
#include "support/test_board.h"
#include "tuning/tuning.h"

namespace {

// Check games search many times a game: they run on an engine of their own
// with the tournament's small table, as in a real run.
class CheckGameTest : public ::testing::Test {
 protected:
  void SetUp() override { set_default_params(defaults_); }
  TestEngine own{TOURNAMENT_HASH_EXPONENT};
  Engine& engine = own.engine;
  EvalParams defaults_;
};

}  // namespace

// Two matches of the same score (0.59375 of 64 games) fall on either side of
// the line: more draws make the per-game results vary less, which narrows
// the interval.
TEST(GuardRule, PassesOnlyWhenTheIntervalLiesAboveZero) {
  struct Case {
    const char* what;
    MatchScore score;
    bool passes;
  } cases[] = {
      {"lower end just above a score of one half", {25, 26, 13}, true},
      {"the same score, lower end just below", {26, 24, 14}, false},
      {"just above", {21, 34, 9}, true},
      {"just below", {20, 34, 10}, false},
      {"ahead, but not by enough", {30, 12, 22}, false},
      {"all draws: exactly even", {0, 64, 0}, false},
      {"a win ahead in 64", {33, 0, 31}, false},
      {"all won: no spread at all", {4, 0, 0}, true},
      {"a win and a draw", {1, 1, 0}, false},
      {"three wins and a draw", {3, 1, 0}, true},
      {"all lost", {0, 0, 4}, false},
      {"no games", {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    const MatchScore& s = c.score;
    EXPECT_EQ(check_passes(s, 1), c.passes) << c.what;
    if (s.games() > 0) {
      EXPECT_EQ(estimate_elo(s).lower > 0, c.passes) << c.what;
    }
  }
}

// The estimate does not depend on the level; the interval widens with it.
TEST(GuardRule, EloEstimateAndItsInterval) {
  struct Case {
    MatchScore score;
    double level, elo, lower, upper;
  } cases[] = {
      {{10, 10, 10}, 0.95, 0.0, -104.56, 104.56},
      {{48, 0, 16}, 0.95, 190.85, 102.91, 309.77},
      {{16, 0, 48}, 0.95, -190.85, -309.77, -102.91},
      {{64, 0, 0}, 0.95, 1199.83, 1199.83, 1199.83},  // taken as 0.1 % short of all
      {{10, 10, 10}, 0.99, 0.0, -140.61, 140.61},
      {{48, 0, 16}, 0.99, 190.85, 78.13, 362.17},
      {{48, 0, 16}, 1 - 0.1 / 420, 190.85, 35.63, 507.52},
  };
  for (const Case& c : cases) {
    const EloEstimate e = estimate_elo(c.score, c.level);
    EXPECT_NEAR(e.elo, c.elo, 0.05) << c.score.wins << " at " << c.level;
    EXPECT_NEAR(e.lower, c.lower, 0.05) << c.score.wins << " at " << c.level;
    EXPECT_NEAR(e.upper, c.upper, 0.05) << c.score.wins << " at " << c.level;
  }
  EXPECT_EQ(estimate_elo(MatchScore{10, 10, 10}).lower, estimate_elo(MatchScore{10, 10, 10}, 0.95).lower);
}

// The check after iteration k asks for the level 1 - 0.1 / (k (k + 1)): the
// parts left out add up to 0.1 over a run of any length, so the chance of
// ever passing a set no stronger than the champion stays below 5 %.
TEST(GuardRule, LevelRisesFromCheckToCheck) {
  EXPECT_DOUBLE_EQ(check_level(1), 0.95);
  EXPECT_NEAR(check_level(2), 1 - 0.1 / 6, 1e-15);
  EXPECT_NEAR(check_level(20), 1 - 0.1 / 420, 1e-15);
  double left_out = 0;
  // A hundred thousand iterations are months of a run; the level's last
  // bits stop changing long before.
  for (std::uint64_t k = 1; k <= 100000; ++k) {
    ASSERT_LT(check_level(k), 1.0) << k;
    if (k > 1 && k <= 1000) {
      ASSERT_GT(check_level(k), check_level(k - 1)) << k;
    }
    left_out += 1 - check_level(k);
  }
  EXPECT_LT(left_out, CHECK_ERROR_BUDGET);
  EXPECT_GT(left_out, CHECK_ERROR_BUDGET - 1e-5);

  const std::pair<std::uint64_t, const char*> texts[] = {{1, "95 %"},   {2, "98.3 %"},    {3, "99.17 %"},
                                                         {4, "99.5 %"}, {20, "99.976 %"}, {1000, "99.99999 %"}};
  for (const auto& [k, text] : texts) EXPECT_EQ(level_text(check_level(k)), text) << k;

  // The same match passes an early check and fails a later one; a clear
  // win passes late too.
  const MatchScore narrow{25, 26, 13}, clear{48, 0, 16};
  EXPECT_TRUE(check_passes(narrow, 1));
  EXPECT_FALSE(check_passes(narrow, 2));
  EXPECT_TRUE(check_passes(clear, 20));
  EXPECT_FALSE(check_passes(clear, 1000));
  for (std::uint64_t k : {1u, 2u, 5u, 20u, 100u}) {
    EXPECT_EQ(check_passes(narrow, k), estimate_elo(narrow, check_level(k)).lower > 0) << k;
    EXPECT_EQ(check_passes(clear, k), estimate_elo(clear, check_level(k)).lower > 0) << k;
  }
}

// The figure after "±" is the distance down to the lower end of the
// interval at the check's level, the end the pass rule looks at: a check
// passes exactly when the estimate stands above it.
TEST(GuardRule, CheckLine) {
  struct Case {
    std::uint64_t iteration;
    MatchScore score;
    std::string line;
  } cases[] = {
      {1, {25, 26, 13}, "check 1: best set vs champion +65.9 \u00b1 64.4 Elo (W 25, D 26, L 13 of 64): passed"},
      {1, {26, 24, 14}, "check 1: best set vs champion +65.9 \u00b1 66.2 Elo (W 26, D 24, L 14 of 64): failed"},
      {3, {25, 26, 13}, "check 3: best set vs champion +65.9 \u00b1 86.4 Elo (W 25, D 26, L 13 of 64): failed"},
      {5, {48, 0, 16}, "check 5: best set vs champion +190.8 \u00b1 126.8 Elo (W 48, D 0, L 16 of 64): passed"},
      {12, {10, 10, 10}, "check 12: best set vs champion +0.0 \u00b1 195.0 Elo (W 10, D 10, L 10 of 30): failed"},
      {1, {1, 0, 3}, "check 1: best set vs champion -190.8 \u00b1 1009.0 Elo (W 1, D 0, L 3 of 4): failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_line(c.iteration, c.score, check_passes(c.score, c.iteration)), c.line);
}

// The privileged engines go back to the champion at the F-th failure in a
// row; a pass in between, or the reset itself, starts the count again.
TEST(GuardRule, DriftResetAfterFailuresInARow) {
  struct Case {
    std::uint32_t limit;
    std::vector<bool> passed;
    std::vector<bool> reset;
  } cases[] = {
      {3, {false, false, false}, {false, false, true}},
      {3, {false, false, true, false, false, false}, {false, false, false, false, false, true}},
      {3, {false, false, false, false, false, false}, {false, false, true, false, false, true}},
      {1, {false, true, false}, {true, false, true}},
      {2, {true, true, false, true, false, false}, {false, false, false, false, false, true}},
  };
  for (const Case& c : cases) {
    DriftCount drift;
    std::vector<bool> reset;
    for (bool passed : c.passed) reset.push_back(drift.note(passed, c.limit));
    EXPECT_EQ(reset, c.reset) << "limit " << c.limit;
  }
}

// The ends of a check game, each from a position that reaches it at once or
// within a few moves; the first set plays the side to move.
TEST_F(CheckGameTest, EndsOfAGame) {
  const GameResult first_wins{TUNING_WIN_POINTS, 0};
  const GameResult second_wins{0, TUNING_WIN_POINTS};
  const GameResult drawn{TUNING_DRAW_POINTS, TUNING_DRAW_POINTS};
  struct Case {
    const char* what;
    const char* fen;
    GameResult result;
  } cases[] = {
      {"side to move checkmated", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", second_wins},
      {"side to move stalemated", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", drawn},
      {"a lone knight", "8/8/4k3/8/8/3NK3/8/8 w - - 0 1", drawn},
      {"kings only", "8/8/4k3/8/8/4K3/8/8 b - - 0 1", drawn},
      {"fifty-move rule", "8/8/4k3/8/8/3RK3/8/8 w - - 100 80", drawn},
      {"mate in one", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", first_wins},
      {"a queen up, to move", "4k3/8/8/8/8/8/PPPP4/3QK3 w - - 0 1", first_wins},
      {"a queen down, to move", "3qk3/pppp4/8/8/8/8/8/4K3 w - - 0 1", second_wins},
  };
  for (const Case& c : cases) {
    CaptureOutput quiet;
    EXPECT_EQ(play_check_game(engine, c.fen, defaults_, defaults_, 2000), c.result) << c.what;
  }
}

// A check match gives the same records on one worker and on two.
TEST_F(CheckGameTest, CheckMatchOnOneAndTwoWorkers) {
  EvalParams weaker = defaults_;
  weaker.material_value[WHITE + KNIGHT] = weaker.material_value[BLACK + KNIGHT] = 150;
  derive_params(weaker);
  Round round;
  round.sets = {&defaults_, &weaker};
  round.node_limit = 300;
  round.openings = {"1rbqkbnr/1ppppppp/2n5/p7/P5P1/4PQ2/1PPP1P1P/RNB1KBNR w KQk - 0 5",
                    "rn1qkb1r/p2ppppp/bpp2n2/8/7P/2P2NP1/PP1PPP2/RNBQKB1R w KQkq - 1 5"};
  auto play = [&](unsigned jobs) {
    std::vector<GameResult> results;
    std::string failure;
    EXPECT_TRUE(local_round_player(engine, jobs)(
        round, [&](std::uint64_t, const GameRecord& record) { results.push_back(record.result); }, failure))
        << failure;
    return results;
  };
  const std::vector<GameResult> one = play(1);
  ASSERT_EQ(one.size(), 4u);
  EXPECT_EQ(play(2), one);
}

// Every check leaves a record in the guard that says what its line says:
// the score, the estimate, the verdict, and whether the privileged engines
// went back to the champion. A candidate without knights' worth plays the
// defaults, then (sent back) the champion itself.
TEST_F(CheckGameTest, ChecksKeepARecordOfWhatTheyPrint) {
  TempDir folder;
  std::filesystem::create_directory(folder.path() / "autotuning");
  EnterFolder entered(folder.path());
  EvalParams weaker = defaults_;
  weaker.material_value[WHITE + KNIGHT] = weaker.material_value[BLACK + KNIGHT] = 150;
  derive_params(weaker);
  Tournament tournament;
  tournament.plan.privileged = 1;
  tournament.participants = std::vector<TuningEngine>(2);
  give_params(tournament.participants[0], &weaker);
  give_params(tournament.participants[1], &weaker);
  Guard guard;
  guard.plan.check_games = 4;
  guard.plan.check_nodes = 300;
  guard.plan.max_failed_checks = 1;
  guard.champion = defaults_;
  guard.openings = {"1rbqkbnr/1ppppppp/2n5/p7/P5P1/4PQ2/1PPP1P1P/RNB1KBNR w KQk - 0 5",
                    "rn1qkb1r/p2ppppp/bpp2n2/8/7P/2P2NP1/PP1PPP2/RNBQKB1R w KQkq - 1 5"};
  std::string printed;
  for (std::uint64_t iteration : {4u, 5u}) {
    tournament.iteration = iteration;
    printed += output_of([&] {
      EXPECT_EQ(run_check(tournament, guard, local_round_player(engine, 1), RoundWatcher{}), RoundEnd::played);
    });
  }
  ASSERT_EQ(guard.checks.size(), 2u) << printed;
  std::string expected;
  for (const CheckRecord& check : guard.checks) {
    EXPECT_EQ(check.score.games(), 4u);
    EXPECT_EQ(check.passed, check_passes(check.score, check.iteration));
    EXPECT_EQ(check.level, check_level(check.iteration));
    const EloEstimate elo = estimate_elo(check.score, check.level);
    EXPECT_EQ(check.elo.elo, elo.elo);
    EXPECT_EQ(check.elo.lower, elo.lower);
    EXPECT_EQ(check.elo.upper, elo.upper);
    expected += check_line(check.iteration, check.score, check.passed) + "\n";
    if (check.drift_reset)
      expected += "check " + std::to_string(check.iteration) +
                  ": 1 failed in a row, the privileged engines go back to the champion\n";
  }
  EXPECT_EQ(guard.checks[0].iteration, 4u);
  EXPECT_EQ(guard.checks[1].iteration, 5u);
  EXPECT_EQ(printed, expected);
  // The second candidate is the champion itself: each opening's two games
  // cancel out, the check fails and sends the engines back once more.
  EXPECT_EQ(guard.checks[1].score.wins, guard.checks[1].score.losses);
  EXPECT_FALSE(guard.checks[1].passed);
  EXPECT_TRUE(guard.checks[1].drift_reset);
}

TEST(GuardOpenings, ReadsFenAndEpdLines) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    std::vector<std::string> openings;
    std::string problem;
  } cases[] = {
      {"fen and epd",
       "# balanced\n\n8/8/4k3/8/8/3RK3/8/8 w - - 3 40\n4k3/8/8/8/8/8/PPPP4/3QK3 w - - bm d1d7; id \"x\";\r\n",
       true,
       {"8/8/4k3/8/8/3RK3/8/8 w - - 3 40", "4k3/8/8/8/8/8/PPPP4/3QK3 w - -"},
       ""},
      {"a bad line", "8/8/4k3/8/8/3RK3/8/8 w - - 0 1\n8/8/8 w - -\n", false, {}, "line 2: bad piece placement"},
      {"nothing but comments", "# none\n\n", false, {}, "no opening in the file"},
  };
  TempDir folder;
  for (const Case& c : cases) {
    std::vector<std::string> openings;
    std::string problem;
    EXPECT_EQ(read_openings(folder.write("openings.fen", c.text), openings, problem), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(openings, c.openings) << c.what;
    }
    EXPECT_EQ(problem, c.problem) << c.what;
  }
  std::vector<std::string> openings;
  std::string problem;
  EXPECT_FALSE(read_openings(folder.file("missing.fen"), openings, problem));
  EXPECT_EQ(problem, "can't open the file");
}

// The shipped openings: a hundred sound positions.
TEST(GuardOpenings, ShippedFile) {
  std::vector<std::string> openings;
  std::string problem;
  EXPECT_TRUE(read_openings(std::string(HALVORE_TEST_DATA) + "/../../autotuning/openings.fen", openings, problem))
      << problem;
  EXPECT_EQ(openings.size(), 100u);
}
