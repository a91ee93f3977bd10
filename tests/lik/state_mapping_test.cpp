// The state values of the maps of state probabilities against a brute-force
// sum over all assignments of states to the internal nodes with the mapped
// node held in each state, for given branch lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/lik.h"
#include "lik/mk_state.h"
#include "tests/support/brute_likelihood.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

struct MapCase {
  const char* name;
  const char* matrix;  // rows of the taxa (xread body after the dimensions)
  int taxa, characters;
  const char* tree;
  int global, priors;  // global_morphospace, use_empifreq
};

class StateMaps : public QuietInterpreterTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(StateMaps, ProportionsAgreeWithBruteForce) {
  const MapCase& mc = GetParam();
  run(fmt("xread\n%i %i\n%s\n;\ntread %s;", mc.characters, mc.taxa, mc.matrix, mc.tree));
  ASSERT_EQ(trees_in_mem, 1);
  lik_settings.global_morphospace = mc.global;
  lik_settings.use_empifreq = mc.priors;
  const int* tree = mem_tree[0];
  std::vector<double> len(static_cast<size_t>(nodz), 0.0);
  ASSERT_EQ(error_of([&] {
              optmem_for_lik(1);
              set_state_spaces();
              mk_initlikspace();
              mk_termprobs();
              mkl.botnod = -1;
              prepbintree(tree, 0);
              set_likconstadd(tree);
              std::srand(11);
              // Unequal root branches: the map must join them.
              for (int x = 0; x < tree[nt]; ++x)
                if (x != nt && (x >= nt || tree[x]))
                  len[static_cast<size_t>(x)] = mkl.blen[x] = 0.05 + (std::rand() % 100) / 120.0;
              mk_updnprobs();
            }),
            "");
  const int G = static_cast<int>(mkl.gtotsmax);
  for (int c = 0; c < nc; ++c) {
    if (!takes_part(c)) continue;
    const int k = mc.global ? G : charcodes[c].numstates;
    const int n = charcodes[c].numstates;
    std::vector<double> pi;
    if (mc.priors) {
      const double* col = column_priors(c);
      pi.assign(col, col + k);
    }
    if (mc.global)
      useallstates();
    else
      ridofemptystates(c);
    uint32_t seen = 0;
    for (int t = 0; t < nt; ++t)
      if (matrix_cell(t, c) != MISSING) seen |= matrix_cell(t, c);
    const int observed = __builtin_popcount(seen);
    for (int x = nt + 1; x < tree[nt]; ++x) {
      std::vector<double> values(static_cast<size_t>(G) + 1, 0.0);
      mk_final_map(x, c, values.data(), nullptr, 0);
      std::vector<double> exact(static_cast<size_t>(n));
      double exact_sum = 0, sum = 0;
      for (int s = 0; s < n; ++s)
        exact_sum += exact[static_cast<size_t>(s)] = brute_likelihood(
            tree, len, k, G, mc.priors ? &pi : nullptr,
            [&](int t, int u) { return u < 32 && ((matrix_cell(t, c) >> u) & 1); }, x, s);
      for (int p = 0; p < n; ++p) sum += values[static_cast<size_t>(p)];
      for (int s = 0; s < n; ++s) {
        const double want = exact[static_cast<size_t>(s)] / exact_sum;
        // An unobserved state of a per-character space may lie at any of
        // the positions left to unobserved states; those are all alike.
        const bool placed = mc.global || mc.priors || ((seen >> s) & 1);
        const int at = placed ? mkl.statbecs[s] : observed;
        EXPECT_NEAR(values[static_cast<size_t>(at)] / sum, want, 1e-12)
            << "character " << c << " node " << x << " state " << s;
      }
    }
  }
}

const MapCase MAP_CASES[] = {
    {"two_states_four_taxa", "a 0 1\nb 0 1\nc 1 0\nd 1 1", 4, 2, "(a (b (c d)))", 0, 0},
    {"three_states_missing", "a 0 1 2\nb 1 ? 2\nc 2 0 ?\nd 1 1 0\ne 0 2 1", 5, 3, "(a ((b c) (d e)))", 0, 0},
    {"unobserved_state", "a 0 3\nb 2 1\nc 0 2\nd 2 0\ne 0 1", 5, 2, "((a b) (c (d e)))", 0, 0},
    {"polymorphic_cell", "a 0 1\nb [01] 2\nc 1 0\nd 1 2\ne 0 1", 5, 2, "(a (b (c (d e))))", 0, 0},
    {"global_space", "a 0 1\nb 1 2\nc 2 0\nd 1 1\ne 0 2", 5, 2, "(a ((b c) (d e)))", 1, 0},
    {"fixed_space_of_four", "a 0 1\nb 1 0\nc 0 1\nd 1 1", 4, 2, "((a b) (c d))", 4, 0},
    {"empirical_priors", "a 0 1\nb 1 2\nc 2 0\nd 1 1\ne 0 2", 5, 2, "(a ((b c) (d e)))", 0, 1},
    {"individual_priors", "a 0 1\nb 1 2\nc 2 0\nd 1 1\ne 0 2", 5, 2, "(a ((b c) (d e)))", 0, 2},
    {"taxon_absent_from_tree", "a 0 1\nb 1 0\nc 1 1\nd 0 0\ne 1 0", 5, 2, "(a (b (c d)))", 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, StateMaps, ::testing::ValuesIn(MAP_CASES),
                         [](const ::testing::TestParamInfo<MapCase>& p) { return std::string(p.param.name); });

}  // namespace

namespace {

class StateMapCommand : public QuietInterpreterTest {};

// The lines of the drawings, without their titles and notes.
std::vector<std::string> drawing_rows(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const std::string& line : lines)
    if (line.find("Mapping") == std::string::npos && line.find("N.B.") == std::string::npos) rows.push_back(line);
  return rows;
}

// One length per character maps as implik's probability of change on every
// branch of the unrooted tree: the same as the lengths given in an array
// whose root branches share that length.
TEST_F(StateMapCommand, OwnLengthOfCharacterIsThatOfImplik) {
  run("macro=;xread\n2 5\na 0 1\nb 0 2\nc 1 0\nd 1 2\ne 2 1\n;\ntread (a (b (c (d e))));var: L[9];");
  ASSERT_EQ(trees_in_mem, 1);
  const int* tree = mem_tree[0];
  for (int c = 0; c < 2; ++c) {
    double own = 0;
    ASSERT_EQ(error_of([&] {
                const Keep<char> quiet = keep_report_status(0);
                const Keep<int> lengths(lik_settings.L_display_brlen, 1);
                implik(0);
                own = charcodes[c].charfit;
              }),
              "");
    ASSERT_GT(own, 0);
    const int k = charcodes[c].numstates;
    const double t = own * (k - 1) / k;
    std::string sets;
    for (int x = 0; x < tree[nt]; ++x)
      if (x != nt) sets += fmt("set L[%i] %.17g;", x, tree[x] == nt ? t / 2 : t);
    run(sets);
    const std::vector<std::string> own_map = run(fmt("mkmap \\ 0 %i;", c));
    const std::vector<std::string> given_map = run(fmt("mkmap 0 %i / L;", c));
    ASSERT_FALSE(own_map.empty());
    EXPECT_TRUE(mentions(own_map, fmt("Mapping (implik model), ch. %i (blen %.5f), prop. likelihoods", c, own)));
    EXPECT_EQ(drawing_rows(own_map), drawing_rows(given_map));
  }
}

}  // namespace
