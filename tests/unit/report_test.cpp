// Unit tests of the --report page: the figures of a tournament's and a fit's
// history appear in its tables (a check's interval as its two ends, the
// failed checks in a row, the times), the piece-square tables are drawn with
// the 8th rank on top and the a-file on the left and folded when they are
// the defaults', the set the tournament found stands beside the champion,
// the values that moved are listed with their defaults and flagged beyond
// the bound, text from the records is escaped, nothing is fetched from
// anywhere, and the page file is replaced whole or not at all.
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
  report.tune.iterations = {IterationRecord{1, {855, 840}, 800, 300, 700, 15, 95},
                            IterationRecord{2, {910, 905}, 880, 275, 650, 15, 3725}};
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
    report.fit.epochs = {{0, 0.104671, 0.105351, 3}, {1, 0.104151, 0.104989, 10}, {2, 0.103702, 0.104733, 20}};
  else
    report.fit.epochs = {
        {0, 0.104671, std::nullopt, 3}, {1, 0.104151, std::nullopt, 10}, {2, 0.103702, std::nullopt, 20}};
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
      // The points as the tournament prints them and what the iteration took.
      {"iteration 2", iterations,
       "<tr><td>2</td><td>91</td><td>90.5</td><td>88</td><td>27.5</td><td>65</td><td>26</td><td>1 h 02 min</td></tr>"},
      {"iteration 1", iterations,
       "<tr><td>1</td><td>85.5</td><td>84</td><td>80</td><td>30</td><td>70</td><td>15.5</td><td>1 min 35 s</td></tr>"},
      // A check: W, D, L, games, the estimate, the two ends of its interval
      // at the check's level, the failed checks in a row.
      {"passed check", checks,
       "<tr><td>1</td><td>25</td><td>26</td><td>13</td><td>64</td><td>+65.9</td><td>+1.5 .. +135.2</td>"
       "<td>95 %</td><td class=\"text passed\">passed</td><td>0</td>"},
      {"failed check", checks,
       "<td>+65.9</td><td>-14.7 .. +154.4</td><td>98.3 %</td><td class=\"text failed\">failed</td><td>1</td>"},
      {"drift reset", checks, "the privileged engines go back to the champion"},
      {"anchor", champions, "the anchor is the champion: weak.txt"},
      {"new champion", champions, "<tr><td>1</td><td class=\"text\">the best set of this iteration becomes"},
      {"tune status", tune, "<p class=\"status\" id=\"status\">iteration 2 of 5 done</p>"},
      {"written at", tune, "Written 2025-06-11 23:04:59 (local time)"},
      {"setting", tune, "<td class=\"text\">seed</td><td class=\"text\">42</td>"},
      // The fit's figures as its epoch lines print them.
      {"epoch 0", epochs, "<tr><td>0</td><td>0.104671</td><td>0.105351</td><td>3 s</td>"},
      {"epoch 2", epochs, "<tr><td>2</td><td>0.103702</td><td>0.104733</td><td>20 s</td>"},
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
  EXPECT_NE(fit.find("<tr><td>1</td><td>0.104151</td><td>none</td>"), std::string::npos);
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
  // The two tables that differ, each beside its default; the ten others
  // are the defaults' and folded into a line each.
  EXPECT_EQ(count(page, "<table class=\"board\">"), 4u);
  EXPECT_EQ(count(page, ": identical to the defaults</div>"), 10u);
  EXPECT_NE(page.find("<div class=\"phase folded\" id=\"Pawn-eg\">end game: identical to the defaults</div>"),
            std::string::npos);

  // A set whose tables are all the defaults': one line instead of the boards.
  const std::string plain = report_html(fit_report(true));
  EXPECT_EQ(count(plain, "<table class=\"board\">"), 0u);
  EXPECT_NE(plain.find("All twelve tables of the fitted set after epoch 2 are identical to the defaults."),
            std::string::npos);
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
  int values = 0;
  for (const ParamEntry& entry : PARAM_ENTRIES) values += entry.count;
  EXPECT_NE(page.find("4 of " + std::to_string(values) + " values of the champion differ from the defaults"),
            std::string::npos);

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

namespace {

// A card of the page: its label and its value.
std::string card_text(const std::string& label, const std::string& value) {
  return "<div class=\"label\">" + label + "</div><div class=\"value\">" + value + "</div>";
}

}  // namespace

// A check's estimate stands with the two ends of its interval at its level,
// as they are: no "±" figure that is the distance to one end only.
TEST(ReportPage, ChecksShowTheirIntervalAsItIs) {
  const std::string page = report_html(tune_report());
  EXPECT_EQ(page.find("\u00b1"), std::string::npos);
  EXPECT_NE(page.find("<div class=\"value failed\">+65.9 Elo (-14.7 .. +154.4 at 98.3 %), failed</div>"),
            std::string::npos);
  EXPECT_NE(part_of(page, "champion-table", "</table>").find("+65.9 Elo (+1.5 .. +135.2 at 95 %), passed"),
            std::string::npos);
}

// The failed checks in a row, after the failure that sent the privileged
// engines back, are the row that led there, not the count started anew.
TEST(ReportPage, FailedChecksInARowShowTheRowThatSentTheEnginesBack) {
  enum Check { FAIL, PASS, FAIL_AND_BACK };
  struct Case {
    const char* what;
    std::vector<Check> checks;
    std::string card;
  } cases[] = {
      {"two failures", {FAIL, FAIL}, "2"},
      {"the third failure sends them back", {FAIL, FAIL, FAIL_AND_BACK}, "3, back to the champion"},
      {"a new row after the return", {FAIL, FAIL, FAIL_AND_BACK, FAIL}, "1"},
      {"a pass ends the row", {FAIL, PASS}, "0"},
  };
  const MatchScore score{20, 20, 24};
  for (const Case& c : cases) {
    Report report = tune_report();
    report.tune.checks.clear();
    for (const Check check : c.checks) {
      const std::uint64_t iteration = report.tune.checks.size() + 1;
      const double level = check_level(iteration);
      report.tune.checks.push_back(
          CheckRecord{iteration, score, estimate_elo(score, level), check == PASS, check == FAIL_AND_BACK, level});
    }
    const std::string page = report_html(report);
    EXPECT_NE(page.find(card_text("Failed checks in a row", c.card)), std::string::npos) << c.what;
  }
  Report back = tune_report();
  back.tune.checks = {};
  for (std::uint64_t k = 1; k <= 3; ++k)
    back.tune.checks.push_back(
        CheckRecord{k, score, estimate_elo(score, check_level(k)), false, k == 3, check_level(k)});
  EXPECT_NE(part_of(report_html(back), "champion-table", "</table>")
                .find("3 failed checks in a row: the privileged engines go back to the champion"),
            std::string::npos);
}

// The time spent, the time per iteration or epoch (epoch 0 is the set-up,
// not an epoch) and the time left when the tool can tell it.
TEST(ReportPage, TimesOfTheRun) {
  Report tune = tune_report();
  tune.elapsed_seconds = 754;
  tune.seconds_left = 7300;
  const std::string tune_page = report_html(tune);
  EXPECT_NE(tune_page.find(card_text("Elapsed", "12 min 34 s")), std::string::npos);
  EXPECT_NE(tune_page.find(card_text("Time per iteration", "31 min 50 s")), std::string::npos);
  EXPECT_NE(tune_page.find(card_text("Time left (at the pace so far)", "2 h 01 min")), std::string::npos);

  Report fit = fit_report(true);
  fit.elapsed_seconds = 33;
  const std::string fit_page = report_html(fit);
  EXPECT_NE(fit_page.find(card_text("Elapsed", "33 s")), std::string::npos);
  EXPECT_NE(fit_page.find(card_text("Time per epoch", "15 s")), std::string::npos);
  EXPECT_EQ(fit_page.find("Time left"), std::string::npos);
}

// With a guard, the best set of the last iteration stands beside the
// champion even while the champion is still the anchor: its tables, its
// moved values and its column in the material and scalar tables. When it is
// the champion itself, the page says so instead.
TEST(ReportPage, WhatTheRunFoundStandsBesideTheChampion) {
  Report report = tune_report();  // the champion: the defaults
  report.current_name = "the champion (autotuning/champion.txt)";
  EvalParams found;
  found.middle_game[KNIGHT][square("g1")] = 25;  // default -40
  found.bishop_pair_bonus = 119;                 // default 19
  report.found = found;
  report.found_name = "the best set of iteration 2 (autotuning/best_conf_1.txt)";
  const std::string page = report_html(report);
  EXPECT_NE(page.find("All twelve tables of the champion (autotuning/champion.txt) are identical to the defaults."),
            std::string::npos);
  EXPECT_NE(page.find("<section id=\"found\"><h2>What the run found</h2>"), std::string::npos);
  EXPECT_EQ(count(page, "<table class=\"board\">"), 2u);  // the found knight table beside its default
  EXPECT_NE(part_of(page, "found-Knight-mg", "</figure>").find("title=\"g1\""), std::string::npos);
  EXPECT_EQ(page.find("id=\"moved-table\""), std::string::npos);  // nothing of the champion moved
  const std::string moved = part_of(page, "found-moved-table", "</table>");
  EXPECT_NE(
      moved.find("<td class=\"text\">knight_bonuses_MG[7][6]</td><td class=\"text\">g1</td><td>-40</td><td>25</td>"
                 "<td>+65</td>"),
      std::string::npos)
      << moved;
  EXPECT_NE(part_of(page, "scalar-table", "</table>")
                .find("<td class=\"text\">bishop_pair_bonus</td><td>19</td><td>19</td><td>0</td><td>119</td>"
                      "<td>+100</td>"),
            std::string::npos);

  report.found = report.current;
  const std::string same = report_html(report);
  EXPECT_NE(same.find("It is the same set as the champion (autotuning/champion.txt)."), std::string::npos);
  EXPECT_EQ(same.find("id=\"found-tables\""), std::string::npos);
}

// A value beyond the bound is flagged: a material value that moved more
// than 25 % of its default, any other value more than 100 centipawns.
TEST(ReportPage, ValuesBeyondTheBoundAreFlagged) {
  struct Case {
    const char* what;
    void (*change)(EvalParams&);
    const char* name;
    bool flagged;
  } cases[] = {
      {"pawn 100 -> 27", [](EvalParams& p) { p.material_value[WHITE + PAWN] = p.material_value[BLACK + PAWN] = 27; },
       "WP_value", true},
      {"king table -30 -> -498", [](EvalParams& p) { p.middle_game[KING][square("a8")] = -498; },
       "king_bonuses_MG[0][0]", true},
      {"knight 300 -> 380", [](EvalParams& p) { p.material_value[WHITE + KNIGHT] = 380; }, "WKn_value", true},
      {"knight 300 -> 370", [](EvalParams& p) { p.material_value[WHITE + KNIGHT] = 370; }, "WKn_value", false},
      {"a table entry 100 up", [](EvalParams& p) { p.end_game[QUEEN][square("d4")] += 100; }, "queen_bonuses_EG[4][3]",
       false},
      {"a scalar 101 up", [](EvalParams& p) { p.bishop_pair_bonus += 101; }, "bishop_pair_bonus", true},
  };
  for (const Case& c : cases) {
    Report report = fit_report(true);
    c.change(report.current);
    const std::string page = report_html(report);
    const std::string name = "<td class=\"text\">" + std::string(c.name) + "</td>";
    EXPECT_EQ(part_of(page, "flag-table", "</table>").find(name) != std::string::npos, c.flagged) << c.what;
    EXPECT_EQ(part_of(page, "moved-table", "</table>").find("<tr class=\"flagged\">" + name) != std::string::npos,
              c.flagged)
        << c.what;
    EXPECT_NE(part_of(page, "moved-table", "</table>").find(name), std::string::npos) << c.what;
    EXPECT_NE(page.find(c.flagged ? "<div class=\"value flagged\">" : card_text("Flagged values", "0")),
              std::string::npos)
        << c.what;
  }
  Report report = fit_report(true);
  cases[0].change(report.current);
  const std::string page = report_html(report);
  EXPECT_NE(page.find("flagged: moved more than 25 % from its default (a material value) or more than 100 "
                      "centipawns from its default"),
            std::string::npos);
  EXPECT_NE(page.find("<div class=\"label\">Flagged values</div><div class=\"value flagged\">2</div>"),
            std::string::npos);
  EXPECT_NE(part_of(page, "flag-table", "</table>")
                .find("<td class=\"text\">BP_value</td><td class=\"text\"></td><td>100</td><td>27</td><td>-73</td>"
                      "<td>-73 %</td>"),
            std::string::npos);
}

// The fit's page gives its regularisation, marks the epoch whose set is
// written, and says what its figures are in.
TEST(ReportPage, FitShowsItsRegularisationAndTheWrittenEpoch) {
  Report report = fit_report(true);
  report.fit.regularisation = 0.001;
  report.fit.best_epoch = 1;
  const std::string page = report_html(report);
  EXPECT_NE(page.find(card_text("Regularisation", "0.001")), std::string::npos);
  EXPECT_NE(page.find(card_text("Written set", "epoch 1")), std::string::npos);
  EXPECT_NE(page.find("<tr class=\"written\"><td>1</td><td>0.104151</td><td>0.104989</td><td>10 s</td>"
                      "<td class=\"text\">written set</td></tr>"),
            std::string::npos);
  EXPECT_EQ(count(page, "<tr class=\"written\">"), 1u);
  EXPECT_EQ(count(part_of(page, "errors", "</svg>"), "class=\"mark\""), 1u);
  EXPECT_NE(page.find("the error is in squared results"), std::string::npos);
  EXPECT_NE(page.find("Values in centipawns"), std::string::npos);

  const std::string plain = report_html(fit_report(true));
  EXPECT_NE(plain.find(card_text("Regularisation", "none (0)")), std::string::npos);
  EXPECT_EQ(plain.find("<tr class=\"written\">"), std::string::npos);
  EXPECT_EQ(plain.find("class=\"mark\""), std::string::npos);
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
  tournament.iteration_seconds = 12.5;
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
  EXPECT_EQ(record.seconds, 12.5);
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
