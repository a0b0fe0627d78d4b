// End-to-end tests of halvore-match: the report of a match from more pairs
// than the file has openings, the same for one job and for two; the counted
// games written as PGN; a sequential test that stops at the pair that
// decides it; games lost on time; an interrupted match reporting what it
// finished; bad options or unreadable files ending with status 2 and the
// usage.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/fen_check.h"
#include "support/engine_process.h"
#include "support/pgn_reader.h"
#include "support/temp_dir.h"
#include "support/test_board.h"

namespace {

constexpr int WAIT_MS = 600000;

ToolRun run_match(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {HALVORE_MATCH_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_program(command, "", {}, WAIT_MS);
}

const char* const OPENINGS =
    "# two openings\n"
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n"
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5 c0 \"an EPD record\";\n";

// The default set with both queens valued as pawns: it trades its queen
// for anything and loses nearly every game.
std::string queenless_set_text() {
  std::string text = default_param_text_with("const int WQ_value = 900;", "const int WQ_value = 100;");
  return text.replace(text.find("const int BQ_value = 900;"), 25, "const int BQ_value = 100;");
}

// The lines of a text, without their line breaks.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The games and the pair counts of a report: "Games: N W: w L: l D: d" and
// "Ptnml(0-2): a, b, c, d, e". The pairs add up to half the games, the
// games to W + L + D.
struct Counts {
  int games = -1, wins = 0, losses = 0, draws = 0, pairs = 0;
};
Counts counts_of(const std::string& output) {
  Counts c;
  std::smatch m;
  const std::regex games(R"(Games: (\d+) W: (\d+) L: (\d+) D: (\d+)\n)");
  const std::regex pentanomial(R"(Ptnml\(0-2\): (\d+), (\d+), (\d+), (\d+), (\d+)\n)");
  if (!std::regex_search(output, m, games)) return c;
  c.games = std::stoi(m[1]);
  c.wins = std::stoi(m[2]);
  c.losses = std::stoi(m[3]);
  c.draws = std::stoi(m[4]);
  if (!std::regex_search(output, m, pentanomial)) return Counts{};
  for (int k = 1; k <= 5; ++k) c.pairs += std::stoi(m[k]);
  EXPECT_EQ(c.wins + c.losses + c.draws, c.games) << output;
  EXPECT_EQ(2 * c.pairs, c.games) << output;
  return c;
}

const std::regex ELO_LINE("Elo: [+-]\\d+\\.\\d \u00b1 \\d+\\.\\d \\(95 %\\), [+-]\\d+\\.\\d \\.\\. [+-]\\d+\\.\\d");

// Eight games from two openings: four pairs, two of them from made
// positions, and the old last line from the first set's side.
TEST(MatchTool, ReportsTheFirstSetsResultTheSameForAnyJobs) {
  TempDir folder;
  const std::string defaults = folder.write("defaults.txt", default_param_text());
  const std::string weaker = folder.write("weaker.txt", queenless_set_text());
  const std::string openings = folder.write("openings.fen", OPENINGS);

  const std::regex last_line(
      R"(first vs second: [+-]\d+\.\d )"
      "\u00b1"
      R"( \d+\.\d Elo \(W (\d+), D (\d+), L (\d+) of 8\), 95 % interval [+-]\d+\.\d \.\. [+-]\d+\.\d)");
  std::string outputs[2];
  const char* jobs[2] = {"1", "2"};
  for (int r = 0; r < 2; ++r) {
    const ToolRun run = run_match({"--first", weaker, "--second", defaults, "--openings", openings, "--games", "8",
                                   "--nodes", "300", "--jobs", jobs[r]});
    ASSERT_EQ(run.status, 0) << run.errors;
    outputs[r] = run.output;
  }
  EXPECT_EQ(outputs[1], outputs[0]);
  const std::vector<std::string> lines = lines_of(outputs[0]);
  ASSERT_EQ(lines.size(), 5u) << outputs[0];
  EXPECT_EQ(lines[0], "openings: 2 from " + openings +
                          ", 2 more made from them with seed 1 (3 random plies each, kept within \u00b1100 cp)");
  const Counts counts = counts_of(outputs[0]);
  EXPECT_EQ(counts.games, 8);
  EXPECT_TRUE(std::regex_match(lines[3], ELO_LINE)) << lines[3];
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(lines[4], parts, last_line)) << lines[4];
  EXPECT_GT(std::stoi(parts[3]), std::stoi(parts[1])) << "a set that values its queen as a pawn loses: " << lines[4];
  EXPECT_EQ(lines[4].rfind("first vs second: -", 0), 0u) << lines[4];
}

// The records of a PGN file, each read without a problem.
std::vector<PgnRecord> pgn_records(const std::string& file) {
  std::vector<PgnRecord> records = read_pgn(read_text(file));
  for (std::size_t k = 0; k < records.size(); ++k)
    EXPECT_EQ(records[k].problem, "") << "game " << k + 1 << " of " << file;
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp")) << "the temporary file is gone";
  return records;
}

// With --pgn the games go to the file, one record for each game counted, in
// game order and the same for one job as for two, and standard output is as
// without it. Each record has its tags, moves that are legal from its FEN
// (and marked with their checks and mates), the result the report counted,
// and, where it says the game ended in mate or stalemate, that end.
TEST(MatchTool, WritesTheCountedGamesAsPgn) {
  TempDir folder;
  const std::string defaults = folder.write("defaults.txt", default_param_text());
  const std::string weaker = folder.write("weaker.txt", queenless_set_text());
  const std::string openings = folder.write("openings.fen", OPENINGS);
  const std::vector<std::string> match = {"--first", weaker,    "--second", defaults,  "--openings",
                                          openings,  "--games", "8",        "--nodes", "300"};
  auto run_with = [&](std::vector<std::string> extra) {
    extra.insert(extra.begin(), match.begin(), match.end());
    const ToolRun run = run_match(extra);
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.output;
  };
  const std::string games = folder.file("games.pgn"), games_one_job = folder.file("one job.pgn");
  const std::string plain = run_with({"--jobs", "1"});
  EXPECT_EQ(run_with({"--jobs", "2", "--pgn", games}), plain);
  EXPECT_EQ(run_with({"--jobs", "1", "--pgn", games_one_job}), plain);
  EXPECT_EQ(read_text(games), read_text(games_one_job));

  const Counts counts = counts_of(plain);
  const std::vector<PgnRecord> records = pgn_records(games);
  ASSERT_EQ(static_cast<int>(records.size()), counts.games);
  TestEngine own;
  Engine& engine = own.engine;
  int wins = 0, losses = 0, draws = 0;  // the first set's
  for (std::size_t k = 0; k < records.size(); ++k) {
    const PgnRecord& r = records[k];
    SCOPED_TRACE("game " + std::to_string(k + 1));
    const char* const roster[] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};
    ASSERT_GE(r.tags.size(), 7u);
    for (std::size_t t = 0; t < 7; ++t) EXPECT_EQ(r.tags[t].first, roster[t]);
    EXPECT_EQ(r.tag("Event"), "halvore-match");
    EXPECT_EQ(r.tag("Site"), "?");
    EXPECT_TRUE(std::regex_match(r.tag("Date"), std::regex(R"(\d{4}\.\d\d\.\d\d)"))) << r.tag("Date");
    EXPECT_EQ(r.tag("Round"), std::to_string(k + 1));
    EXPECT_EQ(r.tag("Result"), r.result);
    EXPECT_EQ(r.tag("SetUp"), "1");
    EXPECT_EQ(r.tag("PlyCount"), std::to_string(r.moves.size()));
    EXPECT_TRUE(r.tag("Termination") == "normal" || r.tag("Termination") == "adjudication") << r.tag("Termination");
    ASSERT_EQ(r.comments.size(), 1u);
    const std::string fen = r.tag("FEN");
    ASSERT_EQ(fen_error(fen), "") << fen;
    EXPECT_EQ(fen, records[k ^ 1].tag("FEN")) << "the two games of a pair start from one opening";

    // The first set moves first in the first game of a pair.
    const bool white_starts = split_words(fen).at(1) == "w";
    const std::string first_colour = (k % 2 == 0) == white_starts ? "White" : "Black";
    const std::string second_colour = first_colour == "White" ? "Black" : "White";
    EXPECT_EQ(r.tag(first_colour), weaker);
    EXPECT_EQ(r.tag(second_colour), defaults);
    if (r.result == "1/2-1/2")
      ++draws;
    else
      ++((r.result == "1-0") == (first_colour == "White") ? wins : losses);

    std::ostringstream quiet;
    read_fen(engine, fen, quiet);
    for (const std::string& san : r.moves) {
      std::string problem;
      ASSERT_TRUE(play_san(engine, san, problem)) << problem;
    }
    const bool no_moves = legal_root_moves(engine).empty();
    const std::string winner = engine.board.side_to_move == WHITE ? "0-1" : "1-0";
    if (r.comments[0] == "checkmate") {
      EXPECT_TRUE(no_moves && in_check(engine) && r.result == winner);
    }
    if (r.comments[0] == "stalemate") {
      EXPECT_TRUE(no_moves && !in_check(engine) && r.result == "1/2-1/2");
    }
  }
  EXPECT_EQ(wins, counts.wins);
  EXPECT_EQ(losses, counts.losses);
  EXPECT_EQ(draws, counts.draws);
}

// The test stops at the pair that decides it, the same pair on one job as
// on two: a set against one that gives its queen away accepts H1, a set
// against itself (every pair 1-1) accepts H0, both long before the most
// games allowed.
TEST(MatchTool, SequentialTestStopsAtTheDecidingPair) {
  TempDir folder;
  const std::string defaults = folder.write("defaults.txt", default_param_text());
  const std::string weaker = folder.write("weaker.txt", queenless_set_text());
  const std::string openings = folder.write("openings.fen", OPENINGS);
  const std::string games = folder.file("games.pgn");
  auto sprt = [&](const std::string& second, const char* jobs, bool pgn = false) {
    std::vector<std::string> arguments = {"--first", defaults,  "--second", second,    "--openings",
                                          openings,  "--games", "400",      "--nodes", "200",
                                          "--sprt",  "0",       "100",      "--jobs",  jobs};
    if (pgn) arguments.insert(arguments.end(), {"--pgn", games});
    const ToolRun run = run_match(arguments);
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.output;
  };
  const std::regex llr_line(R"(LLR: -?\d+\.\d\d \(-2\.94, 2\.94\) \[0\.00, 100\.00\])");

  const std::string stronger = sprt(weaker, "1");
  EXPECT_EQ(sprt(weaker, "2", true), stronger);
  std::vector<std::string> lines = lines_of(stronger);
  ASSERT_EQ(lines.size(), 6u) << stronger;
  EXPECT_TRUE(std::regex_match(lines[1], llr_line)) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[4], ELO_LINE)) << lines[4];
  EXPECT_EQ(lines[5], "H1 accepted");
  Counts counts = counts_of(stronger);
  EXPECT_GT(counts.games, 0);
  EXPECT_LT(counts.games, 400);
  // The games file holds the games counted, none past the deciding pair.
  const std::vector<PgnRecord> records = pgn_records(games);
  ASSERT_EQ(static_cast<int>(records.size()), counts.games);
  EXPECT_EQ(records.back().tag("Round"), std::to_string(counts.games));

  const std::string same = sprt(defaults, "2");
  lines = lines_of(same);
  ASSERT_EQ(lines.size(), 6u) << same;
  EXPECT_EQ(lines[5], "H0 accepted");
  counts = counts_of(same);
  EXPECT_GT(counts.games, 0);
  EXPECT_LT(counts.games, 400);
  EXPECT_NE(same.find("Ptnml(0-2): 0, 0, " + std::to_string(counts.pairs) + ", 0, 0\n"), std::string::npos) << same;
}

// A clock of 1 ms is gone during the first move of every game: the side
// that moves first loses on time, the first set in one game of a pair and
// the second set in the other.
TEST(MatchTool, GamesLostOnTime) {
  TempDir folder;
  const std::string defaults = folder.write("defaults.txt", default_param_text());
  const std::string openings = folder.write("openings.fen", OPENINGS);
  const ToolRun run =
      run_match({"--first", defaults, "--second", defaults, "--openings", openings, "--games", "4", "--tc", "0.001+0"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const Counts counts = counts_of(run.output);
  EXPECT_EQ(counts.wins, 2) << run.output;
  EXPECT_EQ(counts.losses, 2) << run.output;
  EXPECT_NE(run.output.find("\nTime losses: 4 (first 2, second 2)\n"), std::string::npos) << run.output;
}

// An interrupt stops the match: the pairs finished are reported, the last
// line says it was interrupted, and the status is 130.
TEST(MatchTool, InterruptReportsThePairsFinished) {
  TempDir folder;
  const std::string defaults = folder.write("defaults.txt", default_param_text());
  const std::string openings = folder.write("openings.fen", OPENINGS);
  const std::string errors = folder.file("errors.txt");
  const std::string games = folder.file("games.pgn");
  EngineProcess match({HALVORE_MATCH_BINARY, "--first", defaults, "--second", defaults, "--openings", openings,
                       "--games", "400", "--nodes", "200", "--jobs", "2", "--pgn", games},
                      "", {}, errors);
  // The first progress line (a tenth of the games) comes before the
  // interrupt, so that some pairs are finished.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
  while (read_text(errors).find("halvore-match: ") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(-match.pid(), SIGINT);  // the whole group, as Ctrl-C on a terminal
  EXPECT_EQ(match.finish(WAIT_MS), 130);
  const Counts counts = counts_of(match.output());
  EXPECT_GT(counts.games, 0) << match.output();
  EXPECT_LT(counts.games, 400) << match.output();
  const std::vector<std::string> lines = lines_of(match.output());
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("(interrupted after " + std::to_string(counts.games) + " of 400 games)"),
            std::string::npos)
      << lines.back();
  EXPECT_NE(read_text(errors).find("halvore-match: interrupted"), std::string::npos) << read_text(errors);
  // The games file holds the games of the pairs finished.
  EXPECT_EQ(static_cast<int>(pgn_records(games).size()), counts.games);
}

TEST(MatchTool, HelpNamesEveryOptionAndDefault) {
  const ToolRun run = run_match({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* word : {"--first", "--second", "--games", "--nodes", "--tc", "--openings", "--seed", "--sprt",
                           "--alpha", "--beta", "--jobs", "--pgn", "default: none", "default 5000", "default 20000",
                           "default 1", "default 0.05", "default autotuning/openings.fen", "Exit status"})
    EXPECT_NE(run.output.find(word), std::string::npos) << word;
}

TEST(MatchTool, BadOptionsAndFilesEndWithStatusTwo) {
  TempDir folder;
  const std::string set = folder.write("set.txt", default_param_text());
  const std::string openings = folder.write("openings.fen", OPENINGS);
  const std::string missing = folder.file("missing.txt");
  // Black to move is stalemated: no new position can be made from it.
  const std::string stalemate = folder.write("stalemate.fen", "k7/P7/K7/8/8/8/8/8 b - - 0 1\n");
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{}, "missing --first"},
      {{"--first", set}, "missing --second"},
      {{"--first", set, "--second", set, "--games", "3"}, "bad value '3' for --games"},
      {{"--first", set, "--second", set, "--nodes", "0"}, "bad value '0' for --nodes"},
      {{"--first", set, "--second", set, "--jobs", "x"}, "bad value 'x' for --jobs"},
      {{"--first", set, "--second", set, "--first", set}, "--first is given twice"},
      {{"--first", set, "--second", set, "--rounds", "2"}, "unknown option '--rounds'"},
      {{"--first", "", "--second", set}, "empty file name for --first"},
      {{"--first", set, "--second", set, "--tc", "5+0.05", "--nodes", "100"}, "--tc and --nodes exclude each other"},
      {{"--first", set, "--second", set, "--tc", "5+"}, "bad value '5+' for --tc"},
      {{"--first", set, "--second", set, "--tc", "0"}, "bad value '0' for --tc"},
      {{"--first", set, "--second", set, "--sprt", "10", "0"}, "bad value '10 0' for --sprt"},
      {{"--first", set, "--second", set, "--sprt", "5"}, "bad value '5' for --sprt"},
      {{"--first", set, "--second", set, "--sprt", "0", "--games", "10"}, "bad value '0' for --sprt"},
      {{"--first", set, "--second", set, "--sprt", "0", "10", "--alpha", "0"}, "bad value '0' for --alpha"},
      {{"--first", set, "--second", set, "--beta", "0.1"}, "--alpha and --beta belong to --sprt"},
      {{"--first", set, "--second", set, "--seed", "-1"}, "bad value '-1' for --seed"},
      {{"--first", set, "--second", set, "--pgn", ""}, "empty file name for --pgn"},
      {{"--first", set, "--second", set, "--pgn", folder.file("no folder/games.pgn")}, "cannot write"},
      {{"--first", set, "--second", set, "--pgn", folder.file("")}, "it is a folder"},
      {{"--first", missing, "--second", set, "--openings", openings}, "cannot read the parameter set"},
      {{"--first", set, "--second", set, "--openings", missing}, "can't open the file"},
      {{"--first", set, "--second", set, "--openings", stalemate, "--games", "4"}, "no new position comes from line 1"},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& word : c.arguments) text += word + " ";
    SCOPED_TRACE(text);
    const ToolRun run = run_match(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors.rfind("halvore-match: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  }
}

}  // namespace

// A set the tolerant reader takes differently from its text still plays,
// and every such place is named on the error stream: the tools share the
// warnings of the EvalFile option.
TEST(MatchTool, ASetReadDifferentlyFromItsTextIsNamed) {
  TempDir folder;
  std::string text = default_param_text_with("const int WP_value = 100;", "const int WP_value = 1e2;");
  text += "const int rook_on_seventh = 5;\n";
  const std::string odd = folder.write("odd.txt", text);
  const std::string defaults = folder.write("defaults.txt", default_param_text());
  const std::string openings = folder.write("openings.fen", OPENINGS);
  const ToolRun run =
      run_match({"--first", odd, "--second", defaults, "--openings", openings, "--games", "2", "--nodes", "100"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("halvore-match: " + odd + ": WP_value: \"1e2\" is not a whole number; read as 1\n"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("halvore-match: " + odd + ": rook_on_seventh is not a known key\n"), std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find(defaults + ":"), std::string::npos) << "a set as the writer writes it gives none";
}
