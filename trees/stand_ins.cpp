// Stand-ins for the tree store, at rest until it is built.
#include "trees/trees.h"

#include <cstdlib>
#include <utility>

#include "core/core.h"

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
// The tree buffer's access: the parent array of tree n.
int* gettre(int n) {
  if (n >= trees_in_mem) errmsg("Tree-buffer has", trees_in_mem, "trees");
  return mem_tree[n];
}
// A random permutation of 0 to n - 1 from the C library generator.
void randomlist(int n, int* array, int, const unsigned char*) {
  if (ranseed != -1) randinit();
  for (int i = 0; i < n; ++i) array[i] = i;
  for (int i = n - 1; i > 0; --i) std::swap(array[i], array[std::rand() % (i + 1)]);
}
// Tree buffer layout: made by the data readers.
int realmaxtrees = 100;
int* treechk = nullptr;
unsigned char* treechklist = nullptr;
uint32_t** treegroup = nullptr;
uint32_t* treegroupdef = nullptr;
char** treegroupname = nullptr;
// Working-tree arrays: laid out with the data set.
int *bufprvtree = nullptr, *lef = nullptr, *rig = nullptr, *anx = nullptr, *sis = nullptr, *issupp = nullptr,
    *nodfork = nullptr, *waglist = nullptr, *nodlist = nullptr, *htulist = nullptr;
int** undo_tree = nullptr;
unsigned char* MarkedNod = nullptr;
// Constraints: none defined.
int* constree = nullptr;
int do_constraints = 0;
// The open tree file: none, nothing written.
std::string treefilename;
int saved_trees = 0;
