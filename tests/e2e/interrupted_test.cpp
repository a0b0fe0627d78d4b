// End-to-end tests of runs that are killed part way: whenever halvore-datagen,
// halvore-fit or halvore-tune is killed, each file it was asked for is
// either absent (or still the previous whole one) or whole: the positions
// file and the fitted set exactly as a finished run writes them, a parameter
// set that reads back in full, a report page with its end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "eval/eval_params.h"
#include "params/param_file.h"
#include "support/engine_process.h"
#include "support/temp_dir.h"

namespace {

constexpr int WAIT_MS = 600000;

// Starts `command` in `folder`, kills it with its workers after `delay_ms`
// (or lets it finish if it ends sooner).
void run_and_kill(const std::vector<std::string>& command, const std::string& folder, int delay_ms) {
  TempDir scratch;
  EngineProcess tool(command, folder, {}, scratch.file("errors.txt"));
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  kill(-tool.pid(), SIGKILL);
  tool.finish(WAIT_MS);
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

bool whole_page(const std::string& path) {
  const std::string text = read_text(path);
  return text.rfind("<!DOCTYPE html>", 0) == 0 && text.size() > 16 && text.substr(text.size() - 8) == "</html>\n";
}

bool whole_set(const std::string& path) {
  EvalParams params;
  std::ostringstream problems;
  return read_param_file(params, path, problems);
}

// The kill moments, spread from the start to past the end of a run.
const int DELAYS_MS[] = {5, 40, 120, 300, 600, 1000, 1600, 2500};

TEST(InterruptedRuns, DatagenAndFitLeaveWholeFilesOrNone) {
  TempDir folder;
  const std::string positions = folder.file("positions.epd");
  const std::vector<std::string> datagen = {
      HALVORE_DATAGEN_BINARY, "--games", "60", "--nodes", "400", "--jobs", "2", "--out", positions};
  ASSERT_EQ(run_program(datagen, "", {}, WAIT_MS).status, 0);
  const std::string all_positions = read_text(positions);
  const std::string fitted = folder.file("fitted.txt"), page = folder.file("fit.html");
  const std::vector<std::string> fit = {HALVORE_FIT_BINARY, "--data", positions,  "--out", fitted, "--epochs", "200",
                                        "--jobs",           "2",      "--report", page};
  ASSERT_EQ(run_program(fit, "", {}, WAIT_MS).status, 0);
  const std::string all_fitted = read_text(fitted);

  for (const int delay : DELAYS_MS) {
    SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
    TempDir run;
    const std::string out = run.file("positions.epd");
    std::vector<std::string> command = datagen;
    command.back() = out;
    run_and_kill(command, "", delay);
    if (exists(out)) {
      EXPECT_EQ(read_text(out), all_positions) << "datagen";
    }

    const std::string set = run.file("fitted.txt"), report = run.file("fit.html");
    run_and_kill(
        {HALVORE_FIT_BINARY, "--data", positions, "--out", set, "--epochs", "200", "--jobs", "2", "--report", report},
        "", delay);
    if (exists(set)) {
      EXPECT_EQ(read_text(set), all_fitted) << "fit";
    }
    if (exists(report)) {
      EXPECT_TRUE(whole_page(report)) << "fit report";
    }
  }
}

TEST(InterruptedRuns, TuneLeavesWholeSetsAndPages) {
  for (const int delay : DELAYS_MS) {
    SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
    TempDir folder;
    std::filesystem::copy(std::filesystem::path(HALVORE_SOURCE_DIR) / "autotuning", folder.path() / "autotuning",
                          std::filesystem::copy_options::recursive);
    run_and_kill({HALVORE_TUNE_BINARY,
                  "--privileged",
                  "2",
                  "--clones",
                  "1",
                  "--margin",
                  "400",
                  "--positions",
                  "no",
                  "--iterations",
                  "6",
                  "--seed",
                  "7",
                  "--jobs",
                  "2",
                  "--check-games",
                  "4",
                  "--check-nodes",
                  "300",
                  "--report",
                  "page.html"},
                 folder.path().string(), delay);
    for (const char* name : {"autotuning/champion.txt", "autotuning/best_conf_1.txt", "autotuning/best_conf_2.txt"}) {
      const std::string path = folder.file(name);
      if (exists(path)) {
        EXPECT_TRUE(whole_set(path)) << name;
      }
    }
    if (exists(folder.file("page.html"))) {
      EXPECT_TRUE(whole_page(folder.file("page.html")));
    }
  }
}

}  // namespace
