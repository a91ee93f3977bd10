// Branch lengths that maximise the Mk-type likelihood of one binary tree.
// Where every branch is searched, the search of lik/length_starts.h, each
// branch given its best length by Newton steps or, with complexes of
// dependent characters, on its scores. Otherwise a stochastic coordinate
// search that starts from lengths derived from the parsimony changes on
// each branch, visits the branches in a random order, and moves each length
// by steps taken in the probability of no change of a two-state character,
// with steps that shrink from pass to pass.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/complex_state.h"
#include "lik/length_starts.h"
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

bool in_tree(int x) { return x >= nt || mkl.lanx[x] != 0; }

// The score with the current length of m, evaluated on its branch.
double branch_score(int m) { return mkl.lanx[m] == nt ? mk_probs_below() : mk_probs_between(m); }

// Starting lengths from the parsimony changes of each branch, with a random
// factor (and the perturbation asked for). The first guess of the Newton
// search takes no random factor (bshift's one from 0.90 to 1.09 stays) and
// makes the rate of change of a branch a length of the model for the
// largest state space, a rate of change near saturation counting as 93% of
// saturation at most.
void starting_lengths(bool first_guess = false) {
  const double K = std::max(mkl.gtotsmax, 2.0);
  const double most = 0.93 * (K - 1) / K;
  for (int j = mkl.tbas - 1; j >= 0; --j) {
    if (j == nt || !in_tree(j)) continue;
    int k = 0;
    const int a = mkl.lanx[j];
    for (int c = 0; c < nc; ++c)
      if (takes_part(c) && !(node_row_cell(j, c) & node_row_cell(a, c))) ++k;
    const int r1 = std::rand(), r2 = std::rand();
    double f = r1 % 3 + 1;
    if (r2 % 2 == 0) f = 1 / f;
    if (first_guess) f = 1;
    if (lik_settings.keep_MP_lens) f = (std::rand() % 20 + 90) / 100.0;
    if (mkl.optimize_but_only_some && !mkl.a_branch_to_do[j]) continue;
    double& len = mkl.blen[j];
    const double rate = k > 0 ? static_cast<double>(k) / mkl.lnc : 1.0 / (3.0 * mkl.lnc);
    len = f * (first_guess ? -(K - 1) / K * std::log(1 - K / (K - 1) * std::min(rate, most)) : rate);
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
// Trees of at most FEW_TAXA taxa are searched from several starts; with
// complexes, from COMPLEX_STARTS random starts, each making
// COMPLEX_FIRST_ROUND sweeps before the better half goes on.
constexpr int FEW_TAXA = 20, COMPLEX_STARTS = 8, COMPLEX_FIRST_ROUND = 2;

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
  std::vector<int> column;
  std::vector<double> w, a, b, r;
  double scaled = 0;
  double value(double t, double* d1, double* d2) const;
  double gain(double t, double x) const;
};

// value(x) - value(t) with few logarithms: without the Mkv correction the
// ratios of the columns' likelihoods at x and at t are multiplied together,
// and the logarithm taken when the product nears the ends of the doubles.
double BranchCurve::gain(double t, double x) const {
  const auto apart = [&] { return value(x, nullptr, nullptr) - value(t, nullptr, nullptr); };
  if (without_invariants) return apart();
  double sum = 0, product = 1, last_r = -1, yt = 0, yx = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    if (r[i] != last_r) {
      last_r = r[i];
      yt = std::exp(-last_r * t);
      yx = std::exp(-last_r * x);
    }
    const double Lt = a[i] + b[i] * yt, Lx = a[i] + b[i] * yx;
    if (!(Lt > 0) || !(Lx > 0)) return apart();
    if (w[i] != 1) {
      sum += w[i] * std::log(Lx / Lt);
      continue;
    }
    product *= Lx / Lt;
    if (product < 1e-200 || product > 1e200) {
      sum += std::log(product);
      product = 1;
    }
  }
  return sum + std::log(product);
}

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
  if (without_invariants) {
    for (int i = 0; i < mkl.nproc; ++i) {
      const int j = mkl.proc[i];
      C.terms[static_cast<size_t>(i)] =
          column_terms(j, mkl.dnis[m][j], mkl.upis[m][j], mkl.dnsc[m][j] + mkl.upsc[m][j]);
    }
    return;
  }
  // Without the Mkv correction only the characters' columns count: their
  // weights and rates once, their two terms on every branch (under equal
  // priors read straight from the vectors).
  if (C.column.empty()) {
    for (int i = 0; i < mkl.nproc; ++i) {
      const int c = mkl.proc[i];
      if (c >= nc) continue;
      C.column.push_back(c);
      C.w.push_back(charcodes[c].weight);
      C.r.push_back(column_terms(c, mkl.dnis[m][c], mkl.upis[m][c], 0).r);
    }
    C.a.resize(C.w.size());
    C.b.resize(C.w.size());
  }
  C.scaled = 0;
  const bool equal = equal_priors();
  for (size_t i = 0; i < C.column.size(); ++i) {
    const int c = C.column[i];
    const int k = column_states(c);
    const double* dn = mkl.dnis[m][c];
    const double* up = mkl.upis[m][c];
    const int scale = mkl.dnsc[m][c] + mkl.upsc[m][c];
    if (equal && k > 1) {
      double D = 0, U = 0, DU = 0;
      for (int s = 0; s < k; ++s) {
        D += dn[s];
        U += up[s];
        DU += dn[s] * up[s];
      }
      C.a[i] = D * U / (k * k);
      C.b[i] = DU / k - C.a[i];
    } else {
      const ColumnTerms T = column_terms(c, dn, up, scale);
      C.a[i] = T.a;
      C.b[i] = T.b;
    }
    C.scaled += C.w[i] * scale * LN2;
  }
}

// One step on the length t of a branch from its curve: a Newton step, or,
// where the curve is not concave or the step would leave the range, halfway
// (on the scale of the logarithm) to the end of the range it points to; a
// step that does not improve is shortened towards t, halving its logarithm,
// until one does. Returns the new length, or t when no better; the gain of
// log-likelihood goes to gain.
double step_on_curve(const BranchCurve& C, double t, double& gain) {
  double d1 = 0, d2 = 0;
  const double x = std::clamp(t, SHORTEST, LONGEST);
  C.value(x, &d1, &d2);
  gain = 0;
  if (d1 == 0) return t;
  const double lo = d1 > 0 ? x : SHORTEST, hi = d1 > 0 ? LONGEST : x;
  double next = d2 < 0 ? x - d1 / d2 : std::sqrt(lo * hi);
  if (!(next > lo && next < hi)) next = std::sqrt(lo * hi);
  for (int k = 0; k < 40 && std::fabs(next - x) > 1e-10 * x; ++k, next = std::sqrt(x * next)) {
    const double g = C.gain(t, next);
    if (g > 0) {
      gain = g;
      return next;
    }
  }
  return t;
}

// The best length of one branch from the curve: Newton steps kept within a
// bracket of a maximum (halving it, on the scale of the logarithm of the
// length, when a step would leave it or when the curve is not concave
// there); one step that improves when `steps` is 1. Returns the new length,
// or t when no better; the gain of log-likelihood goes to gain.
double best_on_curve(const BranchCurve& C, double t, int steps, double& gain) {
  if (steps == 1) return step_on_curve(C, t, gain);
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
  gain = C.gain(t, x);
  return gain > 0 ? x : t;
}

// The up vectors of the root's children (a and b), and of x from its
// parent's and its sister's, for the columns and for the complexes.
void ups_of_root_children(int a, int b) {
  mk_init_ups(a, b);
  if (!complex_count()) return;
  xmk_doupp(a);
  xmk_doupp(b);
}

void ups_of(int x) {
  if (complex_count()) xmk_doupp(x);
  mk_doupp(x);
}

// One walk over every branch, each improved by improve(m) with the vectors
// of its two ends made for the lengths of the moment; the root's two
// branches act as one, of length J, both set to it while the walk runs.
template <class Improve>
void walk_branches(Improve improve) {
  const int a = lef[nt], b = rig[nt];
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
      ups_of_root_children(a, b);
    else
      ups_of(c);
    if (c >= nt) walk.push_back({c, 0});
  }
}

// One pass over every branch, each set to the best length that best_of
// (branch, its length, the gain found) gives it. Returns the gains of the
// single branches; the largest change of a length goes to change. The
// root's two branches act as one.
template <class BestOf>
double branch_pass(const BestOf& best_of, double& change) {
  const int a = lef[nt], b = rig[nt];
  double gains = 0;
  walk_branches([&](int m) {
    const double t = mkl.blen[m];
    double gain = 0;
    const double best = best_of(m, t, gain);
    if (best == t) return;
    gains += gain;
    change = std::max(change, std::fabs(best - t));
    mkl.blen[m] = best;
    if (m == a || m == b) mkl.blen[a] = mkl.blen[b] = best;
  });
  return gains;
}

// One pass over every branch by Newton steps.
double newton_pass(BranchCurve& C, int steps, double& change) {
  return branch_pass(
      [&](int m, double t, double& gain) {
        fill_curve(C, m);
        return best_on_curve(C, t, steps, gain);
      },
      change);
}

// ---------------------------------------------------------------------------
// The search with complexes of dependent characters, whose transition
// probabilities come from matrix exponentials rather than one exponential
// per column: the same walk, each branch searched on its score alone, on
// the scale of the logarithm of its length.
// ---------------------------------------------------------------------------

// The score of the tree as a function of the length of one branch, all
// other lengths as they are; the root's two branches as one, of length J,
// split as they were before the walk (share for the left one).
struct BranchScores {
  int m;
  double share;
  double at(double u) const {
    const double t = std::exp(u);
    const int a = lef[nt], b = rig[nt];
    if (m != a && m != b) {
      mkl.blen[m] = t;
      return mk_probs_between(m);
    }
    const double joined = mkl.blen[a];
    mkl.blen[a] = t * share;
    mkl.blen[b] = t * (1 - share);
    const double score = mk_probs_below();
    mkl.blen[a] = mkl.blen[b] = joined;
    return score;
  }
};

// The best length of a branch on its scores: with `steps` 1 one step that
// improves (the vertex of the parabola through the length and its double
// and half, or the better of those two, at most two steps of the
// logarithm away); otherwise a bracket found by doubling steps, then golden
// sections and parabolas (Brent's method) in at most `steps` scores.
// Returns the new length, or t when no better; the gain of score goes to
// gain.
double best_on_scores(const BranchScores& F, double t, int steps, double& gain) {
  const double lo = std::log(SHORTEST), hi = std::log(LONGEST);
  const double u0 = std::clamp(std::log(std::max(t, SHORTEST)), lo, hi);
  const double f0 = F.at(u0);
  double best_u = u0, best_f = f0;
  auto consider = [&](double u) {
    u = std::clamp(u, lo, hi);
    const double f = F.at(u);
    if (f < best_f) best_f = f, best_u = u;
    return f;
  };
  const double h = LN2;
  if (steps == 1) {
    const double up = consider(u0 + h), down = consider(u0 - h);
    const double curve = up + down - 2 * f0;
    if (curve > 0) {
      const double vertex = u0 + h * (down - up) / (2 * curve);
      if (std::fabs(vertex - u0) > 1e-3 && std::fabs(std::fabs(vertex - u0) - h) > 1e-3)
        consider(std::clamp(vertex, u0 - 2 * h, u0 + 2 * h));
    }
  } else {
    // A bracket around the least score found, by steps that double
    // downhill; a least score at a bound of the lengths is the answer.
    double x = u0, fx = f0, a = u0 - h, c = u0 + h;
    int used = 1;
    double dir = 0;
    const double fu = consider(u0 + h);
    if (fu < f0) {
      dir = 1, a = u0, x = u0 + h, fx = fu;
    } else {
      const double fd = consider(u0 - h);
      ++used;
      if (fd < f0) dir = -1, a = u0, x = u0 - h, fx = fd;
    }
    bool at_bound = false;
    for (double step = 2 * h; dir != 0;) {
      const double next = std::clamp(x + dir * step, lo, hi);
      if (next == x) {
        at_bound = true;
        break;
      }
      const double fn = consider(next);
      if (++used >= steps) break;
      if (!(fn < fx)) {
        c = next;
        break;
      }
      a = x, x = next, fx = fn;
      step *= 2;
    }
    if (a > c) std::swap(a, c);
    // Brent's method on [a, c] from x.
    const double golden = 0.3819660112501051;
    double v = x, w = x, fv = fx, fw = fx, d = 0, e = 0;
    for (; !at_bound && used < steps; ++used) {
      const double middle = (a + c) / 2, tol = 1e-4;
      if (std::fabs(x - middle) <= 2 * tol - (c - a) / 2) break;
      bool parabola = false;
      if (std::fabs(e) > tol) {
        const double r = (x - w) * (fx - fv);
        double q = (x - v) * (fx - fw);
        double p = (x - v) * q - (x - w) * r;
        q = 2 * (q - r);
        if (q > 0) p = -p;
        q = std::fabs(q);
        if (std::fabs(p) < std::fabs(q * e / 2) && p > q * (a - x) && p < q * (c - x)) {
          e = d;
          d = p / q;
          const double z = x + d;
          if (z - a < 2 * tol || c - z < 2 * tol) d = middle > x ? tol : -tol;
          parabola = true;
        }
      }
      if (!parabola) {
        e = x >= middle ? a - x : c - x;
        d = golden * e;
      }
      const double z = std::fabs(d) >= tol ? x + d : x + (d > 0 ? tol : -tol);
      const double fz = consider(z);
      if (fz <= fx) {
        if (z >= x)
          a = x;
        else
          c = x;
        v = w, fv = fw, w = x, fw = fx, x = z, fx = fz;
      } else {
        if (z < x)
          a = z;
        else
          c = z;
        if (fz <= fw || w == x) {
          v = w, fv = fw, w = z, fw = fz;
        } else if (fz <= fv || v == x || v == w) {
          v = z, fv = fz;
        }
      }
    }
  }
  gain = f0 - best_f;
  if (!(gain > 0)) {
    gain = 0;
    return t;
  }
  // A length that the search brings to a bound is that bound.
  double best = std::exp(best_u);
  if (best > LONGEST * (1 - 1e-6)) best = LONGEST;
  if (best < SHORTEST * (1 + 1e-6)) best = SHORTEST;
  return best;
}

// One pass over every branch searched on its scores (share: the left
// root branch's part of J); the search leaves the branch's length as it was.
double scores_pass(int steps, double share, double& change) {
  return branch_pass(
      [&](int m, double t, double& gain) {
        const BranchScores F{m, share};
        const double best = best_on_scores(F, t, steps, gain);
        mkl.blen[m] = t;
        return best;
      },
      change);
}

// One sweep of the Newton search (the vectors of a whole pass made): the
// root's two branches act as one, split again afterwards as they were.
// Returns the score; the gains of the single branches go to gains and the
// largest change of a length to change.
double newton_sweep(BranchCurve* C, int steps, double& gains, double& change) {
  const int a = lef[nt], b = rig[nt];
  const double J = mkl.blen[a] + mkl.blen[b];
  const double share = J > 0 ? mkl.blen[a] / J : 0.5;
  // The down vectors of every node but the root are those of the last
  // whole pass, which the root's branches do not change.
  mkl.blen[a] = mkl.blen[b] = J;
  gains += C ? newton_pass(*C, steps, change) : scores_pass(steps, share, change);
  const double joined = mkl.blen[a];
  mkl.blen[a] = joined * share;
  mkl.blen[b] = joined * (1 - share);
  // Every down vector but the root's is that of the lengths now: the score
  // from the root's.
  mk_dosingle(nt);
  const double total = mk_doroot();
  return total <= -1e21 ? 1e11 : -total;
}

// The lengths leave branches undetermined: at least two, and 2% of all,
// at 0 or as long as the data no longer tell (the root's two as one).
bool undetermined() {
  int branches = 0, open = 0;
  for (int i = 1; i < mkl.nuplist; ++i) {
    const int x = mkl.uplist[i];
    if (x == rig[nt]) continue;
    const double t = mkl.lanx[x] == nt ? mkl.blen[lef[nt]] + mkl.blen[rig[nt]] : mkl.blen[x];
    ++branches;
    if (t < 1e-6 || t > 5) ++open;
  }
  return open >= std::max(2.0, 0.02 * branches);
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
  // Branch by branch where every branch is searched: by Newton steps, or,
  // where complexes need matrices, on the scores of each branch; otherwise
  // the steps on the probability of no change below.
  const bool newton = !mkl.optimize_but_only_some && mkl.botnod < 0;
  const bool reporting = report_status;
  double c = 0;
  if (newton) {
    BranchCurve C;
    const bool by_scores = complexes() > 0;
    LengthSearch S;
    S.lengths = mkl.blen;
    S.count = nodz;
    S.rescore = [] { return mk_updnprobs(); };
    S.sweep = [&](int steps, double& gains, double& change) {
      return newton_sweep(by_scores ? nullptr : &C, steps, gains, change);
    };
    S.start = [](int i) { starting_lengths(i == 0); };
    S.undetermined = [] { return undetermined(); };
    S.several = nt <= FEW_TAXA;
    S.work = static_cast<double>(mkl.nuplist) * mkl.nproc;
    if (by_scores) {
      // A sweep on scores costs several passes of the vectors per branch:
      // fewer starts, each with a shorter first round.
      S.starts = COMPLEX_STARTS;
      S.first_round = COMPLEX_FIRST_ROUND;
    }
    S.report = reporting;
    mkl.capped = !search_lengths(S).stable;
  } else {
    starting_lengths();
    c = mk_updnprobs();
  }
  double e = lik_settings.lik_chg_stren > 0 ? lik_settings.lik_chg_stren : 0.0666;
  for (int p = 1; !newton && p <= lik_settings.outpasses && e >= 1e-6; ++p) {
    if (reporting) joinem(fmt("%sPass %i (%.4f) LN %f to", blanks(p), p, e, c));
    bool improved = false;
    double gain = 0;
    int best = -1;
    for (int i = mkl.tbas - 1; i >= 0; --i) {
      const int m = mkl.brali[i];
      if (!in_tree(m)) continue;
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
