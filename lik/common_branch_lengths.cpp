// Mk likelihoods with one branch length common to every branch and every
// character (and complex of dependent characters): summed over all
// reconstructions with the length found by a one-dimensional search
// (mplik), or along the single most parsimonious path with the length that
// follows from the average parsimony steps (smplik).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/lik.h"
#include "lik/mk_state.h"
#include "trees/trees.h"

namespace {

constexpr double ZERO_LIKELIHOOD = -1e21;
const char* const INCOMPLETE = "Only binary, complete trees can be processed with mplik";

// Characters scored with the common length: active, discrete and weighted
// (a character of weight 0 adds nothing and may lie outside the space).
bool scored(int c) { return charcodes[c].active && is_discrete(c) && charcodes[c].weight > 0; }

void check_characters() {
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    if (!cc.active) continue;
    if (!is_discrete(c)) errmsg("Can't do mplik for continuous/landmark chars.");
    if (cc.additive && char_states(c) > 1) errmsg(fmt("Can't do mplik for additive characters (char. %i)", c));
  }
}

// The preparation both share: state space K, with complexes their terminal
// rows and the scaling of those, scratch, the complete tree.
void prepare(const int* tree, bool with_complexes) {
  set_state_spaces();
  mkl.underflowed = false;
  if (!equal_priors()) calculate_state_frequencies();
  if (with_complexes) {
    mk_initlikspace();
    mk_termprobs();
    set_likconstadd(tree);
  }
  mkl.probuf = reinterpret_cast<double**>(zloray(nodz, static_cast<long long>(mkl.gtotsmax), sizeof(double)));
  mkl.probsc = zloram_of<int>(static_cast<uint64_t>(nodz));
  mkl.uplist = loram_of<int>(nodz);
  mkl.sbuf = loram_of<uint64_t>(nodz);
  complete_binary_tree(tree, INCOMPLETE);
  mkl.innods = nodz - nt;
  check_characters();
}

// Parsimony steps of every scored character (stored, -1 where the character
// has no change probability); their sum and the number of characters.
void count_steps(long& sum, int& count, bool store) {
  mkl.smax = mkl.gtotsmax;
  sum = 0;
  count = 0;
  for (int c = 0; c < nc; ++c) {
    if (!scored(c)) continue;
    mkl.cnum = c;
    setnitprobs(0);
    ++count;
    if (mkl.chprob < 0) {
      if (store) charcodes[c].cursteps = -1;
      continue;
    }
    sum += mkl.truesteps;
  }
}

// The starting probability of no change from the average steps, taken as
// a real number: a whole-number average below 1 would leave no change on
// any branch, and every character with steps an impossible one.
double start_probability(long sum, int count) {
  const int branches = root - 1;
  return (branches - static_cast<double>(sum) / std::max(count, 1)) / branches;
}

// The same kept above 1/K, where a branch length exists.
double within_space(double p) {
  const double K = mkl.gtotsmax;
  return K >= 2 && K * p <= 1 ? 1 / K + 0.0001 : p;
}

// The branch length of a probability of no change with K states (kept
// where one exists).
double common_length(double p) {
  const double K = mkl.gtotsmax;
  if (K < 2) return 0;
  return std::log((K - 1) / K) - std::log(within_space(p) - 1 / K);
}

// Minus the log-likelihood of the tree, all reconstructions, every branch
// with probability of no change p (the two at the root halved).
double mploglik(double p) {
  const int K = static_cast<int>(mkl.gtotsmax);
  mkl.smax = K;
  mkl.stasprob = p;
  mkl.chprob = K > 1 ? (1 - p) / (K - 1) : 0;
  halveroot();
  const double t = common_length(p);
  double total = 0;
  for (int c = 0; c < nc; ++c) {
    if (!scored(c) || in_complex(c)) continue;
    // The priors over the K states, made to add up to 1.
    double pi[LIK_MAXSTATES];
    const double* raw = priors_of(c);
    double sum = 0;
    for (int s = 0; s < K; ++s) sum += raw ? raw[s] : 1.0;
    for (int s = 0; s < K; ++s) pi[s] = sum > 0 ? (raw ? raw[s] : 1.0) / sum : 1.0 / K;
    if (raw) {
      fill_prior_matrix(mkl.mkef_lptrx, pi, K, t);
      fill_prior_matrix(mkl.mkef_rptrx, pi, K, t / 2);
    }
    auto across = [&](int x, int child, int i) {
      double v = 0;
      for (int j = 0; j < K; ++j) {
        double P;
        if (raw)
          P = (x == nt ? mkl.mkef_rptrx : mkl.mkef_lptrx)[i][j];
        else if (x == nt)
          P = i == j ? mkl.halfstas : mkl.halfchg;
        else
          P = i == j ? mkl.stasprob : mkl.chprob;
        const double below =
            child < nt ? ((j < 32 && ((matrix_cell(child, c) >> j) & 1)) ? 1.0 : 0.0) : mkl.probuf[child][j];
        v += P * below;
      }
      return v;
    };
    // On large trees the vectors are kept in range by powers of 2.
    auto scale = [](int x) { return x < nt ? 0 : mkl.probsc[x]; };
    double u[LIK_MAXSTATES], w[LIK_MAXSTATES];
    for (int k = mkl.innods - 1; k >= 0; --k) {
      const int x = mkl.uplist[k];
      const int a = lef[x], b = sis[lef[x]];
      for (int i = 0; i < K; ++i) {
        u[i] = across(x, a, i);
        w[i] = across(x, b, i);
      }
      mkl.probsc[x] = scale(a) + scale(b) + scaled_product(u, w, mkl.probuf[x], K);
    }
    double L = 0;
    for (int i = 0; i < K; ++i) L += pi[i] * mkl.probuf[nt][i];
    if (!(L > 0) || !std::isfinite(L)) {
      charcodes[c].charfit = 0;
      total += ZERO_LIKELIHOOD;
      continue;
    }
    const double lnL = std::log(L) + mkl.probsc[nt] * LIK_LN2;
    charcodes[c].charfit = -lnL;
    total += charcodes[c].weight * lnL;
  }
  // The complexes, each one character over its combinations, with the same
  // length on every branch.
  total += complexes_with_length(t);
  return total <= ZERO_LIKELIHOOD ? 1e11 : -total;
}

double do_mplik() {
  long sum;
  int count;
  count_steps(sum, count, false);
  const Keep<int> matrix_space(lik_settings.global_morphospace, 1);
  const double K = mkl.gtotsmax;
  double best_p = K < 2 ? 1 : within_space(start_probability(sum, count));
  double best = mploglik(best_p);
  double e = 0.175;
  for (int round = 0; K >= 2 && round < 15; ++round, e /= 2) {
    for (int g = 1; g >= -1; g -= 2) {
      for (;;) {
        double p = best_p + g * e * best_p;
        if (p >= 1) p = 0.9999;
        if (K * p <= 1) p = 1 / K + 0.0001;
        const double s = mploglik(p);
        if (s < best) {
          best = s;
          best_p = p;
          continue;
        }
        break;
      }
    }
  }
  mploglik(best_p);  // the per-character values of the best probability
  mkl.last_correl_a = mkl.last_correl_b = common_length(best_p);
  return best;
}

double do_smplik() {
  long sum;
  int count;
  count_steps(sum, count, true);
  const double K = mkl.gtotsmax;
  const double p = start_probability(sum, count);
  const double q = K > 1 ? (1 - p) / (K - 1) : 0;
  double total = 0;
  // Characters without a change probability (invariant, fewer than two
  // states, missing everywhere) have steps -1 and count as certain.
  for (int c = 0; c < nc; ++c) {
    if (!scored(c)) continue;
    charcodes[c].charfit = 0;
    const int s = charcodes[c].cursteps;
    if (s <= 0) continue;
    // An average of as many steps as branches leaves no stasis: a
    // character with steps then has likelihood 0.
    if (q <= 0 || p <= 0) {
      total += ZERO_LIKELIHOOD;
      continue;
    }
    const double lnL = s * std::log(q) + (2 * nt - 3 - s) * std::log(p);
    charcodes[c].charfit = -lnL;
    total += charcodes[c].weight * lnL;
  }
  mkl.last_correl_a = mkl.last_correl_b = common_length(p);
  return total <= ZERO_LIKELIHOOD ? 1e11 : -total;
}

}  // namespace

double mplik(int T) {
  check_discrete_and_add();
  // The complexes are found before anything asks whether there are any.
  const bool with_complexes = find_complexes() > 0;
  if (with_complexes) optmem_for_lik(1);
  double score;
  {
    ArenaMark scratch;
    prepare(mem_tree[T], with_complexes);
    for (int c = 0; c < nc; ++c) charcodes[c].charfit = 0;
    score = do_mplik();
  }
  refuse_underflow(score, T);
  publish_lengths();
  if (report_status) {
    std::vector<double> values(static_cast<size_t>(nc), -1.0);
    for (int c = 0; c < nc; ++c)
      if (charcodes[c].active) values[static_cast<size_t>(c)] = charcodes[c].charfit;
    print_table(fmt("LogLik Values (tree %i), total %.6f (all paths, single branch length)", T, score), values, false);
  }
  return score;
}

double smplik(int T) {
  if (find_complexes() > 0)
    errmsg("Sorry, \"smplik\" option cannot be used together with\ncharacter dependences (\"xlinks\" command)");
  if (!equal_priors())
    errmsg("Sorry, \"smplik\" option cannot be used together with\nempirical character state frequencies");
  check_discrete_and_add();
  double score;
  {
    ArenaMark scratch;
    prepare(mem_tree[T], false);
    score = do_smplik();
  }
  publish_lengths();
  if (report_status) {
    std::vector<double> values(static_cast<size_t>(nc), -1.0);
    for (int c = 0; c < nc; ++c)
      if (charcodes[c].active) values[static_cast<size_t>(c)] = charcodes[c].charfit;
    print_table(fmt("LogLik Values (tree %i), total %.6f (single path, single branch length)", T, score), values,
                false);
  }
  return score;
}
