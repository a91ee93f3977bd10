// The complexes of dependent characters in the Mk passes: each complex is one
// column over its combinations, with the transition matrices of its rate
// matrix and the priors of its combinations at the root; and the likelihood
// of a complex with one probability of stasis on every branch.
#include <cmath>

#include "core/core.h"
#include "data/data.h"
#include "lik/complex_state.h"
#include "lik/lik.h"
#include "lik/mk_state.h"
#include "trees/trees.h"

namespace {

constexpr double ZERO_LIKELIHOOD = -1e21;

double length_of(int x) { return mkl.blen[x] <= 0 ? 1e-9 : mkl.blen[x]; }

// out[j] = sum over m of P[j][m] v[m].
void across(double** P, const double* v, int n, double* out) {
  for (int j = 0; j < n; ++j) {
    double s = 0;
    for (int m = 0; m < n; ++m) s += P[j][m] * v[m];
    out[j] = s;
  }
}

// Vectors of complexes are kept nearer 1 than those of single characters:
// their transition probabilities may be as small as 1e-99.
constexpr double NEAR_ONE = 0x1p-100;

// The down vector of complex N from children l and r with the matrices of
// lengths tl and tr into dest; returns its power of 2.
int down(int N, int l, int r, double tl, double tr, double* dest) {
  const int n = comb_count(N);
  if (n < 2) {
    dest[0] = 1;
    return 0;
  }
  fill_xprobmat(N, xlt.xprobl, tl);
  fill_xprobmat(N, xlt.xprobr, tr);
  double* a = loram_of<double>(static_cast<uint64_t>(n));
  double* b = loram_of<double>(static_cast<uint64_t>(n));
  across(xlt.xprobl, xlt.xlik_dn[N][l], n, a);
  across(xlt.xprobr, xlt.xlik_dn[N][r], n, b);
  return xlt.xlik_dnsc[N][l] + xlt.xlik_dnsc[N][r] + scaled_product(a, b, dest, n, NEAR_ONE);
}

// ln L of complex N from its likelihood L as computed and the power of 2
// its vectors were divided by, less the scaling of the terminal values.
double log_of(double L, int scale) { return std::log(L) + scale * LIK_LN2 - mkl.lik_constadd; }

// The members' likelihood values: v divided among them.
void member_values(int N, double v) {
  const int k = member_count(N);
  for (int m = 0; m < k; ++m) charcodes[member_char(N, m)].charfit = k ? v / k : 0;
}

}  // namespace

void complex_termprobs() {
  const double one = nt > 40 ? 1.2214027581601699 : 1.0;
  DataKind& links = data_kind(CharKind::links);
  for (int N = 0; N < complex_count(); ++N) {
    const int n = comb_count(N);
    for (int t = 0; t < nt; ++t) {
      for (int j = 0; j < n; ++j) xlt.xlik_dn[N][t][j] = links.taxon_may_have(N, t, j) ? one : 0.0;
      xlt.xlik_dnsc[N][t] = 0;
    }
  }
}

void complex_dosingle(int x) {
  ArenaMark scratch;
  for (int N = 0; N < complex_count(); ++N)
    xlt.xlik_dnsc[N][x] = down(N, lef[x], rig[x], length_of(lef[x]), length_of(rig[x]), xlt.xlik_dn[N][x]);
}

void xmk_doupp(int x) {
  ArenaMark scratch;
  const int p = mkl.lanx[x], q = sis[x];
  for (int N = 0; N < complex_count(); ++N) {
    const int n = comb_count(N);
    double* dest = xlt.xlik_up[N][x];
    if (n < 2) {
      dest[0] = 1;
      xlt.xlik_upsc[N][x] = 0;
      continue;
    }
    double* a = loram_of<double>(static_cast<uint64_t>(n));
    double* b = loram_of<double>(static_cast<uint64_t>(n));
    if (p == nt) {
      fill_xprobmat(N, xlt.xprobl, length_of(q) / 2);
      across(xlt.xprobl, xlt.xlik_dn[N][q], n, b);
      xlt.xlik_upsc[N][x] = xlt.xlik_dnsc[N][q] + scaled_product(xlt.xpriors[N], b, dest, n, NEAR_ONE);
      continue;
    }
    const double tp = mkl.lanx[p] == nt ? length_of(p) / 2 : length_of(p);
    fill_xprobmat(N, xlt.xprobr, tp);
    fill_xprobmat(N, xlt.xprobl, length_of(q));
    across(xlt.xprobl, xlt.xlik_dn[N][q], n, b);
    const double* up = xlt.xlik_up[N][p];
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int l = 0; l < n; ++l) s += xlt.xprobr[l][j] * up[l];
      a[j] = s;
    }
    xlt.xlik_upsc[N][x] = xlt.xlik_upsc[N][p] + xlt.xlik_dnsc[N][q] + scaled_product(a, b, dest, n, NEAR_ONE);
  }
}

double complexes_at_root(double*** below, int** scales, bool write_values) {
  double total = 0;
  for (int N = 0; N < complex_count(); ++N) {
    const int n = comb_count(N);
    if (n < 2) {
      if (write_values) member_values(N, 0);
      continue;
    }
    const double* v = below[N][nt];
    double L = 0;
    for (int j = 0; j < n; ++j) L += xlt.xpriors[N][j] * v[j];
    const double W = charcodes[member_char(N, 0)].weight;
    if (L != 0 && std::isfinite(L)) {
      const double lnL = log_of(L, scales[N][nt]);
      total += lnL * W;
      if (write_values) member_values(N, -lnL);
    } else {
      total += ZERO_LIKELIHOOD;
      if (write_values) member_values(N, 0);
    }
  }
  return total;
}

double complexes_on_branch(int x) {
  ArenaMark scratch;
  double total = 0;
  for (int N = 0; N < complex_count(); ++N) {
    const int n = comb_count(N);
    if (n < 2) continue;  // one combination: likelihood 1, as at the root
    fill_xprobmat(N, xlt.xprobl, length_of(x));
    double* a = loram_of<double>(static_cast<uint64_t>(n));
    across(xlt.xprobl, xlt.xlik_dn[N][x], n, a);
    double L = 0;
    for (int j = 0; j < n; ++j) L += a[j] * xlt.xlik_up[N][x][j];
    if (std::isnan(L)) errmsg("Sorry... likelihoods are not representable numbers...");
    if (L == 0)
      total += ZERO_LIKELIHOOD;
    else
      total += log_of(L, xlt.xlik_dnsc[N][x] + xlt.xlik_upsc[N][x]) * charcodes[member_char(N, 0)].weight;
  }
  return total;
}

void complexes_below_root() {
  ArenaMark scratch;
  for (int N = 0; N < complex_count(); ++N)
    xlt.xlik_upsc[N][nt] = down(N, lef[nt], rig[nt], length_of(lef[nt]), length_of(rig[nt]), xlt.xlik_up[N][nt]);
}

double complex_loglik(int N, double t) {
  const int n = comb_count(N);
  if (n < 2) return 0;
  fill_xprobmat(N, xlt.xprobl, t);
  fill_xprobmat(N, xlt.xprobr, t / 2);
  ArenaMark scratch;
  double* u = loram_of<double>(static_cast<uint64_t>(n));
  double* w = loram_of<double>(static_cast<uint64_t>(n));
  int* scale = xlt.xlik_dnsc[N];
  for (int i = mkl.innods - 1; i >= 0; --i) {
    const int x = mkl.uplist[i];
    const int a = lef[x], b = sis[lef[x]];
    double** P = x == nt ? xlt.xprobr : xlt.xprobl;
    across(P, xlt.xlik_dn[N][a], n, u);
    across(P, xlt.xlik_dn[N][b], n, w);
    scale[x] = scale[a] + scale[b] + scaled_product(u, w, xlt.xlik_dn[N][x], n, NEAR_ONE);
  }
  double L = 0;
  for (int j = 0; j < n; ++j) L += xlt.xpriors[N][j] * xlt.xlik_dn[N][nt][j];
  if (!(L > 0) || !std::isfinite(L)) return 1e21;
  return -log_of(L, scale[nt]);
}

double complexes_with_length(double t) {
  double total = 0;
  for (int N = 0; N < complex_count(); ++N) {
    const double v = complex_loglik(N, t);
    if (v >= 1e21) {
      member_values(N, 0);
      total += ZERO_LIKELIHOOD;
      continue;
    }
    member_values(N, v);
    total -= v * charcodes[member_char(N, 0)].weight;
  }
  return total;
}

namespace {

// Minus the log-likelihood of complex N with the probability of stasis of
// the running search, on every branch of the unrooted tree.
double xloglik(int N) { return complex_loglik(N, std::log(0.5) - std::log(mkl.stasprob - 0.5)); }

}  // namespace

double unxlik(int N) {
  if (N >= complex_count() || comb_count(N) < 2) return 0;
  // The starting probability of stasis: that of the complex's first member
  // read as a two-state character.
  mkl.cnum = member_char(N, 0);
  mkl.smax = 2;
  setnitprobs(0);
  if (mkl.chprob < 0) {
    mkl.stasprob = 0.9;
    mkl.chprob = 0.1;
  }
  // Two states: stasis and change.
  const double best = search_stasis(2, [N] { return xloglik(N); });
  note_length();
  const double w = charcodes[member_char(N, 0)].weight;
  // Under the branch-length display the members show the complex's length,
  // as single characters show theirs, not their share of its likelihood.
  if (lik_settings.L_display_brlen) {
    const double length = myblenis();
    for (int m = 0; m < member_count(N); ++m) charcodes[member_char(N, m)].charfit = length;
  } else {
    member_values(N, best);
  }
  return best * w;
}

void complex_state_values(int x, int c, double* values, double* combinations, int) {
  const int N = data_kind(CharKind::links).unit_of(c);
  if (N < 0 || N >= complex_count()) errmsg(fmt("Oooops... unexpected error in mapping character complex %i", N));
  const int n = comb_count(N);
  int m = 0;
  while (m < member_count(N) && member_char(N, m) != c) ++m;
  if (m == member_count(N)) errmsg(fmt("Oooops... unexpected error in mapping character complex %i", N));
  ArenaMark scratch;
  const int a = lef[x], b = rig[x];
  double* va = loram_of<double>(static_cast<uint64_t>(n));
  double* vb = loram_of<double>(static_cast<uint64_t>(n));
  double* vx = loram_of<double>(static_cast<uint64_t>(n));
  double** P = reinterpret_cast<double**>(zloray(n, n, sizeof(double)));
  fill_xprobmat(N, P, length_of(a));
  across(P, xlt.xlik_dn[N][a], n, va);
  fill_xprobmat(N, P, length_of(b));
  across(P, xlt.xlik_dn[N][b], n, vb);
  // The up vectors of a child of the root already hold the half of the
  // joined root branch on the sister's side; its own side is the other half.
  const double tx = mkl.lanx[x] == nt ? (length_of(x) + length_of(sis[x])) / 2 : length_of(x);
  // The up vectors are indexed by the state at the ancestor and carry the
  // priors of the root, so the branch is read from the ancestor's state l
  // to the state j at x (P[l][j]); P[j][l] would be right only for
  // symmetric rates.
  fill_xprobmat(N, P, tx);
  for (int j = 0; j < n; ++j) {
    double s = 0;
    for (int l = 0; l < n; ++l) s += P[l][j] * xlt.xlik_up[N][x][l];
    vx[j] = s;
  }
  // Vectors kept in range by powers of 2 (large trees): the product of the
  // three could leave the range of a double, so each factor is brought near
  // 1 first; the values are needed only up to a common factor.
  if (xlt.xlik_dnsc[N][a] || xlt.xlik_dnsc[N][b] || xlt.xlik_upsc[N][x]) largest_to_one({va, vb, vx}, n);
  const int states = charcodes[c].numstates;
  if (values) {
    // Slot states collects the inapplicable combinations (read only with the flag).
    for (int s = 0; s <= states; ++s) values[s] = 0;
  }
  for (int j = 0; j < n; ++j) {
    const double v = va[j] * vb[j] * vx[j];
    if (combinations) combinations[j] = v;
    if (!values) continue;
    const int s = comb_state(N, j, m);
    values[s < 0 ? states : s] += v;
  }
}
