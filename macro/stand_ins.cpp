// Stand-ins for the macro language, at rest until it is built: macros are
// always off, so the plain character reader is in force.
#include <cctype>

#include "core/core.h"
#include "macro/macro.h"

// Macros: always off.
int domacros = 0;
// The variable base of the current input level: no variables yet, only the base is kept.
int addatvar = 0;
// The reconstruction iterator's lock: none held.
unsigned iternucrecstag = 0;
// Macros in a parallel task: no task exists yet.
void turn_macros_on() {}
// The macro reader's position: it follows getnext, so the plain reader needs no copy.
void set_macro_getnext(char*) {}
char* giveme_macro_getnext() { return getnext; }
// Macro loops: none runs.
int giveme_atloop() { return -1; }
// Loop levels: none, only the variable base is kept.
void set_addatloop(int, int base) { addatvar = base; }
// Macro memory and private variables: none exist.
void* current_ram_loseg() { return nullptr; }
int current_highest() { return 0; }
void set_highest(int) {}
void close_file_varnames(void*) {}
// Abandoning macro loops: none runs.
void stop_loops() {}
// The line of an error in a macro: macros are never on.
void macro_errline(int) {}
// NEXUS blocks hidden from macros: macros are never on.
void skip_nexus_for_macros() {}
// Memory of reconstruction iterators: none is taken.
void ramreset_after_curse_recs(int) {}
// Tables to macro arrays: no array can be chosen yet, so tables are always printed.
int write_tables_to_arrays = 0;
void store_table_in_array_ints(int, const int*) {}
void store_table_in_array_doubles(int, const double*) {}
// The forfiles iterator: none runs.
int allow_hold_for_forfiles = 0;
// Reconstruction iterators: none runs, no instructions at any level.
char** cursinsts = nullptr;
int curse_recs_level = 0, gkeep_reconstructing = 0, now_doing_iternucrecs = 0;
// Move iterations: none runs.
int give_macroswap_loop() { return -1; }
int ended_swap() { return 0; }
void endswapcom() {}
// Tree traversals: none runs.
void set_the_skipdes() {}
// Tree exchanges with macro arrays: they need the macro language, which cannot be switched on yet.
void treetovar() { errmsg("Exchanges between trees/user variables requires macros"); }
// The help of the expressions: reads what follows "help+" (";", "*" or a
// word) and says that the expressions are not available yet.
void macrohelp() {
  if (peep() == '*')
    gtnb();
  else if (peep() != ';') {
    gotc('?');
    if (std::isalpha(peep())) rdcmd();
  }
  newln();
  spewem("Help on expressions is not available yet");
}
// The barplot help: the command is not available yet.
void barplot_help() { spewem("Command barplot is not available yet"); }
