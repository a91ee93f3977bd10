// The tree store: tree arrays and node lists, the tree buffer with its
// groups and vault, parenthetical and compact tree files, autosave, rooting
// and tree editing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/core.h"

// ---------------------------------------------------------------------------
// Tree arrays and node lists (tree_arrays.cpp)
// ---------------------------------------------------------------------------
//
// A tree is an array of nodz ints: entry i < nt is the parent of terminal i
// (0 = taxon absent), entry nt (the root) holds the node count, entries
// nt < i < node count are the parents of the internal nodes. Child chains are
// built from terminal nt - 1 down to 0, so a node's first child holds the
// highest-numbered terminal below it.

// Working-tree and tree-edit arrays that the data set lays out (nodz entries;
// lef and rig nodz + 1).
extern int *bufprvtree, *lef, *rig, *anx, *sis, *issupp, *nodfork, *waglist, *nodlist, *htulist;
extern int** undo_tree;          // 10 trees of nodz entries
extern unsigned char* MarkedNod; // per node slot

// Fills lef and sis of every node (-1 when none).
void mksis(const int* tree);
// Fills lef, sis and nodfork and writes the internal nodes breadth-first from
// the root into list; returns the number of entries.
int mkoptlist(int* list, const int* tree);
// Writes start, then breadth-first the nodes of its subtree numbered at or
// above threshold (nt: internal nodes only, 0: terminals too); lef and sis are
// left untouched. Returns the number of entries.
int mklist(int* list, const int* tree, int threshold, int start);
// The same list by rescanning the parent array (children in increasing number).
int slow_mklist(int* list, const int* tree, int threshold, int start);
// Number of internal nodes strictly below node (0 for a terminal).
int nodzbelow(const int* tree, int node);
// sizes[i] = present terminals below node i (1 for every terminal).
void nodsizes(const int* tree, int* sizes);
// The same through child lists; nodes not in use get -1.
void big_nodsizes(const int* tree, int* sizes);
// forks[i] = number of children of each node nt .. node count - 1.
void getnodfork(const int* tree, int* forks);
// Number of present terminals.
int terminals_in(const int* tree);
// 1 when the tree is well formed, else 0.
int assertree(const int* tree);
// Renumbers the internal nodes canonically, carrying a per-node value (when
// the array is not null) to each node's new number.
void reset_nodz(int* tree, int* pernode);
void reset_nodz_doublep(int* tree, double* pernode);
void reset_nodz_keep_ptrs(int* tree, char** pernode);
// Puts the root r on the branch between v and its parent; 1 when done (or v
// already hangs from r), 0 when v is absent or not below r.
int reroot(int* tree, int v, int r);
// sizes[i] = terminals below node i of the tree (nodz entries; 1 for every terminal).
void sizenodz(const int* tree, int* sizes);
// Removes the flagged internal nodes (never the root), their children going
// to the nearest kept ancestor; renumbers the kept internal nodes compactly.
void delnodz(int* tree, const int* flags);
// Nearest common ancestor of a and b in the working tree anx.
int comnod(int a, int b);
// The node of P with the same terminals as node v of T (v for a terminal);
// 0 when P could show the group by resolving a polytomy (or v is not in use),
// -1 when P contradicts it.
int tree_displays_group(const int* T, int v, const int* P);
// The parent array of tree n of the buffer (an error when n >= trees_in_mem).
int* gettre(int n);
// Makes the bush of all taxa.
void mkbush(int* tree);
// ladd = active taxa in increasing order, then the inactive ones from the back.
void asislist();
// Working-tree builders on anx, lef, rig and sis (binary trees): the tree
// (a, (b, c)); t inserted above node s; t, the taxon added last, removed.
void initnet(int a, int b, int c);
void nodzert(int t, int s);
void nodunzert(int t);

// ---------------------------------------------------------------------------
// Binary trees and random resolution (binary_trees.cpp)
// ---------------------------------------------------------------------------

// Fills nodfork, lef, rig and sis of a binary search tree (packed numbering:
// ntax terminals, root ntax, hinod entries).
void binmksis(const int* tree);
// Writes the internal nodes described by lef and rig breadth-first from the
// root (lef child first) and fills their tnodsize; returns the count. The
// tree itself is not read: binmksis must have been called on it.
int binoptlist(const int* tree, int* list);
// 1 when no node has more than two children; fills lef, rig, sis, nodfork.
int isbintree(const int* tree);
// Joins a and b, children of one node, under a new node.
void add_resol(int a, int b, int* tree);
// Resolves every polytomy at random (seeding the generator with seed) and
// reroots on the outgroup; 1 when the tree changed.
int dichotomize_tree(int* tree, int seed, int reroot_flag, int quiet);
// A random order of 0 .. n - 1: the fixed item first (when >= 0), the items
// whose mask byte is <= 0 last (mask may be null). Reseeds from ranseed unless
// it is -1.
void randomlist(int n, int* array, int first, const unsigned char* list);

// ---------------------------------------------------------------------------
// Tree buffer and tree groups (tree_buffer.cpp)
// ---------------------------------------------------------------------------
//
// The tree buffer holds maxtrees slots; slots 0 .. trees_in_mem - 1 are in
// use. Its region of the arena (locked under datatag) holds, from the low end:
// the mem_tree table and its rows, treechk and treechklist, the treegroup
// table and its bit sets, taxgroup and chargroup, and the scope lists. The
// character-name block (cnamestag) and the constraint region (consttag) lie
// directly above it and move when the buffer is laid out again.

// The score and checksum chain of one tree slot (treechk), or the head of the
// chain of one checksum value (treechklist).
struct TreeCheck {
  double score = 0;           // score given by the last search store
  int* tree = nullptr;        // the slot's row; in a head, the chain's first row
  TreeCheck* next = nullptr;  // next record of the chain; in a head, the first one
  TreeCheck* prev = nullptr;  // previous record of the chain
  int32_t checksum = 0;       // 7-bit checksum, or TREECHK_DISCARD
};
constexpr int TREECHK_HEADS = 128;    // checksum values 0 .. 127
constexpr int TREECHK_DISCARD = 255;  // checksum of a slot marked for discarding

extern int trees_in_mem, maxtrees;
extern int realmaxtrees;        // slots laid out (maxtrees plus the vault's)
extern int** mem_tree;          // the row of each tree, in tree order
extern TreeCheck* treechk;      // one record per slot
extern TreeCheck* treechklist;  // TREECHK_HEADS chain heads
// Tree groups: per slot treegroupcells words (group g = bit g % 32 of word
// g / 32); the defined groups; their names (num_treegroups of Namesize bytes).
extern uint32_t** treegroup;
extern uint32_t* treegroupdef;
extern char** treegroupname;
extern int num_treegroups, treegroupcells;
extern int autotreegroups;     // stored sets of trees go to automatic groups
extern int nextautotreegroup;  // the group the next automatic set takes
// The window's selections: one int per node slot, tree slot and character.
extern int *treescopelist, *taxscopelist, *charscopelist;
// Set while macro-driven swapping runs: the buffer may be re-laid out while
// resampling or inside recursive sectorial searches.
extern int allow_hold_changes;
// Just past the end of the character-name block (set when names are locked).
extern char* hicname;
// The tree viewer redraws its trees when this is set (commands that change the trees set it).
extern int recalctree;

// Lays out the tree-buffer region of a new data set (maxtrees = 100, no
// trees) at the low end of the arena; the reader locks it under datatag.
void lay_out_tree_buffer();
// Re-lays out the buffer for n slots keeping the trees (at most n of them).
// mode 0: silent, 0 returned when refused; 1: reports the new size, refusal
// is an error; 2: silent, refusal is an error. Returns 1 when done.
// Memory the running command took from the high end is kept; what it took
// from the low end is lost (the region grows over it).
int reset_maxtrees(int n, int mode);
// Puts the trees back in the order of their rows (tree groups follow).
void reset_tree_order();
// Makes slot trees_in_mem part of the buffer (growing it by up to 10 slots
// when grow is set), puts it in a new automatic tree group named name (when
// name is given and automatic groups are on) and raises trees_in_mem.
void trinc(const char* name, int grow);
// Copies a tree into slot trees_in_mem and raises trees_in_mem (no room check).
void stortree(const int* tree);
// Keeps, in order, the trees whose mask entry is > 0.
void effect_tree_choice(const signed char* mask);
// Removes tree i; the trees after it move down one slot.
void deletree(int i);
// Move the character-name block d bytes up (d is rounded up to keep its
// pointers aligned), or down to the low end of the arena; both return the
// block's new end.
char* move_charnames_up(long long d);
char* move_charnames_down(char* end);
// The name of tree group g (null when g is not defined) and whether tree t of
// the buffer, or of the vault, is in group g.
const char* treegroup_name(int g);
int tree_in_group(int tree, int g);
int vault_tree_in_group(int tree, int g);
void keepcom();
void holdcom();

// ---------------------------------------------------------------------------
// Tree vault (tree_vault.cpp)
// ---------------------------------------------------------------------------
//
// While a vault is set, the buffer of realmaxtrees slots is split: slots
// 0 .. max_vault_trees - 1 are the vault, the others the working buffer that
// mem_tree, treegroup and treechk point at.

extern int have_vault, max_vault_trees, trees_in_vault;
extern int** vault_tree;             // the whole row table; vault slot k is vault_tree[k]
extern uint32_t** vault_treegroup;   // the whole table of tree-group sets
extern TreeCheck* prevault_treechk;  // the whole record array
extern int* vtree;                   // the vault tree being written by tvault *
// Splits the freshly laid-out buffer of n + v slots into a vault of v slots
// and n working slots, keeping the first n trees.
void vault_the_trees(int n, int v);
// Dissolves the vault (its trees are dropped), keeping the working trees.
void unvault_the_trees();
// Copies working tree t into vault slot v, or vault tree v into working slot t.
void ttovault(int v, int t);
void vaulttot(int v, int t);
// Writes internal node of vtree with its subtree as tree text.
void savevaultree(int node);
// The vault forms of hold, once the working size n (-1 = none given) is read
// and the "/" consumed.
void set_vault(int n);
void tvaultcom();

// ---------------------------------------------------------------------------
// Parenthetical tree file and its writers (tree_files.cpp)
// ---------------------------------------------------------------------------

// The one open tree file: its handle (null = none), its name as given to
// tsave, its mode (0 = compact, else parenthetical text) and the number of
// trees written since it was opened or since its current block began.
extern FILE* treefile;
extern std::string treefilename;
extern int tsavemode;
extern int saved_trees;
// Scratch of one save command: per tree in memory, > 0 = write it.
extern signed char* savit;
void tsavecom();
void savecom();
// The header line of a parenthetical tree file for the current data set, with
// its line end; the data name in it can only be read back as the title.
std::string treefile_header();
// The text that stands for taxon t in a parenthetical tree: its name when
// names are in use and the name reads back as that taxon, else its number.
std::string tree_taxon_text(int t);
// A taxon's name as output cuts it (max_namesize_on_output); valid until the next call.
const char* taxname_out(int taxon);
// Writes the text of a whole tree to f.
void savetree(const int* tree, FILE* f);
// Writes one internal node of the tree set up by savetree, with its subtree.
void saveanx(int node);
// As savetree, every terminal written as its number among the active taxa.
void red_savetree(const int* tree, FILE* f);
void red_saveanx(int node);
// Writes the tag text of a node of the tag tree and its subtree to treefile.
void partagsave(int node);
// The tags of the tag tree as one tree of the open file.
void save_ttag_as_parents();
void oppar();
void clospar();
// Writes all trees in memory, in parenthetical form, to a file opened by the window.
void tmptsave(FILE* f);

// ---------------------------------------------------------------------------
// Parenthetical tree reader (tree_reader.cpp)
// ---------------------------------------------------------------------------

// Tags read from trees are added to the existing ones (1) or replace them (0),
// and the character put between an old and an added tag (0 = none).
extern int cattags;
extern int cattagseparator;
void treadcom();
// Parses one tree from the command input into tree (all nodz entries are
// written), as if its opening parenthesis had just been read; returns the
// character that ended it, '*' or ';'.
int leatre(int* tree);
// Removes internal nodes with fewer than two children from a scratch tree of
// the given number of slots (refuses when tags were read).
void fix_unbalpars(int* tree, int slots, int tags);
// Adds the tags just read for tree to the tags of a different tag tree.
void cattags_from(const int* tree);
// Keeps a copy of every current tag text while tags are read in adding mode.
void hideoldtags();

// ---------------------------------------------------------------------------
// Compact tree file (compact_files.cpp)
// ---------------------------------------------------------------------------

// Largest number of taxa of the small variant (16-bit counts and words).
constexpr int COMPACT_SMALL_MAXTAXA = 16383;
// Codes the complete tree in the working tree anx as insertion codes: words
// (room for nt words) receives the bit string, least significant bit first;
// returns the number of bits. For up to 16383 taxa; x_convertree is the same
// with 32-bit words for larger data sets. Both overwrite lef, sis and rig.
long convertree(uint16_t* words);
long x_convertree(uint32_t* words);
// Writes the header of a compact tree file for nt taxa; 0 when writing failed.
int write_compact_header(FILE* f);
// Code the tree in anx and append its word count and words to treefile;
// 0 when writing failed.
int saveshort();
int x_saveshort();
// The shortread command (x_shortreadcom: the large variant, above 16383 taxa).
void shortreadcom();
void x_shortreadcom();

// ---------------------------------------------------------------------------
// Autosave of trees (autosave.cpp)
// ---------------------------------------------------------------------------

extern int autosave_results;          // interval in seconds; 0 = off
extern std::string autosave_filename; // base name of the two files (at most 160 bytes)
extern int did_some_autosave;         // auto-saves started since the program began
extern time_t last_autosave;          // when the last auto-save started
extern FILE* autosave_fp;             // the file being written
extern int* autost;                   // the tree being written
// Writes one auto-save file when the interval has elapsed since the last one.
void autosave_the_results();
// Writes the parenthesised text of node of autost to autosave_fp.
void effect_autosave(int node);

// ---------------------------------------------------------------------------
// Rooting commands (rooting.cpp)
// ---------------------------------------------------------------------------

// Taxonomic rooting: the node of the taxonomy chosen as outgroup (-1 none;
// below nt a taxon, else a category) and whether trees are rerooted on it
// after every search.
extern int taxonomic_outgroup, automate_taxonomic_rooting;
// The outgroup and commands outgroup and reroot.
void outgroupcom();
void rerootcom();
// The node of the taxonomy tree that should serve as outgroup.
int find_taxonomic_outgroup();
// Reroots the trees selected in selection (one byte per tree, null = all) on
// the taxonomic outgroup and reports the counts.
void rearrange_trees_to_fit_taxonomy(const unsigned char* selection);
// Reroots the tag tree on node, moving every tag text with its branch.
void reroot_tags(int node);
// depth[i] = number of branches between node i and the root (0 at the root).
void dodistoroot(const int* tree, int* depth);

// ---------------------------------------------------------------------------
// Tree editing (tree_edit.cpp)
// ---------------------------------------------------------------------------

// Terminals that a tree read as text does not name go to its base (absincl).
extern int send_to_base;
void editcom();
void absinclcom();
// One change of the tree viewer: moves node F onto the branch of D, or
// deletes F when D is its parent. The child lists of tree (mksis) must be
// current. Returns 1 when the tree changed, 0 when refused or unchanged.
int internal_tree_editor(int F, int D, int* tree);

// ---------------------------------------------------------------------------
// What the tree store asks of the folders above it (hooks.cpp)
// ---------------------------------------------------------------------------
//
// Each answer starts as that of a program lacking the folder that gives it;
// the folders above fill them in, in their hooks.cpp, when the program starts.

// The outgroup changed (outgroup holds the new one): what depends on it is
// worked out again (links: the complexes of dependent characters).
extern HookList on_outgroup_changed;

struct TreeStoreHooks {
  // Searches (search/): releases the search memory (the packed data).
  void (*release_search_memory)() = [] {};
  // The packed numbering of search trees that binmksis and binoptlist work
  // in: its terminals, its node slots and the terminals below each node.
  int (*packed_taxa)() = [] { return 0; };
  int (*packed_nodes)() = [] { return 0; };
  int* (*packed_clade_sizes)() = [] { return static_cast<int*>(nullptr); };
  // Auto-saving during searches: the trees of the running resampling (inside
  // a recursive sectorial search, those kept at its first level), null when
  // none, with the replications done, the number of trees and their taxa
  // (taxa holds nt on entry); the taxa of the data set and of the search in
  // packed numbering; the working tree of a running TBR search (or null).
  int** (*resampling_trees)(int* reps, int* count, int* taxa) = [](int*, int*, int*) {
    return static_cast<int**>(nullptr);
  };
  int (*search_data_taxa)() = [] { return 0; };
  int (*search_taxa)() = [] { return 0; };
  int* (*working_tree)() = [] { return static_cast<int*>(nullptr); };
  // Optimisation (optim/): the taxon of each packed terminal (null when the
  // data are not packed); prepares the optimisation memory; the score of a tree.
  const int* (*packed_to_taxon)() = [] { return static_cast<const int*>(nullptr); };
  void (*prepare_scores)() = [] {};
  double (*score)(int* tree) = [](int*) { return 0.0; };
  // Tree drawing (output/): draws the clade of node as text with the node
  // labels in force; labels every node with its number; removes the label of
  // node v of a tree of count nodes, the labels above it moving down one.
  void (*draw)(const int* tree, int node) = [](const int*, int) {};
  void (*number_node_labels)() = [] {};
  void (*drop_node_label)(int v, int count) = [](int, int) {};
  // The window (output/ stands in for it): when the program started.
  time_t (*program_start)() = [] { return time_t{0}; };
  // The taxonomy carried in taxon names (compare/): whether one is defined;
  // its tree (a parent array over taxa and category nodes, root nt holding
  // the node count; a taxon outside it has parent 0); the name of a node
  // ("" when none); reads a list of categories, marking them above 0 in mask
  // (one byte per node of the taxonomy); the node of tree whose terminals best
  // match node of reference (0 none), exact telling whether it has the same ones.
  bool (*taxonomy_defined)() = [] { return false; };
  const int* (*taxonomy)() = [] { return static_cast<const int*>(nullptr); };
  const char* (*category_name)(int node) = [](int) { return ""; };
  void (*read_categories)(unsigned char* mask) = [](unsigned char*) {};
  int (*similar_group)(const int* reference, int node, const int* tree, bool* exact) =
      [](const int*, int, const int*, bool* exact) {
        *exact = false;
        return 0;
      };
  // Tree comparison (compare/): for every node of second, the node of first
  // with the same terminals (map holds -1 on entry and where none matches),
  // ignoring terminals whose mask byte is set (mask may be null); taxa absent
  // from some tree are left out of group matching.
  void (*node_equivalences)(const int* first, const int* second, int* map, const unsigned char* mask) =
      [](const int*, const int*, int*, const unsigned char*) {};
  bool (*ignore_unshared_taxa)() = [] { return true; };
  // Landmarks (landmarks/): the number of state names (points) of character
  // c when it is a landmark character, else -1.
  int (*landmark_state_names)(int c) = [](int) { return -1; };
  // Parallel runs (parallel/): writes what the tasks of a parallel job add to an auto-save file.
  void (*autosave_tasks)(FILE* file) = [](FILE*) {};
  // Macros (macro/): exchanges trees with the user variables (tvault !).
  void (*trees_to_variables)() = [] { errmsg("Exchanges between trees/user variables requires macros"); };
};
extern TreeStoreHooks tree_store_hooks;

// Fills in the tree store's hooks; the program calls it once at start (hooks.cpp).
void install_trees();

// --- stand-ins until constraints are built (trees/stand_ins.cpp) ---
extern unsigned consttag;
// Constraints: the constraint tree (none) and whether constraints are in force.
extern int* constree;
extern int do_constraints;
// The constraint matrices (positive and negative groups: nodz rows of poscells,
// resp. anticells, words) and their step counters (16 per word); null when none.
extern uint32_t **constmat, **anticonstmat;
extern int *consteps, *anticonsteps;
extern int poscells, anticells;
// 1 when the tree satisfies every defined topological constraint, else 0.
int mono_isok(int* tree);
