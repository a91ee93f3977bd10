// The values of jobs that expressions read, against a real PVM daemon. The
// test process is the master and plays every task of its jobs too: a job's
// task ids are the test's own, and the answers a task would send are sent by
// the test to itself before the value is asked for, laid out as a task sends
// them; they are taken in task order. The monitor's records are filled by
// hand where a value comes from them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "tests/support/pvm_test.h"
#include "tests/support/test_session.h"

namespace {

constexpr int MARKER_TAG = 99;  // sent last: once it is there, every answer before it is

// One answer of a task: an int, a score, or a rearrangement count in its two parts.
struct Answer {
  enum Kind { INT, SCORE, COUNT } kind = INT;
  int value = 0;
  double score = 0;
  uint64_t billions = 0, units = 0;
};
Answer num(int v) { return {Answer::INT, v, 0, 0, 0}; }
Answer score(double s) { return {Answer::SCORE, 0, s, 0, 0}; }
Answer count(uint64_t billions, uint64_t units) { return {Answer::COUNT, 0, 0, billions, units}; }

class JobQueriesTest : public PvmTest {
 protected:
  void SetUp() override {
    PvmTest::SetUp();
    if (IsSkipped()) return;
    quiet();
    run("xread 3 4 A 000 B 011 C 101 D 110 ; macro=; var: x sp[4];");
    run("pxol hosts;");
    launch("J", 3);
  }
  void TearDown() override {
    monitoring = 0;
    for (int s = 0; s < MAX_JOBS && joblist; ++s) release_job_slot(s);
    PvmTest::TearDown();
  }

  // Fills the first free slot with a job of tasks tasks, each of them the test.
  void launch(const char* name, int tasks) {
    int s = 0;
    while (joblist[s].in_use) ++s;
    ParallelJob& job = joblist[s];
    job = ParallelJob{};
    job.in_use = 1;
    std::snprintf(job.name, sizeof job.name, "%s", name);
    job.num_tasks = tasks;
    for (int i = 0; i < tasks; ++i) job.task_ids[i] = me;
    job.taxa_at_launch = nt;
    job.job_number = jobsdone++;
    job.start_time = time(nullptr);
  }

  // The answers, sent on tag in this order, are all there.
  void answer(int tag, const std::vector<Answer>& answers) {
    for (const Answer& a : answers) {
      OutMessage out;
      if (a.kind == Answer::INT) out.add_int(a.value);
      if (a.kind == Answer::SCORE) out.add_double(a.score);
      if (a.kind == Answer::COUNT) out.add_uint64(a.billions).add_uint64(a.units);
      ASSERT_TRUE(out.send(me, tag));
    }
    ASSERT_TRUE(OutMessage().add_int(0).send(me, MARKER_TAG));
    ASSERT_TRUE(arrived(MARKER_TAG));
    pvmlink::freebuf(pvmlink::recv(me, MARKER_TAG));
  }

  // The value of an expression, through a variable as a script reads it.
  double value(const std::string& expression) {
    const std::vector<std::string> lines = run("set x " + expression + "; quote =='x';");
    for (const std::string& line : lines)
      if (line.rfind("==", 0) == 0) return std::stod(line.substr(2));
    ADD_FAILURE() << expression << ": " << window.all();
    return -999;
  }

  // The query messages the test, as a task, has been sent; they are taken.
  int queries_received() {
    int n = 0;
    while (pvmlink::probe(me, TAG_CONTROL) > 0) {
      pvmlink::freebuf(pvmlink::recv(me, TAG_CONTROL));
      ++n;
    }
    return n;
  }
};

struct CombineCase {
  const char* expression;
  int tag;
  std::vector<Answer> answers;  // of tasks 0, 1 and 2 (or of the task asked)
  double want;
};

class AnswersCombine : public JobQueriesTest, public ::testing::WithParamInterface<CombineCase> {};

TEST_P(AnswersCombine, IntoTheValue) {
  const CombineCase& c = GetParam();
  answer(c.tag, c.answers);
  EXPECT_NEAR(value(c.expression), c.want, 1e-4) << c.expression;
  EXPECT_EQ(pvmlink::probe(me, c.tag), 0) << "every answer was taken";
}

INSTANTIATE_TEST_SUITE_P(
    JobValues, AnswersCombine,
    ::testing::Values(
        CombineCase{"numtrees[J]", 0, {num(2), num(5), num(7)}, 14}, CombineCase{"numtrees[J 1]", 0, {num(5)}, 5},
        CombineCase{"numreps[0]", 5, {num(1), num(2), num(3)}, 6},
        CombineCase{"bestscore[J]", 2, {score(12.5), score(-1), score(13)}, 12},
        CombineCase{"bestscore[J 2]", 2, {score(13.75)}, 13},
        CombineCase{"ntasksbelow[J 13]", 2, {score(12.5), score(-1), score(13)}, 2},
        CombineCase{"numrearrangs[J]", 1, {count(2, 500000000), count(0, 7), count(1, 0)}, 3500000007.0},
        CombineCase{"numrearrangs[J 0]", 1, {count(4, 999999999)}, 4999999999.0},
        CombineCase{"schalg[J]", 7, {num(3), num(9), num(2)}, 9},
        CombineCase{"tasksatsch[J TBR]", 7, {num(3), num(3), num(2)}, 2},
        CombineCase{"attag[4 J]", 6, {num(3), num(4), num(5)}, 2}, CombineCase{"attag[4 J 0]", 6, {num(3)}, 0},
        CombineCase{"tagsum[J]", 6, {num(3), num(4), num(5)}, 12},
        CombineCase{"percdone[J]", 4, {num(1), num(0), num(1)}, 200.0 / 3},
        CombineCase{"tasksleft[J]", 4, {num(1), num(0), num(0)}, 2},
        CombineCase{"numerrors[J]", 8, {num(0), num(1), num(0)}, 1}, CombineCase{"numerrors[J 2]", 8, {num(0)}, 0}));

TEST_F(JobQueriesTest, SilentTasksGiveTheValuesOfNoAnswer) {
  giveuptime = 1;
  const std::vector<std::pair<const char*, double>> cases = {
      {"numtrees[J 0]", -1}, {"bestscore[J 0]", -1}, {"numrearrangs[J 0]", 0}, {"schalg[J]", -1},
      {"attag[0 J 0]", 0},   {"numerrors[J]", 3},    {"percdone[J]", 0},       {"numerrors[J 1]", 1}};
  for (const auto& [expression, want] : cases) EXPECT_EQ(value(expression), want) << expression;
}

TEST_F(JobQueriesTest, ResultsThatWaitAreLeftForTheGathering) {
  // Without it, a wait for an answer that will not come would last this long.
  giveuptime = 30;
  launch("One", 1);
  // The task's results: the four return flags, no trees.
  ASSERT_TRUE(OutMessage().add_int(0).add_int(0).add_int(0).add_int(0).send(me, TAG_RESULTS));
  ASSERT_TRUE(arrived(TAG_RESULTS));
  // A finished task has passed every tag, and does not answer the others.
  EXPECT_EQ(value("attag[9 One 0]"), 1);
  EXPECT_EQ(value("attag[9 One]"), 1);
  EXPECT_EQ(value("tagsum[One]"), 0);
  EXPECT_EQ(value("numtrees[One 0]"), -1);
  EXPECT_EQ(value("numrearrangs[One 0]"), 0);
  int bytes = 0, tag = 0, from = 0;
  const int waiting = pvmlink::probe(me, TAG_RESULTS);
  ASSERT_GT(waiting, 0) << "the results are still there";
  pvmlink::bufinfo(waiting, &bytes, &tag, &from);
  EXPECT_EQ(bytes, 5 * 4);
}

TEST_F(JobQueriesTest, AnAnswerToTheTagQueryIsToldFromResults) {
  launch("One", 1);
  answer(TAG_RESULTS, {num(7)});
  EXPECT_EQ(value("tagsum[One]"), 7);
  EXPECT_EQ(pvmlink::probe(me, TAG_RESULTS), 0);
}

TEST_F(JobQueriesTest, RecordsOfAMonitoredJobAnswerWithoutMessages) {
  std::vector<TaskStatusRecord> records(4);
  records[0].trees = 2, records[0].best_score = 12.5, records[0].algorithm = 3, records[0].tag = 2;
  records[1].finished = 1, records[1].best_score = 13, records[1].tag = 1;
  records[2].finished = 1, records[2].alive = 0;
  records[3].trees = 9, records[3].replications = 4, records[3].billions = 2, records[3].rearrangements = 5;
  records[3].best_score = 12.5;
  moni_tata[0] = records;
  moni_tasksleft[0] = 1;
  monitoring = 1;
  queries_received();
  const std::vector<std::pair<const char*, double>> cases = {
      {"bestscore[J]", 12.5},    {"bestscore[J 1]", 13},     {"numtrees[J]", 9},
      {"numtrees[J 0]", 2},      {"numreps[J]", 4},          {"schalg[J]", 9},
      {"schalg[J 0]", 3},        {"numerrors[J]", 1},        {"numerrors[J 0]", 0},
      {"tasksleft[J]", 1},       {"percdone[J]", 200.0 / 3}, {"acttasks[J]", 1},
      {"attag[2 J]", 3},         {"attag[3 J 0]", 0},        {"tagsum[J]", 3},
      {"tasksatsch[J done]", 2}, {"ntasksbelow[J 12.5]", 1}, {"numrearrangs[J]", 2000000005.0},
      {"tasksin[0]", 1}};
  for (const auto& [expression, want] : cases) EXPECT_NEAR(value(expression), want, 1e-4) << expression;
  EXPECT_EQ(queries_received(), 0);
  monitoring = 0;
  EXPECT_EQ(value("tasksin[0]"), 3) << "without records every task of the job counts";
}

TEST_F(JobQueriesTest, HostsTasksAndThePlaceOfTheMaster) {
  const std::string host = hostsinfo[0].name;
  const std::vector<std::pair<std::string, double>> cases = {{"tasksin[0]", 3},    {"tasksin[" + host + "]", 3},
                                                             {"hostload[0]", 1},   {"hostload[3]", 1},
                                                             {"hostload[4]", 0},   {"tasktoh[J 2]", 0},
                                                             {"numtasks[J]", 3},   {"numjobs", 1},
                                                             {"acttasks[J]", 3},   {"slavenum", 0},
                                                             {"slavenum[0]", 0},   {"slavenum[1]", -1},
                                                             {"slavenum[10]", -1}, {"plevel", 0},
                                                             {"npsisters", 0},     {"bground", 0},
                                                             {"deltascore", 0}};
  for (const auto& [expression, want] : cases) EXPECT_EQ(value(expression), want) << expression;
  const std::vector<std::string> lines = run("pxol load;");
  EXPECT_TRUE(has(lines, "Number of tasks running in each host:")) << window.all();
  EXPECT_TRUE(has(lines, "    " + host + " = 3 tasks")) << window.all();
}

TEST_F(JobQueriesTest, SpeedsFillTheListWithTheirSum) {
  answer(9, {num(100), num(250), num(400)});
  run("set sp speed[J];");
  EXPECT_EQ(value("listsize"), 3);
  run("quote =='sp[0]' 'sp[1]' 'sp[2]' 'sp[3]';");
  EXPECT_TRUE(mentions(window.lines(), "==100 250 400 750")) << window.all();
  run("var: small[3];");
  const std::vector<std::string> refused = run("set small speed[J];");
  EXPECT_TRUE(mentions(refused, "List of speeds has 4 values, but array can store only 3")) << window.all();
  EXPECT_EQ(queries_received(), 0) << "the list is checked before the tasks are asked";
}

TEST_F(JobQueriesTest, ArgumentsAreCheckedWithTheirMessages) {
  launch("Other", 4);
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"numtrees J]", "Expected opening brackets"},
      {"numtrees[J 3]", "No task 3 in job J"},
      {"numtrees[J x]", "No task -1 in job J"},
      {"numerrors[Other 4]", "Give task number (0-3)"},
      {"pexstatus[J 3]", "No task 3 in job J"},
      {"tasktoh[J 5]", "No task 5 in job J"},
      {"numtrees[K]", "P-XOL: no active job named K"},
      {"numtrees[7]", "P-XOL: job 7 is not active"},
      {"numtasks[J", "Need closing brackets"},
      {"attag[-1 J]", "Tag cannot be a negative number"},
      {"tasksatsch[J tb]", "fusing, pinon, or done, before closing bracket -found tb"},
      {"ntasksbelow[J ]", "Must give score to match or better"},
      {"ntasksbelow[J 5 x]", "Expected closing brackets"},
      {"tasksin 0", "Expected brackets after \"tasksin\""},
      {"tasksin[nosuchhost]", "Unidentified host name: nosuchhost"},
      {"tasksin[5]", "Wrong host number"},
      {"hostload 1", "Need opening brackets"},
      {"slavenum[1 x", "Expected closing bracket for \"slavenum\""},
      {"taskvar[J]", "TASKVAR not yet implemented"},
      {"treeparts[2 5]", "Tree"},
  };
  for (const auto& [expression, message] : cases) {
    const std::vector<std::string> lines = run(std::string("set x ") + expression + "; quote not reached;");
    EXPECT_TRUE(mentions(lines, message)) << expression << ":\n" << window.all();
    EXPECT_FALSE(has(lines, "not reached")) << expression;
  }
}

// A C script reads the number of the task it runs in as the expression
// slavenum gives it.
TEST_F(JobQueriesTest, CScriptsReadTheTaskNumberOfTheirProcess) {
  const std::string script = ::testing::TempDir() + "task_number.c";
  std::ofstream(script) << "int main() { xolprintf(\"==%g\\n\", slavenum); return 0; }\n";
  for (int number : {3, 0, 7}) {
    const Keep<int> task(task_identity.myslavenum, number);
    const std::vector<std::string> lines = run("runc " + script + ";");
    EXPECT_TRUE(has(lines, "==" + std::to_string(number))) << window.all();
    EXPECT_EQ(value("slavenum"), number);
  }
  std::remove(script.c_str());
}

}  // namespace
