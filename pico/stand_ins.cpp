// Stand-ins for the C interpreter, at rest until it is built: no script ever
// runs.
#include "pico/pico.h"

// Scripts: none runs, none shows progress.
int running_pico = 0, doing_pico_progress = 0;
// A script's lists in force: none are handed over.
int use_treelist_from_pico = 0, use_taxlist_from_pico = 0, use_charlist_from_pico = 0;
unsigned char *treelist_from_pico = nullptr, *taxlist_from_pico = nullptr, *charlist_from_pico = nullptr;
// Table values for a script: none are collected.
int save_tablevals_to_pico = 0;
// A script's tracked memory: none is taken.
void free_all_safe_mem(int) {}
// A script's tree-swapping callback: none runs.
void stop_c_swapping() {}
// A script's lists: none are read.
void pipes_to_zero() {}
// The end of a failed script: no script runs.
void ProgramFail(void*, const char*) {}
// Table values collected for a script: none are collected.
void store_table_for_pico_ints(int, const int*) {}
void store_table_for_pico_doubles(int, const double*) {}
// The C interpreter's state: no parse state, no values to refresh.
void* pico_parse_state = nullptr;
void initXolPicoEnv() {}
