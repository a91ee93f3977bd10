// Search scoring, tree building, swapping and search commands. Only what the
// interpreter core reaches so far is declared here.
#pragma once

// Fills in the hooks of the search layer; the program calls it once at start (hooks.cpp).
void install_search();

#include "core/core.h"

// Runs the commands given for a sector of a user-defined sectorial search
// (nested_loops.cpp).
void fake_cmd_loop_for_ss(const char* text);

// --- stand-ins until searches are built (search/stand_ins.cpp) ---
extern unsigned schtag;
extern double suboptimal, relative_suboptimal;
extern int collapse_consensuses, autocollapse_searches;
extern int ss_recurse_level;
extern int skip_the_storing, skip_trian_check;
void precheck(CommandHandler handler, int c);
void end_of_search();
void end_of_jak();
void notinjak();
void reset_pre_recurse_status();
void get_slopy_seeds();  // reads and reports the seed increase per replication
// State of the running sectorial search, kept across the user's sector commands.
extern int current_treenum, no_reports_yet, current_replication;
extern double overall_bestscore;
extern int use_user_ss_insts;
// Default new-technology search parameters, set at every data read.
void initialize_autoset();
// Per-level memory of recursive sectorial searches for a new data set.
void prepare_ss_recursive_mem();
// Taxa of the data set and active taxa, set at every data read.
extern int realntax, realnt, ntax;
// Node slots of a search tree (packed numbering) and the terminals below each
// node; laid out with the search memory.
extern int hinod;
extern int* tnodsize;
// The per-replicate trees of the running resampling (parent arrays) and how many are done.
extern int** autosave_jak_trees;
extern int autosave_num_jak_trees;
// The trees kept at the first level of a recursive sectorial search; gives
// their number and their number of taxa.
int** giveme_tmpmemtree(int* count, int* taxa);
// The working tree of a running TBR search (packed numbering), or null.
int* tbring_a_tree();
// Leading zero entries of the search fit tables (the largest steps base of the packing).
int basic_steps();
