// Rooted triplets over chosen elements of a set of trees, shared by the PCR
// values and leaf stability indices of tcomp and the pruning of pcrprune.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/core.h"

// The trees reduced to h elements: per tree a parent array in which the
// elements 0 to h - 1 are the terminals, h is the root (its entry holds the
// node count) and only the nodes where paths of elements meet are kept.
struct ReducedTrees {
  int h = 0;
  std::vector<std::vector<int>> trees;
};

// The trees whose byte in selected is 1 (count bytes) reduced to the taxa
// of reps (increasing; each present in every selected tree).
ReducedTrees build_reduced_trees(const std::vector<int>& reps, const signed char* selected, int count);

// Resolution of a triplet a < b < c: 0 unresolved, else the element put
// outside the other two (1 a, 2 b, 3 c).
// Walks the reduced trees pair by pair: for the pair (a, b), outcome(i, c)
// is the resolution of (a, b, c) in tree i, for every c above b.
class TripletWalker {
 public:
  explicit TripletWalker(const ReducedTrees& reduced);
  void resolve(int a, int b);
  unsigned char outcome(int tree, int c) const { return outcome_[static_cast<size_t>(tree * h_ + c)]; }
  int trees() const { return static_cast<int>(reduced_.trees.size()); }

 private:
  const ReducedTrees& reduced_;
  int h_;
  int64_t stamp_ = 0;
  std::vector<std::vector<int64_t>> mark_;
  std::vector<std::vector<unsigned char>> what_;
  std::vector<unsigned char> outcome_;
  std::vector<int> path_;
};

// Two bits per triplet a < b < c: 0, or the resolution all trees (or the
// threshold number of them) agree on. The bits are scratch memory of the
// arena, given back when the table goes (the arena's error when they do not
// fit).
class TripletTable {
 public:
  explicit TripletTable(int h);
  TripletTable(const TripletTable&) = delete;
  TripletTable& operator=(const TripletTable&) = delete;
  int code(int a, int b, int c) const;
  void set(int a, int b, int c, int code);

 private:
  int64_t index(int a, int b, int c) const;
  int h_;
  ArenaMark mark_;
  uint64_t* words_;
};

// Visits every triplet of the reduced trees. A triplet agrees when one
// resolution occurs in at least threshold trees; each element of an agreeing
// triplet is counted in counts (h entries, may be null) and the resolution
// kept in table (may be null). With infer (threshold = all trees) resolutions
// that follow from two agreeing triplets are inferred without the trees.
void scan_triplets(const ReducedTrees& reduced, int threshold, bool infer, TripletTable* table, int64_t* counts);

// Leaf stability: per element the sum of the margins (most minus second most
// frequent resolution, over the number of trees) of its triplets.
void triplet_margins(const ReducedTrees& reduced, double* sums);

// PCR values of the elements not pruned (pruned: 1 per element), over the
// triplets of unpruned elements the table marks as agreeing, with the
// (denominator - 1)(denominator - 2) / 2 triplets of an element below;
// untouchable elements (may be empty) get 1, pruned ones -1.
void pcr_from_table(const TripletTable& table, int h, const std::vector<char>& pruned,
                    const std::vector<char>& untouchable, int denominator, std::vector<double>& values);

// Keeps the values among the n lowest distinct ones (other than -1); every
// other becomes -1. With n or fewer distinct values all are kept.
void keep_worst_values(std::vector<double>& values, int n);
