// The Mk passes against a brute-force sum over all assignments of states to
// the internal nodes (or the same sum by pruning on logarithms, on thousands
// of taxa), the up pass against the root, and the branch-length search
// against its own starting point.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/lik.h"
#include "lik/mk_state.h"
#include "output/output.h"
#include "tests/lik/lik_session.h"
#include "tests/support/brute_likelihood.h"
#include "tests/support/mk_engine.h"
#include "tests/support/random_fixtures.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

struct PassCase {
  const char* name;
  const char* matrix;  // rows of the taxa (xread body after the dimensions)
  int taxa, characters;
  const char* tree;
  int mkv, global, priors;  // use_mkv, global_morphospace, use_empifreq
};

class MkPasses : public LikTest, public ::testing::WithParamInterface<PassCase> {};

// The engine made ready for tree 0 with random lengths, as mklik makes it.
double mk_prepare_and_score(std::vector<double>& len) { return mk_ready_on_tree0(len, 7, 150.0); }

TEST_P(MkPasses, AgreeWithBruteForceAndOnEveryBranch) {
  const PassCase& pc = GetParam();
  run(fmt("xread\n%i %i\n%s\n;\ntread %s;", pc.characters, pc.taxa, pc.matrix, pc.tree));
  ASSERT_EQ(trees_in_mem, 1);
  lik_settings.use_mkv = pc.mkv;
  lik_settings.global_morphospace = pc.global;
  lik_settings.use_empifreq = pc.priors;
  std::vector<double> len;
  double score = 0;
  ASSERT_EQ(error_of([&] { score = mk_prepare_and_score(len); }), "");

  const int* tree = mem_tree[0];
  int G = 0;
  for (int c = 0; c < nc; ++c) G = std::max(G, charcodes[c].numstates);
  if (pc.global > 1) G = pc.global;
  // Empirical priors over all characters, from the cells with data.
  std::vector<double> common(static_cast<size_t>(G), 0.0);
  long cells = 0;
  for (int c = 0; c < nc; ++c)
    for (int t = 0; t < nt; ++t) {
      const uint32_t v = matrix_cell(t, c);
      if (v == MISSING) continue;
      ++cells;
      for (int s = 0; s < G; ++s)
        if ((v >> s) & 1) common[static_cast<size_t>(s)] += 1;
    }
  for (double& f : common) f /= static_cast<double>(cells);

  bool any_invariant = false;
  for (int c = 0; c < nc; ++c) {
    uint32_t seen = 0;
    for (int t = 0; t < nt; ++t)
      if (matrix_cell(t, c) != MISSING) seen |= matrix_cell(t, c);
    if (__builtin_popcount(seen) == 1) any_invariant = true;
  }
  const bool mkv = pc.mkv && !any_invariant;
  double expected = 0;
  for (int c = 0; c < nc; ++c) {
    const int k = pc.global ? G : charcodes[c].numstates;
    std::vector<double> own(static_cast<size_t>(G), 0.0);
    long own_cells = 0;
    for (int t = 0; t < nt; ++t) {
      const uint32_t v = matrix_cell(t, c);
      if (v == MISSING) continue;
      ++own_cells;
      for (int s = 0; s < G; ++s)
        if ((v >> s) & 1) own[static_cast<size_t>(s)] += 1;
    }
    for (double& f : own) f /= static_cast<double>(own_cells);
    std::vector<double> chosen = pc.priors == 1 ? common : own;
    double sum = 0;
    for (int s = 0; s < k; ++s) sum += chosen[static_cast<size_t>(s)];
    for (double& f : chosen) f /= sum;
    const std::vector<double>* pi = pc.priors ? &chosen : nullptr;
    double L = brute_likelihood(tree, len, k, G, pi, [&](int t, int s) { return (matrix_cell(t, c) >> s) & 1; });
    if (mkv) {
      double inv = 0;
      for (int l = 0; l < k; ++l) inv += brute_likelihood(tree, len, k, G, pi, [&](int, int s) { return s == l; });
      L /= 1 - inv;
    }
    expected += std::log(L);
  }
  EXPECT_NEAR(score, -expected, 1e-9 * std::max(1.0, std::fabs(expected)));
  EXPECT_EQ(without_invariants, mkv ? ((pc.global && !pc.priors) ? 1 : 2) : 0);

  // The same likelihood evaluated on every branch.
  for (int x = 0; x < tree[nt]; ++x) {
    if (x == nt || (x < nt && !tree[x])) continue;
    const double there = tree[x] == nt ? mk_probs_below() : mk_probs_between(x);
    EXPECT_NEAR(there, score, 1e-9 * std::max(1.0, score)) << "branch of node " << x;
  }
}

const PassCase PASS_CASES[] = {
    {"two_states_four_taxa", "a 0 1\nb 0 1\nc 1 0\nd 1 1", 4, 2, "(a (b (c d)))", 0, 0, 0},
    {"two_states_mkv", "a 0 1\nb 0 1\nc 1 0\nd 1 1", 4, 2, "(a (b (c d)))", 1, 0, 0},
    {"three_states_missing", "a 0 1 2\nb 1 ? 2\nc 2 0 ?\nd 1 1 0\ne 0 2 1", 5, 3, "(a ((b c) (d e)))", 0, 0, 0},
    {"mkv_global_space", "a 0 1 2\nb 1 ? 2\nc 2 0 0\nd 1 1 0\ne 0 2 1", 5, 3, "(a ((b c) (d e)))", 1, 1, 0},
    {"mkv_per_character", "a 0 1 2\nb 1 ? 2\nc 2 0 0\nd 1 1 0\ne 0 2 1", 5, 3, "(a ((b c) (d e)))", 1, 0, 0},
    {"fixed_space_of_five", "a 0 1\nb 1 2\nc 2 0\nd 1 1\ne 0 2\nf 2 2", 6, 2, "((a b) ((c d) (e f)))", 0, 5, 0},
    {"invariant_turns_mkv_off", "a 0 1\nb 1 1\nc 2 1\nd 1 1", 4, 2, "(a (b (c d)))", 1, 0, 0},
    {"empirical_priors", "a 0 1 3\nb 1 2 3\nc 2 0 0\nd 1 1 2\ne 0 2 1", 5, 3, "(a ((b c) (d e)))", 0, 0, 1},
    {"individual_priors_mkv", "a 0 1 3\nb 1 2 3\nc 2 0 0\nd 1 1 2\ne 0 2 1\nf 4 0 1", 6, 3, "((a f) ((b c) (d e)))", 1,
     0, 2},
    {"missing_taxon_in_tree", "a 0 1\nb 1 0\nc 1 1\nd 0 0\ne 1 0", 5, 2, "(a (b (c d)))", 0, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, MkPasses, ::testing::ValuesIn(PASS_CASES),
                         [](const ::testing::TestParamInfo<PassCase>& p) { return std::string(p.param.name); });

class MkSearch : public LikTest {};

// User priors come from row 0 of the stored costs, in ten-thousandths; a
// character without them takes its own frequencies.
TEST_F(MkSearch, UserPriors) {
  run("xread\n2 5\na 0 1\nb 1 0\nc 2 1\nd 1 1\ne 0 0\n;\ntread (a ((b c) (d e)));");
  ASSERT_TRUE(oldccodes && oldccodes[0].costs && oldccodes[0].costs[0]);
  const int stored[3] = {2000, 3000, 5000};
  for (int s = 0; s < 3; ++s) oldccodes[0].costs[0][s] = stored[s];
  if (oldccodes[1].costs && oldccodes[1].costs[0]) oldccodes[1].costs[0][0] = 0;
  lik_settings.use_empifreq = 3;
  std::vector<double> len;
  double score = 0;
  ASSERT_EQ(error_of([&] { score = mk_prepare_and_score(len); }), "");
  const std::vector<double> user = {0.2, 0.3, 0.5}, own = {0.4, 0.6};
  const double L0 =
      brute_likelihood(mem_tree[0], len, 3, 3, &user, [](int t, int s) { return (matrix_cell(t, 0) >> s) & 1; });
  const double L1 =
      brute_likelihood(mem_tree[0], len, 2, 3, &own, [](int t, int s) { return (matrix_cell(t, 1) >> s) & 1; });
  EXPECT_NEAR(score, -std::log(L0) - std::log(L1), 1e-9);
}

// The optimised score is never worse than the score at the starting lengths
// (the same lengths, as the random order is seeded alike each time).
TEST_F(MkSearch, NeverWorseThanItsStart) {
  run("xread\n4 6\na 0 1 2 0\nb 0 1 1 1\nc 1 0 2 1\nd 1 1 0 0\ne 2 0 0 1\nf 2 1 1 0\n;\n"
      "tread (a (b ((c d) (e f))))*((a c) (b (d (e f))));");
  for (int mkv = 0; mkv < 2; ++mkv)
    for (int t = 0; t < 2; ++t) {
      lik_settings.use_mkv = mkv;
      lik_settings.outpasses = 0;
      const double start = mklik(t);
      lik_settings.outpasses = 10;
      const double best = mklik(t);
      EXPECT_LE(best, start + 1e-9) << "tree " << t << " mkv " << mkv;
      EXPECT_GT(best, 0);
    }
}

// One rate per character: on 5 terminals a two-state character with one
// step starts at 6/7 and its single-path value is -ln((1/7)(6/7)^6); the
// all-paths value is the best, over the probability of stasis, of the
// brute-force sum with that probability on every branch of the unrooted
// tree (the root halves one branch).
TEST_F(MkSearch, OneRatePerCharacter) {
  run("xread\n2 5\na 0 0\nb 0 1\nc 0 1\nd 1 0\ne 1 2\n;\ntread (a (b (c (d e))));");
  const double single = simplik(0);
  EXPECT_NEAR(charcodes[0].charfit, -std::log((1.0 / 7) * std::pow(6.0 / 7, 6)), 1e-12);
  EXPECT_EQ(charcodes[0].cursteps, 1);
  EXPECT_GT(single, 0);
  const double all = implik(0);
  const int* tree = mem_tree[0];
  mksis(tree);
  int root_children[2], n = 0;
  for (int x = 0; x < nodz; ++x)
    if (x != nt && tree[x] == nt) root_children[n++] = x;
  double expected = 0;
  for (int c = 0; c < 2; ++c) {
    const int k = c == 0 ? 2 : 3;
    double best = 1e300;
    for (int i = 1; i < 4000; ++i) {
      const double p = 1.0 / k + (1 - 1.0 / k) * i / 4000.0;
      const double t = -(k - 1.0) / k * std::log((p - 1.0 / k) * k / (k - 1.0));
      std::vector<double> len(static_cast<size_t>(nodz), t);
      for (int r : root_children) len[static_cast<size_t>(r)] = t / 2;
      const double L =
          brute_likelihood(tree, len, k, k, nullptr, [&](int x, int s) { return (matrix_cell(x, c) >> s) & 1; });
      best = std::min(best, -std::log(L));
    }
    EXPECT_NEAR(charcodes[c].charfit, best, 1e-4) << "character " << c;
    expected += best;
  }
  EXPECT_NEAR(all, expected, 2e-4);
}

// With more than 40 terminals the terminal values are scaled; the score is
// that of a plain recursive pruning without scaling.
TEST_F(MkSearch, ScaledTerminalsGiveTheUnscaledScore) {
  constexpr int TAXA = 45, CHARS = 3;
  std::srand(11);
  std::string text = fmt("xread\n%i %i\n", CHARS, TAXA), tree = "";
  for (int t = 0; t < TAXA; ++t) {
    text += fmt("t%i ", t);
    for (int c = 0; c < CHARS; ++c) text += std::rand() % 9 == 0 ? "?" : std::to_string(std::rand() % 3);
    text += "\n";
  }
  for (int t = 0; t < TAXA - 1; ++t) tree += fmt("(t%i ", t);
  tree += fmt("t%i", TAXA - 1) + std::string(TAXA - 1, ')');
  run(text + ";\ntread " + tree + ";");
  ASSERT_EQ(trees_in_mem, 1);
  std::vector<double> len;
  double score = 0;
  ASSERT_EQ(error_of([&] { score = mk_prepare_and_score(len); }), "");
  EXPECT_NEAR(mkl.lik_constadd, 0.2 * TAXA, 1e-12);
  const int* t0 = mem_tree[0];
  std::function<std::vector<double>(int, int, int)> below = [&](int x, int c, int k) {
    std::vector<double> v(static_cast<size_t>(k), 1.0);
    if (x < nt) {
      for (int s = 0; s < k; ++s) v[static_cast<size_t>(s)] = (matrix_cell(x, c) >> s) & 1;
      return v;
    }
    for (int y = 0; y < t0[nt]; ++y) {
      if (y == nt || t0[y] != x) continue;
      const std::vector<double> w = below(y, c, k);
      for (int s = 0; s < k; ++s) {
        double sum = 0;
        for (int u = 0; u < k; ++u)
          sum += brute_transition(s, u, k, k, len[static_cast<size_t>(y)], nullptr) * w[static_cast<size_t>(u)];
        v[static_cast<size_t>(s)] *= sum;
      }
    }
    return v;
  };
  double expected = 0;
  for (int c = 0; c < CHARS; ++c) {
    const int k = charcodes[c].numstates;
    const std::vector<double> v = below(nt, c, k);
    double L = 0;
    for (double x : v) L += x / k;
    expected += std::log(L);
    EXPECT_NEAR(charcodes[c].charfit, -std::log(L), 1e-9) << "character " << c;
  }
  EXPECT_NEAR(score, -expected, 1e-9 * std::fabs(expected));
}

// On 3000 taxa the likelihoods lie far below what a double holds: one
// probability of change per character (implik, at the probability each
// character settles on) and one length for all (mplik) still give the
// model's values, those of a pruning on logarithms, never the mark of a
// zero likelihood.
TEST_F(MkSearch, OneRateOnThousandsOfTaxa) {
  constexpr int TAXA = 3000;
  std::mt19937 rng(3);
  const SimulatedData d = simulate_on_random_tree(rng, TAXA, {2, 2, 2}, 0.1);
  std::string rows;
  for (int t = 0; t < TAXA; ++t) rows += fmt("T%i %i%i%i\n", t, d.states[t][0], d.states[t][1], d.states[t][2]);
  run_from_file(fmt("xread\n3 %i\n%s;\ntread %s;", TAXA, rows.c_str(), d.tree.c_str()));
  ASSERT_EQ(trees_in_mem, 1);
  const int* tree = mem_tree[0];
  const Keep<char> quiet = keep_report_status(0);
  double all = 0;
  ASSERT_EQ(error_of([&] { all = implik(0); }), "");
  const double values[] = {charcodes[0].charfit, charcodes[1].charfit, charcodes[2].charfit};
  {
    const Keep<int> lengths(lik_settings.L_display_brlen, 1);
    ASSERT_EQ(error_of([] { implik(0); }), "");
  }
  double sum = 0;
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(values[c], -stasis_log_likelihood(tree, c, 2, charcodes[c].charfit), 1e-9 * values[c]) << c;
    sum += values[c];
  }
  EXPECT_NEAR(all, sum, 1e-9 * sum);
  double common = 0;
  ASSERT_EQ(error_of([&] { common = mplik(0); }), "");
  double expected = 0;
  for (int c = 0; c < 3; ++c) expected -= stasis_log_likelihood(tree, c, 2, mkl.last_correl_a);
  EXPECT_NEAR(common, expected, 1e-9 * expected);
}

// Vectors out of range are divided by exact powers of 2. A product that
// vanishes although no factor of some state is 0 means the numbers
// underflowed, and a zero likelihood then says so rather than blame the
// model; one whose factors are 0 in every state is the model's own zero.
TEST_F(MkSearch, VanishedProductsAreUnderflow) {
  double out[2];
  const double small[2] = {0x1p-400, 0x1p-300}, smaller[2] = {0x1p-300, 0x1p-300};
  mkl.underflowed = false;
  EXPECT_EQ(scaled_product(small, smaller, out, 2), -599);
  EXPECT_EQ(out[0], 0x1p-101);
  EXPECT_EQ(out[1], 0.5);
  const double none[2] = {0, 1}, other[2] = {1, 0};
  EXPECT_EQ(scaled_product(none, other, out, 2), 0);
  EXPECT_FALSE(mkl.underflowed);
  const std::string zero = error_of([] { refuse_zero_likelihood(1e11, 3); });
  EXPECT_NE(zero.find("No finite likelihood for tree 3: under this model the likelihood"), std::string::npos) << zero;
  const double tiny[2] = {1e-200, 0}, tinier[2] = {1e-200, 1};
  EXPECT_EQ(scaled_product(tiny, tinier, out, 2), 0);
  EXPECT_TRUE(mkl.underflowed);
  const std::string lost = error_of([] { refuse_zero_likelihood(1e11, 3); });
  EXPECT_NE(lost.find("No finite likelihood for tree 3: the numbers underflowed"), std::string::npos) << lost;
  mkl.underflowed = false;
}

// The best of repeated random starts is never worse than one start (the
// first start is that one), its per-character values add up to its score,
// and the random seed is the user's again afterwards.
TEST_F(MkSearch, RepeatedStartsKeepTheBest) {
  run("xread\n4 6\na 0 1 2 0\nb 0 1 1 1\nc 1 0 2 1\nd 1 1 0 0\ne 2 0 0 1\nf 2 1 1 0\n;\n"
      "tread (a (b ((c d) (e f))));");
  const double once = mklik(0);
  lik_settings.nperturb_blen_opts = 4;
  lik_settings.likperturb = 20;
  const double best = mklik(0);
  EXPECT_LE(best, once + 1e-9);
  double sum = 0;
  for (int c = 0; c < nc; ++c) sum += charcodes[c].charfit * charcodes[c].weight;
  EXPECT_NEAR(sum, best, 1e-6);
  EXPECT_EQ(ranseed, 1);
}

// A state space larger than the maps hold is refused, not overrun; a tree
// with a polytomy and an incomplete tree are refused by the forms that need
// them whole.
TEST_F(MkSearch, Refusals) {
  run("xread\n2 5\na 0 1\nb 0 1\nc 1 1\nd 1 0\ne 2 0\n;\ntread (a (b (c (d e))))*(a b (c d e))*(a (b (c d)));");
  lik_settings.global_morphospace = 65;
  EXPECT_NE(error_of([] { mklik(0); }).find("at most 64 states"), std::string::npos);
  lik_settings.global_morphospace = 0;
  EXPECT_NE(error_of([] { mklik(1); }).find("Can't evaluate polytomous trees"), std::string::npos);
  EXPECT_NE(error_of([] { implik(2); }).find("Only binary, complete trees"), std::string::npos);
  EXPECT_NE(error_of([] { simplik(1); }).find("Only binary, complete trees"), std::string::npos);
  double s = 0;
  EXPECT_EQ(error_of([&] { s = mklik(2); }), "");
  EXPECT_GT(s, 0);
}

// A character missing in every terminal is switched off for good; with no
// character left to score, the likelihood is refused rather than divided by
// nothing.
TEST_F(MkSearch, CharacterWithoutData) {
  run("xread\n2 4\na 0 ?\nb 1 ?\nc 1 ?\nd 0 ?\n;\ntread (a (b (c d)));");
  ASSERT_TRUE(charcodes[1].active);
  const double s = mklik(0);
  EXPECT_FALSE(charcodes[1].active);
  EXPECT_NEAR(s, charcodes[0].charfit, 1e-12);
  run("ccode ] 0;");
  EXPECT_NE(error_of([] { mklik(0); }).find("No active discrete characters"), std::string::npos);
}

// One length common to every branch: mplik is the best, over the probability
// of no change, of the brute-force sums with that probability on every
// branch of the unrooted tree; smplik has it in closed form from the
// average steps: with one step in each character on 10 taxa, p = 16/17 and
// each character's likelihood is q p^16.
TEST_F(MkSearch, CommonLength) {
  run("xread\n3 10\na 0 0 0\nb 0 0 0\nc 0 0 0\nd 0 0 0\ne 0 0 0\nf 0 0 0\ng 0 0 0\nh 0 0 1\ni 0 1 1\nj 1 1 1\n;\n"
      "tread (a (b (c (d (e (f (g (h (i j)))))))));");
  const double single = smplik(0);
  const double each = -std::log((1.0 / 17) * std::pow(16.0 / 17, 16));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(charcodes[c].charfit, each, 1e-12);
  EXPECT_NEAR(single, 3 * each, 1e-11);
  const double all = mplik(0);
  const int* tree = mem_tree[0];
  int root_children[2], n = 0;
  for (int x = 0; x < nodz; ++x)
    if (x != nt && tree[x] == nt) root_children[n++] = x;
  double best = 1e300;
  for (int i = 1; i < 4000; ++i) {
    const double p = 0.5 + 0.5 * i / 4000.0;
    const double t = -0.5 * std::log(2 * p - 1);
    std::vector<double> len(static_cast<size_t>(nodz), t);
    for (int r : root_children) len[static_cast<size_t>(r)] = t / 2;
    double total = 0;
    for (int c = 0; c < 3; ++c)
      total -= std::log(
          brute_likelihood(tree, len, 2, 2, nullptr, [&](int x, int s) { return (matrix_cell(x, c) >> s) & 1; }));
    best = std::min(best, total);
  }
  EXPECT_NEAR(all, best, 1e-4);
}

// Under Mkv with one invariant column per state, invariant patterns that
// seem likelier than certain (here forced by scaling the root's invariant
// vectors) leave no room for the variable ones: the character counts as
// impossible, and the total stays a finite mark of it, never infinite or NaN.
TEST_F(MkSearch, NegativeInvariantComplementIsImpossible) {
  run("xread\n2 5\na 0 1\nb 0 1\nc 1 0\nd 1 1\ne 1 0\n;\ntread (a (b (c (d e))));");
  lik_settings.use_mkv = 1;
  std::vector<double> len;
  ASSERT_EQ(error_of([&] { mk_prepare_and_score(len); }), "");
  ASSERT_EQ(without_invariants, 2);
  for (int l = 0; l < 2; ++l)
    for (int s = 0; s < 2; ++s) mkl.dnis[nt][mkl.invcol[0] + l][s] *= 1000;
  double total = 0;
  ASSERT_EQ(error_of([&] { total = mk_doroot(); }), "");
  EXPECT_TRUE(std::isfinite(total));
  EXPECT_LE(total, -1e21);
  EXPECT_EQ(charcodes[0].charfit, 0);
  EXPECT_TRUE(std::isfinite(charcodes[1].charfit));
}

// The common probability of no change of smplik comes from the real
// average of steps over the characters scored, invariant ones included: one
// step over three characters on 10 taxa gives p = (17 - 1/3) / 17, not the
// p = 1 (and an impossible tree) of a whole-number average.
TEST_F(MkSearch, CommonLengthFromARealAverage) {
  run("xread\n3 10\na 0 0 0\nb 0 0 0\nc 0 0 0\nd 0 0 0\ne 0 0 0\nf 0 0 0\ng 0 0 0\nh 0 0 0\ni 0 0 0\nj 1 0 0\n;\n"
      "tread (a (b (c (d (e (f (g (h (i j)))))))));");
  const double p = (17 - 1.0 / 3) / 17;
  EXPECT_NEAR(smplik(0), -std::log(1 - p) - 16 * std::log(p), 1e-9);
}

// Fixed lengths are used as given; a negative one is estimated and comes
// out as good as the best of a fine grid of lengths for that branch.
TEST_F(MkSearch, FixedLengths) {
  run("xread\n3 5\na 0 1 0\nb 0 1 1\nc 1 0 1\nd 1 1 0\ne 2 0 1\n;\ntread (a (b (c (d e))));");
  const int* tree = mem_tree[0];
  std::vector<double> len(static_cast<size_t>(nodz), 0.0);
  for (int x = 0; x < tree[nt]; ++x)
    if (x != nt) len[static_cast<size_t>(x)] = 0.1 + 0.07 * x;
  auto exact = [&](const std::vector<double>& l) {
    double total = 0;
    for (int c = 0; c < nc; ++c)
      total -= std::log(brute_likelihood(tree, l, charcodes[c].numstates, 3, nullptr,
                                         [&](int x, int s) { return (matrix_cell(x, c) >> s) & 1; }));
    return total;
  };
  EXPECT_NEAR(fixlik(0, -1, len.data()), exact(len), 1e-9);
  const int open = tree[2];  // the branch below c's ancestor
  std::vector<double> partly = len;
  partly[static_cast<size_t>(open)] = -1;
  const double estimated = fixlik(0, -1, partly.data());
  double best = 1e300;
  for (int i = 0; i <= 3000; ++i) {
    std::vector<double> l = len;
    l[static_cast<size_t>(open)] = i / 500.0;
    best = std::min(best, exact(l));
  }
  EXPECT_LE(estimated, best + 1e-4);
  EXPECT_GE(estimated, best - 1e-4);
  EXPECT_NE(error_of([] { fixlik(0, -1, nullptr); }).find("must give branch lengths as tags"), std::string::npos);
  // Tags written for tree 0 give their lengths to tree 0 only.
  run("tread (a (c (b (d e))));report-;ttags (;blength * 0;ttags );report=;");
  EXPECT_EQ(error_of([] { fixlik(0, -1, nullptr); }), "");
  EXPECT_EQ(trees_in_mem, 2);
  const std::string refused = error_of([] { fixlik(1, -1, nullptr); });
  EXPECT_NE(refused.find("The tree tags were not written for tree 1"), std::string::npos) << refused;
}

// A tree of the score listing whose likelihood stops (here at a warning the
// user declines) leaves no skip of the memory layout behind: the next data
// set's likelihood lays out its memory and scores.
TEST_F(MkSearch, AStoppedListingLeavesTheLayoutToTheNextCommand) {
  run("xread\n2 4\na 0 1\nb 0 1\nc 1 0\nd 1 2\n;\ntread (a (b (c d)));ccode + 0;");
  warning = 1;
  EXPECT_NE(error_of([] { output_kind(CharKind::lik).likelihood(0, true); }), "");
  warning = 0;
  EXPECT_EQ(no_lik_repacking, 0);
  run("xread\n3 5\na 0 1 0\nb 0 1 1\nc 1 0 1\nd 1 1 0\ne 2 0 1\n;\ntread (a (b (c (d e))));");
  double score = 0;
  EXPECT_EQ(error_of([&] { score = mklik(0); }), "");
  EXPECT_TRUE(std::isfinite(score));
}

// The score listing scores each tree as mklik and implik do, also under
// priors that make it lay out the memory again for every tree.
TEST_F(MkSearch, ScoreListingAgrees) {
  run("xread\n4 6\na 0 1 2 0\nb 0 1 1 1\nc 1 0 2 1\nd 1 1 0 0\ne 2 0 0 1\nf 2 1 1 0\n;\n"
      "tread (a (b ((c d) (e f))))*((a c) (b (d (e f))));");
  for (int priors = 0; priors < 3; priors += 2) {
    lik_settings.use_empifreq = priors;
    const double mk0 = mklik(0), mk1 = mklik(1), imp1 = implik(1);
    report_status = 1;
    const std::vector<std::string> mk = run("scores & ;"), imp = run("scores | 1;");
    report_status = 0;
    EXPECT_TRUE(mentions(mk, fmt("%.5f", mk0).substr(0, 7))) << "priors " << priors;
    EXPECT_TRUE(mentions(mk, fmt("%.5f", mk1).substr(0, 7))) << "priors " << priors;
    EXPECT_TRUE(mentions(imp, fmt("%.5f", imp1).substr(0, 7))) << "priors " << priors;
  }
}

}  // namespace
