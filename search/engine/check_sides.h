// The rows that one side of a move check reads, shared by the move checkers
// of unpacked characters, the implied-weights bookkeeping and the relative
// fit differences: a node's state-set row (every cell group at its place in
// a node row), its Sankoff cost vectors (one per Sankoff field, entry
// ncsan16 + k) and its continuous ranges. Without step-matrix or continuous
// characters the packing lays out no cost vectors or ranges (null).
#pragma once

#include <cstdint>

#include "optim/optim.h"
#include "search/search.h"

struct Side {
  const uint32_t* row;
  int32_t* const* costs;
  const uint32_t* ranges;
  // For asymmetric step matrices under TBR: the row and cost vectors that
  // replace the others for those characters (null: none).
  const uint32_t* asym_row = nullptr;
  int32_t* const* asym_costs = nullptr;
};

// The down-pass data of a node.
inline Side node_down(int node) {
  return {pem[node].row[ROW_DOWN], wkcostmat ? wkcostmat[node].vec[COST_DOWN] : nullptr,
          contmat ? contmat[node].row[0] : nullptr};
}
// The branch data of a node.
inline Side node_branch(int node) {
  return {pem[node].row[ROW_BRANCH], wkcostmat ? wkcostmat[node].vec[COST_BRANCH] : nullptr,
          contmat ? contmat[node].row[2] : nullptr};
}
// The moving side of a check: the subtree's down-pass data, or while TBR
// runs its branch data (for asymmetric step matrices also the asymmetric
// row and cost vectors).
inline Side moving_side(int m) {
  if (!tbring) return node_down(m);
  Side s = node_branch(m);
  if (have_asymmetric && wkcostmat) {
    s.asym_row = pem[m].row[ROW_ASYM];
    s.asym_costs = wkcostmat[m].vec[COST_ASYM];
  }
  return s;
}
// Field i of the 16-bit cells of a row (two to a word from word nc8), and
// its setting.
inline uint32_t field16(const uint32_t* row, int i) { return row[nc8 + i / 2] >> (16 * (i & 1)) & 0xFFFF; }
inline void set_field16(uint32_t* row, int i, uint32_t v) {
  uint32_t& w = row[nc8 + i / 2];
  const int shift = 16 * (i & 1);
  w = (w & ~(0xFFFFu << shift)) | v << shift;
}
