// FEN soundness check: sound texts pass, and each kind of fault is named.
#include "board/fen_check.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/bench_positions.h"

namespace {

// An empty result from fen_error means no fault was found, so this table guards against a check
// that grows too strict, while NamesTheFirstFault guards against one that grows too lax.
TEST(FenError, SoundTextsPass) {
  // Soundness here is less than legality. The field a3 passes although a4 holds Black's king and
  // no white pawn, so only the form of the square and its rank for the side to move count. Eight
  // queens beside a king pass as well, and 44 is a full rank because adjacent digits add up. The
  // 30-digit move number is longer than a 64-bit integer can hold, so a check that converts it
  // must not fail on overflow.
  const char* const sound[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",     // no clock and move number
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 12",  // a clock without a move number
      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
      "8/8/2p5/2PpP3/4K3/8/8/k7 w - d6 0 1",
      "8/8/8/8/k2Pp2Q/8/8/3K4 b - a3 0 1",
      "r3k2r/8/8/8/8/8/8/R3K2R w qkQK - 0 1",  // any order of the letters
      "rk2r3/8/8/8/8/8/8/RK2R3 w EAea - 0 1",  // the rooks' files
      "rk2r3/8/8/8/8/8/8/RK2R3 w KAqe - 0 1",  // both kinds mixed
      "r3k2r/8/8/8/8/8/8/R3K2R b k - 99 0",    // move number 0
      "4k3/8/8/8/8/8/8/4K3 w - - 0 123456789012345678901234567890",
      "4k3/8/8/8/8/8/8/4K3  w   -  -  0  1",  // runs of spaces between fields
      "4k3/8/8/8/8/8/8/4K3 w - - 0 1  ",      // and after the last
      "4k3/8/44/2q2q2/8/8/QQQQQQQQ/4K3 w - -",
      "K1k5/8/8/8/8/8/8/8 b - -",
  };
  for (const char* fen : sound) EXPECT_EQ(fen_error(fen), "") << fen;
  // The bench positions must meet the same rules, so an entry in BENCH_FENS that fen_error refuses
  // fails here with its text.
  for (const char* fen : BENCH_FENS) EXPECT_EQ(fen_error(fen), "") << fen;
}

struct FaultCase {
  const char* fen;
  // Compared as the whole message, not as a part of it, so rewording a message in fen_error means
  // changing it here too.
  const char* reason;
};

// Apart from the last case, the rows follow the order of the fields. That last one has faults from
// the side to move onwards and must still report the side, so moving a check ahead of another can
// change the answer.
TEST(FenError, NamesTheFirstFault) {
  // Several rows keep the other rules satisfied so that one check alone can catch them: 08 and 3x4
  // both add up to 8 squares, which leaves only the bad character to refuse, and KQA repeats no
  // letter, which leaves the limit of two rights a colour. A text that ends early is a fault up to
  // the en-passant field, while the clock and the move number may be absent.
  const FaultCase cases[] = {
      {"", "bad piece placement"},
      {" 4k3/8/8/8/8/8/8/4K3 w - - 0 1", "bad piece placement"},   // a leading space: an empty placement
      {"4k3/8/8/8/8/8/4K3 w - - 0 1", "bad piece placement"},      // 7 ranks
      {"4k3/8/8/8/8/8/8/8/4K3 w - - 0 1", "bad piece placement"},  // 9 ranks
      {"4k3/8/8/8/8/8/8/4K3/ w - - 0 1", "bad piece placement"},
      {"4k4/8/8/8/8/8/8/4K3 w - - 0 1", "bad piece placement"},  // 9 squares
      {"4k2/8/8/8/8/8/8/4K3 w - - 0 1", "bad piece placement"},  // 7 squares
      {"4k3/8/8/8//8/8/4K3 w - - 0 1", "bad piece placement"},   // an empty rank
      {"4k3/8/8/8/9/8/8/4K3 w - - 0 1", "bad piece placement"},
      {"4k3/8/8/8/08/8/8/4K3 w - - 0 1", "bad piece placement"},  // the digit 0
      {"4k3/8/8/8/3x4/8/8/4K3 w - - 0 1", "bad piece placement"},
      {"4k3/8/8/8/8/8/8/4K3\tw - - 0 1", "bad piece placement"},  // tabs do not separate fields
      {"4k3/8/8/8/8/8/8/8 w - - 0 1", "White must have exactly one king"},
      {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "White must have exactly one king"},
      {"8/8/8/8/8/8/8/4K3 w - - 0 1", "Black must have exactly one king"},
      {"4k3/8/8/8/8/8/8/3kK3 w - - 0 1", "Black must have exactly one king"},
      {"3Pk3/8/8/8/8/8/8/4K3 w - - 0 1", "pawn on the first or the last rank"},
      {"3pk3/8/8/8/8/8/8/4K3 w - - 0 1", "pawn on the first or the last rank"},
      {"4k3/8/8/8/8/8/8/4Kp2 w - - 0 1", "pawn on the first or the last rank"},
      {"4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "pawn on the first or the last rank"},
      {"4k3/8/8/8/8/8/8/4K3", "missing side to move"},
      {"4k3/8/8/8/8/8/8/4K3 W - - 0 1", "bad side to move"},
      {"4k3/8/8/8/8/8/8/4K3 white - - 0 1", "bad side to move"},
      {"4k3/8/8/8/8/8/8/4K3 - - - 0 1", "bad side to move"},
      {"4k3/8/8/8/8/8/8/4K3 w", "missing castling rights"},
      {"4k3/8/8/8/8/8/8/4K3 w KK - 0 1", "bad castling rights"},
      {"4k3/8/8/8/8/8/8/4K3 w KQkqK - 0 1", "bad castling rights"},
      {"4k3/8/8/8/8/8/8/4K3 w KQ- - 0 1", "bad castling rights"},
      {"4k3/8/8/8/8/8/8/4K3 w -- - 0 1", "bad castling rights"},
      {"4k3/8/8/8/8/8/8/4K3 w X - 0 1", "bad castling rights"},
      {"4k3/8/8/8/8/8/8/4K3 w KQA - 0 1", "bad castling rights"},  // three rights for White
      {"4k3/8/8/8/8/8/8/4K3 w hak - 0 1", "bad castling rights"},  // three for Black
      {"4k3/8/8/8/8/8/8/4K3 w HH - 0 1", "bad castling rights"},
      {"4k3/8/8/8/8/8/8/4K3 w I - 0 1", "bad castling rights"},
      {"4k3/8/8/8/8/8/8/4K3 w -", "missing en-passant square"},
      {"4k3/8/8/8/8/8/8/4K3 w - e3 0 1", "bad en-passant square"},  // Black's pawn passes the sixth rank
      {"4k3/8/8/8/8/8/8/4K3 b - e6 0 1", "bad en-passant square"},
      {"4k3/8/8/8/8/8/8/4K3 w - e5 0 1", "bad en-passant square"},
      {"4k3/8/8/8/8/8/8/4K3 w - i6 0 1", "bad en-passant square"},
      {"4k3/8/8/8/8/8/8/4K3 w - E6 0 1", "bad en-passant square"},
      {"4k3/8/8/8/8/8/8/4K3 w - e 0 1", "bad en-passant square"},
      {"4k3/8/8/8/8/8/8/4K3 w - e66 0 1", "bad en-passant square"},
      {"4k3/8/8/8/8/8/8/4K3 w - -1 0 1", "bad en-passant square"},
      {"4k3/8/8/8/8/8/8/4K3 w - - -1 1", "bad half-move clock"},
      {"4k3/8/8/8/8/8/8/4K3 w - - x 1", "bad half-move clock"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 1.5 1", "bad half-move clock"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 +1", "bad move number"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1a", "bad move number"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves", "text after the move number"},
      // the first fault counts
      {"4k3/8/8/8/8/8/8/4K3 x KK e9 a b", "bad side to move"},
  };
  // The quotes in the failure message make an empty text or a leading space visible.
  for (const FaultCase& c : cases) EXPECT_EQ(fen_error(c.fen), c.reason) << '"' << c.fen << '"';
}

}  // namespace
