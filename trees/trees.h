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
// Tree groups: the name of tree group g (null while none are defined) and
// whether a tree of the buffer, or of the tree vault, is in group g.
const char* treegroup_name(int g);
int tree_in_group(int tree, int g);
int vault_tree_in_group(int tree, int g);
// The window's selections: one int per tree, taxon or character (none yet).
extern int *treescopelist, *taxscopelist, *charscopelist;
// Taxa read so far in the tree being read as text, raised by rdtax.
extern int taxa_read_in_tree;
// The hold command may change the tree buffer's size.
extern int allow_hold_changes;
