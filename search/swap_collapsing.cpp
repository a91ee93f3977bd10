// Collapsing by branch swapping: a group of a tree is unsupported when a
// rearrangement as good as the tree (or within the suboptimal limit)
// destroys it. The tree is swapped in a mode in which no move is made: the
// swapper hands every acceptable candidate to the collapsing callback, which
// clears the support marks of the groups the move breaks. Chosen taxa can be
// left out: a move that only shifts them around breaks nothing.
#include <algorithm>
#include <cstdint>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "search/search_private.h"
#include "trees/trees.h"

int swapcollapse = 0;
int* swapcollapse_suprt = nullptr;
signed char* swapcollapse_exlist = nullptr;

namespace {

bool excluded(int v) { return swapcollapse_exlist[v] != 0; }

// Clears the marks from node `from` up to, but not including, `stop`.
void clear_up_to(int from, int stop) {
  for (int v = from, steps = 0; v != stop && v >= 0 && steps < hinod; v = search_anc[v], ++steps)
    swapcollapse_suprt[v] = 0;
}

// The first node from `from` upward, before `stop`, that is not excluded
// (stop when there is none).
int first_kept_up(int from, int stop) {
  int v = from;
  for (int steps = 0; v != stop && steps < hinod && excluded(v); ++steps) v = search_anc[v];
  return v;
}

// Walks the path from `bottom` up to `top` (both on it, top the highest)
// from the top down, and returns the first node that is not excluded, or
// `bottom` when every node above it is.
int first_kept_down(int bottom, int top) {
  int* path = nodlist;
  int n = 0;
  for (int v = bottom, steps = 0; steps < hinod; v = search_anc[v], ++steps) {
    path[n++] = v;
    if (v == top) break;
  }
  for (int i = n - 1; i > 0; --i)
    if (!excluded(path[i])) return path[i];
  return bottom;
}

// The rerooting of the clipped subtree at a (under TBR) breaks the groups of
// the nodes from a's parent up to x.
void clear_rerooting_path(int x, int a) {
  const int p = search_anc[a];
  if (!swapcollapse_exlist) {
    clear_up_to(p, x);
    return;
  }
  // The child of x on the path is the top: from there down, the first node
  // that is not excluded ends the nodes whose groups really change.
  int top = p;
  for (int steps = 0; search_anc[top] != x && steps < hinod; ++steps) top = search_anc[top];
  clear_up_to(p, first_kept_down(p, top));
}

// The move of x onto the branch above d breaks the groups of the nodes
// strictly between d and f and strictly between x and f, f their nearest
// common ancestor.
void clear_move_path(int x, int d) {
  const int f = comnodis(x, d);
  if (!swapcollapse_exlist || !excluded(f)) {
    if (d != f) clear_up_to(search_anc[d], f);
    clear_up_to(search_anc[x], f);
    return;
  }
  if (search_anc[x] == f) {
    clear_up_to(first_kept_up(search_anc[d], f), f);
    return;
  }
  int below_f = search_anc[x];
  for (int steps = 0; search_anc[below_f] != f && steps < hinod; ++steps) below_f = search_anc[below_f];
  clear_up_to(search_anc[x], first_kept_down(search_anc[x], below_f));
}

// The clipped subtree joined back where it was for the life of the guard,
// so that the tree is whole while the moves are walked; its hanging node and
// sister entries as the clip left them afterwards.
class WholeTree {
 public:
  WholeTree(int x, int s)
      : x_(x),
        h_(search_anc[x]),
        making_(making_move, 1),
        sister_(sis[x]),
        hanging_{h_ != x ? search_anc[h_] : 0, h_ != x ? lef[h_] : 0, h_ != x ? rig[h_] : 0, h_ != x ? sis[h_] : 0} {
    insert_node(x, s);
  }
  ~WholeTree() {
    clip_node(x_);
    if (h_ != x_) {
      search_anc[h_] = hanging_[0];
      lef[h_] = hanging_[1];
      rig[h_] = hanging_[2];
      sis[h_] = hanging_[3];
    }
    sis[x_] = sister_;
  }
  WholeTree(const WholeTree&) = delete;
  WholeTree& operator=(const WholeTree&) = delete;

 private:
  int x_, h_;
  Keep<int> making_;
  int sister_;
  int hanging_[4];
};

}  // namespace

void collapse_exclusion_list() {
  for (int t = 0; t < ntax; ++t) swapcollapse_exlist[t] = swapcollapse_exlist[t] > 0 ? 2 : 0;
  binmksis(search_anc);
  const int n = binoptlist(search_anc, nodlist);
  for (int at = n - 1; at >= 0; --at) {
    const int v = nodlist[at];
    swapcollapse_exlist[v] =
        static_cast<signed char>((swapcollapse_exlist[lef[v]] > 1) + (swapcollapse_exlist[rig[v]] > 1));
  }
}

int check_good_moves_for_collapsing(CandidateMove* end, CandidateMove*, int x, int a, int s) {
  const bool rerooted = tbring && x > ntax;
  WholeTree whole(x, s);
  for (CandidateMove* r = gooddest; r < end; ++r) {
    const int d = r->destination;
    if (d < 0) continue;
    if (relative_suboptimal > 0 && !doautowt && relative_fit_difference(a, d) > relative_suboptimal) continue;
    if (rerooted && search_anc[a] != x) {
      clear_rerooting_path(x, a);
      if (d == s) {
        ++acceprearrangs;
        continue;
      }
    } else if (d == s) {
      continue;
    }
    ++acceprearrangs;
    clear_move_path(x, d);
  }
  return 0;
}

void effect_swap_collapsing(double (*swapper)(int*, int, int), int* tree, int* marks, const signed char* ignore) {
  if (!schtag) errmsg("Internal error: called swap-collapsing without having assigned memory!");
  // The swappers work on binary trees only.
  const int count = std::min(tree[nt], nodz);
  {
    ArenaMark forks_memory;
    int* forks = forks_memory.take<int>(nodz);
    getnodfork(tree, forks);
    for (int v = nt; v < count; ++v)
      if (forks[v] != 2) errmsg("Cannot collapse trees with polytomies by branch swapping");
  }
  const bool already_packed = trees_are_packed != 0;
  pack_one_tree(tree);
  ArenaMark scratch;
  Keep<int> mode(swapcollapse, 1);
  Keep<int*> suprt(swapcollapse_suprt, scratch.take<int>(hinod));
  Keep<signed char*> exlist(swapcollapse_exlist, nullptr);
  Keep<int (*)(CandidateMove*, CandidateMove*, int, int, int)> checker(move_checker);
  int* kept = nullptr;
  int listed = 0;
  binmksis(tree);
  if (ignore) {
    swapcollapse_exlist = scratch.take<signed char>(hinod);
    std::fill(swapcollapse_exlist, swapcollapse_exlist + hinod, 0);
    if (already_packed) {
      std::copy_n(ignore, ntax, swapcollapse_exlist);
    } else {
      for (int t = 0; t < nt; ++t)
        if (gotopack[t] >= 0 && gotopack[t] < ntax) swapcollapse_exlist[gotopack[t]] = ignore[t];
    }
    kept = scratch.take<int>(hinod);
    for (int t = 0; t < ntax; ++t) kept[t] = swapcollapse_exlist[t] > 0 ? 0 : 1;
    listed = binoptlist(tree, nodlist);
    for (int at = listed - 1; at >= 0; --at) {
      const int v = nodlist[at];
      kept[v] = (kept[lef[v]] > 0) + (kept[rig[v]] > 0);
    }
  }
  std::fill(swapcollapse_suprt, swapcollapse_suprt + hinod, 1);
  std::fill(marks, marks + nodz, 1);
  if (suboptimal > 0) set_suboptimal_limit(schoptimize(tree, 1));
  swapper(tree, 0, 1);
  if (ignore) {
    binmksis(tree);
    listed = binoptlist(tree, nodlist);
    for (int at = listed - 1; at > 0; --at) {
      const int v = nodlist[at];
      if (swapcollapse_suprt[v] || kept[v] > 1) continue;
      if ((lef[v] > ntax && swapcollapse_suprt[lef[v]]) || (rig[v] > ntax && swapcollapse_suprt[rig[v]]))
        swapcollapse_suprt[v] = 1;
    }
  }
  for (int v = ntax; v < hinod; ++v) marks[v] = swapcollapse_suprt[v];
  unpack_one_tree(tree, marks);
}
