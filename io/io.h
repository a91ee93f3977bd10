// Formats and data topics that need data, trees and scores: NEXUS files
// with their TREES blocks, FASTA and Newick import, export, the matrix
// writer, simulated data, tree groups, the matrix representation of trees,
// compatibility cliques and clade shrinking. This header is the face of the io layer for the folders above
// it; what only the io layer uses is in io/io_private.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"

// Handler of `tgroup` (tree_groups.cpp).
void tgroupcom();
// Handler of `kleex` (cliques.cpp).
void kleexcom();
// Handler of `mrp` (matrix_representation.cpp).
void mrpcom();
// Handler of `export` (export.cpp).
void exportcom();
// Set while the matrix writer formats a cell for writing (matrix_writer.cpp).
extern int outing_data;
// The empty characters and taxa (every entry missing) that the matrix writer
// adds to a matrix it writes whole ("xread *" and "xread -"); 0 at start.
// The save data dialog sets them for the file it writes (matrix_writer.cpp).
extern int save_xtra_nc, save_xtra_nt;
[[nodiscard]] Keep<int> keep_save_xtra_nc(int value);  // save_xtra_nc for the guard's life
[[nodiscard]] Keep<int> keep_save_xtra_nt(int value);  // save_xtra_nt for the guard's life
// The letter written for each DNA state set 0 to 15, and its rebuilding
// from the DNA reading table (matrix_writer.cpp).
extern char antidnamask[16];
void fill_antidnamask();

// ---------------------------------------------------------------------------
// Clade shrinking (clade_shrinking.cpp)
// ---------------------------------------------------------------------------

// Per node the clade shrink it roots (-1 none); nodz ints from the low
// arena, laid out with the data set.
extern int* shrinkthenod;
// Handler of `tshrink`.
void tshrinkcom();
// Marks in shrinkthenod the nodes nt to end - 1 whose clade is a shown shrunk
// group, with the child lists lef/sis built and sizes[v] the terminals below v.
void mark_shrunk_nodes(int end, const int* sizes);
// The viewers' double clicks: whether a defined shrunk clade is shown
// shrunk; every defined one shrunk (on) or expanded; the defined ones whose
// taxa are exactly taxa toggled (the last one toggled returned, -1 none).
// Each recounts have_some_shrinks.
bool any_clade_contracted();
void show_all_clade_shrinks(bool on);
int toggle_clade_shrinks_of(const std::vector<int>& taxa);

// Fills in the io layer's hooks; the program calls it once at start, after
// the data layer's.
void install_io();

// What the io layer asks of the output layer above it, filled in when output
// installs: the text of a cell as output writes it (copystates); the full
// optimisation of a tree (optimize); and the drawing of a model tree with
// each branch but the root's labelled by its length (list: the nodes from
// the root), which leaves the tree tags alone.
struct IoNeeds {
  void (*cell_text)(int c, uint32_t cell, std::string& text) = [](int, uint32_t, std::string& text) { text.clear(); };
  void (*optimise)(int* tree) = [](int*) {};
  void (*draw_branch_lengths)(const int* tree, const std::vector<int>& list, const std::vector<double>& length) =
      [](const int*, const std::vector<int>&, const std::vector<double>&) {};
};
extern IoNeeds io_needs;
