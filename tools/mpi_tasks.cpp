// mpi_tasks.cpp: tasks dealt out over the ranks of an MPI job. Each rank
// holds up to TASKS_IN_HAND task numbers, so that it starts its next task
// while rank 0 is still taking in the last result, and gets a new one for
// every result it returns; rank 0 collects the results in task order. A
// result travels as the task number (8 bytes, little-endian) followed by the
// task's bytes. When no task is left for a rank, it is told that the deal is
// done and goes back to waiting for the next shared block.
//
// Rank 0 waits for results by probing and sleeping a millisecond in between
// rather than in a blocking receive, which in most MPI libraries spins and
// would take a core from the ranks doing the tasks when the job runs more
// ranks than the machine has cores.
//
// A rank that dies is not detected here: mpirun ends the whole job when one
// of its processes ends abnormally, before rank 0 can write its files.
#include "mpi_tasks.h"

#include <mpi.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr int TAG_TASK = 1;    // rank 0 -> rank: one task number
constexpr int TAG_DONE = 2;    // rank 0 -> rank: no task left in this deal
constexpr int TAG_RESULT = 3;  // rank -> rank 0: task number and result

constexpr int TASKS_IN_HAND = 2;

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

void send_task(std::uint64_t task, int rank) { MPI_Send(&task, 1, MPI_UINT64_T, rank, TAG_TASK, MPI_COMM_WORLD); }

void send_done(int rank) {
  const std::uint64_t nothing = 0;
  MPI_Send(&nothing, 1, MPI_UINT64_T, rank, TAG_DONE, MPI_COMM_WORLD);
}

}  // namespace

int start_task_ranks(int* argc, char*** argv) {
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

int task_rank() { return rank_of_this_process; }

void share_bytes(std::string& bytes) {
  if (!in_job) return;
  std::uint64_t size = bytes.size();
  MPI_Bcast(&size, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  bytes.resize(static_cast<std::size_t>(size));
  if (size > 0) MPI_Bcast(bytes.data(), static_cast<int>(size), MPI_BYTE, 0, MPI_COMM_WORLD);
}

void deal_tasks(std::uint64_t count, const TaskCollector& collect) {
  std::uint64_t next_task = 0;
  std::uint64_t next_collect = 0;
  std::vector<int> in_hand(static_cast<std::size_t>(ranks), 0);
  std::map<std::uint64_t, std::string> early;  // results that came before an earlier task's

  for (int rank = 1; rank < ranks; ++rank) {
    while (in_hand[rank] < TASKS_IN_HAND && next_task < count) {
      send_task(next_task++, rank);
      ++in_hand[rank];
    }
    if (in_hand[rank] == 0) send_done(rank);
  }
  while (next_collect < count) {
    int arrived = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, TAG_RESULT, MPI_COMM_WORLD, &arrived, &status);
    if (!arrived) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    int size = 0;
    MPI_Get_count(&status, MPI_BYTE, &size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const int rank = status.MPI_SOURCE;
    MPI_Recv(bytes.data(), size, MPI_BYTE, rank, TAG_RESULT, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    --in_hand[rank];
    if (next_task < count) {
      send_task(next_task++, rank);
      ++in_hand[rank];
    } else if (in_hand[rank] == 0) {
      send_done(rank);
    }
    if (bytes.size() >= 8) early.emplace(get_uint64(bytes), bytes.substr(8));
    for (auto first = early.begin(); first != early.end() && first->first == next_collect; first = early.erase(first))
      collect(next_collect++, first->second);
  }
}

void serve_tasks(const TaskWork& work) {
  for (;;) {
    std::uint64_t task = 0;
    MPI_Status status;
    MPI_Recv(&task, 1, MPI_UINT64_T, 0, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
    if (status.MPI_TAG != TAG_TASK) return;
    std::string bytes;
    put_uint64(bytes, task);
    bytes += work(task);
    MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, 0, TAG_RESULT, MPI_COMM_WORLD);
  }
}

void finish_task_ranks() {
  if (!in_job) return;
  MPI_Finalize();
  in_job = false;
}
