// The set-up most unit tests of the interpreter share: the interpreter
// started once per suite, a recording window installed for each test with
// beeps off, command text run through the command loop with the lines it
// printed handed back, and after each test the interpreter put back as an
// error would put it back (every folder's own reset). QuietInterpreterTest
// also turns warnings and status reports off.
//
// Settings keep what a test gave them: ctest runs every test in a process of
// its own (`ctest -R unit.<file>.` runs the cases of one program; run by hand
// without --gtest_filter, a program lets settings pass from case to case). A
// fixture that overrides TearDown calls its base's TearDown last.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "program/program.h"
#include "tests/support/test_window.h"

class InterpreterTest : public ::testing::Test {
 protected:
  // The program installs its command table and every folder's hooks; the
  // first call of the interpreter then makes the input levels, bit tables
  // and the arena.
  static void SetUpTestSuite() {
    start_program();
    xolpivot(";\n");
  }

  RecordingWindow window;

  void SetUp() override {
    window.install();
    mybeep = 0;
  }
  // The input levels closed, and what a command left half-way reset by the
  // core and by every folder's reset hooks.
  void TearDown() override { reset_interpreter(); }

  // Runs commands through the command loop; the lines printed, trailing
  // blanks cut.
  std::vector<std::string> run(const std::string& commands) {
    window.shown.clear();
    xolpivot(commands.c_str());
    return window.lines();
  }

  // Runs body under a trap frame: the text it printed when it ended in an
  // error, nothing when it returned.
  template <class F>
  std::string error_of(F&& body) {
    window.shown.clear();
    if (with_trap_frame(body)) return "";
    return window.shown.empty() ? std::string("(error without text)") : window.all();
  }

  // The first line that commands printed ("" when none).
  std::string first_printed(const std::string& commands) {
    const std::vector<std::string> lines = run(commands);
    return lines.empty() ? "" : lines[0];
  }

  // Some line is want.
  static bool has(const std::vector<std::string>& lines, const std::string& want) {
    return std::find(lines.begin(), lines.end(), want) != lines.end();
  }
  // Some line holds part.
  static bool mentions(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  // No warnings or status reports, and messages name a test command.
  static void quiet() {
    warning = 0;
    report_status = 0;
    current_command = "testcmd";
  }
};

// For tests that call a reader or handler directly: an error unwinds to the
// test (as with_trap_frame or EXPECT_THROW see it) instead of ending it.
class TrappedInterpreterTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    ++trap_depth;
  }
  void TearDown() override {
    --trap_depth;
    InterpreterTest::TearDown();
  }
};

// For tests whose output should hold only what the commands print.
class QuietInterpreterTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    quiet();
  }
};
