// iterate.cpp drives the search: time budget, iterative deepening, the "info"
// reports at the root, and playing the chosen move with "bestmove".
#include "search/iterate.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "board/engine.h"
#include "moves/generate.h"
#include "moves/make_move.h"
#include "search/input_poll.h"

namespace {

std::string score_text(std::int32_t score) {
  const std::int64_t magnitude = score < 0 ? -std::int64_t{score} : std::int64_t{score};
  if (magnitude < MATE_THRESHOLD) return "cp " + std::to_string(score);
  const std::int64_t moves = (MATE_VALUE - magnitude + 1) / 2;  // plies to mate, in moves
  return "mate " + std::string(score < 0 ? "-" : "") + std::to_string(moves);
}

std::int64_t reported_nodes(Engine& engine) { return std::max<std::int64_t>(engine.search.nodes, 0); }

// A plan with only a depth limit and a time budget.
SearchPlan depth_and_budget(std::uint32_t depth, std::uint32_t budget) {
  SearchPlan plan;
  plan.depth = depth;
  plan.budget_ms = budget;
  return plan;
}

// The first move of the board position that does not leave the mover's king
// capturable, in generation order (among the allowed root moves, when the
// search had a list); none when there is no such move. Called right after a
// search of the same position, whose root state (ply 0, key, en-passant
// pawn) is still in place.
const Move* first_legal_root_move(Engine& engine, const std::vector<const Move*>& allowed) {
  for (const Move* m : legal_root_moves(engine))
    if (allowed.empty() || std::find(allowed.begin(), allowed.end(), m) != allowed.end()) return m;
  return nullptr;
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
  other.root_moves.clear();
  for (const Move* m : legal_root_moves(engine))
    if (!same_move(m, best) && (plan.root_moves.empty() ||
                                std::find(plan.root_moves.begin(), plan.root_moves.end(), m) != plan.root_moves.end()))
      other.root_moves.push_back(m);
  if (other.root_moves.empty()) return best;
  const SearchState first = e.search;
  const std::int64_t spent = elapsed_ms(engine);
  auto left = [spent](std::uint32_t limit) {
    return limit == 0 ? 0 : static_cast<std::uint32_t>(std::max<std::int64_t>(1, limit - spent));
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

}  // namespace

std::int64_t nodes_per_second(std::int64_t nodes, std::int64_t elapsed_ms) {
  if (elapsed_ms <= 0) return 0;
  return nodes / elapsed_ms * 1000;
}

void report_root_improvement(Engine& engine, std::int32_t score, std::int32_t depth) {
  if (engine.search.output_enabled) {
    const std::int64_t elapsed = elapsed_ms(engine);
    std::cout << "info score " << score_text(score) << " depth " << depth << " pv ";
    print_line(engine);
    std::cout << std::endl;
    std::cout << "info nodes " << reported_nodes(engine) << std::endl;
    std::cout << "info nps " << nodes_per_second(reported_nodes(engine), elapsed) << std::endl;
    std::cout << "info time " << elapsed << std::endl;
  }
  pv_record_iteration(engine, score, depth);
}

std::int32_t iterative_deepening(Engine& engine, bool output_enabled, const SearchPlan& plan) {
  Engine& e = engine;
  SearchState& s = e.search;
  const std::uint32_t max_depth = plan.depth;
  // Step 1.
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
  s.stops_at_input_end = plan.budget_ms != 0 || max_depth >= FULL_DEPTH;
  s.root_moves = plan.root_moves.empty() ? nullptr : &plan.root_moves;
  // Step 2: the root, and the game's positions before it for the
  // repetition test, sorted for look-ups.
  reset_ply_stack(engine);
  prepare_root(engine);
  std::sort(e.game_keys.begin(), e.game_keys.end());
  e.game_keys.erase(std::unique(e.game_keys.begin(), e.game_keys.end()), e.game_keys.end());
  // Step 3: nothing learnt in one search survives into the next.
  clear_hash(engine);
  pv_clear(engine);
  clear_history(engine);
  clear_killers(engine);
  // Step 4: deepen one ply at a time.
  std::int32_t score = 0;
  for (std::uint32_t d = 1; d <= max_depth; ++d) {
    e.ply = 0;
    e.pv.pv_length[0] = 0;
    bool follow_pv = true;
    score = alpha_beta(engine, static_cast<std::int32_t>(d), true, -MATE_VALUE, MATE_VALUE, follow_pv, 0);
    if (s.stop_requested) {
      // The stopped iteration's score means nothing; the move played is the
      // last recorded line's, and so is the score.
      const IterationLine last = pv_last_iteration(engine);
      score = last.moves.empty() ? 0 : last.score;
      break;
    }
    const IterationLine last = pv_last_iteration(engine);
    for (int i = 0; i < MAX_PLY; ++i)
      e.pv.previous_pv[i] = i < static_cast<int>(last.moves.size()) ? last.moves[i] : nullptr;
    if (output_enabled) std::cout << "info hashfull " << hashfull_permille(engine) << std::endl;
    if (is_mate_score(score)) break;
    s.first_iteration = false;
    if (s.stop_pending) break;  // a limit reached during the first iteration
  }
  return score;
}

std::int32_t iterative_deepening(Engine& engine, bool output_enabled, std::uint32_t max_depth, std::uint32_t budget) {
  return iterative_deepening(engine, output_enabled, depth_and_budget(max_depth, budget));
}

std::int32_t think_and_play(Engine& engine, bool output_enabled, const SearchPlan& plan) {
  const std::int32_t score = iterative_deepening(engine, output_enabled, plan);
  const SearchState& s = engine.search;
  const IterationLine line = pv_last_iteration(engine);
  const Move* best = !line.moves.empty() ? line.moves[0] : nullptr;
  // A search stopped before its first root move was done still answers with
  // a legal move.
  if (!best && s.stop_requested) best = first_legal_root_move(engine, plan.root_moves);
  if (best && plan.second_best_margin != 0 && !line.moves.empty() && !s.stopped_by_input)
    best = second_choice(engine, plan, best, line.score);
  if (best) play_coordinate_move(engine, best->from->file, best->from->rank, best->to->file, best->to->rank);
  if (!output_enabled) return score;
  if (best) {
    const std::int64_t elapsed = elapsed_ms(engine);
    std::cout << "info nodes " << reported_nodes(engine) << std::endl;
    std::cout << "info nps " << nodes_per_second(reported_nodes(engine), elapsed) << std::endl;
    std::cout << "info time " << elapsed << std::endl;
    std::cout << "info hashfull " << hashfull_permille(engine) << std::endl;
  }
  // In infinite mode the answer waits until the interface asks for it.
  if (plan.infinite && !s.stopped_by_input) wait_for_stop();
  if (best) {
    std::cout << "bestmove ";
    print_move(best);
    std::cout << std::endl;
  } else if (plan.null_move_answer) {
    std::cout << "bestmove 0000" << std::endl;
  }
  return score;
}

std::int32_t think_and_play(Engine& engine, bool output_enabled, std::uint32_t max_depth, std::uint32_t budget) {
  return think_and_play(engine, output_enabled, depth_and_budget(max_depth, budget));
}
