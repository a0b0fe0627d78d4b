// search.cpp is the recursive search: negamax alpha-beta with
// principal-variation re-searches, null-move pruning, a check extension,
// repetition draws, transposition-table cut-offs, killer and history updates,
// and a capture-only quiescence search at the leaves.
#include "search/search.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <limits>

#include "board/engine.h"
#include "eval/evaluate.h"
#include "moves/generate.h"
#include "moves/make_move.h"
#include "moves/ordering.h"
#include "moves/see.h"
#include "search/input_poll.h"
#include "search/iterate.h"
#include "search/pool.h"
#include "search/time_control.h"
#include "tables/syzygy.h"

namespace {

// The deepest ply a node may search from: its moves write the next ply's record.
constexpr std::uint32_t PLY_LIMIT = MAX_PLY - 1;
// Null-move pruning: tried from this remaining depth on. The reply is
// searched shallower by the set's reduction (null_move_reduction, 3 built
// in, and one more ply per null_move_depth_step); a reply left with no depth
// is the quiescence search alone.
constexpr std::int32_t NULL_MOVE_MIN_DEPTH = 2;
// Quiet cut-offs near the leaves say little about a move: the history table
// learns only from nodes deeper than this (the killers from every node).
constexpr std::int32_t HISTORY_MIN_DEPTH = 2;
// The check extension: a node in check searches this much deeper.
constexpr std::int32_t CHECK_EXTENSION = 1;
// With several threads, nodes this deep or deeper put off the moves another
// thread is searching.
constexpr std::int32_t SPREAD_MIN_DEPTH = 3;

// Step 1 of every node, once per POLL_INTERVAL counted nodes: the deadline,
// the node limit and, with output on, a "stop" line. A stopped search polls
// nothing more, so the lines behind a "stop" stay for the UCI loop.
void poll(Engine& engine) {
  SearchState& s = engine.search;
  s.next_poll = s.nodes - s.nodes % POLL_INTERVAL + POLL_INTERVAL;
  flush_filled(engine);
  if (s.pool) s.pool->publish_nodes(s.thread_index, s.nodes);
  if (s.pool && s.table_pieces != 0) [[unlikely]]
    s.pool->publish_tbhits(s.thread_index, s.tbhits);
  if (s.stop_requested) return;
  if (s.pool && s.thread_index != 0) {
    // A helper: it stops with the pool, or by itself once the pool's nodes
    // reach the node limit; the deciding thread alone watches the clock and
    // the input.
    if (s.pool->stopped() || (s.node_limit != 0 && s.pool->total_nodes(s.thread_index, s.nodes) >= s.node_limit))
      s.stop_requested = true;
    return;
  }
  // A helper finished the deepest iteration asked for: the search is done.
  if (s.pool && s.multipv <= 1 && s.pool->deepest_helper_depth() >= s.max_depth) {
    s.stop_requested = true;
    return;
  }
  // Times count from "ponderhit"; while pondering only the node limit does.
  const std::int64_t elapsed = elapsed_ms(engine);
  note_search_limits(engine, elapsed - s.ponderhit_ms);
  if (s.output_enabled && check_stop(engine)) {
    s.stopped_by_input = true;
    s.stop_requested = true;
    return;
  }
  if (s.pondering && ponderhit_arrived()) {
    s.pondering = false;
    s.ponderhit_ms = elapsed;
  }
  release_held_stop(engine, elapsed - s.ponderhit_ms);
}

// A repetition of a position since the last irreversible move on the path
// (a capture, a pawn move, a move that cost a castling right), or, while
// the path from the root has had none, of a position the game passed
// through since its own last irreversible move.
bool is_repetition(Engine& engine) {
  const Engine& e = engine;
  const PlyState& current = e.ply_states[e.ply];
  for (std::int32_t p = current.last_irreversible; p < static_cast<std::int32_t>(e.ply); ++p)
    if (e.ply_states[p].key == current.key) return true;
  return current.last_irreversible == 0 && !e.game_keys.empty() &&
         std::binary_search(e.game_keys.begin(), e.game_keys.end(), current.key);
}

// The fifty-move rule: the move into this node completed FIFTY_MOVE_PLIES
// half-moves without a capture or pawn move, and it did not mate. A move
// into check that leaves the mover's king capturable is left to the node's
// own legality test.
bool is_fifty_move_draw(Engine& engine) {
  Engine& e = engine;
  if (e.ply_states[e.ply].halfmove_clock < FIFTY_MOVE_PLIES || detect_king_capture(engine)) return false;
  if (e.ply >= PLY_LIMIT || !in_check(engine)) return true;
  generate_moves(engine);
  for (const MoveEntry& entry : e.move_lists[e.ply]) {
    make_move(engine, entry.move);
    const bool legal = !detect_king_capture(engine);
    unmake_move(engine, entry.move);
    if (legal) return true;
  }
  return false;  // checkmate: the mate counts
}

// A node whose search was stopped returns at once with ABORT_SCORE. Its
// generated children still count as nodes, as they would had the node
// finished, so a stop changes no node count.
std::int32_t aborted(SearchState& s, std::size_t children) {
  s.nodes += static_cast<std::int64_t>(children);
  return ABORT_SCORE;
}

// The line of a node decided by its table entry: the entry's move when it is
// one of the node's legal moves, else nothing. The move is checked, since an
// entry is found by its key alone.
void continue_line_with(Engine& engine, const Move* move) {
  Engine& e = engine;
  e.pv.pv_length[e.ply] = static_cast<std::int32_t>(e.ply);
  if (!move || e.ply + 1 >= PLY_LIMIT) return;
  const MoveList& list = e.move_lists[e.ply];
  if (std::none_of(list.begin(), list.end(), [move](const MoveEntry& entry) { return entry.move == move; })) return;
  make_move(engine, move);
  const bool legal = !detect_king_capture(engine);
  unmake_move(engine, move);
  if (!legal) return;
  e.pv.pv_length[e.ply + 1] = static_cast<std::int32_t>(e.ply + 1);
  pv_update(engine, move, e.ply);
}

// Delta and exchange pruning in the quiescence search: a capture whose
// victim cannot lift the static score to alpha even with the margin added,
// or one that loses material by the exchange evaluation, is not tried (a
// promotion always is).
bool skip_capture(Engine& engine, const Move* m, std::int32_t stand_pat, std::int32_t alpha) {
  const Engine& e = engine;
  const SearchParams& settings = e.params.search;
  if (m->promotes) return false;
  if (settings.delta_margin > 0 && static_cast<std::int64_t>(stand_pat) +
                                           e.params.material_value[e.board.cells[m->to->index].piece->code] +
                                           settings.delta_margin <=
                                       alpha)
    return true;
  return settings.see_quiescence && !see_at_least(engine, m, 0);
}

// A node that returns before its move loop (a table cut, a null-move cut,
// reverse futility) has generated its children all the same. The search
// counts them only with search settings of its own (own_settings): node
// limits then measure the work done, so that a pruning that returns early
// gets no nodes for free; with the built-in settings such nodes count for
// nothing, as they always have.
void count_cut_node(SearchState& s, std::size_t children) {
  if (s.own_settings) [[unlikely]]
    s.nodes += static_cast<std::int64_t>(children);
}

// One of the node's two killer moves.
bool is_killer(const Engine& e, const Move* m) {
  const Move* first = e.killers.slots[0][e.ply];
  const Move* second = e.killers.slots[1][e.ply];
  return (first && same_move(first, m)) || (second && same_move(second, m));
}

// "go searchmoves": the root keeps only the moves it was given.
void restrict_root_moves(Engine& engine) {
  const std::vector<const Move*>* allowed = engine.search.root_moves;
  std::erase_if(engine.move_lists[0], [allowed](const MoveEntry& entry) {
    return std::find(allowed->begin(), allowed->end(), entry.move) == allowed->end();
  });
}

// The endgame tables at a node: a position with few enough pieces, no
// castling right and a fifty-move clock of 0 (the tables know nothing of a
// clock already running), searched deep enough, is read from the
// win/draw/loss table. A win is a lower bound of TABLE_WIN less the ply (a
// mate may still be found below it), a loss the matching upper bound, a
// draw exact. Under the fifty-move rule a cursed win or blessed loss is a
// draw. False when the node is not read or the tables have no answer.
bool table_bound(Engine& engine, std::int32_t depth, std::int32_t& score, Bound& bound) {
  Engine& e = engine;
  SearchState& s = e.search;
  if (depth < s.table_depth || e.ply_states[e.ply].halfmove_clock != 0 ||
      std::popcount(e.board.occupancy[0] | e.board.occupancy[1]) > s.table_pieces || castling_rights(e.board) != 0)
    return false;
  const TableOutcome outcome = probe_outcome(engine);
  if (outcome == TableOutcome::FAILED) return false;
  ++s.tbhits;
  const std::int32_t ply = static_cast<std::int32_t>(e.ply);
  const bool win = outcome == TableOutcome::WIN || (outcome == TableOutcome::CURSED_WIN && !s.table_fifty_moves);
  const bool loss = outcome == TableOutcome::LOSS || (outcome == TableOutcome::BLESSED_LOSS && !s.table_fifty_moves);
  score = win ? TABLE_WIN - ply : loss ? ply - TABLE_WIN : 0;
  bound = win ? Bound::BIGGER_EQ : loss ? Bound::LOWER_EQ : Bound::INSIDE;
  return true;
}

}  // namespace

namespace {
SearchClock search_clock = nullptr;
}  // namespace

void set_search_clock(SearchClock clock) { search_clock = clock; }

std::int64_t elapsed_ms(Engine& engine) {
  if (search_clock) return search_clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               engine.search.start_time)
      .count();
}

std::int32_t alpha_beta(Engine& engine, std::int32_t depth, bool root_report, std::int32_t alpha, std::int32_t beta,
                        bool& follow_pv, std::uint32_t flags) {
  Engine& e = engine;
  SearchState& s = e.search;

  // Step 1: polling: the clock, the node limit and the input, now and then.
  if (s.nodes >= s.next_poll) poll(engine);
  // Step 2: a stopped search unwinds at once.
  if (s.stop_requested) return ABORT_SCORE;
  // Step 3: the legality test: a king capture means the move into this
  // node was illegal.
  if (detect_king_capture(engine)) {
    s.nodes -= 1;
    return ABORT_SCORE;
  }
  // The ply stack ends here: a line this long is scored as it stands.
  if (e.ply >= PLY_LIMIT) return evaluate(engine);
  if (e.ply > s.seldepth) s.seldepth = e.ply;
  const SearchParams& settings = e.params.search;

  // Mate-distance pruning: no score here can beat being mated right now or
  // mating with the next move.
  const bool own = s.own_settings;  // else every technique is off
  if (own && settings.mate_distance_pruning && e.ply > 0) [[unlikely]] {
    alpha = std::max(alpha, static_cast<std::int32_t>(e.ply) - MATE_VALUE);
    beta = std::min(beta, MATE_VALUE - static_cast<std::int32_t>(e.ply) - 1);
    if (alpha >= beta) return alpha;
  }

  // Step 4: check extension.
  const bool checked = in_check(engine);
  if (checked) depth += CHECK_EXTENSION;

  // Step 5: the horizon: quiescence search. Below it the node's moves are
  // listed; a node that goes to the quiescence search never needs them.
  if (depth <= 0) return quiescence(engine, alpha, beta);
  fill_move_list(engine);
  if (e.ply == 0 && s.root_moves) restrict_root_moves(engine);

  // Step 6: transposition-table probe: it may narrow the window or decide
  // the node. Not the root: there the entry gives its move only. The root
  // records the line of every move it scores, and with several threads the
  // root's entry may come from another thread that went deeper; taking its
  // score would leave the root without a line. (A single thread never finds
  // an entry deep enough there: the table starts empty and each depth goes
  // one deeper.)
  std::int32_t probe_alpha = alpha;
  std::int32_t probe_beta = beta;
  // A search that leaves a move out (a singular-extension search) shares
  // the node's key, so it neither reads nor writes the table.
  const Move* excluded = e.excluded_moves[e.ply];
  const Move* hash_move = excluded ? nullptr : hash_probe(engine, depth, probe_alpha, probe_beta);
  const bool pv_node = !(flags & (NULL_SUBTREE | SCOUT));
  if (e.ply > 0 && !excluded) {
    alpha = probe_alpha;
    beta = probe_beta;
    if (alpha == beta) {
      // A cut in the best line (with several threads, often another
      // thread's deeper entry): the line goes on with the entry's move, so
      // that a reported line names the reply to ponder on. A lone search
      // of one line keeps its lines as they always were.
      if (pv_node && (s.pool || s.multipv > 1)) continue_line_with(engine, hash_move);
      count_cut_node(s, e.move_lists[e.ply].size());
      return alpha;
    }
  }

  // Step 6b: the endgame tables, when loaded. A result that decides the
  // node is stored as deep as the ply stack goes (no search below it could
  // know better) and returned; one that does not narrows the window.
  if (s.table_pieces != 0 && e.ply > 0 && !excluded) [[unlikely]] {
    std::int32_t table_score = 0;
    Bound bound = Bound::INSIDE;
    if (table_bound(engine, depth, table_score, bound)) {
      if (bound == Bound::INSIDE || (bound == Bound::BIGGER_EQ && table_score >= beta) ||
          (bound == Bound::LOWER_EQ && table_score <= alpha)) {
        hash_store(engine, MAX_PLY - 1, nullptr, bound, table_score);
        count_cut_node(s, e.move_lists[e.ply].size());
        return table_score;
      }
      if (bound == Bound::BIGGER_EQ)
        alpha = std::max(alpha, table_score);
      else
        beta = std::min(beta, table_score);
    }
  }

  // The node's static score, for the pruning that wants it: evaluated at
  // most once, and only when a technique asks.
  std::int32_t static_score = 0;
  bool static_scored = false;
  auto static_eval = [&]() {
    if (!static_scored) static_score = evaluate(engine);
    static_scored = true;
    return static_score;
  };

  // Improving: the static score has risen since the side to move last
  // moved, and the pruning below trusts the node a little less.
  bool improving = false;
  if (own && settings.improving_on) [[unlikely]] {
    e.static_scores[e.ply] = checked ? NO_STATIC_SCORE : static_eval();
    improving = !checked && e.ply >= 2 && e.static_scores[e.ply - 2] != NO_STATIC_SCORE &&
                static_score > e.static_scores[e.ply - 2];
  }

  // Reverse futility: off the best line, a node far enough above beta
  // near the leaves is taken to hold.
  if (own && !pv_node && !checked && e.ply > 0 && !excluded && depth <= settings.rfp_max_depth &&
      !is_mate_score(beta) &&
      static_cast<std::int64_t>(static_eval()) - std::int64_t{settings.rfp_margin} * (depth - improving) >= beta) {
    count_cut_node(s, e.move_lists[e.ply].size());
    return static_eval();
  }

  // Razoring: a node far below alpha near the leaves is left to the
  // quiescence search when that finds nothing either.
  if (own && !pv_node && !checked && e.ply > 0 && !excluded && settings.razor_margin > 0 && depth <= RAZOR_MAX_DEPTH &&
      !is_mate_score(alpha) &&
      static_cast<std::int64_t>(static_eval()) + std::int64_t{settings.razor_margin} * depth <= alpha) [[unlikely]] {
    // The quiescence search lists its captures on this ply's list: the
    // node's own moves are listed again when it goes on.
    const std::size_t children = e.move_lists[e.ply].size();
    const std::int32_t v = quiescence(engine, alpha, alpha + 1);
    if (s.stop_requested) return aborted(s, children);
    if (v <= alpha) {
      count_cut_node(s, children);
      return v;
    }
    fill_move_list(engine);
  }

  // Internal iterative reduction: without a table move the node's move
  // order is a guess, and it is searched a ply shallower.
  if (own && settings.iir_min_depth > 0 && e.ply > 0 && depth >= settings.iir_min_depth && !hash_move) --depth;

  // Step 7: move ordering (previous best line, hash move, captures, killers,
  // history).
  order_moves(engine, follow_pv, hash_move);

  // Step 8: null-move pruning, only off the principal variation.
  if ((flags & (NULL_SUBTREE | SCOUT)) && !(flags & AFTER_NULL) && !checked && e.ply >= 1 && !excluded &&
      depth >= NULL_MOVE_MIN_DEPTH && static_eval() > beta && !has_only_king_and_pawns(engine)) {
    if (own && settings.counter_moves) [[unlikely]]
      e.counter_moves.path[e.ply] = nullptr;
    if (own && settings.continuation_history) [[unlikely]]
      e.continuation.path[e.ply] = NO_MOVE_KEY;
    make_null_move(engine);
    std::int32_t v;
    std::int32_t reduction = std::max(settings.null_move_reduction, 1);
    if (settings.null_move_depth_step > 0) reduction += depth / settings.null_move_depth_step;
    if (depth - reduction > 0) {
      bool no_pv = false;
      v = -alpha_beta(engine, depth - reduction, false, -beta, -beta + 1, no_pv, flags | NULL_SUBTREE | AFTER_NULL);
    } else {
      v = -quiescence(engine, -beta, -beta + 1);
    }
    unmake_null_move(engine);
    if (s.stop_requested) return aborted(s, e.move_lists[e.ply].size());
    if (v >= beta) {
      count_cut_node(s, e.move_lists[e.ply].size());
      return v;
    }
  }

  // Singular extensions: the table move is searched a ply deeper when no
  // other move comes near its score in a search of half the depth.
  std::int32_t singular_extension = 0;
  // Extensions stop twice as deep as the iteration goes, so that a line of
  // singular moves cannot grow the tree without end.
  if (own && settings.singular_min_depth > 0 && depth >= settings.singular_min_depth && e.ply > 0 && !excluded &&
      hash_move && static_cast<std::int32_t>(e.ply) < 2 * (s.completed_depth + 1)) [[unlikely]] {
    const HashEntry entry = hash_entry(engine);
    if (entry.move == hash_move && entry.mode != Bound::LOWER_EQ && entry.depth >= depth - 3 &&
        !is_mate_score(entry.score)) {
      const std::int32_t singular_beta = static_cast<std::int32_t>(std::max<std::int64_t>(
          std::int64_t{entry.score} - std::int64_t{settings.singular_margin} * depth, -MATE_THRESHOLD + 1));
      // The search below lists and orders its moves on this ply's list:
      // the node's own are listed and ordered again afterwards.
      const std::size_t children = e.move_lists[e.ply].size();
      e.excluded_moves[e.ply] = hash_move;
      bool no_pv = false;
      const std::int32_t v =
          alpha_beta(engine, (depth - 1) / 2, false, singular_beta - 1, singular_beta, no_pv, flags | SCOUT);
      e.excluded_moves[e.ply] = nullptr;
      if (s.stop_requested) return aborted(s, children);
      if (v < singular_beta) {
        singular_extension = 1;
      } else if (singular_beta >= beta) {
        count_cut_node(s, children);
        return singular_beta;
      }
      fill_move_list(engine);
      order_moves(engine, follow_pv, hash_move);
    }
  }

  // Futility pruning compares quiet moves with the node's static score:
  // taken here, before any move is made.
  const bool futile_depth = own && !pv_node && !checked && depth <= settings.futility_max_depth;
  const std::int64_t futility_score = futile_depth ? std::int64_t{static_eval()} + settings.futility_base +
                                                         std::int64_t{settings.futility_margin} * depth
                                                   : 0;

  // Step 9: the move loop's start: the window's lower end is remembered
  // for the bound the node stores.
  flags &= ~AFTER_NULL;
  std::int32_t best_score = alpha;
  const Move* best_move = nullptr;
  const std::int32_t alpha0 = alpha;
  bool legal = false;

  // Step 10: the moves in order, with repetition draws, principal-variation
  // search (a null-window scout, re-searched when it beats alpha) and
  // killer and history updates at quiet cut-offs.
  MoveList& list = e.move_lists[e.ply];
  const std::size_t count = list.size();
  // With several threads, moves another thread is busy with wait until the
  // node's other moves are done (not at the root, which the deciding
  // thread's report follows, and not near the leaves, where it costs more
  // than it saves).
  const bool spread = s.pool && e.ply > 0 && depth >= SPREAD_MIN_DEPTH;
  std::vector<std::uint16_t>& deferred = e.deferred_moves[e.ply];
  deferred.clear();
  // Whether any of the move loop's pruning or reductions can act at this
  // node: with every one off, the loop runs as it always did.
  const bool see_pruning = own && !pv_node && settings.see_prune_margin > 0 && depth <= SEE_PRUNE_MAX_DEPTH;
  const bool move_techniques = own && !checked &&
                               (futile_depth || (!pv_node && depth <= settings.lmp_max_depth) || see_pruning ||
                                (settings.lmr_min_depth > 0 && depth >= settings.lmr_min_depth));
  std::int64_t quiets_tried = 0;  // quiet moves reached in the order, the current one included
  // Late-move pruning's count of quiet moves; a node that is not improving
  // gets improving_lmp percent of it when the improving test is on.
  std::int64_t lmp_count = settings.lmp_base + std::int64_t{settings.lmp_factor} * depth * depth / 100;
  if (move_techniques && settings.improving_on && !improving) [[unlikely]]
    lmp_count = lmp_count * settings.improving_lmp / 100;
  const bool history_reductions = move_techniques && settings.lmr_history > 0 && settings.quiet_history > 0;
  const bool continuation = own && settings.continuation_history && settings.quiet_history > 0;
  const bool history_pruning = move_techniques && !pv_node && settings.history_prune > 0 &&
                               settings.quiet_history > 0 && depth <= HISTORY_PRUNE_MAX_DEPTH;
  // With the quiet history on: the quiet moves searched so far, which lose
  // history when a later quiet move cuts off.
  const bool quiet_history = own && settings.quiet_history > 0;
  constexpr std::size_t QUIETS_KEPT = 64;
  const Move* quiets_searched[QUIETS_KEPT];
  std::size_t quiets_count = 0;
  const bool counters = own && settings.counter_moves;
  for (std::size_t step = 0; step < count + deferred.size(); ++step) {
    const std::size_t i = step < count ? step : deferred[step - count];
    const Move* m = list[i].move;
    if (excluded && same_move(m, excluded)) [[unlikely]]
      continue;
    const bool quiet = !(m->to->mask & e.board.occupancy[1]);
    if (move_techniques && quiet) [[unlikely]]
      ++quiets_tried;
    // Futility and late-move pruning, off the best line and out of check,
    // once the node has a legal move: a quiet move that cannot lift the
    // static score to alpha near the leaves, or comes after too many other
    // quiet moves, is not searched. Late-move reductions: a late quiet move
    // is searched shallower first. Neither touches a promotion, a killer
    // or (seen once the move is made) a check.
    bool prunable = false, reducible = false;
    std::int32_t history_relief = 0;  // plies the move's history takes off its reduction
    if (see_pruning && move_techniques && legal && step < count && !m->promotes) [[unlikely]] {
      if (!see_at_least(engine, m, -settings.see_prune_margin * depth) && !is_killer(e, m)) continue;
    }
    if (move_techniques && quiet && legal && step < count && !m->promotes) [[unlikely]] {
      const bool late = depth <= settings.lmp_max_depth && quiets_tried > lmp_count;
      prunable = !pv_node && ((futile_depth && futility_score <= alpha) || late);
      reducible = settings.lmr_min_depth > 0 && depth >= settings.lmr_min_depth &&
                  static_cast<std::int64_t>(step) >= settings.lmr_min_move;
      if ((reducible && history_reductions) || history_pruning) {
        const std::int32_t history = quiet_history_count(e, m) + (continuation ? continuation_count(e, m) : 0);
        if (history_reductions) history_relief = history / settings.lmr_history;
        if (history_pruning && history < -settings.history_prune * depth) prunable = true;
      }
      if ((prunable || reducible) && is_killer(e, m)) prunable = reducible = false;
    }
    if (counters) [[unlikely]]
      e.counter_moves.path[e.ply] = m;
    if (continuation) [[unlikely]]
      e.continuation.path[e.ply] = move_key(e, m);
    make_move(engine, m);
    e.pv.pv_length[e.ply] = static_cast<std::int32_t>(e.ply);
    std::int32_t reduction = 0;
    if ((prunable || reducible) && !in_check(engine)) [[unlikely]] {
      if (prunable) {
        unmake_move(engine, m);
        continue;
      }
      reduction = e.params.reductions
                      .plies[std::min(depth, LMR_TABLE_SIZE - 1)][std::min<std::size_t>(step + 1, LMR_TABLE_SIZE - 1)];
      if (pv_node && reduction > 0) --reduction;
      reduction = std::min(reduction - history_relief, depth - 2);
    }

    std::int32_t v;
    if (is_repetition(engine) || is_fifty_move_draw(engine)) {
      v = 0;
    } else {
      const std::uint64_t child_key = spread ? e.ply_states[e.ply].key : 0;
      if (spread && step < count && i > 0 && s.pool->busy_elsewhere(child_key)) {
        unmake_move(engine, m);
        deferred.push_back(static_cast<std::uint16_t>(i));
        continue;
      }
      if (spread) s.pool->mark_busy(child_key);
      bool child_follow_pv = i == 0 ? follow_pv : false;
      // The table move of a singular node goes a ply deeper.
      const std::int32_t child_depth =
          depth - 1 + (singular_extension && same_move(m, hash_move) ? singular_extension : 0);
      // A late quiet move is searched shallower first, with a null window;
      // when it beats alpha there it is searched as any other move.
      bool refuted = false;
      if (reduction > 0) {
        v = -alpha_beta(engine, child_depth - reduction, false, -alpha - 1, -alpha, child_follow_pv, flags | SCOUT);
        refuted = v <= alpha || s.stop_requested;
      }
      if (!refuted) {
        if (!legal || !pv_node) {
          v = -alpha_beta(engine, child_depth, false, -beta, -alpha, child_follow_pv, flags);
        } else {
          v = -alpha_beta(engine, child_depth, false, -alpha - 1, -alpha, child_follow_pv, flags | SCOUT);
          if (v > alpha) v = -alpha_beta(engine, child_depth, false, -beta, -alpha, child_follow_pv, flags);
        }
      }
      if (spread) s.pool->unmark_busy(child_key);
    }
    list[i].score = v;
    unmake_move(engine, m);
    // A child cut short by a stop scored nothing: this node returns at once
    // and stores nothing.
    if (s.stop_requested) return aborted(s, count);
    if (v != -ABORT_SCORE) legal = true;

    if (v > alpha) {
      alpha = v;
      best_score = v;
      best_move = m;
      if (pv_node) pv_update(engine, m, e.ply);
      if (root_report && !s.stop_requested) {
        report_root_improvement(engine, v, depth);
        // A forced mate ends the search, unless other lines are wanted.
        if (v >= MATE_THRESHOLD && s.multipv <= 1) s.stop_requested = true;
      }
      if (alpha >= beta) {
        if (quiet) {
          if (depth > HISTORY_MIN_DEPTH) history_update(engine, m, depth);
          killer_update(engine, m, e.ply);
          if (quiet_history) [[unlikely]]
            quiet_history_update(engine, m, quiets_searched, quiets_count, depth);
          if (continuation) [[unlikely]]
            continuation_update(engine, m, quiets_searched, quiets_count, depth);
          if (counters && e.ply > 0 && e.counter_moves.path[e.ply - 1]) [[unlikely]] {
            const Move* previous = e.counter_moves.path[e.ply - 1];
            e.counter_moves.replies[previous->from->index][previous->to->index] = m;
          }
        }
        break;
      }
    }
    if (quiet_history && quiet && v != -ABORT_SCORE && quiets_count < QUIETS_KEPT) [[unlikely]]
      quiets_searched[quiets_count++] = m;
  }

  // Step 11: the node counter counts the children generated.
  s.nodes += static_cast<std::int64_t>(count);

  // Step 12: no legal move: mated or stalemated. A search that left the
  // table move out and found no other one fails low: that move is singular.
  if (!legal) return excluded ? alpha : checked ? static_cast<std::int32_t>(e.ply) - MATE_VALUE : 0;

  // Step 13: transposition-table store: a cut-off stores beta, a fail-low
  // alpha without a move, an exact score with its move.
  if (excluded) [[unlikely]]
    return alpha;
  if (best_score >= beta)
    hash_store(engine, depth, best_move, Bound::BIGGER_EQ, beta);
  else if (best_score <= alpha0)
    hash_store(engine, depth, nullptr, Bound::LOWER_EQ, alpha0);
  else
    hash_store(engine, depth, best_move, Bound::INSIDE, best_score);
  return alpha;
}

std::int32_t search_root_lines(Engine& engine, std::int32_t depth, std::uint32_t lines,
                               const std::vector<std::vector<const Move*>>& previous_lines) {
  Engine& e = engine;
  SearchState& s = e.search;
  if (s.nodes >= s.next_poll) poll(engine);
  if (s.stop_requested) return ABORT_SCORE;
  if (in_check(engine)) depth += CHECK_EXTENSION;
  fill_move_list(engine);
  if (s.root_moves) restrict_root_moves(engine);
  // The root's slot in the table is neither read nor written: it would hold
  // one move and a bound, where the lines need every move's score.
  bool follow_pv = true;
  order_moves(engine, follow_pv, nullptr);
  MoveList& list = e.move_lists[0];
  std::size_t front = 0;
  for (const std::vector<const Move*>& line : previous_lines) {
    if (line.empty()) continue;
    const auto at = std::find_if(list.begin() + static_cast<std::ptrdiff_t>(front), list.end(),
                                 [&line](const MoveEntry& entry) { return entry.move == line[0]; });
    if (at == list.end()) continue;
    std::rotate(list.begin() + static_cast<std::ptrdiff_t>(front), at, at + 1);
    ++front;
  }
  const std::size_t count = list.size();
  std::uint32_t found = 0;  // moves scored exactly at this depth, up to `lines`
  for (std::size_t i = 0; i < count; ++i) {
    const Move* m = list[i].move;
    const std::vector<const Move*>* previous = nullptr;
    for (const std::vector<const Move*>& line : previous_lines)
      if (!line.empty() && line[0] == m) {
        previous = &line;
        break;
      }
    // Below the lines-th best score found so far, a move is of no interest.
    const std::int32_t bound = found < lines ? -MATE_VALUE : e.root.moves[lines - 1].score;
    make_move(engine, m);
    e.pv.pv_length[e.ply] = static_cast<std::int32_t>(e.ply);
    std::int32_t v;
    if (is_repetition(engine) || is_fifty_move_draw(engine)) {
      v = 0;
    } else {
      bool child_follow_pv = previous != nullptr;
      if (previous) pv_follow(engine, *previous);
      if (found < lines) {
        v = -alpha_beta(engine, depth - 1, false, -MATE_VALUE, MATE_VALUE, child_follow_pv, 0);
      } else {
        v = -alpha_beta(engine, depth - 1, false, -bound - 1, -bound, child_follow_pv, SCOUT);
        if (v > bound && !s.stop_requested)
          v = -alpha_beta(engine, depth - 1, false, -MATE_VALUE, -bound, child_follow_pv, 0);
      }
    }
    list[i].score = v;
    unmake_move(engine, m);
    if (s.stop_requested) return aborted(s, count);
    if (v == -ABORT_SCORE) continue;  // the move left the king capturable
    if (found < lines || v > bound) {
      pv_update(engine, m, 0);
      record_root_line(engine, v, depth);
      if (found < lines) ++found;
    }
  }
  s.nodes += static_cast<std::int64_t>(count);
  return found == 0 ? 0 : e.root.moves.front().score;
}

namespace {

// A quiescence node in check, for a set with quiescence_evasions: standing
// pat would take a check for a quiet position, so every move is tried,
// captures first, and a node without a legal move is mated.
std::int32_t quiescence_evasions(Engine& engine, std::int32_t alpha, std::int32_t beta) {
  Engine& e = engine;
  if (e.ply >= PLY_LIMIT) return evaluate(engine);
  fill_move_list(engine);
  MoveList& list = e.move_lists[e.ply];
  const std::size_t count = list.size();
  const std::int32_t* material = e.params.material_value;
  for (MoveEntry& entry : list)
    entry.score =
        (entry.move->to->mask & e.board.occupancy[1]) ? material[e.board.cells[entry.move->to->index].piece->code] : 0;
  sort_move_list(list);
  bool legal = false;
  for (std::size_t i = 0; i < count; ++i) {
    const Move* m = list[i].move;
    make_move(engine, m);
    const std::int32_t v = -quiescence(engine, -beta, -alpha);
    list[i].score = v;
    unmake_move(engine, m);
    if (e.search.stop_requested) return aborted(e.search, count);
    if (v == -ABORT_SCORE) continue;  // the move left the king capturable
    legal = true;
    if (v > alpha) {
      alpha = v;
      if (v >= beta) break;
    }
  }
  e.search.nodes += static_cast<std::int64_t>(count);
  if (!legal) return static_cast<std::int32_t>(e.ply) - MATE_VALUE;
  return alpha;
}

}  // namespace

std::int32_t quiescence(Engine& engine, std::int32_t alpha, std::int32_t beta) {
  Engine& e = engine;
  // Capture sequences can be long in crowded positions: poll here as well,
  // so that a deadline or a "stop" is never missed.
  if (e.search.nodes >= e.search.next_poll) poll(engine);
  if (e.search.stop_requested) return ABORT_SCORE;
  if (e.ply > e.search.seldepth) e.search.seldepth = e.ply;
  if (e.search.own_settings && e.params.search.quiescence_evasions) [[unlikely]] {
    if (detect_king_capture(engine)) {
      e.search.nodes -= 1;
      return ABORT_SCORE;
    }
    if (in_check(engine)) return quiescence_evasions(engine, alpha, beta);
  }
  if (e.search.own_settings && e.params.search.quiescence_hash) [[unlikely]] {
    std::int32_t low = alpha, high = beta;
    hash_probe(engine, 0, low, high);
    if (low == high) return low;
  }
  // Step 1: stand pat.
  const std::int32_t stand_pat = evaluate(engine);
  if (stand_pat >= beta) return beta;
  if (stand_pat > alpha) alpha = stand_pat;
  // Step 2: capture generation with the legality test.
  if (generate_captures(engine)) {
    e.search.nodes -= 1;
    return ABORT_SCORE;
  }
  if (e.ply >= PLY_LIMIT) return alpha;
  // Step 3: most valuable victim first.
  order_captures(engine);
  // Step 4: the captures in order, until one reaches beta.
  MoveList& list = e.move_lists[e.ply];
  const std::size_t count = list.size();
  const SearchParams& settings = e.params.search;
  const bool capture_pruning = e.search.own_settings && (settings.delta_margin > 0 || settings.see_quiescence);
  for (std::size_t i = 0; i < count; ++i) {
    const Move* m = list[i].move;
    if (capture_pruning && skip_capture(engine, m, stand_pat, alpha)) [[unlikely]]
      continue;
    make_move(engine, m);
    const std::int32_t v = -quiescence(engine, -beta, -alpha);
    list[i].score = v;
    unmake_move(engine, m);
    if (e.search.stop_requested) return aborted(e.search, count);
    if (v > alpha) {
      alpha = v;
      if (v >= beta) break;
    }
  }
  // Step 5: the node counter counts the captures generated.
  e.search.nodes += static_cast<std::int64_t>(count);
  return alpha;
}

std::int32_t board_quiescence_score(Engine& engine) {
  SearchState& s = engine.search;
  s = SearchState{};
  s.start_time = std::chrono::steady_clock::now();
  s.next_poll = std::numeric_limits<std::int64_t>::max();
  s.first_iteration = false;
  reset_ply_stack(engine);
  prepare_root(engine);
  return quiescence(engine, -MATE_VALUE, MATE_VALUE);
}
