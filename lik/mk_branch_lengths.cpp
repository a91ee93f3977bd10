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

// ---------------------------------------------------------------------------
// The search by Newton steps, for trees without complexes whose every branch
// is searched: each branch in turn gets its best length with the rest of the
// tree as it is, the vectors made again along the way, until a pass gains
// less than ldelta.
// ---------------------------------------------------------------------------

constexpr double LN2 = 0.6931471805599453;
constexpr double SHORTEST = 1e-8, LONGEST = 30;
// Trees of at most FEW_TAXA taxa are searched from STARTS starting points,
// or from 100 / taxa when more.
constexpr int FEW_TAXA = 20, STARTS = 5;

int column_states(int j) { return lik_settings.global_morphospace ? static_cast<int>(mkl.gtotsmax) : mkl.localsmax[j]; }

// On one branch of length t the likelihood of column j is
// a + b e^(-r t) times 2^s: the transition probabilities of every model
// here are the priors plus e^(-r t) times the identity less the priors.
struct ColumnTerms {
  double a, b, r;
  int s;
};

ColumnTerms column_terms(int j, const double* dn, const double* up, int scale) {
  const int k = column_states(j);
  const int c = mkl.colchar[j];
  ColumnTerms T{0, 0, 1, scale};
  if (k <= 1) {
    T.a = k == 1 ? dn[0] * up[0] : 0;
    return T;
  }
  const double* pi = equal_priors() || c < 0 ? nullptr : column_priors(c);
  double D = 0, U = 0, DU = 0;
  // The shared invariant column sums over the root's states unweighted.
  const double equal = c < 0 ? 1.0 : 1.0 / k;
  for (int m = 0; m < k; ++m) {
    const double p = pi ? pi[m] : equal;
    D += p * dn[m];
    U += p * up[m];
    DU += p * dn[m] * up[m];
  }
  T.a = D * U;
  T.b = DU - D * U;
  const double G = pi ? mkl.gtotsmax : k;
  T.r = G > 1 ? G / (G - 1) : 1;
  return T;
}

// The log-likelihood of the tree as a function of the length of one
// branch, with its first two derivatives.
struct BranchCurve {
  std::vector<ColumnTerms> terms;    // per processed column, in the order of proc
  std::vector<int> first_invariant;  // per processed column of a character, where its invariant columns start (-1)
  int shared = -1;                   // where the shared invariant column is (-1)
  // Without the Mkv correction, the terms of the characters' columns side
  // by side with their weights, and the log of the powers of 2 they carry.
  std::vector<double> w, a, b, r;
  double scaled = 0;
  double value(double t, double* d1, double* d2) const;
};

double BranchCurve::value(double t, double* d1, double* d2) const {
  const bool want = !d1;  // the value itself, or only its derivatives
  double f = 0, f1 = 0, f2 = 0;
  if (!without_invariants) {
    double last_r = -1, y = 0;
    const size_t n = w.size();
    for (size_t i = 0; i < n; ++i) {
      if (r[i] != last_r) {
        last_r = r[i];
        y = std::exp(-last_r * t);
      }
      const double L = a[i] + b[i] * y;
      if (!(L > 0)) return -1e300;
      if (want) f += w[i] * std::log(L);
      const double q = r[i] * b[i] * y / L;
      f1 -= w[i] * q;
      f2 += w[i] * (r[i] * q - q * q);
    }
    if (d1) *d1 = f1;
    if (d2) *d2 = f2;
    return f + scaled;
  }
  // Columns share a few rates: e^(-r t) once for each run of equal r.
  double last_r = -1, last_y = 0;
  auto decay = [&](double rate) {
    if (rate != last_r) {
      last_r = rate;
      last_y = std::exp(-rate * t);
    }
    return last_y;
  };
  // The Mkv correction: the probability of a variable pattern (one shared
  // invariant column, or one per state of each character).
  auto invariants = [&](int from, int count, double& B, double& B1, double& B2) {
    B = 1, B1 = 0, B2 = 0;
    for (int l = from; l < from + count; ++l) {
      const ColumnTerms& T = terms[static_cast<size_t>(l)];
      const double y = decay(T.r);
      B -= std::ldexp(T.a + T.b * y, T.s);
      B1 += std::ldexp(T.r * T.b * y, T.s);
      B2 -= std::ldexp(T.r * T.r * T.b * y, T.s);
    }
  };
  double B = 1, B1 = 0, B2 = 0;
  if (shared >= 0) invariants(shared, 1, B, B1, B2);
  for (int i = 0; i < mkl.nproc; ++i) {
    const int c = mkl.proc[i];
    if (c >= nc) continue;
    const double weight = charcodes[c].weight;
    const ColumnTerms& T = terms[static_cast<size_t>(i)];
    const double y = decay(T.r), L = T.a + T.b * y;
    if (!(L > 0)) return -1e300;
    if (want) f += weight * (std::log(L) + T.s * LN2);
    const double q = T.r * T.b * y / L;
    f1 -= weight * q;
    f2 += weight * (T.r * q - q * q);
    if (without_invariants == 2) invariants(first_invariant[static_cast<size_t>(i)], column_states(c), B, B1, B2);
    if (without_invariants) {
      if (!(B > 0)) return -1e300;
      if (want) f -= weight * std::log(B);
      f1 -= weight * B1 / B;
      f2 -= weight * (B2 * B - B1 * B1) / (B * B);
    }
  }
  if (d1) *d1 = f1;
  if (d2) *d2 = f2;
  return f;
}

// The curve of the branch of m (its vectors dnis[m], upis[m]).
void fill_curve(BranchCurve& C, int m) {
  if (C.terms.size() != static_cast<size_t>(mkl.nproc)) {
    // Where each column lies in the order of the passes, once.
    C.terms.resize(static_cast<size_t>(mkl.nproc));
    std::vector<int> at(static_cast<size_t>(mkl.ncols), -1);
    for (int i = 0; i < mkl.nproc; ++i) at[static_cast<size_t>(mkl.proc[i])] = i;
    C.first_invariant.assign(static_cast<size_t>(mkl.nproc), -1);
    for (int i = 0; i < mkl.nproc; ++i) {
      const int c = mkl.proc[i];
      if (c < nc && without_invariants == 2)
        C.first_invariant[static_cast<size_t>(i)] = at[static_cast<size_t>(mkl.invcol[c])];
    }
    C.shared = without_invariants == 1 ? at[static_cast<size_t>(nc)] : -1;
  }
  for (int i = 0; i < mkl.nproc; ++i) {
    const int j = mkl.proc[i];
    C.terms[static_cast<size_t>(i)] = column_terms(j, mkl.dnis[m][j], mkl.upis[m][j], mkl.dnsc[m][j] + mkl.upsc[m][j]);
  }
  if (without_invariants) return;
  C.w.clear(), C.a.clear(), C.b.clear(), C.r.clear();
  C.scaled = 0;
  for (int i = 0; i < mkl.nproc; ++i) {
    const int c = mkl.proc[i];
    if (c >= nc) continue;
    const ColumnTerms& T = C.terms[static_cast<size_t>(i)];
    const double weight = charcodes[c].weight;
    C.w.push_back(weight);
    C.a.push_back(T.a);
    C.b.push_back(T.b);
    C.r.push_back(T.r);
    C.scaled += weight * T.s * LN2;
  }
}

// The best length of one branch from the curve: Newton steps kept within a
// bracket of a maximum (halving it, on the scale of the logarithm of the
// length, when a step would leave it or when the curve is not concave
// there). Returns the new length, or t when no better; the gain of
// log-likelihood goes to gain.
double best_on_curve(const BranchCurve& C, double t, int steps, double& gain) {
  double lo = SHORTEST, hi = LONGEST, d1 = 0, d2 = 0, x = std::clamp(t, lo, hi);
  for (int k = 0; k < steps; ++k) {
    C.value(x, &d1, &d2);
    if (d1 == 0) break;
    if (d1 > 0)
      lo = x;
    else
      hi = x;
    double next = d2 < 0 ? x - d1 / d2 : std::sqrt(lo * hi);
    if (!(next > lo && next < hi)) next = std::sqrt(lo * hi);
    const bool done = std::fabs(next - x) <= 1e-10 * x;
    x = next;
    if (done) break;
  }
  // A length that the halvings bring to a bound is that bound.
  if (x > LONGEST * (1 - 1e-6)) x = LONGEST;
  if (x < SHORTEST * (1 + 1e-6)) x = SHORTEST;
  const double before = C.value(t, nullptr, nullptr), after = C.value(x, nullptr, nullptr);
  gain = after - before;
  return gain > 0 ? x : t;
}

// One pass over every branch; the root's two branches act as one, of length
// J, both set to it while the pass runs. Returns the gains of the single
// branches; the largest change of a length goes to change.
double newton_pass(BranchCurve& C, int steps, double& change) {
  const int a = lef[nt], b = rig[nt];
  double gains = 0;
  auto improve = [&](int m) {
    fill_curve(C, m);
    const double t = mkl.blen[m];
    double gain = 0;
    const double best = best_on_curve(C, t, steps, gain);
    if (best == t) return;
    gains += gain;
    change = std::max(change, std::fabs(best - t));
    mkl.blen[m] = best;
    if (m == a || m == b) mkl.blen[a] = mkl.blen[b] = best;
  };
  struct Visit {
    int x, stage;
  };
  std::vector<Visit> walk{{nt, 0}};
  while (!walk.empty()) {
    const int x = walk.back().x;
    const int stage = walk.back().stage++;
    if (stage == 2) {
      if (x != nt) improve(rig[x]);
      if (x != nt) mk_dosingle(x);
      walk.pop_back();
      continue;
    }
    if (stage == 1) improve(lef[x]);
    const int c = stage == 0 ? lef[x] : rig[x];
    if (x == nt)
      mk_init_ups(a, b);
    else
      mk_doupp(c);
    if (c >= nt) walk.push_back({c, 0});
  }
  return gains;
}

// The search itself; returns whether it stabilized before the limit of passes.
bool newton_search(double& c) {
  const bool reporting = report_status;
  const int a = lef[nt], b = rig[nt];
  const double share = mkl.blen[a] + mkl.blen[b] > 0 ? mkl.blen[a] / (mkl.blen[a] + mkl.blen[b]) : 0.5;
  BranchCurve C;
  const int steps = 10 * std::max(lik_settings.inpasses, 1);  // Newton steps per branch and visit
  double largest = 0;
  bool stable = false;
  for (int p = 1; p <= lik_settings.outpasses; ++p) {
    if (reporting) joinem(fmt("%sPass %i (%.4f) LN %f to", blanks(p), p, largest, c));
    largest = 0;
    // The down vectors of every node but the root are those of the last
    // whole pass, which the root's branches do not change.
    const double J = mkl.blen[a] + mkl.blen[b];
    mkl.blen[a] = mkl.blen[b] = J;
    newton_pass(C, steps, largest);
    const double joined = mkl.blen[a];
    mkl.blen[a] = joined * share;
    mkl.blen[b] = joined * (1 - share);
    // Every down vector but the root's is that of the lengths now: the
    // score from the root's.
    mk_dosingle(nt);
    const double total = mk_doroot();
    const double s = total <= -1e21 ? 1e11 : -total;
    if (reporting) {
      joinem(fmt(" %f", s));
      newln();
    }
    stable = p >= 2 && c - s < lik_settings.ldelta;
    if (stable && reporting) myp("%sSTABILIZED - imprvd = %i , diff. %g!\n", blanks(p + 1), s < c ? 1 : 0, c - s);
    c = std::min(c, s);
    if (stable) break;
  }
  if (!stable && reporting)
    myp("%sPASS LIMIT (%i) REACHED - not stabilized!\n", blanks(lik_settings.outpasses + 1), lik_settings.outpasses);
  return stable;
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
  // Branch by branch by Newton steps where every branch is searched and no
  // complex needs matrices; otherwise the steps on the probability of no
  // change below.
  const bool newton = !mkl.optimize_but_only_some && mkl.botnod < 0 && !complexes();
  if (newton) {
    // A small tree may have several maxima of its likelihood, each branch
    // at its best with the others as they are: the search starts from
    // several random starting lengths there, and the best end stays.
    const int starts = nt <= FEW_TAXA ? std::max(STARTS, 100 / nt) : 1;
    std::vector<double> best(mkl.blen, mkl.blen + nodz);
    double best_score = 0;
    for (int r = 0; r < starts; ++r) {
      if (r) {
        starting_lengths();
        c = mk_updnprobs();
      }
      const bool stable = newton_search(c);
      if (r == 0 || c < best_score) {
        best_score = c;
        mkl.capped = !stable;
        std::copy(mkl.blen, mkl.blen + nodz, best.begin());
      }
    }
    std::copy(best.begin(), best.end(), mkl.blen);
  }
  double e = lik_settings.lik_chg_stren > 0 ? lik_settings.lik_chg_stren : 0.0666;
  for (int p = 1; !newton && p <= lik_settings.outpasses && e >= 1e-6; ++p) {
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
