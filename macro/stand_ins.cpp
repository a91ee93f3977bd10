// Stand-ins for the parts of the macro language still to come: expressions,
// loops, script files, iterators, tables into arrays, graphs and regression.
#include <cctype>
#include <cstring>

#include "core/core.h"
#include "macro/macro_state.h"

// The reconstruction iterator's lock: none held.
unsigned iternucrecstag = 0;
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
// Expressions: after "(", one term up to the closing parenthesis.
double expresval() {
  const double value = macnu();
  if (!gotc(')')) errmsg("Expected closing parenthesis (expressions are not available yet)");
  return value;
}
// Internal expressions: no name is known yet.
double internal_variable(int* recognized) {
  *recognized = 0;
  return 0;
}
// Names of the expressions: a few that every data set has.
int is_reserved_expression(const char* name) {
  for (const char* word : {"ntax", "nchar", "length", "ntrees"})
    if (!std::strcmp(name, word)) return 1;
  return 0;
}
// The graphs and the regression of arrays that var hands on.
void plot_variables() { errmsg("Graphs of variables (\"var +\", \"var !\") are not available yet"); }
void plot_variables_3d() { errmsg("Three-dimensional graphs of variables (\"var |\") are not available yet"); }
void correlate_variables() { errmsg("Regression of variables (\"var &\") is not available yet"); }
// Dollar conversions: "$" stays an ordinary character.
int dollar_conversion() { return '$'; }
