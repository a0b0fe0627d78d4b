// mpi_tasks_none.cpp: the tools built without an MPI library: always a
// single rank, which does its tasks on local workers.
#include "mpi_tasks.h"

int start_task_ranks(int*, char***) { return 1; }

int task_rank() { return 0; }

void share_bytes(std::string&) {}

void deal_tasks(std::uint64_t, const TaskCollector&) {}

void serve_tasks(const TaskWork&) {}

void finish_task_ranks() {}
