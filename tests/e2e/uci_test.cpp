// End-to-end tests of the UCI front end: the real engine driven through pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_process.h"
#include "support/temp_dir.h"

namespace {

// The greeting, up to the machine's own largest hash size, and after it.
const std::string GREETING_START =
    "id name Halvore_1.1\nid author Kerrantell\noption name Hash type spin default 128 min 1 max ";
const std::string GREETING_END =
    "\noption name Clear Hash type button\n"
    "option name Move Overhead type spin default 50 min 0 max 5000\n"
    "option name UCI_LimitStrength type check default false\n"
    "option name UCI_Elo type spin default 1500 min 1350 max 1900\n"
    "option name EvalFile type string default <empty>\n"
    "option name Threads type spin default 1 min 1 max 256\n"
    "option name MultiPV type spin default 1 min 1 max 256\n"
    "option name Ponder type check default false\n"
    "option name UCI_ShowWDL type check default false\n"
    "option name UCI_Chess960 type check default false\n"
#ifdef HALVORE_SYZYGY
    "option name SyzygyPath type string default <empty>\n"
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100\n"
    "option name Syzygy50MoveRule type check default true\n"
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7\n"
#endif
    "uciok\n";

// The whole greeting at `at` in the output, or an empty text.
std::string greeting_at(const std::string& output, std::size_t at) {
  if (at == std::string::npos || output.compare(at, GREETING_START.size(), GREETING_START) != 0) return "";
  std::size_t digits = at + GREETING_START.size();
  while (digits < output.size() && std::isdigit(static_cast<unsigned char>(output[digits]))) ++digits;
  if (digits == at + GREETING_START.size() || output.compare(digits, GREETING_END.size(), GREETING_END) != 0) return "";
  return output.substr(at, digits + GREETING_END.size() - at);
}

// Output after the greeting that entering UCI mode prints.
std::string after_greeting(const std::string& output) {
  const std::size_t at = output.find(GREETING_START);
  const std::string greeting = greeting_at(output, at);
  return greeting.empty() ? "<no greeting>" : output.substr(at + greeting.size());
}

// The largest Hash option (megabytes) the greeting advertises.
int advertised_hash_max(const std::string& output) {
  const std::size_t at = output.find(GREETING_START);
  if (greeting_at(output, at).empty()) return -1;
  return std::stoi(output.substr(at + GREETING_START.size()));
}

// Runs a UCI script with the whole input at once. Lines behind a "go" are
// read by its search, so a search can only come last (a depth-limited one
// then runs to its depth at the end of input).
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
  // Waits until the output after `from` holds `count` whole "bestmove" lines.
  bool wait_for_bestmoves(int count, std::size_t from, int timeout_ms = 20000) {
    for (int i = 0; i < count; ++i) {
      if (!engine.wait_for("bestmove ", timeout_ms, from)) return false;
      from = engine.output().find("bestmove ", from);
      if (!engine.wait_for("\n", timeout_ms, from)) return false;
      from = engine.output().find('\n', from) + 1;
    }
    return true;
  }
  std::string since(std::size_t from) const { return engine.output().substr(from); }
};

// The FEN line of the last "info" block.
std::string info_fen(const std::string& output) {
  const std::size_t at = output.rfind("FEN: \n");
  if (at == std::string::npos) return "<no FEN>";
  const std::size_t start = at + 6;
  return output.substr(start, output.find('\n', start) - start);
}

// The "bestmove" answers of an output, in order.
std::vector<std::string> bestmoves(const std::string& output) {
  std::vector<std::string> moves;
  for (std::size_t at = output.find("bestmove "); at != std::string::npos; at = output.find("bestmove ", at + 1))
    moves.push_back(output.substr(at + 9, output.find('\n', at) - at - 9));
  return moves;
}

// The figure of the last "info <what> N" line before the first "bestmove".
long last_info(const std::string& output, const std::string& what) {
  const std::size_t end = output.find("bestmove ");
  const std::size_t at = output.rfind("info " + what + " ", end);
  if (at == std::string::npos) return -1;
  return std::stol(output.substr(at + what.size() + 6));
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Thirty-two queens and no kings: capture sequences explode, and the first
// iteration never ends.
const std::string CROWDED = "position fen qqqqqqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQQQQQ w - - 0 1";
// A game after which one ply of search takes a quarter of a second.
const std::string SLOW_FIRST_PLY =
    "position startpos moves e2e4 g7g5 h2h3 c7c5 d2d4 b8a6 c2c4 f7f6 a2a4 d7d5 f2f4 e7e5 b2b4 h7h5 g2g4 c8e6 d1c2 "
    "b7b5 b4c5 e8f7 a1a2 d8c8 f1g2";

}  // namespace

TEST(Uci, GreetingStartsOnItsOwnLineAfterThePrompt) {
  const EngineRun run = run_engine("uci\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("\n>>\n" + GREETING_START), std::string::npos) << run.output;
  EXPECT_EQ(after_greeting(run.output), "");
  // The Hash range reaches from the default table to what this machine
  // holds, and no further than the largest table (2^31 slots, 64 GB).
  const int max = advertised_hash_max(run.output);
  EXPECT_GE(max, 128);
  EXPECT_LE(max, 65536);
}

TEST(Uci, SimpleCommandsAnswerExactly) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
    int status;
  } cases[] = {
      {"isready", "isready\n", "readyok\n", 0},
      {"white space around a command", "isready \n\tisready\t\n  isready\r\n", "readyok\nreadyok\nreadyok\n", 0},
      {"unknown lines ignored", "ucinewgame\nstop\ndebug on\nregister later\nPosition startpos\n\n \t\n", "", 0},
      {"quit ends at once", "quit\nisready\n", "", 0},
      {"quit with white space", " quit \nisready\n", "", 0},
      {"option names in any case", "setoption name HASH value 20\nisready\n", "readyok\n", 0},
      {"good hash size", "setoption name Hash value 16\nisready\n", "readyok\n", 0},
      {"the Clear Hash button", "setoption name Clear Hash\nisready\n", "readyok\n", 0},
      {"unknown options are ignored", "setoption name Ponder value true\nsetoption name\nisready\n", "readyok\n", 0},
      {"eval of the start", "position startpos\neval\n", "position evaluation :0\n", 0},
  };
  for (const Case& c : cases) {
    const EngineRun run = run_uci(c.input);
    EXPECT_EQ(after_greeting(run.output), c.output) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
  }
  // "uci" again repeats the greeting.
  const EngineRun run = run_uci("uci\n");
  const std::size_t first = run.output.find(GREETING_START);
  EXPECT_EQ(after_greeting(run.output), greeting_at(run.output, first));
}

TEST(Uci, HashIsInMegabytesAndBadSizesKeepTheTable) {
  const EngineRun greeting = run_uci("");
  const int max = advertised_hash_max(greeting.output);
  ASSERT_GE(max, 128);
  // The largest power-of-two number of 32-byte slots that fits.
  struct Size {
    const char* line;
    const char* entries;
  } sizes[] = {
      {"setoption name Hash value 1", "32768"},     {"setoption name hash value 2", "65536"},
      {"setoption name HASH value 3", "65536"},     {"setoption name hAsH value 128", "4194304"},
      {"setoption  name\tHash value 4 ", "131072"},
  };
  for (const Size& c : sizes) {
    const EngineRun run = run_uci(std::string(c.line) + "\ninfo\n");
    EXPECT_NE(run.output.find(std::string("hash table info: \n") + c.entries + " entries,"), std::string::npos)
        << c.line;
  }
  // Sizes beyond the range are refused; the table in use stays.
  for (const std::string& value :
       {std::string("0"), std::string("-3"), std::string("abc"), std::to_string(max + 1), std::string("99999999999")}) {
    const EngineRun run =
        run_uci("setoption name Hash value 1\nsetoption name Hash value " + value + "\nisready\ninfo\nquit\n");
    EXPECT_EQ(run.status, 0) << value;
    const std::string after = after_greeting(run.output);
    EXPECT_EQ(after.substr(0, 34), "info string bad hash size\nreadyok\n") << value;
    EXPECT_NE(after.find("hash table info: \n32768 entries,"), std::string::npos) << value;
  }
}

TEST(Uci, StrengthLevelsChangePlay) {
  // A strength level changes play and stays legal; off again, the engine
  // plays as before.
  const std::string go = "position startpos moves e2e4 e7e5 g1f3\ngo depth 8\n";
  const EngineRun full = run_uci(go);
  const EngineRun weak =
      run_uci("setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1350\n" + go);
  const EngineRun off =
      run_uci("setoption name UCI_LimitStrength value true\nsetoption name UCI_LimitStrength value false\n" + go);
  EXPECT_NE(full.output.find(" depth 8 "), std::string::npos);
  EXPECT_EQ(weak.output.find(" depth 8 "), std::string::npos) << weak.output;
  EXPECT_NE(weak.output.find("bestmove "), std::string::npos);
  // Everything but the clock's figures is the same.
  auto moves_and_scores = [](const std::string& output) {
    std::string kept;
    std::size_t start = 0;
    while (start < output.size()) {
      const std::size_t end = output.find('\n', start);
      const std::string line = output.substr(start, end - start);
      if (line.rfind("info score", 0) == 0 || line.rfind("info nodes", 0) == 0 || line.rfind("bestmove", 0) == 0)
        kept += line + '\n';
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return kept;
  };
  EXPECT_EQ(moves_and_scores(off.output), moves_and_scores(full.output));
}

TEST(Uci, AStrengthLevelIsALevelWithAnyThreadsAndWhilePondering) {
  // A level searches on one thread: with Threads 4 it plays and counts
  // exactly as with Threads 1. Pondering, its node limit holds too: after
  // "ponderhit" the move has cost what the level allows, not what the
  // pondering time allowed.
  const std::string level = "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1500\n";
  const char* const positions[] = {
      "position startpos moves e2e4",
      "position startpos moves d2d4 d7d5 c2c4",
      "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
  };
  auto play = [&](const std::string& threads) {
    UciSession session;
    session.engine.send(level + "setoption name Threads value " + threads + "\n");
    const std::size_t start = session.engine.output().size();
    for (const char* position : positions) {
      const std::size_t at = session.engine.output().size();
      session.engine.send(std::string(position) + "\ngo wtime 60000 btime 60000\n");
      EXPECT_TRUE(session.wait_for_bestmoves(1, at)) << position;
    }
    return normalise_timing(session.since(start));
  };
  const std::string one = play("1");
  EXPECT_EQ(count_of(one, "bestmove "), 3u) << one;
  EXPECT_EQ(play("4"), one);

  UciSession uci;
  uci.engine.send(level + "setoption name Ponder value true\nsetoption name Threads value 2\n");
  uci.engine.send("position startpos moves e2e4 e7e5\n");
  const std::size_t from = uci.engine.output().size();
  uci.engine.send("go ponder wtime 60000 btime 60000\n");
  ASSERT_TRUE(uci.engine.wait_for("info hashfull", 10000, from));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  uci.engine.send("ponderhit\n");
  ASSERT_TRUE(uci.wait_for_bestmoves(1, from));
  const long nodes = last_info(uci.since(from), "nodes");
  EXPECT_GT(nodes, 0) << uci.since(from);
  EXPECT_LE(nodes, 8000 + 2 * 1024 + 1000) << uci.since(from);
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.finish(), 0);
}

TEST(Uci, PositionLinesSetTheBoard) {
  const std::string illegal = "info string illegal move ";
  const std::string kept = ", the position before it is kept\n";
  struct Case {
    const char* line;
    const char* fen;
    std::string messages;
  } cases[] = {
      {"position startpos moves e2e4 e7e5", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq", ""},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq", ""},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq", ""},
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq", ""},
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq   ", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq", ""},
      {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1",
       "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq", ""},
      {"position fen", "8/8/8/8/8/8/8/8 b ", ""},
      {"position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8q", "Q7/7k/8/8/8/8/8/K7 b ", ""},
      // Tabs and runs of spaces separate words like one space.
      {"position\tstartpos  moves\te2e4 \t e7e5", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq", ""},
      // The first word that is no legal move ends the list, with a message.
      {"position startpos moves e2e4 e7e5 e1e3 e2e4", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq",
       illegal + "e1e3" + kept},
      {"position startpos moves e2e5 e2e4", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
       illegal + "e2e5" + kept},
      {"position startpos moves e2 e2e4", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", illegal + "e2" + kept},
      {"position startpos moves e2e4 e7e5 d1h5 f7f6 g1f3", "rnbqkbnr/pppp1ppp/8/4p2Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq",
       illegal + "f7f6" + kept},  // the f-pawn is pinned
      {"position fen r3k2r/8/8/8/8/5r2/8/R3K2R w KQkq - 0 1 moves e1g1", "r3k2r/8/8/8/8/5r2/8/R3K2R w KQkq",
       illegal + "e1g1" + kept},  // castling across an attacked square
      // Castling written as the king taking its own rook.
      {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1 f8c5 d2d3 e8h8",
       "r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQ1RK1 w ", ""},
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1a1 e8h8", "r4rk1/8/8/8/8/8/8/2KR3R w ", ""},
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1a1 e8a8", "r3k2r/8/8/8/8/8/8/2KR3R b kq",
       illegal + "e8a8" + kept},  // the rook on d1 guards d8
      // Promotions take the piece named, in either case; a queen otherwise.
      {"position fen 8/4P1k1/8/8/8/7K/P7/r7 w - - 0 1 moves e7e8n", "4N3/6k1/8/8/8/7K/P7/r7 b ", ""},
      {"position fen 8/4P1k1/8/8/8/7K/P7/r7 w - - 0 1 moves e7e8B", "4B3/6k1/8/8/8/7K/P7/r7 b ", ""},
      {"position fen 8/4P1k1/8/8/8/7K/P7/r7 w - - 0 1 moves e7e8", "4Q3/6k1/8/8/8/7K/P7/r7 b ", ""},
      {"position fen 4k3/8/8/8/8/8/6p1/4K2R b - - 0 1 moves g2h1r", "4k3/8/8/8/8/8/8/4K2r w ", ""},
  };
  for (const Case& c : cases) {
    const EngineRun run = run_uci(std::string(c.line) + "\ninfo\n");
    EXPECT_EQ(info_fen(run.output), c.fen) << c.line;
    const std::string after = after_greeting(run.output);
    EXPECT_EQ(after.substr(0, after.find("Info:\n")), c.messages) << c.line;
  }
}

// With UCI_Chess960 on, castles are read and written as the king taking its
// own rook, on any back-rank set-up; the king-to-target form is read too.
TEST(Uci, Chess960CastlesAreTheKingTakingItsRook) {
  const std::string on = "setoption name UCI_Chess960 value true\n";
  const std::string any_file = "position fen 1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w KQkq - 0 1 moves ";
  const std::string italian = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 ";
  struct Case {
    std::string lines;
    const char* fen;
    std::string messages;
  } cases[] = {
      {on + any_file + "e1g1 e8b8", "2kr2r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 w ", ""},
      {on + any_file + "e1c1", "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/2KR2R1 b kq", ""},
      {"setoption name uci_chess960 value TRUE\n" + any_file + "e1b1", "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/2KR2R1 b kq",
       ""},
      {any_file + "e1g1", "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 b kq", ""},  // the option off
      {on + italian + "e1h1", "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq", ""},
      {on + italian + "e1g1", "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq", ""},
      {on + "position fen 4k3/8/8/8/8/3r4/8/R3K3 w Q - 0 1 moves e1a1", "4k3/8/8/8/8/3r4/8/R3K3 w Q",
       "info string illegal move e1a1, the position before it is kept\n"},  // d1 attacked
      {on + "setoption name UCI_Chess960 value maybe\n" + italian + "e1h1",
       "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq", ""},
  };
  for (const Case& c : cases) {
    const EngineRun run = run_uci(c.lines + "\ninfo\n");
    EXPECT_EQ(info_fen(run.output), c.fen) << c.lines;
    const std::string after = after_greeting(run.output);
    EXPECT_EQ(after.substr(0, after.find("Info:\n")), c.messages) << c.lines;
  }
  // The search names its castle the same way, on one thread or several.
  EXPECT_EQ(bestmoves(run_uci(on + italian + "\ngo depth 3 searchmoves e1h1\n").output),
            std::vector<std::string>{"e1h1"});
  EXPECT_EQ(bestmoves(run_uci(italian + "\ngo depth 3 searchmoves e1h1\n").output), std::vector<std::string>{"e1g1"});
  for (const char* threads : {"1", "3"}) {
    const std::string setup = on + "setoption name Threads value " + threads + "\n" + any_file + "e1g1";
    const std::vector<std::string> best = bestmoves(run_uci(setup + "\ngo depth 7\n").output);
    ASSERT_EQ(best.size(), 1u) << threads;
    // The move it names is legal where it was found.
    const EngineRun replay = run_uci(setup + " " + best[0] + "\nisready\n");
    EXPECT_EQ(after_greeting(replay.output), "readyok\n") << threads << " " << best[0];
  }
}

TEST(Uci, EnPassantPawnShowsInTheInfoBoard) {
  const EngineRun run = run_uci("position startpos moves e2e4 e7e5\ninfo\n");
  EXPECT_NE(run.output.find("It's whites turn\nWhite can castle kingside"), std::string::npos);
  EXPECT_NE(run.output.find("e5 is a double pawn move allowing enpassan\n"), std::string::npos);
}

TEST(Uci, ReaderMessagesAreInfoStrings) {
  const EngineRun run = run_uci("position fen 4k3/8/8/8/8/8/8/4K3 w K e6 0 1\nisready\n");
  EXPECT_EQ(after_greeting(run.output),
            "info string error: enabling castling rights on this position !\n"
            "info string error: pawn double moved on previous move was illegal\nreadyok\n");
}

TEST(Uci, EvalFileOptionLoadsAParameterFile) {
  const std::string white_pawn_200 = default_param_text_with("const int WP_value = 100;", "const int WP_value = 200;");
  std::string broken_key = white_pawn_200;
  broken_key.replace(broken_key.find("const int BP_value = 100;"), 25, "const int BP_value=100;");
  TempDir dir;
  // A path with spaces in it: the value is the rest of the line.
  const std::string good = dir.write("my params/white  pawn.txt", white_pawn_200);
  const std::string broken = dir.write("broken.txt", broken_key);
  const std::string bad_value =
      dir.write("bad value.txt", default_param_text_with("const int WP_value = 100;", "const int WP_value = 2e2;"));
  const std::string missing = dir.file("missing.txt");
  const std::string loaded = "info string custom evaluation is loaded\n";
  const std::string initial = "info string initial evaluation is loaded\n";
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  } cases[] = {
      {"a good file", "setoption name EvalFile value " + good + "\neval\n", loaded + "position evaluation :800\n"},
      {"a good file, then the defaults",
       "setoption name EvalFile value " + good + " \neval\n" + "setoption name EvalFile value <empty>\neval\n",
       loaded + "position evaluation :800\n" + initial + "position evaluation :0\n"},
      {"a missing file",
       "setoption name EvalFile value " + good + "\nsetoption name EvalFile value " + missing + "\neval\n",
       loaded + "info string IO error! Can't open file " + missing + "\n" + initial + "position evaluation :0\n"},
      {"a value that is no number: loaded, and what was read is said",
       "setoption name EvalFile value " + bad_value + "\neval\n",
       loaded + "info string " + bad_value + ": WP_value: \"2e2\" is not a whole number; read as 2\n" +
           "position evaluation :-784\n"},
      {"a broken file", "setoption name EvalFile value " + broken + "\neval\n",
       "info string Error! not found 'BP_value ' in the config file\n" + initial + "info string " + broken +
           ": BP_value is missing (the name must be followed by a space); the built-in value stays\n" +
           "position evaluation :0\n"},
      {"no value at all", "setoption name EvalFile value\neval\n", initial + "position evaluation :0\n"},
  };
  for (const Case& c : cases) {
    const EngineRun run = run_uci("position startpos\n" + c.input);
    EXPECT_EQ(after_greeting(run.output), c.output) << c.name;
    EXPECT_EQ(run.status, 0) << c.name;
  }
}

// The tuned set shipped beside the engine loads as a whole (a file that
// lacked a key of the layout would be refused) and changes the evaluation.
TEST(Uci, ShippedTunedSetLoads) {
  const std::string tuned = std::string(HALVORE_SOURCE_DIR) + "/autotuning/tuned.txt";
  const EngineRun run = run_uci("position fen 4k3/8/8/8/8/8/3P4/4K3 w - - 0 1\neval\nsetoption name EvalFile value " +
                                tuned + "\neval\n");
  const std::string output = after_greeting(run.output);
  const std::string loaded = "info string custom evaluation is loaded\n";
  ASSERT_NE(output.find("position evaluation :"), std::string::npos) << output;
  const std::string before = output.substr(0, output.find('\n') + 1);
  ASSERT_EQ(output.substr(before.size(), loaded.size()), loaded) << output;
  const std::string after = output.substr(before.size() + loaded.size());
  EXPECT_EQ(after.rfind("position evaluation :", 0), 0u) << output;
  EXPECT_NE(after, before) << "the tuned set values this position differently";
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

TEST(Uci, ShowWdlPutsTheEstimateAfterEveryScore) {
  UciSession uci;
  // The name in any case; a value other than true or false changes nothing.
  uci.engine.send("setoption name uci_showwdl value TRUE\nsetoption name UCI_ShowWDL value maybe\n");
  uci.engine.send("position startpos moves e2e4 e7e5\n");
  std::size_t from = uci.engine.output().size();
  ASSERT_TRUE(uci.command("go depth 3", "bestmove"));
  ASSERT_TRUE(uci.engine.wait_for("\n", 5000, uci.engine.output().rfind("bestmove")));
  // The transcript of DepthSearchTranscript, each score with its estimate.
  EXPECT_EQ(normalise_timing(uci.since(from)),
            "info score cp 6 wdl 468 82 450 depth 1 pv d1e2 \n\ninfo nodes 0\ninfo nps #\ninfo time #\n"
            "info score cp 12 wdl 477 82 441 depth 1 pv d1f3 \n\ninfo nodes 0\ninfo nps #\ninfo time #\n"
            "info score cp 46 wdl 528 81 391 depth 1 pv g1e2 \n\ninfo nodes 0\ninfo nps #\ninfo time #\n"
            "info score cp 52 wdl 537 81 382 depth 1 pv g1f3 \n\ninfo nodes 0\ninfo nps #\ninfo time #\n"
            "info hashfull 0\n"
            "info score cp 0 wdl 459 82 459 depth 2 pv g1f3 g8f6 \n\ninfo nodes 92\ninfo nps #\ninfo time #\n"
            "info hashfull 0\n"
            "info score cp 52 wdl 537 81 382 depth 3 pv g1f3 g8f6 b1c3 \n\ninfo nodes 1849\ninfo nps #\ninfo time #\n"
            "info hashfull 0\n"
            "info nodes 2244\ninfo nps #\ninfo time #\ninfo hashfull 0\nbestmove g1f3\n");
  // A mate is a certain win; with several lines each line carries its own.
  const std::string mate_in_one = "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\n";
  uci.engine.send(mate_in_one);
  from = uci.engine.output().size();
  uci.engine.send("go depth 2\n");
  ASSERT_TRUE(uci.wait_for_bestmoves(1, from));
  std::string out = uci.since(from);
  EXPECT_NE(out.find("info score mate 1 wdl 1000 0 0 depth 1 pv a1a8 \n"), std::string::npos) << out;
  uci.engine.send("setoption name MultiPV value 2\n" + mate_in_one);
  from = uci.engine.output().size();
  uci.engine.send("go depth 2\n");
  ASSERT_TRUE(uci.wait_for_bestmoves(1, from));
  out = uci.since(from);
  EXPECT_NE(out.find(" multipv 1 score mate 1 wdl 1000 0 0 nodes "), std::string::npos) << out;
  EXPECT_EQ(count_of(out, " score "), count_of(out, " wdl ")) << out;
  EXPECT_EQ(count_of(out, " multipv 2 score cp "), 2u) << out;
  // On several threads too, every score line carries it.
  uci.engine.send("setoption name MultiPV value 1\nsetoption name Threads value 3\nposition startpos\n");
  from = uci.engine.output().size();
  uci.engine.send("go depth 7\n");
  ASSERT_TRUE(uci.wait_for_bestmoves(1, from, 60000));
  out = uci.since(from);
  EXPECT_GT(count_of(out, " score "), 0u) << out;
  EXPECT_EQ(count_of(out, " score "), count_of(out, " wdl ")) << out;
  const std::regex scored("score (cp -?[0-9]+|mate -?[0-9]+) wdl ([0-9]+) ([0-9]+) ([0-9]+) ");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), scored); it != std::sregex_iterator(); ++it)
    EXPECT_EQ(std::stoi((*it)[2]) + std::stoi((*it)[3]) + std::stoi((*it)[4]), 1000) << (*it)[0];
  // Off again: the lines are as they always were.
  uci.engine.send("setoption name UCI_ShowWDL value false\nsetoption name Threads value 1\nposition startpos\n");
  from = uci.engine.output().size();
  uci.engine.send("go depth 3\n");
  ASSERT_TRUE(uci.wait_for_bestmoves(1, from));
  out = uci.since(from);
  EXPECT_GT(count_of(out, " score "), 0u) << out;
  EXPECT_EQ(count_of(out, "wdl"), 0u) << out;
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
      // Dead roots report no score, but each finished iteration still reports
      // the table (a mated root ends after one); then the null move answers.
      {"mated root", "position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "info hashfull 0\nbestmove 0000\n"},
      {"stalemated root", "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
       "info hashfull 0\ninfo hashfull 0\ninfo hashfull 0\ninfo hashfull 0\nbestmove 0000\n"},
  };
  for (const Case& c : cases) {
    UciSession uci;
    uci.engine.send(std::string(c.position) + "\n");
    const std::size_t from = uci.engine.output().size();
    uci.engine.send("go depth 4\n");
    ASSERT_TRUE(uci.wait_for_bestmoves(1, from)) << c.name;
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
  uci.engine.send("stop \n");  // white space around the command is ignored
  ASSERT_TRUE(uci.engine.wait_for("bestmove ", 5000, from));
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
  // Generous bound for loaded or instrumented builds; the engine answers in
  // far less than this in practice.
  EXPECT_LT(took, 1000);
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.finish(), 0);
}

TEST(Uci, LinesBehindAStopReachTheLoop) {
  // The stop comes after the first iteration, or so early that the search
  // holds no line yet: either way the search reads nothing behind it.
  struct Case {
    const char* name;
    std::string position;
    bool wait_for_first_iteration;
  } cases[] = {
      {"after the first iteration", "position startpos", true},
      {"before any root move is done", CROWDED, false},
      {"in a long first ply", SLOW_FIRST_PLY, false},
  };
  for (const Case& c : cases) {
    UciSession uci;
    uci.engine.send(c.position + "\n");
    const std::size_t from = uci.engine.output().size();
    uci.engine.send("go infinite\n");
    if (c.wait_for_first_iteration) {
      ASSERT_TRUE(uci.engine.wait_for("info hashfull", 10000, from)) << c.name;
    }
    // What an analysing GUI sends when a move is made on its board.
    uci.engine.send("stop\nposition startpos moves e2e4\ngo depth 3\n");
    ASSERT_TRUE(uci.wait_for_bestmoves(2, from)) << c.name << '\n' << uci.since(from);
    ASSERT_TRUE(uci.command("info", "end hash info")) << c.name;
    // The second search ran on 1.e4 and played Black's answer.
    EXPECT_NE(info_fen(uci.engine.output()).find("/4P3/8/PPPP1PPP/RNBQKBNR w "), std::string::npos) << c.name;
    uci.engine.send("quit\n");
    EXPECT_EQ(uci.engine.finish(), 0) << c.name;
  }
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
  // "quit" stops the search; the move is still reported, then the engine
  // ends without reading further.
  uci.engine.send("quit\nisready\n");
  EXPECT_EQ(uci.engine.finish(), 0);
  EXPECT_EQ(bestmoves(uci.since(from)).size(), 1u);
  EXPECT_EQ(count_of(uci.since(from), "readyok"), 1u);
}

TEST(Uci, InfiniteSearchesAnswerOnlyWhenAsked) {
  // A mate found at the root, or a root without moves, ends the search, but
  // "bestmove" waits for "stop", "quit" or the end of input.
  struct Case {
    const char* name;
    const char* position;
    const char* last;  // how the interface ends the wait
    const char* bestmove;
  } cases[] = {
      {"mate, then stop", "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "stop\n", "a1a8"},
      {"mate, then quit", "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "quit\n", "a1a8"},
      {"mate, then end of input", "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "", "a1a8"},
      {"mated root, then stop", "position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "stop\n", "0000"},
  };
  for (const Case& c : cases) {
    UciSession uci;
    uci.engine.send(std::string(c.position) + "\n");
    const std::size_t from = uci.engine.output().size();
    uci.engine.send("go infinite\n");
    // The search is over once the table has been reported after the last
    // iteration (the closing report also ends with it).
    ASSERT_TRUE(uci.engine.wait_for("info hashfull 0\n", 10000, from)) << c.name;
    ASSERT_TRUE(uci.command("isready", "readyok\n")) << c.name;
    ASSERT_TRUE(uci.command("isready", "readyok\n")) << c.name;
    EXPECT_EQ(uci.since(from).find("bestmove"), std::string::npos) << c.name;
    uci.engine.send(c.last);
    if (std::string(c.last) == "stop\n") {
      ASSERT_TRUE(uci.wait_for_bestmoves(1, from)) << c.name;
      ASSERT_TRUE(uci.command("isready", "readyok\n")) << c.name;
    }
    EXPECT_EQ(uci.engine.finish(), 0) << c.name;
    EXPECT_EQ(bestmoves(uci.since(from)), std::vector<std::string>{c.bestmove}) << c.name;
  }
}

TEST(Uci, EndOfInputEndsSearchesWithoutADepthLimit) {
  // A search with a clock, a movetime or no depth limit stops at the end of
  // input and the engine ends; one with a depth limit and no clock runs to
  // its depth first.
  struct Case {
    const char* go;
    bool runs_to_depth;
  } cases[] = {
      {"go", false},
      {"go wtime 2147483647 btime 2147483647", false},
      {"go movetime 100000000", false},
      {"go nodes 2000000000", false},
      {"go depth 100", false},
      {"go infinite", false},
      {"go depth 3", true},
  };
  for (const Case& c : cases) {
    UciSession uci;
    uci.engine.send("position startpos moves e2e4\n" + std::string(c.go) + "\n");
    if (!c.runs_to_depth) {
      ASSERT_TRUE(uci.engine.wait_for("info hashfull", 10000)) << c.go;
    }
    EXPECT_EQ(uci.engine.finish(), 0) << c.go;  // a search that kept running would be killed: -1
    EXPECT_EQ(bestmoves(uci.engine.output()).size(), 1u) << c.go;
    if (c.runs_to_depth) {
      EXPECT_NE(uci.engine.output().find(" depth 3 pv "), std::string::npos) << c.go;
    }
  }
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

TEST(Uci, FirstIterationNeverRunsPastTheClock) {
  // Where no root move can be finished in time, the search used to hold a
  // deadline or a stop back for up to a second. Now a stop is taken at once,
  // and a deadline waits no longer than the clock allows (here 50 ms); then
  // a legal move is played. The bounds are loose, for loaded machines; the
  // engine's own clock is what is read.
  struct Case {
    std::string position;
    const char* go;
    bool stop;
  } cases[] = {
      {CROWDED, "go wtime 100 btime 100 winc 100 binc 100", false},
      {CROWDED, "go infinite", true},
      {SLOW_FIRST_PLY, "go wtime 100 btime 100 winc 100 binc 100", false},
      {SLOW_FIRST_PLY, "go infinite", true},
  };
  for (const Case& c : cases) {
    UciSession uci;
    uci.engine.send(c.position + "\n");
    const std::size_t from = uci.engine.output().size();
    uci.engine.send(std::string(c.go) + "\n" + (c.stop ? "stop\n" : ""));
    ASSERT_TRUE(uci.wait_for_bestmoves(1, from)) << c.go;
    const std::string out = uci.since(from);
    EXPECT_LT(last_info(out, "time"), 700) << c.position << ' ' << c.go << '\n' << out;
    EXPECT_EQ(bestmoves(out).size(), 1u);
    EXPECT_NE(bestmoves(out)[0], "0000");
    uci.engine.send("quit\n");
    EXPECT_EQ(uci.engine.finish(), 0);
  }
}

TEST(Uci, UnderPromotionIsWhatTheSearchSees) {
  // The knight on e8 gives check: the search must see it, not a queen. A
  // position reached by the promotion and the same position set directly
  // give the same evaluation and the same search, node for node.
  const std::string promoted = "position fen 8/4P1k1/8/8/8/7K/P7/r7 w - - 0 1 moves e7e8n\n";
  const std::string direct = "position fen 4N3/6k1/8/8/8/7K/P7/r7 b - - 0 1\n";
  const EngineRun a = run_uci(promoted + "eval\ngo depth 5\n");
  const EngineRun b = run_uci(direct + "eval\ngo depth 5\n");
  EXPECT_EQ(normalise_timing(after_greeting(a.output)), normalise_timing(after_greeting(b.output)));
  ASSERT_EQ(bestmoves(a.output).size(), 1u);
  EXPECT_EQ(bestmoves(a.output)[0].substr(0, 2), "g7");  // the king must leave the check
}

TEST(Uci, CastlingAsKingTakesRookLeavesWhiteToMove) {
  const EngineRun run =
      run_uci("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1 f8c5 d2d3 e8h8\ninfo\ngo depth 4\n");
  EXPECT_EQ(info_fen(run.output), "r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQ1RK1 w ");
  ASSERT_EQ(bestmoves(run.output).size(), 1u);
  // A White move: from a square White occupies.
  const std::string from = bestmoves(run.output)[0].substr(0, 2);
  EXPECT_TRUE(from[1] == '1' || from[1] == '2' || from == "c4" || from == "f3" || from == "d3" || from == "e4")
      << bestmoves(run.output)[0];
}

TEST(Uci, GamePositionsBeforeTheRootAreRepetitions) {
  // The same root, reached by moves or set directly: after 1.e4 Nf6 2.Nf3
  // Ng8 3.Ng1, 3...Nf6 repeats a position of the game and is a draw.
  const std::string by_moves = "position startpos moves e2e4 g8f6 g1f3 f6g8 f3g1\n";
  const std::string direct = "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n";
  // An irreversible move (here a pawn move) after the knights' walk forgets it.
  const std::string forgotten = "position startpos moves g1f3 g8f6 f3g1 f6g8 e2e4\n";
  const std::string go = "go depth 2 searchmoves g8f6\n";
  const EngineRun repeated = run_uci(by_moves + go);
  EXPECT_NE(repeated.output.find("info score cp 0 depth 2 pv g8f6 \n"), std::string::npos) << repeated.output;
  for (const std::string& position : {direct, forgotten}) {
    const EngineRun run = run_uci(position + go);
    EXPECT_EQ(run.output.find("info score cp 0 depth 2"), std::string::npos) << position;
    EXPECT_NE(run.output.find("depth 2 pv g8f6 "), std::string::npos) << position;
  }
}

TEST(Uci, AKingWalkThatCostsCastlingIsNoRepetitionOfThePositionsBeforeIt) {
  // 1.Nf3 Qd7 2.Ng1 Qd8 3.Kf1 Qd7 4.Ke1 Qd8: the pieces stand as at the
  // start, but White can no longer castle. 5.Nf3 would bring back the
  // placement after 1.Nf3, when White could castle: no repetition, so the
  // lost position is not scored as a draw.
  const std::string walk =
      "position fen r2qk3/8/8/8/8/8/8/4K1NR w K - 0 1 moves g1f3 d8d7 f3g1 d7d8 e1f1 d8d7 f1e1 d7d8\n";
  const EngineRun run = run_uci(walk + "go depth 3 searchmoves g1f3\n");
  EXPECT_EQ(run.output.find("info score cp 0 "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("info score cp -"), std::string::npos) << run.output;
  // Without the king walk the same move repeats a position of the game.
  const EngineRun repeated = run_uci(
      "position fen r2qk3/8/8/8/8/8/8/4K1NR w K - 0 1 moves g1f3 d8d7 f3g1 d7d8\ngo depth 3 searchmoves g1f3\n");
  EXPECT_NE(repeated.output.find("info score cp 0 depth 3 pv g1f3 "), std::string::npos) << repeated.output;
}

TEST(Uci, AQueensideCastleWithTheBSquareAttackedIsPlayed) {
  // The bishop on f5 attacks b1; castling long is legal all the same, and
  // the engine answers for Black.
  const EngineRun run =
      run_uci("position startpos moves d2d4 d7d5 c2c4 c8f5 b1c3 e7e6 d1b3 b8c6 c1g5 f8e7 e1c1\ninfo\ngo depth 3\n");
  EXPECT_EQ(run.output.find("illegal move"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("r2qk1nr/ppp1bppp/2n1p3/3p1bB1/2PP4/1QN5/PP2PPPP/2KR1BNR b kq"), std::string::npos)
      << run.output;
  const std::size_t best = run.output.find("bestmove ");
  ASSERT_NE(best, std::string::npos);
  // Black's move: a black piece leaves a square on Black's half or takes.
  EXPECT_NE(std::string("5678").find(run.output[best + 10]), std::string::npos) << run.output.substr(best);
}

TEST(Uci, NodeMateAndMoveLimits) {
  struct Case {
    const char* name;
    const char* position;
    const char* go;
    const char* must_hold;      // a text the output must contain
    const char* must_not_hold;  // and one it must not
  } cases[] = {
      {"nodes end the search", "position startpos", "go nodes 20000", "bestmove ", "depth 9"},
      // The limit is read at the polls, once per 1,024 counted nodes.
      {"one node still finishes a root move", "position startpos", "go nodes 1", " depth 1 pv ", "depth 5"},
      {"a mate in two is enough for mate 2", "position fen k7/8/2K5/8/8/8/8/1R6 w - - 0 1", "go mate 2",
       "info score mate 2 depth 3 pv ", "depth 4"},
      {"mate 1 looks two plies deep", "position fen k7/8/2K5/8/8/8/8/1R6 w - - 0 1", "go mate 1", " depth 2 pv ",
       "depth 3"},
      {"searchmoves", "position startpos", "go depth 3 searchmoves a2a3 h2h4 zz e2e5", "bestmove a2a3\n", " pv g1"},
      {"searchmoves without a legal move searches all", "position startpos", "go depth 3 searchmoves e2e5 zz",
       "bestmove g1f3\n", "bestmove 0000"},
      {"searchmoves then a depth", "position startpos", "go searchmoves h2h4 depth 2", "bestmove h2h4\n", "depth 3"},
  };
  for (const Case& c : cases) {
    UciSession uci;
    uci.engine.send(std::string(c.position) + "\n");
    const std::size_t from = uci.engine.output().size();
    uci.engine.send(std::string(c.go) + "\n");
    ASSERT_TRUE(uci.wait_for_bestmoves(1, from, 60000)) << c.name;
    const std::string out = uci.since(from);
    EXPECT_NE(out.find(c.must_hold), std::string::npos) << c.name << '\n' << out;
    EXPECT_EQ(out.find(c.must_not_hold), std::string::npos) << c.name << '\n' << out;
    uci.engine.send("quit\n");
    EXPECT_EQ(uci.engine.finish(), 0);
  }
  // The node limit is checked at every poll, once per 1,024 counted nodes;
  // the nodes the stopped search counts while it unwinds come on top.
  UciSession uci;
  uci.engine.send("position startpos\n");
  ASSERT_TRUE(uci.command("go nodes 20000", "bestmove "));
  ASSERT_TRUE(uci.wait_for_bestmoves(1, 0));
  const long nodes = last_info(uci.engine.output(), "nodes");
  EXPECT_GE(nodes, 20000);
  EXPECT_LT(nodes, 20000 + 1024 + 2000);
}

TEST(Uci, WhiteSpaceBetweenAndAroundWords) {
  for (const char* go : {" go depth 2", "go\tdepth 2", "go depth 2 \t", "\tgo  depth\t2"}) {
    const EngineRun run = run_uci("position startpos\n" + std::string(go) + "\n");
    EXPECT_EQ(bestmoves(run.output), std::vector<std::string>{"g1f3"}) << '"' << go << '"';
    EXPECT_NE(run.output.find(" depth 2 pv "), std::string::npos) << '"' << go << '"';
    EXPECT_EQ(run.output.find(" depth 3 pv "), std::string::npos) << '"' << go << '"';
  }
}

TEST(Uci, LongLinesAreReadInLinearTime) {
  // Half a million moves (the knights out and back) and a "go" followed by
  // a megabyte of words: each line used to take minutes.
  std::string moves = "position startpos moves";
  for (int i = 0; i < 50000; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
  std::string go = "go depth 3";
  for (int i = 0; i < 200000; ++i) go += " word";
  UciSession uci;
  uci.engine.send(moves + "\ninfo\n");
  ASSERT_TRUE(uci.engine.wait_for("end hash info", 60000));
  EXPECT_EQ(info_fen(uci.engine.output()), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq");
  const std::size_t from = uci.engine.output().size();
  uci.engine.send(go + "\n");
  ASSERT_TRUE(uci.wait_for_bestmoves(1, from, 60000));
  // The game has been here before: the knight's move out would repeat it.
  EXPECT_EQ(uci.since(from).find("bestmove g1f3"), std::string::npos);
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
  // The clock and "stop" must still bring a legal move where the first
  // iteration never ends.
  UciSession uci;
  uci.engine.send(CROWDED + "\n");
  ASSERT_TRUE(uci.command("go wtime 1000 btime 1000", "bestmove ", 10000));
  const std::size_t from = uci.engine.output().size();
  uci.engine.send(CROWDED + "\ngo depth 3\n");
  uci.engine.send("stop\n");
  ASSERT_TRUE(uci.engine.wait_for("bestmove ", 10000, from));
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.finish(), 0);
}

TEST(Uci, PonderingWaitsForPonderhitOrStop) {
  // The search after the expected reply thinks without a time limit until
  // "ponderhit" (then its clock runs) or "stop"; "bestmove" names the reply
  // it expects with the Ponder option on.
  struct Case {
    const char* name;
    const char* go;
    const char* end;  // what the interface sends after a while
  } cases[] = {
      {"ponderhit during the search", "go ponder wtime 2000 btime 2000", "ponderhit"},
      {"stop during the search", "go ponder wtime 2000 btime 2000", "stop"},
      {"ponderhit after the search ended by itself", "go ponder depth 3 wtime 2000 btime 2000", "ponderhit"},
      {"stop after the search ended by itself", "go ponder depth 3", "stop"},
  };
  for (const Case& c : cases) {
    UciSession uci;
    uci.engine.send("setoption name Ponder value true\nposition startpos moves e2e4 e7e5\n");
    const std::size_t from = uci.engine.output().size();
    uci.engine.send(std::string(c.go) + "\n");
    // Without pondering a 2-second clock would have answered long before
    // the second "readyok" (a budget of 50 ms).
    ASSERT_TRUE(uci.engine.wait_for("info hashfull", 10000, from)) << c.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(uci.command("isready", "readyok\n")) << c.name;
    EXPECT_EQ(uci.since(from).find("bestmove"), std::string::npos) << c.name;
    uci.engine.send(std::string(c.end) + "\n");
    ASSERT_TRUE(uci.wait_for_bestmoves(1, from)) << c.name;
    const std::vector<std::string> moves = bestmoves(uci.since(from));
    ASSERT_EQ(moves.size(), 1u) << c.name;
    EXPECT_NE(moves[0].find(" ponder "), std::string::npos) << c.name << ": " << moves[0];
    uci.engine.send("quit\n");
    EXPECT_EQ(uci.engine.finish(), 0) << c.name;
  }
}

TEST(Uci, AfterPonderhitTheClockCountsFromIt) {
  // A clock of 10 s gives a budget of 250 ms. The engine ponders for a
  // second, then the expected move comes: it thinks its budget from then on,
  // where a clock counted from the start of pondering would answer at once.
  UciSession uci;
  uci.engine.send("setoption name Ponder value true\nposition startpos moves e2e4 e7e5\n");
  const std::size_t from = uci.engine.output().size();
  uci.engine.send("go ponder wtime 10000 btime 10000\n");
  ASSERT_TRUE(uci.engine.wait_for("info hashfull", 10000, from));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const auto ponderhit = std::chrono::steady_clock::now();
  uci.engine.send("ponderhit\n");
  ASSERT_TRUE(uci.wait_for_bestmoves(1, from));
  const auto thought =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ponderhit);
  EXPECT_GE(thought.count(), 150);
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.finish(), 0);
}

TEST(Uci, APonderMissIsStoppedAndTheRealPositionSearched) {
  // The opponent played another move: the GUI stops the pondering search,
  // takes its answer as void, and sends the real position.
  UciSession uci;
  uci.engine.send("setoption name ponder value true\nposition startpos moves e2e4 e7e5\n");
  const std::size_t from = uci.engine.output().size();
  uci.engine.send("go ponder wtime 5000 btime 5000\n");
  ASSERT_TRUE(uci.engine.wait_for("info hashfull", 10000, from));
  uci.engine.send("stop\nposition startpos moves e2e4 c7c5\ngo depth 3\n");
  ASSERT_TRUE(uci.wait_for_bestmoves(2, from)) << uci.since(from);
  ASSERT_TRUE(uci.command("info", "end hash info"));
  // The second search ran for White after 1.e4 c5 and played its move.
  EXPECT_NE(info_fen(uci.engine.output()).find("/2p5/4P3/"), std::string::npos) << info_fen(uci.engine.output());
  EXPECT_NE(info_fen(uci.engine.output()).find(" b "), std::string::npos) << info_fen(uci.engine.output());
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.finish(), 0);
}

TEST(Uci, BestmoveNamesThePonderMoveOnlyWithTheOption) {
  for (const bool ponder : {false, true}) {
    UciSession uci;
    if (ponder) uci.engine.send("setoption name Ponder value true\n");
    uci.engine.send("position startpos\n");
    const std::size_t from = uci.engine.output().size();
    uci.engine.send("go depth 4\n");
    ASSERT_TRUE(uci.wait_for_bestmoves(1, from));
    const std::vector<std::string> moves = bestmoves(uci.since(from));
    ASSERT_EQ(moves.size(), 1u);
    // The reply is the second move of the last reported line.
    const std::string out = uci.since(from);
    const std::size_t pv = out.rfind(" pv ");
    const std::string line = out.substr(pv + 4, out.find('\n', pv) - pv - 4);
    const std::string first = line.substr(0, 4);
    const std::string second = line.substr(5, 4);
    EXPECT_EQ(moves[0], ponder ? first + " ponder " + second : first);
  }
}

TEST(Uci, MultiPvReportsEachLineWithItsNumber) {
  UciSession uci;
  uci.engine.send("setoption name MultiPV value 3\nposition fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\n");
  const std::size_t from = uci.engine.output().size();
  uci.engine.send("go depth 2\n");
  ASSERT_TRUE(uci.wait_for_bestmoves(1, from));
  const std::string out = uci.since(from);
  // Each line of each depth on one line, in the form interfaces read, with
  // its own figures; the mate ends no line early, "bestmove" is line 1's
  // move, and no empty line comes between them.
  const std::regex line(
      "info depth ([12]) seldepth [0-9]+ multipv ([123]) score (cp -?[0-9]+|mate -?[0-9]+) nodes [0-9]+ nps [0-9]+ "
      "hashfull [0-9]+ time [0-9]+ pv( [a-h][1-8][a-h][1-8]q?)+");
  std::vector<std::string> seen;
  std::istringstream lines(out);
  for (std::string text; std::getline(lines, text);) {
    EXPECT_FALSE(text.empty()) << out;
    std::smatch m;
    if (text.rfind("info depth", 0) == 0) {
      ASSERT_TRUE(std::regex_match(text, m, line)) << text;
      seen.push_back(m[1].str() + "/" + m[2].str());
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1/1", "1/2", "1/3", "2/1", "2/2", "2/3"})) << out;
  EXPECT_NE(out.find("multipv 1 score mate 1 nodes "), std::string::npos) << out;
  EXPECT_NE(out.find(" pv a1a8\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("info score"), std::string::npos) << out;
  EXPECT_EQ(bestmoves(out), std::vector<std::string>{"a1a8"});
}

TEST(Uci, SeveralThreadsAnswerALegalMoveWithinTheClock) {
  UciSession uci;
  uci.engine.send("setoption name Threads value 3\n");
  std::string game = "position startpos moves e2e4 e7e5 g1f3";
  for (int move = 0; move < 4; ++move) {
    uci.engine.send(game + "\n");
    const std::size_t from = uci.engine.output().size();
    const auto sent = std::chrono::steady_clock::now();
    uci.engine.send("go wtime 3000 btime 3000\n");
    ASSERT_TRUE(uci.wait_for_bestmoves(1, from));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_LT(took, 3000);
    game += " " + bestmoves(uci.since(from)).at(0);
  }
  // Every answer was legal: the game with them is taken as it stands.
  std::size_t from = uci.engine.output().size();
  ASSERT_TRUE(uci.command(game + "\nisready", "readyok"));
  EXPECT_EQ(uci.since(from).find("illegal"), std::string::npos) << game;
  from = uci.engine.output().size();
  uci.engine.send("go infinite\n");
  ASSERT_TRUE(uci.engine.wait_for("info hashfull", 10000, from));
  uci.engine.send("stop\nisready\n");
  ASSERT_TRUE(uci.engine.wait_for("readyok", 5000, from));
  EXPECT_EQ(bestmoves(uci.since(from)).size(), 1u);
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.finish(), 0);
}

TEST(ThreadedSessions, StopsAtRandomMomentsAndOptionChangesBetweenSearches) {
  // What a GUI does to an engine over an evening, on 2 to 4 threads: new
  // games, option changes, analyses stopped at any moment, timed moves and
  // pondering; every search answers exactly once and the engine stays
  // ready. The ThreadSanitizer build runs this too.
  std::mt19937 random(20261217);
  UciSession uci;
  const char* const positions[] = {
      "position startpos",
      "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5",
      "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
  };
  for (int round = 0; round < 12; ++round) {
    std::string setup = "setoption name Threads value " + std::to_string(2 + random() % 3) + "\n";
    if (random() % 3 == 0) setup += "ucinewgame\n";
    if (random() % 4 == 0) setup += "setoption name Hash value " + std::to_string(1 + random() % 16) + "\n";
    if (random() % 4 == 0) setup += "setoption name Clear Hash\n";
    setup += "setoption name MultiPV value " + std::to_string(1 + random() % 3) + "\n";
    setup += "setoption name Ponder value " + std::string(random() % 2 ? "true" : "false") + "\n";
    setup += std::string(positions[random() % 4]) + "\n";
    ASSERT_TRUE(uci.command(setup + "isready", "readyok"));
    const std::size_t from = uci.engine.output().size();
    const int kind = static_cast<int>(random() % 4);
    if (kind == 3) {
      // A shallow search, which a helper can finish before the deciding
      // thread has scored a root move.
      uci.engine.send("go depth " + std::to_string(1 + random() % 5) + "\n");
    } else {
      uci.engine.send(kind == 0 ? "go infinite\n" : kind == 1 ? "go ponder wtime 500 btime 500\n" : "go movetime 40\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
      if (kind == 1 && random() % 2) uci.engine.send("ponderhit\n");
      if (kind != 2 || random() % 2) uci.engine.send("stop\n");
    }
    ASSERT_TRUE(uci.wait_for_bestmoves(1, from)) << round;
    ASSERT_TRUE(uci.command("isready", "readyok")) << round;
    const std::vector<std::string> answers = bestmoves(uci.since(from));
    ASSERT_EQ(answers.size(), 1u) << round << '\n' << uci.since(from);
    // Every position of the session has legal moves.
    EXPECT_NE(answers[0].substr(0, 4), "0000") << round << '\n' << uci.since(from);
  }
  uci.engine.send("quit\n");
  EXPECT_EQ(uci.engine.finish(), 0);
}
