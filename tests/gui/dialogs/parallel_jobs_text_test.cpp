// The commands that the parallelization menu makes of the marks left in the
// table of running jobs, and the marks kept with their jobs when the table
// is refreshed.
#include "gui/dialogs/parallel_jobs_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
JobInfoRow row(const char* name, int choice, int spy = 0, const char* post = nullptr, int errors = 0) {
  JobInfoRow r;
  r.name = name;
  r.num_tasks = 4;
  r.postprocess_text = post;
  r.tasks_in_error = errors;
  job_choice(r) = static_cast<unsigned char>(choice);
  job_spy(r) = static_cast<unsigned char>(spy);
  return r;
}
std::vector<std::string> texts(const std::vector<JobStep>& steps) {
  std::vector<std::string> t;
  for (const JobStep& s : steps) t.push_back((s.note ? "note: " : "") + s.text);
  return t;
}
}  // namespace

TEST(ParallelJobs, KillNamesEveryMarkedJob) {
  const JobInfoRow rows[] = {row("Resam1_", 1), row("Sch2_", 0), row("Resam2_", 3)};
  EXPECT_EQ(kill_jobs_text(rows, 3), "pxol kill Resam1_ Resam2_ ;");
  EXPECT_EQ(kill_jobs_text(rows + 1, 1), "");
  EXPECT_EQ(kill_jobs_text(rows, 0), "");
}

TEST(ParallelJobs, PendingJobsWaitThenGetThenSpy) {
  const std::vector<JobInfoRow> rows = {row("Resam1_", 1),
                                        row("Sch2_", 2),
                                        row("Prun3_", 1, 0, "pxol get ! Prun3_;ttag"),
                                        row("Agree4_", 1, 0, "pxol get ! Agree4_;ttag", 2),
                                        row("NTSch5_", 0, 1),
                                        row("Sch6_", 2)};
  EXPECT_EQ(texts(pending_jobs_steps(rows, true)),
            (std::vector<std::string>{"pxol wait Sch2_ Sch6_ ;", "pxol get ! Resam1_ ; ", "pxol get ! Prun3_;ttag ; ",
                                      "note: P-XOL: post-process instructions for job Agree4_ will\n       be ignored "
                                      "(the job produced errors during run)\n",
                                      "pxol get ! Agree4_ ; ", "pxol spy NTSch5_ ; "}));
  EXPECT_EQ(texts(pending_jobs_steps({row("Resam1_", 1)}, false)), std::vector<std::string>{"pxol get   Resam1_ ; "});
  EXPECT_TRUE(pending_jobs_steps({row("Resam1_", 0)}, true).empty());
}

// A refresh that brings a different set of jobs: the marks follow the names,
// not the rows.
TEST(ParallelJobs, MarksFollowTheirJobsAcrossARefresh) {
  JobInfoRow before[] = {row("Resam1_", 1), row("Sch2_", 2), row("NTSch3_", 0, 1)};
  const std::vector<JobMark> marks = job_marks(before, 3);
  // Resam1_ has ended; a new job came after the others.
  JobInfoRow after[] = {row("Sch2_", 1), row("NTSch3_", 2), row("Prun4_", 2, 1)};
  restore_job_marks(after, 3, marks);
  EXPECT_EQ(job_choice(after[0]), 2);
  EXPECT_EQ(job_spy(after[0]), 0);
  EXPECT_EQ(job_choice(after[1]), 0);
  EXPECT_EQ(job_spy(after[1]), 1);
  EXPECT_EQ(job_choice(after[2]), 0);
  EXPECT_EQ(job_spy(after[2]), 0);
  EXPECT_EQ(kill_jobs_text(after, 3), "pxol kill Sch2_ ;");
}
