// tune_mpi.cpp: halvore-tune's rounds spread over the ranks of an MPI job.
//
// Each round, rank 0 shares what the games need (pack_round) and deals out
// the game numbers (deal_tasks in mpi_tasks.h); a rank plays the games it is
// sent and returns each game's packed record, and rank 0 collects the
// records in game order, exactly as local workers deliver them. A check
// match of the guard goes the same way. An empty block instead of a round
// ends the run.
#include "tune_mpi.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "board/engine.h"
#include "mpi_tasks.h"
#include "search/hash.h"

namespace {
// The program works on the process's main engine.
Engine& engine = main_engine;
}  // namespace

namespace {

constexpr const char* KIND_ROUND = "round";
constexpr const char* KIND_CHECK = "check";

void append_set(std::string& bytes, const EvalParams& set) {
  bytes.append(reinterpret_cast<const char*>(&set), sizeof set);
}

// Reads a set at `at` and moves past it; false when the bytes end first.
bool take_set(const std::string& bytes, std::size_t& at, EvalParams& set) {
  if (bytes.size() - at < sizeof set) return false;
  std::memcpy(static_cast<void*>(&set), bytes.data() + at, sizeof set);
  at += sizeof set;
  return true;
}

bool play_on_ranks(const Round& round, const GameCollector& collect, std::string&) {
  std::string bytes = pack_round(round);
  share_bytes(bytes);
  deal_tasks(round.games(),
             [&collect](std::uint64_t game, const std::string& record) { collect(game, unpack_game_record(record)); });
  return true;
}

}  // namespace

std::string pack_round(const Round& round) {
  const bool check = round.check_match();
  std::string text = round.start;
  if (check) {
    text.clear();
    for (const std::string& opening : round.openings) text += opening + "\n";
  }
  std::string bytes = std::string(check ? KIND_CHECK : KIND_ROUND) + " " + std::to_string(round.sets.size()) + " " +
                      (check ? std::to_string(round.node_limit) : std::to_string(round.margin)) + " " +
                      std::to_string(text.size()) + "\n" + text;
  if (!check) append_set(bytes, *round.judge);
  for (const EvalParams* set : round.sets) bytes.push_back(set ? '1' : '0');
  for (const EvalParams* set : round.sets)
    if (set) append_set(bytes, *set);
  return bytes;
}

std::unique_ptr<ReceivedRound> unpack_round(const std::string& bytes) {
  const std::size_t line_end = bytes.find('\n');
  if (line_end == std::string::npos) return nullptr;
  std::istringstream header(bytes.substr(0, line_end));
  std::string kind;
  std::size_t engines = 0, text_size = 0;
  std::int64_t value = 0;
  if (!(header >> kind >> engines >> value >> text_size) || (kind != KIND_ROUND && kind != KIND_CHECK)) return nullptr;
  std::size_t at = line_end + 1;
  if (bytes.size() - at < text_size) return nullptr;
  const std::string text = bytes.substr(at, text_size);
  at += text_size;

  auto received = std::make_unique<ReceivedRound>();
  Round& round = received->round;
  if (kind == KIND_CHECK) {
    round.node_limit = static_cast<std::uint32_t>(value);
    for (std::size_t from = 0; from < text.size();) {
      const std::size_t end = text.find('\n', from);
      round.openings.push_back(text.substr(from, end - from));
      if (end == std::string::npos) break;
      from = end + 1;
    }
  } else {
    round.margin = static_cast<std::int32_t>(value);
    round.start = text;
    if (!take_set(bytes, at, received->judge)) return nullptr;
    round.judge = &received->judge;
  }
  if (bytes.size() - at < engines) return nullptr;
  const std::string present = bytes.substr(at, engines);
  at += engines;
  received->sets.resize(engines);
  for (std::size_t k = 0; k < engines; ++k) {
    if (present[k] != '1') {
      round.sets.push_back(nullptr);
      continue;
    }
    if (!take_set(bytes, at, received->sets[k])) return nullptr;
    round.sets.push_back(&received->sets[k]);
  }
  if (at != bytes.size()) return nullptr;
  return received;
}

int serve_mpi_games() {
  // The table of a tournament's games, as on rank 0.
  if (!resize_hash(engine, TOURNAMENT_HASH_EXPONENT)) return 1;
  for (;;) {
    std::string bytes;
    share_bytes(bytes);
    if (bytes.empty()) return 0;
    const std::unique_ptr<ReceivedRound> received = unpack_round(bytes);
    if (!received) std::abort();  // mpirun ends the job
    serve_tasks([&received](std::uint64_t game) { return play_packed_game(engine, received->round, game); });
  }
}

RoundPlayer mpi_round_player() { return play_on_ranks; }

void finish_mpi() {
  if (task_rank() == 0) {
    std::string stop;
    share_bytes(stop);
  }
  finish_task_ranks();
}
