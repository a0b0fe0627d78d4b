// Unit tests of the self-play games of halvore-datagen: the four FEN fields
// of a kept position, the rules that end a game, the results of decided
// games, and the positions a game keeps.
#include "tuning/selfplay.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/engine.h"
#include "board/fen.h"
#include "board/fen_check.h"
#include "support/test_board.h"
#include "tuning/tuning.h"

namespace {

// An engine of the test's own with a small table for the games' many
// searches; its live set is the default one.
class SelfPlay : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each TEST_F, so a test starts with a fresh engine, while
  // the cases inside one test share it.
  TestEngine own{TOURNAMENT_HASH_EXPONENT};
  // Members are initialised in declaration order, so own has to stay above the reference bound to
  // its engine.
  Engine& engine = own.engine;
};

// The expected strings drop the two move counters ("- 12 40" becomes "-") and keep a dash for
// missing castling rights or en passant square.
TEST(FenFields, CastlingAndEnPassantAlwaysWritten) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    const char* fields;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
      {"4k3/8/8/8/8/8/8/4K3 b - - 12 40", "4k3/8/8/8/8/8/8/4K3 b - -"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w Kq -"},
      {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3",
       "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3"},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
       "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6"},
  };
  for (const Case& c : cases) {
    set_fen_silently(engine, c.fen);
    EXPECT_EQ(write_fen_fields(engine), c.fields) << c.fen;
    // An empty string means no complaint: the four fields must pass the FEN check even without the
    // counters.
    EXPECT_EQ(fen_error(write_fen_fields(engine)), "") << c.fen;
  }
  // A double step played on the board leaves its square behind.
  set_fen_silently(engine, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  ASSERT_TRUE(play_move_word(engine, "e2e4"));
  // No black pawn stands beside e4, yet e3 is expected: the field records the double step, not
  // whether a capture is possible.
  EXPECT_EQ(write_fen_fields(engine), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
}

// Each case replays its moves from the FEN and asks for the ending once, after the last move. The
// FEN's halfmove field carries the count in: 98 plus a1a2 makes 99 and play goes on, 99 plus a1a2
// makes 100 and ends the game. On that same ply mate takes precedence.
TEST_F(SelfPlay, GameEndingRules) {
  struct Case {
    const char* name;
    const char* fen;
    std::vector<const char*> moves;
    // Empty when the game must go on.
    std::optional<GameEnding> ending;
  } cases[] = {
      {"checkmated", "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", {}, GameEnding::checkmate},
      {"stalemated", "k7/8/1Q6/8/8/8/8/7K b - - 0 1", {}, GameEnding::stalemate},
      {"in check with a way out", "k7/8/1K6/8/8/8/8/Q7 b - - 0 1", {}, std::nullopt},
      {"second occurrence only",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       {"g1f3", "g8f6", "f3g1", "f6g8"},
       std::nullopt},
      {"third occurrence",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"},
       GameEnding::repetition},
      // The kings walk out and back: the start had castling rights, the
      // returns have none, so the start position is not repeated ...
      {"lost castling rights make another position",
       "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
       {"e1f1", "e8f8", "f1e1", "f8e8", "e1f1", "e8f8", "f1e1", "f8e8"},
       std::nullopt},
      // ... but the kings on f1 and f8 without rights come round a third time.
      {"repetition without castling rights",
       "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
       {"e1f1", "e8f8", "f1e1", "f8e8", "e1f1", "e8f8", "f1e1", "f8e8", "e1f1", "e8f8"},
       GameEnding::repetition},
      {"ninety-nine quiet plies", "4k3/8/8/8/8/8/8/R3K3 w - - 98 80", {"a1a2"}, std::nullopt},
      {"a hundred quiet plies", "4k3/8/8/8/8/8/8/R3K3 w - - 99 80", {"a1a2"}, GameEnding::fifty_moves},
      {"a capture starts the count again", "4k3/8/8/8/8/8/r7/R3K3 w - - 99 80", {"a1a2"}, std::nullopt},
      {"a mate on the hundredth ply", "k7/8/1K6/8/8/8/8/7Q w - - 99 80", {"h1h8"}, GameEnding::checkmate},
      {"bare kings", "8/8/4k3/8/8/2K5/8/8 w - - 0 1", {}, GameEnding::insufficient_material},
      {"a knight alone", "8/8/4k3/8/8/2KN4/8/8 b - - 0 1", {}, GameEnding::insufficient_material},
      {"a bishop alone", "8/8/3bk3/8/8/2K5/8/8 w - - 0 1", {}, GameEnding::insufficient_material},
      {"a rook is enough", "8/8/4k3/8/8/2KR4/8/8 w - - 0 1", {}, std::nullopt},
      {"a pawn is enough", "8/8/4k3/8/8/2K5/6P1/8 w - - 0 1", {}, std::nullopt},
      {"two minor pieces are left to play", "8/8/4k3/8/8/2KNN3/8/8 w - - 0 1", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    set_fen_silently(engine, c.fen);
    GameRecordKeeper record(engine);
    // Called with the case's position on the board and before any move, because the start counts
    // as an occurrence: the knights return to it after plies 4 and 8, which makes the third.
    record.start();
    for (const char* word : c.moves) {
      // Taken before the move, since playing it changes the board; the record is handed the key of
      // the position just left.
      const std::uint64_t key_before = compute_key(engine);
      ASSERT_TRUE(play_move_word(engine, word)) << c.name << ": " << word;
      record.played(key_before);
    }
    EXPECT_EQ(record.ending(), c.ending) << c.name;
  }
}

// The score names the winner by colour, not by side to move: White to move and mated gives
// black_wins.
TEST_F(SelfPlay, DecidedGamesScoreForTheWinner) {
  struct Case {
    const char* name;
    const char* fen;
    GameScore score;
    // Zero where the game is already over on the board, so no move may be played; otherwise an
    // upper bound, as the exact length depends on the search.
    int most_plies;
  } cases[] = {
      {"White is mated", "8/8/8/8/8/1k6/1q6/K7 w - - 0 1", GameScore::black_wins, 0},
      {"Black is mated", "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", GameScore::white_wins, 0},
      {"stalemate", "k7/8/1Q6/8/8/8/8/7K b - - 0 1", GameScore::draw, 0},
      // Three queens up: mated or adjudicated within a few moves.
      {"White far ahead", "4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1", GameScore::white_wins, 20},
      {"Black far ahead", "qqq1k3/8/8/8/8/8/8/4K3 b - - 0 1", GameScore::black_wins, 20},
  };
  SelfPlaySettings settings;
  settings.nodes = 2000;
  for (const Case& c : cases) {
    set_fen_silently(engine, c.fen);
    // Made anew for each case, so its draws don't depend on how many the earlier cases used.
    std::mt19937_64 random = game_generator(1, 0);
    const SelfPlayGame game = play_from_board(engine, settings, random);
    EXPECT_EQ(game.score, c.score) << c.name;
    EXPECT_LE(game.plies, c.most_plies) << c.name;
  }
}

TEST_F(SelfPlay, KeptPositionsAreFewQuietAndLabelled) {
  SelfPlaySettings settings;
  settings.nodes = 300;
  settings.seed = 11;
  EvalParams params;
  set_default_params(params);
  for (std::uint64_t g = 0; g < 3; ++g) {
    const SelfPlayGame game = play_selfplay_game(engine, settings, params, g);
    EXPECT_LE(game.positions.size(), POSITIONS_PER_GAME) << g;
    // Only a game well past the skipped opening plies has to keep something; a shorter one may
    // rightly end with no position.
    if (game.plies >= SKIPPED_PLIES + static_cast<int>(POSITIONS_PER_GAME) * 4) {
      EXPECT_FALSE(game.positions.empty()) << g;
    }
    for (const std::string& fen : game.positions) {
      // Stops the test before a malformed FEN reaches the board.
      ASSERT_EQ(fen_error(fen), "") << fen;
      // This overwrites the board the game was played on, so the replay below starts from a
      // different board than the first run did.
      set_fen_silently(engine, fen);
      EXPECT_TRUE(is_quiet_position(engine)) << fen;
    }
    const std::string lines = game_lines(game);
    std::size_t count = 0;
    // Counts line ends, so the last line needs its newline too, and a game without positions must
    // give no line.
    for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 1)) ++count;
    EXPECT_EQ(count, game.positions.size());
    if (!game.positions.empty()) {
      // A line is the position's four fields, then the game's result as a quoted c9 operation
      // closed by a semicolon.
      EXPECT_EQ(lines.substr(0, lines.find('\n')), game.positions[0] + " c9 \"" + score_text(game.score) + "\";");
    }
    // The same game number and seed give the same game again.
    const SelfPlayGame again = play_selfplay_game(engine, settings, params, g);
    // Equality here means that nothing left in the shared engine by the first run or the checks
    // above influences a game.
    EXPECT_EQ(again.positions, game.positions) << g;
    EXPECT_EQ(again.plies, game.plies) << g;
  }
}

// In the second position no king is in check, so only the pawn's capture of the undefended queen
// can make it unquiet.
TEST_F(SelfPlay, QuietMeansNoCheckAndNoWinningCapture) {
  struct Case {
    const char* fen;
    bool quiet;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
      {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", false},  // the queen hangs to the pawn
      {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", false},    // in check
  };
  for (const Case& c : cases) {
    set_fen_silently(engine, c.fen);
    EXPECT_EQ(is_quiet_position(engine), c.quiet) << c.fen;
  }
}

}  // namespace
