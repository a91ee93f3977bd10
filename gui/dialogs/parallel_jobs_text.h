// The marks that the job dialogs leave in the table of running jobs, and the
// commands that the handlers of the parallelization menu make of them. No
// GTK here: the texts are tested without a display.
#pragma once

#include <string>
#include <vector>

#include "parallel/parallel.h"

// A job's marks: choice (pending jobs: 0 nothing, 1 get, 2 report the
// status of its tasks; killing: bit 0 kill) and spy.
inline unsigned char& job_choice(JobInfoRow& row) { return row.window_choices[0]; }
inline unsigned char& job_spy(JobInfoRow& row) { return row.window_choices[1]; }
inline unsigned char job_choice(const JobInfoRow& row) { return row.window_choices[0]; }
inline unsigned char job_spy(const JobInfoRow& row) { return row.window_choices[1]; }

// The marks of the rows, by job name, so that a refresh of the table (which
// may bring other jobs, or the same jobs in other rows) gives each mark back
// to the job it was made for.
struct JobMark {
  std::string name;
  unsigned char choice = 0;
  unsigned char spy = 0;
};
std::vector<JobMark> job_marks(const JobInfoRow* rows, int count);
// Gives every row the marks saved under its job's name; a job that had no
// row before is left unmarked.
void restore_job_marks(JobInfoRow* rows, int count, const std::vector<JobMark>& marks);

// "pxol kill " with the name of every job whose choice is not 0, then ";";
// "" when no job is marked.
std::string kill_jobs_text(const JobInfoRow* rows, int count);

// What the pending-jobs handler does with the marks, in order: a command to
// run, or a note to print.
struct JobStep {
  bool note = false;
  std::string text;
};
// The wait command for the jobs whose choice has bit 1, then for every job
// whose choice has bit 0 its get command (its post-processing instead, unless
// its tasks ran into errors, which a note tells), then the spy command of
// every spied job.
std::vector<JobStep> pending_jobs_steps(const std::vector<JobInfoRow>& rows, bool get_right_away);

// How jobs are retrieved, as the delay switch tells it.
const char* parallel_delay_text(int delay);
