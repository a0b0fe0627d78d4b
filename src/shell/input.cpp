// input.cpp polls standard input without blocking: first the stream's own
// buffer, then a zero-timeout poll of the descriptor.
#include "shell/input.h"

#include <poll.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "board/engine.h"

namespace {
bool input_ended = false;
bool quit_seen = false;
}  // namespace

void strip_carriage_return(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool input_pending() {
  if (input_ended) return false;
  // Characters already fetched by the stream count first.
  if (std::cin.rdbuf()->in_avail() > 0) return true;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&fd, 1, 0);
  if (ready < 0) return true;  // cannot tell: let the reader find out
  return ready > 0;
}

bool check_stop() {
  if (input_ended) return engine.search.stops_at_input_end;
  if (!input_pending()) return false;
  std::string line;
  if (!std::getline(std::cin, line)) {
    input_ended = true;
    return engine.search.stops_at_input_end;
  }
  strip_carriage_return(line);
  if (line == "stop") return true;
  if (line == "quit") {
    quit_seen = true;
    return true;
  }
  if (line == "isready") std::cout << "readyok" << std::endl;
  return false;
}

bool quit_requested() { return quit_seen; }
