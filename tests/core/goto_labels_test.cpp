// Tests of jumps into command files: finding the label, arguments, the
// default target file, and the target taken after an error. The goto command
// word belongs to the macro language; here the table entry "goto" is bound to
// the jump engine for the duration of each test, so that command strings run
// through the real command loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/core_private.h"
#include "program/program.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"

namespace {

void goto_for_test() { do_goto(1); }

class GotoLabels : public InterpreterTest {
 protected:
  static void SetUpTestSuite() {
    initialize_winbufsiz(250);
    start_program();
    gtkXol(";");
  }

  CommandEntry* goto_entry = nullptr;
  CommandEntry saved_goto{};
  ScratchDir scratch;

  void SetUp() override {
    InterpreterTest::SetUp();
    report_status = 1;
    errgoto_level = -1;
    pending_goto = 0;
    goto_default_set = 0;
    for (int i = 0; comtable[i].name; ++i)
      if (std::string(comtable[i].name) == "goto") goto_entry = &comtable[i];
    ASSERT_NE(goto_entry, nullptr);
    saved_goto = *goto_entry;
    goto_entry->handler = goto_for_test;
  }
  void TearDown() override {
    *goto_entry = saved_goto;
    InterpreterTest::TearDown();
  }

  std::string file(const std::string& name, const std::string& text) { return scratch.write(name, text); }

  // The lines that quote commands printed: those that are single words of the case.
  static std::vector<std::string> quoted(const std::vector<std::string>& lines) {
    std::vector<std::string> words;
    for (const std::string& l : lines)
      if (l.rfind("q-", 0) == 0) words.push_back(l);
    return words;
  }
};

using Words = std::vector<std::string>;

TEST_F(GotoLabels, JumpsRunWhatFollowsTheLabel) {
  struct Case {
    const char* what;
    std::string text;  // the file
    std::string jump;  // what follows "goto <file>"
    Words quotes;      // what the quote commands printed, in order
  } cases[] = {
      {"after the label, then back after the jump",
       "quote q-before;\nlabel x\nquote q-after;\n",
       " x; quote q-back;",
       {"q-after", "q-back"}},
      {"first of two equal labels", "label x quote q-one; proc/;\nlabel x quote q-two;\n", " x;", {"q-one"}},
      {"a longer word is no label", "labels x quote q-wrong; proc/;\nlabel x quote q-right;\n", " x;", {"q-right"}},
      {"label and its name without regard to case", "LaBeL ABC quote q-found;\n", " abc;", {"q-found"}},
      {"other labels are passed over", "label y quote q-y; proc/;\nlabel x quote q-x;\n", " x;", {"q-x"}},
      {"label - starts at the beginning", "quote q-first;\nquote q-second;\n", " -;", {"q-first", "q-second"}},
      {"label as the last words of the file", "quote q-skipped; label x", " x; quote q-back;", {"q-back"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string f = file("target.xol", c.text);
    const Words out = run("goto " + f + c.jump);
    EXPECT_EQ(quoted(out), c.quotes);
    EXPECT_EQ(curlevel(), 0);
  }
}

TEST_F(GotoLabels, VerboseJumpReportsLabelAndArguments) {
  const std::string f = file("args.xol", "label go quote q-in;\n");
  Words out = run("goto " + f + " go;");
  EXPECT_TRUE(has(out, "Reading from " + f));
  EXPECT_TRUE(has(out, "Goto Label \"go\" in " + f + " (no args.)"));
  out = run("goto " + f + " go a b^c; quote q-after;");
  EXPECT_TRUE(has(out, "Goto Label \"go\" in " + f + " (args: a b c )"));
  EXPECT_EQ(quoted(out), (Words{"q-in", "q-after"}));
}

TEST_F(GotoLabels, JumpIntoTheFileBeingReadOpensItAgain) {
  const std::string f = file("self.xol", "label top quote q-once; goto " + scratch.path("self.xol") +
                                             " bottom; quote q-back-in-first; proc/;\n"
                                             "label bottom quote q-bottom;\n");
  const Words out = run("goto " + f + " top;");
  EXPECT_EQ(quoted(out), (Words{"q-once", "q-bottom", "q-back-in-first"}));
}

TEST_F(GotoLabels, Errors) {
  const std::string f = file("err.xol", "label x quote q-x;\n");
  struct Case {
    std::string command;
    std::string message;
  } cases[] = {
      {"goto " + f + " nowhere; quote q-not-run;", "Label \" nowhere \" not found in  " + f},
      {"goto " + f + ";", "Must give label to go to"},
      {"goto ;", "Must give filename"},
      {"goto " + scratch.path("missing.xol") + " x;", "Can't open " + scratch.path("missing.xol")},
      {"goto =;", "Define default target file"},
      {"goto [;", "Define target file for error/break"},
      {"goto [ " + f + ";", "Must give label to go to"},
      {"goto [ " + f + " " + std::string(125, 'L') + ";", "Label is too long"},
      {"goto " + f + " x " + std::string(513, 'a') + ";", "Argument too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.substr(0, 60));
    const Words out = run(c.command);
    EXPECT_TRUE(has(out, c.message)) << (out.empty() ? "" : out[0]);
    EXPECT_TRUE(quoted(out).empty());
    EXPECT_EQ(curlevel(), 0);
    EXPECT_EQ(errgoto_level, -1);
  }
}

TEST_F(GotoLabels, ThirtyThreeArgumentsAreTooMany) {
  const std::string f = file("many.xol", "label x quote q-x;\n");
  std::string args;
  for (int i = 0; i < 33; ++i) args += " a";
  const Words out = run("goto " + f + " x" + args + ";");
  EXPECT_TRUE(has(out, "Too many arguments for " + f + " (max.: 32)"));
  EXPECT_TRUE(quoted(out).empty());
  // The argument space was given back: a jump with arguments still works.
  EXPECT_EQ(quoted(run("goto " + f + " x" + args.substr(2) + ";")), Words{"q-x"});
}

TEST_F(GotoLabels, DefaultTargetFile) {
  const std::string f = file("default.xol", "label one quote q-one;\nproc/;\nlabel two quote q-two;\n");
  Words out = run("goto = " + f + "; goto two;");
  EXPECT_TRUE(has(out, "Default target for goto is " + f));
  EXPECT_EQ(quoted(out), Words{"q-two"});
  EXPECT_EQ(quoted(run("goto one;")), Words{"q-one"});
  // Cleared: the word is a file name again.
  out = run("goto -; goto one;");
  EXPECT_TRUE(quoted(out).empty());
  EXPECT_TRUE(has(out, "Can't open one"));
}

// Arming and the error come in one command string: the loop's purge at the
// end of a string would fire a target armed at the bottom level.
TEST_F(GotoLabels, ArmingAndDisarmingTheErrorTarget) {
  const std::string f = file("handler.xol", "label x quote q-x;\n");
  const std::string longest(124, 'L');
  Words out = run("goto [ " + f + " " + longest + "; goto ];");
  EXPECT_TRUE(has(out, "Target for goto on error/break: " + f + " (label: " + longest + ")"));
  EXPECT_TRUE(has(out, "Undefined error/break target"));
  EXPECT_EQ(errgoto_level, -1);
  EXPECT_EQ(pending_goto, 0);
  // Arming twice is refused, and the refusal, an error, fires the first target.
  out = run("goto [ " + f + " x; goto [ " + scratch.path("other.xol") + " y;");
  EXPECT_TRUE(has(out, "A target has been defined; undefine first, with 'goto ]'"));
  EXPECT_EQ(quoted(out), Words{"q-x"});
  EXPECT_EQ(errgoto_file, f);
  EXPECT_EQ(errgoto_level, -1);
  // Armed by a file at the level above the bottom: disarmed when that file closes.
  const std::string armer = file("armer.xol", "goto [ " + f + " x; quote q-armed;\n");
  out = run("proc " + armer + "; bogus;");
  EXPECT_EQ(quoted(out), Words{"q-armed"});
  EXPECT_TRUE(has(out, "Unknown command: bogus"));
  EXPECT_EQ(errgoto_level, -1);
}

TEST_F(GotoLabels, ErrorRunsTheCommandsAfterTheTargetLabelOnce) {
  const std::string f = file("onerror.xol", "quote q-not-this;\nlabel recover\nquote q-recovered;\nbogusagain;\n");
  const Words out = run("goto [ " + f + " recover; quote q-before; bogus; quote q-never;");
  EXPECT_TRUE(has(out, "Unknown command: bogus"));
  // Fired once: the error in the target file itself is not caught.
  EXPECT_TRUE(has(out, "Unknown command: bogusagain"));
  EXPECT_EQ(quoted(out), (Words{"q-before", "q-recovered"}));
  // The quiet jump reports only the file it reads.
  EXPECT_TRUE(has(out, "Reading from " + f));
  EXPECT_FALSE(has(out, "Goto Label \"recover\" in " + f + " (no args.)"));
  EXPECT_EQ(errgoto_level, -1);
  EXPECT_EQ(pending_goto, 0);
  EXPECT_EQ(curlevel(), 0);
}

TEST_F(GotoLabels, ErrorInsideTheErrorJumpEndsOnlyThatJump) {
  const std::string f = file("nolabel.xol", "quote q-not-this;\n");
  const Words out = run("goto [ " + f + " missing; bogus;");
  EXPECT_TRUE(has(out, "Unknown command: bogus"));
  EXPECT_TRUE(has(out, "Label \" missing \" not found in  " + f));
  EXPECT_TRUE(quoted(out).empty());
  EXPECT_EQ(pending_goto, 0);
  EXPECT_EQ(curlevel(), 0);
  // The loop went on: later commands run normally.
  EXPECT_EQ(quoted(run("quote q-fine;")), Words{"q-fine"});
}

TEST_F(GotoLabels, TrapgotoReportsWhetherTheJumpCompleted) {
  const std::string f = file("direct.xol", "label here quote q-here;\n");
  errgoto_file = f;
  errgoto_label = "here";
  pending_goto = 1;
  base_input("");
  EXPECT_EQ(trapgoto(), 1);
  EXPECT_EQ(curlevel(), 1);
  EXPECT_STREQ(giveme_curproc_name(), f.c_str());
  EXPECT_EQ(rdcmd(), 5);  // the next command read is the one after the label
  EXPECT_STREQ(cmdname, "quote");
  inpurge();
  errgoto_label = "absent";
  EXPECT_EQ(trapgoto(), 0);
  EXPECT_EQ(curlevel(), 0);
}

}  // namespace
