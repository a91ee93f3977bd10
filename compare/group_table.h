// The group table that consensus, frequency and comparison routines fill and
// read: the groups of the trees added so far as bit sets over the taxa, with
// their counts. It lives in the arena of the running computation. The order
// of use: take both arena marks, complete the excluded list (or set
// cons_taxa_in_use = nt), set_up_group_table, add the trees one by one with
// addgroups, read the table (formtree...), give the arena back.
#pragma once

#include <cstdint>

// One stored group.
struct GroupRecord {
  int size;        // non-excluded taxa in the group
  int count;       // support marks of the matching nodes (one per tree holding it)
  char pending;    // 1 while not yet counted for the tree being added
  int first_word;  // lowest non-zero word of its set
  int last_word;   // highest non-zero word
};

extern GroupRecord* gsstored;       // cons_group_capacity records (high arena)
extern uint32_t** cons_group_sets;  // the sets of the stored groups (low arena, grown in place)
extern int cons_group_count, cons_group_capacity;
extern uint32_t** cons_node_sets;  // the set of every node of the tree being added
extern int* cons_node_sizes;       // its non-excluded taxa
extern int* cons_cur_tree;         // the tree being added
extern int nodcnt;                 // its node count
extern int cons_set_words;         // words of a set; the checksum word follows them
extern int cons_trees_added;       // the count threshold
extern char storenomore;           // 1: existing groups are counted, no new one stored
extern double cons_value_cut;      // minimum value kept by formtree_doublep
extern int *cons_contra_counts, *cons_block_ends, cons_quiet_contra;  // docontra
extern int use_single_tree;                                           // the stored groups come from one reference tree

// Allocates the sets of nodz nodes and room for nodz groups (the group sets
// last at the low end, the records last at the high end, so that both can
// grow), initialises the terminal rows and empties the table.
void set_up_group_table(const signed char* excluded);
// Rows of the terminals: each holds its own taxon unless excluded.
void initmpbits(const signed char* excluded);
// Sets, sizes and checksum words of the internal nodes of cons_cur_tree below node.
void dobis(int node);
// Adds cons_cur_tree to the table; excluded goes to the collapsing rule.
void addgroups(const signed char* excluded);
// The tree of the groups whose count reaches cons_trees_added into result;
// counts (may be null) receive each node's group count; taxa marked in
// excluded (may be null) are detached.
void formtree(int* result, int* counts, const signed char* excluded);
void groups_to_tree(int* result, int* counts);
// As formtree, but a group enters when its value reaches cons_value_cut.
void formtree_doublep(int* result, double* node_values, const double* group_values, const signed char* excluded);
// Stored groups a and b conflict: they share a taxon and each has a taxon
// the other lacks.
bool groups_conflict(int a, int b);
// Subtracts from every group's count the count of its most frequent
// contradicting group.
void docontra(int trees);
// Support marks of tree into marks: the rule in force when collapsing
// consensuses, else every node supported.
void consensus_support_marks(int* tree, int* marks, const signed char* excluded);
