// platform_posix.cpp: the platform layer on Linux and other POSIX systems.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>

#include "platform/platform.h"

void init_standard_input() {}

bool input_pending() {
  // Characters already fetched by the stream count first.
  if (std::cin.rdbuf()->in_avail() > 0) return true;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&fd, 1, 0);
  if (ready < 0) return true;  // cannot tell: let the reader find out
  return ready > 0;            // data, or the end of input (POLLHUP)
}

std::uint64_t physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

char folder_list_separator() { return ':'; }

std::string native_path(const std::string& file_name) {
  std::string path = file_name;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

bool replace_file(const std::string& source, const std::string& target) {
  // rename() replaces an existing target atomically.
  return std::rename(source.c_str(), target.c_str()) == 0;
}

namespace {
sigset_t mask_before_hold;
}  // namespace

void hold_interrupts() {
  // Blocked signals stay pending; releasing the block delivers them, and
  // their default action ends the process then.
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGHUP);
  sigaddset(&held, SIGQUIT);
  sigprocmask(SIG_BLOCK, &held, &mask_before_hold);
}

void release_interrupts() { sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr); }

void advise_large_pages(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // madvise wants a page-aligned start: round the start up to a page.
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t aligned = (start + page - 1) / page * page;
  if (aligned - start >= bytes) return;
  madvise(reinterpret_cast<void*>(aligned), bytes - (aligned - start), MADV_HUGEPAGE);  // a refusal is harmless
#else
  (void)block;
  (void)bytes;
#endif
}

namespace {
// Lock-free on every system the engine runs on, so the handler may set it.
std::atomic<bool> interrupt_flag{false};

void note_interrupt(int) { interrupt_flag.store(true); }
}  // namespace

void catch_interrupts() {
  struct sigaction action {};
  action.sa_handler = note_interrupt;
  sigemptyset(&action.sa_mask);
  // The first interrupt is noted; the handler then goes back to the default
  // action, so a second one ends the process.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

bool interrupt_requested() { return interrupt_flag.load(); }

void set_interrupt_requested(bool requested) { interrupt_flag.store(requested); }
