// What the consensus commands of this folder share once their leading option
// is read: storing the result, the lists of trees and taxa, temporary
// collapsing, and the labels of a drawn result.
#pragma once

#include <vector>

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
