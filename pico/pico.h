// The embedded C interpreter. Only what the built folders reach so far is
// declared here.
#pragma once

#include <cstdio>

#include "core/core.h"

// Fills in the hooks of C scripts; the program calls it once at start (hooks.cpp).
void install_pico();

// Runs the command text a C script hands over; the text is copied with the
// end marker, so the caller's string stays as it was (nested_loops.cpp).
void fake_cmd_loop_for_pico(const char* text, void* context);

// The script runner's own state, kept per input level (script_levels.cpp):
// handle_variable_status(1) saves it in the current level, (0) takes it back.
extern int pico_state_ints[4];
extern void* pico_state_ptr;
void handle_variable_status(int save);

// The command runc: runs a C script from a file or from the command input (run_script.cpp).
void runccom();
// A script runs; it shows its own progress.
extern int running_pico, doing_pico_progress;
extern int safe_pico_mem;  // allocations the next script's table tracks ("runc [")
// Ends the running script after a program error (its parse state, the message).
void ProgramFail(void* state, const char* message);
// The C interpreter's parse state while a script runs commands.
extern void* pico_parse_state;

// The table of a script's allocations (library_stdlib.cpp): emptied for the
// next script, a new tag for later blocks, the blocks of a tag and above
// released, every block released (and with free_table the table too).
void initialize_safe_mem();
int increase_cur_mem_tag();
void free_tagged_mem(int tag);
void free_all_safe_mem(int free_table);

// --- what the commands share with a running script (program_lists.cpp,
// program_swap.cpp) ---
// The script's lists of trees, taxa and characters replace the lists of the commands it runs.
extern int use_treelist_from_pico, use_taxlist_from_pico, use_charlist_from_pico;
// A script's lists of trees, taxa and characters: one byte per item, non-zero = listed.
extern unsigned char *treelist_from_pico, *taxlist_from_pico, *charlist_from_pico;
// The values of printed tables are also copied for the script.
extern int save_tablevals_to_pico;
// The list of that kind a running script handed over, as commands read it
// (a copy long enough for any scope; null when none is in use).
const unsigned char* script_item_list(ItemKind kind);
// Ends a script's swap (swaptree) after an error (program_swap.cpp).
void stop_c_swapping();
// Stops reading the lists a script hands over and collecting table values
// for it (program_library.cpp).
void pipes_to_zero();
// Gives the program its own log stream back after xollog (program_reports.cpp).
void end_log_bounce();
// Records the name of a platform variable; prints the names recorded (program_library.cpp).
void store_the_name_of_this_var(const char* name);
void show_single_word_variables();
// Copy n values of the table being printed into the array a script collects.
void store_table_for_pico_ints(int n, const int* values);
void store_table_for_pico_doubles(int n, const double* values);
void initXolPicoEnv();
// Closes the directory listing of scripts, if one is open (program_system.cpp).
void initialize_my_dirent();  // refreshes the program values that scripts read (program_library.cpp)
