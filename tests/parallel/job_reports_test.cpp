// Reports on running jobs against a real PVM daemon: the window's job table
// filled from the answers of real tasks of the program (finished, in error,
// returning text), tasks that died, and the exact layout of `pxol status`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/data.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "tests/support/pvm_test.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class JobReportsTest : public PvmTest {
 protected:
  void SetUp() override {
    PvmTest::SetUp();
    if (IsSkipped()) return;
    set_program_name(XOL_PROGRAM);
    run("xread 3 4 A 000 B 011 C 101 D 110 ;");
    run("pxol hosts;");
  }
  void TearDown() override {
    if (joblist)
      for (int s = 0; s < MAX_JOBS; ++s)
        if (joblist[s].in_use) {
          ControlMessage kill;
          kill.word = WORD_KILL;
          send_control(std::vector<int>(joblist[s].task_ids, joblist[s].task_ids + joblist[s].num_tasks), kill);
          release_job_slot(s);
        }
    PvmTest::TearDown();
  }

  // Fills slot s with a running job of the given task ids.
  void launch(int s, const char* name, std::vector<int> tids) { fill_job_slot(s, name, tids).return_flags = 1; }

  // Queries the tasks until the rows show these shares done (a bound for
  // tasks that never get there, not a measure).
  static void query_until(const std::vector<int>& percents) {
    for (int tries = 0; tries < 20; ++tries) {
      bool all = fill_jobinfo(nullptr, 1) == static_cast<int>(percents.size());
      for (size_t r = 0; all && r < percents.size(); ++r) all = jobinfo[r].percent_done == percents[r];
      if (all) return;
    }
  }
};

TEST_F(JobReportsTest, TheTableShowsWhatTheTasksOfEachJobAnswer) {
  const std::string data = std::string(XOL_SOURCE_DIR) + "/tests/parallel/scripts/jobs_end_to_end/primates-dna.nex";
  run("procedure " + data + "; hold 100;");
  // Three tasks in a long search; the third is given new instructions
  // that end at once.
  run("pxol begin Long 3 = mult 100000; return;");
  ASSERT_EQ(pgive_numjobs(), 1);
  run("pxol again Long 2 = return;");
  // A job whose tasks run into an error.
  run("pxol begin Err 2 = frobnicate; return;");
  ASSERT_EQ(pgive_numjobs(), 2);

  struct Want {
    const char* name;
    int tasks, percent, errors, needs_attention;
  };
  const Want want[] = {{"Long", 3, 33, 0, 0}, {"Err", 2, 100, 2, 1}};
  query_until({33, 100});
  for (int r = 0; r < 2; ++r) {
    const Want& w = want[r];
    const JobInfoRow& row = jobinfo[r];
    EXPECT_STREQ(row.name, w.name);
    EXPECT_EQ(row.num_tasks, w.tasks) << w.name;
    EXPECT_EQ(row.percent_done, w.percent) << w.name;
    EXPECT_EQ(row.tasks_in_error, w.errors) << w.name;
    EXPECT_EQ(row.trees_ready, 1) << w.name;
    EXPECT_EQ(row.needs_attention, w.needs_attention) << w.name;
    EXPECT_EQ(row.postprocess_text, nullptr) << w.name;
  }
  // Without querying the rows keep the last answers; the tasks are summed.
  int total = 0;
  EXPECT_EQ(fill_jobinfo(&total, 0), 2);
  EXPECT_EQ(total, 5);
  EXPECT_EQ(jobinfo[0].percent_done, 33);
  EXPECT_EQ(jobinfo[1].tasks_in_error, 2);

  // Killing a job takes its row away.
  run("pxol kill Long;");
  EXPECT_EQ(fill_jobinfo(&total, 0), 1);
  EXPECT_STREQ(jobinfo[0].name, "Err");
  EXPECT_EQ(total, 2);
}

TEST_F(JobReportsTest, TasksThatDiedAreFinishedAndInError) {
  EXPECT_EQ(pgive_numjobs(), 0);
  launch(0, "Gone", {dead_task(), dead_task(), dead_task()});
  // Launched for other data: its trees are not ready; a post-process text is shown.
  joblist[0].taxa_at_launch = nt + 1;
  char text[] = "tsave x;";
  joblist[0].postprocess_text = text;
  int total = 0;
  ASSERT_EQ(fill_jobinfo(&total, 1), 1);
  joblist[0].postprocess_text = nullptr;
  EXPECT_EQ(total, 3);
  EXPECT_EQ(jobinfo[0].percent_done, 100);
  EXPECT_EQ(jobinfo[0].tasks_in_error, 3);
  EXPECT_EQ(jobinfo[0].trees_ready, 0);
  EXPECT_EQ(jobinfo[0].needs_attention, 1);
  EXPECT_EQ(jobinfo[0].postprocess_text, text);
  EXPECT_EQ(pgive_numjobs(), 1);

  // A task that does not answer within the give-up time adds nothing; a
  // job that returns text needs attention.
  launch(1, "Text", {me});
  joblist[1].return_flags = 3;
  {
    const Keep<int> limit(giveuptime, 1);
    ASSERT_EQ(fill_jobinfo(&total, 1), 2);
  }
  EXPECT_EQ(total, 4);
  EXPECT_EQ(jobinfo[1].percent_done, 0);
  EXPECT_EQ(jobinfo[1].tasks_in_error, 0);
  EXPECT_EQ(jobinfo[1].trees_ready, 1);
  EXPECT_EQ(jobinfo[1].needs_attention, 1);
  EXPECT_EQ(pgive_numjobs(), 2);
}

TEST_F(JobReportsTest, StatusListsEveryTaskWithItsHost) {
  ASSERT_EQ(run("pxol status;"), std::vector<std::string>{"No jobs running"});
  // Tasks that run (this process), one that died, and one on no host of the machine.
  const int dead = dead_task();
  const int elsewhere = (me ^ 0x00fc0000) & 0x3fffffff;  // a task id of another host
  ASSERT_NE(pvmlink::tidtohost(elsewhere), pvmlink::tidtohost(me));
  launch(2, "Five", {me, dead, me, elsewhere, me});
  joblist[2].paused = 1;
  launch(5, "One", {me});
  joblist[5].job_number = 7;
  const std::string host = hostsinfo[0].name;
  auto entry = [&](int task, char mark) {
    std::string e = "  " + std::string(task < 10 ? "  " : " ") + std::to_string(task) + " " + host + mark;
    if (e.size() < 17) e.resize(17, ' ');
    return e;
  };
  std::string want = "Job 0 (Five). 5 processes spawned, 3 ok (job is paused)\nHosts:\n\n";
  want += entry(0, ' ') + entry(1, '*') + entry(2, ' ') + std::string("    3 ????") + std::string(7, ' ') + "\n";
  want += entry(4, ' ') + "\n";
  want += "\nJob 7 (One). 1 processes spawned, 1 ok\nHosts:\n\n" + entry(0, ' ') + "\n\n";
  window.shown.clear();
  EXPECT_EQ(report_parallel_jobs(), 2);
  EXPECT_EQ(window.all(), want);
}

TEST_F(JobReportsTest, TrefPutsBackTheTreeKeptWithTheJobAsTheOnlyTree) {
  run("tread (A (B (C D)))*(A (C (B D)))*(A (D (B C)));");
  ASSERT_EQ(trees_in_mem, 3);
  launch(0, "Boot", {me});
  EXPECT_TRUE(mentions(run("pxol tref Boot;"), "Sorry, no reference tree was stored for job Boot"));
  EXPECT_EQ(trees_in_mem, 3) << "a refusal leaves the trees";
  joblist[0].reference_tree = new int[static_cast<size_t>(nodz)];
  std::copy(mem_tree[1], mem_tree[1] + nodz, joblist[0].reference_tree);
  const std::vector<int> kept(mem_tree[1], mem_tree[1] + nodz);
  joblist[0].taxa_at_launch = nt + 2;
  EXPECT_TRUE(mentions(run("pxol tref Boot;"), "Sorry, reference tree for job Boot is for 6 taxa (now with 4)"));
  joblist[0].taxa_at_launch = nt;
  run("pxol tref 0;");
  ASSERT_EQ(trees_in_mem, 1);
  EXPECT_EQ(std::vector<int>(mem_tree[0], mem_tree[0] + nodz), kept);
  EXPECT_EQ(pgive_numjobs(), 1) << "the job keeps its tree and goes on";
  EXPECT_NE(joblist[0].reference_tree, nullptr);
}

// The groups of a parent array: for each internal node but the root, the
// bit set of the terminals below it.
std::set<unsigned> clusters(const std::vector<int>& tree, int taxa) {
  std::set<unsigned> out;
  for (int v = taxa + 1; v < tree[static_cast<size_t>(taxa)]; ++v) {
    unsigned bits = 0;
    for (int t = 0; t < taxa; ++t)
      for (int u = tree[static_cast<size_t>(t)]; u != 0 && u != taxa; u = tree[static_cast<size_t>(u)])
        if (u == v) bits |= 1u << t;
    out.insert(bits);
  }
  return out;
}

TEST_F(JobReportsTest, TsplitCombinesTheConsensusOfEveryTaskThatReachedTheBestScore) {
  // New data leave parallel mode: it is entered again.
  run("xread 4 5 A 0000 B 1000 C 0101 D 0111 E 0110 ; pxol hosts;");
  enrol();
  ASSERT_EQ(nodz, 9);
  // Terminals A B C D E (0 to 4), root 5. Two trees of length 5, one of 6.
  const std::vector<int> c_de = {5, 6, 7, 8, 8, 9, 5, 6, 7};   // (A (B (C (D E))))
  const std::vector<int> cd_e = {5, 6, 8, 8, 7, 9, 5, 6, 7};   // (A (B ((C D) E)))
  const std::vector<int> d_ce = {5, 6, 8, 7, 8, 9, 5, 6, 7};   // (A (B (D (C E)))), length 6
  const std::vector<int> cons0 = {5, 6, 7, 7, 7, 8, 5, 6, 0};  // (A (B (C D E)))
  const std::vector<int> cons1 = {5, 6, 7, 7, 0, 8, 5, 6, 0};  // (A (B (C D))), E absent
  // Each task's trees, its consensus first among those with polytomies
  // (task 2 has none: its last tree stands for it).
  const std::vector<std::vector<std::vector<int>>> returned = {{c_de, cons0}, {cd_e, cons1}, {d_ce, d_ce}};
  for (const auto& trees : returned) {
    OutMessage out;
    out.add_int(1).add_int(0).add_int(0).add_int(0).add_int(static_cast<int>(trees.size()));
    for (const auto& tree : trees) out.add_ints(tree.data(), nodz);
    ASSERT_TRUE(out.send(me, TAG_RESULTS));
  }
  ASSERT_TRUE(arrived(TAG_RESULTS));
  launch(0, "G", {me, me, me});
  run("tread (A (B (C D E)));");  // a tree of the master's, emptied away
  const std::vector<std::string> lines = run("pxol tsplit G;");
  EXPECT_TRUE(has(lines, "P-XOL: Calculated grand consensus of 2 consensi (skipped 1")) << window.all();
  EXPECT_TRUE(has(lines, "       consensi of suboptimal tree sets), saved it as tree 2")) << window.all();
  EXPECT_EQ(pgive_numjobs(), 0) << "the job is over";
  // The trees of the best score, then the strict consensus of the chosen
  // consensus trees without the taxon one of them lacks.
  ASSERT_EQ(trees_in_mem, 3);
  using Groups = std::set<unsigned>;
  const std::set<Groups> best = {clusters(std::vector<int>(mem_tree[0], mem_tree[0] + nodz), nt),
                                 clusters(std::vector<int>(mem_tree[1], mem_tree[1] + nodz), nt)};
  EXPECT_EQ(best, std::set<Groups>({clusters(c_de, nt), clusters(cd_e, nt)}));
  const std::vector<int> grand(mem_tree[2], mem_tree[2] + nodz);
  EXPECT_EQ(grand[4], 0) << "E is left out";
  EXPECT_EQ(clusters(grand, nt), Groups({0b01110, 0b01100}));
  // It alone is in the group after the three tasks' groups.
  EXPECT_STREQ(treegroup_name(3), "Consensus_G");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tree_in_group(i, 3), i == 2) << i;
}

}  // namespace
