// Exact rescoring of the moves that the landmark estimates left as
// candidates: each candidate's tree is built on a copy of the working tree
// (the clipped clade rerooted and inserted at its destination) and scored
// whole for the landmark characters; the errors of the estimates are
// counted, and the candidates no better than the best (or beyond the
// suboptimal limit) are dropped. Also the landmark up and down parts of a
// move, which the relative fit difference of moves needs.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

int* ganc = nullptr;

namespace {

// Children counted per node while the child arrays of a copy are built.
std::vector<unsigned char> forks;

}  // namespace

void landtbreroot(int b, int a, int* tree) {
  if (b == a || a < ntax || tree[b] == a) return;
  // The path from b up to a's child on it; each node on it becomes the
  // child of the node below it, and a's other child hangs from the top.
  int top = b;
  while (tree[top] != a) top = tree[top];
  const int other = lef[a] == top ? rig[a] : lef[a];
  int below = b, at = tree[b];
  tree[b] = a;
  while (below != top) {
    const int next = tree[at];
    tree[at] = below == b ? a : below;
    below = at;
    at = next;
  }
  tree[other] = top;
}

void landtbrinsert(int a, int c, int* tree) {
  const int f = tree[a];
  if (f == a) {
    // A clade clipped from the root: it joins taxon 0 under the root.
    tree[a] = ntax;
    tree[0] = ntax;
    return;
  }
  tree[f] = tree[c];
  tree[c] = f;
}

int land_moved_tree(const int* tree, int a, int b, int c, int* out, int* l, int* r, int* s, int* list) {
  std::copy(tree, tree + hinod, out);
  landtbreroot(b, a, out);
  landtbrinsert(a, c, out);
  // The child arrays in the order binmksis gives them, and the internal
  // nodes parents first (as binoptlist lists them).
  forks.assign(static_cast<size_t>(hinod), 0);
  for (int t = ntax - 1; t >= 0; --t) {
    if (!out[t]) continue;
    int from = t;
    for (int p = out[t];; p = out[p]) {
      if (forks[static_cast<size_t>(p)]++ == 0) {
        l[p] = from;
        if (p == ntax) break;
        from = p;
        continue;
      }
      r[p] = from;
      s[from] = l[p];
      s[l[p]] = from;
      break;
    }
  }
  int n = 0;
  list[n++] = ntax;
  for (int at = 0; at < n; ++at) {
    const int v = list[at];
    if (l[v] >= ntax) list[n++] = l[v];
    if (r[v] >= ntax) list[n++] = r[v];
  }
  return n;
}

double check_full_land_score(int b, int c, int a, int slot) {
  land_moved_tree(ganc, a, b, c, landbuf_anc, landbuf_lef, landbuf_rig, landbuf_sis, space_landnodlist);
  double s;
  {
    // The copy's child arrays stand in for the working tree's while it is scored.
    Keep<NodeArrays> arrays = keep_node_arrays();
    node_arrays.lef = landbuf_lef;
    node_arrays.rig = landbuf_rig;
    node_arrays.sis = landbuf_sis;
    s = sch_landoptimize(space_landnodlist, landbuf_anc, 0, 0);
    if (dopiwe && xdopiwe_stat) s += check_landfits_for_xpiwe();
    mark_land_sup_branches(slot, landbuf_anc, 0);
  }
  return s;
}

namespace {

// The up and down parts from values w (on the tree) and n (after the move)
// of character c, turned into fits under implied weighting.
void add_parts(double w, double n, int c, double& up, double& down) {
  if (dopiwe) {
    const double W = charcodes[c].weight;
    const int set = landmark_set_of(c);
    const bool fixed = xdopiwe_stat && xdopiwe_fixwt_user && xdopiwe_fixwt_user[c];
    if (set >= 0) {
      // In a weighting set each value takes its share of the set's fit.
      w *= W * land_set_share(set, 1);
      n *= W * land_set_share(set, 0);
    } else if (fixed) {
      w *= xdopiwe_factor * W;
      n *= xdopiwe_factor * W;
    } else {
      const double x = xdopiwe_stat && multik_is_on ? multik_equal_factor(c) : 1;
      w = W * x * w / (w + konk);
      n = W * x * n / (n + konk);
    }
  }
  if (n > w) up += n - w;
  if (w > n) down += w - n;
}

void landmark_parts(double& up, double& down) {
  up = down = 0;
  if (sample_configs) {
    for (int q = 0; q < sch_landnc; ++q) add_parts(homoindwhole[q], homoindnew[q], landischar[q], up, down);
    return;
  }
  for (int i = 0; i < totpoints; ++i) {
    const LandPoint& p = landlist[i];
    if (takes_part(p)) add_parts(p.score, p.newscore, p.character, up, down);
  }
}

}  // namespace

void fill_landmark_updns(CandidateMove* record) { landmark_parts(record->land_up, record->land_down); }

void quick_set_curland_updn() {
  double up = 0, down = 0;
  landmark_parts(up, down);
  curlanddn = down;
  curlandup = up - plandsch_errmarg * up;
}

double recheck_good_landmark_moves(int* tree, CandidateMove* end, CandidateMove** best_record, int a, int b,
                                   int* best_destination, double bound, int relative) {
  ganc = tree;
  const bool strict = !(suboptimal > 0 && relative);
  double best = strict ? bound : LAND_UNREACHABLE;
  for (CandidateMove* r = gooddest; r < end; ++r) {
    if (r->destination < 0) continue;
    // Each recheck scores a whole tree, seconds on large data: the time-out
    // and the interrupt keys are looked at before each one, and once the
    // search must stop the candidates not rescored are dropped.
    search_checkpoint();
    if (userstop) {
      for (; r < end; ++r) r->destination = -1;
      break;
    }
    const double land = check_full_land_score(b, r->destination, a, static_cast<int>(r - gooddest));
    const double exact = r->score + land;
    if (plandsch_errmarg < 1) process_error_margin(r->estimate - r->score, land);
    if (!strict) fill_landmark_updns(r);
    if (std::fabs(exact - best) <= 1e-9) {
      r->score = best;
      if (!strict) lower_suboptimal_limit(suboptimal + best);
      continue;
    }
    r->score = exact;
    if (!strict) lower_suboptimal_limit(exact + suboptimal);
    if (exact < best) {
      best = exact;
      *best_record = r;
      *best_destination = r->destination;
    }
  }
  const double limit = strict ? best : suboptimal_limit;
  for (CandidateMove* r = gooddest; r < end; ++r)
    if (r->score > limit) r->destination = -1;
  return best;
}
