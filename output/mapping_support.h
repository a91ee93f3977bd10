// What the apomorphy lists and the character mapping share among themselves
// (single trees and several trees): the tree and character lists of the
// commands, the labels they draw with, the change test of a branch, and the
// consensus on which several trees are reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "output/diagnostics.h"

// A character of landmark data.
bool is_landmark_char(int c);
// A member of a complex of linked characters (its top bit is its inapplicable state).
bool is_complex_member(int c);
// The cell holds every state bit (missing or inapplicable).
bool is_full_cell(uint32_t v);
// The level of character c in its set of ambiguous homology (-1: in none).
int homology_level(int c);

// A list of trees of the buffer read with the word "tree" (every tree when
// none is given): one byte per tree in memory, above 0 = listed.
std::vector<signed char> read_tree_mask();
int count_listed(const std::vector<signed char>& mask);

// A fresh array of node labels in place of nodmsg for the life of the guard
// (also when an error ends the command); every label starts empty.
class LabelArray {
 public:
  LabelArray();
  ~LabelArray();
  LabelArray(const LabelArray&) = delete;
  LabelArray& operator=(const LabelArray&) = delete;
  // Empties every label.
  void clear();

 private:
  char** kept_;
};
// The label of a node becomes a copy of text (in the command's scratch memory).
void put_label(int node, const std::string& text);

// Whether character c changes unambiguously on the branch from ancestor a to
// node n, from the state sets in the matrix rows: landmark characters when a
// point moves, continuous ones when the ranges are disjoint, discrete ones
// when the sets share no state. Among members of complexes, one whose node
// set holds its inapplicable state changes only as a base character of a set
// of ambiguous homology, and characters of higher levels of such sets never
// change by their sets. cells_change tests given cells x (node) and y
// (ancestor) of a character that is not a landmark.
bool changes_on_branch(int c, int n, int a);
bool cells_change(int c, uint32_t x, uint32_t y);

// The state sets in the matrix rows are those of a full optimisation of tree,
// with the extended implied switch off meanwhile.
void optimize_for_report(int* tree);

// The strict consensus of the listed trees, with the size and key terminal
// (lowest-numbered terminal other than 0 below it) of each of its nodes, and
// the way to the node of a listed tree that matches a consensus node.
struct CommonTree {
  explicit CommonTree(const std::vector<signed char>& trees);
  // The node of tree (whose clade sizes are tree_sizes) matching consensus
  // node m; -1 for a terminal the tree lacks.
  int matching(const int* tree, const int* tree_sizes, int m) const;
  int nodes() const { return tree[nt]; }
  std::vector<int> tree, size, key;
};

// Cells at the cell width in force, one row of nc cells per node.
class CellRows {
 public:
  CellRows(int rows, bool continuous_start);
  uint32_t get(int row, int c) const;
  void set(int row, int c, uint32_t v);
  // Union of states; continuous cells take the smaller minimum and the larger maximum.
  void merge(int row, int c, uint32_t v);
  void* row(int r) { return bytes_.data() + static_cast<size_t>(r) * nc * celldim; }

 private:
  std::vector<unsigned char> bytes_;
};
