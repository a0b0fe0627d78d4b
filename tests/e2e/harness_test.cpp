/*
 * Runs the engine on a lone exit command, checking its status and opening banner.
 */
#include <gtest/gtest.h>

#include "support/engine_process.h"

TEST(Harness, ExitEndsWithStatusZero) {
  const EngineRun run = run_engine("exit\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.rfind("Halvore 1.3 engine\nchess command line\n", 0), 0u);
}
