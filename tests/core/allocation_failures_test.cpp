// Allocations outside the arena that fail: a size the system cannot give or
// a container cannot hold ends the running command with the out-of-memory
// error, the input and state reset as for any error, and the program goes on
// with the next command it is given.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "core/core_private.h"
#include "tests/support/test_session.h"

namespace {

// What a command meets when the system refuses memory; the sanitizers'
// allocator ends the process instead of refusing, so it is thrown here.
void refused_by_the_system() { throw std::bad_alloc(); }

void beyond_what_a_vector_holds() {
  std::vector<int> v;
  v.reserve(v.max_size() + 1);
}

void beyond_what_a_string_holds() {
  std::string s;
  s.resize(s.max_size() + 1);
}

void array_of_negative_length() {
  volatile long n = -1;
  int* a = new int[n];
  delete[] a;
}

CommandEntry failing_commands[] = {
    {"refused", refused_by_the_system, 0, 0},
    {"vector", beyond_what_a_vector_holds, 0, 0},
    {"string", beyond_what_a_string_holds, 0, 0},
    {"array", array_of_negative_length, 0, 0},
    {"quote", quotecom, 0, 0},
    {nullptr, nullptr, 0, 0},
};

class AllocationFailures : public QuietInterpreterTest {
 protected:
  CommandEntry* real_table = comtable;
  int real_size = comtable_size;
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    set_command_table(failing_commands, 5);
  }
  void TearDown() override {
    set_command_table(real_table, real_size);
    QuietInterpreterTest::TearDown();
  }
};

TEST_F(AllocationFailures, EndTheCommandWithTheOutOfMemoryErrorAndTheProgramGoesOn) {
  for (const char* command : {"refused", "vector", "string", "array"}) {
    SCOPED_TRACE(command);
    const int errors = errors_caught;
    const std::vector<std::string> lines = run(std::string(command) + ";quote not reached;");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], std::string(command) + " - out of ram (change \"hold\" and/or \"mxram\")");
    EXPECT_FALSE(has(lines, "not reached")) << "the rest of the input goes, as after any error";
    EXPECT_EQ(errors_caught, errors + 1);
    EXPECT_EQ(run("quote goes on;"), std::vector<std::string>{"goes on"});
  }
}

// A failure inside a nested frame ends only what that frame runs.
TEST_F(AllocationFailures, AreCaughtByTheInnermostFrame) {
  int after_inner = 0;
  EXPECT_EQ(with_trap_frame([&] {
              EXPECT_EQ(with_trap_frame(refused_by_the_system), 0);
              after_inner = 1;
            }),
            1);
  EXPECT_EQ(after_inner, 1);
}

// A share of the reset after an error that itself ends in an error (memory
// refused while a half-read data set is released) ends once: the reset does
// not start again from inside itself, the shares after it still run, and the
// program goes on.
int failing_resets = 0, resets_after_it = 0;
bool fail_the_reset = false;
TEST_F(AllocationFailures, AnErrorWhileResettingEndsOnceAndTheRestOfTheResetRuns) {
  static bool added = false;
  if (!added) {
    on_error_reset.add([] {
      if (!fail_the_reset) return;
      ++failing_resets;
      ramerr();
    });
    on_error_reset.add([] {
      if (fail_the_reset) ++resets_after_it;
    });
    added = true;
  }
  fail_the_reset = true;
  const std::vector<std::string> lines = run("refused;quote not reached;");
  fail_the_reset = false;
  EXPECT_EQ(failing_resets, 1);
  EXPECT_EQ(resets_after_it, 1);
  EXPECT_FALSE(has(lines, "not reached"));
  EXPECT_EQ(run("quote goes on;"), std::vector<std::string>{"goes on"});
}

}  // namespace
