// Unit tests of the bytes in which halvore-tune shares a round with the
// ranks of an MPI job (tune_mpi.h). The MPI runs in the end-to-end tests only
// happen where an MPI library and mpirun are installed; these run everywhere.
#include "tune_mpi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "eval/eval_params.h"
#include "tuning/tuning.h"

namespace {

// Sets that differ from each other and from the defaults in the first, a
// middle and the last value, so that a set sent in another's place, or
// shifted by a few bytes, is seen.
std::unique_ptr<EvalParams> marked_set(std::int32_t mark) {
  auto set = std::make_unique<EvalParams>();
  set->at(0) = mark;
  set->at(EVAL_PARAM_COUNT / 2) = -mark;
  set->at(EVAL_PARAM_COUNT - 1) = 3 * mark;
  return set;
}

bool same_set(const EvalParams& a, const EvalParams& b) {
  for (int k = 0; k < EVAL_PARAM_COUNT; ++k)
    if (a.at(k) != b.at(k)) return false;
  return true;
}

struct RoundCase {
  const char* what;
  std::vector<int> marks;  // a participant's set mark; 0: no set
  std::string start;
  std::int32_t margin;
  std::vector<std::string> openings;  // a check match when not empty
  std::uint32_t node_limit;
};

}  // namespace

TEST(TuneRoundBytes, RanksReceiveTheRoundRankZeroSent) {
  const RoundCase cases[] = {
      {"a round with a participant without a set and a negative margin",
       {11, 0, 13},
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       -250,
       {},
       0},
      {"a round from the initial position (no start text)", {21, 22}, "", 400, {}, 0},
      {"a check match",
       {31, 32},
       "",
       0,
       {"8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"},
       2000},
      {"a check match of one opening", {41, 42}, "", 0, {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"}, 1},
  };
  const auto judge = marked_set(99);
  for (const RoundCase& test : cases) {
    std::vector<std::unique_ptr<EvalParams>> sets;
    Round round;
    for (int mark : test.marks) {
      sets.push_back(mark ? marked_set(mark) : nullptr);
      round.sets.push_back(sets.back().get());
    }
    round.openings = test.openings;
    round.node_limit = test.node_limit;
    if (!round.check_match()) {
      round.start = test.start;
      round.margin = test.margin;
      round.judge = judge.get();
    }
    const std::string bytes = pack_round(round);
    ASSERT_FALSE(bytes.empty()) << test.what;  // empty bytes end the run

    const std::unique_ptr<ReceivedRound> received = unpack_round(bytes);
    ASSERT_TRUE(received) << test.what;
    const Round& copy = received->round;
    EXPECT_EQ(copy.check_match(), round.check_match()) << test.what;
    EXPECT_EQ(copy.games(), round.games()) << test.what;
    EXPECT_EQ(copy.openings, round.openings) << test.what;
    EXPECT_EQ(copy.start, round.start) << test.what;
    if (round.check_match()) {
      EXPECT_EQ(copy.node_limit, round.node_limit) << test.what;
      EXPECT_EQ(copy.judge, nullptr) << test.what;
    } else {
      EXPECT_EQ(copy.margin, round.margin) << test.what;
      ASSERT_NE(copy.judge, nullptr) << test.what;
      EXPECT_TRUE(same_set(*copy.judge, *judge)) << test.what;
    }
    ASSERT_EQ(copy.sets.size(), round.sets.size()) << test.what;
    for (std::size_t k = 0; k < round.sets.size(); ++k) {
      ASSERT_EQ(copy.sets[k] == nullptr, round.sets[k] == nullptr) << test.what << ", participant " << k;
      if (!round.sets[k]) continue;
      // The received round points at its own copies, not at rank 0's sets.
      EXPECT_EQ(copy.sets[k], &received->sets[k]) << test.what << ", participant " << k;
      EXPECT_TRUE(same_set(*copy.sets[k], *round.sets[k])) << test.what << ", participant " << k;
    }

    // A block cut short or with bytes after it is no round: the rank must
    // not play games of a round it did not get whole.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, bytes.find('\n'), bytes.find('\n') + 1, bytes.size() - 1})
      EXPECT_FALSE(unpack_round(bytes.substr(0, cut))) << test.what << ", cut at " << cut;
    EXPECT_FALSE(unpack_round(bytes + "x")) << test.what;
  }
}
