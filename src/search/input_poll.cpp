// input_poll.cpp reads the lines that arrive while a search runs, and while
// an infinite search that has ended waits for the interface to ask for its
// move.
#include "search/input_poll.h"

#include <algorithm>
#include <iostream>
#include <streambuf>
#include <string>

#include "board/engine.h"
#include "common/text.h"
#include "platform/platform.h"

namespace {

bool input_ended = false;
bool quit_seen = false;
bool ponderhit_seen = false;
bool keeps_lines = false;
std::string kept_lines;

// A stream buffer in front of standard input's own: it hands out first the
// text put back into it, then whatever the input holds.
class PutBackBuffer : public std::streambuf {
 public:
  explicit PutBackBuffer(std::streambuf* input) : input_(input) {}
  // The text is read next, before what was still waiting to be read.
  void put_back(const std::string& text) {
    front_ = text + std::string(gptr(), egptr());
    char* start = front_.data();
    setg(start, start, start + front_.size());
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Whatever the input holds already, at least one character (which may
    // wait for the input).
    std::streamsize wanted = std::min<std::streamsize>(input_->in_avail(), sizeof(buffer_));
    if (wanted < 1) wanted = 1;
    const std::streamsize got = input_->sgetn(buffer_, wanted);
    if (got <= 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
  }
  std::streamsize showmanyc() override { return input_->in_avail(); }

 private:
  std::streambuf* input_;
  std::string front_;
  char buffer_[4096];
};

enum class LineKind { Stop, Quit, Ready, PonderHit, Other };

// One whole line, read as the UCI loop reads lines (white space at the ends
// ignored, tabs as spaces). False at the end of input.
bool read_line(LineKind& kind) {
  std::string line;
  if (!std::getline(std::cin, line)) {
    input_ended = true;
    return false;
  }
  line = normalise_line(line);
  if (keeps_lines && line != "stop") {
    kept_lines += line + '\n';
    kind = LineKind::Other;
    return true;
  }
  kind = line == "stop"        ? LineKind::Stop
         : line == "quit"      ? LineKind::Quit
         : line == "isready"   ? LineKind::Ready
         : line == "ponderhit" ? LineKind::PonderHit
                               : LineKind::Other;
  if (kind == LineKind::Quit) quit_seen = true;
  if (kind == LineKind::PonderHit) ponderhit_seen = true;
  if (kind == LineKind::Ready) std::cout << "readyok" << std::endl;
  return true;
}

}  // namespace

bool check_stop(Engine& engine) {
  if (input_ended) return engine.search.stops_at_input_end;
  if (!input_pending()) return false;
  LineKind kind = LineKind::Other;
  if (!read_line(kind)) return engine.search.stops_at_input_end;
  return kind == LineKind::Stop || kind == LineKind::Quit;
}

void wait_for_stop(bool ponderhit_ends) {
  if (ponderhit_ends && ponderhit_arrived()) return;
  LineKind kind = LineKind::Other;
  while (!input_ended && read_line(kind)) {
    if (kind == LineKind::Stop || kind == LineKind::Quit) return;
    if (ponderhit_ends && ponderhit_arrived()) return;
  }
}

bool ponderhit_arrived() {
  const bool seen = ponderhit_seen;
  ponderhit_seen = false;
  return seen;
}

bool quit_requested() { return quit_seen; }

void keep_lines_during_search(bool keep) { keeps_lines = keep; }

void put_back_kept_lines() {
  if (kept_lines.empty()) return;
  static PutBackBuffer buffer(std::cin.rdbuf());
  if (std::cin.rdbuf() != &buffer) std::cin.rdbuf(&buffer);
  buffer.put_back(kept_lines);
  kept_lines.clear();
  std::cin.clear();
}
