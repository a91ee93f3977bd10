// Rounds of sector jobs against a real PVM daemon of this host: once the
// master has a sector task's results, the task waits for the next sector job
// of the same kind and instructions, which takes it instead of spawning a new
// one. What the jobs print and return is what fresh tasks print and return; a
// kept task that died is replaced by a new task; leaving parallel mode ends
// the tasks kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/core.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "tests/support/pvm_test.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class KeptTasksTest : public PvmTest {
 protected:
  void SetUp() override {
    PvmTest::SetUp();
    if (IsSkipped()) return;
    quiet();
    set_program_name(XOL_PROGRAM);
    run(std::string("proc ") + XOL_SOURCE_DIR + "/tests/parallel/scripts/sector_jobs/sim50-dna.nex;");
    run("hold 100; rseed 1; mult=wagner rep 1; pxol hosts;");
  }

  // One round from the Wagner tree: a job of three tasks, each given a sector
  // cut with the same seed, gathered; its task ids, what it printed and the
  // trees it returned (both in order, as tasks answer in any order). The
  // Wagner tree alone stays.
  struct Round {
    std::vector<int> tids;
    std::vector<std::string> lines;
    std::vector<std::vector<int>> trees;
  };
  Round round_of(const std::string& sectors) {
    Round r;
    run("rseed 7;");
    r.lines = run("pxol begin R 3 / sectors " + sectors + " 0 = mult=tbr rep 1; return;");
    const ParallelJob& job = joblist[curjob];
    r.tids.assign(job.task_ids, job.task_ids + job.num_tasks);
    const std::vector<std::string> got = run("pxol get R;");
    r.lines.insert(r.lines.end(), got.begin(), got.end());
    for (int t = 1; t < trees_in_mem; ++t) r.trees.emplace_back(mem_tree[t], mem_tree[t] + nodz);
    std::sort(r.tids.begin(), r.tids.end());
    std::sort(r.trees.begin(), r.trees.end());
    run("keep 1;");
    return r;
  }

  static bool gone(int tid) {
    for (int i = 0; i < 2500 && pvmlink::pstat(tid) >= 0; ++i) usleep(2000);
    return pvmlink::pstat(tid) < 0;
  }
};

TEST_F(KeptTasksTest, RoundsOfSectorJobsRunOnTheSameTasksAndReturnWhatNewTasksReturn) {
  std::vector<int> every_task;
  for (const std::string sectors : {"15", "*3"}) {
    SCOPED_TRACE("sectors " + sectors);
    const Round fresh = round_of(sectors);
    ASSERT_EQ(fresh.tids.size(), 3u);
    ASSERT_FALSE(fresh.trees.empty());
    // Each kept task opened a connection of its own to the master: the
    // library takes a task's request when the master next looks for a
    // message that has not come yet.
    if (sectors == "15") {
      constexpr int NO_SUCH_TAG = 0x7fffff;
      for (int i = 0; i < 2500 && pvmlink::connections() < 4; ++i) {
        pvmlink::probe(-1, NO_SUCH_TAG);
        usleep(2000);
      }
      EXPECT_EQ(pvmlink::connections(), 4) << "the daemon and the three tasks";
    }
    const Round again = round_of(sectors);
    EXPECT_EQ(again.tids, fresh.tids) << "the tasks of the first round run the second";
    EXPECT_EQ(again.lines, fresh.lines);
    EXPECT_EQ(again.trees, fresh.trees);
    // A kept task that dies is left out: a new task takes its place.
    pvmlink::kill(fresh.tids[0]);
    ASSERT_TRUE(gone(fresh.tids[0]));
    const Round replaced = round_of(sectors);
    ASSERT_EQ(replaced.tids.size(), 3u);
    std::vector<int> new_tids;
    std::set_difference(replaced.tids.begin(), replaced.tids.end(), fresh.tids.begin(), fresh.tids.end(),
                        std::back_inserter(new_tids));
    EXPECT_EQ(new_tids.size(), 1u);
    EXPECT_FALSE(std::binary_search(replaced.tids.begin(), replaced.tids.end(), fresh.tids[0]));
    EXPECT_EQ(replaced.lines, fresh.lines);
    EXPECT_EQ(replaced.trees, fresh.trees);
    every_task.insert(every_task.end(), replaced.tids.begin(), replaced.tids.end());
  }
  // Another kind of sectors took new tasks and ended those kept for the first.
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(gone(every_task[i])) << every_task[i];
  // Leaving parallel mode ends the tasks kept.
  run("pxol close;");
  enrol();
  for (int tid : every_task) EXPECT_TRUE(gone(tid)) << tid;
}

}  // namespace
