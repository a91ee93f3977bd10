// Stand-ins for parallel runs, at rest until they are built: this process is
// never a parallel task and no job runs.
#include "core/core.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"

// Data from a master: never received, there is no master.
int received_all_data = 0;
int mydadid = 0, slave_initial_nt = 0;
// Macro memory for job instructions: none is kept.
void pxol_resetmacram() {}
// The refusal inside a task: this process is never one.
int not_in_slave() { return 0; }
// A task's data: there is no master to send them.
void receive_data_and_settings() {}
// Parallel TBR: no job runs.
void run_parallel_tbr() {}
int slave_on_ptbr = 0;
char* input_from_master = nullptr;
// Sectors sent to tasks: this process is never a task.
int slave_running_a_sector = 0;
// Trees of jobs for the autosave file: no job runs, nothing to append.
void autosave_for_slaves(FILE*) {}
// Tasks per host: no job runs.
int give_numtasks_in(int) { return 0; }
// A task's trees for its master's autosave: not sent yet.
void send_trees_for_autosave() {}
// Variables between master and task: not exchanged yet.
void setvar_from_master(const std::string&) {}
void send_uservar_to_parent() {}
// Spawn options, tree distribution and return flags of jobs: no options
// are taken (the input is skipped to "="), no trees are sent, trees return.
void get_spawn_options() {
  for (int c = peep(); c != '=' && c != ';' && c != EOF; c = peep()) gtnb();
  gotc('=');
}
void distribute_trees(int count) {
  numtreesintask.assign(static_cast<size_t>(count), 0);
  treesintask.assign(static_cast<size_t>(count), {});
}
int get_preturnis() { return 1; }
