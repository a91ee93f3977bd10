// The tree store: tree arrays and node lists, the tree buffer with its
// groups and vault, parenthetical and compact tree files, autosave, rooting
// and tree editing. This header is its face: what the other folders use. What
// only the tree store's own files share is in trees/tree_store.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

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

// The per-node work arrays of the tree code (in the arena, laid out with the data set).
struct NodeArrays {
  int* bufprvtree = nullptr;  // the previous tree of the tree editor
  int* lef = nullptr;         // first descendant of each node
  int* rig = nullptr;         // second descendant of each node
  int* anx = nullptr;         // ancestor of each node
  int* sis = nullptr;         // sister of each node
  int* issupp = nullptr;      // marks of supported nodes
  int* nodfork = nullptr;     // descendants of each node
  int* waglist = nullptr;     // the order in which Wagner builds add taxa
  int* nodlist = nullptr;     // nodes in down-pass order
  int* htulist = nullptr;     // the internal nodes in use
};
extern NodeArrays node_arrays;
// The node arrays, the tree buffer and the constraints back to their start-up
// values (for test fixtures that lent them arrays of their own).
void reset_tree_records();

// Working-tree and tree-edit arrays that the data set lays out (nodz entries;
// lef and rig nodz + 1).
inline int* const& bufprvtree = node_arrays.bufprvtree;
inline int* const& lef = node_arrays.lef;
inline int* const& rig = node_arrays.rig;
inline int* const& anx = node_arrays.anx;
inline int* const& sis = node_arrays.sis;
inline int* const& issupp = node_arrays.issupp;
inline int* const& nodfork = node_arrays.nodfork;
inline int* const& waglist = node_arrays.waglist;
inline int* const& nodlist = node_arrays.nodlist;
inline int* const& htulist = node_arrays.htulist;
// Lays out the working-tree and tree-edit arrays anew from the low end of
// the arena, entries zeroed each (a sector's data set).
void lay_out_node_arrays(int entries);
// The arrays in use given back when the guard goes (after lay_out_node_arrays, say).
[[nodiscard]] Keep<NodeArrays> keep_node_arrays();
extern int** undo_tree;           // 10 trees of nodz entries
extern unsigned char* MarkedNod;  // per node slot

// Fills lef and sis of every node (-1 when none).
void mksis(const int* tree);
// Fills lef, sis and nodfork and writes the internal nodes breadth-first from
// the root into list; returns the number of entries.
int mkoptlist(int* list, const int* tree);
// Writes start, then breadth-first the nodes of its subtree numbered at or
// above threshold (nt: internal nodes only, 0: terminals too); lef and sis are
// left untouched. Returns the number of entries.
int mklist(int* list, const int* tree, int threshold, int start);
// sizes[i] = present terminals below node i (1 for every terminal).
void nodsizes(const int* tree, int* sizes);
// forks[i] = number of children of each node nt .. node count - 1.
void getnodfork(const int* tree, int* forks);
// Number of present terminals.
int terminals_in(const int* tree);
// Fills nodfork, lef, rig and sis of a binary search tree (packed numbering:
// ntax terminals, root ntax, hinod entries).
void binmksis(const int* tree);
// Writes the internal nodes described by lef and rig breadth-first from the
// root (lef child first) and fills their tnodsize; returns the count. The
// tree itself is not read: binmksis must have been called on it.
int binoptlist(const int* tree, int* list);
// Renumbers the internal nodes canonically, carrying a per-node value (when
// the array is not null) to each node's new number.
void reset_nodz(int* tree, int* pernode);
void reset_nodz_keep_ptrs(int* tree, char** pernode);
void reset_nodz_doublep(int* tree, double* pernode);
// Moves clip c (rerooted on the branch above r when r differs from c, as
// TBR does) to the branch below d in the working tree work, whose child
// lists (first_child, next_sibling) and child counts (forks) are given; the result goes into
// target, renumbered canonically unless target is work. A tree whose links
// do not hold together, or with no free node slot, stops the command with
// "Unexpected error rearranging tree".
void move_clip(const int* work, const int* first_child, const int* next_sibling, const int* forks, int* target, int c,
               int r, int d);
// Removes the flagged internal nodes (never the root), their children going
// to the nearest kept ancestor; renumbers the kept internal nodes compactly.
void delnodz(int* tree, const int* flags);
// Puts the root r on the branch between v and its parent; 1 when done (or v
// already hangs from r), 0 when v is absent or not below r.
int reroot(int* tree, int v, int r);
// The parent array of tree n of the buffer (an error when n >= trees_in_mem).
int* gettre(int n);
// 1 when the tree is well formed, else 0.
int assertree(const int* tree);
// Writes a tree of the data set (its own taxon numbers) to file in
// parentheses, as the auto-save writes its trees (autosave.cpp).
void write_autosave_tree(FILE* file, const int* tree);

// ---------------------------------------------------------------------------
// Random orders (binary_trees.cpp)
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Tree buffer and tree groups (tree_buffer.cpp)
// ---------------------------------------------------------------------------
//
// The tree buffer holds maxtrees slots; slots 0 .. trees_in_mem - 1 are in
// use. Its region of the arena (locked under datatag) holds, from the low end:
// the mem_tree table and its rows, the checksum records, the treegroup table
// and its bit sets, taxgroup and chargroup, and the scope lists. The
// character-name block (cnamestag) and the constraint region (consttag) lie
// directly above it and move when the buffer is laid out again.

struct TreeCheck;
struct TwinBucket;
constexpr int TREECHK_HEADS = 128;    // checksum values 0 .. 127
constexpr int TREECHK_DISCARD = 255;  // checksum of a slot marked for discarding
// What the store knows of its chains since they were last emptied, so that
// it can put them back in slot order (rechain_in_slot_order) by moving only
// the records put in out of that order.
struct ChainLedger {
  int in_order_above[TREECHK_HEADS] = {};  // per chain: a record put in at this slot or above is in slot order
  int chained = 0;                         // records chained
  int chained_above = 0;                   // no record at this slot or above is chained
  int out_of_order = -1;                   // the first slot of the list of records put in out of slot order
                                           // (some may have left since); -1: none
  double top_score = -1e300;               // no chained record was put in with a higher score
};
// The trees in memory: the buffer, its check chains, the vault, the tree groups and the scopes.
struct TreeMemory {
  int trees_in_mem = 0;                // trees in the buffer
  int maxtrees = 100;                  // slots of the buffer
  int realmaxtrees = 100;              // slots laid out (maxtrees plus the vault's)
  int** mem_tree = nullptr;            // the row of each tree, in tree order
  TreeCheck* treechk = nullptr;        // check record of each slot
  TreeCheck* treechklist = nullptr;    // TREECHK_HEADS chain heads
  TwinBucket* twin_buckets = nullptr;  // the chained records by the key of their trees' shape
  uint32_t twin_mask = 0;              // buckets - 1 (their number is a power of two)
  uint32_t twin_generation = 1;        // records and buckets of another generation are not chained
  int twin_level = 0;                  // the collapsing level the keys were made under
  ChainLedger ledger;                  // the order of the chains, as far as the store knows it
  uint32_t** treegroup = nullptr;    // per slot its groups (treegroupcells words; group g = bit g % 32 of word g / 32)
  uint32_t* treegroupdef = nullptr;  // the defined tree groups
  char** treegroupname = nullptr;    // names of the tree groups (num_treegroups of Namesize bytes)
  int nextautotreegroup = 0;         // the group the next automatic set takes
  int* treescopelist = nullptr;      // the window's selection of tree slots
  int* taxscopelist = nullptr;       // the window's selection of node slots
  int* charscopelist = nullptr;      // the window's selection of characters
  char* hicname = nullptr;           // just past the end of the character-name block (set when names are locked)
  int max_vault_trees = 0;           // slots of the vault
  int trees_in_vault = 0;            // trees the vault holds
  int txtdatin = 0;                  // tree tags exist (1) or not (0)
};
extern TreeMemory tree_memory;
inline const int& trees_in_mem = tree_memory.trees_in_mem;  // trees in the buffer
[[nodiscard]] Keep<int> keep_trees_in_mem(int count);       // the trees in the buffer for the guard's life
void truncate_tree_buffer(int count);                       // keeps the first count trees of the buffer
void set_trees_in_mem(int count);                           // slots 0 .. count - 1 hold trees (their rows filled)
// One more tree in the buffer (its row already filled); the viewer redraws.
void take_next_tree_slot();
inline const int& maxtrees = tree_memory.maxtrees;  // slots of the buffer
// The slots a search may fill (maxtrees), within those laid out: the buffer is not laid out again.
void set_maxtrees(int slots);
[[nodiscard]] Keep<int> keep_maxtrees(int slots);     // maxtrees for the guard's life
inline int** const& mem_tree = tree_memory.mem_tree;  // the row of each tree, in tree order
// While a search keeps the trees above this count as temporary ones, that count (-1: none).
extern int change_trees_in_mem;
[[nodiscard]] Keep<int> keep_change_trees_in_mem(int count);  // change_trees_in_mem for the guard's life
// Tree groups: per slot treegroupcells words (group g = bit g % 32 of word
// g / 32); the defined groups; their names (num_treegroups of Namesize bytes).
inline uint32_t** const& treegroup = tree_memory.treegroup;
inline uint32_t* const& treegroupdef = tree_memory.treegroupdef;
inline char** const& treegroupname = tree_memory.treegroupname;
extern int num_treegroups, treegroupcells;
void set_treegroup_count(int groups);                                 // num_treegroups and the words they take per slot
extern int autotreegroups;                                            // stored sets of trees go to automatic groups
void set_auto_tree_groups(bool on);                                   // autotreegroups
[[nodiscard]] Keep<int> keep_autotreegroups(int value);               // autotreegroups for the guard's life
inline const int& nextautotreegroup = tree_memory.nextautotreegroup;  // the group the next automatic set takes
void set_next_auto_treegroup(int group);                              // nextautotreegroup; 0 past the last group
// The defined-group words and the names of the tree groups anew from the
// low end of the arena, every group named "Group_%i" (a sector's data set).
void lay_out_tree_group_words();
void lay_out_tree_group_names();
// The window's selections: one int per node slot, tree slot and character.
inline int* const& treescopelist = tree_memory.treescopelist;
inline int* const& taxscopelist = tree_memory.taxscopelist;
inline int* const& charscopelist = tree_memory.charscopelist;
// Set while macro-driven swapping runs: the buffer may be re-laid out while
// resampling or inside recursive sectorial searches.
extern int allow_hold_changes;
void set_allow_hold_changes(int value);
[[nodiscard]] Keep<int> keep_allow_hold_changes(int value);  // allow_hold_changes for the guard's life
// Just past the end of the character-name block (set when names are locked).
inline char* const& hicname = tree_memory.hicname;
// The tree viewer redraws its trees when this is set (commands that change the trees set it).
extern int recalctree;
void mark_trees_changed();  // sets recalctree

// Lays out the tree-buffer region of a new data set (maxtrees = 100, no
// trees) at the low end of the arena; the reader locks it under datatag.
void lay_out_tree_buffer();
// Makes slot trees_in_mem part of the buffer (growing it by up to 10 slots
// when grow is set), puts it in a new automatic tree group named name (when
// name is given and automatic groups are on) and raises trees_in_mem.
void trinc(const char* name, int grow);
// Re-lays out the buffer for n slots keeping the trees (at most n of them).
// mode 0: silent, 0 returned when refused; 1: reports the new size, refusal
// is an error; 2: silent, refusal is an error. Returns 1 when done.
// Memory the running command took from the high end is kept; what it took
// from the low end is lost (the region grows over it).
int reset_maxtrees(int n, int mode);
// The name of tree group g (null when g is not defined) and whether tree t of
// the buffer is in group g.
const char* treegroup_name(int g);
int tree_in_group(int tree, int g);
// Makes tree group g hold exactly the trees marked above 0 in marks (one
// entry per tree in memory), defined and named name.
void set_tree_group(int g, const int* marks, const char* name);
// Tree group g as it stands when the guard starts (its name, whether it is
// defined, and every tree's membership), given back when it ends, for the
// trees still in memory; nothing is given back when the buffer was laid out
// anew meanwhile.
class TreeGroupKept {
 public:
  explicit TreeGroupKept(int g);
  ~TreeGroupKept();
  TreeGroupKept(const TreeGroupKept&) = delete;
  TreeGroupKept& operator=(const TreeGroupKept&) = delete;

 private:
  int group_;
  uint32_t** table_;
  bool defined_ = false;
  std::string name_;
  std::vector<char> members_;
};
// Handlers of keep (trees kept in memory) and hold (slots of the buffer).
void keepcom();
void holdcom();

// ---------------------------------------------------------------------------
// Store of search trees (search_tree_store.cpp)
// ---------------------------------------------------------------------------
//
// While a search runs the trees in the buffer are in packed numbering (the
// packed terminals, the root, then the internal nodes: hinod entries) and
// kept unique through 128 checksum chains. After nodreset an entry with bit
// 31 set belongs to a collapsed (unsupported) node; its low 31 bits still
// give the parent.

// The score and checksum chain of one tree slot (treechk), or the head of the
// chain of one checksum value (treechklist).
struct TreeCheck {
  double score = 0;           // score given by the last search store
  int* tree = nullptr;        // the slot's row; in a head, the chain's first row
  TreeCheck* next = nullptr;  // next record of the chain; in a head, the first one
  TreeCheck* prev = nullptr;  // previous record of the chain
  int32_t checksum = 0;       // 7-bit checksum, or TREECHK_DISCARD
  // Besides its chain, a chained record sits in the bucket of its tree's
  // shape key, so that the test of a new tree looks only at the held trees
  // that may equal it, however many trees the buffer holds.
  // Slots are those of the records in treechk; -1 is none.
  int32_t chain = -1;         // the chain it was put in
  uint32_t chained = 0;       // the generation of the chains it was put in (tree_memory.twin_generation)
  uint32_t shape = 0;         // the shape key of its tree then
  int32_t twin_next = -1;     // slot of the next record of its bucket
  int32_t twin_prev = -1;     // slot of the previous record of its bucket (-1 for the first)
  uint32_t out_of_order = 0;  // the generation in which it was listed as out of slot order
  int32_t next_out = -1;      // slot of the next record of that list
};
// The chained records whose shape keys fall on one bucket.
struct TwinBucket {
  int32_t first = -1;       // slot of its first record
  uint32_t generation = 0;  // the bucket is empty unless this is the chains' generation
};

inline TreeCheck* const& treechk = tree_memory.treechk;          // one record per slot
inline TreeCheck* const& treechklist = tree_memory.treechklist;  // TREECHK_HEADS chain heads
// Record n of the tree buffer put at the front of the chain of its checksum
// (the head takes its score and tree), and taken out of the chain it may
// still be in. The chains change only through these and empty_treechklist,
// which keep the buckets of shape keys with them.
void push_record(int n);
void unchain_record(int n);
// The chains as emptying them and putting in records 0 .. count - 1 in slot
// order makes them (each chain then runs from its highest slot to its
// lowest). The records keep the chain they were put in: a record whose
// checksum was changed since is not moved to another chain unless the
// chains were emptied.
void rechain_in_slot_order(int count);
// Whether no record of slots 0 .. count - 1 scores above limit, as far as
// the chains vouch for it: every one of them chained (and none beyond)
// with a score not above limit when put in. False when they cannot tell.
bool chained_scores_within(int count, double limit);
// The records of the chain of checksum k that may hold a tree equal to a
// renumbered search tree under the collapsing level in force: those chained
// with its shape key (every other record of the chain holds another tree).
class ChainTwins {
 public:
  ChainTwins(const int* tree, int k);
  const TreeCheck* next();  // the next such record; null after the last

 private:
  const TreeCheck* at_ = nullptr;  // the next record of the chain, when no buckets are laid out
  int twin_ = -1;                  // else the slot of the next record of the bucket
  uint32_t key_ = 0;
  int chain_ = 0;
  bool by_shape_ = false;  // false: no buckets are laid out, the whole chain is walked
};

// Renumbers a search tree canonically, the nodes not marked in support
// (per node; null: all supported) numbered from the top and flagged; its
// checksum 0 .. 127.
int nodreset(int* tree, const int* support);
// 1 when two renumbered search trees are equal under the collapsing level in force.
int equal_trees(const int* a, const int* b);
// Copies the tree into slot n, scores and canonicalises it and, unless an
// equal tree is chained already, chains it and sets trees_in_mem = n + 1:
// 1 when stored, 0 for a duplicate (whose row has overwritten the slot's).
int full_store_tree(const int* tree, int n);
// The same up to the lookup, chaining nothing: 1 when no equal tree is chained.
int check_if_nutree(const int* tree, int n);
// Copies a search tree into slot n, resp. into another array.
void just_store_tree(const int* tree, int n);
void treecopy(const int* source, int* destination);
// Clears the collapse flags of a search tree.
void wipe_tree_marks(int* tree);
// Empties the 128 chains.
void empty_treechklist();
// Scores of one tree summed in another order (by the store, by a swapper's
// last pass) differ in their last places: a score lies beyond a limit only by
// more than that rounding, 1e-11 of the larger of the limit and 1.
bool score_beyond(double score, double limit);
// Rescoring of the trees in memory before a search: suboptimal ones and
// duplicates discarded, the chains rebuilt; the best score (also the
// search's start score). name goes into the progress text.
double clean_mem_trees(const char* name);
// Discards the trees beyond best + suboptimal and, with automatic collapsing
// at level 3, trees equal once collapsed.
void quick_clean_mem_trees(double best);
// Prepares the data and the trees for branch swapping outside searches.
void prepare_swap_collapse();

// ---------------------------------------------------------------------------
// Tree-tag store (tag_store.cpp)
// ---------------------------------------------------------------------------

// Size of one tree-tag text; tags exist (1) or not (0).
extern int maxtxtsz;
inline const int& txtdatin = tree_memory.txtdatin;
// The tag tree and one tag text per node slot (nodz texts of maxtxtsz bytes).
extern int* txtr;
extern char** txtrmsg;
// Per node of the tag tree: terminals below it and its lowest-numbered terminal.
extern int* txtrsz;
extern int* lastax;
// The title of the tag tree.
extern std::string globaltitle;
// The tags are saved (txtdatin) under the title; append_tag_title adds a
// later tree's title ("/" and the title, or "/ (etc.)" when long);
// set_tag_title replaces it.
void start_tags(const char* title);
void append_tag_title(const char* title);
void set_tag_title(const std::string& title);
// Takes the tree-tag storage of a data set, with no tags yet.
void initmultvaltree();
// Makes tree the tag tree: copies it into txtr and recomputes txtrsz and, for
// each node, its lowest-numbered terminal in lastax.
void set_tag_tree(const int* tree);
// The store holds tags (txtdatin), their texts written for the tag tree.
void mark_tags_stored();
// Empties the store: no tag tree, every text empty.
void resetmultvaltree();
// Lends the store to a tree and its node labels for the guard's life, so
// that the tag commands act on them: the tag tree is tree, the tag of each of
// its nodes is that node's label (labels: one text per node slot, which the
// commands run meanwhile read but do not write), and tags exist. The store's own tree, texts and state
// come back when the guard goes, an error unwinding included.
class LentTagStore {
 public:
  LentTagStore(int* tree, char** labels);
  ~LentTagStore();
  LentTagStore(const LentTagStore&) = delete;
  LentTagStore& operator=(const LentTagStore&) = delete;

 private:
  int* own_tree_;
  int had_tags_;
  std::vector<char*> own_texts_;
};
// The data set goes: the store's arrays with it, no tags.
void forget_tag_store();

// ---------------------------------------------------------------------------
// Tree vault (tree_vault.cpp)
// ---------------------------------------------------------------------------

extern int have_vault;          // a vault is set: part of the buffer's slots keep trees aside
void set_vault_in_use(int on);  // have_vault (set aside and given back by the callers that suspend the vault)
inline const int& max_vault_trees = tree_memory.max_vault_trees;
inline const int& trees_in_vault = tree_memory.trees_in_vault;  // the vault's slots and the trees it holds
void tvaultcom();                                               // handler of tvault
// Tree k of the vault (0 .. trees_in_vault - 1), for the macro language's questions about it.
const int* vault_tree_row(int k);
void empty_vault();  // no trees in the vault (trees_in_vault 0)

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
// Handlers of tsave (opens and closes the tree file) and save (writes trees to it).
void tsavecom();
void savecom();
// The header line of a parenthetical tree file for the current data set, with
// its line end; the data name in it can only be read back as the title.
std::string treefile_header();

// ---------------------------------------------------------------------------
// Tree readers (tree_reader.cpp, compact_files.cpp)
// ---------------------------------------------------------------------------

// Handlers of tread (parenthetical trees) and shortread (compact tree files).
void treadcom();
// The character put between an old tag and one added to it, set by tread:
// 0 "/", 1 none, any other value that character.
extern int cattagseparator;
void shortreadcom();

// ---------------------------------------------------------------------------
// Rooting commands (rooting.cpp)
// ---------------------------------------------------------------------------

// Taxonomic rooting: the node of the taxonomy chosen as outgroup (-1 none;
// below nt a taxon, else a category) and whether trees are rerooted on it
// after every search.
extern int taxonomic_outgroup, automate_taxonomic_rooting;
// Reroots the trees selected in selection (one byte per tree, null = all) on
// the taxonomic outgroup and reports the counts.
void rearrange_trees_to_fit_taxonomy(const unsigned char* selection);
// Handlers of outgroup and reroot.
void outgroupcom();
void rerootcom();

// ---------------------------------------------------------------------------
// Tree editing (tree_edit.cpp)
// ---------------------------------------------------------------------------

// Terminals that a tree read as text does not name go to its base (absincl).
extern int send_to_base;
void toggle_send_to_base();
// Handlers of edit (edits a tree of the buffer by hand) and absincl.
void editcom();
void absinclcom();

// ---------------------------------------------------------------------------
// Tree-set commands (tree_sets.cpp)
// ---------------------------------------------------------------------------

// Handlers of tchoose, sort, tequal, randtrees and alltrees.
void tchoosecom();
void sortcom();
void tequalcom();
void randtreescom();
void alltreescom();
// 1 when two canonically numbered trees are the same: equal node counts and
// equal entries below it.
int equal_tree(const int* a, const int* b);
// Puts the trees in memory in a random order (seed -1: the generator is not
// reseeded), their tree groups with them.
void randomize_tree_order(int seed);
// marks[v] = 1 for each internal node v (root included) whose branch the
// collapsing rule in force does not support, else 0; the second form leaves
// out of the judgement the taxa whose byte in ignored is above 0 (null: none).
void mark_unsupported(int* tree, int* marks);
void mark_unsupported_for_condensing(int* tree, int* marks, const signed char* ignored);

// ---------------------------------------------------------------------------
// Pruning, condensing and filtering commands (pruning.cpp)
// ---------------------------------------------------------------------------

// Handlers of pruntax, condense, unique and best.
void pruntaxcom();
void condensecom();
void uniquecom();
void bestcom();
// Removes from the tree, in place, every terminal whose mask byte is 1 or
// more, and the nodes left with one child; errors when fewer than two
// terminals would stay. The tree is left canonically numbered.
void pruntaxa(int* tree, const unsigned char* mask);
// Removes from the tag tree the internal nodes and terminals whose mask byte
// (one per node slot) is above 0, every other node keeping its text.
void delnodz_from_tag(const unsigned char* mask);
// The body of condense: reads a list of trees and, after "/", taxa to
// ignore, and collapses the unsupported branches of those trees, keeping the
// nodes of constrained groups when keep_constrained is set.
void condensation(int keep_constrained);
// The body of condense /: collapses the nodes listed of one tree or of the tag tree.
void user_condense_a_tree();

// ---------------------------------------------------------------------------
// What the tree store asks of the folders above it (hooks.cpp)
// ---------------------------------------------------------------------------
//
// Each answer starts as that of a program lacking the folder that gives it;
// the folders above fill them in, in their hooks.cpp, when the program starts.

// The outgroup changed (outgroup holds the new one): what depends on it is
// worked out again (links: the complexes of dependent characters).
extern HookList on_outgroup_changed;

// Marks every internal node of the tree supported (no branch is collapsed).
void mark_every_node_supported(int* tree, int* marks, const signed char* ignored);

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
  // The store of search trees (search_tree_store.cpp) and the packed
  // numbering. Searches (search/): the score of a search tree in packed
  // numbering (mode 1: down pass; 2: down and up pass; 4: the up pass after
  // mode 1); whether searches keep their trees collapsed; the setting of the
  // score distance within which worse trees are kept (the cleaners widen it
  // for a moment); the best score of the trees in memory when a search
  // starts; the supported nodes of a scored search tree marked by the search
  // collapser in force (how: 0 the collapser alone, 1 as a tree is stored, 2
  // as a tree is only checked; constraints add their own marks), per node
  // (null: every node supported); the constraint group sizes recomputed for
  // the taxa searched, and the constraint characters prepared on a tree; the
  // swap counters and progress state cleared before swapping outside searches.
  double (*search_score)(int* tree, int mode) = [](int*, int) { return 0.0; };
  bool (*collapse_searches)() = [] { return false; };
  double* (*suboptimal)() = [] {
    static double none = 0;
    return &none;
  };
  void (*set_start_score)(double score) = [](double) {};
  const int* (*support_marks)(int* tree, int how) = [](int*, int) { return static_cast<const int*>(nullptr); };
  void (*constraint_sizes)() = [] {};
  void (*prepare_constraints)(int* tree) = [](int*) {};
  void (*reset_swap_state)() = [] {};
  // Optimisation (optim/): the collapsing level in force (0: none; 1 and 2
  // the rule-3 and ambiguous-rule collapsers; 3 and above rule 1); a score
  // of a self-weighted tree that the caller computed, taken once (negative:
  // none); per-node scratch of the search memory (hinod ints; null: the
  // working-tree scratch is used); the search collapser chosen from the
  // collapsing rule; the trees in memory checked before a search; the data
  // packed for a search; the trees in memory back in the data set's numbering.
  int (*collapse_level)() = [] { return 0; };
  double (*take_self_weighted_score)() = [] { return -1.0; };
  int* (*packed_scratch)() = [] { return static_cast<int*>(nullptr); };
  void (*choose_search_collapser)() = [] {};
  void (*check_trees_before_search)() = [] {};
  void (*pack_search_data)() = [] {};
  void (*unpack_search_trees)() = [] {};
  // Optimisation (optim/): the taxon of each packed terminal (null when the
  // data are not packed); prepares the optimisation memory; the score of a tree.
  const int* (*packed_to_taxon)() = [] { return static_cast<const int*>(nullptr); };
  void (*prepare_scores)() = [] {};
  double (*score)(int* tree) = [](int*) { return 0.0; };
  // Optimisation (optim/): the collapsing rule in force, which fills marks
  // (one int per node) with 1 for the internal nodes whose branch the data
  // support, ignoring the taxa whose byte in ignored is above 0 (null:
  // none); rule 4 writes no marks (marks is null) and appends the trees it
  // makes to the buffer. The rule's code (0 none, 1 rule 3, 2 ambiguous,
  // 3 rule 1, 4 rule 4, 5 SPR, 6 TBR), and the rule printed in words.
  void (*mark_supported)(int* tree, int* marks, const signed char* ignored) = mark_every_node_supported;
  int (*collapse_rule)() = [] { return 0; };
  void (*report_collapse_rule)() = [] { joinem("(not collapsing)"); };
  // Tree shapes (compare/): fills the buffer with every rooted tree shape of the taxa.
  void (*generate_tree_shapes)() = [] {};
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
  // What lies with the tree buffer under the lock of the data set besides
  // the tree store's own arrays (compare/: the taxonomy): the bytes it takes;
  // kept aside, when it lies at or above from, before the buffer is laid out
  // again; laid out again behind the new buffer.
  uint64_t (*bytes_with_buffer)() = [] { return uint64_t{0}; };
  void (*set_aside_with_buffer)(const char* from) = [](const char*) {};
  void (*lay_out_with_buffer)() = [] {};
  const int* (*taxonomy)() = [] { return static_cast<const int*>(nullptr); };
  const char* (*category_name)(int node) = [](int) { return ""; };
  void (*read_categories)(unsigned char* mask) = [](unsigned char*) {};
  int (*similar_group)(const int* reference, int node, const int* tree, bool* exact) = [](const int*, int, const int*,
                                                                                          bool* exact) {
    *exact = false;
    return 0;
  };
  // Tree comparison (compare/): for every node of second, the node of first
  // with the same terminals (map holds -1 on entry and where none matches),
  // ignoring terminals whose mask byte is set (mask may be null); taxa absent
  // from some tree are left out of group matching.
  void (*node_equivalences)(const int* first, const int* second, int* map,
                            const unsigned char* mask) = [](const int*, const int*, int*, const unsigned char*) {};
  bool (*ignore_unshared_taxa)() = [] { return true; };
  // Consensus (compare/): the strict consensus of two trees into out, with
  // the collapsing of consensus trees off; with exclude (one byte per node
  // slot, zeroed), the taxa absent from either tree are set aside and marked there.
  void (*strict_of_two)(const int* a, const int* b, int* out, signed char* exclude) =
      [](const int*, const int*, int*, signed char*) { errmsg("Strict consensus is not available yet"); };
  // Consensus (compare/): the strict consensus by its group table fits in the free arena.
  bool (*strict_fits)() = [] { return false; };
  // Optimisation (optim/): releases the optimisation buffers.
  void (*release_optimisation_memory)() = [] {};
  // Tree drawing (output/): draws the whole tree under title with one label per node.
  void (*draw_labelled)(const int* tree, const char* title, const std::vector<std::string>& labels) =
      [](const int*, const char*, const std::vector<std::string>&) {};
  // Parallel runs (parallel/): writes what the tasks of a parallel job add to an auto-save file.
  void (*autosave_tasks)(FILE* file) = [](FILE*) {};
  // Macros (macro/): exchanges trees with the user variables (tvault !).
  void (*trees_to_variables)() = [] { errmsg("Exchanges between trees/user variables requires macros"); };
};
extern TreeStoreHooks tree_store_hooks;

// Fills in the tree store's hooks; the program calls it once at start (hooks.cpp).
void install_trees();

// ---------------------------------------------------------------------------
// Topological constraints (constraints.cpp) and their checks (constraint_checks.cpp)
// ---------------------------------------------------------------------------
//
// Every group is a two-state pseudo-character: per taxon 1 out, 2 in, 3
// floating; group g takes bits 2 (g % 16) and 2 (g % 16) + 1 of word g / 16 of
// the taxon's row. Rows nt .. nodz - 1 are working rows of the checks.

extern unsigned consttag;               // lock tag of the constraint region (0: no constraints defined)
void set_constraint_tag(unsigned tag);  // consttag (0: the constraint region no longer locked)
// The topological constraints in force, as group matrices and as a tree.
struct ConstraintSet {
  uint32_t** constmat = nullptr;      // positive groups: nodz rows (null: none)
  uint32_t** anticonstmat = nullptr;  // negative groups: nodz rows (null: none)
  int poscells = 0;                   // words per positive row
  int anticells = 0;                  // words per negative row
  int constnum = 0;                   // number of positive groups
  int anticonstnum = 0;               // number of negative groups
  int* constree = nullptr;            // the constraint tree (a terminal with parent 0 floats; null: none)
  int constreenum = 0;                // node count of the constraint tree (0: none)
  int do_constraints = 0;             // searches enforce the constraints
};
extern ConstraintSet constraint_set;
// Puts a constraint set made otherwise than by force and constrain (a
// sector's) in force.
void put_constraint_set(const ConstraintSet& next);

// Positive and negative groups: matrices of nodz rows (null when none), words
// per row, number of groups; step counters of the last check (16 per word).
inline uint32_t** const& constmat = constraint_set.constmat;
inline uint32_t** const& anticonstmat = constraint_set.anticonstmat;
inline const int& poscells = constraint_set.poscells;
inline const int& anticells = constraint_set.anticells;
inline const int& constnum = constraint_set.constnum;
inline const int& anticonstnum = constraint_set.anticonstnum;
extern int *consteps, *anticonsteps;
void set_constraint_step_counters(int* positive, int* negative);  // consteps and anticonsteps
// The constraint tree (a terminal with parent 0 floats; null when none), its
// node count (0 when none), and whether some terminal floats in it.
inline int* const& constree = constraint_set.constree;
extern int float_constree;
void set_float_constree(int floats);  // float_constree
inline const int& constreenum = constraint_set.constreenum;
// Final sets of the positive groups (allocated on demand by the checks).
extern uint32_t** upconstmat;
// The used slots of the last word of a positive row.
extern uint32_t mask_for_last;
// Searches enforce the constraints (constrain).
inline const int& do_constraints = constraint_set.do_constraints;
void enforce_constraints(int on);                          // do_constraints
[[nodiscard]] Keep<int> keep_enforce_constraints(int on);  // do_constraints for the guard's life
// Handlers of force, constrain and mono.
void forcecom();
void constraincom();
void monocom();
// The 2-bit value of group g in a row, and setting it.
uint32_t constraint_value(const uint32_t* row, int g);
void set_constraint_value(uint32_t* row, int g, uint32_t v);
// The bits of the used slots of the last of cells words holding groups groups
// (all ones when that word is full, 0 when it holds none).
uint32_t used_slots_mask(int groups, int cells);
// 1 when the tree fulfils every positive, negative and tree constraint.
int mono_isok(int* tree);
// The number of constraints the tree violates.
int num_failed_constraints(int* tree);
// upconstmat for the running command (nodz rows of poscells words).
uint32_t** alloc_uppass_constmat();
// Clears the collapse mark (marks: per node, nonzero = to be collapsed) of
// every node that is the base of a fulfilled positive group or matches a
// group of the constraint tree (the caller allocated upconstmat).
void mark_constnodz_to_keep(int* tree, int* marks);

// ---------------------------------------------------------------------------
// What the checks of trees before a search use (binary_trees.cpp, tree_buffer.cpp)
// ---------------------------------------------------------------------------

// 1 when no node has more than two children; fills lef, rig, sis, nodfork.
int isbintree(const int* tree);
// Resolves every polytomy at random (seeding the generator with seed) and
// reroots on the outgroup (always when reroot_flag is set, else when the
// tree is not rooted on it); 1 when the tree changed. Unless quiet, warns
// before resolving.
int dichotomize_tree(int* tree, int seed, int reroot_flag, int quiet);
// Keeps, in order, the trees whose mask entry is > 0 (with their tree groups).
void effect_tree_choice(const signed char* mask);
