// What the files of the tree store share among themselves (and the tests
// reach), but no other folder uses. Private to the tree store: the other
// folders include trees/trees.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "trees/trees.h"

// ---------------------------------------------------------------------------
// Tree arrays and node lists (tree_arrays.cpp)
// ---------------------------------------------------------------------------

// The same list as mklist by rescanning the parent array (children in increasing number).
int slow_mklist(int* list, const int* tree, int threshold, int start);
// Number of internal nodes strictly below node (0 for a terminal).
int nodzbelow(const int* tree, int node);
// nodsizes through child lists; nodes not in use get -1.
void big_nodsizes(const int* tree, int* sizes);
// sizes[i] = terminals below node i of the tree (nodz entries; 1 for every terminal).
void sizenodz(const int* tree, int* sizes);
// Nearest common ancestor of a and b in the working tree anx.
int comnod(int a, int b);
// The node of P with the same terminals as node v of T (v for a terminal);
// 0 when P could show the group by resolving a polytomy (or v is not in use),
// -1 when P contradicts it.
int tree_displays_group(const int* T, int v, const int* P);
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

// Joins a and b, children of one node, under a new node.
void add_resol(int a, int b, int* tree);

// ---------------------------------------------------------------------------
// Tree buffer and tree groups (tree_buffer.cpp)
// ---------------------------------------------------------------------------

inline const int& realmaxtrees = tree_memory.realmaxtrees;  // slots laid out (maxtrees plus the vault's)

// Puts the trees back in the order of their rows (tree groups follow).
void reset_tree_order();
// Copies a tree into slot trees_in_mem and raises trees_in_mem (no room check).
void stortree(const int* tree);
// Removes tree i; the trees after it move down one slot.
void deletree(int i);
// Move the character-name block d bytes up (d is rounded up to keep its
// pointers aligned), or down to the low end of the arena; both return the
// block's new end.
char* move_charnames_up(long long d);
char* move_charnames_down(char* end);
// Whether tree t of the vault is in group g.
int vault_tree_in_group(int tree, int g);

// ---------------------------------------------------------------------------
// Store of search trees (search_tree_store.cpp)
// ---------------------------------------------------------------------------

// Buckets of shape keys for a buffer of n slots.
uint64_t twin_bucket_count(int n);
// Points the first n records at the rows and takes them out of every chain
// (the heads are left as they are).
void point_records(TreeCheck* records, int** rows, int n);

// ---------------------------------------------------------------------------
// Tree-set commands (tree_sets.cpp)
// ---------------------------------------------------------------------------

// The order of sort: the trees by increasing value, those of equal value in
// the reverse of their former order.
std::vector<int> bucket_order(const std::vector<double>& value);
// Places the taxon at position at of alltrees' order in every way, and the following ones after it.
void callyou(int at);

// ---------------------------------------------------------------------------
// Tree vault (tree_vault.cpp)
// ---------------------------------------------------------------------------
//
// While a vault is set, the buffer of realmaxtrees slots is split: slots
// 0 .. max_vault_trees - 1 are the vault, the others the working buffer that
// mem_tree, treegroup and treechk point at.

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

// ---------------------------------------------------------------------------
// Parenthetical tree file and its writers (tree_files.cpp)
// ---------------------------------------------------------------------------

// Scratch of one save command: per tree in memory, > 0 = write it.
extern signed char* savit;
// The text that stands for taxon t in a parenthetical tree: its name when
// names are in use and the name reads back as that taxon, else its number.
std::string tree_taxon_text(int t);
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
// Print an opening and a closing parenthesis.
void oppar();
void clospar();
// Writes all trees in memory, in parenthetical form, to a file opened by the window.
void tmptsave(FILE* f);
// Ends the open tree file after writing closing to it: the file takes the
// place of its target. Returns the message of a failure ("" when none; the
// target is then as it was). No tree file is open afterwards.
std::string end_tree_file(const std::string& closing);
// Adds text to the open tree file outside a command's own writing; returns
// the message of a failure ("" when none), after which the file is given up.
std::string add_to_tree_file(const std::string& text);

// ---------------------------------------------------------------------------
// Parenthetical tree reader (tree_reader.cpp)
// ---------------------------------------------------------------------------

// Tags read from trees are added to the existing ones (1) or replace them (0).
extern int cattags;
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
// The large variant of shortread, above 16383 taxa.
void x_shortreadcom();

// ---------------------------------------------------------------------------
// Autosave of trees (autosave.cpp)
// ---------------------------------------------------------------------------

extern int autosave_results;           // interval in seconds; 0 = off
extern std::string autosave_filename;  // base name of the two files (at most 160 bytes)
extern int did_some_autosave;          // auto-saves started since the program began
extern time_t last_autosave;           // when the last auto-save started
extern FILE* autosave_fp;              // the file being written
extern int* autost;                    // the tree being written
// Writes one auto-save file when the interval has elapsed since the last one.
void autosave_the_results();
// Writes the parenthesised text of node of autost to autosave_fp.
void effect_autosave(int node);

// ---------------------------------------------------------------------------
// Rooting (rooting.cpp)
// ---------------------------------------------------------------------------

// The node of the taxonomy tree that should serve as outgroup.
int find_taxonomic_outgroup();
// Reroots the tag tree on node, moving every tag text with its branch.
void reroot_tags(int node);
// depth[i] = number of branches between node i and the root (0 at the root).
void dodistoroot(const int* tree, int* depth);

// ---------------------------------------------------------------------------
// Tree editing (tree_edit.cpp)
// ---------------------------------------------------------------------------

// One change of the tree viewer: moves node F onto the branch of D, or
// deletes F when D is its parent. The child lists of tree (mksis) must be
// current. Returns 1 when the tree changed, 0 when refused or unchanged.
int internal_tree_editor(int F, int D, int* tree);

// The constraint set forgotten (its memory went with the data set or a failed definition).
void forget_constraint_set();
// Skeleton-tree groups (type 1 positive, 2 negative) from tree number tree,
// or read from the input when tree < 0; false when the tree ended the command.
bool softconst(int type, int tree);
// Prints the set: 0 as a force command, 1 as a numbered list.
void reportconst(int flag);
// Prints the part of the constraint tree below node v in parentheses.
void display_constraint_parents(int v);
// Down pass of the groups of rows (cells words per row) over tree: the down
// sets of its internal nodes into their rows, the steps of every group into
// steps (16 per word); with keep, also the sets within one step of the
// cheapest into upconstmat.
void constdownpass_keep(const int* tree, uint32_t** rows, int* steps, int cells, int keep);
void constdownpass(const int* tree, uint32_t** rows, int* steps, int cells);
// Final sets of the positive groups into upconstmat, after constdownpass_keep with keep.
void constuppass(const int* tree);
// flags[g] = 1 when the taxa of the tree do not all share one fixed state in negative group g.
void canbenonmono(const int* tree, int* flags);
