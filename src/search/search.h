// search.h holds the alpha-beta search with its quiescence search, the score
// constants and the state of the running search.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "moves/move.h"

struct Engine;
class SearchPool;

constexpr std::int32_t MATE_VALUE = 10000000;
constexpr std::int32_t MATE_THRESHOLD = 9999900;
constexpr std::int32_t ABORT_SCORE = 20000000;
// A ply's node without a static score (Engine::static_scores).
constexpr std::int32_t NO_STATIC_SCORE = -ABORT_SCORE;

// A mate for either side: a score at or beyond the threshold.
inline constexpr bool is_mate_score(std::int32_t score) { return score >= MATE_THRESHOLD || score <= -MATE_THRESHOLD; }

// A win the endgame tables prove scores TABLE_WIN less the ply of the node
// that read it (a loss the negative), below every mate: the plies of the ply
// stack keep the two ranges apart, so that a real mate still sorts first and
// a table win is never reported as a mate. The hash keeps such scores
// relative to the node, as it keeps mates.
constexpr std::int32_t TABLE_WIN = MATE_THRESHOLD - 1 - MAX_PLY;
constexpr std::int32_t TABLE_WIN_THRESHOLD = TABLE_WIN - MAX_PLY;
inline constexpr bool is_table_win_score(std::int32_t score) {
  return (score >= TABLE_WIN_THRESHOLD && score < MATE_THRESHOLD) ||
         (score <= -TABLE_WIN_THRESHOLD && score > -MATE_THRESHOLD);
}

// Node flags passed down the recursion.
constexpr std::uint32_t NULL_SUBTREE = 1;  // below a null move
constexpr std::uint32_t SCOUT = 2;         // below a null-window search
constexpr std::uint32_t AFTER_NULL = 4;    // the move into this node was the null move

// The search polls the clock, its node limit and the input once every this
// many counted nodes: at the first node entered after the counter has passed
// another multiple of it.
constexpr std::int64_t POLL_INTERVAL = 1024;

// The running search, reset by iterative_deepening at the start of every search.
struct SearchState {
  std::chrono::steady_clock::time_point start_time;
  std::int64_t budget_ms;  // 0: no time limit
  // No iteration starts past this many milliseconds (from "ponderhit"); 0:
  // no such limit. Set by a set's time settings only.
  std::int64_t soft_ms;
  std::int64_t unstable_ms;  // added to soft_ms after an iteration that changed the best move
  // The most the side to move can afford on its clock, in milliseconds since
  // the start; 0 when no clock was given. Never below budget_ms.
  std::int64_t cap_ms;
  std::int64_t node_limit;  // 0: no limit
  // Counts generated children minus illegal ones found; can dip below 0.
  std::int64_t nodes;
  std::int64_t next_poll;  // the node count from which the next poll is due
  bool stop_requested;
  bool output_enabled;  // polls standard input and writes the "info" lines
  // While the first iteration runs, the search's own limits (deadline, node
  // limit) are only remembered here, so that a search finishes at least one
  // root move and has a move to play. A remembered stop takes effect once the
  // root has recorded a line, after STOP_GRACE_MS in positions whose first
  // root move takes for ever, or when the clock's cap is reached. A stop
  // from the interface is never held back.
  bool first_iteration;
  bool stop_pending;
  std::int64_t stop_pending_since_ms;
  // The interface stopped the search ("stop", "quit", or the end of input):
  // from then on the search reads no more input.
  bool stopped_by_input;
  // A search with a time budget or without a depth limit also stops when
  // standard input ends.
  bool stops_at_input_end;
  // The root moves the search may choose from ("go searchmoves"); none: all.
  const std::vector<const Move*>* root_moves;
  // Lines wanted per depth (the MultiPV option; 1: the best line alone).
  std::uint32_t multipv;
  // Pondering ("go ponder"): the time limits wait for "ponderhit", and count
  // from it (ponderhit_ms, in milliseconds since the start); a search that
  // ends by itself waits for "ponderhit" or "stop" before it answers.
  bool pondering;
  std::int64_t ponderhit_ms;
  // A search on several threads: the pool that runs it and this thread's
  // index in it (0: the deciding thread, which alone keeps the time, reads
  // the input and writes output). No pool: a search on one thread.
  SearchPool* pool;
  std::uint32_t thread_index;
  // The deepest iteration finished, and the search's depth limit: a search
  // on several threads ends once any of them has finished that depth.
  std::int32_t completed_depth;
  std::int32_t max_depth;
  // The deepest ply any node of the search reached, quiescence included.
  std::uint32_t seldepth;
  // Set for a set whose search settings differ from the built-in ones: the
  // techniques they switch on are looked at, and nodes cut before their
  // move loop count their generated children too. Unset, the search runs
  // as it always did.
  bool own_settings;
  // The UCI_ShowWDL option: every score line carries the win/draw/loss
  // estimate of its score (wdl.h), for the root's material measure.
  bool show_wdl;
  int wdl_material;
  // The endgame tables: positions of at most table_pieces pieces are read
  // from them at nodes of at least table_depth plies to go (0 pieces: no
  // tables, and the search runs as it always did). A cursed win or a
  // blessed loss is a draw when table_fifty_moves. tbhits counts this
  // thread's reads that found the position.
  std::int32_t table_pieces;
  std::int32_t table_depth;
  bool table_fifty_moves;
  std::int64_t tbhits;
  // The root itself was read from the tables: only the moves that keep its
  // best outcome are searched, these (none: the root was not read), and the
  // reports give root_table_score unless the search finds a mate.
  std::vector<const Move*> table_root_moves;
  std::int32_t root_table_score;
  bool root_in_tables() const { return !table_root_moves.empty(); }
};

// One root move as the search last saw it: its score, the depth that scored
// it and its line (the move first). Depth 0: not scored yet.
struct RootMove {
  const Move* move = nullptr;
  std::int32_t score = 0;
  std::int32_t depth = 0;
  std::vector<const Move*> line;
};

// The root moves of the running search, best first: every improvement at the
// root rescores its move and moves it to the front (with several lines: to
// its place among the moves scored at the same depth, so that line k stands
// at index k). The move played is the first's.
struct RootList {
  std::vector<RootMove> moves;
};

std::int32_t alpha_beta(Engine& engine, std::int32_t depth, bool root_report, std::int32_t alpha, std::int32_t beta,
                        bool& follow_pv, std::uint32_t flags);
std::int32_t quiescence(Engine& engine, std::int32_t alpha, std::int32_t beta);
// The quiescence score of the board position for the side to move, on a
// search state without limits, so that the quiescence search runs to its
// end: for the tools that score positions outside a search. Resets the
// search state and prepares the root ply.
std::int32_t board_quiescence_score(Engine& engine);
// One depth of a search for several lines (lines >= 2): every root move is
// searched once, each against the score of the lines-th best move found so
// far at this depth, and every move that beats it is searched again with an
// open window for its exact score and line, which the root list records.
// The moves of the depth before's lines go first, each following its line.
// Returns the best line's score; ABORT_SCORE when the search was stopped.
std::int32_t search_root_lines(Engine& engine, std::int32_t depth, std::uint32_t lines,
                               const std::vector<std::vector<const Move*>>& previous_lines);

// Milliseconds since the search started, on a monotonic clock.
std::int64_t elapsed_ms(Engine& engine);
// Replaces that clock (none: the monotonic clock again), so that a test can
// run a search on a clock of its own, for example one that a node count
// drives.
using SearchClock = std::int64_t (*)();
void set_search_clock(SearchClock clock);
