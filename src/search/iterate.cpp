// iterate.cpp drives the search: time budget, iterative deepening, the "info"
// reports at the root, and playing the chosen move with "bestmove".
#include "search/iterate.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>

#include "board/engine.h"
#include "moves/generate.h"
#include "moves/make_move.h"
#include "search/input_poll.h"
#include "search/pool.h"
#include "search/time_control.h"
#include "search/wdl.h"
#include "tables/syzygy.h"

namespace {

// A table win reads as this many centipawns less one per ply to the
// position the tables decided: far above any evaluation, and never a mate.
constexpr std::int64_t TABLE_WIN_CP = 20000;

std::string score_text(std::int32_t score) {
  const std::int64_t magnitude = score < 0 ? -std::int64_t{score} : std::int64_t{score};
  if (is_table_win_score(score)) [[unlikely]]
    return "cp " + std::to_string((score < 0 ? -1 : 1) * (TABLE_WIN_CP - (TABLE_WIN - magnitude)));
  if (magnitude < MATE_THRESHOLD) return "cp " + std::to_string(score);
  const std::int64_t moves = (MATE_VALUE - magnitude + 1) / 2;  // plies to mate, in moves
  return "mate " + std::string(score < 0 ? "-" : "") + std::to_string(moves);
}

// The score a report gives: with the root read from the tables, their
// verdict, unless the search found a mate.
std::int32_t verdict_score(const Engine& engine, std::int32_t score) {
  const SearchState& s = engine.search;
  return s.root_in_tables() && !is_mate_score(score) ? s.root_table_score : score;
}

// The score of a report line: its text, and under UCI_ShowWDL the
// win/draw/loss estimate of it. A score at or beyond WDL_CERTAIN_SCORE (a
// mate, a result known for sure) reports a certain result, and so does a
// root the tables call a draw.
std::string reported_score(const Engine& engine, std::int32_t score) {
  const SearchState& s = engine.search;
  score = verdict_score(engine, score);
  if (!s.show_wdl) return score_text(score);
  const Wdl wdl = s.root_in_tables() && score == 0 ? WDL_DRAW : wdl_of_score(score, s.wdl_material);
  return score_text(score) + " " + wdl_text(wdl);
}

// The reads of the tables that found their position, in all threads.
std::int64_t reported_tbhits(Engine& engine) {
  const SearchState& s = engine.search;
  return s.pool ? s.pool->total_tbhits(s.thread_index, s.tbhits) : s.tbhits;
}

// With tables loaded, the reports name the reads that found a position, in
// the line after the nodes.
void report_tbhits(Engine& engine) {
  if (largest_table() > 0) [[unlikely]]
    std::cout << "info tbhits " << reported_tbhits(engine) << std::endl;
}

// A plan with only a depth limit and a time budget.
SearchPlan depth_and_budget(std::uint32_t depth, std::uint32_t budget) {
  SearchPlan plan;
  plan.depth = depth;
  plan.budget_ms = budget;
  return plan;
}

// The moves a search of the board position chose from: the plan's, or,
// with the root read from the tables, those the tables kept.
const std::vector<const Move*>& searched_root_moves(const Engine& engine, const SearchPlan& plan) {
  const SearchState& s = engine.search;
  return s.root_in_tables() ? s.table_root_moves : plan.root_moves;
}

// The legal moves of the board position, in generation order, that a search
// limited to `allowed` ("go searchmoves"; empty: all) may choose from.
std::vector<const Move*> allowed_root_moves(Engine& engine, const std::vector<const Move*>& allowed) {
  std::vector<const Move*> moves = legal_root_moves(engine);
  if (!allowed.empty())
    std::erase_if(moves,
                  [&allowed](const Move* m) { return std::find(allowed.begin(), allowed.end(), m) == allowed.end(); });
  return moves;
}

// The first of them, the answer of a search stopped before it finished a
// root move; none when there is no such move. Called right after a search
// of the same position, whose root state (ply 0, key, en-passant pawn) is
// still in place.
const Move* first_legal_root_move(Engine& engine, const std::vector<const Move*>& allowed) {
  const std::vector<const Move*> moves = allowed_root_moves(engine, allowed);
  return moves.empty() ? nullptr : moves.front();
}

// A weakened engine's second thought (SearchPlan::second_best_margin): the
// other legal root moves are searched within what is left of the plan's
// limits, and their best replaces `best` when the score of its recorded line
// is at most the margin below `best_score`, the first search's. A mate
// either way keeps `best`. The search state afterwards counts
// the nodes and the time of both searches.
const Move* second_choice(Engine& engine, const SearchPlan& plan, const Move* best, std::int32_t best_score) {
  Engine& e = engine;
  if (is_mate_score(best_score)) return best;
  SearchPlan other = plan;
  other.second_best_margin = 0;
  other.multipv = 1;
  other.ponder = false;
  other.root_moves = allowed_root_moves(engine, plan.root_moves);
  std::erase_if(other.root_moves, [best](const Move* m) { return same_move(m, best); });
  if (other.root_moves.empty()) return best;
  const SearchState first = e.search;
  const std::int64_t spent = elapsed_ms(engine) - first.ponderhit_ms;
  // Still pondering: the clock has not started, the node limit holds.
  auto left = [&first, spent](std::uint32_t limit) {
    return limit == 0 || first.pondering ? 0 : static_cast<std::uint32_t>(std::max<std::int64_t>(1, limit - spent));
  };
  other.budget_ms = left(plan.budget_ms);
  other.cap_ms = left(plan.cap_ms);
  iterative_deepening(engine, false, other);
  const IterationLine line = pv_last_iteration(engine);
  const std::int64_t nodes = e.search.nodes;
  e.search = first;
  e.search.nodes += std::max<std::int64_t>(nodes, 0);
  if (line.moves.empty() || line.score < best_score - plan.second_best_margin) return best;
  return line.moves[0];
}

// The root list's entry for the move of the best line just found, rescored
// and given that line; created when the move has none yet.
std::vector<RootMove>::iterator rescore_root_move(Engine& engine, std::int32_t score, std::int32_t depth) {
  const PvTable& pv = engine.pv;
  std::vector<RootMove>& moves = engine.root.moves;
  const Move* m = pv.pv_moves[0][0];
  auto at = std::find_if(moves.begin(), moves.end(), [m](const RootMove& r) { return r.move == m; });
  if (at == moves.end()) at = moves.insert(moves.end(), RootMove{m, 0, 0, {}});
  at->score = score;
  at->depth = depth;
  at->line.assign(pv.pv_moves[0], pv.pv_moves[0] + pv.pv_length[0]);
  return at;
}

// The best line just found goes to the front of the root list.
void update_root_list(Engine& engine, std::int32_t score, std::int32_t depth) {
  if (engine.pv.pv_length[0] <= 0) return;
  const auto at = rescore_root_move(engine, score, depth);
  std::rotate(engine.root.moves.begin(), at, at + 1);
}

// A root move's line reported as the search's best, as a root improvement
// reports its line.
void report_line(Engine& engine, const RootMove& root) {
  const std::int64_t elapsed = elapsed_ms(engine);
  std::cout << "info score " << reported_score(engine, root.score) << " depth " << root.depth << " pv ";
  for (const Move* m : root.line) std::cout << move_text(m) << ' ';
  std::cout << std::endl << std::endl;
  std::cout << "info nodes " << reported_nodes(engine) << std::endl;
  report_tbhits(engine);
  std::cout << "info nps " << nodes_per_second(reported_nodes(engine), elapsed) << std::endl;
  std::cout << "info time " << elapsed << std::endl;
}

// The lines of a search for several lines at the end of a depth, each in the
// one-line form interfaces read (line number from 1).
void report_lines(Engine& engine, std::uint32_t lines) {
  const std::int64_t elapsed = elapsed_ms(engine);
  const std::int64_t nodes = reported_nodes(engine);
  const std::vector<RootMove>& moves = engine.root.moves;
  for (std::uint32_t k = 0; k < lines && k < moves.size(); ++k) {
    const RootMove& root = moves[k];
    std::cout << "info depth " << root.depth << " seldepth " << std::max<std::uint32_t>(engine.search.seldepth, 1)
              << " multipv " << k + 1 << " score " << reported_score(engine, root.score) << " nodes " << nodes
              << " nps " << nodes_per_second(nodes, elapsed);
    if (largest_table() > 0) [[unlikely]]
      std::cout << " tbhits " << reported_tbhits(engine);
    std::cout << " hashfull " << hashfull_permille(engine) << " time " << elapsed << " pv";
    for (const Move* m : root.line) std::cout << ' ' << move_text(m);
    std::cout << std::endl;
  }
}

// One depth of the search for the best line. With aspiration windows on,
// from their first depth, the root searches a window around the last
// depth's score and widens the side the score fell out of until the score
// lands inside; otherwise (and for mates) the whole range at once.
std::int32_t aspiration_search(Engine& engine, std::int32_t depth, std::int32_t last_score) {
  Engine& e = engine;
  const SearchParams& settings = e.params.search;
  std::int64_t width = settings.aspiration_window;
  if (width <= 0 || depth < std::max(settings.aspiration_min_depth, 2) || is_mate_score(last_score)) {
    bool follow_pv = true;
    return alpha_beta(engine, depth, true, -MATE_VALUE, MATE_VALUE, follow_pv, 0);
  }
  // Past a window this wide the root searches the whole range.
  constexpr std::int64_t WIDEST = 2000;
  const std::int64_t growth = std::clamp<std::int64_t>(settings.aspiration_growth, 101, 1000);
  std::int64_t low_width = width, high_width = width;
  for (;;) {
    const std::int32_t alpha =
        low_width > WIDEST ? -MATE_VALUE
                           : static_cast<std::int32_t>(std::max<std::int64_t>(last_score - low_width, -MATE_VALUE));
    const std::int32_t beta =
        high_width > WIDEST ? MATE_VALUE
                            : static_cast<std::int32_t>(std::min<std::int64_t>(last_score + high_width, MATE_VALUE));
    e.ply = 0;
    e.pv.pv_length[0] = 0;
    bool follow_pv = true;
    const std::int32_t score = alpha_beta(engine, depth, true, alpha, beta, follow_pv, 0);
    if (e.search.stop_requested) return score;
    if (score <= alpha && alpha > -MATE_VALUE)
      low_width = low_width * growth / 100;
    else if (score >= beta && beta < MATE_VALUE)
      high_width = high_width * growth / 100;
    else
      return score;
  }
}

// Whatever way the deciding thread leaves its deepening, exceptions
// included, its helpers are stopped and joined.
struct HelperJoin {
  SearchPool* pool;
  Engine& engine;
  ~HelperJoin() {
    if (pool) pool->finish(engine, false);
  }
};

}  // namespace

void record_root_line(Engine& engine, std::int32_t score, std::int32_t depth) {
  if (engine.pv.pv_length[0] <= 0) return;
  std::vector<RootMove>& moves = engine.root.moves;
  const auto at = rescore_root_move(engine, score, depth);
  // Its place: after the moves of this depth that score at least as much.
  const auto place = std::find_if(moves.begin(), moves.end(),
                                  [&](const RootMove& r) { return &r == &*at || r.depth != depth || r.score < score; });
  if (place < at)
    std::rotate(place, at, at + 1);
  else if (place > at)
    std::rotate(at, at + 1, place);
}

const RootMove* best_root_move(Engine& engine) {
  const std::vector<RootMove>& moves = engine.root.moves;
  return moves.empty() || moves.front().depth == 0 ? nullptr : &moves.front();
}

std::int64_t reported_nodes(Engine& engine) {
  const SearchState& s = engine.search;
  return s.pool ? s.pool->total_nodes(s.thread_index, s.nodes) : std::max<std::int64_t>(s.nodes, 0);
}

std::int64_t nodes_per_second(std::int64_t nodes, std::int64_t elapsed_ms) {
  if (elapsed_ms <= 0) return 0;
  return nodes / elapsed_ms * 1000;
}

void report_root_improvement(Engine& engine, std::int32_t score, std::int32_t depth) {
  const SearchState& s = engine.search;
  if (s.output_enabled) {
    const std::int64_t elapsed = elapsed_ms(engine);
    std::cout << "info ";
    if (s.multipv > 1) std::cout << "multipv 1 ";
    std::cout << "score " << reported_score(engine, score) << " depth " << depth << " pv ";
    print_line(engine);
    std::cout << std::endl;
    std::cout << "info nodes " << reported_nodes(engine) << std::endl;
    report_tbhits(engine);
    std::cout << "info nps " << nodes_per_second(reported_nodes(engine), elapsed) << std::endl;
    std::cout << "info time " << elapsed << std::endl;
  }
  pv_record_iteration(engine, score, depth);
  update_root_list(engine, score, depth);
}

std::int32_t iterative_deepening(Engine& engine, bool output_enabled, const SearchPlan& given) {
  Engine& e = engine;
  SearchState& s = e.search;
  // A root in the endgame tables: the deciding thread reads its moves (the
  // library's root read is for one thread only), and the search, helpers
  // included, chooses among those that keep the best outcome in reach.
  const std::int32_t table_pieces = table_piece_limit();
  const bool fifty_moves = table_settings().fifty_move_rule;
  RootChoice table_choice;
  SearchPlan table_plan;
  if (table_pieces != 0 && given.thread_index == 0) [[unlikely]] {
    std::vector<TableRootMove> ranked;
    if (probe_root_moves(engine, ranked)) table_choice = choose_root_moves(ranked, given.root_moves, fifty_moves);
    if (!table_choice.moves.empty()) {
      table_plan = given;
      table_plan.root_moves = table_choice.moves;
    }
  }
  const bool root_in_tables = !table_choice.moves.empty();
  const SearchPlan& plan = root_in_tables ? table_plan : given;
  const std::uint32_t max_depth = plan.depth;
  const bool deciding = plan.thread_index == 0;
  // A search on several threads, or one thread of such a search, runs in a
  // pool; a search on one thread has none.
  SearchPool* pool = plan.threads > 1 || !deciding ? (plan.pool ? plan.pool : &default_search_pool()) : nullptr;
  // With several lines wanted, no more than the root has moves to give.
  std::uint32_t lines = 1;
  if (plan.multipv > 1)
    lines = static_cast<std::uint32_t>(
        std::clamp<std::size_t>(allowed_root_moves(engine, plan.root_moves).size(), 1, plan.multipv));
  // Step 1: the search state, from the plan: the one place where a search
  // takes its settings.
  s = SearchState{};
  s.nodes = 0;
  s.next_poll = 0;
  s.start_time = std::chrono::steady_clock::now();
  s.budget_ms = plan.budget_ms;
  s.cap_ms = plan.cap_ms;
  s.node_limit = plan.node_limit;
  s.stop_requested = false;
  s.output_enabled = output_enabled;
  s.first_iteration = true;
  s.stop_pending = false;
  s.stopped_by_input = false;
  s.stops_at_input_end = plan.budget_ms != 0 || max_depth >= FULL_DEPTH || plan.ponder;
  s.root_moves = plan.root_moves.empty() ? nullptr : &plan.root_moves;
  s.multipv = plan.multipv > 1 ? plan.multipv : 1;
  s.pondering = plan.ponder;
  s.ponderhit_ms = 0;
  if (plan.ponder) ponderhit_arrived();  // one from an earlier search is stale
  s.pool = pool;
  s.thread_index = plan.thread_index;
  s.completed_depth = 0;
  s.max_depth = static_cast<std::int32_t>(max_depth);
  s.seldepth = 0;
  s.own_settings = std::memcmp(&e.params.search, &DEFAULT_SEARCH_PARAMS, sizeof(SearchParams)) != 0;
  s.show_wdl = plan.show_wdl;
  s.wdl_material = plan.show_wdl ? wdl_material(e.board) : 0;
  s.table_pieces = table_pieces;
  s.table_depth = table_settings().probe_depth;
  s.table_fifty_moves = fifty_moves;
  s.tbhits = root_in_tables ? 1 : 0;
  s.table_root_moves = std::move(table_choice.moves);
  s.root_table_score = table_choice.score;
  if (deciding) apply_time_settings(s, plan, e.params.search);
  // Step 2: the root, and the game's positions before it for the
  // repetition test, sorted for look-ups.
  reset_ply_stack(engine);
  prepare_root(engine);
  std::sort(e.game_keys.begin(), e.game_keys.end());
  e.game_keys.erase(std::unique(e.game_keys.begin(), e.game_keys.end()), e.game_keys.end());
  // Step 3: nothing learnt in one search survives into the next, unless the
  // set keeps the tables within a game: then the table keeps its entries
  // and the history a share of its counts. A helper thread finds the table
  // already emptied (or aged) for the search it joins.
  const SearchParams& settings = e.params.search;
  const bool keep = settings.keep_tables != 0;
  if (deciding) {
    if (keep)
      age_hash(engine);
    else
      clear_hash(engine);
  }
  pv_clear(engine);
  e.root.moves.clear();
  if (settings.continuation_history && settings.quiet_history > 0 && e.continuation.counts.empty())
    e.continuation.counts.assign(std::size_t{MOVE_KEYS} * MOVE_KEYS, 0);
  std::fill(std::begin(e.continuation.path), std::end(e.continuation.path), NO_MOVE_KEY);
  if (keep && e.game_seen == e.hash.game)
    age_history(engine, settings.history_keep);
  else
    clear_history(engine);
  e.game_seen = e.hash.game;
  clear_killers(engine);
  // The helpers join the search on the emptied table.
  if (deciding && pool) pool->start(engine, plan);
  const HelperJoin join{deciding ? pool : nullptr, engine};
  // Step 4: deepen one ply at a time.
  std::int32_t score = 0;
  std::vector<std::vector<const Move*>> previous_lines;
  const Move* last_best = nullptr;  // the best move of the iteration before
  for (std::uint32_t d = 1; d <= max_depth; ++d) {
    e.ply = 0;
    e.pv.pv_length[0] = 0;
    if (lines == 1) {
      score = aspiration_search(engine, static_cast<std::int32_t>(d), score);
    } else {
      // Several lines: those of the depth before lead the way.
      previous_lines.clear();
      for (std::size_t k = 0; k < std::min<std::size_t>(lines, e.root.moves.size()); ++k)
        previous_lines.push_back(e.root.moves[k].line);
      score = search_root_lines(engine, static_cast<std::int32_t>(d), lines, previous_lines);
    }
    if (s.stop_requested) {
      // The stopped iteration's score means nothing; the move played is the
      // best root move's, and so is the score.
      const RootMove* best = best_root_move(engine);
      score = best ? best->score : 0;
      break;
    }
    s.completed_depth = static_cast<std::int32_t>(d);
    if (pool) pool->publish_depth(plan.thread_index, s.completed_depth);
    const RootMove* best = best_root_move(engine);
    pv_follow(engine, best ? std::span<const Move* const>(best->line) : std::span<const Move* const>());
    bool all_mates = true;
    for (std::uint32_t k = 0; k < lines && k < e.root.moves.size(); ++k)
      if (!is_mate_score(e.root.moves[k].score)) all_mates = false;
    if (output_enabled) {
      if (lines > 1)
        report_lines(engine, lines);
      else
        std::cout << "info hashfull " << hashfull_permille(engine) << std::endl;
    }
    // A mate ends the deepening (with several lines: a mate on every line).
    if (lines == 1 ? is_mate_score(score) : all_mates) break;
    s.first_iteration = false;
    if (s.stop_pending) break;  // a limit reached during the first iteration
    if (soft_limit_reached(engine, best && best->move != last_best)) break;
    last_best = best ? best->move : nullptr;
  }
  flush_filled(engine);
  if (pool) pool->publish_nodes(plan.thread_index, s.nodes);
  if (pool && s.table_pieces != 0) [[unlikely]]
    pool->publish_tbhits(plan.thread_index, s.tbhits);
  // A helper that finished a deeper iteration than this thread knows the
  // better move: its root list becomes the search's, and is reported.
  if (deciding && pool && pool->finish(engine, s.multipv <= 1)) {
    const RootMove& best = e.root.moves.front();
    score = best.score;
    if (output_enabled) report_line(engine, best);
  }
  return score;
}

void new_game(Engine& engine) {
  clear_hash(engine);
  ++engine.hash.game;
  clear_history(engine);
  clear_killers(engine);
  engine.game_seen = engine.hash.game;
}

std::int32_t iterative_deepening(Engine& engine, bool output_enabled, std::uint32_t max_depth, std::uint32_t budget) {
  return iterative_deepening(engine, output_enabled, depth_and_budget(max_depth, budget));
}

std::int32_t think_and_play(Engine& engine, bool output_enabled, const SearchPlan& plan) {
  const std::int32_t score = iterative_deepening(engine, output_enabled, plan);
  const SearchState& s = engine.search;
  const RootMove* root = best_root_move(engine);
  const Move* best = root ? root->move : nullptr;
  // The reply the best line expects, named with "bestmove" when the
  // interface ponders.
  const Move* expected = root && root->line.size() >= 2 ? root->line[1] : nullptr;
  // A search stopped before its first root move was done still answers with
  // a legal move.
  if (!best && s.stop_requested) best = first_legal_root_move(engine, searched_root_moves(engine, plan));
  // A weakened engine's second thought is left out where the tables decided
  // the root: it would weigh moves that throw the tables' result away or
  // give up their quickest way to it.
  if (best && plan.second_best_margin != 0 && root && !s.stopped_by_input && !s.root_in_tables()) {
    const Move* chosen = second_choice(engine, plan, best, root->score);
    if (chosen != best) expected = nullptr;
    best = chosen;
  }
  if (best) play_coordinate_move(engine, best->from->file, best->from->rank, best->to->file, best->to->rank);
  if (!output_enabled) return score;
  if (best) {
    const std::int64_t elapsed = elapsed_ms(engine);
    std::cout << "info nodes " << reported_nodes(engine) << std::endl;
    report_tbhits(engine);
    std::cout << "info nps " << nodes_per_second(reported_nodes(engine), elapsed) << std::endl;
    std::cout << "info time " << elapsed << std::endl;
    std::cout << "info hashfull " << hashfull_permille(engine) << std::endl;
  }
  // In infinite mode the answer waits until the interface asks for it; a
  // pondering search that ended by itself waits for "ponderhit" or "stop".
  if ((plan.infinite || s.pondering) && !s.stopped_by_input) wait_for_stop(s.pondering);
  if (best) {
    std::cout << "bestmove ";
    print_move(best);
    if (plan.name_ponder_move && expected) std::cout << " ponder " << move_text(expected);
    std::cout << std::endl;
  } else if (plan.null_move_answer) {
    std::cout << "bestmove 0000" << std::endl;
  }
  return score;
}

std::int32_t think_and_play(Engine& engine, bool output_enabled, std::uint32_t max_depth, std::uint32_t budget) {
  return think_and_play(engine, output_enabled, depth_and_budget(max_depth, budget));
}
