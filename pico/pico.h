// The embedded C interpreter. Only what the interpreter core reaches so far
// is declared here.
#pragma once

// --- stand-ins until the C interpreter is built (pico/stand_ins.cpp) ---
extern int running_pico, doing_pico_progress;
extern int use_treelist_from_pico, use_taxlist_from_pico, use_charlist_from_pico;
// A script's lists of trees, taxa and characters: one byte per item, non-zero = listed.
extern unsigned char *treelist_from_pico, *taxlist_from_pico, *charlist_from_pico;
extern int save_tablevals_to_pico;
extern int pico_state_ints[4];  // the script runner's own state, kept per input level
extern void* pico_state_ptr;
void free_all_safe_mem(int all);
void stop_c_swapping();
void pipes_to_zero();
void ProgramFail(void* state, const char* message);
// Copy n values of the table being printed into the array a script collects.
void store_table_for_pico_ints(int n, const int* values);
void store_table_for_pico_doubles(int n, const double* values);
// The C interpreter's parse state while a script runs commands.
extern void* pico_parse_state;
void initXolPicoEnv();  // refreshes the program values that scripts read
