// End-to-end tests of halvore-fit: refused data lines, bad options and an
// unreadable start set end the run with status 2 before any file is
// written; the printed lines and the written set are the same for one
// thread and for two; a start set is read from its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/temp_dir.h"

namespace {

constexpr int WAIT_MS = 600000;
const std::string GOOD_LINE = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - c9 \"1/2-1/2\";";

ToolRun run_fit(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {HALVORE_FIT_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_program(command, "", {}, WAIT_MS);
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Data from the final positions of the random games in
// tests/data/gui-games.txt, each with either side to move and each of the
// three results: more positions than one chunk of the parallel sums.
std::string game_data() {
  std::ifstream in(std::string(HALVORE_TEST_DATA) + "/gui-games.txt");
  const char* results[] = {"1-0", "0-1", "1/2-1/2"};
  std::string line, data;
  int n = 0;
  while (std::getline(in, line)) {
    const auto bar = line.find(" | ");
    if (line.empty() || line[0] == '#' || bar == std::string::npos) continue;
    std::istringstream fields(line.substr(bar + 3));
    std::string placement, side, castling;
    fields >> placement >> side >> castling;
    for (const char* to_move : {"w", "b"})
      for (int r = 0; r < 3; ++r)
        data += placement + " " + to_move + " " + castling + " - hmvc 0; c9 \"" + results[(r + n++) % 3] + "\";\n";
  }
  return data;
}

TEST(FitTool, RefusedDataLineEndsTheRunBeforeAnyFile) {
  struct Case {
    const char* line;
    const char* reason;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "no c9 result"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - c9 \"2-0\";", "bad result \"2-0\""},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNP w KQkq - c9 \"1-0\";", "bad FEN"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w KQkq - c9 \"1-0\";", "bad FEN"},
      {"8/8/8 w - c9 \"1-0\";", "bad FEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir folder;
    const std::string data = folder.file("data.epd"), out = folder.file("fitted.txt");
    write_text(data, "# three lines before the bad one\n" + GOOD_LINE + "\n\n" + c.line + "\n" + GOOD_LINE + "\n");
    const ToolRun run = run_fit({"--data", data, "--out", out, "--epochs", "1"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors.rfind("halvore-fit: " + data + ":4: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
  }
}

TEST(FitTool, BadOrMissingOptionsShowTheUsage) {
  TempDir folder;
  const std::string data = folder.file("data.epd"), out = folder.file("fitted.txt");
  write_text(data, GOOD_LINE + "\n");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--data", data},
      {"--out", out},
      {"--data", data, "--out", out, "--jobs", "0"},
      {"--data", data, "--out", out, "--epochs", "x"},
      {"--data", data, "--out", out, "--validation", "95"},
      {"--data", data, "--out", out, "--seed", "-1"},
      {"--data", data, "--out", out, "--regularisation", "-0.1"},
      {"--data", data, "--out", out, "--regularisation", "nan"},
      {"--data", data, "--out", out, "--regularisation", "0.1x"},
      {"--data", data, "--out", out, "--rounds", "3"},
      {"--data", data, "--out", out, "--out", out},
      {"--data", data, "--out"},
      {"--data", data, "--out", out, "--report="},
      {"--data", data, "--out", out, "--report", ""},
      {"--data", data, "--out", out, "--report"},
  };
  for (const auto& arguments : cases) {
    std::string text;
    for (const std::string& word : arguments) text += word + " ";
    SCOPED_TRACE(text);
    const ToolRun run = run_fit(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("usage: halvore-fit"), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(FitTool, OneJobAndTwoJobsPrintAndWriteTheSame) {
  TempDir folder;
  const std::string data = folder.file("data.epd");
  write_text(data, game_data());
  std::string printed[2], written[2];
  for (int jobs = 1; jobs <= 2; ++jobs) {
    const std::string out = folder.file("fitted-" + std::to_string(jobs) + ".txt");
    const ToolRun run =
        run_fit({"--data", data, "--out", out, "--epochs", "3", "--jobs", std::to_string(jobs), "--seed", "5"});
    ASSERT_EQ(run.status, 0) << run.errors;
    printed[jobs - 1] = run.output;
    written[jobs - 1] = read_text(out);
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
  }
  EXPECT_EQ(printed[1], printed[0]);
  EXPECT_EQ(written[1], written[0]);
  EXPECT_NE(written[0].find("WKn_value"), std::string::npos);

  // The counts, K, and one line for the start and one for each epoch.
  std::istringstream lines(printed[0]);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "positions 1800 training 1620 validation 180");
  std::getline(lines, line);
  EXPECT_TRUE(std::regex_match(line, std::regex("K [0-9]+\\.[0-9]{6}"))) << line;
  for (int epoch = 0; epoch <= 3; ++epoch) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_TRUE(std::regex_match(
        line, std::regex("epoch " + std::to_string(epoch) + " train 0\\.[0-9]{6} validation 0\\.[0-9]{6}")))
        << line;
  }
  EXPECT_FALSE(std::getline(lines, line));
}

// The shipped judge set is the default set as written: starting from it
// fits exactly as starting from the defaults. A start set that cannot be
// read ends the run before any file is written.
TEST(FitTool, StartSetIsReadFromItsFile) {
  TempDir folder;
  const std::string data = folder.file("data.epd");
  write_text(data, game_data());
  const std::string judge = std::string(HALVORE_SOURCE_DIR) + "/autotuning/judge_eval.txt";
  const std::string from_defaults = folder.file("from-defaults.txt"), from_file = folder.file("from-file.txt");
  const ToolRun defaults_run = run_fit({"--data", data, "--out", from_defaults, "--epochs", "2"});
  const ToolRun file_run = run_fit({"--data", data, "--out", from_file, "--epochs", "2", "--start", judge});
  ASSERT_EQ(defaults_run.status, 0) << defaults_run.errors;
  ASSERT_EQ(file_run.status, 0) << file_run.errors;
  EXPECT_EQ(file_run.output, defaults_run.output);
  EXPECT_EQ(read_text(from_file), read_text(from_defaults));

  const std::string out = folder.file("fitted.txt");
  const ToolRun missing = run_fit({"--data", data, "--out", out, "--start", folder.file("no-such-set.txt")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.errors.find("cannot read the start set"), std::string::npos) << missing.errors;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// --report changes nothing of the run: the same lines and the same set as
// without it. The page holds the counts, K and every epoch line's figures;
// a page that cannot be written costs one warning line and the fit goes on.
TEST(FitTool, ReportPageFollowsTheEpochLines) {
  TempDir folder;
  const std::string data = folder.file("data.epd");
  write_text(data, game_data());
  const std::vector<std::string> common = {"--data", data, "--epochs", "3", "--seed", "5"};
  auto with = [&common](std::vector<std::string> more) {
    more.insert(more.begin(), common.begin(), common.end());
    return more;
  };
  const ToolRun plain = run_fit(with({"--out", folder.file("plain.txt")}));
  ASSERT_EQ(plain.status, 0) << plain.errors;

  const std::string page_file = folder.file("report.html");
  const ToolRun run = run_fit(with({"--out", folder.file("fitted.txt"), "--report=" + page_file}));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, plain.output);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(read_text(folder.file("fitted.txt")), read_text(folder.file("plain.txt")));
  EXPECT_FALSE(std::filesystem::exists(page_file + ".tmp"));
  const std::string page = read_text(page_file);
  ASSERT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
  EXPECT_NE(page.find("finished: 3 epochs"), std::string::npos);

  std::istringstream lines(run.output);
  std::string line;
  std::smatch m;
  int epochs = 0;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, std::regex("positions ([0-9]+) training ([0-9]+) validation ([0-9]+)"))) {
      EXPECT_NE(page.find(m[1].str() + " positions, " + m[2].str() + " for training, " + m[3].str() + " held out"),
                std::string::npos)
          << line;
    } else if (std::regex_match(line, m, std::regex("K ([0-9.]+)"))) {
      EXPECT_NE(page.find("K = " + m[1].str() + ";"), std::string::npos) << line;
    } else if (std::regex_match(line, m, std::regex("epoch ([0-9]+) train ([0-9.]+) validation ([0-9.]+)"))) {
      ++epochs;
      EXPECT_NE(page.find("<td>" + m[1].str() + "</td><td>" + m[2].str() + "</td><td>" + m[3].str() + "</td>"),
                std::string::npos)
          << line;
    } else {
      ADD_FAILURE() << "unexpected line " << line;
    }
  }
  EXPECT_EQ(epochs, 4);

  const std::string missing = folder.file("no-such-folder/report.html");
  const ToolRun warned = run_fit(with({"--out", folder.file("warned.txt"), "--report", missing}));
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.output, plain.output);
  EXPECT_EQ(warned.errors, "halvore-fit: can't write the report " + missing + "; the run goes on\n");
  EXPECT_EQ(read_text(folder.file("warned.txt")), read_text(folder.file("plain.txt")));
}

}  // namespace
