// Tests of the input levels at the end of their text: the end marker that a
// reader sees, and a reader that asks for more after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/core_private.h"
#include "tests/support/test_session.h"

namespace {

class InputLevels : public TrappedInterpreterTest {
 protected:
  // Reads up to limit characters as a reader that waits for a character
  // that never comes: what it saw, the error that stopped it, and the
  // furthest reading position in the level's buffer.
  static std::string read_on(int limit, std::string* error, long* furthest) {
    std::string seen;
    *error = "";
    *furthest = 0;
    try {
      for (int i = 0; i < limit; ++i) {
        seen += static_cast<char>(gtch());
        *furthest = std::max(*furthest, static_cast<long>(getnext - curproc->buf));
      }
    } catch (const XolError&) {
      *error = "stopped";
    }
    return seen;
  }
};

// The bottom level ends once with its marker; the reader that goes on is
// stopped there, however long it would read, and nothing is written past the
// text (the marker stays where it was written).
TEST_F(InputLevels, AReaderRunningPastTheEndIsStopped) {
  for (const std::string& text : {std::string("tread 'abc"), std::string(), std::string(LEVEL_BUF - 1, 'x')}) {
    base_input(text.c_str());
    std::string error;
    long furthest;
    EXPECT_EQ(read_on(100000, &error, &furthest), text + "\n;") << text.size();
    EXPECT_EQ(error, "stopped") << text.size();
    EXPECT_EQ(furthest, static_cast<long>(text.size() + 2)) << text.size();
  }
}

// A level above the bottom that has ended serves its one marker again each
// time it is refilled before it is closed.
TEST_F(InputLevels, AnEndedLevelKeepsItsMarkerInPlace) {
  base_input("quote outer;");
  auto_local_parser("abc");
  std::string error;
  long furthest;
  EXPECT_EQ(read_on(8, &error, &furthest), "abc ;; \n");
  EXPECT_EQ(error, "");
  ASSERT_EQ(curlevel(), 1);
  EXPECT_EQ(gtch(), ';');
  for (int i = 0; i < 3000; ++i) {
    macrogetbuff();
    ASSERT_EQ(gtch(), '\n') << i;
    ASSERT_EQ(gtch(), ';') << i;
  }
  EXPECT_EQ(std::string(curproc->buf), "abc ;; \n;");
}

// mxproc makes its levels at once: a number beyond the bound is refused
// before any is made.
TEST_F(InputLevels, MxprocIsBounded) {
  const size_t levels = procnest.size();
  const int nest = maxnest;
  EXPECT_TRUE(mentions(run("mxproc 100000000;"), "Cannot reset number of input files (at most 10000 can be nested)"));
  EXPECT_EQ(procnest.size(), levels);
  EXPECT_EQ(maxnest, nest);
  EXPECT_TRUE(has(run("mxproc 20;"), "Max. number of input files is 20"));
  EXPECT_EQ(procnest.size(), 21u);
}

}  // namespace
