// Stand-ins for parallel runs, at rest until they are built: this process is
// never a parallel task and no job runs.
#include <algorithm>

#include "data/data.h"
#include "parallel/parallel.h"

// Job control flags: no job, no task error, no rewinding.
int no_further_ado = 0, slave_in_error = 0, rewind_instructions = 0;
// Data from a master: never received, there is no master.
int received_all_data = 0;
// The task's return point: there are no instructions from a master.
void skip_to_last_return() {}
// The master's control: there is no master.
void set_parallel_return() {}
// Control words to jobs: none run.
void stop_parallel_jobs(int, int) {}
// Results for a master: there is no master.
void send_results_back() {}
// Text for a master: there is no master.
void set_parallel_return_to_txt() {}
// The master's order to end: there is no master.
int master_kills_me() { return 0; }
// Parallel TBR: no job runs.
void run_parallel_tbr() {}
// The task's interrupt poll and tags: no master, so nothing is rewound, interrupted or sought.
int just_rewinded = 0, intrupted_some_wait = 0, interrupted_search = 0;
int skiptotag = 0, attag = 0, setting_pxol_tag = -1;
char* input_from_master = nullptr;
// Sectors sent to tasks: this process is never a task.
int slave_running_a_sector = 0;
// Trees of jobs for the autosave file: no job runs, nothing to append.
void autosave_for_slaves(FILE*) {}
// Job control words and tasks per host: no job runs.
void send_control_to_all_jobs(int) {}
int give_numtasks_in(int) { return 0; }
// Interruptions of waiting loops: none is looked for.
int have_some_intrupt() { return 0; }
// Parallel TBR: never broken off, nothing to drain.
int aborted_pswap = 0;
void clean_aborted_pswap(int) {}
// Sector resolutions: the combination keeps the base tree.
void replace_sector_resolution(int* combined, const int* base, const int*) { std::copy(base, base + nodz, combined); }
