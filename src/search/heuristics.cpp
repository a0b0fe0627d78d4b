// heuristics.cpp updates, clears and reports the killer and history tables.
#include "search/heuristics.h"

#include <algorithm>
#include <iomanip>
#include <iostream>

#include "board/engine.h"

// Keeps the move-ordering memory of the search and prints parts of it. Cut-offs feed the tables:
// unsigned from/to counters grow by depth, while signed quiet and continuation counts reward the
// cutting move and punish those tried before it through one shared step, nudge. Both signed
// updates, and the reads that match them, take the side or piece from the board, so they belong to
// the position before the move is made. iterative_deepening clears or ages the counts at the start
// of a search.
void killer_update(Engine& engine, const Move* move, std::uint32_t ply) {
  const Move*& first = engine.killers.slots[0][ply];
  const Move*& second = engine.killers.slots[1][ply];
  // Without this return a repeated killer would fill both slots and push out the other one. A move
  // equal to the second killer passes, and the two swap places.
  if (first && move && same_move(first, move)) return;
  second = first;
  first = move;
}

void history_update(Engine& engine, const Move* move, std::int32_t depth) {
  std::uint32_t& counter = engine.history.counters[move->from->index][move->to->index];
  counter += static_cast<std::uint32_t>(depth);
  // Halving the whole table keeps the counters' relative order, apart from ties made by rounding,
  // and makes room under the limit that print_history checks.
  if (counter >= HISTORY_LIMIT) {
    for (auto& row : engine.history.counters)
      for (std::uint32_t& c : row) c >>= 1;
    // Only the thread that decides a search writes to standard output.
    if (engine.search.thread_index == 0) std::cout << "history table overflow" << std::endl;
  }
}

namespace {
int side_index(const Engine& e) { return e.board.side_to_move == BLACK ? 1 : 0; }

// One gravity step: the count moves by `bonus` and back towards 0 by its
// share of the limit, so it never leaves [-limit, limit].
void nudge(std::int32_t& count, std::int32_t bonus, std::int32_t limit) {
  // 64 bits, since count times bonus can pass the 32-bit range: at a limit of 1 << 20 the product
  // reaches about 1.1e11.
  const std::int64_t c = count;
  // With limit 1000 and bonus 100, a count of 500 becomes 500 + 100 - 50 = 550, and 1000 stays
  // 1000; bonus -100 takes 500 to 350. The bound holds only while the bonus is no larger than the
  // limit.
  count = static_cast<std::int32_t>(c + bonus - c * (bonus < 0 ? -bonus : bonus) / limit);
}
}  // namespace

void quiet_history_update(Engine& engine, const Move* cut, const Move* const* tried, std::size_t tried_count,
                          std::int32_t depth) {
  // The lower bound of 1 keeps nudge from dividing by zero.
  const std::int32_t limit = std::clamp(engine.params.search.quiet_history, 1, QUIET_HISTORY_CAP);
  // At limit 16384 the cap is 1638: depth 40 gives 1600, depth 41 would give 1681 and gets 1638.
  const std::int32_t bonus = std::min(depth * depth, std::max(limit / 10, 1));
  auto& counts = engine.quiet_history.counts[side_index(engine)];
  nudge(counts[cut->from->index][cut->to->index], bonus, limit);
  for (std::size_t i = 0; i < tried_count; ++i)
    nudge(counts[tried[i]->from->index][tried[i]->to->index], -bonus, limit);
}

std::int32_t move_key(const Engine& engine, const Move* move) {
  // The from square must still hold the moving piece, as its pointer is followed unchecked.
  const PieceCode code = engine.board.cells[move->from->index].piece->code;
  // With 64 squares, a black piece of type 2 going to square 20 gets (6 + 2 - 1) * 64 + 20 = 468.
  return ((colour_of(code) == BLACK ? 6 : 0) + type_of(code) - 1) * BOARD_SQUARES + move->to->index;
}

namespace {
// The keys of the moves one and two plies up from the engine's ply.
std::int32_t previous_key(const Engine& engine, std::uint32_t back) {
  // The test comes before the unsigned subtraction, which would wrap near the root: at ply 1, one
  // back reads path[0] and two back has no key.
  return engine.ply >= back ? engine.continuation.path[engine.ply - back] : NO_MOVE_KEY;
}
}  // namespace

std::int32_t continuation_count(const Engine& engine, const Move* move) {
  const std::vector<std::int32_t>& counts = engine.continuation.counts;
  if (counts.empty()) return 0;
  const std::int32_t key = move_key(engine, move);
  std::int32_t sum = 0;
  for (std::uint32_t back = 1; back <= 2; ++back) {
    const std::int32_t previous = previous_key(engine, back);
    // NO_MOVE_KEY is -1 and would index before the table, so a null move adds nothing.
    if (previous != NO_MOVE_KEY) sum += counts[static_cast<std::size_t>(previous * MOVE_KEYS + key)];
  }
  return sum;
}

void continuation_update(Engine& engine, const Move* cut, const Move* const* tried, std::size_t tried_count,
                         std::int32_t depth) {
  std::vector<std::int32_t>& counts = engine.continuation.counts;
  if (counts.empty()) return;
  const std::int32_t limit = std::clamp(engine.params.search.quiet_history, 1, QUIET_HISTORY_CAP);
  const std::int32_t bonus = std::min(depth * depth, std::max(limit / 10, 1));
  for (std::uint32_t back = 1; back <= 2; ++back) {
    const std::int32_t previous = previous_key(engine, back);
    if (previous == NO_MOVE_KEY) continue;
    // One previous move owns a run of MOVE_KEYS counts, indexed by the key of the move now.
    std::int32_t* row = &counts[static_cast<std::size_t>(previous * MOVE_KEYS)];
    nudge(row[move_key(engine, cut)], bonus, limit);
    for (std::size_t i = 0; i < tried_count; ++i) nudge(row[move_key(engine, tried[i])], -bonus, limit);
  }
}

std::int32_t quiet_history_count(const Engine& engine, const Move* move) {
  return engine.quiet_history.counts[side_index(engine)][move->from->index][move->to->index];
}

void clear_killers(Engine& engine) {
  for (auto& row : engine.killers.slots)
    for (const Move*& slot : row) slot = nullptr;
}

void clear_history(Engine& engine) {
  for (auto& row : engine.history.counters)
    for (std::uint32_t& c : row) c = 0;
  for (auto& side : engine.quiet_history.counts)
    for (auto& row : side)
      for (std::int32_t& c : row) c = 0;
  for (auto& row : engine.counter_moves.replies)
    for (const Move*& reply : row) reply = nullptr;
  for (const Move*& move : engine.counter_moves.path) move = nullptr;
  // Zeroes the counts but keeps the size, so an allocated table stays in use and an empty one
  // stays empty.
  std::fill(engine.continuation.counts.begin(), engine.continuation.counts.end(), 0);
}

// Division truncates towards zero: at 90 percent, 15 becomes 13 and -15 becomes -13. Even 0
// percent leaves the counter-move replies in place, unlike clear_history.
void age_history(Engine& engine, std::int32_t percent) {
  const std::uint64_t keep = static_cast<std::uint64_t>(std::clamp<std::int32_t>(percent, 0, 100));
  for (auto& row : engine.history.counters)
    for (std::uint32_t& c : row) c = static_cast<std::uint32_t>(c * keep / 100);
  for (auto& side : engine.quiet_history.counts)
    for (auto& row : side)
      for (std::int32_t& c : row)
        c = static_cast<std::int32_t>(std::int64_t{c} * static_cast<std::int64_t>(keep) / 100);
  for (std::int32_t& c : engine.continuation.counts)
    c = static_cast<std::int32_t>(std::int64_t{c} * static_cast<std::int64_t>(keep) / 100);
}

namespace {
void print_killer(const Move* move) {
  if (move) {
    // setw holds for the next output only, so it pads just the first letter.
    std::cout << std::setw(5) << file_letter(move->from->file) << rank_digit(move->from->rank)
              << file_letter(move->to->file) << rank_digit(move->to->rank);
    if (move->promotes) std::cout << 'q';
  } else {
    std::cout << std::setw(11) << "none"
              << " ";
  }
}

void print_square_pair(int from, int to) {
  // Squares run rank by rank, eight to a rank: 12 is file index 4, rank index 1.
  std::cout << file_letter(from % 8) << rank_digit(from / 8) << file_letter(to % 8) << rank_digit(to / 8);
}
}  // namespace

void print_killers(Engine& engine) {
  std::cout << "killer heuristic" << std::endl;
  for (int p = 0; p < MAX_PLY; ++p) {
    const Move* first = engine.killers.slots[0][p];
    const Move* second = engine.killers.slots[1][p];
    if (!first && !second) continue;
    std::cout << "depth " << p << " :"
              << "1.";
    print_killer(first);
    std::cout << " 2.";
    print_killer(second);
    std::cout << std::endl;
  }
}

void print_history(Engine& engine) {
  std::cout << "history heuristic:" << std::endl;
  bool corrupted = false;
  // Starting at the limit lets the first nonzero valid count become the poorest.
  std::uint32_t best = 0, poorest = HISTORY_LIMIT;
  int best_from = -1, best_to = -1, poor_from = -1, poor_to = -1;
  for (int from = 0; from < BOARD_SQUARES; ++from)
    for (int to = 0; to < BOARD_SQUARES; ++to) {
      const std::uint32_t c = engine.history.counters[from][to];
      if (c >= HISTORY_LIMIT) {
        corrupted = true;
        continue;
      }
      if (c > best) {
        best = c;
        best_from = from;
        best_to = to;
      }
      // Zero means no recorded cut-off or a count worn down to nothing, so it is passed over. On
      // ties the poorest is the last pair scanned, the best the first.
      if (c != 0 && c <= poorest) {
        poorest = c;
        poor_from = from;
        poor_to = to;
      }
    }
  if (corrupted) {
    std::cout << " history array is corrupted!!!" << std::endl;
    return;
  }
  // Still -1 when every counter is zero; then only the heading is printed.
  if (best_from >= 0) {
    std::cout << " best move in history heuristic array ";
    print_square_pair(best_from, best_to);
    std::cout << std::endl;
  }
  if (poor_from >= 0) {
    std::cout << " poorest move in history heuristic array ";
    print_square_pair(poor_from, poor_to);
    std::cout << std::endl;
  }
}
