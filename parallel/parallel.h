// Parallel runs over PVM. Only what the interpreter core reaches so far is
// declared here.
#pragma once

// Fills in the hooks of parallel runs; the program calls it once at start (hooks.cpp).
void install_parallel();

#include <cstdint>
#include <cstdio>

// A task told by its master to go to a tag goes on reading after "tagset N"
// in the master's instructions (task_tags.cpp).
void set_buffer_in_tag();

// --- stand-ins until parallel runs are built (parallel/stand_ins.cpp) ---
extern int no_further_ado, slave_in_error, rewind_instructions;
extern int received_all_data;
void skip_to_last_return();
void set_parallel_return();
void pxol_resetmacram();
void stop_parallel_jobs(int mode, int action);
void send_results_back();
void set_parallel_return_to_txt();
void exit_parallel_mode();
int not_in_slave();
void receive_data_and_settings();
int master_kills_me();
void run_parallel_tbr();
// Task-side state of the interrupt poll and the go-to-tag handling.
extern int just_rewinded, intrupted_some_wait, interrupted_search;
extern int skiptotag, attag, setting_pxol_tag;  // setting_pxol_tag -1: no tag sought
extern char* input_from_master;  // text of the master's instructions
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
