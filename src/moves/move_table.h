// move_table.h holds the move table built once at start-up: for every piece
// code and square, a chain of every move that piece could make from there,
// linked so that a blocked sliding ray is left with a single skip.
#pragma once

#include <cstdint>
#include <vector>

#include "board/types.h"
#include "moves/attacks.h"
#include "moves/move.h"

// A chain node carries its Move record. `next` runs outwards along a ray and
// then into the following ray; `skip` jumps straight to the following ray.
struct MoveNode {
  Move move;
  MoveNode* next;
  MoveNode* skip;
  // The destinations of this node and of the rest of its ray (the nodes up
  // to `skip`): when none of them is forbidden, the king-capture test jumps
  // straight to `skip`.
  Bitboard ray_reach;
};

struct MoveChain {
  MoveNode* head;
  MoveNode* tail;
  // Every destination of the chain: a piece whose reach misses the forbidden
  // squares cannot capture a king, so the king-capture test passes it by.
  Bitboard reach;
};

constexpr int MOVE_CHAINS = PIECE_CODES * BOARD_SQUARES;
constexpr int MOVE_RECORDS = 7692;  // every move of both colours, castling included
constexpr int CASTLING_MOVES = 4;

// All chains, indexed by piece code * 64 + square index. The nodes and the
// castling rules are owned here and never move or change after the build.
struct MoveTable {
  MoveChain chains[MOVE_CHAINS];
  // Reserved once for MOVE_RECORDS nodes, so node addresses never change.
  std::vector<MoveNode> nodes;
  std::vector<CastlingRule> castling_rules;
  // Read off the chains once they are complete (the king-capture test).
  AttackTables attacks;
  // The castles of a king and rook anywhere on their back rank, outside the
  // chains: [colour slot][king's file][rook's file] (same files: none). The
  // rook on the king's h-file side makes a kingside castle, on its a-file
  // side a queenside one.
  Move any_file_castles[2][8][8];
  CastlingRule any_file_rules[2][8][8];
};

inline const Move& any_file_castle(const MoveTable& table, int slot, int king_file, int rook_file) {
  return table.any_file_castles[slot][king_file][rook_file];
}

inline const MoveChain& chain_of(const MoveTable& table, PieceCode code, int square_index) {
  return table.chains[code * BOARD_SQUARES + square_index];
}

void build_move_table(MoveTable& table);
