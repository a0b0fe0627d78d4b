// Unit tests of the self-tuning tournament: the judged game, the mutation,
// the number texts, the start positions, and the "test" dialogue driven
// in-process with scripted replies in a scratch working folder.
#include "tuning/tuning.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/engine.h"
#include "board/fen.h"
#include "epd/epd.h"
#include "params/param_file.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/random.h"
#include "support/temp_dir.h"
#include "support/test_board.h"
#include "tuning/report.h"

namespace {

constexpr int TUNABLE_FIELDS = DERIVED_INDEX;  // material, scalars, tables
constexpr int MATERIAL_END = EVAL_PARAM_INDEX(material_value) + EVAL_PARAM_SIZE(material_value);
constexpr int SCALARS = LAST_SCALAR_INDEX - FIRST_SCALAR_INDEX + 1;
// The draws of a mutation: five material draws when every black and white
// pair shares its half-width, one per scalar value, and two per table square
// (one more for each material pair with unequal half-widths).
constexpr int MUTATION_DRAWS = 5 + SCALARS + 2 * PIECE_TABLES * BOARD_SQUARES;
constexpr std::uint64_t START_SLOTS = std::uint64_t{1} << START_HASH_EXPONENT;

EvalParams filled_params(std::int32_t value) {
  EvalParams params;
  for (int i = 0; i < TUNABLE_FIELDS; ++i) params.at(i) = value;
  derive_params(params);
  return params;
}

// The number of draws a mutation makes, found by where the generator stands
// afterwards.
int draws_made(std::uint64_t seed, std::uint64_t next_draw) {
  std::mt19937_64 reference(seed);
  for (int n = 0; n <= 2 * MUTATION_DRAWS; ++n)
    if (reference() == next_draw) return n;
  return -1;
}

std::int32_t white_pawns_on_board(Engine& engine) {
  std::int32_t count = 0;
  for (const Cell& cell : engine.board.cells)
    if (cell.piece && cell.piece->code == WHITE + PAWN) ++count;
  return count;
}

// Plays the given number of move pairs the way a game does, without judging.
std::string position_after_pairs(Engine& engine, const std::string& start, const EvalParams& first,
                                 const EvalParams& second, int pairs) {
  if (start == "NONE")
    setup_initial_position(engine);
  else
    set_fen_silently(engine, start);
  for (int pair = 0; pair < pairs; ++pair) {
    engine.params = first;
    think_and_play(engine, false, TUNING_ENGINE_DEPTH, 0);
    engine.params = second;
    think_and_play(engine, false, TUNING_ENGINE_DEPTH, 0);
  }
  return write_fen(engine);
}

}  // namespace

// ---------------------------------------------------------------------------
// Sizes and number texts

TEST(TuningText, EnginesAndGamesPerIteration) {
  struct Case {
    std::uint32_t privileged, clones;
    std::uint64_t engines, games;
  } cases[] = {
      {3, 25, 79, 6241},
      {1, 0, 2, 4},
      {0, 0, 1, 1},
      {0, 4294967295u, 1, 1},
      {32767, 1, 65535, 65535ull * 65535ull},
      {4294967295u, 0, 4294967296ull, 0},  // games wrap; such a J is refused first
  };
  for (const Case& c : cases) {
    const TournamentSize size = tournament_size(c.privileged, c.clones);
    EXPECT_EQ(size.engines, c.engines) << c.privileged << " " << c.clones;
    if (c.engines <= MAX_TUNING_ENGINES) {
      EXPECT_EQ(size.games, c.games) << c.privileged << " " << c.clones;
    }
  }
  // The largest replies still count participants exactly in 64 bits.
  EXPECT_EQ(tournament_size(4294967295u, 4294967295u).engines, 4294967296ull * 4294967295ull + 1);
}

TEST(TuningText, ProgressLineUsesDefaultFloatFormat) {
  struct Case {
    std::uint64_t game, games;
    const char* text;
  } cases[] = {
      {10, 6241, "10/6241 (0.160231%)"},   {0, 4, "0/4 (0%)"},
      {480, 6241, "480/6241 (7.69108%)"},  {10, 16, "10/16 (62.5%)"},
      {6240, 6241, "6240/6241 (99.984%)"},
  };
  // A format setting left on std::cout must not reach these lines.
  const auto flags = std::cout.flags();
  const auto precision = std::cout.precision();
  std::cout << std::fixed;
  std::cout.precision(2);
  for (const Case& c : cases) EXPECT_EQ(progress_text(c.game, c.games), c.text);
  std::cout.flags(flags);
  std::cout.precision(precision);
}

TEST(TuningText, DrawScoreAndPoints) {
  EXPECT_EQ(draw_score_text(79, 6241), "79");
  EXPECT_EQ(draw_score_text(2, 4), "2");
  EXPECT_EQ(draw_score_text(1, 1), "1");
  EXPECT_EQ(draw_score_text(1000000, 1000000000000ull), "1e+06");
  struct Case {
    std::int32_t score;
    const char* text;
  } points[] = {{855, "85.5"}, {0, "0"}, {10, "1"}, {20, "2"}, {1565, "156.5"}, {5, "0.5"}};
  for (const Case& c : points) EXPECT_EQ(points_text(c.score), c.text) << c.score;
}

// ---------------------------------------------------------------------------
// Mutation

TEST(TuningMutation, ZeroRangesChangeNothingButAdvanceTheGenerator) {
  const EvalParams ranges = filled_params(0);
  EvalParams target;
  const EvalParams original = target;
  const std::uint64_t seed = 20240611;
  seed_random(seed);
  mutate_params(ranges, target);
  const std::uint64_t next = next_random();
  for (int i = 0; i < EVAL_PARAM_COUNT; ++i) ASSERT_EQ(target.at(i), original.at(i)) << i;
  std::mt19937_64 reference(seed);
  reference.discard(MUTATION_DRAWS);
  EXPECT_EQ(next, reference());
}

// One field with a half-width, every other half-width 0: the field's offset
// comes from the draw at a fixed place in the order, and the call makes
// MUTATION_DRAWS draws, or one more when a material pair has unequal
// half-widths.
TEST(TuningMutation, DrawOrder) {
  // Flat indexes of the fields under test, and the draws a whole call makes.
  constexpr int BP = EVAL_PARAM_INDEX(material_value[BLACK + PAWN]);
  constexpr int WP = EVAL_PARAM_INDEX(material_value[WHITE + PAWN]);
  constexpr int BQ = EVAL_PARAM_INDEX(material_value[BLACK + QUEEN]);
  constexpr int WQ = EVAL_PARAM_INDEX(material_value[WHITE + QUEEN]);
  constexpr int ISLANDS = EVAL_PARAM_INDEX(pawn_islands_penalty);
  constexpr int BISHOP_PAIR = EVAL_PARAM_INDEX(bishop_pair_bonus);
  constexpr int PAWN_MG = EVAL_PARAM_INDEX(middle_game[PAWN]);
  constexpr int PAWN_EG = EVAL_PARAM_INDEX(end_game[PAWN]);
  constexpr int ALL_SHARED = MUTATION_DRAWS;
  constexpr int PAIRS_SPLIT = ALL_SHARED + 1;
  // The draw of a scalar value: after the five shared material draws, in field order.
  constexpr auto scalar_draw = [](int index) { return 5 + index - FIRST_SCALAR_INDEX; };
  struct Case {
    int index;
    std::int32_t half_width;
    int draw;         // position of the field's draw
    int total_draws;  // draws of the whole call
  } cases[] = {
      {BP, 7, 0, PAIRS_SPLIT},                                        // BP_value, before WP_value
      {WP, 7, 1, PAIRS_SPLIT},                                        // WP_value
      {BQ, 7, 4, PAIRS_SPLIT},                                        // BQ_value: one draw for each earlier pair
      {WQ, 7, 5, PAIRS_SPLIT},                                        // WQ_value
      {FIRST_SCALAR_INDEX, 7, 5, ALL_SHARED},                         // double_pawn_penalty after five shared draws
      {ISLANDS + 4, 7, scalar_draw(ISLANDS + 4), ALL_SHARED},         // last island entry
      {BISHOP_PAIR, 7, scalar_draw(BISHOP_PAIR), ALL_SHARED},         // bishop_pair_bonus
      {LAST_SCALAR_INDEX, 7, 5 + SCALARS - 1, ALL_SHARED},            // the last scalar, just before the tables
      {MIDDLE_GAME_INDEX, 7, 5 + SCALARS, ALL_SHARED},                // middle-game table 0, square 0
      {END_GAME_INDEX, 7, 5 + SCALARS + 1, ALL_SHARED},               // end-game table 0, square 0
      {PAWN_MG + 12, 7, 5 + SCALARS + 2 * 76, ALL_SHARED},            // pawn_bonuses_MG entry 12 (n = 76)
      {PAWN_EG + 12, 7, 5 + SCALARS + 1 + 2 * 76, ALL_SHARED},        // pawn_bonuses_EG entry 12
      {END_GAME_INDEX - 1, 7, 5 + SCALARS + 2 * 447, ALL_SHARED},     // last middle-game entry
      {DERIVED_INDEX - 1, 7, 5 + SCALARS + 1 + 2 * 447, ALL_SHARED},  // last end-game entry
  };
  for (const Case& c : cases) {
    EvalParams ranges = filled_params(0);
    ranges.at(c.index) = c.half_width;
    EvalParams target;
    const EvalParams original = target;
    const std::uint64_t seed = 77 + static_cast<std::uint64_t>(c.index);
    std::mt19937_64 reference(seed);
    std::vector<std::uint64_t> draws(PAIRS_SPLIT);
    for (auto& d : draws) d = reference();

    seed_random(seed);
    mutate_params(ranges, target);
    EXPECT_EQ(draws_made(seed, next_random()), c.total_draws) << c.index;

    const std::int64_t offset =
        static_cast<std::int64_t>(draws[c.draw] % (2 * static_cast<std::uint64_t>(c.half_width) + 1)) - c.half_width;
    EXPECT_EQ(target.at(c.index), original.at(c.index) + offset) << c.index;
    for (int i = 0; i < TUNABLE_FIELDS; ++i)
      if (i != c.index) {
        ASSERT_EQ(target.at(i), original.at(i)) << "index " << i << " case " << c.index;
      }
    // The derived fields follow the mutated values.
    EvalParams derived = target;
    derive_params(derived);
    EXPECT_EQ(target.total_start_material, derived.total_start_material) << c.index;
  }
}

TEST(TuningMutation, EqualMaterialHalfWidthsKeepColoursEqual) {
  struct Case {
    std::int32_t black, white;
    bool shared;  // one offset for both colours
  } cases[] = {{10, 10, true}, {-10, -10, true}, {10, 11, false}, {-10, 10, false}, {0, 3, false}};
  for (const Case& c : cases) {
    EvalParams ranges = filled_params(0);
    ranges.material_value[BLACK + PAWN] = c.black;
    ranges.material_value[WHITE + PAWN] = c.white;
    bool differed = false;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
      EvalParams target;
      seed_random(seed);
      mutate_params(ranges, target);
      EXPECT_EQ(draws_made(seed, next_random()), c.shared ? MUTATION_DRAWS : MUTATION_DRAWS + 1);
      const std::int32_t black_offset = target.material_value[BLACK + PAWN] - 100;
      const std::int32_t white_offset = target.material_value[WHITE + PAWN] - 100;
      EXPECT_LE(std::abs(black_offset), std::abs(c.black));
      EXPECT_LE(std::abs(white_offset), std::abs(c.white));
      if (c.shared) {
        EXPECT_EQ(black_offset, white_offset);
      }
      differed = differed || black_offset != white_offset;
      // Eight pawns a side: the starting material follows both offsets.
      EXPECT_EQ(target.total_start_material, 7800 + 8 * (black_offset + white_offset));
    }
    if (!c.shared) {
      EXPECT_TRUE(differed) << c.black << " " << c.white;
    }
  }
}

TEST(TuningMutation, SameGeneratorStateGivesSameMutation) {
  const EvalParams ranges = filled_params(5);
  EvalParams a;
  EvalParams b;
  seed_random(1234);
  mutate_params(ranges, a);
  seed_random(1234);
  mutate_params(ranges, b);
  for (int i = 0; i < EVAL_PARAM_COUNT; ++i) ASSERT_EQ(a.at(i), b.at(i)) << i;
  EvalParams c;
  seed_random(1235);
  mutate_params(ranges, c);
  bool any_different = false;
  for (int i = 0; i < TUNABLE_FIELDS; ++i) any_different = any_different || a.at(i) != c.at(i);
  EXPECT_TRUE(any_different);
}

TEST(TuningMutation, HalfWidthBoundsTheOffsets) {
  struct Case {
    std::int32_t half_width;
  } cases[] = {{1}, {-1}, {3}, {-3}};
  for (const Case& c : cases) {
    const EvalParams ranges = filled_params(c.half_width);
    const std::int32_t r = std::abs(c.half_width);
    std::vector<int> seen(2 * r + 1, 0);
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      EvalParams target;
      const EvalParams original = target;
      seed_random(seed);
      mutate_params(ranges, target);
      EXPECT_EQ(draws_made(seed, next_random()), MUTATION_DRAWS);
      for (int i = 0; i < TUNABLE_FIELDS; ++i) {
        if (i == WHITE + KING || i == BLACK + KING) continue;
        const std::int32_t offset = target.at(i) - original.at(i);
        bool material = (i > WHITE && i < WHITE + KING) || (i > BLACK && i < BLACK + KING);
        if (i < MATERIAL_END && !material) {
          EXPECT_EQ(offset, 0) << "never-read material index " << i;
          continue;
        }
        ASSERT_GE(offset, -r) << i;
        ASSERT_LE(offset, r) << i;
        ++seen[offset + r];
      }
    }
    for (int count : seen) EXPECT_GT(count, 0) << "half-width " << c.half_width;
  }
}

TEST(TuningMutation, ExtremeHalfWidthsAreSafe) {
  // INT32_MIN counts as 2^31: one draw x gives x mod (2^32 + 1) - 2^31.
  const EvalParams ranges = filled_params(INT32_MIN);
  EvalParams target;
  const std::uint64_t seed = 99;
  seed_random(seed);
  mutate_params(ranges, target);
  EXPECT_EQ(draws_made(seed, next_random()), MUTATION_DRAWS);
  std::mt19937_64 reference(seed);
  const std::uint64_t first_draw = reference();
  const std::int64_t offset =
      static_cast<std::int64_t>(first_draw % ((std::uint64_t{1} << 32) + 1)) - (std::int64_t{1} << 31);
  EXPECT_EQ(target.material_value[BLACK + PAWN], static_cast<std::int32_t>(static_cast<std::uint32_t>(100 + offset)));
  EXPECT_EQ(target.material_value[WHITE + PAWN], target.material_value[BLACK + PAWN]);

  const EvalParams widest = filled_params(INT32_MAX);
  EvalParams other;
  seed_random(seed);
  mutate_params(widest, other);
  EXPECT_EQ(draws_made(seed, next_random()), MUTATION_DRAWS);
}

// ---------------------------------------------------------------------------
// The judged game

TEST(TuningTest, GameAgainstItselfAddsExactlyTen) {
  TestEngine own;
  Engine& engine = own.engine;
  const EvalParams judge;
  const EvalParams zero_judge = filled_params(0);
  struct Case {
    const char* start;
    std::int32_t margin;
    const EvalParams* judge;
  } cases[] = {
      {"NONE", 400, &judge},
      {"NONE", 0, &judge},
      {"NONE", -1, &judge},
      {"NONE", INT32_MIN, &judge},
      {"NONE", INT32_MAX, &judge},
      {"NONE", 0, &zero_judge},
      {"3r4/8/8/8/8/p7/P1k4P/K7 w - - 0 1", 400, &judge},
      {"k7/P7/1K6/8/8/8/8/8 b - - 0 1", 400, &judge},
  };
  for (const Case& c : cases) {
    const GameResult result = play_tuning_game(engine, c.start, &judge, &judge, *c.judge, c.margin);
    EXPECT_EQ(result.first_points + result.second_points, 10) << c.start << " margin " << c.margin;
  }
}

// With a judge whose every score is 0, the margin alone decides: a negative
// margin ends the game after move pair 0 for the first engine, a margin of 0
// or more never decides it.
TEST(TuningTest, MarginDecidesWhenTheGameEnds) {
  TestEngine own;
  Engine& engine = own.engine;
  const EvalParams zero_judge = filled_params(0);
  const EvalParams default_judge;
  EvalParams second_set;
  second_set.material_value[WHITE + KNIGHT] = second_set.material_value[BLACK + KNIGHT] = 330;
  derive_params(second_set);
  struct Case {
    const EvalParams* judge;
    std::int32_t margin;
    std::int32_t first_points, second_points;
    int pairs;  // move pairs played
  } cases[] = {
      {&zero_judge, -1, 10, 0, 1},          {&zero_judge, INT32_MIN, 10, 0, 1},
      {&zero_judge, 0, 5, 5, 20},  // a score equal to the margin decides nothing
      {&default_judge, -1000000, 10, 0, 1}, {&default_judge, INT32_MAX, 5, 5, 20},
  };
  const EvalParams first_set;
  for (const Case& c : cases) {
    const GameResult result = play_tuning_game(engine, "NONE", &first_set, &second_set, *c.judge, c.margin);
    const std::string final_position = write_fen(engine);
    EXPECT_EQ(result, (GameResult{c.first_points, c.second_points})) << "margin " << c.margin;
    EXPECT_EQ(final_position, position_after_pairs(engine, "NONE", first_set, second_set, c.pairs))
        << "margin " << c.margin;
  }
}

// A mate counts for the side that gave it, whichever engine that is.
TEST(TuningTest, MateIsCreditedToTheMatingSide) {
  TestEngine own;
  Engine& engine = own.engine;
  const EvalParams judge;
  struct Case {
    const char* start;
    std::int32_t margin;
    std::int32_t first_points, second_points;
    const char* what;
  } cases[] = {
      // White has only h3/h4; Black answers Rd1 mate.
      {"3r4/8/8/8/8/p7/P1k4P/K7 w - - 0 1", 400, 0, 10, "second engine mates"},
      // White plays Rd8 mate; Black has no move left.
      {"k7/p1K4p/P7/8/8/8/8/3R4 w - - 0 1", 400, 10, 0, "first engine mates"},
      // Black is mated in the start position: nobody can move.
      {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", 400, 0, 10, "first engine mated at the start"},
      // Black is stalemated in the start position: the judge sees 0.
      {"k7/P7/1K6/8/8/8/8/8 b - - 0 1", 400, 5, 5, "stalemate, margin 400"},
      {"k7/P7/1K6/8/8/8/8/8 b - - 0 1", -1, 10, 0, "stalemate, margin -1"},
  };
  for (const Case& c : cases) {
    const GameResult result = play_tuning_game(engine, c.start, &judge, &judge, judge, c.margin);
    EXPECT_EQ(result, (GameResult{c.first_points, c.second_points})) << c.what;
  }
}

// A game's result and final position depend only on its sets, its start,
// the judge and the margin: not on the games or searches before it, which
// leave a full table, killers, history and a best line behind. This is what
// lets worker processes play any game in any order.
TEST(TuningTest, AGameIsTheSameWhateverWasPlayedBefore) {
  TestEngine own;
  Engine& engine = own.engine;
  const EvalParams ranges = filled_params(12);
  EvalParams plain;
  EvalParams mutated_a;
  EvalParams mutated_b;
  seed_random(5);
  mutate_params(ranges, mutated_a);
  mutate_params(ranges, mutated_b);
  const EvalParams judge;
  struct Game {
    const char* start;
    const EvalParams* first;
    const EvalParams* second;
    std::int32_t margin;
  } games[] = {
      {"NONE", &plain, &mutated_a, 400},
      {"NONE", &mutated_a, &mutated_b, 150},
      {"r1bq1rk1/pp1n1ppp/4pn2/2pp4/1b1PP3/2NB4/PPP1NPPP/R1BQ1RK1 w - - 0 9 ", &mutated_b, &plain, 300},
      {"r1bk1b1r/ppp2ppp/2p5/4Pn2/8/5N2/PPP2PPP/RNB2RK1 w - - ", &mutated_a, &mutated_a, 80},
      {"3r4/8/8/8/8/p7/P1k4P/K7 w - - 0 1", &mutated_b, &mutated_a, 400},
  };
  struct Outcome {
    GameResult result;
    std::string final_position;
  };
  auto play = [&](const Game& game) {
    const GameResult result = play_tuning_game(engine, game.start, game.first, game.second, judge, game.margin);
    return Outcome{result, write_fen(engine)};
  };
  // Each game in list order, then again in reverse order, every one right
  // after a deeper search under another set in another position.
  std::vector<Outcome> in_order;
  for (const Game& game : games) in_order.push_back(play(game));
  for (std::size_t k = std::size(games); k-- > 0;) {
    engine.params = mutated_b;
    set_fen_silently(engine, "r2q1rk1/pp2bppp/2n1bn2/3p4/3P4/2NB1N2/PP3PPP/R1BQR1K1 b - - 3 11");
    think_and_play(engine, false, 5, 0);
    const Outcome again = play(games[k]);
    EXPECT_EQ(again.result, in_order[k].result) << "game " << k;
    EXPECT_EQ(again.final_position, in_order[k].final_position) << "game " << k;
  }
}

// The record of a game travels as bytes from a worker: points and output
// come back as they were, and a truncated record gives no points.
TEST(TuningRound, PackedRecordsReadBack) {
  TestEngine own;
  Engine& engine = own.engine;
  const EvalParams set;
  Round round;
  round.sets = {&set, nullptr};
  round.start = "k7/8/8/8/8/8/8/K7 w KQkq - 0 1";  // the FEN reader complains about the castling letters
  round.judge = &set;
  round.margin = 400;
  ASSERT_EQ(round.games(), 4u);
  const GameRecord record = unpack_game_record(play_packed_game(engine, round, 2));  // set-less first, set second
  EXPECT_EQ(record.result, (GameResult{0, 10}));
  EXPECT_EQ(record.output, "");  // no game is played, so the reader never runs
  const GameRecord played = unpack_game_record(play_packed_game(engine, round, 0));
  EXPECT_EQ(played.result.first_points + played.result.second_points, 10);
  EXPECT_NE(played.output.find("castling"), std::string::npos) << played.output;
  EXPECT_EQ(unpack_game_record("abc").result, GameResult{});
  EXPECT_EQ(unpack_game_record(std::string("\xfe\xff\xff\xff\x05\x00\x00\x00hi", 10)).result, (GameResult{-2, 5}));
}

TEST(TuningTest, ParticipantWithoutSetPlaysNoGame) {
  TestEngine own;
  Engine& engine = own.engine;
  const EvalParams set;
  struct Case {
    bool first_has_set, second_has_set;
    std::int32_t first_points, second_points;
  } cases[] = {
      {true, false, 10, 0},
      {false, true, 0, 10},
      {false, false, 0, 0},
  };
  for (const Case& c : cases) {
    set_fen_silently(engine, "k7/8/8/8/8/8/8/K7 w - - 0 1");
    const std::string before = write_fen(engine);
    const GameResult result =
        play_tuning_game(engine, "NONE", c.first_has_set ? &set : nullptr, c.second_has_set ? &set : nullptr, set, 400);
    EXPECT_EQ(result, (GameResult{c.first_points, c.second_points}));
    EXPECT_EQ(write_fen(engine), before) << "no game may be played";
  }
}

TEST(TuningEngineRecord, GiveParamsCopiesAndReleases) {
  EvalParams source;
  source.close_to_enemy_king_bonus = 20;
  TuningEngine participant;
  give_params(participant, &source);
  ASSERT_TRUE(participant.params);
  EXPECT_EQ(participant.params->close_to_enemy_king_bonus, 20);
  EXPECT_NE(participant.params.get(), &source);
  give_params(participant, participant.params.get());  // its own set: kept
  ASSERT_TRUE(participant.params);
  EXPECT_EQ(participant.params->close_to_enemy_king_bonus, 20);
  give_params(participant, nullptr);
  EXPECT_FALSE(participant.params);
}

// ---------------------------------------------------------------------------
// Start positions

TEST(TuningTest, ShuffleExchangesEachRecordWithAnEarlierDraw) {
  for (std::size_t n : {0u, 1u, 3u, 7u}) {
    epd_records.assign(n, EpdRecord{});
    for (std::size_t i = 0; i < n; ++i) epd_records[i].id = std::to_string(i);
    // The order rand() gives in a process that never seeded it.
    std::srand(1);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < n; ++i) expected.push_back(std::to_string(i));
    for (std::size_t k = 1; k < n; ++k)
      std::swap(expected[k], expected[static_cast<std::size_t>(std::rand()) % (k + 1)]);
    std::srand(1);
    shuffle_epd_records();
    std::vector<std::string> actual;
    for (const EpdRecord& record : epd_records) actual.push_back(record.id);
    EXPECT_EQ(actual, expected) << n << " records";
  }
  epd_records.clear();
}

TEST(TuningTest, PlayableStartTextsNeedBothKingsAndPrintNothing) {
  TestEngine own;
  Engine& engine = own.engine;
  const std::vector<std::string> fens = {
      "4k3/8/8/8/8/8/PPP5/4K3 w - - ", "", "8/8/8/8/8/8/8/8 w - -", "4k3/8/8/8/8/8/8/8 w - -",
      "8/8/8/8/8/8/8/4K3 b - -",
      "4k3/8/8/8/8/8/8/4K3 w KQkq -",  // the reader would complain about castling
      "K7/8/8/8/8/8/8/7k b - -",
  };
  epd_records.clear();
  for (const std::string& fen : fens) {
    EpdRecord record;
    record.fen = fen;
    epd_records.push_back(record);
  }
  CaptureOutput output;
  const std::vector<std::string> texts = playable_start_texts(engine);
  EXPECT_EQ(output.text(), "");
  EXPECT_EQ(texts, (std::vector<std::string>{fens[0], fens[5], fens[6]}));
  epd_records.clear();
}

// ---------------------------------------------------------------------------
// The "test" dialogue

namespace {

const std::string PROMPTS =
    "enter number of priveleged engines :\n"
    "enter number of clones per engine :\n"
    "enter margin (in centipawns) for declaring win/loose in the games\n"
    "do you want use custom initial positions (each one per iteration)? type 'y' for accept\n";

std::string plan_text(std::uint64_t engines, std::uint64_t games, const std::string& draw_score) {
  return "\neach iteration will participate " + std::to_string(engines) + " engines\n" + "each iteration " +
         std::to_string(games) + " games will accure between those engines\n" +
         "if all games will be draws, each engine will score " + draw_score + "\n" +
         "the more games the longer each iteration will\n\n" + "changing hash size for short controls\n" +
         "allocating memory for engines\n" + "first initialize of privileged engines\n";
}

// A scratch working folder with an autotuning/ subfolder, entered for the
// lifetime of the object.
class ScratchFolder : public TempDir {
 public:
  ScratchFolder() { std::filesystem::create_directory(path() / "autotuning"); }

  bool exists(const std::string& name) const { return std::filesystem::exists(path() / name); }

 private:
  EnterFolder entered_{path()};  // left before the base removes the folder
};

void write_ranges(const EvalParams& ranges) {
  CaptureOutput quiet;
  ASSERT_TRUE(write_param_file(ranges, "autotuning//mutation_ranges_eval.txt"));
}

void write_judge() {
  CaptureOutput quiet;
  ASSERT_TRUE(write_param_file(EvalParams{}, "autotuning//judge_eval.txt"));
}

// Runs the tournament with the replies on standard input and returns what it
// printed.
std::string run_dialogue(Engine& engine, const std::string& replies, std::uint64_t iterations) {
  std::istringstream input(replies);
  std::streambuf* old_input = std::cin.rdbuf(input.rdbuf());
  std::string text;
  {
    CaptureOutput output;
    run_tuning_tournament(engine, iterations);
    text = output.text();
  }
  std::cin.rdbuf(old_input);
  std::cin.clear();
  return text;
}

bool table_has_start_size(Engine& engine) {
  return engine.hash.slot_count == START_SLOTS && engine.hash.hash_mask == START_SLOTS - 1;
}

}  // namespace

TEST(TuningTest, EarlyFailuresReturnWithTheTableUnchanged) {
  TestEngine own(START_HASH_EXPONENT);  // the table the failures must leave as it is
  Engine& engine = own.engine;
  const std::string ranges_error =
      "IO error! Can't open file autotuning//mutation_ranges_eval.txt\n"
      "Error: can't load file for mutation ranges at autotuning//mutation_ranges_eval.txt\n";
  const std::string judge_error =
      "IO error! Can't open file autotuning//judge_eval.txt\n"
      "Error: can't load file for judge evaluation at autotuning//judge_eval.txt\n";
  const std::string loading = "loading EPD file autotuning//autotuning_positions.epd for initial positions\n";
  const std::string epd_error = "Error: EPD file autotuning//autotuning_positions.epd can't be loaded\n";
  struct Case {
    const char* what;
    bool ranges, judge;
    const char* epd;  // null: no file
    const char* replies;
    std::string after_prompts;
  } cases[] = {
      {"no ranges file", false, true, nullptr, "1 0 400 n", ranges_error},
      {"no files at all", false, false, nullptr, "1 0 400 n", ranges_error},
      {"no judge file", true, false, nullptr, "1 0 400 n", judge_error},
      {"no EPD file", true, true, nullptr, "1 0 400 y",
       loading + "IO error! Can't open autotuning//autotuning_positions.epd file\n" + epd_error},
      {"EPD without a playable position", true, true, "8/8/8/8/8/8/8/8 w - -;\n4k3/8/8 b - -;", "1 0 400 y",
       loading + epd_error},
      {"empty EPD file", true, true, "", "1 0 400 y", loading + epd_error},
      {"too many engines, checked before any file", false, false, nullptr, "65535 0 400 n",
       "Error: too many engines for one iteration\n"},
      {"too many engines from clones", true, true, nullptr, "1 65535 400 n",
       "Error: too many engines for one iteration\n"},
      {"too many engines, largest replies", true, true, nullptr, "4294967295 4294967295 400 y",
       "Error: too many engines for one iteration\n"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    if (c.ranges) write_ranges(filled_params(0));
    if (c.judge) write_judge();
    if (c.epd) folder.write("autotuning/autotuning_positions.epd", c.epd);
    set_fen_silently(engine, "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    const std::string board_before = write_fen(engine);
    const std::string output = run_dialogue(engine, c.replies, 1);
    EXPECT_EQ(output, PROMPTS + c.after_prompts) << c.what;
    EXPECT_TRUE(table_has_start_size(engine)) << c.what;
    EXPECT_EQ(write_fen(engine), board_before) << c.what;
    EXPECT_FALSE(folder.exists("autotuning/best_conf_1.txt")) << c.what;
  }
}

// The replies follow the console's number rule: one word each, always
// consumed; a word without a number of the setting's type keeps the default.
TEST(TuningTest, RepliesSetThePlan) {
  struct Case {
    const char* replies;
    std::uint64_t engines, games;
    const char* draw_score;
  } cases[] = {
      {"3 25 400 n", 79, 6241, "79"},      {"abc def ghi n", 79, 6241, "79"},
      {"-1 -2 -3 n", 79, 6241, "79"},      {"1x 0 400 n", 2, 4, "2"},
      {"+2 3 10 n", 9, 81, "9"},           {"0 9 400 n", 1, 1, "1"},
      {"99999999999 0 400 n", 4, 16, "4"}, {"2 1", 5, 25, "5"},  // the end of input answers no
  };
  for (const Case& c : cases) {
    TestEngine own;  // each reply on a fresh engine
    Engine& engine = own.engine;
    ScratchFolder folder;
    write_ranges(filled_params(0));
    write_judge();
    const std::string output = run_dialogue(engine, c.replies, 0);
    EXPECT_EQ(output, PROMPTS + plan_text(c.engines, c.games, c.draw_score)) << c.replies;
    EXPECT_EQ(engine.hash.slot_count, 1u << 16) << c.replies;
    EXPECT_EQ(engine.hash.hash_mask, (1u << 16) - 1) << c.replies;
  }
}

TEST(TuningTest, OnlyLowercaseYAsksForCustomPositions) {
  struct Case {
    const char* replies;
    bool custom;
  } cases[] = {
      {"1 0 400 y", true}, {"1 0 400 Y", false}, {"1 0 400 yes", false},       {"1 0 400 n", false},
      {"1 0 400", false},  {"1 0 abc y", true},  {"1 0 400 y trailing", true},
  };
  for (const Case& c : cases) {
    TestEngine own;  // each reply on a fresh engine
    Engine& engine = own.engine;
    ScratchFolder folder;
    write_ranges(filled_params(0));
    write_judge();  // no EPD file: asking for it fails at once
    const std::string output = run_dialogue(engine, c.replies, 0);
    const bool asked = output.find("loading EPD file") != std::string::npos;
    EXPECT_EQ(asked, c.custom) << c.replies;
    EXPECT_EQ(output.find("first initialize of privileged engines") != std::string::npos, !c.custom) << c.replies;
  }
}

// One whole iteration with one privileged engine and no clones: the
// privileged and the initial engine are the same set, so every participant
// scores 2 and the warning line follows; the best set is saved and reads back.
TEST(TuningTest, OneIterationTranscriptAndSavedSet) {
  TestEngine own;
  Engine& engine = own.engine;
  ScratchFolder folder;
  write_ranges(filled_params(0));
  write_judge();
  const auto flags = std::cout.flags();
  const auto precision = std::cout.precision();
  const std::string output = run_dialogue(engine, "1 0 400 n", 1);
  EXPECT_EQ(output, PROMPTS + plan_text(2, 4, "2") +
                        " starting iteration 1\n"
                        "creating mutations from privileged engines\n"
                        "starting playing between engines\n"
                        "0/4 (0%)\n"
                        "\n"
                        "sorting to get best engines\n"
                        "----- result -----\n"
                        "engine 1: 2\n"
                        " the next in the row engine scored 2\n"
                        " the weaker engine scored 2\n"
                        "saving best engines parameters to autotuning// \n"
                        "\n"
                        "pay attention!!! Initial eval returned to the top? Mutation not effective?\n");
  EXPECT_EQ(std::cout.flags(), flags);
  EXPECT_EQ(std::cout.precision(), precision);
  ASSERT_TRUE(folder.exists("autotuning/best_conf_1.txt"));
  EXPECT_FALSE(folder.exists("autotuning/best_conf_2.txt"));
  EvalParams saved = filled_params(0);
  {
    CaptureOutput quiet;
    ASSERT_TRUE(read_param_file(saved, "autotuning\\best_conf_1.txt"));
  }
  const EvalParams defaults;
  for (int i = 0; i < TUNABLE_FIELDS; ++i) ASSERT_EQ(saved.at(i), defaults.at(i)) << i;
}

// Three privileged engines, no clones: J = 4, G = 16, progress lines at games
// 0 and 10, four ranked participants whose points add up to one per game.
TEST(TuningTest, ProgressLinesResultsAndFiles) {
  TestEngine own;
  Engine& engine = own.engine;
  ScratchFolder folder;
  write_ranges(filled_params(0));
  write_judge();
  const std::string output = run_dialogue(engine, "3 0 50 n", 1);
  std::istringstream lines(output);
  std::string line;
  std::vector<std::string> progress;
  std::vector<double> points;
  while (std::getline(lines, line)) {
    if (line.find('/') != std::string::npos && line.find('%') != std::string::npos) progress.push_back(line);
    for (const char* prefix : {"engine 1: ", "engine 2: ", "engine 3: ", " the next in the row engine scored "})
      if (line.rfind(prefix, 0) == 0) points.push_back(std::stod(line.substr(std::string(prefix).size())));
  }
  EXPECT_EQ(progress, (std::vector<std::string>{"0/16 (0%)", "10/16 (62.5%)"}));
  ASSERT_EQ(points.size(), 4u);
  EXPECT_DOUBLE_EQ(points[0] + points[1] + points[2] + points[3], 16.0);
  EXPECT_GE(points[0], points[1]);
  EXPECT_GE(points[1], points[2]);
  EXPECT_GE(points[2], points[3]);
  for (const char* name : {"autotuning/best_conf_1.txt", "autotuning/best_conf_2.txt", "autotuning/best_conf_3.txt"})
    EXPECT_TRUE(folder.exists(name)) << name;
  EXPECT_FALSE(folder.exists("autotuning/best_conf_4.txt"));
}

TEST(TuningTest, NoPrivilegedEngines) {
  TestEngine own;
  Engine& engine = own.engine;
  ScratchFolder folder;
  write_ranges(filled_params(0));
  write_judge();
  const std::string iteration_tail =
      "creating mutations from privileged engines\n"
      "starting playing between engines\n"
      "0/1 (0%)\n"
      "\n"
      "sorting to get best engines\n"
      "----- result -----\n"
      " the next in the row engine scored 1\n"
      " the weaker engine scored 1\n"
      "saving best engines parameters to autotuning// \n"
      "\n"
      "pay attention!!! Initial eval returned to the top? Mutation not effective?\n";
  const std::string output = run_dialogue(engine, "0 5 400 n", 2);
  EXPECT_EQ(output, PROMPTS + plan_text(1, 1, "1") + " starting iteration 1\n" + iteration_tail +
                        " starting iteration 2\n" + iteration_tail);
  EXPECT_FALSE(folder.exists("autotuning/best_conf_1.txt"));
}

// Custom positions: the records are shuffled once, records without both kings
// are dropped, and iterations 1, 2, 3, 4 use the remaining records 0, 1, 2, 0.
// Each position has its own number of white pawns, which a game that ends
// after one move pair cannot change, so the final board tells which was used.
TEST(TuningTest, CustomPositionsCycleThroughTheShuffledRecords) {
  const std::vector<std::string> lines = {
      "4k3/8/8/8/8/8/P7/4K3 w - - ;",
      "4k3/8/8/8/8/8/PP6/4K3 w - - ;",
      "4k3/8/8/8/8/8/PPP5/4K3 w - - ;",
  };
  struct Case {
    const char* what;
    std::string file;
    std::size_t records;  // as the EPD reader counts them
  } cases[] = {
      {"three lines, no final line end", lines[0] + "\n" + lines[1] + "\n" + lines[2], 3},
      {"final line end: an empty fourth record", lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n", 4},
  };
  for (const Case& c : cases) {
    // The shuffled order of the pawn counts, as rand() gives it in a process
    // that never seeded it; the empty record has no pawns and is dropped.
    std::vector<std::int32_t> order = {1, 2, 3, 0};
    order.resize(c.records);
    std::srand(1);
    for (std::size_t k = 1; k < order.size(); ++k)
      std::swap(order[k], order[static_cast<std::size_t>(std::rand()) % (k + 1)]);
    std::erase(order, 0);
    ASSERT_EQ(order.size(), 3u);

    for (std::uint64_t iterations = 1; iterations <= 4; ++iterations) {
      TestEngine own;  // each run on a fresh engine
      Engine& engine = own.engine;
      ScratchFolder folder;
      write_ranges(filled_params(0));
      write_judge();
      folder.write("autotuning/autotuning_positions.epd", c.file);
      std::srand(1);
      const std::string output = run_dialogue(engine, "0 0 -2147483648 y", iterations);
      EXPECT_NE(output.find(" starting iteration " + std::to_string(iterations) + "\n"), std::string::npos);
      EXPECT_EQ(epd_records.size(), c.records) << c.what;
      EXPECT_EQ(white_pawns_on_board(engine), order[(iterations - 1) % 3]) << c.what << ", iteration " << iterations;
    }
  }
  epd_records.clear();
}

// Cloning and ranking, seen through a fixture in which every game is a tie.
// The ranges mutate only the pawn tables' entries for ranks 1 and 8, where no
// pawn ever stands: the clones differ from their parents in their files but
// play exactly like them, so every ordered pair gives the same outcome and
// all J = 5 participants (P = 2, C = 1) finish level. The ranking's tie rule
// (the later participant leads) then fixes the order completely, and two
// iterations show where each clone went and which set it was copied from:
//   iteration 1: participants 0, 1 = start set, 2 = clone c0 of engine 0,
//     3 = clone c1 of engine 1, 4 = the initial engine; ranked 4, 3, 2, 1, 0,
//     so the privileged engines become the start set and c1;
//   iteration 2: 2 = a fresh clone of the start set, 3 = a clone of c1,
//     ranked first after the initial engine again.
// So best_conf_1 holds the start set and best_conf_2 a mutation of c1, with
// the generator's draws in their fixed order.
TEST(TuningTest, ClonesAndTiesFollowTheirRules) {
  constexpr std::uint64_t SEED = 271828;
  EvalParams ranges = filled_params(0);
  for (int square : {0, 1, 2, 3, 4, 5, 6, 7, 56, 57, 58, 59, 60, 61, 62, 63}) {
    ranges.at(MIDDLE_GAME_INDEX + BOARD_SQUARES * PAWN + square) = 30;
    ranges.at(END_GAME_INDEX + BOARD_SQUARES * PAWN + square) = 30;
  }
  // The expected sets, drawn in the tournament's order: c0 and c1 in
  // iteration 1, then the clones of the start set and of c1 in iteration 2.
  const EvalParams start_set;
  seed_random(SEED);
  EvalParams c0 = start_set;
  mutate_params(ranges, c0);
  EvalParams c1 = start_set;
  mutate_params(ranges, c1);
  EvalParams start_clone = start_set;
  mutate_params(ranges, start_clone);
  EvalParams c1_clone = c1;
  mutate_params(ranges, c1_clone);

  const std::string iteration_tail =
      "creating mutations from privileged engines\n"
      "starting playing between engines\n"
      "0/25 (0%)\n"
      "10/25 (40%)\n"
      "20/25 (80%)\n"
      "\n"
      "sorting to get best engines\n"
      "----- result -----\n"
      "engine 1: 5\n"
      "engine 2: 5\n"
      " the next in the row engine scored 5\n"
      " the weaker engine scored 5\n"
      "saving best engines parameters to autotuning// \n"
      "\n"
      "pay attention!!! Initial eval returned to the top? Mutation not effective?\n";
  for (unsigned jobs : {1u, 2u}) {
    TestEngine own;  // each run on a fresh engine
    Engine& engine = own.engine;
    ScratchFolder folder;
    write_ranges(ranges);
    write_judge();
    TournamentPlan plan;
    plan.privileged = 2;
    plan.clones = 1;
    plan.margin = 0;
    TournamentRun run;
    run.seed = SEED;
    run.iterations = 2;
    run.player = local_round_player(engine, jobs);
    // The hook follows each iteration once its files are in place, with the
    // ranked points: every game a draw, 5 points for every engine.
    std::vector<std::uint64_t> hooked;
    run.after_iteration = [&](const Tournament& tournament, const Guard* guard) {
      hooked.push_back(tournament.iteration);
      EXPECT_EQ(guard, nullptr);
      EXPECT_TRUE(folder.exists("autotuning/best_conf_2.txt"));
      const IterationRecord record = iteration_record(tournament);
      EXPECT_EQ(record.iteration, tournament.iteration);
      EXPECT_EQ(record.privileged, (std::vector<std::int32_t>{50, 50}));
      EXPECT_EQ(record.next, 50);
      EXPECT_EQ(record.weakest, 50);
      EXPECT_EQ(record.initial, 50);
      EXPECT_EQ(record.engines, 5u);
    };
    const std::string output =
        output_of([&] { EXPECT_EQ(run_tournament(engine, plan, run), TournamentEnd::finished); });
    EXPECT_EQ(hooked, (std::vector<std::uint64_t>{1, 2})) << "jobs " << jobs;
    EXPECT_EQ(output, plan_text(5, 25, "5") + " starting iteration 1\n" + iteration_tail + " starting iteration 2\n" +
                          iteration_tail)
        << "jobs " << jobs;

    struct Expected {
      const char* file;
      const EvalParams* set;
    } files[] = {{"autotuning\\best_conf_1.txt", &start_set}, {"autotuning\\best_conf_2.txt", &c1_clone}};
    for (const Expected& expected : files) {
      EvalParams saved = filled_params(0);
      {
        CaptureOutput quiet;
        ASSERT_TRUE(read_param_file(saved, expected.file)) << expected.file;
      }
      for (int i = 0; i < TUNABLE_FIELDS; ++i)
        ASSERT_EQ(saved.at(i), expected.set->at(i)) << expected.file << " index " << i << ", jobs " << jobs;
    }
    EXPECT_FALSE(folder.exists("autotuning/best_conf_3.txt"));
    EXPECT_FALSE(folder.exists("autotuning/best_conf_1.txt.tmp"));
  }
  // The fixture tells the sets apart only if the mutations show in them.
  auto same = [](const EvalParams& a, const EvalParams& b) {
    for (int i = 0; i < TUNABLE_FIELDS; ++i)
      if (a.at(i) != b.at(i)) return false;
    return true;
  };
  EXPECT_FALSE(same(c1, start_set));
  EXPECT_FALSE(same(c1_clone, c1));
  EXPECT_FALSE(same(c1_clone, start_clone));
  EXPECT_FALSE(same(c1_clone, start_set));
}
