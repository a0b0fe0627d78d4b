// search_params.h holds the search's own numbers: the pruning, reduction and
// window settings that travel in a parameter set beside the evaluation's
// terms. The built-in value of every entry leaves its technique off (or, for
// the null-move reduction, at the fixed 3 plies the search has always used),
// so a set without search entries searches exactly as the engine always did.
#pragma once

#include <cstdint>

// All 32-bit integers, in the order the parameter file lists them; a set
// addresses them by flat index like the evaluation's terms.
struct SearchParams {
  // Late-move reductions: from this remaining depth on (0: off), quiet moves
  // after the first lmr_min_move ones that are no killer and give no check
  // are searched shallower by
  //   lmr_base / 100 + ln(depth) * ln(move number) * 100 / lmr_divisor
  // plies, and again at full depth when the reduced search beats alpha.
  std::int32_t lmr_min_depth;
  std::int32_t lmr_min_move;
  std::int32_t lmr_base;     // hundredths of a ply
  std::int32_t lmr_divisor;  // hundredths
  // Reverse futility (static null move): off the best line, not in check,
  // at a remaining depth up to rfp_max_depth (0: off), a node whose static
  // score is at least rfp_margin per ply above beta returns that score.
  std::int32_t rfp_max_depth;
  std::int32_t rfp_margin;
  // Futility pruning: at a remaining depth up to futility_max_depth (0: off),
  // quiet moves that give no check are skipped once one move was searched
  // when the static score plus futility_base plus futility_margin per ply
  // stays at or below alpha.
  std::int32_t futility_max_depth;
  std::int32_t futility_base;
  std::int32_t futility_margin;
  // Late-move pruning: at a remaining depth up to lmp_max_depth (0: off),
  // quiet moves past the first lmp_base + lmp_factor * depth * depth / 100
  // quiet ones are skipped, off the best line and out of check.
  std::int32_t lmp_max_depth;
  std::int32_t lmp_base;
  std::int32_t lmp_factor;  // hundredths
  // Aspiration windows: from depth aspiration_min_depth on, each iteration
  // searches a window of aspiration_window centipawns (0: off) on each side
  // of the last score; a score outside it widens that side by
  // aspiration_growth percent and searches again.
  std::int32_t aspiration_window;
  std::int32_t aspiration_growth;
  std::int32_t aspiration_min_depth;
  // Static exchange evaluation: captures that lose material go after the
  // killers in the move order (see_ordering 1), and the quiescence search
  // skips them (see_quiescence 1).
  std::int32_t see_ordering;
  std::int32_t see_quiescence;
  // Null-move pruning searches the reply null_move_reduction plies
  // shallower, and one ply more for every null_move_depth_step plies of
  // remaining depth (0: no more).
  std::int32_t null_move_reduction;
  std::int32_t null_move_depth_step;
  // Mate-distance pruning (1: on): a node's window is narrowed to the mates
  // still possible from its ply.
  std::int32_t mate_distance_pruning;
  // Internal iterative reduction: a node at a remaining depth of at least
  // iir_min_depth (0: off) without a table move searches one ply shallower.
  std::int32_t iir_min_depth;
  // Tables kept from one move of a game to the next (1: on): the
  // transposition table keeps its entries (older ones give way first) and
  // the history table keeps history_keep percent of its counts. A new game
  // ("ucinewgame", a new game of a tuner) empties both.
  std::int32_t keep_tables;
  std::int32_t history_keep;
  // Delta pruning in the quiescence search: a capture whose victim's value
  // plus delta_margin (0: off) cannot lift the static score to alpha is
  // skipped (a promotion never is).
  std::int32_t delta_margin;
  // Quiet-move history by side to move (quiet_history: its limit, 0: off).
  // A quiet move that cuts off gains depth * depth (at most a tenth of the
  // limit) and the quiet moves searched before it lose as much, every
  // update drawing the count back towards 0 in proportion to its size, so
  // counts stay within the limit. With it on, quiet moves are ordered by
  // this table instead of the cut-off counts.
  std::int32_t quiet_history;
  // Counter moves (1: on): the quiet move that last refuted the opponent's
  // move, by that move's squares, is tried right after the killers.
  std::int32_t counter_moves;
  // Time use on a clock without "movetime" (time_soft: 0, off): the share
  // of the clock a move gets (the clock over the moves to go, plus the
  // increment) becomes a target. No new iteration starts once time_soft
  // percent of it is spent, and the running one may go on up to time_hard
  // percent of it (at least the share, at most half of what the clock can
  // afford, and never below the share). An iteration whose best move is not
  // the one of the iteration before stretches the soft limit by
  // time_unstable percent of the share.
  std::int32_t time_soft;
  std::int32_t time_hard;
  std::int32_t time_unstable;
  // Late-move reductions by history (lmr_history: 0, off): with the quiet
  // history on, a reduced move is reduced one ply less for every
  // lmr_history of its count, and one more for every lmr_history below 0.
  std::int32_t lmr_history;
  // Improving (improving_on 1: on): a node whose static score is above the
  // one two plies up (both out of check) is improving. Reverse futility
  // then takes a ply off its margin, and late-move pruning lets through
  // improving_lmp percent of its usual count at other nodes (100: as many).
  std::int32_t improving_on;
  std::int32_t improving_lmp;
  // Check evasions in the quiescence search (1: on): a node in check there
  // does not stand pat but tries every move, and is mated without one.
  std::int32_t quiescence_evasions;
  // Exchange pruning in the main search: off the best line and out of
  // check, at a remaining depth up to SEE_PRUNE_MAX_DEPTH, a move after the
  // first legal one that loses more than see_prune_margin (0: off) per ply
  // of remaining depth by the exchange evaluation is not searched (a
  // promotion, a killer always is).
  std::int32_t see_prune_margin;
  // Continuation history (1: on, with the quiet history): quiet moves are
  // also scored by how they did after the same piece's move to the same
  // square one and two plies up, in counts kept as the quiet history keeps
  // its own, and ordered, reduced and pruned by the sum.
  std::int32_t continuation_history;
  // History pruning: off the best line and out of check, at a remaining
  // depth up to HISTORY_PRUNE_MAX_DEPTH, a quiet move after the first legal
  // one whose history (with continuation history, the sum) is below
  // -history_prune (0: off) per ply of remaining depth is not searched.
  std::int32_t history_prune;
  // The table in the quiescence search (1: on): a quiescence node whose
  // entry decides its window returns the entry's score at once.
  std::int32_t quiescence_hash;
  // Razoring: off the best line and out of check, at a remaining depth up
  // to RAZOR_MAX_DEPTH, a node whose static score plus razor_margin (0:
  // off) per ply stays at or below alpha asks the quiescence search, and
  // returns its score when that stays at or below alpha too.
  std::int32_t razor_margin;
  // Singular extensions: at a remaining depth of at least
  // singular_min_depth (0: off), a table move whose entry is a lower bound
  // or exact, from at most 3 plies shallower, is searched a ply deeper when
  // every other move fails below the entry's score less singular_margin
  // per ply, in a search of half the depth. When even that search reaches
  // beta, the node returns the lowered score (several moves hold).
  std::int32_t singular_min_depth;
  std::int32_t singular_margin;
};

// The deepest remaining depth at which razoring acts.
constexpr std::int32_t RAZOR_MAX_DEPTH = 2;

// The deepest remaining depth at which history pruning acts.
constexpr std::int32_t HISTORY_PRUNE_MAX_DEPTH = 3;

// The deepest remaining depth at which exchange pruning acts.
constexpr std::int32_t SEE_PRUNE_MAX_DEPTH = 6;

constexpr int SEARCH_PARAM_COUNT = static_cast<int>(sizeof(SearchParams) / sizeof(std::int32_t));

// The built-in values: every technique off, the null move reduced by 3.
inline constexpr SearchParams DEFAULT_SEARCH_PARAMS = {
    .lmr_min_depth = 0,
    .lmr_min_move = 0,
    .lmr_base = 0,
    .lmr_divisor = 0,
    .rfp_max_depth = 0,
    .rfp_margin = 0,
    .futility_max_depth = 0,
    .futility_base = 0,
    .futility_margin = 0,
    .lmp_max_depth = 0,
    .lmp_base = 0,
    .lmp_factor = 0,
    .aspiration_window = 0,
    .aspiration_growth = 0,
    .aspiration_min_depth = 0,
    .see_ordering = 0,
    .see_quiescence = 0,
    .null_move_reduction = 3,
    .null_move_depth_step = 0,
    .mate_distance_pruning = 0,
    .iir_min_depth = 0,
    .keep_tables = 0,
    .history_keep = 0,
    .delta_margin = 0,
    .quiet_history = 0,
    .counter_moves = 0,
    .time_soft = 0,
    .time_hard = 0,
    .time_unstable = 0,
    .lmr_history = 0,
    .improving_on = 0,
    .improving_lmp = 0,
    .quiescence_evasions = 0,
    .see_prune_margin = 0,
    .continuation_history = 0,
    .history_prune = 0,
    .quiescence_hash = 0,
    .razor_margin = 0,
    .singular_min_depth = 0,
    .singular_margin = 0,
};

// Late-move reductions by remaining depth and move number (both capped at
// LMR_TABLE_SIZE - 1), rebuilt from the set's numbers by derive_params.
constexpr int LMR_TABLE_SIZE = 64;
struct ReductionTable {
  std::uint8_t plies[LMR_TABLE_SIZE][LMR_TABLE_SIZE];
};
