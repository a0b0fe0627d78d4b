// fit_main.cpp: halvore-fit fits the evaluation parameters to the results of
// games (see fit/fit.h for the model).
//
//   halvore-fit --data FILE --out FILE [--start FILE] [--epochs E]
//               [--validation PCT] [--jobs J] [--seed S] [--regularisation R]
//               [--report FILE] [--resume]
//
// It prints the number of positions, the fitted K and, after every epoch,
// "epoch N train T validation V" (V is "none" when nothing is held out), then
// which epoch's set it writes: the one with the lowest validation error
// (the last one when nothing is held out). The set is written to --out,
// whole, when the fit ends. How far it has come (reading, linearising,
// epochs with the time left) goes to the error stream (progress.h).
//
// After every epoch the fit's whole state goes to OUT.state (state_file.h),
// written whole. An interrupt (Ctrl-C, a termination request) ends the run
// at the next mini-batch: nothing is written to --out, the state of the last
// whole epoch stays in OUT.state, one line on the error stream says so, and
// the exit status is 130. The same command with --resume goes on from that
// state, after checking that the data, the start set and the settings are
// those of the interrupted run, and ends with the lines and the file of a run
// that was never interrupted. --epochs may differ on resuming: more epochs
// go on further, fewer (or as many as are done) end at once with the best
// epoch so far. OUT.state is removed once --out is written; a run without
// --resume refuses to start over an OUT.state, so that an interrupted fit is
// never lost by accident.
//
// With --report FILE, an HTML page of the fit (the errors by epoch, the
// piece-square tables of the fitted set beside the defaults, the values that
// moved) is written whole to FILE with the start set and after every epoch,
// through a temporary file renamed into place. A page that cannot be written
// costs a warning line on the error stream and the fit goes on; nothing else
// of the run changes.
//
// Exit status: 0 when the set is written; 1 when it cannot be written at the
// end; 2 for a bad or missing option, an output file that cannot be made, an
// unreadable or unusable input file, refused data lines (up to 20 of them on
// the error stream, each with its file and line number and the reason), or a
// --resume that does not fit the state; 130 when interrupted. Nothing is
// written to --out unless the status is 0.
//
// For the tests, HALVORE_TEST_INTERRUPT_AFTER=N in the environment makes the
// fit act as if interrupted right after epoch N (as set_interrupt_requested).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "command_line.h"
#include "fit/fit.h"
#include "params/param_file.h"
#include "platform/platform.h"
#include "progress.h"
#include "state_file.h"
#include "tuning/report.h"

namespace {

const char* const TOOL = "halvore-fit";

const ToolUsage USAGE{
    TOOL,
    "usage: halvore-fit --data FILE --out FILE [--start FILE] [--epochs E] [--validation PCT] [--jobs J] [--seed S]\n"
    "                   [--regularisation R] [--report FILE] [--resume]\n"
    "  --data FILE       positions with results (required): EPD lines with a c9 operation \"1-0\", \"0-1\" or\n"
    "                    \"1/2-1/2\", or a FEN followed by [1.0], [0.5] or [0.0]\n"
    "  --out FILE        the fitted parameter file (required): the set of the epoch with the lowest validation\n"
    "                    error (the last epoch when nothing is held out); until it is written, the fit's state\n"
    "                    after every epoch is kept in FILE.state\n"
    "  --start FILE      the parameter file to start from (default: the engine's defaults)\n"
    "  --epochs E        passes over the training positions (default 60)\n"
    "  --validation PCT  percentage of the positions held out (0 to 90, default 10)\n"
    "  --jobs J          threads (1 to 256, default 1)\n"
    "  --seed S          seed of the held-out choice and the batch order (default 1)\n"
    "  --regularisation R  pull towards the start set: R times the squared distance of every value from its\n"
    "                    start, in pawns, is added to the error the fit lowers (default 0.0001; 0: none)\n"
    "  --report FILE     rewrite an HTML page of the fit (errors by epoch, the fitted set against the defaults)\n"
    "                    after every epoch; a page that cannot be written gives a warning and the fit goes on\n"
    "                    (default: no page)\n"
    "  --resume          go on from FILE.state, kept by an interrupted run of the same command after its last\n"
    "                    whole epoch (default: a new fit, refused while FILE.state holds an unfinished one)\n"};
const std::vector<std::string> OPTION_NAMES = {"--data", "--out",  "--start",          "--epochs", "--validation",
                                               "--jobs", "--seed", "--regularisation", "--report"};
const std::vector<std::string> FLAG_NAMES = {"--resume"};

struct Options {
  std::string data, out, start, report;
  FitSettings settings;
  bool resume = false;
};

std::optional<std::string> take_options(const std::vector<OptionWord>& words, Options& options) {
  std::set<std::string> given;
  for (const auto& [name, value] : words) {
    given.insert(name);
    const std::string bad = "bad value '" + value + "' for " + name;
    if (name == "--resume") {
      options.resume = true;
    } else if (name == "--data" || name == "--out" || name == "--start" || name == "--report") {
      if (value.empty()) return bad;
      (name == "--data"    ? options.data
       : name == "--out"   ? options.out
       : name == "--start" ? options.start
                           : options.report) = value;
    } else if (name == "--epochs") {
      if (!parse_number<int>(value, 1, 1000000, options.settings.epochs)) return bad + " (1 to 1000000)";
    } else if (name == "--validation") {
      int percent = 0;
      if (!parse_number<int>(value, 0, 90, percent)) return bad + " (a whole number from 0 to 90)";
      options.settings.validation_percent = percent;
    } else if (name == "--jobs") {
      if (!parse_number<int>(value, 1, 256, options.settings.jobs)) return bad + " (1 to 256)";
    } else if (name == "--regularisation") {
      char* end = nullptr;
      const double r = std::strtod(value.c_str(), &end);
      if (value.empty() || end != value.c_str() + value.size() || !(r >= 0 && r <= 1e6))
        return bad + " (a number from 0 to 1000000)";
      options.settings.regularisation = r;
    } else {
      if (!parse_number<std::uint64_t>(value, 0, UINT64_MAX, options.settings.seed)) return bad;
    }
  }
  if (!given.count("--data")) return "missing --data";
  if (!given.count("--out")) return "missing --out";
  return std::nullopt;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string number_text(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

std::string fixed6(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// The --report page: the errors of every epoch so far and the current set.
class ReportPage {
 public:
  ReportPage(const Options& options, Clock::time_point run_began)
      : report_(ReportTool::fit, options.report), out_(options.out), began_(run_began) {
    Report& page = report_.page();
    const FitSettings& settings = options.settings;
    std::ostringstream validation;
    validation << settings.validation_percent << " %";
    page.settings = {
        {"data", options.data},
        {"start set", options.start.empty() ? "the engine's defaults" : options.start},
        {"fitted set written to", options.out},
        {"epochs", std::to_string(settings.epochs)},
        {"held out for validation", validation.str()},
        {"regularisation", settings.regularisation == 0 ? "0 (none)" : number_text(settings.regularisation)},
        {"threads", std::to_string(settings.jobs)},
        {"seed", std::to_string(settings.seed)},
    };
    if (options.resume) page.settings.push_back({"resumed", "from " + options.out + ".state"});
    page.fit.regularisation = settings.regularisation;
    page.fit.epochs_asked = settings.epochs;
  }

  // The epochs a resumed run did before this one.
  void resumed(const FitState& state) {
    for (const FitEpochErrors& errors : state.history) add(errors);
    report_.page().fit.best_epoch = state.best_epoch;
    resumed_epochs_ = state.history.size();
  }

  void after_epoch(const FitEpoch& shown) {
    Report& page = report_.page();
    FitHistory& fit = page.fit;
    add(shown.state->history.back());
    fit.k = shown.k;
    fit.positions = shown.positions;
    fit.training = shown.training;
    fit.held_out = shown.held_out;
    fit.best_epoch = shown.state->best_epoch;
    page.current = *shown.params;
    page.elapsed_seconds = seconds_since(began_);
    // The pace of this run's epochs (epoch 0 is the start, not an epoch).
    page.seconds_left.reset();
    double seconds = 0;
    std::size_t counted = 0;
    for (std::size_t e = std::max<std::size_t>(resumed_epochs_, 1); e < fit.epochs.size(); ++e, ++counted)
      seconds += fit.epochs[e].seconds;
    if (counted > 0)
      page.seconds_left = seconds / static_cast<double>(counted) * std::max(0, shown.epochs - shown.epoch);
    const std::string epoch = std::to_string(shown.epoch);
    page.current_name = shown.epoch == 0 ? "the start set" : "the fitted set after epoch " + epoch;
    report_.publish(shown.epoch == 0 ? "started: the errors of the start set; epoch 1 of " +
                                           std::to_string(shown.epochs) + " under way"
                                     : "epoch " + epoch + " of " + std::to_string(shown.epochs) + " done",
                    false, std::cerr);
  }

  // The last page of a run: the set written, or why none was.
  void finish(const std::string& status, const EvalParams* written, const std::string& written_name) {
    Report& page = report_.page();
    page.elapsed_seconds = seconds_since(began_);
    page.seconds_left.reset();
    if (written) {
      page.current = *written;
      page.current_name = written_name;
    }
    report_.publish(status, true, std::cerr);
  }

 private:
  void add(const FitEpochErrors& errors) {
    report_.page().fit.epochs.push_back(EpochRecord{errors.epoch, errors.train, errors.validation, errors.seconds});
  }

  RunReport report_;
  std::string out_;
  Clock::time_point began_;
  std::size_t resumed_epochs_ = 0;
};

// The progress lines of the run on the error stream; each is wiped before a
// line of standard output is written, so the two never mix on a terminal.
struct Progress {
  ProgressLine reading{std::string(TOOL) + ": reading", "kB"};
  ProgressLine linearising{std::string(TOOL) + ": linearising", "positions"};
  ProgressLine epochs{TOOL, "epochs"};
  bool linearising_begun = false;
  std::size_t linearised_before = 0;

  void clear() {
    reading.clear();
    linearising.clear();
    epochs.clear();
  }
  void linearised(std::size_t done, std::size_t total) {
    // A new linearisation begins counting when its first chunk is in.
    if (!linearising_begun || done <= linearised_before) {
      linearising.clear();
      linearising.begin(total, done);
      linearising_begun = true;
    }
    linearised_before = done;
    linearising.show(done);
    if (done >= total) linearising_begun = false;
  }
};

// The size of a file, 0 when it cannot be told.
std::uint64_t file_bytes(const std::string& file_name) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file_name, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// The data file read into positions. Refused lines are listed on the error
// stream (the first MAX_LISTED with their line numbers, then how many more).
struct DataRead {
  std::vector<FitPosition> positions;
  std::uint64_t checksum = CHECKSUM_START;  // of the lines read, each with its line break
  bool interrupted = false;
};
constexpr std::uint64_t MAX_LISTED = 20;

// Exit status 2 after saying why, when the file cannot be read or holds
// refused lines; none when it is read (or the reading was interrupted).
std::optional<int> read_data(const std::string& file_name, Progress& progress, DataRead& data) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in) {
    std::cerr << TOOL << ": cannot open " << file_name << "\n";
    return EXIT_USAGE;
  }
  const std::uint64_t total_kb = (file_bytes(file_name) + 1023) / 1024;
  progress.reading.begin(total_kb);
  std::uint64_t bad = 0, bytes = 0, shown_at = 0;
  std::string line;
  for (std::uint64_t number = 1; std::getline(in, line); ++number) {
    if (interrupt_requested()) {
      progress.clear();
      data.interrupted = true;
      return std::nullopt;
    }
    data.checksum = checksum_text(line, data.checksum);
    data.checksum = checksum_bytes("\n", 1, data.checksum);
    bytes += line.size() + 1;
    if (bytes - shown_at >= (1u << 20)) {
      shown_at = bytes;
      progress.reading.show(std::min(total_kb, bytes / 1024));
    }
    DataLine parsed = parse_data_line(line);
    if (!parsed.error.empty()) {
      if (++bad <= MAX_LISTED) {
        progress.clear();
        std::cerr << TOOL << ": " << file_name << ":" << number << ": " << parsed.error << "\n";
      }
      continue;
    }
    if (parsed.position) data.positions.push_back(*parsed.position);
  }
  progress.clear();
  if (in.bad()) {
    std::cerr << TOOL << ": cannot read " << file_name << "\n";
    return EXIT_USAGE;
  }
  if (bad > MAX_LISTED) std::cerr << TOOL << ": ... and " << bad - MAX_LISTED << " more bad lines\n";
  if (bad > 0) return EXIT_USAGE;
  return std::nullopt;
}

// The state file of a run: OUT.state.
std::string state_name(const Options& options) { return options.out + ".state"; }

// The line of an interrupted run: where it stopped and what it keeps.
int interrupted(const Options& options, const std::string& where, int saved_epoch) {
  std::cerr << TOOL << ": interrupted " << where << "; ";
  if (saved_epoch >= 0)
    std::cerr << "the state after epoch " << saved_epoch << " is in " << state_name(options)
              << ": the same command with --resume goes on from there\n";
  else
    std::cerr << "nothing is kept\n";
  std::cerr << std::flush;
  return EXIT_INTERRUPTED;
}

int run(const Options& options) {
  const Clock::time_point began = Clock::now();
  // Where the files go is checked before any work.
  for (const std::string* file : {&options.out, &options.report}) {
    if (file->empty()) continue;
    if (const std::optional<std::string> problem = output_problem(*file)) {
      std::cerr << TOOL << ": " << *problem << "\n";
      return EXIT_USAGE;
    }
  }

  EvalParams start;
  if (!options.start.empty()) {
    std::ostringstream problems;
    if (!read_param_file(start, options.start, problems)) {
      std::cerr << TOOL << ": cannot read the start set " << options.start << "\n" << problems.str() << std::flush;
      return EXIT_USAGE;
    }
    warn_about_parameter_file(TOOL, options.start);
  }

  // The state to go on from, or the refusal to start over one.
  const std::string state_file = state_name(options);
  FitState resumed;
  FitIdentity saved;
  int saved_epoch = -1;  // the last epoch whose state is in the state file
  if (options.resume) {
    const std::optional<std::string> text = read_whole_file(state_file);
    if (!text) {
      std::cerr << TOOL << ": --resume: there is no " << state_file
                << " to go on from (a fit that is interrupted keeps its state there)\n";
      return EXIT_USAGE;
    }
    if (const std::optional<std::string> problem = read_fit_state(*text, resumed, saved)) {
      std::cerr << TOOL << ": --resume: " << state_file << " cannot be used: " << *problem << "\n";
      return EXIT_USAGE;
    }
    // The data's size is known before it is read, its checksum after (a
    // file that cannot be read is reported by the reading).
    const std::uint64_t data_size = std::filesystem::exists(options.data) ? file_bytes(options.data) : saved.data_bytes;
    const FitIdentity now = fit_identity(options.settings, data_size, saved.data_checksum, start);
    if (const std::vector<std::string> differences = identity_differences(saved, now); !differences.empty()) {
      for (const std::string& difference : differences) std::cerr << TOOL << ": --resume: " << difference << "\n";
      std::cerr << TOOL << ": --resume: " << state_file << " is not the state of this command's fit\n";
      return EXIT_USAGE;
    }
    saved_epoch = resumed.epoch;
    std::cerr << TOOL << ": going on from " << state_file << ": epochs 0 to " << resumed.epoch << " are done\n";
  } else if (std::filesystem::exists(state_file)) {
    std::cerr << TOOL << ": " << state_file
              << " holds the state of an unfinished fit: add --resume to go on from it, or remove it to start again\n";
    return EXIT_USAGE;
  }

  Progress progress;
  DataRead data;
  if (const std::optional<int> refused = read_data(options.data, progress, data)) return *refused;
  if (data.interrupted) return interrupted(options, "while reading the data", saved_epoch);
  const std::vector<FitPosition>& positions = data.positions;
  const std::size_t held =
      static_cast<std::size_t>(static_cast<double>(positions.size()) * options.settings.validation_percent / 100);
  if (positions.size() == held) {
    std::cerr << TOOL << ": " << options.data << ": no positions to train on\n";
    return EXIT_USAGE;
  }
  const FitIdentity identity = fit_identity(options.settings, file_bytes(options.data), data.checksum, start);
  if (options.resume && saved.data_checksum != data.checksum) {
    std::cerr << TOOL << ": --resume: the data file is not the one the state's run read (its contents differ)\n";
    return EXIT_USAGE;
  }

  std::unique_ptr<ReportPage> page;
  if (!options.report.empty()) {
    page = std::make_unique<ReportPage>(options, began);
    if (options.resume) page->resumed(resumed);
  }

  // For the tests: as if interrupted after this epoch.
  int interrupt_after = -1;
  if (const char* text = std::getenv("HALVORE_TEST_INTERRUPT_AFTER"))
    parse_number<int>(text, 0, 1000000, interrupt_after);

  FitControl control;
  control.print = [&progress](const std::string& line) {
    progress.clear();
    std::cout << line << "\n" << std::flush;
  };
  control.stop = [] { return interrupt_requested(); };
  control.linearising = [&progress](std::size_t done, std::size_t total) { progress.linearised(done, total); };
  control.seconds_before = seconds_since(began);
  control.resume = options.resume ? &resumed : nullptr;
  bool state_warned = false;
  bool epochs_begun = false;
  if (options.resume) {
    progress.epochs.begin(static_cast<std::uint64_t>(options.settings.epochs),
                          static_cast<std::uint64_t>(std::min(resumed.epoch, options.settings.epochs)));
    epochs_begun = true;
  }
  control.after_epoch = [&](const FitEpoch& shown) {
    // The state first: once an epoch's line is out, its state is kept.
    if (replace_file_text(state_file, fit_state_text(*shown.state, identity))) {
      saved_epoch = shown.epoch;
      state_warned = false;
    } else if (!state_warned) {
      progress.clear();
      std::cerr << TOOL << ": can't write " << state_file
                << "; the fit goes on, but an interrupted run could not be resumed from this epoch\n";
      state_warned = true;
    }
    if (page) {
      progress.clear();
      page->after_epoch(shown);
    }
    if (!epochs_begun) {
      progress.epochs.begin(static_cast<std::uint64_t>(shown.epochs), static_cast<std::uint64_t>(shown.epoch));
      epochs_begun = true;
    }
    const FitEpochErrors& best = shown.state->history[static_cast<std::size_t>(shown.state->best_epoch)];
    progress.epochs.show(static_cast<std::uint64_t>(shown.epoch),
                         best.validation
                             ? "best validation " + fixed6(*best.validation) + " at epoch " + std::to_string(best.epoch)
                             : "");
    if (shown.epoch == interrupt_after) set_interrupt_requested(true);
  };

  const FitReport report = fit(positions, start, options.settings, control);
  progress.clear();
  const int epochs = options.settings.epochs;
  if (report.stopped) {
    const std::string where =
        report.epochs_done < 0 ? "while linearising the start set"
                               : "in epoch " + std::to_string(report.epochs_done + 1) + " of " + std::to_string(epochs);
    if (page)
      page->finish(
          "interrupted " + where +
              (saved_epoch >= 0 ? "; the state after epoch " + std::to_string(saved_epoch) + " is kept in " + state_file
                                : ""),
          nullptr, "");
    return interrupted(options, where, saved_epoch);
  }

  // Written under a temporary name, then renamed into place: the file named
  // by --out is either absent (or as before) or the whole new set.
  const std::string temporary = options.out + ".tmp";
  bool written = false;
  {
    std::ofstream out(native_path(temporary), std::ios::out | std::ios::trunc | std::ios::binary);
    if (out.is_open()) {
      write_param_text(report.params, out);
      out.close();
      written = !out.fail();
    }
  }
  if (!written || !replace_file(temporary, options.out)) {
    std::remove(temporary.c_str());
    std::cerr << TOOL << ": cannot write " << options.out;
    if (saved_epoch >= 0) std::cerr << "; the state after epoch " << saved_epoch << " stays in " << state_file;
    std::cerr << "\n";
    if (page) page->finish("failed: the fitted set cannot be written to " + options.out, nullptr, "");
    return EXIT_RUN_FAILED;
  }
  std::remove(state_file.c_str());
  const std::string epoch = std::to_string(report.epoch);
  if (report.validation)
    std::cout << "best validation " << fixed6(*report.validation) << " at epoch " << epoch
              << ": that set is written to " << options.out << std::endl;
  else
    std::cout << "no validation error (nothing held out): the set of the last epoch, " << epoch << ", is written to "
              << options.out << std::endl;
  if (page)
    page->finish("finished: " + std::to_string(report.epochs_done) + " epochs; the set of epoch " + epoch +
                     (report.validation ? " (the lowest validation error)" : " (the last)") + " is written to " +
                     options.out,
                 &report.params, "the fitted set of epoch " + epoch + ", written to " + options.out);
  return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  Options options;
  if (const std::optional<int> done =
          read_command_line(argc, argv, USAGE, OPTION_NAMES, options, take_options, FLAG_NAMES))
    return *done;
  catch_interrupts();
  return run(options);
}
