// Unit tests of the worker processes: results come back in task order from
// other processes whatever order the tasks finish in, and a worker that dies
// is reported with the way it ended, its fellow workers stopped.
#include "platform/workers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

// No child process is left, running or unreaped.
bool no_children_left() { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

}  // namespace

TEST(Workers, ResultsArriveInTaskOrderFromTheWorkers) {
  constexpr std::uint64_t TASKS = 7;
  const pid_t caller = getpid();
  for (unsigned jobs : {1u, 2u, 3u}) {
    std::vector<std::uint64_t> order;
    std::set<std::string> processes;
    std::string failure;
    const bool done = run_tasks(
        TASKS, jobs,
        [](std::uint64_t task) {
          // Task 0 takes longest, so with several workers later tasks finish
          // before it.
          if (task == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
          return std::to_string(task * task) + " " + std::to_string(getpid());
        },
        [&](std::uint64_t task, const std::string& result) {
          order.push_back(task);
          const std::size_t space = result.find(' ');
          EXPECT_EQ(result.substr(0, space), std::to_string(task * task)) << "jobs " << jobs;
          processes.insert(result.substr(space + 1));
        },
        failure);
    ASSERT_TRUE(done) << failure;
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6})) << "jobs " << jobs;
    // One job plays in the calling process; more jobs each take a first task
    // in a process of their own.
    if (jobs == 1) {
      EXPECT_EQ(processes, std::set<std::string>{std::to_string(caller)});
    } else {
      EXPECT_EQ(processes.size(), jobs);
      EXPECT_EQ(processes.count(std::to_string(caller)), 0u);
    }
    EXPECT_TRUE(no_children_left()) << "jobs " << jobs;
  }

  std::string failure;
  bool collected = false;
  EXPECT_TRUE(run_tasks(
      0, 2, [](std::uint64_t) { return std::string(); }, [&](std::uint64_t, const std::string&) { collected = true; },
      failure));
  EXPECT_FALSE(collected);
}

TEST(Workers, AWorkerThatDiesIsReported) {
  struct Case {
    const char* what;
    void (*end)();
    std::string how;
  } cases[] = {
      {"killed", [] { raise(SIGKILL); }, " was killed by signal 9 (Killed)"},
      {"exited", [] { _exit(3); }, " exited with status 3"},
  };
  constexpr std::uint64_t DYING_TASK = 5;
  for (const Case& c : cases) {
    std::vector<std::uint64_t> order;
    std::string failure;
    const bool done = run_tasks(
        40, 2,
        [&c](std::uint64_t task) {
          if (task == DYING_TASK) c.end();
          return std::string("ok");
        },
        [&](std::uint64_t task, const std::string&) { order.push_back(task); }, failure);
    EXPECT_FALSE(done) << c.what;
    EXPECT_EQ(failure.rfind("worker process ", 0), 0u) << failure;
    EXPECT_NE(failure.find(c.how), std::string::npos) << failure;
    // Only results before the lost one are collected, in order.
    ASSERT_LE(order.size(), DYING_TASK) << c.what;
    for (std::size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], k) << c.what;
    EXPECT_TRUE(no_children_left()) << c.what;
  }
}

// A caught interrupt stops the run between tasks: the results collected so
// far stand, later ones never arrive, every worker is stopped and reaped.
TEST(Workers, ACaughtInterruptStopsTheRunWithTheResultsSoFar) {
  for (unsigned jobs : {1u, 2u}) {
    set_interrupt_requested(false);
    std::vector<std::uint64_t> collected;
    std::string failure;
    const bool done = run_tasks(
        50, jobs,
        [](std::uint64_t task) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return std::to_string(task);
        },
        [&](std::uint64_t task, const std::string& result) {
          EXPECT_EQ(result, std::to_string(task));
          collected.push_back(task);
          if (task == 3) set_interrupt_requested(true);  // as the signal handler would
        },
        failure);
    set_interrupt_requested(false);
    EXPECT_FALSE(done) << "jobs " << jobs;
    EXPECT_EQ(failure, INTERRUPTED_TASKS);
    ASSERT_GE(collected.size(), 4u);
    EXPECT_LT(collected.size(), 50u);
    for (std::size_t k = 0; k < collected.size(); ++k) EXPECT_EQ(collected[k], k);
    EXPECT_TRUE(no_children_left());
  }
}
