// An interpreter test with a PVM daemon of its own (see pvm_daemon.h): the
// daemon starts before each test and is halted after it; the test process
// enrols in the virtual machine at the start (its task id in me; see
// enrols_at_start) and leaves it first at the end. Where PVM cannot run here the test is
// skipped; a fixture that derives from this one returns from its own SetUp
// when IsSkipped().
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "data/data.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/pvm_link.h"
#include "tests/support/pvm_daemon.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"

class PvmTest : public InterpreterTest {
 protected:
  std::unique_ptr<PvmDaemon> daemon;
  int me = -1;  // this process's task id in the virtual machine

  void SetUp() override {
    InterpreterTest::SetUp();
    daemon = std::make_unique<PvmDaemon>();
    if (!daemon->started()) GTEST_SKIP() << "PVM cannot start here: " << daemon->why();
    if (enrols_at_start()) enrol();
  }
  // Whether the test process enrols before each case; a fixture whose cases
  // start outside the virtual machine, as the program does, says no (the
  // library keeps the daemon it first reached).
  virtual bool enrols_at_start() const { return true; }
  void TearDown() override {
    if (daemon && daemon->started()) pvmlink::exit();
    daemon.reset();
    InterpreterTest::TearDown();
  }

  // Enrols this process in the virtual machine, again after new data left
  // parallel mode (which takes the process out of it): its task id in me.
  void enrol() {
    me = pvmlink::mytid();
    ASSERT_GT(me, 0);
  }

  // Whether a message to this process on tag is there to read (waiting for
  // it, bounded by the daemon's life: a message to oneself still passes
  // through the daemon).
  bool arrived(int tag) const { return PollPass(60).await(me, tag) == PollPass::ARRIVED; }
  void arrive(int tag) const { ASSERT_TRUE(arrived(tag)) << "tag " << tag; }

  // Sends out to this process on tag and reads it back with read(InMessage&);
  // the reason it was refused, "" when it was read.
  template <class Read>
  std::string send_and_read(OutMessage& out, int tag, Read&& read) {
    EXPECT_TRUE(out.send(me, tag));
    EXPECT_TRUE(arrived(tag)) << "tag " << tag;
    try {
      InMessage in(me, tag);
      read(in);
    } catch (const BadMessage& bad) {
      return bad.why;
    }
    return "";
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
