// What the pruned-consensus, agreement-subtree, resolution and staged-pruning
// commands of this folder share.
#pragma once

#include <string>
#include <vector>

#include "core/core.h"

// Gain a reported pruning must exceed (">N" of prunnelsen and pruncom; kept
// from one command to the next).
extern int minimpro;

// Reads ">G" (returns G, *direction 1: what the command keeps goes into
// taxon group G) or "<G" (returns G, *direction -1: it leaves the group);
// anything else is left in the input, returning -1 with *direction 0. Only
// groups 0-31 exist.
int read_taxon_group_option(int* direction);
// Reads "[N]" (a consensus node, returned) or "=P" (into *p, -1 returned);
// anything else is left in the input and -1 returned. Switches tables off.
int prugetops(int* p);
// The agreement subtree of the listed trees (read from the input): mode 0
// store, 1 draw, 2 list; flags 1 exact, 2 approximate, 3 both. Its size.
int max_agree_subt(int mode, int flags);

// Small tree helpers shared by these commands.
// The children of every node (first-child order of mksis) of tree.
std::vector<std::vector<int>> children_of(const int* tree);
// The terminal reached from node by first children (mksis order).
int first_terminal(const std::vector<std::vector<int>>& kids, int node);
// The taxa below node of tree (the node itself when it is a terminal).
void taxa_below(const std::vector<std::vector<int>>& kids, int node, std::vector<int>& out);
// The smallest node of tree above taxon whose count of taxa not marked in
// excluded reaches size (the root when none is smaller); counts as nodsizes
// over the taxa not excluded.
int matching_node(const int* tree, const std::vector<int>& counts, int taxon, int size);
// counts[v] = taxa of tree below v not marked above 0 in excluded (may be null).
void count_in_play(const int* tree, const signed char* excluded, std::vector<int>& counts);
// Shown name of a consensus node standing for a clade: the name of the
// clade shrink holding exactly its taxa, or "(Node N)".
std::string clade_label(const int* tree, const std::vector<std::vector<int>>& kids, int node);
// Draws tree under title with every internal node labelled by its number;
// 0 when the drawing was stopped in the tree viewer.
int draw_numbered_consensus(const int* tree, const char* title);
// Points taxname at names (std::string per taxon) and hides clade shrinks
// for one drawing of a pruned or reduced tree, whose clades are not those
// the shrinks were defined on.
class NamesForDrawing {
 public:
  explicit NamesForDrawing(const std::vector<std::string>& names);
  NamesForDrawing(const NamesForDrawing&) = delete;
  NamesForDrawing& operator=(const NamesForDrawing&) = delete;

 private:
  Keep<int> shrinks_;
  std::vector<std::vector<char>> text_;
  std::vector<char*> table_;
  Keep<char**> names_;
};

// The reduced form of a consensus for work on its polytomies. rep: per node
// of the consensus the terminal reached by first children. node_map: per
// listed tree (listed[i] == 1, i below count), for every internal consensus
// node the node of that tree matching it: the smallest above the
// representative with as many taxa not excluded. Reports progress as
// "Reducing trees".
void fill_reduced_maps(const int* consensus, const std::vector<std::vector<int>>& kids, const std::vector<int>& sizes,
                       const signed char* listed, int count, const signed char* excluded, std::vector<int>& rep,
                       std::vector<std::vector<int>>& node_map);
