// The edits of the working tree that swapping and tree building make
// millions of times per search: a subtree clipped with its hanging node,
// rerooted, and inserted on another branch, each in a fixed number of array
// writes and with a fixed child order (the destination order and the
// tie-breaks of the swappers follow it); and the small helpers that measure
// the tree: distances to the root, common ancestors, clade sizes, the length
// of an SPR move.
#include <algorithm>
#include <utility>

#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

namespace {
// The child of node v that is not c.
inline int other_child(int v, int c) { return lef[v] == c ? rig[v] : lef[v]; }
}  // namespace

int clip_node(int x) {
  int* const anc = search_anc;
  const int h = anc[x];
  if (h == ntax) {
    // x is the root's child beside taxon 0: only taxon 0 stays, in both of
    // the root's slots, and x is marked as clipped from the root itself.
    sis[0] = 0;
    rig[ntax] = 0;
    anc[0] = ntax;
    lef[ntax] = 0;
    anc[x] = x;
    return ntax;
  }
  const int s = sis[x], u = sis[h], g = anc[h];
  lef[g] = s;
  rig[g] = u;
  sis[u] = s;
  sis[s] = u;
  anc[u] = g;
  anc[s] = g;
  return u;
}

int insert_node(int x, int t) {
  int* const anc = search_anc;
  if (t == 0) {
    // Onto the tree that holds only taxon 0: x becomes the root's right child.
    sis[x] = 0;
    lef[ntax] = 0;
    anc[0] = ntax;
    sis[0] = x;
    rig[ntax] = x;
    anc[x] = ntax;
    return ntax;
  }
  const int h = anc[x], u = sis[t], g = anc[t];
  anc[t] = h;
  anc[h] = g;
  lef[h] = t;
  rig[h] = x;
  sis[t] = x;
  sis[x] = t;
  lef[g] = u;
  sis[u] = h;
  rig[g] = h;
  sis[h] = u;
  return g;
}

int reroot_clipped(int a, int x) {
  int* const anc = search_anc;
  const int p0 = anc[a];
  if (p0 == x || x < ntax) return a;
  // Up the path from a: every path node below the top keeps its other child
  // in its slot and takes the next node up in the slot of its path child.
  int below = a, cur = p0, up = anc[p0];
  while (up != x) {
    const int other = other_child(cur, below);
    if (lef[cur] == below)
      lef[cur] = up;
    else
      rig[cur] = up;
    const int next = anc[up];
    anc[up] = cur;
    sis[up] = other;
    sis[other] = up;
    below = cur;
    cur = up;
    up = next;
  }
  // The top of the path takes x's other child; x holds (a, p0).
  const int other = other_child(cur, below), y = other_child(x, cur);
  lef[cur] = other;
  rig[cur] = y;
  anc[y] = cur;
  sis[y] = other;
  sis[other] = y;
  lef[x] = a;
  rig[x] = p0;
  anc[a] = x;
  anc[p0] = x;
  sis[a] = p0;
  sis[p0] = a;
  return p0;
}

namespace {
// Moves the count of terminals n of a subtree from beside u to beside v in
// one size array.
void move_sizes(int* size, int x, int u, int v, int n) {
  const int* anc = search_anc;
  if (u != ntax)
    for (int p = anc[u];; p = anc[p]) {
      size[p] -= n;
      if (p == ntax) break;
    }
  if (v != ntax)
    for (int p = anc[v];; p = anc[p]) {
      size[p] += n;
      if (p == ntax) break;
    }
  size[anc[x]] = size[x] + size[v];
}
}  // namespace

void update_node_sizes(int x, int u, int v) {
  move_sizes(tnodsize, x, u, v, tnodsize[x]);
  if (is_float_constree) move_sizes(float_nodsize, x, u, v, float_nodsize[x]);
}

void KeptShape::touch_rerooting(int a, int x) {
  if (!valid_ || x < ntax || search_anc[a] == x) return;
  for (int v = search_anc[a]; v != x; v = search_anc[v]) touched_.push_back(v);
  touched_.push_back(x);
}

void KeptShape::touch_insertion(int x) {
  // Every node above x's new parent is put in order with it.
  if (valid_) touched_.push_back(search_anc[x]);
}

void KeptShape::settle() {
  const size_t nodes = static_cast<size_t>(hinod);
  // The highest terminal of a child: a terminal is its own.
  const auto highest = [&](int c) { return c < ntax ? c : highest_[static_cast<size_t>(c)]; };
  if (!valid_ || highest_.size() != nodes) {
    binmksis(search_anc);
    const int n = binoptlist(search_anc, nodlist);
    highest_.assign(nodes, -1);
    mark_.assign(nodes, 0);
    stamp_ = 0;
    for (int at = n - 1; at >= 0; --at) {
      const int v = nodlist[at];
      highest_[static_cast<size_t>(v)] = std::max(highest(lef[v]), highest(rig[v]));
    }
    valid_ = true;
    touched_.clear();
    return;
  }
  if (touched_.empty()) return;
  if (++stamp_ == 0) {
    std::fill(mark_.begin(), mark_.end(), 0);
    stamp_ = 1;
  }
  // The touched nodes and every node above them: the nodes whose clade or
  // child order may have changed.
  const auto marked = [&](int v) { return mark_[static_cast<size_t>(v)] == stamp_; };
  for (int v : touched_)
    for (; v >= ntax && !marked(v); v = search_anc[v]) {
      mark_[static_cast<size_t>(v)] = stamp_;
      if (v == ntax) break;
    }
  touched_.clear();
  // Parents before children from the root, then settled children first.
  order_.clear();
  if (marked(ntax)) order_.push_back(ntax);
  for (size_t at = 0; at < order_.size(); ++at) {
    const int v = order_[at];
    for (int c : {lef[v], rig[v]})
      if (c > ntax && marked(c)) order_.push_back(c);
  }
  for (size_t at = order_.size(); at-- > 0;) {
    const int v = order_[at];
    int a = lef[v], b = rig[v];
    const int ha = highest(a), hb = highest(b);
    if (ha < hb) std::swap(a, b);
    lef[v] = a;
    rig[v] = b;
    sis[a] = b;
    sis[b] = a;
    highest_[static_cast<size_t>(v)] = std::max(ha, hb);
    tnodsize[v] = tnodsize[a] + tnodsize[b];
  }
}

void KeptShape::settled_order_in(std::vector<int>& saved) {
  saved.clear();
  if (!valid_) return;
  for (int v : touched_) {
    if (v < ntax) continue;
    int a = lef[v], b = rig[v];
    saved.insert(saved.end(), {v, a, b});
    if ((a < ntax ? a : highest_[static_cast<size_t>(a)]) < (b < ntax ? b : highest_[static_cast<size_t>(b)]))
      std::swap(a, b);
    lef[v] = a;
    rig[v] = b;
    sis[a] = b;
    sis[b] = a;
  }
}

void KeptShape::settled_order_out(const std::vector<int>& saved) {
  for (size_t at = saved.size(); at >= 3; at -= 3) {
    const int v = saved[at - 3], a = saved[at - 2], b = saved[at - 1];
    lef[v] = a;
    rig[v] = b;
    sis[a] = b;
    sis[b] = a;
  }
}

void filldistoroot() {
  distoroot[ntax] = 0;
  int tail = 0;
  nodlist[tail++] = lef[ntax];
  nodlist[tail++] = rig[ntax];
  for (int head = 0; head < tail; ++head) {
    const int v = nodlist[head];
    distoroot[v] = distoroot[search_anc[v]] + 1;
    if (v > ntax) {
      nodlist[tail++] = lef[v];
      nodlist[tail++] = rig[v];
    }
  }
}

int comnodis(int a, int b) {
  if (a == ntax || b == ntax) return ntax;
  const int* anc = search_anc;
  while (distoroot[a] > distoroot[b]) a = anc[a];
  while (distoroot[b] > distoroot[a]) b = anc[b];
  if (a == b) return a;
  while (anc[a] != anc[b]) {
    a = anc[a];
    b = anc[b];
  }
  return anc[a];
}

int measure_spr_move(int x, int t, int r) {
  insert_node(x, t);
  int count = 0;
  bool met = false;
  int a = x, b = r;
  while (distoroot[a] > distoroot[r]) {
    a = unchanged_tree[a];
    ++count;
    if (a == r) met = true;
  }
  if (distoroot[a] < distoroot[r])
    while (distoroot[b] > distoroot[a]) {
      b = unchanged_tree[b];
      ++count;
    }
  clip_node(x);
  if (met) return count - 1;
  while (a != b) {
    a = unchanged_tree[a];
    b = unchanged_tree[b];
    count += 2;
  }
  return count - 2;
}

void set_unchgd_tree() {
  for (int i = 0; i < hinod; ++i) unchanged_tree[i] = search_anc[i];
}

void set_anc_in_search_file(int* tree) { search_anc = tree; }

void set_tbring_in_sch_module(int flag) { tbring = flag; }

int* tbring_a_tree() { return tbring ? search_anc : nullptr; }
