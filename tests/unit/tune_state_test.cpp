// Unit tests of the saved state of a halvore-tune run: a state read back is
// the state written (the sets, a participant without a set, the guard, the
// history) and puts the generator back where it was; a damaged file is
// refused with its reason; a run whose settings or inputs differ from the
// saved run's is told why.
#include "tuning/tune_state.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "search/random.h"

namespace {

// Shared by the tests below and built by a lambda called on the spot, so that it can be const. Its
// values reappear as text in the expected messages and in the lines that get damaged, such as
// "clones 1" and 1704067200; changing one here means changing those too.
const TuneSettings SETTINGS = [] {
  TuneSettings settings;
  settings.plan.privileged = 2;
  settings.plan.clones = 1;
  settings.plan.margin = -50;
  settings.seed = 1704067200;
  settings.guard.check_games = 4;
  settings.guard.check_nodes = 300;
  settings.guard.anchor_file = "weak set.txt";  // a name with a space
  return settings;
}();

// A tournament after its 2nd iteration, with a guard whose second check sent
// the engines back: the first privileged engine holds a set of its own, the
// second none.
struct Fixture {
  std::unique_ptr<Tournament> tournament = std::make_unique<Tournament>();
  std::unique_ptr<Guard> guard = std::make_unique<Guard>();
  std::vector<IterationRecord> history;

  Fixture() {
    Tournament& t = *tournament;
    t.plan = SETTINGS.plan;
    t.engines = 4;
    t.iteration = 2;
    t.judge.bishop_pair_bonus = 7;
    t.start_texts = {"8/8/4k3/8/8/3RK3/8/8 w - - 0 1"};
    // Four to match engines above. Only participant 0 is given a set further down, so participant
    // 1 is the privileged engine without one.
    t.participants = std::vector<TuningEngine>(4);
    EvalParams own;
    own.middle_game[0][5] = 1234;  // table type 0, which the parameter files leave out
    own.material_value[WHITE + KING] = 99;
    own.end_game[QUEEN][17] = -321;
    give_params(t.participants[0], &own);
    t.snapshot.passed_pawn_bonus = 41;
    // A copy of the same values participant 0 was given, held separately.
    t.best = std::make_unique<EvalParams>(own);
    guard->plan = SETTINGS.guard;
    guard->openings = {"8/8/4k3/8/8/3RK3/8/8 w - - 0 1", "4k3/8/8/8/8/8/PPPP4/3QK3 w - -"};
    guard->champion.knight_outpost_bonus = -3;
    guard->next_opening = 1;
    guard->drift.failed_in_row = 0;
    // Each score adds up to 4 games, the check_games of SETTINGS.
    const MatchScore first{3, 1, 0}, second{1, 1, 2};
    // The first check passed without a reset; the second failed and reset the drift, which is
    // written as "check 2 1 1 2 failed reset". The estimates are computed, not typed in, so they
    // agree with the scores and levels beside them.
    guard->checks = {CheckRecord{1, first, estimate_elo(first, check_level(1)), true, false, check_level(1)},
                     CheckRecord{2, second, estimate_elo(second, check_level(2)), false, true, check_level(2)}};
    // The second record has no next value, to cover the optional field. 1.25 and 2.5 are exact in
    // binary, so the seconds can be compared without a tolerance.
    history = {IterationRecord{1, {55, 40}, 35, 10, 20, 4, 1.25},
               IterationRecord{2, {60, 45}, std::nullopt, 5, 30, 4, 2.5}};
  }
};

std::string text_of(const TuneState& state) {
  std::ostringstream out;
  write_tune_state(state, out);
  return out.str();
}

// Gives null when the text is refused, with the reason left in problem.
std::unique_ptr<TuneState> read_text_state(const std::string& text, std::string& problem) {
  std::istringstream in(text);
  return read_tune_state(in, problem);
}

// Compares the values below DERIVED_INDEX only; a difference from that index on is not seen.
bool same_values(const EvalParams& a, const EvalParams& b) {
  for (int index = 0; index < DERIVED_INDEX; ++index)
    if (a.at(index) != b.at(index)) return false;
  return true;
}

}  // namespace

// Written, read and written again: the same text; read into a tournament
// that has just started: the sets, the guard and the generator of the run
// that was saved.
TEST(TuneState, ReadsBackWhatItWroteAndRestoresTheRun) {
  Fixture saved;
  seed_random(99);
  // Moves the generator off its seeded start, so that restoring the seed alone would not be enough
  // to pass.
  next_random();
  const std::unique_ptr<TuneState> state =
      capture_tune_state(SETTINGS, *saved.tournament, saved.guard.get(), saved.history);
  // Drawn right after the capture: this is the number the restored generator has to give next. A
  // draw between the capture and this line would make the comparison below fail.
  const std::uint64_t next_draw = next_random();
  const std::string text = text_of(*state);

  std::string problem;
  const std::unique_ptr<TuneState> read = read_text_state(text, problem);
  ASSERT_TRUE(read) << problem;
  // Equal texts cover whatever is written, but a field that writer and reader both left out would
  // go unnoticed, so some values are also compared directly.
  EXPECT_EQ(text_of(*read), text);
  EXPECT_EQ(read->settings.guard.anchor_file, "weak set.txt");
  EXPECT_EQ(read->settings.plan.margin, -50);
  ASSERT_EQ(read->checks.size(), 2u);
  // Compared exactly, so the text has to carry the bound without losing digits.
  EXPECT_EQ(read->checks[1].elo.lower, saved.guard->checks[1].elo.lower);
  EXPECT_TRUE(read->checks[1].drift_reset);
  ASSERT_EQ(read->iterations.size(), 2u);
  EXPECT_EQ(read->iterations[1].seconds, 2.5);
  EXPECT_FALSE(read->iterations[1].next.has_value());
  EXPECT_EQ(read->iterations[0].privileged, (std::vector<std::int32_t>{55, 40}));

  Tournament fresh;
  fresh.plan = SETTINGS.plan;
  fresh.participants = std::vector<TuningEngine>(4);
  EvalParams defaults;
  // Every participant starts with a set, so the restore has to take away the one of participant 1,
  // not merely leave it alone.
  for (TuningEngine& participant : fresh.participants) give_params(participant, &defaults);
  Guard guard;
  // Puts the generator somewhere else, so the match below has to come from the restore.
  seed_random(5);
  restore_tune_state(*read, fresh, &guard);
  // Has to be the first draw after the restore.
  EXPECT_EQ(next_random(), next_draw);
  EXPECT_EQ(fresh.iteration, 2u);
  ASSERT_TRUE(fresh.participants[0].params);
  EXPECT_TRUE(same_values(*fresh.participants[0].params, *saved.tournament->participants[0].params));
  EXPECT_EQ(fresh.participants[0].params->middle_game[0][5], 1234);
  EXPECT_FALSE(fresh.participants[1].params) << "the second privileged engine had no set";
  EXPECT_TRUE(same_values(fresh.snapshot, saved.tournament->snapshot));
  ASSERT_TRUE(fresh.best);
  EXPECT_TRUE(same_values(*fresh.best, *saved.tournament->best));
  EXPECT_TRUE(same_values(guard.champion, saved.guard->champion));
  EXPECT_EQ(guard.next_opening, 1u);
  EXPECT_EQ(guard.checks.size(), 2u);
  // No reason is returned, because the tournament and guard are still the ones the state was
  // captured from.
  EXPECT_FALSE(inputs_mismatch(*read, *saved.tournament, saved.guard.get()));
}

TEST(TuneState, RefusesADamagedFile) {
  Fixture saved;
  const std::string text = text_of(*capture_tune_state(SETTINGS, *saved.tournament, saved.guard.get(), saved.history));
  // Replaces the first occurrence of a line. If the line is not found, it returns a text naming it
  // instead of the undamaged state, which the reader would accept.
  auto replaced = [&text](const std::string& line, const std::string& by) {
    std::string changed = text;
    const std::size_t at = changed.find(line);
    return at == std::string::npos ? std::string("no such line: ") + line : changed.replace(at, line.size(), by);
  };
  // The search includes the newline so that it matches only at the start of a line; adding 1 steps
  // past that newline. This line is found by its first word because its numbers depend on the
  // generator.
  const std::size_t random_line = text.find("\nrandom ") + 1;
  std::string damaged_random = text;
  damaged_random.replace(random_line, text.find('\n', random_line) - random_line, "random 1 2 3");
  struct Case {
    const char* what;
    std::string text;
    std::string problem;  // its beginning
  } cases[] = {
      {"empty", "", "not a state file of halvore-tune"},
      {"another first line", replaced("halvore-tune state 2\n", "halvore-tune state 1\n"),
       "not a state file of halvore-tune"},
      {"cut in a set", text.substr(0, text.size() - 3000), "line "},
      {"no end", text.substr(0, text.size() - 4), "the file ends before \"end\""},
      {"a bad yes or no", replaced("positions no\n", "positions maybe\n"), "line 5: positions is yes or no"},
      {"a bad number", replaced("clones 1\n", "clones one\n"), "line 3: bad value for clones"},
      {"a damaged generator", damaged_random, "the generator's state is damaged"},
      {"a bad check", replaced("check 2 1 1 2 failed reset\n", "check 2 1 1 2 lost reset\n"), "line "},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_FALSE(read_text_state(c.text, problem)) << c.what;
    // Searching backwards from position 0 can match only there, so this tests that problem starts
    // with the expected text.
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.what << ": " << problem;
  }
}

TEST(TuneState, TellsWhyARunIsAnotherRun) {
  // Applies one change to a copy of SETTINGS, so a row differs from the saved run in that setting
  // alone. The lambdas passed in capture nothing, which lets them convert to a plain function
  // pointer.
  auto changed = [](void (*change)(TuneSettings&)) {
    TuneSettings settings = SETTINGS;
    change(settings);
    return settings;
  };
  // No reason means the run may count as the same one. A different seed matters only when
  // seed_given is true. Zero check games and an empty anchor name are reported as "not given", and
  // an openings file left unnamed is treated as the default one, so naming the default is no
  // difference.
  struct Case {
    const char* what;
    TuneSettings run;
    bool seed_given;
    std::optional<std::string> reason;
  } cases[] = {
      {"the same run", SETTINGS, true, std::nullopt},
      {"another seed, not given", changed([](TuneSettings& s) { s.seed = 3; }), false, std::nullopt},
      {"another seed", changed([](TuneSettings& s) { s.seed = 3; }), true,
       "--seed is 1704067200 in the saved run, 3 here"},
      {"more clones", changed([](TuneSettings& s) { s.plan.clones = 2; }), true,
       "--clones is 1 in the saved run, 2 here"},
      {"start positions", changed([](TuneSettings& s) { s.plan.custom_positions = true; }), true,
       "--positions is no in the saved run, yes here"},
      {"a start set", changed([](TuneSettings& s) { s.start_file = "start.txt"; }), true,
       "--start is not given in the saved run, start.txt here"},
      {"no guard", changed([](TuneSettings& s) { s.guard.check_games = 0; }), true,
       "--check-games is 4 in the saved run, not given here"},
      {"another anchor", changed([](TuneSettings& s) { s.guard.anchor_file = ""; }), true,
       "--anchor is weak set.txt in the saved run, not given here"},
      {"the default openings named", changed([](TuneSettings& s) { s.guard.openings_file = DEFAULT_OPENINGS_FILE; }),
       true, std::nullopt},
      {"other openings", changed([](TuneSettings& s) { s.guard.openings_file = "mine.fen"; }), true,
       "--openings is autotuning/openings.fen in the saved run, mine.fen here"},
  };
  // The saved settings go first and the new run's second; swapped, the messages would attribute
  // the values to the wrong run.
  for (const Case& c : cases) EXPECT_EQ(settings_mismatch(SETTINGS, c.run, c.seed_given), c.reason) << c.what;

  // The inputs: a judge, start positions or openings that changed.
  Fixture saved;
  // Captured before the inputs are altered below, so the state still describes the judge with 7
  // and both openings.
  const std::unique_ptr<TuneState> state =
      capture_tune_state(SETTINGS, *saved.tournament, saved.guard.get(), saved.history);
  saved.tournament->judge.bishop_pair_bonus = 8;
  EXPECT_EQ(inputs_mismatch(*state, *saved.tournament, saved.guard.get()),
            "autotuning/judge_eval.txt has changed since the saved run read it");
  // Puts the judge back, so that the openings are the only difference left for the next check.
  saved.tournament->judge.bishop_pair_bonus = 7;
  saved.guard->openings.pop_back();
  EXPECT_EQ(inputs_mismatch(*state, *saved.tournament, saved.guard.get()),
            "autotuning/openings.fen has changed since the saved run read it");
}
