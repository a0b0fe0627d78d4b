// report.cpp: the HTML page of a tuning or fitting run. The page is plain
// HTML5 with its style sheet in a <style> element and its charts as inline
// SVG: every figure is text in the document (table cells, SVG <text>), and
// nothing is loaded from anywhere, so the page shows the same wherever the
// file is opened and needs no script.
#include "tuning/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "params/param_file.h"
#include "platform/platform.h"

namespace {

// ---------------------------------------------------------------------------
// Numbers as the page writes them

std::string fixed(double value, int decimals) {
  // snprintf writes at most 63 characters and the terminator into this buffer, so a double with
  // hundreds of digits is cut short and can't overrun it. The numbers of the page and the
  // coordinates of the SVG both come through here.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  // The rounded text decides about the sign, not the value: -0.04 at one decimal prints as "-0.0",
  // holds nothing but '-', '0' and '.', and becomes "0.0"; -0.14 prints as "-0.1" and keeps its
  // minus because of the 1.
  std::string written = text;
  // No "-0.0": a value that rounds to zero is written without a sign.
  if (written[0] == '-' && written.find_first_not_of("-0.") == std::string::npos) written.erase(0, 1);
  return written;
}

// One decimal with a sign, as the check lines write an Elo figure.
std::string signed_one(double value) {
  // The sign is read from the text after rounding, so that sign and digits can't disagree: -0.04
  // comes back from fixed as "0.0" and is written "+0.0". Zero therefore carries a plus here.
  const std::string text = fixed(value, 1);
  if (text[0] == '-') return text;
  return std::string("+") += text;
}

// The mean squared errors of the fit, as its "epoch" lines print them.
std::string error_text(double value) { return fixed(value, 6); }

std::string points(std::int32_t score) { return points_text(score); }

// A tournament score in points, for the charts.
double points_value(std::int32_t score) { return static_cast<double>(score) / 10; }

// The interval of an Elo estimate as it is, its two ends: "-125.1 .. +166.3".
// (Elo is not linear in the score, so the estimate is not its middle.)
std::string interval_text(const EloEstimate& elo) { return signed_one(elo.lower) + " .. " + signed_one(elo.upper); }

// A check's estimate with its interval at the check's level:
// "+17.4 Elo (-125.1 .. +166.3 at 95 %)".
std::string estimate_text(const CheckRecord& check) {
  return signed_one(check.elo.elo) + " Elo (" + interval_text(check.elo) + " at " + level_text(check.level) + ")";
}

// A duration in words, to the second below an hour: "43 s", "12 min 05 s",
// "3 h 07 min".
std::string duration_words(double seconds) {
  // Written as a negated comparison so that NaN, for which every comparison is false, ends up as 0
  // together with the negative values. Converting either of them to an unsigned integer on the
  // next line would be undefined.
  if (!(seconds >= 0)) seconds = 0;
  // Rounding comes before the unit is chosen. 59.6 seconds becomes 60 and takes the minutes
  // branch, giving "1 min 00 s"; choosing the unit from the raw value would print "60 s".
  const auto whole = static_cast<std::uint64_t>(seconds + 0.5);
  char text[64];
  // The hours form drops the seconds left over and does not round them: 11279 seconds are 187
  // whole minutes, 187 % 60 is 7, and the text is "3 h 07 min" although 59 more seconds have
  // passed. The second figure is padded to two digits in both longer forms.
  if (whole < 60)
    std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(whole));
  else if (whole < 3600)
    std::snprintf(text, sizeof text, "%llu min %02llu s", static_cast<unsigned long long>(whole / 60),
                  static_cast<unsigned long long>(whole % 60));
  else
    std::snprintf(text, sizeof text, "%llu h %02llu min", static_cast<unsigned long long>(whole / 3600),
                  static_cast<unsigned long long>(whole / 60 % 60));
  return text;
}

// ---------------------------------------------------------------------------
// Charts

struct Point {
  // These are data values, such as an iteration and its score, not pixels. Chart::x and Chart::y
  // turn them into drawing coordinates at the moment they are written out.
  double x, y;
};

constexpr const char* MARK_COLOUR = "#7b3fb8";

// One line of a chart with its legend entry. The name is kept as plain text and escaped where it
// is written, while the colour goes into the SVG attributes as it is. Setting markers to true
// merely permits the dots: line_chart still leaves them out once a series keeps more than
// MARKED_POINTS points.
struct Series {
  std::string name;
  std::string colour;
  std::vector<Point> points;
  bool dashed = false;
  bool markers = true;
};

using Axis = ReportAxis;

// Round tick marks (1, 2 or 5 times a power of ten) over the range, about
// `wanted` of them; whole numbers only on an axis of iterations or epochs.
Axis nice_axis(double low, double high, int wanted, bool whole) {
  // A range too narrow for its magnitude is drawn as one value.
  if (!(high - low > 1e-9 * std::max(std::fabs(low), std::fabs(high)))) {
    // Without this widening the span could be zero, and the logarithm taken of it below would have
    // no finite value. A whole-number axis at 7 becomes 6 .. 8, a fractional one at 20 becomes 19
    // .. 21 (5 % of the value each way), and one at 0 becomes -1 .. 1.
    const double pad = whole ? 1 : (low != 0 ? std::fabs(low) * 0.05 : 1);
    low -= pad;
    high += pad;
  }
  // The raw step is split into a power of ten and a factor from 1 to 10, and the factor is raised
  // to the next of 1, 2, 5 or 10. For -2.35 .. 49.35 with 5 wanted, raw is 10.34, magnitude 10 and
  // norm 1.034, so the step is 20 and the axis runs -20, 0, 20, 40, 60.
  const double raw = (high - low) / wanted;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  double step = (norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10) * magnitude;
  // A short whole-number range would otherwise get fractional steps: 0 .. 3 with 10 wanted gives a
  // step of 0.5, which is raised to 1 here. Labels are printed without decimals on such an axis,
  // so half steps would show repeated numbers.
  if (whole) step = std::max(1.0, std::round(step));
  Axis axis;
  // Both ends move outwards to a multiple of the step, so the data stays inside the frame. The
  // 1e-9, measured in steps, absorbs floating-point error: a high end that divides to
  // 3.0000000000000004 steps stays at 3 and does not gain an empty fourth.
  axis.low = std::floor(low / step + 1e-9) * step;
  axis.high = std::ceil(high / step - 1e-9) * step;
  // Chart::x and Chart::y divide by high - low, so an axis must not leave here with zero width.
  if (axis.high <= axis.low) axis.high = axis.low + step;
  // Ticks are computed from the low end by multiplication, so rounding errors don't add up along
  // the axis. The small allowance of a millionth of a step lets the last tick in when it lands
  // just past the high end, and the bound on k caps the list at 4 * wanted + 1 ticks, 21 for 5
  // wanted.
  for (int k = 0; k <= 4 * wanted && axis.low + k * step <= axis.high + step * 1e-6; ++k)
    axis.ticks.push_back(axis.low + k * step);
  // Enough decimals to tell neighbouring ticks apart: for a step of 0.05 the logarithm is about
  // -1.3, its floor -2, and the labels get 2 decimals. A step of 1 or more gives 0 through the
  // clamp. The 1e-9 keeps an exact power of ten such as 0.001 from being floored one place too
  // far.
  axis.decimals = whole ? 0 : std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 8);
  return axis;
}

// At most `limit` of the indexes 0 .. n - 1, evenly spread, the first and
// the last always among them: a chart of a long run keeps its shape without
// growing without end.
std::vector<std::size_t> spread_indexes(std::size_t n, std::size_t limit) {
  // The result is in rising order without repeats, which the callers rely on when they join the
  // points into a line. An n of 0 gives an empty list.
  std::vector<std::size_t> kept;
  if (n <= limit) {
    for (std::size_t i = 0; i < n; ++i) kept.push_back(i);
    return kept;
  }
  // Integer arithmetic that hits both ends exactly: n = 10 with limit = 4 gives k * 9 / 3, so 0,
  // 3, 6, 9. As n is larger than limit here, neighbouring results differ by at least one. The
  // divisor is limit - 1, so a caller has to pass a limit of 2 or more; the charts of this page
  // pass CHART_POINTS.
  for (std::size_t k = 0; k < limit; ++k) kept.push_back(k * (n - 1) / (limit - 1));
  return kept;
}

constexpr std::size_t CHART_POINTS = 1500;  // per series
constexpr std::size_t MARKED_POINTS = 80;   // a dot on every point up to this many
constexpr std::size_t TABLE_ROWS = 200;     // rows of a history table; earlier ones are in the chart only

// The frame of a chart: the plot area, grid lines, tick labels, axis titles
// and a legend. Data is drawn inside by the caller through x() and y().
class Chart {
 public:
  // The title is not drawn; svg() writes it as the accessible label of the picture. Both axes must
  // have high above low, which nice_axis ensures, because the coordinate functions divide by the
  // difference.
  Chart(std::string title, Axis x_axis, Axis y_axis, std::string x_title, std::string y_title)
      : title_(std::move(title)),
        x_(std::move(x_axis)),
        y_(std::move(y_axis)),
        x_title_(std::move(x_title)),
        y_title_(std::move(y_title)) {}

  // A linear map from the axis range to the plot area, 72 to 940 across. On an axis 0 .. 10 the
  // value 5 lands at 72 + 0.5 * 868 = 506. Values outside the axis are not clipped and would be
  // drawn outside the frame.
  double x(double value) const { return LEFT + (value - x_.low) / (x_.high - x_.low) * (WIDTH - LEFT - RIGHT); }
  // SVG counts y downwards, so the value is subtracted from the bottom edge: the low end of the
  // axis is at 254 and the high end at 32. On an axis 0 .. 100 the value 25 lands at 254 - 0.25 *
  // 222 = 198.5.
  double y(double value) const {
    return HEIGHT - BOTTOM - (value - y_.low) / (y_.high - y_.low) * (HEIGHT - TOP - BOTTOM);
  }

  // Entries appear from left to right in the order they are added. The name is plain text, since
  // svg() escapes it when it writes the legend.
  void add_legend(const std::string& name, const std::string& colour, bool dashed) {
    legend_.push_back(Legend{name, colour, dashed});
  }
  // Raw SVG goes in here and is copied unchanged into the finished chart, so the caller escapes
  // text it puts in. Later elements are painted over earlier ones.
  std::ostringstream& body() { return body_; }

  // A dashed rule across the whole plot at the y value.
  void rule(double value, const std::string& colour) {
    line(LEFT, y(value), WIDTH - RIGHT, y(value), colour, 1.2, "6 4");
  }

  void line(double x1, double y1, double x2, double y2, const std::string& colour, double width,
            const char* dash = nullptr) {
    // Takes drawing coordinates, not data values: callers put their numbers through x() and y()
    // first. One decimal is finer than the eye can tell at this size and keeps the page small. A
    // null dash leaves the attribute out, which makes the line solid.
    body_ << "<line x1=\"" << fixed(x1, 1) << "\" y1=\"" << fixed(y1, 1) << "\" x2=\"" << fixed(x2, 1) << "\" y2=\""
          << fixed(y2, 1) << "\" stroke=\"" << colour << "\" stroke-width=\"" << fixed(width, 1) << "\"";
    if (dash) body_ << " stroke-dasharray=\"" << dash << "\"";
    body_ << "/>";
  }

  // Puts the picture together from back to front, since SVG paints in document order: the white
  // plot area first, then the grid and its labels, then the data collected in the body, then the
  // legend. Painting the rectangle or the grid after the body would hide the data or run through
  // it. The chart itself is left unchanged.
  std::string svg() const {
    std::ostringstream out;
    out << "<svg class=\"chart\" viewBox=\"0 0 " << WIDTH << " " << HEIGHT << "\" width=\"" << WIDTH << "\" height=\""
        << HEIGHT << "\" role=\"img\" aria-label=\"" << html_escape(title_) << "\">";
    out << "<rect x=\"" << LEFT << "\" y=\"" << TOP << "\" width=\"" << WIDTH - LEFT - RIGHT << "\" height=\""
        << HEIGHT - TOP - BOTTOM << "\" fill=\"#ffffff\" stroke=\"#c9ced8\"/>";
    // Each horizontal grid line gets its label at the same height; the 4 units added to the text's
    // y move its baseline down so that the digits look centred on the line.
    for (double t : y_.ticks) {
      const double py = y(t);
      out << "<line x1=\"" << LEFT << "\" y1=\"" << fixed(py, 1) << "\" x2=\"" << WIDTH - RIGHT << "\" y2=\""
          << fixed(py, 1) << "\" stroke=\"#e8ebf0\"/>";
      out << "<text x=\"" << LEFT - 8 << "\" y=\"" << fixed(py + 4, 1) << "\" text-anchor=\"end\" class=\"tick\">"
          << fixed(t, y_.decimals) << "</text>";
    }
    // Whole-number x ticks may crowd a narrow range; every tick is labelled
    // only while there are few enough of them.
    const std::size_t every = x_.ticks.size() > 14 ? (x_.ticks.size() + 13) / 14 : 1;
    // The spacing is the number of ticks divided by 14 and rounded up, so at most 14 labels are
    // left: 21 ticks give (21 + 13) / 14 = 2 and 11 labels. A tick that is skipped loses its small
    // mark as well as its number.
    for (std::size_t k = 0; k < x_.ticks.size(); k += every) {
      const double px = x(x_.ticks[k]);
      out << "<line x1=\"" << fixed(px, 1) << "\" y1=\"" << HEIGHT - BOTTOM << "\" x2=\"" << fixed(px, 1) << "\" y2=\""
          << HEIGHT - BOTTOM + 5 << "\" stroke=\"#9aa3b2\"/>";
      out << "<text x=\"" << fixed(px, 1) << "\" y=\"" << HEIGHT - BOTTOM + 19
          << "\" text-anchor=\"middle\" class=\"tick\">" << fixed(x_.ticks[k], x_.decimals) << "</text>";
    }
    out << "<text x=\"" << (LEFT + WIDTH - RIGHT) / 2 << "\" y=\"" << HEIGHT - 8
        << "\" text-anchor=\"middle\" class=\"axis\">" << html_escape(x_title_) << "</text>";
    out << "<text transform=\"translate(16 " << (TOP + HEIGHT - BOTTOM) / 2
        << ") rotate(-90)\" text-anchor=\"middle\" class=\"axis\">" << html_escape(y_title_) << "</text>";
    out << body_.str();
    double lx = LEFT;
    for (const Legend& item : legend_) {
      out << "<line x1=\"" << fixed(lx, 1) << "\" y1=\"14\" x2=\"" << fixed(lx + 24, 1) << "\" y2=\"14\" stroke=\""
          << item.colour << "\" stroke-width=\"3\"" << (item.dashed ? " stroke-dasharray=\"6 4\"" : "") << "/>";
      out << "<text x=\"" << fixed(lx + 30, 1) << "\" y=\"18\" class=\"legend\">" << html_escape(item.name)
          << "</text>";
      // The width of the text isn't known here, so it is estimated at 7.2 units a byte. The 30
      // covers the sample line and its gap, the 26 the space before the next entry: after
      // "training" (8 letters) the next one starts 30 + 57.6 + 26 = 113.6 units further right. A
      // name with multi-byte characters gets a wider gap.
      lx += 30 + 7.2 * static_cast<double>(item.name.size()) + 26;
    }
    out << "</svg>";
    return out.str();
  }

  // Units of the viewBox, not screen pixels: the style sheet scales the picture with the page and
  // the coordinates stay valid. LEFT to BOTTOM are the margins around the plot area that hold tick
  // labels, axis titles and the legend. They are public because line_chart draws its mark from the
  // top edge of the plot to the bottom one.
  static constexpr int WIDTH = 960, HEIGHT = 300, LEFT = 72, RIGHT = 20, TOP = 32, BOTTOM = 46;

 private:
  struct Legend {
    std::string name, colour;
    bool dashed;
  };
  std::string title_;
  Axis x_, y_;
  std::string x_title_, y_title_;
  std::vector<Legend> legend_;
  std::ostringstream body_;
};

// A point the chart marks with a ring and a dashed upright line, named in
// the legend (the fit's written set).
struct Mark {
  std::string name;
  Point point;
};

// A chart of lines over whole-number x values (iterations, epochs).
std::string line_chart(const std::string& title, const std::vector<Series>& series, const std::string& x_title,
                       const std::string& y_title, int y_decimals_at_least = 0,
                       const std::optional<Mark>& mark = std::nullopt) {
  // The search for the extremes starts from infinities turned inside out, so the first point sets
  // all four. With no point at all x_low stays above x_high, which is how the empty case is
  // recognised below.
  double x_low = INFINITY, x_high = -INFINITY, y_low = INFINITY, y_high = -INFINITY;
  for (const Series& s : series)
    for (const Point& p : s.points) {
      x_low = std::min(x_low, p.x), x_high = std::max(x_high, p.x);
      y_low = std::min(y_low, p.y), y_high = std::max(y_high, p.y);
    }
  // An empty chart is given the single value 0 on both axes; nice_axis widens that to -1 .. 1, and
  // the page shows an empty frame instead of coordinates made from infinities.
  if (x_low > x_high) x_low = x_high = y_low = y_high = 0;
  // Five percent of room above and below keeps the curves off the frame. For a flat line this is
  // 0, and nice_axis does the widening instead.
  const double y_pad = (y_high - y_low) * 0.05;
  Axis y_axis = nice_axis(y_low - y_pad, y_high + y_pad, 5, false);
  // Raises the number of decimals and doesn't lower it. The fit asks for 3, so error ticks a
  // hundredth apart read 0.080 and 0.090.
  y_axis.decimals = std::max(y_axis.decimals, y_decimals_at_least);
  Chart chart(title, nice_axis(x_low, x_high, 10, true), y_axis, x_title, y_title);
  // Series are painted in the order given, the later over the earlier, and the legend follows the
  // same order. The caller therefore puts the line that matters most last, as tune_scores does
  // with the best set.
  for (const Series& s : series) {
    chart.add_legend(s.name, s.colour, s.dashed);
    const std::vector<std::size_t> kept = spread_indexes(s.points.size(), CHART_POINTS);
    std::ostringstream& out = chart.body();
    out << "<polyline fill=\"none\" stroke=\"" << s.colour << "\" stroke-width=\"2.2\" stroke-linejoin=\"round\"";
    if (s.dashed) out << " stroke-dasharray=\"6 4\"";
    out << " points=\"";
    // The kept indexes are distinct, so the comparison with the first one is true once and puts a
    // space before the other points. front() is evaluated inside the loop alone, so a series
    // without points writes an empty list and doesn't read from an empty vector.
    for (std::size_t k : kept)
      out << (k == kept.front() ? "" : " ") << fixed(chart.x(s.points[k].x), 1) << ","
          << fixed(chart.y(s.points[k].y), 1);
    out << "\"/>";
    // Dots are left out for a series that asked for none and for one with more than 80 kept
    // points, where they would merge into a thick band. A dot carries a tooltip with its value,
    // and it is also what makes a series of a single point visible, as one point gives the line no
    // segment.
    if (!s.markers || kept.size() > MARKED_POINTS) continue;
    for (std::size_t k : kept)
      out << "<circle cx=\"" << fixed(chart.x(s.points[k].x), 1) << "\" cy=\"" << fixed(chart.y(s.points[k].y), 1)
          << "\" r=\"3.2\" fill=\"" << s.colour << "\"><title>" << html_escape(s.name) << " at "
          << fixed(s.points[k].x, 0) << ": " << fixed(s.points[k].y, std::max(y_axis.decimals, 1))
          << "</title></circle>";
  }
  // Drawn after the series so that the ring lies on top of the curves. The mark takes no part in
  // the ranges computed above, so its point has to be one that a series also holds; fit_errors
  // takes it from the same epoch records.
  if (mark) {
    const double x = chart.x(mark->point.x), y = chart.y(mark->point.y);
    chart.add_legend(mark->name, MARK_COLOUR, true);
    chart.line(x, Chart::TOP, x, Chart::HEIGHT - Chart::BOTTOM, MARK_COLOUR, 1.4, "6 4");
    chart.body() << "<circle class=\"mark\" cx=\"" << fixed(x, 1) << "\" cy=\"" << fixed(y, 1)
                 << "\" r=\"7\" fill=\"none\" stroke=\"" << MARK_COLOUR << "\" stroke-width=\"2.4\"><title>"
                 << html_escape(mark->name) << ": " << fixed(mark->point.x, 0) << "</title></circle>";
  }
  return chart.svg();
}

// ---------------------------------------------------------------------------
// Page pieces

constexpr const char* BLUE = "#2f6fd0";
constexpr const char* ORANGE = "#e07b1f";
constexpr const char* GREY = "#8a93a3";
// The same two colours are written out again in the style sheet for the words "passed" and
// "failed", and FAIL_COLOUR also for flagged figures. A change here needs the same change there,
// or charts and tables will disagree.
constexpr const char* PASS_COLOUR = "#1f8a4c";
constexpr const char* FAIL_COLOUR = "#c8372d";

// The class names below are the contract with the functions that write the page: "moved",
// "flagged", "written", "folded", "passed" and "failed" appear there as plain strings, so renaming
// one on a single side silently loses its look. The sticky table headings stay in sight while a
// long history scrolls inside its "scroll" box.
constexpr const char* STYLE = R"(
:root { color-scheme: light; }
* { box-sizing: border-box; }
body { margin: 0; background: #f3f5f8; color: #1c2433;
  font: 14px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif; }
header { background: #1d2a45; color: #ffffff; padding: 18px 32px 16px; }
header h1 { margin: 0; font-size: 22px; font-weight: 600; }
header .meta { margin: 4px 0 0; color: #c3cbe0; }
header .status { margin: 10px 0 0; display: inline-block; background: #2d3d61; border-radius: 6px;
  padding: 5px 12px; font-weight: 500; }
main { max-width: 1200px; margin: 0 auto; padding: 8px 24px 40px; }
section { background: #ffffff; border: 1px solid #dbe0e8; border-radius: 10px; padding: 16px 22px 20px;
  margin: 18px 0; }
h2 { font-size: 18px; margin: 0 0 4px; }
h3 { font-size: 15px; margin: 14px 0 6px; }
p.note { margin: 0 0 12px; color: #5a6478; }
.cards { display: flex; flex-wrap: wrap; gap: 12px; margin: 18px 0 0; }
.card { background: #ffffff; border: 1px solid #dbe0e8; border-radius: 10px; padding: 10px 16px; min-width: 150px; }
.card .label { color: #5a6478; font-size: 12px; text-transform: uppercase; letter-spacing: 0.04em; }
.card .value { font-size: 19px; font-weight: 600; font-variant-numeric: tabular-nums; }
svg.chart { width: 100%; height: auto; max-width: 960px; display: block; margin: 6px 0 12px; }
svg.chart text { font-family: inherit; fill: #3b4456; }
svg.chart .tick { font-size: 12px; }
svg.chart .axis { font-size: 13px; fill: #5a6478; }
svg.chart .legend { font-size: 13px; }
.scroll { max-height: 440px; overflow: auto; border: 1px solid #e4e8ee; border-radius: 6px; display: inline-block;
  max-width: 100%; }
table.data { border-collapse: collapse; font-variant-numeric: tabular-nums; font-size: 13px; }
table.data th { position: sticky; top: 0; background: #eef1f6; text-align: right; font-weight: 600;
  padding: 5px 12px; border-bottom: 1px solid #d3d9e3; white-space: nowrap; }
table.data td { text-align: right; padding: 3px 12px; border-bottom: 1px solid #edf0f4; white-space: nowrap; }
table.data th.text, table.data td.text { text-align: left; }
table.data tr:nth-child(even) td { background: #fafbfd; }
.passed { color: #1f8a4c; font-weight: 600; }
.failed { color: #c8372d; font-weight: 600; }
.side { display: flex; flex-wrap: wrap; gap: 24px; align-items: flex-start; }
.piece { margin: 0 0 10px; }
.boards { display: flex; flex-wrap: wrap; gap: 14px 22px; }
.phase { display: flex; gap: 10px; padding: 8px 10px; border: 1px solid #e4e8ee; border-radius: 8px; }
figure { margin: 0; }
figcaption { font-size: 12px; color: #3b4456; margin: 0 0 3px; }
table.board { border-collapse: collapse; font-size: 11px; font-variant-numeric: tabular-nums; }
table.board td { width: 30px; height: 25px; text-align: center; padding: 0; border: 1px solid #ffffff; }
table.board td.moved { box-shadow: inset 0 0 0 1px rgba(28, 36, 51, 0.45); font-weight: 700; }
table.board th { font-size: 10px; color: #6b7486; font-weight: 500; padding: 0 3px; }
.scale { display: flex; align-items: center; gap: 6px; font-size: 11px; color: #5a6478; margin: 4px 0 0; }
.bar { width: 120px; height: 10px; border-radius: 3px;
  background: linear-gradient(to right, #2166ac, #92c5de, #f7f7f7, #f4a582, #b2182b); }
footer { color: #6b7486; font-size: 12px; text-align: center; padding: 0 0 24px; }
.folded { color: #5a6478; font-style: italic; margin: 0; }
.phase.folded { align-items: center; padding: 6px 10px; }
p.flagged, .card .value.flagged { color: #c8372d; font-weight: 600; }
table.data tr.flagged td { color: #b3261e; font-weight: 600; }
table.data tr.written td { background: #efe6f8; font-weight: 600; }
)";

// The text goes into the page as markup, without escaping. Callers pass numbers and fixed words
// directly and put names that come from outside through html_escape first.
std::string cell(const std::string& text, const char* css_class = nullptr) {
  if (css_class) return std::string("<td class=\"") + css_class + "\">" + text + "</td>";
  return "<td>" + text + "</td>";
}

// Like cell, this writes its text unescaped. Setting left picks the class that aligns the column
// to the left, which has to match the "text" class of the cells below it.
std::string heading_cell(const std::string& text, bool left = false) {
  return left ? "<th class=\"text\">" + text + "</th>" : "<th>" + text + "</th>";
}

// Unlike cell, a card escapes both its label and its value, so callers pass plain text. Text that
// had been escaped before would show its entities to the reader. The class name is written as it
// is.
std::string card(const std::string& label, const std::string& value, const char* value_class = nullptr) {
  std::string text = "<div class=\"card\"><div class=\"label\">" + html_escape(label) + "</div><div class=\"value";
  if (value_class) text += std::string(" ") + value_class;
  return text + "\">" + html_escape(value) + "</div></div>";
}

// The rows of a history shown in its table, latest first: at most
// TABLE_ROWS of them.
std::vector<std::size_t> table_rows(std::size_t n) {
  // The counter stays one above the index it stands for, because an unsigned index could not count
  // down past 0. Three records give 2, 1, 0; 250 records give 249 down to 50, and left_out_note
  // then reports the other 50.
  std::vector<std::size_t> rows;
  for (std::size_t k = n; k > 0 && rows.size() < TABLE_ROWS; --k) rows.push_back(k - 1);
  return rows;
}

std::string left_out_note(std::size_t n) {
  if (n <= TABLE_ROWS) return "";
  return "<p class=\"note\">The table shows the latest " + std::to_string(TABLE_ROWS) + " rows; the " +
         std::to_string(n - TABLE_ROWS) + " before them are in the chart only.</p>";
}

// ---------------------------------------------------------------------------
// The tournament

// The failed checks in a row up to each check: since the last pass or the
// last return to the champion, the check that made the return counted (it
// is the F-th of its row).
std::vector<std::uint32_t> failed_in_row(const std::vector<CheckRecord>& checks) {
  // One count for each check, at the same index. The reset after a return is put off to the next
  // check, so that the check causing the return keeps its own place in the row: fail, fail, fail
  // with return, fail, pass gives 1, 2, 3, 1, 0.
  std::vector<std::uint32_t> counts;
  std::uint32_t count = 0;
  bool returned = false;
  for (const CheckRecord& check : checks) {
    if (returned) count = 0;
    count = check.passed ? 0 : count + 1;
    returned = check.drift_reset;
    counts.push_back(count);
  }
  return counts;
}

// The count of failed checks in a row after a check, as the page shows it:
// after the failure that sent the engines back, the row that led there.
std::string failed_in_row_text(const CheckRecord& check, std::uint32_t count) {
  if (check.drift_reset) return std::to_string(count) + ", back to the champion";
  return std::to_string(count);
}

// The iteration whose best set is the champion; none while the anchor is.
std::optional<std::uint64_t> champion_iteration(const std::vector<CheckRecord>& checks) {
  // Later passes overwrite earlier ones, so the last passed check names the champion. A return to
  // the champion changes nothing here, since it puts no new set in that place.
  std::optional<std::uint64_t> found;
  for (const CheckRecord& check : checks)
    if (check.passed) found = check.iteration;
  return found;
}

// Elapsed time, the mean time per step and the time left, as cards.
void time_cards(const Report& report, double step_seconds, std::size_t steps, const char* step, std::ostream& out) {
  // step_seconds is the total over all the steps, divided by their number here. With no step
  // finished that card is left out, which also avoids a division by zero, and the time left
  // appears when the report holds an estimate.
  out << card("Elapsed", duration_words(report.elapsed_seconds));
  if (steps > 0)
    out << card(std::string("Time per ") + step, duration_words(step_seconds / static_cast<double>(steps)));
  if (report.seconds_left) out << card("Time left (at the pace so far)", duration_words(*report.seconds_left));
}

void tune_cards(const Report& report, std::ostream& out) {
  const TuneHistory& tune = report.tune;
  out << card("Iterations done", std::to_string(tune.iterations.size()));
  if (!tune.iterations.empty()) {
    const IterationRecord& last = tune.iterations.back();
    // The privileged scores are stored best first (see iteration_record), so the first is the
    // score of the best set. The list can be empty, hence the test.
    if (!last.privileged.empty()) out << card("Best set, last iteration", points(last.privileged[0]) + " points");
    out << card("Initial engine, last iteration", points(last.initial) + " points");
    out << card("All games drawn would give", std::to_string(last.engines) + " points");
  }
  // The check cards belong to a guarded run that has played a check. The second condition also
  // makes both calls of back() below valid, since failed_in_row returns as many counts as there
  // are checks.
  if (tune.guarded && !tune.checks.empty()) {
    const CheckRecord& check = tune.checks.back();
    out << card("Last check (iteration " + std::to_string(check.iteration) + ")",
                estimate_text(check) + ", " + (check.passed ? "passed" : "failed"), check.passed ? "passed" : "failed");
    const std::optional<std::uint64_t> from = champion_iteration(tune.checks);
    out << card("Champion", from ? "best set of iteration " + std::to_string(*from) : "the anchor");
    out << card("Failed checks in a row", failed_in_row_text(check, failed_in_row(tune.checks).back()));
  }
  // The mean is formed from the recorded iteration times, separately from the elapsed time of the
  // report, which is shown as it was given.
  double seconds = 0;
  for (const IterationRecord& record : tune.iterations) seconds += record.seconds;
  time_cards(report, seconds, tune.iterations.size(), "iteration", out);
}

void tune_scores(const TuneHistory& tune, std::ostream& out) {
  out << "<section id=\"scores\"><h2>Tournament scores</h2>";
  out << "<p class=\"note\">Points of every iteration after the ranking: a win 1 point, a draw &#189;, each engine "
         "meeting every other twice and itself once. The initial engine is the unchanged starting set; the dashed "
         "line is what every engine would have if all games were drawn.</p>";
  // The section is already open at this point, so the early return has to close it itself. The
  // other history sections do the same, and a new early exit needs it too.
  if (tune.iterations.empty()) {
    out << "<p class=\"note\">No iteration has finished yet.</p></section>";
    return;
  }
  // The order of the declarations is not the order of painting: the call of line_chart below lists
  // the all-draws line first and the best set last, so the best set lies on top.
  Series best{"best set", BLUE, {}};
  Series initial{"initial engine", ORANGE, {}};
  Series weakest{"weakest engine", GREY, {}};
  Series draws{"all draws", "#b3bac6", {}, true, false};
  for (const IterationRecord& record : tune.iterations) {
    const double x = static_cast<double>(record.iteration);
    if (!record.privileged.empty()) best.points.push_back({x, points_value(record.privileged[0])});
    initial.points.push_back({x, points_value(record.initial)});
    weakest.points.push_back({x, points_value(record.weakest)});
    // The number of engines is already in points and isn't divided by 10 like the scores. With 10
    // engines, 18 drawn games against the others give 9 points and the game against itself 1 more,
    // so 10 in total.
    draws.points.push_back({x, static_cast<double>(record.engines)});
  }
  out << line_chart("Tournament scores by iteration", {draws, weakest, initial, best}, "iteration", "points");

  // The privileged engines' columns: all of them when few, else the best and
  // the last.
  const std::size_t privileged = tune.iterations.back().privileged.size();
  // The columns follow the latest iteration: with 4 privileged engines all four are shown, with 8
  // only engines 1 and 8. An older record with fewer privileged engines leaves its cells empty
  // through the size test in the row loop, so the columns still line up.
  std::vector<std::size_t> shown;
  for (std::size_t k = 0; k < privileged; ++k)
    if (privileged <= 5 || k == 0 || k + 1 == privileged) shown.push_back(k);
  out << "<div class=\"scroll\"><table class=\"data\" id=\"iterations\"><tr>" << heading_cell("iteration");
  for (std::size_t k : shown) out << heading_cell(k == 0 ? "best set (engine 1)" : "engine " + std::to_string(k + 1));
  out << heading_cell("next in the row") << heading_cell("weakest") << heading_cell("initial engine")
      << heading_cell("best - initial") << heading_cell("time") << "</tr>";
  for (std::size_t row : table_rows(tune.iterations.size())) {
    const IterationRecord& record = tune.iterations[row];
    out << "<tr>" << cell(std::to_string(record.iteration));
    for (std::size_t k : shown) out << cell(k < record.privileged.size() ? points(record.privileged[k]) : "");
    out << cell(record.next ? points(*record.next) : "") << cell(points(record.weakest))
        << cell(points(record.initial));
    out << cell(record.privileged.empty() ? "" : points(record.privileged[0] - record.initial))
        << cell(duration_words(record.seconds)) << "</tr>";
  }
  out << "</table></div>" << left_out_note(tune.iterations.size()) << "</section>";
}

std::string check_chart(const std::vector<CheckRecord>& checks) {
  // The y range starts at 0 instead of infinity, so the rule for 0 Elo lies inside the plot even
  // when all the intervals are above or below it. The x range has no such start and needs at least
  // one check, which tune_checks makes sure of before it calls this.
  double x_low = INFINITY, x_high = -INFINITY, y_low = 0, y_high = 0;
  for (const CheckRecord& check : checks) {
    x_low = std::min(x_low, static_cast<double>(check.iteration));
    x_high = std::max(x_high, static_cast<double>(check.iteration));
    y_low = std::min(y_low, check.elo.lower);
    y_high = std::max(y_high, check.elo.upper);
  }
  // A little room at both ends so that the first and last bars stand clear.
  const double x_pad = std::max(0.5, (x_high - x_low) * 0.02);
  // With a single check at iteration 4 the x range is 3.5 .. 4.5, which the whole-number axis
  // widens to 3 .. 5, and the bar stands in the middle. This line gives the intervals their own 5
  // % of room at top and bottom.
  const double y_pad = (y_high - y_low) * 0.05;
  Chart chart("Check matches: Elo of the best set against the champion",
              nice_axis(x_low - x_pad, x_high + x_pad, 10, true), nice_axis(y_low - y_pad, y_high + y_pad, 6, false),
              "iteration", "Elo (interval at the check's level)");
  chart.add_legend("passed", PASS_COLOUR, false);
  chart.add_legend("failed", FAIL_COLOUR, false);
  chart.add_legend("0 Elo: as strong as the champion", "#5a6478", true);
  chart.rule(0, "#5a6478");
  const std::vector<std::size_t> kept = spread_indexes(checks.size(), CHART_POINTS);
  // Half the width of the short strokes that close a bar. Beyond 200 bars the strokes and the dots
  // are made smaller, as neighbouring bars would otherwise run into one another.
  const double cap = kept.size() > 200 ? 1.5 : 5;
  for (std::size_t k : kept) {
    const CheckRecord& check = checks[k];
    const char* colour = check.passed ? PASS_COLOUR : FAIL_COLOUR;
    const double x = chart.x(static_cast<double>(check.iteration));
    // The lower Elo has the larger y coordinate because the drawing counts downwards. The estimate
    // gets its own dot, as it need not lie halfway between the two ends.
    const double low = chart.y(check.elo.lower), high = chart.y(check.elo.upper);
    chart.line(x, low, x, high, colour, 2);
    chart.line(x - cap, low, x + cap, low, colour, 2);
    chart.line(x - cap, high, x + cap, high, colour, 2);
    chart.body() << "<circle cx=\"" << fixed(x, 1) << "\" cy=\"" << fixed(chart.y(check.elo.elo), 1) << "\" r=\""
                 << (kept.size() > 200 ? "2" : "4.5") << "\" fill=\"" << colour << "\"><title>check " << check.iteration
                 << ": " << estimate_text(check) << ", " << (check.passed ? "passed" : "failed") << "</title></circle>";
  }
  return chart.svg();
}

void tune_checks(const TuneHistory& tune, std::ostream& out) {
  out << "<section id=\"checks\"><h2>Check matches</h2>";
  // The level formula gives 1 - 0.1 / 2 = 95 % for the first check, 1 - 0.1 / 6 = 98.3 % for the
  // second and 1 - 0.1 / 12 = 99.17 % for the third. Half of what is left over lies on the side
  // that would pass a set wrongly, 0.05 / (k (k + 1)), and those shares add up to 0.05 over an
  // endless row of checks, because 1 / (k (k + 1)) sums to 1.
  out << "<p class=\"note\">After every iteration its best set plays real games against the champion. The dot is "
         "the Elo difference its score gives, the bar its interval at the check's confidence level; the check passes "
         "when the whole interval lies above 0 Elo, and the best set then becomes the champion. The level rises "
         "from check to check (95 %, 98.3 %, 99.17 %, &#8230; 1 &#8722; 0.1 / (k (k + 1)) for check k), so that "
         "over the whole run the chance of passing any set no stronger than its champion stays below 5 %.</p>";
  if (tune.checks.empty()) {
    out << "<p class=\"note\">No check has been played yet.</p></section>";
    return;
  }
  out << check_chart(tune.checks);
  out << "<p class=\"note\">Elo: the estimate its score gives; interval: the two ends of its interval at the "
         "check's level, as they are (Elo is not linear in the score, so the estimate is not their middle).</p>";
  out << "<div class=\"scroll\"><table class=\"data\" id=\"check-table\"><tr>" << heading_cell("iteration")
      << heading_cell("wins") << heading_cell("draws") << heading_cell("losses") << heading_cell("games")
      << heading_cell("Elo") << heading_cell("interval") << heading_cell("level") << heading_cell("result", true)
      << heading_cell("failed in a row") << heading_cell("afterwards", true) << "</tr>";
  // Counted over the whole history before the table is cut to its latest rows: a count depends on
  // the checks before it, and counting from the first row shown would start in the middle of a row
  // of failures.
  const std::vector<std::uint32_t> failures = failed_in_row(tune.checks);
  for (std::size_t row : table_rows(tune.checks.size())) {
    const CheckRecord& check = tune.checks[row];
    out << "<tr>" << cell(std::to_string(check.iteration)) << cell(std::to_string(check.score.wins))
        << cell(std::to_string(check.score.draws)) << cell(std::to_string(check.score.losses))
        << cell(std::to_string(check.score.games())) << cell(signed_one(check.elo.elo))
        << cell(interval_text(check.elo)) << cell(level_text(check.level));
    // Each of the two strings finishes the class attribute, closes the tag and gives the visible
    // word, so the colour and the word come from one decision.
    out << "<td class=\"text " << (check.passed ? "passed\">passed" : "failed\">failed") << "</td>";
    out << cell(std::to_string(failures[row]));
    out << cell(check.passed        ? "the best set is the champion"
                : check.drift_reset ? "the privileged engines go back to the champion"
                                    : "",
                "text")
        << "</tr>";
  }
  out << "</table></div>" << left_out_note(tune.checks.size()) << "</section>";
}

void tune_champions(const TuneHistory& tune, std::ostream& out) {
  out << "<section id=\"champions\"><h2>Champion history</h2>";
  out << "<p class=\"note\">When a set became the champion, and when a row of failed checks sent the privileged "
         "engines back to it.</p>";
  out << "<table class=\"data\" id=\"champion-table\"><tr>" << heading_cell("iteration")
      << heading_cell("what happened", true) << heading_cell("check", true) << "</tr>";
  out << "<tr>" << cell("start") << cell("the anchor is the champion: " + html_escape(tune.anchor), "text")
      << cell("", "text") << "</tr>";
  // This table runs from the oldest event to the newest, the other way round from the check table,
  // and has no row limit. The counts are indexed by check, so the loop below goes over all the
  // checks and skips those that changed nothing.
  const std::vector<std::uint32_t> failures = failed_in_row(tune.checks);
  for (std::size_t k = 0; k < tune.checks.size(); ++k) {
    const CheckRecord& check = tune.checks[k];
    if (!check.passed && !check.drift_reset) continue;
    out << "<tr>" << cell(std::to_string(check.iteration));
    out << cell(check.passed ? "the best set of this iteration becomes the champion"
                             : std::to_string(failures[k]) +
                                   " failed checks in a row: the privileged engines go back to the champion",
                "text");
    out << cell(html_escape(estimate_text(check)) + ", " + (check.passed ? "passed" : "failed"), "text") << "</tr>";
  }
  out << "</table></section>";
}

// ---------------------------------------------------------------------------
// The fit

// The regularisation as the page writes it: its factor, or none.
std::string regularisation_text(double regularisation) {
  // The negated comparison treats a negative factor and NaN as none, along with zero. The "%g"
  // below keeps small factors readable: 0.00001 is written 1e-05, where a fixed number of decimals
  // could show it as zero.
  if (!(regularisation > 0)) return "none (0)";
  char text[64];
  std::snprintf(text, sizeof text, "%g", regularisation);
  return text;
}

// The record of the epoch whose set is written, when the fit says which.
const EpochRecord* written_epoch(const FitHistory& fit) {
  // The pointer leads into fit.epochs and stays valid as long as that vector is neither changed
  // nor destroyed. It is null when no best epoch is set and also when no record carries its
  // number, so callers test it before use.
  if (!fit.best_epoch) return nullptr;
  for (const EpochRecord& record : fit.epochs)
    if (record.epoch == *fit.best_epoch) return &record;
  return nullptr;
}

void fit_cards(const Report& report, std::ostream& out) {
  const FitHistory& fit = report.fit;
  double seconds = 0;
  std::size_t timed = 0;
  if (!fit.epochs.empty()) {
    const EpochRecord& last = fit.epochs.back();
    out << card("Epoch", std::to_string(last.epoch) + " of " + std::to_string(fit.epochs_asked));
    out << card("Training error", error_text(last.train));
    out << card("Validation error", last.validation ? error_text(*last.validation) : "none");
    // The strict comparison keeps the earliest epoch among equal errors, and epoch 0, the start
    // set, takes part. This is a search of its own: the written set shown below comes from
    // best_epoch and is not derived from this result.
    const EpochRecord* best = nullptr;
    for (const EpochRecord& record : fit.epochs)
      if (record.validation && (!best || *record.validation < *best->validation)) best = &record;
    if (best)
      out << card("Best validation", error_text(*best->validation) + " (epoch " + std::to_string(best->epoch) + ")");
    if (const EpochRecord* written = written_epoch(fit))
      out << card("Written set", "epoch " + std::to_string(written->epoch));
    // Epoch 0 is the reading and the set-up, not an epoch of steps.
    for (const EpochRecord& record : fit.epochs)
      if (record.epoch > 0) seconds += record.seconds, ++timed;
  }
  // These cards stand outside the test for finished epochs, so the page already shows what the fit
  // works on before the first record arrives. The time card then has zero steps and is left out.
  out << card("K", fixed(fit.k, 6));
  out << card("Positions", std::to_string(fit.positions) + " (" + std::to_string(fit.training) + " training, " +
                               std::to_string(fit.held_out) + " held out)");
  out << card("Regularisation", regularisation_text(fit.regularisation));
  time_cards(report, seconds, timed, "epoch", out);
}

void fit_errors(const FitHistory& fit, std::ostream& out) {
  out << "<section id=\"errors\"><h2>Training and validation error</h2>";
  out << "<p class=\"note\">The mean squared difference between the game results and the predicted results, "
         "sigmoid(K &#215; score), over the training positions and over the held-out positions, with the start set "
         "(epoch 0) and after every epoch. K = "
      << fixed(fit.k, 6) << "; " << fit.positions << " positions, " << fit.training << " for training, " << fit.held_out
      << " held out. A result counts 1 for a win, &#189; for a draw and 0 for a loss, so the error is in squared "
         "results: 0.25 would be a prediction of &#189; for every decisive game.";
  // The regularisation is mentioned when it is in force, because the steps then lower a sum that
  // the table doesn't show; an error that rises slightly from one epoch to the next can still
  // belong to a falling sum.
  if (fit.regularisation > 0)
    out << " The errors are the data's alone; the regularisation " << regularisation_text(fit.regularisation)
        << " (times the squared distances of the values from the start set, in pawns) adds to what the steps "
           "lower.";
  out << "</p>";
  if (fit.epochs.empty()) {
    out << "<p class=\"note\">No epoch has finished yet.</p></section>";
    return;
  }
  Series train{"training", BLUE, {}};
  Series validation{"validation", ORANGE, {}};
  for (const EpochRecord& record : fit.epochs) {
    train.points.push_back({static_cast<double>(record.epoch), record.train});
    if (record.validation) validation.points.push_back({static_cast<double>(record.epoch), *record.validation});
  }
  // The training line is painted first and the validation line over it. A run with nothing held
  // out passes one series, which keeps an empty entry out of the legend.
  std::vector<Series> series{train};
  if (!validation.points.empty()) series.push_back(validation);
  const EpochRecord* written = written_epoch(fit);
  std::optional<Mark> mark;
  // The mark sits on the validation curve when the written epoch has such an error and on the
  // training curve otherwise, so it coincides with a point of the chart in both cases.
  if (written)
    mark =
        Mark{"written set (epoch " + std::to_string(written->epoch) + ")",
             Point{static_cast<double>(written->epoch), written->validation ? *written->validation : written->train}};
  out << line_chart("Errors by epoch", series, "epoch", "mean squared error (results 1, 1/2, 0)", 3, mark);
  if (validation.points.empty())
    out << "<p class=\"note\">Nothing is held out (validation 0 %): there is no validation error.</p>";
  if (written)
    out << "<p class=\"note\">The set written is that of epoch " << written->epoch
        << " (marked), the best validation error so far.</p>";
  out << "<div class=\"scroll\"><table class=\"data\" id=\"epochs\"><tr>" << heading_cell("epoch")
      << heading_cell("training error") << heading_cell("validation error") << heading_cell("time")
      << heading_cell("", true) << "</tr>";
  for (std::size_t row : table_rows(fit.epochs.size())) {
    const EpochRecord& record = fit.epochs[row];
    // Compared by address: both refer to elements of fit.epochs, so exactly the record found by
    // written_epoch matches, and a null pointer matches none. Copying the record in this loop
    // would break the comparison.
    const bool is_written = &record == written;
    out << (is_written ? "<tr class=\"written\">" : "<tr>") << cell(std::to_string(record.epoch))
        << cell(error_text(record.train)) << cell(record.validation ? error_text(*record.validation) : "none")
        << cell(duration_words(record.seconds)) << cell(is_written ? "written set" : "", "text") << "</tr>";
  }
  out << "</table></div>" << left_out_note(fit.epochs.size()) << "</section>";
}

// ---------------------------------------------------------------------------
// The parameter sets

// A diverging colour for t in [-1, 1]: blue below zero, near white at zero,
// red above, through lighter middle tones.
struct Rgb {
  // Channel values from 0 to 255, held as doubles so that the mixing of two colours is rounded
  // once, at the end.
  double r, g, b;
};
std::string colour_of(double t, bool& dark) {
  constexpr Rgb NEGATIVE[] = {{247, 247, 247}, {146, 197, 222}, {33, 102, 172}};
  constexpr Rgb POSITIVE[] = {{247, 247, 247}, {244, 165, 130}, {178, 24, 43}};
  const Rgb* stops = t < 0 ? NEGATIVE : POSITIVE;
  // The size of t is stretched to 0 .. 2, where k picks the first or second pair of stops and f
  // the place between them. For t = -0.75, a is 1.5, k 1 and f 0.5, halfway from (146, 197, 222)
  // to (33, 102, 172), which rounds to #5a96c5. At full colour k stays 1 and f becomes 1, so k + 1
  // does not go past the third stop.
  const double a = std::min(1.0, std::fabs(t)) * 2;
  const int k = a >= 1 ? 1 : 0;
  const double f = a - k;
  const Rgb mixed{stops[k].r + (stops[k + 1].r - stops[k].r) * f, stops[k].g + (stops[k + 1].g - stops[k].g) * f,
                  stops[k].b + (stops[k + 1].b - stops[k].b) * f};
  // Tells the caller that the background is strong enough to need white text. It is set on every
  // call, whatever value the variable held before.
  dark = std::fabs(t) > 0.62;
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(std::lround(mixed.r)),
                static_cast<int>(std::lround(mixed.g)), static_cast<int>(std::lround(mixed.b)));
  return text;
}

// The square name of the file's row r and column c: the parameter file and
// the default tables are written as White sees the board, row 0 the 8th
// rank and column 0 the a-file. The tables themselves are indexed by
// square, rank * 8 + file with file 0 the h-file (h1 = 0, a8 = 63), so
// that cell is entry 63 - 8 r - c.
std::string square_name(int row, int column) {
  // Row 0, column 0 gives "a8" and row 7, column 7 gives "h1". Both arguments must lie in 0 .. 7,
  // as they are added to characters without a test.
  return std::string(1, static_cast<char>('a' + column)) + static_cast<char>('8' - row);
}
// Row 0, column 0 (a8) is entry 63 and row 7, column 7 (h1) entry 0. For e2, row 6 and column 4
// give 63 - 48 - 4 = 11, which is rank 1 times 8 plus file 3 counted from the h-file. Reading a
// table by row * 8 + column would turn the board round.
int table_entry(int row, int column) { return 63 - 8 * row - column; }

// One 8 x 8 table as a heat map, files a-h along the bottom and ranks 8-1
// down the side; `scale` is the value drawn at full colour. Cells that differ
// from `other` (when given) are marked.
std::string board(const ParamTable& table, const ParamTable* other, double scale) {
  // scale must be above zero because each value is divided by it; piece_square_tables passes at
  // least 1. A null `other`, as for the board of defaults, marks no cell.
  std::ostringstream out;
  out << "<table class=\"board\">";
  for (int row = 0; row < 8; ++row) {
    out << "<tr><th>" << 8 - row << "</th>";
    for (int column = 0; column < 8; ++column) {
      const int entry = table_entry(row, column);
      const std::int32_t value = table[entry];
      bool dark = false;
      const std::string background = colour_of(static_cast<double>(value) / scale, dark);
      const bool moved = other && (*other)[entry] != value;
      out << "<td" << (moved ? " class=\"moved\"" : "") << " title=\"" << square_name(row, column)
          << "\" style=\"background:" << background << ";color:" << (dark ? "#ffffff" : "#1c2433") << "\">" << value
          << "</td>";
    }
    out << "</tr>";
  }
  out << "<tr><th></th>";
  for (int column = 0; column < 8; ++column) out << "<th>" << static_cast<char>('a' + column) << "</th>";
  out << "</tr></table>";
  return out.str();
}

// One tunable value of a set as the parameter file names it.
struct NamedValue {
  // The name is unique text for the reader, the index is what reads the value: it goes straight
  // into EvalParams::at, with the turn of the tables already worked in, so users of this list need
  // not know how a table is stored.
  std::string name;
  std::string square;  // for a table entry
  int index;           // flat EvalParams index
  bool material;
  bool table;
};

const std::vector<NamedValue>& named_values() {
  // Built once, on the first call, and kept for the rest of the program. Moved holds pointers to
  // its elements, so the list has to stay constant after this.
  static const std::vector<NamedValue> values = [] {
    std::vector<NamedValue> all;
    const int material_first = EVAL_PARAM_INDEX(material_value);
    for (const ParamEntry& entry : PARAM_ENTRIES) {
      // Material is recognised by position: its values start at material_first and end before the
      // first scalar. This relies on the scalar block following the material in the flat order; a
      // field placed between the two would be judged by the material bound.
      const bool material = entry.index >= material_first && entry.index < FIRST_SCALAR_INDEX;
      switch (entry.kind) {
        case ParamKind::Scalar: all.push_back({entry.key, "", entry.index, material, false}); break;
        case ParamKind::Array:
          for (int i = 0; i < entry.count; ++i)
            all.push_back(
                {std::string(entry.key) + "[" + std::to_string(i) + "]", "", entry.index + i, material, false});
          break;
        case ParamKind::Table:
          // The entries are listed in the order of the parameter file, row by row from the 8th
          // rank, while the index runs backwards through the table: [0][0] is square a8 and reads
          // entry.index + 63.
          for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
              all.push_back({std::string(entry.key) + "[" + std::to_string(row) + "][" + std::to_string(column) + "]",
                             square_name(row, column), entry.index + table_entry(row, column), false, true});
          break;
      }
    }
    return all;
  }();
  return values;
}

std::string change_text(std::int64_t change) {
  if (change == 0) return "0";
  if (change <= 0) return std::to_string(change);
  return std::string("+") += std::to_string(change);
}

// The set the page shows against the defaults, what it is, and the prefix
// of its elements' ids: "" for the page's main set (the champion, the best
// set, the fitted set), "found-" for the set the tournament found beside
// the champion.
struct ShownSet {
  // A reference, not a copy, so the set must outlive this object; report_html builds it from sets
  // inside the report for the length of one call. Of the strings, name is plain text and is
  // escaped where it is written, while id, column and of go into the page as they are.
  const EvalParams& set;
  std::string name;
  std::string id;
  std::string column;  // its column in the tables: "current", "found"
  std::string of;      // added to its sections' headings
};

bool same_table(const ParamTable& a, const ParamTable& b) {
  for (int s = 0; s < BOARD_SQUARES; ++s)
    if (a[s] != b[s]) return false;
  return true;
}

bool same_values(const EvalParams& a, const EvalParams& b) {
  // Goes by tunable_index, so fields outside the tunable values don't count: two sets that differ
  // in nothing but those are the same for the page.
  for (int k = 0; k < TUNABLE_VALUE_COUNT; ++k)
    if (a.at(tunable_index(k)) != b.at(tunable_index(k))) return false;
  return true;
}

void piece_square_tables(const ShownSet& shown, const EvalParams& defaults, std::ostream& out) {
  // The empty first name lets a piece type serve as the index directly, so PAWN to KING have to
  // run from 1 to 6 in this order. The names also become part of the element ids.
  static constexpr const char* PIECES[] = {"", "Pawn", "Knight", "Bishop", "Rook", "Queen", "King"};
  const EvalParams& set = shown.set;
  out << "<section id=\"" << shown.id << "tables\"><h2>Piece-square tables" << shown.of << "</h2>";
  out << "<p class=\"note\"><b>" << (shown.id.empty() ? "Current" : "Found") << "</b>: " << html_escape(shown.name)
      << ". Beside it the engine's defaults. The boards are drawn as White sees them (a black piece reads the "
         "square mirrored); the values are centipawns. Red is a "
         "bonus, blue a penalty; the set and the defaults of one piece and phase share one colour scale, and the "
         "values where the set differs from the defaults are in bold, their cells framed. A table identical to the "
         "defaults is folded into one line.</p>";
  // Counts equal tables by adding up the true results, two for each piece type. If it reaches 2 *
  // 6 = 12, one sentence replaces the whole section, and the id of that sentence tells this case
  // apart.
  int identical = 0;
  for (int type = PAWN; type <= KING; ++type)
    identical += same_table(set.middle_game[type], defaults.middle_game[type]) +
                 same_table(set.end_game[type], defaults.end_game[type]);
  if (identical == 2 * (KING - PAWN + 1)) {
    out << "<p class=\"folded\" id=\"" << shown.id << "tables-folded\">All twelve tables of " << html_escape(shown.name)
        << " are identical to the defaults.</p></section>";
    return;
  }
  for (int type = PAWN; type <= KING; ++type) {
    out << "<div class=\"piece\"><h3>" << PIECES[type] << "</h3><div class=\"boards\">";
    for (int phase = 0; phase < 2; ++phase) {
      const ParamTable& current = phase == 0 ? set.middle_game[type] : set.end_game[type];
      const ParamTable& base = phase == 0 ? defaults.middle_game[type] : defaults.end_game[type];
      const char* phase_name = phase == 0 ? "middle game" : "end game";
      // Gives ids such as "Pawn-mg" for the main set and "found-Pawn-mg" for the found one.
      // Without the prefix a page that shows both sets would hold the same id twice.
      const std::string id = shown.id + PIECES[type] + (phase == 0 ? "-mg" : "-eg");
      if (same_table(current, base)) {
        out << "<div class=\"phase folded\" id=\"" << id << "\">" << phase_name << ": identical to the defaults</div>";
        continue;
      }
      // Starts at 1 so that two tables of zeros don't lead to a division by zero. The largest
      // magnitude of both tables is then used for both boards, so a colour stands for the same
      // value on the left and on the right, and no cell goes beyond full colour.
      double scale = 1;
      for (int s = 0; s < BOARD_SQUARES; ++s)
        scale = std::max({scale, std::fabs(static_cast<double>(current[s])), std::fabs(static_cast<double>(base[s]))});
      out << "<div class=\"phase\" id=\"" << id << "\">";
      out << "<figure class=\"current\"><figcaption>" << phase_name << ": <b>" << shown.column << "</b></figcaption>"
          << board(current, &base, scale) << "</figure>";
      out << "<figure class=\"default\"><figcaption>" << phase_name << ": default</figcaption>"
          << board(base, nullptr, scale) << "<div class=\"scale\">" << fixed(-scale, 0)
          << " <div class=\"bar\"></div> +" << fixed(scale, 0) << "</div></figure>";
      out << "</div>";
    }
    out << "</div></div>";
  }
  out << "</section>";
}

// These two limits shorten the tables alone. The counts in the sentences above the tables still
// cover all the values, and because the changes are sorted, the rows dropped are the smallest
// ones.
constexpr std::size_t MOVED_SHOWN = 20;
constexpr std::size_t FLAGGED_SHOWN = 50;

// The bound beyond which a value is flagged: a material value that moved
// more than a quarter of its default (pawn 100 -> 27), any other value that
// moved more than a pawn (a king table entry -30 -> -498). Such values are
// more likely the noise of a few positions, or a drift of one term against
// another, than something learnt.
constexpr double MATERIAL_FLAG_SHARE = 0.25;
constexpr std::int64_t VALUE_FLAG_CENTIPAWNS = 100;
// The two bounds appear here a second time, in words. They are not taken from the constants above,
// so a change there has to be repeated in this text.
constexpr const char* FLAG_RULE =
    "flagged: moved more than 25 % from its default (a material value) or more than 100 centipawns from its "
    "default (a table entry or a scalar term)";

bool beyond_bound(const NamedValue& value, std::int64_t base, std::int64_t change) {
  // Both comparisons are strict. A material value of 100 that falls to 75 moved by exactly a
  // quarter and isn't flagged, at 74 it is; a table entry has to move by 101. With a material
  // default of 0 the bound is 0 and the smallest change is flagged.
  const std::int64_t size = change < 0 ? -change : change;
  if (value.material) return static_cast<double>(size) > MATERIAL_FLAG_SHARE * std::fabs(static_cast<double>(base));
  return size > VALUE_FLAG_CENTIPAWNS;
}

// A value of a set that differs from its default.
struct Moved {
  // Points into the list kept by named_values, which lives as long as the program, so copies of
  // this record stay valid.
  const NamedValue* value;
  std::int64_t base;
  std::int64_t change;
  bool flagged;
};

// Every value of `set` that differs from the defaults, the largest change
// first (equal changes in file order).
std::vector<Moved> moved_from_defaults(const EvalParams& set, const EvalParams& defaults) {
  std::vector<Moved> moved;
  for (const NamedValue& value : named_values()) {
    const std::int64_t base = defaults.at(value.index);
    // Widened to 64 bits before the subtraction: two 32-bit values can lie further apart than 32
    // bits can hold, and a signed overflow would be undefined.
    const std::int64_t change = std::int64_t{set.at(value.index)} - base;
    if (change != 0) moved.push_back({&value, base, change, beyond_bound(value, base, change)});
  }
  std::stable_sort(moved.begin(), moved.end(), [](const Moved& a, const Moved& b) {
    // Magnitudes are compared, so a change of -468 comes before one of +300. The sort is stable
    // and the list was filled in file order, so ties keep that order from one page to the next.
    return (a.change < 0 ? -a.change : a.change) > (b.change < 0 ? -b.change : b.change);
  });
  return moved;
}

std::size_t flagged_count(const EvalParams& set, const EvalParams& defaults) {
  std::size_t count = 0;
  for (const Moved& moved : moved_from_defaults(set, defaults)) count += moved.flagged;
  return count;
}

// A change as a share of its default: "-73 %".
std::string share_text(std::int64_t base, std::int64_t change) {
  // A share of a default of 0 has no meaning, so the cell stays empty and no division by zero
  // takes place.
  if (base == 0) return "";
  // Dividing by the magnitude keeps the sign of the change: 100 to 27 gives -73 %, and -30 to -498
  // gives -1560 %, where dividing by -30 itself would show a fall as a rise.
  const double percent = 100.0 * static_cast<double>(change) / std::fabs(static_cast<double>(base));
  char text[64];
  std::snprintf(text, sizeof text, "%+.0f %%", percent);
  return text;
}

void moved_values(const ShownSet& shown, const EvalParams& defaults, std::ostream& out) {
  const std::vector<Moved> moved = moved_from_defaults(shown.set, defaults);
  out << "<section id=\"" << shown.id << "moved\"><h2>The parameters that moved most" << shown.of << "</h2>";
  out << "<p class=\"note\">" << moved.size() << " of " << named_values().size() << " values of "
      << html_escape(shown.name) << " differ from the defaults";
  if (moved.size() > MOVED_SHOWN) out << "; the " << MOVED_SHOWN << " largest changes";
  out << ". A table entry is named as in the parameter file: row 0 is the 8th rank, column 0 the a-file. Values in "
         "centipawns; a value beyond the bound is in red ("
      << FLAG_RULE << ").</p>";
  // The first sentence, with its count of 0, is already written, so the section ends without an
  // empty table.
  if (moved.empty()) {
    out << "</section>";
    return;
  }
  out << "<table class=\"data\" id=\"" << shown.id << "moved-table\"><tr>" << heading_cell("parameter", true)
      << heading_cell("square", true) << heading_cell("default") << heading_cell(shown.column) << heading_cell("change")
      << "</tr>";
  for (std::size_t k = 0; k < moved.size() && k < MOVED_SHOWN; ++k) {
    const NamedValue& value = *moved[k].value;
    out << (moved[k].flagged ? "<tr class=\"flagged\">" : "<tr>") << cell(html_escape(value.name), "text")
        << cell(value.square, "text") << cell(std::to_string(moved[k].base))
        << cell(std::to_string(shown.set.at(value.index))) << cell(change_text(moved[k].change)) << "</tr>";
  }
  out << "</table></section>";
}

void flagged_values(const ShownSet& shown, const EvalParams& defaults, std::ostream& out) {
  // Filtering keeps the order of the list it reads, so the largest changes come first here too,
  // and a cut at FLAGGED_SHOWN keeps the most striking ones.
  std::vector<Moved> flagged;
  for (const Moved& moved : moved_from_defaults(shown.set, defaults))
    if (moved.flagged) flagged.push_back(moved);
  out << "<section id=\"" << shown.id << "flags\"><h2>Values beyond the bound" << shown.of << "</h2>";
  out << "<p class=\"note\">" << html_escape(std::string(FLAG_RULE)) << ". Values in centipawns.</p>";
  if (flagged.empty()) {
    out << "<p class=\"note\" id=\"" << shown.id << "flag-count\">No value of " << html_escape(shown.name)
        << " is flagged.</p></section>";
    return;
  }
  out << "<p class=\"note flagged\" id=\"" << shown.id << "flag-count\">" << flagged.size()
      << (flagged.size() == 1 ? " value" : " values") << " of " << html_escape(shown.name) << " flagged";
  if (flagged.size() > FLAGGED_SHOWN) out << "; the " << FLAGGED_SHOWN << " largest changes";
  out << ".</p>";
  out << "<table class=\"data\" id=\"" << shown.id << "flag-table\"><tr>" << heading_cell("parameter", true)
      << heading_cell("square", true) << heading_cell("default") << heading_cell(shown.column) << heading_cell("change")
      << heading_cell("of the default") << "</tr>";
  for (std::size_t k = 0; k < flagged.size() && k < FLAGGED_SHOWN; ++k) {
    const Moved& moved = flagged[k];
    out << "<tr class=\"flagged\">" << cell(html_escape(moved.value->name), "text") << cell(moved.value->square, "text")
        << cell(std::to_string(moved.base)) << cell(std::to_string(shown.set.at(moved.value->index)))
        << cell(change_text(moved.change)) << cell(share_text(moved.base, moved.change)) << "</tr>";
  }
  out << "</table></section>";
}

void scalar_table(const Report& report, const EvalParams& defaults, bool material, const char* id, std::ostream& out) {
  // Null when the run has no separate found set; the two extra columns are written in the heading
  // and in the rows under this same condition, so they stay in step.
  const EvalParams* found = report.found ? &*report.found : nullptr;
  out << "<table class=\"data\" id=\"" << id << "\"><tr>" << heading_cell("parameter", true) << heading_cell("default")
      << heading_cell("current") << heading_cell("change");
  if (found) out << heading_cell("found") << heading_cell("change");
  out << "</tr>";
  for (const NamedValue& value : named_values()) {
    // One function serves both tables: entries of the piece-square tables are passed over, and
    // material picks which of the other two groups is listed. Unlike the list of moved values,
    // unchanged ones are shown as well.
    if (value.table || value.material != material) continue;
    const std::int64_t base = defaults.at(value.index);
    const std::int64_t change = std::int64_t{report.current.at(value.index)} - base;
    // A row is red when either set goes beyond the bound, so a red row can hold a current value
    // that didn't move at all. The change columns tell which of the two it was.
    const bool flagged = beyond_bound(value, base, change) ||
                         (found && beyond_bound(value, base, std::int64_t{found->at(value.index)} - base));
    out << (flagged ? "<tr class=\"flagged\">" : "<tr>") << cell(html_escape(value.name), "text")
        << cell(std::to_string(base)) << cell(std::to_string(report.current.at(value.index)))
        << cell(change_text(change));
    if (found)
      out << cell(std::to_string(found->at(value.index)))
          << cell(change_text(std::int64_t{found->at(value.index)} - base));
    out << "</tr>";
  }
  out << "</table>";
}

void scalars(const Report& report, const EvalParams& defaults, std::ostream& out) {
  out << "<section id=\"scalars\"><h2>Material values and scalar terms</h2>";
  out << "<p class=\"note\">Every one of them, in parameter-file order, with its default, in centipawns: current is "
      << html_escape(report.current_name);
  if (report.found) out << ", found " << html_escape(report.found_name);
  out << ". A row in red holds a value beyond the bound (" << FLAG_RULE << ").</p><div class=\"side\">";
  out << "<div><h3>Material values</h3>";
  scalar_table(report, defaults, true, "material-table", out);
  out << "</div><div><h3>Scalar terms</h3>";
  scalar_table(report, defaults, false, "scalar-table", out);
  out << "</div></div></section>";
}

// Everything of one set against the defaults: its tables, the values that
// moved most, and those beyond the bound.
void set_sections(const ShownSet& shown, const EvalParams& defaults, std::ostream& out) {
  piece_square_tables(shown, defaults, out);
  out << "\n";
  moved_values(shown, defaults, out);
  flagged_values(shown, defaults, out);
}

void settings(const Report& report, std::ostream& out) {
  out << "<section id=\"settings\"><h2>Settings</h2><table class=\"data\"><tr>" << heading_cell("setting", true)
      << heading_cell("value", true) << "</tr>";
  for (const ReportSetting& setting : report.settings)
    out << "<tr>" << cell(html_escape(setting.name), "text") << cell(html_escape(setting.value), "text") << "</tr>";
  out << "</table></section>";
}

}  // namespace

IterationRecord iteration_record(const Tournament& tournament) {
  IterationRecord record;
  record.iteration = tournament.iteration;
  // The participants must already be ranked, best first: the front is read as the best set and the
  // back as the weakest. Taken before the ranking, the record would hold the scores of arbitrary
  // engines.
  const std::vector<TuningEngine>& participants = tournament.participants;
  // The plan may ask for more privileged engines than took part, so the number is limited to those
  // present. With 3 privileged of 10, scores 0 to 2 are recorded, score 3 is the next in the row
  // and score 9 the weakest; with no participant beyond the privileged ones, next stays unset.
  const std::size_t privileged = std::min<std::size_t>(tournament.plan.privileged, participants.size());
  for (std::size_t k = 0; k < privileged; ++k) record.privileged.push_back(participants[k].score);
  if (privileged < participants.size()) record.next = participants[privileged].score;
  if (!participants.empty()) record.weakest = participants.back().score;
  record.initial = tournament.initial_score;
  record.engines = tournament.engines;
  record.seconds = tournament.iteration_seconds;
  return record;
}

std::string html_escape(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    // Each character is looked at once, so the ampersand of an entity just written isn't escaped
    // again. Both kinds of quotes are replaced because the result is also used inside attributes,
    // such as the label of a chart. Other bytes pass unchanged, which keeps UTF-8 text whole.
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string local_time_text() {
  const std::time_t now = std::time(nullptr);
  // localtime hands back storage that it shares between calls, so the time is formatted at once
  // and the pointer isn't kept. If the conversion fails, the buffer still holds the empty text it
  // started with.
  const std::tm* local = std::localtime(&now);
  char text[64] = "";
  if (local) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  return text;
}

const char* report_tool_name(ReportTool tool) { return tool == ReportTool::tune ? "halvore-tune" : "halvore-fit"; }

std::string report_html(const Report& report) {
  const bool tune = report.tool == ReportTool::tune;
  const char* tool = report_tool_name(report.tool);
  const auto defaults = std::make_unique<EvalParams>();  // 20 KB: not on the stack
  std::ostringstream out;
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // Leaving this tag out is what stops the reloading: RunReport::publish sets the interval to 0
  // for a finished run, and the sentence in the page header follows the same value.
  if (report.refresh_seconds > 0) out << "<meta http-equiv=\"refresh\" content=\"" << report.refresh_seconds << "\">\n";
  out << "<title>" << tool << " report: " << html_escape(report.status) << "</title>\n<style>" << STYLE
      << "</style>\n</head>\n<body>\n";
  out << "<header><h1>Halvore " << (tune ? "tuning" : "fitting") << " report: " << tool << "</h1>";
  out << "<p class=\"meta\">"
      << (tune ? "The evolutionary tournament of parameter sets" : "The evaluation fitted to game results")
      << ". Written " << html_escape(report.written_at) << " (local time)";
  if (report.refresh_seconds > 0) out << "; the page reloads itself every " << report.refresh_seconds << " s";
  out << ".</p><p class=\"status\" id=\"status\">" << html_escape(report.status) << "</p></header>\n<main>\n";
  out << "<div class=\"cards\">";
  if (tune)
    tune_cards(report, out);
  else
    fit_cards(report, out);
  // Counts the current set alone. Flags of a found set appear in its own section further down and
  // don't add to this card.
  const std::size_t flagged = flagged_count(report.current, *defaults);
  out << card("Flagged values", std::to_string(flagged), flagged > 0 ? "flagged" : nullptr);
  out << "</div>";
  if (tune) {
    tune_scores(report.tune, out);
    if (report.tune.guarded) {
      tune_checks(report.tune, out);
      tune_champions(report.tune, out);
    }
  } else {
    fit_errors(report.fit, out);
  }
  out << "\n";
  // The main set takes the empty id prefix. The dereferenced defaults and the set inside the
  // report both live until the page is finished, as ShownSet keeps a reference.
  set_sections(ShownSet{report.current, report.current_name, "", "current", ""}, *defaults, out);
  if (report.found) {
    // What the tournament found, whether or not it passed its check.
    out << "\n<section id=\"found\"><h2>What the run found</h2><p class=\"note\">" << html_escape(report.found_name)
        << ": the set the tournament ranked first in its last iteration, whether or not it passed its check";
    // A found set with the same tunable values as the current one gets this sentence and no boards
    // of its own. The same comparison below decides whether the full sections follow, so text and
    // content agree.
    if (same_values(*report.found, report.current))
      out << ". It is the same set as " << html_escape(report.current_name) << ".</p></section>";
    else
      out << ", against the defaults below.</p></section>\n";
    if (!same_values(*report.found, report.current))
      set_sections(ShownSet{*report.found, report.found_name, "found-", "found", ": what the run found"}, *defaults,
                   out);
  }
  scalars(report, *defaults, out);
  settings(report, out);
  out << "\n</main>\n<footer>Written by " << tool << " with --report; rewritten whole after every "
      << (tune ? "iteration" : "epoch") << ".</footer>\n</body>\n</html>\n";
  return out.str();
}

bool replace_file_text(const std::string& file_name, const std::string& text) {
  // The name is the user's, used as given (native_path is for the names the
  // engine composes).
  const std::string& path = file_name;
  // The new page is written beside the old one, and the old one is not touched until the text is
  // complete. A full disk or a stopped run in the middle of writing therefore leaves the previous
  // page readable.
  const std::string temporary = path + ".tmp";
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
    if (out.is_open()) {
      out << text;
      // Closed by hand before the test, because the last buffered bytes are written out here and a
      // failure at this point still has to count. The block around the stream makes sure that the
      // file is closed before it is moved, which some systems require.
      out.close();
      written = !out.fail();
    }
  }
  if (written && replace_file(temporary, path)) return true;
  // Reached when the writing or the replacing failed, so that no half-written copy stays behind.
  // If the temporary file was not created, the removal fails without consequence.
  std::remove(temporary.c_str());
  return false;
}

bool ReportFile::write(const Report& report, std::ostream& warnings) {
  if (replace_file_text(file_name_, report_html(report))) {
    // A success ends the row of failures, so a later failure is reported again. Within a row only
    // the first one writes a warning, which keeps a long run from repeating it after every step.
    failing_ = false;
    return true;
  }
  if (!failing_) warnings << tool_ << ": can't write the report " << file_name_ << "; the run goes on" << std::endl;
  failing_ = true;
  return false;
}

RunReport::RunReport(ReportTool tool, std::string file_name)
    : page_(std::make_unique<Report>()), file_(report_tool_name(tool), std::move(file_name)) {
  // The page lives on the heap because it holds whole parameter sets. The tool is fixed here for
  // both the page and the file's warnings, so the two carry the same name.
  page_->tool = tool;
}

bool RunReport::publish(std::string status, bool finished, std::ostream& warnings) {
  // Completes the page just before it is written: status, reload interval and time are set here,
  // while the histories and the sets have to be in the page already. A failed write comes back as
  // false and throws away nothing, so the next call writes the page again in full.
  page_->status = std::move(status);
  page_->refresh_seconds = finished ? 0 : REPORT_REFRESH_SECONDS;
  page_->written_at = local_time_text();
  return file_.write(*page_, warnings);
}

// From here on, thin wrappers give other pages the same look and number format as this one. The
// pointer leads to a string literal and stays valid for the whole program.
const char* report_style() { return STYLE; }

std::string report_card(const std::string& label, const std::string& value, const char* value_class) {
  // The rule of card holds for callers outside too: label and value are plain text and are escaped
  // inside, the class name is not.
  return card(label, value, value_class);
}

std::string report_fixed(double value, int decimals) { return fixed(value, decimals); }

std::string report_duration(double seconds) { return duration_words(seconds); }

ReportAxis report_axis(double low, double high, int wanted, bool whole) { return nice_axis(low, high, wanted, whole); }

// A caller that may have more than limit items has to pass a limit of at least 2, because the
// spacing divides by limit - 1.
std::vector<std::size_t> report_spread(std::size_t n, std::size_t limit) { return spread_indexes(n, limit); }
