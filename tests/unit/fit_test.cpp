// The fit to game results: reading data lines, the boards the fit evaluates
// on, the gradient of the linearised loss against differences of the real
// loss, the recovery of a known set from results drawn under it, the
// independence of the result from the number of threads, what the epoch
// hook is shown, the choice of the epoch whose set is written, and the
// state a fit goes on from after an interruption.
#include "fit/fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/engine.h"
#include "board/fen.h"
#include "eval/evaluate.h"
#include "support/test_board.h"

namespace {

// Positions along the random games of tests/data/gui-games.txt: every
// `every`-th ply of each game, as FEN text with an empty en-passant field.
std::vector<std::string> game_fens(Engine& engine, int every) {
  std::ifstream in(std::string(HALVORE_TEST_DATA) + "/gui-games.txt");
  std::vector<std::string> fens;
  std::string line;
  CaptureOutput quiet;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream moves(line.substr(0, line.find('|')));
    setup_initial_position(engine);
    std::string word;
    for (int ply = 1; moves >> word; ++ply) {
      if (!play_move_word(engine, word)) break;
      if (ply % every) continue;
      std::string fen = write_fen(engine);
      if (fen.back() == ' ') fen += '-';
      fens.push_back(fen + " -");
    }
  }
  return fens;
}

FitPosition position_of(const std::string& fen, double result = 0.5) {
  const DataLine line = parse_data_line(fen + " c9 \"1/2-1/2\";");
  EXPECT_TRUE(line.position) << fen << ": " << line.error;
  FitPosition position = line.position.value_or(FitPosition{});
  position.result = result;
  return position;
}

// Results drawn from the model under `truth`: 1 with probability
// sigmoid(k * score), else 0.
std::vector<FitPosition> labelled(const std::vector<std::string>& fens, const EvalParams& truth, double k,
                                  std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  EvalParams scratch = truth;
  std::vector<FitPosition> positions;
  for (const std::string& fen : fens) {
    FitPosition position = position_of(fen);
    position.result = uniform(random) < sigmoid(k, white_score(position, scratch)) ? 1.0 : 0.0;
    positions.push_back(position);
  }
  return positions;
}

int fit_index_of_flat(int flat) {
  const auto& params = fit_params();
  for (std::size_t j = 0; j < params.size(); ++j)
    for (int f : params[j].flat)
      if (f == flat) return static_cast<int>(j);
  return -1;
}

TEST(FitData, LinesAreReadOrRefusedWithTheirReason) {
  struct Case {
    const char* line;
    double result;       // when read
    const char* reason;  // when refused: a part of the reason; "" when read or skipped
    bool skipped;
  };
  const Case cases[] = {
      {"", 0, "", true},
      {"   \t", 0, "", true},
      {"# comment c9 \"1-0\";", 0, "", true},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - c9 \"1-0\";", 1.0, "", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - c9 \"0-1\";", 0.0, "", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - c9 \"1/2-1/2\";\r", 0.5, "", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 c9 \"0-1\";", 0.0, "", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - hmvc 0; id \"a; b\"; c9 \"1-0\"; c0 \"x\";", 1.0, "",
       false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - c9 \"0-1\"", 0.0, "", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, "no c9 result", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - c0 \"1-0\";", 0, "no c9 result", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - c9 \"1-1\";", 0, "bad result \"1-1\"", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - c9 \"\";", 0, "bad result", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKKNR w KQkq - c9 \"1-0\";", 0, "bad FEN", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - c9 \"1-0\";", 0, "bad FEN", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", 0, "fewer than four FEN fields", false},
      // The bracketed form, after the FEN with or without its counters.
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 [0.5]", 0.5, "", false},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - [1.0]", 1.0, "", false},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 [0.0]\r", 0.0, "", false},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 [1-0]", 1.0, "", false},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 [0-1]", 0.0, "", false},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 [1/2-1/2]", 0.5, "", false},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - [0.5] c9 \"1/2-1/2\";", 0.5, "", false},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - [1.0] c9 \"0-1\";", 0, "differ", false},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 [2.0]", 0, "bad result [2.0]", false},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 [1]", 0, "bad result [1]", false},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 [0.5", 0, "bad result [0.5", false},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 0.5", 0, "no c9 result", false},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 c9 \"1.0\";", 0, "bad result \"1.0\"", false},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNP b KQkq - 0 1 [0.5]", 0, "bad FEN", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const DataLine line = parse_data_line(c.line);
    if (c.skipped) {
      EXPECT_FALSE(line.position);
      EXPECT_EQ(line.error, "");
    } else if (*c.reason) {
      EXPECT_FALSE(line.position);
      EXPECT_NE(line.error.find(c.reason), std::string::npos) << line.error;
    } else {
      ASSERT_TRUE(line.position) << line.error;
      EXPECT_DOUBLE_EQ(line.position->result, c.result);
    }
  }
}

// The fit evaluates on boards of its own; they must score every position
// exactly as the engine's board set up by the FEN reader does.
TEST(FitData, FitBoardsScoreAsTheEngineBoard) {
  TestEngine own;
  Engine& engine = own.engine;
  const std::vector<std::string> fens = game_fens(engine, 7);
  ASSERT_GT(fens.size(), 1000u);
  EvalParams params;
  for (const std::string& fen : fens) {
    const FitPosition position = position_of(fen);
    {
      CaptureOutput quiet;
      read_fen(engine, fen);
    }
    const double engine_score = engine.board.side_to_move == BLACK ? -evaluate(engine) : evaluate(engine);
    ASSERT_EQ(white_score(position, params), engine_score) << fen;
  }
}

// The gradient of the loss from the linearised rows against central
// differences of the loss computed with the real evaluation, for every
// material value and scalar term and a sample of table entries.
TEST(FitGradient, MatchesDifferencesOfTheRealLoss) {
  TestEngine own;
  Engine& engine = own.engine;
  const std::vector<std::string> fens = game_fens(engine, 40);
  ASSERT_GT(fens.size(), 300u);
  EvalParams start;
  const double k = 1.1;
  const std::vector<FitPosition> positions = labelled(fens, start, k, 7);
  const Linearised rows = linearise(positions, start, 2);
  const std::vector<double> weights = weights_of(start);
  const std::vector<double> gradient = model_gradient(rows, positions, {}, weights, k, 2);

  std::vector<int> sample;
  for (std::size_t j = 0; j < fit_params().size(); ++j)
    if (!fit_params()[j].table || j % 23 == 0) sample.push_back(static_cast<int>(j));
  // Beside the relative tolerance, an absolute one of a small share of the
  // largest gradient. The derived king-tropism table truncates each entry,
  // so the evaluation is not smooth in close_to_enemy_king_bonus and the
  // difference of the loss carries second-order terms that do not cancel:
  // that term gets a looser absolute tolerance.
  double largest = 0;
  for (double g : gradient) largest = std::max(largest, std::abs(g));
  ASSERT_GT(largest, 0);
  int compared = 0;
  for (int j : sample) {
    // The per-square terms (mobility, attacks on the king's zone) count
    // squares by the dozen, so a step of FIT_DELTA moves the score so far
    // that the loss's own curvature shows in the difference: they take a
    // step of 4, where the rounding of each score to whole centipawns shows
    // instead, and get a looser tolerance for it.
    const int flat = fit_params()[j].flat[0];
    const bool counted = flat >= OPTIONAL_INDEX && flat < EVAL_PARAM_INDEX(terms.pawn_shield);
    const double step = counted ? 4.0 : FIT_DELTA;
    std::vector<double> up = weights, down = weights;
    up[j] += step;
    down[j] -= step;
    const double difference =
        (real_loss(positions, params_of(start, up), k) - real_loss(positions, params_of(start, down), k)) /
        (2.0 * step);
    SCOPED_TRACE("fit parameter " + std::to_string(j) + " (flat " + std::to_string(fit_params()[j].flat[0]) + ")");
    const bool truncated = fit_params()[j].flat[0] == EVAL_PARAM_INDEX(close_to_enemy_king_bonus);
    EXPECT_NEAR(gradient[j], difference,
                counted ? 0.02 * largest + 0.4 * std::abs(difference)
                        : (truncated ? 0.05 : 0.005) * largest + 0.03 * std::abs(difference));
    if (difference != 0) ++compared;
  }
  EXPECT_GT(compared, 30);
}

// Results drawn under a set that differs from the defaults in the knight
// value, the bishop pair and a few well-visited table entries: the fit from
// the defaults moves each of them towards its true value.
TEST(FitRecovery, MovesChangedValuesTowardsTheTrueSet) {
  TestEngine own;
  Engine& engine = own.engine;
  const std::vector<std::string> fens = game_fens(engine, 2);
  EvalParams defaults;
  EvalParams truth = defaults;
  struct Change {
    int flat;
    std::int32_t by;
  };
  const Change changes[] = {
      {EVAL_PARAM_INDEX(material_value[WHITE + KNIGHT]), 80},
      {EVAL_PARAM_INDEX(material_value[BLACK + KNIGHT]), 80},
      {EVAL_PARAM_INDEX(bishop_pair_bonus), 60},
      {EVAL_PARAM_INDEX(middle_game[KING][3]), 60},      // e1
      {EVAL_PARAM_INDEX(end_game[ROOK][0 + 7]), -60},    // a1
      {EVAL_PARAM_INDEX(middle_game[PAWN][8 + 3]), 60},  // e2
  };
  for (const Change& change : changes) truth.at(change.flat) += change.by;
  derive_params(truth);
  const std::vector<FitPosition> positions = labelled(fens, truth, 1.0, 11);

  FitSettings settings;
  settings.epochs = 40;
  settings.validation_percent = 0;
  settings.jobs = 2;
  settings.regularisation = 0;
  const FitReport report = fit(positions, defaults, settings, [](const std::string&) {});
  for (const Change& change : changes) {
    SCOPED_TRACE("flat index " + std::to_string(change.flat));
    const double start_gap = std::abs(defaults.at(change.flat) - truth.at(change.flat));
    const double end_gap = std::abs(report.params.at(change.flat) - truth.at(change.flat));
    EXPECT_LT(end_gap, 0.7 * start_gap) << "fitted " << report.params.at(change.flat);
  }
  EXPECT_EQ(fit_index_of_flat(EVAL_PARAM_INDEX(material_value[WHITE + KING])), -1) << "kings are not fitted";

  // The pull towards the start: a moderate one still finds the direction of
  // every change but moves the set less in all; an overwhelming one keeps
  // every value where it started.
  auto distance = [&defaults](const EvalParams& params) {
    double sum = 0;
    for (const FitParam& param : fit_params()) sum += std::abs(params.at(param.flat[0]) - defaults.at(param.flat[0]));
    return sum;
  };
  settings.regularisation = 0.001;
  const EvalParams pulled = fit(positions, defaults, settings, [](const std::string&) {}).params;
  EXPECT_LT(distance(pulled), 0.8 * distance(report.params));
  for (const Change& change : changes) {
    SCOPED_TRACE("pulled, flat index " + std::to_string(change.flat));
    EXPECT_GT((pulled.at(change.flat) - defaults.at(change.flat)) * change.by, 0) << pulled.at(change.flat);
  }
  settings.regularisation = 1000;
  const EvalParams held = fit(positions, defaults, settings, [](const std::string&) {}).params;
  EXPECT_LE(distance(held), static_cast<double>(fit_params().size())) << "at most one unit each, for rounding";
}

// Sums are formed per fixed chunk and added in order: any thread count gives
// the same lines and the same set, bit for bit.
TEST(FitThreads, AnyNumberOfJobsGivesTheSameFit) {
  TestEngine own;
  Engine& engine = own.engine;
  const std::vector<std::string> fens = game_fens(engine, 5);
  ASSERT_GT(fens.size(), 3 * FIT_CHUNK);
  EvalParams defaults;
  const std::vector<FitPosition> positions = labelled(fens, defaults, 1.0, 3);
  std::string lines[3];
  EvalParams sets[3];
  const int jobs[3] = {1, 2, 3};
  for (int r = 0; r < 3; ++r) {
    FitSettings settings;
    settings.epochs = 3;
    settings.batch = 2500;
    settings.relinearise_every = 2;
    settings.jobs = jobs[r];
    sets[r] = fit(positions, defaults, settings, [&](const std::string& line) { lines[r] += line + "\n"; }).params;
  }
  for (int r = 1; r < 3; ++r) {
    EXPECT_EQ(lines[r], lines[0]);
    for (int i = 0; i < DERIVED_INDEX; ++i) ASSERT_EQ(sets[r].at(i), sets[0].at(i)) << "flat index " << i;
  }
}

// The epoch hook sees what every "epoch" line prints, the counts and K, and
// the set with the weights of that moment: the start set at epoch 0 and the
// returned set at the last. Giving it changes nothing of the fit.
TEST(FitEpochs, HookSeesEveryLineAndTheCurrentSet) {
  TestEngine own;
  Engine& engine = own.engine;
  const std::vector<std::string> fens = game_fens(engine, 10);
  const EvalParams defaults;
  const std::vector<FitPosition> positions = labelled(fens, defaults, 1.0, 7);
  for (double held_out : {10.0, 0.0}) {
    SCOPED_TRACE("validation " + std::to_string(held_out));
    FitSettings settings;
    settings.epochs = 3;
    settings.validation_percent = held_out;
    std::string plain_lines, lines;
    const FitReport plain =
        fit(positions, defaults, settings, [&](const std::string& line) { plain_lines += line + "\n"; });
    struct Seen {
      FitEpoch state;
      EvalParams params;
    };
    std::vector<Seen> seen;
    const FitReport report = fit(
        positions, defaults, settings, [&](const std::string& line) { lines += line + "\n"; },
        [&](const FitEpoch& state) {
          seen.push_back(Seen{state, *state.params});
        });
    EXPECT_EQ(lines, plain_lines);
    ASSERT_EQ(seen.size(), 4u);
    std::istringstream printed(lines);
    std::string line, counts, k_line;
    std::getline(printed, counts);
    std::getline(printed, k_line);
    for (int epoch = 0; epoch <= 3; ++epoch) {
      const FitEpoch& state = seen[epoch].state;
      EXPECT_EQ(state.epoch, epoch);
      EXPECT_EQ(state.epochs, 3);
      EXPECT_EQ(state.k, report.k);
      EXPECT_EQ(counts, "positions " + std::to_string(state.positions) + " training " + std::to_string(state.training) +
                            " validation " + std::to_string(state.held_out));
      EXPECT_EQ(state.validation.has_value(), held_out > 0);
      char expected[128];
      std::snprintf(expected, sizeof expected, "epoch %d train %.6f validation ", epoch, state.train);
      std::string text = expected;
      if (state.validation) {
        std::snprintf(expected, sizeof expected, "%.6f", *state.validation);
        text += expected;
      } else {
        text += "none";
      }
      ASSERT_TRUE(std::getline(printed, line));
      EXPECT_EQ(line, text);
    }
    // The set returned is that of the epoch the choice names.
    std::vector<FitEpochErrors> history;
    for (const Seen& s : seen) history.push_back(FitEpochErrors{s.state.epoch, s.state.train, s.state.validation});
    ASSERT_EQ(report.epoch, static_cast<int>(best_epoch_index(history)));
    EXPECT_EQ(report.validation, seen[report.epoch].state.validation);
    for (int i = 0; i < DERIVED_INDEX; ++i) {
      ASSERT_EQ(seen[0].params.at(i), defaults.at(i)) << "epoch 0, flat index " << i;
      ASSERT_EQ(seen[report.epoch].params.at(i), report.params.at(i)) << "best epoch, flat index " << i;
      ASSERT_EQ(report.params.at(i), plain.params.at(i)) << "with and without the hook, flat index " << i;
    }
    EXPECT_NE(std::memcmp(&seen[1].params, &seen[0].params, sizeof(std::int32_t) * DERIVED_INDEX), 0)
        << "the set moves during the fit";
  }
}

// The epoch whose set is written: the lowest validation error, the earliest
// of equal ones, and the last epoch when nothing is held out.
TEST(FitBestEpoch, LowestValidationErrorOrTheLastEpoch) {
  const std::optional<double> none;
  struct Case {
    std::vector<std::optional<double>> validation;
    std::size_t best;
  };
  const Case cases[] = {
      {{0.30}, 0},
      {{0.30, 0.25, 0.21, 0.20}, 3},
      {{0.30, 0.25, 0.21, 0.22, 0.23}, 2},  // rises after epoch 2
      {{0.30, 0.20, 0.25, 0.20, 0.19, 0.24}, 4},
      {{0.30, 0.20, 0.25, 0.20}, 1},  // equal errors: the earlier epoch
      {{0.20, 0.21, 0.22}, 0},        // the start set itself
      {{none, none, none}, 2},
      {{none}, 0},
  };
  for (const Case& c : cases) {
    std::vector<FitEpochErrors> history;
    for (std::size_t e = 0; e < c.validation.size(); ++e)
      history.push_back(FitEpochErrors{static_cast<int>(e), 0.5, c.validation[e]});
    EXPECT_EQ(best_epoch_index(history), c.best) << "case with " << c.validation.size() << " epochs, best " << c.best;
  }
}

// A fit with a large step overshoots: its validation error rises again, and
// the set returned is the one of the best epoch, not the last.
TEST(FitBestEpoch, FitWritesTheBestEpochsSet) {
  TestEngine own;
  Engine& engine = own.engine;
  const std::vector<std::string> fens = game_fens(engine, 10);
  const EvalParams defaults;
  const std::vector<FitPosition> positions = labelled(fens, defaults, 1.0, 5);
  FitSettings settings;
  settings.epochs = 8;
  settings.rate = 40;
  settings.batch = 256;
  std::vector<FitEpochErrors> history;
  std::vector<EvalParams> sets;
  const FitReport report = fit(
      positions, defaults, settings, [](const std::string&) {},
      [&](const FitEpoch& state) {
        history.push_back(FitEpochErrors{state.epoch, state.train, state.validation});
        sets.push_back(*state.params);
      });
  ASSERT_EQ(history.size(), 9u);
  ASSERT_LT(report.epoch, 8) << "the fixture must overshoot: the validation error rises by the last epoch";
  EXPECT_EQ(report.epoch, static_cast<int>(best_epoch_index(history)));
  EXPECT_EQ(report.validation, history[static_cast<std::size_t>(report.epoch)].validation);
  EXPECT_EQ(std::memcmp(&report.params, &sets[static_cast<std::size_t>(report.epoch)], sizeof(EvalParams)), 0);
  EXPECT_NE(std::memcmp(&report.params, &sets.back(), sizeof(EvalParams)), 0);
}

// A state with awkward numbers reads back bit for bit; damaged states are
// refused with a reason.
TEST(FitState, TextReadsBackExactlyAndDamageIsRefused) {
  const std::size_t count = fit_params().size();
  FitState state;
  state.epoch = 2;
  state.k = 0.1;
  state.steps = 123;
  state.random = 0xfedcba9876543210ull;
  state.best_epoch = 1;
  const double awkward[] = {0.1, -1.0 / 3.0, 1e-300, 4.9e-324, -0.0, 123456789.123456789, 1e300};
  for (std::vector<double>* values :
       {&state.weights, &state.adam_m, &state.adam_v, &state.linearised_at, &state.best_weights}) {
    for (std::size_t j = 0; j < count; ++j) values->push_back(awkward[(j + values->size()) % 7] * (1 + j));
  }
  state.history = {{0, 0.2, 0.21, 1.5}, {1, 0.19, 0.205, 0.25}, {2, 0.18, std::nullopt, 0.125}};
  FitSettings settings;
  settings.seed = 9;
  settings.regularisation = 0.0003;
  const FitIdentity identity = fit_identity(settings, 1234, 0x0123456789abcdefull, EvalParams{});
  const std::string text = fit_state_text(state, identity);

  FitState back;
  FitIdentity identity_back;
  ASSERT_EQ(read_fit_state(text, back, identity_back), std::nullopt);
  EXPECT_TRUE(identity_differences(identity, identity_back).empty());
  EXPECT_EQ(identity_back.data_bytes, 1234u);
  EXPECT_EQ(identity_back.data_checksum, 0x0123456789abcdefull);
  EXPECT_EQ(back.epoch, 2);
  EXPECT_EQ(back.best_epoch, 1);
  EXPECT_EQ(back.steps, 123u);
  EXPECT_EQ(back.random, state.random);
  const auto same_bits = [](const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  };
  EXPECT_TRUE(same_bits({back.k}, {state.k}));
  EXPECT_TRUE(same_bits(back.weights, state.weights));
  EXPECT_TRUE(same_bits(back.adam_m, state.adam_m));
  EXPECT_TRUE(same_bits(back.adam_v, state.adam_v));
  EXPECT_TRUE(same_bits(back.linearised_at, state.linearised_at));
  EXPECT_TRUE(same_bits(back.best_weights, state.best_weights));
  ASSERT_EQ(back.history.size(), 3u);
  for (std::size_t e = 0; e < 3; ++e) {
    EXPECT_EQ(back.history[e].epoch, state.history[e].epoch);
    EXPECT_EQ(back.history[e].train, state.history[e].train);
    EXPECT_EQ(back.history[e].validation, state.history[e].validation);
    EXPECT_EQ(back.history[e].seconds, state.history[e].seconds);
  }

  const auto replaced = [&text](const std::string& from, const std::string& to) {
    std::string damaged = text;
    const std::size_t at = damaged.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) damaged.replace(at, from.size(), to);
    return damaged;
  };
  struct Damage {
    std::string text;
    std::string reason;
  };
  const Damage damages[] = {
      {"", "not a state file"},
      {replaced("halvore-fit state 1", "halvore-fit state 2"), "not a state file"},
      {text.substr(0, text.size() / 2), "missing or unreadable"},
      {replaced("\nsteps 123\n", "\n"), "'steps'"},
      {replaced("\nepoch 2\n", "\nepoch 3\n"), "epoch lines"},
      {replaced("\nbest_epoch 1\n", "\nbest_epoch 7\n"), "out of range"},
      {replaced("weights " + std::to_string(count), "weights " + std::to_string(count - 1)), "'weights'"},
      {replaced("\nerrors 1 ", "\nerrors 5 "), "out of order"},
      {replaced("data_checksum 0123456789abcdef", "data_checksum 0123456789abcdeg"), "checksums"},
  };
  for (const Damage& damage : damages) {
    FitState ignored;
    FitIdentity ignored_identity;
    const std::optional<std::string> problem = read_fit_state(damage.text, ignored, ignored_identity);
    ASSERT_TRUE(problem) << damage.reason;
    EXPECT_NE(problem->find(damage.reason), std::string::npos) << *problem;
  }
}

// Every setting a resumed fit must share with the interrupted one is named
// when it differs; the epochs and the threads may differ.
TEST(FitState, IdentityNamesEveryDifference) {
  const EvalParams defaults;
  EvalParams other = defaults;
  other.bishop_pair_bonus += 1;
  const FitSettings base;
  const FitIdentity saved = fit_identity(base, 100, 7, defaults);
  FitSettings more_epochs = base;
  more_epochs.epochs = 500;
  more_epochs.jobs = 4;
  EXPECT_TRUE(identity_differences(saved, fit_identity(more_epochs, 100, 7, defaults)).empty());
  struct Case {
    FitIdentity now;
    std::string named;
  };
  FitSettings seed = base, validation = base, regularisation = base, batch = base;
  seed.seed = 2;
  validation.validation_percent = 20;
  regularisation.regularisation = 0;
  batch.batch = 100;
  const Case cases[] = {
      {fit_identity(base, 101, 7, defaults), "data file"},
      {fit_identity(base, 100, 8, defaults), "data file"},
      {fit_identity(base, 100, 7, other), "start set"},
      {fit_identity(seed, 100, 7, defaults), "--seed is 2, the state's run had 1"},
      {fit_identity(validation, 100, 7, defaults), "--validation is 20, the state's run had 10"},
      {fit_identity(regularisation, 100, 7, defaults), "--regularisation is 0, the state's run had 0.0001"},
      {fit_identity(batch, 100, 7, defaults), "batch size"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> differences = identity_differences(saved, c.now);
    ASSERT_EQ(differences.size(), 1u) << c.named;
    EXPECT_NE(differences[0].find(c.named), std::string::npos) << differences[0];
  }
}

// A fit stopped after any epoch and resumed from its state (through the
// state file's text) prints the lines and returns the set of a fit that was
// never stopped, bit for bit: across the re-linearisations, when the stop
// comes during a linearisation, and with more or fewer epochs on resuming.
TEST(FitState, StoppedAndResumedFitIsTheUninterruptedFit) {
  TestEngine own;
  Engine& engine = own.engine;
  const std::vector<std::string> fens = game_fens(engine, 40);
  const EvalParams defaults;
  const std::vector<FitPosition> positions = labelled(fens, defaults, 1.0, 3);
  FitSettings settings;
  settings.epochs = 5;
  settings.batch = 250;
  settings.relinearise_every = 2;  // rows taken again before epochs 3 and 5
  settings.jobs = 2;
  std::map<int, std::pair<std::string, FitReport>> whole_runs;
  const auto whole_run = [&](int epochs) {
    if (!whole_runs.count(epochs)) {
      FitSettings run = settings;
      run.epochs = epochs;
      std::string lines;
      const FitReport report = fit(positions, defaults, run, [&](const std::string& line) { lines += line + "\n"; });
      whole_runs.emplace(epochs, std::make_pair(lines, report));
    }
    return whole_runs.at(epochs);
  };
  const auto [uninterrupted_lines, uninterrupted] = whole_run(5);
  const FitIdentity identity = fit_identity(settings, 1, 1, defaults);

  struct Case {
    int stop_after;     // the last epoch whose state is kept
    bool in_rows;       // the stop comes during the linearisation that follows, not in the steps
    int resume_epochs;  // --epochs of the resumed run
  };
  const Case cases[] = {{0, false, 5}, {2, false, 5}, {2, true, 5}, {3, false, 5},
                        {4, true, 5},  {3, false, 2}, {1, false, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE("stopped after epoch " + std::to_string(c.stop_after) + (c.in_rows ? " in the rows" : "") +
                 ", resumed for " + std::to_string(c.resume_epochs) + " epochs");
    std::string kept;
    bool stopping = false;
    FitControl control;
    control.after_epoch = [&](const FitEpoch& shown) {
      kept = fit_state_text(*shown.state, identity);
      if (shown.epoch == c.stop_after) stopping = true;
    };
    // In the rows: the stop is asked first by the linearisation (a
    // linearisation asks once a chunk, before any step of its epoch).
    int asked = 0;
    control.stop = [&] { return stopping && (!c.in_rows || ++asked > 1); };
    const FitReport stopped = fit(positions, defaults, settings, control);
    ASSERT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.epochs_done, c.stop_after);

    FitState state;
    FitIdentity identity_back;
    ASSERT_EQ(read_fit_state(kept, state, identity_back), std::nullopt);
    ASSERT_EQ(state.epoch, c.stop_after);
    FitControl resume;
    std::string lines;
    resume.print = [&](const std::string& line) { lines += line + "\n"; };
    resume.resume = &state;
    FitSettings more = settings;
    more.epochs = c.resume_epochs;
    const FitReport resumed = fit(positions, defaults, more, resume);
    ASSERT_FALSE(resumed.stopped);
    // Fewer epochs than done: the run ends at once with the epochs it has.
    const auto [expected_lines, expected] = whole_run(std::max(c.resume_epochs, c.stop_after));
    EXPECT_EQ(lines, expected_lines);
    EXPECT_EQ(resumed.epoch, expected.epoch);
    EXPECT_EQ(std::memcmp(&resumed.params, &expected.params, sizeof(EvalParams)), 0);
    if (c.resume_epochs == 5) {
      EXPECT_EQ(lines, uninterrupted_lines);
    }
  }
}

}  // namespace
