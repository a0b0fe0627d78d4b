// The options a GUI sets: names in any case, words between "name" and
// "value", values at and beyond their limits, and what a strength level
// does to a search.
#include <gtest/gtest.h>

#include <string>

#include "board/engine.h"
#include "moves/make_move.h"
#include "search/hash.h"
#include "search/strength.h"
#include "shell/uci.h"
#include "support/test_board.h"

namespace {

// Runs UCI lines in-process, quietly, and returns what they wrote.
std::string uci(const std::string& lines) {
  return output_of([&] {
    std::size_t start = 0;
    while (start < lines.size()) {
      std::size_t end = lines.find('\n', start);
      if (end == std::string::npos) end = lines.size();
      uci_command(lines.substr(start, end - start), false);
      start = end + 1;
    }
  });
}

const UciOptions DEFAULTS;

}  // namespace

TEST(UciOptions, LinesSetTheOptionsWithinTheirRanges) {
  struct Case {
    const char* line;
    std::uint32_t overhead;
    bool limit;
    int elo;
  } cases[] = {
      {"setoption name Move Overhead value 300", 300, false, DEFAULT_STRENGTH_ELO},
      {"setoption name move overhead value 0", 0, false, DEFAULT_STRENGTH_ELO},
      {"setoption name MOVE   OVERHEAD value 5000", 5000, false, DEFAULT_STRENGTH_ELO},
      {"setoption name Move Overhead value 5001", 5000, false, DEFAULT_STRENGTH_ELO},
      {"setoption name Move Overhead value -20", 0, false, DEFAULT_STRENGTH_ELO},
      {"setoption name Move Overhead value abc", 0, false, DEFAULT_STRENGTH_ELO},
      {"setoption name Move Overhead", DEFAULT_MOVE_OVERHEAD_MS, false, DEFAULT_STRENGTH_ELO},
      {"setoption name Move value 10", DEFAULT_MOVE_OVERHEAD_MS, false, DEFAULT_STRENGTH_ELO},
      {"setoption name UCI_LimitStrength value true", DEFAULT_MOVE_OVERHEAD_MS, true, DEFAULT_STRENGTH_ELO},
      {"setoption name uci_limitstrength value TRUE", DEFAULT_MOVE_OVERHEAD_MS, true, DEFAULT_STRENGTH_ELO},
      {"setoption name UCI_LimitStrength value yes", DEFAULT_MOVE_OVERHEAD_MS, false, DEFAULT_STRENGTH_ELO},
      {"setoption name UCI_Elo value 1800", DEFAULT_MOVE_OVERHEAD_MS, false, 1800},
      {"setoption name uci_elo value 1000", DEFAULT_MOVE_OVERHEAD_MS, false, MIN_STRENGTH_ELO},
      {"setoption name UCI_Elo value 99999", DEFAULT_MOVE_OVERHEAD_MS, false, MAX_STRENGTH_ELO},
      {"setoption name UCI_Elo value", DEFAULT_MOVE_OVERHEAD_MS, false, MIN_STRENGTH_ELO},
      {"setoption Move Overhead value 10", DEFAULT_MOVE_OVERHEAD_MS, false, DEFAULT_STRENGTH_ELO},
  };
  for (const Case& c : cases) {
    // Each line on fresh options.
    uci(std::string("setoption name Move Overhead value ") + std::to_string(DEFAULTS.move_overhead) +
        "\nsetoption name UCI_LimitStrength value false\nsetoption name UCI_Elo value " + std::to_string(DEFAULTS.elo));
    EXPECT_EQ(uci(c.line), "") << c.line;
    EXPECT_EQ(uci_options().move_overhead, c.overhead) << c.line;
    EXPECT_EQ(uci_options().limit_strength, c.limit) << c.line;
    EXPECT_EQ(uci_options().elo, c.elo) << c.line;
  }
  uci("setoption name Move Overhead value 50\nsetoption name UCI_LimitStrength value false\nsetoption name UCI_Elo "
      "value 1500");
}

TEST(UciOptions, ClearHashEmptiesTheTable) {
  // The UCI commands search and clear on the process's engine.
  uci("position startpos\ngo depth 4");
  ASSERT_GT(main_engine.hash.filled, 0u);
  EXPECT_EQ(uci("setoption name Clear Hash"), "");
  EXPECT_EQ(main_engine.hash.filled, 0u);
  EXPECT_EQ(hash_slot(main_engine, 0).key, 0u);
}

TEST(Strength, LevelsGrowWithTheRatingAndStayInRange) {
  StrengthLevel previous = strength_level(MIN_STRENGTH_ELO - 500);
  EXPECT_EQ(previous.nodes, strength_level(MIN_STRENGTH_ELO).nodes);
  for (int elo = MIN_STRENGTH_ELO; elo <= MAX_STRENGTH_ELO; elo += 25) {
    const StrengthLevel level = strength_level(elo);
    EXPECT_GE(level.nodes, previous.nodes) << elo;
    EXPECT_GE(level.depth, previous.depth) << elo;
    EXPECT_LE(level.second_best_percent, previous.second_best_percent) << elo;
    EXPECT_LE(level.margin, previous.margin) << elo;
    // A second choice never costs as much as a minor piece.
    EXPECT_LT(level.margin, 250) << elo;
    EXPECT_GE(level.depth, 1u) << elo;
    previous = level;
  }
  EXPECT_EQ(strength_level(MAX_STRENGTH_ELO + 500).nodes, strength_level(MAX_STRENGTH_ELO).nodes);
}

TEST(Strength, AWeakGameStaysLegalAndKeepsTheQueen) {
  // The weakest level plays both sides of a short game; every move it
  // answers is legal where it stands, and with the queen hanging after
  // 1.e4 e5 2.Qh5 Nc6 3.Qxf7+?? the king takes it.
  uci("setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1350");
  std::string moves;
  for (int ply = 0; ply < 30; ++ply) {
    const std::string out = uci("position startpos moves" + moves + "\ngo depth 20");
    const std::size_t at = out.find("bestmove ");
    ASSERT_NE(at, std::string::npos) << moves;
    const std::string move = out.substr(at + 9, out.find('\n', at) - at - 9);
    if (move == "0000") break;
    uci("position startpos moves" + moves);  // on the process's engine, main_engine
    ASSERT_TRUE(legal_move_of_word(main_engine, move)) << move << " after" << moves;
    moves += " " + move;
  }
  for (int i = 0; i < 10; ++i) {
    const std::string out = uci("position startpos moves e2e4 e7e5 d1h5 b8c6 h5f7\ngo depth 20");
    EXPECT_NE(out.find("bestmove e8f7\n"), std::string::npos) << out;
  }
  uci("setoption name UCI_LimitStrength value false\nsetoption name UCI_Elo value 1500");
}
