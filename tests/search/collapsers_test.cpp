// The search collapsers against the collapsing rules of given trees: on
// binary trees of data whose every state is seen in two taxa or more (so
// that the search packing drops none), each twin finds unsupported exactly
// the groups that its rule finds unsupported on the same tree in the data
// set's numbering. Characters of up to 10 states reach the 16-bit cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "tests/search/random_search_data.h"
#include "trees/trees.h"

namespace {

using Group = std::vector<int>;

class SearchCollapsers : public SearchDataTest {
 protected:
  // Characters of the given numbers of states (at most half the taxa), each
  // state in two taxa at least; the whole set repeated `copies` times.
  void read_matrix(int taxa, const std::vector<int>& states, int copies = 1) {
    std::vector<std::string> rows(static_cast<size_t>(taxa));
    for (int n : states) {
      n = std::min(n, taxa / 2);
      std::vector<int> column;
      for (int s = 0; s < n; ++s) column.insert(column.end(), {s, s});
      while (static_cast<int>(column.size()) < taxa) column.push_back(pick(n));
      std::shuffle(column.begin(), column.end(), rng);
      for (int t = 0; t < taxa; ++t) rows[static_cast<size_t>(t)] += symbol(column[static_cast<size_t>(t)]);
    }
    std::string text = "nstates 32;xread " + std::to_string(states.size() * static_cast<size_t>(copies)) + " " +
                       std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int k = 0; k < copies; ++k) text += rows[static_cast<size_t>(t)];
      text += "\n";
    }
    run(text + ";");
    ASSERT_NE(datatag, 0u) << window.all();
  }

  // The groups (packed taxa) of the internal nodes whose mark is 0.
  static std::set<Group> unsupported(const int* tree, const int* marks, int root, int count, int taxa,
                                     const int* to_packed) {
    std::set<Group> out;
    for (int v = root + 1; v < count; ++v) {
      if (marks[v]) continue;
      Group g;
      for (int x = 0; x < taxa; ++x)
        if (is_below(tree, x, v)) g.push_back(to_packed ? to_packed[x] : x);
      std::sort(g.begin(), g.end());
      out.insert(g);
    }
    return out;
  }
};

TEST_F(SearchCollapsers, TwinsAgreeWithTheRulesOfGivenTrees) {
  struct Twin {
    void (*search)(int*, int*);
    CollapseRule given;
    const char* name;
  } twins[] = {{schcollapser_rule_1, rule_1, "rule 1"},
               {schcollapser_rule_ambig, rule_ambiguous, "ambiguous"},
               {schcollapser_rule_3, rule_3, "rule 3"}};
  int collapsing = 0, long_collapsing = 0;
  for (int round = 0; round < 18; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool wide = round % 6 == 5;
    const int taxa = wide ? 20 : 7 + round % 5;
    std::vector<int> states;
    for (int c = 0; c < 2 + round % 4; ++c) states.push_back(wide && c == 0 ? 10 : 2 + pick(3));
    // Every third round repeats its characters over rows of many words, so
    // that the collapsers also look at blocks of words that all agree.
    ASSERT_NO_FATAL_FAILURE(read_matrix(taxa, states, round % 3 == 1 ? 90 : 1));
    schpack();
    if (round % 3 == 1) {
      EXPECT_GE(nc8, 17);  // more than one block of the widest kernels
    }
    const std::vector<int> packed = random_packed_tree();
    std::vector<std::set<Group>> from_search;
    for (const Twin& t : twins) {
      std::vector<int> tree = packed, marks(static_cast<size_t>(hinod), -1);
      schoptimize(tree.data(), 2);
      t.search(tree.data(), marks.data());
      from_search.push_back(unsupported(tree.data(), marks.data(), ntax, hinod, ntax, nullptr));
    }
    // The scoring of given trees lets the search packing go: its numbering is kept.
    const std::vector<int> tree = plain(packed);
    const std::vector<int> to_packed(gotopack, gotopack + nt);
    for (size_t k = 0; k < 3; ++k) {
      std::vector<int> t = tree, marks(static_cast<size_t>(nodz), -1);
      optmem();
      twins[k].given(t.data(), marks.data(), nullptr);
      EXPECT_EQ(from_search[k],
                unsupported(t.data(), marks.data(), nt, t[static_cast<size_t>(nt)], nt, to_packed.data()))
          << twins[k].name;
      collapsing += !from_search[k].empty();
      long_collapsing += round % 3 == 1 && !from_search[k].empty();
    }
    reset_interpreter();
  }
  EXPECT_GT(collapsing, 10);  // the cases do collapse
  EXPECT_GT(long_collapsing, 2);
}

// The collapser follows the rule in force; rule 4 and the swapping rules are
// searched under rule 1.
TEST_F(SearchCollapsers, LevelFollowsTheRule) {
  const struct {
    int code;
    void (*want)(int*, int*);
  } cases[] = {{0, schnocollapser},      {1, schcollapser_rule_3}, {2, schcollapser_rule_ambig},
               {3, schcollapser_rule_1}, {4, schcollapser_rule_1}, {5, schcollapser_rule_1},
               {6, schcollapser_rule_1}};
  for (const auto& c : cases) {
    reset_collapsers(c.code);
    set_collapse_level();
    EXPECT_EQ(collapse_level, c.code);
    EXPECT_EQ(schcollapser, c.want) << c.code;
  }
  reset_collapsers(3);
}

}  // namespace
