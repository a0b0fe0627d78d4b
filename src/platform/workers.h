// workers.h runs numbered tasks on worker processes, the engine's way of
// using several cores: the engine state is one global object, so two games
// can only run side by side in two processes. A worker is a copy of the
// calling process made when the run starts; it sees every piece of data the
// caller had at that moment and works on its own copy of the engine, so its
// tasks cannot disturb the caller or each other. Each system has its own
// implementation file; where the system offers no such copies (Windows), the
// tasks run one after another in the calling process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The work of one task, done in a worker: the task number in, the bytes of
// its result out.
using TaskWork = std::function<std::string(std::uint64_t task)>;
// Receives the result of one task, in the calling process.
using TaskCollector = std::function<void(std::uint64_t task, const std::string& result)>;

// Runs tasks 0 .. count - 1 on up to `jobs` workers, handing each worker one
// task at a time, and gives every result to `collect` in task order, whatever
// order the tasks finish in: `collect` sees task k as soon as tasks 0 .. k are
// all done. With one job, or one task, the tasks run in the calling process,
// each followed at once by its `collect`. When fewer workers than asked for
// can be started, the run goes on with those that could (in the calling
// process when none could).
//
// Returns false when a worker ended before it delivered the result of its
// task (it crashed or was killed): `failure` then says which process and how
// it ended, the other workers are stopped, and no later result is collected.
// Returns false too when an interrupt was caught (interrupt_requested in
// platform.h) before every task was collected: the workers are stopped,
// `failure` is INTERRUPTED_TASKS, and the results collected so far stand.
inline constexpr const char* INTERRUPTED_TASKS = "interrupted";
bool run_tasks(std::uint64_t count, unsigned jobs, const TaskWork& work, const TaskCollector& collect,
               std::string& failure);
