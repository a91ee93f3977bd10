// What the consensus commands of this folder share once their leading option
// is read: storing the result, the lists of trees and taxa, temporary
// collapsing, and the labels of a drawn result.
#pragma once

#include <vector>

#include "core/core.h"

// What a consensus command read after its leading option.
struct ConsensusInput {
  int store = 0;                      // 0: shown; '*': stored only; '&': stored and shown
  std::vector<signed char> trees;     // one byte per tree in memory, above 0 = used
  std::vector<signed char> excluded;  // one byte per node slot, above 0 = taxon set aside
  int listed = 0;                     // trees used (entries equal to 1)
};

// Gives back the search memory, and the optimisation memory as well when
// the low-memory consensus is chosen and no temporary collapsing needs it.
void release_memory_for_consensus();
// Reads "*" or "&" (making room for the tree to be stored), prepares
// temporary collapsing, and reads the list of trees (all when none) and,
// after "/", the taxa to set aside; under the SPR and TBR rules inactive
// taxa are set aside too. Clears excluding_taxa and sets every issupp entry to 1.
ConsensusInput read_consensus_input();
// Labels every internal node above the root with its value as a percentage
// of trees (truncated); a negative percentage p as "[-p]" when brackets is set.
void label_percentages(const int* tree, const int* values, int trees, bool brackets);
// Commits the tree written at slot trees_in_mem under the group name, after
// printing the title, the words and the slot number as one line.
void commit_consensus(const char* words, const char* group_name);

// What majority, freqdifs and their macro lists compute: the result tree (in
// the next tree slot when it is stored, else in scratch), one value per node,
// the trees used and the reference tree (-1: none).
struct ConsensusRun {
  ConsensusInput in;
  int* result = nullptr;
  std::vector<int> scratch, values;
  int ref = -1;
};
// Reads the leading option (a cut into setting, or a reference tree), checks
// for trees, releases memory, reads the rest (read_consensus_input) and
// refuses to store a tree with a reference tree.
void start_consensus_run(ConsensusRun& run, int* setting);
// Hands the result of a run to macros and scripts: checks the receiving
// macro list when start is 0 or more, sets the average support, stores the
// tree when asked (under group_name), and points array at nodz ints from the
// low arena: 100 at the root, each internal node's value as a percentage of
// the trees used, 0 elsewhere. The node count of the result.
int hand_over_list(ConsensusRun& run, int** array, int start, const char* group_name);

// For the routines that count groups tree by tree: completes the excluded
// list over the selected trees (or takes every taxon), lays out the group
// table with the block ends of the used trees from low (before the group
// sets, which stay last), clears values (may be null) and returns the
// number of trees used.
int lay_out_counting_table(int** trees, int n, const signed char* selection, signed char* excluded, int* values,
                           ArenaMark& low);
