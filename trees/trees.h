// The tree store: tree buffer, tree files and constraints. Only what the
// interpreter core reaches so far is declared here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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
// The parent array of tree n of the buffer (an error when n >= trees_in_mem).
int* gettre(int n);
// Fills array with 0 to n - 1 in random order (first = -1 and no list: the
// only form used so far), reseeding from the current seed unless it is -1.
void randomlist(int n, int* array, int first, const unsigned char* list);
// Tree buffer layout made by the data readers (locked under datatag).
extern int realmaxtrees;
extern int* treechk;             // check record of each tree slot
extern unsigned char* treechklist;  // 5120-byte check list
extern uint32_t** treegroup;     // per tree slot, treegroupcells words of tree-group bits
extern uint32_t* treegroupdef;   // treegroupcells words: defined tree groups
extern char** treegroupname;     // num_treegroups names of Namesize bytes
// Working-tree and tree-edit arrays that the data set lays out (nodz entries;
// lef and rig nodz + 1).
extern int *bufprvtree, *lef, *rig, *anx, *sis, *issupp, *nodfork, *waglist, *nodlist, *htulist;
extern int** undo_tree;          // 10 trees of nodz entries
extern unsigned char* MarkedNod; // per node slot
// Constraints: the constraint tree (none) and whether constraints are in force.
extern int* constree;
extern int do_constraints;
// The open tree file's name and the trees written to it.
extern std::string treefilename;
extern int saved_trees;
