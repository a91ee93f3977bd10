// Moves of a clipped subtree in a parent array, for the iterators of
// rearrangements that scripts and macros run: the clip, rerooted under TBR,
// joined to its destination, with the node numbers kept valid.
#include <algorithm>

#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

namespace {

[[noreturn]] void rearranging_error() { errmsg("Unexpected error rearranging tree"); }

// A free node slot of tree t (its node count grows by one).
int new_node(int* t) {
  if (t[nt] >= nodz) rearranging_error();
  return t[nt]++;
}

}  // namespace

void move_clip(const int* work, const int* first_child, const int* next_sibling, const int* forks, int* target, int c,
               int r, int d) {
  const int* w = work;
  const int count = w[nt];
  const int q = w[c];
  const int s = first_child[q] == c ? next_sibling[c] : first_child[q];
  const int above_q = w[q];
  const int pd = w[d];
  int* t = target;
  if (t != w) std::copy(w, w + nodz, t);
  if (c >= nt && r != c) {
    // The clipped subtree is rerooted on the branch above r; c stays its top node.
    const int p = w[r];
    if (p == c) {
      if (forks[c] > 2) {
        const int n = new_node(t);
        for (int i = 0; i < count; ++i)
          if (i != nt && t[i] == c) t[i] = n;
        t[r] = c;
        t[n] = c;
      }
    } else {
      if (p == 0) rearranging_error();
      int prev = p;
      int node = w[p];
      while (node != c) {
        if (node == nt || node == 0) rearranging_error();
        const int next = w[node];
        t[node] = prev;
        prev = node;
        node = next;
      }
      const int x = prev;
      for (int i = 0; i < count; ++i)
        if (i != nt && t[i] == c) t[i] = x;
      t[r] = c;
      t[p] = c;
    }
  }
  if (forks[q] != 2) {
    // The parent keeps its other children: a new node above d holds c and d.
    const int n = new_node(t);
    t[d] = n;
    t[c] = n;
    t[n] = pd;
  } else if (s != d) {
    if (q == nt) {
      // The root keeps its number: its other child's children come up to it,
      // and that child's number goes to the node above d.
      const int now = t[nt];
      for (int i = 0; i < now; ++i)
        if (i != nt && t[i] == s) t[i] = nt;
      t[c] = s;
      t[d] = s;
      t[s] = pd == s ? nt : pd;
    } else {
      t[s] = above_q;
      t[d] = q;
      t[q] = pd;
    }
  }
  if (t != w) reset_nodz(t, nullptr);
}
