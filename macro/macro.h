// The macro language. Only what the interpreter core reaches so far is
// declared here.
#pragma once

// Fills in the hooks of the macro language; the program calls it once at start (hooks.cpp).
void install_macro();

// The nested loops of the macro language (nested_loops.cpp): the commands
// for each rearrangement of a move iteration, and for each step of an
// iterator (kind 1 tree travelling, 2 reconstructions, 3 combinations).
void fake_cmd_loop_for_macroswap(const char* text);
void fake_cmd_loop_allrecons(int kind);

// --- stand-ins until the macro language is built (macro/stand_ins.cpp) ---
extern int domacros;
extern int addatvar;
extern unsigned iternucrecstag;
void set_macfloat_format(int decimals);
void turn_macros_on();
void set_macro_getnext(char* p);
char* giveme_macro_getnext();
int giveme_atloop();
void set_addatloop(int atloop, int base);
void* current_ram_loseg();
int current_highest();
void set_highest(int n);
void close_file_varnames(void* mark);
void stop_loops();
void macro_errline(int nested);
int clean_peep();
int clean_next_gtch();
void skip_nexus_for_macros();
void ramreset_after_curse_recs(int level);
// Table values go to the macro array chosen for tables instead of printing.
extern int write_tables_to_arrays;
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
