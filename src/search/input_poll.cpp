// input_poll.cpp reads the lines that arrive while a search runs.
#include "search/input_poll.h"

#include <iostream>
#include <string>

#include "board/engine.h"
#include "common/text.h"
#include "platform/platform.h"

namespace {
bool input_ended = false;
bool quit_seen = false;
}  // namespace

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
