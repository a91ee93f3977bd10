// Search scoring, tree building, swapping and search commands. Only what the
// built folders reach so far is declared here.
#pragma once

#include "core/core.h"

// Fills in the hooks of the search layer; the program calls it once at start (hooks.cpp).
void install_search();

// Runs the commands given for a sector of a user-defined sectorial search
// (nested_loops.cpp).
void fake_cmd_loop_for_ss(const char* text);

// --- stand-ins until searches are built (search/stand_ins.cpp) ---
// Depth of recursive sectorial searches (0: none runs).
extern int ss_recurse_level;
// Flags of a running search that an error clears: results not stored, no triangle check.
extern int skip_the_storing, skip_trian_check;
// Prepares the search state before the handler of each command (c: ';' inside a nested loop).
void precheck(CommandHandler handler, int c);
// Undoes what a search left set; runs after every command and after errors.
void end_of_search();
// Undoes what a resampling run left set.
void end_of_jak();
// Refuses a command that would change data or trees while resampling.
void notinjak();
// Restores the state saved before a recursive sectorial search.
void reset_pre_recurse_status();
// Reads and reports the seed increase per replication ("rseed :").
void get_slopy_seeds();
// State of the running sectorial search, kept across the user's sector
// commands: the tree, the reports given, the replication and the best score.
extern int current_treenum, no_reports_yet, current_replication;
extern double overall_bestscore;
// A sectorial search runs the user's commands for each sector.
extern int use_user_ss_insts;
// Sets the default new-technology search parameters; runs at every data read.
void initialize_autoset();
// Lays out the per-level memory of recursive sectorial searches for a new data set.
void prepare_ss_recursive_mem();
// Taxa of the data set (realnt); set at every data read.
extern int realnt;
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
// The score distance within which worse trees are kept, and the best score
// of the trees in memory when a search starts.
extern double suboptimal, startscore;
// Searches keep their trees collapsed.
extern int autocollapse_searches;
// With tree constraints, the sizes of the constrained groups for the taxa
// searched; the constraint pseudo-characters optimised on a search tree.
void fill_constree_sizes();
void prepare_constraints(int* tree);
// The swap counters, the limit of trees and the progress state cleared
// before branch swapping outside searches.
void reset_swap_state();
