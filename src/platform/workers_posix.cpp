// workers_posix.cpp: tasks on forked worker processes.
//
// The workers are forked when a run starts, so each one holds the caller's
// data as it was then. Each talks to the caller over its own Unix socket
// pair: the caller writes a task number (8 bytes); the worker does the task
// and answers with the task number, the length of the result (8 bytes each)
// and the result's bytes. The caller closes its end when no task is left,
// which the worker reads as the end of its input: it then ends with status 0.
// A socket that reaches its end while its worker still owes a result means
// the worker died; its exit status says how.
#include <poll.h>
#include <signal.h>
#include <string.h>  // strsignal
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <vector>

#include "platform/platform.h"
#include "platform/workers.h"

namespace {

struct Worker {
  pid_t pid = -1;
  int channel = -1;   // the caller's end of the socket pair; -1 once closed
  bool busy = false;  // the worker owes the result of `task`
  std::uint64_t task = 0;
};

// Writes everything; false when the other end has gone. MSG_NOSIGNAL keeps a
// write to a dead worker from raising SIGPIPE, which would end the caller.
bool send_all(int fd, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = ::send(fd, next, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    next += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Reads exactly `size` bytes; false at the end of the stream or on an error.
bool receive_all(int fd, void* data, std::size_t size) {
  char* next = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = ::recv(fd, next, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    next += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// The life of a worker: tasks until the caller closes its end. _exit, not
// exit: the copy must not flush the caller's stream buffers a second time or
// run its clean-up.
[[noreturn]] void serve_tasks(int channel, const TaskWork& work) {
  for (;;) {
    std::uint64_t task = 0;
    if (!receive_all(channel, &task, sizeof task)) _exit(0);
    const std::string result = work(task);
    const std::uint64_t header[2] = {task, result.size()};
    if (!send_all(channel, header, sizeof header) || !send_all(channel, result.data(), result.size())) _exit(1);
  }
}

std::string describe_end(pid_t pid, int status) {
  const std::string process = "worker process " + std::to_string(pid);
  if (WIFSIGNALED(status))
    return process + " was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
           ::strsignal(WTERMSIG(status)) + ")";
  if (WIFEXITED(status)) return process + " exited with status " + std::to_string(WEXITSTATUS(status));
  return process + " ended";
}

// Reaps a worker; false when its exit status could not be had.
bool wait_for(Worker& worker, int* status) {
  if (worker.pid <= 0) return false;
  pid_t reaped = -1;
  do {
    reaped = ::waitpid(worker.pid, status, 0);
  } while (reaped < 0 && errno == EINTR);
  worker.pid = -1;
  return reaped > 0;
}

void close_channel(Worker& worker) {
  if (worker.channel < 0) return;
  ::close(worker.channel);
  worker.channel = -1;
}

// Forks up to `jobs` workers and returns those that could be started.
std::vector<Worker> start_workers(unsigned jobs, const TaskWork& work) {
  // Text still buffered in the streams would be copied into every worker.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::vector<Worker> workers;
  for (unsigned k = 0; k < jobs; ++k) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) break;
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(ends[0]);
      ::close(ends[1]);
      break;
    }
    if (pid == 0) {
      ::close(ends[0]);
      // Holding the caller's ends of the earlier workers' sockets would keep
      // those workers from ever seeing the end of their input.
      for (const Worker& earlier : workers) ::close(earlier.channel);
      serve_tasks(ends[1], work);
    }
    ::close(ends[1]);
    workers.push_back(Worker{pid, ends[0], false, 0});
  }
  return workers;
}

}  // namespace

bool run_tasks(std::uint64_t count, unsigned jobs, const TaskWork& work, const TaskCollector& collect,
               std::string& failure) {
  std::vector<Worker> workers;
  if (jobs > 1 && count > 1) workers = start_workers(static_cast<unsigned>(std::min<std::uint64_t>(jobs, count)), work);
  if (workers.empty()) {
    for (std::uint64_t task = 0; task < count; ++task) {
      if (interrupt_requested()) {
        failure = INTERRUPTED_TASKS;
        return false;
      }
      collect(task, work(task));
    }
    return true;
  }

  std::uint64_t next_task = 0;                 // the next task to hand out
  std::uint64_t next_collect = 0;              // the next result to collect
  std::map<std::uint64_t, std::string> early;  // results that came before an earlier task's
  // Gives a worker its next task, or closes its socket when none is left.
  auto hand_out = [&](Worker& worker) {
    if (next_task == count) {
      close_channel(worker);
      return true;
    }
    worker.task = next_task++;
    worker.busy = true;
    return send_all(worker.channel, &worker.task, sizeof worker.task);
  };

  Worker* dead = nullptr;
  for (Worker& worker : workers)
    if (!dead && !hand_out(worker)) dead = &worker;
  std::string poll_error;
  bool interrupted = false;
  while (!dead && next_collect < count) {
    if (interrupt_requested()) {
      interrupted = true;
      break;
    }
    std::vector<pollfd> watched;
    std::vector<Worker*> owners;
    for (Worker& worker : workers)
      if (worker.busy) {
        watched.push_back(pollfd{worker.channel, POLLIN, 0});
        owners.push_back(&worker);
      }
    // A caught interrupt is looked for a few times a second.
    const int ready = ::poll(watched.data(), watched.size(), 200);
    if (ready == 0) continue;
    if (ready < 0) {
      if (errno == EINTR) continue;
      poll_error = std::strerror(errno);
      break;
    }
    for (std::size_t k = 0; k < watched.size() && !dead; ++k) {
      if (watched[k].revents == 0) continue;
      Worker& worker = *owners[k];
      std::uint64_t header[2] = {0, 0};
      if (!receive_all(worker.channel, header, sizeof header) || header[0] != worker.task) {
        dead = &worker;
        break;
      }
      std::string result(header[1], '\0');
      if (!receive_all(worker.channel, result.data(), result.size())) {
        dead = &worker;
        break;
      }
      worker.busy = false;
      early.emplace(worker.task, std::move(result));
      if (!hand_out(worker)) dead = &worker;
    }
    // Results leave in task order.
    for (auto first = early.begin(); first != early.end() && first->first == next_collect; first = early.erase(first))
      collect(next_collect++, first->second);
  }

  if (dead || !poll_error.empty() || interrupted) {
    if (interrupted) {
      failure = INTERRUPTED_TASKS;
    } else if (dead) {
      close_channel(*dead);
      const pid_t pid = dead->pid;
      int status = 0;
      failure =
          wait_for(*dead, &status) ? describe_end(pid, status) : "worker process " + std::to_string(pid) + " ended";
    } else {
      failure = "waiting for the workers failed: " + poll_error;
    }
    for (Worker& worker : workers) {
      close_channel(worker);
      if (worker.pid > 0) ::kill(worker.pid, SIGKILL);
    }
    for (Worker& worker : workers) wait_for(worker, nullptr);
    return false;
  }
  // Every socket is closed by now: the workers end by themselves.
  for (Worker& worker : workers) wait_for(worker, nullptr);
  return true;
}
