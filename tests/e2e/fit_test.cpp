// End-to-end tests of halvore-fit: refused data lines (listed up to 20), bad
// options, output paths that cannot be written and an unreadable start set
// end the run with status 2 before any file is written; both forms of data
// line are read alike; the printed lines and the written set are the same
// for one thread and for two; a start set is read from its file; an
// interrupted fit keeps its state and goes on from it to the lines and the
// set of a fit that was never interrupted.
#include <gtest/gtest.h>
#include <signal.h>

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

// Runs halvore-fit in `folder` (the test's own when empty) with the
// variables of `environment` added.
ToolRun run_fit(const std::vector<std::string>& arguments, const std::string& folder = "",
                const std::vector<std::string>& environment = {}) {
  std::vector<std::string> command = {HALVORE_FIT_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_program(command, folder, environment, WAIT_MS);
}

// The error stream without the progress lines ("halvore-fit: 3/8 epochs (38
// %), ..."), which come at every tenth of a step when it is not a terminal.
std::string without_progress(const std::string& errors) {
  static const std::regex progress("^halvore-fit(: [a-z]+)?: [0-9]+/[0-9]+ [a-zA-Z]+ \\([0-9]+ %\\).*$");
  std::istringstream lines(errors);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (!std::regex_match(line, progress)) kept += line + "\n";
  return kept;
}

// The text with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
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

// Every bad line is listed with its number, up to 20; then how many more.
// The bracketed form is read alike.
TEST(FitTool, BadLinesAreListedUpToTwenty) {
  const std::string bad = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - c9 \"2-0\";";
  const std::string bracketed = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 [0.5]";
  for (const int bad_lines : {3, 20, 27}) {
    SCOPED_TRACE(std::to_string(bad_lines) + " bad lines");
    TempDir folder;
    const std::string data = folder.file("data.epd"), out = folder.file("fitted.txt");
    // Line 2k + 1 is good (either form), line 2k + 2 bad, for k < bad_lines.
    std::string text;
    for (int k = 0; k < bad_lines; ++k) text += (k % 2 ? GOOD_LINE : bracketed) + "\n" + bad + "\n";
    write_text(data, text);
    const ToolRun run = run_fit({"--data", data, "--out", out});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    std::vector<std::string> expected;
    for (int k = 0; k < std::min(bad_lines, 20); ++k)
      expected.push_back("halvore-fit: " + data + ":" + std::to_string(2 * k + 2) +
                         ": bad result \"2-0\" (1-0, 0-1 or 1/2-1/2)");
    if (bad_lines > 20)
      expected.push_back("halvore-fit: ... and " + std::to_string(bad_lines - 20) + " more bad lines");
    EXPECT_EQ(lines_of(without_progress(run.errors)), expected);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out + ".state"));
  }
}

// The same positions and results as c9 operations and in brackets (with
// the FEN's counters and without) give the same fit.
TEST(FitTool, BracketedResultsFitAsC9Results) {
  TempDir folder;
  const std::string c9_form = game_data();
  std::string bracket_form;
  const std::regex c9_line("^(\\S+ \\S+ \\S+ \\S+) hmvc 0; c9 \"([^\"]+)\";$");
  int n = 0;
  for (const std::string& line : lines_of(c9_form)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, c9_line)) << line;
    const std::string result = m[2].str();
    const std::string decimal = result == "1-0" ? "1.0" : result == "0-1" ? "0.0" : "0.5";
    bracket_form += m[1].str() + (n % 2 ? " 0 1 [" + decimal + "]" : " [" + result + "]") + "\n";
    ++n;
  }
  write_text(folder.file("c9.epd"), c9_form);
  write_text(folder.file("brackets.epd"), bracket_form);
  const ToolRun c9 = run_fit({"--data", "c9.epd", "--out", "fitted.txt", "--epochs", "2"}, folder.file("."));
  ASSERT_EQ(c9.status, 0) << c9.errors;
  const std::string c9_set = read_text(folder.file("fitted.txt"));
  const ToolRun brackets =
      run_fit({"--data", "brackets.epd", "--out", "fitted.txt", "--epochs", "2"}, folder.file("."));
  ASSERT_EQ(brackets.status, 0) << brackets.errors;
  EXPECT_EQ(brackets.output, c9.output);
  EXPECT_EQ(read_text(folder.file("fitted.txt")), c9_set);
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
      {"--data", data, "--out", out, "--resume=yes"},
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
  write_text(folder.file("data.epd"), game_data());
  std::string printed[2], written[2];
  for (int jobs = 1; jobs <= 2; ++jobs) {
    // Each run in a folder of its own, with the same file names.
    const std::string run_folder = folder.file("run-" + std::to_string(jobs));
    std::filesystem::create_directory(run_folder);
    const ToolRun run = run_fit({"--data", "../data.epd", "--out", "fitted.txt", "--epochs", "3", "--jobs",
                                 std::to_string(jobs), "--seed", "5"},
                                run_folder);
    ASSERT_EQ(run.status, 0) << run.errors;
    printed[jobs - 1] = run.output;
    written[jobs - 1] = read_text(run_folder + "/fitted.txt");
    EXPECT_FALSE(std::filesystem::exists(run_folder + "/fitted.txt.tmp"));
    EXPECT_FALSE(std::filesystem::exists(run_folder + "/fitted.txt.state")) << "removed once the set is written";
  }
  EXPECT_EQ(printed[1], printed[0]);
  EXPECT_EQ(written[1], written[0]);
  EXPECT_NE(written[0].find("WKn_value"), std::string::npos);

  // The counts, K, one line for the start and one for each epoch, then the
  // epoch whose set is written.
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
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_TRUE(std::regex_match(line, std::regex("best validation 0\\.[0-9]{6} at epoch [0-3]: that set is written to "
                                                "fitted\\.txt")))
      << line;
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
  EXPECT_EQ(replaced(file_run.output, from_file, from_defaults), defaults_run.output);
  EXPECT_EQ(read_text(from_file), read_text(from_defaults));

  const std::string out = folder.file("fitted.txt");
  const ToolRun missing = run_fit({"--data", data, "--out", out, "--start", folder.file("no-such-set.txt")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.errors.find("cannot read the start set"), std::string::npos) << missing.errors;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// --report changes nothing of the run: the same lines and the same set as
// without it. The page holds the counts, K and every epoch line's figures.
TEST(FitTool, ReportPageFollowsTheEpochLines) {
  TempDir folder;
  write_text(folder.file("data.epd"), game_data());
  const std::vector<std::string> common = {"--data", "data.epd", "--epochs", "3", "--seed", "5"};
  auto with = [&common](std::vector<std::string> more) {
    more.insert(more.begin(), common.begin(), common.end());
    return more;
  };
  const std::string plain_folder = folder.file("plain"), page_folder = folder.file("page");
  std::filesystem::create_directory(plain_folder);
  std::filesystem::create_directory(page_folder);
  std::filesystem::copy_file(folder.file("data.epd"), plain_folder + "/data.epd");
  std::filesystem::copy_file(folder.file("data.epd"), page_folder + "/data.epd");
  const ToolRun plain = run_fit(with({"--out", "fitted.txt"}), plain_folder);
  ASSERT_EQ(plain.status, 0) << plain.errors;

  const std::string page_file = page_folder + "/report.html";
  const ToolRun run = run_fit(with({"--out", "fitted.txt", "--report=report.html"}), page_folder);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, plain.output);
  EXPECT_EQ(without_progress(run.errors), "");
  EXPECT_EQ(read_text(page_folder + "/fitted.txt"), read_text(plain_folder + "/fitted.txt"));
  EXPECT_FALSE(std::filesystem::exists(page_file + ".tmp"));
  const std::string page = read_text(page_file);
  ASSERT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
  EXPECT_NE(page.find("finished: 3 epochs"), std::string::npos);
  EXPECT_NE(page.find("regularisation"), std::string::npos) << "a row of the settings";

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
    } else if (!std::regex_match(line, std::regex("best validation .* at epoch [0-3]: that set is written to "
                                                  "fitted\\.txt"))) {
      ADD_FAILURE() << "unexpected line " << line;
    }
  }
  EXPECT_EQ(epochs, 4);
}

// The files the run is to write are tried before any work: an --out or a
// --report where no file can be made ends the run at once with status 2.
TEST(FitTool, OutputsThatCannotBeWrittenEndTheRunFirst) {
  TempDir folder;
  const std::string data = folder.file("data.epd"), out = folder.file("fitted.txt");
  write_text(data, game_data());
  const std::string nowhere = folder.file("no-such-folder/file");
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--out", nowhere}, {"--out", out, "--report", nowhere}, {"--out", out, "--report", folder.file(".")}}) {
    std::vector<std::string> command = {"--data", data, "--epochs", "2"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ToolRun run = run_fit(command);
    EXPECT_EQ(run.status, 2) << arguments.back();
    EXPECT_EQ(run.output, "") << "nothing read, nothing fitted";
    EXPECT_EQ(run.errors.rfind("halvore-fit: cannot write ", 0), 0u) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// Interrupted after an epoch (the test's variable acts as an interrupt
// right after it), the fit writes nothing but its state, says so, and ends
// with status 130; the same command with --resume prints the lines and
// writes the set of a fit that was never interrupted. Fewer epochs on
// resuming end at once with the best epoch so far.
TEST(FitTool, InterruptedFitResumesToTheUninterruptedFit) {
  TempDir folder;
  write_text(folder.file("data.epd"), game_data());
  const std::string where = folder.path().string();
  const std::vector<std::string> command = {"--data",   "data.epd", "--out",  "fitted.txt",
                                            "--epochs", "4",        "--seed", "3"};
  const ToolRun whole = run_fit(command, where);
  ASSERT_EQ(whole.status, 0) << whole.errors;
  const std::string whole_set = read_text(folder.file("fitted.txt"));
  std::filesystem::remove(folder.file("fitted.txt"));
  const std::vector<std::string> whole_lines = lines_of(whole.output);
  ASSERT_EQ(whole_lines.size(), 8u);

  for (const int after : {0, 2}) {
    SCOPED_TRACE("interrupted after epoch " + std::to_string(after));
    const ToolRun stopped = run_fit(command, where, {"HALVORE_TEST_INTERRUPT_AFTER=" + std::to_string(after)});
    EXPECT_EQ(stopped.status, 130) << stopped.errors;
    EXPECT_EQ(without_progress(stopped.errors), "halvore-fit: interrupted in epoch " + std::to_string(after + 1) +
                                                    " of 4; the state after epoch " + std::to_string(after) +
                                                    " is in fitted.txt.state: the same command with --resume goes "
                                                    "on from there\n");
    // The lines up to the epoch kept.
    EXPECT_EQ(lines_of(stopped.output), std::vector<std::string>(whole_lines.begin(), whole_lines.begin() + 3 + after));
    EXPECT_FALSE(std::filesystem::exists(folder.file("fitted.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("fitted.txt.tmp")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("fitted.txt.state.tmp")));
    ASSERT_TRUE(std::filesystem::exists(folder.file("fitted.txt.state")));

    std::vector<std::string> resume = command;
    resume.push_back("--resume");
    const ToolRun resumed = run_fit(resume, where);
    ASSERT_EQ(resumed.status, 0) << resumed.errors;
    EXPECT_EQ(resumed.output, whole.output);
    EXPECT_EQ(read_text(folder.file("fitted.txt")), whole_set);
    EXPECT_FALSE(std::filesystem::exists(folder.file("fitted.txt.state")));
    std::filesystem::remove(folder.file("fitted.txt"));
  }

  // Interrupted after epoch 3, resumed for 2 epochs: the set of the best of
  // epochs 0 to 3, as a fit of 3 epochs writes it.
  std::vector<std::string> three = command;
  three[5] = "3";
  ASSERT_EQ(run_fit(three, where).status, 0);
  const std::string three_set = read_text(folder.file("fitted.txt"));
  std::filesystem::remove(folder.file("fitted.txt"));
  ASSERT_EQ(run_fit(command, where, {"HALVORE_TEST_INTERRUPT_AFTER=3"}).status, 130);
  std::vector<std::string> fewer = command;
  fewer[5] = "2";
  fewer.push_back("--resume");
  const ToolRun ended = run_fit(fewer, where);
  ASSERT_EQ(ended.status, 0) << ended.errors;
  EXPECT_EQ(lines_of(ended.output).size(), 7u) << ended.output;
  EXPECT_EQ(read_text(folder.file("fitted.txt")), three_set);
}

// --resume is refused, with the reason and nothing changed, when there is
// no state or the command is not the one the state belongs to; a run
// without it is refused while a state is there.
TEST(FitTool, ResumeIsRefusedWhenTheStateDoesNotFit) {
  TempDir folder;
  write_text(folder.file("data.epd"), game_data());
  write_text(folder.file("other.epd"), game_data() + GOOD_LINE + "\n");
  const std::string where = folder.path().string();
  const std::vector<std::string> command = {"--data", "data.epd", "--out", "fitted.txt", "--epochs", "3"};
  auto with = [&command](std::vector<std::string> more) {
    more.insert(more.begin(), command.begin(), command.end());
    return more;
  };
  const ToolRun nothing = run_fit(with({"--resume"}), where);
  EXPECT_EQ(nothing.status, 2);
  EXPECT_EQ(nothing.errors,
            "halvore-fit: --resume: there is no fitted.txt.state to go on from (a fit that is interrupted keeps its "
            "state there)\n");

  ASSERT_EQ(run_fit(command, where, {"HALVORE_TEST_INTERRUPT_AFTER=1"}).status, 130);
  const std::string state = read_text(folder.file("fitted.txt.state"));
  struct Case {
    std::vector<std::string> arguments;
    std::string reason;
  };
  const Case cases[] = {
      {with({}), "halvore-fit: fitted.txt.state holds the state of an unfinished fit: add --resume"},
      {with({"--resume", "--seed", "2"}), "halvore-fit: --resume: --seed is 2, the state's run had 1\n"},
      {with({"--resume", "--regularisation", "0"}), "--regularisation is 0, the state's run had 0.0001\n"},
      {with({"--resume", "--validation", "20"}), "--validation is 20, the state's run had 10\n"},
      {with({"--resume", "--start", std::string(HALVORE_SOURCE_DIR) + "/autotuning/tuned.txt"}), "the start set"},
      {{"--data", "other.epd", "--out", "fitted.txt", "--resume"}, "the data file is not the one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const ToolRun run = run_fit(c.arguments, where);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(read_text(folder.file("fitted.txt.state")), state);
    EXPECT_FALSE(std::filesystem::exists(folder.file("fitted.txt")));
  }
  write_text(folder.file("fitted.txt.state"), state.substr(0, state.size() / 2));
  const ToolRun damaged = run_fit(with({"--resume"}), where);
  EXPECT_EQ(damaged.status, 2);
  EXPECT_EQ(damaged.errors.rfind("halvore-fit: --resume: fitted.txt.state cannot be used: ", 0), 0u) << damaged.errors;
}

// A real interrupt (SIGINT) during a long fit: status 130, the state of the
// last whole epoch kept, nothing else written; resumed for two more epochs
// it ends as a fit of that many epochs that was never interrupted.
TEST(FitTool, InterruptSignalKeepsTheStateOfTheLastEpoch) {
  TempDir folder;
  write_text(folder.file("data.epd"), game_data());
  const std::string where = folder.path().string();
  const std::string errors = folder.file("errors.txt");
  {
    EngineProcess fit({HALVORE_FIT_BINARY, "--data", "data.epd", "--out", "fitted.txt", "--epochs", "1000000"}, where,
                      {}, errors);
    ASSERT_TRUE(fit.wait_for("epoch 2 ", WAIT_MS));
    kill(fit.pid(), SIGINT);
    EXPECT_EQ(fit.finish(WAIT_MS), 130);
  }
  const std::string said = without_progress(read_text(errors));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(said, m,
                               std::regex("halvore-fit: interrupted in epoch ([0-9]+) of 1000000; the state after "
                                          "epoch ([0-9]+) is in fitted\\.txt\\.state: the same command with --resume "
                                          "goes on from there\n")))
      << said;
  const int kept = std::stoi(m[2].str());
  EXPECT_EQ(std::stoi(m[1].str()), kept + 1);
  EXPECT_GE(kept, 2);
  EXPECT_FALSE(std::filesystem::exists(folder.file("fitted.txt")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("fitted.txt.tmp")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("fitted.txt.state.tmp")));

  const std::string epochs = std::to_string(kept + 2);
  const ToolRun resumed = run_fit({"--data", "data.epd", "--out", "fitted.txt", "--epochs", epochs, "--resume"}, where);
  ASSERT_EQ(resumed.status, 0) << resumed.errors;
  const ToolRun whole = run_fit({"--data", "data.epd", "--out", "whole.txt", "--epochs", epochs}, where);
  ASSERT_EQ(whole.status, 0) << whole.errors;
  EXPECT_EQ(replaced(resumed.output, "fitted.txt", "whole.txt"), whole.output);
  EXPECT_EQ(read_text(folder.file("fitted.txt")), read_text(folder.file("whole.txt")));
}

}  // namespace
