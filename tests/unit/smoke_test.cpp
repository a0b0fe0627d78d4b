/*
 * Checks that the global engine starts with its full-size hash table.
 */
#include <gtest/gtest.h>

#include "board/engine.h"

TEST(Engine, StartsWithFullTable) { EXPECT_EQ(engine.hash.slot_count, 4194304u); }
