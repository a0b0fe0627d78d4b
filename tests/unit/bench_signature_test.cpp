#include <gtest/gtest.h>

#include <fstream>

#include "shell/bench_positions.h"

// The bench node count is the search's signature: it changes only when the
// search behaves differently. A deliberate change records the new number in
// tests/data/bench-signature.txt. run_bench takes no engine: it searches on
// the process's engine, main_engine, on the table that engine starts with.
TEST(Bench, SignatureMatchesRecordedNumber) {
  std::ifstream file(HALVORE_TEST_DATA "/bench-signature.txt");
  std::int64_t recorded = 0;
  ASSERT_TRUE(file >> recorded);
  EXPECT_EQ(run_bench(BENCH_DEPTH), recorded);
}

TEST(Bench, RepeatedSearchesGiveIdenticalCounts) {
  // Nothing learnt in one search may leak into the next.
  const std::int64_t first = run_bench(4);
  EXPECT_EQ(run_bench(4), first);
}
