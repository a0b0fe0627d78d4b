// board.cpp sets up positions on the board: clearing, placing pieces, the
// initial position and dropping captured pieces from the piece list.
#include "board/board.h"

#include "board/engine.h"

bool castling_right_exists(const Board& board, int right) {
  const Piece* king = board.cells[board.castling_cells[right].king_cell].piece;
  const Piece* rook = board.cells[board.castling_cells[right].rook_cell].piece;
  return king && rook && !king->moved && !rook->moved;
}

bool standard_castling_cells(const Board& board, int right) {
  return board.castling_cells[right].king_cell == CASTLING_CELLS[right].king_cell &&
         board.castling_cells[right].rook_cell == CASTLING_CELLS[right].rook_cell;
}

void set_castling_cells(Board& board, int right, int king_cell, int rook_cell) {
  board.castling_cells[right] = CastlingCells{king_cell, rook_cell};
}

void refresh_castling(Engine& engine) {
  Board& b = engine.board;
  bool any_file = engine.chess960;
  for (std::uint8_t& rights : b.cell_rights) rights = 0;
  for (int right = 0; right < 4; ++right) {
    b.cell_rights[b.castling_cells[right].king_cell] |= static_cast<std::uint8_t>(1 << right);
    b.cell_rights[b.castling_cells[right].rook_cell] |= static_cast<std::uint8_t>(1 << right);
    if (!standard_castling_cells(b, right)) any_file = true;
  }
  b.any_file_castling = any_file;
}

int castling_rights(const Board& board) {
  int rights = 0;
  for (int right = 0; right < 4; ++right)
    if (castling_right_exists(board, right)) rights |= 1 << right;
  return rights;
}

void clear_board(Engine& engine) {
  Board& b = engine.board;
  engine.game_keys.clear();  // a new position starts a new game
  b.pieces.clear();
  b.by_colour[0].clear();
  b.by_colour[1].clear();
  b.side_to_move = 0;
  b.occupancy[0] = b.occupancy[1] = 0;
  for (Cell& cell : b.cells) cell.piece = nullptr;
  b.kings[0] = b.kings[1] = nullptr;
  b.en_passant_pawn = nullptr;
  b.halfmove_clock = 0;
  for (int right = 0; right < 4; ++right) b.castling_cells[right] = CASTLING_CELLS[right];
  refresh_castling(engine);
}

void place_piece(Engine& engine, int file, int rank, std::int32_t colour, std::int32_t type) {
  Board& b = engine.board;
  Cell& cell = b.cells[rank * 8 + file];
  if (cell.piece) return;
  const int slot = colour == WHITE ? 0 : 1;
  if (type == KING && b.kings[slot]) return;  // a colour has at most one king
  auto piece = std::make_unique<Piece>(Piece{colour + type, cell.square, true});
  cell.piece = piece.get();
  if (colour == WHITE) b.occupancy[0] |= cell.square->mask;
  if (colour == BLACK) b.occupancy[1] |= cell.square->mask;
  if (type == KING) b.kings[slot] = piece.get();
  if (colour == WHITE || colour == BLACK) b.by_colour[slot].push_back(piece.get());
  b.pieces.push_back(std::move(piece));
}

namespace {
// file index from a file letter, as on the board display
constexpr int file_of(char letter) { return 'h' - letter; }
}  // namespace

void setup_initial_position(Engine& engine) {
  clear_board(engine);
  Board& b = engine.board;
  b.side_to_move = WHITE;
  // The creation order is the order in which generation and evaluation visit
  // the pieces: queens, rooks, knights, bishops, kings, then pawns h to a.
  struct Placement {
    char file;
    int rank;
    std::int32_t colour;
    std::int32_t type;
  };
  static constexpr Placement order[] = {
      {'d', 0, WHITE, QUEEN},  {'d', 7, BLACK, QUEEN},  {'h', 0, WHITE, ROOK},   {'a', 0, WHITE, ROOK},
      {'h', 7, BLACK, ROOK},   {'a', 7, BLACK, ROOK},   {'g', 0, WHITE, KNIGHT}, {'b', 0, WHITE, KNIGHT},
      {'g', 7, BLACK, KNIGHT}, {'b', 7, BLACK, KNIGHT}, {'f', 0, WHITE, BISHOP}, {'c', 0, WHITE, BISHOP},
      {'f', 7, BLACK, BISHOP}, {'c', 7, BLACK, BISHOP}, {'e', 0, WHITE, KING},   {'e', 7, BLACK, KING},
  };
  for (const Placement& p : order) place_piece(engine, file_of(p.file), p.rank, p.colour, p.type);
  for (int file = 0; file < 8; ++file) {
    place_piece(engine, file, 1, WHITE, PAWN);
    place_piece(engine, file, 6, BLACK, PAWN);
  }
  for (auto& piece : b.pieces) {
    const std::int32_t type = type_of(piece->code);
    if (type == KING || type == ROOK) piece->moved = false;
  }
}

void drop_captured_pieces(Engine& engine) {
  Board& b = engine.board;
  // The colour lists go first: they only point at the pieces the full list owns.
  for (auto& side : b.by_colour) std::erase_if(side, [](const Piece* p) { return p->square == nullptr; });
  std::erase_if(b.pieces, [](const std::unique_ptr<Piece>& p) { return p->square == nullptr; });
}

std::uint64_t compute_key(Engine& engine) {
  const Engine& e = engine;
  std::uint64_t key = 0;
  for (const auto& piece : e.board.pieces)
    if (piece->square) key ^= e.keys.piece_keys[piece->code][piece->square->index];
  if (e.board.side_to_move == BLACK) key ^= e.keys.side_key;
  return key;
}
