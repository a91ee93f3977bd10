// The macro language. Only what the built folders reach so far is declared
// here.
#pragma once

// Fills in the hooks of the macro language; the program calls it once at start (hooks.cpp).
void install_macro();

// The nested loops of the macro language (nested_loops.cpp): the commands
// for each rearrangement of a move iteration, and for each step of an
// iterator (kind 1 tree travelling, 2 reconstructions, 3 combinations).
void fake_cmd_loop_for_macroswap(const char* text);
void fake_cmd_loop_allrecons(int kind);

// --- stand-ins until the macro language is built (macro/stand_ins.cpp) ---
// The help of the expressions (after "help+"): reads its own word from the input.
void macrohelp();
// The help text of the barplot command.
void barplot_help();
// Macros are on (non-zero): the macro reader is in force.
extern int domacros;
// The variable base of the current input level.
extern int addatvar;
// The arena lock tag of the reconstruction iterator (0: none held).
extern unsigned iternucrecstag;
// Turns macros on in a parallel task.
void turn_macros_on();
// The macro reader's own reading position: set and read.
void set_macro_getnext(char* p);
char* giveme_macro_getnext();
// The loop level of the current macro loop (-1 none).
int giveme_atloop();
// Makes a loop level and a variable base current again when an input level closes.
void set_addatloop(int atloop, int base);
// The mark of macro memory in force, taken when a deeper input level opens.
void* current_ram_loseg();
// The highest private variable number in force: read and set.
int current_highest();
void set_highest(int n);
// Gives back the variable names of an input level that closes, down to its mark.
void close_file_varnames(void* mark);
// Abandons the running macro loops after an error or an interrupt.
void stop_loops();
// Prints the place of an error in a macro (nested: inside a file).
void macro_errline(int nested);
// A NEXUS file starts: its blocks must not be read as macro text.
void skip_nexus_for_macros();
// Gives back the memory of reconstruction iterators from the given level up.
void ramreset_after_curse_recs(int level);
// Table values go to the macro array chosen for tables instead of printing.
extern int write_tables_to_arrays;
// Copy n values of the table being printed into that array.
void store_table_in_array_ints(int n, const int* values);
void store_table_in_array_doubles(int n, const double* values);
// The forfiles iterator lets hold change the tree buffer; cleared inside move iterations.
extern int allow_hold_for_forfiles;
// Reconstruction iterators: instructions per iteration level, the current
// level, the flag that keeps an iteration going, complex reconstructions.
extern char** cursinsts;
extern int curse_recs_level, gkeep_reconstructing, now_doing_iternucrecs;
int give_macroswap_loop();  // loop level of the running move iteration, -1 none
int ended_swap();           // 1 once endswap was given
void endswapcom();          // marks that the move iteration must stop
void set_the_skipdes();     // skips the current node's descendants in a tree traversal
// The exchange between the tree buffer and a macro array: reads the rest of a
// "tvault !" command and performs it.
void treetovar();
