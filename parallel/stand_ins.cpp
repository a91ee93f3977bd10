// Stand-ins for parallel runs, at rest until they are built: this process is
// never a parallel task and no job runs.
#include "parallel/parallel.h"

int no_further_ado = 0, slave_in_error = 0, rewind_instructions = 0;
// Gives back macro memory kept for job instructions; none is kept.
void pxol_resetmacram() {}
// Sends control words to running jobs; none run.
void stop_parallel_jobs(int, int) {}
// Sends results to the master; there is no master.
void send_results_back() {}
void set_parallel_return_to_txt() {}
// The data and settings from the master: never received, there is no master.
int received_all_data = 0;
// Puts the input back to the master's instructions at their last "return"; there are none.
void skip_to_last_return() {}
// Reads the "return" list and waits for the master's control; there is no master.
void set_parallel_return() {}
// Leaves parallel mode; it is never entered yet.
void exit_parallel_mode() {}
// Refuses commands inside a task; this process is never one.
int not_in_slave() { return 0; }
void receive_data_and_settings() {}
int master_kills_me() { return 0; }
void run_parallel_tbr() {}
// No master: instructions are never rewound, no wait or search is interrupted, no tag is sought.
int just_rewinded = 0, intrupted_some_wait = 0, interrupted_search = 0;
int skiptotag = 0, attag = 0, setting_pxol_tag = -1;
char* input_from_master = nullptr;
// Hosts of the virtual machine: not known, there is no machine.
int myhostnum = -1, parenthostnum = -1;
// Host groups: none are defined.
uint32_t* hostgroup = nullptr;
uint32_t hostgroupdef = 0;
char** hostgroupname = nullptr;
// Job slots and per-data-set buffers of parallel runs: no machine, nothing to lay out.
void set_parallel_mem() {}
int slave_running_a_sector = 0;
// No parallel jobs: nothing to append.
void autosave_for_slaves(FILE*) {}
