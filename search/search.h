// Search scoring, tree building, swapping and search commands. Only what the
// interpreter core reaches so far is declared here.
#pragma once

#include "core/core.h"

// --- stand-ins until searches are built (search/stand_ins.cpp) ---
extern unsigned schtag;
extern int jaking, doing_a_search;
extern double suboptimal, relative_suboptimal;
extern int collapse_consensuses, autocollapse_searches;
extern int ss_recurse_level;
extern int skip_the_storing, skip_trian_check, disallowing;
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
