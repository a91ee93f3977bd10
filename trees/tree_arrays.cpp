// Tree arrays and node lists: child chains, breadth-first lists, clade sizes,
// canonical renumbering, rerooting, the validity check, group matching and the
// builders of the working tree used while trees grow taxon by taxon.
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

NodeArrays node_arrays;  // the per-node work arrays of the tree code
int** undo_tree = nullptr;
unsigned char* MarkedNod = nullptr;

namespace {

// Builds the child chains of a tree into first and sibling (and counts the
// children into forks when given). Terminals are visited from nt - 1 down to
// 0 and each newly reached child is appended to its parent's chain, so that
// the chain of a node runs in decreasing order of the highest terminal below
// each child. last is scratch of nodz entries.
void build_chains(const int* tree, int* first, int* sibling, int* forks, int* last) {
  for (int i = 0; i < nodz; ++i) first[i] = sibling[i] = -1;
  if (forks)
    for (int i = 0; i < nodz; ++i) forks[i] = 0;
  auto adopt = [&](int parent, int child) {
    if (first[parent] < 0)
      first[parent] = child;
    else
      sibling[last[parent]] = child;
    last[parent] = child;
    if (forks) ++forks[parent];
  };
  for (int t = nt - 1; t >= 0; --t) {
    const int p = tree[t];
    if (!p) continue;
    if (p == nt || first[p] >= 0) {
      adopt(p, t);
      continue;
    }
    // First arrival at p: walk down the path of nodes not reached yet.
    first[p] = last[p] = t;
    if (forks) forks[p] = 1;
    int cur = p;
    for (;;) {
      const int q = tree[cur];
      if (q == nt || first[q] >= 0) {
        adopt(q, cur);
        break;
      }
      first[q] = last[q] = cur;
      if (forks) forks[q] = 1;
      cur = q;
    }
  }
}

// Breadth-first list from start over child chains: nodes numbered at or above
// threshold are appended; terminals are never expanded.
int breadth_first(int* list, const int* first, const int* sibling, int threshold, int start) {
  int n = 0;
  list[n++] = start;
  for (int at = 0; at < n; ++at) {
    const int v = list[at];
    if (v < nt) continue;
    // Every child is written at the end of the list and kept when numbered
    // at or above threshold: no branch on the child (a child left out is
    // overwritten by the next one; the list never fills up before).
    for (int c = first[v]; c >= 0; c = sibling[c]) {
      list[n] = c;
      n += c >= threshold;
    }
  }
  return n;
}

// Canonical renumbering, carrying one value per node (pernode may be null).
template <class T>
void renumber(int* tree, T* pernode) {
  ArenaMark scratch;
  const int count = tree[nt];
  int* map = scratch.take<int>(count + 1);
  for (int i = 0; i <= count; ++i) map[i] = i <= nt ? i : -1;
  int next = nt;
  for (int t = 0; t < nt; ++t) {
    if (!tree[t]) continue;
    for (int p = tree[t]; map[p] < 0; p = tree[p]) map[p] = ++next;
  }
  int* fresh = scratch.take<int>(next + 1);
  for (int j = 0; j < count; ++j) {
    if (j == nt || map[j] < 0) continue;
    fresh[map[j]] = map[tree[j]];
  }
  const int newcount = next + 1;
  fresh[nt] = newcount;
  if (pernode) {
    T* moved = scratch.take<T>(newcount);
    for (int j = 0; j < count; ++j)
      if (map[j] >= 0) moved[map[j]] = pernode[j];
    for (int i = 0; i < newcount; ++i) pernode[i] = moved[i];
  }
  for (int i = 0; i < newcount; ++i) tree[i] = fresh[i];
}

// Terminals below every node of the tree, through the child lists that
// mkoptlist builds (lef, sis and nodfork describe the tree afterwards);
// list is scratch of nodz entries.
void group_sizes(const int* tree, int* sizes, int* list) {
  for (int t = 0; t < nt; ++t) sizes[t] = 1;
  const int n = mkoptlist(list, tree);
  for (int i = n - 1; i >= 0; --i) {
    const int v = list[i];
    sizes[v] = 0;
    for (int c = lef[v]; c >= 0; c = sis[c]) sizes[v] += sizes[c];
  }
}

}  // namespace

void mksis(const int* tree) {
  ArenaMark scratch;
  build_chains(tree, lef, sis, nullptr, scratch.take<int>(nodz));
}

int mkoptlist(int* list, const int* tree) {
  ArenaMark scratch;
  build_chains(tree, lef, sis, nodfork, scratch.take<int>(nodz));
  return breadth_first(list, lef, sis, nt, nt);
}

int mklist(int* list, const int* tree, int threshold, int start) {
  ArenaMark scratch;
  int* first = scratch.take<int>(nodz);
  int* sibling = scratch.take<int>(nodz);
  build_chains(tree, first, sibling, nullptr, scratch.take<int>(nodz));
  return breadth_first(list, first, sibling, threshold, start);
}

int slow_mklist(int* list, const int* tree, int threshold, int start) {
  const int count = tree[nt];
  int n = 0;
  list[n++] = start;
  for (int at = 0; at < n; ++at) {
    const int v = list[at];
    if (v < nt) continue;
    for (int j = threshold; j < count; ++j)
      if (j != nt && tree[j] == v) list[n++] = j;
  }
  return n;
}

int nodzbelow(const int* tree, int node) {
  if (node < nt) return 0;
  ArenaMark scratch;
  return slow_mklist(scratch.take<int>(nodz), tree, nt, node) - 1;
}

void nodsizes(const int* tree, int* sizes) {
  if (nt > 10000) {
    big_nodsizes(tree, sizes);
    return;
  }
  for (int i = tree[nt] - 1; i >= nt; --i) sizes[i] = 0;
  for (int t = nt - 1; t >= 0; --t) {
    sizes[t] = 1;
    if (!tree[t]) continue;
    for (int p = tree[t];; p = tree[p]) {
      ++sizes[p];
      if (p == nt) break;
    }
  }
}

void big_nodsizes(const int* tree, int* sizes) {
  ArenaMark scratch;
  const int count = tree[nt];
  int* first = scratch.take<int>(nodz);
  int* sibling = scratch.take<int>(nodz);
  int* list = scratch.take<int>(nodz);
  build_chains(tree, first, sibling, nullptr, scratch.take<int>(nodz));
  const int n = breadth_first(list, first, sibling, nt, nt);
  for (int i = nt; i < count; ++i) sizes[i] = 0;
  for (int i = count; i < nodz; ++i) sizes[i] = -1;
  for (int at = n - 1; at >= 0; --at) {
    const int v = list[at];
    int size = 0;
    for (int c = first[v]; c >= 0; c = sibling[c]) size += c < nt ? 1 : sizes[c];
    sizes[v] = size;
  }
  for (int t = 0; t < nt; ++t) sizes[t] = 1;
}

void getnodfork(const int* tree, int* forks) {
  const int count = tree[nt];
  for (int i = nt; i < count; ++i) forks[i] = 0;
  for (int j = 0; j < count; ++j) {
    if (j == nt || (j < nt && !tree[j])) continue;
    ++forks[tree[j]];
  }
}

int terminals_in(const int* tree) {
  int n = 0;
  for (int t = 0; t < nt; ++t)
    if (tree[t]) ++n;
  return n;
}

// Besides the counts of children, a tree must keep its node count within the
// array, name only internal nodes in use as parents, and lead from every node
// in use up to the root: the routines that walk a tree rely on all three.
int assertree(const int* tree) {
  const int count = tree[nt];
  if (count <= nt || count > nodz) return 0;
  ArenaMark scratch;
  int* kids = scratch.take<int>(count);
  for (int i = 0; i < count; ++i) kids[i] = 0;
  for (int j = 0; j < count; ++j) {
    if (j == nt) continue;
    const int e = tree[j];
    if (j < nt) {
      if (e < 0 || e >= count) return 0;
      if (e == 0) continue;
    } else if (e <= 0 || e >= count) {
      return 0;
    }
    if (e < nt) return 0;  // a terminal is never a parent
    ++kids[e];
  }
  for (int i = count - 1; i > nt; --i)
    if (kids[i] < 2) return 0;
  // Every internal node must reach the root: 0 unknown, 1 on the current
  // walk, 2 known to reach the root.
  int* state = kids;
  for (int i = nt; i < count; ++i) state[i] = 0;
  state[nt] = 2;
  for (int i = nt + 1; i < count; ++i) {
    int v = i;
    while (state[v] == 0) {
      state[v] = 1;
      v = tree[v];
    }
    if (state[v] == 1) return 0;  // a cycle
    for (v = i; state[v] == 1; v = tree[v]) state[v] = 2;
  }
  return 1;
}

void reset_nodz(int* tree, int* pernode) { renumber(tree, pernode); }
void reset_nodz_doublep(int* tree, double* pernode) { renumber(tree, pernode); }
void reset_nodz_keep_ptrs(int* tree, char** pernode) { renumber(tree, pernode); }

void sizenodz(const int* tree, int* sizes) {
  for (int t = 0; t < nt; ++t) sizes[t] = 1;
  for (int v = nt; v < nodz; ++v) sizes[v] = 0;
  for (int t = 0; t < nt; ++t) {
    if (!tree[t]) continue;
    for (int v = tree[t];; v = tree[v]) {
      ++sizes[v];
      if (v == nt) break;
    }
  }
}

void delnodz(int* tree, const int* flags) {
  const int count = tree[nt];
  std::vector<int> fresh(static_cast<size_t>(count), 0), number(static_cast<size_t>(count), -1);
  number[nt] = nt;
  int next = nt + 1;
  auto removed = [&](int v) { return v != nt && flags[v]; };
  for (int t = nt - 1; t >= 0; --t) {
    if (!tree[t]) continue;
    int node = t;  // the node being attached (its new number in number[], or the terminal)
    for (int a = tree[t];; a = tree[a]) {
      if (removed(a)) continue;
      const bool numbered = number[a] >= 0;
      if (!numbered) number[a] = next++;
      fresh[node < nt ? node : number[node]] = number[a];
      if (numbered || a == nt) break;
      node = a;
    }
  }
  for (int t = 0; t < nt; ++t) tree[t] = fresh[t];
  for (int v = nt + 1; v < next; ++v) tree[v] = fresh[v];
  tree[nt] = next;
}

int reroot(int* tree, int v, int r) {
  const int count = tree[nt];
  if (v < 0 || v >= count || v == nt || v == r) return 0;
  if (tree[v] == r) return 1;
  if (tree[v] == 0) return 0;
  // Nothing changes unless v lies below r.
  {
    int x = tree[v];
    while (x != r && x != nt) x = tree[x];
    if (x != r) return 0;
  }
  // A root of three or more children: all but one go under a new node.
  int children = 0;
  for (int j = count - 1; j >= 0; --j)
    if (j != nt && tree[j] == r) ++children;
  if (children >= 3) {
    if (count >= nodz) return 0;  // no slot for the new node (a malformed tree)
    const int fresh = count;
    int met = 0;
    for (int j = count - 1; j >= 0; --j) {
      if (j == nt || tree[j] != r) continue;
      if (++met != 3) tree[j] = fresh;
    }
    tree[fresh] = r;
    tree[nt] = count + 1;
    if (tree[v] == r) return 1;
  }
  const int p = tree[v];
  int top = p;  // r's child on the path from v
  if (tree[p] != r) {
    int below = p, at = tree[p];
    while (at != r) {
      const int above = tree[at];
      tree[at] = below;
      below = at;
      at = above;
    }
    top = below;
  }
  for (int j = tree[nt] - 1; j >= 0; --j)
    if (j != nt && j != top && tree[j] == r) tree[j] = top;
  tree[v] = r;
  tree[p] = r;
  reset_nodz(tree, nullptr);
  return 1;
}

int comnod(int a, int b) {
  ArenaMark scratch;
  int* marked = scratch.take<int>(nodz + 1);
  for (int i = 0; i <= nodz; ++i) marked[i] = 0;
  for (int x = a;; x = anx[x]) {
    marked[x] = 1;
    if (x == nt) break;
  }
  int y = b;
  while (!marked[y]) y = anx[y];
  return y;
}

// Terminals absent from P give no evidence and are passed over; walks in P
// end at its root.
int tree_displays_group(const int* T, int v, const int* P) {
  if (v < nt) return v;
  if (v >= T[nt]) return 0;
  ArenaMark scratch;
  int* psize = scratch.take<int>(nodz);
  int* tsize = scratch.take<int>(nodz);
  int* list = scratch.take<int>(nodz);
  group_sizes(P, psize, list);
  group_sizes(T, tsize, list);
  const int a = tsize[v];
  int* marked = scratch.take<int>(nodz);
  for (int i = 0; i < nodz; ++i) marked[i] = 0;
  int candidate = -1;
  // The terminals of v's group, breadth-first through T's child chains.
  int n = 0;
  list[n++] = v;
  for (int at = 0; at < n; ++at) {
    const int x = list[at];
    if (x >= nt) {
      for (int c = lef[x]; c >= 0; c = sis[c]) list[n++] = c;
      continue;
    }
    if (!P[x]) continue;
    int y = x;
    for (;;) {
      if (psize[y] >= a || y == nt) {
        if (candidate < 0)
          candidate = y;
        else if (y != candidate)
          return -1;
        break;
      }
      if (marked[y]) break;
      marked[y] = 1;
      y = P[y];
    }
  }
  if (candidate < 0) return -1;
  if (psize[candidate] == a) return candidate;
  mksis(P);
  int outside = 0;
  for (int c = lef[candidate]; c >= 0; c = sis[c])
    if (!marked[c]) outside += psize[c];
  return outside == psize[candidate] - a ? 0 : -1;
}

int* gettre(int n) {
  if (n < 0 || n >= trees_in_mem) errmsg("Tree-buffer has", trees_in_mem, "trees");
  return mem_tree[n];
}

void mkbush(int* tree) {
  for (int t = 0; t < nt; ++t) tree[t] = nt;
  tree[nt] = nt + 1;
}

void asislist() {
  int front = 0, back = nt - 1;
  for (int t = 0; t < nt; ++t) {
    if (taxact[t])
      ladd[front++] = t;
    else
      ladd[back--] = t;
  }
}

void initnet(int a, int b, int c) {
  const int h = nt + 1;
  anx[a] = nt;
  anx[h] = nt;
  anx[b] = anx[c] = h;
  anx[nt] = nt + 2;
  lef[nt] = a;
  rig[nt] = h;
  lef[h] = b;
  rig[h] = c;
  sis[a] = h;
  sis[h] = a;
  sis[b] = c;
  sis[c] = b;
}

void nodzert(int t, int s) {
  const int n = anx[nt]++;
  const int g = anx[s];
  const int o = sis[s];
  anx[n] = g;
  anx[s] = anx[t] = n;
  lef[n] = s;
  rig[n] = t;
  lef[g] = o;
  rig[g] = n;
  sis[s] = t;
  sis[t] = s;
  sis[o] = n;
  sis[n] = o;
}

// The taxon's parent is checked before the node count is lowered, so that a
// refused removal leaves the working tree as it was. Taxa removed earlier keep
// their old entries, which name nodes no longer in use: only children of
// nodes in use are gathered.
void nodunzert(int t) {
  const int count = anx[nt];
  for (int i = nt; i < count; ++i) lef[i] = -1;
  for (int j = 0; j < count; ++j) {
    if (j == nt) continue;
    const int p = anx[j];
    if (p < nt || p >= count) continue;
    if (lef[p] < 0) {
      lef[p] = j;
    } else {
      rig[p] = j;
      sis[lef[p]] = j;
      sis[j] = lef[p];
    }
  }
  const int p = anx[t];
  if (p != count - 1) errmsg("Only can clip last taxon added");
  anx[nt] = count - 1;
  const int g = anx[p];
  const int ts = sis[t];
  const int ps = sis[p];
  anx[ts] = g;
  lef[g] = ts;
  rig[g] = ps;
  sis[ts] = ps;
  sis[ps] = ts;
}
