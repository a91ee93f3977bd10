// Stand-ins for the tree store, at rest until it is built.
#include "trees/trees.h"

// The tree buffer: empty, 100 slots.
int trees_in_mem = 0, maxtrees = 100;
int** mem_tree = nullptr;
// Constraint memory lock tag: no constraints.
unsigned consttag = 0;
// The open tree file: none.
FILE* treefile = nullptr;
int tsavemode = 0;
// Automatic saving of results: off.
int autosave_results = 0;
// Taxa missing from a tree read as text: not attached at the base.
int send_to_base = 0;
// The tree vault: none.
int have_vault = 0, max_vault_trees = 0;
// Automatic tree groups and their layout.
int autotreegroups = 1, nextautotreegroup = 0, num_treegroups = 64, treegroupcells = 2;
// Saves the trees in memory when the autosave interval has passed; nothing to save yet.
void autosave_the_results() {}
// Tree groups of the buffer and of the vault: none are defined yet.
const char* treegroup_name(int) { return nullptr; }
int tree_in_group(int, int) { return 0; }
int vault_tree_in_group(int, int) { return 0; }
// The window's selections: laid out with the tree buffer, none yet.
int *treescopelist = nullptr, *taxscopelist = nullptr, *charscopelist = nullptr;
// Count of taxa read in a tree text; no tree reader yet.
int taxa_read_in_tree = 0;
// hold may change the tree buffer: allowed.
int allow_hold_changes = 1;
