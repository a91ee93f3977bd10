// Branch swapping with landmark characters. The landmark part of a
// rearrangement's score cannot be updated from state sets: it is estimated
// by placing new Steiner points between fixed neighbours, screened with the
// error margin (and a second guess near the margin), and the candidates of
// each block are rescored exactly before a move is made. The swap itself
// (clip order, clusters, checks of the other characters, move checker,
// tree buffer) is that of the TBR swapper; the perturbation pass of the
// ratchet and of drifting takes its moves on the exact landmark score.
#include <algorithm>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "search/swap/tbr_swap.h"
#include "trees/trees.h"

namespace {

// The SPR form counts 2 (terminals - clade) - 3 rearrangements per clip.
void spr_count(int node) {
  const int t = node < ntax ? 1 : tnodsize[node];
  const int n = 2 * (ntax - t) - 3;
  if (n > 0) numrearrangs += static_cast<uint64_t>(n);
  bigrearrangs += numrearrangs / 1000000000ull;
  numrearrangs %= 1000000000ull;
}

}  // namespace

double landmark_swapper(int* tree, int treenum, int mode, int tbr) {
  if (tbr_distlim > 0) return limited_landmark_swapper(tree, treenum, mode, tbr);
  if (use_constraints && use_treeconstraints) fill_constree_sizes();
  choose_reassign_clusters();
  TbrSwap swap(tree, treenum, mode, false);
  if (!tbr) swap.set_spr_form();
  int node = 0;
  while (swap.next_node(node)) {
    if (node == ntax) {
      swap.pass_over();
      continue;
    }
    if (tbr)
      tbr_reset_numrearrangs(node);
    else
      spr_count(node);
    if (swap.pass_after_count(node)) {
      swap.pass_over();
      continue;
    }
    swap.clip(node);
    if (swap.price_former_place()) {
      if (tbr)
        search_clip(swap);
      else
        search_clip_own_rooting(swap);
    }
    if (!swap.finish_clip()) break;
  }
  return swap.finish();
}

void land_perttbrswap(int* tree, int drift, int moves, int percentage) {
  Keep<double> margin(plandsch_errmarg);
  Keep<double> limit(suboptimal_limit);
  single_tree_island = 0;
  PerturbationRule rule;
  rule.drift = drift != 0;
  TbrSwap swap(tree, 0, 0, false, &rule);
  suboptimal_limit = 1e10;
  // Drifting switches the error margin off for its duration.
  if (drift) plandsch_errmarg = 0;
  ArenaMark order_memory;
  int* order = order_memory.take<int>(hinod);
  randomlist(hinod, order, 0, nullptr);
  if (hinod < 12) return;
  int cursor = 0, clips = 0, made = 0;
  while (true) {
    report_search_status_noscore();
    if (userstop) break;
    if (++cursor >= hinod) cursor = 1;
    const int node = order[cursor];
    if (node != ntax) {
      tbr_reset_numrearrangs(node);
      if (!swap.pass_after_count(node)) {
        swap.clip(node);
        swap.price_former_place();
        search_clip(swap);
        if (!swap.found_move()) {
          swap.put_back();
        } else {
          ++made;
          // The ratchet's tolerance shrinks from 1.5 % to 0.1 % with the moves made.
          rule.factor = made - 1 <= 14 ? 1.015 - (made - 1) / 1000.0 : 1.001;
          if (made >= moves) {
            swap.place_only();
            break;
          }
          swap.make_move();
          if (!percentage) clips = 0;
        }
      }
    }
    if (percentage && clips * 100 / hinod > percentage) break;
    if (++clips >= hinod / 6) break;
  }
  single_tree_island = 0;
}

double wagner_and_tbr(int slot) {
  wagner(mem_tree[slot], ranseed);
  if (userstop) return 0;
  schgettree(mem_tree[slot]);
  return tbrswap(anx, slot, 0);
}

void close_search() { end_of_search(); }
