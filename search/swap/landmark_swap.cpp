// Branch swapping with landmark characters. The landmark score of a tree
// comes from the positions its whole shape gives every internal node, so a
// rearrangement is priced by scoring the rearranged tree whole: every
// subtree is clipped in turn, rerooted on each of its branches (TBR) or kept
// in its rooting (SPR), and tried on every branch of the rest of the tree. A
// better tree is taken at once; the perturbation form of ratchet and drift
// takes equally good (or, drifting, slightly worse) trees too, in a random
// clipping order, until it has made its moves.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

namespace {

// One rearrangement estimated: the clade's rooting (-1 as it is), the
// destination, the landmark score of the tree divided at the clip in that
// rooting and the estimated score.
struct Estimate {
  int root, dest;
  double divided, score;
};

struct LandmarkSwap {
  int* tree = nullptr;
  std::vector<int> work, kids;  // the candidate tree; two children per node slot
  // Scratch reused by every clip and every pricing: the path of a rerooting,
  // the rootings of a clip, its hopeful estimates and the clipping order.
  std::vector<int> path, roots, order;
  std::vector<Estimate> hopeful;
  double best = 0;

  void children_of(const int* t) {
    kids.assign(static_cast<size_t>(2 * hinod), -1);
    for (int v = 0; v < hinod; ++v) {
      if (v == ntax || (v && t[v] == 0)) continue;
      const int p = t[v];
      if (p < ntax || p >= hinod) continue;
      int* slot = &kids[static_cast<size_t>(2 * p)];
      (slot[0] < 0 ? slot[0] : slot[1]) = v;
    }
  }
  int sister(int v) const {
    const int* slot = &kids[static_cast<size_t>(2 * tree[v])];
    return slot[0] == v ? slot[1] : slot[0];
  }
  bool below(int x, int v) const {
    for (int steps = 0; x != ntax && steps <= hinod; ++steps, x = tree[x])
      if (x == v) return true;
    return false;
  }
  bool in_tree(int v) const { return v == 0 || (v != ntax && tree[v] != 0); }

  // The clipped subtree of v rerooted on the branch above b (inside the
  // subtree, not a child of v) in the candidate tree.
  void reroot(int v, int b) {
    path.clear();
    for (int x = b; x != v; x = tree[x]) path.push_back(x);
    const int top = path.back();
    const int other = kids[static_cast<size_t>(2 * v)] == top ? kids[static_cast<size_t>(2 * v + 1)]
                                                              : kids[static_cast<size_t>(2 * v)];
    work[static_cast<size_t>(path[0])] = v;
    work[static_cast<size_t>(path[1])] = v;
    for (size_t i = 2; i < path.size(); ++i) work[static_cast<size_t>(path[i])] = path[i - 1];
    work[static_cast<size_t>(other)] = top;
  }

  // The tree with v clipped (its former parent p detached with it) and
  // rerooted at b (b < 0: as it is), in work.
  void clip_into_work(int v, int b) {
    std::copy(tree, tree + hinod, work.begin());
    const int p = tree[v], s = sister(v);
    work[static_cast<size_t>(s)] = tree[p];
    work[static_cast<size_t>(p)] = tree[ntax];
    if (b >= 0) reroot(v, b);
  }

  // The candidate: v (rerooted at b, or as it is when b < 0) joined to the
  // branch above d; its score. The scoring leaves the working positions and
  // the scores of the points to the candidate.
  double price(int v, int b, int d) {
    clip_into_work(v, b);
    const int p = tree[v];
    work[static_cast<size_t>(p)] = work[static_cast<size_t>(d)];
    work[static_cast<size_t>(d)] = p;
    work[static_cast<size_t>(v)] = p;
    dirty = true;
    return schoptimize(work.data(), 1);
  }

  // Whether rearrangements are screened by the landmark estimates: landmark
  // characters alone under equal weights, some estimate trusted.
  bool estimates = false;
  bool dirty = false;  // the points hold a candidate's scoring, not the tree's
};

bool only_landmarks() {
  if (dopiwe || plandsch_errmarg >= 1) return false;
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active && charcodes[c].weight && charcodes[c].datatype != 16) return false;
  return true;
}

}  // namespace

double landmark_swapper(int* tree, int treenum, int mode, int tbr, int perturb, int drift, int moves, int percentage) {
  // The user's constraints and distance limits are kept by the incremental
  // swappers only: a landmark search refuses them rather than break them.
  // The temporary groups of perturbed searches only guide a search; they
  // are not kept here.
  if (use_constraints && do_constraints) errmsg("Landmark searches with constraints not available yet");
  if (tbr_distlim > 0) errmsg("Landmark searches with limited TBR not available yet");
  Keep<double> kept_suboptimal(suboptimal);
  if (mode == 0 && !perturb) suboptimal = 0;
  LandmarkSwap sw;
  sw.tree = tree;
  sw.work.assign(static_cast<size_t>(hinod), 0);
  sw.best = schoptimize(tree, 1);
  sw.estimates = only_landmarks();
  engine_kind(CharKind::landmarks).start_phase();
  const double slack = perturb && drift ? std::max(suboptimal, 0.0) : 0;
  // The clipping order: the node slots in turn, or (perturbing, or asked
  // for) a random order drawn from the seed, reshuffled every pass.
  std::vector<int>& order = sw.order;
  order.resize(static_cast<size_t>(hinod));
  for (int v = 0; v < hinod; ++v) order[static_cast<size_t>(v)] = v;
  int accepted = 0, clips = 0;
  bool moved = true;
  while (moved && !userstop) {
    moved = false;
    if (perturb || randomize_clipping_sequence) quick_randomlist(hinod, order.data(), 1, -1);
    for (int v : order) {
      if (userstop) break;
      if (v == 0 || v == ntax || !sw.in_tree(v) || tree[v] == ntax) continue;
      // Perturbing with a share of the clips to give up at: the pass ends there.
      if (perturb && percentage && percentage < ++clips * 100 / hinod) {
        moved = false;
        break;
      }
      report_search_status(0, sw.best);
      sw.children_of(tree);
      const int p = tree[v], s = sw.sister(v);
      std::vector<int>& roots = sw.roots;
      roots.assign(1, -1);
      if (tbr && v >= ntax)
        for (int b = 0; b < hinod; ++b)
          if (b != v && sw.in_tree(b) && tree[b] != v && sw.below(b, v)) roots.push_back(b);
      double found = 1e300;
      std::vector<int> take;
      uint64_t examined = 0;
      if (sw.estimates && !perturb) {
        // Every rearrangement of the clip estimated; those estimated below
        // the best score are scored whole, the most promising first, until
        // one is better.
        const EngineKind& lm = engine_kind(CharKind::landmarks);
        if (sw.dirty) sw.best = schoptimize(tree, 1);
        sw.dirty = false;
        std::vector<Estimate>& hopeful = sw.hopeful;
        hopeful.clear();
        for (int b : roots) {
          sw.clip_into_work(v, b);
          binmksis(sw.work.data());
          const double divided = lm.divided_score(sw.work.data(), v, s);
          const int hinge = v < ntax ? v : lef[v];
          for (int d = 1; d < hinod; ++d) {
            if (d == ntax || d == p || !sw.in_tree(d) || sw.below(d, v)) continue;
            if (b < 0 && d == s) continue;
            const double estimate = divided + lm.join_increase(sw.work.data(), v, hinge, d);
            lm.restore_working(v, p);
            ++examined;
            if (estimate < sw.best - 1e-9) hopeful.push_back({b, d, divided, estimate});
          }
        }
        std::stable_sort(hopeful.begin(), hopeful.end(),
                         [](const Estimate& x, const Estimate& y) { return x.score < y.score; });
        for (const Estimate& h : hopeful) {
          if (userstop) break;
          const double score = sw.price(v, h.root, h.dest);
          lm.count_error(h.divided, h.score, score);
          if (score < sw.best - 1e-9) {
            found = score;
            take = sw.work;
            break;
          }
        }
        roots.clear();
      }
      for (int b : roots) {
        for (int d = 1; d < hinod && !userstop; ++d) {
          if (d == ntax || d == p || !sw.in_tree(d) || sw.below(d, v)) continue;
          if (b < 0 && d == s) continue;
          const double score = sw.price(v, b, d);
          ++examined;
          const bool better = perturb ? score <= sw.best + slack + 1e-9 : score < sw.best - 1e-9;
          if (better && score < found) {
            found = score;
            take = sw.work;
            if (perturb) break;
          }
        }
        if (!take.empty() && perturb) break;
      }
      // Every rearrangement estimated or scored counts as examined.
      numrearrangs += examined;
      bigrearrangs += numrearrangs / 1000000000ull;
      numrearrangs %= 1000000000ull;
      if (take.empty()) continue;
      std::copy(take.begin(), take.end(), tree);
      sw.best = found;
      sw.dirty = false;
      moved = true;
      ++acceprearrangs;
      if (mode > 0 && !perturb) {
        reorganize_treechklist(treenum, found);
        if (trees_in_mem < maxtrees) {
          std::vector<int> copy(tree, tree + hinod);
          set_ref_sl_score(found);
          full_store_tree(copy.data(), trees_in_mem);
          set_ref_sl_score(-1);
        }
      }
      if (perturb && ++accepted >= moves) {
        moved = false;
        break;
      }
    }
  }
  return optimize_for_swapping(tree);
}

double wagner_and_tbr(int slot) {
  wagner(mem_tree[slot], ranseed);
  if (userstop) return 0;
  schgettree(mem_tree[slot]);
  return tbrswap(anx, slot, 0);
}

void close_search() { end_of_search(); }
