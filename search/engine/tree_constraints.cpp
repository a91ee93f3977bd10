// A constraint tree enforced during searches: every one of its groups must be
// a group of every tree built or visited; taxa it leaves out float and may go
// anywhere. Instead of testing candidate trees, the searches restrict where a
// taxon or subtree may go: the base of every group present in the working
// tree is closed (nodeisfix), Wagner builds get the region where each new
// taxon may be added, and the SPR swapper the region where a clipped subtree
// may go back.
#include <algorithm>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "trees/trees.h"

int hardfixpoint = -1, endfixpoint = -1;

namespace {

bool constrained(int t) { return !is_float_constree || hardconst[t] != 0; }
bool closed(int v) { return nodeisfix[v] != 0; }
int group_count() { return hardconst[ntax]; }
// Constrained terminals below a node of the working tree.
int count_of(int v) { return is_float_constree ? float_nodsize[v] : tnodsize[v]; }
int other_child(int t, int s) { return lef[t] == s ? rig[t] : lef[t]; }

// The group chain of a terminal, up to and including the root group.
template <class F>
void for_each_group(int t, F&& f) {
  for (int g = hardconst[t]; g >= ntax; g = hardconst[g]) {
    f(g);
    if (g == ntax) break;
  }
}

}  // namespace

void mark_fixed_nodes() {
  std::fill(nodeisfix + ntax, nodeisfix + hinod, 0);
  for (int g = group_count() - 1; g > ntax; --g) {
    if (is_float_constree && hardconst[g] == ntax) continue;
    const int member = constlast[g];
    if (member < 0) continue;
    int v = search_anc[member];
    while (v != ntax && count_of(v) != constsz[g]) v = search_anc[v];
    nodeisfix[v] = 1;
  }
  nodeisfix[ntax] = 1;
}

void prepare_tree_constraints(int listed) {
  const int groups = group_count();
  std::fill(constlast + ntax, constlast + groups, -1);
  if (!is_float_constree) constlast[ntax] = 0;
  for (int t = ntax - 1; t >= 0; --t) {
    if (!hardconst[t]) continue;
    for_each_group(t, [&](int g) {
      if (constlast[g] < 0) constlast[g] = t;
    });
  }
  for (int t = 0; t < ntax; ++t) nodeisfix[t] = constrained(t) ? 1 : 0;
  if (is_float_constree) {
    for (int t = 0; t < ntax; ++t) float_nodsize[t] = constrained(t) ? 1 : 0;
    for (int i = listed - 1; i >= 0; --i) {
      const int v = nodlist[i];
      float_nodsize[v] = float_nodsize[lef[v]] + float_nodsize[rig[v]];
    }
  }
  mark_fixed_nodes();
}

void init_treeconsts() {
  const int top = ntax, node = ntax + 1;
  const int groups = group_count();
  std::fill(nodeisfix, nodeisfix + hinod, 0);
  std::fill(constsz, constsz + groups, 0);
  std::fill(constlast, constlast + groups, -1);
  constsz[ntax] = 1;
  const int first = lef[top] == node ? rig[top] : lef[top];
  const int l = lef[node], r = rig[node];
  for (int t = 0; t < ntax; ++t) wagsz[t] = constrained(t) ? 1 : 0;
  for (const int t : {l, r}) {
    if (!constrained(t)) continue;
    for_each_group(t, [&](int g) {
      ++constsz[g];
      constlast[g] = t;
    });
  }
  wagsz[node] = wagsz[l] + wagsz[r];
  wagsz[top] = wagsz[node] + wagsz[first];
  if (!hardconst[first]) return;
  int g = hardconst[first];
  while (g != ntax && constsz[g] < 2) g = hardconst[g];
  if (!is_float_constree) {
    constlast[g] = l;
    return;
  }
  if (constrained(l)) constlast[g] = l;
  if (constrained(r)) constlast[g] = r;
  if (constlast[ntax] < 0) constlast[ntax] = node;
}

int constraint_node_for_wagner(int taxon) {
  if (!constrained(taxon)) return sis[0];
  int g = hardconst[taxon];
  while (g != ntax && constsz[g] < 1) g = hardconst[g];
  const int b = constsz[g], x = constlast[g];
  if (b == 1) {
    if (!is_float_constree) return x;
    int r = x;
    for (int v = x; wagsz[v] == 1 && search_anc[v] != ntax; v = search_anc[v]) r = v;
    return r;
  }
  int y = search_anc[x];
  while (y != ntax && wagsz[y] < b) y = search_anc[y];
  hardfixpoint = y;
  std::fill(nodeisfix + ntax + 1, nodeisfix + hinod, 0);
  for (int h = ntax + 1; h < group_count(); ++h) {
    if (hardconst[h] != g || constsz[h] < 1 || constlast[h] < 0) continue;
    int v = search_anc[constlast[h]];
    while (v != ntax && wagsz[v] != constsz[h]) v = search_anc[v];
    nodeisfix[v] = 1;
  }
  if (y != ntax) return y;
  return lef[ntax] == 0 ? rig[ntax] : lef[ntax];
}

void constraint_sizes_for_wagner(int taxon, int dest) {
  const int n = search_anc[taxon];
  wagsz[taxon] = constrained(taxon) ? 1 : 0;
  wagsz[n] = wagsz[dest] + wagsz[taxon];
  if (!constrained(taxon)) return;
  for (int v = search_anc[n];; v = search_anc[v]) {
    ++wagsz[v];
    if (v == ntax) break;
  }
  for_each_group(taxon, [&](int g) {
    ++constsz[g];
    constlast[g] = taxon;
  });
}

namespace {

struct Region {
  int start = 0;     // the node below which the walk starts (0: no destination)
  int excluded = 0;  // the node it never enters (0: none)
};

Region start_at(int start, int excluded = 0) { return Region{start, excluded}; }

// D(x): from the ancestor of x, away from its sister; the root: everywhere.
Region rule_d(int x) { return x == ntax ? start_at(ntax) : start_at(search_anc[x], sis[x]); }

// A(x) with floating taxa: up over the nodes of the same count.
Region rule_a(int x) {
  int y = x;
  if (x == ntax || count_of(search_anc[x]) != count_of(x)) {
    endfixpoint = x;
  } else {
    while (true) {
      if (closed(y) && hardfixpoint < 0) hardfixpoint = y;
      if (y == ntax || count_of(search_anc[y]) != count_of(y)) break;
      y = search_anc[y];
    }
    if (closed(y)) endfixpoint = y;
  }
  if (y == ntax) return start_at(ntax);
  const int sister = sis[y];
  return start_at(search_anc[y], count_of(sister) ? sister : 0);
}

Region tree_region(int s, int c) {
  const int h = search_anc[c], t = search_anc[s], s2 = other_child(t, s);
  const bool s_shut = s < ntax || closed(s), s2_shut = s2 < ntax || closed(s2);
  auto rule_c = [&] { return s_shut ? Region{} : start_at(t, s2); };
  if (!is_float_constree) {
    if (!closed(t)) {
      if (closed(h)) return rule_c();
      int f = t;
      while (!closed(f)) f = search_anc[f];
      return rule_d(f);
    }
    if (s2_shut) {
      if (s_shut) return closed(h) || t == ntax ? Region{} : start_at(search_anc[t], sis[t]);
      return closed(h) ? start_at(t, s2) : rule_d(t);
    }
    return closed(h) ? rule_c() : rule_d(t);
  }
  if (count_of(c) == 0) return start_at(ntax);
  auto rule_t = [&]() -> Region {
    if (count_of(s2)) return s_shut ? Region{} : start_at(t, s2);
    int y = t;
    while (y != ntax && count_of(search_anc[y]) == count_of(y)) y = search_anc[y];
    if (y == t) return start_at(t);
    if (y == ntax) return start_at(ntax);
    return start_at(search_anc[y], count_of(sis[y]) ? sis[y] : 0);
  };
  if (closed(t)) {
    if (!s_shut || !s2_shut) return closed(h) ? rule_t() : rule_a(t);
    if (!closed(h)) return t == ntax ? Region{} : rule_a(t);
    return count_of(c) < count_of(h) || t == ntax ? Region{} : rule_t();
  }
  if (closed(h)) return rule_t();
  int f = t;
  while (true) {
    hardfixpoint = f;
    if (closed(f)) break;
    f = search_anc[f];
  }
  return rule_a(f);
}

}  // namespace

int float_constraint_on_clip(int sister, int clipped, int* excluded) {
  hardfixpoint = endfixpoint = -1;
  Region region = start_at(ntax);
  if (excluded && use_treeconstraints) region = tree_region(sister, clipped);
  if (excluded) *excluded = region.excluded;
  if (!region.start) return 0;
  constraint_chars_on_clip(sister, clipped);
  return region.start;
}
