// The checks of the trees in memory before a search: the search packs them
// into its numbering and swaps binary trees, so they must be rooted on the
// outgroup, fulfil the constraints in force, hold exactly the active taxa
// and be fully dichotomous. What can be repaired is repaired (rerooting,
// random resolution); the trees that cannot be used are listed and, after a
// warning, discarded.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "trees/trees.h"

TreeCheckHooks tree_check_hooks;

namespace {

// The tree holds every active taxon and no inactive one (a taxon is in a
// tree when its parent is not 0).
bool matches_active_taxa(const int* tree) {
  for (int t = 0; t < nt; ++t)
    if ((tree[t] != 0) != (taxact[t] != 0)) return false;
  return true;
}

// Lists the trees that fail (numbers as "%4i", ten to a line) under the
// heading, warns, and when the warning is accepted keeps only the others.
template <class Fits>
void discard_failing_trees(Fits fits, const char* heading, const char* warning) {
  ArenaMark scratch;
  signed char* keep = scratch.take<signed char>(trees_in_mem);
  std::vector<int> failing;
  for (int i = 0; i < trees_in_mem; ++i) {
    keep[i] = 1;
    if (fits(mem_tree[i])) continue;
    keep[i] = 0;
    failing.push_back(i);
  }
  if (failing.empty()) return;
  std::string text = "\n";
  text += heading;
  for (size_t k = 0; k < failing.size(); ++k) {
    text += fmt("%4i", failing[k]);
    if (k + 1 == failing.size()) break;
    text += ", ";
    if ((k + 1) % 10 == 0) text += "\n";
  }
  text += "\n\n";
  joinem(text);
  warnem(warning);
  effect_tree_choice(keep);
}

}  // namespace

void chk_tree_status() {
  if (jaking == 1 && !tree_check_hooks.all_commands_allowed()) {
    chk_tree_composition();
    // A search of a replicate that collapses the trees it keeps leaves
    // polytomies, and the swappers take binary trees only: those trees are
    // resolved at random, without the warning in every replicate.
    for (int i = 0; i < trees_in_mem; ++i)
      if (!isbintree(mem_tree[i])) dichotomize_tree(mem_tree[i], std::rand(), 0, 1);
    return;
  }
  chk_tree_rooting();
  if (do_constraints) chk_tree_monophyly();
  chk_tree_composition();
  chk_tree_polytomies();
}

void chk_tree_rooting() {
  bool warned = false;
  for (int i = trees_in_mem - 1; i >= 0; --i) {
    int* tree = mem_tree[i];
    if (tree[outgroup] == nt) continue;
    if (tree[outgroup] == 0)
      myerr("Tree %i does not include current outgroup (%s) and cannot be rerooted", i, taxname_out(outgroup));
    if (!warned) {
      mywarn("Pre-existing trees will be rooted on %s (current outgroup)", taxname_out(outgroup));
      warned = true;
    }
    reroot(tree, outgroup, nt);
  }
}

void chk_tree_monophyly() {
  discard_failing_trees([](int* tree) { return mono_isok(tree) != 0; },
                        "Searches require that pre-existing trees fulfill constraints.\nThe following trees don't "
                        "fulfill them:\n",
                        "Trees not fulfilling constraints will be discarded");
}

void chk_tree_composition() {
  discard_failing_trees([](int* tree) { return matches_active_taxa(tree); },
                        "Searches require that pre-existing trees match active taxa.\nThe following trees don't "
                        "match:\n",
                        "Trees not matching set of active taxa will be discarded");
}

void chk_tree_polytomies() {
  randinit();
  int changed = 0;
  for (int i = 0; i < trees_in_mem; ++i) changed += dichotomize_tree(mem_tree[i], std::rand(), 0, changed);
}
