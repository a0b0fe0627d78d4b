// engine.h holds the state of a search thread (Engine), and what every such
// thread shares: the move table and keys, built once and read only, and the
// transposition table, which all of them read and write.
//
// No function below the shell reaches an Engine by name: each takes the one
// it works on as its first parameter. The process owns one Engine, the main
// thread's (main_engine), which the shell and the tools hand down.
#pragma once

#include <cstdint>
#include <vector>

#include "board/board.h"
#include "eval/eval_params.h"
#include "moves/move.h"
#include "moves/move_table.h"
#include "search/hash.h"
#include "search/heuristics.h"
#include "search/search.h"

// The tables built once at start-up and only read afterwards. Moves are
// shared by pointer everywhere (move lists, best lines, the transposition
// table), so every thread's moves come from this one table.
struct SharedTables {
  MoveTable move_table;
  ZobristKeys keys;
};

// Built on first use (the first Engine's construction), thread-safely.
const SharedTables& shared_tables();

// Hash size exponent at start-up: 2^22 slots.
constexpr int START_HASH_EXPONENT = 22;

struct Engine {
  Board board;
  // Chess960 (the UCI_Chess960 option): every position castles by the rules
  // of chess with the king and rook anywhere on the back rank, and a castle
  // is written as the king taking its own rook. Read by every position
  // set-up (refresh_castling).
  bool chess960 = false;
  // The keys of the positions a game passed through before the board's
  // position, since its last irreversible move (a capture, a pawn move, or a
  // move that took a castling right away): filled by the UCI "position ...
  // moves", emptied by every position set-up, and read by the search's
  // repetition test. Sorted by the search before it starts.
  std::vector<std::uint64_t> game_keys;
  // The ply stack: one move list and one PlyState per ply.
  MoveList move_lists[MAX_PLY];
  // Per ply, with several search threads: the moves of the node put off to
  // the end of its move loop because another thread was searching them.
  std::vector<std::uint16_t> deferred_moves[MAX_PLY];
  PlyState ply_states[MAX_PLY];
  std::uint32_t ply;
  const MoveTable& move_table;  // shared_tables().move_table
  // A copy of the shared keys: the hot paths read them without a detour.
  ZobristKeys keys;
  HashTable& hash;  // shared by every search thread of the process
  // Slots this engine filled (or emptied) since it last added them to the
  // table's count (flush_filled).
  std::int64_t filled_pending = 0;
  SearchState search;
  PvTable pv;
  RootList root;
  KillerTable killers;
  HistoryTable history;
  EvalParams params;  // the live evaluation parameters
  // The table's game count (HashTable::game) when this engine last searched:
  // a search that keeps its tables keeps the history only within one game.
  std::uint64_t game_seen = 0;
  // The signed quiet-move history, for sets that order by it.
  QuietHistory quiet_history;
  CounterMoves counter_moves;
  ContinuationHistory continuation;
  // The static score of each ply's node on the current path, for the
  // improving test; NO_STATIC_SCORE where the node has none (in check, or
  // not scored).
  std::int32_t static_scores[MAX_PLY] = {};
  // The move a singular-extension search at each ply leaves out (none:
  // an ordinary search).
  const Move* excluded_moves[MAX_PLY] = {};

  // An engine searching on `table`; the first engine of a table without
  // slots gives it 2^hash_exponent slots (the start-up size unless told).
  explicit Engine(HashTable& table, int hash_exponent = START_HASH_EXPONENT);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
};

// The process's transposition table and the main thread's engine on it.
extern HashTable main_hash_table;
extern Engine main_engine;
