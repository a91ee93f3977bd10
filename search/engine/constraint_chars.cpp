// Positive and negative constraints during searches, as two-state pseudo-
// characters scored by Fitch parsimony on the working tree: a positive group
// is a group of the tree exactly when its pseudo-character takes at most one
// step, a negative group is not a group exactly when it takes two or more.
// The sets and step counters are kept current as subtrees are clipped and
// inserted; isavalidpos tells whether an insertion keeps every constraint.
// All set operations work on whole cells, sixteen pseudo-characters at a time.
#include <algorithm>
#include <cstdint>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

constexpr uint32_t LOW_BITS = 0x55555555u;

// Both bits of every pair that holds some bit of x.
inline uint32_t pairs_of(uint32_t x) {
  const uint32_t low = (x | x >> 1) & LOW_BITS;
  return low | low << 1;
}
// The low bit of every pair empty in x.
inline uint32_t empty_pairs(uint32_t x) { return ~(x | x >> 1) & LOW_BITS; }

// Down-pass set of two children; an empty pair takes both states.
inline uint32_t down_set(uint32_t a, uint32_t b) {
  const uint32_t e = empty_pairs(a & b);
  return (a & b) | e | e << 1;
}
// Final set from the down set d, children's union u and ancestor's final f.
inline uint32_t final_set(uint32_t d, uint32_t u, uint32_t f) {
  const uint32_t outside = pairs_of(f & ~d);
  return (f & ~outside) | ((d | (f & u)) & outside);
}
// Branch set of a terminal with set d under an ancestor with final set f.
inline uint32_t terminal_branch(uint32_t d, uint32_t f) {
  const uint32_t outside = pairs_of(f & ~d);
  return (f & ~outside) | ((f | d) & outside);
}

inline uint32_t* row(PackedNodeSets* rows, int v, int slot) { return rows[v].row[slot]; }

void add_empty(uint32_t e, int32_t* counters, int sign) {
  for (; e; e &= e - 1) counters[__builtin_ctz(e) / 2] += sign;
}

// Down and union sets of internal node v in cell c from its children;
// counts the steps when counters are given.
void node_down(PackedNodeSets* rows, int v, int c, int32_t* counters) {
  const uint32_t a = row(rows, lef[v], ROW_DOWN)[c], b = row(rows, rig[v], ROW_DOWN)[c];
  if (counters) add_empty(empty_pairs(a & b), counters + 16 * c, 1);
  row(rows, v, ROW_DOWN)[c] = down_set(a, b);
  row(rows, v, ROW_UNION)[c] = a | b;
}

// Final and branch sets of node v (internal or terminal) in cell c from its
// ancestor's final set.
void node_up(PackedNodeSets* rows, int v, int c) {
  const uint32_t f = row(rows, search_anc[v], ROW_FINAL)[c];
  if (v < ntax) {
    row(rows, v, ROW_BRANCH)[c] = terminal_branch(row(rows, v, ROW_DOWN)[c], f);
    return;
  }
  const uint32_t fin = final_set(row(rows, v, ROW_DOWN)[c], row(rows, v, ROW_UNION)[c], f);
  row(rows, v, ROW_FINAL)[c] = fin;
  row(rows, v, ROW_BRANCH)[c] = fin | f;
}

// Every set and counter of one kind from scratch on the listed tree.
void full_passes(int listed, int cells, PackedNodeSets* rows, int32_t* counters) {
  std::fill(counters, counters + 16 * cells, 0);
  for (int c = 0; c < cells; ++c) {
    for (int i = listed - 1; i >= 0; --i) node_down(rows, nodlist[i], c, counters);
    row(rows, ntax, ROW_FINAL)[c] = row(rows, ntax, ROW_DOWN)[c];
    for (int i = 1; i < listed; ++i) node_up(rows, nodlist[i], c);
    for (int t = 0; t < ntax; ++t) node_up(rows, t, c);
  }
}

// The queue of final-set updates in cell c, from the entries already in reoplist.
void run_queue(PackedNodeSets* rows, int c, int queued) {
  for (int at = 0; at < queued; ++at) {
    const int v = reoplist[at];
    if (v < ntax) {
      node_up(rows, v, c);
      continue;
    }
    const uint32_t before = row(rows, v, ROW_FINAL)[c];
    node_up(rows, v, c);
    if (row(rows, v, ROW_FINAL)[c] == before) continue;
    reoplist[queued++] = lef[v];
    reoplist[queued++] = rig[v];
  }
}

// Walks up from node in cell c redoing down sets until they no longer
// change; queues the node below the stop (and taxon 0 when the root changed).
int walk_up(PackedNodeSets* rows, int node, int c) {
  int x = node;
  bool reached_root = false;
  while (x != ntax) {
    const int f = search_anc[x];
    uint32_t* d = row(rows, f, ROW_DOWN);
    uint32_t* u = row(rows, f, ROW_UNION);
    const uint32_t od = d[c], ou = u[c];
    node_down(rows, f, c, nullptr);
    if (d[c] == od && u[c] == ou) break;
    row(rows, f, ROW_FINAL)[c] = 0;
    if (f == ntax) {
      reached_root = true;
      break;
    }
    x = f;
  }
  int queued = 0;
  reoplist[queued++] = x;
  if (reached_root) {
    row(rows, ntax, ROW_FINAL)[c] = row(rows, ntax, ROW_DOWN)[c];
    if (x != 0) reoplist[queued++] = 0;
  }
  if (node == 0) reoplist[queued++] = sis[0];
  return queued;
}

// The repass after an edit at node; in the TBR form also the sets of the
// clipped subtree rooted at clipped (negative: none).
void repass(int node, int clipped, int cells, PackedNodeSets* rows) {
  if (!cells || !rows) return;
  if (clipped < 0 && node != 0) {
    const int a = search_anc[node];
    if (a > ntax) std::fill(row(rows, a, ROW_DOWN), row(rows, a, ROW_DOWN) + cells, 0u);
  }
  for (int c = 0; c < cells; ++c) {
    int queued = 0;
    if (node == 0 && clipped >= 1) {
      row(rows, 0, ROW_BRANCH)[c] = row(rows, 0, ROW_DOWN)[c];
    } else {
      queued = walk_up(rows, node, c);
    }
    if (clipped >= ntax + 1) {
      uint32_t* fin = row(rows, clipped, ROW_FINAL);
      const uint32_t before = fin[c];
      fin[c] = row(rows, clipped, ROW_DOWN)[c];
      row(rows, clipped, ROW_BRANCH)[c] = fin[c];
      if (fin[c] != before) {
        reoplist[queued++] = lef[clipped];
        reoplist[queued++] = rig[clipped];
      }
    } else if (clipped >= 0 && clipped < ntax) {
      row(rows, clipped, ROW_BRANCH)[c] = row(rows, clipped, ROW_DOWN)[c];
    }
    run_queue(rows, c, queued);
  }
}

// Steps of the join of set a with set b: added (sign 1) or removed (-1).
void join_steps(const uint32_t* a, const uint32_t* b, int cells, int32_t* counters, int sign) {
  for (int c = 0; c < cells; ++c) add_empty(empty_pairs(a[c] & b[c]), counters + 16 * c, sign);
}

// The set of the branch above d that a subtree joins.
const uint32_t* branch_of(PackedNodeSets* rows, int d) { return row(rows, d, d == 0 ? ROW_DOWN : ROW_BRANCH); }

}  // namespace

void cincrease_steps(const uint32_t* a, const uint32_t* b, int cells, int32_t* counters) {
  join_steps(a, b, cells, counters, 1);
}

void cdecrease_steps(const uint32_t* a, const uint32_t* b, int cells, int32_t* counters) {
  join_steps(a, b, cells, counters, -1);
}

void constraint_chars_repass(int node, int cells, PackedNodeSets* rows) { repass(node, -1, cells, rows); }

void constraint_chars_repass_tbr(int node, int clipped, int cells, PackedNodeSets* rows) {
  repass(node, clipped, cells, rows);
}

void prepare_constraints(int* tree) {
  if (!use_constraints) return;
  search_anc = tree;
  binmksis(tree);
  const int listed = binoptlist(tree, nodlist);
  if (cncpos) full_passes(listed, cncpos, cpempos, cpossteps);
  if (cncneg) {
    std::fill(cneginfomsk, cneginfomsk + cncneg, ~0u);
    std::fill(cnegsets, cnegsets + cncneg, ~0u);
    if (numcneg % 16) cneginfomsk[cncneg - 1] = (1u << (2 * (numcneg % 16))) - 1;
    full_passes(listed, cncneg, cpemneg, cnegsteps);
  }
  if (use_treeconstraints) prepare_tree_constraints(listed);
}

void init_constraint_chars(int cells, PackedNodeSets* rows, int32_t* steps, uint32_t* twice, uint32_t* once) {
  const int top = ntax, node = ntax + 1;
  const int terminals[3] = {lef[top] == node ? rig[top] : lef[top], lef[node], rig[node]};
  if (twice && once) {
    std::fill(twice, twice + cells, 0u);
    std::fill(once, once + cells, 0u);
    for (const int t : terminals)
      for (int c = 0; c < cells; ++c) {
        const uint32_t x = row(rows, t, ROW_DOWN)[c];
        const uint32_t single_low = (x ^ x >> 1) & LOW_BITS;
        const uint32_t single = x & (single_low | single_low << 1);
        twice[c] |= single & once[c];
        once[c] |= single;
      }
    for (int c = 0; c < cells; ++c) {
      const uint32_t both = twice[c] & twice[c] >> 1 & LOW_BITS;
      cneginfomsk[c] = both | both << 1;
    }
  }
  std::fill_n(steps, 16 * static_cast<size_t>(std::max(cells, 0)), 0);
  for (int c = 0; c < cells; ++c) {
    node_down(rows, node, c, steps);
    node_down(rows, top, c, steps);
    row(rows, top, ROW_FINAL)[c] = row(rows, top, ROW_DOWN)[c];
    node_up(rows, node, c);
    for (const int t : terminals) node_up(rows, t, c);
  }
}

void constraint_chars_on_clip(int sister, int x) {
  for (int kind = 0; kind < 2; ++kind) {
    const int cells = kind ? cncneg : cncpos;
    if (!cells) continue;
    PackedNodeSets* rows = kind ? cpemneg : cpempos;
    repass(sister, tbring ? x : -1, cells, rows);
    cdecrease_steps(row(rows, x, ROW_DOWN), branch_of(rows, sister), cells, kind ? cnegsteps : cpossteps);
  }
}

void constraint_chars_on_unclip(int destination, int x, int remark) {
  for (int kind = 0; kind < 2; ++kind) {
    const int cells = kind ? cncneg : cncpos;
    if (!cells) continue;
    PackedNodeSets* rows = kind ? cpemneg : cpempos;
    cincrease_steps(row(rows, x, ROW_DOWN), branch_of(rows, destination), cells, kind ? cnegsteps : cpossteps);
    repass(x, -1, cells, rows);
  }
  if (use_treeconstraints && remark) mark_fixed_nodes();
}

int isavalidpos(int m, int d) {
  if (cpempos && cncpos) {
    const uint32_t* moving = row(cpempos, m, tbring ? ROW_BRANCH : ROW_DOWN);
    const uint32_t* dest = branch_of(cpempos, d);
    for (int c = 0; c < cncpos; ++c) {
      const uint32_t added = empty_pairs(moving[c] & dest[c]);
      const int32_t* counters = cpossteps + 16 * c;
      for (int k = 0; k < 16; ++k)
        if (counters[k] + static_cast<int32_t>(added >> (2 * k) & 1u) > 1) return 0;
    }
  }
  if (cpemneg && cncneg) {
    const uint32_t* moving = row(cpemneg, m, tbring ? ROW_BRANCH : ROW_DOWN);
    const uint32_t* dest = branch_of(cpemneg, d);
    for (int c = 0; c < cncneg; ++c) {
      const uint32_t added = empty_pairs(moving[c] & dest[c]);
      const int32_t* counters = cnegsteps + 16 * c;
      for (uint32_t tested = cneginfomsk[c] & LOW_BITS; tested; tested &= tested - 1) {
        const int k = __builtin_ctz(tested) / 2;
        if (counters[k] + static_cast<int32_t>(added >> (2 * k) & 1u) < 2) return 0;
      }
    }
  }
  return 1;
}
