// move_table.cpp builds every move of every piece from every square once,
// into chains of nodes, and fills the pawn-span masks.
#include "moves/move_table.h"

#include <algorithm>

namespace {

bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// The chains keep the returned address, so nodes must not move while the table grows:
// build_move_table reserves MOVE_RECORDS entries first, and that count must cover every node made
// here.
MoveNode* new_node(MoveTable& table, int file, int rank, int to_file, int to_rank) {
  MoveNode& node = table.nodes.emplace_back();
  node.move = Move{square_at(file, rank), square_at(to_file, to_rank), 0, 0, nullptr, nullptr, nullptr, false, false};
  node.next = nullptr;
  node.skip = nullptr;
  node.ray_reach = 0;
  return &node;
}

// Links nodes one after the other; with `skip_is_next` every node's skip is
// its next (a run of independent moves), otherwise every skip is none.
MoveNode* link_run(MoveNode* const* nodes, int count, bool skip_is_next) {
  for (int i = 0; i < count; ++i) {
    nodes[i]->next = i + 1 < count ? nodes[i + 1] : nullptr;
    nodes[i]->skip = skip_is_next ? nodes[i]->next : nullptr;
  }
  // An empty run gives null, which append_chain ignores.
  return count > 0 ? nodes[0] : nullptr;
}

// Attaches a run of nodes behind a chain: every node of the chain without a
// way on (skip none) now skips to the run's first node.
void append_chain(MoveChain& target, MoveNode* first) {
  if (!first) return;
  // This pass must come before the run is linked on. Afterwards the loop would also enter the new
  // run and send its nodes without a skip back to the run's own start, making a cycle.
  for (MoveNode* node = target.head; node; node = node->next)
    if (!node->skip) node->skip = first;
  if (target.tail)
    target.tail->next = first;
  else
    target.head = first;
  // The run may itself be a chain of several rays, as in add_queen_moves, so its end is found by
  // walking.
  MoveNode* last = first;
  while (last->next) last = last->next;
  target.tail = last;
}

struct RayStep {
  int file_step;
  int rank_step;
};

// Builds the rays one by one and attaches every non-empty ray.
void add_rays(MoveTable& table, MoveChain& target, int file, int rank, const RayStep (&rays)[4], bool marks_moved) {
  for (const RayStep& ray : rays) {
    MoveNode* nodes[8];
    int count = 0;
    for (int f = file + ray.file_step, r = rank + ray.rank_step; on_board(f, r);
         f += ray.file_step, r += ray.rank_step) {
      MoveNode* node = new_node(table, file, rank, f, r);
      node->move.marks_moved = marks_moved;
      nodes[count++] = node;
    }
    // Within a ray skip stays none until the next ray is appended; then each node of this ray
    // skips to that ray's first move, past the squares further out.
    if (count > 0) append_chain(target, link_run(nodes, count, false));
  }
}

// Files count from the h-file, so {1, 0} runs towards the a-file. The order of the rays becomes
// chain order, and with it the order of generated moves.
constexpr RayStep ROOK_RAYS[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr RayStep BISHOP_RAYS[4] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};

void add_rook_moves(MoveTable& table, MoveChain& target, int file, int rank) {
  add_rays(table, target, file, rank, ROOK_RAYS, true);
}

void add_bishop_moves(MoveTable& table, MoveChain& target, int file, int rank) {
  add_rays(table, target, file, rank, BISHOP_RAYS, false);
}

// The last diagonal ray gets its skip to the first straight move only at the second append. The
// straight moves come from add_rook_moves, so they carry marks_moved for a queen too.
void add_queen_moves(MoveTable& table, MoveChain& target, int file, int rank) {
  MoveChain diagonal{nullptr, nullptr, 0};
  MoveChain straight{nullptr, nullptr, 0};
  add_bishop_moves(table, diagonal, file, rank);
  add_rook_moves(table, straight, file, rank);
  append_chain(target, diagonal.head);
  append_chain(target, straight.head);
}

void add_knight_moves(MoveTable& table, MoveChain& target, int file, int rank) {
  MoveNode* nodes[8];
  int count = 0;
  // A product of 2 or -2 means a step of 1 one way and 2 the other: dr = -2, df = 1 passes, while
  // 2 by 2 gives 4 and is dropped.
  for (int dr = -2; dr <= 2; ++dr)
    for (int df = -2; df <= 2; ++df)
      if ((dr * df == 2 || dr * df == -2) && on_board(file + df, rank + dr))
        nodes[count++] = new_node(table, file, rank, file + df, rank + dr);
  append_chain(target, link_run(nodes, count, true));
}

void add_king_moves(MoveTable& table, MoveChain& target, int file, int rank, std::int32_t colour) {
  MoveNode* nodes[10];
  int count = 0;
  for (int dr = -1; dr <= 1; ++dr)
    for (int df = -1; df <= 1; ++df) {
      if ((dr == 0 && df == 0) || !on_board(file + df, rank + dr)) continue;
      MoveNode* node = new_node(table, file, rank, file + df, rank + dr);
      node->move.marks_moved = true;
      nodes[count++] = node;
    }
  // The king's start square (the e-file) on its own back rank.
  constexpr int E_FILE = 3;
  const bool white_home = colour == WHITE && file == E_FILE && rank == 0;
  const bool black_home = colour == BLACK && file == E_FILE && rank == 7;
  if (white_home || black_home) {
    const int shift = white_home ? 0 : 56;  // White's back rank, or Black's
    // kingside: king to g, rook h -> f; queenside: king to c, rook a -> d.
    // The squares between king and rook must be empty, and none of them may
    // be attacked after the castle (b1/b8 included): f1 g1, and d1 c1 b1.
    constexpr Bitboard KINGSIDE_BETWEEN = (Bitboard{1} << 1) | (Bitboard{1} << 2);
    constexpr Bitboard QUEENSIDE_BETWEEN = (Bitboard{1} << 4) | (Bitboard{1} << 5) | (Bitboard{1} << 6);
    struct CastlingMove {
      int king_to;
      Bitboard between;
      int rook_from;
      int rook_to;
    };
    const CastlingMove moves[2] = {{1, KINGSIDE_BETWEEN, 0, 2}, {5, QUEENSIDE_BETWEEN, 7, 4}};
    for (const CastlingMove& c : moves) {
      CastlingRule& rule = table.castling_rules.emplace_back(
          CastlingRule{c.between << shift, square_at(c.rook_from + shift), square_at(c.rook_to + shift),
                       (c.between << shift) | square_at(file, rank)->mask, square_at(c.king_to, rank), false});
      MoveNode* node = new_node(table, file, rank, c.king_to, rank);
      node->move.empty_mask = node->move.to->mask;
      node->move.castling = &rule;
      nodes[count++] = node;
    }
  }
  append_chain(target, link_run(nodes, count, true));
}

void add_pawn_moves(MoveTable& table, MoveChain& target, int file, int rank, std::int32_t colour) {
  const bool white = colour == WHITE;
  const int d = white ? 1 : -1;
  const int last_rank = white ? 7 : 0;
  const int start_rank = white ? 1 : 6;
  const int seventh_rank = white ? 6 : 1;
  const int fifth_rank = white ? 4 : 3;
  if (rank == last_rank) return;

  MoveNode* captures[4];
  int capture_count = 0;
  for (int f : {file - 1, file + 1}) {
    if (!on_board(f, rank + d)) continue;
    MoveNode* node = new_node(table, file, rank, f, rank + d);
    node->move.enemy_mask = node->move.to->mask;
    node->move.promotes = rank == seventh_rank;
    captures[capture_count++] = node;
  }
  if (rank == fifth_rank) {
    // These nodes repeat the squares of the plain captures with the opposite condition on the
    // target, so at most one of each pair applies. A white pawn on e5 (file 3, rank 4) going to d6
    // (file 4, rank 5) takes the pawn on d5 (file 4, rank 4).
    for (int f : {file - 1, file + 1}) {
      if (!on_board(f, rank + d)) continue;
      MoveNode* node = new_node(table, file, rank, f, rank + d);
      node->move.empty_mask = node->move.to->mask;
      node->move.en_passant_victim = square_at(f, rank);
      captures[capture_count++] = node;
    }
  }
  MoveNode* steps[2];
  int step_count = 0;
  if (on_board(file, rank + d)) {
    MoveNode* node = new_node(table, file, rank, file, rank + d);
    node->move.empty_mask = node->move.to->mask;
    node->move.promotes = rank == seventh_rank;
    steps[step_count++] = node;
  }
  if (rank == start_rank) {
    MoveNode* node = new_node(table, file, rank, file, rank + 2 * d);
    node->move.empty_mask = node->move.to->mask;
    node->move.double_step_square = node->move.to;
    steps[step_count++] = node;
  }
  append_chain(target, link_run(captures, capture_count, true));
  // With skip none inside this run, the single step's skip does not lead to the double step, so a
  // blocked first square rules out both. The last capture gets its skip to the single step here.
  append_chain(target, link_run(steps, step_count, false));
}

// The squares of a back rank from one file to another, both included.
Bitboard rank_span(int rank, int file_a, int file_b) {
  Bitboard span = 0;
  for (int file = std::min(file_a, file_b); file <= std::max(file_a, file_b); ++file)
    span |= square_at(file, rank)->mask;
  return span;
}

// Every castle of a king and rook anywhere on their back rank: the king to
// the g-file and the rook to the f-file when the rook stands on the king's
// h-file side, the king to the c-file and the rook to the d-file otherwise.
void add_any_file_castles(MoveTable& table) {
  constexpr int G_FILE = 1, F_FILE = 2, D_FILE = 4, C_FILE = 5;
  for (int slot = 0; slot < 2; ++slot) {
    const int rank = slot == 0 ? 0 : 7;
    for (int king_file = 0; king_file < 8; ++king_file)
      for (int rook_file = 0; rook_file < 8; ++rook_file) {
        Move& move = table.any_file_castles[slot][king_file][rook_file];
        CastlingRule& rule = table.any_file_rules[slot][king_file][rook_file];
        if (king_file == rook_file) {
          move = Move{};
          rule = CastlingRule{};
          continue;
        }
        const bool kingside = rook_file < king_file;
        const int king_to = kingside ? G_FILE : C_FILE;
        const int rook_to = kingside ? F_FILE : D_FILE;
        const Bitboard own = square_at(king_file, rank)->mask | square_at(rook_file, rank)->mask;
        const Bitboard crossed = rank_span(rank, king_file, king_to) | rank_span(rank, rook_file, rook_to);
        rule = CastlingRule{crossed & ~own,           square_at(rook_file, rank),
                            square_at(rook_to, rank), rank_span(rank, king_file, king_to),
                            square_at(king_to, rank), true};
        move = Move{square_at(king_file, rank), square_at(rook_file, rank), 0, 0, &rule, nullptr, nullptr, false, true};
      }
  }
}

}  // namespace

void build_move_table(MoveTable& table) {
  for (MoveChain& chain : table.chains) chain = MoveChain{nullptr, nullptr, 0};
  table.nodes.clear();
  table.nodes.reserve(MOVE_RECORDS);
  table.castling_rules.clear();
  table.castling_rules.reserve(CASTLING_MOVES);
  auto chain = [&table](PieceCode code, int file, int rank) -> MoveChain& {
    return table.chains[code * BOARD_SQUARES + rank * 8 + file];
  };
  for (int r = 0; r < 8; ++r)
    for (int f = 0; f < 8; ++f) {
      add_rook_moves(table, chain(WHITE + ROOK, f, r), f, r);
      add_rook_moves(table, chain(BLACK + ROOK, f, r), f, r);
      add_bishop_moves(table, chain(WHITE + BISHOP, f, r), f, r);
      add_bishop_moves(table, chain(BLACK + BISHOP, f, r), f, r);
      add_queen_moves(table, chain(WHITE + QUEEN, f, r), f, r);
      add_queen_moves(table, chain(BLACK + QUEEN, f, r), f, r);
      add_knight_moves(table, chain(WHITE + KNIGHT, f, r), f, r);
      add_knight_moves(table, chain(BLACK + KNIGHT, f, r), f, r);
      add_king_moves(table, chain(WHITE + KING, f, r), f, r, WHITE);
      add_king_moves(table, chain(BLACK + KING, f, r), f, r, BLACK);
      add_pawn_moves(table, chain(WHITE + PAWN, f, r), f, r, WHITE);
      add_pawn_moves(table, chain(BLACK + PAWN, f, r), f, r, BLACK);
    }
  for (MoveChain& c : table.chains)
    for (MoveNode* node = c.head; node; node = node->next) {
      c.reach |= node->move.to->mask;
      for (const MoveNode* rest = node; rest && rest != node->skip; rest = rest->next)
        node->ray_reach |= rest->move.to->mask;
    }
  build_attack_tables(table, table.attacks);
  add_any_file_castles(table);
}
