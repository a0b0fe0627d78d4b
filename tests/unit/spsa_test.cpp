// Unit tests of halvore-spsa's arithmetic and files: the schedule of the
// gains, the update after a pair, the random rounding and the rounding to
// the nearest with their bounds, the draws of an iteration, the names of the
// values and the lines of an entries file, and the report page.
#include "tuning/spsa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "eval/eval_params.h"
#include "params/param_file.h"
#include "tuning/spsa_report.h"

namespace {

SpsaEntry entry_of(const std::string& line) {
  const SpsaLine parsed = parse_spsa_line(line);
  EXPECT_EQ(parsed.problem, "") << line;
  EXPECT_TRUE(parsed.entry.has_value()) << line;
  return parsed.entry.value_or(SpsaEntry{});
}

// The expected gains were worked out apart from this code (Python, from the
// formulas: A = 0.1 N, c = C_END N^0.101, a = R_END C_END^2 (A + N)^0.602,
// c_k = c / k^0.101, a_k = a / (A + k)^0.602, r_k = a_k / c_k^2). At k = N
// the step is C_END and the rate R_END.
TEST(Spsa, GainsFollowTheSchedule) {
  struct Case {
    double c_end, r_end;
    std::uint64_t iterations, k;
    double c, a, r;
  } cases[] = {
      {10, 0.002, 1000, 1, 20.09092812608728, 0.8420675373028179, 0.0020861566909309405},
      {10, 0.002, 1000, 2, 18.732509884737453, 0.8370879470809465, 0.0023854985002293625},
      {10, 0.002, 1000, 500, 10.725166168179424, 0.2880721934133956, 0.0025043399425713608},
      {10, 0.002, 1000, 1000, 10, 0.2, 0.002},
      {4, 0.5, 10, 1, 5.047310138362683, 22.324838511464346, 0.8763313397676658},
      {4, 0.5, 10, 3, 4.517214823168383, 14.708496066129406, 0.7208199192117771},
      {4, 0.5, 10, 10, 4, 8, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("N " + std::to_string(c.iterations) + ", k " + std::to_string(c.k));
    SpsaEntry entry;
    entry.c_end = c.c_end;
    entry.r_end = c.r_end;
    const SpsaGains gains = spsa_gains(entry, c.iterations, c.k);
    EXPECT_NEAR(gains.c, c.c, 1e-12 * c.c);
    EXPECT_NEAR(gains.a, c.a, 1e-12 * c.a);
    EXPECT_NEAR(gains.r, c.r, 1e-12 * c.r);
  }
}

// A pair moves every value by r_k c_k (W - L) Delta_i and keeps it within
// its bounds: with N = 10, C_END 4 and R_END 0.5, r_k c_k is 2 at k = 10
// and 4.423116055774292 at k = 1 (the schedule above).
TEST(Spsa, UpdateMovesByTheResultTheStepAndTheSign) {
  const std::vector<SpsaEntry> entries = {entry_of("lmr_base, int, 20, 0, 100, 4, 0.5"),
                                          entry_of("rfp_margin, int, 20, 0, 22, 4, 0.5")};
  struct Case {
    std::uint64_t k;
    std::vector<int> delta;
    int wins_minus_losses;
    std::vector<double> theta;
  } cases[] = {
      {10, {1, -1}, 2, {24, 16}},
      {10, {-1, 1}, 2, {16, 22}},  // 24 is past the second value's bound
      {10, {1, 1}, -1, {18, 18}},
      {10, {1, -1}, 0, {20, 20}},  // a drawn pair leaves the values
      {1, {1, -1}, 1, {24.423116055774292, 15.576883944225708}},
      {1, {-1, -1}, -2, {28.846232111548584, 22}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("k " + std::to_string(c.k) + ", W - L " + std::to_string(c.wins_minus_losses));
    std::vector<double> theta = {20, 20};
    SpsaTrial trial;
    trial.iteration = c.k;
    trial.delta = c.delta;
    spsa_update(entries, theta, 10, trial, c.wins_minus_losses);
    EXPECT_NEAR(theta[0], c.theta[0], 1e-12);
    EXPECT_NEAR(theta[1], c.theta[1], 1e-12);
  }
  // The lower bound too, and the updates of a batch one after another.
  std::vector<double> theta = {1, 20};
  SpsaTrial trial;
  trial.iteration = 10;
  trial.delta = {-1, 1};
  spsa_update(entries, theta, 10, trial, 2);
  EXPECT_EQ(theta[0], 0);
  EXPECT_EQ(theta[1], 22);
  spsa_update(entries, theta, 10, trial, -2);
  EXPECT_EQ(theta[0], 4);
  EXPECT_EQ(theta[1], 18);
}

// The set moved up scores 2, 1 or 0 half points a game: W - L over the pair.
TEST(Spsa, PairResultAsWinsMinusLosses) {
  const int cases[][3] = {{2, 2, 2}, {2, 1, 1}, {2, 0, 0}, {1, 1, 0}, {0, 1, -1}, {1, 0, -1}, {0, 0, -2}};
  for (const auto& c : cases) EXPECT_EQ(pair_wins_minus_losses(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(Spsa, RoundingAtRandomAndToTheNearestKeepTheBounds) {
  struct Case {
    double value, u;
    std::int32_t min, max, rounded;
  } random_cases[] = {
      {2.3, 0, 0, 10, 2},       {2.3, 0.69, 0, 10, 2},    {2.3, 0.7, 0, 10, 3},   {2.3, 0.999, 0, 10, 3},
      {-2.3, 0.2, -10, 10, -3}, {-2.3, 0.4, -10, 10, -2}, {7, 0.999, 0, 10, 7},   {9.8, 0.5, 0, 10, 10},
      {10.5, 0.9, 0, 10, 10},   {-0.5, 0.1, 0, 10, 0},    {1e12, 0.5, 0, 10, 10}, {-1e12, 0.5, -3, 3, -3},
  };
  for (const Case& c : random_cases)
    EXPECT_EQ(random_round(c.value, c.u, c.min, c.max), c.rounded) << c.value << " with u " << c.u;
  // Right on average: over evenly spread u the mean is the value itself.
  for (double value : {2.3, -7.75, 0.125}) {
    double sum = 0;
    for (int j = 0; j < 1000; ++j) sum += random_round(value, (j + 0.5) / 1000, -100, 100);
    EXPECT_NEAR(sum / 1000, value, 1e-9) << value;
  }
  const Case nearest_cases[] = {
      {2.49, 0, 0, 10, 2},  {2.5, 0, 0, 10, 3}, {-2.5, 0, -10, 10, -3}, {-2.49, 0, -10, 10, -2},
      {10.4, 0, 0, 10, 10}, {11, 0, 0, 10, 10}, {-0.6, 0, 0, 10, 0},    {4, 0, 0, 10, 4},
  };
  for (const Case& c : nearest_cases) EXPECT_EQ(nearest_value(c.value, c.min, c.max), c.rounded) << c.value;
  std::mt19937_64 random = spsa_generator(1, 1);
  for (int k = 0; k < 1000; ++k) {
    const double u = unit_draw(random);
    EXPECT_GE(u, 0);
    EXPECT_LT(u, 1);
  }
}

// An iteration's draws depend on the seed and the iteration alone. The
// played values lie one step c_k on either side of theta (rounded within a
// whole number, kept within the bounds), the upper one on the side of the
// sign, and over many iterations the signs are even and the roundings right
// on average.
TEST(Spsa, TrialsStepBothWaysFromTheCurrentValues) {
  const std::vector<SpsaEntry> entries = {entry_of("lmr_base, int, 50, 0, 100, 10, 0.002"),
                                          entry_of("BQ_value, int, 900, 895, 1000, 20, 0.002")};
  const std::vector<double> theta = {50.4, 900.25};
  const SpsaTrial once = spsa_trial(entries, theta, 1000, 7, 12);
  const SpsaTrial again = spsa_trial(entries, theta, 1000, 7, 12);
  EXPECT_EQ(once.delta, again.delta);
  EXPECT_EQ(once.plus, again.plus);
  EXPECT_EQ(once.minus, again.minus);
  EXPECT_EQ(once.iteration, 12u);

  int positive = 0, total = 0, seeds_differ = 0;
  double error_sum = 0;
  for (std::uint64_t k = 1; k <= 2000; ++k) {
    const SpsaTrial trial = spsa_trial(entries, theta, 1000, 7, k);
    const SpsaTrial other_seed = spsa_trial(entries, theta, 1000, 8, k);
    seeds_differ += trial.delta != other_seed.delta || trial.plus != other_seed.plus;
    ASSERT_EQ(trial.delta.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const double step = spsa_gains(entries[i], 1000, k).c * trial.delta[i];
      ASSERT_TRUE(trial.delta[i] == 1 || trial.delta[i] == -1);
      positive += trial.delta[i] == 1;
      ++total;
      for (const auto& [played, target] :
           {std::pair{trial.plus[i], theta[i] + step}, std::pair{trial.minus[i], theta[i] - step}}) {
        const double kept = std::clamp(target, double(entries[i].min), double(entries[i].max));
        EXPECT_GE(played, entries[i].min);
        EXPECT_LE(played, entries[i].max);
        EXPECT_LE(std::fabs(played - kept), 1.0) << "k " << k;
      }
      if (i == 0) error_sum += trial.plus[0] - (theta[0] + step);  // never near a bound
    }
  }
  EXPECT_NEAR(static_cast<double>(positive) / total, 0.5, 0.03);
  EXPECT_NEAR(error_sum / 2000, 0, 0.03) << "the rounding is right on average";
  EXPECT_GT(seeds_differ, 1000) << "another seed draws otherwise";
  // The second value starts 5.25 above its lower bound and steps at least
  // 20: the set moved down plays at the bound.
  for (std::uint64_t k = 1; k <= 50; ++k) {
    const SpsaTrial trial = spsa_trial(entries, theta, 1000, 7, k);
    EXPECT_EQ(trial.delta[1] == 1 ? trial.minus[1] : trial.plus[1], 895);
  }
}

// A value's name: a scalar's key, an array's element, a table's row and
// column as the file writes the table.
TEST(Spsa, ValueNamesAddressTheSetAsTheFileWritesIt) {
  std::string problem;
  EXPECT_EQ(param_value_index("lmr_base", problem), EVAL_PARAM_INDEX(search.lmr_base));
  EXPECT_EQ(param_value_index("WQ_value", problem), EVAL_PARAM_INDEX(material_value[WHITE + QUEEN]));
  EXPECT_EQ(param_value_index("pawn_islands_penalty[3]", problem), EVAL_PARAM_INDEX(pawn_islands_penalty[3]));

  // A table's value: row 2, column 5 of the knight's endgame table is the
  // sixth number of the third row the file writes.
  const std::optional<int> index = param_value_index("knight_bonuses_EG[2][5]", problem);
  ASSERT_TRUE(index.has_value()) << problem;
  SpsaEntry entry;
  entry.index = *index;
  const EvalParams set = with_values(EvalParams(), {entry}, {777});
  std::ostringstream text;
  write_param_text(set, text);
  const std::string file = text.str();
  const std::size_t block = file.find("knight_bonuses_EG");
  ASSERT_NE(block, std::string::npos);
  std::istringstream rows(file.substr(block));
  std::string row;
  for (int r = 0; r <= 3; ++r) std::getline(rows, row);  // the declaration, then rows 0 .. 2
  std::vector<std::string> numbers;
  const std::regex number("-?[0-9]+");
  for (std::sregex_iterator m(row.begin(), row.end(), number), end; m != end; ++m) numbers.push_back(m->str());
  ASSERT_EQ(numbers.size(), 8u) << row;
  EXPECT_EQ(numbers[5], "777") << row;
  EXPECT_EQ(file.find("777"), file.rfind("777")) << "no other value changed to it";

  const struct {
    const char* name;
    const char* problem;
  } bad[] = {
      {"lmr_bass", "'lmr_bass' is no key of a parameter file"},
      {"lmr_base[0]", "'lmr_base' is a single value: name it without [ ]"},
      {"pawn_islands_penalty",
       "'pawn_islands_penalty' holds 5 values: name one as pawn_islands_penalty[0] to "
       "pawn_islands_penalty[4]"},
      {"pawn_islands_penalty[5]", "holds 5 values"},
      {"pawn_islands_penalty[-1]", "holds 5 values"},
      {"pawn_islands_penalty[1][1]", "holds 5 values"},
      {"king_bonuses_MG[3]", "'king_bonuses_MG' is a table of 8 x 8 values: name one as king_bonuses_MG[ROW][COLUMN]"},
      {"king_bonuses_MG[3][8]", "is a table of 8 x 8 values"},
      {"king_bonuses_MG[3][1", "is a table of 8 x 8 values"},
      {"king_bonuses_MG[x][1]", "is a table of 8 x 8 values"},
  };
  for (const auto& c : bad) {
    std::string said;
    EXPECT_FALSE(param_value_index(c.name, said).has_value()) << c.name;
    EXPECT_NE(said.find(c.problem), std::string::npos) << c.name << ": " << said;
  }
}

TEST(Spsa, EntryLines) {
  const struct {
    const char* line;
    const char* name;
    std::int32_t start, min, max;
    double c_end, r_end;
  } good[] = {
      {"lmr_base, int, 50, 0, 200, 10, 0.002", "lmr_base", 50, 0, 200, 10, 0.002},
      {"  rfp_margin,int,80,20,300,8.5,2e-3  ", "rfp_margin", 80, 20, 300, 8.5, 0.002},
      {"pawn_islands_penalty[0], int, -33, -100, 0, 4, 0.0025\r", "pawn_islands_penalty[0]", -33, -100, 0, 4, 0.0025},
      {"BQ_value, int, 900, 900, 1200, 20, 0.002", "BQ_value", 900, 900, 1200, 20, 0.002},
  };
  for (const auto& c : good) {
    const SpsaLine parsed = parse_spsa_line(c.line);
    ASSERT_TRUE(parsed.entry.has_value()) << c.line << ": " << parsed.problem;
    EXPECT_EQ(parsed.entry->name, c.name);
    EXPECT_EQ(parsed.entry->start, c.start);
    EXPECT_EQ(parsed.entry->min, c.min);
    EXPECT_EQ(parsed.entry->max, c.max);
    EXPECT_EQ(parsed.entry->c_end, c.c_end);
    EXPECT_EQ(parsed.entry->r_end, c.r_end);
  }
  for (const char* nothing : {"", "   ", "# lmr_base, int, 50, 0, 200, 10, 0.002", "  # a comment", "\r"}) {
    const SpsaLine parsed = parse_spsa_line(nothing);
    EXPECT_FALSE(parsed.entry.has_value()) << nothing;
    EXPECT_EQ(parsed.problem, "") << nothing;
  }
  const struct {
    const char* line;
    const char* problem;
  } bad[] = {
      {"lmr_base, int, 50, 0, 200, 10", "6 fields where 7 belong: NAME, int, START, MIN, MAX, C_END, R_END"},
      {"lmr_base, int, 50, 0, 200, 10, 0.002, 1", "8 fields where 7 belong"},
      {"lmr_base int 50 0 200 10 0.002", "1 field where 7 belong"},
      {"lmr_base, int, 50, 0, 200, 10, 0.002,", "8 fields where 7 belong"},
      {", int, 50, 0, 200, 10, 0.002", "no NAME"},
      {"lmr_bass, int, 50, 0, 200, 10, 0.002", "'lmr_bass' is no key of a parameter file"},
      {"lmr_base, float, 50, 0, 200, 10, 0.002", "the type is 'float': every value of a set is a whole number"},
      {"lmr_base, int, 50.5, 0, 200, 10, 0.002", "START '50.5' is no whole number"},
      {"lmr_base, int, 50, x, 200, 10, 0.002", "MIN 'x' is no whole number"},
      {"lmr_base, int, 50, 0, 3000000000, 10, 0.002", "MAX '3000000000' is no whole number (32 bits)"},
      {"lmr_base, int, 50, 200, 200, 10, 0.002", "MIN 200 is not below MAX 200"},
      {"lmr_base, int, 50, 300, 200, 10, 0.002", "MIN 300 is not below MAX 200"},
      {"lmr_base, int, 250, 0, 200, 10, 0.002", "START 250 lies outside MIN .. MAX (0 .. 200)"},
      {"lmr_base, int, -1, 0, 200, 10, 0.002", "START -1 lies outside MIN .. MAX (0 .. 200)"},
      {"lmr_base, int, 50, 0, 200, 0, 0.002", "C_END '0' is no number above 0"},
      {"lmr_base, int, 50, 0, 200, -1, 0.002", "C_END '-1' is no number above 0"},
      {"lmr_base, int, 50, 0, 200, 10, abc", "R_END 'abc' is no number above 0"},
      {"lmr_base, int, 50, 0, 200, 10, inf", "R_END 'inf' is no number above 0"},
      {"lmr_base, int, 50, 0, 200, 10, 0.002 # step", "R_END '0.002 # step' is no number above 0"},
  };
  for (const auto& c : bad) {
    const SpsaLine parsed = parse_spsa_line(c.line);
    EXPECT_FALSE(parsed.entry.has_value()) << c.line;
    EXPECT_EQ(parsed.problem.rfind(c.problem, 0), 0u) << c.line << ": " << parsed.problem;
  }
}

// A whole file: comments and blank lines skipped, every bad line named with
// its file and line, a value named twice refused, a file of no entry
// refused.
TEST(Spsa, EntriesFile) {
  std::vector<std::string> problems;
  const std::vector<SpsaEntry> entries = parse_spsa_entries(
      "# the search\n\nlmr_base, int, 50, 0, 200, 10, 0.002\r\n  # more\nrfp_margin, int, 80, 20, "
      "300, 8, 0.002\n",
      "tune.txt", problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "lmr_base");
  EXPECT_EQ(entries[1].name, "rfp_margin");

  problems.clear();
  parse_spsa_entries(
      "lmr_base, int, 50, 0, 200, 10, 0.002\nlmr_bass, int, 1, 0, 2, 1, 1\n\nlmr_base, int, 60, 0, 200, 10, 0.002\n"
      "pawn_islands_penalty[1], int, 0, -9, 9, 1, 1\n# x\npawn_islands_penalty[1], int, 0, -9, 9, 1, 1\n",
      "tune.txt", problems);
  const std::vector<std::string> expected = {
      "tune.txt:2: 'lmr_bass' is no key of a parameter file",
      "tune.txt:4: 'lmr_base' is tuned twice: first on line 1",
      "tune.txt:7: 'pawn_islands_penalty[1]' is tuned twice: first on line 5",
  };
  EXPECT_EQ(problems, expected);

  for (const char* empty : {"", "# nothing\n\n"}) {
    problems.clear();
    EXPECT_TRUE(parse_spsa_entries(empty, "empty.txt", problems).empty());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "empty.txt: no entry (one a line: NAME, int, START, MIN, MAX, C_END, R_END)");
  }
}

TEST(Spsa, CheckOutcomeWordsReadBack) {
  for (SpsaCheckOutcome outcome : {SpsaCheckOutcome::accepted, SpsaCheckOutcome::rejected, SpsaCheckOutcome::undecided,
                                   SpsaCheckOutcome::same_values})
    EXPECT_EQ(check_outcome_from_word(check_outcome_word(outcome)), outcome);
  EXPECT_FALSE(check_outcome_from_word("passed").has_value());
}

// The page: a chart for every value with its bounds, the checks with their
// intervals as two ends and their outcomes, the values beside the start,
// every text escaped, nothing to fetch.
TEST(Spsa, ReportPageShowsPathsChecksAndValues) {
  SpsaReport report;
  report.status = "iteration 16 of 40 done";
  report.iterations = 40;
  report.entries = {entry_of("lmr_base, int, 50, 0, 200, 10, 0.002"),
                    entry_of("pawn_islands_penalty[2], int, 9, -20, 30, 2, 0.002")};
  report.path = {{0, {50, 9}}, {8, {53.25, 7.5}}, {16, {58.75, 29.5}}};
  report.guarded = true;
  report.elo0 = 0;
  report.elo1 = 5;
  SpsaCheck passed;
  passed.iteration = 8;
  passed.tally.add_pair(2, 2);
  passed.tally.add_pair(2, 1);
  passed.outcome = SpsaCheckOutcome::accepted;
  SpsaCheck same;
  same.iteration = 16;
  same.outcome = SpsaCheckOutcome::same_values;
  report.checks = {passed, same};
  report.champion = {53, 8};
  report.champion_iteration = 8;
  report.settings = {{"entries", "a<b>&\"c\".txt"}};
  const std::string page = spsa_report_html(report);

  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  for (const char* text :
       {"<h1>Halvore SPSA report: halvore-spsa</h1>", "id=\"path-0\"", "id=\"path-1\"",
        "<b>pawn_islands_penalty[2]</b>: start 9, now 29.50 (30), bounds -20 .. 30", "max 30", "id=\"check-table\"",
        "<td class=\"text passed\">H1 accepted</td>", "<td class=\"text same\">not played</td>", "id=\"values-table\"",
        "<td class=\"text\">lmr_base</td><td>50</td><td>58.75</td><td>59</td><td>+9</td>"
        "<td>53</td>",
        "a&lt;b&gt;&amp;&quot;c&quot;.txt", "1 of 2", "16 of 40"})
    EXPECT_NE(page.find(text), std::string::npos) << text;
  // The check's interval as its two ends, from the pairs (match_stats.h).
  const PairElo elo = pair_elo(passed.tally.pairs);
  EXPECT_NE(page.find("<td>" + signed_figure(elo.lower) + " .. " + signed_figure(elo.upper) + "</td>"),
            std::string::npos);
  EXPECT_EQ(page.find("a<b>"), std::string::npos);
  for (const char* fetch : {"http:", "https:", "src=", "href=", "<script", "<link", "url("})
    EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
  std::size_t charts = 0;
  for (std::size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1)) ++charts;
  EXPECT_EQ(charts, 2u);
}

}  // namespace
