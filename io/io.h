// Formats and data topics that need data, trees and scores: NEXUS files
// with their TREES blocks, FASTA and Newick import, export, the matrix
// writer, simulated data, tree groups, the matrix representation of trees,
// compatibility cliques and clade shrinking. This header is the face of the io layer for the folders above
// it; what only the io layer uses is in io/io_private.h.
#pragma once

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

// Fills in the io layer's hooks; the program calls it once at start, after
// the data layer's.
void install_io();
