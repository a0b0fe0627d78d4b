// fit_main.cpp: halvore-fit fits the evaluation parameters to the results of
// games (see fit/fit.h for the model).
//
//   halvore-fit --data FILE --out FILE [--start FILE] [--epochs E]
//               [--validation PCT] [--jobs J] [--seed S] [--regularisation R]
//               [--report FILE]
//
// It prints the number of positions, the fitted K and, after every epoch,
// "epoch N train T validation V" (V is "none" when nothing is held out); the
// set is written to --out, whole, when the fit ends.
//
// With --report FILE, an HTML page of the fit (the errors by epoch, the
// piece-square tables of the fitted set beside the defaults, the values that
// moved) is written whole to FILE with the start set and after every epoch,
// through a temporary file renamed into place. A page that cannot be written
// costs a warning line on the error stream and the fit goes on; nothing else
// of the run changes.
//
// Exit status: 0 when the set is written; 1 when it cannot be written; 2 for
// a bad or missing option, an unreadable file, or a refused data line (the
// file and line number with the reason on the error stream), and then no
// file is written.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
#include "tuning/report.h"

namespace {

const ToolUsage USAGE{
    "halvore-fit",
    "usage: halvore-fit --data FILE --out FILE [--start FILE] [--epochs E] [--validation PCT] [--jobs J] [--seed S]\n"
    "                   [--regularisation R] [--report FILE]\n"
    "  --data FILE       positions with results: EPD lines with a c9 operation \"1-0\", \"0-1\" or \"1/2-1/2\"\n"
    "  --out FILE        the fitted parameter file\n"
    "  --start FILE      the parameter file to start from (default: the engine's defaults)\n"
    "  --epochs E        passes over the training positions (default 100)\n"
    "  --validation PCT  percentage of the positions held out (0 to 90, default 10)\n"
    "  --jobs J          threads (1 to 256, default 1)\n"
    "  --seed S          seed of the held-out choice and the batch order (default 1)\n"
    "  --regularisation R  pull towards the start set: R times the squared distance of every value from its\n"
    "                    start, in pawns, is added to the error the fit lowers (default 0: none)\n"
    "  --report FILE     rewrite an HTML page of the fit (errors by epoch, the fitted set against the defaults)\n"
    "                    after every epoch; a page that cannot be written gives a warning and the fit goes on\n"};
const std::vector<std::string> OPTION_NAMES = {"--data", "--out",  "--start",          "--epochs", "--validation",
                                               "--jobs", "--seed", "--regularisation", "--report"};

struct Options {
  std::string data, out, start, report;
  FitSettings settings;
};

std::optional<std::string> take_options(const std::vector<OptionWord>& words, Options& options) {
  std::set<std::string> given;
  for (const auto& [name, value] : words) {
    given.insert(name);
    const std::string bad = "bad value '" + value + "' for " + name;
    if (name == "--data" || name == "--out" || name == "--start" || name == "--report") {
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

// The --report page: the errors of every epoch so far and the current set.
class ReportPage {
 public:
  explicit ReportPage(const Options& options) : report_(ReportTool::fit, options.report), out_(options.out) {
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
        {"threads", std::to_string(settings.jobs)},
        {"seed", std::to_string(settings.seed)},
    };
  }

  void after_epoch(const FitEpoch& state) {
    Report& page = report_.page();
    FitHistory& fit = page.fit;
    fit.epochs.push_back(EpochRecord{state.epoch, state.train, state.validation});
    fit.epochs_asked = state.epochs;
    fit.k = state.k;
    fit.positions = state.positions;
    fit.training = state.training;
    fit.held_out = state.held_out;
    page.current = *state.params;
    const std::string epoch = std::to_string(state.epoch);
    const bool finished = state.epoch >= state.epochs;
    page.current_name = state.epoch == 0 ? "the start set" : "the fitted set after epoch " + epoch;
    report_.publish(finished           ? "finished: " + epoch + " epochs; the fitted set goes to " + out_
                    : state.epoch == 0 ? "started: the errors of the start set; epoch 1 of " +
                                             std::to_string(state.epochs) + " under way"
                                       : "epoch " + epoch + " of " + std::to_string(state.epochs) + " done",
                    finished, std::cerr);
  }

 private:
  RunReport report_;
  std::string out_;
};

int run(const Options& options) {
  EvalParams start;
  if (!options.start.empty()) {
    std::ostringstream problems;
    if (!read_param_file(start, options.start, problems)) {
      std::cerr << "halvore-fit: cannot read the start set " << options.start << "\n" << problems.str() << std::flush;
      return 2;
    }
  }

  std::ifstream in(options.data, std::ios::binary);
  if (!in) {
    std::cerr << "halvore-fit: cannot open " << options.data << "\n";
    return 2;
  }
  std::vector<FitPosition> positions;
  std::string line;
  for (std::uint64_t number = 1; std::getline(in, line); ++number) {
    DataLine parsed = parse_data_line(line);
    if (!parsed.error.empty()) {
      std::cerr << "halvore-fit: " << options.data << ":" << number << ": " << parsed.error << "\n";
      return 2;
    }
    if (parsed.position) positions.push_back(*parsed.position);
  }
  const std::size_t held =
      static_cast<std::size_t>(static_cast<double>(positions.size()) * options.settings.validation_percent / 100);
  if (positions.size() == held) {
    std::cerr << "halvore-fit: " << options.data << ": no positions to train on\n";
    return 2;
  }

  std::unique_ptr<ReportPage> page;
  EpochHook after_epoch;
  if (!options.report.empty()) {
    page = std::make_unique<ReportPage>(options);
    after_epoch = [&page](const FitEpoch& state) { page->after_epoch(state); };
  }
  const FitReport report = fit(
      positions, start, options.settings, [](const std::string& text) { std::cout << text << "\n"
                                                                                  << std::flush; },
      after_epoch);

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
    std::cerr << "halvore-fit: cannot write " << options.out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  Options options;
  if (const std::optional<int> done = read_command_line(argc, argv, USAGE, OPTION_NAMES, options, take_options))
    return *done;
  return run(options);
}
