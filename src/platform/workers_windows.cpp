// workers_windows.cpp: tasks on Windows. A process there cannot be copied
// with its state the way fork() copies one, so the tasks run one after
// another in the calling process, whatever number of jobs is asked for.
#include "platform/platform.h"
#include "platform/workers.h"

bool run_tasks(std::uint64_t count, unsigned jobs, const TaskWork& work, const TaskCollector& collect,
               std::string& failure) {
  (void)jobs;
  for (std::uint64_t task = 0; task < count; ++task) {
    if (interrupt_requested()) {
      failure = INTERRUPTED_TASKS;
      return false;
    }
    collect(task, work(task));
  }
  return true;
}
