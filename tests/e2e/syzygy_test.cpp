// End-to-end tests of the endgame tables: the SyzygyPath option's messages
// (names in any case), tbhits in the reports only with tables loaded, the
// fifty-move rule's effect on a cursed win, and several threads reading the
// tables. The engine runs in the source folder and finds the test tables at
// tests/data/syzygy.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/temp_dir.h"

#ifdef HALVORE_SYZYGY

namespace {

// Runs a UCI script in the source folder and returns what follows "uciok".
std::string run(const std::string& lines) {
  const EngineRun result = run_engine("uci\n" + lines, HALVORE_SOURCE_DIR);
  EXPECT_EQ(result.status, 0);
  const std::size_t at = result.output.find("uciok\n");
  return at == std::string::npos ? "<no uciok>" : result.output.substr(at + 6);
}

const std::string TABLES = "setoption name SyzygyPath value tests/data/syzygy\n";
const std::string TABLES_FOUND = "info string Syzygy tables: found 3 tables (2 with distance to zero) up to 4 pieces\n";

// A drawn rook ending: captures reach the tables of rook against king.
const std::string ROOK_ENDING = "position fen 4k3/8/4K3/8/8/8/R7/7r b - - 0 1\n";

// The output with its clock figures made plain.
std::string without_clock(const std::string& output) {
  return std::regex_replace(output, std::regex("info (nps|time) \\d+"), "info $1 N");
}

std::vector<long> figures(const std::string& output, const std::string& what) {
  std::vector<long> found;
  const std::regex line("info " + what + " (\\d+)\n");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
    found.push_back(std::stol((*it)[1]));
  return found;
}

}  // namespace

TEST(Syzygy, PathMessagesNameTheFolderAndWhatWasFound) {
  TempDir junk;
  junk.write("notes.txt", "no tables here\n");
  // A table's name and size, not its contents.
  junk.write("KQvK.rtbw", std::string(80, '\0'));
  const std::string folder = junk.path().string();
  struct Case {
    std::string line;
    std::string answer;
  } cases[] = {
      {"setoption name SyzygyPath value", "info string Syzygy tables: none (no path)\n"},
      {"setoption name syzygypath value <empty>", "info string Syzygy tables: none (no path)\n"},
      {"setoption name SYZYGYPATH value /no/such/halvore/folder",
       "info string SyzygyPath: folder /no/such/halvore/folder does not exist\n"
       "info string Syzygy tables: none found in /no/such/halvore/folder\n"},
      {"setoption name SyzygyPath value " + folder, "info string SyzygyPath: " + junk.file("KQvK.rtbw") +
                                                        " is not a table file\n" + "info string SyzygyPath: folder " +
                                                        folder + " holds no table files\n" +
                                                        "info string Syzygy tables: none found in " + folder + "\n"},
      {"setoption name SyzygyPath value " + junk.file("notes.txt") + ":tests/data/syzygy",
       "info string SyzygyPath: " + junk.file("notes.txt") + " is not a folder\n" + TABLES_FOUND},
      {"setoption name syzygyPATH value tests/data/syzygy", TABLES_FOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.line + "\n"), c.answer) << c.line;
}

TEST(Syzygy, TbhitsAreReportedOnlyWithTablesLoaded) {
  const std::string search = ROOK_ENDING + "go depth 4\n";
  const std::string plain = run(search);
  EXPECT_EQ(plain.find("tbhits"), std::string::npos) << plain;
  // An empty path says so and changes nothing else.
  EXPECT_EQ(without_clock(run("setoption name SyzygyPath value <empty>\n" + search)),
            "info string Syzygy tables: none (no path)\n" + without_clock(plain));
  // With tables: a tbhits line after every nodes line, counting up, and the
  // drawn ending reported as a draw.
  const std::string tables = run(TABLES + search);
  const std::vector<long> nodes = figures(tables, "nodes"), tbhits = figures(tables, "tbhits");
  EXPECT_EQ(tbhits.size(), nodes.size()) << tables;
  EXPECT_TRUE(std::is_sorted(tbhits.begin(), tbhits.end())) << tables;
  ASSERT_FALSE(tbhits.empty());
  EXPECT_GT(tbhits.back(), 1) << tables;
  EXPECT_NE(tables.find("info nodes " + std::to_string(nodes.back()) + "\ninfo tbhits "), std::string::npos);
  EXPECT_EQ(std::regex_replace(tables, std::regex("score cp 0 "), "").find("score"), std::string::npos) << tables;
  // The one-line form of several lines carries them too.
  const std::string lines = run(TABLES + "setoption name MultiPV value 2\n" + search);
  EXPECT_TRUE(std::regex_search(lines, std::regex("info depth 4 seldepth \\d+ multipv 2 score cp 0 nodes \\d+ nps "
                                                  "\\d+ tbhits \\d+ hashfull \\d+ time \\d+ pv ")))
      << lines;
  // A probe limit of 0 keeps the tables loaded but unread.
  const std::string unread = run(TABLES + "setoption name SyzygyProbeLimit value 0\n" + search);
  for (long hits : figures(unread, "tbhits")) EXPECT_EQ(hits, 0) << unread;
}

TEST(Syzygy, TheFiftyMoveRuleMakesACursedWinADraw) {
  // Rook and king against king: 29 half-moves to the mate at best, with 80
  // of the 100 gone already.
  const std::string search = "position fen 8/8/8/4k3/8/8/8/KR6 w - - 80 1\ngo depth 3\n";
  const std::string rule = run(TABLES + search);
  const std::string no_rule = run(TABLES + "setoption name Syzygy50MoveRule value false\n" + search);
  const std::string fresh = run(TABLES + "position fen 8/8/8/4k3/8/8/8/KR6 w - - 0 1\ngo depth 3\n");
  for (const auto& [output, score] : {std::pair{rule, std::string("cp 0")}, std::pair{no_rule, std::string("cp 19971")},
                                      std::pair{fresh, std::string("cp 19971")}}) {
    const std::regex scores("info score (\\S+ -?\\d+) depth");
    int seen = 0;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), scores); it != std::sregex_iterator(); ++it) {
      EXPECT_EQ((*it)[1], score) << output;
      ++seen;
    }
    EXPECT_GT(seen, 0) << output;
    // Either way the rook stays and the king is driven back: the moves the
    // distance to zero keeps.
    EXPECT_NE(output.find("bestmove a1b2\n"), std::string::npos) << output;
  }
}

TEST(Syzygy, ARootTheTablesDecideShowsItsResultForSureUnderShowWdl) {
  // The tables' verdict, not the model's estimate of its score: a win, a
  // draw (the model would give a level score shares of all three) and a loss.
  const std::string wdl = "setoption name UCI_ShowWDL value true\n";
  struct Case {
    std::string position;
    std::string score;
  } cases[] = {
      {"position fen 8/8/8/4k3/8/8/8/KR6 w - - 0 1\n", "cp 19971 wdl 1000 0 0"},
      {ROOK_ENDING, "cp 0 wdl 0 1000 0"},
      {"position fen 8/8/8/4k3/8/8/8/KR6 b - - 0 1\n", "cp -19970 wdl 0 0 1000"},
  };
  for (const Case& c : cases) {
    const std::string output = run(TABLES + wdl + c.position + "go depth 3\n");
    const std::regex scores("info score (cp -?\\d+ )?(wdl \\d+ \\d+ \\d+) depth");
    int seen = 0;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), scores); it != std::sregex_iterator(); ++it) {
      EXPECT_NE(c.score.find((*it)[2]), std::string::npos) << output;
      ++seen;
    }
    EXPECT_GT(seen, 0) << output;
    EXPECT_NE(output.find("score " + c.score.substr(0, c.score.find(" wdl")) + " wdl"), std::string::npos) << output;
  }
}

TEST(Syzygy, SeveralThreadsReadTheTablesAndCountTheirHits) {
  // Five pieces: the capture of the rook leads into the tables.
  const std::string output =
      run(TABLES + "setoption name Threads value 4\n" + "position fen 1r5k/8/8/8/8/8/8/KRR5 w - - 0 1\ngo depth 6\n");
  const std::vector<long> tbhits = figures(output, "tbhits");
  ASSERT_FALSE(tbhits.empty()) << output;
  EXPECT_GT(tbhits.back(), 0) << output;
  EXPECT_EQ(tbhits.back(), *std::max_element(tbhits.begin(), tbhits.end())) << output;
  EXPECT_NE(output.find("bestmove b1b8"), std::string::npos) << output;
}

#endif
