// tune_mpi.cpp: halvore-tune's rounds spread over the ranks of an MPI job.
//
// Each round, rank 0 broadcasts what the games need: a header (command, J,
// margin, length of the start text), the start text, the judge, which
// participants hold a set, and those sets (EvalParams as raw bytes: the
// ranks must run on machines of one architecture). A check match of the
// guard goes the same way under its own command: the header holds the node
// limit in place of the margin, the text is the openings one a line, and no
// judge is sent. Then it deals out game numbers: each rank holds up to
// GAMES_IN_HAND games, so that it starts its next game while rank 0 is still
// taking in the last record, and gets a new game for every record it returns. A record is the game number (8 bytes,
// little-endian) followed by the packed game record. Rank 0 collects the
// records in game order, exactly as local workers deliver them. When no game
// is left for a rank, it is told that the round is done and waits for the
// next broadcast; a broadcast with the stop command ends it.
//
// Rank 0 waits for records by probing and sleeping a millisecond in between
// rather than in a blocking receive, which in most MPI libraries spins and
// would take a core from the ranks playing the games when the job runs more
// ranks than the machine has cores.
//
// A rank that dies is not detected here: mpirun ends the whole job when one
// of its processes ends abnormally, before rank 0 can finish the round and
// write its files.
#include "tune_mpi.h"

#include <mpi.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "board/engine.h"
#include "search/hash.h"

namespace {
// The program works on the process's main engine.
Engine& engine = main_engine;
}  // namespace

namespace {

constexpr int TAG_GAME = 1;        // rank 0 -> rank: one game number
constexpr int TAG_ROUND_DONE = 2;  // rank 0 -> rank: no game left in this round
constexpr int TAG_RECORD = 3;      // rank -> rank 0: game number and packed record

constexpr std::int64_t COMMAND_STOP = 0;
constexpr std::int64_t COMMAND_ROUND = 1;
constexpr std::int64_t COMMAND_CHECK = 2;

constexpr int GAMES_IN_HAND = 2;

bool in_job = false;
int rank_of_this_process = 0;
int ranks = 1;

// True when mpirun (Open MPI, or a launcher of the PMI family) started us.
bool started_by_mpirun() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK"})
    if (std::getenv(name)) return true;
  return false;
}

void put_uint64(std::string& bytes, std::uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xff));
}

std::uint64_t get_uint64(const std::string& bytes) {
  std::uint64_t value = 0;
  for (int k = 0; k < 8; ++k) value |= std::uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
  return value;
}

void broadcast_header(std::int64_t (&header)[4]) { MPI_Bcast(header, 4, MPI_INT64_T, 0, MPI_COMM_WORLD); }

void broadcast_set(EvalParams& set) {
  MPI_Bcast(static_cast<void*>(&set), static_cast<int>(sizeof set), MPI_BYTE, 0, MPI_COMM_WORLD);
}

void broadcast_text(std::string& text) {
  if (!text.empty()) MPI_Bcast(text.data(), static_cast<int>(text.size()), MPI_BYTE, 0, MPI_COMM_WORLD);
}

// Rank 0's side of the broadcast of a round.
void send_round(const Round& round) {
  const bool check = round.check_match();
  std::string start = round.start;
  if (check) {
    start.clear();
    for (const std::string& opening : round.openings) start += opening + "\n";
  }
  std::int64_t header[4] = {check ? COMMAND_CHECK : COMMAND_ROUND, static_cast<std::int64_t>(round.sets.size()),
                            check ? std::int64_t{round.node_limit} : std::int64_t{round.margin},
                            static_cast<std::int64_t>(start.size())};
  broadcast_header(header);
  broadcast_text(start);
  if (!check) {
    EvalParams judge = *round.judge;
    broadcast_set(judge);
  }
  std::string present;
  for (const EvalParams* set : round.sets) present.push_back(set ? 1 : 0);
  broadcast_text(present);
  for (const EvalParams* set : round.sets) {
    if (!set) continue;
    EvalParams copy = *set;
    broadcast_set(copy);
  }
}

void send_game(std::uint64_t game, int rank) { MPI_Send(&game, 1, MPI_UINT64_T, rank, TAG_GAME, MPI_COMM_WORLD); }

void send_round_done(int rank) {
  const std::uint64_t nothing = 0;
  MPI_Send(&nothing, 1, MPI_UINT64_T, rank, TAG_ROUND_DONE, MPI_COMM_WORLD);
}

bool play_on_ranks(const Round& round, const GameCollector& collect, std::string&) {
  send_round(round);
  const std::uint64_t games = round.games();
  std::uint64_t next_game = 0;
  std::uint64_t next_collect = 0;
  std::vector<int> in_hand(static_cast<std::size_t>(ranks), 0);
  std::map<std::uint64_t, std::string> early;  // records that came before an earlier game's

  for (int rank = 1; rank < ranks; ++rank) {
    while (in_hand[rank] < GAMES_IN_HAND && next_game < games) {
      send_game(next_game++, rank);
      ++in_hand[rank];
    }
    if (in_hand[rank] == 0) send_round_done(rank);
  }
  while (next_collect < games) {
    int arrived = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, TAG_RECORD, MPI_COMM_WORLD, &arrived, &status);
    if (!arrived) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    int size = 0;
    MPI_Get_count(&status, MPI_BYTE, &size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const int rank = status.MPI_SOURCE;
    MPI_Recv(bytes.data(), size, MPI_BYTE, rank, TAG_RECORD, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    --in_hand[rank];
    if (next_game < games) {
      send_game(next_game++, rank);
      ++in_hand[rank];
    } else if (in_hand[rank] == 0) {
      send_round_done(rank);
    }
    if (bytes.size() >= 8) early.emplace(get_uint64(bytes), bytes.substr(8));
    for (auto first = early.begin(); first != early.end() && first->first == next_collect; first = early.erase(first))
      collect(next_collect++, unpack_game_record(first->second));
  }
  return true;
}

}  // namespace

int start_mpi(int* argc, char*** argv) {
  if (!started_by_mpirun()) return 1;
  MPI_Init(argc, argv);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_of_this_process);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  if (ranks <= 1) {
    // Alone in the job: leave it, so that local workers can be forked freely.
    MPI_Finalize();
    ranks = 1;
    return 1;
  }
  in_job = true;
  return ranks;
}

int mpi_rank() { return rank_of_this_process; }

int serve_mpi_games() {
  // The table of a tournament's games, as on rank 0.
  if (!resize_hash(engine, TOURNAMENT_HASH_EXPONENT)) return 1;
  for (;;) {
    std::int64_t header[4] = {COMMAND_STOP, 0, 0, 0};
    broadcast_header(header);
    if (header[0] != COMMAND_ROUND && header[0] != COMMAND_CHECK) return 0;
    const bool check = header[0] == COMMAND_CHECK;
    const std::size_t engines = static_cast<std::size_t>(header[1]);
    Round round;
    std::string text(static_cast<std::size_t>(header[3]), '\0');
    broadcast_text(text);
    EvalParams judge;
    if (check) {
      round.node_limit = static_cast<std::uint32_t>(header[2]);
      for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find('\n', from);
        round.openings.push_back(text.substr(from, end - from));
        from = end + 1;
      }
    } else {
      round.margin = static_cast<std::int32_t>(header[2]);
      round.start = text;
      broadcast_set(judge);
      round.judge = &judge;
    }
    std::string present(engines, '\0');
    broadcast_text(present);
    std::vector<EvalParams> sets(engines);
    for (std::size_t k = 0; k < engines; ++k) {
      if (!present[k]) {
        round.sets.push_back(nullptr);
        continue;
      }
      broadcast_set(sets[k]);
      round.sets.push_back(&sets[k]);
    }

    for (;;) {
      std::uint64_t game = 0;
      MPI_Status status;
      MPI_Recv(&game, 1, MPI_UINT64_T, 0, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
      if (status.MPI_TAG != TAG_GAME) break;
      std::string bytes;
      put_uint64(bytes, game);
      bytes += play_packed_game(engine, round, game);
      MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, 0, TAG_RECORD, MPI_COMM_WORLD);
    }
  }
}

RoundPlayer mpi_round_player() { return play_on_ranks; }

void finish_mpi() {
  if (!in_job) return;
  if (rank_of_this_process == 0) {
    std::int64_t header[4] = {COMMAND_STOP, 0, 0, 0};
    broadcast_header(header);
  }
  MPI_Finalize();
  in_job = false;
}
