// Unit tests of halvore-match's pieces: the statistics of pairs of games
// (the generalized SPRT's log-likelihood ratio, the Elo estimate with its
// interval, the test's bounds and decision), the openings made past the end
// of the file, the clock of a timed game, the ending and moves a game keeps,
// and the PGN record of a game.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "board/engine.h"
#include "board/fen.h"
#include "board/fen_check.h"
#include "eval/eval_params.h"
#include "support/test_board.h"
#include "tuning/match_games.h"
#include "tuning/match_stats.h"
#include "tuning/pgn.h"
#include "tuning/tuning.h"

namespace {

using Pairs = std::array<std::uint64_t, 5>;

// The expected figures below were worked out apart from this code by
// tests/unit/match_stats_reference.py (the published formulas of the
// generalized SPRT on pentanomial counts, in mpmath at 50 digits: unseen
// pair scores as 0.001 of a pair, logistic Elo bounds).
TEST(MatchStats, LogLikelihoodRatioOfPairCounts) {
  struct Case {
    Pairs pairs;
    double elo0, elo1, llr;
  } cases[] = {
      {{10789, 19328, 33806, 19402, 10543}, -3, 1, 2.13106781178789},
      {{1, 3, 10, 4, 2}, 0, 10, 0.148356269118563},
      {{5, 20, 30, 25, 10}, -5, 5, 0.744390465235061},
      {{30, 25, 30, 20, 5}, 0, 5, -1.0167879945651},
      // Identical sets: every pair 1-1, no spread but the unseen scores'.
      {{0, 0, 102, 0, 0}, 0, 10, -2.96954827948267},
      {{0, 0, 1, 0, 11}, 0, 100, 2.96363122497368},
      {{0, 0, 0, 0, 1}, 0, 10, 0.0284238115394869},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.pairs) + " [" + std::to_string(c.elo0) + ", " + std::to_string(c.elo1) + "]");
    EXPECT_NEAR(pentanomial_llr(c.pairs, c.elo0, c.elo1), c.llr, 1e-9);
  }
  EXPECT_EQ(pentanomial_llr({}, 0, 10), 0) << "no pairs, no evidence";
}

TEST(MatchStats, EloAndIntervalFromPairs) {
  struct Case {
    Pairs pairs;
    double elo, lower, upper;
  } cases[] = {
      {{6, 0, 3, 0, 1}, -190.802189492826, -542.458482800659, -29.3115488653555},
      {{10, 100, 300, 120, 20}, 12.6395944286809, 1.26814279296565, 24.0381883010939},
      {{0, 0, 20, 0, 0}, 0, -1.70207629031829, 1.70207629031829},
      {{1, 3, 10, 4, 2}, 26.1066926050366, -47.5591827787065, 102.231370181163},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.pairs));
    const PairElo elo = pair_elo(c.pairs);
    EXPECT_NEAR(elo.elo, c.elo, 1e-6);
    EXPECT_NEAR(elo.lower, c.lower, 1e-6);
    EXPECT_NEAR(elo.upper, c.upper, 1e-6);
    EXPECT_NEAR(elo.margin(), (c.upper - c.lower) / 2, 1e-6);
  }
}

TEST(MatchStats, BoundsAndDecision) {
  struct BoundsCase {
    double alpha, beta, lower, upper;
  } bounds_cases[] = {
      {0.05, 0.05, -2.94443897916644, 2.94443897916644},
      {0.01, 0.1, -2.29253475714054, 4.49980967033027},
      {0.1, 0.02, -3.80666248977032, 2.28238238567653},
  };
  for (const BoundsCase& c : bounds_cases) {
    const SprtBounds bounds = sprt_bounds(c.alpha, c.beta);
    EXPECT_NEAR(bounds.lower, c.lower, 1e-12) << c.alpha << " " << c.beta;
    EXPECT_NEAR(bounds.upper, c.upper, 1e-12) << c.alpha << " " << c.beta;
  }

  const SprtBounds bounds = sprt_bounds(0.05, 0.05);
  struct DecisionCase {
    double llr;
    SprtDecision decision;
  } decisions[] = {
      {0, SprtDecision::none},         {2.94, SprtDecision::none},       {-2.94, SprtDecision::none},
      {2.95, SprtDecision::accept_h1}, {-2.95, SprtDecision::accept_h0}, {40, SprtDecision::accept_h1},
      {-40, SprtDecision::accept_h0},
  };
  for (const DecisionCase& c : decisions) EXPECT_EQ(sprt_decision(c.llr, bounds), c.decision) << c.llr;
}

TEST(MatchStats, PairsCountedByTheFirstSetsPoints) {
  PairTally tally;
  // Half points of the first set in a pair's two games.
  const int pairs[][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}, {2, 1}, {2, 2}};
  for (const auto& p : pairs) tally.add_pair(p[0], p[1]);
  EXPECT_EQ(tally.pairs, (Pairs{1, 2, 3, 1, 1}));
  EXPECT_EQ(tally.pair_count(), 8u);
  EXPECT_EQ(tally.wins, 5u);
  EXPECT_EQ(tally.draws, 5u);
  EXPECT_EQ(tally.losses, 6u);
}

class MatchGamesTest : public ::testing::Test {
 protected:
  TestEngine own{TOURNAMENT_HASH_EXPONENT};
  Engine& engine = own.engine;
  EvalParams defaults_;
};

const std::vector<std::string> TWO_OPENINGS = {
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
};

std::vector<std::string> made_openings(Engine& engine, std::uint64_t seed, std::uint64_t pairs) {
  MatchOpenings openings(engine, TWO_OPENINGS, seed);
  std::string problem;
  EXPECT_TRUE(openings.prepare(pairs, problem)) << problem;
  std::vector<std::string> list;
  for (std::uint64_t k = 0; k < openings.prepared(); ++k) list.push_back(openings[k]);
  return list;
}

// Twenty games from two openings: ten pairs, ten start positions, each a
// sound one no other pair starts from, the file's own first; the seed alone
// decides the made ones.
TEST_F(MatchGamesTest, MadeOpeningsAreNewAndFollowTheSeed) {
  const std::vector<std::string> openings = made_openings(engine, 1, 10);
  ASSERT_EQ(openings.size(), 10u);
  EXPECT_EQ(openings[0], TWO_OPENINGS[0]);
  EXPECT_EQ(openings[1], TWO_OPENINGS[1]);
  std::set<std::string> positions;
  for (const std::string& fen : openings) {
    EXPECT_EQ(fen_error(fen), "") << fen;
    set_fen_silently(engine, fen);
    positions.insert(write_fen_fields(engine));
  }
  EXPECT_EQ(positions.size(), 10u) << "every pair starts from a position of its own";

  EXPECT_EQ(made_openings(engine, 1, 10), openings) << "the same seed, the same openings";
  // Asked for in two steps, the openings are the same as asked for at once.
  MatchOpenings in_steps(engine, TWO_OPENINGS, 1);
  std::string problem;
  ASSERT_TRUE(in_steps.prepare(4, problem));
  ASSERT_TRUE(in_steps.prepare(10, problem));
  for (std::uint64_t k = 0; k < 10; ++k) EXPECT_EQ(in_steps[k], openings[k]) << k;

  const std::vector<std::string> other = made_openings(engine, 2, 10);
  EXPECT_EQ(other[0], openings[0]);
  int differ = 0;
  for (std::size_t k = 2; k < 10; ++k) differ += other[k] != openings[k];
  EXPECT_GT(differ, 0) << "another seed, other openings";
}

// A side whose clock runs out during its move loses, unless the other side
// has a bare king; a move within the clock plays on. A clock of 1 ms is
// gone before any search of these positions has finished.
TEST_F(MatchGamesTest, ClockRunsOut) {
  const GameResult first_wins{TUNING_WIN_POINTS, 0};
  const GameResult second_wins{0, TUNING_WIN_POINTS};
  const GameResult drawn{TUNING_DRAW_POINTS, TUNING_DRAW_POINTS};
  struct Case {
    const char* what;
    const char* fen;
    std::uint32_t base_ms, increment_ms;
    GameResult result;
    TimeLoss loss;
  } cases[] = {
      {"the first mover's flag falls", TWO_OPENINGS[0].c_str(), 1, 0, second_wins, TimeLoss::first},
      {"the flag falls against a bare king", "4k3/8/8/8/8/8/PPPP4/3QK3 w - - 0 1", 1, 0, drawn, TimeLoss::none},
      {"mate in one within the clock", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 10000, 100, first_wins, TimeLoss::none},
  };
  for (const Case& c : cases) {
    MatchLimits limits;
    limits.base_ms = c.base_ms;
    limits.increment_ms = c.increment_ms;
    const MatchGame game = play_match_game(engine, c.fen, defaults_, defaults_, limits);
    EXPECT_EQ(game.result, c.result) << c.what;
    EXPECT_EQ(game.time_loss, c.loss) << c.what;
  }
}

// A game keeps how it ended and the moves it played, which its record gives
// in SAN from the opening as a whole FEN: a mate in one, a stalemated
// opening (no move), a flag that falls during the first move (the move made
// on the board is not the game's), an opening of four fields.
TEST_F(MatchGamesTest, GamesKeepTheirEndingAndMoves) {
  struct Case {
    const char* what;
    const char* opening;
    std::uint32_t base_ms;
    MatchEnding ending;
    const char* fen;
    std::vector<std::string> moves;
  } cases[] = {
      {"White mates",
       "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",
       0,
       MatchEnding::checkmate,
       "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",
       {"Ra8#"}},
      {"Black mates on move 12",
       "r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 3 12",
       0,
       MatchEnding::checkmate,
       "r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 3 12",
       {"Ra1#"}},
      {"stalemate", "k7/P7/K7/8/8/8/8/8 b - - 0 1", 0, MatchEnding::stalemate, "k7/P7/K7/8/8/8/8/8 b - - 0 1", {}},
      {"the flag falls", TWO_OPENINGS[0].c_str(), 1, MatchEnding::time_forfeit, TWO_OPENINGS[0].c_str(), {}},
      {"four fields",
       "8/8/8/8/8/2k5/8/K1N5 w - -",
       0,
       MatchEnding::insufficient_material,
       "8/8/8/8/8/2k5/8/K1N5 w - - 0 1",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MatchLimits limits;
    limits.nodes = 2000;
    limits.base_ms = c.base_ms;
    const MatchGame game = play_match_game(engine, c.opening, defaults_, defaults_, limits);
    EXPECT_EQ(game.ending, c.ending);
    const MatchRecord record = match_record(engine, c.opening, game);
    EXPECT_EQ(record.fen, c.fen);
    EXPECT_EQ(record.moves, c.moves);
  }
}

// The record: the seven tags in their order, then the others by name; the
// tag values escaped; the moves numbered from the FEN's move number, the
// first one Black's; lines of at most 79 characters; the comment and the
// result at the end, and a blank line after it.
TEST(MatchPgn, RecordOfAGame) {
  PgnGame game;
  game.event = "halvore-match";
  game.date = "2026.12.18";
  game.round = "7";
  game.white = "C:\\sets\\\"new\" set.txt";
  game.black = "second";
  game.result = "0-1";
  game.fen = "r1bqkb1r/pppppppp/2n5/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 5 12";
  game.moves = {"Nf6", "Nc3", "d5",   "e4",   "dxe4", "Nxe4", "Nxe4", "Qf3",   "Nd6",  "Qxf7+",  "Nxf7",
                "Bc4", "e6",  "Bxe6", "Bxe6", "d4",   "Qxd4", "c3",   "Qxd1+", "Kxd1", "O-O-O+", "Ke2",
                "Bc5", "Be3", "Bxe3", "fxe3", "Rd2+", "Kf3",  "Rxb2", "g4",    "Rf8+"};
  game.termination = "time forfeit";
  game.comment = "White loses on time";
  EXPECT_EQ(pgn_text(game),
            "[Event \"halvore-match\"]\n"
            "[Site \"?\"]\n"
            "[Date \"2026.12.18\"]\n"
            "[Round \"7\"]\n"
            "[White \"C:\\\\sets\\\\\\\"new\\\" set.txt\"]\n"
            "[Black \"second\"]\n"
            "[Result \"0-1\"]\n"
            "[FEN \"r1bqkb1r/pppppppp/2n5/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 5 12\"]\n"
            "[PlyCount \"31\"]\n"
            "[SetUp \"1\"]\n"
            "[Termination \"time forfeit\"]\n"
            "\n"
            "12... Nf6 13. Nc3 d5 14. e4 dxe4 15. Nxe4 Nxe4 16. Qf3 Nd6 17. Qxf7+ Nxf7\n"
            "18. Bc4 e6 19. Bxe6 Bxe6 20. d4 Qxd4 21. c3 Qxd1+ 22. Kxd1 O-O-O+ 23. Ke2 Bc5\n"
            "24. Be3 Bxe3 25. fxe3 Rd2+ 26. Kf3 Rxb2 27. g4 Rf8+ {White loses on time} 0-1\n"
            "\n");

  // White first, no moves, no comment, a FEN without a move number.
  PgnGame empty;
  empty.result = "1/2-1/2";
  empty.fen = "k7/P7/K7/8/8/8/8/8 w - -";
  const std::string text = pgn_text(empty);
  EXPECT_NE(text.find("[PlyCount \"0\"]\n[SetUp \"1\"]\n\n1/2-1/2\n\n"), std::string::npos) << text;
}

}  // namespace
