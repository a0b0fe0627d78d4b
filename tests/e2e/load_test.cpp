// End-to-end tests of the console command "load": the real engine, run in a
// temporary working directory that holds (or lacks) autotuning/best_conf_N.txt.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/temp_dir.h"

namespace {

// What the console printed in answer to each command: the text after each
// prompt, up to the board picture that precedes the next prompt.
std::vector<std::string> replies(const std::string& output) {
  std::vector<std::string> result;
  std::size_t at = output.find(">>");
  while (at != std::string::npos) {
    const std::size_t start = at + 2;
    const std::size_t next = output.find(">>", start);
    const std::string segment = output.substr(start, next == std::string::npos ? std::string::npos : next - start);
    result.push_back(segment.substr(0, segment.find("\nIt's ")));
    at = next;
  }
  return result;
}

const std::string FALLBACK = "something went wrong while parsing the file\ninitial evaluation is loaded\n";

}  // namespace

TEST(ConsoleLoad, Transcripts) {
  // the default set with WP_value 200: the initial position then scores 8 x 100 for White
  const std::string white_pawn_200 = default_param_text_with("const int WP_value = 100;", "const int WP_value = 200;");
  std::string broken_key = white_pawn_200;
  broken_key.replace(broken_key.find("const int BP_value = 100;"), 25, "const int BP_value=100;");

  struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // in autotuning/
    std::string input;
    std::vector<std::string> replies;  // one per prompt, the last one after "exit"
  };
  const std::vector<Case> cases = {
      {"a valid file is loaded and changes the evaluation",
       {{"best_conf_3.txt", white_pawn_200}},
       "eval\nload 3\neval\nexit\n",
       {"position evaluation :0\n", "custom evaluation is loaded\n", "position evaluation :800\n", ""}},
      // eight white pawns on the board: 800 more for White
      {"the values also hold in a position set with fen",
       {{"best_conf_3.txt", white_pawn_200}},
       "fen\neval\nload 3\neval\nexit\n",
       {"", "position evaluation :33\n", "custom evaluation is loaded\n", "position evaluation :833\n", ""}},
      {"a missing file falls back to the defaults; N is written without leading zeros",
       {},
       "load 03\neval\nexit\n",
       {"IO error! Can't open file autotuning\\best_conf_3.txt\n" + FALLBACK, "position evaluation :0\n", ""}},
      {"a faulty file after a good one leaves the defaults in force",
       {{"best_conf_3.txt", white_pawn_200}, {"best_conf_4.txt", broken_key}},
       "load 3\neval\nload 4\neval\nexit\n",
       {"custom evaluation is loaded\n", "position evaluation :800\n",
        "Error! not found 'BP_value ' in the config file\n" + FALLBACK, "position evaluation :0\n", ""}},
      {"words that are not an unsigned number read no file and print nothing",
       {{"best_conf_0.txt", white_pawn_200}, {"best_conf_1.txt", white_pawn_200}},
       "load abc\nload -1\nload 99999999999\neval\nexit\n",
       {"", "", "", "position evaluation :0\n", ""}},
      {"a number followed by other characters is read",
       {{"best_conf_1.txt", white_pawn_200}},
       "load 1x\neval\nexit\n",
       {"custom evaluation is loaded\n", "position evaluation :800\n", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "autotuning");
    for (const auto& [name, text] : c.files) dir.write("autotuning/" + name, text);
    const EngineRun run = run_engine(c.input, dir.path().string());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(replies(run.output), c.replies) << run.output;
  }
}
