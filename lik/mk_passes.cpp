// The computing core of the Mk-type likelihoods on a binary tree with branch
// lengths: transition probabilities of one branch (equal priors in the
// two-value form, other priors as a matrix), the down and up passes of
// conditional likelihoods over all columns at once, and the log-likelihood of
// the tree at the root or on one branch, with the Mkv correction.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/core.h"
#include "data/data.h"
#include "lik/complex_state.h"
#include "lik/lik.h"
#include "lik/mk_state.h"
#include "trees/trees.h"

namespace {

constexpr double ZERO_LIKELIHOOD = -1e21;

double length_of(int x) { return mkl.blen[x] <= 0 ? 1e-9 : mkl.blen[x]; }

// The state count of a column.
int states_of(int j) { return lik_settings.global_morphospace ? static_cast<int>(mkl.gtotsmax) : mkl.localsmax[j]; }

// Transition values of the branch of x (length t) for column j: the two
// values under equal priors, else the matrix.
struct Branch {
  double two[2];
  double** P;
};

void set_branch(Branch& b, int x, int j, double** matrix) {
  if (equal_priors()) {
    mk_set_ptrx(x, j, b.two);
    b.P = nullptr;
  } else {
    mkef_set_ptrx(x, j, matrix);
    b.P = matrix;
  }
}

// Sum over u of P[s][u] * v[u] for every s below k.
void propagate(const Branch& b, const double* v, int k, double* out) {
  if (!b.P) {
    double sum = 0;
    for (int u = 0; u < k; ++u) sum += v[u];
    for (int s = 0; s < k; ++s) out[s] = b.two[0] * v[s] + b.two[1] * (sum - v[s]);
    return;
  }
  for (int s = 0; s < k; ++s) {
    double sum = 0;
    const double* row = b.P[s];
    for (int u = 0; u < k; ++u) sum += row[u] * v[u];
    out[s] = sum;
  }
}

// The down vectors of column j from children l and r into dest; returns
// their scale.
int down_column(int j, int l, int r, double* dest) {
  const int k = states_of(j);
  Branch bl, br;
  set_branch(bl, l, j, mkl.mkef_lptrx);
  set_branch(br, r, j, mkl.mkef_rptrx);
  double a[LIK_MAXSTATES], b[LIK_MAXSTATES];
  propagate(br, mkl.dnis[r][j], k, a);
  propagate(bl, mkl.dnis[l][j], k, b);
  return mkl.dnsc[l][j] + mkl.dnsc[r][j] + scaled_product(a, b, dest, k);
}

// The prior of position m of character c (c < 0: the shared column).
double prior(int c, int m, int k) {
  if (c < 0 || equal_priors()) return 1.0 / k;
  return column_priors(c)[m];
}

// Sum over m of pi_m * dn[m] * (sum over u of P[m][u] * up[u]) for column j
// on the branch of x; with no branch (x < 0), sum of pi_m * dn[m].
double column_likelihood(int j, int x, const double* dn, const double* up, bool weigh_priors) {
  const int k = states_of(j);
  const int c = mkl.colchar[j];
  double across[LIK_MAXSTATES];
  if (x >= 0) {
    Branch b;
    set_branch(b, x, j, mkl.mkef_mptrx);
    propagate(b, up, k, across);
  }
  double L = 0;
  for (int m = 0; m < k; ++m) L += (weigh_priors ? prior(c, m, k) : 1.0) * dn[m] * (x >= 0 ? across[m] : 1.0);
  return L;
}

// The power of 2 of column j's vectors at a place of the tree (see evaluate).
int scale_of(int j, const int* dsc, const int* usc) { return dsc[j] + (usc ? usc[j] : 0); }

// The log-likelihood from the vectors of one place of the tree: the root's
// down vectors (x < 0, dn the root's vectors, up unused) or the branch of x
// (dn and up its vectors); dsc and usc are their scales (usc null at the
// root). Writes each character's value when asked to; the scaling
// correction goes to each character or to the total only.
double evaluate(int x, double** dn, const int* dsc, double** up, const int* usc, bool write_values,
                bool warn_negative) {
  double total = 0;
  double B = 1;
  // The probability of an invariant pattern, from a column and its scale.
  auto invariant = [&](int col, bool weigh_priors) {
    return std::ldexp(column_likelihood(col, x, dn[col], x >= 0 ? up[col] : nullptr, weigh_priors),
                      scale_of(col, dsc, usc));
  };
  if (without_invariants == 1) B = 1 - invariant(nc, false);
  for (int i = 0; i < mkl.nproc; ++i) {
    const int c = mkl.proc[i];
    if (c >= nc) continue;
    const int k = states_of(c);
    const double w = charcodes[c].weight;
    if (k <= 0) {
      total += ZERO_LIKELIHOOD;
      continue;
    }
    if (without_invariants == 2) {
      double inv = 0;
      for (int l = 0; l < k; ++l) inv += invariant(mkl.invcol[c] + l, true);
      B = 1 - inv;
      if (B < 0) {
        if (warn_negative) warnem(fmt("P(invariant)for ch. %i is %g --changed to ZERO \n", c, B));
        B = 0;
      }
    }
    const double L = column_likelihood(c, x, dn[c], x >= 0 ? up[c] : nullptr, true);
    // A variable pattern cannot be likelier than all variable patterns
    // together: with no room left for them the character counts as
    // impossible rather than infinitely likely.
    if (L == 0 || !std::isfinite(L) || (without_invariants && !(B > 0))) {
      total += ZERO_LIKELIHOOD;
      if (write_values) charcodes[c].charfit = 0;
      continue;
    }
    double lnL = std::log(L) + scale_of(c, dsc, usc) * LIK_LN2;
    if (without_invariants) lnL -= std::log(B);
    total += w * lnL;
    if (write_values) charcodes[c].charfit = -lnL;
    if (nt > 40) {
      total -= w * mkl.lik_constadd;
      if (write_values) {
        charcodes[c].charfit += mkl.lik_constadd;
        if (charcodes[c].charfit < 0) charcodes[c].charfit = 0;
      }
    }
  }
  return total;
}

}  // namespace

int scaled_product(const double* a, const double* b, double* dest, int k, double low) {
  double largest = 0;
  for (int s = 0; s < k; ++s) {
    dest[s] = a[s] * b[s];
    largest = std::max(largest, dest[s]);
  }
  if (largest == 0) {
    for (int s = 0; s < k && !mkl.underflowed; ++s) mkl.underflowed = a[s] != 0 && b[s] != 0;
    return 0;
  }
  if (!std::isfinite(largest) || (largest >= low && largest * low <= 1)) return 0;
  int e;
  std::frexp(largest, &e);
  for (int s = 0; s < k; ++s) dest[s] = std::ldexp(dest[s], -e);
  return e;
}

void largest_to_one(std::initializer_list<double*> vectors, int k) {
  for (double* v : vectors) {
    const double largest = *std::max_element(v, v + k);
    if (largest > 0)
      for (int s = 0; s < k; ++s) v[s] /= largest;
  }
}

void mk_set_ptrx(int x, int c, double* out) {
  const int k = states_of(c);
  if (k <= 1) {
    out[0] = 1;
    out[1] = 0;
    return;
  }
  // The passes ask for the same few branches and state counts column after
  // column: the last values of each are kept.
  struct Kept {
    double t = -1;
    int k = 0;
    double same = 0, other = 0;
  };
  static Kept kept[4];
  static int next = 0;
  const double t = length_of(x);
  for (const Kept& h : kept)
    if (h.t == t && h.k == k) {
      out[0] = h.same;
      out[1] = h.other;
      return;
    }
  const double a = t * k / (k - 1);
  const double e = std::exp(-a);
  out[0] = (k - 1.0) / k * e + 1.0 / k;
  out[1] = 1.0 / k - e / k;
  kept[next] = {t, k, out[0], out[1]};
  next = (next + 1) % 4;
}

void fill_prior_matrix(double** P, const double* pi, int n, double t) {
  if (n <= 1) {
    P[0][0] = 1;
    return;
  }
  const double G = mkl.gtotsmax;
  const double a = G > 1 ? t * G / (G - 1) : t;
  const double e = std::exp(-a);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) P[i][j] = i == j ? pi[j] + (1 - pi[j]) * e : pi[j] - pi[j] * e;
}

void mkef_set_ptrx(int x, int c, double** P) {
  const int ch = mkl.colchar[c];
  fill_prior_matrix(P, column_priors(ch < 0 ? 0 : ch), states_of(c), length_of(x));
}

void mk_dosingle(int x) {
  for (int i = 0; i < mkl.nproc; ++i) {
    const int j = mkl.proc[i];
    mkl.dnsc[x][j] = down_column(j, lef[x], rig[x], mkl.dnis[x][j]);
  }
  complex_dosingle(x);
}

void mk_init_ups(int a, int b) {
  const int G = static_cast<int>(mkl.gtotsmax);
  for (int i = 0; i < mkl.nproc; ++i) {
    const int j = mkl.proc[i];
    for (int s = 0; s < G; ++s) {
      mkl.upis[a][j][s] = mkl.dnis[b][j][s];
      mkl.upis[b][j][s] = mkl.dnis[a][j][s];
    }
    mkl.upsc[a][j] = mkl.dnsc[b][j];
    mkl.upsc[b][j] = mkl.dnsc[a][j];
  }
}

void mk_doupp(int x) {
  const int p = mkl.lanx[x], q = sis[x];
  for (int i = 0; i < mkl.nproc; ++i) {
    const int j = mkl.proc[i];
    const int k = states_of(j);
    Branch bq, bp;
    set_branch(bq, q, j, mkl.mkef_lptrx);
    set_branch(bp, p, j, mkl.mkef_rptrx);
    double a[LIK_MAXSTATES], b[LIK_MAXSTATES];
    propagate(bp, mkl.upis[p][j], k, a);
    propagate(bq, mkl.dnis[q][j], k, b);
    mkl.upsc[x][j] = mkl.upsc[p][j] + mkl.dnsc[q][j] + scaled_product(a, b, mkl.upis[x][j], k);
  }
}

double mk_doroot() {
  return evaluate(-1, mkl.dnis[nt], mkl.dnsc[nt], nullptr, nullptr, true, true) +
         complexes_at_root(xlt.xlik_dn, xlt.xlik_dnsc, true);
}

double mk_updnprobs() {
  for (int i = mkl.ninternal - 1; i >= 0; --i) {
    const int x = mkl.uplist[i];
    if (!mkl.lanx[x]) continue;
    mk_dosingle(x);
  }
  const int L = lef[nt], R = rig[nt];
  mk_init_ups(L, R);
  const double saved_l = mkl.blen[L], saved_r = mkl.blen[R];
  mkl.blen[L] = mkl.blen[R] = saved_l + saved_r;
  const int bot = mkl.botnod;
  double saved_bl = 0, saved_br = 0;
  if (bot > nt) {
    mk_init_ups(lef[bot], rig[bot]);
    saved_bl = mkl.blen[lef[bot]];
    saved_br = mkl.blen[rig[bot]];
    mkl.blen[lef[bot]] = mkl.blen[rig[bot]] = saved_bl + saved_br;
  }
  for (int i = 1; i < mkl.nuplist; ++i) {
    const int x = mkl.uplist[i];
    if (bot >= 0 && (x == bot || mkl.lanx[x] == bot || lef[x] == bot)) continue;
    if (complex_count()) xmk_doupp(x);
    if (mkl.lanx[x] != nt) mk_doupp(x);
  }
  if (bot > nt) {
    mkl.blen[lef[bot]] = saved_bl;
    mkl.blen[rig[bot]] = saved_br;
  }
  mkl.blen[L] = saved_l;
  mkl.blen[R] = saved_r;
  const double s = mk_doroot();
  return s <= ZERO_LIKELIHOOD ? 1e11 : -s;
}

double mk_probs_between(int x) {
  return -(evaluate(x, mkl.dnis[x], mkl.dnsc[x], mkl.upis[x], mkl.upsc[x], false, false) + complexes_on_branch(x));
}

double mk_probs_below() {
  // The root's vectors from its two children with their own lengths, into
  // the root's up slot, evaluated there with the correction on the total.
  for (int i = 0; i < mkl.nproc; ++i) {
    const int j = mkl.proc[i];
    mkl.upsc[nt][j] = down_column(j, lef[nt], rig[nt], mkl.upis[nt][j]);
  }
  complexes_below_root();
  double total = evaluate(-1, mkl.upis[nt], mkl.upsc[nt], nullptr, nullptr, false, true) +
                 complexes_at_root(xlt.xlik_up, xlt.xlik_upsc, false);
  return -total;
}
