// Branch lengths that maximise the Mk-type likelihood of one binary tree: a
// stochastic coordinate search that starts from lengths derived from the
// parsimony changes on each branch, visits the branches in a random order,
// and moves each length by steps taken in the probability of no change of a
// two-state character, with steps that shrink from pass to pass.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/lik.h"
#include "lik/mk_state.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

// The probability that a two-state character shows no change along a branch
// of length t, and back.
double lentoprob(double t) { return 0.5 + 0.5 * std::exp(-t); }

std::string blanks(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

bool present(int x) { return x >= nt || mkl.lanx[x] != 0; }

// The score with the current length of m, evaluated on its branch.
double branch_score(int m) { return mkl.lanx[m] == nt ? mk_probs_below() : mk_probs_between(m); }

// Starting lengths from the parsimony changes of each branch, with a random
// factor (and the perturbation asked for).
void starting_lengths() {
  for (int j = mkl.tbas - 1; j >= 0; --j) {
    if (j == nt || !present(j)) continue;
    int k = 0;
    const int a = mkl.lanx[j];
    for (int c = 0; c < nc; ++c)
      if (takes_part(c) && !(node_row_cell(j, c) & node_row_cell(a, c))) ++k;
    const int r1 = std::rand(), r2 = std::rand();
    double f = r1 % 3 + 1;
    if (r2 % 2 == 0) f = 1 / f;
    if (lik_settings.keep_MP_lens) f = (std::rand() % 20 + 90) / 100.0;
    if (mkl.optimize_but_only_some && !mkl.a_branch_to_do[j]) continue;
    double& len = mkl.blen[j];
    len = k > 0 ? k * f / mkl.lnc : f / (3.0 * mkl.lnc);
    if (len <= 0) len = 1e-11;
    if (lik_settings.likperturb) {
      const double o = (std::rand() % lik_settings.likperturb + 1) / 100.0;
      if (std::rand() % 2)
        len *= 1 + o;
      else
        len -= o * len;
      if (len <= 0) len = 1e-11;
    }
  }
}

// Moves the length of branch m up and down while the score improves; o is
// its score now. Returns the best score found.
double optimise_branch(int m, int pass, double e, double& o, bool& improved, double c, double& gain, int& best) {
  int d = 1, l = 1;
  double t = e;
  for (;;) {
    const double u = lentoprob(mkl.blen[m]) + d * t;
    const double q = u >= 1 ? 0.49999999999989997 : (u <= 0.5 ? 1.000310945187266e-13 : u - 0.5);
    const double previous = mkl.blen[m];
    mkl.blen[m] = -std::log(2.0) - std::log(q);
    if (mkl.blen[m] > 29) mkl.blen[m] = 30;
    const double w = branch_score(m);
    if (w < o) {
      o = w;
      improved = true;
      if (c - w > gain) {
        gain = c - w;
        best = m;
      }
    } else {
      t *= 0.9;
      mkl.blen[m] = previous;
      if (t < 1e-6 || d == -1) break;
      d = -1;
    }
    ++l;
    if (pass <= 4 && l > 2) break;
  }
  return o;
}

}  // namespace

void prepbintree(const int* tree, int T) {
  std::copy(tree, tree + nodz, mkl.lanx);
  // Children counted from the tree itself: a node with more than two is a
  // polytomy, one with a single child no branching at all.
  const int nodes = tree[nt];
  std::vector<int> children(static_cast<size_t>(nodz), 0);
  for (int x = 0; x < nodes; ++x)
    if (x != nt && tree[x] >= nt && tree[x] < nodes) ++children[static_cast<size_t>(tree[x])];
  for (int x = nodes - 1; x >= nt; --x) {
    if (children[static_cast<size_t>(x)] > 2)
      errmsg("Can't evaluate polytomous trees (node", x, "of tree", T, "is a polytomy)");
    if (children[static_cast<size_t>(x)] < 2)
      errmsg("Can't evaluate trees with unbranched nodes (node", x, "of tree", T, "has a single descendant)");
  }
  mkl.ninternal = mkoptlist(mkl.uplist, mkl.lanx);
  for (int j = nodes - 1; j >= nt; --j) {
    rig[j] = sis[lef[j]];
    sis[rig[j]] = lef[j];
  }
  mkl.nuplist = mkl.ninternal;
  for (int t = nt - 1; t >= 0; --t)
    if (tree[t]) mkl.uplist[mkl.nuplist++] = t;
}

double mk_dolik(const int* tree, int T) {
  mkl.tbas = tree[nt];
  randomlist(mkl.tbas, mkl.brali, -1, nullptr);
  std::copy(tree, tree + nodz, mkl.lanx);
  mkl.dnis = mkl.dnp;
  mkl.upis = mkl.upp;
  {
    const PackedSize plain = keep_packed_size(nt, nodz);
    const Keep<int> no_implied = keep_dopiwe(0);
    optimize(mkl.lanx);
  }
  prepbintree(tree, T);
  set_likconstadd(tree);
  starting_lengths();

  const bool reporting = report_status;
  double c = mk_updnprobs();
  double e = lik_settings.lik_chg_stren > 0 ? lik_settings.lik_chg_stren : 0.0666;
  for (int p = 1; p <= lik_settings.outpasses && e >= 1e-6; ++p) {
    if (reporting) joinem(fmt("%sPass %i (%.4f) LN %f to", blanks(p), p, e, c));
    bool improved = false;
    double gain = 0;
    int best = -1;
    for (int i = mkl.tbas - 1; i >= 0; --i) {
      const int m = mkl.brali[i];
      if (!present(m)) continue;
      mkl.storlen[m] = mkl.blen[m];
      if (mkl.optimize_but_only_some && !mkl.a_branch_to_do[m]) continue;
      if (m == nt || m == mkl.botnod || (mkl.botnod >= 0 && mkl.lanx[mkl.botnod] == m)) continue;
      double o = branch_score(m);
      optimise_branch(m, p, e, o, improved, c, gain, best);
    }
    e = e > 0.005 ? e / 3 : e / 1.5;
    double s = c;
    if (improved) {
      s = mk_updnprobs();
      if (s > c) {
        for (int i = 0; i < mkl.nuplist; ++i) {
          const int x = mkl.uplist[i];
          if (x != best) mkl.blen[x] = mkl.storlen[x];
        }
        s = mk_updnprobs();
      }
    }
    if (reporting) {
      joinem(fmt(" %f", s));
      newln();
    }
    if (p >= 6 && (!improved || c - s < lik_settings.ldelta)) {
      if (reporting) myp("%sSTABILIZED - imprvd = %i , diff. %g!\n", blanks(p + 1), improved ? 1 : 0, c - s);
      break;
    }
    c = s;
  }
  const double f = mk_updnprobs();
  mkl.blen[nt] = 0;
  const double joined = mkl.blen[lef[nt]] + mkl.blen[rig[nt]];
  for (int i = 1; i < mkl.nuplist; ++i) {
    const int x = mkl.uplist[i];
    const double v = mkl.lanx[x] == nt ? joined : mkl.blen[x];
    mkl.last_correl_a = std::min(mkl.last_correl_a, v);
    mkl.last_correl_b = std::max(mkl.last_correl_b, v);
  }
  return f;
}
