// The move table built at start-up: record counts, the exact order of the
// chains with their next and skip links, the special-move fields, the pawn
// span masks; and the move records' text, comparison, ply stack and best lines.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "eval/eval_params.h"
#include "support/test_board.h"

namespace {

// Follows the next links from the chain's head, so the list keeps the table's own order. The
// pointers lead into the engine's move table and are good only while the TestEngine that owns it
// lives.
std::vector<const MoveNode*> chain_nodes(Engine& engine, PieceCode code, const char* square) {
  std::vector<const MoveNode*> nodes;
  for (const MoveNode* n = chain_of(engine.move_table, code, sq(square)).head; n; n = n->next) nodes.push_back(n);
  return nodes;
}

// Gives names only, so two nodes with the same destination look alike: a white pawn on e5 has both
// a capture and an en passant move to f6.
std::vector<std::string> destinations(const std::vector<const MoveNode*>& nodes) {
  std::vector<std::string> names;
  for (const MoveNode* n : nodes) names.push_back(square_name(n->move.to));
  return names;
}

// the destination of each node's skip target, "-" for none
std::vector<std::string> skips(const std::vector<const MoveNode*>& nodes) {
  std::vector<std::string> names;
  for (const MoveNode* n : nodes) names.push_back(n->skip ? square_name(n->skip->move.to) : "-");
  return names;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> result;
  // Words count from 1, so the last one is number word_count. One that comes back empty is left
  // out of the list.
  for (int n = 1; n <= word_count(text); ++n)
    if (!word_at(text, n).empty()) result.push_back(word_at(text, n));
  return result;
}

// the move of a chain that goes to `to`
const Move* chain_move(Engine& engine, PieceCode code, const char* square, const char* to) {
  // The first match wins: for a white pawn from e5 to f6 that is the plain capture, which stands
  // before the en passant move. The result points into the engine's table, so it outlives the
  // temporary list.
  for (const MoveNode* n : chain_nodes(engine, code, square))
    if (square_name(n->move.to) == to) return &n->move;
  return nullptr;
}

// Walks the chain of every code and square and checks that the chains share no node, that each
// node starts from the chain's square, and that together they use up the table's whole node store.
TEST(MoveTable, Holds7692MovesInChainsOfTheTwelvePieceCodes) {
  TestEngine own;
  Engine& engine = own.engine;
  std::map<PieceCode, int> per_code;
  std::set<const MoveNode*> seen;
  // Codes that stand for no piece are walked too. Since per_code gets an entry only when a node is
  // met, a move under such a code would add a key and fail the map comparison.
  for (PieceCode code = 0; code < PIECE_CODES; ++code)
    for (int s = 0; s < BOARD_SQUARES; ++s) {
      const MoveChain& chain = chain_of(engine.move_table, code, s);
      // Stays null when the chain is empty, so an empty chain must have a null tail as well as a
      // null head.
      const MoveNode* last = nullptr;
      for (const MoveNode* n = chain.head; n; n = n->next) {
        EXPECT_TRUE(seen.insert(n).second) << "node in two chains";
        EXPECT_EQ(n->move.from->index, s);
        ++per_code[code];
        last = n;
      }
      EXPECT_EQ(chain.tail, last);
    }
  EXPECT_EQ(seen.size(), 7692u);
  // With 7692 distinct nodes reached and 7692 stored, no node lies outside the chains. The figure
  // is twice the 3846 moves of one colour.
  EXPECT_EQ(engine.move_table.nodes.size(), 7692u);
  // A queen has the rook's and the bishop's moves, 896 + 560 = 1456. A king has 420 steps and 2
  // castlings. A pawn has 56 single steps and 98 captures from seven ranks, the mover's first rank
  // among them, then 8 double steps and 14 en passant moves, 176 in all.
  const std::map<PieceCode, int> expected = {
      {WHITE + ROOK, 896},   {BLACK + ROOK, 896},   {WHITE + BISHOP, 560}, {BLACK + BISHOP, 560},
      {WHITE + QUEEN, 1456}, {BLACK + QUEEN, 1456}, {WHITE + KNIGHT, 336}, {BLACK + KNIGHT, 336},
      {WHITE + KING, 422},   {BLACK + KING, 422},   {WHITE + PAWN, 176},   {BLACK + PAWN, 176},
  };
  EXPECT_EQ(per_code, expected);  // no other code has a move
}

// The two texts run in parallel, one word for each node of the chain, so a change to the order of
// the moves has to be made in both.
struct ChainCase {
  PieceCode code;
  const char* square;
  const char* to;    // destinations in chain order
  const char* skip;  // destination of each node's skip ("-": none)
};

// A skip link names the node to go on with when a move is blocked. For the rook on a1, a piece on
// b1 makes c1 to h1 unreachable, so those seven nodes all skip to a2, the start of the next ray.
// The last ray has nowhere to skip to. Knight and king moves block nothing beyond themselves, so
// each skips to the very next node.
TEST(MoveTable, ChainOrdersAndSkipLinks) {
  TestEngine own;
  Engine& engine = own.engine;
  const ChainCase cases[] = {
      // rook a1: no ray towards the a-file, then towards the h-file, up, (down is empty)
      {WHITE + ROOK, "a1", "b1 c1 d1 e1 f1 g1 h1 a2 a3 a4 a5 a6 a7 a8", "a2 a2 a2 a2 a2 a2 a2 - - - - - - -"},
      {WHITE + KNIGHT, "g1", "e2 h3 f3", "h3 f3 -"},
      {WHITE + KING, "e1", "f1 d1 f2 e2 d2 g1 c1", "d1 f2 e2 d2 g1 c1 -"},
      {BLACK + KING, "e1", "f1 d1 f2 e2 d2", "d1 f2 e2 d2 -"},
      {WHITE + KING, "e8", "f7 e7 d7 f8 d8", "e7 d7 f8 d8 -"},
      {BLACK + KING, "e8", "f7 e7 d7 f8 d8 g8 c8", "e7 d7 f8 d8 g8 c8 -"},
      // pawns: captures to file - 1 (towards h) and file + 1, en passant, single step, double step;
      // the steps skip nowhere, so a blocked single step ends the chain
      {WHITE + PAWN, "e2", "f3 d3 e3 e4", "d3 e3 - -"},
      {WHITE + PAWN, "e5", "f6 d6 f6 d6 e6", "d6 f6 d6 e6 -"},
      {WHITE + PAWN, "e7", "f8 d8 e8", "d8 e8 -"},
      {WHITE + PAWN, "e8", "", ""},
      {BLACK + PAWN, "a7", "b6 a6 a5", "a6 - -"},
      {BLACK + PAWN, "e2", "f1 d1 e1", "d1 e1 -"},
      {WHITE + PAWN, "h2", "g3 h3 h4", "h3 - -"},
      // queen d1: the bishop's rays, then the rook's
      {WHITE + QUEEN, "d1", "c2 b3 a4 e2 f3 g4 h5 c1 b1 a1 e1 f1 g1 h1 d2 d3 d4 d5 d6 d7 d8",
       "e2 e2 e2 c1 c1 c1 c1 e1 e1 e1 d2 d2 d2 d2 - - - - - - -"},
      {WHITE + BISHOP, "c1", "b2 a3 d2 e3 f4 g5 h6", "d2 d2 - - - - -"},
      {BLACK + BISHOP, "h8", "g7 f6 e5 d4 c3 b2 a1", "- - - - - - -"},
  };
  for (const ChainCase& c : cases) {
    const auto nodes = chain_nodes(engine, c.code, c.square);
    EXPECT_EQ(destinations(nodes), words(c.to)) << c.code << ' ' << c.square;
    EXPECT_EQ(skips(nodes), words(c.skip)) << c.code << ' ' << c.square;
  }
}

TEST(MoveTable, PawnMoveFields) {
  TestEngine own;
  Engine& engine = own.engine;
  const auto e2 = chain_nodes(engine, WHITE + PAWN, "e2");
  // The checks below index the chain by place: 0 is the capture on f3, 1 the capture on d3, 2 the
  // step to e3, 3 the double step to e4. A shorter chain must stop the test here.
  ASSERT_EQ(e2.size(), 4u);
  EXPECT_EQ(e2[0]->move.enemy_mask, squares_mask({"f3"}));  // capture
  EXPECT_EQ(e2[0]->move.empty_mask, 0u);
  EXPECT_EQ(e2[2]->move.empty_mask, squares_mask({"e3"}));  // single step
  EXPECT_EQ(e2[2]->move.double_step_square, nullptr);
  // The mask can leave out e3 because the single step comes first in the chain and has no skip:
  // with e3 occupied the chain ends before the double step is reached.
  EXPECT_EQ(e2[3]->move.empty_mask, squares_mask({"e4"}));  // double step: its destination only
  EXPECT_EQ(square_name(e2[3]->move.double_step_square), "e4");
  for (const MoveNode* n : e2) {
    EXPECT_FALSE(n->move.promotes);
    EXPECT_FALSE(n->move.marks_moved);
    EXPECT_EQ(n->move.en_passant_victim, nullptr);
  }

  // Places 0 and 1 are the plain captures on f6 and d6, places 2 and 3 the en passant moves to the
  // same squares, and place 4 is the step to e6.
  const auto e5 = chain_nodes(engine, WHITE + PAWN, "e5");
  ASSERT_EQ(e5.size(), 5u);
  EXPECT_EQ(square_name(e5[2]->move.en_passant_victim), "f5");
  EXPECT_EQ(square_name(e5[3]->move.en_passant_victim), "d5");
  // In en passant the pawn taken stands on d5, beside the mover, and not on the destination. So d6
  // has to be empty, and no enemy piece is asked for there.
  EXPECT_EQ(e5[3]->move.empty_mask, squares_mask({"d6"}));
  EXPECT_EQ(e5[3]->move.enemy_mask, 0u);
  EXPECT_EQ(e5[1]->move.en_passant_victim, nullptr);

  // The captures on f8 and d8 promote as well as the step to e8. Promotion goes by the colour's
  // last rank: Black promotes from e2 but not from e7.
  for (const MoveNode* n : chain_nodes(engine, WHITE + PAWN, "e7")) EXPECT_TRUE(n->move.promotes);
  for (const MoveNode* n : chain_nodes(engine, BLACK + PAWN, "e2")) EXPECT_TRUE(n->move.promotes);
  for (const MoveNode* n : chain_nodes(engine, BLACK + PAWN, "e7")) EXPECT_FALSE(n->move.promotes);
  const auto a4 = chain_nodes(engine, BLACK + PAWN, "a4");  // Black's fifth rank
  EXPECT_EQ(destinations(a4), words("b3 b3 a3"));
  // A pawn on the a-file has one neighbouring file, so its single en passant move is at place 1,
  // not at 2 as for the pawn on e5.
  EXPECT_EQ(square_name(a4[1]->move.en_passant_victim), "b4");
}

TEST(MoveTable, CastlingMovesAndMovedMarks) {
  TestEngine own;
  Engine& engine = own.engine;
  struct CastlingCase {
    PieceCode code;
    const char* king_from;
    std::size_t index;  // place in the king's chain
    const char* to;
    // Squares between king and rook, with h1 as bit 0 and a1 as bit 7. 6 is bits 1 and 2, g1 and
    // f1; 112 is bits 4 to 6, d1, c1 and b1. Black's masks are the same ones moved up seven ranks,
    // 56 bits.
    Bitboard between;
    const char* rook_from;
    const char* rook_to;
  };
  const CastlingCase cases[] = {
      {WHITE + KING, "e1", 5, "g1", 6, "h1", "f1"},
      {WHITE + KING, "e1", 6, "c1", 112, "a1", "d1"},
      {BLACK + KING, "e8", 5, "g8", Bitboard{6} << 56, "h8", "f8"},
      {BLACK + KING, "e8", 6, "c8", Bitboard{112} << 56, "a8", "d8"},
  };
  for (const CastlingCase& c : cases) {
    const auto nodes = chain_nodes(engine, c.code, c.king_from);
    ASSERT_GT(nodes.size(), c.index);
    const Move& m = nodes[c.index]->move;
    ASSERT_NE(m.castling, nullptr) << c.to;
    EXPECT_EQ(square_name(m.to), c.to);
    // The move's own mask covers just the king's destination; the other squares that must be free
    // are in the castling record's between_mask.
    EXPECT_EQ(m.empty_mask, m.to->mask);
    EXPECT_EQ(m.castling->between_mask, c.between);
    EXPECT_EQ(square_name(m.castling->rook_from), c.rook_from);
    EXPECT_EQ(square_name(m.castling->rook_to), c.rook_to);
    EXPECT_FALSE(m.marks_moved);
    // The king's five ordinary steps from its home square fill places 0 to 4, ahead of the
    // castlings at 5 and 6. They mark the king as moved, while the castling moves leave
    // marks_moved unset.
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_TRUE(nodes[i]->move.marks_moved);
      EXPECT_EQ(nodes[i]->move.castling, nullptr);
    }
  }
  // rook moves and the queen's straight moves mark the mover; diagonal, knight and pawn moves do not
  for (const MoveNode* n : chain_nodes(engine, BLACK + ROOK, "h8")) EXPECT_TRUE(n->move.marks_moved);
  // Files count from the h-file, so d1 is file 4, rank 0. A queen's move from there is straight
  // when it stays on that file or that rank.
  for (const MoveNode* n : chain_nodes(engine, WHITE + QUEEN, "d1"))
    EXPECT_EQ(n->move.marks_moved, n->move.to->file == 4 || n->move.to->rank == 0) << square_name(n->move.to);
  for (const MoveNode* n : chain_nodes(engine, WHITE + KNIGHT, "g1")) EXPECT_FALSE(n->move.marks_moved);
  for (const MoveNode* n : chain_nodes(engine, WHITE + BISHOP, "c1")) EXPECT_FALSE(n->move.marks_moved);
}

// Above means towards the eighth rank for either colour. Square 15 is a2 and 24 is h4. The
// square's own rank is in neither half: for h4 the neighbour g4 is left out, and an edge file has
// one neighbour.
TEST(SpanMasks, FileAndNeighbourSpansAboveAndBelow) {
  EXPECT_EQ(file_span_masks[15].above, squares_mask({"a3", "a4", "a5", "a6", "a7", "a8"}));
  EXPECT_EQ(file_span_masks[15].below, squares_mask({"a1"}));
  EXPECT_EQ(adjacent_span_masks[24].above, squares_mask({"g5", "g6", "g7", "g8"}));
  EXPECT_EQ(adjacent_span_masks[24].below, squares_mask({"g1", "g2", "g3"}));
  EXPECT_EQ(adjacent_span_masks[sq("e4")].above, squares_mask({"d5", "d6", "d7", "d8", "f5", "f6", "f7", "f8"}));
  EXPECT_EQ(adjacent_span_masks[sq("a1")].below, 0u);
  EXPECT_EQ(file_span_masks[sq("d8")].above, 0u);
  EXPECT_EQ(file_span_masks[sq("d8")].below, squares_mask({"d1", "d2", "d3", "d4", "d5", "d6", "d7"}));
}

TEST(MoveRecord, CoordinateTextAndSameMove) {
  TestEngine own;
  Engine& engine = own.engine;
  EXPECT_EQ(move_text(&chain_nodes(engine, WHITE + PAWN, "e7")[2]->move), "e7e8q");
  EXPECT_EQ(move_text(&chain_nodes(engine, WHITE + PAWN, "e7")[0]->move), "e7f8q");
  EXPECT_EQ(move_text(&chain_nodes(engine, WHITE + KING, "e1")[5]->move), "e1g1");
  EXPECT_EQ(move_text(&chain_nodes(engine, BLACK + KING, "e8")[6]->move), "e8c8");
  // The chain from d2 (index 8 + 4 = 12) runs e3, c3, d3, d4, so three next links lead to the
  // double step. It lands on index 24 + 4 = 28.
  const Move& double_step = chain_of(engine.move_table, WHITE + PAWN, 12).head->next->next->next->move;
  EXPECT_EQ(double_step.to->index, 28);
  EXPECT_EQ(move_text(&double_step), "d2d4");
  // a rook's and a queen's a1a2 are different records but the same move
  const Move* rook = chain_move(engine, WHITE + ROOK, "a1", "a2");
  const Move* queen = chain_move(engine, WHITE + QUEEN, "a1", "a2");
  ASSERT_NE(rook, nullptr);
  ASSERT_NE(queen, nullptr);
  EXPECT_NE(rook, queen);
  EXPECT_EQ(move_text(queen), "a1a2");
  EXPECT_TRUE(same_move(rook, queen));
  EXPECT_FALSE(same_move(rook, chain_move(engine, WHITE + ROOK, "a1", "a3")));
  // The start and the destination both count, in that order: a2a1 is not the same move as a1a2.
  EXPECT_FALSE(same_move(rook, chain_move(engine, WHITE + ROOK, "a2", "a1")));
}

TEST(PlyStack, ResetEmptiesListsAndStates) {
  TestEngine own;
  Engine& engine = own.engine;
  setup_initial_position(engine);
  prepare_root(engine);
  generate_moves(engine);
  // A move is played first so that the reset has a used list and used states to clear.
  make_listed_move(engine, "e2e4");
  reset_ply_stack(engine);
  EXPECT_EQ(engine.ply, 0u);
  for (int p = 0; p < MAX_PLY; ++p) {
    const PlyState& s = engine.ply_states[p];
    EXPECT_TRUE(engine.move_lists[p].empty());
    // The reset lists still have room for at least 100 moves, so filling them up to that needs no
    // new allocation.
    EXPECT_GE(engine.move_lists[p].capacity(), 100u);
    EXPECT_EQ(s.key, 0u);
    EXPECT_EQ(s.last_irreversible, 0);
    EXPECT_EQ(s.captured, nullptr);
    // The cleared value of this flag is true, unlike the zeros and nulls of the other fields.
    EXPECT_TRUE(s.saved_moved);
    EXPECT_EQ(s.en_passant_pawn, nullptr);
    EXPECT_EQ(s.forbidden_mask, 0u);
  }
}

TEST(BestLines, UpdateRecordAndPrint) {
  TestEngine own;
  Engine& engine = own.engine;
  pv_clear(engine);
  EXPECT_EQ(output_of([&] { print_line(engine); }), "\n");
  // With no iteration recorded the answer is an empty line with score and depth 0, not a failure.
  const IterationLine none = pv_last_iteration(engine);
  EXPECT_TRUE(none.moves.empty());
  EXPECT_EQ(none.score, 0);
  EXPECT_EQ(none.depth, 0);

  const Move* e2e4 = &chain_nodes(engine, WHITE + PAWN, "e2")[3]->move;
  const Move* e7e5 = &chain_nodes(engine, BLACK + PAWN, "e7")[3]->move;
  const Move* g1f3 = &chain_nodes(engine, WHITE + KNIGHT, "g1")[2]->move;
  // a child without a line of its own contributes an empty tail
  engine.pv.pv_length[4] = 4;
  pv_update(engine, g1f3, 3);
  // pv_length holds the index just past a line's last move, not a count. A line at ply 3 begins at
  // index 3, so one move gives 4, and a length equal to the ply means an empty line.
  EXPECT_EQ(engine.pv.pv_length[3], 4);
  EXPECT_EQ(engine.pv.pv_moves[3][3], g1f3);
  // lines grow towards the root
  engine.pv.pv_length[3] = 3;
  // The order is deepest ply first, because each update puts its move in front of the line held
  // one ply further down. The end index 3 is passed up unchanged to ply 0, where it equals the
  // number of moves.
  pv_update(engine, g1f3, 2);
  pv_update(engine, e7e5, 1);
  pv_update(engine, e2e4, 0);
  EXPECT_EQ(engine.pv.pv_length[0], 3);
  // A space follows each move, the last one included.
  EXPECT_EQ(output_of([&] { print_line(engine); }), "e2e4 e7e5 g1f3 \n");
  pv_record_iteration(engine, 25, 3);
  const IterationLine line = pv_last_iteration(engine);
  EXPECT_EQ(line.moves, (std::vector<const Move*>{e2e4, e7e5, g1f3}));
  EXPECT_EQ(line.score, 25);
  EXPECT_EQ(line.depth, 3);
  // Clearing drops the recorded iterations and the previous line as well as the current one.
  pv_clear(engine);
  EXPECT_TRUE(engine.pv.iteration_lines.empty());
  EXPECT_EQ(engine.pv.pv_length[0], 0);
  EXPECT_EQ(engine.pv.previous_pv[0], nullptr);
}

}  // namespace
