// Likelihoods of complexes of dependent characters: the rate matrix and the
// priors of the combinations against the model worked out by hand, the
// likelihood of a tree against a brute-force sum over the combinations at
// every internal node with matrices exponentiated by a Taylor series (or
// the same sum by pruning on logarithms, on trees too large for it), also
// for one rate per complex and one length for all, whatever ran before, the
// buffered matrices against the exact ones, and the probabilities of rule
// conditions on small condition texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/complex_state.h"
#include "lik/lik.h"
#include "lik/mk_state.h"
#include "tests/lik/lik_session.h"
#include "tests/support/brute_likelihood.h"
#include "tests/support/mk_engine.h"
#include "tests/support/random_fixtures.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Matrix = std::vector<std::vector<double>>;

// e^(Qt) by a Taylor series to convergence after scaling by a power of 2,
// then squared back.
Matrix taylor_exp(const Matrix& Q, double t) {
  const size_t n = Q.size();
  double norm = 0;
  for (const auto& row : Q)
    for (double v : row) norm = std::max(norm, std::fabs(v * t));
  int squarings = 0;
  while (norm > 0.1) {
    norm /= 2;
    ++squarings;
  }
  const double scaled = t / std::pow(2.0, squarings);
  Matrix sum(n, std::vector<double>(n, 0.0)), term = sum;
  for (size_t i = 0; i < n; ++i) sum[i][i] = term[i][i] = 1;
  for (int k = 1; k < 60; ++k) {
    Matrix next(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j)
        for (size_t m = 0; m < n; ++m) next[i][j] += term[i][m] * Q[m][j] * scaled / k;
    term = next;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) sum[i][j] += term[i][j];
  }
  for (int s = 0; s < squarings; ++s) {
    Matrix sq(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j)
        for (size_t m = 0; m < n; ++m) sq[i][j] += sum[i][m] * sum[m][j];
    sum = sq;
  }
  return sum;
}

struct ComplexCase {
  const char* name;
  const char* matrix;  // xread body after the dimensions
  int taxa, characters;
  const char* links;  // xlinks definitions
  const char* tree;
  // The combinations in the order of the recoding (member states, -1
  // inapplicable), the rates and priors worked out by hand.
  std::vector<std::vector<int>> combinations;
  Matrix Q;
  std::vector<double> priors;
};

// Color (character 1) is inapplicable when the tail (character 0) is absent.
// From (0,-) the tail appears (rate 1: its adjusted prior over two states)
// and color takes one of its s states as it becomes applicable (1/s each);
// a change of color alone has the Mk rate 1/(s - 1); losing the tail, 1.
const ComplexCase COMPLEX_CASES[] = {
    {"two_state_dependant",
     "a 0- 1\nb 10 0\nc 11 1\nd 10 1\ne 0- 0",
     5,
     3,
     "xlinks 0 :0 < 1 - > ;",
     "(a ((b c) (d e)))",
     {{0, -1}, {1, 0}, {1, 1}},
     {{-1, 0.5, 0.5}, {1, -2, 1}, {1, 1, -2}},
     {0.5, 0.25, 0.25}},
    {"three_state_dependant_and_missing",
     "a 0- 1\nb 10 0\nc 12 1\nd 1? 1\ne 11 0\nf ?? 1",
     6,
     3,
     "xlinks 0 :0 < 1 - > ;",
     "((a f) ((b c) (d e)))",
     {{0, -1}, {1, 0}, {1, 1}, {1, 2}},
     {{-1, 1.0 / 3, 1.0 / 3, 1.0 / 3}, {1, -2, 0.5, 0.5}, {1, 0.5, -2, 0.5}, {1, 0.5, 0.5, -2}},
     {0.5, 1.0 / 6, 1.0 / 6, 1.0 / 6}},
};

class ComplexLikelihood : public LikTest, public ::testing::WithParamInterface<ComplexCase> {};

// The Mk engine made ready for tree 0 with random lengths, as mklik makes it.
double prepare_and_score(std::vector<double>& len) { return mk_ready_on_tree0(len, 11, 120.0); }

// Taxon t may have combination j: a missing or inapplicable cell admits any
// entry, another cell the states it holds.
bool complex_allows(const ComplexCase& cc, int t, int j) {
  for (size_t m = 0; m < cc.combinations[static_cast<size_t>(j)].size(); ++m) {
    const int s = cc.combinations[static_cast<size_t>(j)][m];
    const uint32_t cell = matrix_cell(t, static_cast<int>(m));
    if ((cell & INAPPSET) == INAPPSET) continue;
    if (s < 0 || !((cell >> s) & 1)) return false;
  }
  return true;
}

// Every assignment of combinations to the internal nodes of tree 0, with the
// probability of the cells of the taxa under it on the branch lengths by
// node: visit(state, p) is called once for each.
template <class Visit>
void enumerate_complex(const ComplexCase& cc, const double* length, Visit visit) {
  const int* tree = mem_tree[0];
  const int n = static_cast<int>(cc.combinations.size());
  std::vector<Matrix> P(static_cast<size_t>(nodz));
  for (int x = 0; x < tree[nt]; ++x)
    if (x != nt) P[static_cast<size_t>(x)] = taylor_exp(cc.Q, length[x]);
  std::vector<int> state(static_cast<size_t>(nodz), 0);
  long combos = 1;
  for (int x = nt; x < tree[nt]; ++x) combos *= n;
  for (long code = 0; code < combos; ++code) {
    long rest = code;
    for (int x = nt; x < tree[nt]; ++x) {
      state[static_cast<size_t>(x)] = static_cast<int>(rest % n);
      rest /= n;
    }
    double p = cc.priors[static_cast<size_t>(state[static_cast<size_t>(nt)])];
    for (int x = nt + 1; x < tree[nt]; ++x)
      p *= P[static_cast<size_t>(x)][static_cast<size_t>(state[static_cast<size_t>(tree[x])])]
            [static_cast<size_t>(state[static_cast<size_t>(x)])];
    for (int t = 0; t < nt; ++t) {
      double sum = 0;
      for (int j = 0; j < n; ++j)
        if (complex_allows(cc, t, j))
          sum += P[static_cast<size_t>(t)][static_cast<size_t>(state[static_cast<size_t>(tree[t])])]
                  [static_cast<size_t>(j)];
      p *= sum;
    }
    visit(state, p);
  }
}

// The probability of the cells of the taxa under the complex, summed over
// every combination at every internal node.
double brute_complex(const ComplexCase& cc, const std::vector<double>& len) {
  double total = 0;
  enumerate_complex(cc, len.data(), [&](const std::vector<int>&, double p) { total += p; });
  return total;
}

TEST_P(ComplexLikelihood, RatesPriorsAndTreeAgreeWithTheModel) {
  const ComplexCase& cc = GetParam();
  run(fmt("xlinks = 3 ;\nxread\n%i %i\n%s\n;\n%s\ntread %s;", cc.characters, cc.taxa, cc.matrix, cc.links, cc.tree));
  ASSERT_EQ(trees_in_mem, 1);
  lik_settings.buffer_probmat = 0;
  std::vector<double> len;
  double score = 0;
  ASSERT_EQ(error_of([&] { score = prepare_and_score(len); }), "");
  ASSERT_EQ(complex_count(), 1);
  const int n = comb_count(0);
  ASSERT_EQ(n, static_cast<int>(cc.combinations.size()));
  for (int j = 0; j < n; ++j)
    for (int m = 0; m < 2; ++m) EXPECT_EQ(comb_state(0, j, m), cc.combinations[j][m]) << "combination " << j;
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(xlt.xpriors[0][i], cc.priors[i], 1e-12) << "prior " << i;
    for (int j = 0; j < n; ++j) EXPECT_NEAR(xlt.xlqmat[0][i][j], cc.Q[i][j], 1e-12) << "rate " << i << "->" << j;
  }
  // The tree: the complex and the independent character 2 (Mk, two states).
  const double complex_L = brute_complex(cc, len);
  const int* tree = mem_tree[0];
  double other = 0;
  {
    const Matrix mk = {{-1, 1}, {1, -1}};
    std::vector<Matrix> P(static_cast<size_t>(nodz));
    for (int x = 0; x < tree[nt]; ++x)
      if (x != nt) P[static_cast<size_t>(x)] = taylor_exp(mk, len[static_cast<size_t>(x)]);
    std::vector<int> internal;
    for (int x = nt; x < tree[nt]; ++x) internal.push_back(x);
    std::vector<int> st(static_cast<size_t>(nodz), 0);
    for (long code = 0; code < (1L << internal.size()); ++code) {
      for (size_t i = 0; i < internal.size(); ++i) st[static_cast<size_t>(internal[i])] = (code >> i) & 1;
      double p = 0.5;
      for (int x = nt + 1; x < tree[nt]; ++x)
        p *= P[static_cast<size_t>(x)][static_cast<size_t>(st[static_cast<size_t>(tree[x])])]
              [static_cast<size_t>(st[static_cast<size_t>(x)])];
      for (int t = 0; t < nt; ++t) {
        double sum = 0;
        for (int s = 0; s < 2; ++s)
          if ((matrix_cell(t, 2) >> s) & 1)
            sum += P[static_cast<size_t>(t)][static_cast<size_t>(st[static_cast<size_t>(tree[t])])]
                    [static_cast<size_t>(s)];
        p *= sum;
      }
      other += p;
    }
  }
  const double expected = -std::log(complex_L) - std::log(other);
  EXPECT_NEAR(score, expected, 1e-9 * std::max(1.0, expected));
  // The model is reversible: the same score on every branch.
  for (int x = 0; x < tree[nt]; ++x) {
    if (x == nt) continue;
    const double there = tree[x] == nt ? mk_probs_below() : mk_probs_between(x);
    EXPECT_NEAR(there, score, 1e-9 * std::max(1.0, score)) << "branch of node " << x;
  }
  EXPECT_EQ(chk_root_dependence(0), 0);
  // The values of the combinations at an internal node add up to the
  // complex's likelihood, and a member's state values add up to the same.
  std::vector<double> combinations(static_cast<size_t>(n)), values(8);
  for (int x = nt + 1; x < tree[nt]; ++x) {
    mk_final_map(x, 1, values.data(), combinations.data(), 1);
    double sum = 0;
    for (double v : combinations) sum += v;
    EXPECT_NEAR(sum, complex_L, 1e-12 * complex_L) << "node " << x;
    const int s = charcodes[1].numstates;
    double by_state = 0;
    for (int k = 0; k <= s; ++k) by_state += values[static_cast<size_t>(k)];
    EXPECT_NEAR(by_state, complex_L, 1e-12 * complex_L) << "node " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ComplexLikelihood, ::testing::ValuesIn(COMPLEX_CASES),
                         [](const ::testing::TestParamInfo<ComplexCase>& p) { return std::string(p.param.name); });

// Models whose rates and priors the program works out: a colour restricted
// to red when the tail is present (its priors are then the stationary
// distribution of the rates), and the dependant of the table above under
// individual state priors. The tree's score is the brute-force sum with the
// program's rates and priors, the priors add up to 1, and with the
// stationary priors pi Q = 0.
struct ModelCase {
  const char* name;
  const char* matrix;
  const char* links;
  int priors;  // use_empifreq
};
const ModelCase MODEL_CASES[] = {
    {"restricted_colour", "a 00 1\nb 10 0\nc 01 1\nd 10 1\ne 00 0", "xlinks 0 :1 < 1 0 > ;", 0},
    {"individual_priors", "a 0- 1\nb 10 0\nc 11 1\nd 10 1\ne 11 0", "xlinks 0 :0 < 1 - > ;", 2},
};

class ComplexModels : public LikTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ComplexModels, TreeAgreesWithItsOwnRatesAndPriors) {
  const ModelCase& mc = GetParam();
  run(fmt("xlinks = 3 ;\nxread\n3 5\n%s\n;\n%s\ntread (a ((b c) (d e)));", mc.matrix, mc.links));
  lik_settings.buffer_probmat = 0;
  lik_settings.use_empifreq = mc.priors;
  std::vector<double> len;
  double score = 0;
  ASSERT_EQ(error_of([&] { score = prepare_and_score(len); }), "");
  ASSERT_EQ(complex_count(), 1);
  ComplexCase cc{};
  const int n = comb_count(0);
  double total = 0;
  for (int j = 0; j < n; ++j) {
    cc.combinations.push_back({comb_state(0, j, 0), comb_state(0, j, 1)});
    cc.priors.push_back(xlt.xpriors[0][j]);
    total += xlt.xpriors[0][j];
    cc.Q.emplace_back(xlt.xlqmat[0][j], xlt.xlqmat[0][j] + n);
    double row = 0;
    for (int k = 0; k < n; ++k) row += xlt.xlqmat[0][j][k];
    EXPECT_NEAR(row, 0, 1e-12);
  }
  EXPECT_NEAR(total, 1, 1e-9);
  if (!mc.priors) {
    ASSERT_EQ(n, 3);
    for (int k = 0; k < n; ++k) {
      double flow = 0;
      for (int j = 0; j < n; ++j) flow += cc.priors[j] * cc.Q[j][k];
      EXPECT_NEAR(flow, 0, 1e-9) << "combination " << k;
    }
  }
  // The free character 2 under the same priors is scored alone by the Mk
  // passes; its share is taken out with the complex's own values.
  const double complex_share = charcodes[0].charfit + charcodes[1].charfit;
  EXPECT_NEAR(complex_share, -std::log(brute_complex(cc, len)), 1e-9);
  EXPECT_GT(score, complex_share);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComplexModels, ::testing::ValuesIn(MODEL_CASES),
                         [](const ::testing::TestParamInfo<ModelCase>& p) { return std::string(p.param.name); });

class ComplexMatrices : public LikTest {
 protected:
  void load(const std::string& settings) {
    run("xlinks = 3 ;\nxread\n2 5\na 0-\nb 10\nc 12\nd 11\ne 10\n;\nxlinks 0 :0 < 1 - > ;\ntread (a (b (c (d e))));" +
        settings);
    ASSERT_EQ(error_of([] { optmem_for_lik(1); }), "");
    ASSERT_EQ(complex_count(), 1);
  }
};

// Buffered matrices: the slots hold the exact matrices; between them the
// interpolation stays close to the exact value; every row of an exact
// matrix sums to 1; and lengths beyond the buffer are exact.
TEST_F(ComplexMatrices, BufferAndExactRows) {
  load("");
  const int n = comb_count(0);
  const int B = lik_settings.buffer_probmat;
  ASSERT_EQ(B, 30);
  Matrix Q(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n)));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) Q[i][j] = xlt.xlqmat[0][i][j];
  struct Length {
    double t;
    double tolerance;
  };
  // Just below the largest length the last slot is copied.
  const Length lengths[] = {{0.75, 1e-12}, {1.5, 1e-12},  {1.5 - 5e-8, 1e-7}, {0.8, 2e-3},
                            {0.2, 2e-3},   {0.013, 2e-3}, {1.7, 1e-12},       {4.0, 1e-12}};
  for (int precise = 0; precise < 2; ++precise) {
    lik_settings.xprecision = precise;
    for (const Length& l : lengths) {
      nuc_probmat(0, l.t);
      const Matrix exact = taylor_exp(Q, l.t);
      for (int i = 0; i < n; ++i) {
        double row = 0;
        for (int j = 0; j < n; ++j) {
          EXPECT_NEAR(xlt.xprob[0][i][j], exact[i][j], l.tolerance) << "t " << l.t << " at " << i << "," << j;
          EXPECT_GT(xlt.xprob[0][i][j], 0);
          row += xlt.xprob[0][i][j];
        }
        EXPECT_NEAR(row, 1, std::max(l.tolerance * n, 1e-12)) << "row " << i << " t " << l.t;
      }
    }
  }
  // Slot 0 is t = 0: the identity, with no zero left in it.
  nuc_probmat(0, 0);
  EXPECT_NEAR(xlt.xprob[0][0][0], 1, 1e-12);
  EXPECT_NEAR(xlt.xprob[0][0][1], 0, 1e-12);
  EXPECT_GT(xlt.xprob[0][0][1], 0);
  EXPECT_NEAR(buffer_length(1, 30), 0.0128, 1e-4);
  EXPECT_NEAR(buffer_length(29, 30), 1.3182, 1e-4);
  EXPECT_NEAR(buffer_length(24, 30), 0.75, 1e-12);
}

// The same matrices by Padé approximation when it is forced.
TEST_F(ComplexMatrices, PadeAgreesWithEigen) {
  load("lset noxbuffer pade;");
  EXPECT_EQ(xlt.exp_with_eigens[0], 0);
  const int n = comb_count(0);
  Matrix Q(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n)));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) Q[i][j] = xlt.xlqmat[0][i][j];
  for (double t : {0.01, 0.3, 2.5}) {
    nuc_probmat(0, t);
    const Matrix exact = taylor_exp(Q, t);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) EXPECT_NEAR(xlt.xprob[0][i][j], exact[i][j], 1e-10);
  }
}

// The state-prior family under equal priors.
TEST_F(ComplexMatrices, StatePriors) {
  load("");
  const int c = 1;  // three states
  EXPECT_DOUBLE_EQ(an_ind_prior(c, 0x4, 2, 1), 1);
  EXPECT_DOUBLE_EQ(an_ind_prior(c, 0x7, 2, 1), 0.5);
  EXPECT_DOUBLE_EQ(fac_for_mand_chg(c, 0x3, 1), 0.5);
  // Under mutual dependence with covariation, the prior is over all states.
  EXPECT_DOUBLE_EQ(state_set_prior(c, 0x3, 1), 1.0 / 3);
  lik_settings.allow_covariation = 2;
  lik_settings.char_dep_model[c] = 1 << 2;  // L = 1
  EXPECT_DOUBLE_EQ(state_set_prior(c, 0x3, 1), 0.5);
}

// The texts of the conditions stored per combination: the colour is red
// when the tail is absent and the keel blunt; a condition of two terms keeps
// its text (a single term would keep only its value).
TEST_F(ComplexMatrices, StoredConditions) {
  run("xlinks = 3 ;\nxread\n3 4\na 000\nb 101\nc 111\nd 011\n;\n"
      "xlinks 0 :0 & 2 :0 < 1 0 > ;\ntread (a (b (c d)));");
  ASSERT_EQ(error_of([] { optmem_for_lik(1); }), "");
  ASSERT_EQ(complex_count(), 1);
  EXPECT_EQ(check_n_store_cond_probs(0), 1);
  for (int j = 0; j < comb_count(0); ++j) {
    const CondProbRecord& rec = xlt.condprobs[j];
    ASSERT_EQ(rec.count, 1);
    const int tail = comb_state(0, j, 0), keel = comb_state(0, j, 2);
    const std::string text = fmt("(%i&%i)", tail == 0, keel == 0);
    ASSERT_NE(rec.supstr[0], nullptr);
    EXPECT_EQ(std::string(rec.supstr[0]), text) << "combination " << j;
    EXPECT_EQ(rec.supval[0], tail == 0 && keel == 0);
    EXPECT_EQ(rec.substr[0], nullptr);
    EXPECT_EQ(rec.subval[0], rec.supval[0]);
  }
}

struct ConditionCase {
  const char* name;
  int kind;  // 0 conprobYES, 1 conprobNO, 2 mulprobYES, 3 mulprobNOT
  const char* first;
  const char* second;
  int L;
  double expected;
};

const ConditionCase CONDITION_CASES[] = {
    {"yes_either_of_two", 0, "(*|0)", "", 2, 0.5},
    {"yes_needs_both", 0, "(*&0)", "", 2, 0},
    {"yes_first_of_a_pair", 0, "((*&0)|0)", "", 2, 0},
    {"yes_pair_by_itself", 0, "((*&*)|0)", "", 2, 1.0 / 3},
    {"no_either_of_two", 1, "(*&1)", "", 2, 0.5},
    {"mul_yes_one_of_two", 2, "(0|0)", "(1|0)", 2, 0.5},
    {"mul_yes_term_went_off", 2, "(0|(1&0))", "(1|(0&0))", 2, 1},
    {"mul_yes_beyond_limit", 2, "(0&0)", "(1&1)", 1, 0},
    {"mul_yes_both_needed", 2, "(0&0)", "(1&1)", 2, 1},
    {"mul_not_one_of_two", 3, "(1&1)", "(0&1)", 2, 0.5},
    {"mul_not_needless_term", 3, "(1&1)", "(0&0)", 2, 0},
};

class ConditionProbabilities : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionProbabilities, OnConditionTexts) {
  const ConditionCase& cc = GetParam();
  max_covariation = cc.L;
  std::string a = cc.first, b = cc.second;
  double v = 0;
  switch (cc.kind) {
    case 0:
      v = conprobYES(a.data());
      break;
    case 1:
      v = conprobNO(a.data());
      break;
    case 2:
      v = mulprobYES(a.data(), b.data());
      break;
    default:
      v = mulprobNOT(a.data(), b.data());
  }
  EXPECT_NEAR(v, cc.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConditionProbabilities, ::testing::ValuesIn(CONDITION_CASES),
                         [](const ::testing::TestParamInfo<ConditionCase>& p) { return std::string(p.param.name); });

}  // namespace

namespace {

class ComplexReports : public LikTest {
 protected:
  // The report with the options given, as vlinks hands them over after "&".
  std::string report(const std::string& options) {
    run("xlinks = 3 ;\nxread\n3 5\na 0- 1\nb 10 0\nc 11 1\nd 10 1\ne 0- 0\n;\ncnames {0 tail absent present;\n"
        "{1 colour red blue;;\nxlinks 0 :0 < 1 - > ;\ntread (a ((b c) (d e)));");
    return error_of([&] {
      auto_local_parser((options + ";").c_str());
      data_kind(CharKind::lik).show_complex_tables();
      closetmpproc();
    });
  }
};

TEST_F(ComplexReports, PriorsProbabilitiesAndRates) {
  // Every table of complex 0 heads its columns with the combinations.
  const std::string head =
      "                   tail:absent       tail:present      tail:present     \n"
      "                   colour: -         colour:red        colour:blue      \n"
      "------------------------------------------------------------------------\n";
  const std::string rule = "------------------------------------------------------------------------\n";
  // A square table of values: a row a combination, its cells as given, then
  // the row's sum.
  auto square = [&](const char* absent, const char* red, const char* blue, const char* sum) {
    return head + " tail:absent      \n colour: -         " + absent + "= " + sum +
           "\n\n tail:present     \n colour:red        " + red + "= " + sum +
           "\n\n tail:present     \n colour:blue       " + blue + "= " + sum + "\n" + rule + "\n";
  };
  EXPECT_EQ(report("0"), "");
  EXPECT_EQ(window.all(), "\nComplex 0, Prior Probability of combinations:\n\n" + head +
                              "                  0.500000          0.250000          0.250000           = 1.000000\n" +
                              rule + "\n");
  // No options: the table of rate calculations, then the rates.
  EXPECT_EQ(report(""), "");
  const std::string rates = window.all();
  EXPECT_EQ(rates,
            "\n"
            "Complex 0, table for rate calculations:\n"
            "\n" +
                head +
                " tail:absent                       | Q(0,1)          | Q(0,1)          \n"
                " colour: -        -SUM(~0)         |       *F(0)     |       *F(1)     \n"
                "------------------------------------------------------------------------\n"
                " tail:present      Q(1,0)          |                 |                 \n"
                " colour:red                        |-SUM(~1)         | Q(0,1)          \n"
                "------------------------------------------------------------------------\n"
                " tail:present      Q(1,0)          |                 |                 \n"
                " colour:blue                       | Q(1,0)          |-SUM(~2)         \n"
                "------------------------------------------------------------------------\n"
                "\n"
                "Symbols: \n"
                "\n"
                "        Q(i,j)        original rate of i -> j\n"
                "        SUM(~i)       sum of rates of all combinations but i\n"
                "        F(i)          prior prob. of state i\n"
                "\n"
                "\n"
                "Producing rates:\n"
                "\n" +
                square("-1.000000         0.500000          0.500000          ",
                       "1.000000          -2.000000         1.000000          ",
                       "1.000000          1.000000          -2.000000         ", "0.000000"));
  // The probabilities for a branch length of complex 0.
  EXPECT_EQ(report("0.5 0"), "");
  EXPECT_EQ(window.all(), "\nComplex 0, probs. for branch length 0.500000:\n\n" +
                              square("0.683940          0.158030          0.158030          ",
                                     "0.316060          0.453535          0.230405          ",
                                     "0.316060          0.230405          0.453535          ", "1.000000"));
  // Narrow columns widen again in the rate table; the rooting test follows.
  EXPECT_EQ(report(":3:3 <"), "");
  EXPECT_EQ(window.all(),
            rates.substr(0, rates.size() - 1) + "These probabilities make complex 0 root-independent\n\n");
  // Narrow columns in the priors.
  EXPECT_EQ(report(":3:3 0"), "");
  EXPECT_NE(window.all().find("\n         tai:abs tai:pre tai:pre\n         col: -  col:red col:blu\n"),
            std::string::npos)
      << window.all();
  // A value as wide as its column still leaves a blank before the next.
  EXPECT_NE(window.all().find("\n        0.500000 0.250000 0.250000  = 1.000000\n"), std::string::npos) << window.all();
}

TEST_F(ComplexReports, RefusedOptions) {
  const std::pair<const char*, const char*> cases[] = {
      {":0", "Width of character name must be 1 or more"},
      {":3:0", "Width of state name must be 1 or more"},
      {"-1", "Branch length must be >= 0 (use 0 for prior probs.)"},
      {"0.5 3", "No complex 3"},
      {"&2", "No complex 2"},
  };
  for (const auto& [options, message] : cases) EXPECT_NE(report(options).find(message), std::string::npos) << options;
}

class ComplexLikelihoodEdges : public LikTest {};

// A complex whose members take one combination only adds nothing to the
// likelihood, at the root as on every branch.
TEST_F(ComplexLikelihoodEdges, OneCombinationAddsNothingOnAnyBranch) {
  run("xlinks = 3 ;\nxread\n3 5\na 00 1\nb 00 0\nc 00 1\nd 00 1\ne 00 0\n;\nxlinks 0 :0 < 1 0 > ;\n"
      "tread (a ((b c) (d e)));");
  lik_settings.buffer_probmat = 0;
  std::vector<double> len;
  double score = 0;
  ASSERT_EQ(error_of([&] { score = prepare_and_score(len); }), "");
  ASSERT_EQ(complex_count(), 1);
  ASSERT_EQ(comb_count(0), 1);
  EXPECT_GT(score, 0);
  EXPECT_LT(score, 10);
  const int* tree = mem_tree[0];
  for (int x = 0; x < tree[nt]; ++x) {
    if (x == nt) continue;
    const double there = tree[x] == nt ? mk_probs_below() : mk_probs_between(x);
    EXPECT_NEAR(there, score, 1e-9 * score) << "branch of node " << x;
  }
}

// Complexes whose costs the rate matrix cannot express are refused with a
// message, before any table is written.
TEST_F(ComplexLikelihoodEdges, UnmodelledCostsAreRefused) {
  const char* restricted = "a 00 1\nb 10 0\nc 01 1\nd 10 1\ne 00 0";
  const char* unobserved = "a 0- 1\nb 1- 0\nc 11 1\nd 10 1\ne 0- 0";
  struct Refused {
    const char *matrix, *links, *message;
  };
  const Refused cases[] = {
      {unobserved, "xlinks 0 :0 < 1 - > ; xlinks |1 ;", "unobserved applicables take new states"},
      {restricted, "xlinks 0 :1 < +2 1 0 > ;",
       "penalties defined with \"<+P ... >\" cannot\nbe handled with likelihood"},
  };
  for (const Refused& r : cases) {
    run(fmt("xwipe ; xlinks = 3 ;\nxread\n3 5\n%s\n;\n%s\ntread (a ((b c) (d e)));", r.matrix, r.links));
    std::vector<double> len;
    const std::string error = error_of([&] { prepare_and_score(len); });
    EXPECT_NE(error.find(r.message), std::string::npos) << r.links << "\n" << error;
  }
}

// User costs, penalties of dynamic links and joint changes of serial
// homologs in the rates: each case names transformations (member states
// before and after) and the rate they must get; the rows still sum to 0
// and the tree's score is the brute-force sum over the program's model.
struct CostCase {
  const char* name;
  const char* links;
  struct Rate {
    std::vector<int> from, to;
    double rate;
  };
  std::vector<Rate> rates;
};
const CostCase COST_CASES[] = {
    // Both homologs moving into the same state at once: the adjusted prior
    // (1 for two states) divided by the joint-step value 2; into different
    // states, not at all; single changes keep the Mk rate.
    {"serial_homologs",
     "xlinks * 0 1 / 2 ;",
     {{{0, 0}, {1, 1}, 0.5}, {{1, 1}, {0, 0}, 0.5}, {{0, 1}, {1, 0}, 0}, {{0, 0}, {0, 1}, 1}, {{1, 0}, {1, 1}, 1}}},
    // A user cost of 1 for the double change, in place of the serial rate: weight / cost.
    {"user_cost",
     "xlinks * 0 1 / 2 ; xlinks : 0 0 > 1 1 0 > 1 = 1 ;",
     {{{0, 0}, {1, 1}, 1}, {{1, 1}, {0, 0}, 0.5}, {{0, 0}, {0, 1}, 1}}},
};

class ComplexCosts : public LikTest, public ::testing::WithParamInterface<CostCase> {};

TEST_P(ComplexCosts, RatesOfCostedTransformations) {
  const CostCase& cc = GetParam();
  run(fmt("xlinks = 3 ;\nxread\n3 5\na 00 1\nb 10 0\nc 01 1\nd 11 1\ne 00 0\n;\n%s\ntread (a ((b c) (d e)));",
          cc.links));
  lik_settings.buffer_probmat = 0;
  std::vector<double> len;
  double score = 0;
  ASSERT_EQ(error_of([&] { score = prepare_and_score(len); }), "");
  ASSERT_EQ(complex_count(), 1);
  const int n = comb_count(0);
  auto find = [&](const std::vector<int>& states) {
    for (int j = 0; j < n; ++j)
      if (comb_state(0, j, 0) == states[0] && comb_state(0, j, 1) == states[1]) return j;
    return -1;
  };
  for (const CostCase::Rate& r : cc.rates) {
    const int w = find(r.from), h = find(r.to);
    ASSERT_GE(w, 0);
    ASSERT_GE(h, 0);
    EXPECT_NEAR(xlt.xlqmat[0][w][h], r.rate, 1e-12) << w << "->" << h;
  }
  ComplexCase model{};
  double total = 0;
  for (int j = 0; j < n; ++j) {
    model.combinations.push_back({comb_state(0, j, 0), comb_state(0, j, 1)});
    model.priors.push_back(xlt.xpriors[0][j]);
    total += xlt.xpriors[0][j];
    model.Q.emplace_back(xlt.xlqmat[0][j], xlt.xlqmat[0][j] + n);
    double row = 0;
    for (int k = 0; k < n; ++k) row += xlt.xlqmat[0][j][k];
    EXPECT_NEAR(row, 0, 1e-12);
  }
  EXPECT_NEAR(total, 1, 1e-9);
  // The costs make the priors the stationary distribution: pi Q = 0.
  for (int k = 0; k < n; ++k) {
    double flow = 0;
    for (int j = 0; j < n; ++j) flow += model.priors[j] * model.Q[j][k];
    EXPECT_NEAR(flow, 0, 1e-9) << "combination " << k;
  }
  EXPECT_NEAR(charcodes[0].charfit + charcodes[1].charfit, -std::log(brute_complex(model, len)), 1e-9);
  EXPECT_GT(score, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComplexCosts, ::testing::ValuesIn(COST_CASES),
                         [](const ::testing::TestParamInfo<CostCase>& p) { return std::string(p.param.name); });

// The marks of the members in each combination: with the colour restricted
// to red when the tail is present, the colour is held by the satisfied
// condition where the tail is present (M), and where the tail is absent the
// tail could satisfy it (B), each through the tail alone. Under directional
// dependence no B mark is given. The rates then let the colour drag the tail
// along when it leaves red, and the tail drag the colour into red.
TEST_F(ComplexLikelihoodEdges, MarksOfConditions) {
  for (int model = 0; model < 2; ++model) {
    run(
        fmt("xwipe ; xlinks = 3 ;\nxread\n3 5\na 00 1\nb 10 0\nc 01 1\nd 10 1\ne 00 0\n;\n"
            "xlinks 0 :1 < 1 0 > ;\ntread (a ((b c) (d e)));"));
    lik_settings.buffer_probmat = 0;
    lik_settings.dependence_model = model;
    ASSERT_EQ(error_of([] { optmem_for_lik(1); }), "");
    ASSERT_EQ(complex_count(), 1);
    ASSERT_EQ(comb_count(0), 3);
    int red_with_tail = -1, blue_without = -1;
    for (int j = 0; j < 3; ++j) {
      const bool tail = comb_state(0, j, 0) == 1;
      if (tail) red_with_tail = j;
      if (!tail && comb_state(0, j, 1) == 1) blue_without = j;
      const CombMemberInfo& parent = entry(0, j, 0);
      const CombMemberInfo& colour = entry(0, j, 1);
      // Where the tail could change alone the B mark goes with the full neighbour set.
      const bool restricted = !tail && comb_state(0, j, 1) == 1;
      EXPECT_EQ(parent.marks & (M_mark | B_mark), restricted && model ? B_mark : 0) << "combination " << j;
      EXPECT_EQ(colour.marks & (M_mark | B_mark), tail ? M_mark : 0) << "combination " << j;
      EXPECT_DOUBLE_EQ(colour.condprob, tail ? 1.0 : 0.0);
      EXPECT_DOUBLE_EQ(parent.condprob, !tail && model ? 1.0 : 0.0);
      EXPECT_EQ(parent.partner, -1);
      EXPECT_EQ(colour.partner, -1);
    }
    ASSERT_GE(red_with_tail, 0);
    ASSERT_GE(blue_without, 0);
    EXPECT_DOUBLE_EQ(xlt.xlqmat[0][blue_without][red_with_tail], 1) << model;
    EXPECT_DOUBLE_EQ(xlt.xlqmat[0][red_with_tail][blue_without], model ? 1 : 0) << model;
  }
}

// Members compared by a condition are each other's partners in every
// combination.
TEST_F(ComplexLikelihoodEdges, PartnersOfComparedMembers) {
  run("xlinks = 3 ;\nxread\n3 5\na 000\nb 110\nc 011\nd 101\ne 010\n;\n"
      "xlinks = 0 = 1 < 2 0 > ;\ntread (a ((b c) (d e)));");
  lik_settings.buffer_probmat = 0;
  ASSERT_EQ(error_of([] { optmem_for_lik(1); }), "");
  ASSERT_EQ(complex_count(), 1);
  int of[3] = {-1, -1, -1};  // the member of each character
  for (int m = 0; m < member_count(0); ++m) of[member_char(0, m)] = m;
  ASSERT_GE(std::min({of[0], of[1], of[2]}), 0);
  for (int j = 0; j < comb_count(0); ++j) {
    EXPECT_EQ(entry(0, j, of[0]).partner, of[1]) << "combination " << j;
    EXPECT_EQ(entry(0, j, of[1]).partner, of[0]) << "combination " << j;
    EXPECT_EQ(entry(0, j, of[2]).partner, -1) << "combination " << j;
  }
}

}  // namespace

namespace {

// Joint maps of the two members of a complex: at every internal node the
// share of each class of combinations in the likelihood, against a
// brute-force sum over the combinations at all internal nodes with the
// node held in each, on lengths given by node.
class ComplexJointMaps : public LikTest {};

TEST_F(ComplexJointMaps, ClassSharesAgreeWithBruteForce) {
  const ComplexCase& cc = COMPLEX_CASES[0];
  const double lengths[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0, 0.6, 0.15, 0.25};
  std::string set;
  for (int x = 0; x < 9; ++x) set += fmt("set L[%i] %g; ", x, lengths[x]);
  // Exact matrices (no buffer), so that the shares agree to the 3 decimals shown.
  run(fmt("xlinks = 3 ;\nxread\n%i %i\n%s\n;\n%s\ntread %s;\nlset noxbuffer;\nmacro=; var: L[9]; %s", cc.characters,
          cc.taxa, cc.matrix, cc.links, cc.tree, set.c_str()));
  ASSERT_EQ(trees_in_mem, 1);
  const int* tree = mem_tree[0];
  const int n = static_cast<int>(cc.combinations.size());
  // Marginal sums of each combination at each internal node, on the
  // lengths of the branches by node.
  auto marginals = [&](const double* length) {
    std::vector<std::vector<double>> at(static_cast<size_t>(nodz), std::vector<double>(static_cast<size_t>(n), 0.0));
    enumerate_complex(cc, length, [&](const std::vector<int>& state, double p) {
      for (int x = nt + 1; x < tree[nt]; ++x)
        at[static_cast<size_t>(x)][static_cast<size_t>(state[static_cast<size_t>(x)])] += p;
    });
    return at;
  };
  const std::vector<std::vector<double>> at = marginals(lengths);
  // "|": every combination is its own class here (the members' states
  // differ in each); "&" with the tail present and the colour red: class A
  // is that combination, B the others.
  const std::string morphotypes = run("mkmap 0 | 0 1 / L;").empty() ? "" : window.all();
  const std::string groups = run("mkmap 0 & 0 1 & 1 0 / L;").empty() ? "" : window.all();
  EXPECT_NE(morphotypes.find("there are 3 morphotypes"), std::string::npos) << morphotypes;
  // The drawing puts each entry of a label on a line of its own: every
  // entry expected must be among the entries drawn, rounded to the 3
  // decimals shown.
  auto entries = [](const std::string& text) {
    std::vector<std::pair<char, double>> found;
    for (size_t i = 1; i + 6 < text.size(); ++i)
      if (text[i] == ':' && text[i + 2] == '.' && std::isdigit(static_cast<unsigned char>(text[i + 1])))
        found.emplace_back(text[i - 1], std::atof(text.substr(i + 1, 5).c_str()));
    return found;
  };
  auto drawn = [&](const std::vector<std::pair<char, double>>& found, char k, double p) {
    for (const auto& [key, value] : found)
      if (key == k && std::fabs(value - p) < 5.01e-4) return true;
    return false;
  };
  const auto one = entries(morphotypes.substr(morphotypes.find("Mapping")));
  const auto two = entries(groups.substr(groups.find("Mapping")));
  EXPECT_EQ(one.size(), 9u) << morphotypes;
  EXPECT_EQ(two.size(), 6u) << groups;
  for (int x = nt + 1; x < tree[nt]; ++x) {
    const std::vector<double>& v = at[static_cast<size_t>(x)];
    double total = 0;
    for (double e : v) total += e;
    for (int j = 0; j < n; ++j)
      EXPECT_TRUE(drawn(one, static_cast<char>('0' + j), v[static_cast<size_t>(j)] / total)) << x << " " << j;
    const double red = v[1] / total;
    EXPECT_TRUE(drawn(two, 'A', red)) << x;
    EXPECT_TRUE(drawn(two, 'B', 1 - red)) << x;
  }
  // With "\\" every branch takes the complex's own length from implik (the
  // two at the root half of it each): the length that makes the complex
  // likeliest, and the shares agree with the brute force on it.
  const std::string own = run("mkmap \\ 0 & 0 1 & 1 0;").empty() ? "" : window.all();
  const size_t blen_at = own.find("(blen ");
  ASSERT_NE(blen_at, std::string::npos) << own;
  const double t = std::atof(own.c_str() + blen_at + 6);
  ASSERT_GT(t, 0) << own;
  auto likelihood_at = [&](double length) {
    std::vector<double> all(static_cast<size_t>(nodz), length);
    for (int x = 0; x < tree[nt]; ++x)
      if (tree[x] == nt) all[static_cast<size_t>(x)] = length / 2;
    return marginals(all.data());
  };
  auto total_of = [&](const std::vector<std::vector<double>>& m) {
    double total = 0;
    for (double e : m[static_cast<size_t>(nt + 1)]) total += e;
    return total;
  };
  const std::vector<std::vector<double>> on_own = likelihood_at(t);
  EXPECT_GT(total_of(on_own), total_of(likelihood_at(t * 0.9))) << t;
  EXPECT_GT(total_of(on_own), total_of(likelihood_at(t * 1.1))) << t;
  const auto three = entries(own.substr(own.find("Mapping")));
  EXPECT_EQ(three.size(), 6u) << own;
  for (int x = nt + 1; x < tree[nt]; ++x) {
    const std::vector<double>& v = on_own[static_cast<size_t>(x)];
    const double red = v[1] / (v[0] + v[1] + v[2]);
    EXPECT_TRUE(drawn(three, 'A', red)) << x;
    EXPECT_TRUE(drawn(three, 'B', 1 - red)) << x;
  }
}

// With one length per character the joint map takes the complex's own
// length from implik on every branch (the two at the root half of it each):
// the same shares as those lengths given in an array, while the other
// characters stay out of the passes. Every character is active or inactive
// afterwards as it was before.
TEST_F(ComplexJointMaps, OwnLengthAsGivenLengthsAndActivityKept) {
  run("xwipe; xlinks = 3 ;\nxread\n4 5\na 0-01\nb 0-10\nc 1001\nd 1110\ne 1100\n;\n"
      "xlinks 0 :0 < 1 - > ;\ntread (a (b (c (d e))));\nlset noxbuffer;\nmacro=; var: L[9]; ccode ] 3;");
  ASSERT_EQ(trees_in_mem, 1);
  const int* tree = mem_tree[0];
  const std::vector<int> before = {1, 1, 1, 0};
  auto activity = [] {
    std::vector<int> now;
    for (int c = 0; c < nc; ++c) now.push_back(charcodes[c].active);
    return now;
  };
  ASSERT_EQ(activity(), before);
  double own = 0;
  ASSERT_EQ(error_of([&] {
              optmem_for_lik(1);
              const Keep<char> quiet = keep_report_status(0);
              const Keep<int> lengths(lik_settings.L_display_brlen, 1);
              implik(0);
              own = charcodes[0].charfit;
            }),
            "");
  ASSERT_GT(own, 0);
  std::string sets;
  for (int x = 0; x < tree[nt]; ++x)
    if (x != nt) sets += fmt("set L[%i] %.17g;", x, tree[x] == nt ? own / 2 : own);
  run(sets);
  // The drawing rows, without the title and notes.
  auto rows = [](const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
      if (line.find("Mapping") == std::string::npos && line.find("N.B.") == std::string::npos) kept.push_back(line);
    return kept;
  };
  for (const char* how : {"| 0 1", "& 0 1 & 1 0"}) {
    SCOPED_TRACE(how);
    const std::vector<std::string> hidden = run(fmt("mkmap \\ 0 %s;", how));
    EXPECT_EQ(activity(), before);
    const std::vector<std::string> given = run(fmt("mkmap 0 %s / L;", how));
    EXPECT_EQ(activity(), before);
    ASSERT_FALSE(hidden.empty());
    EXPECT_TRUE(has(hidden, fmt("Mapping (implik model), ch. 0 (blen %.5f), prop. likelihoods", own)));
    EXPECT_TRUE(has(given, "N.B. all branch lengths are fixed"));
    EXPECT_EQ(rows(hidden), rows(given));
  }
  // A map refused half-way leaves the activity as it was too.
  EXPECT_TRUE(mentions(run("mkmap \\ 0 | 0 1 / L;"), "Cannot specify both"));
  EXPECT_EQ(activity(), before);
}

}  // namespace

namespace {

// implik and mplik with a complex (the dependant of the first case above)
// and a free two-state character, whatever ran before them: nothing, a
// parsimony length, a likelihood with fixed lengths. The data are simulated
// on a random tree of 8 taxa, or of 45 (whose terminal values are scaled).
// At the probabilities of no change each settles on, their values are those
// of the model summed over all states of the internal nodes (by brute force
// on 8 taxa, by pruning otherwise), and no probability does better.
enum class Before { nothing, length, fixlik };

struct EntryCase {
  int taxa;
  Before before;
  bool common;  // mplik (one length for all) rather than implik
};

class ComplexEntryPoints : public LikTest, public ::testing::WithParamInterface<EntryCase> {};

// The commands that read the data: the complex's combinations (as member
// cells) and the free character simulated on a random tree.
std::string simulated_data(int taxa, unsigned seed) {
  std::mt19937 rng(seed);
  const SimulatedData d = simulate_on_random_tree(rng, taxa, {3, 2}, 0.2);
  static const char* const COMBS[] = {"0-", "10", "11"};
  std::string rows;
  for (int t = 0; t < taxa; ++t) rows += fmt("T%i %s%i\n", t, COMBS[d.states[t][0]], d.states[t][1]);
  return fmt("xlinks = 3 ;\nxread\n3 %i\n%s;\nxlinks 0 :0 < 1 - > ;\ntread %s;", taxa, rows.c_str(), d.tree.c_str());
}

// ln L of the complex with every branch of the unrooted tree of length a
// (the two at the root a/2 each).
double complex_log_likelihood(const ComplexCase& cc, double a) {
  const Matrix full = taylor_exp(cc.Q, a), half = taylor_exp(cc.Q, a / 2);
  const int* tree = mem_tree[0];
  return pruned_log_likelihood(
      tree, static_cast<int>(cc.combinations.size()), cc.priors,
      [&](int x, int i, int j) {
        return (tree[x] == nt ? half : full)[static_cast<size_t>(i)][static_cast<size_t>(j)];
      },
      [&](int t, int j) { return complex_allows(cc, t, j); });
}

// ln L of the free character with that length.
double free_log_likelihood(double a) { return stasis_log_likelihood(mem_tree[0], 2, 2, a); }

// The branch length of a two-state probability of no change p.
double length_of_stasis(double p) { return -std::log(2 * p - 1); }

// The least of f over the probabilities of no change the searches may try.
double least_over_stasis(const std::function<double(double)>& f) {
  double lo = 0.5001, hi = 0.9999;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 80; ++i) {
    const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    if (f(a) < f(b))
      hi = b;
    else
      lo = a;
  }
  return std::min({f(lo), f(hi), f(0.5001), f(0.9999)});
}

TEST_P(ComplexEntryPoints, AgreeWithTheModelWhateverRanBefore) {
  const EntryCase& ec = GetParam();
  run_from_file(simulated_data(ec.taxa, 4));
  lik_settings.buffer_probmat = 0;
  ASSERT_EQ(trees_in_mem, 1);
  const ComplexCase& cc = COMPLEX_CASES[0];
  if (ec.before == Before::length) run("macro=;var: a;set a length[0];macro-;");
  if (ec.before == Before::fixlik) {
    const std::vector<double> lengths(static_cast<size_t>(nodz), 0.3);
    ASSERT_EQ(error_of([&] { fixlik(0, -1, lengths.data()); }), "");
  }
  const Keep<char> quiet = keep_report_status(0);
  const double tolerance = 1e-9 * ec.taxa;
  if (ec.common) {
    double score = 0;
    ASSERT_EQ(error_of([&] { score = mplik(0); }), "");
    const double a = mkl.last_correl_a;
    const double cx = -complex_log_likelihood(cc, a), other = -free_log_likelihood(a);
    EXPECT_NEAR(charcodes[0].charfit, cx / 2, tolerance);
    EXPECT_NEAR(charcodes[1].charfit, cx / 2, tolerance);
    EXPECT_NEAR(charcodes[2].charfit, other, tolerance);
    EXPECT_NEAR(score, cx + other, tolerance);
    const double best = least_over_stasis([&](double p) {
      const double t = length_of_stasis(p);
      return -complex_log_likelihood(cc, t) - free_log_likelihood(t);
    });
    EXPECT_GE(score, best - tolerance);
    EXPECT_LE(score, best + 1e-5 * score);
  } else {
    double score = 0;
    ASSERT_EQ(error_of([&] { score = implik(0); }), "");
    const double values[] = {charcodes[0].charfit, charcodes[1].charfit, charcodes[2].charfit};
    {
      const Keep<int> lengths(lik_settings.L_display_brlen, 1);
      ASSERT_EQ(error_of([] { implik(0); }), "");
    }
    const double a_cx = charcodes[0].charfit, a_free = charcodes[2].charfit;
    EXPECT_EQ(charcodes[1].charfit, a_cx);
    const double cx = -complex_log_likelihood(cc, a_cx), other = -free_log_likelihood(a_free);
    EXPECT_NEAR(values[0], cx / 2, tolerance);
    EXPECT_NEAR(values[1], cx / 2, tolerance);
    EXPECT_NEAR(values[2], other, tolerance);
    EXPECT_NEAR(score, cx + other, tolerance);
    const double best_cx =
        least_over_stasis([&](double p) { return -complex_log_likelihood(cc, length_of_stasis(p)); });
    const double best_free = least_over_stasis([&](double p) { return -free_log_likelihood(length_of_stasis(p)); });
    EXPECT_GE(cx, best_cx - tolerance);
    EXPECT_LE(cx, best_cx + 1e-5 * cx);
    EXPECT_GE(other, best_free - tolerance);
    EXPECT_LE(other, best_free + 1e-5 * other);
  }
  // On 8 taxa the pruning is checked against the brute force.
  if (ec.taxa <= 8) {
    const int* tree = mem_tree[0];
    std::vector<double> len(static_cast<size_t>(nodz), 0.4);
    for (int x = 0; x < tree[nt]; ++x)
      if (tree[x] == nt) len[static_cast<size_t>(x)] = 0.2;
    EXPECT_NEAR(std::log(brute_complex(cc, len)), complex_log_likelihood(cc, 0.4), 1e-12);
    for (double& l : len) l /= 2;
    EXPECT_NEAR(
        std::log(brute_likelihood(tree, len, 2, 2, nullptr, [](int t, int s) { return (matrix_cell(t, 2) >> s) & 1; })),
        free_log_likelihood(0.4), 1e-12);
  }
}

std::vector<EntryCase> entry_cases() {
  std::vector<EntryCase> cases;
  for (int taxa : {8, 45})
    for (Before before : {Before::nothing, Before::length, Before::fixlik})
      for (bool common : {false, true}) cases.push_back({taxa, before, common});
  return cases;
}

std::string entry_case_name(const ::testing::TestParamInfo<EntryCase>& info) {
  static const char* const BEFORE[] = {"fresh", "after_length", "after_fixlik"};
  return fmt("%s_%i_taxa_%s", info.param.common ? "mplik" : "implik", info.param.taxa,
             BEFORE[static_cast<int>(info.param.before)]);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComplexEntryPoints, ::testing::ValuesIn(entry_cases()), entry_case_name);

// The room for links (the capacity given before the data) and the compact
// recoding leave the model of a complex alone: a tail (character 0) and two
// or three dependants (inapplicable without the tail) of two or three
// states, random cells on 6 taxa (dependants missing or absent where the
// tail is), a random tree and random lengths. Under every capacity and with
// or without compact recoding, the complex has all its valid combinations
// and fixlik is the sum over the combinations at every internal node of the
// model worked out by hand: the tail appears at rate 1 with its dependants
// in each of their states alike, the tail goes at rate 1, one dependant of
// s states changes at rate 1/(s - 1), two at once never.
struct CapacityCase {
  const char* name;
  std::vector<int> dependants;  // states of each dependant
};

const CapacityCase CAPACITY_CASES[] = {
    {"two_binary_dependants", {2, 2}},
    {"binary_and_three_state_dependants", {2, 3}},
    {"three_binary_dependants", {2, 2, 2}},
};

class ComplexLinkCapacity : public LikTest, public ::testing::WithParamInterface<CapacityCase> {};

// The model of the tail and its dependants.
ComplexCase tail_and_dependants(const std::vector<int>& dependants) {
  ComplexCase cc{};
  const size_t k = dependants.size();
  cc.combinations.push_back(std::vector<int>(k + 1, -1));
  cc.combinations[0][0] = 0;
  std::vector<int> d(k, 0);
  for (;;) {
    std::vector<int> comb = {1};
    comb.insert(comb.end(), d.begin(), d.end());
    cc.combinations.push_back(comb);
    size_t i = 0;
    while (i < k && ++d[i] == dependants[i]) d[i++] = 0;
    if (i == k) break;
  }
  const size_t n = cc.combinations.size();
  double share = 1;
  for (int s : dependants) share /= s;
  cc.priors.assign(n, share / 2);
  cc.priors[0] = 0.5;
  cc.Q.assign(n, std::vector<double>(n, 0.0));
  for (size_t w = 0; w < n; ++w) {
    for (size_t h = 0; h < n; ++h) {
      if (w == h) continue;
      if (w == 0 || h == 0) {
        cc.Q[w][h] = w == 0 ? share : 1;
        continue;
      }
      int changed = 0;
      double rate = 0;
      for (size_t m = 1; m <= k; ++m)
        if (cc.combinations[w][m] != cc.combinations[h][m]) {
          ++changed;
          rate = 1.0 / (dependants[m - 1] - 1);
        }
      if (changed == 1) cc.Q[w][h] = rate;
    }
    for (size_t h = 0; h < n; ++h)
      if (h != w) cc.Q[w][w] -= cc.Q[w][h];
  }
  return cc;
}

// The data: the tail present or absent (rarely missing), each dependant a
// random state, sometimes missing, where the tail is present, and absent or
// missing where it is not; drawn again until every state of each character
// is seen (the model holds the states seen).
std::string tail_data(std::mt19937& rng, const std::vector<int>& dependants, int taxa) {
  std::string rows, rules;
  for (bool all_seen = false; !all_seen;) {
    rows.clear();
    std::vector<unsigned> seen(dependants.size() + 1, 0);
    for (int t = 0; t < taxa; ++t) {
      const unsigned tail = rng() % 7;
      rows += fmt("T%i %c", t, tail < 3 ? '0' : tail < 6 ? '1' : '?');
      if (tail < 6) seen[0] |= tail < 3 ? 1 : 2;
      for (size_t m = 0; m < dependants.size(); ++m) {
        const unsigned s = rng() % static_cast<unsigned>(dependants[m]);
        if (rng() % 6 == 0 || tail == 6) {
          rows += '?';
        } else if (tail < 3) {
          rows += '-';
        } else {
          rows += static_cast<char>('0' + s);
          seen[m + 1] |= 1u << s;
        }
      }
      rows += "\n";
    }
    all_seen = seen[0] == 3;
    for (size_t m = 0; m < dependants.size(); ++m) all_seen = all_seen && seen[m + 1] == (1u << dependants[m]) - 1;
  }
  for (size_t m = 1; m <= dependants.size(); ++m) rules += fmt(" 0 :0 < %i - >", static_cast<int>(m));
  return fmt("xread\n%i %i\n%s;\nxlinks%s;\ntread %s;", static_cast<int>(dependants.size()) + 1, taxa, rows.c_str(),
             rules.c_str(), join_at_random(single_taxa(taxa), rng).c_str());
}

TEST_P(ComplexLinkCapacity, EveryCapacityKeepsTheModel) {
  const CapacityCase& pc = GetParam();
  const ComplexCase cc = tail_and_dependants(pc.dependants);
  const int taxa = 6;
  for (unsigned seed = 0; seed < 12; ++seed) {
    std::mt19937 rng(seed);
    const std::string data = tail_data(rng, pc.dependants, taxa);
    std::uniform_real_distribution<double> length(0.05, 0.8);
    std::vector<double> len(static_cast<size_t>(2 * taxa - 1));
    for (double& l : len) l = length(rng);
    double expected = 0;
    for (const char* capacity : {"xlinks = 1;", "xlinks = 2;", "xlinks = 3;", "xlinks = 3; xlinks & 0;"}) {
      run(std::string("xwipe; ") + capacity + "\n" + data);
      ASSERT_EQ(trees_in_mem, 1) << data;
      lik_settings.buffer_probmat = 0;
      const Keep<char> quiet = keep_report_status(0);
      double score = 0;
      ASSERT_EQ(error_of([&] { score = fixlik(0, -1, len.data()); }), "") << capacity << "\n" << data;
      ASSERT_EQ(complex_count(), 1);
      EXPECT_EQ(comb_count(0), static_cast<int>(cc.combinations.size())) << capacity << "\n" << data;
      if (expected == 0) expected = -std::log(brute_complex(cc, len));
      EXPECT_NEAR(score, expected, 1e-9 * score) << capacity << "\n" << data;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ComplexLinkCapacity, ::testing::ValuesIn(CAPACITY_CASES),
                         [](const ::testing::TestParamInfo<CapacityCase>& p) { return std::string(p.param.name); });

// The branch lengths of mklik with a complex on small trees, whose
// likelihood has many maxima: the tail and two binary dependants of the
// model above (characters 0 to 2) and two free characters (3 and 4) on 7
// taxa, the data of a tree where one search from the parsimony lengths ends
// far below the best, and random data. The score is that of the model at
// the lengths found (the sum over the combinations and states at every
// internal node, by pruning), and within 0.01 of the best that an
// independent search reaches: every branch in turn set to its best length
// by golden sections on the logarithm of the length, sweep after sweep,
// from several random starts.
class ComplexMklik : public LikTest {};

// P(t) = exp(Qt) of a reversible model from the eigen system of its
// symmetric form sqrt(pi_i) Q_ij / sqrt(pi_j) (Jacobi rotations):
// P_ij(t) = sum over k of e^(l_k t) C_k[i][j].
struct ReversibleExp {
  std::vector<double> l;
  std::vector<Matrix> C;
  ReversibleExp(const Matrix& Q, const std::vector<double>& pi) {
    const size_t n = Q.size();
    Matrix S(n, std::vector<double>(n)), V(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i) {
      V[i][i] = 1;
      for (size_t j = 0; j < n; ++j) S[i][j] = std::sqrt(pi[i]) * Q[i][j] / std::sqrt(pi[j]);
    }
    for (int sweep = 0; sweep < 100; ++sweep) {
      double off = 0;
      for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) off += S[i][j] * S[i][j];
      if (off < 1e-30) break;
      for (size_t p = 0; p < n; ++p)
        for (size_t q = p + 1; q < n; ++q) {
          if (std::fabs(S[p][q]) < 1e-300) continue;
          const double theta = (S[q][q] - S[p][p]) / (2 * S[p][q]);
          const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
          const double c = 1 / std::sqrt(t * t + 1), s = t * c;
          for (size_t k = 0; k < n; ++k) {
            const double a = S[k][p], b = S[k][q];
            S[k][p] = c * a - s * b;
            S[k][q] = s * a + c * b;
          }
          for (size_t k = 0; k < n; ++k) {
            const double a = S[p][k], b = S[q][k];
            S[p][k] = c * a - s * b;
            S[q][k] = s * a + c * b;
          }
          for (size_t k = 0; k < n; ++k) {
            const double a = V[k][p], b = V[k][q];
            V[k][p] = c * a - s * b;
            V[k][q] = s * a + c * b;
          }
        }
    }
    for (size_t k = 0; k < n; ++k) {
      l.push_back(S[k][k]);
      Matrix Ck(n, std::vector<double>(n));
      for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) Ck[i][j] = std::sqrt(pi[j] / pi[i]) * V[i][k] * V[j][k];
      C.push_back(Ck);
    }
  }
  Matrix at(double t) const {
    const size_t n = l.size();
    Matrix P(n, std::vector<double>(n, 0.0));
    for (size_t k = 0; k < n; ++k) {
      const double e = std::exp(l[k] * t);
      for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) P[i][j] += e * C[k][i][j];
    }
    return P;
  }
};

// Minus the log-likelihood of tree 0 under the model: the complex of cc
// (characters 0 to 2) and the free characters 3 and 4, each under Mk with
// equal priors over its states (0 up to the highest seen); P holds the
// complex's matrix of each branch.
double model_score(const ComplexCase& cc, const std::vector<Matrix>& P, const std::vector<double>& len) {
  const int* tree = mem_tree[0];
  double lnL = pruned_log_likelihood(
      tree, static_cast<int>(cc.combinations.size()), cc.priors,
      [&](int x, int i, int j) { return P[static_cast<size_t>(x)][static_cast<size_t>(i)][static_cast<size_t>(j)]; },
      [&](int t, int j) { return complex_allows(cc, t, j); });
  for (int c = 3; c < 5; ++c) {
    int k = 0;
    for (int t = 0; t < nt; ++t)
      for (int s = 0; s < 8; ++s)
        if (matrix_cell(t, c) != MISSING && ((matrix_cell(t, c) >> s) & 1)) k = std::max(k, s + 1);
    if (k < 2) continue;
    lnL += pruned_log_likelihood(
        tree, k, std::vector<double>(static_cast<size_t>(k), 1.0 / k),
        [&](int x, int i, int j) { return brute_transition(i, j, k, k, len[static_cast<size_t>(x)], nullptr); },
        [&](int t, int i) { return (matrix_cell(t, c) >> i) & 1; });
  }
  return -lnL;
}

// The best score of the independent search from `starts` random starts.
double searched_model_score(const ComplexCase& cc, int starts, unsigned seed) {
  const int* tree = mem_tree[0];
  const ReversibleExp E(cc.Q, cc.priors);
  // Every branch but one of the root's (the model is reversible: only
  // their sum counts).
  std::vector<int> branches;
  for (int x = 0; x < tree[nt]; ++x)
    if (x != nt && x != rig[nt]) branches.push_back(x);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> start(std::log(0.02), std::log(2.0));
  double best = 1e300;
  for (int r = 0; r < starts; ++r) {
    std::vector<double> len(static_cast<size_t>(nodz), 0.0);
    std::vector<Matrix> P(static_cast<size_t>(nodz), E.at(0));
    for (int x : branches) {
      len[static_cast<size_t>(x)] = std::exp(start(rng));
      P[static_cast<size_t>(x)] = E.at(len[static_cast<size_t>(x)]);
    }
    double score = model_score(cc, P, len);
    for (int sweep = 0; sweep < 40; ++sweep) {
      const double before = score;
      for (int x : branches) {
        const auto f = [&](double u) {
          len[static_cast<size_t>(x)] = std::exp(u);
          P[static_cast<size_t>(x)] = E.at(len[static_cast<size_t>(x)]);
          return model_score(cc, P, len);
        };
        const double g = (std::sqrt(5.0) - 1) / 2;
        double lo = std::log(1e-8), hi = std::log(30.0);
        double a = hi - g * (hi - lo), b = lo + g * (hi - lo), fa = f(a), fb = f(b);
        while (hi - lo > 1e-3) {
          if (fa < fb) {
            hi = b, b = a, fb = fa, a = hi - g * (hi - lo), fa = f(a);
          } else {
            lo = a, a = b, fa = fb, b = lo + g * (hi - lo), fb = f(b);
          }
        }
        const double old = len[static_cast<size_t>(x)];
        const double u = fa < fb ? a : b, fu = std::min(fa, fb);
        if (fu < score) {
          score = f(u);
        } else {
          f(std::log(old));
        }
      }
      if (before - score < 1e-7) break;
    }
    best = std::min(best, score);
  }
  return best;
}

// Rows of the tail and two binary dependants (each state seen) and two free
// characters of three states, on 7 taxa, and a random tree.
std::string mklik_data(std::mt19937& rng) {
  const std::string complex = tail_data(rng, {2, 2}, 7);
  std::string rows;
  const size_t from = complex.find('\n', complex.find('\n') + 1) + 1;
  size_t at = from;
  for (int t = 0; t < 7; ++t) {
    const size_t end = complex.find('\n', at);
    rows += complex.substr(at, end - at);
    for (int c = 0; c < 2; ++c) rows += rng() % 8 == 0 ? '?' : static_cast<char>('0' + rng() % 3);
    rows += "\n";
    at = end + 1;
  }
  return "xread\n5 7\n" + rows + complex.substr(at);
}

TEST_F(ComplexMklik, WithinTheBestOfManyStarts) {
  const ComplexCase cc = tail_and_dependants({2, 2});
  std::vector<std::string> cases = {
      "xread\n5 7\nt0 0--21\nt1 101?1\nt2 11110\nt3 11001\nt4 11110\nt5 111?0\nt6 1012?\n;\n"
      "xlinks 0 :0 < 1 - > 0 :0 < 2 - >;\ntread (t0 (((t3 t4) t6) (t2 (t1 t5))));"};
  for (unsigned seed = 1; seed <= 3; ++seed) {
    std::mt19937 rng(seed);
    cases.push_back(mklik_data(rng));
  }
  for (const std::string& data : cases) {
    run("xwipe; xlinks = 2; xlinks & 0;\n" + data + "\nreroot;");
    ASSERT_EQ(trees_in_mem, 1) << data;
    lik_settings.buffer_probmat = 0;
    const Keep<char> quiet = keep_report_status(0);
    double score = 0;
    std::vector<double> len;
    ASSERT_EQ(error_of([&] {
                check_discrete_and_add();
                optmem_for_lik(1);
                set_state_spaces();
                ArenaMark scratch;
                mk_start_tables();
                score = mk_dolik(mem_tree[0], 0);
                len.assign(mkl.blen, mkl.blen + nodz);
              }),
              "")
        << data;
    const ReversibleExp E(cc.Q, cc.priors);
    std::vector<Matrix> P(static_cast<size_t>(nodz));
    for (int x = 0; x < nodz; ++x) P[static_cast<size_t>(x)] = E.at(std::max(len[static_cast<size_t>(x)], 0.0));
    EXPECT_NEAR(score, model_score(cc, P, len), 1e-8 * score) << data;
    const double best = searched_model_score(cc, 4, 5);
    EXPECT_LE(score, best + 0.01) << data;
  }
}

// On 1000 taxa the likelihood of the complex lies far below what a double
// holds. With lengths given by node, fixlik and the passes of mklik (at the
// root and on every branch) are the pruning on logarithms of the complex and
// the free character; mklik's search ends on a finite score.
class ComplexLargeTrees : public LikTest {};

TEST_F(ComplexLargeTrees, LikelihoodsBeyondTheRangeOfADouble) {
  // The search starts from the parsimony states, which want the tree
  // rooted on the outgroup.
  run_from_file(simulated_data(1000, 4) + "\nreroot;");
  lik_settings.buffer_probmat = 0;
  ASSERT_EQ(trees_in_mem, 1);
  const ComplexCase& cc = COMPLEX_CASES[0];
  const int* tree = mem_tree[0];
  auto referee = [&](const std::vector<double>& len) {
    std::map<double, Matrix> P;
    for (int x = 0; x < tree[nt]; ++x)
      if (x != nt && !P.count(len[static_cast<size_t>(x)]))
        P[len[static_cast<size_t>(x)]] = taylor_exp(cc.Q, len[static_cast<size_t>(x)]);
    const double complex = pruned_log_likelihood(
        tree, 3, cc.priors,
        [&](int x, int i, int j) {
          return P[len[static_cast<size_t>(x)]][static_cast<size_t>(i)][static_cast<size_t>(j)];
        },
        [&](int t, int j) { return complex_allows(cc, t, j); });
    const double other = pruned_log_likelihood(
        tree, 2, {0.5, 0.5},
        [&](int x, int i, int j) { return brute_transition(i, j, 2, 2, len[static_cast<size_t>(x)], nullptr); },
        [](int t, int s) { return (matrix_cell(t, 2) >> s) & 1; });
    return -(complex + other);
  };
  const Keep<char> quiet = keep_report_status(0);
  std::vector<double> given(static_cast<size_t>(nodz));
  for (int x = 0; x < nodz; ++x) given[static_cast<size_t>(x)] = 0.05 * (1 + x % 5);
  double score = 0;
  ASSERT_EQ(error_of([&] { score = fixlik(0, -1, given.data()); }), "");
  EXPECT_NEAR(score, referee(given), 1e-9 * score);
  std::vector<double> len;
  double passes = 0;
  ASSERT_EQ(error_of([&] { passes = mk_ready_on_tree0(len, 3, 200.0); }), "");
  EXPECT_NEAR(passes, referee(len), 1e-9 * passes);
  for (int x = 0; x < tree[nt]; ++x) {
    if (x == nt) continue;
    const double there = tree[x] == nt ? mk_probs_below() : mk_probs_between(x);
    ASSERT_NEAR(there, passes, 1e-9 * passes) << "branch of node " << x;
  }
  ASSERT_EQ(error_of([&] { score = mklik(0); }), "");
  EXPECT_GT(score, 0);
  EXPECT_LT(score, 1e11);
}

}  // namespace
