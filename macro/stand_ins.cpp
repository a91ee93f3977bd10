// Stand-ins for the parts of the macro language still to come: loops,
// private variables, script files, iterators and tables into arrays.
#include "core/core.h"
#include "macro/macro_state.h"

// The reconstruction iterator's lock: none held.
unsigned iternucrecstag = 0;
// Private variables of input levels: none are declared yet.
int current_highest() { return 0; }
void set_highest(int) {}
void close_file_varnames(void*) {}
// Abandoning macro loops: none runs.
void stop_loops() {}
// NEXUS blocks hidden from the macro reader: nothing is skipped yet.
void skip_nexus_for_macros() {}
// Memory of reconstruction iterators: none is taken.
void ramreset_after_curse_recs(int) {}
// Tables to macro arrays: no array can be chosen yet, so tables are always printed.
void store_table_in_array_ints(int, const int*) {}
void store_table_in_array_doubles(int, const double*) {}
// The forfiles iterator: none runs.
int allow_hold_for_forfiles = 0;
// Reconstruction iterators: none runs, no instructions at any level.
char** cursinsts = nullptr;
int curse_recs_level = 0, gkeep_reconstructing = 0, now_doing_iternucrecs = 0;
// Move iterations: none runs.
int give_macroswap_loop() { return -1; }
// The current move of a move iteration: no iteration runs, so nothing can ask.
double macroswap_stat(int) { errmsg("Expression", "thismove", "is not available yet"); }
int ended_swap() { return 0; }
void endswapcom() {}
// Tree traversals: none runs.
void set_the_skipdes() {}
// Tree exchanges with macro arrays: they need the macro language, which cannot be switched on yet.
void treetovar() { errmsg("Exchanges between trees/user variables requires macros"); }
// The barplot help: the command is not available yet.
void barplot_help() { spewem("Command barplot is not available yet"); }
// Dollar conversions: "$" stays an ordinary character.
int dollar_conversion() { return '$'; }
