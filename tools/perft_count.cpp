// perft_count.cpp implements the perft counting shared by the perft tool and
// the perft reference test.
#include "perft_count.h"

#include <cstdlib>
#include <iostream>

#include "board/engine.h"
#include "board/fen.h"
#include "moves/attacks.h"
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

// Fills `image` from the board; the images are kept per ply and reused, so
// that the check allocates nothing once every ply has been reached.
void take_image(Engine& engine, BoardImage& image) {
  const Board& b = engine.board;
  for (int i = 0; i < BOARD_SQUARES; ++i) image.cells[i] = b.cells[i].piece;
  image.pieces.clear();
  for (const auto& p : b.pieces) image.pieces.push_back(*p);
  image.side = b.side_to_move;
  image.occupancy[0] = b.occupancy[0];
  image.occupancy[1] = b.occupancy[1];
}

BoardImage images[MAX_PLY];  // before the move made from each ply
BoardImage after_unmake;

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

// A broken invariant ends the count at once: every later number would be
// meaningless.
void require(bool ok, const char* what) {
  if (!ok) {
    std::cout << "consistency check failed: " << what << std::endl;
    std::exit(2);
  }
}
#endif

// The piece types a promoting pawn becomes by the rules of chess, besides
// the queen of the move table.
constexpr std::int32_t UNDER_PROMOTIONS[3] = {ROOK, BISHOP, KNIGHT};

// Paths of `depth` plies from the current ply, whose list is generated.
template <bool CHESS_RULES>
std::uint64_t count_from(Engine& engine, int depth);

// Makes `move`, generates at the child and counts the paths of `depth` plies
// that start with it; unmakes it. `legal` tells whether the move itself
// stands (no king capture at the child). By the rules of chess a promotion
// is four moves: the queen of the move table, then the same move with the
// piece turned into a rook, a bishop and a knight (the key follows, as
// play_move_word does it), and back to the queen before the unmake.
template <bool CHESS_RULES>
std::uint64_t paths_through(Engine& engine, const Move* move, int depth, bool& legal) {
#ifdef HALVORE_CHECKS
  Engine& e = engine;
#endif
#ifdef HALVORE_CHECKS
  BoardImage& before = images[e.ply];
  take_image(engine, before);
#endif
  make_move(engine, move);  // checking builds: the board and the key are checked there
  // The last ply needs only the legality of the move, not the child's list.
  if (depth <= 1) {
    legal = !detect_king_capture(engine);
  } else {
    legal = !generate_moves(engine);
  }
  std::uint64_t paths = !legal ? 0 : depth <= 1 ? 1 : count_from<CHESS_RULES>(engine, depth - 1);
  if (CHESS_RULES && legal && move->promotes) {
    if (depth <= 1) {
      paths = 4;
    } else {
      Piece* piece = engine.board.cells[move->to->index].piece;
      const std::int32_t colour = colour_of(piece->code);
      for (const std::int32_t type : UNDER_PROMOTIONS) {
        piece->code = colour + type;
        engine.ply_states[engine.ply].key = compute_key(engine);
        generate_moves(engine);
        paths += count_from<CHESS_RULES>(engine, depth - 1);
      }
      piece->code = colour + QUEEN;
    }
  }
  unmake_move(engine, move);
#ifdef HALVORE_CHECKS
  take_image(engine, after_unmake);
  require(same_image(before, after_unmake), "unmake restores the board");
#endif
  return paths;
}

template <bool CHESS_RULES>
std::uint64_t count_from(Engine& engine, int depth) {
  std::uint64_t total = 0;
  // The list of this ply stays put while deeper plies fill their own lists.
  const MoveList& list = engine.move_lists[engine.ply];
#ifndef HALVORE_CHECKS
  // On the last ply most moves are judged without being made (attacks.h);
  // the checking builds make and unmake every move, to check them too.
  if (depth == 1) {
    PinView view;
    view_pins(engine, view);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const int stands = move_stands(engine, view, list[i].move);
      if (stands >= 0) {
        total += static_cast<std::uint64_t>(stands) * (CHESS_RULES && list[i].move->promotes ? 4 : 1);
      } else {
        bool legal = false;
        total += paths_through<CHESS_RULES>(engine, list[i].move, depth, legal);
      }
    }
    return total;
  }
#endif
  for (std::size_t i = 0; i < list.size(); ++i) {
    bool legal = false;
    total += paths_through<CHESS_RULES>(engine, list[i].move, depth, legal);
  }
  return total;
}

template <bool CHESS_RULES>
std::vector<RootMoveCount> divide_from(Engine& engine, int depth) {
  std::vector<RootMoveCount> counts;
  const MoveList& root = engine.move_lists[engine.ply];
  for (std::size_t i = 0; i < root.size(); ++i) {
    bool legal = false;
    const std::uint64_t paths = paths_through<CHESS_RULES>(engine, root[i].move, depth, legal);
    if (legal) counts.push_back(RootMoveCount{root[i].move, paths});
  }
  return counts;
}

}  // namespace

void prepare_perft_root(Engine& engine) {
  reset_ply_stack(engine);
  prepare_root(engine);
  generate_moves(engine);
}

std::uint64_t count_paths(Engine& engine, int depth) { return count_from<false>(engine, depth); }

std::vector<RootMoveCount> divide_root(Engine& engine, int depth) { return divide_from<false>(engine, depth); }

std::uint64_t count_chess_paths(Engine& engine, int depth) { return count_from<true>(engine, depth); }

std::vector<RootMoveCount> divide_chess_root(Engine& engine, int depth) { return divide_from<true>(engine, depth); }

void prepare_chess_perft(Engine& engine, const std::string& fen, std::ostream& report) {
  engine.chess960 = true;
  read_fen(engine, fen, report);
  prepare_perft_root(engine);
}
