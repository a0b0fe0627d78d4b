// End-to-end tests of the console command "test": the tournament run on the
// shipped autotuning/ files until its first iteration has saved its best set,
// which a new engine process then reads back with "load 1"; and the return to
// the console when the files are missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/engine_process.h"
#include "support/temp_dir.h"
#include "support/tournament_text.h"

namespace {

const char* const PROMPTS = TOURNAMENT_PROMPTS;

}  // namespace

TEST(Tournament, FirstIterationSavesASetThatLoadReadsBack) {
  TempDir folder;
  std::filesystem::copy(std::filesystem::path(HALVORE_SOURCE_DIR) / "autotuning", folder.path() / "autotuning",
                        std::filesystem::copy_options::recursive);
  {
    EngineProcess tournament(HALVORE_BINARY, folder.path().string());
    tournament.send("test\n1\n0\n400\nn\n");
    ASSERT_TRUE(tournament.wait_for("saving best engines parameters to autotuning// \n", 60000)) << tournament.output();
    // The next iteration starts only once every file of this one is written.
    ASSERT_TRUE(tournament.wait_for(" starting iteration 2\n", 60000)) << tournament.output();
    const std::string& output = tournament.output();
    EXPECT_NE(output.find(std::string(">>") + PROMPTS +
                          "\n"
                          "each iteration will participate 2 engines\n"
                          "each iteration 4 games will accure between those engines\n"
                          "if all games will be draws, each engine will score 2\n"
                          "the more games the longer each iteration will\n"
                          "\n"
                          "changing hash size for short controls\n"
                          "allocating memory for engines\n"
                          "first initialize of privileged engines\n"
                          " starting iteration 1\n"
                          "creating mutations from privileged engines\n"
                          "starting playing between engines\n"
                          "0/4 (0%)\n"
                          "\n"
                          "sorting to get best engines\n"
                          "----- result -----\n"
                          "engine 1: "),
              std::string::npos)
        << output;
  }  // the tournament never ends by itself: the process is killed here
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "autotuning" / "best_conf_1.txt"));

  const EngineRun load = run_engine("load 1\nexit\n", folder.path().string());
  EXPECT_EQ(load.status, 0);
  EXPECT_NE(load.output.find(">>custom evaluation is loaded\n"), std::string::npos) << load.output;
}

TEST(Tournament, MissingFilesReturnToTheConsole) {
  TempDir folder;
  const EngineRun run = run_engine("test\n1\n0\n400\nn\neval\nexit\n", folder.path().string());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find(std::string(">>") + PROMPTS +
                            "IO error! Can't open file autotuning//mutation_ranges_eval.txt\n"
                            "Error: can't load file for mutation ranges at autotuning//mutation_ranges_eval.txt\n"),
            std::string::npos)
      << run.output;
  // The console goes on with the next command.
  EXPECT_NE(run.output.find(">>position evaluation :0\n"), std::string::npos) << run.output;
}
