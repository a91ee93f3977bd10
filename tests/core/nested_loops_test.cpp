// Tests of the nested command loops, run inside a running interpreter: the
// table entry "resample" is bound to the loop under test, and three test
// commands take the places of the table's last entries: zrec records what it
// sees, zstop sets the stop request, zarm arms the error target at its level.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core_private.h"
#include "macro/macro.h"
#include "pico/pico.h"
#include "program/program.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"

namespace {

// Each test stores a call of one loop in member and runs "resample" through the interpreter, so
// that the loop starts inside a command that is still going on. Commands in the loop's text append
// to seen what the globals hold at that moment; the test then compares these records, the printed
// lines and the globals left behind. Where a quote follows resample, its line tells whether the
// outer command string went on. The records and globals outlive a test, so SetUp resets them and
// TearDown restores the command table.
struct Seen {
  std::string arg;
  std::string level_name;
  int silent, jaking, report_status, errgoto;
};
std::vector<Seen> seen;
std::function<void()> member;  // what resample runs
int userstop_after = -1;       // userstop when the loop returned

// The rest of the command, up to ";" or the end marker.
std::string rest_of_command() {
  std::string s;
  int c;
  while ((c = gtch()) > 0 && c != ';' && c != NESTED_TEXT_END) s += static_cast<char>(c);
  // The end marker goes back to the input so that the loop which called the command still meets it
  // and ends; a ";" is used up here.
  if (c == NESTED_TEXT_END) ungtch();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void zrec() {
  const std::string arg = rest_of_command();
  // The globals are sampled after the whole argument has been read. The level's name is copied
  // into a string, so the record holds after that level is closed.
  seen.push_back({arg, giveme_curproc_name(), silent, jaking, report_status, errgoto_level});
}
void zstop() {
  userstop = gtnu();
  rest_of_command();
}
void zarm() {
  // Sets the level alone, with no target file or label: enough to see whether a nested loop
  // changes errgoto_level, but not a target that an error could jump to.
  errgoto_level = curlevel();
  rest_of_command();
}
void run_member() {
  member();
  // Reached only when the loop returns. An error that unwinds out of member skips it and leaves
  // the -1 from SetUp.
  userstop_after = userstop;
}

std::vector<std::string> args_seen() {
  std::vector<std::string> v;
  for (const Seen& s : seen) v.push_back(s.arg);
  return v;
}

using Words = std::vector<std::string>;

class NestedLoops : public InterpreterTest {
 protected:
  static void SetUpTestSuite() {
    initialize_winbufsiz(250);
    start_program();
    gtkXol(";");
  }

  std::vector<std::pair<CommandEntry*, CommandEntry>> saved_entries;

  // Bind an entry at most once per test: TearDown restores in the order of binding, so the second
  // copy of an entry bound twice would put the first binding back. The name is kept as a pointer
  // and must outlive the test, as a literal does.
  void bind(CommandEntry* entry, const char* name, CommandHandler handler) {
    saved_entries.push_back({entry, *entry});
    entry->name = name;
    entry->handler = handler;
  }

  void SetUp() override {
    InterpreterTest::SetUp();
    report_status = 1;
    silent = 0;
    jaking = 0;
    mytimeout = 0;
    errgoto_level = -1;
    pending_goto = 0;
    seen.clear();
    userstop_after = -1;
    for (int i = 0; comtable[i].name; ++i)
      if (std::string(comtable[i].name) == "resample") bind(&comtable[i], "resample", run_member);
    // Exactly one entry must have matched. With none, "resample" would not reach member and the
    // tests would look at empty records.
    ASSERT_EQ(saved_entries.size(), 1u);
    bind(&comtable[comtable_size - 1], "zrec", zrec);
    bind(&comtable[comtable_size - 2], "zstop", zstop);
    bind(&comtable[comtable_size - 3], "zarm", zarm);
  }
  void TearDown() override {
    for (auto& [entry, saved] : saved_entries) *entry = saved;
    InterpreterTest::TearDown();
  }
};

TEST_F(NestedLoops, RunsEachCommandUntilTheEndMarkerWithoutOutput) {
  // Static, because the lambda stored in member captures nothing and can name only variables of
  // static duration.
  static std::string text;
  // Holds stray semicolons and a line break between commands, which must be passed over, and a
  // zrec behind the end marker, which must not run.
  text = std::string("  ;; zrec one; ;\n zrec two ;  quote q-hidden; ;; ") + NESTED_TEXT_END + " zrec never;";
  member = [] { fake_cmd_loop(text.c_str()); };
  const Words out = run("resample; quote q-after;");
  EXPECT_EQ(args_seen(), (Words{"one", "two"}));
  EXPECT_FALSE(has(out, "q-hidden"));
  EXPECT_TRUE(has(out, "q-after"));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].level_name, "search commands");
  EXPECT_EQ(silent, 0);
  EXPECT_EQ(jaking, 0);
  EXPECT_EQ(report_status, 1);
  EXPECT_EQ(curlevel(), 0);
}

TEST_F(NestedLoops, MembersDifferInNameSilenceAndSettings) {
  static std::string text;
  static char* instructions[1];
  text = "zrec a; quote q-shown;";
  // The fields from level_name on are what holds while the loop runs, not after it. Only the C
  // script's text is passed without an end marker.
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* level_name;
    bool prints;
    int jaking, report_status;
  } cases[] = {
      {"fake_cmd_loop", [] { fake_cmd_loop((text + NESTED_TEXT_END).c_str()); }, "search commands", false, 2, 0},
      {"sectors", [] { fake_cmd_loop_for_ss((text + NESTED_TEXT_END).c_str()); }, "sectorial search commands", false, 2,
       0},
      {"dcomp", [] { fake_cmd_loop_for_dcomp((text + NESTED_TEXT_END).c_str()); }, "search commands", false, 0, 0},
      {"C script", [] { fake_cmd_loop_for_pico(text.c_str(), nullptr); }, "XOL commands from C-script", true, 0, 1},
      {"macroswap", [] { fake_cmd_loop_for_macroswap((text + NESTED_TEXT_END).c_str()); }, "search commands", false, 2,
       1},
      {"travelling",
       [] {
         // The loop reaches this text through a pointer in instructions, so the string is static
         // and must not be reassigned while the loop runs. The leading byte is no part of the
         // commands: the record expected is still "a".
         static std::string t = "\2" + text + NESTED_TEXT_END;
         instructions[0] = t.data();
         cursinsts = instructions;
         fake_cmd_loop_allrecons(1);
       },
       "commands for travelling tree", true, 2, 0},
      {"reconstructions",
       [] {
         static std::string t = text + NESTED_TEXT_END;
         instructions[0] = t.data();
         cursinsts = instructions;
         fake_cmd_loop_allrecons(2);
       },
       "commands for reconstructions", true, 2, 0},
      {"combinations",
       [] {
         static std::string t = "\3" + text + NESTED_TEXT_END;
         instructions[0] = t.data();
         cursinsts = instructions;
         fake_cmd_loop_allrecons(3);
       },
       "commands for combinations", true, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    member = c.run;
    const Words out = run("resample; quote q-after;");
    ASSERT_EQ(args_seen(), Words{"a"});
    EXPECT_EQ(seen[0].level_name, c.level_name);
    // A loop that hides output runs its commands with silent at 7; one that prints leaves it at 0,
    // and q-shown must appear or be missing to match.
    EXPECT_EQ(seen[0].silent, c.prints ? 0 : 7);
    EXPECT_EQ(has(out, "q-shown"), c.prints);
    EXPECT_EQ(seen[0].jaking, c.jaking);
    EXPECT_EQ(seen[0].report_status, c.report_status);
    EXPECT_TRUE(has(out, "q-after"));
    EXPECT_EQ(silent, 0);
    EXPECT_EQ(jaking, 0);
    EXPECT_EQ(report_status, 1);
    EXPECT_EQ(ss_recurse_level, 0);
    EXPECT_EQ(curse_recs_level, 0);
  }
}

TEST_F(NestedLoops, ErrorsEndTheCommandThatStartedTheLoop) {
  static std::string text;
  // In the third case LEVEL_BUF - 1 spaces and the marker make LEVEL_BUF characters. The message
  // gives 4128 both as size and as maximum, so a text that just reaches the limit is already
  // refused.
  struct Case {
    std::string text;
    int maxnest;
    std::string message;
  } cases[] = {
      {std::string("zrec a; 1zrec;") + NESTED_TEXT_END, 10, "Found '1' when expecting a command"},
      {std::string("zrec a; zzzq;") + NESTED_TEXT_END, 10, "Unknown command: zzzq"},
      {std::string(LEVEL_BUF - 1, ' ') + NESTED_TEXT_END, 10,
       "Sorry, instructions are too long (4128 bytes; max. is 4128)"},
      {std::string("zrec a;") + NESTED_TEXT_END, 0, "Can't run \"resample\" or \"qnelsen\" with 0 open files"},
  };
  member = [] { fake_cmd_loop(text.c_str()); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    text = c.text;
    maxnest = c.maxnest;
    const Words out = run("resample; quote q-never;");
    // Put back before the checks, since the last case sets 0, with which no nested loop can start.
    maxnest = 10;
    EXPECT_TRUE(has(out, c.message));
    EXPECT_FALSE(has(out, "q-never"));
    EXPECT_EQ(curlevel(), 0);
    EXPECT_EQ(report_status, 1);  // the user's setting outlives the error
    EXPECT_EQ(userstop_after, -1);
  }
}

TEST_F(NestedLoops, StopRequestsEndTheLoopAndItsText) {
  static std::string text;
  struct Case {
    const char* what;
    std::function<void()> run;
    Words recorded;
  } cases[] = {
      {"time-out stop is cleared, break ends", [] { fake_cmd_loop(text.c_str()); }, {"a", "b"}},
      {"continue ends the rearrangement's commands",
       [] { fake_cmd_loop_for_macroswap((std::string("zrec a; continue; zrec b;") + NESTED_TEXT_END).c_str()); },
       {"a"}},
  };
  // Stop request 3 is cleared and zrec b still runs; request 1 ends the loop before zrec c. That
  // leaves a and b as the records.
  text = std::string("zrec a; zstop 3; zrec b; zstop 1; zrec c;") + NESTED_TEXT_END;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    member = c.run;
    const Words out = run("resample; quote q-after;");
    EXPECT_EQ(args_seen(), c.recorded);
    EXPECT_TRUE(has(out, "q-after"));
    EXPECT_EQ(curlevel(), 0);
  }
}

TEST_F(NestedLoops, StopWordsOfTheIterators) {
  static char* instructions[1];
  static std::string t;
  struct Case {
    std::string text;
    int kind;
    Words recorded;
    const char* message;  // the error, if any
  } cases[] = {
      {"\2zrec a; skipdes; zrec b; killtrav; zrec c;", 1, {"a", "b"}, nullptr},
      {"\2zrec a; killrecs; zrec b;", 1, {"a"}, "Unknown command: killrecs"},
      {"zrec a; killrecs; zrec b;", 2, {"a"}, nullptr},
      {"zrec a; skipdes;", 2, {"a"}, "Unknown command: skipdes"},
      {"\3zrec a; killcomb; zrec b;", 3, {"a"}, nullptr},
  };
  for (const Case& c : cases) {
    // Drops the leading control byte from the trace. The texts of kind 2 have none and lose their
    // "z" in the trace only.
    SCOPED_TRACE(c.text.substr(1));
    seen.clear();
    t = c.text + NESTED_TEXT_END;
    // Taken again for each case, after t is assigned, because the assignment may move the string's
    // buffer.
    instructions[0] = t.data();
    cursinsts = instructions;
    curse_recs_level = 0;
    gkeep_reconstructing = 1;
    static int kind;
    kind = c.kind;
    member = [] { fake_cmd_loop_allrecons(kind); };
    const Words out = run("resample; quote q-after;");
    EXPECT_EQ(args_seen(), c.recorded);
    if (c.message) {
      EXPECT_TRUE(has(out, c.message));
      EXPECT_FALSE(has(out, "q-after"));
    } else {
      EXPECT_TRUE(has(out, "q-after"));
      // The flag was set to 1 above, and the cases that end without an error each contain a kill
      // word, which must clear it.
      EXPECT_EQ(gkeep_reconstructing, c.text.find("kill") != std::string::npos ? 0 : 1);
    }
    EXPECT_EQ(curlevel(), 0);
    EXPECT_EQ(curse_recs_level, 0);
  }
}

// A command of a complex iteration's body that released the optimisation
// memory ends the iteration with an error; the program goes on.
TEST_F(NestedLoops, ComplexIterationEndsWhenTheOptimisationMemoryGoes) {
  static char* instructions[1];
  static std::string t;
  t = std::string("zrec a; zrec b;") + NESTED_TEXT_END;
  instructions[0] = t.data();
  cursinsts = instructions;
  curse_recs_level = 0;
  // Set by hand to put the loop in the state of a complex iteration. The check comes after the
  // first command, so zrec b is not reached.
  now_doing_iternucrecs = 1;
  member = [] { fake_cmd_loop_allrecons(2); };
  const Words out = run("resample; quote q-never;");
  EXPECT_EQ(args_seen(), Words{"a"});
  EXPECT_TRUE(has(out, "When iterating complex reconstructions, you cannot run commands"));
  EXPECT_FALSE(has(out, "q-never"));
  EXPECT_EQ(now_doing_iternucrecs, 0);
  EXPECT_EQ(curlevel(), 0);
  EXPECT_EQ(curse_recs_level, 0);
  EXPECT_TRUE(has(run("quote q-goes-on;"), "q-goes-on"));
}

TEST_F(NestedLoops, ErrorTargetOfTheEnclosingFileStaysArmed) {
  ScratchDir scratch;
  const std::string name = scratch.write("armer.xol", "zarm; resample; zrec after;\n");
  static std::string text;
  text = std::string("zrec inside;") + NESTED_TEXT_END;
  member = [] { fake_cmd_loop(text.c_str()); };
  run("proc " + name + ";");
  ASSERT_EQ(args_seen(), (Words{"inside", "after"}));
  // The file is read at level 1, where zarm put the target. The loop's own level lies above it,
  // and closing that level must not disarm the target, as the second record confirms.
  EXPECT_EQ(seen[0].errgoto, 1);
  EXPECT_EQ(seen[1].errgoto, 1);
  EXPECT_EQ(errgoto_level, -1);  // closing the file itself disarmed it
}

TEST_F(NestedLoops, TimeOutCheckAfterTheLoop) {
  static std::string text;
  static int elapsed;
  text = std::string("zrec a;") + NESTED_TEXT_END;
  member = [] {
    // Moving the start back stands in for waiting: with a limit of 5, a shift of 10 is over it and
    // a shift of 0 is not. A limit of 0 means none, so 10 passes there.
    startime -= elapsed;
    fake_cmd_loop(text.c_str());
  };
  struct Case {
    int timeout, elapsed;
    bool out;
  } cases[] = {{5, 10, true}, {5, 0, false}, {0, 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout * 100 + c.elapsed);
    mytimeout = c.timeout;
    elapsed = c.elapsed;
    const Words out = run("resample;");
    EXPECT_EQ(has(out, "Interrupting search (time is out!)"), c.out);
    EXPECT_EQ(userstop_after, c.out ? 1 : 0);
    EXPECT_EQ(doing_a_search, 0);
  }
}

TEST_F(NestedLoops, ScriptTextIsCopiedAndMayBeLong) {
  static std::string text;
  static std::string before;
  for (size_t len : {size_t{20}, size_t{LEVEL_BUF - 1}, size_t{3 * LEVEL_BUF}}) {
    SCOPED_TRACE(len);
    seen.clear();
    text = "zrec a; quote q-script;";
    // The text so far has 23 characters, so a len of 20 gets no padding; the test before the
    // subtraction keeps the unsigned result from wrapping. Longer ones get len - 31 spaces, len -
    // 1 characters in all. With zrec b last, its record proves that the text was run to its end.
    text += std::string(len > text.size() + 8 ? len - text.size() - 8 : 0, ' ') + "zrec b;";
    before = text;
    member = [] { fake_cmd_loop_for_pico(text.c_str(), nullptr); };
    const Words out = run("resample; quote q-after;");
    EXPECT_EQ(args_seen(), (Words{"a", "b"}));
    EXPECT_TRUE(has(out, "q-script"));
    EXPECT_TRUE(has(out, "q-after"));
    // The loop must leave the caller's script as it was, whether or not it fits in one level's
    // buffer.
    EXPECT_EQ(text, before);
    EXPECT_EQ(curlevel(), 0);
  }
}

}  // namespace
