// The instruction text of jobs as read from the master's input: where it
// ends, how blanks collapse, C blocks, quoted values, repeated instructions,
// and the memory that tasks are told to use.
#include "parallel/instructions.h"

#include <gtest/gtest.h>

#include "parallel/parallel.h"
#include "tests/support/test_session.h"

namespace {

class InstructionTest : public InterpreterTest {
 protected:
  std::string source;
  size_t at = 0;
  InstructionInput in;

  void SetUp() override {
    InterpreterTest::SetUp();
    in.get = [this] { return at < source.size() ? static_cast<unsigned char>(source[at++]) : EOF; };
    // A quoted expression: its text up to the closing quote stands for the value 12.5.
    in.quoted = [this](std::string& value) {
      while (at < source.size() && source[at++] != '\'') {
      }
      value = "12.5";
      return true;
    };
  }

  // The text read from input, and what was left unread.
  std::pair<std::string, std::string> read(const std::string& input) {
    source = input;
    at = 0;
    const InstructionText t = read_instructions(in);
    return {t.text, source.substr(at)};
  }
  std::string refusal(const std::string& input) {
    return error_of([&] { read(input); });
  }
};

TEST_F(InstructionTest, TheTextEndsAtTheSemicolonOfTheClosingReturn) {
  struct Case {
    const char* name;
    const char* input;
    const char* text;
    const char* left;
  };
  const Case cases[] = {
      {"plain", "mult; return; quote after;", "mult; return;;;", " quote after;"},
      {"nested job", "pxol begin 2 = mult; return; bbreak; return ; quote after;",
       "pxol begin 2 = mult; return; bbreak; return ;;;", " quote after;"},
      {"again nests too", "pxol again 0 = mult; return; return;", "pxol again 0 = mult; return; return;;;", ""},
      {"words ending in begin and return count", "mybegin x; xreturn ; return;", "mybegin x; xreturn ; return;;;", ""},
      {"options of return belong to the text", "mult; return 1 2 ; x", "mult; return 1 2 ;;;", " x"},
      {"blanks collapse", "  mult   \t bb;\n\n  return  ;", "mult bb;\nreturn ;;;", ""},
      {"a run with a line break becomes one", "a  \t \n  b; return;", "a\nb; return;;;", ""},
      {"runc with a file name stays as typed", "runc  myfile.c; return;", "runc myfile.c; return;;;", ""},
      {"C block kept as typed", "runc   !\n  int x = 'a'; /* ; return; */\n   !\nreturn;",
       "runc!\n  int x = 'a'; /* ; return; */\n\n!\nreturn;;;", ""},
      {"runc right before the mark", "runc! x;\n!\nreturn;", "runc! x;\n\n!\nreturn;;;", ""},
      {"quoted value", "mult 'x' ; return;", "mult 12.5 ; return;;;", ""},
  };
  for (const Case& c : cases) {
    const auto [text, left] = read(c.input);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(left, c.left) << c.name;
  }
}

TEST_F(InstructionTest, RepeatedInstructions) {
  in.again = true;
  EXPECT_EQ(read("... ;").first, "") << "again repeats the instructions";
  in.again = false;
  in.in_task = true;
  in.own_instructions = "mult; return;;;";
  EXPECT_EQ(read("...;").first, "mult; return;;;") << "a task passes its own on";
  in.in_task = false;
  EXPECT_NE(refusal("... ;").find("P-XOL: cannot repeat instructions for master!"), std::string::npos);
}

TEST_F(InstructionTest, ParallelSwappingKeepsOnlyTheLastReturn) {
  in.parallel_swap = true;
  EXPECT_EQ(read("mult; bb; return 3;").first, "          return 3;;;");
}

TEST_F(InstructionTest, UnendedInputIsRefused) {
  EXPECT_NE(refusal("runc ! int x;\n  return;").find("a \"runc !\" block must end with \"!\""), std::string::npos);
  EXPECT_NE(refusal("mult; bb;").find("P-XOL: instructions end without the \"return\" that closes them"),
            std::string::npos);
}

TEST_F(InstructionTest, TasksAreToldTheMemoryTheUserFixed) {
  user_ramis = 200;
  chk_ramneeded();
  EXPECT_EQ(ramneeded, 209715200u);
}

// A task started again with no instructions of its own reads an empty text:
// the reader marks its end in the bytes after it.
class RewindTest : public InterpreterTest {};

TEST_F(RewindTest, ATaskStartedAgainWithoutInstructionsReadsAnEmptyText) {
  // The task was broken off before the end of its input.
  input_from_master = nullptr;
  curproc->ended = 0;
  do_the_rewind("");
  int c = 0;
  EXPECT_EQ(error_of([&] { c = gtnb(); }), "");
  EXPECT_EQ(c, ';') << "the text ends as a command ends";
}

}  // namespace
