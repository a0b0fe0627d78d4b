// mpi_tasks.h: numbered tasks on the ranks of an MPI job, the one dealing
// loop of halvore-datagen (a game a task) and halvore-tune (a game of a
// round a task). Rank 0 reads the command line and the input files and
// shares what the tasks need as one block of bytes; then it deals out task
// numbers and collects the results in task order, while the other ranks only
// do the tasks they are sent. Collected in task order, the results are
// exactly those of the same tasks run one after another (or on local
// workers, run_tasks in platform/workers.h), whatever rank did which. The
// build compiles mpi_tasks.cpp when it finds an MPI library and
// mpi_tasks_none.cpp otherwise; without MPI, or outside mpirun, there is one
// rank and the tools run their tasks on local workers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/workers.h"

// Joins the MPI job when this process was started by mpirun as one of
// several ranks, and returns the number of ranks; 1 otherwise (a job of one
// rank is left at once: it works on local workers like a plain run).
int start_task_ranks(int* argc, char*** argv);
// This process's rank; 0 outside an MPI job.
int task_rank();
// Rank 0 gives `bytes` to every rank, the other ranks receive them into
// `bytes`. Empty bytes tell the other ranks that there is no (further) work.
// Does nothing outside a job.
void share_bytes(std::string& bytes);
// On rank 0: runs tasks 0 .. count - 1 on the other ranks and gives every
// result to `collect` in task order, task k as soon as tasks 0 .. k are in.
void deal_tasks(std::uint64_t count, const TaskCollector& collect);
// On the other ranks: does the tasks rank 0 sends until it says that all of
// this deal are dealt; then returns, ready for the next share_bytes.
void serve_tasks(const TaskWork& work);
// Leaves the MPI job. Does nothing outside a job.
void finish_task_ranks();
