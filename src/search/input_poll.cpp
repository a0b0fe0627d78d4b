// input_poll.cpp reads the lines that arrive while a search runs, and while
// an infinite search that has ended waits for the interface to ask for its
// move.
#include "search/input_poll.h"

#include <iostream>
#include <string>

#include "board/engine.h"
#include "common/text.h"
#include "platform/platform.h"

namespace {

bool input_ended = false;
bool quit_seen = false;

enum class LineKind { Stop, Quit, Ready, Other };

// One whole line, read as the UCI loop reads lines (white space at the ends
// ignored, tabs as spaces). False at the end of input.
bool read_line(LineKind& kind) {
  std::string line;
  if (!std::getline(std::cin, line)) {
    input_ended = true;
    return false;
  }
  line = normalise_line(line);
  kind = line == "stop"      ? LineKind::Stop
         : line == "quit"    ? LineKind::Quit
         : line == "isready" ? LineKind::Ready
                             : LineKind::Other;
  if (kind == LineKind::Quit) quit_seen = true;
  if (kind == LineKind::Ready) std::cout << "readyok" << std::endl;
  return true;
}

}  // namespace

bool check_stop() {
  if (input_ended) return engine.search.stops_at_input_end;
  if (!input_pending()) return false;
  LineKind kind = LineKind::Other;
  if (!read_line(kind)) return engine.search.stops_at_input_end;
  return kind == LineKind::Stop || kind == LineKind::Quit;
}

void wait_for_stop() {
  LineKind kind = LineKind::Other;
  while (!input_ended && read_line(kind))
    if (kind == LineKind::Stop || kind == LineKind::Quit) return;
}

bool quit_requested() { return quit_seen; }
