// The packed numbering of trees: while a search command runs, the trees in
// memory are numbered as the packed data are (packed terminal 0 the
// outgroup, then the other active taxa, the root ntax, the internal nodes
// after it); when it ends they are turned back into the numbering of the
// data set. An entry with the high bit set marks a node that the search
// collapser found unsupported: it goes when the tree is turned back.
#include <algorithm>
#include <cstdint>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "trees/trees.h"

int trees_are_packed = 0;

void mark_trees_packed(bool packed) { trees_are_packed = packed ? 1 : 0; }

namespace {

constexpr uint32_t COLLAPSED = 0x80000000u;

int parent_of(int entry) { return static_cast<int>(static_cast<uint32_t>(entry) & ~COLLAPSED); }
bool collapsed(int entry) { return static_cast<uint32_t>(entry) & COLLAPSED; }

// The packed node count of a packed tree, bounded by the table.
int packed_count(const int* t) { return std::clamp(t[ntax], 0, std::min(hinod, nodz)); }

// One plain tree to packed numbering in place; with partial, an active taxon
// without parent keeps parent 0.
void pack_tree(int* t, bool partial) {
  const int n = std::clamp(t[nt], 0, nodz);
  if (partial) std::fill(anx, anx + hinod, 0);
  for (int j = n - 1; j >= 0; --j) {
    const int p = t[j];
    if (gotopack[j] < 0) continue;
    if (p == 0) {
      if (partial && j < nt) anx[gotopack[j]] = 0;
      continue;
    }
    if (p > nodz) continue;
    anx[gotopack[j]] = gotopack[p];
  }
  movi(hinod, anx, t);
}

}  // namespace

void pack_trees() {
  for (int i = trees_in_mem - 1; i >= 0; --i) pack_tree(mem_tree[i], false);
  trees_are_packed = 1;
}

void unpack_trees() {
  if (!trees_are_packed) return;
  const bool collapse = tree_store_hooks.collapse_searches();
  for (int i = trees_in_mem - 1; i >= 0; --i) {
    int* t = mem_tree[i];
    std::fill(anx, anx + nodz, 0);
    if (collapse) std::fill(nodsuprt, nodsuprt + nodz, 0);
    const int a = packed_count(t);
    for (int k = a - 1; k >= 0; --k) {
      const int e = t[k];
      const int v = backfrompack[k];
      if (v < 0 || v >= nodz) continue;
      if (e == 0) continue;
      anx[v] = backfrompack[std::min(parent_of(e), nodz)];
      if (collapse) nodsuprt[v] = collapsed(e) ? 1 : 0;
    }
    // The root holds the plain node count: the packed count maps to it.
    anx[nt] = backfrompack[std::min(a, nodz)];
    movi(nodz, anx, t);
    if (collapse) delnodz(t, nodsuprt);
    reset_nodz(t, nullptr);
  }
  if (automate_taxonomic_rooting && !search_hooks.recursion_level()) rearrange_trees_to_fit_taxonomy(nullptr);
  trees_are_packed = 0;
}

void pack_one_tree(int* tree) {
  if (skip_pack_one) return;
  pack_tree(tree, true);
}

void unpack_one_tree(int* tree, int* marks) {
  if (skip_pack_one) return;
  std::fill(nodsuprt, nodsuprt + nodz, 0);
  std::fill(anx, anx + nodz, 0);
  const int a = packed_count(tree);
  for (int k = a - 1; k >= 0; --k) {
    const int e = tree[k];
    const int v = backfrompack[k];
    if (v < 0 || v >= nodz) continue;
    anx[v] = e == 0 ? 0 : backfrompack[std::min(parent_of(e), nodz)];
    if (marks && e != 0) nodsuprt[v] = marks[k];
  }
  anx[nt] = backfrompack[std::min(a, nodz)];
  movi(nodz, anx, tree);
  if (marks) movi(nodz, nodsuprt, marks);
}

void unpack_one_tree_for_swap_bremer(int* tree, const double* values, double* out) {
  std::fill(anx, anx + nodz, 0);
  const int a = packed_count(tree);
  for (int k = a - 1; k >= 0; --k) {
    const int e = tree[k];
    const int v = backfrompack[k];
    if (e == 0 || v < 0 || v >= nodz) continue;
    anx[v] = backfrompack[std::min(parent_of(e), nodz)];
    out[v] = values[k];
  }
  anx[nt] = backfrompack[std::min(a, nodz)];
  movi(nodz, anx, tree);
}

void reaffirm_packed_trees() { trees_are_packed = 1; }
