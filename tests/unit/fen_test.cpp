// FEN reader: placement quirks, side, castling letters, the en-passant field
// and the reader's two messages.
#include <gtest/gtest.h>

#include "support/test_board.h"

namespace {

const std::string CASTLING_ERROR = "error: enabling castling rights on this position !\n";
const std::string EN_PASSANT_ERROR = "error: pawn double moved on previous move was illegal\n";

std::string read_fen_output(Engine& engine, const std::string& fen) {
  return output_of([&] { read_fen(engine, fen); });
}

// The castling field of write_fen: what follows the side letter and its space.
std::string castling_field(Engine& engine) {
  const std::string fen = write_fen(engine);
  return fen.substr(fen.find(' ', fen.find(' ') + 1) + 1);
}

// code of the piece on each square (0 when empty), and its moved flag
std::vector<std::pair<PieceCode, bool>> board_contents(Engine& engine) {
  std::vector<std::pair<PieceCode, bool>> contents;
  for (const Cell& cell : engine.board.cells)
    contents.emplace_back(cell.piece ? cell.piece->code : 0, cell.piece ? cell.piece->moved : false);
  return contents;
}

TEST(ReadFen, InitialTextGivesTheInitialBoard) {
  TestEngine test_engine;  // `own` names White's squares below
  Engine& engine = test_engine.engine;
  setup_initial_position(engine);
  const auto expected = board_contents(engine);
  const Bitboard own = engine.board.occupancy[0], opp = engine.board.occupancy[1];
  EXPECT_EQ(read_fen_output(engine, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), "");
  EXPECT_EQ(board_contents(engine), expected);
  EXPECT_EQ(engine.board.occupancy[0], own);
  EXPECT_EQ(engine.board.occupancy[1], opp);
  EXPECT_EQ(engine.board.side_to_move, WHITE);
  EXPECT_EQ(engine.board.en_passant_pawn, nullptr);
  EXPECT_EQ(write_fen(engine), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq");
  EXPECT_EQ(square_name(engine.board.kings[0]->square), "e1");
  EXPECT_EQ(square_name(engine.board.kings[1]->square), "e8");
}

TEST(ReadFen, PieceListRunsFromA8ToH1) {
  TestEngine own;
  Engine& engine = own.engine;
  set_fen_silently(engine, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  std::vector<std::string> order;
  for (const auto& piece : engine.board.pieces) order.push_back(square_name(piece->square));
  EXPECT_EQ(order, (std::vector<std::string>{"a8", "e8", "h8", "a1", "e1", "h1"}));
}

struct PlacementCase {
  const char* fen;
  const char* written;  // write_fen afterwards
  std::size_t pieces;
};

TEST(ReadFen, PlacementFollowsDigitsAndLettersOnly) {
  TestEngine own;
  Engine& engine = own.engine;
  const PlacementCase cases[] = {
      // no rank separators: reads like the usual text
      {"rnbqkbnrpppppppp8888PPPPPPPPRNBQKBNR w KQkq - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", 32},
      // a second white king is refused, and the squares after it keep their places
      {"KK6/7R/8/8/8/8/8/7k w -", "K7/7R/8/8/8/8/8/7k w ", 3},
      // a piece after h1 is dropped
      {"4k3/8/8/8/8/8/8/4K3/Q w -", "4k3/8/8/8/8/8/8/4K3 w ", 2},
      // unknown characters are skipped without using a square
      {"4k3/8/8/8/8/8/8/4KxX2R w -", "4k3/8/8/8/8/8/8/4K2R w ", 3},
      // a backslash moves the counter on by 8 minus the file index (a8: file 7, so one square)
      {"\\k w -", "1k6/8/8/8/8/8/8/8 w ", 1},
      // digits far past h1 change nothing and cannot place anything
      {"88888888888888Q w -", "8/8/8/8/8/8/8/8 w ", 0},
      {"", "8/8/8/8/8/8/8/8 b ", 0},
  };
  for (const PlacementCase& c : cases) {
    EXPECT_EQ(read_fen_output(engine, c.fen), "") << c.fen;
    EXPECT_EQ(write_fen(engine), c.written) << c.fen;
    EXPECT_EQ(engine.board.pieces.size(), c.pieces) << c.fen;
  }
}

TEST(ReadFen, SecondKingLeavesTheFirstInItsSlot) {
  TestEngine own;
  Engine& engine = own.engine;
  set_fen_silently(engine, "KK6/7R/8/8/8/8/8/7k w -");
  ASSERT_NE(engine.board.kings[0], nullptr);
  EXPECT_EQ(square_name(engine.board.kings[0]->square), "a8");
  EXPECT_EQ(engine.board.cells[sq("b8")].piece, nullptr);
  EXPECT_EQ(engine.board.cells[sq("h7")].piece->code, WHITE + ROOK);
}

TEST(ReadFen, SideFieldMustBeExactlyWOrB) {
  TestEngine own;
  Engine& engine = own.engine;
  set_fen_silently(engine, "4k3/8/8/8/8/8/8/4K3 b -");
  EXPECT_EQ(engine.board.side_to_move, BLACK);
  EXPECT_EQ(engine.board.occupancy[0], squares_mask({"e8"}));  // the side to move's pieces
  EXPECT_EQ(engine.board.occupancy[1], squares_mask({"e1"}));

  for (const char* fen : {"4k3/8/8/8/8/8/8/4K3 W -", "4k3/8/8/8/8/8/8/4K3 white -", "4k3/8/8/8/8/8/8/4K3"}) {
    set_fen_silently(engine, fen);
    EXPECT_EQ(engine.board.side_to_move, 0) << fen;
    EXPECT_EQ(engine.board.occupancy[0], squares_mask({"e1"})) << fen;  // not exchanged
    EXPECT_EQ(write_fen(engine), "4k3/8/8/8/8/8/8/4K3 b ") << fen;
  }
}

TEST(ReadFen, UndeclaredSideIsPrintedWithoutLineEnd) {
  TestEngine own;
  Engine& engine = own.engine;
  set_fen_silently(engine, "r3k2r/8/8/8/8/8/8/R3K2R W KQkq");
  const std::string text = output_of([&] { print_board(engine); });
  EXPECT_EQ(text.substr(0, 60), "\nTurn undeclaredWhite can castle kingside\nWhite can castle q");
}

TEST(ReadFen, EmptyBoardWithBlackToMove) {
  TestEngine own;
  Engine& engine = own.engine;
  EXPECT_EQ(read_fen_output(engine, "8/8/8/8/8/8/8/8 b "), "");
  EXPECT_EQ(engine.board.side_to_move, BLACK);
  EXPECT_TRUE(engine.board.pieces.empty());
  EXPECT_EQ(write_fen(engine), "8/8/8/8/8/8/8/8 b ");
}

struct CastlingCase {
  const char* fen;
  int errors;          // number of castling messages
  const char* rights;  // write_fen's castling field
};

TEST(ReadFen, CastlingLettersNeedBothCellsOccupied) {
  TestEngine own;
  Engine& engine = own.engine;
  const CastlingCase cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq", 0, "KQkq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w -", 0, ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R w", 0, ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R w qxK-", 0, "Kq"},  // letters anywhere in the field, others ignored
      {"4k3/8/8/8/8/8/8/4K3 w K", 1, ""},
      {"4k3/8/8/8/8/8/8/4K3 w KK", 1, ""},        // one message per letter, not per occurrence
      {"r3k3/8/8/8/8/8/8/4K2R w KQkq", 2, "Kq"},  // k and Q fail, K and q still granted
      {"4k3/8/8/8/8/8/8/8 w KQkq", 4, ""},
      {"4k2r/8/8/8/8/8/8/4K2R w KQkq", 2, "Kk"},
  };
  for (const CastlingCase& c : cases) {
    std::string expected;
    for (int i = 0; i < c.errors; ++i) expected += CASTLING_ERROR;
    EXPECT_EQ(read_fen_output(engine, c.fen), expected) << c.fen;
    EXPECT_EQ(castling_field(engine), c.rights) << c.fen;
  }
}

struct EnPassantCase {
  const char* fen;
  bool error;        // the message is printed
  const char* pawn;  // the board's en-passant pawn afterwards ("-" for none)
};

TEST(ReadFen, EnPassantFieldNamesThePawnThatJustAdvanced) {
  TestEngine own;
  Engine& engine = own.engine;
  const EnPassantCase cases[] = {
      // the field's rank is not read: the pawn's rank follows from the side to move
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", false, "e4"},
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq e3 0 2", false, "e4"},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", false, "d5"},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d3 0 3", false, "d5"},
      {"4k3/8/8/p7/8/8/8/4K3 w - a6", false, "a5"},
      {"4k3/8/8/8/7P/8/8/4K3 b - h3", false, "h4"},
      // no pawn of the right colour where the field points
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq e3 0 1", true, "-"},
      {"4k3/8/8/8/4P3/8/8/4K3 w - e3", true, "-"},    // White to move looks at e5
      {"4k3/8/8/4P3/8/8/8/4K3 w - e6", true, "-"},    // a pawn of the side to move
      {"4k3/8/8/4n3/8/8/8/4K3 w - e6", true, "-"},    // not a pawn
      {"4k3/3p4/8/3p4/8/8/8/4K3 w - d6", true, "-"},  // its start square is occupied
      {"4k3/8/3n4/3p4/8/8/8/4K3 w - d6", true, "-"},  // the square it passed is occupied
      // an undeclared side looks on the fourth rank, like Black to move, for a pawn of another colour
      {"4k3/8/8/8/4P3/8/8/4K3 x - e3", false, "e4"},
      // nothing to read: no message
      {"4k3/8/8/8/4P3/8/8/4K3 b - -", false, "-"},
      {"4k3/8/8/8/4P3/8/8/4K3 b -", false, "-"},
      {"4k3/8/8/8/4P3/8/8/4K3 b - z6", false, "-"},
      {"4k3/8/8/8/4P3/8/8/4K3 b - E3", false, "-"},
  };
  for (const EnPassantCase& c : cases) {
    EXPECT_EQ(read_fen_output(engine, c.fen), c.error ? EN_PASSANT_ERROR : "") << c.fen;
    EXPECT_EQ(square_name(engine.board.en_passant_pawn), c.pawn) << c.fen;
  }
}

TEST(ReadFen, EnPassantWithBlackToMoveSwapsOccupancy) {
  TestEngine own;
  Engine& engine = own.engine;
  set_fen_silently(engine, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(engine.board.side_to_move, BLACK);
  EXPECT_EQ(engine.board.occupancy[0], Bitboard{0xFFFF} << 48);
  EXPECT_EQ(engine.board.occupancy[1], (Bitboard{0xFFFF} & ~squares_mask({"e2"})) | squares_mask({"e4"}));
  EXPECT_EQ(engine.board.en_passant_pawn->index, sq("e4"));
  // the picture names the pawn, the FEN text has no en-passant field
  EXPECT_NE(output_of([&] { print_board(engine); }).find("\ne4 is a double pawn move allowing enpassan\n"),
            std::string::npos);
  EXPECT_EQ(write_fen(engine), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq");
}

TEST(SetEnPassantFromFen, IgnoresFilesOffTheBoard) {
  TestEngine own;
  Engine& engine = own.engine;
  set_fen_silently(engine, "4k3/8/8/8/4P3/8/8/4K3 b -");
  for (int file : {-1, 8, 100, -100}) {
    EXPECT_EQ(output_of([&engine, file] { set_en_passant_from_fen(engine, file); }), "") << file;
    EXPECT_EQ(engine.board.en_passant_pawn, nullptr);
  }
  EXPECT_EQ(output_of([&] { set_en_passant_from_fen(engine, 3); }), "");  // e-file
  EXPECT_EQ(square_name(engine.board.en_passant_pawn), "e4");
}

}  // namespace
