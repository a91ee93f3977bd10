// Estimates of the landmark length that a rearrangement removes and adds,
// without rescoring the tree: after a clip the divided tree is relaxed by
// Fermat passes from the positions of the last full scoring; for each
// destination one or two new Steiner points join the clade to the
// destination branch between fixed neighbours. All estimates work on the
// points' working positions (tmppositions) and leave the saved ones alone.
// The score parts of a move (how much landmark score it adds on some points
// and removes on others) follow from the points' scores.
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

double curlandup = 0, curlanddn = 0;

namespace {

// The point's multiplier of lengths (1 under implied weighting).
double multiplier(const LandPoint& p) { return dopiwe ? 1 : p.factor * charcodes[p.character].weight * p.userwt; }

// The Fermat routine and its unit for the point.
void fermat_for(const LandPoint& p) {
  fermatpoint = p.dims == 3 ? dofermatpoint_3d : dofermatpoint_2d;
  fermat_scale = p.maxdist;
}

double gap(const LandPoint& p, const LandCoord& a, const LandCoord& b) {
  return land_missing(a) || land_missing(b) ? 0 : land_step(&p, a, b);
}

// The other child of the root than n.
int other_root_child(int n) {
  const int l = lef[ntax];
  return l == n ? sis[l] : l;
}

std::vector<unsigned char> divided_flags;

}  // namespace

double steiner_three(LandPoint* point, int i, int j, int k, int s) {
  LandCoord* pos = point->tmppositions;
  fermatpoint(&pos[s], pos[i], pos[j], pos[k]);
  double sum = 0;
  for (int x : {i, j, k})
    if (!land_missing(pos[x])) sum += land_step(point, pos[s], pos[x]);
  return sum;
}

double divided_landiterpass(const int* tree, LandPoint* point, int a) {
  const int f = tree[a];
  LandCoord* pos = point->tmppositions;
  divided_flags.assign(static_cast<size_t>(hinod), 1);
  std::copy(point->savedpositions, point->savedpositions + (hinod - ntax), pos + ntax);
  const bool internal_a = a >= ntax;
  for (int pass = 1; pass < maxiters; ++pass) {
    bool any = false;
    for (int k = ntax + 1; k < hinod; ++k) {
      if (!tree[k] || k == a || k == f || !divided_flags[static_cast<size_t>(k)]) continue;
      const int l = lef[k], r = rig[k], parent = tree[k];
      const int third = internal_a && parent == a ? sis[k] : parent == ntax ? other_root_child(k) : parent;
      const LandCoord old = pos[k];
      fermatpoint(&pos[k], pos[l], pos[r], pos[third]);
      if (land_node_settled(&pos[k], old, pos[l], pos[r], pos[third])) {
        for (int n : {k, parent, l, r}) divided_flags[static_cast<size_t>(n)] = 1;
        if (internal_a && parent == a) divided_flags[static_cast<size_t>(sis[k])] = 1;
        any = true;
      } else {
        divided_flags[static_cast<size_t>(k)] = 0;
      }
    }
    if (!any) break;
  }
  double length = 0;
  for (int n = 0; n < hinod; ++n) {
    if (n == ntax || n == a || n == f || (n && !tree[n])) continue;
    const int parent = tree[n];
    // The branch between the root's two children counts once: through its
    // internal child, or (when a clip left two terminals there) through the
    // one that is not taxon 0.
    const bool root_terminals = parent == ntax && n < ntax && n != 0 && other_root_child(n) < ntax;
    if (n < ntax && ((parent == ntax && !root_terminals) || land_missing(pos[n]))) continue;
    if (internal_a && parent == a) {
      if (n == lef[a]) continue;
      const int sister = lef[a];
      if (sister < ntax && land_missing(pos[sister])) continue;
      length += land_step(point, pos[n], pos[sister]);
      continue;
    }
    if (parent == ntax) {
      const int other = other_root_child(n);
      if (!land_missing(pos[n]) && !land_missing(pos[other])) length += land_step(point, pos[n], pos[other]);
      continue;
    }
    length += gap(*point, pos[n], pos[parent]);
  }
  return length;
}

namespace {

// The increase of joining a to the branch above c (b: a's first node), less
// the share margin of it.
double landmark_increase(int* tree, int a, int b, int c, double margin) {
  if (margin >= 1) return 0;
  double result = 0;
  LandPoint* p = landlist;
  const int f = tree[a];
  for (int q = 0; q < sch_landnc; ++q) {
    double k0 = konk, e = 1, sum = 0;
    const int mode = land_point_mode(landischar[q], &k0, &e);
    for (int i = 0; i < schgnumrecs[q]; ++i, ++p) {
      if (!takes_part(*p)) continue;
      fermat_for(*p);
      LandCoord* pos = p->tmppositions;
      auto missing = [pos](int n) { return n < 0 || land_missing(pos[n]); };
      // The destination branch runs from c to w (the root's branch to taxon
      // 0 is the branch between taxon 0 and the root's other child).
      const int w = tree[c] == ntax || c == 0 ? other_root_child(c) : tree[c];
      double G = 0;
      if (a < ntax) {
        if (!missing(a)) {
          if (missing(c))
            G = missing(w) ? 0 : land_step(p, pos[a], pos[w]);
          else
            G = steiner_three(p, a, c, w, f) - (missing(w) ? 0 : land_step(p, pos[c], pos[w]));
        }
      } else {
        const int v = tree[b] == a ? sis[b] : tree[b];
        if (!missing(b)) {
          if (!missing(v) && !missing(c) && !missing(w))
            G = steiner_four(p, &pos[f], &pos[a], pos[c], pos[w], pos[b], pos[v]) - land_step(p, pos[b], pos[v]) -
                land_step(p, pos[c], pos[w]);
          else
            G = steiner_three(p, w, b, v, f) - (missing(v) ? 0 : land_step(p, pos[b], pos[v]));
        } else if (missing(c)) {
          G = missing(v) || missing(w) ? 0 : land_step(p, pos[v], pos[w]);
        } else {
          G = steiner_three(p, c, w, v, f) - (missing(w) ? 0 : land_step(p, pos[c], pos[w]));
        }
      }
      G *= multiplier(*p);
      const double e0 = p->divscore;
      if (dopiwe && mode == 0) {
        p->newscore = G + e0;
        const double g2 = std::max(0.0, G + e0);
        result += p->weight * (g2 / (k0 + g2) - e0 / (k0 + e0)) * e;
        sum += g2 - e0;
      } else {
        if (dopiwe && mode == 1) G *= p->userwt;
        if (!dopiwe) result += G;
        p->newscore = e0 + G;
        sum += G;
      }
    }
    homoindnew[q] = sum + homoinddiv[q];
  }
  if (dopiwe && xdopiwe_stat) result += quick_landfits_for_xpiwe();
  result -= margin * result;
  return result < 0 ? 0 : result;
}

}  // namespace

double check_landmark_increase(int* tree, int a, int b, int c) {
  return landmark_increase(tree, a, b, c, plandsch_errmarg);
}

double check_landmark_decrease(int* tree, int a, int c0) {
  if (plandsch_errmarg >= 1) return 0.5;
  const int b = a < ntax ? a : lef[a];
  LandPoint* p = landlist;
  for (int q = 0; q < sch_landnc; ++q) {
    CharCode& cc = charcodes[landischar[q]];
    if (dopiwe && xdopiwe_stat) cc.charfit = cc.auxsteps = 0;
    double k0 = konk, e = 1, sum = 0;
    const int mode = land_point_mode(landischar[q], &k0, &e);
    for (int i = 0; i < schgnumrecs[q]; ++i, ++p) {
      if (!takes_part(*p)) continue;
      fermat_for(*p);
      double o = divided_landiterpass(tree, p, a) * multiplier(*p);
      if (dopiwe && mode == 0) o = std::max(0.0, o - p->minscore);
      p->divscore = o;
      if (dopiwe && mode == 1) o *= p->userwt;
      sum += o;
    }
    cc.auxsteps = sum;
    homoinddiv[q] = sum;
  }
  if (dopiwe && xdopiwe_stat) landfits_for_xpiwe();
  return landmark_increase(tree, a, b, c0, 0.0);
}

void reset_proper_ancvals(int a, int p) {
  for (int i = 0; i < totpoints; ++i) {
    LandPoint& pt = landlist[i];
    if (!takes_part(pt)) continue;
    if (p >= ntax) pt.tmppositions[p] = pt.savedpositions[p - ntax];
    if (a >= ntax) pt.tmppositions[a] = pt.savedpositions[a - ntax];
  }
}
