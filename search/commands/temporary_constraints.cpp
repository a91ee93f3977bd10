// Temporary tree constraints of perturbed searches: the search phase of an
// iteration may be kept to the groups that the trees before and after the
// perturbation share. Room is made once, the strict consensus of the two
// trees is imposed as the constraint tree, and the permanent constraints are
// put back after the phase.
#include <algorithm>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/commands/commands.h"
#include "search/search.h"
#include "trees/trees.h"

int* perthardconst = nullptr;

namespace {

int saved_use_constraints = 0, saved_use_treeconstraints = 0;
// The constraint layout that the room was made for (-1: none yet).
int room_layout = -1;

}  // namespace

void make_space_for_temp_constraints() {
  // An automatic xmult makes the room once for its run; a ratchet inside it
  // lays the search memory out anew, and the room with it.
  if (autoxmulting && room_layout == constraint_layouts) return;
  room_layout = constraint_layouts;
  saved_use_constraints = use_constraints;
  saved_use_treeconstraints = use_treeconstraints;
  perthardconst = zloram_of<int>(static_cast<uint64_t>(hinod));
  use_hard_constraint(perthardconst);
  if (use_treeconstraints) return;
  take_constraint_work_arrays(hinod);
}

void a_tight_strict(int** pair, int* result) {
  const int* a = pair[0];
  const int* b = pair[1];
  std::vector<int> size_a(static_cast<size_t>(nodz), 0), size_b(static_cast<size_t>(nodz), 0);
  nodsizes(a, size_a.data());
  nodsizes(b, size_b.data());
  std::copy(a, a + nodz, result);
  // The lowest-numbered terminal below every node of A.
  std::vector<int> lowest(static_cast<size_t>(nodz), -1);
  for (int t = nt - 1; t >= 0; --t) {
    if (!a[t]) continue;
    for (int v = t;; v = a[v]) {
      lowest[static_cast<size_t>(v)] = t;
      if (v == nt) break;
    }
  }
  // The first ancestor of t (or t) with at least f terminals.
  auto first_with = [](const int* tree, const std::vector<int>& size, int t, int f) {
    int v = t;
    while (v != nt && size[static_cast<size_t>(v)] < f) v = tree[v];
    return v;
  };
  std::vector<int> flags(static_cast<size_t>(nodz), 0);
  for (int n = nt + 1; n < a[nt]; ++n) {
    const int f = size_a[static_cast<size_t>(n)];
    const int m = first_with(b, size_b, lowest[static_cast<size_t>(n)], f);
    bool shared = size_b[static_cast<size_t>(m)] == f;
    for (int t = 0; t < nt && shared; ++t) {
      if (!a[t]) continue;
      shared = (first_with(a, size_a, t, f) == n) == (first_with(b, size_b, t, f) == m);
    }
    flags[static_cast<size_t>(n)] = !shared;
  }
  delnodz(result, flags.data());
  reset_nodz(result, nullptr);
}

void create_temporary_constraints(int* a, int* b) {
  const Keep<char> status = keep_report_status(0);
  const Keep<char> breaks = keep_breakable(0);
  const TaxaInForce taxa = keep_taxa_in_force(ntax, hinod);
  int* pair[2] = {a, b};
  if (use_treeconstraints && is_float_constree && float_nodsize) {
    // The floating terminals stand aside from the consensus.
    std::vector<signed char> aside(static_cast<size_t>(hinod), 0);
    for (int t = 0; t < ntax; ++t) aside[static_cast<size_t>(t)] = hardconstis[t] == 0;
    tree_store_hooks.strict_of_two(a, b, perthardconst, aside.data());
  } else if (tree_store_hooks.strict_fits()) {
    tree_store_hooks.strict_of_two(a, b, perthardconst, nullptr);
  } else {
    a_tight_strict(pair, perthardconst);
  }
  set_constraint_use(1, 1);
  use_hard_constraint(perthardconst);
}

void reset_constraints() {
  use_hard_constraint(hardconstis);
  set_constraint_use(saved_use_constraints, saved_use_treeconstraints);
}
