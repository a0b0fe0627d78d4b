// syzygy.h: the Syzygy endgame tables, read through the Fathom library:
// loading them (the SyzygyPath option), the win/draw/loss reads of the
// search and the choice of root moves by the distance-to-zero tables. A
// build without the library (HALVORE_SYZYGY unset, as on Windows) has the
// same functions, which then find no tables.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "moves/move.h"

struct Engine;

// Whether this build reads tables at all; without, the shell offers no
// table options.
#ifdef HALVORE_SYZYGY
constexpr bool TABLES_BUILT = true;
#else
constexpr bool TABLES_BUILT = false;
#endif

// The options that steer the tables, as the shell sets them.
constexpr std::int32_t DEFAULT_TABLE_DEPTH = 1;  // SyzygyProbeDepth
constexpr std::int32_t MAX_TABLE_DEPTH = 100;
constexpr std::int32_t MAX_TABLE_PIECES = 7;  // SyzygyProbeLimit's default and maximum
struct TableSettings {
  std::int32_t probe_depth = DEFAULT_TABLE_DEPTH;
  bool fifty_move_rule = true;  // Syzygy50MoveRule
  std::int32_t probe_limit = MAX_TABLE_PIECES;
};
TableSettings& table_settings();

// Loads the tables of the folders in `path` (separated by
// folder_list_separator; empty or "<empty>": none), in place of those
// loaded before. Only between searches: the library's set-up is not
// thread-safe. Writes to `out` one line per folder that holds no tables
// (missing, not a folder, no table files) and per file named as a table
// that is none, then what was found.
void load_tables(const std::string& path, std::ostream& out);
// The most pieces of a loaded table; 0 when none is loaded.
int largest_table();
// The most pieces a position may have to be read from the tables under the
// settings (SyzygyProbeLimit); 0 when nothing is read.
int table_piece_limit();

// A table read: the outcome for the side to move, or FAILED (no table for
// the material, or a file that cannot be read).
enum class TableOutcome { LOSS, BLESSED_LOSS, DRAW, CURSED_WIN, WIN, FAILED };

// The win/draw/loss table for the position at the engine's current ply,
// which must have no castling right and a fifty-move clock of 0 (after a
// capture or a pawn move). Safe on several threads at once.
TableOutcome probe_outcome(Engine& engine);

// The root's moves as the distance-to-zero tables rank them: the outcome of
// each move for the side to move (the fifty-move clock counted), and its
// distance to zero in plies.
struct TableRootMove {
  const Move* move;
  TableOutcome outcome;
  std::int32_t distance;
};
// Reads every legal move of the board position (no castling right, at most
// table_piece_limit pieces) from the tables; false, and `moves` empty, when
// the position or one of its moves is not in them. Prepares the root ply.
// Not thread-safe: the deciding thread reads the root once per search.
bool probe_root_moves(Engine& engine, std::vector<TableRootMove>& moves);

// What the root's tables leave to the search: the moves that keep the best
// outcome (of those in `allowed`; empty: all), the quickest to zero for a
// win and the slowest for a loss, and the score the root then has. Under the
// fifty-move rule (fifty_move_rule) a cursed win or blessed loss is a draw
// that still ranks above (below) a plain draw; without it, a win (loss).
struct RootChoice {
  std::vector<const Move*> moves;
  std::int32_t score = 0;
};
RootChoice choose_root_moves(const std::vector<TableRootMove>& ranked, const std::vector<const Move*>& allowed,
                             bool fifty_move_rule);
