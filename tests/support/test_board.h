// test_board.h: helpers shared by the unit tests: an engine of a test's own,
// capturing standard output, setting a position without its messages, naming
// squares and moves, and taking a snapshot of everything a move changes so
// that unmaking can be checked exactly. Like the engine's own functions, each
// helper takes the engine it works on as its first parameter.
#pragma once

#include <array>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/engine.h"
#include "board/fen.h"
#include "common/text.h"
#include "moves/generate.h"
#include "moves/make_move.h"

// Swaps std::cout's buffer for a string buffer while it lives.
class CaptureOutput {
 public:
  CaptureOutput() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
  ~CaptureOutput() { std::cout.rdbuf(previous_); }
  CaptureOutput(const CaptureOutput&) = delete;
  CaptureOutput& operator=(const CaptureOutput&) = delete;
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* previous_;
};

// Runs `action` and returns what it wrote to standard output.
template <typename Action>
std::string output_of(Action action) {
  CaptureOutput capture;
  action();
  return capture.text();
}

// Sets the board from a FEN text, swallowing the reader's messages.
inline void set_fen_silently(Engine& engine, const std::string& fen) {
  CaptureOutput capture;
  read_fen(engine, fen);
}

// Sets the board from a FEN text, quietly, and keeps only the pieces on it.
inline void set_position(Engine& engine, const std::string& fen) {
  set_fen_silently(engine, fen);
  drop_captured_pieces(engine);
}

// An engine of a test's own, on a table of its own (2^exponent slots), so
// that a test neither reads nor leaves anything in the process's engine.
struct TestEngine {
  explicit TestEngine(int hash_exponent = 18) : engine(table, hash_exponent) {}
  HashTable table;
  Engine engine;
};

// Square index of a square name such as "e4": file 'h' - letter, rank digit - '1'.
inline int sq(const std::string& name) { return (name[1] - '1') * 8 + ('h' - name[0]); }

inline std::string square_name(const Square* square) {
  if (!square) return "-";
  return std::string{file_letter(square->file), rank_digit(square->rank)};
}

// Texts of the moves in the current ply's list, in list order.
inline std::vector<std::string> listed_moves(Engine& engine) {
  std::vector<std::string> texts;
  for (const MoveEntry& entry : engine.move_lists[engine.ply]) texts.push_back(move_text(entry.move));
  return texts;
}

// Generates at the current ply and returns the listed moves.
inline std::vector<std::string> generated_moves(Engine& engine) {
  generate_moves(engine);
  return listed_moves(engine);
}

// The first move of the current ply's list with the given coordinate text,
// or none.
inline const Move* find_listed_move(Engine& engine, const std::string& text) {
  for (const MoveEntry& entry : engine.move_lists[engine.ply])
    if (move_text(entry.move) == text) return entry.move;
  return nullptr;
}

// Generates at the current ply and makes the move with the given text.
// Returns the move, or none (nothing made) when it is not generated.
inline const Move* make_listed_move(Engine& engine, const std::string& text) {
  generate_moves(engine);
  const Move* move = find_listed_move(engine, text);
  if (move) make_move(engine, move);
  return move;
}

// Everything making and unmaking a move may touch on the board.
struct BoardSnapshot {
  struct PieceState {
    const Piece* identity;
    int square;  // -1 when captured
    PieceCode code;
    bool moved;
    bool operator==(const PieceState&) const = default;
  };
  std::array<const Piece*, BOARD_SQUARES> cells;
  std::vector<PieceState> pieces;
  Bitboard occupancy[2];
  std::int32_t side_to_move;
  const Piece* kings[2];
  const Square* en_passant_pawn;
  std::uint32_t ply;

  static BoardSnapshot take(Engine& engine) {
    const Board& b = engine.board;
    BoardSnapshot s{};
    for (int i = 0; i < BOARD_SQUARES; ++i) s.cells[i] = b.cells[i].piece;
    s.pieces.reserve(b.pieces.size());
    for (const auto& piece : b.pieces)
      s.pieces.push_back(PieceState{piece.get(), piece->square ? piece->square->index : -1, piece->code, piece->moved});
    s.occupancy[0] = b.occupancy[0];
    s.occupancy[1] = b.occupancy[1];
    s.side_to_move = b.side_to_move;
    s.kings[0] = b.kings[0];
    s.kings[1] = b.kings[1];
    s.en_passant_pawn = b.en_passant_pawn;
    s.ply = engine.ply;
    return s;
  }

  bool operator==(const BoardSnapshot& o) const {
    return cells == o.cells && pieces == o.pieces && occupancy[0] == o.occupancy[0] && occupancy[1] == o.occupancy[1] &&
           side_to_move == o.side_to_move && kings[0] == o.kings[0] && kings[1] == o.kings[1] &&
           en_passant_pawn == o.en_passant_pawn && ply == o.ply;
  }
};

// Bitboard of the named squares.
inline Bitboard squares_mask(std::initializer_list<const char*> names) {
  Bitboard mask = 0;
  for (const char* name : names) mask |= Bitboard{1} << sq(name);
  return mask;
}
