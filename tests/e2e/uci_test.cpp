// End-to-end tests of the UCI front end: the real engine driven through pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "support/engine_process.h"

namespace {

const std::string GREETING =
    "id name Halvore_1.1\nid author Kerrantell\noption name hash type spin default 22 min 0 max 64\nuciok\n";

// Output after the greeting that entering UCI mode prints.
std::string after_greeting(const std::string& output) {
  const std::size_t at = output.find(GREETING);
  return at == std::string::npos ? "<no greeting>" : output.substr(at + GREETING.size());
}

// Runs a UCI script with the whole input at once (no searches involved).
EngineRun run_uci(const std::string& lines) { return run_engine("uci\n" + lines); }

// Starts the engine in UCI mode, ready for interactive steps.
struct UciSession {
  EngineProcess engine;
  UciSession() {
    engine.send("uci\n");
    EXPECT_TRUE(engine.wait_for("uciok\n"));
  }
  // Sends a line and waits for a marker that appears after it.
  bool command(const std::string& line, const std::string& marker, int timeout_ms = 20000) {
    const std::size_t from = engine.output().size();
    engine.send(line + "\n");
    return engine.wait_for(marker, timeout_ms, from);
  }
  std::string since(std::size_t from) const { return engine.output().substr(from); }
};

// The FEN line of the "info" block.
std::string info_fen(const std::string& output) {
  const std::size_t at = output.rfind("FEN: \n");
  if (at == std::string::npos) return "<no FEN>";
  const std::size_t start = at + 6;
  return output.substr(start, output.find('\n', start) - start);
}

}  // namespace

TEST(Uci, GreetingStartsOnItsOwnLineAfterThePrompt) {
  const EngineRun run = run_engine("uci\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("\n>>\n" + GREETING), std::string::npos) << run.output;
  EXPECT_EQ(after_greeting(run.output), "");
}

TEST(Uci, SimpleCommandsAnswerExactly) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
    int status;
  } cases[] = {
      {"isready", "isready\n", "readyok\n", 0},
      {"isready with trailing space", "isready \n", "", 0},
      {"carriage return is dropped", "isready\r\n", "readyok\n", 0},
      {"uci again", "uci\n", GREETING, 0},
      {"unknown lines ignored", "ucinewgame\nstop\ndebug on\nregister later\nPosition startpos\n", "", 0},
      {"quit ends at once", "quit\nisready\n", "", 0},
      {"capital Hash is not the option", "setoption name Hash value 20\nisready\n", "readyok\n", 0},
      {"hash size 0 ends the engine", "setoption name hash value 0\nisready\n", "info string bad hash size\n", 1},
      {"hash size 32 ends the engine", "setoption name hash value 32\n", "info string bad hash size\n", 1},
      {"hash size beyond memory", "setoption name hash value 31\n", "info string unable to allocate hash in memory\n",
       1},
      {"good hash size", "setoption name hash value 16\nisready\n", "readyok\n", 0},
      {"eval of the start", "position startpos\neval\n", "position evaluation :0\n", 0},
  };
  for (const Case& c : cases) {
    const EngineRun run = run_uci(c.input);
    EXPECT_EQ(after_greeting(run.output), c.output) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
  }
}

TEST(Uci, PositionLinesSetTheBoard) {
  struct Case {
    const char* line;
    const char* fen;
  } cases[] = {
      {"position startpos moves e2e4 e7e5", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq"},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq"},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq"},
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq"},
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq   ", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq"},
      // Unplayable words are skipped; the following ones still count.
      {"position startpos moves e2e5 e2 z9z9 e2e4 e7e5 e1e3", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq"},
      {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1",
       "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq"},
      {"position fen", "8/8/8/8/8/8/8/8 b "},
      {"position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8q", "Q7/7k/8/8/8/8/8/K7 b "},
  };
  for (const Case& c : cases) {
    const EngineRun run = run_uci(std::string(c.line) + "\ninfo\n");
    EXPECT_EQ(info_fen(run.output), c.fen) << c.line;
  }
}

TEST(Uci, EnPassantPawnShowsInTheInfoBoard) {
  const EngineRun run = run_uci("position startpos moves e2e4 e7e5\ninfo\n");
  EXPECT_NE(run.output.find("It's whites turn\nWhite can castle kingside"), std::string::npos);
  EXPECT_NE(run.output.find("e5 is a double pawn move allowing enpassan\n"), std::string::npos);
}

TEST(Uci, FenProblemsAreReportedByTheReader) {
  const EngineRun run = run_uci("position fen 4k3/8/8/8/8/8/8/4K3 w K e6 0 1\nisready\n");
  EXPECT_EQ(after_greeting(run.output),
            "error: enabling castling rights on this position !\n"
            "error: pawn double moved on previous move was illegal\nreadyok\n");
}

TEST(Uci, DepthSearchTranscript) {
  UciSession uci;
  uci.engine.send("position startpos moves e2e4 e7e5\n");
  const std::size_t from = uci.engine.output().size();
  ASSERT_TRUE(uci.command("go depth 3", "bestmove"));
  ASSERT_TRUE(uci.engine.wait_for("\n", 5000, uci.engine.output().rfind("bestmove")));
  EXPECT_EQ(normalise_timing(uci.since(from)),
            "info score cp 6 depth 1 pv d1e2 \n\ninfo nodes 0\ninfo nps #\ninfo time #\n"
            "info score cp 12 depth 1 pv d1f3 \n\ninfo nodes 0\ninfo nps #\ninfo time #\n"
            "info score cp 46 depth 1 pv g1e2 \n\ninfo nodes 0\ninfo nps #\ninfo time #\n"
            "info score cp 52 depth 1 pv g1f3 \n\ninfo nodes 0\ninfo nps #\ninfo time #\n"
            "info hashfull 0\n"
            "info score cp 0 depth 2 pv g1f3 g8f6 \n\ninfo nodes 92\ninfo nps #\ninfo time #\n"
            "info hashfull 0\n"
            "info score cp 52 depth 3 pv g1f3 g8f6 b1c3 \n\ninfo nodes 1849\ninfo nps #\ninfo time #\n"
            "info hashfull 0\n"
            "info nodes 2244\ninfo nps #\ninfo time #\ninfo hashfull 0\nbestmove g1f3\n");
  // The engine's move stays on the board.
  ASSERT_TRUE(uci.command("info", "end hash info"));
  EXPECT_EQ(info_fen(uci.engine.output()), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq");
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.finish(), 0);
}

TEST(Uci, MatesAndDeadPositions) {
  struct Case {
    const char* name;
    const char* position;
    const char* expected;  // after normalising timing
  } cases[] = {
      {"mate in one", "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
       "info score cp 44 depth 1 pv a1b1 \n\ninfo nodes 0\ninfo nps #\ninfo time #\n"
       "info score cp 45 depth 1 pv a1c1 \n\ninfo nodes 0\ninfo nps #\ninfo time #\n"
       "info score cp 50 depth 1 pv a1d1 \n\ninfo nodes 0\ninfo nps #\ninfo time #\n"
       "info score mate 1 depth 1 pv a1a8 \n\ninfo nodes 0\ninfo nps #\ninfo time #\n"
       "info nodes 17\ninfo nps #\ninfo time #\ninfo hashfull 0\nbestmove a1a8\n"},
      // Dead roots play nothing and report no score, but each finished
      // iteration still reports the table; a mated root ends after one.
      {"mated root", "position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "info hashfull 0\n"},
      {"stalemated root", "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
       "info hashfull 0\ninfo hashfull 0\ninfo hashfull 0\ninfo hashfull 0\n"},
  };
  for (const Case& c : cases) {
    UciSession uci;
    uci.engine.send(std::string(c.position) + "\n");
    const std::size_t from = uci.engine.output().size();
    uci.engine.send("go depth 4\n");
    // Let the search end on its own before asking for readiness: a line
    // sent during the search would be read by it.
    const std::string expected = c.expected;
    const std::string last = expected.substr(expected.rfind('\n', expected.size() - 2) + 1);
    const std::size_t lines = static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n'));
    const auto ended = [&] {
      const std::string got = uci.since(from);
      return static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n')) >= lines;
    };
    for (int i = 0; i < 200 && !ended(); ++i) uci.engine.wait_for(last, 50, uci.engine.output().size());
    ASSERT_TRUE(uci.command("isready", "readyok")) << c.name;
    EXPECT_EQ(normalise_timing(uci.since(from)), std::string(c.expected) + "readyok\n") << c.name;
  }
}

TEST(Uci, StopEndsAnInfiniteSearchQuickly) {
  UciSession uci;
  uci.engine.send("position startpos\n");
  const std::size_t from = uci.engine.output().size();
  uci.engine.send("go infinite\n");
  ASSERT_TRUE(uci.engine.wait_for("info hashfull", 10000, from));
  const auto sent = std::chrono::steady_clock::now();
  uci.engine.send("stop\n");
  ASSERT_TRUE(uci.engine.wait_for("bestmove ", 5000, from));
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
  // Generous bound for loaded or instrumented builds; the engine answers in
  // far less than this in practice.
  EXPECT_LT(took, 1000);
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.finish(), 0);
}

TEST(Uci, ReadyAndQuitDuringASearch) {
  UciSession uci;
  uci.engine.send("position startpos\n");
  const std::size_t from = uci.engine.output().size();
  uci.engine.send("go infinite\n");
  ASSERT_TRUE(uci.engine.wait_for("info hashfull", 10000, from));
  // "isready" is answered while the search goes on.
  uci.engine.send("isready\n");
  ASSERT_TRUE(uci.engine.wait_for("readyok\n", 5000, from));
  EXPECT_EQ(uci.since(from).find("bestmove"), std::string::npos);
  // "quit" stops the search; the move is still reported, then the engine ends.
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.finish(), 0);
  EXPECT_NE(uci.since(from).find("bestmove "), std::string::npos);
}

TEST(Uci, EndOfInputStopsAnUnlimitedSearch) {
  UciSession uci;
  uci.engine.send("position startpos\ngo\n");
  ASSERT_TRUE(uci.engine.wait_for("info hashfull", 10000));
  EXPECT_EQ(uci.engine.finish(), 0);
  EXPECT_NE(uci.engine.output().find("bestmove "), std::string::npos);
}

TEST(Uci, ClockedSearchAnswersInTime) {
  UciSession uci;
  uci.engine.send("position startpos moves e2e4\n");
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(uci.command("go wtime 1000 btime 1000", "bestmove "));
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_LT(took, 1000);
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.finish(), 0);
}

TEST(Uci, PositionsWithoutKingsNeverCrash) {
  const EngineRun run = run_uci(
      "position fen 8/8/8/8/8/8/8/8 w - - 0 1\ngo depth 3\neval\ninfo\n"
      "position fen 4k3/8/8/8/8/8/8/8 w - - 0 1\ngo depth 3\neval\n"
      "position fen 4k3/8/8/8/8/8/8/4KQ2 w - - 0 1\ngo depth 2\n"
      "position fen 4k3/4Q3/8/8/8/8/8/4K3 b - - 0 1\ngo depth 3\nisready\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("readyok\n"), std::string::npos);
}

TEST(Uci, CrowdedPositionsStillAnswer) {
  // Thirty-two queens and no kings: capture sequences explode, and the first
  // iteration never ends. The clock and "stop" must still bring a legal move.
  const std::string crowded = "position fen qqqqqqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQQQQQ w - - 0 1\n";
  UciSession uci;
  uci.engine.send(crowded);
  ASSERT_TRUE(uci.command("go wtime 1000 btime 1000", "bestmove ", 10000));
  const std::size_t from = uci.engine.output().size();
  uci.engine.send(crowded + "go depth 3\n");
  uci.engine.send("stop\n");
  ASSERT_TRUE(uci.engine.wait_for("bestmove ", 10000, from));
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.finish(), 0);
}
