// Branch swapping under self-weighted optimisation. Scores are the sums of
// per-character branch-and-bound searches, so every rearrangement is scored
// by optimising the rearranged tree.
#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "search/search_private.h"
#include "trees/trees.h"

void sl_schcollapser(int* tree, int* supported) {
  const int rule = dacollrule;
  supported[ntax] = 1;
  const int T = slmem.taxa;
  for (int v = T + 1; v < slmem.slots; ++v) {
    const int p = tree[v];
    if (p == T) {
      supported[v] = 1;
      continue;
    }
    int mark = 0;
    for (int r = 0; r < slmem.records && !mark; ++r) {
      const uint32_t a = slmem.cur[r][v], b = slmem.cur[r][p];
      mark = rule < 3 ? a != b : !(a & b);
    }
    supported[v] = mark;
  }
  if (use_constraints) constcollapser(tree, supported);
}

double sl_relative_fit_difference() { return 0; }

namespace {

// One swapping run on a search tree: the tree, a scratch copy for the
// rearrangements and the lists of the clade and of the rest.
struct SelfSwap {
  int* tree = nullptr;
  int* trial = nullptr;
  int* clade = nullptr;  // per node: 1 inside the clipped clade
  int* reroots = nullptr;
  int* dests = nullptr;
  int* depth = nullptr;
  int T = 0, slots = 0;
  double best = 0;
};

// The destination list of the clip being swapped.
const int* destination_list = nullptr;
// The root from which node_size_calculator counts.
int nut_root = 0;

int size_below(int v, int* sizes) {
  sizes[v] = v < ntax ? 1 : size_below(lef[v], sizes) + size_below(rig[v], sizes);
  return sizes[v];
}

}  // namespace

void crack_nut(int node) { nut_root = node; }

void node_size_calculator(int* sizes) { size_below(nut_root, sizes); }

void sl_reset_numrearrangs(const int* end) {
  numrearrangs += static_cast<uint64_t>(end - destination_list);
  bigrearrangs += numrearrangs / 1000000000ull;
  numrearrangs %= 1000000000ull;
}

namespace {

// The other child of p besides v in a binary parent array.
int other_child(const int* tree, int slots, int p, int v) {
  for (int u = 0; u < slots; ++u)
    if (u != v && u != slots && tree[u] == p && u != p) return u;
  return -1;
}

// Reroots the clade of v (its root keeping its number) on the branch above x.
void reroot_clade(int* tree, int slots, int v, int x) {
  if (x == v || tree[x] == v) return;
  int path[4096];
  int k = 0;
  for (int u = x; u != v && k < 4095; u = tree[u]) path[k++] = u;
  path[k] = v;
  const int below = path[k - 1];
  const int w = other_child(tree, slots, v, below);
  if (w < 0) return;
  tree[w] = below;
  for (int i = k - 1; i >= 2; --i) tree[path[i]] = path[i - 1];
  tree[path[1]] = v;
  tree[x] = v;
}

// The nodes of v's clade, and the clade's possible rootings: the nodes
// within maxtbr branches of v (its first child stands for its own rooting).
int fill_reroots(SelfSwap& s, int v, bool tbr) {
  int n = 0;
  std::fill(s.clade, s.clade + s.slots, 0);
  s.clade[v] = 1;
  for (int u = 0; u < s.slots; ++u) {
    if (u == s.T) continue;
    int d = 0;
    int w = u;
    while (w != v && w != s.T && d <= s.slots) {
      w = s.tree[w];
      ++d;
    }
    if (w == v && u != v) {
      s.clade[u] = 1;
      s.depth[u] = d;
    }
  }
  if (v < s.T) {
    s.reroots[n++] = v;
    return n;
  }
  int first = -1;
  for (int u = 0; u < s.slots; ++u)
    if (u != s.T && s.tree[u] == v) {
      first = u;
      break;
    }
  s.reroots[n++] = first;
  if (!tbr) return n;
  for (int u = 0; u < s.slots; ++u)
    if (s.clade[u] && u != v && s.tree[u] != v && s.depth[u] <= sl_maxtbr) s.reroots[n++] = u;
  return n;
}

// The tree with v's clade rerooted at x and moved to the branch above d;
// false when that is the tree itself.
bool build_move(SelfSwap& s, int v, int x, int d) {
  int* t = s.trial;
  std::copy_n(s.tree, s.slots, t);
  const int p = t[v], g = t[p];
  const int sister = other_child(t, s.slots, p, v);
  if (d == sister && x == s.reroots[0]) return false;
  reroot_clade(t, s.slots, v, x);
  // Clip: the sister takes the parent's place.
  t[sister] = g;
  // Insert above d, reusing the parent node.
  t[p] = t[d];
  t[d] = p;
  t[v] = p;
  return true;
}

// The destinations: every node outside the clade and its parent node, each
// meaning the branch above it; not the root's, nor terminal 0's, which stays
// a child of the root.
int fill_dests(SelfSwap& s, int v) {
  const int p = s.tree[v];
  int n = 0;
  for (int u = 1; u < s.slots; ++u)
    if (u != s.T && u != p && !s.clade[u]) s.dests[n++] = u;
  return n;
}

// Under constraints, whether a rearranged tree (packed numbering) keeps
// every constraint: it is read in the data set's numbering (into full,
// nodz entries; the tree being swapped may be the shared working tree that
// the unpacking of stored trees writes, so this conversion uses none).
bool keeps_constraints(const int* tree, int* full) {
  if (!use_constraints) return true;
  std::fill(full, full + nodz, 0);
  const int a = std::min(hinod, nodz);
  for (int k = 0; k < a; ++k) {
    const int v = backfrompack[k];
    if (v < 0 || v >= nodz || k == ntax) continue;
    const int e = static_cast<int>(static_cast<uint32_t>(tree[k]) & 0x7FFFFFFFu);
    full[v] = e == 0 ? 0 : backfrompack[std::min(e, nodz)];
  }
  full[nt] = backfrompack[std::min(a, nodz)];
  return mono_isok(full) != 0;
}

// The score of a rearranged tree; an interrupt during its optimisation
// leaves a partial score, which no move may take: it stops the swapping.
double score_of(int* tree) {
  const double score = selfoptimize(tree, 1);
  if (!slrun.interrupted) return score;
  userstop = slrun.interrupted;
  return 1e30;
}

// Stores a tree as good as the best in the tree buffer while it has room.
void store_equal(int* tree, double score) {
  if (trees_in_mem >= maxtrees) return;
  ArenaMark scratch;
  int* copy = scratch.take<int>(hinod);
  std::copy_n(tree, hinod, copy);
  ref_sl_score = score;
  full_store_tree(copy, trees_in_mem);
  ref_sl_score = -1;
}

double run_swapper(int* tree, int treenum, int mode, bool tbr, bool perturb, int drift, int moves, int percentage) {
  ArenaMark scratch;
  SelfSwap s;
  s.tree = tree;
  s.T = ntax;
  s.slots = hinod;
  s.trial = scratch.take<int>(hinod + 1);
  s.clade = scratch.take<int>(hinod + 1);
  s.reroots = scratch.take<int>(hinod + 1);
  s.dests = scratch.take<int>(hinod + 1);
  s.depth = scratch.take<int>(hinod + 1);
  int* order = scratch.take<int>(hinod + 1);
  int* full = scratch.take<int>(std::max(hinod, nodz) + 1);
  s.trial[s.T] = tree[s.T];
  Keep<double> kept_suboptimal(suboptimal);
  if (mode == 0) suboptimal = 0;
  search_anc = tree;
  s.best = selfoptimize(tree, 1);
  if (mode && !perturb) store_equal(tree, s.best);
  // The current tree's score: the swapper takes a move that improves on it
  // by more than margin; the perturbation swapper also takes moves within
  // its filter (the tolerance, or under drifting the suboptimal allowance),
  // drifting taking a worse one with a chance that falls with the difference.
  const double margin = 1e-9;
  const double filter = perturb ? (drift && suboptimal != 0 ? suboptimal : sl_tolerance) : 0;
  double current = s.best;
  int accepted = 0, unsuccessful = 0, clipped = 0;
  int at = 0;
  for (int i = 0; i < s.slots; ++i) order[i] = i;
  if (perturb || randomize_clipping_sequence) quick_randomlist(s.slots, order, 0, 0);
  while (!userstop && unsuccessful < s.slots) {
    const int v = order[at];
    at = (at + 1) % s.slots;
    ++unsuccessful;
    ++clipped;
    if (perturb && percentage && clipped * 100 / s.slots > percentage) break;
    if (v == s.T || tree[v] == s.T) continue;
    const int nre = fill_reroots(s, v, tbr && sl_maxtbr > 0);
    int terminals = 0;
    for (int u = 0; u < s.T; ++u) terminals += s.clade[u];
    // Before its first move a negative mode tries only new rootings of clades
    // of more than two terminals.
    const bool rootings_only = mode < 0 && !accepted;
    if (rootings_only && terminals <= 2) continue;
    dildit(clipped % s.slots, s.slots, "Swapping");
    const int nd = fill_dests(s, v);
    bool moved = false;
    destination_list = s.dests;
    for (int r = rootings_only ? 1 : 0; r < nre && !moved && !userstop; ++r) {
      sl_reset_numrearrangs(s.dests + nd);
      const bool backwards = perturb && (rand() & 1);
      for (int k = 0; k < nd && !moved && !userstop; ++k) {
        const int d = backwards ? s.dests[nd - 1 - k] : s.dests[k];
        if (!build_move(s, v, s.reroots[r], d)) continue;
        if (!keeps_constraints(s.trial, full)) continue;
        const double score = score_of(s.trial);
        bool take = score < current - margin;
        if (perturb && !take && score < current + filter) {
          take = score <= current + sl_tolerance;
          if (!take && drift) take = (rand() % 100) / 100.0 < 1 / (1 + score - current);
        }
        if (take) {
          std::copy_n(s.trial, s.slots, tree);
          if (mode && !perturb && score < current - margin) reorganize_treechklist(treenum, score);
          current = score;
          s.best = std::min(s.best, score);
          if (mode && !perturb) store_equal(tree, score);
          moved = true;
        } else if (mode && !perturb && score <= current + 1e-7) {
          store_equal(s.trial, score);
        }
      }
    }
    if (moved) {
      ++accepted;
      ++acceprearrangs;
      unsuccessful = 0;
      if (perturb && accepted >= moves) break;
    }
  }
  erdil();
  if (!userstop) current = selfoptimize(tree, 1);
  return perturb ? current : std::min(s.best, current);
}

}  // namespace

double sl_swapper(int* tree, int treenum, int mode, int tbr) {
  return run_swapper(tree, treenum, mode, tbr != 0, false, 0, 0, 0);
}

double sl_perttbrswap(int* tree, int drift, int moves, int percentage) {
  return run_swapper(tree, 0, 0, sl_maxtbr >= 1, true, drift, moves, percentage);
}
