// datagen_mpi.h: halvore-datagen across the ranks of an MPI job. Rank 0
// reads the options and the input files and shares what the games need as
// one block of bytes; then it deals out game numbers and collects the
// records in game order, while the other ranks only play the games they are
// sent. The build compiles datagen_mpi.cpp when it finds an MPI library and
// datagen_mpi_none.cpp otherwise; without MPI, or outside mpirun, there is
// one rank and the games run on local workers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/workers.h"

// Joins the MPI job when this process was started by mpirun as one of
// several ranks, and returns the number of ranks; 1 otherwise.
int start_task_ranks(int* argc, char*** argv);
// This process's rank; 0 outside an MPI job.
int task_rank();
// Rank 0 gives `bytes` to every rank, the other ranks receive them into
// `bytes`. Empty bytes tell the other ranks that there is no run.
void share_bytes(std::string& bytes);
// On rank 0: runs tasks 0 .. count - 1 on the other ranks and gives every
// result to `collect` in task order.
void deal_tasks(std::uint64_t count, const TaskCollector& collect);
// On the other ranks: does the tasks rank 0 sends until it says that all
// are dealt.
void serve_tasks(const TaskWork& work);
// Leaves the MPI job. Does nothing outside a job.
void finish_task_ranks();
