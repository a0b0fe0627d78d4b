// spsa_report.cpp: the HTML page of an SPSA run, in the style of the other
// tools' pages (report.cpp): plain HTML5, the shared style sheet, every
// figure as text in the document, the charts as inline SVG, no script.
#include "tuning/spsa_report.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// The note that paths() writes names these colours in words (grey, red, green), so a change here
// needs the same change there.
constexpr const char* PATH_COLOUR = "#2f6fd0";
constexpr const char* START_COLOUR = "#8a93a3";
constexpr const char* BOUND_COLOUR = "#c8372d";
constexpr const char* CHAMPION_COLOUR = "#1f8a4c";

// The small charts of the values sit side by side.
constexpr const char* EXTRA_STYLE = R"(
.paths { display: flex; flex-wrap: wrap; gap: 12px 22px; }
figure.path { margin: 0; padding: 8px 10px; border: 1px solid #e4e8ee; border-radius: 8px; }
figure.path figcaption { font-size: 13px; margin: 0 0 2px; }
svg.chart.small { max-width: 440px; margin: 0; }
svg.chart .bound { font-size: 11px; }
td.undecided, td.same { color: #5a6478; font-weight: 600; }
)";

// Caps the polyline alone; the range of the y axis and the end marker are still taken from the
// full path.
constexpr std::size_t PATH_POINTS = 600;  // points of a value's chart at most
// Limits the rows of the table, not the cards: the totals of games and of passed checks still run
// over the whole of report.checks.
constexpr std::size_t CHECK_ROWS = 200;   // rows of the check table, the latest

std::string number(double value, int decimals) { return report_fixed(value, decimals); }

// The text goes into the markup as it stands, so a caller escapes it first where it can hold '<'
// or '&', as values() and settings() do with html_escape. Without a class the attribute is left
// out.
std::string cell(const std::string& text, const char* css_class = nullptr) {
  if (css_class) return std::string("<td class=\"") + css_class + "\">" + text + "</td>";
  return "<td>" + text + "</td>";
}

// `left` gives the heading the class "text", the same one the text cells below it pass to cell(),
// so that a column and its heading are styled alike.
std::string heading(const std::string& text, bool left = false) {
  return left ? "<th class=\"text\">" + text + "</th>" : "<th>" + text + "</th>";
}

// A change as the tables show it: "+3", "-12", "0".
std::string change_text(double change, int decimals) {
  // The sign is decided on the formatted text, not on the number, so a change that rounds to zero
  // gets no plus: 0.004 at two decimals reads "0.00", not "+0.00". A text made of nothing but '0'
  // and '.' counts as zero.
  const std::string text = number(change, decimals);
  if (text[0] == '-' || text.find_first_not_of("0.") == std::string::npos) return text;
  return "+" + text;
}

// The chart of one value: its path over the iterations of the run (the
// x axis runs over all N, so the chart also shows how far the run has come),
// its start as a grey dashed rule, and its bounds as red dashed rules when
// they lie within the values drawn.
std::string path_chart(const SpsaReport& report, std::size_t i) {
  // The margins leave a plot 440 - 58 - 16 = 366 wide and 210 - 12 - 36 = 162 high. The wide left
  // margin holds the tick labels, the bottom one the ticks and the axis title. WIDTH equals the
  // max-width of svg.chart.small in EXTRA_STYLE.
  constexpr int WIDTH = 440, HEIGHT = 210, LEFT = 58, RIGHT = 16, TOP = 12, BOTTOM = 36;
  const SpsaEntry& entry = report.entries[i];
  const double step = entry.c_end;
  // Starting from one end step either side of the start keeps the axis from collapsing while the
  // path is empty or flat: start 50 with C_END 4 opens at 46 .. 54. The path then widens it. Each
  // point's theta needs an element for entry i.
  double low = entry.start - step, high = entry.start + step;
  for (const SpsaPathPoint& point : report.path) {
    low = std::min(low, point.theta[i]);
    high = std::max(high, point.theta[i]);
  }
  // Values beyond the bounds can't be held, so no room is spent on them: start 2, step 4 and min 0
  // give -2, raised to 0. As MIN <= START <= MAX, MIN < MAX and C_END > 0, low stays below high.
  low = std::max(low, static_cast<double>(entry.min));
  high = std::min(high, static_cast<double>(entry.max));
  // The margin of 8 % keeps a line at the very edge off the frame: a range of 0 .. 6 is asked for
  // as -0.48 .. 6.48, which puts a bound at 0 inside the plot.
  const double pad = (high - low) * 0.08;
  const ReportAxis y = report_axis(low - pad, high + pad, 4, false);
  // A run of 0 iterations would ask for an empty range, and px divides by the axis length; the
  // floor of 1 prevents that.
  const ReportAxis x = report_axis(0, static_cast<double>(std::max<std::uint64_t>(report.iterations, 1)), 5, true);
  // Maps an iteration to a horizontal position: on an axis of 0 .. 1000, iteration 500 lands at 58
  // + 0.5 * 366 = 241.
  const auto px = [&](double value) { return LEFT + (value - x.low) / (x.high - x.low) * (WIDTH - LEFT - RIGHT); };
  // SVG's y grows downwards, so the value is subtracted from the bottom edge: y.low lands at 210 -
  // 36 = 174 and y.high at 174 - 162 = 12, which is TOP.
  const auto py = [&](double value) {
    return HEIGHT - BOTTOM - (value - y.low) / (y.high - y.low) * (HEIGHT - TOP - BOTTOM);
  };
  std::ostringstream out;
  out << "<svg class=\"chart small\" viewBox=\"0 0 " << WIDTH << " " << HEIGHT << "\" width=\"" << WIDTH
      << "\" height=\"" << HEIGHT << "\" role=\"img\" aria-label=\"" << html_escape(entry.name)
      << " over the iterations\">";
  out << "<rect x=\"" << LEFT << "\" y=\"" << TOP << "\" width=\"" << WIDTH - LEFT - RIGHT << "\" height=\""
      << HEIGHT - TOP - BOTTOM << "\" fill=\"#ffffff\" stroke=\"#c9ced8\"/>";
  // SVG paints in document order, so the grid is written before the rules and the path, which then
  // lie on top of it. The 4 added to a label's y lowers its baseline so that the figure sits level
  // with its line.
  for (double t : y.ticks) {
    out << "<line x1=\"" << LEFT << "\" y1=\"" << number(py(t), 1) << "\" x2=\"" << WIDTH - RIGHT << "\" y2=\""
        << number(py(t), 1) << "\" stroke=\"#e8ebf0\"/>";
    out << "<text x=\"" << LEFT - 6 << "\" y=\"" << number(py(t) + 4, 1) << "\" text-anchor=\"end\" class=\"tick\">"
        << number(t, y.decimals) << "</text>";
  }
  for (double t : x.ticks)
    out << "<text x=\"" << number(px(t), 1) << "\" y=\"" << HEIGHT - BOTTOM + 16
        << "\" text-anchor=\"middle\" class=\"tick\">" << number(t, 0) << "</text>";
  out << "<text x=\"" << (LEFT + WIDTH - RIGHT) / 2 << "\" y=\"" << HEIGHT - 4
      << "\" text-anchor=\"middle\" class=\"axis\">iteration</text>";
  // A dashed rule across the plot, its label at the right end (at the left
  // with `left`, clear of the bounds' labels).
  const auto rule = [&](double value, const char* colour, const std::string& label, bool left) {
    // This test is what leaves distant bounds out: the axis is fitted to the path and the start,
    // and a bound beyond it is dropped instead of stretching the chart and flattening the path.
    if (value < y.low || value > y.high) return;
    out << "<line x1=\"" << LEFT << "\" y1=\"" << number(py(value), 1) << "\" x2=\"" << WIDTH - RIGHT << "\" y2=\""
        << number(py(value), 1) << "\" stroke=\"" << colour << "\" stroke-width=\"1.2\" stroke-dasharray=\"6 4\"/>";
    if (!label.empty())
      out << "<text x=\"" << (left ? LEFT + 4 : WIDTH - RIGHT - 4) << "\" y=\"" << number(py(value) - 4, 1)
          << "\" text-anchor=\"" << (left ? "start" : "end") << "\" class=\"bound\" style=\"fill: " << colour << "\">"
          << html_escape(label) << "</text>";
  };
  rule(entry.start, START_COLOUR, "", false);
  // Champion iteration 0 stands for the start values, whose grey rule is already drawn, so the
  // green one waits for a later champion. The size test covers a champion list shorter than the
  // entries. The champion takes no part in the range above, so its rule too is dropped when it
  // falls off the axis.
  if (report.guarded && report.champion_iteration > 0 && i < report.champion.size())
    rule(report.champion[i], CHAMPION_COLOUR, "champion " + std::to_string(report.champion[i]), true);
  rule(entry.min, BOUND_COLOUR, "min " + std::to_string(entry.min), false);
  rule(entry.max, BOUND_COLOUR, "max " + std::to_string(entry.max), false);
  // These are indices into report.path, not iterations; the iteration is read from the point each
  // one selects.
  const std::vector<std::size_t> kept = report_spread(report.path.size(), PATH_POINTS);
  out << "<polyline fill=\"none\" stroke=\"" << PATH_COLOUR
      << "\" stroke-width=\"2\" stroke-linejoin=\"round\" points=\"";
  // The separator is chosen by comparing with the first kept index, which is read inside the loop
  // alone, so an empty list is never asked for its front and leaves an empty points attribute.
  for (std::size_t k : kept)
    out << (k == kept.front() ? "" : " ") << number(px(static_cast<double>(report.path[k].iteration)), 1) << ","
        << number(py(report.path[k].theta[i]), 1);
  out << "\"/>";
  // The marker takes the last point of the full path, so it shows the current value whatever the
  // thinning kept. Its title element is what browsers show as a tooltip.
  if (!report.path.empty()) {
    const SpsaPathPoint& last = report.path.back();
    out << "<circle cx=\"" << number(px(static_cast<double>(last.iteration)), 1) << "\" cy=\""
        << number(py(last.theta[i]), 1) << "\" r=\"3.5\" fill=\"" << PATH_COLOUR << "\"><title>"
        << html_escape(entry.name) << " after iteration " << last.iteration << ": " << number(last.theta[i], 2)
        << "</title></circle>";
  }
  out << "</svg>";
  return out.str();
}

void cards(const SpsaReport& report, std::ostream& out) {
  // The iteration number of the last point, not the number of points: the path holds a point per
  // batch, not per iteration.
  const std::uint64_t done = report.path.empty() ? 0 : report.path.back().iteration;
  out << "<div class=\"cards\">";
  out << report_card("Iterations done", std::to_string(done) + " of " + std::to_string(report.iterations));
  out << report_card("Values tuned", std::to_string(report.entries.size()));
  std::uint64_t check_games = 0;
  for (const SpsaCheck& check : report.checks) check_games += check.tally.games();
  // An iteration plays one pair, hence two games: 1500 iterations give 3000. Games of checks are
  // counted from their tallies and shown apart, as they don't move the tuned values.
  out << report_card("Games played", std::to_string(2 * done) +
                                         (report.guarded ? " + " + std::to_string(check_games) + " in checks" : ""));
  if (report.guarded) {
    std::size_t accepted = 0;
    // The comparison adds 1 when true, so undecided and unplayed checks count in the total but not
    // as passed.
    for (const SpsaCheck& check : report.checks) accepted += check.outcome == SpsaCheckOutcome::accepted;
    out << report_card("Checks passed", std::to_string(accepted) + " of " + std::to_string(report.checks.size()));
    out << report_card("Champion", report.champion_iteration == 0
                                       ? "the start values"
                                       : "the values after iteration " + std::to_string(report.champion_iteration));
  }
  out << report_card("Elapsed", report_duration(report.elapsed_seconds));
  if (report.seconds_per_iteration) {
    // Short games take well under a second an iteration: a tenth of a
    // second then.
    const double seconds = *report.seconds_per_iteration;
    out << report_card("Time per iteration", seconds < 10 ? number(seconds, 1) + " s" : report_duration(seconds));
  }
  // Pace and time left are separate optionals; a card is left out when its figure is absent, so
  // neither shows a made-up zero.
  if (report.seconds_left) out << report_card("Time left (at the pace so far)", report_duration(*report.seconds_left));
  out << "</div>";
}

void paths(const SpsaReport& report, std::ostream& out) {
  out << "<section id=\"paths\"><h2>Values over the iterations</h2>";
  out << "<p class=\"note\">Each tuned value as the run holds it (a real number; the sets that play round it) after "
         "the batches of iterations (about 500 points at most), over the whole run of "
      << report.iterations
      << " iterations. The grey dashed line is its start, the red dashed lines its bounds when they are near"
      << (report.guarded ? ", the green one the champion's value once a check has moved it" : "") << ".</p>";
  out << "<div class=\"paths\">";
  // Null until the path has a point; the caption then leaves out its "now" part, and path_chart
  // still draws the axes and the rules.
  const SpsaPathPoint* last = report.path.empty() ? nullptr : &report.path.back();
  for (std::size_t i = 0; i < report.entries.size(); ++i) {
    const SpsaEntry& entry = report.entries[i];
    out << "<figure class=\"path\" id=\"path-" << i << "\"><figcaption><b>" << html_escape(entry.name) << "</b>: start "
        << entry.start;
    // Shows the real number and the whole number it stands for, such as "12.60 (13)", using the
    // same rounding and bounds as the table of current values.
    if (last)
      out << ", now " << number(last->theta[i], 2) << " (" << nearest_value(last->theta[i], entry.min, entry.max)
          << ")";
    out << ", bounds " << entry.min << " .. " << entry.max << "</figcaption>" << path_chart(report, i) << "</figure>";
  }
  out << "</div></section>";
}

// The result of a check as its table writes it, with the CSS class of the
// cell.
std::pair<const char*, const char*> outcome_text(SpsaCheckOutcome outcome) {
  // There is no default, so a compiler that warns about unhandled enumerators can point here when
  // an outcome is added. The classes "undecided" and "same" are styled in EXTRA_STYLE, "passed"
  // and "failed" are not.
  switch (outcome) {
    case SpsaCheckOutcome::accepted: return {"H1 accepted", "passed"};
    case SpsaCheckOutcome::rejected: return {"H0 accepted", "failed"};
    case SpsaCheckOutcome::undecided: return {"no decision", "undecided"};
    case SpsaCheckOutcome::same_values: return {"not played", "same"};
  }
  // Reached for a value that matches no case; the row then keeps its cell, with an empty result.
  return {"", "undecided"};
}

void checks(const SpsaReport& report, std::ostream& out) {
  // The limits in the note are worked out here from the constants in spsa.h, while the two Elo
  // hypotheses come from the report.
  const SprtBounds bounds = sprt_bounds(SPSA_CHECK_ALPHA, SPSA_CHECK_BETA);
  out << "<section id=\"checks\"><h2>Check matches</h2>";
  out << "<p class=\"note\">The current values, each rounded to the nearest whole number, play game pairs against "
         "the champion in a sequential test of H0: Elo = "
      << number(report.elo0, 2) << " against H1: Elo = " << number(report.elo1, 2)
      << " (logistic Elo, pentanomial); it stops when the log-likelihood ratio leaves " << number(bounds.lower, 2)
      << " .. " << number(bounds.upper, 2)
      << ". When H1 is accepted the current values become the champion; otherwise the champion stays and the "
         "tuning goes on from its current values. Elo and its 95 % interval come from the pairs counted.</p>";
  // This early return has to close the section itself, since the closing tag at the end of the
  // function is skipped.
  if (report.checks.empty()) {
    out << "<p class=\"note\">No check has been played yet.</p></section>";
    return;
  }
  // Eleven columns. Both branches of the row below write eight cells between the iteration and the
  // result, so a new column needs a heading here and a cell in each branch.
  out << "<div class=\"scroll\"><table class=\"data\" id=\"check-table\"><tr>" << heading("iteration")
      << heading("games") << heading("wins") << heading("draws") << heading("losses") << heading("pairs 0-2")
      << heading("LLR") << heading("Elo") << heading("interval") << heading("result", true)
      << heading("afterwards", true) << "</tr>";
  std::size_t shown = 0;
  // Runs from the newest check back. `row` is one past the index, which lets the unsigned counter
  // stop at 0 without wrapping: with 250 checks it goes from 250 down to 51, showing indices 249
  // to 50.
  for (std::size_t row = report.checks.size(); row > 0 && shown < CHECK_ROWS; --row, ++shown) {
    const SpsaCheck& check = report.checks[row - 1];
    const PairTally& t = check.tally;
    const auto [result, css] = outcome_text(check.outcome);
    out << "<tr>" << cell(std::to_string(check.iteration));
    // Nothing was played, so there are no pairs to estimate from: pair_elo and the likelihood
    // ratio are not called, and seven blank cells keep the columns in line.
    if (check.outcome == SpsaCheckOutcome::same_values) {
      out << cell("0") << cell("") << cell("") << cell("") << cell("") << cell("") << cell("") << cell("");
    } else {
      // Elo, interval and ratio are worked out anew from the five pair counts, which the
      // pentanomial model needs; wins, draws and losses alone don't tell how the games were
      // paired.
      const PairElo elo = pair_elo(t.pairs);
      out << cell(std::to_string(t.games())) << cell(std::to_string(t.wins)) << cell(std::to_string(t.draws))
          << cell(std::to_string(t.losses))
          << cell(std::to_string(t.pairs[0]) + ", " + std::to_string(t.pairs[1]) + ", " + std::to_string(t.pairs[2]) +
                  ", " + std::to_string(t.pairs[3]) + ", " + std::to_string(t.pairs[4]))
          << cell(number(pentanomial_llr(t.pairs, report.elo0, report.elo1), 2))
          << cell(signed_figure(elo.elo) + " \u00b1 " + plain_figure(elo.margin()))
          << cell(signed_figure(elo.lower) + " .. " + signed_figure(elo.upper));
    }
    // Written by hand because the class attribute joins two names, "text" and the one for the
    // outcome, while cell() takes a single ready string.
    out << "<td class=\"text " << css << "\">" << result << "</td>";
    // Rejected and undecided share the last wording, since both leave the champion in place.
    out << cell(check.outcome == SpsaCheckOutcome::accepted      ? "they become the champion"
                : check.outcome == SpsaCheckOutcome::same_values ? "they are the champion"
                                                                 : "the champion stays",
                "text")
        << "</tr>";
  }
  out << "</table></div>";
  if (report.checks.size() > CHECK_ROWS)
    out << "<p class=\"note\">The table shows the latest " << CHECK_ROWS << " checks of " << report.checks.size()
        << ".</p>";
  out << "</section>";
}

void values(const SpsaReport& report, std::ostream& out) {
  const SpsaPathPoint* last = report.path.empty() ? nullptr : &report.path.back();
  out << "<section id=\"values\"><h2>Current values</h2>";
  out << "<p class=\"note\">Every tuned value beside its start: as the run holds it, and rounded to the nearest "
         "whole number, as the set written to the output file has it"
      << (report.guarded ? "; the champion's value beside them" : "")
      << ". C_END and R_END are the step and the rate of the last iteration.</p>";
  out << "<div class=\"scroll\"><table class=\"data\" id=\"values-table\"><tr>" << heading("parameter", true)
      << heading("start") << heading("current") << heading("rounded") << heading("change");
  // The champion column depends on the same flag here and in the row loop; the two tests have to
  // agree or the cells after it shift under the wrong headings.
  if (report.guarded) out << heading("champion");
  out << heading("min") << heading("max") << heading("C_END") << heading("R_END") << "</tr>";
  for (std::size_t i = 0; i < report.entries.size(); ++i) {
    const SpsaEntry& entry = report.entries[i];
    // Before the first point the start stands in for the current value, so the table is complete
    // from the beginning and shows a change of 0.
    const double theta = last ? last->theta[i] : entry.start;
    const std::int32_t rounded = nearest_value(theta, entry.min, entry.max);
    // Default stream formatting keeps up to six significant digits and drops trailing zeros, so
    // 0.002 reads "0.002" and 4 reads "4"; a fixed two decimals would turn a small rate into 0.00.
    std::ostringstream c_end, r_end;
    c_end << entry.c_end;
    r_end << entry.r_end;
    // The change is that of the rounded value, not of theta: from a start of 50, 50.4 shows "0"
    // and 50.6 shows "+1". Converting to double before subtracting keeps the difference of two
    // 32-bit values from overflowing.
    out << "<tr>" << cell(html_escape(entry.name), "text") << cell(std::to_string(entry.start))
        << cell(number(theta, 2)) << cell(std::to_string(rounded))
        << cell(change_text(static_cast<double>(rounded) - entry.start, 0));
    // An entry without a champion value gets an empty cell, not a missing one, which keeps the row
    // aligned.
    if (report.guarded) out << cell(i < report.champion.size() ? std::to_string(report.champion[i]) : std::string());
    out << cell(std::to_string(entry.min)) << cell(std::to_string(entry.max)) << cell(c_end.str()) << cell(r_end.str())
        << "</tr>";
  }
  out << "</table></div></section>";
}

void settings(const SpsaReport& report, std::ostream& out) {
  out << "<section id=\"settings\"><h2>Settings</h2><table class=\"data\"><tr>" << heading("setting", true)
      << heading("value", true) << "</tr>";
  // Both name and value are escaped here because cell() doesn't do it.
  for (const ReportSetting& setting : report.settings)
    out << "<tr>" << cell(html_escape(setting.name), "text") << cell(html_escape(setting.value), "text") << "</tr>";
  out << "</table></section>";
}

}  // namespace

// Builds the page in one in-memory stream, the helpers above each appending a whole section in
// reading order, and returns it as a string; nothing is written to disk here. It reads the report
// without changing it, so the same report can be rendered again after each batch.
std::string spsa_report_html(const SpsaReport& report) {
  std::ostringstream out;
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // A refresh of 0 or less leaves the tag out, giving a page that stays still. The sentence in the
  // header tests the same condition, so the text and the behaviour agree.
  if (report.refresh_seconds > 0) out << "<meta http-equiv=\"refresh\" content=\"" << report.refresh_seconds << "\">\n";
  // EXTRA_STYLE follows the shared sheet so that its rules win over shared ones of equal
  // specificity.
  out << "<title>halvore-spsa report: " << html_escape(report.status) << "</title>\n<style>" << report_style()
      << EXTRA_STYLE << "</style>\n</head>\n<body>\n";
  out << "<header><h1>Halvore SPSA report: halvore-spsa</h1>";
  out << "<p class=\"meta\">Chosen values of a parameter set tuned by simultaneous perturbation, one game pair an "
         "iteration. Written "
      << html_escape(report.written_at) << " (local time)";
  if (report.refresh_seconds > 0) out << "; the page reloads itself every " << report.refresh_seconds << " s";
  out << ".</p><p class=\"status\" id=\"status\">" << html_escape(report.status) << "</p></header>\n<main>\n";
  cards(report, out);
  out << "\n";
  paths(report, out);
  out << "\n";
  // An unguarded run has no champion and no checks, so the section is left out whole instead of
  // shown empty.
  if (report.guarded) {
    checks(report, out);
    out << "\n";
  }
  values(report, out);
  settings(report, out);
  out << "\n</main>\n<footer>Written by halvore-spsa with --report; rewritten whole after every batch of "
         "iterations.</footer>\n</body>\n</html>\n";
  return out.str();
}
