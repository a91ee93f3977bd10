/*
 * Carries the user's marks across a refresh of the job table and turns them into command text.
 * job_marks copies the marks out by name, restore_job_marks writes them into the new rows, and
 * kill_jobs_text and pending_jobs_steps read them through the accessors over window_choices. A row
 * without a name yields neither a mark nor a command. Nothing is run here: the caller gets the
 * text or the steps and acts on them in order.
 */
#include "gui/dialogs/parallel_jobs_text.h"

#include "core/core.h"

std::vector<JobMark> job_marks(const JobInfoRow* rows, int count) {
  std::vector<JobMark> marks;
  for (int i = 0; i < count; ++i)
    if (rows[i].name) marks.push_back({rows[i].name, job_choice(rows[i]), job_spy(rows[i])});
  return marks;
}

void restore_job_marks(JobInfoRow* rows, int count, const std::vector<JobMark>& marks) {
  for (int i = 0; i < count; ++i) {
    // Cleared before the search, so that a nameless row or a job with no saved mark does not keep
    // what its row held before.
    job_choice(rows[i]) = job_spy(rows[i]) = 0;
    if (!rows[i].name) continue;
    for (const JobMark& m : marks)
      if (m.name == rows[i].name) {
        job_choice(rows[i]) = m.choice;
        job_spy(rows[i]) = m.spy;
        break;
      }
  }
}

std::string kill_jobs_text(const JobInfoRow* rows, int count) {
  std::string text = "pxol kill ";
  bool any = false;
  for (int i = 0; i < count; ++i)
    if (job_choice(rows[i]) && rows[i].name) {
      text += fmt("%s ", rows[i].name);
      any = true;
    }
  return any ? text + ";" : "";
}

std::vector<JobStep> pending_jobs_steps(const std::vector<JobInfoRow>& rows, bool get_right_away) {
  std::vector<JobStep> steps;
  std::string wait = "pxol wait ";
  bool waiting = false;
  // The choice is tested bit by bit: 2 puts the job in the wait command alone, 1 gives it a get
  // step alone, and 3 would do both.
  for (const JobInfoRow& r : rows)
    if ((job_choice(r) & 2) && r.name) {
      wait += fmt("%s ", r.name);
      waiting = true;
    }
  if (waiting) steps.push_back({false, wait + ";"});
  for (const JobInfoRow& r : rows) {
    if (!(job_choice(r) & 1) || !r.name) continue;
    const std::string get = fmt("pxol get %c %s ; ", get_right_away ? '!' : ' ', r.name);
    if (!r.postprocess_text) {
      steps.push_back({false, get});
    } else if (r.tasks_in_error) {
      steps.push_back({true, fmt("P-XOL: post-process instructions for job %s will\n       be ignored (the job "
                                 "produced errors during run)\n",
                                 r.name)});
      steps.push_back({false, get});
    } else {
      steps.push_back({false, fmt("%s ; ", r.postprocess_text)});
    }
  }
  for (const JobInfoRow& r : rows)
    if (job_spy(r) && r.name) steps.push_back({false, fmt("pxol spy %s ; ", r.name)});
  return steps;
}

const char* parallel_delay_text(int delay) {
  return delay ? "Delaying retrieval of jobs in parallel until requested by user"
               : "Waiting for parallel jobs to finish and retrieving automatically";
}
