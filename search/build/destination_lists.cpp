// The destinations and rerooting points of a clip sorted into node clusters,
// in the order in which the swappers try them: without constraints, under
// hard tree constraints, and under hard tree constraints with floating taxa.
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
