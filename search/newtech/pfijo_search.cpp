// The fixed-pivot search: cycles of perturbation by distorted chunks, TBR
// and mild drifting on each tree, the trees found stored as new trees and
// fused now and then, and the run of the command over the trees in memory.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/frame/frame.h"
#include "search/newtech/fuse.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sector.h"
#include "search/newtech/xmult.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

namespace {

constexpr double NO_SCORE = 1e13;

// Drifting of p after its TBR (score s): the tolerances of the settings
// while each perturbation runs, then TBR. The best tree of the cycle goes
// into kept (score *s); the score of p at the end.
double drift_cycles(int* p, std::vector<int>& kept, double* s) {
  double last = *s;
  for (int d = 0; d < ratss_driftcycles && !userstop; ++d) {
    {
      Keep<double> absolute(suboptimal, ratss_fitd), relative(relative_suboptimal, ratss_rfitd);
      perttbrswap(p, 1, dftshift, 0);
      schoptimize(p, 1);
    }
    last = tbrswap(p, 0, 0);
    if (last <= *s) {
      *s = last;
      std::copy(p, p + hinod, kept.begin());
    }
  }
  return last;
}

// Fuses p with the trees stored since first; the trees it makes are stored
// when the fusing reaches best, and the best of them becomes the best tree
// of the cycles when it beats best. 0 when the buffer has no room.
bool autofuse(int* p, int first, double* best) {
  const int rounds = ratss_autofuse_fuses;
  // The rows of the fused trees follow the trees in memory.
  if (rounds > maxtrees - trees_in_mem) {  // not summed: rounds may be any int
    stop_search_for(2);
    newln();
    myp("Stopping pinon fijo (increase max. trees to continue)");
    return false;
  }
  std::vector<int*> list{p};
  for (int j = first; j < trees_in_mem + rounds; ++j) list.push_back(mem_tree[j]);
  const int n = trees_in_mem - first + 1;
  int count = n;
  double result;
  {
    Keep<int> no_records(treechkshift, -1);
    curalg = 6;
    result = dofuse(&count, list.data(), rounds, 0);
    curalg = 7;
  }
  if (userstop || result > *best) return true;
  int better = -1;
  double least = NO_SCORE;
  for (int j = n; j < count; ++j) {
    const double s = schoptimize(list[static_cast<size_t>(j)], 1);
    if (s < least) {
      least = s;
      better = j;
    }
  }
  if (result < *best && better >= 0) std::copy(list[better], list[better] + hinod, tbuf_ratss);
  for (int j = n; j < count; ++j) full_store_tree(list[static_cast<size_t>(j)], trees_in_mem);
  *best = result;
  if (overall_bestscore < 0 || result < overall_bestscore) overall_bestscore = result;
  return true;
}

void status_line_every_replications(int i) {
  if (xreport_status_reps > 0 && ((i && i % xreport_status_reps == 0) || xreport_status_reps == 1))
    report_search_status(1, -1);
}

}  // namespace

double pinon_fijo(int* p, int slot) {
  Keep<double> absolute(suboptimal), relative(relative_suboptimal);
  const Keep<int> seed_kept = keep_ranseed(ranseed);
  const int first = trees_in_mem;
  int seed = std::rand();
  just_store_tree(p, slot);
  std::copy(p, p + hinod, tbuf_ratss);
  std::vector<int> kept(static_cast<size_t>(hinod));
  double best = NO_SCORE;
  for (int i = 0; i < ratssminsels;) {
    if (maxtrees - trees_in_mem <= 4) {
      newln();
      myp("To continue pinon fijo, increase max. trees to %i or more", maxtrees + 4);
      stop_search_for(2);
      break;
    }
    current_replication = i;
    set_random_seed(seed);
    randinit();
    {
      const Keep<int> temporary = keep_change_trees_in_mem(trees_in_mem);
      effect_pinon_fijo(p);
    }
    if (userstop) break;
    seed = std::rand();
    double s = tbrswap(p, 0, 0);
    std::copy(p, p + hinod, kept.begin());
    const double last = drift_cycles(p, kept, &s);
    full_store_tree(kept.data(), trees_in_mem);
    if (last <= best) {
      best = last;
      if (overall_bestscore < 0 || last < overall_bestscore) overall_bestscore = last;
      std::copy(p, p + hinod, tbuf_ratss);
    } else if (ratssgoback) {
      std::copy(tbuf_ratss, tbuf_ratss + hinod, p);
    }
    if (userstop) break;
    status_line_every_replications(i);
    ++i;
    if (ratss_autofuse && i % ratss_autofuse == 0) {
      if (!autofuse(p, first, &best)) break;
      if (userstop) break;
      if (xreport_status_reps > 0) report_search_status(1, -1);
    }
  }
  if (!ratssgoback) std::copy(mem_tree[slot], mem_tree[slot] + hinod, p);
  return best;
}

void run_pinon_fijo(int tree) {
  notreeerror();
  output_kind(CharKind::links).refuse("the \"pfijo\" command is");
  if (doautowt) errmsg("Cannot run pinon fijo under auto-weighted optimization");
  if (actlandnc) errmsg("Cannot run pinon fijo for landmark data");
  Keep<int> running(sector_state.doing_pinon_fijo, 1);
  curalg = 7;
  start_tree_by_tree_search();

  const bool single = tree >= 0;
  const int first = single ? tree : 0;
  const int end = single ? tree + 1 : trees_in_mem;
  double best = NO_SCORE;
  for (int t = first, done = 0; t < end && !userstop; ++t) {
    current_treenum = t;
    schgettree(mem_tree[t]);
    std::copy(anx, anx + hinod, buf_pinfij);
    const double s = pinon_fijo(buf_pinfij, t);
    just_store_tree(buf_pinfij, t);
    if (s < NO_SCORE && (overall_bestscore < 0 || overall_bestscore > s)) overall_bestscore = s;
    // A tree whose cycles never ran (a full buffer, an interruption) keeps
    // its own score: the closing line never shows the "no score" value.
    best = std::min(best, s < NO_SCORE ? s : schoptimize(buf_pinfij, 1));
    ++done;
    if (report_status && xreport_status_trees > 0 && done % xreport_status_trees == 0) report_search_status(1, -1);
  }

  report_search_status(1, -1);
  mark_search_running(false);
  if (!pf_keepall) clean_mem_trees("resulting");
  put_in_autotreegroups(0, trees_in_mem, "pinon_fijo");
  if (userstop) {
    newln();
    myp("Search was interrupted...");
  }
  show_numrearrangs();
  isaconstsch();
  myp("Pinon Fijo, best score: %s.", std::string(treescoretxt(best)));
  mark_search_running(true);
}
