// attacks_test.cpp checks the attack test from the forbidden squares against
// the move walk it stands in for, on every node of perft trees: the
// king-capture answer of generate_moves, that of generate_captures, and the
// check test (which the walk answered after a null move).
#include "moves/attacks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "shell/bench_positions.h"
#include "support/test_board.h"

namespace {

struct Agreement {
  std::uint64_t nodes = 0;
  std::uint64_t judged_moves = 0;      // moves the pin view judged
  std::uint64_t judged_illegal = 0;    // ... and found to leave the king capturable
  std::uint64_t king_captures = 0;     // walk found a king capture (any move)
  std::uint64_t capture_refusals = 0;  // ... by a capture
  std::uint64_t castle_refusals = 0;   // ... of a castling square
  std::uint64_t checks = 0;
  std::vector<std::string> disagreements;
};

bool in_check_by_walk(Engine& engine) {
  make_null_move(engine);
  const bool found = walk_finds_king_capture(engine, Reach::ANY_MOVE);
  unmake_null_move(engine);
  return found;
}

void compare_here(Engine& engine, Agreement& a) {
  ++a.nodes;
  const bool any = walk_finds_king_capture(engine, Reach::ANY_MOVE);
  const bool captures = walk_finds_king_capture(engine, Reach::CAPTURES_ONLY);
  const bool check = in_check_by_walk(engine);
  const Bitboard forbidden = engine.ply_states[engine.ply].forbidden_mask;
  a.king_captures += any;
  a.capture_refusals += captures;
  a.castle_refusals += any && std::popcount(forbidden) > 2;
  a.checks += check;
  if (any == king_capture_possible(engine, Reach::ANY_MOVE) &&
      captures == king_capture_possible(engine, Reach::CAPTURES_ONLY) && check == in_check(engine))
    return;
  if (a.disagreements.size() < 10) {
    std::ostringstream text;
    text << write_fen(engine) << " forbidden " << std::hex << forbidden << std::dec << ": walk " << any << captures
         << check << ", attack test " << king_capture_possible(engine, Reach::ANY_MOVE)
         << king_capture_possible(engine, Reach::CAPTURES_ONLY) << in_check(engine);
    a.disagreements.push_back(text.str());
  }
}

// Compares at this node and, when it stands, below every move to `depth`.
void visit(Engine& engine, int depth, Agreement& a) {
  compare_here(engine, a);
  if (depth == 0 || walk_finds_king_capture(engine, Reach::ANY_MOVE)) return;
  fill_move_list(engine);
  PinView view;
  view_pins(engine, view);
  const MoveList& list = engine.move_lists[engine.ply];  // deeper plies use their own lists
  for (std::size_t i = 0; i < list.size(); ++i) {
    const int stands = move_stands(engine, view, list[i].move);
    make_move(engine, list[i].move);
    if (stands >= 0) {
      ++a.judged_moves;
      a.judged_illegal += stands == 0;
      if (stands != (walk_finds_king_capture(engine, Reach::ANY_MOVE) ? 0 : 1) && a.disagreements.size() < 10)
        a.disagreements.push_back("pin view wrong after " + move_text(list[i].move) + ": " + write_fen(engine));
    }
    visit(engine, depth - 1, a);
    unmake_move(engine, list[i].move);
  }
}

void visit_position(Engine& engine, const std::string& fen, int depth, Agreement& a) {
  set_fen_silently(engine, fen);
  prepare_root(engine);
  visit(engine, depth, a);
}

std::string report(const Agreement& a) {
  std::string text;
  for (const std::string& line : a.disagreements) text += line + "\n";
  return text;
}

// The perft reference file: each position with the deepest depth whose
// count stays within `most_paths`.
std::map<std::string, int> reference_positions(std::uint64_t most_paths) {
  std::map<std::string, int> depths;
  std::ifstream file(HALVORE_TEST_DATA "/perft-reference.txt");
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string fen, depth, count;
    std::getline(fields, fen, ';');
    std::getline(fields, depth, ';');
    std::getline(fields, count, ';');
    if (std::stoull(count) > most_paths) continue;
    int& deepest = depths[fen];
    deepest = std::max(deepest, std::stoi(depth));
  }
  return depths;
}

TEST(AttackTest, AgreesWithTheWalkOnEveryNodeOfThePerftReferencePositions) {
  TestEngine own;
  Engine& engine = own.engine;
  const std::map<std::string, int> positions = reference_positions(500000);
  ASSERT_GE(positions.size(), 12u);
  Agreement a;
  for (const auto& [fen, depth] : positions) visit_position(engine, fen, depth, a);
  EXPECT_TRUE(a.disagreements.empty()) << report(a);
  std::cout << a.nodes << " nodes, " << a.king_captures << " king captures (" << a.capture_refusals << " by a capture, "
            << a.castle_refusals << " of a castle), " << a.checks << " checks; the pin view judged " << a.judged_moves
            << " moves, " << a.judged_illegal << " of them illegal" << std::endl;
  // The trees hold every kind of answer.
  EXPECT_GT(a.nodes, 1000000u);
  EXPECT_GT(a.king_captures, 10000u);
  EXPECT_GT(a.capture_refusals, 1000u);
  EXPECT_GT(a.castle_refusals, 100u);
  EXPECT_GT(a.checks, 10000u);
  EXPECT_GT(a.judged_moves, 1000000u);
  EXPECT_GT(a.judged_illegal, 1000u);
}

TEST(AttackTest, AgreesWithTheWalkFromTheBenchPositionsAndOddBoards) {
  TestEngine own;
  Engine& engine = own.engine;
  std::vector<std::string> fens(BENCH_FENS, BENCH_FENS + BENCH_POSITIONS);
  const std::vector<std::string> odd = {
      // pawns on their own and on the far back rank: the one on its own
      // first rank moves (no double step), the one on the last rank not
      "P3k2p/8/8/8/8/8/8/p3K2P w - - 0 1",
      "P3k2p/8/8/8/8/8/8/p3K2P b - - 0 1",
      // two kings of one colour; a missing king
      "4k3/8/8/3K4/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/3K4/8/8/8/4K3 b - - 0 1",
      "8/8/8/3q4/8/8/8/4K3 w - - 0 1",
      // castling beside an enemy king and with pieces on the crossed squares
      "8/8/8/8/8/8/5ppp/R3K1kR w KQ - 0 1",
      "r3k2r/8/8/8/8/8/8/R1n1K1Nr w KQkq - 0 1",
      "r3k2r/1p4p1/8/8/8/8/1P4P1/R3K2R b KQkq - 0 1",
      // pawns about to step onto castling squares left empty
      "4k3/8/8/8/8/8/3p1p2/R3K2R w KQ - 0 1",
      "r3k2r/2P1P3/8/8/8/8/8/4K3 b kq - 0 1",
      // no side to move
      "r3k2r/8/8/8/8/8/8/R3K2R x KQkq - 0 1",
  };
  fens.insert(fens.end(), odd.begin(), odd.end());
  Agreement a;
  for (const std::string& fen : fens) visit_position(engine, fen, 3, a);
  EXPECT_TRUE(a.disagreements.empty()) << report(a);
  EXPECT_GT(a.king_captures, 1000u);
}

TEST(AttackTest, AgreesAfterAnUnderPromotion) {
  TestEngine own;
  Engine& engine = own.engine;
  // The promoted piece keeps the pawn's place in the piece list and takes
  // the moves of its new code.
  Agreement a;
  for (const char* word : {"a7a8n", "a7a8b", "a7a8r"}) {
    set_fen_silently(engine, "1k6/P7/8/8/8/8/8/4K3 w - - 0 1");
    {
      CaptureOutput quiet;
      ASSERT_NE(play_move_word(engine, word), nullptr) << word;
    }
    visit(engine, 4, a);
  }
  EXPECT_TRUE(a.disagreements.empty()) << report(a);
}

}  // namespace
