// Evaluation parameters and the static evaluation: defaults, derived tables,
// hand-computed scores, colour symmetry, and which terms each pawn-structure
// and piece rule contributes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "eval/evaluate.h"
#include "support/test_board.h"

namespace {

// Every test evaluates with an engine of its own, on the default parameters.
class Evaluation : public ::testing::Test {
 protected:
  TestEngine own;
  Engine& engine = own.engine;
};

// Tropism with the default scale by |file difference| (row) and |rank difference| (column).
// clang-format off
constexpr int DEFAULT_TROPISM[8][8] = {
    {10, 8, 7, 5,  4,  2,  1,  0},
    { 8, 7, 6, 5,  4,  2,  1,  0},
    { 7, 6, 5, 4,  3,  2,  0,  0},
    { 5, 5, 4, 3,  2,  1,  0,  0},
    { 4, 4, 3, 2,  1,  0,  0, -1},
    { 2, 2, 2, 1,  0,  0, -1, -2},
    { 1, 1, 0, 0,  0, -1, -2, -3},
    { 0, 0, 0, 0, -1, -2, -3, -4},
};
// clang-format on

TEST_F(Evaluation, DefaultTropismTableMatchesTheDistanceTable) {
  const EvalParams& p = engine.params;
  EXPECT_EQ(p.close_to_enemy_king_bonus, 10);
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) {
      const int dx = std::abs(a % 8 - b % 8), dy = std::abs(a / 8 - b / 8);
      ASSERT_EQ(p.tropism_table[a][b], DEFAULT_TROPISM[dx][dy]) << a << ' ' << b;
    }
}

TEST_F(Evaluation, TropismScalesWithTheBonus) {
  EvalParams p;
  p.close_to_enemy_king_bonus = 20;
  derive_params(p);
  for (int a = 0; a < 64; ++a) EXPECT_EQ(p.tropism_table[a][a], 20);
  EXPECT_EQ(p.tropism_table[sq("a1")][sq("h8")], -8);
  EXPECT_EQ(p.tropism_table[sq("h8")][sq("a1")], -8);
  EXPECT_EQ(p.tropism_table[sq("h1")][sq("a8")], -8);
}

TEST_F(Evaluation, TotalStartMaterialCountsBothArmiesWithoutKings) {
  EvalParams p;
  EXPECT_EQ(p.total_start_material, 7800);
  p.material_value[WHITE + PAWN] += 10;
  p.material_value[WHITE + KING] = 5000;  // kings do not enter
  derive_params(p);
  EXPECT_EQ(p.total_start_material, 7880);
}

TEST_F(Evaluation, DefaultValuesSampled) {
  const EvalParams& p = engine.params;
  EXPECT_EQ(p.material_value[WHITE + PAWN], 100);
  EXPECT_EQ(p.material_value[WHITE + QUEEN], 900);
  EXPECT_EQ(p.material_value[BLACK + QUEEN], 900);
  EXPECT_EQ(p.material_value[WHITE + KING], 0);
  EXPECT_EQ(p.double_pawn_penalty, -11);
  EXPECT_EQ(p.pawn_islands_penalty[0], -1);
  EXPECT_EQ(p.pawn_islands_penalty[4], -10);
  EXPECT_EQ(p.unstopable_pawn_bonus, 62);
  EXPECT_EQ(p.bishop_pair_bonus, 19);
  // piece-square tables hold White's view at the square index
  EXPECT_EQ(p.middle_game[PAWN][sq("e2")], -20);
  EXPECT_EQ(p.middle_game[PAWN][sq("c3")], 10);
  EXPECT_EQ(p.middle_game[PAWN][sq("f3")], -10);
  EXPECT_EQ(p.middle_game[QUEEN][sq("b3")], 5);
  EXPECT_EQ(p.middle_game[QUEEN][sq("g3")], 0);
  EXPECT_EQ(p.end_game[KING][sq("d4")], 40);
  EXPECT_EQ(p.middle_game[KING][sq("g1")], 30);
  EXPECT_EQ(p.at(EVAL_PARAM_INDEX(middle_game[PAWN]) + sq("e2")), -20);  // the flat index agrees
  for (int s = 0; s < 64; ++s) EXPECT_EQ(p.middle_game[0][s] | p.end_game[0][s], 0);
}

TEST_F(Evaluation, InitialPositionIsLevelForEitherSide) {
  setup_initial_position(engine);
  EXPECT_EQ(evaluate(engine), 0);
  EXPECT_EQ(engine.params.white_material, 3900);
  EXPECT_EQ(engine.params.black_material, 3900);
  EXPECT_EQ(engine.params.white_pawns, Bitboard{0xFF00});
  EXPECT_EQ(engine.params.black_pawns, Bitboard{0xFF} << 48);
  set_fen_silently(engine, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(evaluate(engine), 0);
}

TEST_F(Evaluation, HandComputedScores) {
  struct Case {
    const char* fen;
    int score;
  };
  const Case cases[] = {
      // only kings: phase 0, so only the end-game king tables count (d4 +40, a8 reads a1: -(-50))
      {"k7/8/8/8/3K4/8/8/8 w -", 90},
      {"k7/8/8/8/3K4/8/8/8 b -", -90},
      // queen a1, kings e1 and e8: mg -20, eg -20, tropism -1 (queen to e8), phase 900/7800:
      // 900 + (-21) g + (1 - g)(-20) = 879.88
      {"4k3/8/8/8/8/8/8/Q3K3 w -", 879},
      {"4k3/8/8/8/8/8/8/Q3K3 b -", -879},
      // undeclared side counts as not White
      {"4k3/8/8/8/8/8/8/Q3K3 x -", -879},
  };
  for (const Case& c : cases) {
    set_fen_silently(engine, c.fen);
    EXPECT_EQ(evaluate(engine), c.score) << c.fen;
  }
}

// The colour-mirrored twin of a FEN text: ranks reversed, colours exchanged,
// side to move and castling letters exchanged, en-passant rank mirrored.
std::string mirror_fen(const std::string& fen) {
  auto swap_case = [](char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
  };
  const std::string placement = word_at(fen, 1);
  std::vector<std::string> ranks;
  std::size_t start = 0;
  for (std::size_t slash; (slash = placement.find('/', start)) != std::string::npos; start = slash + 1)
    ranks.push_back(placement.substr(start, slash - start));
  ranks.push_back(placement.substr(start));
  std::string mirrored;
  for (auto it = ranks.rbegin(); it != ranks.rend(); ++it) {
    if (!mirrored.empty()) mirrored += '/';
    for (char c : *it) mirrored += swap_case(c);
  }
  mirrored += word_at(fen, 2) == "w" ? " b " : " w ";
  for (char c : word_at(fen, 3)) mirrored += swap_case(c);
  std::string en_passant = word_at(fen, 4);
  if (en_passant.size() == 2) en_passant[1] = static_cast<char>('1' + '8' - en_passant[1]);
  return mirrored + " " + en_passant;
}

// Each position scores the same as its colour-mirrored twin (each from its
// side to move); the number of positions that are not level.
template <std::size_t N>
int expect_mirrored_twins_level(Engine& engine, const char* const (&positions)[N]) {
  int nonzero = 0;
  for (const char* fen : positions) {
    const std::string twin = mirror_fen(fen);
    set_fen_silently(engine, fen);
    const int score = evaluate(engine);
    set_fen_silently(engine, twin);
    EXPECT_EQ(evaluate(engine), score) << fen << "  vs  " << twin;
    nonzero += score != 0;
  }
  return nonzero;
}

TEST_F(Evaluation, ColourMirroredPositionsScoreTheSame) {
  const char* positions[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
      "r1bq1rk1/pp1n1ppp/4pn2/2pp4/1b1PP3/2NB4/PPP1NPPP/R1BQ1RK1 w - -",
      "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 w - -",
      "2q1k3/1P6/8/8/8/8/6p1/R3K3 w Q -",
      "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -",
      "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -",
      "4k3/8/8/8/8/8/8/Q3K3 w -",
      "n3k2r/1p4p1/2N5/8/3B4/8/P1P3P1/R3KB2 w Qk -",
  };
  EXPECT_GE(expect_mirrored_twins_level(engine, positions),
            6);  // the positions are not all level, so the comparison means something
}

// How much the score moves per unit of the parameter at a flat index.
int coefficient(Engine& engine, const std::string& fen, int index) {
  set_fen_silently(engine, fen);
  std::int32_t& field = engine.params.at(index);
  const std::int32_t saved = field;
  const int before = evaluate(engine);
  field = saved + 100;
  const int after = evaluate(engine);
  field = saved;
  EXPECT_EQ((after - before) % 100, 0) << fen << " index " << index;
  return (after - before) / 100;
}

constexpr int DOUBLE_PAWN = 32, ISLANDS = 33, PASSED = 38, UNSTOPPABLE = 39, OUTPOST = 41, SEMI_OPEN = 42, OPEN = 43,
              BISHOP_PAIR = 44;
constexpr int mg_entry(int type, const char* square) {
  return MIDDLE_GAME_INDEX + 64 * type + ((square[1] - '1') * 8 + ('h' - square[0]));
}
constexpr int eg_entry(int type, const char* square) {
  return END_GAME_INDEX + 64 * type + ((square[1] - '1') * 8 + ('h' - square[0]));
}

struct TermCase {
  const char* fen;
  int index;
  int coefficient;
};

TEST_F(Evaluation, PawnStructureTerms) {
  const TermCase cases[] = {
      // white pawns e2 and e3: the rear pawn is doubled, the front one unstoppable, one island
      {"4k3/8/8/8/8/4P3/4P3/4K3 w -", DOUBLE_PAWN, 1},
      {"4k3/8/8/8/8/4P3/4P3/4K3 w -", UNSTOPPABLE, 1},
      {"4k3/8/8/8/8/4P3/4P3/4K3 w -", PASSED, 0},
      {"4k3/8/8/8/8/4P3/4P3/4K3 w -", ISLANDS + 1, 1},
      {"4k3/8/8/8/8/4P3/4P3/4K3 w -", ISLANDS + 0, -1},  // Black has no island
      {"4k3/8/8/8/8/4P3/4P3/4K3 b -", DOUBLE_PAWN, -1},
      // three pawns on a file: two penalties
      {"4k3/8/8/8/4P3/4P3/4P3/4K3 w -", DOUBLE_PAWN, 2},
      {"4k3/8/8/8/4P3/4P3/4P3/4K3 w -", UNSTOPPABLE, 1},
      // black doubled pawns count against Black
      {"4k3/4p3/4p3/8/8/8/8/4K3 w -", DOUBLE_PAWN, -1},
      {"4k3/4p3/4p3/8/8/8/8/4K3 w -", UNSTOPPABLE, -1},
      // d4 with a black pawn on c6 ahead on a neighbouring file: passed, not unstoppable;
      // c2 is blocked by c6 on its own file and c6 by c2
      {"4k3/8/2p5/8/3P4/8/2P5/4K3 w -", PASSED, 1},
      {"4k3/8/2p5/8/3P4/8/2P5/4K3 w -", UNSTOPPABLE, 0},
      {"4k3/8/2p5/8/3P4/8/2P5/4K3 w -", DOUBLE_PAWN, 0},
      {"4k3/8/2p5/8/3P4/8/2P5/4K3 w -", ISLANDS + 1, 0},  // one island each
      // a black pawn behind a white pawn on a neighbouring file does not stop it
      {"4k3/8/8/8/3P4/2p5/8/4K3 w -", UNSTOPPABLE, 0},  // both are unstoppable: +1 - 1
      {"4k3/8/8/8/3P4/2p5/8/4K3 w -", PASSED, 0},
      {"4k3/8/8/8/3P4/2p5/8/4K3 w -", DOUBLE_PAWN, 0},
      // islands: White a-b, d, f (3); Black a, c, e, g (4)
      {"4k3/p1p1p1p1/8/8/8/8/PP1P1P2/4K3 w -", ISLANDS + 3, 1},
      {"4k3/p1p1p1p1/8/8/8/8/PP1P1P2/4K3 w -", ISLANDS + 4, -1},
  };
  for (const TermCase& c : cases)
    EXPECT_EQ(coefficient(engine, c.fen, c.index), c.coefficient) << c.fen << " index " << c.index;
}

TEST_F(Evaluation, PieceTerms) {
  const TermCase cases[] = {
      // a knight no enemy pawn can ever attack, on any rank
      {"4k3/8/8/8/8/8/8/N3K3 w -", OUTPOST, 1},
      {"4k2N/8/8/8/8/8/8/4K3 w -", OUTPOST, 1},
      {"4k3/p7/8/8/8/8/8/N3K3 w -", OUTPOST, 1},  // a pawn on its own file cannot attack it
      {"4k3/1p6/8/8/8/8/8/N3K3 w -", OUTPOST, 0},
      {"n3k3/8/8/8/8/8/8/4K3 w -", OUTPOST, -1},
      {"n3k3/8/8/8/8/8/1P6/4K3 w -", OUTPOST, 0},
      // rook files
      {"4k3/8/8/8/8/8/8/R3K3 w -", OPEN, 1},
      {"4k3/8/8/8/8/8/8/R3K3 w -", SEMI_OPEN, 0},
      {"4k3/p7/8/8/8/8/8/R3K3 w -", SEMI_OPEN, 1},
      {"4k3/p7/8/8/8/8/8/R3K3 w -", OPEN, 0},
      {"4k3/8/8/8/8/8/P7/R3K3 w -", OPEN, 0},
      {"4k3/8/8/8/8/8/P7/R3K3 w -", SEMI_OPEN, 0},
      {"r3k3/8/8/8/8/8/8/4K3 w -", OPEN, -1},
      {"r3k3/8/8/8/8/8/P7/4K3 w -", SEMI_OPEN, -1},
      {"r3k3/p7/8/8/8/8/8/4K3 w -", SEMI_OPEN, 0},
      // bishop pair, whatever the square colours
      {"4k3/8/8/8/8/8/8/2B1KB2 w -", BISHOP_PAIR, 1},
      {"4k3/8/8/8/8/8/8/B1B1K3 w -", BISHOP_PAIR, 1},
      {"4k3/8/8/8/8/8/8/2B1K3 w -", BISHOP_PAIR, 0},
      {"2b1kb2/8/8/8/8/8/8/4K3 w -", BISHOP_PAIR, -1},
      {"2b1kb2/8/8/8/8/8/8/2B1KB2 w -", BISHOP_PAIR, 0},
  };
  for (const TermCase& c : cases)
    EXPECT_EQ(coefficient(engine, c.fen, c.index), c.coefficient) << c.fen << " index " << c.index;
}

TEST_F(Evaluation, GamePhaseWeighsTheTables) {
  // 15 white queens: material above the starting total still gives phase 1
  const char* heavy = "4k3/8/8/8/8/8/QQQQQQQQ/QQQKQQQQ w -";
  const char* heavy_black_pawn = "4k3/4p3/8/8/8/8/QQQQQQQQ/QQQKQQQQ w -";
  const char* heavy_white_pawn = "4k3/8/8/8/8/8/QQQQPQQQ/QQQKQQQQ w -";
  const char* kings = "k7/8/8/8/3K4/8/8/8 w -";
  const TermCase cases[] = {
      {heavy, mg_entry(KING, "d1"), 1},
      {heavy, eg_entry(KING, "d1"), 0},
      {heavy, mg_entry(KING, "e1"), -1},  // the black king on e8 reads e1
      // a black pawn on e7 reads the entry of e2, as a white pawn on e2 does
      {heavy_black_pawn, mg_entry(PAWN, "e2"), -1},
      {heavy_black_pawn, mg_entry(PAWN, "e7"), 0},
      {heavy_white_pawn, mg_entry(PAWN, "e2"), 1},
      // only kings: phase 0, the middle-game tables vanish
      {kings, mg_entry(KING, "d4"), 0},
      {kings, eg_entry(KING, "d4"), 1},
      {kings, eg_entry(KING, "a1"), -1},
  };
  for (const TermCase& c : cases)
    EXPECT_EQ(coefficient(engine, c.fen, c.index), c.coefficient) << c.fen << " index " << c.index;

  // and the tropism vanishes with them
  set_fen_silently(engine, kings);
  const int level = evaluate(engine);
  engine.params.close_to_enemy_king_bonus = 40;
  derive_params(engine.params);
  EXPECT_EQ(evaluate(engine), level);
}

// The score with the tropism scale set to `scale`.
int score_with_tropism_scale(Engine& engine, int scale) {
  engine.params.close_to_enemy_king_bonus = scale;
  derive_params(engine.params);
  const int score = evaluate(engine);
  set_default_params(engine.params);
  return score;
}

TEST_F(Evaluation, MissingKingCountsNoTropismTowardsIt) {
  struct Case {
    const char* fen;
    int score;
  };
  const Case cases[] = {
      // no black king: 900 - 20 g + (1 - g)(-50) = 853.46
      {"8/8/8/8/8/8/8/Q3K3 w -", 853},
      // no white king: the queen's closeness to e8 (-1) still counts: 910 - 31 g = 906.42
      {"4k3/8/8/8/8/8/8/Q7 w -", 906},
  };
  for (const Case& c : cases) {
    set_fen_silently(engine, c.fen);
    EXPECT_EQ(evaluate(engine), c.score) << c.fen;
  }
  // without any king, or with pieces of one side only, the tropism scale changes nothing
  for (const char* fen : {"8/8/8/8/8/8/8/Q3K3 w -", "8/8/8/8/3q4/8/8/Q7 b -", "4k3/3p4/8/8/8/8/8/8 w -"}) {
    set_fen_silently(engine, fen);
    EXPECT_EQ(score_with_tropism_scale(engine, 10), score_with_tropism_scale(engine, 50)) << fen;
  }
}

TEST_F(Evaluation, CapturedKingCountsNoTropism) {
  // the rook takes the king at the root (nothing forbids it there): the black king
  // keeps its slot but has no square
  set_fen_silently(engine, "4k2R/8/8/8/8/8/8/4K3 w -");
  prepare_root(engine);
  const Move* capture = make_listed_move(engine, "h8e8");
  ASSERT_NE(capture, nullptr);
  ASSERT_EQ(engine.board.kings[1]->square, nullptr);
  EXPECT_EQ(score_with_tropism_scale(engine, 10), score_with_tropism_scale(engine, 50));
  unmake_move(engine, capture);
  EXPECT_EQ(square_name(engine.board.kings[1]->square), "e8");
}

TEST_F(Evaluation, NonPositiveStartMaterialTakesFullMiddleGame) {
  // only kings: phase 1 instead of 0, so mg (-40 for d4, -20 for a8 reading a1) and the
  // tropism (+2 - 2) count, not the end game
  const char* kings = "k7/8/8/8/3K4/8/8/8 w -";
  for (int total : {0, -1, -7800, INT_MIN}) {
    set_fen_silently(engine, kings);
    engine.params.total_start_material = total;
    EXPECT_EQ(evaluate(engine), -60) << total;
    set_fen_silently(engine, "4k3/8/8/8/8/8/8/Q3K3 w -");
    EXPECT_EQ(evaluate(engine), 900 - 21) << total;
  }
}

// How much the score moves per unit of an optional term, with the game phase
// held at 1 (the middle game: a start material of 0) or at 0 (the end game:
// every material value 0, so nothing is on the board of a start material of
// 1), so that the blend by the phase is exact.
int term_coefficient(Engine& engine, const std::string& fen, int index, bool end_game = false) {
  set_fen_silently(engine, fen);
  EvalParams& p = engine.params;
  const auto score = [&](std::int32_t value) {
    p.at(index) = value;
    if (end_game)
      for (std::int32_t& v : p.material_value) v = 0;
    derive_params(p);
    p.total_start_material = end_game ? 1 : 0;
    return evaluate(engine);
  };
  const int before = score(0);
  const int after = score(100);
  set_default_params(p);
  EXPECT_EQ((after - before) % 100, 0) << fen << " index " << index;
  return (after - before) / 100;
}

constexpr int term(int offset) { return OPTIONAL_INDEX + offset; }
constexpr int MOBILITY_MG = term(0), MOBILITY_EG = term(4), KING_ZONE = term(8), SHIELD = term(12),
              OPEN_KING_FILE = term(14), PASSED_MG = term(15), PASSED_EG = term(23), PAWN_THREAT = term(31),
              MINOR_THREAT = term(32), TEMPO = term(33);
static_assert(TEMPO == EVAL_PARAM_INDEX(terms.tempo_bonus) && PASSED_EG == EVAL_PARAM_INDEX(terms.passed_rank_eg));
constexpr int KNIGHT_SQUARES_MG = EVAL_PARAM_INDEX(terms.knight_squares_mg),
              KNIGHT_SQUARES_EG = EVAL_PARAM_INDEX(terms.knight_squares_eg),
              BISHOP_SQUARES_MG = EVAL_PARAM_INDEX(terms.bishop_squares_mg),
              QUEEN_SQUARES_MG = EVAL_PARAM_INDEX(terms.queen_squares_mg),
              QUEEN_SQUARES_EG = EVAL_PARAM_INDEX(terms.queen_squares_eg),
              KING_ATTACKERS = EVAL_PARAM_INDEX(terms.king_attackers);

struct OptionalTermCase {
  const char* fen;
  int index;
  int coefficient;
  bool end_game;
};

TEST_F(Evaluation, OptionalTermsCountWhatTheySay) {
  const OptionalTermCase cases[] = {
      // knight d4: 8 squares, f5 covered by the pawn e6 (e6 itself counts); the same in the end game
      {"4k3/8/4p3/8/3N4/8/8/4K3 w -", MOBILITY_MG + 0, 7, false},
      {"4k3/8/4p3/8/3N4/8/8/4K3 w -", MOBILITY_EG + 0, 7, true},
      {"4k3/8/4p3/8/3N4/8/8/4K3 w -", MOBILITY_EG + 0, 0, false},
      // bishop c1: b2, a3, then d2, e3 (covered by f4) and f4 (a capture) on the other side
      {"4k3/8/8/8/5p2/8/8/2B1K3 w -", MOBILITY_MG + 1, 4, false},
      // rook a1 behind its own pawn: b1 .. d1 up to its own king
      {"4k3/8/8/8/8/8/P7/R3K3 w -", MOBILITY_MG + 2, 3, false},
      // queen a1: 7 up the file, 3 along the rank, 7 up the diagonal
      {"4k3/8/8/8/8/8/8/Q3K3 w -", MOBILITY_MG + 3, 17, false},
      {"4k3/8/8/8/8/8/8/Q3K3 w -", MOBILITY_MG + 2, 0, false},
      // Black's pieces count against White
      {"3qk3/8/8/8/8/8/8/4K3 w -", MOBILITY_MG + 3, -17, false},
      // the king's zone: its square and those around it
      {"R3k3/8/8/8/8/8/8/4K3 w -", KING_ZONE + 2, 2, false},   // d8, e8
      {"4k3/8/5N2/8/8/8/8/4K3 w -", KING_ZONE + 0, 2, false},  // d7, e8
      {"4k3/8/5N2/8/8/8/8/4K3 w -", KING_ZONE + 2, 0, false},
      // the shield: f2 and g2 one rank ahead of the king on g1, h3 two ranks ahead
      {"4k3/8/8/8/8/7P/5PP1/6K1 w -", SHIELD + 0, 2, false},
      {"4k3/8/8/8/8/7P/5PP1/6K1 w -", SHIELD + 1, 1, false},
      {"4k3/4p3/8/8/8/8/5P2/6K1 w -", SHIELD + 0, 0, false},  // f2 for White, e7 for Black
      // the king's file without a pawn of its own side
      {"4k3/4p3/8/8/8/8/5P2/6K1 w -", OPEN_KING_FILE, 1, false},
      {"4k3/4p3/8/8/8/8/6P1/6K1 w -", OPEN_KING_FILE, 0, false},
      {"4k3/8/8/8/8/8/6P1/6K1 w -", OPEN_KING_FILE, -1, false},
      // passed pawns by their rank, from their own side
      {"4k3/8/4P3/8/8/8/8/4K3 w -", PASSED_MG + 5, 1, false},
      {"4k3/8/4P3/8/8/8/8/4K3 w -", PASSED_EG + 5, 1, true},
      {"4k3/8/4P3/8/8/8/8/4K3 w -", PASSED_MG + 4, 0, false},
      {"4k3/8/8/8/8/3p4/8/4K3 w -", PASSED_MG + 5, -1, false},
      {"4k3/8/4P3/4P3/8/8/8/4K3 w -", PASSED_MG + 4, 0, false},  // the rear one of two
      {"4k3/8/4P3/4P3/8/8/8/4K3 w -", PASSED_MG + 5, 1, false},
      {"4k3/3p4/4P3/8/8/8/8/4K3 w -", PASSED_MG + 5, 0, false},  // each stops the other
      {"4k3/3p4/4P3/8/8/8/8/4K3 w -", PASSED_MG + 6, 0, false},
      // threats: pieces a pawn attacks (not pawns), rooks and queens a minor piece attacks
      {"4k3/8/8/3n1b2/4P3/8/8/4K3 w -", PAWN_THREAT, 2, false},
      {"4k3/8/8/3p1p2/4P3/8/8/4K3 w -", PAWN_THREAT, 0, false},
      {"4k3/8/8/8/8/2r5/8/1N2K3 w -", MINOR_THREAT, 1, false},
      {"4k3/8/8/8/q7/8/8/3BK3 w -", MINOR_THREAT, 1, true},
      {"4k3/8/8/8/q7/8/2P5/3BK3 w -", MINOR_THREAT, 0, false},  // behind its own pawn
      // the tables by the number of squares reached, counted as for the mobility
      {"4k3/8/4p3/8/3N4/8/8/4K3 w -", KNIGHT_SQUARES_MG + 7, 1, false},
      {"4k3/8/4p3/8/3N4/8/8/4K3 w -", KNIGHT_SQUARES_MG + 8, 0, false},
      {"4k3/8/4p3/8/3N4/8/8/4K3 w -", KNIGHT_SQUARES_EG + 7, 1, true},
      {"4k3/8/8/8/5p2/8/8/2B1K3 w -", BISHOP_SQUARES_MG + 4, 1, false},
      {"4k3/8/8/8/8/8/8/Q3K3 w -", QUEEN_SQUARES_MG + 17, 1, false},
      {"3qk3/8/8/8/8/8/8/Q3K3 w -", QUEEN_SQUARES_EG + 17, 0, true},  // one each
      // the pieces that reach the enemy king's zone: one for White, none for Black
      {"R3k3/8/8/8/8/8/8/4K3 w -", KING_ATTACKERS + 1, 1, false},
      {"R3k3/8/8/8/8/8/8/4K3 w -", KING_ATTACKERS + 0, -1, false},
      {"R3k3/8/5N2/8/8/8/8/4K3 w -", KING_ATTACKERS + 2, 1, false},
      // the side to move
      {"4k3/8/8/8/8/8/8/4K3 w -", TEMPO, 1, false},
      {"4k3/8/8/8/8/8/8/4K3 b -", TEMPO, 1, true},
  };
  for (const OptionalTermCase& c : cases)
    EXPECT_EQ(term_coefficient(engine, c.fen, c.index, c.end_game), c.coefficient) << c.fen << " index " << c.index;
}

TEST_F(Evaluation, OptionalTermsKeepColourMirroredPositionsLevel) {
  const char* positions[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
      "r1bq1rk1/pp1n1ppp/4pn2/2pp4/1b1PP3/2NB4/PPP1NPPP/R1BQ1RK1 w - -",
      "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 w - -",
      "2q1k3/1P6/8/8/8/8/6p1/R3K3 w Q -",
      "6k1/5ppp/8/8/8/8/5PPP/3R2K1 b - -",
      "n3k2r/1p4p1/2N5/8/3B4/8/P1P3P1/R3KB2 w Qk -",
  };
  for (int k = 0; k < TERM_COUNT; ++k) engine.params.at(OPTIONAL_INDEX + k) = 3 + 7 * k;
  derive_params(engine.params);
  expect_mirrored_twins_level(engine, positions);
}

}  // namespace
