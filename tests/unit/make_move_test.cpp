// Making and unmaking moves: the board, the keys and the next ply's record
// after ordinary moves, double steps, castling, promotion and en passant;
// null moves; the root operations that play a move by its squares or list the
// moves; and a randomized walk that checks every make and unmake exactly.
#include <gtest/gtest.h>

#include <random>

#include "board/consistency.h"
#include "search/hash.h"
#include "support/test_board.h"

namespace {

// Looks the square up by name and returns the engine's own Piece object, or null for an empty
// square. Because it is the object and not a copy, tests can compare pointers to see that a piece
// kept its identity.
const Piece* piece_on(Engine& engine, const char* square) { return engine.board.cells[sq(square)].piece; }

TEST(PlayCoordinateMove, DoubleStepSetsTheEnPassantPawn) {
  TestEngine own;
  Engine& engine = own.engine;
  setup_initial_position(engine);
  // The four numbers are file and rank of the start, then of the target, all from 0. Files count
  // from the h-side, so e is 3 and g is 1; ranks count upwards, so the second rank is 1.
  play_coordinate_move(engine, 3, 1, 3, 3);  // e2e4
  const Board& b = engine.board;
  ASSERT_NE(piece_on(engine, "e4"), nullptr);
  EXPECT_EQ(piece_on(engine, "e4")->code, WHITE + PAWN);
  EXPECT_EQ(piece_on(engine, "e2"), nullptr);
  EXPECT_EQ(b.side_to_move, BLACK);
  // Occupancy is indexed by who is to move, not by colour: after White's move index 0 holds Black.
  // 0xFFFF shifted by 48 fills bits 48 to 63, the 7th and 8th ranks, and index 1 holds White with
  // e2 exchanged for e4.
  EXPECT_EQ(b.occupancy[0], Bitboard{0xFFFF} << 48);
  EXPECT_EQ(b.occupancy[1], (Bitboard{0xFFFF} & ~squares_mask({"e2"})) | squares_mask({"e4"}));
  EXPECT_EQ(square_name(b.en_passant_pawn), "e4");
  EXPECT_EQ(engine.ply, 1u);
  EXPECT_EQ(square_name(engine.ply_states[1].en_passant_pawn), "e4");
  EXPECT_EQ(engine.ply_states[1].key, compute_key(engine));
  // The key is a XOR of independent terms, so the difference between two plies is exactly what
  // changed: the pawn leaves e2, appears on e4, and the turn passes. Any further term would mean
  // that the move touched something else.
  EXPECT_EQ(engine.ply_states[0].key ^ engine.ply_states[1].key, engine.keys.piece_keys[WHITE + PAWN][sq("e2")] ^
                                                                     engine.keys.piece_keys[WHITE + PAWN][sq("e4")] ^
                                                                     engine.keys.side_key);
  EXPECT_NE(output_of([&] { print_board(engine); }).find("\ne4 is a double pawn move allowing enpassan\n"),
            std::string::npos);
  // a single step leaves no en-passant pawn
  play_coordinate_move(engine, 1, 6, 1, 5);  // g7g6
  EXPECT_EQ(b.en_passant_pawn, nullptr);
  // The second move is again recorded in ply 1, not ply 2, since a move played at the root starts
  // from ply 0. The record that held e4 a moment ago must therefore be overwritten with null.
  EXPECT_EQ(engine.ply_states[1].en_passant_pawn, nullptr);
  EXPECT_EQ(b.side_to_move, WHITE);
}

TEST(PlayCoordinateMove, RefusesWithoutChangingAnything) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    const char* move;
  };
  // These words fail because no such move exists for the side to move, or because it would capture
  // the king. Moves that exist but expose the own king are tested in
  // RefusesMovesThatLeaveTheKingCapturable.
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4R1K1 w - -", "e1e8"},    // onto the opponent's king
      {"4k3/8/8/8/8/8/4P3/4R1K1 w - -", "e1e3"},  // jumping over a piece: not generated
      {"4k3/8/8/8/8/8/8/4R1K1 w - -", "e1f2"},    // not a rook move
      {"4k3/8/8/8/8/8/8/4R1K1 w - -", "e1g1"},    // onto an own piece
      {"4k3/8/8/8/8/8/8/4R1K1 w - -", "d4d5"},    // from an empty square
      {"4k3/8/8/8/8/8/8/4R1K1 w - -", "e8e7"},    // the opponent's piece
      {"4k3/8/8/8/8/8/8/4R1K1 x - -", "e1e2"},    // nobody's turn
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5e7"},  // the en-passant pawn stays
  };
  for (const Case& c : cases) {
    set_fen_silently(engine, c.fen);
    // The root is prepared before the snapshot is taken, so whatever prepare_root sets is already
    // part of it. A difference found afterwards can then come only from the refused move.
    prepare_root(engine);
    const std::string move = c.move;
    const auto before = BoardSnapshot::take(engine);
    const std::string fen_before = write_fen(engine);
    EXPECT_EQ(output_of([&] { play_move_word(engine, move); }), "") << c.fen << ' ' << move;
    EXPECT_TRUE(BoardSnapshot::take(engine) == before) << c.fen << ' ' << move;
    EXPECT_EQ(write_fen(engine), fen_before);
  }
}

TEST(PlayMoveWord, ReadsFourCharactersAndAPromotionLetter) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* word;
    const char* fen_after;
  };
  // A fifth character is ignored when the move is no promotion, so "e2e4n" plays like "e2e4".
  // Words that are too short, leave the board or use capital letters for the squares play nothing.
  // The space ending each expected text is where write_fen leaves the castling field empty.
  const Case cases[] = {
      {"e2e4", "4k3/8/8/8/4P3/8/8/4K3 b "},  {"e2e4q", "4k3/8/8/8/4P3/8/8/4K3 b "},
      {"e2e4n", "4k3/8/8/8/4P3/8/8/4K3 b "}, {"e2", "4k3/8/8/8/8/8/4P3/4K3 w "},
      {"e2e9", "4k3/8/8/8/8/8/4P3/4K3 w "},  {"i2e4", "4k3/8/8/8/8/8/4P3/4K3 w "},
      {"E2E4", "4k3/8/8/8/8/8/4P3/4K3 w "},  {"e0e1", "4k3/8/8/8/8/8/4P3/4K3 w "},
      {"", "4k3/8/8/8/8/8/4P3/4K3 w "},
  };
  for (const Case& c : cases) {
    set_fen_silently(engine, "4k3/8/8/8/8/8/4P3/4K3 w - -");
    play_move_word(engine, c.word);
    EXPECT_EQ(write_fen(engine), c.fen_after) << '"' << c.word << '"';
  }
}

TEST(PlayMoveWord, PromotesToThePieceNamed) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    const char* word;
    const char* fen_after;
    PieceCode code;
  };
  // The promotion letter is read in either case, as "e7e8B" and "g2h1N" show. With no letter, or
  // with one that names no possible piece such as k, the pawn becomes a queen.
  const Case cases[] = {
      {"8/4P3/8/8/8/8/8/k3K3 w - -", "e7e8", "4Q3/8/8/8/8/8/8/k3K3 b ", WHITE + QUEEN},
      {"8/4P3/8/8/8/8/8/k3K3 w - -", "e7e8q", "4Q3/8/8/8/8/8/8/k3K3 b ", WHITE + QUEEN},
      {"8/4P3/8/8/8/8/8/k3K3 w - -", "e7e8n", "4N3/8/8/8/8/8/8/k3K3 b ", WHITE + KNIGHT},
      {"8/4P3/8/8/8/8/8/k3K3 w - -", "e7e8B", "4B3/8/8/8/8/8/8/k3K3 b ", WHITE + BISHOP},
      {"8/4P3/8/8/8/8/8/k3K3 w - -", "e7e8r", "4R3/8/8/8/8/8/8/k3K3 b ", WHITE + ROOK},
      {"8/4P3/8/8/8/8/8/k3K3 w - -", "e7e8k", "4Q3/8/8/8/8/8/8/k3K3 b ", WHITE + QUEEN},
      // a capturing promotion of Black's
      {"4k3/8/8/8/8/8/6p1/4K2R b - -", "g2h1N", "4k3/8/8/8/8/8/8/4K2n w ", BLACK + KNIGHT},
  };
  for (const Case& c : cases) {
    set_fen_silently(engine, c.fen);
    const Move* played = play_move_word(engine, c.word);
    ASSERT_NE(played, nullptr) << c.word;
    EXPECT_EQ(write_fen(engine), c.fen_after) << c.word;
    // Characters 2 and 3 of the word are the target square: "e7e8q" gives "e8" and "g2h1N" gives
    // "h1".
    const Piece* promoted = piece_on(engine, std::string(c.word).substr(2, 2).c_str());
    ASSERT_NE(promoted, nullptr);
    EXPECT_EQ(promoted->code, c.code) << c.word;
    // An empty text means that no inconsistency was found; otherwise the text itself shows up in
    // the failure message.
    EXPECT_EQ(board_inconsistency(engine, true), "") << c.word;
    // The key the next root operation starts from agrees with the board.
    EXPECT_EQ(engine.ply_states[engine.ply].key, compute_key(engine)) << c.word;
  }
  // The piece moves as what it became: the knight on e8 reaches f6 and d6.
  set_fen_silently(engine, "8/4P3/8/8/8/8/8/k3K3 w - -");
  // Black's king step to a2 only hands the turn back to White, so that the new knight's moves can
  // be generated next.
  play_move_word(engine, "e7e8n");
  play_move_word(engine, "a1a2");
  prepare_root(engine);
  // The vectors are compared in order, so this fixes the generation order too: the knight's four
  // moves come first, then the king's five. A piece still treated as a pawn on the last rank would
  // give a different list.
  EXPECT_EQ(generated_moves(engine),
            (std::vector<std::string>{"e8f6", "e8d6", "e8g7", "e8c7", "e1f1", "e1d1", "e1f2", "e1e2", "e1d2"}));
}

TEST(PlayMoveWord, RefusesMovesThatLeaveTheKingCapturable) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    const char* word;
  };
  // In the third row the king steps away from the a1 rook along the same rank. While the king
  // stands on e1 it shields f1, so the attack on f1 appears only once e1 is empty; the answer has
  // to be right for the board after the move.
  const Case cases[] = {
      {"4k3/8/8/8/8/4r3/4N3/4K3 w - -", "e2c3"},  // a pinned knight
      {"4k3/8/8/8/8/8/3r4/4K3 w - -", "e1e2"},    // along the rook's rank
      {"4k3/8/8/8/8/8/8/r3K2R w K -", "e1f1"},    // along the attacked rank
      {"4k3/8/8/8/8/5r2/8/4K2R w K -", "e1g1"},   // castling across an attacked square
      {"4k3/8/8/8/8/4r3/8/4K2R w K -", "e1g1"},   // castling out of check
      {"4k3/8/8/8/8/4r3/8/4K2R w K -", "e1h1"},   // the same, written as king takes rook
      {"4k3/8/8/8/8/8/4p3/4K2R w - -", "e1f1"},   // onto a square the pawn attacks
  };
  for (const Case& c : cases) {
    set_fen_silently(engine, c.fen);
    const auto before = BoardSnapshot::take(engine);
    const std::string fen_before = write_fen(engine);
    EXPECT_EQ(play_move_word(engine, c.word), nullptr) << c.fen << ' ' << c.word;
    // legal_move_of_word answers the same question without playing the move, so both ways must
    // agree on the refusal. It can be asked after play_move_word because a refused word leaves the
    // position in place.
    EXPECT_EQ(legal_move_of_word(engine, c.word), nullptr) << c.fen << ' ' << c.word;
    EXPECT_EQ(write_fen(engine), fen_before) << c.fen << ' ' << c.word;
    // No prepare_root ran before this snapshot, so only its pieces are compared and not the whole
    // of it. The FEN check above covers the side to move and the castling letters.
    EXPECT_TRUE(BoardSnapshot::take(engine).pieces == before.pieces) << c.fen << ' ' << c.word;
  }
}

TEST(PlayMoveWord, CastlingWrittenAsKingTakesRook) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    const char* word;
    const char* fen_after;  // unchanged when the word is refused
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1h1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1a1", "r3k2r/8/8/8/8/8/8/2KR3R b kq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8h8", "r4rk1/8/8/8/8/8/8/R3K2R w KQ"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8a8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq"},
      // without the right the word names no move
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", "e1h1", "r3k2r/8/8/8/8/8/8/R3K2R w Qkq"},
      // a queen in the corner is not a rook
      {"4k3/8/8/8/8/8/8/4K2Q w - -", "e1h1", "4k3/8/8/8/8/8/8/4K2Q w "},
  };
  for (const Case& c : cases) {
    set_fen_silently(engine, c.fen);
    play_move_word(engine, c.word);
    // The FEN alone tells a castle from a refusal. "e1h1" must give the very text that "e1g1"
    // gives, with the king on g1 and the rook on f1, while a refused word leaves the old
    // placement, side and rights.
    EXPECT_EQ(write_fen(engine), c.fen_after) << c.fen << ' ' << c.word;
    EXPECT_EQ(board_inconsistency(engine, false), "") << c.fen << ' ' << c.word;
  }
}

TEST(MakeMove, CastlingMovesTheRookAndForbidsTheCrossedSquares) {
  TestEngine own;
  Engine& engine = own.engine;
  set_fen_silently(engine, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  prepare_root(engine);
  const auto before = BoardSnapshot::take(engine);
  // The returned pointer is kept because unmake_move needs the same move again. The root must be
  // prepared first, as the move's effects are written into the ply records that start there.
  const Move* castle = make_listed_move(engine, "e1g1");
  ASSERT_NE(castle, nullptr);
  EXPECT_EQ(piece_on(engine, "g1")->code, WHITE + KING);
  EXPECT_EQ(piece_on(engine, "f1")->code, WHITE + ROOK);
  EXPECT_EQ(piece_on(engine, "e1"), nullptr);
  EXPECT_EQ(piece_on(engine, "h1"), nullptr);
  EXPECT_TRUE(piece_on(engine, "f1")->moved);
  EXPECT_FALSE(piece_on(engine, "g1")->moved);  // castling does not mark the king itself
  // The mask holds both kings' squares after the move, g1 and e8, and for this castle also e1 and
  // f1. A reply that can reach e1 or f1 thus counts like a capture of the king, which is how
  // castling out of check or across an attacked square is found to be illegal after it was made.
  EXPECT_EQ(engine.ply_states[1].forbidden_mask, squares_mask({"g1", "e8", "e1", "f1"}));
  EXPECT_EQ(engine.ply_states[1].key, compute_key(engine));
  EXPECT_EQ(board_inconsistency(engine, true), "");
  // White's letters are gone although the king on g1 is unmarked and the a1 rook has not moved. An
  // unmarked king therefore does not by itself mean that castling is still possible.
  EXPECT_EQ(write_fen(engine), "r3k2r/8/8/8/8/8/8/R4RK1 b kq");

  const Move* black_castle = make_listed_move(engine, "e8c8");
  ASSERT_NE(black_castle, nullptr);
  EXPECT_EQ(engine.ply_states[2].forbidden_mask, squares_mask({"g1", "c8", "e8", "d8", "b8"}));
  EXPECT_EQ(engine.ply_states[2].key, compute_key(engine));
  EXPECT_EQ(write_fen(engine), "2kr3r/8/8/8/8/8/8/R4RK1 w ");
  // Moves are taken back last first, because each unmake relies on the record of the ply just
  // below the current one.
  unmake_move(engine, black_castle);
  unmake_move(engine, castle);
  EXPECT_TRUE(BoardSnapshot::take(engine) == before);
  EXPECT_FALSE(piece_on(engine, "h1")->moved);
  EXPECT_FALSE(piece_on(engine, "e1")->moved);
  EXPECT_EQ(write_fen(engine), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq");
}

TEST(MakeMove, KingAndRookMovesTakeTheRightsAwayAndUnmakeRestoresThem) {
  TestEngine own;
  Engine& engine = own.engine;
  set_fen_silently(engine, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  prepare_root(engine);
  const auto before = BoardSnapshot::take(engine);
  const Move* rook = make_listed_move(engine, "h1h5");
  ASSERT_NE(rook, nullptr);
  // Ply 0 keeps the flag the rook had before it moved. Unmaking needs this value: simply clearing
  // the flag would give a right back to a rook that had already moved earlier.
  EXPECT_TRUE(engine.ply_states[0].saved_moved == false);
  const Move* king = make_listed_move(engine, "e8d8");
  ASSERT_NE(king, nullptr);
  // Only Q is left: White's king and a1 rook are untouched, the h-rook has moved, and Black's king
  // move took both of Black's rights at once.
  EXPECT_EQ(write_fen(engine), "r2k3r/8/8/7R/8/8/8/R3K3 w Q");
  unmake_move(engine, king);
  unmake_move(engine, rook);
  EXPECT_TRUE(BoardSnapshot::take(engine) == before);
  EXPECT_EQ(write_fen(engine), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq");
}

TEST(MakeMove, PromotionChangesTheCodeInPlace) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    const char* move;
    const char* to;
    PieceCode queen;
    PieceCode pawn;
  };
  const Case cases[] = {
      {"8/4P3/8/8/8/8/8/k3K3 w - -", "e7e8q", "e8", WHITE + QUEEN, WHITE + PAWN},
      {"3r4/4P3/8/8/8/8/8/k3K3 w - -", "e7d8q", "d8", WHITE + QUEEN, WHITE + PAWN},  // capturing
      {"k3K3/8/8/8/8/8/4p3/8 b - -", "e2e1q", "e1", BLACK + QUEEN, BLACK + PAWN},
      {"k3K3/8/8/8/8/8/4p3/5N2 b - -", "e2f1q", "f1", BLACK + QUEEN, BLACK + PAWN},
  };
  for (const Case& c : cases) {
    set_fen_silently(engine, c.fen);
    prepare_root(engine);
    const auto before = BoardSnapshot::take(engine);
    // The pawn's object is remembered before the move, so the checks below can follow it to the
    // promotion square and back.
    Piece* pawn = engine.board.cells[sq(std::string(c.move).substr(0, 2))].piece;
    const Move* move = make_listed_move(engine, c.move);
    ASSERT_NE(move, nullptr) << c.fen;
    // Promotion rewrites the code of the existing piece and puts no new one in its place. Pointers
    // to the piece stay valid, and unmaking has to restore the code as well as the square.
    EXPECT_EQ(piece_on(engine, c.to), pawn) << c.fen;  // the same object
    EXPECT_EQ(pawn->code, c.queen) << c.fen;
    EXPECT_EQ(engine.ply_states[1].key, compute_key(engine)) << c.fen;
    // A promotion is a pawn move and cannot be reversed, so the record after it names its own ply,
    // 1.
    EXPECT_EQ(engine.ply_states[1].last_irreversible, 1);
    EXPECT_EQ(board_inconsistency(engine, true), "") << c.fen;
    unmake_move(engine, move);
    EXPECT_EQ(pawn->code, c.pawn) << c.fen;
    EXPECT_TRUE(BoardSnapshot::take(engine) == before) << c.fen;
  }
}

TEST(MakeMove, EnPassantTakesThePawnBeside) {
  TestEngine own;
  Engine& engine = own.engine;
  struct Case {
    const char* fen;
    const char* move;
    const char* victim;
  };
  const Case cases[] = {
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", "d5"},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", "e4d3", "d4"},
  };
  for (const Case& c : cases) {
    set_fen_silently(engine, c.fen);
    prepare_root(engine);
    const auto before = BoardSnapshot::take(engine);
    // The victim is fetched by its own square because it does not stand where the capturing pawn
    // lands: e5d6 takes the pawn on d5. After the move no cell leads to it any more.
    Piece* victim = engine.board.cells[sq(c.victim)].piece;
    const Move* move = make_listed_move(engine, c.move);
    ASSERT_NE(move, nullptr) << c.fen;
    const std::string to = std::string(c.move).substr(2, 2);
    EXPECT_EQ(piece_on(engine, c.victim), nullptr) << c.fen;
    // A captured piece keeps its object but has no square. Code that walks over all pieces must
    // check for this null before using the square.
    EXPECT_EQ(victim->square, nullptr) << c.fen;
    // The record of the ply the move was made from names the captured piece. With its square
    // cleared, this is what tells unmake_move which object to put back.
    EXPECT_EQ(engine.ply_states[0].captured, victim) << c.fen;
    EXPECT_EQ(type_of(engine.board.cells[sq(to)].piece->code), PAWN);
    EXPECT_EQ(engine.board.occupancy[0] & squares_mask({c.victim}), 0u);  // the taken pawn's side moves now
    EXPECT_EQ(engine.ply_states[1].key, compute_key(engine)) << c.fen;
    EXPECT_EQ(board_inconsistency(engine, true), "") << c.fen;
    unmake_move(engine, move);
    EXPECT_EQ(piece_on(engine, c.victim), victim) << c.fen;
    // After unmaking, the target square must be empty. Putting the victim back there, as for an
    // ordinary capture, would leave a pawn on d6 instead of d5.
    EXPECT_EQ(engine.board.cells[sq(to)].piece, nullptr) << c.fen;
    EXPECT_TRUE(BoardSnapshot::take(engine) == before) << c.fen;
  }
}

TEST(MakeMove, LastIrreversibleFollowsCapturesPawnMovesAndNullMoves) {
  TestEngine own;
  Engine& engine = own.engine;
  set_fen_silently(engine, "r3k3/8/8/3p4/4P3/8/8/R3K2N w - -");
  prepare_root(engine);
  const auto before = BoardSnapshot::take(engine);
  // The history of the walk, in which a null pointer stands for a null move; the unwinding loop
  // below chooses the matching unmake function by it.
  std::vector<const Move*> made;
  auto play = [&](const char* text) {
    const Move* m = make_listed_move(engine, text);
    EXPECT_NE(m, nullptr) << text;
    made.push_back(m);
  };
  // Each record names the latest ply reached by an irreversible move. Through this game the values
  // are 0, 0, 3, 4, 4, 6: quiet knight and rook moves copy the value below, while the pawn
  // capture, the null move and the rook's capture each set their own ply.
  play("h1g3");  // knight: copies the value below
  EXPECT_EQ(engine.ply_states[1].last_irreversible, 0);
  play("a8a7");  // rook, no capture
  EXPECT_EQ(engine.ply_states[2].last_irreversible, 0);
  play("e4d5");  // pawn capture
  EXPECT_EQ(engine.ply_states[3].last_irreversible, 3);
  make_null_move(engine);
  made.push_back(nullptr);
  // A null move counts as irreversible although no piece has moved, so the quiet knight move after
  // it inherits 4 and not 3.
  EXPECT_EQ(engine.ply_states[4].last_irreversible, 4);
  play("g3e2");  // knight again
  EXPECT_EQ(engine.ply_states[5].last_irreversible, 4);
  play("a7a1");  // rook takes rook
  EXPECT_EQ(engine.ply_states[6].last_irreversible, 6);
  EXPECT_EQ(engine.ply_states[6].key, compute_key(engine));
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    if (*it)
      unmake_move(engine, *it);
    else
      unmake_null_move(engine);
    // The stored key of each ply must still fit the board once the moves above it are undone. This
    // catches a key overwritten by a later ply as well as a board that was not fully restored.
    EXPECT_EQ(engine.ply_states[engine.ply].key, compute_key(engine));
  }
  EXPECT_TRUE(BoardSnapshot::take(engine) == before);
}

TEST(NullMove, TogglesOnlyTheSideKey) {
  TestEngine own;
  Engine& engine = own.engine;
  set_fen_silently(engine, "4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  prepare_root(engine);
  const auto before = BoardSnapshot::take(engine);
  make_null_move(engine);
  const PlyState& next = engine.ply_states[1];
  EXPECT_EQ(engine.ply, 1u);
  // No piece moves, so the side key is the only term that may change. The key carries no
  // en-passant term, which is why dropping the d5 pawn below leaves no trace in it.
  EXPECT_EQ(next.key, engine.ply_states[0].key ^ engine.keys.side_key);
  EXPECT_EQ(next.key, compute_key(engine));
  // Passing gives up the en-passant capture, so the pawn on d5 is no longer recorded for the next
  // ply. Unmaking must bring it back, which the snapshot comparison at the end covers.
  EXPECT_EQ(next.en_passant_pawn, nullptr);
  EXPECT_EQ(next.forbidden_mask, squares_mask({"e1", "e8"}));
  EXPECT_EQ(next.last_irreversible, 1);
  EXPECT_EQ(engine.board.side_to_move, BLACK);
  // Occupancy is kept from the mover's point of view, so passing the turn swaps the two halves
  // even though the pieces stand still.
  EXPECT_EQ(engine.board.occupancy[0], before.occupancy[1]);
  EXPECT_EQ(engine.board.occupancy[1], before.occupancy[0]);
  unmake_null_move(engine);
  EXPECT_TRUE(BoardSnapshot::take(engine) == before);
}

TEST(NullMove, UndeclaredSideStaysInert) {
  TestEngine own;
  Engine& engine = own.engine;
  set_fen_silently(engine, "4k3/8/8/8/8/8/8/4K3 x - -");
  prepare_root(engine);
  make_null_move(engine);
  // With "x" in the FEN the side to move is 0. A null move turns 0 into 24 and unmaking it turns
  // 24 back into 0, so an undeclared side never becomes White or Black.
  EXPECT_EQ(engine.board.side_to_move, 24);
  generate_moves(engine);  // no piece has colour 24: nothing to do
  EXPECT_TRUE(listed_moves(engine).empty());
  unmake_null_move(engine);
  EXPECT_EQ(engine.board.side_to_move, 0);
  EXPECT_FALSE(in_check(engine));
}

TEST(MakeMove, PositionsWithoutBothKingsDoNotBreakAnything) {
  TestEngine own;
  Engine& engine = own.engine;
  // The rows lack Black's king, White's king, both kings, and finally every piece. A lookup of a
  // king's square can give null here, and each step must cope with that.
  for (const char* fen : {"8/8/8/8/8/8/4P3/4K3 w - -", "4k3/8/8/8/8/8/4P3/8 w - -", "8/3p4/8/8/8/8/4P3/8 b - -",
                          "8/8/8/8/8/8/8/8 w - -"}) {
    set_fen_silently(engine, fen);
    prepare_root(engine);
    const auto before = BoardSnapshot::take(engine);
    // The result tells whether a king, or a square forbidden after castling, can be captured. With
    // no opposing king on the board the answer must be false.
    EXPECT_FALSE(generate_moves(engine));
    const MoveList list = engine.move_lists[0];
    for (const MoveEntry& entry : list) {
      make_move(engine, entry.move);
      EXPECT_EQ(engine.ply_states[1].key, compute_key(engine)) << fen;
      // The results of these two calls are ignored; they run only to show that generating moves
      // and testing for check get through a position with a missing king.
      generate_moves(engine);
      in_check(engine);
      unmake_move(engine, entry.move);
      EXPECT_TRUE(BoardSnapshot::take(engine) == before) << fen;
    }
    EXPECT_FALSE(in_check(engine)) << fen;
    make_null_move(engine);
    // No row has more than one king, so whichever index finds one gives the whole expected mask.
    // With no king at all the mask must be 0.
    const Square* king = king_square(engine.board, 0) ? king_square(engine.board, 0) : king_square(engine.board, 1);
    EXPECT_EQ(engine.ply_states[1].forbidden_mask, king ? king->mask : 0) << fen;
    unmake_null_move(engine);
  }
}

TEST(PrintAvailableMoves, FourEntriesPerLine) {
  TestEngine own;
  Engine& engine = own.engine;
  setup_initial_position(engine);
  // The twenty opening moves fill five lines of four exactly, so the text ends with a line break.
  // The order is that of generation: knights first, then the pawns from the h-file to the a-file.
  EXPECT_EQ(output_of([&] { print_available_moves(engine); }),
            "g1h3 (0)   g1f3 (0)   b1c3 (0)   b1a3 (0)   \n"
            "h2h3 (0)   h2h4 (0)   g2g3 (0)   g2g4 (0)   \n"
            "f2f3 (0)   f2f4 (0)   e2e3 (0)   e2e4 (0)   \n"
            "d2d3 (0)   d2d4 (0)   c2c3 (0)   c2c4 (0)   \n"
            "b2b3 (0)   b2b4 (0)   a2a3 (0)   a2a4 (0)   \n");
  // no line end after an incomplete group; the board's en-passant pawn is used
  set_fen_silently(engine, "4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  // Seven moves give one full line and three entries without a line break. The capture e5d6
  // appears only because the d5 pawn given by the FEN is carried into the root.
  EXPECT_EQ(output_of([&] { print_available_moves(engine); }),
            "e5d6 (0)   e5e6 (0)   e1f1 (0)   e1d1 (0)   \ne1f2 (0)   e1e2 (0)   e1d2 (0)   ");
  set_fen_silently(engine, "8/8/8/8/8/8/8/8 w - -");
  EXPECT_EQ(output_of([&] { print_available_moves(engine); }), "");
}

// Every square, code and moved flag a move may touch, checked around every make
// and unmake along random legal paths.
TEST(MakeUnmake, RandomLegalWalksRestoreEverythingExactly) {
  TestEngine own;
  Engine& engine = own.engine;
  const char* positions[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
  };
  // A fixed seed makes a run repeatable. The generator's numbers are set by the C++ standard but
  // those of the distributions are not, so another standard library may walk other paths.
  std::mt19937 random(20240611u);
  int castlings = 0, en_passants = 0, promotions = 0, captures = 0, steps = 0;
  for (const char* fen : positions) {
    for (int walk = 0; walk < 12; ++walk) {
      set_fen_silently(engine, fen);
      prepare_root(engine);
      const int length = std::uniform_int_distribution<int>(10, 20)(random);
      std::vector<const Move*> path;
      std::vector<BoardSnapshot> snapshots;
      for (int step = 0; step < length; ++step) {
        const std::uint32_t ply = engine.ply;
        // This call fills the move list of the current ply and also checks the walk itself: only
        // legal moves are followed, so the side to move can never take the king here.
        ASSERT_FALSE(generate_moves(engine)) << fen << " after " << path.size() << " moves";
        const MoveList list = engine.move_lists[ply];
        const auto before = BoardSnapshot::take(engine);
        // This is a copy, because make_move writes into the record of the ply it starts from. Only
        // the key, the mask and the en-passant pawn are compared later; fields such as captured
        // are notes for unmaking and may change.
        const PlyState state_before = engine.ply_states[ply];
        std::vector<const Move*> legal;
        for (const MoveEntry& entry : list) {
          const Move* m = entry.move;
          // Whether this is a capture must be read before the move is made, since afterwards the
          // target holds the moving piece. For en passant the target is empty, so the victim's
          // square is looked at instead.
          const bool capture = engine.board.cells[(m->en_passant_victim ? m->en_passant_victim : m->to)->index].piece;
          make_move(engine, m);
          ++steps;
          ASSERT_EQ(engine.ply_states[ply + 1].key, compute_key(engine)) << fen << ' ' << move_text(m);
          ASSERT_EQ(board_inconsistency(engine, true), "") << fen << ' ' << move_text(m);
          // Every generated move is made and checked, even one that exposes the own king. Legality
          // is known only now, when the opponent's generation reports whether the king can be
          // taken, so illegal moves count in steps but not in the other counters.
          if (!generate_moves(engine)) {
            legal.push_back(m);
            castlings += m->castling != nullptr;
            en_passants += m->en_passant_victim != nullptr;
            promotions += m->promotes;
            captures += capture;
          }
          unmake_move(engine, m);
          ASSERT_TRUE(BoardSnapshot::take(engine) == before) << fen << ' ' << move_text(m);
          ASSERT_EQ(engine.ply_states[ply].key, state_before.key);
          ASSERT_EQ(engine.ply_states[ply].forbidden_mask, state_before.forbidden_mask);
          ASSERT_EQ(engine.ply_states[ply].en_passant_pawn, state_before.en_passant_pawn);
        }
        // Checkmate or stalemate ends the walk early. Nothing has been stored for this ply yet, so
        // path and snapshots keep the same length.
        if (legal.empty()) break;
        const Move* chosen = legal[std::uniform_int_distribution<std::size_t>(0, legal.size() - 1)(random)];
        // The two vectors grow together: each snapshot shows the board just before the move at the
        // same index in path.
        snapshots.push_back(before);
        path.push_back(chosen);
        make_move(engine, chosen);
      }
      // The moves above were undone at once; here the whole path is unwound. This shows that the
      // records of lower plies survive everything tried at higher ones, where the next ply's
      // record is rewritten for each move.
      while (!path.empty()) {
        unmake_move(engine, path.back());
        path.pop_back();
        ASSERT_TRUE(BoardSnapshot::take(engine) == snapshots.back()) << fen << " unmaking at ply " << engine.ply;
        ASSERT_EQ(engine.ply_states[engine.ply].key, compute_key(engine));
        snapshots.pop_back();
      }
      ASSERT_EQ(engine.ply, 0u);
    }
  }
  // the walks went through every kind of move
  EXPECT_GT(castlings, 0);
  // None of the starting FENs has an en-passant square, so these captures must arise from double
  // steps made during the walks. Changing the seed, the walk lengths or the positions can bring
  // this count to zero without any fault in the engine.
  EXPECT_GT(en_passants, 0);
  EXPECT_GT(promotions, 0);
  EXPECT_GT(captures, 0);
  // Six positions with twelve walks each give 72 walks of at most 20 plies. The total is reached
  // because each generated move is tried at each ply, not just the one that is followed.
  EXPECT_GT(steps, 10000);
}

}  // namespace
