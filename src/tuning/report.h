// report.h: the page that halvore-tune and halvore-fit keep up to date with
// --report FILE, for watching a long run in a browser. A tool keeps a
// RunReport: it fills the plain records of its page() as the run goes on and
// publishes the page after every step; report_html turns the records into
// one self-contained HTML page (its style and its SVG charts inline, nothing
// fetched from anywhere), and ReportFile puts the page in place whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "eval/eval_params.h"
#include "tuning/tuning.h"

// One line of the page's settings table.
struct ReportSetting {
  std::string name;
  std::string value;
};

// The points of one tournament iteration after the ranking, as the
// tournament counts them (a win 10, a draw 5; points_text shows them).
struct IterationRecord {
  std::uint64_t iteration = 0;
  std::vector<std::int32_t> privileged;  // the P best sets, best first
  std::optional<std::int32_t> next;      // the best of the others, when there are others
  std::int32_t weakest = 0;
  std::int32_t initial = 0;   // the initial engine (Tournament::initial_score)
  std::uint64_t engines = 0;  // J: an engine whose games were all drawn has J points
  double seconds = 0;         // what the iteration took, its check included
};
// The record of the iteration the tournament has just ranked.
IterationRecord iteration_record(const Tournament& tournament);

// halvore-tune's history: every iteration so far and, with a guard, every
// check (its record from Guard::checks) and what the first champion was.
struct TuneHistory {
  std::vector<IterationRecord> iterations;
  bool guarded = false;
  std::vector<CheckRecord> checks;
  std::string anchor;  // names the first champion: a file, or the start set
};

// One "epoch" line of halvore-fit.
struct EpochRecord {
  int epoch = 0;
  double train = 0;
  std::optional<double> validation;  // none when nothing is held out
  double seconds = 0;                // what the epoch took (epoch 0: reading, K and the first linearisation)
};

struct FitHistory {
  std::vector<EpochRecord> epochs;
  int epochs_asked = 0;
  double k = 0;
  std::size_t positions = 0;
  std::size_t training = 0;
  std::size_t held_out = 0;
  double regularisation = 0;
  std::optional<int> best_epoch;  // the epoch whose set is written: the best validation error so far
};

enum class ReportTool { tune, fit };
// The tool's program name, as the page and its warnings give it.
const char* report_tool_name(ReportTool tool);

// Everything one page shows. `current` is the set shown beside the
// defaults: the champion or best_conf_1.txt of a tournament, the fitted set
// of a fit; `current_name` says which.
struct Report {
  ReportTool tool = ReportTool::tune;
  std::string written_at;              // local time, as local_time_text gives it
  std::string status;                  // one short line on how the run stands
  int refresh_seconds = 0;             // the page reloads itself this often; 0: never (a finished run)
  double elapsed_seconds = 0;          // since the run (or the resumed run) began
  std::optional<double> seconds_left;  // at the pace so far, when it can be told
  std::vector<ReportSetting> settings;
  TuneHistory tune;
  FitHistory fit;
  std::string current_name;
  EvalParams current;
  // A second set beside `current`, when there is one: with a guard, the
  // best set of the last iteration (best_conf_1.txt), what the tournament
  // found whether or not it passed its check; `found_name` says which.
  std::optional<EvalParams> found;
  std::string found_name;
};

// The page, one HTML5 text. Every text taken from the records is escaped.
std::string report_html(const Report& report);

// The text with &, <, >, " and ' written as HTML character references.
std::string html_escape(const std::string& text);

// The local time now, "2025-06-11 23:04:59".
std::string local_time_text();

// Writes `text` under a temporary name beside `file_name` (the name with
// ".tmp" added) and renames it into place, so that a reader always finds a
// whole page. False when that fails; the temporary file is then removed.
bool replace_file_text(const std::string& file_name, const std::string& text);

// The report file of a run. A page that cannot be written costs one warning
// line on `warnings` ("<tool>: can't write the report FILE; the run goes
// on"), and no further line until a page has been written again: the run
// itself never stops for its report.
class ReportFile {
 public:
  ReportFile(std::string tool, std::string file_name) : tool_(std::move(tool)), file_name_(std::move(file_name)) {}
  // Writes the page; false when it could not be written.
  bool write(const Report& report, std::ostream& warnings);

 private:
  std::string tool_;
  std::string file_name_;
  bool failing_ = false;
};

// Pieces of the page that the other tools' pages share, so that every page
// of the tools looks the same: the style sheet (the text of a <style>
// element), a figure card, a number with a fixed count of decimals (never
// "-0.0"), a duration in words ("12 min 05 s"), round tick marks over a
// chart axis's range (about `wanted` of them, whole numbers only when
// `whole`), and at most `limit` of the indexes 0 .. n - 1 evenly spread, the
// first and the last among them (the points a chart of a long run keeps).
struct ReportAxis {
  double low = 0, high = 1;
  std::vector<double> ticks;
  int decimals = 0;
};
const char* report_style();
std::string report_card(const std::string& label, const std::string& value, const char* value_class = nullptr);
std::string report_fixed(double value, int decimals);
std::string report_duration(double seconds);
ReportAxis report_axis(double low, double high, int wanted, bool whole);
std::vector<std::size_t> report_spread(std::size_t n, std::size_t limit);

// How often the page of a run that is still going reloads itself.
constexpr int REPORT_REFRESH_SECONDS = 60;

// The page of one run of a tool, the same for every tool: the records (on
// the heap, as they hold a parameter set) and the ReportFile they go to.
class RunReport {
 public:
  RunReport(ReportTool tool, std::string file_name);
  Report& page() { return *page_; }
  // Gives the page its status line and the local time, makes it reload
  // itself every REPORT_REFRESH_SECONDS until the run is `finished`, and
  // writes it (warnings as ReportFile::write). False when it could not be
  // written.
  bool publish(std::string status, bool finished, std::ostream& warnings);

 private:
  std::unique_ptr<Report> page_;
  ReportFile file_;
};
