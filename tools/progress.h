// progress.h: how far a long step of a tool has come, on the error stream,
// so that standard output keeps only the tool's own lines. On a terminal one
// line is redrawn in place a few times a second; elsewhere (a log file, a
// pipe) one whole line is written each time another tenth of the work is
// done. A line tells the work done and asked for, its rate, the time spent
// and the time left at that rate, and whatever the tool adds (a score so
// far, an error).
//
//   halvore-datagen: 3000/10000 games (30 %), 12.5 games/s, 4:00 spent, 9:20 left
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>

#include "platform/platform.h"

// A duration in whole seconds as "M:SS", or "H:MM:SS" from an hour on.
inline std::string duration_text(double seconds) {
  if (!(seconds >= 0)) seconds = 0;
  const auto whole = static_cast<std::uint64_t>(seconds + 0.5);
  const std::uint64_t hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
  char text[48];
  if (hours > 0)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(rest));
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(minutes),
                  static_cast<unsigned long long>(rest));
  return text;
}

// The text of one progress line (without the tool's name): "300/1000 games
// (30 %), 2.5 games/s, 2:00 spent, 4:40 left", then ", " and `extra` when
// given. `first` is where this run began counting (work done by an earlier
// run that this one resumed is not part of the rate).
inline std::string progress_line_text(std::uint64_t done, std::uint64_t total, const std::string& unit,
                                      std::uint64_t first, double seconds, const std::string& extra) {
  char text[200];
  const double percent = total ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 100.0;
  const double rate = seconds > 0 && done > first ? static_cast<double>(done - first) / seconds : 0;
  std::snprintf(text, sizeof text, "%llu/%llu %s (%.0f %%)", static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total), unit.c_str(), percent);
  std::string line = text;
  if (rate > 0) {
    std::snprintf(text, sizeof text, ", %.*f %s/s", rate < 10 ? 2 : 1, rate, unit.c_str());
    line += text;
  }
  line += ", " + duration_text(seconds) + " spent";
  if (rate > 0 && done < total) line += ", " + duration_text(static_cast<double>(total - done) / rate) + " left";
  if (!extra.empty()) line += ", " + extra;
  return line;
}

// The progress of one step of a tool.
class ProgressLine {
 public:
  // `tool` begins every line ("halvore-datagen"); `unit` names what is
  // counted ("games", "epochs").
  ProgressLine(std::string tool, std::string unit, std::ostream& out = std::cerr)
      : tool_(std::move(tool)), unit_(std::move(unit)), out_(out), terminal_(standard_error_is_terminal()) {}

  // For tests: draws as on a terminal or not, whatever the stream is.
  void set_terminal(bool terminal) { terminal_ = terminal; }

  // A step of `total` units begins, `done` of them already done (a resumed
  // run).
  void begin(std::uint64_t total, std::uint64_t done = 0) {
    total_ = total;
    first_ = done;
    start_ = Clock::now();
    last_drawn_ = Clock::time_point{};
    next_tenth_ = total ? done * 10 / total + 1 : 11;
  }

  // `done` units are done; `extra` is added to the line.
  void show(std::uint64_t done, const std::string& extra = "") {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    if (terminal_) {
      if (done < total_ && now - last_drawn_ < REDRAW_EVERY) return;
      last_drawn_ = now;
      draw(tool_ + ": " + progress_line_text(done, total_, unit_, first_, seconds, extra));
      return;
    }
    // One line each time another tenth is reached (several tenths at once
    // give one line).
    if (total_ == 0 || done * 10 < next_tenth_ * total_) return;
    next_tenth_ = done * 10 / total_ + 1;
    out_ << tool_ << ": " << progress_line_text(done, total_, unit_, first_, seconds, extra) << std::endl;
  }

  // Wipes the line on a terminal before the tool writes a line of its own
  // to the same screen, and when the step is over.
  void clear() {
    if (width_ == 0) return;
    out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
    width_ = 0;
    last_drawn_ = Clock::time_point{};  // redraw at the next count
  }

  double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds REDRAW_EVERY{250};

  void draw(const std::string& text) {
    out_ << '\r' << text;
    if (text.size() < width_) out_ << std::string(width_ - text.size(), ' ') << '\r' << text;
    out_ << std::flush;
    width_ = text.size();
  }

  std::string tool_;
  std::string unit_;
  std::ostream& out_;
  bool terminal_;
  std::uint64_t total_ = 0;
  std::uint64_t first_ = 0;
  std::uint64_t next_tenth_ = 1;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_drawn_;
  std::size_t width_ = 0;
};
