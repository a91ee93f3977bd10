// Stand-ins for what scripts are not handed yet: lists of trees, taxa and
// characters, the values of printed tables, and tree swapping.
#include "pico/interpreter.h"
#include "pico/pico.h"

// A script's lists in force: none are handed over.
int use_treelist_from_pico = 0, use_taxlist_from_pico = 0, use_charlist_from_pico = 0;
unsigned char *treelist_from_pico = nullptr, *taxlist_from_pico = nullptr, *charlist_from_pico = nullptr;
// Table values for a script: none are collected.
int save_tablevals_to_pico = 0;
// A script's tree-swapping callback: none runs.
void stop_c_swapping() {}
// Table values collected for a script: none are collected.
void store_table_for_pico_ints(int, const int *) {}
void store_table_for_pico_doubles(int, const double *) {}
