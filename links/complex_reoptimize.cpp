// The complexes brought up to date after a clip or an insertion without a
// whole-tree pass: the down data from the point of change up towards the
// root (stopping at the first node they leave unchanged), then the final and
// branch data of every node whose inputs changed, the clipped subtree
// treated as a tree of its own.
#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "links/complex_search.h"
#include "links/links.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

bool same_data(const uint32_t* a, const uint32_t* b, int words, const int32_t* c, const int32_t* d, int states) {
  return std::equal(a, a + words, b) && std::equal(c, c + states, d);
}

void copy_data(const NucleusRecord& x, const uint32_t* from_set, const int32_t* from_costs, uint32_t* to_set,
               int32_t* to_costs) {
  std::memcpy(to_set, from_set, sizeof(uint32_t) * static_cast<size_t>(x.set_width));
  std::memcpy(to_costs, from_costs, sizeof(int32_t) * static_cast<size_t>(x.combinations));
}

// The root holding only node 0: the root's down data rebuilt from node 0
// alone and taken as its final data; node 0's branch data its own down data
// (symmetric costs) or derived from the root's (asymmetric costs).
void only_outgroup_left(const NucleusRecord& x, int k) {
  const NucSearchTables& t = nuc_search;
  const int states = x.combinations;
  uint32_t *root_set = t.nucpem[ntax].down[k], *zero_set = t.nucpem[0].down[k];
  int32_t *root_costs = t.nucwkcostmat[ntax].down[k], *zero_costs = t.nucwkcostmat[0].down[k];
  int32_t* p = t.nucbufun;
  int32_t least = nuc_impossible;
  for (int j = 0; j < states; ++j) {
    const int* row = x.costs[j];
    int32_t e = nuc_impossible;
    for (int s = 0; s < states; ++s) e = std::min(e, row[s] + zero_costs[s]);
    p[j] = e;
    least = std::min(least, e);
  }
  std::memset(root_set, 0, sizeof(uint32_t) * static_cast<size_t>(x.set_width));
  for (int j = 0; j < states; ++j) {
    root_costs[j] = p[j] - least;
    if ((x.asymmetry & 2) && !nuc_has(zero_set, j)) root_costs[j] = nuc_impossible;
  }
  if (x.asymmetry & 2) {
    least = nuc_impossible;
    for (int j = 0; j < states; ++j) least = std::min(least, root_costs[j]);
    for (int j = 0; j < states; ++j)
      if (root_costs[j] < nuc_impossible) root_costs[j] -= least;
  }
  for (int j = 0; j < states; ++j)
    if (!root_costs[j]) root_set[j / 32] |= 1u << (j % 32);
  copy_data(x, root_set, root_costs, t.nucpem[ntax].final[k], t.nucwkcostmat[ntax].final[k]);
  if (!x.asymmetry) {
    copy_data(x, zero_set, zero_costs, t.nucpem[0].branch[k], t.nucwkcostmat[0].branch[k]);
    return;
  }
  nuc_branch_from(x, root_costs, zero_costs, p, true, t.nucpem[0].branch[k], t.nucwkcostmat[0].branch[k]);
}

}  // namespace

void reoptimize_nuclei(int start, int clipped, int tracking, int* anc, int) {
  const NucSearchTables& t = nuc_search;
  if (!t.complexes) return;
  int* queue = reoplist;
  for (int k = 0; k < t.complexes; ++k) {
    const NucleusRecord& x = xnuc[k];
    const int words = x.set_width, states = x.combinations;
    // The upward walk; after an insertion the new node above the insertion
    // point counts as changed whatever its buffers held before.
    int c = start;
    bool to_root = start == ntax, first = clipped < 0;
    while (c != ntax) {
      const int v = anc[c];
      uint32_t* set = t.nucpem[v].down[k];
      int32_t* costs = t.nucwkcostmat[v].down[k];
      copy_data(x, set, costs, reinterpret_cast<uint32_t*>(t.tmpoldn), t.nuctmpun);
      const int l = lef[v], r = rig[v];
      nuc_down_node(x, t.nucpem[l].down[k], t.nucwkcostmat[l].down[k], t.nucpem[r].down[k], t.nucwkcostmat[r].down[k],
                    set, costs, nullptr, nullptr);
      if ((x.asymmetry & 2) && v == ntax) nuc_tie_root_to_outgroup(x, k, set, costs);
      if (!first && same_data(set, reinterpret_cast<uint32_t*>(t.tmpoldn), words, costs, t.nuctmpun, states)) break;
      first = false;
      std::memset(t.nucpem[v].final[k], 0, sizeof(uint32_t) * static_cast<size_t>(words));
      if (v == ntax) {
        to_root = true;
        break;
      }
      c = v;
    }
    int head = 0, tail = 0;
    if (start == ntax) {
      // Only node 0 remains under the root.
      only_outgroup_left(x, k);
    } else {
      queue[tail++] = c;
      if (to_root) {
        copy_data(x, t.nucpem[ntax].down[k], t.nucwkcostmat[ntax].down[k], t.nucpem[ntax].final[k],
                  t.nucwkcostmat[ntax].final[k]);
        if (c != 0) queue[tail++] = 0;
      }
      if (clipped < 0 && start == 0 && sis[0] != c) queue[tail++] = sis[0];
    }
    if (clipped > ntax) {
      if (tracking)
        copy_data(x, t.nucpem[clipped].down[k], t.nucwkcostmat[clipped].down[k], t.nucpem[clipped].branch[k],
                  t.nucwkcostmat[clipped].branch[k]);
      if (!x.asymmetry && !same_data(t.nucpem[clipped].final[k], t.nucpem[clipped].down[k], words,
                                     t.nucwkcostmat[clipped].final[k], t.nucwkcostmat[clipped].down[k], states)) {
        copy_data(x, t.nucpem[clipped].down[k], t.nucwkcostmat[clipped].down[k], t.nucpem[clipped].final[k],
                  t.nucwkcostmat[clipped].final[k]);
        queue[tail++] = lef[clipped];
        queue[tail++] = rig[clipped];
      }
    } else if (clipped > 0 && clipped < ntax && tracking) {
      copy_data(x, t.nucpem[clipped].down[k], t.nucwkcostmat[clipped].down[k], t.nucpem[clipped].branch[k],
                t.nucwkcostmat[clipped].branch[k]);
    }
    while (head < tail) {
      const int n = queue[head++];
      const int32_t* above = t.nucwkcostmat[anc[n]].final[k];
      const int32_t* down = t.nucwkcostmat[n].down[k];
      nuc_branch_from(x, above, down, t.nucbufun, true, t.nucpem[n].branch[k], t.nucwkcostmat[n].branch[k]);
      if (n < ntax) continue;
      uint32_t* fs = t.nucpem[n].final[k];
      int32_t* fc = t.nucwkcostmat[n].final[k];
      copy_data(x, fs, fc, reinterpret_cast<uint32_t*>(t.tmpoldn), t.nuctmpun);
      nuc_final_from(x, above, down, fs, fc);
      if (same_data(fs, reinterpret_cast<uint32_t*>(t.tmpoldn), words, fc, t.nuctmpun, states)) continue;
      queue[tail++] = lef[n];
      queue[tail++] = rig[n];
    }
  }
}
