// Games as an interface sends them: "position ... moves ..." lines whose
// moves another move-rule implementation (chess.js) judged legal, from
// tests/data/gui-games.txt (written by tools/gui-games/make-gui-games.js),
// and queenside castles next to an attacked b-square or refused for a real
// reason. Every move of such a line must be played, and the board reached
// must be chess.js's final position.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/uci.h"
#include "support/test_board.h"

namespace {

// The UCI lines work on the process's engine, main_engine, so the helpers
// below read its board rather than one of a test's own.
const std::string ILLEGAL_MOVE = "info string illegal move ";

// The first `count` space-separated fields of a FEN text.
std::string first_fields(const std::string& fen, int count) {
  std::istringstream in(fen);
  std::string field, fields;
  for (int i = 0; i < count && in >> field; ++i) fields += (i ? " " : "") + field;
  return fields;
}

// The en-passant field as chess.js writes it: the square behind the pawn that
// just made a double step, named only when the side to move has a legal
// capture there (its pawn beside that pawn, and its king safe afterwards).
// The engine keeps that pawn after every double step, so the capture is
// asked of its own move rules.
std::string en_passant_field() {
  const Board& b = main_engine.board;
  const Square* pawn = b.en_passant_pawn;
  if (!pawn || (b.side_to_move != WHITE && b.side_to_move != BLACK)) return "-";
  const int target_rank = pawn->rank + (b.side_to_move == WHITE ? 1 : -1);
  const std::string target{file_letter(pawn->file), rank_digit(target_rank)};
  for (int file : {pawn->file - 1, pawn->file + 1}) {
    if (file < 0 || file > 7) continue;
    const std::string word = std::string{file_letter(file), rank_digit(pawn->rank)} + target;
    const Move* m = legal_move_of_word(main_engine, word);
    if (m && m->en_passant_victim) return target;
  }
  return "-";
}

// The board's first four FEN fields in chess.js's form: write_fen gives the
// placement, the side and the castling letters (nothing when there are none,
// where chess.js writes "-"); the en-passant field comes from above.
std::string board_fields() {
  std::string fen = write_fen(main_engine);
  if (fen.back() == ' ') fen += '-';
  return fen + ' ' + en_passant_field();
}

// Runs a UCI line in the process and returns what it wrote.
std::string uci_output(const std::string& line) {
  return output_of([&line] { uci_command(line, false); });
}

// The move word of the engine's illegal-move line, or an empty text.
std::string refused_move(const std::string& output) {
  const std::size_t at = output.find(ILLEGAL_MOVE);
  if (at == std::string::npos) return "";
  const std::size_t start = at + ILLEGAL_MOVE.size();
  return output.substr(start, output.find(',', start) - start);
}

struct Game {
  int line;  // in the file, from 1
  std::string moves;
  std::string fen;  // chess.js's final position
};

std::vector<Game> read_games(std::ifstream& file) {
  std::vector<Game> games;
  std::string text;
  for (int line = 1; std::getline(file, text); ++line) {
    if (text.empty() || text[0] == '#') continue;
    const std::size_t bar = text.find(" | ");
    if (bar == std::string::npos) {
      ADD_FAILURE() << "line " << line << " has no \" | \"";
      continue;
    }
    games.push_back(Game{line, text.substr(0, bar), text.substr(bar + 3)});
  }
  return games;
}

// The ply (from 1) at which the engine refuses `word` in a game: the first
// place where the word stands and is not legal after the moves before it.
int refused_ply(const std::string& moves, const std::string& word) {
  std::istringstream in(moves);
  std::string before, w;
  for (int ply = 1; in >> w; ++ply) {
    if (w == word) {
      uci_output("position startpos moves" + before);
      if (!legal_move_of_word(main_engine, word)) return ply;
    }
    before += ' ' + w;
  }
  return 0;
}

TEST(GuiGames, EveryMoveIsPlayedAndTheFinalBoardIsChessJsPosition) {
  std::ifstream file(HALVORE_TEST_DATA "/gui-games.txt");
  ASSERT_TRUE(file) << "missing " HALVORE_TEST_DATA "/gui-games.txt";
  const std::vector<Game> games = read_games(file);
  ASSERT_FALSE(games.empty());

  // One message for the whole file: a fault in the move rules would
  // otherwise repeat in hundreds of games.
  constexpr int LISTED = 8;
  int failed = 0;
  std::string listing;
  for (std::size_t i = 0; i < games.size(); ++i) {
    const Game& g = games[i];
    const std::string output = uci_output("position startpos moves " + g.moves);
    std::string fault;
    const std::string refused = refused_move(output);
    if (!refused.empty()) {
      fault = "ply " + std::to_string(refused_ply(g.moves, refused)) + ": illegal move " + refused;
    } else if (!output.empty()) {
      fault = "unexpected output: " + output;
    } else {
      const std::string expected = first_fields(g.fen, 4), got = board_fields();
      if (got != expected) fault = "board " + got + ", chess.js " + expected;
    }
    if (fault.empty()) continue;
    if (++failed <= LISTED)
      listing += "\n  game " + std::to_string(i + 1) + " (line " + std::to_string(g.line) + "): " + fault;
  }
  if (failed > LISTED) listing += "\n  ...";
  EXPECT_EQ(failed, 0) << failed << " of " << games.size() << " games failed:" << listing;
}

// Queenside castles from the position a FEN gives. Chess forbids a castle
// out of check, through or onto an attacked square, or across an occupied
// one; an attack on b1/b8 alone, a square the king never crosses, does not
// stop it. Each row's verdict and resulting position are chess.js's.
TEST(GuiGames, QueensideCastleIsJudgedBySquaresTheKingUses) {
  struct Case {
    const char* name;
    const char* fen;
    const char* move;
    const char* after;  // the first four FEN fields afterwards; none: refused
  };
  const Case cases[] = {
      {"white, nothing attacked", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", "r3k2r/8/8/8/8/8/8/2KR3R b kq -"},
      {"white, b1 attacked by a bishop", "r3k2r/8/8/8/8/3b4/8/R3K2R w KQkq - 0 1", "e1c1",
       "r3k2r/8/8/8/8/3b4/8/2KR3R b kq -"},
      {"white, b1 attacked by a rook", "1r2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", "e1c1",
       "1r2k2r/8/8/8/8/8/8/2KR3R b k -"},
      {"white, b1 attacked by a knight", "r3k2r/8/8/8/8/n7/8/R3K2R w KQkq - 0 1", "e1c1",
       "r3k2r/8/8/8/8/n7/8/2KR3R b kq -"},
      {"black, nothing attacked", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ -"},
      {"black, b8 attacked by a bishop", "r3k2r/8/3B4/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8",
       "2kr3r/8/3B4/8/8/8/8/R3K2R w KQ -"},
      {"black, b8 attacked by a queen", "r3k2r/8/8/8/8/8/1Q6/R3K2R b KQkq - 0 1", "e8c8",
       "2kr3r/8/8/8/8/8/1Q6/R3K2R w KQ -"},
      {"black, b8 attacked by a pawn", "r3k2r/P7/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8",
       "2kr3r/P7/8/8/8/8/8/R3K2R w KQ -"},
      {"white, c1 attacked", "r3k2r/8/8/8/8/4b3/8/R3K2R w KQkq - 0 1", "e1c1", nullptr},
      {"white, d1 attacked", "3rk2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", "e1c1", nullptr},
      {"white, in check", "r3k2r/8/8/8/1b6/8/8/R3K2R w KQkq - 0 1", "e1c1", nullptr},
      {"white, b1 holds its own knight", "r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "e1c1", nullptr},
      {"white, b1 holds a black knight", "r3k2r/8/8/8/8/8/8/Rn2K2R w KQkq - 0 1", "e1c1", nullptr},
      {"white, no queenside right", "r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "e1c1", nullptr},
      {"black, c8 attacked", "r3k2r/8/4B3/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", nullptr},
      {"black, d8 attacked", "r3k2r/8/8/8/8/8/8/3RK2R b Kkq - 0 1", "e8c8", nullptr},
      {"black, in check", "r3k2r/8/8/1B6/8/8/8/R3K2R b KQkq - 0 1", "e8c8", nullptr},
      {"black, b8 holds its own knight", "rn2k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", nullptr},
      {"black, b8 holds a white knight", "rN2k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = uci_output(std::string("position fen ") + c.fen + " moves " + c.move);
    if (c.after) {
      EXPECT_EQ(output, "");
      EXPECT_EQ(board_fields(), c.after);
    } else {
      EXPECT_EQ(output, ILLEGAL_MOVE + c.move + ", the position before it is kept\n");
      EXPECT_EQ(board_fields(), first_fields(c.fen, 4));
    }
  }
}

}  // namespace
