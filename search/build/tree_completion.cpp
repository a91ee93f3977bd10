// Completion of partial trees: the terminals absent from a search tree
// (parent 0) are added one at a time, in a random order, each on the branch
// where it adds least, the way a Wagner tree adds its terminals. Trees put
// together from pieces of other trees are completed so before they are
// swapped.
#include <algorithm>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

void complete_wagner(int* tree) {
  // Taxon 0 of the search numbering is the outgroup, whichever taxon it is
  // in the data set: every partial tree hangs from it.
  if (use_constraints && (cncneg || use_treeconstraints)) errmsg("Sorry, cannot complete trees with constraints");
  const Keep<int> seed = keep_ranseed(ranseed);
  Keep<double> margin(plandsch_errmarg);
  search_anc = tree;
  quick_randomlist(ntax, ladd, 0, 0);
  partial_schoptimize(tree);
  plandsch_errmarg = 0.0;
  const bool random_insertion = xrandom_addseq != 0;
  if (random_insertion) {
    // The branch list of the first insertion names every internal node but
    // the root (or, with two terminals, the one beside taxon 0).
    int present = 0;
    for (int t = 0; t < ntax; ++t)
      if (t == 0 || tree[t]) ++present;
    quick_randomlist(std::max(1, present - 2), xrandseq, 0, -1);
  }
  if (dopiwe) use_implied_weights_set_pair_checker(xdopiwe_stat);
  for (int j = 1; j < ntax; ++j) {
    if (j > 150 && j % 25 == 0) {
      report_search_status_noscore();
      if (userstop) return;
    }
    const int k = ladd[j];
    if (tree[k]) continue;
    tree[k] = tree[ntax];
    const int n = list_wagner_branches(tree, k);
    const int chosen = scan_wagner_branches(tree, k, waglist, n, random_insertion, false);
    insert_node(k, chosen);
    ++tree[ntax];
    if (dopiwe) piwe_unclip_steps(k, chosen);
    reoptimize_after_move(k);
  }
}
