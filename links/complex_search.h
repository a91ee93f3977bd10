// The complexes in searches: the node tables their passes, incremental
// updates and move checkers share (private to links/).
#pragma once

#include <cstdint>

#include "links/links.h"

// The cap of every sum of the search passes, and the cost of an excluded state.
inline constexpr int32_t nuc_impossible = 100000000;
// The cost of a recoded state a terminal cannot have.
inline constexpr int32_t nuc_terminal_excluded = 1000000000;

// One node's buffers, one per complex in complex order: its down-pass data,
// its final data (internal nodes and the root only), the data of a virtual
// node on the branch to its ancestor, and (only when some complex is
// asymmetric) the data of the clipped subtree rerooted above the node. T is
// uint32_t in the table of sets, int32_t in the table of costs.
template <class T>
struct NucSearchNode {
  T** down = nullptr;
  T** final = nullptr;
  T** branch = nullptr;
  T** rerooted = nullptr;
};
using NucSetNode = NucSearchNode<uint32_t>;
using NucCostNode = NucSearchNode<int32_t>;

// The complexes' part of one node cluster: sets and costs that stand for
// all its member nodes at once, so that a check of the cluster is a lower
// bound of the check of every member. T's sets are uint32_t words, its
// costs int32_t; one buffer per complex in complex order.
struct NucClusterSets {
  uint32_t** unionset = nullptr;     // the union of the members' branch sets
  uint32_t** unionbase = nullptr;    // that union as the whole-tree pass left it
  int32_t** mincost = nullptr;       // per state, the least branch cost over the members
  int32_t** mincostbase = nullptr;   // those minima as the whole-tree pass left them
  const int32_t* members = nullptr;  // the member list of the cluster's engine record
  int changed = 0;                   // 1 when an incremental update widened the union or lowered a minimum
};

// The search tables of the complexes, laid out by do_nuc_pack under the
// search lock.
struct NucSearchTables {
  int complexes = 0;                  // complexes packed (0: none packed)
  int nodes = 0;                      // node slots laid out (hinod at packing)
  int smax = 0;                       // the most recoded states of a complex
  NucSetNode* nucpembas = nullptr;    // sets of every node slot
  NucCostNode* nuccostmat = nullptr;  // costs of every node slot
  NucSetNode* nucpem = nullptr;       // the working tables all search code reads
  NucCostNode* nucwkcostmat = nullptr;
  NucClusterSets* nucclusmat = nullptr;  // one record per node cluster
  int clusters = 0;                      // records in nucclusmat (maxclustnum at packing)
  // Scratch vectors of the passes and the incremental update (smax ints each).
  int32_t *nuctmpup = nullptr, *nuctmpun = nullptr, *nucbufup = nullptr, *nucbufun = nullptr;
  int32_t *tmpoldn = nullptr, *alldess = nullptr, *allinps = nullptr;
  int* nuctbrbufsteps = nullptr;              // per complex, steps kept around rerooted moves
  int* nucstore_steps_for_sectsch = nullptr;  // per complex, steps kept around sector searches
  int* nuconclip_lendiff = nullptr;           // per complex, steps taken out at a clip
  double* nuconclip_fitdiff = nullptr;        // implied weighting: per complex fit values
  int* nucasymlist = nullptr;                 // the asymmetric complexes in order
  int nucnumasym = 0;
  int* x_lookdn_cost = nullptr;     // per node, summed cost of the asymmetric complexes below it
  int* x_lookup_cost = nullptr;     // per node, of the clipped subtree rerooted above it
  int** nuc_node_minima = nullptr;  // per node, per complex the normalising minimum of its down pass
  int* nuc_clade_list = nullptr;    // the clipped subtree listed breadth-first (hinod ints)
  int nuc_clade_size = 0;           // nodes in that list at the last clip (0: a terminal)
  // Asymmetric complexes under implied weighting or with tracked costs:
  // per complex baseline steps, per cluster steps, per node down and
  // rerooted costs; with tracked costs the steps before a split and the
  // differences of a move.
  int* nucnumpistbas = nullptr;
  int** nucnumpistclust = nullptr;
  int** nuclookdn_indcost = nullptr;
  int** nuclookup_indcost = nullptr;
  int* nucpresplitsteps = nullptr;
  int* nuctrue_diffp = nullptr;
  double* nuctrue_fitdiffp = nullptr;
};
extern NucSearchTables nuc_search;
// The per-complex step values of asymmetric complexes that the checkers read
// while the subtree is rerooted (null: the complexes' current steps).
extern int* nucnumpist;

// State s is in set a.
inline bool nuc_has(const uint32_t* a, int s) { return (a[s >> 5] >> (s & 31)) & 1u; }
// Sets a and b (B words) share a state.
inline bool nuc_meet(const uint32_t* a, const uint32_t* b, int words) {
  for (int w = 0; w < words; ++w)
    if (a[w] & b[w]) return true;
  return false;
}

// The down pass of complex k at a virtual node over two children (sets
// ls, rs and costs lc, rc) into set ns and costs ncost: the normalising
// minimum returned; the children's costs from each state written to lb and
// rb when they are given.
int nuc_down_node(const NucleusRecord& x, const uint32_t* ls, const int32_t* lc, const uint32_t* rs, const int32_t* rc,
                  uint32_t* ns, int32_t* ncost, int32_t* lb, int32_t* rb);
// The root of a complex tied to the outgroup: only the states of node 0's
// down set allowed at the root (set ns, costs ncost); the extra minimum returned.
int nuc_tie_root_to_outgroup(const NucleusRecord& x, int k, uint32_t* ns, int32_t* ncost);
// The branch data (set bs, costs bc) of a node with down costs dc below an
// ancestor with final costs a; p gets the cheapest cost of reaching the
// node's subtree from each state when compute_p is set, else holds it.
void nuc_branch_from(const NucleusRecord& x, const int32_t* a, const int32_t* dc, int32_t* p, bool compute_p,
                     uint32_t* bs, int32_t* bc);
// The final data (set fs, costs fc) of an internal node with down costs dc
// below an ancestor with final costs a.
void nuc_final_from(const NucleusRecord& x, const int32_t* a, const int32_t* dc, uint32_t* fs, int32_t* fc);
// The cost of joining a clipped side (set cs, costs cc) to a destination
// side (set ds, costs dd): 0 when the sets meet.
long long nuc_connection(const NucleusRecord& x, const uint32_t* cs, const int32_t* cc, const uint32_t* ds,
                         const int32_t* dd);
// The complexes' part of node clusters: cluster k emptied; node's branch
// data taken into its cluster and the cluster's base (as the whole-tree
// pass and the rebuilds do); a set and costs taken into node's cluster
// alone, marking it changed (as the incremental update does); every changed
// cluster given back its base; node's own down data taken as its branch
// (and rerooted) data, for a terminal not yet in the tree.
void nuc_cluster_clear(int k);
void nuc_cluster_add_node(int node);
void nuc_cluster_take(int node, int k, const uint32_t* set, const int32_t* costs);
void nuc_clusters_back();
// The cluster of node, which holds no other node, made its branch data
// alone (marked changed, so that it is given back its base).
void nuc_cluster_of_one(int node);
void nuc_own_data_as_branch(int node);
// The concavity and fit factor of complex x under implied weighting, for
// the scoring of given trees and of searches alike.
void set_complex_concavity(NucleusRecord& x);
// The implied-weighting fit of complex x with s steps (times its weight).
double nuc_weighted_fit(const NucleusRecord& x, double s);
