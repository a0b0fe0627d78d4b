// spsa.cpp: the entries file, the schedule, the draws and the update of
// halvore-spsa.
#include "tuning/spsa.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <system_error>

#include "common/number_words.h"
#include "params/param_file.h"

namespace {

// Text of nothing but white space gives an empty string. The "\r" is stripped as well, so a line
// from a CRLF file, which std::getline cuts only at "\n", parses like any other.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The subscripts after a key: "[2]" or "[0][7]" as numbers; none when the
// text is not a row of "[digits]".
std::optional<std::vector<int>> subscripts(const std::string& text) {
  // Empty text gives an empty list and not nullopt. The lower bound of 0 below refuses negative
  // subscripts, so param_value_index need only check the upper end.
  std::vector<int> found;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t close = text.find(']', at);
    // Anything between or after the brackets ends up here: for "[2]x" the scan goes on at "x",
    // which is no "[", and the whole text is refused.
    if (text[at] != '[' || close == std::string::npos) return std::nullopt;
    int value = 0;
    if (!parse_number<int>(text.substr(at + 1, close - at - 1), 0, 1 << 20, value)) return std::nullopt;
    found.push_back(value);
    at = close + 1;
  }
  return found;
}

// A positive, finite decimal number.
bool parse_positive(const std::string& text, double& value) {
  double parsed = 0;
  const char* end = text.data() + text.size();
  // from_chars ignores the locale, skips no leading blanks and also reads "inf" and "nan", hence
  // the isfinite test. Comparing stop with end refuses a number with text behind it, such as
  // "1.5x". `value` is written only on success.
  const auto [stop, error] = std::from_chars(text.data(), end, parsed);
  if (text.empty() || error != std::errc{} || stop != end || !std::isfinite(parsed) || !(parsed > 0)) return false;
  value = parsed;
  return true;
}

const char* const FIELDS = "NAME, int, START, MIN, MAX, C_END, R_END";

}  // namespace

// Turns a name such as KEY, KEY[2] or KEY[0][7] into the flat index that EvalParams::at takes. On
// failure `problem` holds the message for the user; on success it is left as it was.
std::optional<int> param_value_index(const std::string& name, std::string& problem) {
  const std::size_t bracket = name.find('[');
  const std::string key = name.substr(0, bracket);
  const ParamEntry* found = nullptr;
  for (const ParamEntry& entry : PARAM_ENTRIES)
    if (key == entry.key) found = &entry;
  if (!found) {
    problem = "'" + key + "' is no key of a parameter file";
    return std::nullopt;
  }
  // Three cases are kept apart: an empty list means the name had no brackets, a filled list holds
  // its subscripts, and nullopt means the brackets were malformed. Malformed ones fall through to
  // the message of the entry's kind.
  const std::optional<std::vector<int>> at =
      bracket == std::string::npos ? std::vector<int>{} : subscripts(name.substr(bracket));
  switch (found->kind) {
    case ParamKind::Scalar:
      if (at && at->empty()) return found->index;
      problem = "'" + key + "' is a single value: name it without [ ]";
      return std::nullopt;
    case ParamKind::Array:
      if (at && at->size() == 1 && (*at)[0] < found->count) return found->index + (*at)[0];
      problem = "'" + key + "' holds " + std::to_string(found->count) + " values: name one as " + key + "[0] to " +
                key + "[" + std::to_string(found->count - 1) + "]";
      return std::nullopt;
    case ParamKind::Table:
      // The file writes a table from the 8th rank down and from the a-file on, while the flat
      // order runs the other way. With 64 squares [0][0] is offset 63, [0][7] is 56, [7][0] is 7
      // and [7][7] is 0.
      if (at && at->size() == 2 && (*at)[0] < 8 && (*at)[1] < 8)
        return found->index + BOARD_SQUARES - 1 - 8 * (*at)[0] - (*at)[1];
      problem = "'" + key + "' is a table of 8 x 8 values: name one as " + key +
                "[ROW][COLUMN], ROW and COLUMN from 0 to 7 as the file writes the table (row 0 the 8th rank, "
                "column 0 the a-file)";
      return std::nullopt;
  }
  problem = "'" + key + "' cannot be tuned";
  return std::nullopt;
}

// There are three outcomes: an entry, a problem, or neither for a blank or "#" line. The checks go
// through the fields in order and stop at the first fault, so a line reports one problem at most.
SpsaLine parse_spsa_line(const std::string& line) {
  SpsaLine result;
  const std::string text = trimmed(line);
  if (text.empty() || text[0] == '#') return result;
  std::vector<std::string> fields;
  std::istringstream parts(text);
  for (std::string field; std::getline(parts, field, ',');) fields.push_back(trimmed(field));
  // std::getline yields no last empty field after a closing comma. Without this, "X, int, 1, 0, 2,
  // 1," would count as 6 fields; with it there are 7, and the message names the empty R_END.
  if (text.back() == ',') fields.push_back("");
  if (fields.size() != 7) {
    result.problem =
        std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") + " where 7 belong: " + FIELDS;
    return result;
  }
  SpsaEntry entry;
  entry.name = fields[0];
  if (entry.name.empty()) {
    result.problem = "no NAME";
    return result;
  }
  // The message goes straight into result.problem, so a failed lookup needs nothing more here.
  const std::optional<int> index = param_value_index(entry.name, result.problem);
  if (!index) return result;
  entry.index = *index;
  if (fields[1] != "int") {
    result.problem = "the type is '" + fields[1] + "': every value of a set is a whole number, so the type is int";
    return result;
  }
  constexpr auto LOW = std::numeric_limits<std::int32_t>::min(), HIGH = std::numeric_limits<std::int32_t>::max();
  const char* const names[] = {"START", "MIN", "MAX"};
  std::int32_t* const targets[] = {&entry.start, &entry.min, &entry.max};
  for (int k = 0; k < 3; ++k)
    if (!parse_number<std::int32_t>(fields[2 + k], LOW, HIGH, *targets[k])) {
      result.problem = std::string(names[k]) + " '" + fields[2 + k] + "' is no whole number (32 bits)";
      return result;
    }
  // Equal bounds are refused too, as they would leave the value no room to move.
  if (entry.min >= entry.max) {
    result.problem = "MIN " + std::to_string(entry.min) + " is not below MAX " + std::to_string(entry.max);
    return result;
  }
  if (entry.start < entry.min || entry.start > entry.max) {
    result.problem = "START " + std::to_string(entry.start) + " lies outside MIN .. MAX (" + std::to_string(entry.min) +
                     " .. " + std::to_string(entry.max) + ")";
    return result;
  }
  if (!parse_positive(fields[5], entry.c_end)) {
    result.problem = "C_END '" + fields[5] + "' is no number above 0";
    return result;
  }
  if (!parse_positive(fields[6], entry.r_end)) {
    result.problem = "R_END '" + fields[6] + "' is no number above 0";
    return result;
  }
  // The entry is handed over only after every check has passed, so a caller never sees a
  // half-filled one.
  result.entry = entry;
  return result;
}

// Reads on past bad lines so that one run reports the faults of the whole file. The good entries
// are returned even then, so the caller has to look at `problems` before using them.
std::vector<SpsaEntry> parse_spsa_entries(const std::string& text, const std::string& file_name,
                                          std::vector<std::string>& problems) {
  std::vector<SpsaEntry> entries;
  // Keyed by the flat index and not by the name, so that two spellings of the same value count as
  // a duplicate.
  std::map<int, std::pair<std::string, std::uint64_t>> seen;  // flat index: name and line
  std::istringstream lines(text);
  std::uint64_t number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    const SpsaLine parsed = parse_spsa_line(line);
    const std::string where = file_name + ":" + std::to_string(number) + ": ";
    if (!parsed.problem.empty()) {
      problems.push_back(where + parsed.problem);
      continue;
    }
    if (!parsed.entry) continue;
    // emplace leaves an existing element alone, so `earlier` points to the first line that named
    // the value, and that line's entry is the one kept.
    const auto [earlier, fresh] = seen.emplace(parsed.entry->index, std::make_pair(parsed.entry->name, number));
    if (!fresh) {
      const std::string& first = earlier->second.first;
      problems.push_back(where + "'" + parsed.entry->name + "' is tuned twice" +
                         (first == parsed.entry->name ? "" : " (as '" + first + "')") + ": first on line " +
                         std::to_string(earlier->second.second));
      continue;
    }
    entries.push_back(*parsed.entry);
  }
  if (entries.empty() && problems.empty()) problems.push_back(file_name + ": no entry (one a line: " + FIELDS + ")");
  return entries;
}

// The gains are scaled back from the end of the run: at k = iterations the powers cancel, leaving
// c = C_END, a = R_END * C_END^2 and r = R_END. With C_END 4 and R_END 0.002 that is c = 4, a =
// 0.032 and r = 0.002. Count k from 1, since k = 0 would divide by a power of zero.
SpsaGains spsa_gains(const SpsaEntry& entry, std::uint64_t iterations, std::uint64_t k) {
  const double n = static_cast<double>(iterations);
  const double big_a = SPSA_A_SHARE * n;
  const double c = entry.c_end * std::pow(n, SPSA_GAMMA);
  const double a = entry.r_end * entry.c_end * entry.c_end * std::pow(big_a + n, SPSA_ALPHA);
  SpsaGains gains;
  gains.c = c / std::pow(static_cast<double>(k), SPSA_GAMMA);
  gains.a = a / std::pow(big_a + static_cast<double>(k), SPSA_ALPHA);
  gains.r = gains.a / (gains.c * gains.c);
  return gains;
}

// seed_seq takes 32-bit words, so both numbers are split to let all 64 bits count. The draws of an
// iteration depend on this pair alone and can be made again without replaying earlier iterations.
std::mt19937_64 spsa_generator(std::uint64_t seed, std::uint64_t iteration) {
  // A fifth word keeps these draws apart from those of the games and
  // openings made from the same seed and number (game_generator).
  std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                         static_cast<std::uint32_t>(iteration), static_cast<std::uint32_t>(iteration >> 32),
                         std::uint32_t{0x53505341}};
  return std::mt19937_64(sequence);
}

// The top 53 bits fit a double exactly, so the result is at least 0 and at most 1 - 2^-53, never
// 1.
double unit_draw(std::mt19937_64& random) { return static_cast<double>(random() >> 11) * 0x1.0p-53; }

// Rounds up with a chance equal to the fraction, so the mean stays at `value`: 12.3 becomes 13
// when u is 0.7 or more, and 12 otherwise. Clamping comes before the cast, because casting a
// double outside the int32 range is undefined.
std::int32_t random_round(double value, double u, std::int32_t min, std::int32_t max) {
  const double rounded = std::floor(value + u);
  return static_cast<std::int32_t>(std::clamp(rounded, static_cast<double>(min), static_cast<double>(max)));
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3, before the clamp.
std::int32_t nearest_value(double value, std::int32_t min, std::int32_t max) {
  return static_cast<std::int32_t>(std::clamp(std::round(value), static_cast<double>(min), static_cast<double>(max)));
}

// Makes the two opposed sets of iteration k. `theta` runs parallel to `entries`. Each entry takes
// three draws in a fixed order, so reordering the entries or the draws changes the trials that a
// given seed produces.
SpsaTrial spsa_trial(const std::vector<SpsaEntry>& entries, const std::vector<double>& theta, std::uint64_t iterations,
                     std::uint64_t seed, std::uint64_t k) {
  std::mt19937_64 random = spsa_generator(seed, k);
  SpsaTrial trial;
  trial.iteration = k;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SpsaEntry& entry = entries[i];
    const int delta = (random() >> 63) != 0 ? 1 : -1;
    const double u_plus = unit_draw(random), u_minus = unit_draw(random);
    // With theta 50, c 4 and delta -1 the plus set gets 46 and the minus set 54.
    const double step = spsa_gains(entry, iterations, k).c * delta;
    trial.delta.push_back(delta);
    trial.plus.push_back(random_round(theta[i] + step, u_plus, entry.min, entry.max));
    trial.minus.push_back(random_round(theta[i] - step, u_minus, entry.min, entry.max));
  }
  return trial;
}

// Moves theta towards the side that scored better, in place. `iterations` must be the number given
// to spsa_trial, or the gains differ from those the trial was played with. Theta keeps its
// fraction, so steps far below 1 add up over the iterations.
void spsa_update(const std::vector<SpsaEntry>& entries, std::vector<double>& theta, std::uint64_t iterations,
                 const SpsaTrial& trial, int wins_minus_losses) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SpsaEntry& entry = entries[i];
    const SpsaGains gains = spsa_gains(entry, iterations, trial.iteration);
    // With r 0.002, c 4, a result of +2 and delta -1 the move is -0.016, taking 50 to 49.984. A
    // result of 0 adds nothing.
    const double moved = theta[i] + gains.r * gains.c * wins_minus_losses * trial.delta[i];
    theta[i] = std::clamp(moved, static_cast<double>(entry.min), static_cast<double>(entry.max));
  }
}

// A game's half points less 1 are +1 for a win, 0 for a draw and -1 for a loss, so a win and a
// draw give 1. Both games must be counted for the plus set, as spsa_update moves towards it on a
// positive result.
int pair_wins_minus_losses(HalfPoints first_game, HalfPoints second_game) {
  return (first_game - 1) + (second_game - 1);
}

// Rounds into a new list and leaves theta's fractions alone, so calling it in mid-run does not
// disturb the tuning.
std::vector<std::int32_t> nearest_values(const std::vector<SpsaEntry>& entries, const std::vector<double>& theta) {
  std::vector<std::int32_t> values;
  for (std::size_t i = 0; i < entries.size(); ++i)
    values.push_back(nearest_value(theta[i], entries[i].min, entries[i].max));
  return values;
}

std::vector<std::int32_t> start_values(const std::vector<SpsaEntry>& entries) {
  std::vector<std::int32_t> values;
  for (const SpsaEntry& entry : entries) values.push_back(entry.start);
  return values;
}

// `values` runs parallel to `entries`, and `base` stays unchanged. derive_params comes after the
// last write so that it works from the new values.
EvalParams with_values(const EvalParams& base, const std::vector<SpsaEntry>& entries,
                       const std::vector<std::int32_t>& values) {
  EvalParams set = base;
  for (std::size_t i = 0; i < entries.size(); ++i) set.at(entries[i].index) = values[i];
  derive_params(set);
  return set;
}

const char* check_outcome_word(SpsaCheckOutcome outcome) {
  switch (outcome) {
    case SpsaCheckOutcome::accepted: return "accepted";
    case SpsaCheckOutcome::rejected: return "rejected";
    case SpsaCheckOutcome::undecided: return "undecided";
    case SpsaCheckOutcome::same_values: return "same";
  }
  // Reached only by a value outside the enumerators.
  return "undecided";
}

// Compares with the words of check_outcome_word, so the spelling lives in one place. A new outcome
// must also join this list, or its word will not be read back.
std::optional<SpsaCheckOutcome> check_outcome_from_word(const std::string& word) {
  for (SpsaCheckOutcome outcome : {SpsaCheckOutcome::accepted, SpsaCheckOutcome::rejected, SpsaCheckOutcome::undecided,
                                   SpsaCheckOutcome::same_values})
    if (word == check_outcome_word(outcome)) return outcome;
  return std::nullopt;
}
