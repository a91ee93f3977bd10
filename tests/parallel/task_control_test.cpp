// A task steered by its master, against a real PVM daemon: the test process
// is both, its own master (messages to itself), so that each control word,
// query, status report and results message is sent and read back through
// the daemon. The master's side: kill, stop, pause, resume and again on jobs
// whose task is this process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "search/search.h"
#include "tests/support/pvm_test.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// A clock that moves one second at each reading, so that every poll is due.
time_t fake_clock = 1000000;
// The counter moves before it is read, so no two readings are equal. Nothing in the tests sets it
// back, so time also runs on from one test to the next.
time_t ticking() { return ++fake_clock; }
// A clock that stands still for its first 200 readings, then moves as above:
// no poll is due for as long as it stands.
int readings = 0;
// Each call counts, also while the clock stands, so a test sets readings to 0 first and can then
// read off how often the waiting code looked at the clock. The clock moves after 200 readings so
// that a task that does wait for a poll to fall due still gets there, and the test fails on its
// count rather than hanging.
time_t standing_then_ticking() { return ++readings <= 200 ? fake_clock : ++fake_clock; }

// A test queues its messages first, then acts as the task. iamslave stays 0 except while the
// task's side runs: in poll() or under a Keep in the test. In the rest of a test the process is
// the master, which queues words and reads the answers.
class TaskControlTest : public PvmTest {
 protected:
  // Null until SetUp has put the fake clock in place; TearDown takes that as the sign that there
  // is nothing to restore.
  time_t (*saved_clock)() = nullptr;

  void SetUp() override {
    PvmTest::SetUp();
    // A skip in the base class ends only the base's SetUp, not this one, so it has to be asked for
    // before any command is run.
    if (IsSkipped()) return;
    // Six taxa with four characters each. The hold of 100 is the buffer size that the test of
    // replacement trees starts from, and the search leaves the trees that the results are compared
    // with.
    run("xread 4 6 A 0000 B 0011 C 0101 D 1100 E 1110 F 1111 ; hold 100; mult;");
    initialize_winbufsiz(50);
    clear_text_buffer();
    // The counters of the search run above belong to no task run.
    numrearrangs = bigrearrangs = 0;
    current_replication = 0;
    // The process becomes its own parent: what the task sends to its master comes back to this
    // same process.
    task_identity.mydadid = me;
    // This process holds its data already: a task run does not wait for it.
    received_all_data = 1;
    // The results hold trees only while the number of taxa is the one the task started with; one
    // test sets this field off by one to see them withheld.
    task_identity.slave_initial_nt = nt;
    saved_clock = progress_now;
    progress_now = ticking;
  }
  // Googletest calls this after a skipped SetUp too, so each step here must also work when the
  // setup stopped half way.
  void TearDown() override {
    if (saved_clock) progress_now = saved_clock;
    iamslave = 0;
    received_all_data = 0;
    task_identity.mydadid = 0;
    PvmTest::TearDown();
  }

  // The item goes into the field that the word reads. The bit test on WORD_GOTO_TAG takes in
  // WORD_SKIP_TO_TAG as well, so both tag words carry their tag; for other words the item can stay
  // at -1. A failed ASSERT leaves only this helper, not the test that called it.
  void queue(int word, int item = -1, const std::string& text = "") {
    ControlMessage m;
    m.word = word;
    if (word == WORD_QUERY) m.query = item;
    if (word & WORD_GOTO_TAG) m.tag = item;
    m.text = text;
    ASSERT_TRUE(send_control({me}, m));
    flush();
  }
  // Messages to oneself go through the daemon: a marker sent after them has
  // come back once they are all there.
  void flush() {
    // PVM keeps the messages from one task to another in the order they were sent, so the marker
    // cannot overtake what was queued before it. Its tag must differ from those of the messages
    // under test.
    constexpr int MARKER = 4242;
    ASSERT_TRUE(OutMessage().send(me, MARKER));
    ASSERT_TRUE(arrived(MARKER));
    // Taking the marker off the queue matters: left there, it would be found by the probe for any
    // tag in nothing_waiting().
    InMessage marker(me, MARKER);
  }
  // The flush comes first so that a message still on its way is not missed. Tag -1 matches any
  // tag, and an error from the probe, being negative, counts as nothing waiting.
  bool nothing_waiting() {
    flush();
    return pvmlink::probe(me, -1) <= 0;
  }
  // One poll of a task, with what it printed.
  StatusReport status() {
    // An ASSERT cannot stand in a function that returns a value, so a missing report is noted here
    // and the read is still tried.
    EXPECT_TRUE(arrived(TAG_STATUS));
    return read_status(me);
  }
  // Returns 1 when the work is to be broken off and 0 when it goes on. The window is emptied
  // first, so the printed lines are those of this poll alone, and iamslave goes back to its old
  // value on leaving.
  int poll(std::vector<std::string>* printed = nullptr) {
    const Keep<int> task(iamslave, 1);
    window.shown.clear();
    const int answer = poll_parent_control();
    if (printed) *printed = window.lines();
    return answer;
  }
};

TEST_F(TaskControlTest, QueriesAreAnsweredOnTheirTagsWithWhatTheTaskHolds) {
  ASSERT_GT(trees_in_mem, 0);
  run("quote some text;");
  // Rearrangements are counted in billions and a rest below a billion: 2 and 500,000,000 make the
  // 2,500,000,000 expected below, more than a signed 32-bit integer holds.
  global_bigrearrangs = 2;
  global_numrearrangs = 500000000;
  best_score_in_all_run = 7;
  numreps_in_all_run = 3;
  attag = 4;
  for (int q : {QUERY_TREES, QUERY_REARRANGEMENTS, QUERY_BEST_SCORE, QUERY_FINISHED, QUERY_REPLICATIONS, QUERY_TAG,
                QUERY_ALGORITHM, QUERY_ERROR_STATE, QUERY_SPEED, QUERY_TEXT_BUFFER}) {
    SCOPED_TRACE(q);
    queue(WORD_QUERY, q);
    EXPECT_EQ(poll(), 0) << "a query does not break off the work";
    // The tag of the answer is worked out from the query's code. For the three queries asked again
    // further down it is the code itself.
    ASSERT_TRUE(arrived(query_answer_tag(q)));
    const QueryAnswer a = read_answer(me, q);
    switch (q) {
      case QUERY_TREES:
        EXPECT_EQ(a.value, trees_in_mem);
        break;
      case QUERY_REARRANGEMENTS:
        EXPECT_EQ(a.rearrangements, 2500000000u);
        break;
      case QUERY_BEST_SCORE:
        EXPECT_EQ(a.score, 7);
        break;
      case QUERY_REPLICATIONS:
        EXPECT_EQ(a.value, 3);
        break;
      case QUERY_TAG:
        EXPECT_EQ(a.value, 4);
        break;
      case QUERY_SPEED:
        EXPECT_EQ(a.value, 16) << "the clock moves a second at each reading: 15 readings within 15 seconds";
        break;
      case QUERY_TEXT_BUFFER:
        ASSERT_EQ(a.lines.size(), static_cast<size_t>(give_total_lines()));
        ASSERT_FALSE(a.lines.empty());
        EXPECT_EQ(a.lines.back(), giveme_one_line(give_total_lines() - 1));
        break;
      // Three queries end here: finished, algorithm and error state. Each is asked again below
      // with the flags set, to see its other answer.
      default:
        EXPECT_EQ(a.value, 0) << "not finished, no search, not in error";
        break;
    }
  }
  // No search is started between the two rounds, yet the algorithm query now answers 9 instead of
  // 0: the answer depends on these flags and not just on a running search.
  run_is_finished = 1;
  slave_in_error = 1;
  for (auto [q, want] : {std::pair{QUERY_FINISHED, 1}, {QUERY_ALGORITHM, 9}, {QUERY_ERROR_STATE, 1}}) {
    queue(WORD_QUERY, q);
    poll();
    ASSERT_TRUE(arrived(q));
    EXPECT_EQ(read_answer(me, q).value, want) << q;
  }
  // Query 3 and codes above 10 get no answer.
  for (int q : {static_cast<int>(QUERY_NONE), 11, 99}) {
    queue(WORD_QUERY, q);
    EXPECT_EQ(poll(), 0);
    EXPECT_TRUE(nothing_waiting()) << q;
  }
}

TEST_F(TaskControlTest, ControlWordsBreakOffOrGoOnAsTheyShould) {
  // The first four fields set up the case, breaks is what the poll returns, and the last five are
  // the globals expected afterwards. A tag of -1 means that no jump was set.
  struct Case {
    int word, item, attag_before;
    bool finished;
    int breaks;
    int calc, loop, wait, search, tag;
  };
  // Where stop bits are combined, one of them wins: wait with loops sets only the wait flag, and
  // all with searches sets only the calculation flag. Only the latter makes this poll break off;
  // wait, loops and searches leave their flag behind and return 0.
  const Case cases[] = {
      {WORD_STOP, -1, 0, false, 1, 0, 0, 0, 0, -1},
      {WORD_STOP, -1, 0, true, 0, 0, 0, 0, 0, -1},     // ignored once the run is finished
      {WORD_RESUME, -1, 0, false, 0, 0, 0, 0, 0, -1},  // outside a pause: nothing
      {WORD_BREAK_WAIT, -1, 0, false, 1, 0, 0, 0, 0, -1},
      {WORD_GOTO_TAG, 2, 2, false, 0, 0, 0, 0, 0, -1},  // already at the tag
      {WORD_GOTO_TAG, 1, 2, false, 1, 0, 0, 0, 0, 1},
      {WORD_SKIP_TO_TAG, 2, 3, false, 0, 0, 0, 0, 0, -1},  // not above the tag passed
      {WORD_SKIP_TO_TAG, 5, 3, false, 1, 0, 0, 0, 0, 5},
      {STOP_WAIT | STOP_LOOPS, -1, 0, false, 0, 0, 0, 1, 0, -1},  // wait only
      {STOP_LOOPS, -1, 0, false, 0, 0, 1, 0, 0, -1},
      {STOP_ALL | STOP_SEARCHES, -1, 0, false, 1, 1, 0, 0, 0, -1},
      {STOP_ALL, -1, 0, true, 0, 0, 0, 0, 0, -1},
      {STOP_SEARCHES, -1, 0, false, 0, 0, 0, 0, 1, -1},  // no search runs
      {4096, -1, 0, false, 0, 0, 0, 0, 0, -1},           // no bit that acts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "word " << c.word << " item " << c.item);
    // Without this reset a case would inherit the flags of the one before. After a stop of
    // everything, interrupted_calc would make the next poll break off without acting on its word,
    // as the end of this test shows.
    interrupted_calc = interrupted_loop = interrupted_wait = interrupted_search = 0;
    setting_pxol_tag = -1;
    attag = c.attag_before;
    run_is_finished = c.finished;
    queue(c.word, c.item);
    EXPECT_EQ(poll(), c.breaks);
    EXPECT_EQ(interrupted_calc, c.calc);
    EXPECT_EQ(interrupted_loop, c.loop);
    EXPECT_EQ(interrupted_wait, c.wait);
    EXPECT_EQ(interrupted_search, c.search);
    EXPECT_EQ(setting_pxol_tag, c.tag);
    // skiptotag is not reset between the cases, so it means something only where the word has just
    // set a jump.
    if (c.tag >= 0) {
      EXPECT_EQ(skiptotag, c.word & 1);
    }
  }
  // Once the calculation is interrupted, every word breaks off unread.
  interrupted_calc = 1;
  run_is_finished = 0;
  queue(WORD_QUERY, QUERY_TAG);
  EXPECT_EQ(poll(), 1);
  // This holds for both directions: no answer was sent, and the query itself was taken off the
  // queue instead of being left for the next poll.
  EXPECT_TRUE(nothing_waiting()) << "the query was not answered";
  interrupted_calc = 0;
  queue(WORD_NO_QUERIES);
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(skip_queries, 1);
}

TEST_F(TaskControlTest, AMessageThatIsNoControlWordIsRefusedAndReported) {
  // A message without the version word of this program's messages.
  pvmlink::initsend(EncodType);
  const int word = WORD_STOP;
  pvmlink::pkint(&word, 1);
  pvmlink::send(me, TAG_CONTROL);
  flush();
  std::vector<std::string> printed;
  EXPECT_EQ(poll(&printed), 0) << "the work goes on";
  EXPECT_TRUE(mentions(printed, "P-XOL: rejected a message (tag 5)")) << testing::PrintToString(printed);
  // A negative word.
  queue(-3);
  EXPECT_EQ(poll(&printed), 0);
  EXPECT_TRUE(mentions(printed, "unknown control word -3"));
  EXPECT_TRUE(nothing_waiting());
}

TEST_F(TaskControlTest, StatusReportsCarryTheStateOfTheRun) {
  queue(WORD_REPORTS_ON);
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(report_to_dad, 1);
  EXPECT_TRUE(nothing_waiting()) << "the poll that turned reports on sent none before";
  numreps_in_all_run = 2;
  global_numrearrangs = 999999999;
  global_bigrearrangs = 1;
  best_score_in_all_run = 12;
  attag = 3;
  {
    // The search and its algorithm are set only inside this block; the Keep objects put the old
    // values back at its end.
    const Keep<int> searching = keep_doing_a_search(1);
    const Keep<int> algorithm(curalg, 2);
    poll();
    const StatusReport r = status();
    EXPECT_EQ(r.replications, 2);
    // One billion and 999,999,999 below it give 1,999,999,999 in a single number.
    EXPECT_EQ(r.rearrangements, 1999999999u);
    EXPECT_EQ(r.trees, trees_in_mem);
    EXPECT_EQ(r.state, 6) << "a search with algorithm 2";
    EXPECT_EQ(r.tag, 3);
    EXPECT_EQ(r.best_score, 12);
    run_is_finished = 1;
    task_paused = 1;
    send_info_to_dad();
    // The end is the lowest bit of the state, turning the 6 of the running search into 7, and the
    // pause is added as 0x100.
    EXPECT_EQ(status().state, 7 | 0x100);
    task_paused = 0;
  }
  EXPECT_EQ(already_reported_end, 1);
  send_info_to_dad();
  EXPECT_TRUE(nothing_waiting()) << "the end is reported once";
  // The user's command name while the run goes on; then the command's own.
  run_is_finished = 0;
  // The report above has marked the end as told. Both flags go back so that the task counts as
  // running again.
  already_reported_end = 0;
  have_user_defined_cmdname = 1;
  user_defined_cmdname = "a rather long command name";
  report_status_to_parent();
  // The name is cut to 14 characters, and the blank after "long" is the fourteenth, so it belongs
  // to the expected text.
  EXPECT_EQ(status().command, "a rather long ");
  queue(WORD_REPORTS_OFF);
  poll();
  status();  // the last report, sent before the word was read
  EXPECT_EQ(report_to_dad, 0);
  poll();
  EXPECT_TRUE(nothing_waiting());
}

TEST_F(TaskControlTest, AFinishedTaskToldToReportTellsItsEndAtOnce) {
  // Set before the word is read. In a run that still goes on, the poll that turns reports on sends
  // none, as the test above shows.
  run_is_finished = 1;
  best_score_in_all_run = 9;
  queue(WORD_REPORTS_ON);
  EXPECT_EQ(poll(), 0);
  const StatusReport r = status();
  EXPECT_EQ(r.state & 1, 1) << "the end, sent with the word, not at the next poll";
  EXPECT_EQ(r.best_score, 9);
  EXPECT_EQ(already_reported_end, 1);
  poll();
  EXPECT_TRUE(nothing_waiting()) << "the end is reported once";
}

TEST_F(TaskControlTest, ThePauseLastsUntilResumedAndStillAnswers) {
  // All four words must be queued before the poll: it does not return while the pause lasts, and
  // this process, being the master too, could not send the resume from inside it. The second pause
  // does not nest, so one resume is enough.
  queue(WORD_PAUSE);
  queue(WORD_QUERY, QUERY_TAG);
  queue(WORD_PAUSE);  // still paused
  queue(WORD_RESUME);
  std::vector<std::string> printed;
  EXPECT_EQ(poll(&printed), 0);
  EXPECT_TRUE(has(printed, "              ----> pausing slave..."));
  EXPECT_TRUE(mentions(printed, "                   (paused for ")) << testing::PrintToString(printed);
  ASSERT_TRUE(arrived(QUERY_TAG));
  EXPECT_EQ(read_answer(me, QUERY_TAG).value, attag) << "answered in the pause";
  EXPECT_EQ(task_paused, 0);
  // Word 6 leaves the pause and breaks off; word 5 leaves it and goes on.
  queue(WORD_PAUSE);
  queue(WORD_BREAK_WAIT);
  EXPECT_EQ(poll(), 1);
  queue(WORD_PAUSE);
  queue(WORD_NO_QUERIES);
  EXPECT_EQ(poll(), 0);
  // The word that ended the pause also had its own effect; it was not used up by the waking.
  EXPECT_EQ(skip_queries, 1);
  EXPECT_TRUE(nothing_waiting());
}

TEST_F(TaskControlTest, TheResultsMessageHoldsWhatTheTaskHasAndTheTaskWaitsToBeReleased) {
  // The group gives the message group data to carry, and the quoted line gives it text. All four
  // return settings are then turned on, so that each section of the message is present.
  run("tgroup =0 first (0 1); quote results text;");
  ASSERT_GT(give_total_lines(), 0);
  returntrees = 1;
  returntxt = 1;
  returntgroups = 1;
  returnaval = 1;
  valreturnval = 3.5;
  // Queued beforehand because send_results_back() does not return until a word releases the task.
  queue(WORD_BREAK_WAIT);  // the release
  {
    const Keep<int> task(iamslave, 1);
    send_results_back();
  }
  EXPECT_EQ(run_is_finished, 1);
  ASSERT_TRUE(arrived(TAG_RESULTS));
  InMessage in(me, TAG_RESULTS);
  // The order of the reads is the layout of the message: four flags, the value, the number of
  // trees, nodz integers for each tree, the group definitions, the group words for each tree, then
  // the number of text lines and the lines. A change in the order of packing must be matched here
  // and in the master's reader.
  EXPECT_EQ(in.get_int(), 1);
  EXPECT_EQ(in.get_int(), 1);
  EXPECT_EQ(in.get_int(), 1);
  EXPECT_EQ(in.get_int(), 1);
  EXPECT_EQ(in.get_double(), 3.5);
  ASSERT_EQ(in.get_int(), trees_in_mem);
  for (int t = 0; t < trees_in_mem; ++t)
    for (int k = 0; k < nodz; ++k) ASSERT_EQ(in.get_int(), mem_tree[t][k]) << "tree " << t << " node " << k;
  for (int w = 0; w < treegroupcells; ++w) EXPECT_EQ(in.get_uint(), treegroupdef[w]);
  for (int t = 0; t < trees_in_mem; ++t)
    for (int w = 0; w < treegroupcells; ++w) EXPECT_EQ(in.get_uint(), treegroup[t][w]);
  const int lines = in.get_int();
  ASSERT_EQ(lines, give_total_lines());
  for (int i = 0; i < lines; ++i) EXPECT_EQ(in.get_text(MAX_MESSAGE_TEXT), giveme_one_line(i));
  in.finish();
}

// A task waiting idle at its end takes its master's word as soon as it is
// there, not when the next poll falls due: every job would pay up to a
// second for it.
TEST_F(TaskControlTest, AnIdleTaskTakesItsMastersWordBeforeAPollIsDue) {
  returnaval = 0;
  progress_now = standing_then_ticking;
  // After its results: the release.
  readings = 0;
  queue(WORD_BREAK_WAIT);
  {
    const Keep<int> task(iamslave, 1);
    send_results_back();
  }
  // The clock stands for 200 readings, so a count below 50 means that the release was taken while
  // no poll could be due.
  EXPECT_LT(readings, 50) << "after the results";
  ASSERT_TRUE(arrived(TAG_RESULTS));
  // Nothing in it is checked here; reading it takes the message off the queue before the second
  // half of the test.
  InMessage(me, TAG_RESULTS);
  // At its return: new instructions.
  static char instructions[64] = "quote again;";
  input_from_master = instructions;
  readings = 0;
  // An empty text asks for the old instructions to be repeated. The task then expects a message
  // with trees, so one with four zeros, meaning no trees, must follow the word.
  queue(WORD_REWIND, -1, "");
  ASSERT_TRUE(OutMessage().add_int(0).add_int(0).add_int(0).add_int(0).send(me, TAG_TREES));
  flush();
  {
    const Keep<int> task(iamslave, 1);
    run("return;");
    iamslave = 0;
  }
  EXPECT_LT(readings, 50) << "at the return";
}

TEST_F(TaskControlTest, ATaskWhoseTaxaChangedReturnsNoTrees) {
  // Makes the number of taxa at the start differ from the present one without touching the data.
  task_identity.slave_initial_nt = nt + 1;
  returnaval = 0;
  queue(WORD_BREAK_WAIT);
  {
    const Keep<int> task(iamslave, 1);
    send_results_back();
  }
  ASSERT_TRUE(arrived(TAG_RESULTS));
  InMessage in(me, TAG_RESULTS);
  // These are the four flags that open the message; trees are held in memory, but their flag is 0
  // like the others.
  for (int want : {0, 0, 0, 0}) EXPECT_EQ(in.get_int(), want);
  in.finish();
}

TEST_F(TaskControlTest, TheReturnListSetsWhatIsReturnedAndNewInstructionsStartAgain) {
  static char instructions[64] = "quote started again;";
  input_from_master = instructions;
  queue(WORD_REWIND, -1, "");
  ASSERT_TRUE(OutMessage().add_int(0).add_int(0).add_int(0).add_int(0).send(me, TAG_TREES));
  flush();
  const int held = trees_in_mem;
  std::vector<std::string> lines;
  {
    const Keep<int> task(iamslave, 1);
    // The 7 is taken as the number belonging to value, while the 5 follows an unknown word and so
    // is reported as a keyword itself. An unknown word does not end the list: the settings around
    // it still hold.
    lines = run("return notrees text value 7 tgroups p bogus 5;");
    iamslave = 0;
  }
  EXPECT_EQ(returntrees, 0);
  EXPECT_EQ(returntxt, 1);
  EXPECT_EQ(returnaval, 1);
  EXPECT_EQ(valreturnval, 7);
  EXPECT_EQ(returntgroups, 1);
  EXPECT_EQ(send_polytomized_tree_back, 1);
  EXPECT_TRUE(has(lines, "Unrecognized keyword in return command: 5 (ignored)"));
  EXPECT_TRUE(has(lines, "Unrecognized keyword in return command: bogus (ignored)")) << testing::PrintToString(lines);
  EXPECT_TRUE(has(lines, "Receiving new set of instructions from master..."));
  EXPECT_TRUE(has(lines, "Previous instructions will be repeated..."));
  EXPECT_TRUE(has(lines, "Received no trees from parent; " + std::to_string(held) + " trees already in buffer"));
  EXPECT_TRUE(has(lines, "started again")) << "the instructions ran from their start";
  EXPECT_EQ(run_is_finished, 0) << "running again";
  EXPECT_EQ(attag, 0);
}

TEST_F(TaskControlTest, AnErrorTakesTheTaskToItsLastReturnWithItsText) {
  // The error falls between the two quotes. Only "one" may be printed, and the task must then go
  // on at the return rather than at "quote two".
  static char instructions[128] = "quote one;errmsg boom;quote two;return notrees;";
  input_from_master = instructions;
  // The master is polled only in the wait at the return.
  communication_interval = 1000000;
  // At the return, new instructions end the wait.
  queue(WORD_REWIND, -1, "quote fresh;");
  ASSERT_TRUE(OutMessage().add_int(0).add_int(0).add_int(0).add_int(0).send(me, TAG_TREES));
  flush();
  std::vector<std::string> lines;
  {
    const Keep<int> task(iamslave, 1);
    lines = run(instructions);
    iamslave = 0;
  }
  EXPECT_TRUE(has(lines, "one")) << testing::PrintToString(lines);
  EXPECT_TRUE(has(lines, "... SOME ERROR OCCURED, QUITTING..."));
  EXPECT_FALSE(has(lines, "two")) << "the rest of the instructions is skipped";
  EXPECT_TRUE(has(lines, "fresh")) << "the new instructions ran";
  // The return list does not ask for text, so this setting can only come from the error.
  EXPECT_EQ(returntxt, 1) << "a failing task returns its text";
  EXPECT_EQ(returntrees, 0) << "the return list was read";
}

TEST_F(TaskControlTest, ReturnWordsTurnSettingsOnAndOff) {
  struct Case {
    const char* words;
    int value, poly, trees;
  };
  // The words act from left to right, so "value 1 noval" ends with no value. A bare "no" turns off
  // the polytomized tree and leaves the trees on, while "tr" and "notr" are enough to name the
  // trees.
  const Case cases[] = {{"value 1 noval", 0, -1, 1}, {"p", 0, 1, 1},   {"p nopoly", 0, 0, 1},
                        {"p no", 0, 0, 1},           {"tr", 0, -1, 1}, {"notr", 0, -1, 0}};
  static char instructions[64] = "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    returnaval = 0;
    returntrees = 1;
    // Neither "p" nor "nopoly" gives -1, so a -1 afterwards shows that the words did not touch the
    // setting.
    send_polytomized_tree_back = -1;
    input_from_master = instructions;
    // Each return waits for a word and a message with trees, so every case needs its own pair. The
    // check at the end of the loop sees that both were used up.
    queue(WORD_REWIND, -1, "");
    ASSERT_TRUE(OutMessage().add_int(0).add_int(0).add_int(0).add_int(0).send(me, TAG_TREES));
    flush();
    {
      const Keep<int> task(iamslave, 1);
      run(std::string("return ") + c.words + ";");
      iamslave = 0;
    }
    EXPECT_EQ(returnaval, c.value);
    EXPECT_EQ(send_polytomized_tree_back, c.poly);
    EXPECT_EQ(returntrees, c.trees);
    EXPECT_TRUE(nothing_waiting());
  }
}

TEST_F(TaskControlTest, ReplacementTreesGrowTheBufferOrReplaceTheTrees) {
  // 90 trees held in a buffer of 100; 30 more come, added after them.
  const std::vector<int> first(mem_tree[0], mem_tree[0] + nodz);
  for (int t = 0; t < 90; ++t) std::copy(first.begin(), first.end(), mem_tree[t]);
  set_trees_in_mem(90);
  // The second of the four leading integers is the number of trees and the fourth tells whether
  // they replace those held. The trees follow with nodz integers each.
  const auto send = [&](int count, int replace) {
    OutMessage out;
    out.add_int(0).add_int(count).add_int(0).add_int(replace);
    for (int i = 0; i < count; ++i) out.add_ints(first.data(), nodz);
    ASSERT_TRUE(out.send(me, TAG_TREES));
    flush();
  };
  send(30, 0);
  window.shown.clear();
  receive_replacement_trees();
  EXPECT_TRUE(has(window.lines(), "Received 30 trees from parent")) << testing::PrintToString(window.lines());
  EXPECT_EQ(trees_in_mem, 120);
  // 90 held and 30 received make 120, which the buffer of 100 cannot take; it grows to 200, not
  // just to the 120 needed.
  EXPECT_EQ(maxtrees, 200);
  // With the replace flag set the two trees stand alone, so the count is 2 and not 122.
  send(2, 1);
  receive_replacement_trees();
  EXPECT_EQ(trees_in_mem, 2);
  // A tree with a node out of range is refused whole.
  OutMessage bad;
  bad.add_int(0).add_int(1).add_int(0).add_int(1);
  std::vector<int> broken = first;
  broken[0] = nodz + 5;
  bad.add_ints(broken.data(), nodz);
  ASSERT_TRUE(bad.send(me, TAG_TREES));
  flush();
  window.shown.clear();
  receive_replacement_trees();
  EXPECT_TRUE(mentions(window.lines(), "P-XOL: rejected a message (tag 7)"));
}

TEST_F(TaskControlTest, WaitsForAParentThatIsNoneEndAtOnce) {
  // This process was not started by a master: its start-up finds no parent
  // and receives nothing.
  received_all_data = 0;
  receive_data_and_settings();
  EXPECT_EQ(received_all_data, 0);
  // The start-up has asked PVM for the parent and overwritten the id set by the fixture. PVM
  // reports a missing parent as a negative number.
  EXPECT_LE(task_identity.mydadid, 0);
  const int held = trees_in_mem;
  // Both ids must count as no parent. In PVM a sender of -1 stands for any task, so a plain
  // receive with it would wait for a message from anyone.
  for (int dad : {0, -1}) {
    SCOPED_TRACE(dad);
    task_identity.mydadid = dad;
    window.shown.clear();
    receive_replacement_trees();
    EXPECT_TRUE(has(window.lines(), "Could not receive trees from parent (possible communication error)"))
        << testing::PrintToString(window.lines());
    EXPECT_EQ(trees_in_mem, held);
  }
}

// The master's side: jobs whose one task is this process.
class JobControlTest : public TaskControlTest {
 protected:
  void SetUp() override {
    TaskControlTest::SetUp();
    if (IsSkipped()) return;
    run("pxol hosts;");
  }
  // A running job named name with the given task ids.
  int add_job(const char* name, std::vector<int> tids) {
    set_parallel_mem();
    for (int s = 0; s < MAX_JOBS; ++s) {
      ParallelJob& job = joblist[s];
      if (job.in_use) continue;
      job.in_use = 1;
      std::snprintf(job.name, sizeof job.name, "%s", name);
      job.num_tasks = static_cast<int>(tids.size());
      std::copy(tids.begin(), tids.end(), job.task_ids);
      job.job_number = jobsdone++;
      job.taxa_at_launch = nt;
      job.paused = 0;
      return s;
    }
    return -1;
  }
  // Takes the word off the queue, so that nothing_waiting() can be asked at the end. -1 stands for
  // no message.
  int word_received() {
    if (!arrived(TAG_CONTROL)) return -1;
    return read_control(me).word;
  }
};

TEST_F(JobControlTest, KillStopPauseAndResumeSendTheirWordsAndReport) {
  EXPECT_TRUE(has(run("pxol kill 0;"), "P-XOL: no parallel job is running")) << "before any job";
  const int slot = add_job("alpha", {me});
  EXPECT_EQ(run("pxol pause alpha;"), std::vector<std::string>{"Paused 1 jobs"});
  EXPECT_EQ(word_received(), WORD_PAUSE);
  EXPECT_EQ(joblist[slot].paused, 1);
  EXPECT_EQ(run("pxol resume 0;"), std::vector<std::string>{"Resumed 1 jobs"});
  EXPECT_EQ(word_received(), WORD_RESUME);
  EXPECT_EQ(joblist[slot].paused, 0);
  EXPECT_EQ(run("pxol stop 0;"), std::vector<std::string>{"Stopped 1 jobs"});
  EXPECT_EQ(word_received(), WORD_STOP);
  // Options may be shortened: "s" and "a" stand for searches and all, "lo" for loops. Their bits
  // are joined into one word, so the task gets one message and not one for each option.
  EXPECT_EQ(run("pxol halt [s a] alpha;"), std::vector<std::string>{"Sent signal to 1 jobs"});
  EXPECT_EQ(word_received(), STOP_SEARCHES | STOP_ALL);
  EXPECT_EQ(run("pxol stop [wait lo] 0;"), std::vector<std::string>{"Sent signal to 1 jobs"});
  EXPECT_EQ(word_received(), STOP_WAIT | STOP_LOOPS);
  EXPECT_EQ(run("pxol kill alpha;"), std::vector<std::string>{"Killed 1 jobs"});
  EXPECT_EQ(word_received(), WORD_KILL);
  EXPECT_EQ(joblist[slot].in_use, 0) << "the slot is free";
  EXPECT_EQ(run("pxol kill 0;"), std::vector<std::string>{"Killed 0 jobs"}) << "no longer running";
  EXPECT_TRUE(nothing_waiting());
}

TEST_F(JobControlTest, BadOptionsAndTaskListsAreRefused) {
  add_job("alpha", {me});
  // The second job is needed for the last case, where a task list follows two jobs.
  add_job("beta", {me});
  const std::pair<const char*, const char*> cases[] = {
      {"pxol stop [] 0;", "P-XOL: stop: specify options wait, loops, searches, or all"},
      {"pxol stop [now] 0;", "P-XOL: unidentified keyword in stop options: now"},
      {"pxol pause 0 1 = 0;", "Tasks can be specified only for a one job at a time!"},
  };
  for (auto [command, message] : cases) EXPECT_TRUE(mentions(run(command), message)) << command;
  EXPECT_TRUE(nothing_waiting()) << "nothing was sent";
}

TEST_F(JobControlTest, TasksOfOneJobArePausedAloneAndTheJobIsNotMarked) {
  // Four tasks: this process is task 3; the others never existed.
  const int slot = add_job("alpha", {0x7ffff001, 0x7ffff002, 0x7ffff003, me});
  EXPECT_EQ(run("pxol pause alpha = 3;"), std::vector<std::string>{"Paused 1 tasks"});
  EXPECT_EQ(word_received(), WORD_PAUSE);
  EXPECT_EQ(joblist[slot].paused, 0);
  // Task 0 does not exist and is counted all the same: the number tells how many tasks were
  // addressed, not how many received the word.
  EXPECT_EQ(run("pxol resume 0 = 0 3;"), std::vector<std::string>{"Resumed 2 tasks"});
  // Quitting kills every job silently and frees the slots.
  send_control_to_all_jobs(WORD_KILL);
  EXPECT_FALSE(any_job_active());
}

TEST_F(JobControlTest, AgainSendsNewInstructionsAndTheTaskStartsOver) {
  add_job("alpha", {me});
  // The second semicolon does not end the command: all that follows the equals sign is sent as the
  // new instructions, and none of it runs here.
  const std::vector<std::string> lines = run("pxol again alpha = quote anew; return;");
  flush();
  EXPECT_TRUE(has(lines, "P-XOL: starting again job alpha")) << testing::PrintToString(lines);
  // The task's side of the same messages.
  static char old_instructions[64] = "quote old;return;";
  input_from_master = old_instructions;
  // Values other than those of a fresh start, so that the checks below can see them reset.
  attag = 6;
  global_bigrearrangs = 4;
  std::vector<std::string> printed;
  EXPECT_EQ(poll(&printed), 1) << "new instructions break off the work";
  EXPECT_EQ(rewind_instructions, 1);
  EXPECT_TRUE(has(printed, "Receiving new set of instructions from master..."));
  EXPECT_NE(std::string(input_from_master).find("quote anew;"), std::string::npos) << input_from_master;
  EXPECT_EQ(attag, 0);
  EXPECT_EQ(global_bigrearrangs, 0u);
  EXPECT_EQ(best_score_in_all_run, -1);
  window.shown.clear();
  // The poll has read only the control word. The message with trees that the master sent along is
  // still waiting and has to be taken here.
  receive_replacement_trees();
  EXPECT_TRUE(mentions(window.lines(), "Received no trees from parent;")) << "the four-zero message";
  EXPECT_TRUE(nothing_waiting());
}

TEST_F(TaskControlTest, ATaskWatchingItsOwnJobReportsItsTotalsToItsParent) {
  // This task's own job: task 0 reports (through the daemon), task 1 died
  // after its last report.
  set_parallel_mem();
  ParallelJob& job = joblist[0];
  job = ParallelJob{};
  job.in_use = 1;
  job.num_tasks = 2;
  job.task_ids[0] = job.task_ids[1] = me;
  const Keep<int> task(iamslave, 1);
  // Makes a row for the job with one record for each task and a last one for the totals, read
  // below through back(). The record of the dead task can be filled only once the row exists.
  start_monitor_records({0});
  TaskStatusRecord& gone = moni_tata[0][1];
  gone.replications = 5;
  gone.trees = 3;
  gone.billions = 2;
  gone.rearrangements = 700000000;
  gone.finished = 1;
  gone.alive = 0;
  StatusReport sub;
  sub.replications = 4;
  sub.trees = 2;
  // Sent as one number; the totals hold it as 1 billion and 600,000,000.
  sub.rearrangements = 1600000000;
  sub.command = "ERROR";
  sub.best_score = 42;
  ASSERT_TRUE(send_status(me, sub));
  flush();
  returntxt = 0;
  best_score_in_all_run = 50;
  EXPECT_TRUE(status_sweep({0}));
  // 1 + 2 billions and 600,000,000 + 700,000,000 below a billion.
  const TaskStatusRecord& totals = moni_tata[0].back();
  EXPECT_EQ(totals.replications, 9);
  EXPECT_EQ(totals.trees, 5);
  // The rests add up to 1,300,000,000, so one billion is carried over: 1 + 2 + 1 = 4, with
  // 300,000,000 left.
  EXPECT_EQ(totals.billions, 4u);
  EXPECT_EQ(totals.rearrangements, 300000000u);
  EXPECT_EQ(subjob_totals.replications, 9);
  EXPECT_EQ(returntxt, 1) << "a task of its job in error: the task returns its text";
  // The lower score is the better one, so 42 takes the place of the task's own 50.
  EXPECT_EQ(best_score_in_all_run, 42) << "the best score of its job is the task's own";

  numreps_in_all_run = 1;
  global_numrearrangs = 10;
  global_bigrearrangs = 0;
  // The totals of the job are added only while it is being watched: 1 + 9 replications, 10 +
  // 4,300,000,000 rearrangements and 5 more trees. That sum is above 4,294,967,295, so the report
  // must carry more than 32 bits.
  for (int watching : {1, 0}) {
    SCOPED_TRACE(watching);
    const Keep<int> monitors(monitoring, watching);
    report_status_to_parent();
    const StatusReport r = status();
    EXPECT_EQ(r.replications, watching ? 10 : 1);
    EXPECT_EQ(r.rearrangements, watching ? 4300000010u : 10u);
    EXPECT_EQ(r.trees, trees_in_mem + (watching ? 5 : 0));
  }
  // The slot is freed because both of its tasks bear the id of this process, and the job must not
  // be taken for a running one later.
  job.in_use = 0;
}

}  // namespace
