// Unit tests of the --report page: the figures of a tournament's and a fit's
// history appear in its tables, the piece-square tables are drawn with the
// 8th rank on top and the a-file on the left, the values that moved are
// listed with their defaults, text from the records is escaped, nothing is
// fetched from anywhere, and the page file is replaced whole or not at all.
#include "tuning/report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "params/param_file.h"
#include "support/temp_dir.h"

namespace {

// The square index of a square name: rank * 8 + file with file 0 the h-file.
int square(const char* name) { return (name[1] - '1') * 8 + ('h' - name[0]); }

// Two iterations of a tournament with P = 2, and their checks: the first
// passes (the score of the check line "+65.9 ± 64.4"), the second fails and
// ends a row of failures.
Report tune_report() {
  Report report;
  report.tool = ReportTool::tune;
  report.written_at = "2025-06-11 23:04:59";
  report.status = "iteration 2 of 5 done";
  report.settings = {{"privileged engines (P)", "2"}, {"seed", "42"}};
  report.tune.iterations = {IterationRecord{1, {855, 840}, 800, 300, 700, 15},
                            IterationRecord{2, {910, 905}, 880, 275, 650, 15}};
  report.tune.guarded = true;
  report.tune.anchor = "weak.txt";
  const MatchScore pass{25, 26, 13}, fail{26, 24, 14};
  report.tune.checks = {CheckRecord{1, pass, estimate_elo(pass, check_level(1)), true, false, check_level(1)},
                        CheckRecord{2, fail, estimate_elo(fail, check_level(2)), false, true, check_level(2)}};
  report.current_name = "the champion";
  return report;
}

// A fit of two epochs on 1,800 positions.
Report fit_report(bool held_out) {
  Report report;
  report.tool = ReportTool::fit;
  report.written_at = "2025-06-11 23:04:59";
  report.status = "epoch 2 of 3 done";
  report.fit.epochs_asked = 3;
  report.fit.k = 0.793261;
  report.fit.positions = 1800;
  report.fit.training = held_out ? 1620 : 1800;
  report.fit.held_out = held_out ? 180 : 0;
  if (held_out)
    report.fit.epochs = {{0, 0.104671, 0.105351}, {1, 0.104151, 0.104989}, {2, 0.103702, 0.104733}};
  else
    report.fit.epochs = {{0, 0.104671, std::nullopt}, {1, 0.104151, std::nullopt}, {2, 0.103702, std::nullopt}};
  report.current_name = "the fitted set after epoch 2";
  return report;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The part of the page from the element with the given id to the end of the
// element that follows the next `end` text.
std::string part_of(const std::string& page, const std::string& id, const std::string& end) {
  const std::size_t from = page.find("id=\"" + id + "\"");
  if (from == std::string::npos) return "";
  const std::size_t to = page.find(end, from);
  return page.substr(from, to == std::string::npos ? std::string::npos : to + end.size() - from);
}

}  // namespace

TEST(ReportPage, ShowsTheFiguresOfEachHistory) {
  const std::string tune = report_html(tune_report());
  const std::string fit = report_html(fit_report(true));
  const std::string iterations = part_of(tune, "iterations", "</table>");
  const std::string checks = part_of(tune, "check-table", "</table>");
  const std::string champions = part_of(tune, "champion-table", "</table>");
  const std::string epochs = part_of(fit, "epochs", "</table>");
  struct Case {
    const char* what;
    const std::string& text;
    std::string expected;
  } cases[] = {
      // The points as the tournament prints them, latest iteration first.
      {"iteration 2", iterations,
       "<tr><td>2</td><td>91</td><td>90.5</td><td>88</td><td>27.5</td><td>65</td><td>26</td></tr>"},
      {"iteration 1", iterations,
       "<tr><td>1</td><td>85.5</td><td>84</td><td>80</td><td>30</td><td>70</td><td>15.5</td></tr>"},
      // A check: W, D, L, games, the Elo as its line writes it, the interval.
      {"passed check", checks,
       "<tr><td>1</td><td>25</td><td>26</td><td>13</td><td>64</td><td>+65.9 \u00b1 64.4</td><td>[+1.5, +135.2]</td>"
       "<td>95 %</td><td class=\"text passed\">passed</td>"},
      {"failed check", checks,
       "<td>+65.9 \u00b1 80.6</td><td>[-14.7, +154.4]</td><td>98.3 %</td><td class=\"text failed\">failed</td>"},
      {"drift reset", checks, "the privileged engines go back to the champion"},
      {"anchor", champions, "the anchor is the champion: weak.txt"},
      {"new champion", champions, "<tr><td>1</td><td class=\"text\">the best set of this iteration becomes"},
      {"tune status", tune, "<p class=\"status\" id=\"status\">iteration 2 of 5 done</p>"},
      {"written at", tune, "Written 2025-06-11 23:04:59 (local time)"},
      {"setting", tune, "<td class=\"text\">seed</td><td class=\"text\">42</td>"},
      // The fit's figures as its epoch lines print them.
      {"epoch 0", epochs, "<tr><td>0</td><td>0.104671</td><td>0.105351</td></tr>"},
      {"epoch 2", epochs, "<tr><td>2</td><td>0.103702</td><td>0.104733</td></tr>"},
      {"K", fit, "K = 0.793261; 1800 positions, 1620 for training, 180 held out."},
      {"best validation", fit, "0.104733 (epoch 2)"},
  };
  for (const Case& c : cases) EXPECT_NE(c.text.find(c.expected), std::string::npos) << c.what << "\n" << c.text;
  EXPECT_LT(iterations.find("<td>2</td>"), iterations.find("<td>1</td>")) << "latest first";
  // Charts: the tournament's scores and its checks; the fit's two series.
  EXPECT_EQ(count(tune, "<svg"), 2u);
  EXPECT_EQ(count(part_of(tune, "checks", "</svg>"), "<circle"), 2u);
  EXPECT_EQ(count(fit, "<svg"), 1u);
  EXPECT_EQ(count(part_of(fit, "errors", "</svg>"), "<polyline"), 2u);
}

TEST(ReportPage, FitWithoutHeldOutPositionsAndTuneWithoutGuard) {
  const std::string fit = report_html(fit_report(false));
  EXPECT_NE(fit.find("<tr><td>1</td><td>0.104151</td><td>none</td></tr>"), std::string::npos);
  EXPECT_EQ(count(part_of(fit, "errors", "</svg>"), "<polyline"), 1u);
  EXPECT_EQ(fit.find("Best validation"), std::string::npos);
  EXPECT_NE(fit.find("<div class=\"value\">none</div>"), std::string::npos);

  Report plain = tune_report();
  plain.tune.guarded = false;
  plain.tune.checks.clear();
  const std::string tune = report_html(plain);
  EXPECT_EQ(tune.find("id=\"checks\""), std::string::npos);
  EXPECT_EQ(tune.find("id=\"champions\""), std::string::npos);
  EXPECT_EQ(count(tune, "<svg"), 1u);

  // One point, or figures that never change, still give finite charts.
  Report single = fit_report(false);
  single.fit.epochs.resize(1);
  Report still = tune_report();
  still.tune.checks = {CheckRecord{1, MatchScore{}, estimate_elo(MatchScore{}), false, false}};
  for (auto& record : still.tune.iterations) record = IterationRecord{record.iteration, {50, 50}, 50, 50, 50, 5};
  for (const Report& report : {single, still}) {
    const std::string page = report_html(report);
    EXPECT_GT(count(page, "<svg"), 0u);
    for (const char* broken : {"nan", "inf"}) EXPECT_EQ(page.find(broken), std::string::npos) << broken;
  }

  // Nothing played yet: the sections say so instead of drawing empty charts.
  Report empty;
  empty.tune.guarded = true;
  const std::string start = report_html(empty);
  EXPECT_NE(start.find("No iteration has finished yet."), std::string::npos);
  EXPECT_NE(start.find("No check has been played yet."), std::string::npos);
  EXPECT_EQ(count(start, "<svg"), 0u);
}

// The boards put the 8th rank on top and the a-file on the left: the
// default middle-game pawn table holds -20 on d2 and e2 and 50 on the whole
// 7th rank, and a value set on e4 shows in the current board's e4 cell.
TEST(ReportPage, PieceSquareTablesAreDrawnAsWhiteSeesThem) {
  Report report = fit_report(true);
  report.current.middle_game[PAWN][square("e4")] = 777;
  report.current.end_game[KING][square("a1")] = -333;
  const std::string page = report_html(report);
  const std::string pawn = part_of(page, "Pawn-mg", "</figure><figure");
  const std::string king = part_of(page, "King-eg", "</figure><figure");
  ASSERT_FALSE(pawn.empty());
  // The value in the first cell of a square.
  auto cell = [](const std::string& text, const std::string& square) {
    const std::size_t at = text.find(" title=\"" + square + "\"");
    if (at == std::string::npos) return std::string("no cell");
    const std::size_t open = text.find('>', at) + 1;
    return text.substr(open, text.find('<', open) - open);
  };
  EXPECT_EQ(cell(pawn, "e4"), "777");
  EXPECT_EQ(cell(pawn, "e2"), "-20");
  EXPECT_EQ(cell(pawn, "d2"), "-20");
  EXPECT_EQ(cell(pawn, "c2"), "10");
  EXPECT_EQ(cell(pawn, "h7"), "50");
  EXPECT_EQ(cell(king, "a1"), "-333");
  EXPECT_EQ(cell(king, "b1"), "-30");
  // Rows run from rank 8 down to rank 1, each row a8..h8 first.
  EXPECT_LT(pawn.find("title=\"a8\""), pawn.find("title=\"h8\""));
  EXPECT_LT(pawn.find("title=\"h8\""), pawn.find("title=\"a7\""));
  EXPECT_LT(pawn.find("title=\"a7\""), pawn.find("title=\"a1\""));
  // The changed cell is marked, and only that one.
  EXPECT_EQ(count(pawn, "class=\"moved\""), 1u);
  // Six pieces, two phases, the set beside the defaults.
  EXPECT_EQ(count(page, "<table class=\"board\">"), 24u);
}

// The largest changes first, each named as in the parameter file with its
// default and its new value; the material and scalar tables list every
// value with its default.
TEST(ReportPage, ParametersThatMovedMost) {
  Report report = tune_report();
  report.current.middle_game[KNIGHT][square("g1")] = 25;  // default -40
  report.current.bishop_pair_bonus = 119;                 // default 19
  report.current.pawn_islands_penalty[3] = -7;            // default -9
  report.current.material_value[WHITE + ROOK] = 480;      // default 500
  const std::string page = report_html(report);
  const std::string moved = part_of(page, "moved-table", "</table>");
  const std::string rows[] = {
      "<tr><td class=\"text\">bishop_pair_bonus</td><td class=\"text\"></td><td>19</td><td>119</td><td>+100</td></tr>",
      "<tr><td class=\"text\">knight_bonuses_MG[7][6]</td><td class=\"text\">g1</td><td>-40</td><td>25</td>"
      "<td>+65</td></tr>",
      "<tr><td class=\"text\">WR_value</td><td class=\"text\"></td><td>500</td><td>480</td><td>-20</td></tr>",
      "<tr><td class=\"text\">pawn_islands_penalty[3]</td><td "
      "class=\"text\"></td><td>-9</td><td>-7</td><td>+2</td></tr>",
  };
  std::size_t previous = 0;
  for (const std::string& row : rows) {
    const std::size_t at = moved.find(row);
    ASSERT_NE(at, std::string::npos) << row << "\n" << moved;
    EXPECT_GT(at, previous) << "largest change first: " << row;
    previous = at;
  }
  EXPECT_EQ(count(moved, "<tr>"), 5u);  // the heading and the four values
  EXPECT_NE(page.find("4 of 791 values of the champion differ from the defaults"), std::string::npos);

  const std::string material = part_of(page, "material-table", "</table>");
  EXPECT_EQ(count(material, "<tr>"), 11u);
  EXPECT_NE(material.find("<td class=\"text\">WR_value</td><td>500</td><td>480</td><td>-20</td>"), std::string::npos);
  EXPECT_NE(material.find("<td class=\"text\">BR_value</td><td>500</td><td>500</td><td>0</td>"), std::string::npos);
  const std::string scalars = part_of(page, "scalar-table", "</table>");
  EXPECT_NE(scalars.find("<td class=\"text\">pawn_islands_penalty[4]</td><td>-10</td><td>-10</td><td>0</td>"),
            std::string::npos);
  EXPECT_NE(scalars.find("<td class=\"text\">double_pawn_penalty</td>"), std::string::npos);

  // Over twenty changes: the twenty largest are shown.
  for (int s = 0; s < BOARD_SQUARES; ++s) report.current.end_game[QUEEN][s] += s + 1;
  const std::string many = part_of(report_html(report), "moved-table", "</table>");
  EXPECT_EQ(count(many, "<tr>"), 21u);
  EXPECT_NE(many.find("queen_bonuses_EG[0][0]</td><td class=\"text\">a8</td><td>-20</td><td>44</td><td>+64</td>"),
            std::string::npos);
}

// Text from the records is escaped wherever it goes, and the page names no
// outside resource: no script, style sheet, image, font or address.
TEST(ReportPage, EscapesTextAndLoadsNothing) {
  const std::string hostile = "<script>alert(\"x\")</script> & 'y'";
  const std::string escaped = "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;y&#39;";
  Report tune = tune_report();
  tune.status = hostile;
  tune.settings.push_back({hostile, hostile});
  tune.tune.anchor = hostile;
  tune.current_name = hostile;
  Report fit = fit_report(true);
  fit.written_at = hostile;
  fit.refresh_seconds = 60;
  for (const std::string& page : {report_html(tune), report_html(fit)}) {
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
    EXPECT_EQ(page.find(hostile), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find(escaped), std::string::npos);
    for (const char* outside : {"http:", "https:", "src=", "href=", "url(", "<link", "<img", "@import", "@font-face",
                                "<iframe", "<object", "<embed"})
      EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  EXPECT_NE(report_html(fit).find("<meta http-equiv=\"refresh\" content=\"60\">"), std::string::npos);
  EXPECT_EQ(report_html(tune).find("refresh"), std::string::npos);
  EXPECT_EQ(html_escape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
}

TEST(ReportPage, IterationRecordOfARankedTournament) {
  Tournament tournament;
  tournament.plan.privileged = 2;
  tournament.engines = 4;
  tournament.iteration = 7;
  tournament.initial_score = 35;
  tournament.participants = std::vector<TuningEngine>(4);
  const std::int32_t scores[] = {60, 50, 45, 20};
  for (int k = 0; k < 4; ++k) tournament.participants[k].score = scores[k];
  const IterationRecord record = iteration_record(tournament);
  EXPECT_EQ(record.iteration, 7u);
  EXPECT_EQ(record.privileged, (std::vector<std::int32_t>{60, 50}));
  EXPECT_EQ(record.next, 45);
  EXPECT_EQ(record.weakest, 20);
  EXPECT_EQ(record.initial, 35);
  EXPECT_EQ(record.engines, 4u);
  // Every participant privileged (no clones): no next one.
  tournament.plan.privileged = 4;
  EXPECT_FALSE(iteration_record(tournament).next.has_value());
}

// The file is replaced whole; a page that cannot be written warns once until
// a page is written again.
TEST(ReportFile, ReplacesTheFileWholeAndWarnsOncePerFailure) {
  TempDir folder;
  const std::string name = folder.file("report.html");
  const std::string missing = folder.file("no-such-folder/report.html");
  Report report = fit_report(true);
  std::ostringstream warnings;
  ReportFile good("halvore-fit", name);
  EXPECT_TRUE(good.write(report, warnings));
  report.status = "epoch 3 of 3 done";
  EXPECT_TRUE(good.write(report, warnings));
  EXPECT_EQ(read_text(name), report_html(report));
  EXPECT_FALSE(std::filesystem::exists(name + ".tmp"));
  EXPECT_EQ(warnings.str(), "");

  ReportFile bad("halvore-fit", missing);
  EXPECT_FALSE(bad.write(report, warnings));
  EXPECT_FALSE(bad.write(report, warnings));
  const std::string line = "halvore-fit: can't write the report " + missing + "; the run goes on\n";
  EXPECT_EQ(warnings.str(), line);
  std::filesystem::create_directory(folder.path() / "no-such-folder");
  EXPECT_TRUE(bad.write(report, warnings));
  std::filesystem::remove_all(folder.path() / "no-such-folder");
  EXPECT_FALSE(bad.write(report, warnings));
  EXPECT_EQ(warnings.str(), line + line);
}

// A run's page as both tools publish it: the page of the tool asked for, with
// the status it is given, reloading itself while the run goes on and no
// longer once it is finished; a page that cannot be written warns under the
// tool's own name.
TEST(RunReport, PublishesThePageOfItsToolAndStopsReloadingWhenFinished) {
  struct Case {
    ReportTool tool;
    const char* name;
    bool finished;
    const char* status;
  };
  const Case cases[] = {
      {ReportTool::tune, "halvore-tune", false, "iteration 1 of 3 done"},
      {ReportTool::tune, "halvore-tune", true, "finished: 3 iterations"},
      {ReportTool::fit, "halvore-fit", false, "epoch 2 of 9 done"},
      {ReportTool::fit, "halvore-fit", true, "finished: 9 epochs"},
  };
  TempDir folder;
  const std::string reload = "<meta http-equiv=\"refresh\" content=\"" + std::to_string(REPORT_REFRESH_SECONDS) + "\">";
  for (const Case& test : cases) {
    const std::string file = folder.file(std::string(test.name) + "-report.html");
    RunReport run(test.tool, file);
    run.page().settings = {{"seed", "7"}};
    std::ostringstream warnings;
    EXPECT_TRUE(run.publish(test.status, test.finished, warnings)) << test.status;
    EXPECT_EQ(warnings.str(), "") << test.status;
    const std::string page = read_text(file);
    EXPECT_EQ(page, report_html(run.page())) << test.status;
    EXPECT_EQ(run.page().status, test.status);
    EXPECT_FALSE(run.page().written_at.empty()) << test.status;
    EXPECT_NE(page.find("<title>" + std::string(test.name) + " report: " + test.status + "</title>"), std::string::npos)
        << test.status;
    EXPECT_EQ(page.find(reload) != std::string::npos, !test.finished) << test.status;
    EXPECT_EQ(page.find("refresh") != std::string::npos, !test.finished) << test.status;

    const std::string missing = folder.file("no-such-folder/report.html");
    RunReport unwritable(test.tool, missing);
    EXPECT_FALSE(unwritable.publish(test.status, test.finished, warnings)) << test.status;
    EXPECT_EQ(warnings.str(), std::string(test.name) + ": can't write the report " + missing + "; the run goes on\n");
  }
}
