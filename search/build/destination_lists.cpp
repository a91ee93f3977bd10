// The destinations and rerooting points of a clip sorted into node clusters,
// in the order in which the swappers try them: without constraints, under
// hard tree constraints, and under hard tree constraints with floating taxa.
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/core.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "trees/trees.h"

void (*reassign_clusters)(int, int, int**, int**) = reassign_clusters_standard;

namespace {

// How a walk expands a node met: both children, none, or (floating taxa)
// only the children holding as many fixed terminals as the node.
enum class Expand { both, none, same_fixed };

// Every cluster's member lists emptied.
void empty_members() {
  for (int k = 0; k < maxclustnum; ++k) {
    clusmat[k].ndest = 0;
    clusmat[k].nroot = 0;
  }
}

// Room for one more member in cluster c, else the internal error: the member
// lists are never written past their end.
NodeCluster& room_in(int c) {
  NodeCluster& k = clusmat[c];
  if (k.ndest + k.nroot >= cluster_member_room) {
    errmsg(fmt("Ooops! sorry internal error setting clusters\n--->> Too many members in a cluster! (room for %i)\n",
               cluster_member_room));
  }
  return k;
}

void add_destination(int v, int*& des) {
  NodeCluster& k = room_in(isinclu[v]);
  if (k.ndest == 0) *des++ = isinclu[v];
  k.members[k.ndest++] = v;
}

void add_rerooting(int v, int*& roots) {
  NodeCluster& k = room_in(isinclu[v]);
  if (k.nroot == 0) {
    k.rootmembers = k.members + k.ndest;
    *roots++ = isinclu[v];
  }
  k.rootmembers[k.nroot++] = v;
}

// Breadth-first from the n nodes already in nodlist; expand tells how each
// node met is expanded; add takes each node in walk order.
template <class How, class Add>
void walk(int n, How&& expand, Add&& add) {
  for (int at = 0; at < n; ++at) {
    const int v = nodlist[at];
    add(v);
    if (v <= ntax) continue;
    const Expand e = expand(v);
    if (e == Expand::none) continue;
    for (int child : {lef[v], rig[v]})
      if (e == Expand::both || float_nodsize[child] == float_nodsize[v]) nodlist[n++] = child;
  }
}

// The rerooting points of the clip: itself when terminal; else rig[clip]
// and, when lef[clip] is internal and list_below_left allows, lef[lef[clip]]
// and rig[lef[clip]], then breadth-first below them.
template <class How>
void rerooting_points(int clip, bool list_below_left, How&& expand, int** rootend) {
  int* roots = rootlist;
  if (clip < ntax) {
    // A terminal that a Wagner build is about to add is in no cluster in
    // use (its number is numclusters, which may name no record): it has no
    // rerooting point to list.
    if (isinclu[clip] < numclusters) add_rerooting(clip, roots);
  } else {
    int n = 0;
    nodlist[n++] = rig[clip];
    const int l = lef[clip];
    if (l > ntax && list_below_left) {
      nodlist[n++] = lef[l];
      nodlist[n++] = rig[l];
    }
    walk(n, expand, [&](int v) { add_rerooting(v, roots); });
  }
  *rootend = roots;
}

// The destinations from start (the root's child when start is the root).
template <class How>
void destinations(int start, How&& expand, int** desend) {
  int* des = deslist;
  nodlist[0] = start == ntax ? sis[0] : start;
  walk(1, expand, [&](int v) { add_destination(v, des); });
  *desend = des;
}

inline bool is_base(int v) { return v > ntax && nodeisfix && nodeisfix[v]; }

// The first group base on the way from v to the root (ntax: none).
int base_above(int v) {
  while (v != ntax && !is_base(v)) v = search_anc[v];
  return v;
}

}  // namespace

void reassign_clusters_standard(int clip, int, int** rootend, int** desend) {
  empty_members();
  const auto both = [](int) { return Expand::both; };
  destinations(sis[0], both, desend);
  rerooting_points(clip, true, both, rootend);
}

void DestinationOrders::ready() {
  if (!valid_ && !unusable_) rebuild();
}

void DestinationOrders::rebuild() {
  const size_t nodes = static_cast<size_t>(hinod), clusters = static_cast<size_t>(std::max(maxclustnum, 0));
  room_ = cluster_member_room;
  pre_.resize(nodes);
  depth_.resize(nodes);
  count_.resize(nodes);
  walk_.resize(nodes);
  top_.assign(clusters, -1);
  base_count_.assign(clusters, 0);
  base_.resize(clusters * static_cast<size_t>(std::max(room_, 0)));
  first_.resize(clusters + 1);
  second_.resize(clusters + 1);
  order_.clear();
  order_.reserve(clusters);
  // A clip lists its hanging node's cluster and its rerooting clusters
  // (each at most once), a put-back two more.
  dirty_.clear();
  dirty_.reserve(clusters + 3);
  unusable_ = true;
  const int start = sis[0];
  if (start == 0 || lef[ntax] == rig[ntax]) return;
  // The tree breadth-first from start, as the walk of destinations goes, in
  // one pass: the clade node counts follow from the clade sizes (which the
  // clusters are formed from, so they are those of the tree as it stands),
  // and parents first give their children the depths and preorder numbers
  // (left child first); the clusters' members come in walk order.
  const auto clade_nodes = [](int v) { return v > ntax ? 2 * tnodsize[v] - 1 : 1; };
  depth_[start] = 0;
  pre_[start] = 0;
  count_[start] = clade_nodes(start);
  int n = 0;
  walk_[n++] = start;
  for (int at = 0; at < n; ++at) {
    const int v = walk_[at];
    if (v > ntax) {
      const int l = lef[v], r = rig[v], cl = clade_nodes(l);
      depth_[l] = depth_[r] = depth_[v] + 1;
      pre_[l] = pre_[v] + 1;
      pre_[r] = pre_[v] + 1 + cl;
      count_[l] = cl;
      count_[r] = clade_nodes(r);
      walk_[n++] = l;
      walk_[n++] = r;
    }
    const int k = isinclu[v];
    if (k < 0 || k >= static_cast<int>(clusters)) return;
    int& m = base_count_[k];
    if (m == 0) {
      top_[k] = v;
      order_.push_back({depth_[v], pre_[v], k});
    } else if (isinclu[search_anc[v]] != k) {
      return;
    }
    if (m >= room_) return;
    base_[static_cast<size_t>(k) * room_ + m++] = v;
  }
  // Clade sizes that do not fit the tree leave the kept lists unused.
  if (n != count_[start]) return;
  valid_ = true;
  unusable_ = false;
  all_dirty_ = true;
}

void DestinationOrders::renumber(int top) {
  int n = 0;
  walk_[n++] = top;
  for (int at = 0; at < n; ++at) {
    const int v = walk_[at];
    if (v <= ntax) continue;
    const int l = lef[v], r = rig[v];
    depth_[l] = depth_[r] = depth_[v] + 1;
    pre_[l] = pre_[v] + 1;
    pre_[r] = pre_[v] + 1 + count_[l];
    walk_[n++] = l;
    walk_[n++] = r;
  }
}

void DestinationOrders::member_walk(int k, int top, int* out, int* count) const {
  int n = 0;
  out[n++] = top;
  for (int at = 0; at < n; ++at) {
    const int v = out[at];
    if (v <= ntax) continue;
    for (int child : {lef[v], rig[v]})
      if (isinclu[child] == k) out[n++] = child;
  }
  *count = n;
}

bool DestinationOrders::lists_after_clip(int clip, int sister, int** rootend, int** desend) {
  if (!valid_) return false;
  const int h = search_anc[clip];
  if (h == ntax || search_anc[sister] == ntax) {
    all_dirty_ = true;
    dirty_.clear();
    return false;
  }
  const int g = search_anc[sister], u = sis[sister];
  // The lists that the last clip, a put-back or the whole walk rewrote take
  // their kept members again.
  const auto restore = [&](int k) {
    const int* kept = &base_[static_cast<size_t>(k) * room_];
    std::copy(kept, kept + base_count_[k], clusmat[k].members);
  };
  if (all_dirty_)
    for (const Top& t : order_) restore(t.k);
  else
    for (int k : dirty_) restore(k);
  all_dirty_ = false;
  dirty_.clear();
  empty_members();
  // Where a node comes in the walk of the remaining tree: by depth, then by
  // preorder number, the sister's clade a level higher and first below g.
  const int s0 = pre_[sister], s1 = s0 + count_[sister], u0 = pre_[u], u1 = u0 + count_[u];
  const int h0 = pre_[h], h1 = h0 + count_[h], g1 = pre_[g] + 1;
  const auto key = [&](int d, int p) {
    if (s0 <= p && p < s1) {
      --d;
      p += g1 - s0;
    } else if (u0 <= p && p < u1) {
      p += g1 + count_[sister] - u0;
    }
    return static_cast<int64_t>(d) << 32 | static_cast<uint32_t>(p);
  };
  // The hanging node's cluster walked afresh from its top in the remaining tree.
  const int kh = isinclu[h];
  int top = top_[kh];
  if (top == h) top = isinclu[sister] == kh ? sister : -1;
  NodeCluster& hk = clusmat[kh];
  if (top >= 0) member_walk(kh, top, hk.members, &hk.ndest);
  dirty_.push_back(kh);
  // The other clusters: those outside the hanging node's clade keep their
  // order, and so do those in the sister's clade among themselves.
  int na = 0, nb = 0;
  for (const Top& t : order_) {
    if (t.k == kh) continue;
    if (t.pre < h0 || t.pre >= h1)
      first_[na++] = {key(t.depth, t.pre), t.k};
    else if (s0 <= t.pre && t.pre < s1)
      second_[nb++] = {key(t.depth, t.pre), t.k};
  }
  first_[na] = second_[nb] = {INT64_MAX, -1};
  int* des = deslist;
  bool hk_listed = top < 0;
  const int64_t hk_key = hk_listed ? 0 : key(depth_[top], pre_[top]);
  for (int a = 0, b = 0, left = na + nb; left > 0; --left) {
    const Keyed& e = first_[a].key < second_[b].key ? first_[a++] : second_[b++];
    if (!hk_listed && hk_key < e.key) {
      *des++ = kh;
      hk_listed = true;
    }
    *des++ = e.k;
    clusmat[e.k].ndest = base_count_[e.k];
  }
  if (!hk_listed) *des++ = kh;
  *desend = des;
  rerooting_points(
      clip, true, [](int) { return Expand::both; }, rootend);
  for (const int* r = rootlist; r < *rootend; ++r) dirty_.push_back(*r);
  return true;
}

void DestinationOrders::after_put_back(int clip, int) {
  if (!valid_) return;
  const int h = search_anc[clip];
  // (Below the root the walk starts at sis[0] whatever the slots.)
  if (h == ntax) return;
  const int g = search_anc[h];
  const bool g_turned = g != ntax && pre_[lef[g]] != pre_[g] + 1, h_turned = pre_[lef[h]] != pre_[h] + 1;
  if (!g_turned && !h_turned) return;
  const int turned = g_turned ? g : h, r0 = pre_[turned], r1 = r0 + count_[turned];
  renumber(turned);
  for (int v : {g, h}) {
    if (v == g ? !g_turned : !h_turned || (g_turned && isinclu[g] == isinclu[h])) continue;
    const int k = isinclu[v];
    member_walk(k, top_[k], &base_[static_cast<size_t>(k) * room_], &base_count_[k]);
    if (!all_dirty_) dirty_.push_back(k);
  }
  // The clusters by their tops again: only tops in the turned clade moved.
  bool moved = false;
  for (Top& t : order_)
    if (r0 <= t.pre && t.pre < r1) {
      t.pre = pre_[top_[t.k]];
      moved = true;
    }
  if (!moved) return;
  const auto before = [](const Top& a, const Top& b) {
    return a.depth < b.depth || (a.depth == b.depth && a.pre < b.pre);
  };
  for (size_t i = 1; i < order_.size(); ++i) {
    const Top x = order_[i];
    size_t j = i;
    for (; j > 0 && before(x, order_[j - 1]); --j) order_[j] = order_[j - 1];
    order_[j] = x;
  }
}

void wag_reassign_clusters(int clip, int sister, int** rootend, int** desend) {
  reassign_clusters_standard(clip, sister, rootend, desend);
}

int constree_walk_start(int clip, int sister, bool* enter_start) {
  int start = sis[0];
  *enter_start = false;
  if (is_base(search_anc[clip])) {
    start = sister;
  } else if (sister != ntax) {
    const int f = base_above(search_anc[sister]);
    if (f != ntax) {
      start = f;
      *enter_start = true;
    }
  }
  return start == ntax ? sis[0] : start;
}

void reassign_clusters_constree(int clip, int sister, int** rootend, int** desend) {
  empty_members();
  bool enter_start = false;
  const int start = constree_walk_start(clip, sister, &enter_start);
  destinations(
      start, [&](int v) { return !is_base(v) || (enter_start && v == start) ? Expand::both : Expand::none; }, desend);
  rerooting_points(
      clip, !is_base(lef[clip]), [](int v) { return is_base(v) ? Expand::none : Expand::both; }, rootend);
}

void reassign_clusters_float_constree(int clip, int sister, int** rootend, int** desend) {
  const int* F = float_nodsize;
  if (F[clip] == 0) {
    reassign_clusters_standard(clip, sister, rootend, desend);
    return;
  }
  empty_members();
  hardfixpoint = -1;
  int start = sis[0], entered = -1, also_entered = -1;
  const int h = search_anc[clip];
  if (sister == ntax) {
    start = sis[0];
  } else if (is_base(h)) {
    int p = search_anc[sister];
    if (p != ntax && F[p] == F[h]) {
      while (search_anc[p] != ntax && F[search_anc[p]] == F[p]) p = search_anc[p];
      start = p;
    } else {
      start = sister;
    }
  } else {
    const int f = base_above(search_anc[sister]);
    if (f != ntax) {
      const int up = search_anc[f];
      if (up == ntax || F[up] != F[f]) {
        start = entered = f;
      } else {
        int p = up;
        while (search_anc[p] != ntax && F[search_anc[p]] == F[p]) p = search_anc[p];
        start = entered = p;
        also_entered = f;
      }
    }
  }
  if (start == ntax) {
    start = sis[0];
    entered = also_entered = -1;
  }
  // A group base of the remaining tree is a destination but is not entered
  // (only the start and the base it climbed from are): a subtree put below
  // it would join the group, whatever the fixed count of the subtree.
  destinations(
      start, [&](int v) { return is_base(v) && v != entered && v != also_entered ? Expand::none : Expand::both; },
      desend);
  // Inside the clipped subtree a base holding fewer fixed terminals than the
  // subtree lets the rooting pass only towards its fixed terminals.
  const int l = lef[clip];
  rerooting_points(
      clip, !is_base(l) || F[l] == F[clip],
      [&](int v) { return is_base(v) && F[v] != F[clip] ? Expand::same_fixed : Expand::both; }, rootend);
}

void (*choose_reassign_clusters())(int, int, int**, int**) {
  if (!use_treeconstraints)
    reassign_clusters = reassign_clusters_standard;
  else if (is_float_constree)
    reassign_clusters = reassign_clusters_float_constree;
  else
    reassign_clusters = reassign_clusters_constree;
  return reassign_clusters;
}
