/*
 * Names the jobs that dialogs compose, writes their memory and get texts, and decides whether a
 * job's tail runs with its text or waits as post-processing.
 */
#include "gui/dialogs/dialog_jobs_text.h"

#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "parallel/parallel.h"

int can_do_parallel = 0;
int danumprocs = 0;
double parallel_xmem = 1.0;
int parallel_get_right_away = 1;
int delay_parallel_runs = 0;
int num_parallel_autoruns = 0;

DialogJob next_dialog_job(const char* word) {
  DialogJob job;
  // The counter goes up before it is used, so from 0 the word "Sch" gives "Sch1_".
  job.number = ++num_parallel_autoruns;
  job.name = fmt("%s%i_", word, job.number);
  return job;
}

std::string job_memory_text() { return fmt("/ram x%f=", parallel_xmem); }

std::string job_get_text(const DialogJob& job) {
  return fmt("pxol get %c %s;\n", parallel_get_right_away ? '!' : ' ', job.name.c_str());
}

bool end_dialog_job(std::string& text, const std::string& tail, bool keep) {
  if (!keep && !delay_parallel_runs) {
    text += tail;
    return false;
  }
  // "pxol begin" takes this text as the job's post-processing and frees it.
  set_gtk_ppostprocess(tail);
  return true;
}
