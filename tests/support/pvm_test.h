// An interpreter test with a PVM daemon of its own (see pvm_daemon.h): the
// daemon starts before each test and is halted after it, the test process
// leaving the virtual machine first. Where PVM cannot run here the test is
// skipped; a fixture that derives from this one returns from its own SetUp
// when IsSkipped().
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "data/data.h"
#include "parallel/jobs.h"
#include "parallel/pvm_link.h"
#include "tests/support/pvm_daemon.h"
#include "tests/support/test_session.h"

class PvmTest : public InterpreterTest {
 protected:
  std::unique_ptr<PvmDaemon> daemon;

  void SetUp() override {
    InterpreterTest::SetUp();
    daemon = std::make_unique<PvmDaemon>();
    if (!daemon->started()) GTEST_SKIP() << "PVM cannot start here: " << daemon->why();
  }
  void TearDown() override {
    if (daemon && daemon->started()) pvmlink::exit();
    daemon.reset();
    InterpreterTest::TearDown();
  }

  // Fills job slot s with a running job of the given task ids, launched for
  // taxa taxa (-1: the present number).
  static ParallelJob& fill_job_slot(int s, const char* name, const std::vector<int>& tids, int taxa = -1) {
    ParallelJob& job = joblist[s];
    job = ParallelJob{};
    job.in_use = 1;
    std::snprintf(job.name, sizeof job.name, "%s", name);
    job.num_tasks = static_cast<int>(tids.size());
    std::copy(tids.begin(), tids.end(), job.task_ids);
    job.taxa_at_launch = taxa < 0 ? nt : taxa;
    job.job_number = jobsdone++;
    job.start_time = time(nullptr);
    return job;
  }

  // A task of the program that exists no more.
  static int dead_task() {
    int tid = 0;
    char arg[] = "just_numprocs";
    char* argv[] = {arg, nullptr};
    EXPECT_EQ(pvmlink::spawn(XOL_PROGRAM, argv, pvmlink::TASK_HOST, ".", 1, &tid), 1);
    for (int i = 0; i < 1000 && pvmlink::pstat(tid) >= 0; ++i) usleep(10000);
    EXPECT_LT(pvmlink::pstat(tid), 0);
    return tid;
  }
};
