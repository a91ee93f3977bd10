// Launching jobs against a real PVM daemon of this host: task counts and host
// lists, the spawn options, the errors that come before any task starts, the
// slots of the job table, job lookups, tags, and the return flags of a job's
// instructions. Most tasks are a small script that only waits, so that they
// are still there to be seen; the test kills every task it started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "optim/optim.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "tests/support/pvm_test.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class JobLaunchTest : public PvmTest {
 protected:
  void SetUp() override {
    PvmTest::SetUp();
    if (IsSkipped()) return;
    quiet();
    // A task that only waits (its argument "slaveproc" is not read).
    const std::string waiter = (daemon->scratch() / "waiting_task").string();
    std::ofstream(waiter) << "#!/bin/sh\nexec sleep 300\n";
    chmod(waiter.c_str(), 0755);
    set_program_name(waiter);
    run("xread 2 6 A 00 B 01 C 10 D 11 E 00 F 01 ;");
    run("tread (A (B (C (D (E F))))) * (A (C (B (D (E F))))) * (A (D (C (B (E F))))) * (A (E (C (D (B F)))))"
        " * (A (F (C (D (E B))))) * (A (B (D (C (E F))))) * (A (B (E (D (C F))))) * (A (B (F (D (E C)))))"
        " * (A (B (C (E (D F))))) * (A (B (C (F (E D)))));");
  }
  void TearDown() override {
    if (daemon && daemon->started()) kill_jobs();
    PvmTest::TearDown();
  }

  // Kills the tasks of every job and frees the slots.
  static void kill_jobs() {
    if (!joblist) return;
    for (int slot = 0; slot < MAX_JOBS; ++slot) {
      if (!joblist[slot].in_use) continue;
      for (int i = 0; i < joblist[slot].num_tasks; ++i) pvmlink::kill(joblist[slot].task_ids[i]);
      release_job_slot(slot);
    }
  }

  // The tasks of the slot that the daemon knows.
  static int live_tasks(int slot) {
    int live = 0;
    for (int i = 0; i < joblist[slot].num_tasks; ++i) live += pvmlink::pstat(joblist[slot].task_ids[i]) == 0;
    return live;
  }

  static int warnings_in(const std::vector<std::string>& lines) {
    int n = 0;
    for (const std::string& line : lines) n += line.rfind("WARNING:", 0) == 0;
    return n;
  }
};

TEST_F(JobLaunchTest, AJobOnAOneHostMachineSpawnsOneTaskAndFillsASlot) {
  const std::vector<std::string> lines = run("pxol begin Search = mult; return;");
  EXPECT_TRUE(has(lines, "P-XOL: Spawned job Search (1 tasks)"));
  ASSERT_EQ(curjob, 0);
  const ParallelJob& job = joblist[0];
  EXPECT_EQ(job.in_use, 1);
  EXPECT_STREQ(job.name, "Search");
  EXPECT_EQ(job.num_tasks, 1);
  EXPECT_EQ(job.num_hosts, 1);
  EXPECT_EQ(job.job_number, 0);
  EXPECT_EQ(job.taxa_at_launch, 6);
  EXPECT_EQ(job.sector_mode, 0);
  EXPECT_EQ(job.paused, 0);
  EXPECT_EQ(job.return_flags, 1);
  EXPECT_GT(job.start_time, 0);
  EXPECT_EQ(live_tasks(0), 1) << "the task runs";
  EXPECT_EQ(jobsdone, 1);
  EXPECT_EQ(last_exstatus, 1.0);
  EXPECT_TRUE(parallel_insts.empty()) << "the instructions are let go with the command's memory";
  // Every tree in equal parts: all ten to the only task.
  EXPECT_EQ(numtreesintask, std::vector<int>{10});

  // The next job takes the next slot and number; its tasks run too.
  EXPECT_TRUE(has(run("pxol begin Other 3 = return;"), "P-XOL: Spawned job Other (3 tasks)"));
  EXPECT_EQ(curjob, 1);
  EXPECT_EQ(joblist[1].job_number, 1);
  EXPECT_EQ(live_tasks(1), 3);
  std::set<int> tids(joblist[1].task_ids, joblist[1].task_ids + 3);
  tids.insert(joblist[0].task_ids[0]);
  EXPECT_EQ(tids.size(), 4u) << "every task has its own id";

  // Killed, the tasks leave the machine.
  const std::vector<int> all = tasks_of_active_jobs();
  kill_jobs();
  int polls = 0;
  for (int tid : all)
    while (pvmlink::pstat(tid) == 0 && polls < 5000) {
      ++polls;
      usleep(2000);
    }
  for (int tid : all) EXPECT_NE(pvmlink::pstat(tid), 0) << "task " << tid << " still runs";
}

TEST_F(JobLaunchTest, TheProgramItselfIsStartedAsTheTask) {
  set_program_name(XOL_PROGRAM);
  EXPECT_TRUE(has(run("pxol begin Real = return;"), "P-XOL: Spawned job Real (1 tasks)"));
  ASSERT_EQ(joblist[curjob].num_tasks, 1);
  EXPECT_GT(joblist[curjob].task_ids[0], 0);
}

TEST_F(JobLaunchTest, TheJobTakesOverWhatTheWindowAskedFor) {
  gtk_gui_uses_reftree = 2;
  gtk_ppostprocess = strdup("tsave *result.tre;");
  run("pxol begin Window = return;");
  ASSERT_TRUE(any_job_active());
  const ParallelJob& job = joblist[curjob];
  ASSERT_NE(job.reference_tree, nullptr);
  EXPECT_TRUE(std::equal(job.reference_tree, job.reference_tree + nodz, gettre(2)));
  ASSERT_NE(job.postprocess_text, nullptr);
  EXPECT_STREQ(job.postprocess_text, "tsave *result.tre;");
  EXPECT_EQ(job.return_flags, 1 | 4);
  EXPECT_EQ(gtk_gui_uses_reftree, -1);
  EXPECT_EQ(gtk_ppostprocess, nullptr);
}

TEST_F(JobLaunchTest, AJobWhoseTasksCannotStartFillsNoSlot) {
  // A file that the daemon cannot run.
  const std::string unusable = (daemon->scratch() / "not_a_program").string();
  std::ofstream(unusable) << "nothing\n";
  chmod(unusable.c_str(), 0644);
  set_program_name(unusable);
  gtk_ppostprocess = strdup("tsave *result.tre;");
  run("pxol begin J 2 = return;");
  EXPECT_TRUE(mentions({window.all()}, "spawned only 0 of 2 tasks: XOL is not found on host \"")) << window.all();
  EXPECT_TRUE(mentions({window.all()}, "P-XOL: couldn't spawn any jobs!\nMake sure that \"" + unusable +
                                           "\" is copied onto the right directories"))
      << window.all();
  EXPECT_EQ(gtk_ppostprocess, nullptr) << "the window's text is dropped";
  EXPECT_FALSE(any_job_active());
  EXPECT_EQ(jobsdone, 0);
}

TEST_F(JobLaunchTest, TaskCountsAndHostListsDecideHowManyTasksStart) {
  struct Case {
    const char* command;
    int tasks;
    const char* warning;  // a part of the warning given, or null
  };
  const Case cases[] = {
      {"pxol begin J 3 = return;", 3, nullptr},
      {"pxol begin J 2 / notrees = return;", 2, nullptr},
      {"pxol begin J 2 myself = return;", 2, nullptr},
      // A count of 0 with a host list: one task on each host listed.
      {"pxol begin J 0 0 = return;", 1, nullptr},
      {"pxol begin J 2 master(2) = return;", 2, nullptr},
      {"pxol begin J 3 0(4) = return;", 4,
       "Total number of jobs doesn't equal sum of jobs in slaves\nNumber of jobs will be reset to the sum (4)"},
      {"pxol begin J 1 myself(2) / notrees = return;", 2, "Number of jobs will be reset to the sum (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::vector<std::string> lines = run(c.command);
    ASSERT_TRUE(any_job_active());
    EXPECT_EQ(joblist[curjob].num_tasks, c.tasks);
    EXPECT_EQ(live_tasks(curjob), c.tasks);
    EXPECT_TRUE(has(lines, "P-XOL: Spawned job J (" + std::to_string(c.tasks) + " tasks)"));
    if (c.warning) {
      EXPECT_TRUE(mentions({window.all()}, c.warning)) << window.all();
    } else {
      EXPECT_EQ(warnings_in(lines), 0);
    }
    kill_jobs();
  }
}

TEST_F(JobLaunchTest, LaunchErrorsComeBeforeAnyTaskStarts) {
  std::string nine_selections = "pxol begin J";
  for (int i = 0; i < 9; ++i) nine_selections += " / trees 1 0";
  nine_selections += " = return;";
  struct Case {
    std::string command;
    const char* error;
  };
  const Case cases[] = {
      // Names, counts and host lists.
      {"pxol begin 9J = return;", "P-XOL: cannot name parallel jobs starting with a digit"},
      {"pxol begin = return;", "Expected a job name (found symbol \"=\" instead)"},
      {"pxol begin J;", "P-XOL: expected '=' or '/' after the name of job J"},
      {"pxol begin J 1001 = return;", "P-XOL: sorry, cannot spawn more than 1000 together"},
      {"pxol begin J -2 = return;", "P-XOL: the number of tasks cannot be negative"},
      {"pxol begin J 1 0(1001) = return;", "P-XOL: sorry, cannot spawn more than 1000 together"},
      {"pxol begin J 2 0 > return;", "P-XOL: expected '=' or '/' after list of hosts for job J"},
      {"pxol begin J 1 0 -0 = return;", "P-XOL: no hosts in list for job J"},
      {"pxol begin J 1 7 = return;", "No host 7"},
      {"pxol begin J 1 0(0) = return;", "Expected number of jobs per host (must be >= 1)"},
      {"pxol begin J 1 0(2 = return;", "Expected closing parenthesis reading jobs per host"},
      // Spawn options.
      {"pxol begin J / ram x0 = return;", "Must give proportion of default RAM to use in slaves"},
      {"pxol begin J / ram 0 = return;", "P-XOL: must give the RAM for slaves in MB (1 or more)"},
      {"pxol begin J / sectors *1 0 = return;", "P-XOL: must specify number of sectors to create (2-64)"},
      {"pxol begin J / sectors -*65 0 = return;", "P-XOL: must specify number of sectors to create (2-64)"},
      {"pxol begin J / sectors 3 0 = return;", "P-XOL: must specify size of random sector (5 < S <= 3)"},
      {"pxol begin J / swap 3 / sectors *2 0 = return;", "P-XOL: can't use \"swap\" and \"sector\" together"},
      {"pxol begin J / sectors *2 0 / swap 3 = return;", "P-XOL: can't use \"swap\" and \"sector\" together"},
      {"pxol begin J / trees 1 0 / sectors *2 0 = return;", "P-XOL: can't do \"sectors\" (\"trees\" selected already)"},
      {"pxol begin J / sectors *2 0 / trees 1 0 = return;",
       "P-XOL: can't select \"trees\" (already selected \"sector\")"},
      {"pxol begin J / sectors *2 0.1 = return;", "P-XOL: exclusive, single, and diameter sectors require"},
      {"pxol begin J / sectors d 7 2 = return;", "P-XOL: exclusive, single, and diameter sectors require"},
      {"pxol begin J / trees 0 0 = return;", "P-XOL: the number of trees to send to slaves must be greater than 0"},
      {"pxol begin J / trees 2 -0 = return;", "P-XOL: no set of source trees specified for selection"},
      {"pxol begin J / trees * / trees 1 0 = return;", "P-XOL: the option \"trees *\" must be used alone"},
      {"pxol begin J / trees 1 0 / trees * = return;", "P-XOL: the option \"trees *\" must be used alone"},
      {nine_selections, "P-XOL: cannot define more than 8 different tree selections"},
      {"pxol begin J / notrees / trees 1 0 = return;", "P-XOL: can't use \"trees\" and \"notrees\" together"},
      {"pxol begin J / deltrees = return;", "P-XOL: unrecognized keyword for spawn options of job J: deltrees"},
      {"pxol begin J / trees 1 0 / 5 = return;", "P-XOL: unrecognized keyword for spawn options of job J: 5"},
      {"pxol begin J / ram 512;", "P-XOL: expected '=' after spawn options of job J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    run(c.command);
    EXPECT_TRUE(mentions({window.all()}, c.error)) << window.all();
    EXPECT_FALSE(mentions({window.all()}, "Spawned job"));
    EXPECT_FALSE(any_job_active());
  }
  EXPECT_EQ(jobsdone, 0);
}

TEST_F(JobLaunchTest, SectorSelectionsResetTheTaskCount) {
  struct Case {
    const char* command;
    const char* warning;  // null: none
    const char* refusal;  // the error that ends the launch
  };
  // A single-node sector is selected while the options are read: node 5 is
  // a taxon of the six; at the root, with the bounds of the case before
  // (nodes of 2 to 4 branches are opened), the sector holds every taxon.
  // Exclusive and diameter sectors are cut once the tasks are spawned, and
  // six taxa are too few for either; the spawned tasks are then killed.
  const char* const terminal = "P-XOL: node 5 is a terminal; a single-node sector needs an internal node";
  const Case cases[] = {
      {"pxol begin J 3 / sectors !5 0 = return;",
       "P-XOL: 3 tasks specified, but a single sector selection\n       requested; will reset number of tasks to 1",
       terminal},
      {"pxol begin J 1 / sectors !>2 <4 5 0 = return;", nullptr, terminal},
      {"pxol begin J 1 / sectors !6 0 = return;", nullptr, "P-XOL: reduced data set is too big (7 taxa)..."},
      {"pxol begin J 3 / sectors *2 0 = return;",
       "P-XOL: 3 tasks specified, but 2 sector selections\n       requested; will reset number of tasks to 2",
       "Can't divide tree in chunks of less than 10 nodes"},
      {"pxol begin J 3 / sectors d 7 2 / trees 1 0 = return;",
       "P-XOL: 3 tasks specified, but only one sector selection\n       requested; will reset number of tasks to 1",
       "P-XOL: cannot run diameter SS for 6 taxa or less"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::vector<std::string> lines = run(c.command);
    if (c.warning) {
      EXPECT_TRUE(mentions({window.all()}, c.warning)) << window.all();
    } else {
      EXPECT_EQ(warnings_in(lines), 0) << window.all();
    }
    EXPECT_NE(select_sectors, 0);
    EXPECT_TRUE(mentions({window.all()}, c.refusal)) << window.all();
    EXPECT_FALSE(any_job_active());
  }
  EXPECT_EQ(addtopsectmin, 2);
  EXPECT_EQ(addtopsectmax, 4);
}

// With the root check of exclusive sectors on, the launch counts the
// sectors the tree really makes: T0, a comb of T1-T9 and two clades of 25
// make three in two even parts (the third at the root), so three tasks are
// needed; a data set too small for two parts is refused as a division.
// With three tasks the job starts, and the tree the sectors were cut from
// stays as it was.
TEST_F(JobLaunchTest, ExclusiveSectorsWithTheRootCheckMustMatchTheTasks) {
  run("sectsch: chkroot;");
  run("pxol begin J 2 / sectors *2 0 = return;");
  EXPECT_TRUE(mentions({window.all()}, "Can't divide tree in chunks of less than 10 nodes")) << window.all();
  std::string data = "xread 1 60\n";
  for (int t = 0; t < 60; ++t) data += "T" + std::to_string(t) + " " + std::to_string(t % 3) + "\n";
  const std::function<std::string(int, int)> clade = [&](int from, int to) -> std::string {
    if (to - from == 1) return "T" + std::to_string(from);
    const int mid = (from + to) / 2;
    return "(" + clade(from, mid) + " " + clade(mid, to) + ")";
  };
  std::string tree = "tread (T0 ";
  for (int t = 1; t <= 9; ++t) tree += "(T" + std::to_string(t) + " ";
  tree += "(" + clade(10, 35) + " " + clade(35, 60) + ")" + std::string(9, ')') + ");";
  run(data + ";" + tree);
  ASSERT_EQ(trees_in_mem, 1) << window.all();
  run("pxol begin J 2 / sectors *2 0 = return;");
  EXPECT_TRUE(
      mentions({window.all()},
               "P-XOL: current settings will create 3 sectors (not 2),\n       but 2 tasks will be spawned.  Use "
               "\"treeparts\" to\n       know how many tasks to spawn (or set \"sec:nochkroot\")"))
      << window.all();
  const std::vector<int> given(mem_tree[0], mem_tree[0] + nodz);
  run("pxol begin J 3 / sectors *2 0 = return;");
  EXPECT_TRUE(mentions({window.all()}, "P-XOL: Spawned job J (3 tasks)")) << window.all();
  ASSERT_TRUE(any_job_active());
  EXPECT_EQ(live_tasks(curjob), 3);
  EXPECT_EQ(trees_in_mem, 1);
  EXPECT_EQ(std::vector<int>(mem_tree[0], mem_tree[0] + nodz), given);
}

TEST_F(JobLaunchTest, SpawnOptionsReachTheLaunch) {
  run("pxol begin J / ram 512 / tgroups / dskdata = return;");
  EXPECT_EQ(user_ram, 2);
  EXPECT_EQ(ramneeded, 512ull << 20);
  EXPECT_EQ(slaves_get_treegroups, 1);
  EXPECT_EQ(use_disk_data, 1);
  EXPECT_TRUE(has(window.lines(), "Note: data will be read from disk, not transferred."));
  kill_jobs();

  // A multiple of the memory the master computes.
  wipetag(&schtag);
  wipetag(&opttag);
  chk_ramneeded();
  const uint64_t need = ramneeded;
  ASSERT_GT(need, 0u);
  run("pxol begin J / ram x0.5 = return;");
  EXPECT_EQ(user_ram, 1);
  EXPECT_EQ(ramneeded, need / 2);
  EXPECT_EQ(slaves_get_treegroups, 0) << "each launch starts the options afresh";
  EXPECT_EQ(use_disk_data, 0);
  kill_jobs();

  // Parallel swapping of tree 3, swaps not sorted.
  run("pxol begin J 2 / swap -3 = return;");
  EXPECT_EQ(do_pswap, 1);
  EXPECT_EQ(tree_to_pswap, 3);
  EXPECT_EQ(wipeslavetrees, 1);
  EXPECT_EQ(treesintask, (std::vector<std::vector<int>>{{3}, {3}}));
  kill_jobs();

  // Ten trees divided in equal parts among four tasks: three each.
  run("pxol begin J 4 / trees . 0.9 = return;");
  EXPECT_TRUE(has(window.lines(), "       Sending 3 trees to each slave task"));
  ASSERT_EQ(numtreesintask, (std::vector<int>{3, 3, 3, 3}));
  for (const auto& trees : treesintask) EXPECT_EQ(std::set<int>(trees.begin(), trees.end()).size(), 3u);
  kill_jobs();

  // No trees.
  const std::vector<std::string> lines = run("pxol begin J 2 / notrees = return;");
  EXPECT_EQ(numtreesels, -1);
  EXPECT_EQ(numtreesintask, (std::vector<int>{0, 0}));
  EXPECT_FALSE(mentions(lines, "Sending"));
}

TEST_F(JobLaunchTest, AnEleventhJobIsRefused) {
  for (int i = 0; i < MAX_JOBS; ++i) run("pxol begin J" + std::to_string(i) + " = return;");
  ASSERT_EQ(static_cast<int>(tasks_of_active_jobs().size()), MAX_JOBS);
  run("pxol begin Eleven = return;");
  EXPECT_TRUE(mentions({window.all()}, "P-XOL: cannot run more than 10 jobs at the same time!"));
  EXPECT_EQ(static_cast<int>(tasks_of_active_jobs().size()), MAX_JOBS);
  // A freed slot takes the next job.
  release_job_slot(4);
  run("pxol begin Eleven = return;");
  EXPECT_EQ(curjob, 4);
  EXPECT_EQ(joblist[4].job_number, MAX_JOBS);
}

TEST_F(JobLaunchTest, JobsAreFoundByNumberOrNameAndSentToTags) {
  run("pxol begin Alpha 3 = return;");
  run("pxol begin Beta = return;");
  EXPECT_EQ(run("pxol goto 3 Alpha;"), std::vector<std::string>{"P-XOL: going to tag 3 in job Alpha (all tasks)"});
  EXPECT_EQ(run("pxol skipto 3 0 0 2;"),
            std::vector<std::string>{"P-XOL: skipping to tag 3 in job Alpha, 2 task(s): 0, 2"});
  EXPECT_EQ(run("pxol goto 7 Be 0;"), std::vector<std::string>{"P-XOL: going to tag 7 in job Beta, 1 task: 0"});
  struct Case {
    const char* command;
    const char* error;
  };
  const Case errors[] = {
      {"pxol goto -1 Alpha;", "Tag cannot be a negative number"},
      {"pxol goto 1 5;", "P-XOL: job 5 is not active"},
      {"pxol goto 1 Gamma;", "P-XOL: no active job named Gamma"},
      {"pxol skipto 1 Alpha 3;", "No task 3"},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.command);
    run(c.command);
    EXPECT_TRUE(mentions({window.all()}, c.error)) << window.all();
  }
  // A released job is no longer found, by number or name.
  for (int i = 0; i < joblist[0].num_tasks; ++i) pvmlink::kill(joblist[0].task_ids[i]);
  release_job_slot(0);
  run("pxol goto 1 0;");
  EXPECT_TRUE(mentions({window.all()}, "P-XOL: job 0 is not active"));
  run("pxol goto 1 Alpha;");
  EXPECT_TRUE(mentions({window.all()}, "P-XOL: no active job named Alpha"));
}

TEST_F(JobLaunchTest, TagsetSetsTheTagWithoutEnteringParallelMode) {
  EXPECT_EQ(run("tagset 4;"), std::vector<std::string>{"P-XOL: setting tag = 4"});
  EXPECT_EQ(attag, 4);
  EXPECT_EQ(run("pxol tagset 9;"), std::vector<std::string>{"P-XOL: setting tag = 9"});
  EXPECT_EQ(attag, 9);
  EXPECT_EQ(numhosts, -1);
}

TEST_F(JobLaunchTest, ReturnFlagsFollowTheLastReturnAndLastFromJobToJob) {
  // Each row is the next job's instructions and the flags it gets.
  struct Row {
    const char* instructions;
    int flags;
  };
  const Row rows[] = {
      {"mult; return;;;", 1},         {"mult; return notrees;;;", 0},
      {"mult; return;;;", 0},  // the choice of the last job stays
      {"return trees;;;", 1},         {"mult; return text;;;", 3},
      {"return notrees trees;;;", 2},                                          // the first written wins; text stays
      {"return trees notrees;;;", 3}, {"return notrees; mult; return;;;", 3},  // only what follows the last return
  };
  for (const Row& r : rows) {
    parallel_insts = r.instructions;
    EXPECT_EQ(get_preturnis(), r.flags) << r.instructions;
  }
}

TEST_F(JobLaunchTest, ATaskRefusesCommandsThatOnlyTheMasterRuns) {
  current_command = "xread";
  EXPECT_EQ(error_of([] { not_in_slave(); }), "");
  const Keep<int> task = keep_iamslave(1);
  EXPECT_TRUE(mentions({error_of([] { not_in_slave(); })}, "xread - action not valid within slave tasks"));
}

}  // namespace
