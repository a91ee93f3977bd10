// The C-script runner's state saved in an input level and taken back.
#include <gtest/gtest.h>

#include "core/core.h"
#include "pico/pico.h"

namespace {

TEST(ScriptLevels, RunnerStateKeptPerLevel) {
  InputLevel level;
  Keep<InputLevel*> level_in_use(curproc, &level);
  int marker = 0;
  for (int k = 0; k < 4; ++k) pico_state_ints[k] = k + 1;
  pico_state_ptr = &marker;
  handle_variable_status(1);
  for (int k = 0; k < 4; ++k) pico_state_ints[k] = 0;
  pico_state_ptr = nullptr;
  handle_variable_status(0);
  EXPECT_EQ(pico_state_ints[3], 4);
  EXPECT_EQ(pico_state_ints[0], 1);
  EXPECT_EQ(pico_state_ptr, &marker);
  pico_state_ptr = nullptr;
  for (int k = 0; k < 4; ++k) pico_state_ints[k] = 0;
}

}  // namespace
