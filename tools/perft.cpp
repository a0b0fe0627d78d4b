// perft.cpp counts the legal move paths of a position with the engine's own
// generation, make/unmake and king-capture legality test.
//
//   halvore-perft "<FEN>" <depth> [--divide]
//
// A move counts when, after it is made, the generation at the child finds no
// king capture. With --divide the count below each root move comes first.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "board/engine.h"
#include "board/fen.h"
#include "moves/generate.h"
#include "moves/make_move.h"

namespace {

#ifdef HALVORE_CHECKS
// Snapshot of everything make/unmake must restore.
struct BoardImage {
  const Piece* cells[BOARD_SQUARES];
  std::vector<Piece> pieces;
  std::int32_t side;
  Bitboard occupancy[2];
};

BoardImage take_image() {
  const Board& b = engine.board;
  BoardImage image{};
  for (int i = 0; i < BOARD_SQUARES; ++i) image.cells[i] = b.cells[i].piece;
  for (const auto& p : b.pieces) image.pieces.push_back(*p);
  image.side = b.side_to_move;
  image.occupancy[0] = b.occupancy[0];
  image.occupancy[1] = b.occupancy[1];
  return image;
}

void require(bool ok, const char* what) {
  if (!ok) {
    std::cout << "consistency check failed: " << what << std::endl;
    std::exit(2);
  }
}

bool same_image(const BoardImage& a, const BoardImage& b) {
  for (int i = 0; i < BOARD_SQUARES; ++i)
    if (a.cells[i] != b.cells[i]) return false;
  if (a.pieces.size() != b.pieces.size() || a.side != b.side || a.occupancy[0] != b.occupancy[0] ||
      a.occupancy[1] != b.occupancy[1])
    return false;
  for (std::size_t i = 0; i < a.pieces.size(); ++i)
    if (a.pieces[i].code != b.pieces[i].code || a.pieces[i].square != b.pieces[i].square ||
        a.pieces[i].moved != b.pieces[i].moved)
      return false;
  return true;
}
#endif

// Legal paths of `depth` plies from the current ply; the current ply's list
// must already be generated.
std::uint64_t count_paths(int depth) {
  Engine& e = engine;
  std::uint64_t total = 0;
  const MoveList& list = e.move_lists[e.ply];
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Move* m = list[i].move;
#ifdef HALVORE_CHECKS
    const BoardImage before = take_image();
#endif
    make_move(m);
#ifdef HALVORE_CHECKS
    require(e.ply_states[e.ply].key == compute_key(), "incremental key");
#endif
    generate_moves();
    if (!e.king_capture_found) total += depth <= 1 ? 1 : count_paths(depth - 1);
    unmake_move(m);
#ifdef HALVORE_CHECKS
    require(same_image(before, take_image()), "unmake restores the board");
#endif
  }
  return total;
}

void prepare_root() {
  Engine& e = engine;
  reset_ply_stack();
  e.ply_states[0].key = compute_key();
  e.ply_states[0].en_passant_pawn = e.board.en_passant_pawn;
  generate_moves();
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc < 3) {
    std::cout << "usage: halvore-perft \"<FEN>\" <depth> [--divide]" << std::endl;
    return 2;
  }
  const std::string fen = argv[1];
  const int depth = std::atoi(argv[2]);
  const bool divide = argc > 3 && std::string(argv[3]) == "--divide";
  if (depth < 1 || depth > MAX_PLY - 2) {
    std::cout << "depth must be 1 to " << MAX_PLY - 2 << std::endl;
    return 2;
  }
  read_fen(fen);
  drop_captured_pieces();
  const auto start = std::chrono::steady_clock::now();
  prepare_root();
  std::uint64_t total = 0;
  if (divide) {
    Engine& e = engine;
    const MoveList root = e.move_lists[0];
    for (const MoveEntry& entry : root) {
      make_move(entry.move);
      generate_moves();
      const bool legal = !e.king_capture_found;
      const std::uint64_t below = !legal ? 0 : depth <= 1 ? 1 : count_paths(depth - 1);
      unmake_move(entry.move);
      if (!legal) continue;
      print_move(entry.move);
      std::cout << ": " << below << std::endl;
      total += below;
    }
  } else {
    total = count_paths(depth);
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  const std::uint64_t nps = ms > 0 ? total * 1000 / static_cast<std::uint64_t>(ms) : 0;
  std::cout << "time " << ms << " ms, " << nps << " nodes per second" << std::endl;
  std::cout << "nodes " << total << std::endl;
  return 0;
}
