// The parallel-job settings that every parameter dialog shares, and the one
// form of the parallel jobs that dialogs compose: a job word, a running
// number and an underscore name the job ("Sch3_"); its text begins with
// "pxol begin"; its tail (wait, get, post-processing) either follows at once
// or becomes the job's post-processing instructions. No GTK here: the texts
// are tested without a display.
#pragma once

#include <string>

extern int can_do_parallel;          // tasks that dialogs may use (0: parallel options hidden)
extern int danumprocs;               // processors counted on the selected hosts
extern double parallel_xmem;         // memory factor of tasks ("/ram x%f=")
extern int parallel_get_right_away;  // jobs are got with "!" (at once)
extern int delay_parallel_runs;      // a job's tail is kept as its post-processing, not run at once
extern int num_parallel_autoruns;    // parallel jobs composed by dialogs so far (the last job's number)

// A parallel job composed by a dialog.
struct DialogJob {
  int number = 0;    // its running number
  std::string name;  // the job word, the number and "_"
};

// The next job of that word: num_parallel_autoruns goes up by one.
DialogJob next_dialog_job(const char* word);
// The memory factor of the tasks: "/ram x%f=" with parallel_xmem.
std::string job_memory_text();
// The get command of a job: "pxol get %c <name>;\n", "!" when
// parallel_get_right_away is set, else a blank.
std::string job_get_text(const DialogJob& job);
// Ends a job's text with its tail: appended to text, or, when
// delay_parallel_runs is set or keep is true (the single-task jobs of the
// tree-comparison dialogs), kept as the job's post-processing instructions
// (gtk_ppostprocess, which "pxol begin" takes) and not appended. True when
// the tail was kept.
bool end_dialog_job(std::string& text, const std::string& tail, bool keep = false);
