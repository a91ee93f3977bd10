// Tests of the progress display, the interrupt poll and the time-out. The
// clock, the key source and the sleep are replaced by test doubles, and a
// recording window catches what reaches the text view and the message boxes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core_private.h"
#include "parallel/parallel.h"
#include "program/program.h"
#include "search/search.h"
#include "tests/core/test_log.h"
#include "tests/support/test_files.h"
#include "tests/support/test_input.h"
#include "tests/support/test_window.h"

namespace {

time_t fake_now = 1000000;
std::vector<int> keys;  // keys the window will report, first first
std::vector<unsigned> sleeps;
std::string file_to_remove_on_sleep;
int focus_calls = 0;
int deleted_lines = 0;

time_t test_now() { return fake_now; }
int test_key() {
  if (keys.empty()) return 0;
  const int k = keys.front();
  keys.erase(keys.begin());
  return k;
}
void test_sleep(unsigned s) {
  sleeps.push_back(s);
  if (sleeps.size() == 2 && !file_to_remove_on_sleep.empty()) ::unlink(file_to_remove_on_sleep.c_str());
}
void test_focus() { ++focus_calls; }
void test_delete_line() { ++deleted_lines; }

// The pause dialog stays open for dialog_secs of the fake clock. Keys
// pressed in the window (arriving) reach it only when it runs its pending
// events, as GTK delivers them.
std::vector<int> arriving;
class PausingWindow : public RecordingWindow {
 public:
  int dialog_secs = 0;
  void dialog(const char* title, const char* text, int buttons, int mode) override {
    RecordingWindow::dialog(title, text, buttons, mode);
    fake_now += dialog_secs;
  }
  void loopPending() override {
    keys.insert(keys.end(), arriving.begin(), arriving.end());
    arriving.clear();
  }
};

PausingWindow window;

std::string repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
std::string bar(int done_cells) { return repeat("▮", done_cells) + repeat("▯", 30 - done_cells); }

class Progress : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window.install();
    start_program();
    xolpivot(";\n");
  }
  void SetUp() override {
    progress_now = test_now;
    progress_last_key = test_key;
    progress_sleep = test_sleep;
    view_focus_main_text = test_focus;
    view_delete_last_line = test_delete_line;
    keys.clear();
    arriving.clear();
    sleeps.clear();
    file_to_remove_on_sleep.clear();
    focus_calls = deleted_lines = 0;
    window.drawn.clear();
    window.boxes.clear();
    window.answer = 0;
    window.dialog_secs = 0;
    fake_now = 1000000;
    last_brk_chk = fake_now;
    startime = fake_now;
    userstop = mytimeout = jaking = doing_a_search = inbground = 0;
    record_progress_bar = xreport_status_time = 0;
    report_status = breakable = 1;
    breakwarn = 0;
    mybeep = 0;
    last_file_check = 0;
    set_progress_bar_type('>');
    refresh_report();
  }
  void TearDown() override { reset_interpreter(); }
  // Everything printed while body runs, caught in a temporary log file.
  // Whether body returned (1) or unwound (0) goes to *returned; without
  // returned, body must return.
  template <class F>
  static std::string printed(F&& body, int* returned = nullptr) {
    return printed_to_log([&] {
      const int ok = with_trap_frame(body);
      if (returned)
        *returned = ok;
      else
        EXPECT_EQ(ok, 1) << "unexpected unwinding";
    });
  }
};

// Runs the test inside a scratch working directory (for the control files).
class WorkingDir : public ScratchDir {
 public:
  WorkingDir() { enter(); }
  static void touch(const char* name) { std::fclose(std::fopen(name, "w")); }
  static bool exists(const char* name) {
    struct stat info;
    return ::stat(name, &info) == 0;
  }
};

// ---------------------------------------------------------------------------
// Progress display
// ---------------------------------------------------------------------------

TEST_F(Progress, BarHasThirtyCellsForTheWholePercentage) {
  struct Case {
    long long done, total;
    int cells;
  } cases[] = {{0, 100, 0}, {45, 100, 13}, {1, 3, 9}, {100, 100, 30}, {150, 100, 30}, {-5, 100, 30}, {5, 0, 0}};
  for (const Case& c : cases) {
    refresh_report();
    window.drawn.clear();
    dildit(c.done, c.total, nullptr);
    ASSERT_EQ(window.drawn.size(), 1u) << c.done << "/" << c.total;
    EXPECT_EQ(window.drawn[0], bar(c.cells)) << c.done << "/" << c.total;
  }
}

TEST_F(Progress, BarIsRedrawnAtMostOnceASecondAndOnlyWhenThePercentageChanges) {
  dildit(450, 1000, "Reading");
  ASSERT_EQ(window.drawn.size(), 2u);
  EXPECT_EQ(window.drawn[0], "Reading ");
  EXPECT_EQ(window.drawn[1], bar(13));
  dildit(600, 1000, "Reading");  // the same second
  fake_now += 1;
  dildit(459, 1000, "Reading");  // still 45%
  EXPECT_EQ(window.drawn.size(), 2u);
  fake_now += 1;
  dildit(460, 1000, "Reading");
  ASSERT_EQ(window.drawn.size(), 4u);
  EXPECT_EQ(window.drawn[3], bar(13));
  EXPECT_GT(deleted_lines, 0);
}

TEST_F(Progress, SpinnerTurnsOncePerSecond) {
  for (int i = 0; i < 5; ++i) {
    dildit(0, 0, "Finding");
    dildit(0, 0, "Finding");  // the same second: nothing
    fake_now += 1;
  }
  EXPECT_EQ(window.drawn,
            (std::vector<std::string>{"Finding : ◴", "Finding : ◷", "Finding : ◶", "Finding : ◵", "Finding : ◴"}));
  set_progress_bar_type('<');
  window.drawn.clear();
  for (int i = 0; i < 5; ++i, fake_now += 1) dildit(0, 0, nullptr);
  EXPECT_EQ(window.drawn, (std::vector<std::string>{"/", "-", "\\", "|", "/"}));
  dildit(1, 2, nullptr);
  EXPECT_EQ(window.drawn.back(), repeat("X", 15) + repeat("=", 15));
}

TEST_F(Progress, NothingIsShownWhileResamplingOrWithReportsOff) {
  jaking = 1;
  dildit(1, 2, "x");
  jaking = 0;
  report_status = 0;
  dildit(1, 2, "x");
  EXPECT_TRUE(window.drawn.empty());
}

TEST_F(Progress, ReportsOffStillPollInterruptsAndTheTimeOut) {
  report_status = 0;
  fake_now += 2;
  keys = {0xFF1B};
  EXPECT_EQ(with_trap_frame([] { dildit(1, 2, nullptr); }), 0);

  doing_a_search = 1;
  mytimeout = 5;
  startime = fake_now - 5;
  fake_now += 2;
  keys = {0xFF1B};
  const std::string out = printed([] { dildit(1, 2, nullptr); });
  EXPECT_EQ(userstop, 3);
  EXPECT_EQ(keys.size(), 1u);  // the time-out returns before the poll
  EXPECT_NE(out.find("Interrupting search (time is out!)"), std::string::npos);
}

// A key pressed while the display stays the same (a bar at one percentage,
// reports off) reaches the window only when its events run: the poll runs
// them first, so that Escape stops a long search in either case.
TEST_F(Progress, KeysPressedWhileTheDisplayStaysTheSameAreHeard) {
  doing_a_search = 1;
  dildit(1, 15, "Searching");
  for (const int reports : {1, 0}) {
    report_status = reports;
    userstop = 0;
    arriving = {0xFF1B};
    fake_now += 2;
    printed([] { dildit(1, 15, "Searching"); });
    EXPECT_EQ(userstop, 1) << "reports " << reports;
    EXPECT_TRUE(arriving.empty());
  }
}

TEST_F(Progress, BackgroundStatusLineGoesToTheLogAtItsInterval) {
  WorkingDir scratch;
  inbground = 1;
  report_status = 0;
  record_progress_bar = 1;
  xreport_status_time = 10;
  last_report = fake_now - 10;
  std::string out = printed([] { dildit(1, 2, "Swapping"); });
  EXPECT_NE(out.find(": Swapping (50% completed)"), std::string::npos) << out;
  out = printed([] { dildit(1, 2, "Swapping"); });
  EXPECT_EQ(out, "");  // not yet 10 seconds later
  fake_now += 10;
  out = printed([] { dildit(0, 0, nullptr); });  // a spinner call has no percentage to divide
  EXPECT_NE(out.find(" (0% completed)"), std::string::npos) << out;
  EXPECT_TRUE(window.drawn.empty());
}

TEST_F(Progress, ErdilForgoodClearsEvenWhileResampling) {
  dildit(1, 2, nullptr);
  jaking = 1;
  erdil();
  EXPECT_NE(last_perc, -1);
  doing_user_progress = 1;
  erdil_forgood();
  EXPECT_NE(last_perc, -1);
  doing_user_progress = 0;
  erdil_forgood();
  EXPECT_EQ(last_perc, -1);
  EXPECT_EQ(spinner_phase, nullptr);
  EXPECT_EQ(jaking, 1);
  EXPECT_EQ(report_status, 1);
}

// ---------------------------------------------------------------------------
// Interrupts
// ---------------------------------------------------------------------------

TEST_F(Progress, EndSearchKeyAsksOnlyDuringASearch) {
  keys = {'m'};
  intrupt(1);
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_EQ(userstop, 0);
  doing_a_search = 1;
  for (int answer : {0, 1}) {
    window.answer = answer;
    keys = {'m'};
    intrupt(1);
    EXPECT_EQ(userstop, answer);
  }
  EXPECT_EQ(window.boxes.back(), "WARNING: Are you sure you want to stop current search and move on?");
}

TEST_F(Progress, PauseKeyTimeDoesNotCountAgainstTheTimeOut) {
  window.dialog_secs = 42;
  const time_t before = startime;
  keys = {'p'};
  intrupt(1);
  EXPECT_EQ(window.boxes, std::vector<std::string>{"Program paused...: Close to resume"});
  EXPECT_EQ(startime, before + 42);
}

TEST_F(Progress, EscapeUnwindsAfterTheBreakWarningIsAccepted) {
  breakwarn = 11;
  std::snprintf(breakwarntxt, sizeof breakwarntxt, "%s", "Really stop");
  keys = {0xFF1B};
  EXPECT_EQ(with_trap_frame([] { intrupt(1); }), 1);  // answered no
  EXPECT_EQ(window.boxes.back(), "WARNING: Really stop");
  window.answer = 1;
  keys = {0xFF1B};
  int returned = 1;
  const std::string out = printed([] { intrupt(1); }, &returned);
  EXPECT_EQ(returned, 0);
  EXPECT_EQ(out, "\nUser interrupt... \n");
  EXPECT_EQ(focus_calls, 1);
  keys = {'x'};
  EXPECT_EQ(with_trap_frame([] { intrupt(1); }), 1);  // other keys do nothing
}

TEST_F(Progress, InterruptDuringASearchStopsItInsteadOfUnwinding) {
  doing_a_search = 1;
  keys = {0xFF1B};
  const std::string out = printed([] { intrupt(1); });
  EXPECT_EQ(userstop, 1);
  EXPECT_EQ(out.find("User interrupt"), std::string::npos);
  keys = {0xFF1B};
  userstop = 1;
  intrupt(1);  // nothing happens while a stop is pending
  EXPECT_EQ(keys.size(), 1u);
}

// An interrupt signal that came during a search that ended by itself before
// it looked for one belonged to that search: the next poll, outside the
// search, does not interrupt the commands after it.
TEST_F(Progress, ASignalDuringASearchThatEndedIsForgotten) {
  catch_interrupt_signals();
  mark_search_running(true);
  std::raise(SIGINT);
  mark_search_running(false);
  int returned = 1;
  const std::string out = printed([] { intrupt(1); }, &returned);
  EXPECT_EQ(returned, 1) << "nothing unwound";
  EXPECT_EQ(out.find("User interrupt"), std::string::npos) << out;
  EXPECT_EQ(userstop, 0);
}

TEST_F(Progress, OtherKindsOfPoll) {
  keys = {'m'};
  EXPECT_EQ(with_trap_frame([] { intrupt(0); }), 1);  // kind 0 reacts to Escape only
  keys = {0xFF1B};
  EXPECT_EQ(with_trap_frame([] { intrupt(0); }), 0);
  EXPECT_EQ(with_trap_frame([] { intrupt(2); }), 0);  // kind 2 always interrupts
  EXPECT_EQ(with_trap_frame([] { intrupt(100); }), 1);
}

TEST_F(Progress, StopFileIsFoundWithinTenSecondsAndRemoved) {
  WorkingDir scratch;
  inbground = 1;
  doing_a_search = 1;  // so that the interrupt stops the search instead of quitting
  WorkingDir::touch("stop_xol_0");
  intrupt(1);  // the first poll only starts the count
  fake_now += 9;
  intrupt(1);
  EXPECT_TRUE(WorkingDir::exists("stop_xol_0"));
  EXPECT_EQ(userstop, 0);
  fake_now += 1;
  intrupt(1);
  EXPECT_FALSE(WorkingDir::exists("stop_xol_0"));
  EXPECT_EQ(userstop, 1);

  userstop = 0;
  WorkingDir::touch("stop_xol_0");
  intrupt(100);  // checked at once
  EXPECT_FALSE(WorkingDir::exists("stop_xol_0"));
  EXPECT_EQ(userstop, 1);
}

TEST_F(Progress, PauseFileHoldsUntilRemoved) {
  WorkingDir scratch;
  inbground = 1;
  WorkingDir::touch("pause_xol_0");
  file_to_remove_on_sleep = "pause_xol_0";
  intrupt(100);
  EXPECT_EQ(sleeps, (std::vector<unsigned>{3, 3}));
  EXPECT_EQ(userstop, 0);
  EXPECT_EQ(last_file_check, fake_now);
}

TEST_F(Progress, ParallelTaskGoesToTheRequestedTag) {
  char instructions[] = "a;tagset 1;b;tagset  12;c;";
  char* const saved_getnext = getnext;
  iamslave = 1;
  input_from_master = instructions;
  doing_a_search = 1;
  struct Case {
    int tag;
    const char* message;
    const char* unread;  // where reading goes on; null: where it was
  } cases[] = {
      {12, "P-XOL: from parent: going to tag 12\n", ";c;"},
      {1, "P-XOL: from parent: going to tag 1\n", ";b;tagset  12;c;"},
      {2, "P-XOL: Error going to tag: no tag 2 in instructions\n", nullptr},
  };
  for (const Case& c : cases) {
    setgetnext(saved_getnext);
    userstop = 0;
    setting_pxol_tag = c.tag;
    EXPECT_EQ(printed([] { set_buffer_in_tag(); }), c.message);
    EXPECT_EQ(userstop, 1);
    EXPECT_EQ(setting_pxol_tag, -1);
    if (c.unread)
      EXPECT_STREQ(getnext, c.unread);
    else
      EXPECT_EQ(getnext, saved_getnext);
  }
  iamslave = 0;
  input_from_master = nullptr;
  setgetnext(saved_getnext);
}

TEST_F(Progress, KeysFromTheWindow) {
  EXPECT_EQ(mygetdach(), -1);
  keys = {0xFF55};
  EXPECT_EQ(kbhit(), 1);
  EXPECT_EQ(kbhit(), 0);  // the key is kept, not lost
  EXPECT_EQ(mygetdach(), 339);
  EXPECT_EQ(mygetdach(), -1);
  keys = {0xFF1B};
  EXPECT_EQ(mygetdach(), 27);
  EXPECT_EQ(focus_calls, 1);
  const int codes[][2] = {{0xFF50, 262}, {0xFF52, 259}, {0xFF54, 258}, {0xFF56, 338}, {0xFF57, 360}, {'a', 'a'}};
  for (const auto& c : codes) EXPECT_EQ(keyvalence(c[0]), c[1]);
}

TEST_F(Progress, BreakWarningTextRunsToTheEndOfTheCommand) {
  StringInput in("/  Really stop?;next");
  breakcom();
  EXPECT_STREQ(breakwarntxt, "Really stop?");
  EXPECT_EQ(breakwarn, 12);
  EXPECT_EQ(in.unread(), "next");
  in.feed("/;");
  breakcom();
  EXPECT_EQ(breakwarn, 0);
  EXPECT_EQ(sure_you_want_stop(), 1);
  EXPECT_TRUE(window.boxes.empty());
}

// ---------------------------------------------------------------------------
// Times and the time-out
// ---------------------------------------------------------------------------

TEST_F(Progress, TimeStrings) {
  struct Case {
    int secs;
    const char* hms;
  } cases[] = {{0, "0:00:00"}, {59, "0:00:59"}, {3725, "1:02:05"}, {36000 + 600 + 10, "10:10:10"}};
  for (const Case& c : cases) {
    startime = fake_now - c.secs;
    EXPECT_STREQ(timestring(), c.hms);
  }
  EXPECT_STREQ(sectimestring(), "36610.00");
}

TEST_F(Progress, TimeIsOutOnlyDuringASearchWithATimeOutThatHasPassed) {
  mytimeout = 10;
  startime = fake_now - 20;
  EXPECT_EQ(timeisout(), 0);  // no search
  doing_a_search = 1;
  mytimeout = 0;
  EXPECT_EQ(timeisout(), 0);  // no time-out
  mytimeout = 21;
  EXPECT_EQ(timeisout(), 0);
  mytimeout = 20;
  const std::string out = printed([] { EXPECT_EQ(timeisout(), 1); });
  EXPECT_EQ(userstop, 3);
  EXPECT_EQ(out, " \n \nInterrupting search (time is out!) \n");
}

TEST_F(Progress, TimeStringsFromTheCommandInput) {
  struct Case {
    const char* text;
    int secs;
    const char* unread;
  } cases[] = {
      {"90;", 90, ";"}, {"1:30;", 90, ";"},  {"1:02:05;", 3725, ";"}, {"1:2:3:4;", 3724, ";"},
      {"5:;", 5, ";"},  {"5: 7;", 5, " 7;"}, {";", -7, ";"},          {"x", -7, "x"},
  };
  for (const Case& c : cases) {
    StringInput in(c.text);
    EXPECT_EQ(get_time_string(-7), c.secs) << c.text;
    EXPECT_EQ(in.unread(), c.unread) << c.text;
  }
}

}  // namespace
