// Parallel runs over PVM. Only what the interpreter core reaches so far is
// declared here.
#pragma once

// --- stand-ins until parallel runs are built (parallel/stand_ins.cpp) ---
extern int iamslave;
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
