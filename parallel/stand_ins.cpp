// Stand-ins for parallel runs, at rest until they are built: this process is
// never a parallel task and no job runs.
#include <algorithm>

#include "core/core.h"
#include "data/data.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"

// Data from a master: never received, there is no master.
int received_all_data = 0;
// Parallel TBR: no job runs.
void run_parallel_tbr() {}
char* input_from_master = nullptr;
// Trees of jobs for the autosave file: no job runs, nothing to append.
void autosave_for_slaves(FILE*) {}
// Tasks per host: no job runs.
int give_numtasks_in(int) { return 0; }
// Parallel TBR: never broken off, nothing to drain.
int aborted_pswap = 0;
void clean_aborted_pswap(int) {}
// A task's trees for its master's autosave: not sent yet.
void send_trees_for_autosave() {}
// A task's variable for its master: not sent yet.
void send_uservar_to_parent() {}
