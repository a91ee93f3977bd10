// The tree store: tree buffer, tree files and constraints. Only what the
// interpreter core reaches so far is declared here.
#pragma once

#include <cstdio>

// --- stand-ins until the tree store is built (trees/stand_ins.cpp) ---
extern int trees_in_mem, maxtrees;
extern int** mem_tree;  // parent arrays of the stored trees
extern unsigned consttag;
extern FILE* treefile;
extern int tsavemode;
extern int autosave_results;
extern int send_to_base;
extern int have_vault, max_vault_trees;
extern int autotreegroups, nextautotreegroup, num_treegroups, treegroupcells;
void autosave_the_results();
