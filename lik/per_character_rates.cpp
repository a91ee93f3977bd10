// Likelihoods with one probability of change per character, the same on every
// branch of the unrooted tree: started from the character's parsimony steps
// and improved by a pattern search (the sum over all reconstructions), or
// taken along the single most parsimonious path at the parsimony estimate.
#include <cmath>
#include <functional>

#include "core/core.h"
#include "data/data.h"
#include "lik/lik.h"
#include "lik/mk_state.h"
#include "trees/trees.h"

namespace {

// Likelihood 0 costs this much in the score instead of an infinite one.
constexpr double IMPOSSIBLE = 1e21;

// The result of a character that cannot be scored: an invariant character
// under a global state space has likelihood 1/gtotsmax, the others 1.
double unscored() { return lik_settings.global_morphospace && mkl.chprob < -1 ? std::log(mkl.gtotsmax) : 0.0; }

}  // namespace

void note_length() {
  const double v = myblenis();
  mkl.last_correl_a = std::min(mkl.last_correl_a, v);
  mkl.last_correl_b = std::max(mkl.last_correl_b, v);
}

void setnitprobs(int fill) {
  const int c = mkl.cnum;
  const int G = static_cast<int>(mkl.gtotsmax);
  bool all_missing = true;
  for (int t = 0; t < nt; ++t) {
    mkl.sbuf[t] = matrix_cell(t, c);
    if (mkl.sbuf[t] != MISSING) all_missing = false;
  }
  // An unscored character has no change (its branch-length equivalent is 0).
  mkl.stasprob = 1;
  if (all_missing || mkl.smax < 2) {
    mkl.truesteps = 0;
    mkl.chprob = -1;
    return;
  }
  if (fill)
    for (int t = 0; t < nt; ++t) {
      for (int k = 0; k < G; ++k) mkl.probuf[t][mkl.statbecs[k]] = (k < 32 && ((mkl.sbuf[t] >> k) & 1)) ? 1.0 : 0.0;
      mkl.probsc[t] = 0;
    }
  int steps = 0;
  for (int i = mkl.innods - 1; i >= 0; --i) {
    const int x = mkl.uplist[i];
    const uint64_t a = mkl.sbuf[lef[x]], b = mkl.sbuf[sis[lef[x]]];
    if (a & b) {
      mkl.sbuf[x] = a & b;
    } else {
      mkl.sbuf[x] = a | b;
      ++steps;
    }
  }
  if (!steps) {
    mkl.truesteps = 0;
    mkl.chprob = -2;
    return;
  }
  mkl.truesteps = steps;
  charcodes[c].cursteps = steps;
  mkl.stasprob = static_cast<double>(root - 1 - steps) / (root - 1);
  mkl.chprob = (1 - mkl.stasprob) / (mkl.smax - 1);
}

double myblenis() {
  const double k = mkl.smax;
  if (k < 2) return 0;
  return std::log((k - 1) / k) - std::log(mkl.stasprob - 1 / k);
}

void halveroot() {
  const double k = mkl.smax;
  if (k < 2) {
    mkl.halfchg = 0;
    mkl.halfstas = 1;
    return;
  }
  const double h = (k - 1) / k;
  const double a = std::log(h) - std::log(mkl.stasprob - 1 / k);
  mkl.halfstas = h * std::exp(-a / 2) + 1 / k;
  mkl.halfchg = (1 - mkl.halfstas) / (k - 1);
}

double loglik(int c) {
  halveroot();
  const int n = static_cast<int>(mkl.smax);
  // The priors over the n states, made to add up to 1 (polymorphic cells
  // count in each of their states).
  double normalised[LIK_MAXSTATES];
  const double* pi = nullptr;
  if (const double* raw = priors_of(c)) {
    double sum = 0;
    for (int s = 0; s < n; ++s) sum += raw[s];
    for (int s = 0; s < n; ++s) normalised[s] = sum > 0 ? raw[s] / sum : 1.0 / n;
    pi = normalised;
  }
  double** full = mkl.mkef_lptrx;
  double** half = mkl.mkef_rptrx;
  if (pi) {
    const double t = myblenis();
    fill_prior_matrix(full, pi, n, t);
    fill_prior_matrix(half, pi, n, t / 2);
  }
  // Sum over j of P[i][j] * v[j] for the branch to a child of x.
  auto across = [&](int x, const double* v, int i) {
    if (pi) {
      const double* row = (x == nt ? half : full)[i];
      double sum = 0;
      for (int j = 0; j < n; ++j) sum += row[j] * v[j];
      return sum;
    }
    const double same = x == nt ? mkl.halfstas : mkl.stasprob;
    const double other = x == nt ? mkl.halfchg : mkl.chprob;
    double sum = 0;
    for (int j = 0; j < n; ++j) sum += (i == j ? same : other) * v[j];
    return sum;
  };
  // On large trees the vectors are kept in range by powers of 2.
  double u[LIK_MAXSTATES], w[LIK_MAXSTATES];
  for (int k = mkl.innods - 1; k >= 0; --k) {
    const int x = mkl.uplist[k];
    const int a = lef[x], b = sis[lef[x]];
    for (int i = 0; i < n; ++i) {
      u[i] = across(x, mkl.probuf[a], i);
      w[i] = across(x, mkl.probuf[b], i);
    }
    mkl.probsc[x] = mkl.probsc[a] + mkl.probsc[b] + scaled_product(u, w, mkl.probuf[x], n);
  }
  double L = 0;
  for (int i = 0; i < n; ++i) L += (pi ? pi[i] : 1.0 / n) * mkl.probuf[nt][i];
  if (!(L > 0) || !std::isfinite(L)) return IMPOSSIBLE;
  return -(std::log(L) + mkl.probsc[nt] * LIK_LN2);
}

double search_stasis(double k, const std::function<double()>& score) {
  double best = score();
  double s = 0.175;
  for (int cycle = 0; cycle < 15; ++cycle, s /= 2) {
    for (int d = 1; d >= -1; d -= 2) {
      for (;;) {
        const double kept = mkl.stasprob, kept_change = mkl.chprob;
        double P = mkl.stasprob + d * s * mkl.stasprob;
        if (P >= 1) P = 0.9999;
        if (k * P <= 1) P = 1 / k + 0.0001;
        mkl.stasprob = P;
        mkl.chprob = (1 - P) / (k - 1);
        const double v = score();
        if (v < best) {
          best = v;
          continue;
        }
        mkl.stasprob = kept;
        mkl.chprob = kept_change;
        break;
      }
    }
  }
  return best;
}

double unlik(int c) {
  if (!is_discrete(c)) return 0;
  mkl.cnum = c;
  setnitprobs(1);
  if (mkl.chprob < 0) return unscored();
  const double best = search_stasis(mkl.smax, [c] { return loglik(c); });
  note_length();
  return best;
}

double sunlik(int c) {
  mkl.cnum = c;
  setnitprobs(0);
  if (mkl.chprob < 0) return unscored();
  const int steps = mkl.truesteps;
  const double lnL = steps * std::log(mkl.chprob) + (2 * nt - 3 - steps) * std::log(mkl.stasprob);
  note_length();
  return -lnL;
}
