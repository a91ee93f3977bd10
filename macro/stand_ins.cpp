// Stand-ins for the macro language, at rest until it is built: macros are
// always off, so the plain character reader is in force.
#include "macro/macro.h"

#include "core/core.h"

int domacros = 0;
// Variable base of the current input level.
int addatvar = 0;
// Arena lock of the reconstruction iterator: none.
unsigned iternucrecstag = 0;
// Decimals of printed macro values; -1 resets to the default.
void set_macfloat_format(int) {}
// Turns macros on in a parallel task; no task exists yet.
void turn_macros_on() {}
// The macro reader's position follows getnext; the plain reader needs no copy.
void set_macro_getnext(char*) {}
char* giveme_macro_getnext() { return getnext; }
// No macro loop runs.
int giveme_atloop() { return -1; }
void set_addatloop(int, int base) { addatvar = base; }
// No macro memory.
void* current_ram_loseg() { return nullptr; }
int current_highest() { return 0; }
void set_highest(int) {}
void close_file_varnames(void*) {}
// No macro loops to abandon.
void stop_loops() {}
// Shows the line in error when macros are on; they never are yet.
void macro_errline(int) {}
// Without macros the next character is read plainly.
int clean_peep() { return peep(); }
int clean_next_gtch() { return gtch(); }
void skip_nexus_for_macros() {}
void ramreset_after_curse_recs(int) {}
// No macro array can be chosen for tables yet, so tables are always printed.
int write_tables_to_arrays = 0;
void store_table_in_array_ints(int, const int*) {}
void store_table_in_array_doubles(int, const double*) {}
// No forfiles iteration runs.
int allow_hold_for_forfiles = 0;
// No reconstruction iteration runs: no instructions at any level.
char** cursinsts = nullptr;
int curse_recs_level = 0, gkeep_reconstructing = 0, now_doing_iternucrecs = 0;
// No move iteration runs.
int give_macroswap_loop() { return -1; }
int ended_swap() { return 0; }
void endswapcom() {}
// No tree traversal runs.
void set_the_skipdes() {}
// Tree exchanges with macro arrays need the macro language, which cannot be
// switched on yet.
void treetovar() { errmsg("Exchanges between trees/user variables requires macros"); }
