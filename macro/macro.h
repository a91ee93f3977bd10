// The macro language. Only what the interpreter core reaches so far is
// declared here.
#pragma once

// --- stand-ins until the macro language is built (macro/stand_ins.cpp) ---
extern int domacros;
extern int macroswapping;
extern int reading_literal_file;
extern int ignore_quotes;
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
