// End-to-end transcripts of the chess command line: the built engine is fed a
// whole input script at once and its entire standard output and exit status
// are compared exactly. The expected text is put together from the pieces
// the console prints: the banner, the board picture (redrawn before every
// prompt), the ">>" prompt (no line end) and each command's reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

const std::string DASHES = "---------------------------------\n";

// The three-character picture of the piece written as `letter` in FEN.
std::string piece_picture(char letter) {
  const bool white = letter >= 'A' && letter <= 'Z';
  const char lower = white ? static_cast<char>(letter - 'A' + 'a') : letter;
  std::string type;
  switch (lower) {
    case 'p': type = "P "; break;
    case 'n': type = "Kn"; break;
    case 'b': type = "B "; break;
    case 'r': type = "R "; break;
    case 'q': type = "Q "; break;
    case 'k': type = "K "; break;
    default: type = "??"; break;
  }
  return (white ? "W" : "B") + type;
}

// The board picture as print_board draws it: `status` holds the side line
// and any castling and en-passant lines; `placement` is the piece field of a
// FEN (rank 8 first, a-file at the left).
std::string board(const std::string& placement, const std::string& status) {
  std::string text;
  text.append("\n").append(status).append("\n").append(DASHES);
  std::size_t at = 0;
  for (int rank = 8; rank >= 1; --rank) {
    const std::size_t slash = placement.find('/', at);
    const std::string field = placement.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    text.push_back('|');
    for (const char c : field) {
      if (c >= '1' && c <= '8')
        for (int i = 0; i < c - '0'; ++i) text.append("   |");
      else
        text.append(piece_picture(c)).push_back('|');
    }
    text.append("\n").append(DASHES);
    at = slash + 1;
  }
  return text;
}

// What follows every command: the board, an empty line and the prompt.
std::string screen(const std::string& placement, const std::string& status) {
  return board(placement, status) + "\n>>";
}

const std::string WHITE_TO_MOVE = "It's whites turn\n";
const std::string BLACK_TO_MOVE = "It's blacks turn\n";
const std::string WHITE_RIGHTS = "White can castle kingside\nWhite can castle queenside\n";
const std::string BLACK_RIGHTS = "Black can castle kingside\nBlack can castle queenside\n";
const std::string ALL_RIGHTS = WHITE_RIGHTS + BLACK_RIGHTS;
std::string en_passant(const std::string& square) { return square + " is a double pawn move allowing enpassan\n"; }

const std::string INITIAL_PLACEMENT = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
const std::string INITIAL = screen(INITIAL_PLACEMENT, WHITE_TO_MOVE + ALL_RIGHTS);
// The position set by "fen": White to move, no castling right, no en passant.
const std::string TEST_POSITION = screen("r1bq1rk1/pp1n1ppp/4pn2/2pp4/1b1PP3/2NB4/PPP1NPPP/R1BQ1RK1", WHITE_TO_MOVE);
const std::string AFTER_E4 =
    screen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", BLACK_TO_MOVE + ALL_RIGHTS + en_passant("e4"));

const std::string START = "Halvore 1.3 engine\nchess command line\n" + INITIAL;

std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// The "info" block of the initial position in a fresh engine (no search has
// run, so the table, the best line, history and killers are empty).
std::string initial_info(const std::string& depth) {
  return "Info:\nmain depth : " + depth +
         "\n"
         "Available moves :\n"
         "g1h3 (0)   g1f3 (0)   b1c3 (0)   b1a3 (0)   \n"
         "h2h3 (0)   h2h4 (0)   g2g3 (0)   g2g4 (0)   \n"
         "f2f3 (0)   f2f4 (0)   e2e3 (0)   e2e4 (0)   \n"
         "d2d3 (0)   d2d4 (0)   c2c3 (0)   c2c4 (0)   \n"
         "b2b3 (0)   b2b4 (0)   a2a3 (0)   a2a4 (0)   \n"
         "FEN: \n"
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq\n"
         "\n"
         "best found line \n"
         "\n"
         "hash table info: \n"
         "4194304 entries, 0 filled,4194304 not filled(0%)\n"
         "depths statistics:\n"
         "INSIDE: 0\n"
         "BIGGER_EQ: 0\n"
         "LOWER_EQ: 0\n"
         "end hash info\n"
         "history heuristic:\n"
         "killer heuristic\n";
}

struct Transcript {
  const char* name;
  std::string input;
  std::string output;  // the whole standard output
  int status;
};

void check(const std::vector<Transcript>& cases) {
  for (const Transcript& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineRun run = run_engine(c.input);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.status, c.status);
  }
}

}  // namespace

TEST(Console, StartExitAndUnknownWords) {
  check({
      {"end of input at the first prompt ends with status 0", "", START, 0},
      {"exit ends at once; nothing after it is read", "exit\neval\n", START, 0},
      {"exit among other words on one line", "eval exit eval", START + "position evaluation :0\n" + INITIAL, 0},
      {"near-misses of exit and unknown words are ignored, board redrawn each time",
       "EXIT\nexit.\nExit\nquit\nhello world\n", START + repeated(INITIAL, 6), 0},
      {"eval of the initial position", "eval\nexit\n", START + "position evaluation :0\n" + INITIAL, 0},
      {"white space of every kind separates words", "\t eval\r\n\n  eval  ",
       START + repeated("position evaluation :0\n" + INITIAL, 2), 0},
  });
}

TEST(Console, DepthSeenThroughInfo) {
  const std::string after_depth = START + INITIAL;  // "depth N" answers with the board only
  check({
      {"info right after start-up", "info\n", START + initial_info("6") + INITIAL, 0},
      {"depth 8 on one line", "depth 8\ninfo\n", after_depth + initial_info("8") + INITIAL, 0},
      {"depth with its number on the next line", "depth\n8\ninfo\n", after_depth + initial_info("8") + INITIAL, 0},
      {"no number: the depth stays and the console goes on", "depth abc info\n",
       after_depth + initial_info("6") + INITIAL, 0},
      {"a minus sign is no unsigned number", "depth -3 info\n", after_depth + initial_info("6") + INITIAL, 0},
      {"the rest of the word after the number is ignored", "depth 12x info\n",
       after_depth + initial_info("12") + INITIAL, 0},
      {"a plus sign is allowed", "depth +7 info\n", after_depth + initial_info("7") + INITIAL, 0},
      {"the largest unsigned 32-bit number", "depth 4294967295 info\n",
       after_depth + initial_info("4294967295") + INITIAL, 0},
      {"one more is out of range and keeps the depth", "depth 4294967296 info\n",
       after_depth + initial_info("6") + INITIAL, 0},
      {"a bad word keeps the last depth set, not the start value", "depth 9 depth x info\n",
       after_depth + INITIAL + initial_info("9") + INITIAL, 0},
      {"the word after depth is consumed even when it is a command", "depth exit info\n",
       after_depth + initial_info("6") + INITIAL, 0},
      {"end of input where the number should be", "depth", after_depth, 0},
  });
}

TEST(Console, FenSetsTheBuiltInPosition) {
  check({
      {"fen from the initial position", "fen\nexit\n", START + TEST_POSITION, 0},
      {"fen replaces a played move, its en-passant pawn and the castling rights", "move e2e4\nfen\n",
       START + AFTER_E4 + TEST_POSITION, 0},
      {"fen twice gives the same position", "fen fen", START + TEST_POSITION + TEST_POSITION, 0},
  });
}

TEST(Console, MovesByTheirSquares) {
  const std::string after_e5 =
      screen("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR", WHITE_TO_MOVE + ALL_RIGHTS + en_passant("e5"));
  check({
      {"a double pawn step names the pawn that may be taken en passant", "move e2e4\nexit\n", START + AFTER_E4, 0},
      {"a trailing letter after the four squares is ignored", "move e2e4q\n", START + AFTER_E4, 0},
      {"moves of both sides, several on one line", "move e2e4 move e7e5", START + AFTER_E4 + after_e5, 0},
      {"a king move ends its side's castling lines; no en-passant line after a king move",
       "move e2e4 move e7e5 move e1e2",
       START + AFTER_E4 + after_e5 +
           screen("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPPKPPP/RNBQ1BNR", BLACK_TO_MOVE + BLACK_RIGHTS),
       0},
      {"a knight move has no en-passant line", "move g1f3",
       START + screen("rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R", BLACK_TO_MOVE + ALL_RIGHTS), 0},
      {"words that give no move of the side to move play nothing",
       "move e2 move e9e4 move i2i4 move e2e5 move e7e5 move a1a1\n", START + repeated(INITIAL, 6), 0},
      {"end of input where the move should be", "move", START + INITIAL, 0},
  });
  // The queen on h5 pins the f7 pawn: a move that leaves the own king to be
  // taken plays nothing, like any other word that names no legal move.
  const std::string after_qh5 = screen("rnbqkbnr/pppp1ppp/8/4p2Q/4P3/8/PPPP1PPP/RNB1KBNR", BLACK_TO_MOVE + ALL_RIGHTS);
  check({{"a move that exposes the own king plays nothing", "move e2e4 move e7e5 move d1h5 move f7f6",
          START + AFTER_E4 + after_e5 + after_qh5 + after_qh5, 0}});
}

TEST(Console, PromotionTakesTheLetterOrAQueen) {
  // White's f-pawn walks to e7 and promotes on e8, which Black's king has
  // left: every board on the way, then the piece on e8.
  struct Step {
    const char* move;
    const char* placement;
    std::string status;
  };
  const std::vector<Step> walk = {
      {"f2f4", "rnbqkbnr/pppppppp/8/8/5P2/8/PPPPP1PP/RNBQKBNR", BLACK_TO_MOVE + ALL_RIGHTS + en_passant("f4")},
      {"e7e5", "rnbqkbnr/pppp1ppp/8/4p3/5P2/8/PPPPP1PP/RNBQKBNR", WHITE_TO_MOVE + ALL_RIGHTS + en_passant("e5")},
      {"f4e5", "rnbqkbnr/pppp1ppp/8/4P3/8/8/PPPPP1PP/RNBQKBNR", BLACK_TO_MOVE + ALL_RIGHTS},
      {"e8e7", "rnbq1bnr/ppppkppp/8/4P3/8/8/PPPPP1PP/RNBQKBNR", WHITE_TO_MOVE + WHITE_RIGHTS},
      {"e5e6", "rnbq1bnr/ppppkppp/4P3/8/8/8/PPPPP1PP/RNBQKBNR", BLACK_TO_MOVE + WHITE_RIGHTS},
      {"e7f6", "rnbq1bnr/pppp1ppp/4Pk2/8/8/8/PPPPP1PP/RNBQKBNR", WHITE_TO_MOVE + WHITE_RIGHTS},
      {"e6e7", "rnbq1bnr/ppppPppp/5k2/8/8/8/PPPPP1PP/RNBQKBNR", BLACK_TO_MOVE + WHITE_RIGHTS},
      {"f6f5", "rnbq1bnr/ppppPppp/8/5k2/8/8/PPPPP1PP/RNBQKBNR", WHITE_TO_MOVE + WHITE_RIGHTS},
  };
  std::string input, output = START;
  for (const Step& step : walk) {
    input += std::string("move ") + step.move + "\n";
    output += screen(step.placement, step.status);
  }
  const std::string promoted = screen("rnbqQbnr/pppp1ppp/8/5k2/8/8/PPPPP1PP/RNBQKBNR", BLACK_TO_MOVE + WHITE_RIGHTS);
  const std::string knight = screen("rnbqNbnr/pppp1ppp/8/5k2/8/8/PPPPP1PP/RNBQKBNR", BLACK_TO_MOVE + WHITE_RIGHTS);
  check({
      {"e7e8q", input + "move e7e8q\n", output + promoted, 0},
      {"e7e8", input + "move e7e8\n", output + promoted, 0},
      {"e7e8n", input + "move e7e8n\n", output + knight, 0},
  });
}

TEST(Console, CommandsBehindAiRunAfterItsSearch) {
  // Whatever the search reads other than "stop" is kept: on the same line as
  // "ai" or on the lines after it, in order, "exit" included.
  for (const char* input : {"depth 2\nai\neval\nexit\n", "depth 2 ai eval exit", "depth 2 ai eval\nexit\neval\n",
                            "depth 2\nai   eval \n\texit"}) {
    const EngineRun run = run_engine(input);
    EXPECT_EQ(run.status, 0) << input;
    const std::size_t best = run.output.find("bestmove g1f3\n");
    const std::size_t eval = run.output.find("position evaluation :-52\n");
    EXPECT_NE(best, std::string::npos) << input;
    EXPECT_NE(eval, std::string::npos) << input << run.output;
    EXPECT_LT(best, eval) << input;
    // "exit" ended the console: one evaluation, and the board after it.
    EXPECT_EQ(run.output.find("position evaluation", eval + 1), std::string::npos) << input;
  }
}
