// Spying on the trees of running tasks and their autosave, against a real PVM
// daemon. The test process is the master and also plays the task: a job's
// task id is the test's own. The task answers while the master waits, from
// the master's progress display: either through the task's own control poll
// (control word 9 taken, the tree message written by the task side) or with
// a message laid out by hand. A task that died is a probe task of the
// program, which ends at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "search/search.h"
#include "tests/support/pvm_test.h"
#include "tests/support/test_session.h"
#include "trees/tree_store.h"
#include "trees/trees.h"

namespace {

using Tree = std::vector<int>;

// Trees of the four taxa A B C D (node count 7).
const Tree AB_CD = {5, 5, 6, 6, 7, 4, 4};
const Tree AC_BD = {5, 6, 5, 6, 7, 4, 4};
const Tree CYCLE = {5, 5, 6, 6, 7, 6, 5};  // nodes 5 and 6 each other's parent

// A window whose progress display lets the task answer once, while the
// master waits.
class AnsweringWindow : public RecordingWindow {
 public:
  std::function<void()> answer;
  void updateBuffer(const char* text) override {
    RecordingWindow::updateBuffer(text);
    if (text && *text && answer) {
      const std::function<void()> once = answer;
      answer = nullptr;
      once();
    }
  }
};

// A tree message laid out by hand: its ints.
std::vector<int> message_of(const std::vector<Tree>& trees) {
  std::vector<int> items{static_cast<int>(trees.size())};
  for (const Tree& t : trees) items.insert(items.end(), t.begin(), t.end());
  return items;
}

class TreeSpyingTest : public PvmTest {
 protected:
  AnsweringWindow answering;

  void SetUp() override {
    PvmTest::SetUp();
    if (IsSkipped()) return;
    answering.install();
    run("xread 3 4 A 000 B 011 C 101 D 110 ; hold 100;");
    run("pxol hosts;");
    set_auto_tree_groups(true);
    be_own_task();
  }
  // This process is also the task of its own job, its master itself, with
  // the data in force as those it started from.
  void be_own_task() {
    task_identity.mydadid = me;
    task_identity.slave_initial_nt = nt;
  }
  void TearDown() override {
    iamslave = 0;
    task_identity.mydadid = 0;
    for (int s = 0; s < MAX_JOBS && joblist; ++s) release_job_slot(s);
    PvmTest::TearDown();
  }

  void launch(int s, const char* name, std::vector<int> tids, int taxa = -1, int sector_mode = 0) {
    fill_job_slot(s, name, tids, taxa).sector_mode = sector_mode;
  }

  // The task takes the control word that waits and acts on it.
  void task_polls() {
    ASSERT_TRUE(arrived(TAG_CONTROL));
    const Keep<int> task(iamslave, 1);
    EXPECT_EQ(poll_parent_control(), 0) << "sending trees does not break off the work";
  }
  // The task answers with a message of these ints.
  void task_sends(const std::vector<int>& items) {
    ASSERT_TRUE(arrived(TAG_CONTROL));
    ControlMessage word = read_control(me);
    EXPECT_EQ(word.word, WORD_SEND_TREES);
    OutMessage out;
    out.add_ints(items.data(), static_cast<int>(items.size()));
    ASSERT_TRUE(out.send(me, TAG_SPY_TREES));
  }

  // The commands run as InterpreterTest runs them, the lines read from the
  // answering window.
  std::vector<std::string> run(const std::string& commands) {
    answering.shown.clear();
    xolpivot(commands.c_str());
    return answering.lines();
  }
  template <class F>
  std::string error_of(F&& body) {
    answering.shown.clear();
    if (with_trap_frame(body)) return "";
    return answering.all();
  }

  static Tree tree_at(int i) { return Tree(mem_tree[i], mem_tree[i] + nodz); }
  static Tree canonical(Tree t) {
    reset_nodz(t.data(), nullptr);
    return t;
  }
};

TEST_F(TreeSpyingTest, TheTasksTreesComeIntoTheirTaskGroupWithPreviousTreesForTheOthers) {
  run("tread (A (B (C D)))*(A (C (B D)));");
  ASSERT_EQ(trees_in_mem, 2);
  const Tree first = tree_at(0), second = tree_at(1);
  launch(0, "J", {me});
  answering.answer = [&] { task_polls(); };
  const std::vector<std::string> lines = run("pxol spy J;");
  EXPECT_TRUE(has(lines, "Receiving trees from job J...")) << joined(lines);
  EXPECT_TRUE(has(lines, "Received 2 trees (from 1 jobs)")) << joined(lines);
  ASSERT_EQ(trees_in_mem, 4);
  EXPECT_EQ(tree_at(2), canonical(first));
  EXPECT_EQ(tree_at(3), canonical(second));
  EXPECT_STREQ(treegroup_name(0), "Task_0_J");
  EXPECT_STREQ(treegroup_name(1), "PreviousTrees");
  EXPECT_EQ(nextautotreegroup, 2);
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(tree_in_group(t, 0), t >= 2) << t;
    EXPECT_EQ(tree_in_group(t, 1), t < 2) << t;
  }
  EXPECT_EQ(joblist[0].in_use, 1) << "the job goes on running";

  // A task list: only the listed task is asked.
  answering.answer = [&] { task_polls(); };
  const std::vector<std::string> listed = run("pxol spy J / 0;");
  EXPECT_TRUE(has(listed, "Receiving trees from job J (task 0)...")) << joined(listed);
  EXPECT_TRUE(has(listed, "Received 4 trees (from 1 jobs)")) << joined(listed);
  EXPECT_EQ(trees_in_mem, 8);
}

TEST_F(TreeSpyingTest, TreesOfARunningSearchAreTurnedBackIntoTheDataSetsNumbering) {
  // A later outgroup and an inactive taxon: the packed numbering is not the data set's.
  run("xread 5 7 A 00000 B 00111 C 11001 D 11010 E 01100 F 10110 G 11111 ; hold 100; outgroup 3; taxcode - 5;");
  run("mult;");
  ASSERT_GT(trees_in_mem, 0);
  // Reading data left parallel mode.
  run("pxol hosts;");
  enrol();
  be_own_task();
  std::vector<Tree> sent;
  {
    // The trees as a search holds them: in the packed numbering.
    const Keep<int> searching(doing_a_search, 1);
    pack_trees();
    ASSERT_TRUE(trees_are_packed);
    const Keep<int> task(iamslave, 1);
    send_trees_for_autosave();
    unpack_trees();
  }
  ASSERT_TRUE(arrived(TAG_SPY_TREES)) << answering.all();
  InMessage in(me, TAG_SPY_TREES);
  const int n = in.get_int();
  ASSERT_EQ(n, trees_in_mem);
  for (int i = 0; i < n; ++i) {
    Tree t(static_cast<size_t>(nodz));
    in.get_ints(t.data(), nodz);
    // The optimisation's own unpacking is the reference.
    EXPECT_EQ(canonical(t), tree_at(i)) << i;
  }
  in.finish();
}

// A task running the user's commands inside a sector of its own sectorial
// search sends the whole tree its outermost level searches, in the data
// set's numbering: the tree the search started from, as the sector's
// commands run before anything of it changed.
TEST_F(TreeSpyingTest, InsideItsOwnSectorATaskSendsTheWholeTreeOfTheOutermostLevel) {
  const char* rows[] = {"0000000000000000", "0000011111000000", "0001011111000110", "1001011111010110",
                        "1101100010010111", "1101100010110111", "2102100012110120", "2112100012110121",
                        "2112122012110121", "2212122212111121", "2212122212111122", "0212122212111021"};
  const Keep<int> one_level(ss_maxrecurse, 1);  // set before the data are read
  std::string text = "xread 16 12\n";
  for (int t = 0; t < 12; ++t) text += "Taxon_" + std::to_string(t) + " " + rows[t] + "\n";
  // A later outgroup and an inactive taxon: the packed numbering is not the data set's.
  run(text + "; hold 20; rseed 7; outgroup 3; taxcode - 5; mult 2; keep 1;");
  ASSERT_EQ(trees_in_mem, 1);
  const Tree searched = canonical(tree_at(0));
  run("pxol hosts;");
  enrol();
  be_own_task();
  // The master asks; the task takes the word in its control poll after the
  // first command it runs inside the sector (where commands run as under a
  // resampling).
  ControlMessage ask;
  ask.word = WORD_SEND_TREES;
  ASSERT_TRUE(send_control({me}, ask));
  ASSERT_TRUE(arrived(TAG_CONTROL));
  static int polled;
  polled = 0;
  {
    const Keep<void (*)()> poll(parallel_hooks.command_memory_freed, [] {
      if (ss_recurse_level > 0 && !polled++) poll_parent_control();
    });
    const Keep<int> task(iamslave, 1);
    const Keep<int> started(received_all_data, 1);
    run("sectsch= rss minsize 5 maxsize 5 tree 0 noglobal [ length; ];");
  }
  ASSERT_GE(polled, 1) << answering.all();
  ASSERT_TRUE(arrived(TAG_SPY_TREES));
  InMessage in(me, TAG_SPY_TREES);
  ASSERT_EQ(in.get_int(), 1);
  Tree t(static_cast<size_t>(nodz));
  in.get_ints(t.data(), nodz);
  in.finish();
  EXPECT_EQ(canonical(t), searched);
}

TEST_F(TreeSpyingTest, BadTreeMessagesAreRefusedAndTheTreesStayAsTheyWere) {
  run("tread (A (B (C D)));");
  const Tree before = tree_at(0);
  struct Case {
    const char* what;
    int sector_mode;
    std::vector<int> items;
  };
  std::vector<int> short_message = message_of({AB_CD, AC_BD});
  short_message.resize(short_message.size() - 3);
  std::vector<int> left_over = message_of({AB_CD});
  left_over.push_back(9);
  std::vector<int> bad_flag = message_of({AB_CD});
  bad_flag.push_back(2);
  const std::vector<Case> cases = {
      {"a tree cut short", 0, short_message},       {"a negative count", 0, {-1}},
      {"a count beyond the message", 0, {1000000}}, {"items left over", 0, left_over},
      {"a sector flag out of range", 2, bad_flag},  {"no sector flag from an exclusive sector", 2, message_of({AB_CD})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    release_job_slot(0);
    launch(0, "J", {me}, -1, c.sector_mode);
    answering.answer = [&] { task_sends(c.items); };
    const std::vector<std::string> lines = run("pxol spy J; quote next;");
    EXPECT_TRUE(mentions(lines, "P-XOL: rejected a message (tag 12)")) << joined(lines);
    EXPECT_TRUE(has(lines, "Received 0 trees (from 0 jobs)")) << joined(lines);
    EXPECT_TRUE(has(lines, "next"));
    ASSERT_EQ(trees_in_mem, 1);
    EXPECT_EQ(tree_at(0), before);
    EXPECT_EQ(received[0], 255) << "the task is given up";
  }
}

TEST_F(TreeSpyingTest, TreesThatDoNotHoldOrDoNotFitAreSkippedOneByOne) {
  run("tread (A (B (C D)));");
  run("hold 3;");
  // Two jobs spied together: the buffer is not enlarged. The other job's
  // task is gone: it is given up, not waited for.
  launch(0, "J", {me});
  launch(1, "K", {dead_task()});
  answering.answer = [&] { task_sends(message_of({AB_CD, CYCLE, AC_BD, AB_CD})); };
  testing::internal::CaptureStderr();
  const std::vector<std::string> lines = run("pxol spy;");
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(has(lines, "Received 2 trees (from 1 jobs)")) << joined(lines);
  EXPECT_TRUE(has(lines, "Note: tree-buffer is full (some trees may have been lost)")) << joined(lines);
  ASSERT_EQ(trees_in_mem, 3);
  EXPECT_EQ(tree_at(1), canonical(AB_CD));
  EXPECT_EQ(tree_at(2), canonical(AC_BD));
  EXPECT_NE(errors.find("Error receiving tree 1 from J (task 0)...(tree skipped)"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Error receiving tree 3 from J (task 0)...(tree skipped)"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("Error receiving tree 2"), std::string::npos) << errors;
  EXPECT_EQ(received[0], 255) << "K's only task is gone";
}

TEST_F(TreeSpyingTest, ASpyOfOneJobEnlargesTheBufferForTheTreesItTakes) {
  run("tread (A (B (C D)));");
  ASSERT_EQ(maxtrees, 100);
  launch(0, "J", {me});
  answering.answer = [&] { task_sends(message_of(std::vector<Tree>(150, AC_BD))); };
  EXPECT_TRUE(has(run("pxol spy J;"), "Received 150 trees (from 1 jobs)"));
  EXPECT_EQ(maxtrees, 200);
  ASSERT_EQ(trees_in_mem, 151);
  EXPECT_EQ(tree_at(150), canonical(AC_BD));
}

TEST_F(TreeSpyingTest, SectorTasksAddTheirFlagAndAnExclusiveSectorsResolutionIsKeptAndCombined) {
  run("tread (A (B (C D)));");
  launch(0, "X", {me}, -1, 2);
  joblist[0].partial_sectors = 1;
  std::vector<int> items = message_of({AB_CD});
  items.push_back(1);
  items.insert(items.end(), AC_BD.begin(), AC_BD.end());
  answering.answer = [&] { task_sends(items); };
  const std::vector<std::string> lines = run("pxol spy X;");
  EXPECT_TRUE(has(lines, "Combined results from sectors in tree 4")) << joined(lines);
  EXPECT_TRUE(has(lines, "Received 4 trees (from 1 jobs)")) << joined(lines);
  ASSERT_EQ(trees_in_mem, 5);
  EXPECT_EQ(tree_at(1), canonical(AB_CD));
  EXPECT_EQ(tree_at(2), canonical(AC_BD)) << "the resolution is kept twice";
  EXPECT_EQ(tree_at(3), canonical(AC_BD));
  const std::vector<std::pair<int, const char*>> groups = {
      {0, "Task_0_X"}, {1, "TreeSector_0_X"}, {2, "Combination_X_1_sectors"}, {3, "PreviousTrees"}};
  const std::vector<int> group_of_tree = {3, 0, 1, 1, 2};
  for (const auto& [g, name] : groups) EXPECT_STREQ(treegroup_name(g), name);
  for (int t = 0; t < 5; ++t) EXPECT_TRUE(tree_in_group(t, group_of_tree[static_cast<size_t>(t)])) << t;

  // A task of another kind of sector adds a flag that is always 0.
  launch(1, "Y", {me}, -1, 1);
  answering.answer = [&] { task_sends({1, 5, 5, 6, 6, 7, 4, 4, 0}); };
  EXPECT_TRUE(has(run("pxol spy Y;"), "Received 1 trees (from 1 jobs)"));
  answering.answer = [&] { task_sends({1, 5, 5, 6, 6, 7, 4, 4, 1}); };
  EXPECT_TRUE(mentions(run("pxol spy Y;"), "P-XOL: rejected a message (tag 12)"));
}

TEST_F(TreeSpyingTest, SpiesThatTakeNoTrees) {
  EXPECT_EQ(run("pxol spy;"), std::vector<std::string>{}) << "no job was ever launched";
  launch(0, "Old", {me}, 6);
  const std::vector<std::string> lines = run("pxol spy;");
  EXPECT_EQ(lines, (std::vector<std::string>{"Skipping spy of job Old (for 6 taxa instead of current 4)",
                                             "Received 0 trees (from 0 jobs)"}));
  EXPECT_LE(pvmlink::probe(me, TAG_CONTROL), 0) << "the job is not asked";
}

TEST_F(TreeSpyingTest, ATaskWhoseDataChangedRefusesAndIsGivenUpAtTheTimeLimit) {
  task_identity.slave_initial_nt = nt + 1;
  {
    const Keep<int> task(iamslave, 1);
    EXPECT_NE(
        error_of([] { send_trees_for_autosave(); }).find("Sorry... Cannot autosave or spy trees if dataset changed"),
        std::string::npos);
  }
  EXPECT_LE(pvmlink::probe(me, TAG_SPY_TREES), 0) << "nothing is sent";
  // The master waits for it only until the time limit.
  launch(0, "J", {me});
  const Keep<int> limit(giveuptime, 1);
  const std::vector<std::string> lines = run("pxol spy J;");
  EXPECT_TRUE(has(lines, "Received 0 trees (from 0 jobs)")) << joined(lines);
  EXPECT_EQ(received[0], 255);
}

TEST_F(TreeSpyingTest, AutosaveWritesTheTasksTreesAfterTheMastersOwnAndTheyReadBack) {
  run("tread (A (B (C D)));");
  const Tree master_tree = tree_at(0);
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("xol-spy-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Removed {
    fs::path dir;
    ~Removed() { fs::remove_all(dir); }
  } removed{dir};
  const std::string base = (dir / "saved").string();
  launch(0, "J", {me});
  launch(1, "Empty", {me});
  // J's task answers through its own poll (the one tree in memory), then
  // Empty's task with no tree.
  answering.answer = [&] {
    task_polls();
    task_sends({0});
  };
  {
    // Long after the program started: the first auto-save is due.
    const Keep<time_t (*)()> later(progress_now, [] { return time(nullptr) + 100000; });
    const Keep<int> every_second(autosave_results, 1);
    const Keep<std::string> name(autosave_filename, base);
    const Keep<int> never_saved(did_some_autosave, 0);
    autosave_the_results();
  }
  std::ifstream file(base + "-1");
  std::stringstream text;
  text << file.rdbuf();
  const std::string saved = text.str();
  const std::string tasks_part = "\ntread\n'J_0_ (1 trees)'\n(0 (1 (2 3 )));\n;\n";
  ASSERT_GE(saved.size(), tasks_part.size()) << saved;
  EXPECT_EQ(saved.substr(saved.size() - tasks_part.size()), tasks_part) << saved;
  EXPECT_EQ(saved.find("tread"), 0u) << "the master's trees come first: " << saved;
  EXPECT_FALSE(fs::exists(base + "-2"));
  // Read back, the file gives the task's tree.
  run("keep 0;");
  run("proc " + base + "-1;");
  ASSERT_GE(trees_in_mem, 1);
  EXPECT_EQ(tree_at(trees_in_mem - 1), master_tree) << "the task sent the tree it held";
}

}  // namespace
