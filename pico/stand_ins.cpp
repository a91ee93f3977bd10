// Stand-ins for the C interpreter, at rest until it is built.
#include "pico/pico.h"

// No script ever runs yet.
int running_pico = 0, doing_pico_progress = 0;
int use_treelist_from_pico = 0, use_taxlist_from_pico = 0, use_charlist_from_pico = 0;
// A script's lists: none are handed over.
unsigned char *treelist_from_pico = nullptr, *taxlist_from_pico = nullptr, *charlist_from_pico = nullptr;
int save_tablevals_to_pico = 0;
// Frees the tracked memory of a script; there is none.
void free_all_safe_mem(int) {}
// Ends a script's tree-swapping callback; there is none.
void stop_c_swapping() {}
// Stops reading lists from a script; none are read.
void pipes_to_zero() {}
// Reports a script failure; no script runs.
void ProgramFail(void*, const char*) {}
// Collects table values for a script; no script collects any yet.
void store_table_for_pico_ints(int, const int*) {}
void store_table_for_pico_doubles(int, const double*) {}
// No script runs: no parse state, no values to refresh.
void* pico_parse_state = nullptr;
void initXolPicoEnv() {}
