// Nodes of two trees that hold the same group of taxa: the equivalent node
// of a source tree for every node of a target tree, matched in one pass
// children first, and the equivalent of a single node. Also small tree
// utilities of the same kind: a dichotomous root, node depths and the
// largest value on the path between two nodes.
#include <cstdio>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

bool is_excluded(const signed char* excluded, int t) { return excluded && excluded[t] > 0; }

// The depths that sup_between reads: those of the last locdistoroot.
const int* shared_depths = nullptr;

}  // namespace

void match_groups(const int* source, const int* target, int* map, const signed char* excluded, int* candidate) {
  ArenaMark scratch;
  int* tsize = scratch.take<int>(nodz + 1);
  int* trep = scratch.take<int>(nodz + 1);
  int* ssize = scratch.take<int>(nodz + 1);
  int* srep = scratch.take<int>(nodz + 1);
  int* tlist = scratch.take<int>(nodz + 1);
  int* matched = scratch.take<int>(nodz + 1);
  int* queue = scratch.take<int>(nodz + 1);
  // Target first: its internal nodes, root first and parents before children.
  calcusizes(target, tsize, trep, excluded);
  const int internal = target[nt] - nt;
  for (int i = 0; i < internal; ++i) tlist[i] = nodlist[i];
  for (int v = nt; v < target[nt]; ++v) candidate[v] = 1;
  // Then the source, whose child lists stay in lef and sis for the walks below.
  calcusizes(source, ssize, srep, excluded);
  for (int v = nt; v < source[nt]; ++v) matched[v] = -1;
  for (int v = 0; v < nodz; ++v) map[v] = -1;
  for (int i = internal - 1; i >= 0; --i) {
    const int f = tlist[i];
    if (!candidate[f] || trep[f] < 0) continue;
    const int g = trep[f], s = tsize[f];
    // A taxon lies below f when the climb from it in the target, through
    // nodes no larger than f, meets f.
    auto meets_f = [&](int e) {
      if (e < nt && !target[e]) return false;
      for (int x = e;;) {
        if (x == f) return true;
        if (x == nt) return false;
        x = target[x];
        if (tsize[x] > s) return false;
      }
    };
    bool ok = source[g] != 0;
    int c = g;
    if (ok && s > 1) {
      c = source[g];
      while (ssize[c] < s && c != nt) c = source[c];
    }
    ok = ok && ssize[c] == s;
    // Every non-excluded taxon below c must lie below f; a source node matched
    // already is tested through its stored representative in one climb.
    int n = 0;
    if (ok) queue[n++] = c;
    for (int k = 0; k < n && ok; ++k) {
      const int v = queue[k];
      if (v < nt) {
        if (!is_excluded(excluded, v)) ok = meets_f(v);
      } else if (matched[v] >= 0) {
        ok = meets_f(matched[v]);
      } else {
        for (int x = lef[v]; x >= 0; x = sis[x]) queue[n++] = x;
      }
    }
    if (!ok) {
      candidate[f] = 0;
      continue;
    }
    map[f] = c;
    if (c >= nt) matched[c] = g;
  }
}

void do_node_equivalences(const int* source, const int* target, int* map, signed char* excluded, int mode) {
  if (mode >= 0 && excluded) {
    int* one[1] = {const_cast<int*>(source)};
    completexlist(nullptr, excluded, one, 1);
  } else {
    cons_taxa_in_use = nt;
  }
  nocollapse(const_cast<int*>(target), issupp, excluded);
  match_groups(source, target, map, excluded, issupp);
  for (int t = 0; t < nt; ++t) map[t] = mode >= 1 || (target[t] && source[t] && !is_excluded(excluded, t)) ? t : -1;
  if (mode < 1) return;
  tplotmem();
  const size_t width = 2 * static_cast<size_t>(Namesize);
  for (int v = 0; v < target[nt]; ++v) {
    if (!target[v]) continue;
    const bool none = (v < nt && (is_excluded(excluded, v) || !source[v])) || map[v] < 0;
    if (none)
      std::snprintf(nodmsg[v], width, "X");
    else
      std::snprintf(nodmsg[v], width, "%d", map[v]);
  }
  drawtree(target, nt);
}

int find_matching_group(const int* first, int node, const int* second) {
  if (node < nt) return node;
  // The node is one of the first tree's: the second may hold its group at a
  // lower number, or have fewer nodes altogether.
  if (node >= first[nt]) return -1;
  ArenaMark scratch;
  int* s1 = scratch.take<int>(nodz + 1);
  int* s2 = scratch.take<int>(nodz + 1);
  int* reps = scratch.take<int>(nodz + 1);
  int* list = scratch.take<int>(nodz + 1);
  int* mark = scratch.take<int>(nodz + 1);
  prepare_bremer_gcomps(second, s2, reps, list);
  // The first tree last, so that lef and sis describe it for the walk.
  prepare_bremer_gcomps(first, s1, reps, list);
  for (int v = 0; v < nodz; ++v) mark[v] = 0;
  const int c = s1[node];
  int common = -1, n = 0;
  list[n++] = node;
  for (int k = 0; k < n; ++k) {
    const int v = list[k];
    if (v >= nt) {
      for (int x = lef[v]; x >= 0; x = sis[x]) list[n++] = x;
      continue;
    }
    if (!second[v]) return -1;
    int x = second[v];
    for (;;) {
      if (s2[x] >= c) {
        if (s2[x] != c || (common >= 0 && x != common)) return -1;
        common = x;
        mark[x] = 1;
        break;
      }
      if (mark[x]) break;  // joins the path of an earlier terminal
      mark[x] = 1;
      if (x == nt) return -1;
      x = second[x];
    }
  }
  return common;
}

void set_basal_dicho(int* tree, int node) {
  const int fresh = tree[nt];
  for (int x = 0; x < fresh; ++x)
    if (x != nt && x != node && tree[x] == nt) tree[x] = fresh;
  tree[fresh] = nt;
  tree[nt] = fresh + 1;
}

void locdistoroot(const int* tree, int* depths) {
  ArenaMark scratch;
  int* list = scratch.take<int>(nodz + 1);
  const int n = mklist(list, tree, 0, nt);
  depths[nt] = 0;
  for (int k = 1; k < n; ++k) depths[list[k]] = depths[tree[list[k]]] + 1;
  shared_depths = depths;
}

int sup_between(const int* tree, int u, int v, const int* values) {
  int best = 0;
  bool any = false;
  auto count = [&](int x) {
    if (x <= nt) return;
    if (!any || values[x] > best) best = values[x];
    any = true;
  };
  while (u != v) {
    if (shared_depths[u] >= shared_depths[v]) {
      count(u);
      u = tree[u];
    } else {
      count(v);
      v = tree[v];
    }
  }
  return best;
}

void fill_portsep(const int* tree, const int* values, int** table, const int* nodes, int n) {
  ArenaMark scratch;
  int* depths = scratch.take<int>(nodz + 1);
  locdistoroot(tree, depths);
  for (int a = 0; a < n; ++a) {
    table[a][a] = 0;
    for (int b = a + 1; b < n; ++b) table[a][b] = table[b][a] = sup_between(tree, nodes[a], nodes[b], values);
  }
}
