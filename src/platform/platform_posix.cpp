// platform_posix.cpp: the platform layer on Linux and other POSIX systems.
#include <poll.h>
#include <unistd.h>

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

std::string native_path(const std::string& file_name) {
  std::string path = file_name;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}
