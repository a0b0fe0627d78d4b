// spsa_report.h: the page that halvore-spsa keeps up to date with --report
// FILE: the path of every tuned value over the iterations (a small chart
// each, with its bounds), the check matches against the champion, and the
// current values beside the start values. Like the other tools' pages
// (report.h) it is one self-contained HTML page, its style and its SVG
// charts inline, nothing fetched from anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tuning/report.h"
#include "tuning/spsa.h"

// The tuned values after an iteration (iteration 0: the start).
struct SpsaPathPoint {
  std::uint64_t iteration = 0;
  std::vector<double> theta;
};

struct SpsaReport {
  std::string written_at;              // local time, as local_time_text gives it
  std::string status;                  // one short line on how the run stands
  int refresh_seconds = 0;             // the page reloads itself this often; 0: never (a finished run)
  double elapsed_seconds = 0;          // since the run (or the resumed run) began
  std::optional<double> seconds_left;  // at the pace so far, when it can be told
  std::optional<double> seconds_per_iteration;
  std::vector<ReportSetting> settings;
  std::vector<SpsaEntry> entries;
  std::uint64_t iterations = 0;     // the run's N
  std::vector<SpsaPathPoint> path;  // in iteration order, the start first
  // With checks: their bounds, every check so far, and the champion's values
  // with the iteration after which they became the champion (0: the start
  // values).
  bool guarded = false;
  double elo0 = 0;
  double elo1 = 0;
  std::vector<SpsaCheck> checks;
  std::vector<std::int32_t> champion;
  std::uint64_t champion_iteration = 0;
};

// The page, one HTML5 text. Every text taken from the records is escaped.
std::string spsa_report_html(const SpsaReport& report);
