// Parallel runs over PVM. Only what the built folders reach so far is
// declared here.
#pragma once

#include <cstdint>
#include <cstdio>

// Fills in the hooks of parallel runs; the program calls it once at start (hooks.cpp).
void install_parallel();

// A task told by its master to go to a tag goes on reading after "tagset N"
// in the master's instructions (task_tags.cpp).
void set_buffer_in_tag();

// --- stand-ins until parallel runs are built (parallel/stand_ins.cpp) ---
// The program ends without sending control words to its jobs; this task
// ended in an error; the task's instructions are to be rewound.
extern int no_further_ado, slave_in_error, rewind_instructions;
// A task has received all the data from its master.
extern int received_all_data;
// Puts the task's input back at the last "return" of its instructions.
void skip_to_last_return();
// Reads the "return" list of a task and waits for the master's control.
void set_parallel_return();
// Gives back the macro memory kept for the instructions of jobs.
void pxol_resetmacram();
// Sends control words to the tasks of the running jobs (action 2 pauses them, 3 resumes them).
void stop_parallel_jobs(int mode, int action);
// Sends a task's results back to its master.
void send_results_back();
// A task's output goes back to its master as text.
void set_parallel_return_to_txt();
// Leaves parallel mode.
void exit_parallel_mode();
// Refuses a command inside a task; 0 when this process is no task.
int not_in_slave();
// A task receives its data and settings from the master.
void receive_data_and_settings();
// 1 when the master ends this task.
int master_kills_me();
// A task's share of a parallel TBR search, before each of its commands.
void run_parallel_tbr();
// Task-side state of the interrupt poll and the go-to-tag handling.
extern int just_rewinded, intrupted_some_wait, interrupted_search;
extern int skiptotag, attag, setting_pxol_tag;  // setting_pxol_tag -1: no tag sought
extern char* input_from_master;                 // text of the master's instructions
// The host of this process and of its parent task (-1 until known).
extern int myhostnum, parenthostnum;
// Host groups (32): one word of group bits per host (HOSTGROUP_HOSTS words,
// null until the parallel machine is set up), the defined groups and their
// 32 names of Namesize bytes (null until set up).
constexpr int HOSTGROUP_HOSTS = 1000;
extern uint32_t* hostgroup;
extern uint32_t hostgroupdef;
extern char** hostgroupname;
// Memory of parallel runs laid out with each data set.
void set_parallel_mem();
// This task analyses a sector of its master's data.
extern int slave_running_a_sector;
// Appends the trees of the tasks of parallel jobs to file as tread blocks.
void autosave_for_slaves(FILE* file);
// The number of hosts of the parallel virtual machine.
int pgive_numhosts();
