// Move-acceptance callbacks for ends other than storing trees: how far each
// clipped node travels through equally good moves (floating taxa), and a
// uniform random sample of the optimal trees met by implicit enumeration.
#include <algorithm>
#include <cstdlib>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

int mark_the_floaters = 0;
int (*flolis)[5] = nullptr;
int sample_may_be_biased = 0;

int check_good_moves_for_floaters(CandidateMove* end, CandidateMove*, int x, int a, int s) {
  JoinedSubtree whole(x, s, 1);
  const bool rerooted = tbring && x > ntax && a != x;
  for (CandidateMove* r = gooddest; r < end; ++r) {
    const int d = r->destination;
    if (d < 0) continue;
    if (relative_suboptimal > 0 && !doautowt) {
      if (actlandnc) move_acceptance_hooks.set_curland_updn(r->land_up, r->land_down);
      if (score_checkers.relative_fit_difference(a, d) > relative_suboptimal) continue;
    }
    if (rerooted) flolis[a][0] = std::max(flolis[a][0], distoroot[a] - distoroot[x] - 1);
    if (d == s) continue;
    const int f = comnodis(x, d);
    flolis[x][4] = std::max(flolis[x][4], (distoroot[x] - distoroot[f]) + (distoroot[d] - distoroot[f]) - 1);
    ++flolis[x][3];
  }
  return 0;
}

int check_good_moves_ie_sample(CandidateMove* end, CandidateMove* best, int x, int, int s) {
  double best_score = 0;
  if (best) {
    std::swap(best->score, gooddest[0].score);
    std::swap(best->destination, gooddest[0].destination);
    best_score = gooddest[0].score;
  }
  for (CandidateMove* r = gooddest; r < end; ++r) {
    const int d = r->destination;
    if (d < 0) continue;
    const bool best_move = best && r == gooddest;
    if (best && score_beyond(r->score, best_score + suboptimal)) continue;
    if (!best_move && search_anc[d] == search_anc[s]) continue;
    // The n-th optimal tree takes a place of a full buffer with chance
    // trees_in_mem / n, so that every tree met is held with the same chance.
    int slot = trees_in_mem;
    if (trees_in_mem == 0) {
      sample_may_be_biased = 0;
      ie_sample_count = 1;
      slot = 0;
      if (maxtrees == 0) {
        std::rand();
        continue;
      }
    } else {
      if (++ie_sample_count > 2147483647L) sample_may_be_biased = 1;
      if (trees_in_mem >= maxtrees) {
        const int drawn = std::rand() % 200000000;
        const double share = static_cast<double>(trees_in_mem) / static_cast<double>(ie_sample_count);
        if (drawn >= static_cast<long long>(share * 2e8)) continue;
        slot = std::rand() % trees_in_mem;
      }
    }
    {
      JoinedSubtree joined(x, d, making_move);
      const int k = collapse_and_renumber(mem_tree[slot]);
      if (slot < trees_in_mem) unchain_record(slot);
      treechk[slot].score = r->score;
      treechk[slot].checksum = k;
      push_record(slot);
      if (slot == trees_in_mem && trees_in_mem < maxtrees) set_trees_in_mem(trees_in_mem + 1);
    }
    ++acceprearrangs;
  }
  return 0;
}

void set_exlist_for_htus() {
  if (swapcollapse_exlist) collapse_exclusion_list();
}
