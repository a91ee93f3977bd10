// Gathering results and watching jobs against a real PVM daemon. The test
// process is the master and also plays the task: a job's task id is the
// test's own, and the messages a task would send (results, status reports)
// are sent by the test to itself, laid out as a task writes them. A task
// that dies is a probe task of the program, which ends at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/data.h"
#include "output/output.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "tests/support/pvm_test.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Tree = std::vector<int>;

// Trees of the four taxa A B C D (node count 7): ((A B)(C D)) and ((A C)(B D)).
const Tree AB_CD = {5, 5, 6, 6, 7, 4, 4};
const Tree AC_BD = {5, 6, 5, 6, 7, 4, 4};

// A results message laid out as a task writes it.
struct Results {
  int trees_flag = 1, text_flag = 0, groups_flag = 0, value_flag = 0;
  double value = 0;
  std::vector<Tree> trees;
  int sector = -1;  // for exclusive sectors: 1 when the resolution follows (-1: no flag)
  Tree resolution;
  std::vector<std::string> lines;
};

class GatherTest : public PvmTest {
 protected:
  void SetUp() override {
    PvmTest::SetUp();
    if (IsSkipped()) return;
    initialize_winbufsiz(50);  // the display buffer, where the tasks' text goes
    run("xread 3 4 A 000 B 011 C 101 D 110 ;");
    run("pxol hosts;");
    set_auto_tree_groups(true);
  }
  void TearDown() override {
    for (int s = 0; s < MAX_JOBS && joblist; ++s) release_job_slot(s);
    PvmTest::TearDown();
  }

  // Fills slot s with a running job of the given task ids.
  void launch(int s, const char* name, std::vector<int> tids, int taxa = -1) { fill_job_slot(s, name, tids, taxa); }

  void send_results(const Results& r, int taxa_slots = -1) {
    OutMessage out;
    out.add_int(r.trees_flag).add_int(r.text_flag).add_int(r.groups_flag).add_int(r.value_flag);
    if (r.value_flag) out.add_double(r.value);
    if (r.trees_flag) {
      out.add_int(static_cast<int>(r.trees.size()));
      for (const Tree& t : r.trees) {
        Tree row = t;
        if (taxa_slots > 0) row.resize(static_cast<size_t>(taxa_slots), 0);
        out.add_ints(row.data(), static_cast<int>(row.size()));
      }
      if (r.sector >= 0) out.add_int(r.sector);
      if (r.sector == 1) out.add_ints(r.resolution.data(), static_cast<int>(r.resolution.size()));
    }
    if (r.text_flag) {
      out.add_int(static_cast<int>(r.lines.size()));
      for (const std::string& line : r.lines) out.add_text(line);
    }
    ASSERT_TRUE(out.send(me, TAG_RESULTS));
    arrive(TAG_RESULTS);
  }

  // A status report laid out as a task writes it.
  void send_status(int reps, uint64_t rest, uint64_t billions, int trees, int state, const char* command,
                   double score) {
    OutMessage out;
    out.add_int(reps).add_uint64(rest).add_uint64(billions).add_int(trees).add_int(state).add_int(0);
    char name[STATUS_CMDNAME_BYTES] = {};
    std::memcpy(name, command, std::min(std::strlen(command), sizeof name - 1));
    pvmlink::pkbyte(name, STATUS_CMDNAME_BYTES);
    out.add_double(score);
    ASSERT_TRUE(out.send(me, TAG_STATUS));
    arrive(TAG_STATUS);
  }

  // Runs body as a command would run; the lines it printed.
  template <class F>
  std::vector<std::string> run_body(F&& body) {
    window.shown.clear();
    with_trap_frame(body);
    return window.lines();
  }

  static Tree tree_at(int i) { return Tree(mem_tree[i], mem_tree[i] + nodz); }

  static std::vector<std::string> display_lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < give_total_lines(); ++i) lines.emplace_back(giveme_one_line(i));
    return lines;
  }
};

TEST_F(GatherTest, TreesLandInAGroupOfTheirTaskWithValueAndTextShown) {
  run("tread (A (B (C D)));");
  ASSERT_EQ(trees_in_mem, 1);
  const Tree before = tree_at(0);
  launch(0, "J", {me});
  // An answer to query 6 left queued comes on the same tag: it is passed over.
  ASSERT_TRUE(OutMessage().add_int(3).send(me, TAG_RESULTS));
  Results r;
  r.text_flag = r.value_flag = 1;
  r.value = 2.5;
  r.trees = {AB_CD, AC_BD};
  r.lines = {"hello", "world"};
  send_results(r);
  clear_text_buffer();
  const std::vector<std::string> lines = run("pxol get J;");
  EXPECT_TRUE(has(lines, "Getting results from J")) << joined(lines);
  EXPECT_TRUE(has(lines, "Got results from J (1 slave tasks)")) << joined(lines);
  EXPECT_FALSE(mentions(lines, "NOTE")) << joined(lines);
  ASSERT_EQ(trees_in_mem, 3);
  EXPECT_EQ(tree_at(0), before);
  EXPECT_EQ(tree_at(1), AB_CD);
  EXPECT_EQ(tree_at(2), AC_BD);
  EXPECT_DOUBLE_EQ(pexit[0], 2.5);
  EXPECT_STREQ(treegroup_name(0), "Task_0_J");
  EXPECT_STREQ(treegroup_name(1), "PreviousTrees");
  EXPECT_EQ(nextautotreegroup, 2);
  const std::vector<std::pair<int, int>> in_group = {{0, 1}, {1, 0}, {2, 0}};
  for (const auto& [tree, group] : in_group) {
    EXPECT_TRUE(tree_in_group(tree, group)) << tree;
    EXPECT_FALSE(tree_in_group(tree, 1 - group)) << tree;
  }
  const std::vector<std::string> text = display_lines();
  EXPECT_TRUE(has(text, "   TEXT-BUFFER FROM TASK 0:")) << joined(text);
  EXPECT_TRUE(has(text, "   hello"));
  EXPECT_TRUE(has(text, "   world"));
  EXPECT_EQ(joblist[0].in_use, 0) << "the slot is released";
  EXPECT_EQ(run("pxol get 0;"), std::vector<std::string>{}) << "the job no longer runs";
}

TEST_F(GatherTest, ATaskThatDiedIsReportedAndTheOthersResultsAreKept) {
  run("tread (A (B (C D)));");
  const Tree before = tree_at(0);
  launch(0, "Two", {me, dead_task()});
  Results r;
  r.trees = {AC_BD};
  send_results(r);
  const std::vector<std::string> lines = run("pxol get Two; quote next;");
  EXPECT_TRUE(has(lines, "Got results from Two (2 slave tasks)")) << joined(lines);
  EXPECT_TRUE(has(lines, "NOTE: some tasks had unexpectedly crashed or died:")) << joined(lines);
  EXPECT_TRUE(has(lines, "     1")) << joined(lines);
  EXPECT_TRUE(has(lines, "next")) << "the commands after it run";
  EXPECT_EQ(received[0], 1);
  EXPECT_EQ(received[1], 255);
  ASSERT_EQ(trees_in_mem, 2);
  EXPECT_EQ(tree_at(0), before);
  EXPECT_EQ(tree_at(1), AC_BD);
}

TEST_F(GatherTest, BadResultsAreRefusedAndTheTreesStayAsTheyWere) {
  run("tread (A (B (C D)));");
  const Tree before = tree_at(0);
  Tree cycle = AB_CD;
  cycle[5] = 6;
  cycle[6] = 5;
  Tree count_out_of_range = AB_CD;
  count_out_of_range[4] = 8;
  Tree parent_a_terminal = AB_CD;
  parent_a_terminal[0] = 1;
  Tree lone_child = {5, 5, 6, 0, 7, 4, 4};
  struct Case {
    const char* name;
    std::vector<int> items;  // after the version word
    const char* why;
  };
  const auto with_tree = [](const Tree& t) {
    std::vector<int> items = {1, 0, 0, 0, 1};
    items.insert(items.end(), t.begin(), t.end());
    return items;
  };
  const std::vector<Case> cases = {
      {"a flag out of range", {2, 0, 0, 0, 0}, "return flag out of range (2)"},
      {"a negative tree count", {1, 0, 0, 0, -1}, "tree count out of range (-1)"},
      {"fewer trees than counted", {1, 0, 0, 0, 2, 5, 5, 6, 6, 7, 4, 4}, "message too short"},
      {"items left over", {0, 0, 0, 0, 7}, "message too long"},
      {"a cycle", with_tree(cycle), "a tree that does not hold together"},
      {"a node count beyond the tree", with_tree(count_out_of_range), "a tree that does not hold together"},
      {"a terminal as parent", with_tree(parent_a_terminal), "a tree that does not hold together"},
      {"a node of one child", with_tree(lone_child), "a tree that does not hold together"},
      {"a negative line count", {0, 1, 0, 0, -3}, "line count out of range (-3)"},
  };
  for (const Case& c : cases) {
    launch(0, "Bad", {me});
    pvmlink::initsend(EncodType);
    std::vector<int> items = {MESSAGE_VERSION};
    items.insert(items.end(), c.items.begin(), c.items.end());
    pvmlink::pkint(items.data(), static_cast<int>(items.size()));
    pvmlink::send(me, TAG_RESULTS);
    arrive(TAG_RESULTS);
    const std::vector<std::string> lines = run("pxol get Bad;");
    EXPECT_TRUE(mentions(lines, "P-XOL: rejected a message (tag 6) from task")) << c.name << "\n" << joined(lines);
    EXPECT_TRUE(mentions(lines, c.why)) << c.name << "\n" << joined(lines);
    EXPECT_TRUE(has(lines, "NOTE: some tasks had unexpectedly crashed or died:")) << c.name;
    ASSERT_EQ(trees_in_mem, 1) << c.name;
    EXPECT_EQ(tree_at(0), before) << c.name;
  }
}

TEST_F(GatherTest, TreesOfAnotherDataSetAreDroppedButValueAndTextCome) {
  launch(0, "Old", {me}, 5);
  Results r;
  r.text_flag = r.value_flag = 1;
  r.value = 7;
  r.trees = {AB_CD, AC_BD};
  r.lines = {"done"};
  send_results(r, 9);
  clear_text_buffer();
  const std::vector<std::string> lines = run("pxol get Old;");
  EXPECT_TRUE(has(lines, "Note: trees from job Old will be ignored (job is for 5 taxa, not 4)")) << joined(lines);
  EXPECT_EQ(trees_in_mem, 0);
  EXPECT_DOUBLE_EQ(pexit[0], 7);
  EXPECT_TRUE(has(display_lines(), "   done"));
}

TEST_F(GatherTest, OneJobEnlargesTheBufferAndTwoJobsLoseWhatDoesNotFit) {
  Results many;
  many.trees.assign(150, AB_CD);
  launch(0, "Big", {me});
  send_results(many);
  run("pxol get Big;");
  EXPECT_EQ(maxtrees, 200);
  EXPECT_EQ(trees_in_mem, 150);

  Results more;
  more.trees.assign(40, AC_BD);
  launch(0, "X", {me});
  launch(1, "Y", {me});
  send_results(more);
  send_results(more);
  const Tree last = tree_at(149);
  const std::vector<std::string> lines = run("pxol get X Y;");
  EXPECT_EQ(maxtrees, 200) << "never enlarged for two jobs";
  EXPECT_EQ(trees_in_mem, 200);
  EXPECT_EQ(tree_at(149), last);
  EXPECT_EQ(tree_at(199), AC_BD);
  EXPECT_TRUE(has(lines, "NOTE: job Y returned more trees than could be stored")) << joined(lines);
  EXPECT_FALSE(mentions(lines, "job X returned more")) << joined(lines);
}

// A job of exclusive sectors, of which only some were launched: the
// resolution a task returns is stored twice, in a group of its own, and the
// combination of the resolutions becomes one more tree.
TEST_F(GatherTest, SectorResolutionsAreKeptAndCombined) {
  run("tread (A (B (C D)));");
  launch(0, "Sec", {me});
  joblist[0].sector_mode = 2;
  joblist[0].partial_sectors = 1;
  Results r;
  r.trees = {AB_CD};
  r.sector = 1;
  r.resolution = AC_BD;
  send_results(r);
  const std::vector<std::string> lines = run("pxol get Sec;");
  ASSERT_EQ(trees_in_mem, 5) << joined(lines);
  EXPECT_EQ(tree_at(1), AB_CD);
  EXPECT_EQ(tree_at(2), AC_BD);
  EXPECT_EQ(tree_at(3), AC_BD);
  EXPECT_TRUE(has(lines, "Combined results from sectors in tree 4")) << joined(lines);
  const std::vector<std::pair<int, const char*>> groups = {
      {0, "Task_0_Sec"}, {1, "TreeSector_0_Sec"}, {2, "PreviousTrees"}, {4, "Combination_Sec_1_sectors"}};
  for (const auto& [g, name] : groups) EXPECT_STREQ(treegroup_name(g), name) << g;
  const std::vector<std::pair<int, int>> member = {{0, 2}, {1, 0}, {2, 1}, {3, 1}, {4, 4}};
  for (const auto& [tree, group] : member) EXPECT_TRUE(tree_in_group(tree, group)) << tree;
  EXPECT_FALSE(tree_in_group(1, 1));
  EXPECT_FALSE(tree_in_group(2, 0)) << "the copies are in their own group alone";
}

TEST_F(GatherTest, GetbufsShowsTheTextOfEveryTaskAndLeavesTheJobRunning) {
  launch(0, "T", {me, dead_task()});
  QueryAnswer text;
  text.lines = {"first", "second"};
  ASSERT_TRUE(send_answer(me, QUERY_TEXT_BUFFER, text));
  arrive(TAG_TEXT_BUFFER);
  clear_text_buffer();
  const std::vector<std::string> lines = run("pxol getbufs T;");
  EXPECT_TRUE(has(lines, "Retrieving text buffer(s) from job T")) << joined(lines);
  EXPECT_TRUE(has(lines, "   Task 1 is unresponsive")) << joined(lines);
  const std::vector<std::string> shown = display_lines();
  EXPECT_TRUE(has(shown, "   TEXT-BUFFER FROM TASK 0:")) << joined(shown);
  EXPECT_TRUE(has(shown, "   second"));
  EXPECT_EQ(joblist[0].in_use, 1);
}

TEST_F(GatherTest, ErrorsOfTheGatheringKeywords) {
  const std::vector<std::pair<std::string, std::string>> before_any_job = {
      {"pxol get J;", "P-XOL: no parallel jobs to retrieve"},
      {"pxol getbufs J;", "No parallel jobs to retrieve"},
      {"pxol wait J;", "P-XOL: no parallel job is running"},
      {"pxol cleansig;", "P-XOL: no parallel job is running"},
  };
  for (const auto& [command, message] : before_any_job) EXPECT_TRUE(mentions(run(command), message)) << command;
  launch(0, "J", {me});
  const std::vector<std::pair<std::string, std::string>> with_a_job = {
      {"pxol get ;", "P-XOL: get: must specify job to retrieve!"},
      {"pxol getbufs ;", "must specify job to retrieve!"},
      {"pxol wait [0] J;", "P-XOL: timeout for \"wait\" must be > 0"},
      {"pxol wait [5 J;", "P-XOL: expected closing brackets for wait timeout"},
  };
  for (const auto& [command, message] : with_a_job) EXPECT_TRUE(mentions(run(command), message)) << command;
  // A condition of 8000 characters (runs of blanks count as one), read from a file.
  const std::string file = ::testing::TempDir() + "long_condition.run";
  {
    std::ofstream out(file);
    out << "pxol wait (" << std::string(3000, ' ') << std::string(7998, '1') << ") J;\n";
  }
  EXPECT_TRUE(mentions(run("proc " + file + ";"), "P-XOL: condition is too long (max.: 8000 characters)"));
  std::remove(file.c_str());
  release_job_slot(0);
  EXPECT_TRUE(mentions(run("pxol wait 0;"), "P-XOL: no jobs to monitor!"));
}

TEST_F(GatherTest, WaitEndsWhenAllJobsFinishShowingTheTableOnce) {
  launch(0, "W", {me});
  send_status(3, 600000000, 1, 2, 1 | (2 << 1), "bbreak", 17);
  const std::vector<std::string> lines = run("pxol wait W;");
  EXPECT_EQ(waitsuccess, 1);
  EXPECT_TRUE(has(lines, "P-XOL: wait: all jobs monitored finished running")) << joined(lines);
  ASSERT_TRUE(has(lines, "Job     Task/Host Command Trees Repls.         Rearrangs.         Score  Stat"))
      << joined(lines);
  EXPECT_TRUE(mentions(lines, "   bbreak    2    3         1,600,000,000")) << joined(lines);
  EXPECT_TRUE(mentions(lines, "done")) << joined(lines);
  const TaskStatusRecord& r = moni_tata[0][0];
  EXPECT_EQ(r.algorithm, 2);
  EXPECT_EQ(r.finished, 1);
  EXPECT_EQ(r.host, 0);
  EXPECT_EQ(moni_tata[0][1].billions, 1u) << "the totals";
  EXPECT_EQ(monitoring, 0);
  EXPECT_EQ(joblist[0].in_use, 1) << "wait leaves the job running";
}

TEST_F(GatherTest, WaitEndsWhenItsConditionHolds) {
  launch(0, "C", {me});
  send_status(0, 5, 0, 1, 0, "mult", -1);
  const std::vector<std::string> lines = run("pxol wait (1 > 0) C;");
  EXPECT_EQ(waitsuccess, 1);
  EXPECT_TRUE(has(lines, "P-XOL: wait: condition is fulfilled")) << joined(lines);
  EXPECT_TRUE(mentions(lines, "running")) << joined(lines);
}

// While jobs are watched the condition is evaluated on every pass without
// macro reports and with the console's command recall on; while a job is
// gathered its tasks' text is stored uncompressed. Each setting is given
// back afterwards.
TEST_F(GatherTest, WaitAndGetHoldTheirOutputSettingsAndGiveThemBack) {
  static int reports_seen, recall_seen, compression_seen;
  reports_seen = recall_seen = compression_seen = -1;
  const Keep<int> reports(*macro_hooks.report_switch(), 1);
  const Keep<int> recall(recall_commands, 0);
  const Keep<int> compression(pressbuff, 1);
  const Keep<int (*)(char*)> condition(macro_hooks.true_condition, [](char*) {
    reports_seen = *macro_hooks.report_switch();
    recall_seen = recall_commands;
    return 1;
  });
  launch(0, "C", {me});
  send_status(0, 5, 0, 1, 0, "mult", -1);
  EXPECT_TRUE(has(run("pxol wait (1 > 0) C;"), "P-XOL: wait: condition is fulfilled")) << window.all();
  EXPECT_EQ(reports_seen, 0);
  EXPECT_EQ(recall_seen, 1);
  EXPECT_EQ(*macro_hooks.report_switch(), 1);
  EXPECT_EQ(recall_commands, 0);

  // The gathering's progress display shows the switch in force.
  struct PeekingWindow : RecordingWindow {
    std::function<void()> peek;
    void updateBuffer(const char* text) override {
      RecordingWindow::updateBuffer(text);
      if (peek) peek();
    }
  } peeking;
  peeking.install();
  peeking.peek = [] { compression_seen = pressbuff; };
  Results r;
  r.text_flag = 1;
  r.trees_flag = 0;
  r.lines = {"a          b"};
  send_results(r);
  clear_text_buffer();
  run("pxol get C;");
  EXPECT_EQ(compression_seen, 0);
  EXPECT_EQ(pressbuff, 1);
  EXPECT_TRUE(has(display_lines(), "   a          b")) << joined(display_lines());
}

TEST_F(GatherTest, ATaskThatDiesDuringAWaitIsShownDeadAndGwaitGathersTheRest) {
  quiet();
  run("tread (A (B (C D)));");
  const Tree before = tree_at(0);
  launch(0, "G", {me, dead_task()});
  send_status(1, 0, 0, 1, 1, "return", 9);
  Results r;
  r.trees = {AB_CD};
  send_results(r);
  const std::vector<std::string> lines = run("pxol gwait G;");
  EXPECT_EQ(waitsuccess, 1);
  EXPECT_TRUE(mentions(lines, "dead")) << joined(lines);
  EXPECT_TRUE(has(lines, "Got results from G (2 slave tasks)")) << joined(lines);
  EXPECT_EQ(moni_tata[0][1].alive, 0);
  ASSERT_EQ(trees_in_mem, 2);
  EXPECT_EQ(tree_at(0), before);
  EXPECT_EQ(tree_at(1), AB_CD);
  EXPECT_EQ(joblist[0].in_use, 0) << "gwait releases the job";
}

// In a background run the stop file ends a wait (the first look, ten seconds
// after the wait began) and is removed.
TEST_F(GatherTest, TheStopFileEndsAWaitInABackgroundRun) {
  quiet();
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(daemon->scratch());
  std::ofstream("stop_xol_0").put('\n');
  launch(0, "B", {me});
  {
    Keep<int> background(inbground, 1);
    Keep<int> number(my_linux_ID, 0);
    run("pxol wait B;");
  }
  EXPECT_EQ(waitsuccess, 0);
  EXPECT_FALSE(std::filesystem::exists("stop_xol_0"));
  std::filesystem::current_path(here);
  EXPECT_EQ(joblist[0].in_use, 1) << "the job goes on";
}

TEST_F(GatherTest, CleansigDrainsLeftoverReports) {
  launch(0, "S", {me});
  send_status(0, 0, 0, 0, 0, "mult", -1);
  send_status(0, 0, 0, 0, 1, "mult", -1);
  EXPECT_TRUE(has(run("pxol cleansig S;"), "P-XOL: cleaned 2 uncaught signals..."));
  EXPECT_TRUE(has(run("pxol cleansig S;"), "P-XOL: cleaned 0 uncaught signals..."));
}

TEST_F(GatherTest, SlavesetSendsTheAssignmentExpandedOnTheMasterAndTheTaskRunsIt) {
  launch(0, "V", {me, me});
  run("macro=; var: x y; set x 3;");
  // To one task: the text with its ";" and a terminating zero, quoted
  // variables expanded on the master.
  EXPECT_EQ(run("slaveset [V 1] y =   'x' + 1 ;"), std::vector<std::string>{});
  arrive(TAG_CONTROL);
  const ControlMessage m = read_control(me);
  EXPECT_EQ(m.word, WORD_RUN_TEXT);
  EXPECT_EQ(m.text, std::string(" y = 3 + 1 ;") + '\0');
  EXPECT_LE(pvmlink::probe(me, TAG_CONTROL), 0) << "sent once";
  // The task's side runs it.
  setvar_from_master(m.text);
  EXPECT_EQ(run("quote 'y';").back(), "4");
  // To every task of a job (of this process alone: a multicast leaves out its sender).
  launch(1, "One", {me});
  run("slaveset [One] x = 9;");
  arrive(TAG_CONTROL);
  EXPECT_EQ(read_control(me).text, std::string(" x = 9;") + '\0');
  // A command that ends at once sends nothing.
  run("slaveset [V];");
  EXPECT_LE(pvmlink::probe(me, TAG_CONTROL), 0);
}

TEST_F(GatherTest, SlavesetRefusals) {
  launch(0, "V", {me, me, me, me});
  run("macro=;");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"slaves [V] x = 1;", "Command slaveset can't be truncated"},
      {"slaveset V x = 1;", "Expected opening brackets"},
      {"slaveset [V 1 x = 1;", "Need closing brackets"},
      {"slaveset [V 5] x = 1;", "P-XOL: no task 5 in job V"},
      {"slaveset [W] x = 1;", "P-XOL: no active job named W"},
      {"slaveset [7] x = 1;", "P-XOL: job 7 is not active"},
      {"macro -; macro prot 1; macro =; slaveset [V] x = 1;", "P-XOL: slaveset requires protection mode 2"},
  };
  for (const auto& [command, message] : cases) EXPECT_TRUE(mentions(run(command), message)) << command;
  EXPECT_LE(pvmlink::probe(me, TAG_CONTROL), 0) << "nothing sent";
}

// slaveget on the master: the request names the dimensions expected back,
// each task's cells land in their place in row-major order, and a task that
// died or answered with an error leaves -1 in its cells.
TEST_F(GatherTest, SlavegetRefusals) {
  launch(0, "V", {me, me, me, me});
  launch(1, "One", {me});
  run("macro=; var: x v[3];");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"slaveg [V] x y;", "Command slaveget can't be truncated"},
      {"slaveget V x y;", "Expected opening brackets"},
      {"slaveget [V 1 x y;", "Need closing brackets"},
      {"slaveget [V 5] x y;", "P-XOL: no task 5 in job V"},
      {"slaveget [W] x y;", "P-XOL: no active job named W"},
      // Four tasks do not fit three cells; the one task of a job is asked alone.
      {"slaveget [V] v y;", "Var. v can't hold arrays from 4 slaves"},
      {"slaveget [One] x : y;", "When retrieving from a single task, cannot use \":\" operator"},
      {"macro -; macro prot 1; macro =; slaveget [V] x y;", "P-XOL: slaveget requires protection mode 2"},
  };
  for (const auto& [command, message] : cases) EXPECT_TRUE(mentions(run(command), message)) << command;
  EXPECT_LE(pvmlink::probe(me, TAG_CONTROL), 0) << "nothing sent";
}

// This process is the master and the task of a job of one task: the task's
// side answers the request the master sent, and the master stores the answer.
TEST_F(GatherTest, SlavegetFromATaskThatAnswersWithItsCells) {
  launch(0, "One", {me});
  run("macro=; var: a[2 3] t[2 3] x; set a[1 2] 60; set a[0 1] 2;");
  const int parent = task_identity.mydadid;
  task_identity.mydadid = me;
  auto answer_the_request = [&] {
    arrive(TAG_CONTROL);
    EXPECT_EQ(read_control(me).word, WORD_GET_VARIABLE);
    return error_of([] { send_uservar_to_parent(); });
  };
  // The request goes out first: the master's wait then finds the answer.
  ASSERT_TRUE(send_variable_request({me}, "a ; ", {2, 3}));
  EXPECT_EQ(answer_the_request(), "");
  arrive(TAG_VARIABLE);
  InMessage in(me, TAG_VARIABLE);
  EXPECT_EQ(in.get_int(), 1);
  std::vector<double> values(6);
  in.get_doubles(values.data(), 6);
  in.finish();
  EXPECT_EQ(values, (std::vector<double>{0, 2, 0, 0, 0, 60}));
  // A variable of other dimensions: the task refuses with ok = 0 and an error.
  ASSERT_TRUE(send_variable_request({me}, "a ; ", {2}));
  EXPECT_TRUE(answer_the_request().find("P-XOL: parent expects 1 dimensions back, var. a has 2 dimensions left") !=
              std::string::npos);
  {
    arrive(TAG_VARIABLE);
    InMessage refused(me, TAG_VARIABLE);
    EXPECT_EQ(refused.get_int(), 0);
    refused.finish();
  }
  // An unknown variable is refused the same way, the master never left waiting.
  ASSERT_TRUE(send_variable_request({me}, "nosuch ; ", {}));
  EXPECT_NE(answer_the_request(), "");
  {
    arrive(TAG_VARIABLE);
    InMessage refused(me, TAG_VARIABLE);
    EXPECT_EQ(refused.get_int(), 0);
    refused.finish();
  }
  task_identity.mydadid = parent;
  // The master's side of the whole command: the answer waits, the cells come.
  ASSERT_TRUE(send_variable_answer(me, true, {1, 2, 3, 4, 5, 6}));
  arrive(TAG_VARIABLE);
  EXPECT_TRUE(has(run("slaveget [One] t + a;"), "Copying from One (task 0) to var. t"));
  EXPECT_EQ(run("quote 't[0 0-2]' / 't[1 0-2]';").back(), "1.000000 2.000000 3.000000 / 4.000000 5.000000 6.000000");
  arrive(TAG_CONTROL);
  ASSERT_EQ(read_control(me).word, WORD_GET_VARIABLE);
  const VariableRequest request = read_variable_request();
  EXPECT_EQ(request.text, "a ; ");
  EXPECT_EQ(request.sizes, (std::vector<int>{2, 3}));
}

TEST_F(GatherTest, SlavegetStoresEachTasksCellsInTheirPlace) {
  using Cells = std::map<std::vector<int>, double>;
  Cells cells;
  int initialized = 0;
  auto target = [&](std::vector<int> index_or_size, int given, bool with_operator) {
    SlaveGetTarget t;
    t.name = "v";
    t.index_or_size = std::move(index_or_size);
    t.given = given;
    t.with_operator = with_operator;
    t.store = [&](const std::vector<int>& at, double v) { cells[at] += v; };
    t.initialize = [&] { ++initialized; };
    return t;
  };
  auto answer = [this](bool ok, std::vector<double> values) {
    ASSERT_TRUE(send_variable_answer(me, ok, values));
    arrive(TAG_VARIABLE);
  };

  // Without a task number or operator each task fills its own row.
  launch(0, "One", {me});
  answer(true, {1, 2, 3, 4, 5, 6});
  std::vector<std::string> lines = run_body([&] { setray_to_slave_vals("w ; ", target({1, 2, 3}, 0, false), 0, -1); });
  EXPECT_TRUE(has(lines, "Copying from One (tasks 0-0) to var. v")) << joined(lines);
  arrive(TAG_CONTROL);
  ASSERT_EQ(read_control(me).word, WORD_GET_VARIABLE);
  const VariableRequest request = read_variable_request();
  EXPECT_EQ(request.text, "w ; ");
  EXPECT_EQ(request.sizes, (std::vector<int>{2, 3}));
  EXPECT_EQ(cells,
            (Cells{{{0, 0, 0}, 1}, {{0, 0, 1}, 2}, {{0, 0, 2}, 3}, {{0, 1, 0}, 4}, {{0, 1, 1}, 5}, {{0, 1, 2}, 6}}));

  // A task that died leaves -1 in its row; one task asked alone fills the
  // cells not given.
  cells.clear();
  launch(1, "Two", {me, dead_task()});
  answer(true, {7, 8});
  lines = run_body([&] { setray_to_slave_vals("w[1] ; ", target({2, 2}, 0, false), 1, -1); });
  EXPECT_TRUE(has(lines, "Copying from Two (tasks 0-1) to var. v")) << joined(lines);
  EXPECT_EQ(cells, (Cells{{{0, 0}, 7}, {{0, 1}, 8}, {{1, 0}, -1}, {{1, 1}, -1}}));
  cells.clear();
  answer(false, {});
  lines = run_body([&] { setray_to_slave_vals("w ; ", target({5, 2}, 1, false), 1, 0); });
  EXPECT_TRUE(has(lines, "Copying from Two (task 0) to var. v")) << joined(lines);
  EXPECT_TRUE(has(lines, "P-XOL: slaveget: syntax error in task 0")) << joined(lines);
  EXPECT_EQ(cells, (Cells{{{5, 0}, -1}, {{5, 1}, -1}}));

  // With an operator the answers combine into the same cells, and tasks
  // that do not answer add nothing.
  cells.clear();
  answer(true, {2.5});
  run_body([&] { setray_to_slave_vals("w ; ", target({3}, 1, true), 1, -1); });
  EXPECT_EQ(initialized, 1);
  EXPECT_EQ(cells, (Cells{{{3}, 2.5}}));
  while (pvmlink::probe(me, TAG_CONTROL) > 0) read_control(me);
}

TEST_F(GatherTest, JobTimeIsHoursMinutesAndSeconds) {
  ParallelJob job;
  const std::vector<std::pair<long, std::string>> cases = {{0, "0:00:00"}, {3723, "1:02:03"}, {36000 + 59, "10:00:59"}};
  for (const auto& [ago, text] : cases) {
    job.start_time = time(nullptr) - ago;
    EXPECT_EQ(jobtimestring(job), text) << ago;
  }
}

}  // namespace
