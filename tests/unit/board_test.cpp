// Board model: clearing, placing pieces, the initial position, castling
// rights from the moved flags, dropping captured pieces, and the two views of
// the board (the FEN-like text and the picture).
#include <gtest/gtest.h>

#include "support/test_board.h"

namespace {

const std::string DASHES = "---------------------------------\n";
const std::string EMPTY_ROW = "|   |   |   |   |   |   |   |   |\n";

// Rows come without a line break of their own. The text starts with a blank line, and a dashed
// line stands above the first row and below each one, so eight rows give nine dashed lines.
std::string picture(const std::vector<std::string>& rows) {
  std::string text = "\n" + DASHES;
  for (const std::string& row : rows) text += row + "\n" + DASHES;
  return text;
}

// Rank 8 comes first and the a-file is on the left, the reverse of square indices, where h1 is 0
// and a1 is 7.
const std::vector<std::string> INITIAL_ROWS = {
    "|BR |BKn|BB |BQ |BK |BB |BKn|BR |", "|BP |BP |BP |BP |BP |BP |BP |BP |", "|   |   |   |   |   |   |   |   |",
    "|   |   |   |   |   |   |   |   |", "|   |   |   |   |   |   |   |   |", "|   |   |   |   |   |   |   |   |",
    "|WP |WP |WP |WP |WP |WP |WP |WP |", "|WR |WKn|WB |WQ |WK |WB |WKn|WR |",
};

TEST(InitialPosition, HasTheStandardSetUpWithWhiteToMove) {
  TestEngine own;
  Engine& engine = own.engine;
  setup_initial_position(engine);
  const Board& b = engine.board;
  // write_fen ends after the castling letters, so the en passant square and the clocks need checks
  // of their own.
  EXPECT_EQ(write_fen(engine), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq");
  EXPECT_EQ(b.side_to_move, WHITE);
  // Ranks 1 and 2 are indices 0 to 15, the low sixteen bits; ranks 7 and 8 are indices 48 to 63,
  // hence the shift by 48.
  EXPECT_EQ(b.occupancy[0], Bitboard{0xFFFF});
  EXPECT_EQ(b.occupancy[1], Bitboard{0xFFFF} << 48);
  EXPECT_EQ(b.en_passant_pawn, nullptr);
  ASSERT_EQ(b.pieces.size(), 32u);
  ASSERT_NE(b.kings[0], nullptr);
  ASSERT_NE(b.kings[1], nullptr);
  EXPECT_EQ(b.kings[0]->code, WHITE + KING);
  EXPECT_EQ(b.kings[0]->square->index, sq("e1"));
  EXPECT_EQ(b.kings[1]->square->index, sq("e8"));
  // Pins the helper itself, since the other checks lean on it: 'h' - 'e' is 3 and rank 1 adds 0 *
  // 8.
  EXPECT_EQ(sq("e1"), 3);
  EXPECT_EQ(b.cells[4].piece->code, WHITE + QUEEN);  // index 4 is d1
  for (int right = 0; right < 4; ++right) EXPECT_TRUE(castling_right_exists(b, right)) << right;
  // only kings and rooks hold castling rights
  for (const auto& piece : b.pieces) {
    const bool king_or_rook = type_of(piece->code) == KING || type_of(piece->code) == ROOK;
    // Castling rights are read from the moved flags, so the other pieces start out marked as moved
    // even though they stand on their first squares.
    EXPECT_EQ(piece->moved, !king_or_rook) << piece->code;
    // Piece and cell must point at each other; a one-sided link would let the list and the board
    // disagree.
    EXPECT_EQ(b.cells[piece->square->index].piece, piece.get());
  }
}

// The full order is pinned, not just the set of pieces. The colour lists keep it too, which is why
// the last test can expect the queen at the front of White's list.
TEST(InitialPosition, PieceListFollowsTheCreationOrder) {
  TestEngine own;
  Engine& engine = own.engine;
  setup_initial_position(engine);
  std::vector<std::string> order;
  for (const auto& piece : engine.board.pieces) order.push_back(square_name(piece->square));
  const std::vector<std::string> expected = {"d1", "d8", "h1", "a1", "h8", "a8", "g1", "b1", "g8", "b8", "f1",
                                             "c1", "f8", "c8", "e1", "e8", "h2", "h7", "g2", "g7", "f2", "f7",
                                             "e2", "e7", "d2", "d7", "c2", "c7", "b2", "b7", "a2", "a7"};
  EXPECT_EQ(order, expected);
}

TEST(InitialPosition, PrintsSideCastlingLinesAndPicture) {
  TestEngine own;
  Engine& engine = own.engine;
  setup_initial_position(engine);
  const std::string expected =
      "\nIt's whites turn\nWhite can castle kingside\nWhite can castle queenside\n"
      "Black can castle kingside\nBlack can castle queenside\n" +
      picture(INITIAL_ROWS);
  EXPECT_EQ(output_of([&] { print_board(engine); }), expected);
}

TEST(ClearBoard, LeavesAnEmptyBoardWithUndeclaredSide) {
  TestEngine own;
  Engine& engine = own.engine;
  setup_initial_position(engine);
  clear_board(engine);
  const Board& b = engine.board;
  EXPECT_TRUE(b.pieces.empty());
  // Zero stands for no declared side, and print_board reports it as such.
  EXPECT_EQ(b.side_to_move, 0);
  EXPECT_EQ(b.occupancy[0] | b.occupancy[1], 0u);
  EXPECT_EQ(b.kings[0], nullptr);
  EXPECT_EQ(b.kings[1], nullptr);
  for (int i = 0; i < BOARD_SQUARES; ++i) {
    EXPECT_EQ(b.cells[i].piece, nullptr);
    // Clearing takes the pieces away but leaves each cell tied to its own square.
    EXPECT_EQ(b.cells[i].square->index, i);
  }
  // "Turn undeclared" has no line end of its own: the picture's blank line follows it
  std::vector<std::string> rows(8, EMPTY_ROW.substr(0, EMPTY_ROW.size() - 1));
  // EMPTY_ROW ends in a line break that picture adds itself, so the rows are built with it cut
  // off.
  EXPECT_EQ(output_of([&] { print_board(engine); }), "\nTurn undeclared" + picture(rows));
  // With no side declared write_fen still writes "b", so this text alone cannot tell a cleared
  // board from one with Black to move. The space before the absent castling letters stays.
  EXPECT_EQ(write_fen(engine), "8/8/8/8/8/8/8/8 b ");
}

TEST(PlacePiece, RefusesOccupiedCellsAndASecondKing) {
  TestEngine own;
  Engine& engine = own.engine;
  clear_board(engine);
  // The file argument counts from the h-file, as square indices do, so 3 is the e-file; ranks
  // count from 0.
  place_piece(engine, 3, 0, WHITE, KING);  // e1
  place_piece(engine, 3, 3, WHITE, KING);  // e4: a second white king
  place_piece(engine, 3, 0, BLACK, PAWN);  // e1 is taken
  place_piece(engine, 3, 7, BLACK, KING);  // e8
  place_piece(engine, 4, 6, BLACK, PAWN);  // d7
  const Board& b = engine.board;
  // Five calls leave three pieces: a refused placement adds nothing to the list, the cells or the
  // occupancy.
  ASSERT_EQ(b.pieces.size(), 3u);
  EXPECT_EQ(b.cells[sq("e1")].piece->code, WHITE + KING);
  EXPECT_EQ(b.cells[sq("e4")].piece, nullptr);
  EXPECT_EQ(b.kings[0], b.cells[sq("e1")].piece);
  EXPECT_EQ(b.kings[1], b.cells[sq("e8")].piece);
  // White's squares go to [0] and Black's to [1], whatever the side
  EXPECT_EQ(b.occupancy[0], squares_mask({"e1"}));
  EXPECT_EQ(b.occupancy[1], squares_mask({"e8", "d7"}));
  // A piece put down this way counts as moved, so placing a king or rook does not by itself grant
  // a castling right.
  for (const auto& piece : b.pieces) EXPECT_TRUE(piece->moved);
}

TEST(CastlingRights, ComeFromWhateverUnmovedPiecesStandOnTheCells) {
  TestEngine own;
  Engine& engine = own.engine;
  // rooks on e1 and h1 with the letter K: the right exists, whatever stands on e1
  set_fen_silently(engine, "4k3/8/8/8/8/8/8/4R2R w K");
  EXPECT_TRUE(castling_right_exists(engine.board, WHITE_KINGSIDE));
  EXPECT_EQ(write_fen(engine), "4k3/8/8/8/8/8/8/4R2R w K");
  const std::string text = output_of([&] { print_board(engine); });
  // The first 44 characters are the blank line, the side and one castling line: 1 + 17 + 26. The
  // picture after them is left out of the comparison.
  EXPECT_EQ(text.substr(0, 44), "\nIt's whites turn\nWhite can castle kingside\n");
  // a moved flag set again takes the right away
  engine.board.cells[sq("h1")].piece->moved = true;
  // The right is worked out from the flags at the time of asking, so one changed flag is enough
  // and nothing else has to be updated.
  EXPECT_FALSE(castling_right_exists(engine.board, WHITE_KINGSIDE));
  EXPECT_EQ(write_fen(engine), "4k3/8/8/8/8/8/8/4R2R w ");
}

TEST(PrintPiece, WritesColourAndTwoCharacterType) {
  const std::pair<PieceCode, const char*> cases[] = {
      {WHITE + PAWN, "WP "},   {WHITE + KNIGHT, "WKn"}, {WHITE + BISHOP, "WB "}, {WHITE + ROOK, "WR "},
      {WHITE + QUEEN, "WQ "},  {WHITE + KING, "WK "},   {BLACK + PAWN, "BP "},   {BLACK + KNIGHT, "BKn"},
      {BLACK + BISHOP, "BB "}, {BLACK + ROOK, "BR "},   {BLACK + QUEEN, "BQ "},  {BLACK + KING, "BK "},
  };
  for (const auto& [code, text] : cases) {
    // print_piece needs no engine or board, so a loose piece will do; its square and moved flag do
    // not show in the text.
    const Piece piece{code, square_at(0), true};
    EXPECT_EQ(output_of([&piece] { print_piece(piece); }), text) << code;
  }
}

TEST(DropCapturedPieces, RemovesCapturedPiecesAndKeepsTheOrder) {
  TestEngine own;
  Engine& engine = own.engine;
  set_fen_silently(engine, "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
  // make_listed_move generates at the current ply, so the root is prepared first.
  prepare_root(engine);
  ASSERT_NE(make_listed_move(engine, "e4d5"), nullptr);
  // Making a capture leaves the taken pawn in the list, still four pieces; drop_captured_pieces is
  // what removes it.
  ASSERT_EQ(engine.board.pieces.size(), 4u);
  drop_captured_pieces(engine);
  std::vector<std::string> order;
  for (const auto& piece : engine.board.pieces) order.push_back(square_name(piece->square));
  // The list began as e8, d5, e4, e1 in FEN reading order. Black's d5 entry goes, and the white
  // pawn keeps its place while now standing on d5.
  EXPECT_EQ(order, (std::vector<std::string>{"e8", "d5", "e1"}));
  EXPECT_EQ(engine.board.cells[sq("d5")].piece->code, WHITE + PAWN);
}

// The colour lists are the full list split by colour, in the same order; after
// a drop they must no longer point at the freed pieces.
TEST(DropCapturedPieces, ColourListsFollowTheFullList) {
  TestEngine own;
  Engine& engine = own.engine;
  // Builds the expected lists afresh from the full list on each call and compares pointers, so an
  // equal piece at another address would not pass.
  const auto colour_split_matches = [&] {
    const Board& b = engine.board;
    std::vector<const Piece*> expected[2];
    for (const auto& piece : b.pieces) expected[colour_of(piece->code) == WHITE ? 0 : 1].push_back(piece.get());
    for (int slot = 0; slot < 2; ++slot) {
      const std::vector<const Piece*> actual(b.by_colour[slot].begin(), b.by_colour[slot].end());
      EXPECT_EQ(actual, expected[slot]) << "colour slot " << slot;
    }
  };
  set_fen_silently(engine, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  colour_split_matches();
  prepare_root(engine);
  ASSERT_NE(make_listed_move(engine, "e2a6"), nullptr);  // takes a black bishop
  drop_captured_pieces(engine);
  colour_split_matches();
  // Black had sixteen pieces before losing the bishop on a6.
  EXPECT_EQ(engine.board.by_colour[1].size(), 15u);
  // Setting up over a position already played on must rebuild the colour lists as well, not add to
  // them.
  setup_initial_position(engine);
  colour_split_matches();
  EXPECT_EQ(side_to_move_pieces(engine.board).front()->code, WHITE + QUEEN);
}

}  // namespace
