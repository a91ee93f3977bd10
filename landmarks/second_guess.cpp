// The second guess of a move whose landmark estimate fails the bound by less
// than the error margin: the nodes around the new Steiner point of the moved
// clade are relaxed by a few local Fermat passes, on a scratch copy of the
// working positions, and the length they save is the gain subtracted from
// the estimate.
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

int gnumdims = 2;

namespace {

// The point being relaxed (its scale of lengths) and the moved tree.
const LandPoint* guess_point = nullptr;
const int *g_anc = nullptr, *g_lef = nullptr, *g_rig = nullptr;
int list_end = 0, copy_end = 0;
// Per weighting set, its extra length on the candidate tree less the
// savings of the relaxation so far (kept between calls for its room).
std::vector<double> reduced_extra;

double step(int i, int j) {
  return land_missing(xxpt[i]) || land_missing(xxpt[j]) ? 0 : land_step(guess_point, xxpt[i], xxpt[j]);
}

// The third neighbour of s: its parent, or for a child of the root the
// root's other child.
int third_of(int s) {
  const int p = g_anc[s];
  if (p != ntax) return p;
  return g_lef[ntax] == s ? g_rig[ntax] : g_lef[ntax];
}

// The star length of s: with one neighbour missing, the distance between
// the other two.
double star(int s) {
  const int l = g_lef[s], r = g_rig[s], p = third_of(s);
  if (land_missing(xxpt[l])) return step(r, p);
  if (land_missing(xxpt[r])) return step(l, p);
  if (land_missing(xxpt[p])) return step(l, r);
  return xtrip(l, r, p, s);
}

void add_copy(int v) {
  if (v < 0 || v >= hinod) return;
  for (int i = 0; i < copy_end; ++i)
    if (second_guess_copylist[i] == v) return;
  second_guess_copylist[copy_end++] = v;
}

// Lists v (internal, not the root) at distance d unless listed already.
bool add_listed(int v, int d) {
  if (v < ntax || v == ntax || second_guess_dists[v] >= 0) return false;
  second_guess_dists[v] = d;
  second_guess_list[list_end++] = v;
  add_copy(v);
  return true;
}

// Breadth first below the listed nodes from position from on.
void expand_below(int from) {
  for (int at = from; at < list_end; ++at) {
    const int v = second_guess_list[at];
    if (second_guess_dists[v] >= max_refermat_depth) continue;
    for (int ch : {g_lef[v], g_rig[v]}) {
      if (ch >= ntax)
        add_listed(ch, second_guess_dists[v] + 1);
      else
        add_copy(ch);
    }
  }
}

}  // namespace

double xtrip(int i, int j, int k, int s) {
  double sum = 0;
  for (int x : {i, j, k})
    if (!land_missing(xxpt[x])) sum += land_step(guess_point, xxpt[s], xxpt[x]);
  return sum;
}

double triplen(const LandPoint* point, int i, int j, int k, int s) {
  double sum = 0;
  for (int x : {i, j, k})
    if (!land_missing(point->positions[x])) sum += land_step(point, point->positions[s], point->positions[x]);
  return sum;
}

double one_landmark_incremental(int* tree) {
  (void)tree;
  double gain = 0;
  const int first = list_end ? second_guess_list[0] : -1;
  for (int pass = 1; pass <= max_refermat_iters; ++pass) {
    bool any = false;
    for (int at = 0; at < list_end; ++at) {
      const int s = second_guess_list[at];
      if (!second_guess_ischgd[s]) continue;
      const double before = star(s);
      const LandCoord old = xxpt[s];
      fermatpoint(&xxpt[s], xxpt[g_lef[s]], xxpt[g_rig[s]], xxpt[third_of(s)]);
      const bool settled = land_node_settled(&xxpt[s], old, xxpt[g_lef[s]], xxpt[g_rig[s]], xxpt[third_of(s)]);
      gain += before - star(s);
      const bool moved = settled || (pass == 1 && (s == first || (first >= 0 && g_anc[first] == s)));
      if (moved) {
        any = true;
        for (int n : {s, g_anc[s], g_lef[s], g_rig[s]})
          if (n >= 0 && n < hinod) second_guess_ischgd[n] = 1;
      } else {
        second_guess_ischgd[s] = 0;
      }
    }
    if (!any) break;
  }
  return gain;
}

double make_second_guess(int* tree, int a, int b, int c) {
  if (!max_refermat_depth || !max_refermat_iters) return 0;
  const int f = tree[a];
  land_moved_tree(tree, a, b, c, landbuf_anc, landbuf_lef, landbuf_rig, landbuf_sis, space_landnodlist);
  g_anc = landbuf_anc;
  g_lef = landbuf_lef;
  g_rig = landbuf_rig;
  const int top = landbuf_anc[a];
  // A clade joined at the root has the root for its new node, which never moves.
  if (top == ntax) return 0;
  std::fill(second_guess_dists, second_guess_dists + hinod, -1);
  list_end = copy_end = 0;
  add_listed(top, 0);
  expand_below(0);
  // The ancestors up to the depth (the root and the one beyond only copied).
  int v = top;
  for (int d = 1; d <= max_refermat_depth + 1; ++d) {
    v = landbuf_anc[v];
    if (v == ntax || d > max_refermat_depth) {
      add_copy(v);
      break;
    }
    add_listed(v, d);
  }
  // The sisters of the new node and of its ancestors below the root, and
  // what lies below them.
  v = top;
  for (int d = 1; d <= max_refermat_depth && v != ntax; ++d, v = landbuf_anc[v]) {
    const int p = landbuf_anc[v];
    const int sister = landbuf_lef[p] == v ? landbuf_rig[p] : landbuf_lef[p];
    const int from = list_end;
    if (sister >= ntax)
      add_listed(sister, d);
    else
      add_copy(sister);
    expand_below(from);
  }
  // Every neighbour of a listed node is read.
  for (int at = 0; at < list_end; ++at) {
    const int s = second_guess_list[at];
    add_copy(landbuf_lef[s]);
    add_copy(landbuf_rig[s]);
    add_copy(third_of(s));
  }
  double gain = 0;
  // The extra lengths of the landmark sets on the candidate tree, lowered
  // by what the relaxation saves.
  reduced_extra.resize(land_set_fits.size());
  for (size_t s = 0; s < land_set_fits.size(); ++s) reduced_extra[s] = land_set_fits[s].new_extra;
  LandPoint* p = landlist;
  for (int q = 0; q < sch_landnc; ++q) {
    double k0 = konk, e = 1;
    const int mode = land_point_mode(landischar[q], &k0, &e);
    const double W = charcodes[landischar[q]].weight;
    int set = mode == 2 ? landmark_set_of(landischar[q]) : -1;
    if (set >= static_cast<int>(reduced_extra.size())) set = -1;
    const double set_fit_before = set >= 0 ? land_set_fit(set, reduced_extra[static_cast<size_t>(set)]) : 0;
    for (int i = 0; i < schgnumrecs[q]; ++i, ++p) {
      if (!takes_part(*p)) continue;
      gnumdims = p->dims;
      guess_point = p;
      fermatpoint = p->dims == 3 ? dofermatpoint_3d : dofermatpoint_2d;
      fermat_scale = p->maxdist;
      xxpt[0] = p->tmppositions[0];
      second_guess_ischgd[0] = 0;
      for (int at = 0; at < copy_end; ++at) {
        const int n = second_guess_copylist[at];
        xxpt[n] = p->tmppositions[n];
        second_guess_ischgd[n] = 0;
      }
      second_guess_ischgd[top] = 1;
      if (c) second_guess_ischgd[landbuf_anc[top]] = 1;
      const double g = one_landmark_incremental(tree);
      if (dopiwe && mode == 1) {
        gain += g * xdopiwe_factor * W;
      } else if (dopiwe && mode == 2) {
        // The set's extra length counts each character at its weight.
        if (set >= 0) reduced_extra[static_cast<size_t>(set)] -= g * W;
      } else if (dopiwe && mode == 0) {
        const double u = p->newscore, u2 = std::max(0.0, u - g);
        gain += (u / (k0 + u) - u2 / (k0 + u2)) * p->weight * e;
      } else if (!dopiwe) {
        gain += g * (p->factor * W * p->userwt);
      }
    }
    // A character of a set gains what its points' savings lower the set's fit.
    if (set >= 0) gain += set_fit_before - land_set_fit(set, reduced_extra[static_cast<size_t>(set)]);
  }
  reset_proper_ancvals(a, f);
  return gain;
}
