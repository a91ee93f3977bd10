// Priors of the complexes of dependent characters: the prior of a member's
// state relative to the states it could take, the neighbour sets of every
// member in every combination, the prior of each combination at the root,
// and the test whether a complex's probabilities depend on the rooting.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/complex_state.h"
#include "lik/lik.h"
#include "lik/mk_state.h"

namespace {

int count_of(uint32_t S) { return __builtin_popcount(S); }

// f[s] / D for the empirical or user priors of character c over S.
double empirical(int c, uint32_t S, int s) {
  // Mode 1 reads one frequency table for all characters; other nonzero modes read the table of
  // character c.
  const double* f = lik_settings.use_empifreq == 1 ? mkl.empifreq : mkl.ind_empifreq[c];
  const int n = charcodes[c].numstates;
  // When S holds as many states as the character has, the sum runs over the whole table without
  // looking at the bits. With frequencies .1 .2 .3 .4 and S = {1,3}, D is .6 and state 3 gets
  // .667. A sum of 0 gives 0 instead of a division by zero.
  const bool whole = count_of(S) == n;
  double D = 0;
  for (int t = 0; t < n && t < 32; ++t)
    if (whole || ((S >> t) & 1)) D += f[t];
  return D > 0 ? f[s] / D : 0;
}

}  // namespace

// Without empirical frequencies the prior is either 1 over the size of S or 1 over all states of
// c, whatever S holds. For S of two states out of four that is 1/2 against 1/4.
double state_set_prior(int c, uint32_t S, int s) {
  if (lik_settings.use_empifreq) return empirical(c, S, s);
  const bool by_set = covariation_limit(c) <= 1 || (lik_settings.dependence_model != 1 && directional(c));
  if (by_set) return count_of(S) ? 1.0 / count_of(S) : 0;
  return 1.0 / charcodes[c].numstates;
}

double an_ind_prior(int c, uint32_t S, int s, int adjust) {
  const double v = state_set_prior(c, S, s);
  if (!adjust) return v;
  // With adjust the prior becomes that of entering s given that the state changes, so staying put
  // is taken out: for four equal states 1/4 * 4/3 = 1/3. A lone state returns 1 before n - 1 could
  // divide by zero.
  const int n = count_of(S);
  if (n == 1) return 1;
  return v * n / (n - 1);
}

// Unlike state_set_prior, this divides by the size of S under every dependence model.
double fac_for_mand_chg(int c, uint32_t S, int s) {
  if (lik_settings.use_empifreq) return empirical(c, S, s);
  return count_of(S) ? 1.0 / count_of(S) : 0;
}

void xlik_calculate_state_priors(int N) {
  const int n = comb_count(N), k = member_count(N);
  for (int j = 0; j < n; ++j)
    for (int m = 0; m < k; ++m) {
      const int s = comb_state(N, j, m);
      // Each set starts with the member's own state, or empty where the member is inapplicable;
      // the next loops only add bits.
      entry(N, j, m).states = s >= 0 ? 1u << s : 0u;
    }
  for (int m = 0; m < k; ++m)
    for (int j = 0; j < n; ++j)
      for (int q = 0; q < n; ++q) {
        const int sq = comb_state(N, q, m);
        if (sq == comb_state(N, j, m)) continue;
        bool other = false;
        for (int o = 0; o < k && !other; ++o) {
          if (o == m) continue;
          const int a = comb_state(N, j, o), b = comb_state(N, q, o);
          // Another member counts as changed only between two applicable states. From (0,1),
          // combination (2,1) adds state 2 to the first member's set and (2,0) does not, but
          // (2,inapplicable) does.
          other = a >= 0 && b >= 0 && a != b;
        }
        // Bit 31 stands for an inapplicable neighbour.
        if (!other) entry(N, j, m).states |= sq >= 0 ? 1u << sq : 1u << 31;
      }
  // This needs the finished neighbour sets, so it can't be merged into the loops above. Entries of
  // inapplicable members keep the prior they had.
  for (int j = 0; j < n; ++j)
    for (int m = 0; m < k; ++m) {
      const int s = comb_state(N, j, m);
      CombMemberInfo& e = entry(N, j, m);
      if (s >= 0) e.prior = fac_for_mand_chg(member_char(N, m), e.states, s);
    }
}

void fill_comb_priors(int N) {
  const int n = comb_count(N), k = member_count(N);
  double* pi = xlt.xpriors[N];
  // The product of member priors is used only if xlispenal is 0 for the complex, each member can
  // start in any of its states, and each neighbour set, cut to the character's own states, is
  // empty or complete.
  bool simple = !xlt.xlispenal[N];
  for (int m = 0; m < k && simple; ++m) {
    const int c = member_char(N, m);
    if (xlt.startset[c] != state_set_of(c)) simple = false;
    for (int j = 0; j < n && simple; ++j) {
      const uint32_t S = entry(N, j, m).states & state_set_of(c);
      if (S && S != xlt.startset[c]) simple = false;
    }
  }
  if (simple) {
    double total = 0;
    for (int j = 0; j < n; ++j) {
      double p = 1;
      for (int m = 0; m < k; ++m) {
        const int c = member_char(N, m);
        const int s = comb_state(N, j, m);
        // An inapplicable member contributes a factor of 1. If a second binary character exists
        // only with state 1 of the first, the three combinations get 1/2, 1/4 and 1/4, which add
        // up to 1 and need no correction.
        if (s >= 0) p *= state_set_prior(c, state_set_of(c), s);
      }
      pi[j] = p;
      total += p;
    }
    const double d = 1 - total;
    if (std::fabs(d) <= 1e-7) return;
    if (lik_settings.dependence_model == 0 || directional(member_char(N, 0))) {
      // F sums the combinations without a restricted member and R those with one. Only the latter
      // are rescaled, to fill what F leaves: with F = .5 and R = .25 they are doubled.
      double R = 0, F = 0;
      auto restricted = [&](int j) {
        for (int m = 0; m < k; ++m)
          if (entry(N, j, m).marks & restricted_mark) return true;
        return false;
      };
      for (int j = 0; j < n; ++j) (restricted(j) ? R : F) += pi[j];
      if (R > 0)
        for (int j = 0; j < n; ++j)
          if (restricted(j)) pi[j] *= (1 - F) / R;
      double now = 0;
      for (int j = 0; j < n; ++j) now += pi[j];
      // Reached with a wrong sum when nothing is restricted (R = 0), and then all priors are
      // divided by it. If the rescaling did reach 1, the user is warned, once as long as bit 2
      // stays set.
      if (std::fabs(now - 1) > 1e-7) {
        for (int j = 0; j < n; ++j) pi[j] /= now;
      } else if (!(warnd_hard_rules_lik & 2)) {
        warnd_hard_rules_lik |= 2;
        warnem(
            fmt("Prior probabilities for complex %i are difficult to calculate;\nthey did not sum up to 1, and were "
                "fixed (at step %i of routine),\nbut they can't be guaranteed to represent the rules "
                "exactly.\nSetting \"lset sprob ind;\" might avoid this problem.",
                N, 1));
      }
    } else {
      for (int j = 0; j < n; ++j) pi[j] /= total;
    }
    return;
  }
  // Otherwise the stationary distribution: a row of the matrix of a long branch.
  ArenaMark scratch;
  double** P = reinterpret_cast<double**>(zloray(n, n, sizeof(double)));
  const int quiet = warned_bad_pade == 0;
  // The value 2 holds during this one call and goes back to 0 afterwards, unless the call itself
  // changed it. A nonzero value from earlier is left alone.
  if (quiet) warned_bad_pade = 2;
  fill_xprobmat(N, P, xlt.exp_with_eigens[N] ? 100.0 : 6.0);
  if (quiet && warned_bad_pade == 2) warned_bad_pade = 0;
  // After so long a branch the starting combination should hardly matter, so row 0 stands for all
  // rows.
  for (int j = 0; j < n; ++j) pi[j] = P[0][j];
}

int chk_root_dependence(int N) {
  const int n = comb_count(N);
  double** P = xlt.xprob[N];
  const double* pi = xlt.xpriors[N];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double r = P[i][j] * pi[i] / (P[j][i] * pi[j]);
      if (r > 1.0001 || r < 0.9999) return 1;
    }
  return 0;
}

// Rate for serial homologs that change together between combinations w and h. A result of 0 means
// the rule doesn't join these changes.
double get_serial_rate(int w, int h, int N, const RuleView& rule) {
  if (!(rule.kind & 8) || rule.term_count < 1 || !rule.member_chars) return 0;
  // Penalties below 1 count as 1, so M never raises the rate; a penalty of 4 leaves a quarter of
  // it.
  const double M = rule.penalty < 0 ? 1.0 : std::max(rule.penalty, 1);
  const int r = rule.term_count;
  std::vector<int> a(static_cast<size_t>(r), -1), b(static_cast<size_t>(r), -1);
  for (int k = 0; k < r; ++k) {
    const int pos = rule.member_chars[k];
    // Terms outside the complex keep -1 in both arrays, which makes changes() false for them.
    if (pos < 0 || pos >= member_count(N)) continue;
    a[static_cast<size_t>(k)] = comb_state(N, w, pos);
    b[static_cast<size_t>(k)] = comb_state(N, h, pos);
  }
  auto changes = [&](int k) {
    const size_t i = static_cast<size_t>(k);
    return a[i] >= 0 && b[i] >= 0 && a[i] != b[i];
  };
  auto prior = [&](int k) {
    const int c = rule.term_chars[k];
    return an_ind_prior(c, state_set_of(c), b[static_cast<size_t>(k)], 1);
  };
  double minimum = 0;
  int changed = 0;
  if (charcodes[rule.term_chars[0]].additive) {
    bool up = false, down = false;
    for (int k = 0; k < r; ++k) {
      if (!changes(k)) continue;
      const double p = prior(k);
      minimum = changed++ ? std::min(minimum, p) : p;
      (a[static_cast<size_t>(k)] < b[static_cast<size_t>(k)] ? up : down) = true;
    }
    // Ordered states join only if at least two homologs move and all in the same direction; the
    // smallest prior sets the rate.
    if (changed < 2 || (up && down)) return 0;
    return minimum / M;
  }
  // Non-additive homologs: the changes grouped by the state they move into;
  // only a single group of two or more joins into one change.
  uint32_t seen = 0;
  bool single = false;
  for (int k = 0; k < r; ++k) {
    if (!changes(k)) continue;
    // Counted before the test for repeated target states, so two homologs entering the same state
    // give changed = 2 but one bit in seen.
    ++changed;
    const int to = b[static_cast<size_t>(k)];
    if (to < 32 && ((seen >> to) & 1)) continue;
    if (to < 32) seen |= 1u << to;
    double p = prior(k);
    int joined = 1;
    if (charcodes[rule.term_chars[k]].minsteps)
      for (int q = k + 1; q < r; ++q)
        if (changes(q) && b[static_cast<size_t>(q)] == to) {
          p = std::min(p, prior(q));
          ++joined;
        }
    if (joined == 1) single = true;
    if (single && __builtin_popcount(seen) > 1) return 0;
    minimum = __builtin_popcount(seen) == 1 ? p : std::min(minimum, p);
  }
  if (changed < 2 || __builtin_popcount(seen) != 1) return 0;
  // For example, two four-state homologs both entering state 2 have adjusted priors of 1/3 each,
  // and with M = 2 the rate is 1/6.
  return minimum / M;
}
