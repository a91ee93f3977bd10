// Error notes: the lines that an error's message adds for what the failing
// command leaves behind, only for errors that unwind through the note. And
// what a trap frame makes of a failure of the C++ library.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/test_session.h"

namespace {

using Lines = std::vector<std::string>;

class ErrorNotes : public InterpreterTest {
 protected:
  // The lines printed by body, run inside a trap frame.
  Lines printed(const std::function<void()>& body) {
    window.shown.clear();
    with_trap_frame(body);
    return window.lines();
  }
};

TEST_F(ErrorNotes, NotesFollowTheMessageInnermostFirst) {
  int count = 1;
  const Lines lines = printed([&] {
    const ErrorNote outer("the outer note");
    const ErrorNote empty("");
    const ErrorNote inner([&] { return fmt("%i read", count); });
    count = 2;  // the text is asked for when the error comes
    errmsg("The message");
  });
  ASSERT_GE(lines.size(), 3u) << window.all();
  EXPECT_EQ(lines[0], "The message");
  EXPECT_EQ(lines[1], "2 read");
  EXPECT_EQ(lines[2], "the outer note");
  // Notes whose scope has ended add nothing.
  const Lines alone = printed([] { errmsg("Alone"); });
  EXPECT_FALSE(has(alone, "2 read") || has(alone, "the outer note")) << joined(alone);
}

// An error caught by a trap frame set up inside the note's scope does not
// unwind through it, and carries no note; a later error in the note's own
// frame does.
TEST_F(ErrorNotes, OnlyErrorsThatUnwindThroughTheNoteCarryIt) {
  Lines inner, outer;
  outer = printed([&] {
    const ErrorNote note("left behind");
    inner = printed([] { errmsg("Caught inside"); });
    window.shown.clear();
    errmsg("Unwinds through");
  });
  EXPECT_EQ(inner[0], "Caught inside");
  EXPECT_FALSE(has(inner, "left behind")) << joined(inner);
  EXPECT_EQ(outer[0], "Unwinds through");
  EXPECT_EQ(outer[1], "left behind") << joined(outer);
}

// A failure of the C++ library that reaches a trap frame ends as an error
// of its own, counted with the others, and the frame goes on; running out
// of memory ends as the out-of-memory error instead (allocation_failures_test).
TEST_F(ErrorNotes, LibraryFailuresEndAsErrors) {
  const int errors = errors_caught;
  Lines lines;
  int returned = 1;
  lines = printed([&] {
    const ErrorNote note("left behind");
    returned = with_trap_frame([] { throw std::out_of_range("index 7 past the end"); });
  });
  EXPECT_EQ(returned, 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Internal error: index 7 past the end");
  EXPECT_FALSE(has(lines, "left behind")) << joined(lines);
  EXPECT_EQ(errors_caught, errors + 1);
  EXPECT_EQ(with_trap_frame([] { throw std::bad_alloc(); }), 0);
}

// An error turns the echo on until the command it ended is over. An error
// raised outside any command (a reader called by itself, as tests and the
// fuzz targets do) leaves no echo on once the interpreter is reset: the
// next command prints only its own lines.
TEST_F(ErrorNotes, ResettingEndsTheEchoThatAnErrorStarted) {
  printed([] { errmsg("The message"); });
  reset_interpreter();
  EXPECT_EQ(run("quote fine;"), Lines{"fine"});
}

}  // namespace
