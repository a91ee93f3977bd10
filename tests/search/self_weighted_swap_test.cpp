// Searches under self-weighting: the trees kept score, when scored again as
// given trees, what the search reported; the note on the rerooting limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "tests/search/random_search_data.h"
#include "tests/search/tbr_neighbours.h"
#include "tests/support/search_results.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class SelfWeightedSearch : public QuietInterpreterTest {
 protected:
  // The best self-weighted score of all 945 trees of a seven-taxon matrix;
  // the trees stay in memory.
  double best_of_all_trees(const std::string& data) {
    run(data + "piwe + 3; hold 1000; alltrees;");
    optmem();
    double best = 1e30;
    for (int i = 0; i < trees_in_mem; ++i) best = std::min(best, packdownpass(gettre(i)));
    return best;
  }

  // On a matrix of seven taxa under the constraints given: the best score of
  // the 945 trees that keep them, which every search reaches, keeping only
  // trees that keep them, each scoring what the search reported.
  void expect_best_constrained(const std::string& data, const std::string& constraints,
                               const std::vector<std::string>& searches) {
    run(data + "piwe + 3; hold 1000; " + constraints + " alltrees;");
    ASSERT_EQ(trees_in_mem, 945) << window.all();
    optmem();
    double best = 1e30;
    int keeping = 0;
    for (int i = 0; i < trees_in_mem; ++i)
      if (mono_isok(gettre(i))) {
        best = std::min(best, packdownpass(gettre(i)));
        ++keeping;
      }
    ASSERT_GT(keeping, 0) << constraints;
    ASSERT_LT(keeping, trees_in_mem) << constraints;
    run("keep 0; constrain =; rseed 1;");
    for (const std::string& search : searches) {
      // "first|search": the first commands run before the search is read.
      const size_t bar = search.find('|');
      if (bar != std::string::npos) run(search.substr(0, bar));
      const double found = reported_best_score(run(search.substr(bar == std::string::npos ? 0 : bar + 1)));
      EXPECT_NEAR(found, best, 1e-6) << constraints << search << data << window.all();
      ASSERT_GT(trees_in_mem, 0) << search;
      optmem();
      for (int i = 0; i < trees_in_mem; ++i) {
        EXPECT_TRUE(mono_isok(gettre(i))) << constraints << search << " tree " << i;
        EXPECT_NEAR(packdownpass(gettre(i)), found, 1e-6) << search << " tree " << i;
      }
    }
    run("constrain -; force -;");
  }
};

std::string random_matrix(int taxa, int chars, std::mt19937& rng) {
  std::uniform_int_distribution<int> cell(0, 11);
  std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
  for (int t = 0; t < taxa; ++t) {
    text += "T" + std::to_string(t) + " ";
    for (int c = 0; c < chars; ++c) {
      const int x = cell(rng);
      text += x == 0 ? std::string("?") : x == 1 ? std::string("[01]") : std::to_string(x % (c % 3 == 0 ? 3 : 2));
    }
    text += "\n";
  }
  return text + ";\n";
}

TEST_F(SelfWeightedSearch, KeptTreesScoreAsReported) {
  std::mt19937 rng(11);
  for (int round = 0; round < 4; ++round) {
    const std::string data = random_matrix(7 + round, 10, rng);
    run(data + "piwe + 3; rseed 3; hold 20;");
    for (const char* search : {"mult 2;", "mult 2; bbreak;", "bbreak=spr;"}) {
      const std::vector<std::string> lines = run(search);
      const double reported = reported_best_score(lines);
      ASSERT_GT(reported, 0) << search << "\n" << window.all();
      ASSERT_GT(trees_in_mem, 0);
      optmem();
      for (int i = 0; i < trees_in_mem; ++i)
        EXPECT_NEAR(packdownpass(gettre(i)), reported, 1e-6) << data << search << " tree " << i;
    }
  }
}

// On seven taxa the search finds the best score of all 945 trees.
TEST_F(SelfWeightedSearch, FindsTheBestOfAllTrees) {
  std::mt19937 rng(5);
  for (int round = 0; round < 3; ++round) {
    const std::string data = random_matrix(7, 8, rng);
    const double best = best_of_all_trees(data);
    ASSERT_EQ(trees_in_mem, 945) << window.all();
    run("hold 100; rseed 1; mult 4;");
    const double found = reported_best_score(run("bbreak=tbr;"));
    EXPECT_NEAR(found, best, 1e-6) << data << window.all();
  }
}

// Under a constraint the search finds the best score of the trees that keep
// it, and keeps only such trees.
TEST_F(SelfWeightedSearch, ConstrainedSearchesFindTheBestOfTheConstrainedTrees) {
  std::mt19937 rng(17);
  const char* groups[] = {"[T1 T2]", "[T2 T4 T5]", "[T1 T3 T5 T6]"};
  for (const char* group : groups)
    expect_best_constrained(random_matrix(7, 8, rng), std::string("force + ") + group + " ;",
                            {"mult 4;", "bbreak=tbr;", "bbreak=spr;"});
}

// Constraint trees, negative groups and both kinds together: SPR and TBR
// searches keep only trees that satisfy them and find the best score of
// those trees. A constraint tree with floating taxa is refused.
TEST_F(SelfWeightedSearch, ConstraintTreesAndNegativeGroupsGiveTheBestConstrainedTree) {
  std::mt19937 rng(43);
  const char* constraints[] = {
      "force = (T0 (T1 T2 T3) (T4 T5 T6));",
      "force = (T0 ((T1 T2) T5) T3 T4 T6);",
      "force - [T1 T2] - [T3 T4 T5];",
      "force = (T0 (T2 T4 T5) T1 T3 T6); force - [T4 T5];",
  };
  for (const char* constraint : constraints)
    expect_best_constrained(random_matrix(7, 8, rng), constraint,
                            {"mult 4=spr;", "mult 4=tbr;", "mult 1=wagner;|bbreak=tbr;", "mult 1=wagner;|bbreak=spr;"});
  run(random_matrix(7, 8, rng) + "piwe + 3; force == (T0 (T1 T2) (T3 T4)); constrain =;");
  EXPECT_TRUE(mentions(run("mult 2;"), "are not compatible with searching")) << window.all();
}

// The groups of every tree in memory (taxa below each internal node but the
// root), one set per tree.
std::set<std::set<uint32_t>> groups_in_memory() {
  std::set<std::set<uint32_t>> out;
  for (int i = 0; i < trees_in_mem; ++i) {
    const int* t = gettre(i);
    std::vector<uint32_t> below(static_cast<size_t>(t[nt]), 0);
    for (int x = 0; x < nt; ++x)
      for (int v = t[x]; v > nt && v < t[nt]; v = t[v]) below[static_cast<size_t>(v)] |= 1u << x;
    out.insert(std::set<uint32_t>(below.begin() + nt + 1, below.end()));
  }
  return out;
}

// A search under a collapsing rule keeps trees that, collapsed, are among
// the trees the same search without collapsing keeps, collapsed afterwards
// under that rule (condense) and made unique; and none of them twice.
// Collapsed while searching, the kept trees are also stored collapsed
// (auto-collapse), as condensing would leave them.
TEST_F(SelfWeightedSearch, CollapsingRulesKeepTheTreesCollapsedAfterwards) {
  std::mt19937 rng(47);
  const char* rules[] = {"rule 1", "amb", "rule 3"};
  const auto within = [](const std::set<std::set<uint32_t>>& a, const std::set<std::set<uint32_t>>& b) {
    return std::includes(b.begin(), b.end(), a.begin(), a.end());
  };
  for (int round = 0; round < 6; ++round) {
    const std::string data = random_matrix(7, 6, rng);
    const std::string rule = rules[round % 3];
    const std::string search = "hold 1000; rseed 1; mult 8=tbr; bbreak=tbr;";
    run(data + "piwe + 3; collapse none; " + search);
    ASSERT_GT(trees_in_mem, 0) << window.all();
    run("collapse " + rule + "; condense; unique;");
    const auto afterwards = groups_in_memory();
    for (const char* collapsed : {" condense;", ""}) {
      run(std::string("keep 0; collapse ") + (*collapsed ? "noauto; " : "auto; ") + search + collapsed);
      const auto kept = groups_in_memory();
      EXPECT_TRUE(within(kept, afterwards)) << rule << collapsed << data << window.all();
      EXPECT_EQ(trees_in_mem, static_cast<int>(kept.size())) << rule << collapsed << data << window.all();
    }
    run("collapse rule 1; collapse noauto;");
  }
}

// The estimates skip no move that improves: a one-tree TBR swap (rerooting
// unlimited) ends on a tree none of whose TBR neighbours, each optimised as a
// whole, scores better; the score the swap reports is its tree's. Additive
// characters, missing and polymorphic cells take part. The estimates come
// from the counts of the current reconstructions, which a character may
// reorganise around the moved clade: the margin is set to 1 (the default
// 0.5 lets a few small cases stop short).
TEST_F(SelfWeightedSearch, OneTreeSwapEndsWhereNoTbrNeighbourIsBetter) {
  std::mt19937 rng(29);
  for (int round = 0; round < 12; ++round) {
    const int taxa = 7 + round % 3;
    const std::string data = random_matrix(taxa, 9, rng);
    run(data + "ccode + 0 3; piwe + " + std::to_string(2 + round % 3) +
        "; slfwt maxtbr 100 errmargin 1; hold 1; rseed " + std::to_string(round + 1) + "; mult 1;");
    const double found = reported_best_score(run("bbreak=tbr nomulpars;"));
    ASSERT_EQ(trees_in_mem, 1) << window.all();
    ASSERT_EQ(ntax, nt);
    ASSERT_EQ(hinod, nodz);
    const int* kept = gettre(0);
    std::vector<int> t(kept, kept + nodz);
    optmem();
    EXPECT_NEAR(packdownpass(t.data()), found, 1e-4) << data;
    const int root_entry = t[static_cast<size_t>(nt)];
    const auto neighbours = tbr_second_way::tbr_neighbours(t);
    ASSERT_FALSE(neighbours.empty());
    for (const auto& [splits, n] : neighbours) {
      std::vector<int> u = n;
      u[static_cast<size_t>(nt)] = root_entry;
      EXPECT_GE(packdownpass(u.data()), found - 1e-4) << data << "round " << round;
    }
  }
}

// Swapping with a suboptimal allowance from a poor tree: the trees kept lie
// within the allowance of the best one, which the search reports, and the
// tree it started from, once beaten by more than the allowance, is not kept.
TEST_F(SelfWeightedSearch, SuboptimalSwappingKeepsTreesWithinTheAllowance) {
  std::mt19937 rng(53);
  for (int round = 0; round < 4; ++round) {
    run(random_matrix(8, 10, rng) + "piwe + 3; hold 200; rseed " + std::to_string(round + 1) +
        "; mult 1=wagner; subopt 0.5;");
    optmem();
    const double start = packdownpass(gettre(0));
    const double found = reported_best_score(run("bbreak=tbr;"));
    ASSERT_GT(trees_in_mem, 0) << window.all();
    optmem();
    double least = 1e30;
    for (int i = 0; i < trees_in_mem; ++i) {
      const double score = packdownpass(gettre(i));
      least = std::min(least, score);
      EXPECT_LE(score, found + 0.5 + 1e-6) << "tree " << i << window.all();
    }
    EXPECT_NEAR(least, found, 1e-6);
    EXPECT_LE(found, start);
    run("subopt 0;");
  }
}

// The error margin after a search: autotuning level 1 leaves it as it was;
// level 2 may only widen it; without autotuning it stays.
TEST_F(SelfWeightedSearch, AutotuneLevelsAndTheErrorMargin) {
  std::mt19937 rng(31);
  const std::string data = random_matrix(10, 12, rng);
  for (int level : {0, 1, 2}) {
    run(data + "piwe + 3; slfwt errmargin 0.01 autotune " + std::to_string(level) + "; hold 10; rseed 2; mult 2;");
    EXPECT_GT(trees_in_mem, 0) << window.all();
    if (level < 2)
      EXPECT_DOUBLE_EQ(SLERRMARGIN, 0.01) << "level " << level;
    else
      EXPECT_GE(SLERRMARGIN, 0.01);
  }
  run("slfwt errmargin 0.5 autotune 1;");
}

// The back buffer and the SPR-like TBR (maxtbr 0) keep to the best score of
// all trees, and every kept tree scores what the search reported.
TEST_F(SelfWeightedSearch, BackBufferAndMaxtbrZeroFindTheBest) {
  std::mt19937 rng(37);
  for (const char* setting : {"slfwt backbuf 3;", "slfwt maxtbr 0;", "slfwt backbuf 1 maxtbr 2;"}) {
    const std::string data = random_matrix(7, 8, rng);
    const double best = best_of_all_trees(data);
    ASSERT_EQ(trees_in_mem, 945) << window.all();
    run(std::string(setting) + "keep 0; hold 100; rseed 1; mult 4;");
    const double found = reported_best_score(run("bbreak=tbr mulpars;"));
    EXPECT_NEAR(found, best, 1e-6) << setting << data << window.all();
    optmem();
    for (int i = 0; i < trees_in_mem; ++i) EXPECT_NEAR(packdownpass(gettre(i)), found, 1e-6) << setting;
    run("slfwt backbuf 0 maxtbr 5;");
  }
}

// Ratchet and drift take their perturbed swaps through the self-weighted
// perturbation swapper: from a Wagner tree they end at the best score of all
// trees, every kept tree scoring what the search reported, and the
// weights the ratchet perturbs come back.
TEST_F(SelfWeightedSearch, RatchetAndDriftFindTheBest) {
  std::mt19937 rng(41);
  const char* searches[] = {"ratchet=iter 8;", "drift=iter 8;", "mult 2=tbr ratchet nodrift;", "mult 2=tbr drift;"};
  for (int round = 0; round < 4; ++round) {
    const std::string data = random_matrix(7, 8, rng);
    const double best = best_of_all_trees(data);
    ASSERT_EQ(trees_in_mem, 945) << window.all();
    std::vector<int> weights;
    for (int c = 0; c < nc; ++c) weights.push_back(charcodes[c].weight);
    run("keep 0; hold 100; rseed " + std::to_string(round + 1) + "; mult 1=wagner noratchet nodrift;");
    run(searches[round]);
    ASSERT_GT(trees_in_mem, 0) << searches[round] << window.all();
    for (int c = 0; c < nc; ++c) EXPECT_EQ(charcodes[c].weight, weights[static_cast<size_t>(c)]);
    optmem();
    for (int i = 0; i < trees_in_mem; ++i)
      EXPECT_NEAR(packdownpass(gettre(i)), best, 1e-6) << searches[round] << data << window.all();
  }
}

// The sizes the tree fusing borrows: the terminals below every node of the
// working tree, counted from the root given, as the parent array gives them.
TEST_F(SelfWeightedSearch, NodeSizesFromTheRootGiven) {
  std::mt19937 rng(23);
  run(random_matrix(9, 6, rng) + "piwe + 3; hold 10; mult 2;");
  ASSERT_GT(trees_in_mem, 0) << window.all();
  const int* tree = gettre(0);
  binmksis(tree);
  std::vector<int> sizes(static_cast<size_t>(nodz), -1);
  crack_nut(nt);
  node_size_calculator(sizes.data());
  for (int v = 0; v < nodz; ++v) {
    int below = 0;
    for (int t = 0; t < nt; ++t)
      for (int u = t;; u = tree[u]) {
        if (u == v) ++below;
        if (u == nt) break;
      }
    EXPECT_EQ(sizes[static_cast<size_t>(v)], below) << "node " << v;
  }
}

TEST_F(SelfWeightedSearch, RerootingNote) {
  const std::string data = "xread 2 10\nA 00\nB 00\nC 01\nD 01\nE 11\nF 11\nG 10\nH 10\nI 00\nJ 01\n;\npiwe+;";
  struct Case {
    const char* setting;
    const char* note;  // null: none
  } cases[] = {
      {"slfwt maxtbr 0;", "Note: clipped clade not rerooted (maxtbr = 0)."},
      {"slfwt maxtbr 2;", "Note: clipped clade not rerooted beyond 2 nodes."},
      {"slfwt maxtbr 10;", nullptr},
  };
  for (const Case& c : cases) {
    run(data + c.setting + "mult 1;");
    const std::vector<std::string> lines = run("bbreak=tbr;");
    EXPECT_EQ(mentions(lines, "Note: clipped clade not rerooted"), c.note != nullptr) << window.all();
    if (c.note) {
      EXPECT_TRUE(has(lines, c.note)) << window.all();
    }
  }
}

// Swap collapsing and swap Bremer supports under self-weighting (rerooting
// unlimited, every estimate scored exactly): the groups TBR collapsing
// removes are those that some rearrangement within the suboptimal limit
// lacks, each rearrangement scored whole; the Bremer support of a group is
// how much worse the best such rearrangement is.
class SelfWeightedSwapCollapsing : public SearchDataTest {};

TEST_F(SelfWeightedSwapCollapsing, UnsupportedGroupsAreThoseSomeGoodRearrangementLacks) {
  using namespace tbr_second_way;
  int with_unsupported = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int taxa = 6 + round % 3;
    read_random_matrix(taxa, std::vector<int>(static_cast<size_t>(3 + round % 3), 2 + round % 2),
                       [](int, int) { return 0.0; });
    ASSERT_NE(datatag, 0u) << window.all();
    run("piwe + 3; slfwt maxtbr 100 errmargin 100;");
    prepare_swap_collapse();
    const double subopt = round % 3 == 2 ? 1 : 0;
    const BrokenGroups judged = groups_broken_by_rearrangements(random_packed_tree(), subopt, plain);
    prepare_swap_collapse();
    std::vector<int> t = judged.plain_tree;
    std::vector<int> marks(static_cast<size_t>(nodz), -1);
    Keep<double> kept(suboptimal, subopt);
    const int held = trees_in_mem;
    rule_tbr(t.data(), marks.data(), nullptr);
    EXPECT_EQ(unmarked_groups(t, marks), judged.unsupported);
    EXPECT_EQ(trees_in_mem, held);  // no tree is kept
    with_unsupported += !judged.unsupported.empty();
    t = judged.plain_tree;
    effect_swap_bremer(t.data(), nullptr, 0);
    const std::map<Split, double> found = bremer_of_groups(t);
    ASSERT_EQ(found.size(), judged.bremer.size());
    for (const auto& [g, b] : judged.bremer) EXPECT_NEAR(found.at(g), b, 1e-6);
    run("slfwt maxtbr 5 errmargin 0.5;");
    reset_interpreter();
  }
  EXPECT_GT(with_unsupported, 3);  // the cases do collapse
}

}  // namespace
