// The shared form of the parallel jobs that dialogs compose: names, memory
// factor, get command, and the tail either appended or kept as the job's
// post-processing.
#include "gui/dialogs/dialog_jobs_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "parallel/parallel.h"

// Checks the numbering and naming of dialog jobs, the text pieces for memory and fetching, and
// where the tail of a job goes. The functions read and change program-wide variables, so each test
// sets the ones it depends on before calling them.
TEST(DialogJobs, JobsAreNumberedInTheOrderTheyAreComposed) {
  num_parallel_autoruns = 0;
  EXPECT_EQ(next_dialog_job("Sch").name, "Sch1_");
  // The counter is shared by all prefixes: "NTSch" gets 2 because "Sch" already took 1.
  EXPECT_EQ(next_dialog_job("NTSch").name, "NTSch2_");
  const DialogJob third = next_dialog_job("Sch");
  EXPECT_EQ(third.number, 3);
  EXPECT_EQ(third.name, "Sch3_");
  EXPECT_EQ(num_parallel_autoruns, 3);
}

TEST(DialogJobs, MemoryFactorAndGetCommand) {
  parallel_xmem = 1.0;
  EXPECT_EQ(job_memory_text(), "/ram x1.000000=");
  DialogJob job{1, "Sch1_"};
  parallel_get_right_away = 1;
  EXPECT_EQ(job_get_text(job), "pxol get ! Sch1_;\n");
  parallel_get_right_away = 0;
  EXPECT_EQ(job_get_text(job), "pxol get   Sch1_;\n");
}

TEST(DialogJobs, TailIsAppendedOrKeptAsPostProcessing) {
  struct Case {
    int delay;
    bool keep;
    bool kept;
  };
  // Either the delay flag or the keep argument is enough to hold the tail back; only with both off
  // is it appended.
  for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{0, true, true}}) {
    delay_parallel_runs = c.delay;
    std::free(gtk_ppostprocess);
    // Nulling after the free lets the null check below tell whether this call stored a tail.
    gtk_ppostprocess = nullptr;
    std::string text = "pxol begin Sch1_ 4 { 0 } /notrees /ram x1.000000= mult; return ; ";
    const std::string begin = text;
    EXPECT_EQ(end_dialog_job(text, "pxol wait Sch1_ ; ", c.keep), c.kept);
    if (c.kept) {
      EXPECT_EQ(text, begin);
      ASSERT_NE(gtk_ppostprocess, nullptr);
      EXPECT_STREQ(gtk_ppostprocess, "pxol wait Sch1_ ; ");
    } else {
      EXPECT_EQ(text, begin + "pxol wait Sch1_ ; ");
      EXPECT_EQ(gtk_ppostprocess, nullptr);
    }
  }
  std::free(gtk_ppostprocess);
  gtk_ppostprocess = nullptr;
  delay_parallel_runs = 0;
}
