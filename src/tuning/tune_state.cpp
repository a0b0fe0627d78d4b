// tune_state.cpp: the saved state of a halvore-tune run (see tune_state.h).
#include "tuning/tune_state.h"

#include <cstdio>
#include <istream>
#include <ostream>
#include <random>
#include <sstream>

#include "search/random.h"

namespace {

// The reader compares this whole line before it looks at any key, so a state written with another
// number here is refused at once instead of being misread further on.
constexpr const char* FIRST_LINE = "halvore-tune state 2";  // 2: sets hold the search numbers too
// The reader takes the values by white space and uses this number only to keep its line count
// right for the messages.
constexpr int VALUES_PER_LINE = 16;

// FNV-1a over a row of 64-bit words, for the fingerprints.
class Fingerprint {
 public:
  void add(std::uint64_t word) {
    // The bytes are taken low end first by shifting, so the print does not depend on the machine's
    // byte order and a state file can be compared on another system.
    for (int shift = 0; shift < 64; shift += 8) {
      hash_ ^= (word >> shift) & 0xff;
      hash_ *= 0x100000001b3ULL;
    }
  }
  void add(const std::string& text) {
    // The length goes in first, so that the rows "ab", "c" and "a", "bc" give different prints
    // although their letters run together alike.
    add(std::uint64_t{text.size()});
    // The unsigned type keeps a byte above 127 from being sign-extended into a different word.
    for (unsigned char c : text) add(std::uint64_t{c});
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// Covers the tunable values in index order, the same ones write_set stores. A negative value
// enters as its 32-bit pattern, -1 as 0xffffffff.
std::uint64_t set_print(const EvalParams& set) {
  Fingerprint print;
  for (int k = 0; k < TUNABLE_VALUE_COUNT; ++k) print.add(static_cast<std::uint32_t>(set.at(tunable_index(k))));
  return print.value();
}

// The order of the texts counts too: the same positions shuffled differently give another print,
// as they must, since make_clones picks the start position by its index.
std::uint64_t texts_print(const std::vector<std::string>& texts) {
  Fingerprint print;
  print.add(std::uint64_t{texts.size()});
  for (const std::string& text : texts) print.add(text);
  return print.value();
}

std::string hex(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Writes the form that take_set reads back: "set NAME" with the values on the lines below, or "set
// NAME none" for a null set, so that a missing set still holds its place in the file.
void write_set(const std::string& name, const EvalParams* set, std::ostream& out) {
  out << "set " << name;
  if (!set) {
    out << " none\n";
    return;
  }
  out << '\n';
  for (int k = 0; k < TUNABLE_VALUE_COUNT; ++k)
    out << set->at(tunable_index(k)) << ((k + 1) % VALUES_PER_LINE == 0 || k + 1 == TUNABLE_VALUE_COUNT ? '\n' : ' ');
}

// Reads the state's lines in order, one "key value" line at a time.
class Lines {
 public:
  // `in` is read from its second line on: the first has been checked.
  explicit Lines(std::istream& in) : in_(in) {}

  // The key of the next line, without taking it ("" at the end).
  const std::string& peek() {
    // A line read ahead is kept until take() releases it, so repeated peeks read and count it
    // once. The loops over the check, record and seconds lines rely on this to stop at the first
    // other key without losing it.
    if (!has_next_) {
      std::string line;
      has_next_ = true;
      // At the end has_next_ stays true, so nothing more is read. at_end_ is needed because an
      // empty line also gives an empty key, and the two get different messages.
      if (!std::getline(in_, line)) {
        next_key_.clear();
        next_value_.clear();
        at_end_ = true;
        return next_key_;
      }
      ++number_;
      const std::size_t space = line.find(' ');
      next_key_ = line.substr(0, space);
      // Only the first space separates, so a file name with spaces survives whole. "anchor " gives
      // an empty value, and a line without a space, such as "end", is all key.
      next_value_ = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return next_key_;
  }

  // Takes the next line, which must be `key`; false (with the problem) when
  // it is not.
  bool take(const std::string& key, std::string& value) {
    // A line with the wrong key is not consumed; the message names its number and the key that
    // should have stood there.
    if (peek() != key) {
      problem_ = at_end_ ? "the file ends before \"" + key + "\""
                         : "line " + std::to_string(number_) + ": \"" + key + "\" expected";
      return false;
    }
    has_next_ = false;
    value = next_value_;
    return true;
  }

  template <typename Number>
  bool take_number(const std::string& key, Number& number) {
    std::string value;
    if (!take(key, value)) return false;
    std::istringstream words(value);
    // The number must fill the value: "12x" is refused, while trailing blanks are allowed.
    if (!(words >> number) || !(words >> std::ws).eof()) return fail("bad value for " + key);
    return true;
  }

  bool take_hex(const std::string& key, std::uint64_t& number) {
    std::string value;
    if (!take(key, value)) return false;
    std::istringstream words(value);
    if (!(words >> std::hex >> number) || !(words >> std::ws).eof()) return fail("bad value for " + key);
    return true;
  }

  // A set's values after its "set" line.
  bool take_values(EvalParams& set) {
    // These reads go to the stream itself, past the line held by peek(). That works only because
    // take() has just released the "set" line and nothing has been peeked since.
    for (int k = 0; k < TUNABLE_VALUE_COUNT; ++k)
      if (!(in_ >> set.at(tunable_index(k)))) return fail("a set ends early");
    // Swallows the line end after the last value. Without it the next getline would return an
    // empty line and the following key would not be found.
    in_ >> std::ws;
    // The file holds the tunable values alone, so this has to wait until the last of them is in
    // place.
    derive_params(set);
    // The lines the values took, rounded up: 33 values at 16 a line give (33 + 15) / 16 = 3. It
    // assumes the layout of write_set, and only the line numbers in messages depend on it.
    number_ += (TUNABLE_VALUE_COUNT + VALUES_PER_LINE - 1) / VALUES_PER_LINE;
    return true;
  }

  // Takes "set NAME" and the set, or "set NAME none".
  bool take_set(const std::string& name, std::optional<EvalParams>& set) {
    std::string value;
    if (!take("set", value)) return false;
    // "none" counts as success with an empty optional; whether a set may be absent is for the
    // caller to decide.
    if (value == name + " none") {
      set.reset();
      return true;
    }
    if (value != name) return fail("set \"" + name + "\" expected");
    set.emplace();
    return take_values(*set);
  }

  // Returns false so that a reading method can report and leave in one statement.
  bool fail(const std::string& problem) {
    problem_ = "line " + std::to_string(number_) + ": " + problem;
    return false;
  }
  const std::string& problem() const { return problem_; }

 private:
  std::istream& in_;
  bool has_next_ = false;
  bool at_end_ = false;
  std::string next_key_, next_value_;
  // Starts at 1 because read_tune_state has already taken the first line from the stream.
  std::size_t number_ = 1;
  std::string problem_;
};

// Gives the message for one option when its two texts differ, and nothing when they agree. An
// empty text is shown as "not given".
std::optional<std::string> differs(const std::string& option, const std::string& saved, const std::string& here) {
  if (saved == here) return std::nullopt;
  auto shown = [](const std::string& value) { return value.empty() ? std::string("not given") : value; };
  return option + " is " + shown(saved) + " in the saved run, " + shown(here) + " here";
}

}  // namespace

// Copies all it needs, so the state stays valid while the run goes on. It belongs between two
// iterations, after the ranking: then the first participants are the sets the next iteration
// clones, and the generator stands just before that iteration's draws.
std::unique_ptr<TuneState> capture_tune_state(const TuneSettings& settings, const Tournament& tournament,
                                              const Guard* guard, const std::vector<IterationRecord>& history) {
  auto state = std::make_unique<TuneState>();
  state->settings = settings;
  state->iteration = tournament.iteration;
  state->random = random_state_text();
  state->judge_print = set_print(tournament.judge);
  state->ranges_print = set_print(tournament.ranges);
  state->start_texts_print = texts_print(tournament.start_texts);
  state->start_set = tournament.snapshot;
  if (tournament.best) state->best = *tournament.best;
  // Scores are not kept, since make_clones sets them to zero. A participant without a set is
  // stored as an empty optional, so the later ones keep their rank.
  for (std::uint64_t k = 0; k < tournament.plan.privileged && k < tournament.participants.size(); ++k) {
    const EvalParams* set = tournament.participants[k].params.get();
    state->privileged.push_back(set ? std::optional<EvalParams>(*set) : std::nullopt);
  }
  if (guard) {
    state->openings_print = texts_print(guard->openings);
    state->champion = guard->champion;
    state->next_opening = guard->next_opening;
    state->failed_in_row = guard->drift.failed_in_row;
    state->checks = guard->checks;
  }
  state->iterations = history;
  return state;
}

// The order of the lines is part of the format, because read_tune_state asks for the keys in this
// same sequence. Keys are written even when their value is empty or the run has no guard.
void write_tune_state(const TuneState& state, std::ostream& out) {
  const TuneSettings& settings = state.settings;
  out << FIRST_LINE << '\n';
  out << "privileged " << settings.plan.privileged << '\n';
  out << "clones " << settings.plan.clones << '\n';
  out << "margin " << settings.plan.margin << '\n';
  out << "positions " << (settings.plan.custom_positions ? "yes" : "no") << '\n';
  out << "seed " << settings.seed << '\n';
  out << "check-games " << settings.guard.check_games << '\n';
  out << "check-nodes " << settings.guard.check_nodes << '\n';
  out << "max-failed-checks " << settings.guard.max_failed_checks << '\n';
  out << "anchor " << settings.guard.anchor_file << '\n';
  out << "openings " << settings.guard.openings_file << '\n';
  out << "start " << settings.start_file << '\n';
  out << "iteration " << state.iteration << '\n';
  out << "judge " << hex(state.judge_print) << '\n';
  out << "ranges " << hex(state.ranges_print) << '\n';
  out << "start-positions " << hex(state.start_texts_print) << '\n';
  out << "openings-read " << hex(state.openings_print) << '\n';
  out << "random " << state.random << '\n';
  out << "next-opening " << state.next_opening << '\n';
  out << "failed-in-row " << state.failed_in_row << '\n';
  for (const CheckRecord& check : state.checks)
    out << "check " << check.iteration << ' ' << check.score.wins << ' ' << check.score.draws << ' '
        << check.score.losses << ' ' << (check.passed ? "passed" : "failed") << ' '
        << (check.drift_reset ? "reset" : "-") << '\n';
  for (const IterationRecord& record : state.iterations) {
    // The number of privileged scores precedes them so that the reader knows how many to expect,
    // and "-" stands for a missing next score.
    out << "record " << record.iteration << ' ' << record.initial << ' ' << record.weakest << ' ' << record.engines
        << ' ' << (record.next ? std::to_string(*record.next) : "-") << ' ' << record.privileged.size();
    for (std::int32_t points : record.privileged) out << ' ' << points;
    out << '\n';
  }
  // The times stand on lines of their own: they are the only part of the
  // state that differs between two runs of one command.
  for (const IterationRecord& record : state.iterations) {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.3f", record.seconds);
    out << "seconds " << record.iteration << ' ' << seconds << '\n';
  }
  write_set("start", &state.start_set, out);
  write_set("best", state.best ? &*state.best : nullptr, out);
  for (std::size_t k = 0; k < state.privileged.size(); ++k)
    write_set("privileged-" + std::to_string(k + 1), state.privileged[k] ? &*state.privileged[k] : nullptr, out);
  write_set("champion", &state.champion, out);
  // The closing mark lets the reader tell a complete file from one cut off after its last set.
  out << "end\n";
}

// Builds the state apart from any running tournament and returns it only when the whole text has
// been read; otherwise it returns null with the reason in problem. Applying it is left to
// restore_tune_state.
std::unique_ptr<TuneState> read_tune_state(std::istream& in, std::string& problem) {
  auto state = std::make_unique<TuneState>();
  TuneSettings& settings = state->settings;
  std::string first;
  if (!std::getline(in, first) || first != FIRST_LINE) {
    problem = "not a state file of halvore-tune (its first line is not \"" + std::string(FIRST_LINE) + "\")";
    return nullptr;
  }
  Lines lines(in);
  auto failed = [&]() -> std::unique_ptr<TuneState> {
    problem = lines.problem();
    return nullptr;
  };
  std::string positions;
  // The chain stops at the first line that fails, so the problem reported is the earliest one. The
  // privileged count has to come early: it later bounds the score rows and tells how many sets to
  // read.
  if (!lines.take_number("privileged", settings.plan.privileged) ||
      !lines.take_number("clones", settings.plan.clones) || !lines.take_number("margin", settings.plan.margin) ||
      !lines.take("positions", positions))
    return failed();
  if (positions != "yes" && positions != "no") {
    lines.fail("positions is yes or no");
    return failed();
  }
  settings.plan.custom_positions = positions == "yes";
  if (!lines.take_number("seed", settings.seed) || !lines.take_number("check-games", settings.guard.check_games) ||
      !lines.take_number("check-nodes", settings.guard.check_nodes) ||
      !lines.take_number("max-failed-checks", settings.guard.max_failed_checks) ||
      !lines.take("anchor", settings.guard.anchor_file) || !lines.take("openings", settings.guard.openings_file) ||
      !lines.take("start", settings.start_file) || !lines.take_number("iteration", state->iteration) ||
      !lines.take_hex("judge", state->judge_print) || !lines.take_hex("ranges", state->ranges_print) ||
      !lines.take_hex("start-positions", state->start_texts_print) ||
      !lines.take_hex("openings-read", state->openings_print) || !lines.take("random", state->random) ||
      !lines.take_number("next-opening", state->next_opening) ||
      !lines.take_number("failed-in-row", state->failed_in_row))
    return failed();
  {
    // A trial read into a generator that is thrown away. Damaged text is thus refused here, before
    // restore_tune_state has begun to change the tournament.
    std::istringstream words(state->random);
    std::mt19937_64 generator;
    if (!(words >> generator) || !(words >> std::ws).eof()) {
      problem = "the generator's state is damaged";
      return nullptr;
    }
  }

  while (lines.peek() == "check") {
    std::string value;
    lines.take("check", value);
    std::istringstream words(value);
    CheckRecord check;
    std::string verdict, reset;
    if (!(words >> check.iteration >> check.score.wins >> check.score.draws >> check.score.losses >> verdict >>
          reset) ||
        (verdict != "passed" && verdict != "failed") || (reset != "reset" && reset != "-")) {
      lines.fail("bad check record");
      return failed();
    }
    check.passed = verdict == "passed";
    check.drift_reset = reset == "reset";
    // The estimate and the level follow from the score and the iteration.
    check.level = check_level(check.iteration);
    // The level must be set before this line, as the estimate is computed from it.
    check.elo = estimate_elo(check.score, check.level);
    state->checks.push_back(check);
  }
  while (lines.peek() == "record") {
    std::string value, next;
    lines.take("record", value);
    std::istringstream words(value);
    IterationRecord record;
    std::size_t count = 0;
    // The next score is read as text because it may be "-". Checking the count against the
    // privileged number keeps a damaged count from driving the loop below: with 4 privileged
    // engines, a count of 5000 is refused before any score is read.
    bool ok = static_cast<bool>(words >> record.iteration >> record.initial >> record.weakest >> record.engines >>
                                next >> count) &&
              count <= settings.plan.privileged;
    for (std::size_t k = 0; ok && k < count; ++k) {
      std::int32_t points = 0;
      ok = static_cast<bool>(words >> points);
      record.privileged.push_back(points);
    }
    if (ok && next != "-") {
      std::istringstream next_words(next);
      std::int32_t points = 0;
      ok = static_cast<bool>(next_words >> points);
      record.next = points;
    }
    if (!ok) {
      lines.fail("bad iteration record");
      return failed();
    }
    state->iterations.push_back(record);
  }
  while (lines.peek() == "seconds") {
    std::string value;
    lines.take("seconds", value);
    std::istringstream words(value);
    std::uint64_t iteration = 0;
    double seconds = 0;
    if (!(words >> iteration >> seconds)) {
      lines.fail("bad seconds");
      return failed();
    }
    // Times are matched by iteration number, not by position. A time without a matching record is
    // ignored, and a record without a time keeps its default.
    for (IterationRecord& record : state->iterations)
      if (record.iteration == iteration) record.seconds = seconds;
  }

  std::optional<EvalParams> start;
  if (!lines.take_set("start", start)) return failed();
  // Unlike the best set or a privileged one, the start set may not be "none": it becomes the
  // snapshot that plays as the initial engine in each iteration.
  if (!start) {
    lines.fail("the start set is missing");
    return failed();
  }
  state->start_set = *start;
  if (!lines.take_set("best", state->best)) return failed();
  // Reads exactly as many sets as the saved plan names, so the list's size equals the saved
  // privileged count, which inputs_mismatch compares with the new run's.
  for (std::uint32_t k = 1; k <= settings.plan.privileged; ++k) {
    std::optional<EvalParams> set;
    if (!lines.take_set("privileged-" + std::to_string(k), set)) return failed();
    state->privileged.push_back(std::move(set));
  }
  std::optional<EvalParams> champion;
  if (!lines.take_set("champion", champion)) return failed();
  if (champion) state->champion = *champion;
  std::string end;
  if (!lines.take("end", end)) return failed();
  return state;
}

// Returns the first option that differs, in the order below, or nothing when the run may go on.
// The seed is compared only if it was given, because a resumed run continues from the saved
// generator state, not from a seed.
std::optional<std::string> settings_mismatch(const TuneSettings& saved, const TuneSettings& run, bool seed_given) {
  const TournamentPlan &a = saved.plan, &b = run.plan;
  // With checks off on both sides the check options have no effect, so differences in them are
  // passed over.
  const bool guarded = saved.guard.check_games > 0 || run.guard.check_games > 0;
  auto yes_no = [](bool yes) { return std::string(yes ? "yes" : "no"); };
  auto number = [](std::uint64_t n) { return std::to_string(n); };
  // No file name and the default name written out count as the same choice.
  auto openings = [](const GuardPlan& guard) {
    return guard.openings_file.empty() ? std::string(DEFAULT_OPENINGS_FILE) : guard.openings_file;
  };
  std::optional<std::string> found;
  if (!found) found = differs("--privileged", number(a.privileged), number(b.privileged));
  if (!found) found = differs("--clones", number(a.clones), number(b.clones));
  if (!found) found = differs("--margin", std::to_string(a.margin), std::to_string(b.margin));
  if (!found) found = differs("--positions", yes_no(a.custom_positions), yes_no(b.custom_positions));
  if (!found && seed_given) found = differs("--seed", number(saved.seed), number(run.seed));
  if (!found) found = differs("--start", saved.start_file, run.start_file);
  // Zero games becomes an empty text, so a saved 200 against no checks reads "--check-games is 200
  // in the saved run, not given here".
  auto games = [](const GuardPlan& guard) { return guard.check_games ? std::to_string(guard.check_games) : ""; };
  if (!found) found = differs("--check-games", games(saved.guard), games(run.guard));
  if (guarded) {
    if (!found) found = differs("--check-nodes", number(saved.guard.check_nodes), number(run.guard.check_nodes));
    if (!found)
      found =
          differs("--max-failed-checks", number(saved.guard.max_failed_checks), number(run.guard.max_failed_checks));
    if (!found) found = differs("--anchor", saved.guard.anchor_file, run.guard.anchor_file);
    if (!found) found = differs("--openings", openings(saved.guard), openings(run.guard));
  }
  return found;
}

// Compares what was read, not the files' bytes, so the tournament and the guard must have loaded
// their inputs first. An edit to a parameter file that leaves the tunable values alike is not a
// mismatch.
std::optional<std::string> inputs_mismatch(const TuneState& saved, const Tournament& tournament, const Guard* guard) {
  auto changed = [](const std::string& what) { return what + " has changed since the saved run read it"; };
  if (set_print(tournament.judge) != saved.judge_print) return changed("autotuning/judge_eval.txt");
  if (set_print(tournament.ranges) != saved.ranges_print) return changed("autotuning/mutation_ranges_eval.txt");
  if (texts_print(tournament.start_texts) != saved.start_texts_print)
    return changed("autotuning/autotuning_positions.epd");
  if (guard && texts_print(guard->openings) != saved.openings_print) {
    const std::string& file = saved.settings.guard.openings_file;
    return changed(file.empty() ? std::string(DEFAULT_OPENINGS_FILE) : file);
  }
  if (saved.privileged.size() != tournament.plan.privileged) return "the saved run has another number of sets";
  return std::nullopt;
}

// Has to run after start_tournament, which allocates the participants and would overwrite the
// snapshot. make_clones raises the iteration before using it, so a state saved after iteration 7
// goes on with 8, and with 5 start positions takes index (8 - 1) % 5 = 2.
void restore_tune_state(const TuneState& saved, Tournament& tournament, Guard* guard) {
  tournament.iteration = saved.iteration;
  tournament.snapshot = saved.start_set;
  tournament.best = saved.best ? std::make_unique<EvalParams>(*saved.best) : nullptr;
  // Only the privileged places are filled; make_clones makes the clones and the initial engine
  // afresh from these sets and the snapshot.
  for (std::size_t k = 0; k < saved.privileged.size() && k < tournament.participants.size(); ++k)
    give_params(tournament.participants[k], saved.privileged[k] ? &*saved.privileged[k] : nullptr);
  // Replaces the state that run_tournament seeded at its beginning, so the next mutations continue
  // the saved run's sequence of draws.
  set_random_state_text(saved.random);
  if (guard) {
    guard->champion = saved.champion;
    guard->next_opening = saved.next_opening;
    guard->drift.failed_in_row = saved.failed_in_row;
    guard->checks = saved.checks;
  }
}
