// Sectors of the working tree: the reduced tree and its node maps against
// the groups of the whole tree, the return of a rearranged reduced tree,
// and the small matrix against the whole tree's score: what a rearrangement
// of the reduced tree changes in its length is what it changes in the
// whole tree's.
#include "search/newtech/sector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sectsch.h"
#include "search/search.h"
#include "tests/search/random_search_data.h"
#include "tests/support/search_results.h"
#include "trees/trees.h"

namespace {

using Clade = std::vector<bool>;

// The terminal set below every node of a parent vector of `taxa` terminals
// (root taxa, slots entries), for the nodes listed.
std::vector<Clade> clades_of(const std::vector<int>& tree, int taxa, int slots) {
  std::vector<Clade> below(static_cast<size_t>(slots), Clade(static_cast<size_t>(taxa), false));
  for (int t = 0; t < taxa; ++t) {
    if (t != 0 && tree[static_cast<size_t>(t)] == 0) continue;
    for (int v = t;; v = tree[static_cast<size_t>(v)]) {
      below[static_cast<size_t>(v)][static_cast<size_t>(t)] = true;
      if (v == taxa) break;
    }
  }
  return below;
}

std::set<Clade> group_set(const std::vector<int>& tree, int taxa) {
  const int slots = tree[static_cast<size_t>(taxa)];
  const std::vector<Clade> c = clades_of(tree, taxa, slots);
  return std::set<Clade>(c.begin() + taxa + 1, c.begin() + slots);
}

class Sector : public SearchDataTest {
 protected:
  std::vector<int> list_, sub_;
  int rec_ntax_[4] = {};

  void TearDown() override {
    ___rec_ntax = nullptr;
    ramwasat = nullptr;
    sectsch_tracking_chart = nullptr;
    is_tracked_sectsch = 0;
    reset_optim_records();
    SearchDataTest::TearDown();
  }

  // The data of a case: discrete characters of every packed group, with
  // unpacked also 9 to 16 states and step matrices, continuous characters
  // when asked (not under implied weighting).
  void read_data(int taxa, int chars, int conts, bool unpacked, bool implied, bool sets = false) {
    std::vector<int> kind(static_cast<size_t>(chars));
    for (int c = 0; c < chars; ++c) kind[static_cast<size_t>(c)] = pick(unpacked ? 6 : 4);
    // Weighting sets are laid out only for data read under implied weighting.
    run(sets ? "piwe=6; nstates 32;" : "piwe-; nstates 32;");
    std::string text = "xread " + std::to_string(chars + conts) + " " + std::to_string(taxa) + "\n";
    text += continuous_block(taxa, conts, [&] { return pick(4000); });
    const int states[] = {2, 4, 8, 4, 12, 3};
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < chars; ++c) {
        const int n = states[kind[static_cast<size_t>(c)]];
        if (chance(0.05)) {
          text += "?";
          continue;
        }
        const int a = pick(n), b = pick(n);
        text += a != b && chance(0.08) ? std::string("[") + symbol(std::min(a, b)) + symbol(std::max(a, b)) + "]"
                                       : std::string(1, symbol(a));
      }
      text += "\n";
    }
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
    std::string settings;
    for (int c = 0; c < chars; ++c) {
      const std::string n = std::to_string(c + conts);
      if (kind[static_cast<size_t>(c)] == 3) settings += "ccode + " + n + ";";
      if (kind[static_cast<size_t>(c)] == 5) settings += "ccode ( " + n + "; costs " + n + " = 0/1 2 0/2 3 1/2 1;";
    }
    if (implied) settings += "piwe=" + std::to_string(2 + pick(10)) + ";";
    run(settings);
    if (!sets) return;
    // Extended implied weighting: runs of characters make weighting sets,
    // some of the others keep a constant weight.
    settings.clear();
    for (int c = conts, len; c < chars + conts; c += len) {
      len = 1 + pick(5);
      const int last = std::min(chars + conts, c + len) - 1;
      if (chance(0.6))
        settings += "xpiwe [ " + std::to_string(c) + "." + std::to_string(last) + " ;";
      else if (chance(0.3))
        settings += "xpiwe /" + std::to_string(pick(3)) + " " + std::to_string(c) + ";";
    }
    run(settings + "xpiwe =;");
    ASSERT_EQ(xdopiwe_stat, 1) << window.all();
  }

  // A random sector of the working tree anx at a base whose clade has at
  // most `most` terminals (and at least `least`): waglist, deslist and expected_ntax as a
  // selection leaves them, some internal nodes collapsed. Returns the base;
  // the length of waglist in *count.
  int select_sector(int most, int* count, int least = 3, double collapse = 0.25) {
    binmksis(anx);
    std::vector<int> sizes(static_cast<size_t>(hinod));
    loc_nodsizes(anx, sizes.data());
    std::vector<int> bases;
    for (int v = ntax + 1; v < hinod; ++v)
      if (sizes[static_cast<size_t>(v)] >= least && sizes[static_cast<size_t>(v)] <= most) bases.push_back(v);
    const int base = bases[static_cast<size_t>(pick(static_cast<int>(bases.size())))];
    *count = marknodz(waglist, base, 0, deslist);
    for (int i = 0; i < *count; ++i)
      if (waglist[i] < ntax) deslist[waglist[i]] = 2;
    sub_.assign(static_cast<size_t>(hinod), 0);
    for (int i = 1; i < *count; ++i) {
      const int v = waglist[i];
      if (v < ntax || deslist[v] != 0 || !chance(collapse)) continue;
      marknodz(sub_.data(), v, 1, deslist);
      deslist[v] = 2;
    }
    deslist[base] = 2;
    sector_state.expected_ntax = 0;
    for (int i = 0; i < *count; ++i) sector_state.expected_ntax += deslist[waglist[i]] == 2;
    return base;
  }

  // The sector's terminals listed in sectonod, and its reduced tree built
  // with the reduced sizes set meanwhile (the full data stay packed, as the
  // recursion of user instructions leaves them); the number of terminals.
  int reduce_by_hand(int base, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i)
      if (deslist[waglist[i]] == 2) sectonod[n++] = waglist[i];
    const int whole_hinod = hinod;
    Keep<int> keep_ntax(packing_state.ntax, n), keep_hinod(packing_state.hinod, 2 * n - 1);
    create_reduced_tree(base, n, whole_hinod);
    return n;
  }

  // A random rearrangement of the reduced tree, keeping its node slots.
  void rearrange_reduced_tree(int n) {
    const std::vector<int> t = ::random_packed_tree(rng, n, 2 * n - 1);
    std::copy(t.begin(), t.end(), sectree);
  }

  // The whole tree's groups expected after the reduced tree came back: the
  // groups of nodes outside the sector's interior as they were, and each
  // reduced group with its terminals expanded into their clades.
  std::set<Clade> expected_groups(const std::vector<int>& whole, int n) {
    const std::vector<Clade> before = clades_of(whole, ntax, hinod);
    std::set<int> interior;
    for (int i = n + 1; i < 2 * n - 1; ++i) interior.insert(sectonod[i]);
    std::set<Clade> want;
    for (int v = ntax + 1; v < hinod; ++v)
      if (!interior.count(v)) want.insert(before[static_cast<size_t>(v)]);
    std::vector<int> red(sectree, sectree + 2 * n - 1);
    const std::vector<Clade> reduced = clades_of(red, n, 2 * n - 1);
    for (int i = n + 1; i < 2 * n - 1; ++i) {
      Clade c(static_cast<size_t>(ntax), false);
      for (int j = 1; j < n; ++j)
        if (reduced[static_cast<size_t>(i)][static_cast<size_t>(j)])
          for (int t = 0; t < ntax; ++t)
            if (before[static_cast<size_t>(sectonod[j])][static_cast<size_t>(t)]) c[static_cast<size_t>(t)] = true;
      want.insert(c);
    }
    return want;
  }
};

TEST_F(Sector, SecdelnodzKeepsTheGroupsOfTheNodesNotFlagged) {
  read_data(18, 10, 0, false, false);
  schpack();
  for (int round = 0; round < 30; ++round) {
    std::vector<int> tree = random_packed_tree();
    std::vector<int> flags(static_cast<size_t>(hinod), 0);
    const bool none = round % 3 == 0;
    if (!none)
      for (int v = ntax + 1; v < hinod; ++v) flags[static_cast<size_t>(v)] = chance(0.4);
    const std::vector<Clade> before = clades_of(tree, ntax, hinod);
    std::set<Clade> want;
    for (int v = ntax + 1; v < hinod; ++v)
      if (!flags[static_cast<size_t>(v)]) want.insert(before[static_cast<size_t>(v)]);
    flags[static_cast<size_t>(ntax)] = 1;  // the root is kept whatever its flag
    std::vector<int> out = tree;
    EXPECT_EQ(secdelnodz(out.data(), flags.data()), ntax);
    EXPECT_EQ(out[static_cast<size_t>(ntax)], ntax + 1 + static_cast<int>(want.size()));
    EXPECT_EQ(group_set(out, ntax), want);
    if (!none) continue;
    // Nothing flagged: the internal nodes numbered as first reached going
    // up from the terminals, the last terminal first.
    EXPECT_EQ(out[static_cast<size_t>(ntax)], 2 * ntax - 1);
    int next = ntax + 1;
    std::vector<bool> seen(static_cast<size_t>(hinod), false);
    for (int t = ntax - 1; t >= 0; --t)
      for (int v = out[static_cast<size_t>(t)]; v != ntax && !seen[static_cast<size_t>(v)];
           v = out[static_cast<size_t>(v)]) {
        seen[static_cast<size_t>(v)] = true;
        EXPECT_EQ(v, next++);
      }
  }
}

// Both counts of the terminals below each node (the one of any parent vector
// and the one of the working tree through its child lists) against the
// clades themselves.
TEST_F(Sector, LocNodsizesCountsTheTerminalsBelowEveryNode) {
  read_data(15, 8, 0, false, false);
  schpack();
  for (int round = 0; round < 10; ++round) {
    const std::vector<int> tree = random_packed_tree();
    std::vector<int> sizes(static_cast<size_t>(hinod), -7), counts(static_cast<size_t>(hinod), -7);
    loc_nodsizes(tree.data(), sizes.data());
    std::copy(tree.begin(), tree.end(), anx);
    binmksis(anx);
    clade_terminal_counts(counts.data());
    const std::vector<Clade> c = clades_of(tree, ntax, hinod);
    for (int v = 0; v < hinod; ++v) {
      const auto below = std::count(c[static_cast<size_t>(v)].begin(), c[static_cast<size_t>(v)].end(), true);
      EXPECT_EQ(sizes[static_cast<size_t>(v)], below);
      EXPECT_EQ(counts[static_cast<size_t>(v)], below) << "node " << v << " round " << round;
    }
  }
}

// The reduced tree built by hand from a selection (the reduced packing's
// sizes set meanwhile), rearranged, and put back by rezertree as the
// recursion of user instructions does (the full data stay in force).
TEST_F(Sector, RezertreeGivesTheWholeTreeWithTheReducedTreesRearrangement) {
  read_data(40, 12, 0, false, false);
  schpack();
  ___rec_ntax = rec_ntax_;
  for (int round = 0; round < 25; ++round) {
    const std::vector<int> whole = random_packed_tree();
    std::copy(whole.begin(), whole.end(), anx);
    int count = 0;
    const int base = select_sector(ntax / 2 - 1, &count);
    const int n = reduce_by_hand(base, count);
    ASSERT_EQ(zert_to, whole[static_cast<size_t>(base)]);
    ASSERT_EQ(sectonod[0], base);
    ASSERT_EQ(sectonod[n + 1], base);
    ASSERT_EQ(nodtosect[base], n + 1);
    ASSERT_TRUE(std::equal(whole.begin(), whole.end(), wholetree));
    ASSERT_EQ(sectree[0], n);
    ASSERT_EQ(sectree[n + 1], n);
    ASSERT_EQ(sectree[n], 2 * n - 1);
    // Unchanged, the reduced tree brings the whole tree back as it was.
    rec_ntax_[0] = n;
    EXPECT_EQ(rezertree(1), base);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), anx));
    // Rearranged, the sector's groups are the reduced tree's.
    rearrange_reduced_tree(n);
    const std::set<Clade> want = expected_groups(whole, n);
    const int now = rezertree(1);
    const std::vector<int> got(anx, anx + hinod);
    expect_whole_tree(got);
    EXPECT_EQ(got[static_cast<size_t>(now)], zert_to);
    EXPECT_EQ(group_set(got, ntax), want);
  }
}

// The tracking chart answers, for each node of the tree in the user's
// numbering, the reduced node of the same group (-1 for the base, the root
// and the nodes outside the sector).
TEST_F(Sector, TheTrackingChartFollowsTheUsersNumbering) {
  read_data(26, 10, 0, false, false);
  schpack();
  std::vector<int> chart(static_cast<size_t>(nodz), -9);
  sectsch_tracking_chart = chart.data();
  is_tracked_sectsch = 1;
  for (int round = 0; round < 10; ++round) {
    const std::vector<int> whole = random_packed_tree();
    std::copy(whole.begin(), whole.end(), anx);
    int count = 0;
    const int base = select_sector(ntax / 2 - 1, &count);
    reduce_by_hand(base, count);
    // The reduced node of each node of the sector below the base (not
    // inside a collapsed subtree).
    const std::vector<Clade> packed = clades_of(whole, ntax, hinod);
    std::vector<int> sector_node(static_cast<size_t>(hinod), -1);
    for (int v = 0; v < hinod; ++v)
      for (int a = whole[static_cast<size_t>(v)]; v != ntax && v != base; a = whole[static_cast<size_t>(a)]) {
        if (a == base) sector_node[static_cast<size_t>(v)] = nodtosect[v];
        if (a == ntax || deslist[a] == 2) break;
      }
    std::vector<int> user = plain(whole);
    reset_nodz(user.data(), nullptr);
    const std::vector<Clade> users = clades_of(user, nt, user[static_cast<size_t>(nt)]);
    EXPECT_EQ(sectsch_tracking_limit, user[static_cast<size_t>(nt)]);
    for (int u = 0; u < nodz; ++u) {
      int want = -1;
      if (u < nt || (u > nt && u < user[static_cast<size_t>(nt)]))
        for (int v = 0; v < hinod; ++v) {
          Clade c(static_cast<size_t>(nt), false);
          for (int t = 0; t < ntax; ++t)
            c[static_cast<size_t>(backfrompack[t])] = packed[static_cast<size_t>(v)][static_cast<size_t>(t)];
          if (v != ntax && c == users[static_cast<size_t>(u)]) want = sector_node[static_cast<size_t>(v)];
        }
      EXPECT_EQ(chart[static_cast<size_t>(u)], want) << "node " << u << " round " << round;
    }
  }
  // Above the first level of recursion, a sector is not charted.
  {
    Keep<int> level(ss_recurse_level, 1);
    std::fill(chart.begin(), chart.end(), -9);
    const std::vector<int> tree = random_packed_tree();
    std::copy(tree.begin(), tree.end(), anx);
    int count = 0;
    reduce_by_hand(select_sector(ntax / 2 - 1, &count), count);
    EXPECT_EQ(std::count(chart.begin(), chart.end(), -9), nodz);
  }
}

// A tree constraint made of some groups of the working tree: a sector
// keeps, on its reduced numbering, exactly the groups of the constraint that
// lie inside it; a sector without any is searched without tree constraints.
TEST_F(Sector, TheConstraintsGroupsInsideTheSectorAreCarriedOver) {
  read_data(30, 12, 0, false, false);
  schpack();
  ___rec_ntax = rec_ntax_;
  int with_groups = 0, without = 0;
  for (int round = 0; round < 30; ++round) {
    const std::vector<int> whole = random_packed_tree();
    // The constraint text: the tree's nodes kept with chance 1/2.
    std::copy(whole.begin(), whole.end(), anx);
    binmksis(anx);
    std::vector<bool> kept(static_cast<size_t>(hinod), false);
    for (int v = ntax + 1; v < hinod; ++v) kept[static_cast<size_t>(v)] = chance(0.5);
    auto text_of = [&](auto&& self, int v) -> std::string {
      if (v < ntax) return "T" + std::to_string(backfrompack[v]);
      const std::string inner = self(self, lef[v]) + " " + self(self, rig[v]);
      return kept[static_cast<size_t>(v)] ? "(" + inner + ")" : inner;
    };
    run("force = (" + text_of(text_of, ntax) + "); constrain =;");
    ASSERT_EQ(do_constraints, 1) << window.all();
    schpack();
    ASSERT_TRUE(use_treeconstraints && hardconst);
    std::copy(whole.begin(), whole.end(), anx);
    fill_constree_sizes();
    prepare_constraints(anx);
    int count = 0;
    const int base = select_sector(ntax / 2 - 1, &count);
    int* const whole_constraint = hardconst;
    Keep<int> keep_tree_constraints(use_treeconstraints);
    const int n = reduce_by_hand(base, count);
    std::set<Clade> want;
    // Whether node a of the whole tree is node b or one of its ancestors.
    auto holds = [&](int a, int b) {
      for (int v = b;; v = whole[static_cast<size_t>(v)]) {
        if (v == a) return true;
        if (v == ntax) return false;
      }
    };
    for (int i = n + 1; i < 2 * n - 1; ++i) {
      if (!nodeisfix[sectonod[i]]) continue;
      Clade c(static_cast<size_t>(n), false);
      for (int j = 1; j < n; ++j) c[static_cast<size_t>(j)] = holds(sectonod[i], sectonod[j]);
      want.insert(c);
    }
    if (want.empty()) {
      ++without;
      EXPECT_EQ(use_treeconstraints, 0);
      EXPECT_EQ(hardconst, whole_constraint);
    } else {
      ++with_groups;
      ASSERT_EQ(hardconst, secconst);
      ASSERT_EQ(hardconstis, secconst);
      const std::vector<int> reduced(secconst, secconst + secconst[n]);
      EXPECT_EQ(group_set(reduced, n), want) << "round " << round;
    }
    rec_ntax_[0] = n;
    rezertree(1);
    hardconst = whole_constraint;
    EXPECT_NE(hardconstis, secconst);
  }
  EXPECT_GT(with_groups, 0);
  EXPECT_GT(without, 0);
}

// With floating taxa, the sizes that constraint sectors compare count the
// constrained terminals below each node only.
TEST_F(Sector, RealTreeSizesCountTheConstrainedTerminals) {
  read_data(16, 8, 0, false, false);
  run("force == (T0 (T1 T2 T3) (T4 T5 (T6 T7)) T8 T9); constrain =;");
  ASSERT_EQ(do_constraints, 1) << window.all();
  schpack();
  ASSERT_TRUE(is_float_constree);
  std::vector<int> sizes(static_cast<size_t>(hinod), -1);
  sector_state.realtreesize_at = sizes.data();
  for (int round = 0; round < 5; ++round) {
    const std::vector<int> tree = random_packed_tree();
    std::copy(tree.begin(), tree.end(), anx);
    fill_realtreesizes();
    const std::vector<Clade> c = clades_of(tree, ntax, hinod);
    for (int v = 0; v < hinod; ++v) {
      if (v == ntax) continue;
      int want = 0;
      for (int t = 0; t < ntax; ++t) want += c[static_cast<size_t>(v)][static_cast<size_t>(t)] && backfrompack[t] < 10;
      EXPECT_EQ(sizes[static_cast<size_t>(v)], v < ntax ? 1 : want) << "node " << v;
    }
  }
  sector_state.realtreesize_at = nullptr;
}

// Self-weighting and landmark characters search the whole tree with every
// group outside the sector held by a temporary constraint: the groups above
// the base, of its sisters' clades and of the collapsed subtrees. rezertree
// then gives back the whole data's constraint state.
TEST_F(Sector, TheWholeTreeSearchHoldsTheGroupsOutsideTheSector) {
  read_data(22, 10, 0, false, false);
  schpack();
  for (int round = 0; round < 10; ++round) {
    const std::vector<int> whole = random_packed_tree();
    std::copy(whole.begin(), whole.end(), anx);
    int count = 0;
    const int base = select_sector(ntax - 1, &count);
    std::vector<bool> held(static_cast<size_t>(hinod), false);
    for (int v = ntax + 1; v < hinod; ++v) {
      bool above = false, in_base = false, collapsed = false;
      for (int a = v;; a = whole[static_cast<size_t>(a)]) {
        if (a == base) in_base = true;
        if (a != v && a != base && deslist[a] == 2 && !in_base) collapsed = true;
        if (a == ntax) break;
      }
      for (int a = base; a != ntax; a = whole[static_cast<size_t>(a)])
        if (whole[static_cast<size_t>(a)] == v) above = true;
      const bool sector_terminal = v != base && deslist[v] == 2 && in_base;
      held[static_cast<size_t>(v)] = above || !in_base || collapsed || sector_terminal;
    }
    const std::vector<Clade> c = clades_of(whole, ntax, hinod);
    std::set<Clade> want;
    for (int v = ntax + 1; v < hinod; ++v)
      if (held[static_cast<size_t>(v)]) want.insert(c[static_cast<size_t>(v)]);
    int* const constraint_was = hardconst;
    int* const fixed_was = nodeisfix;
    const int tree_constraints_was = use_treeconstraints;
    ramwasat = lomark();
    ASSERT_EQ(just_fake_small_matrix(base, count), 1);
    EXPECT_EQ(use_treeconstraints, 1);
    EXPECT_EQ(hardconst, hardconstis);
    const std::vector<int> constraint(hardconst, hardconst + hardconst[ntax]);
    EXPECT_EQ(group_set(constraint, ntax), want) << "round " << round;
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), sectree));
    {
      Keep<int> self_weighting(weighting_switches.doautowt, 1);
      EXPECT_EQ(rezertree(0), base);
    }
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), anx));
    EXPECT_EQ(hardconst, constraint_was);
    EXPECT_EQ(nodeisfix, fixed_was);
    EXPECT_EQ(use_treeconstraints, tree_constraints_was);
  }
}

// The step counters counted from 0: from their starting values after a
// whole-tree pass (started), as they stand otherwise.
std::vector<long long> raw_counters(bool started) {
  std::vector<long long> raw;
  for (int i = 0; i < totnc; ++i) {
    const PackedCharRecord& r = indcc[i];
    long long start = 0;
    if (dopiwe && started) start = (i < non_sankoff_chars ? basic_steps_offset : 0) + r.internal_steps - r.base_steps;
    raw.push_back(r.steps - start);
  }
  for (int c = 0; c < num_cont; ++c)
    raw.push_back(contcodes[c].steps - (dopiwe && started ? contcodes[c].internal_steps - contcodes[c].min_steps : 0));
  return raw;
}

// A sector too large for a reduced data set is refused by the packing, with
// its sets prepared all the same: the outside terminal's sets joined to the
// sector's, and the steps counted outside, give each character's steps on
// the whole tree. With the private buffer (chosen by a small expected size)
// the refusal gives the bit-packed, 16- and 32-bit counters back, and their
// steps outside stay in the copy taken after the sector was discounted.
TEST_F(Sector, OutsideSetsAndStepsMakeTheWholeTree) {
  struct Case {
    bool implied, private_buffer;
  };
  for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
    read_data(24, 40, c.implied ? 0 : 3, true, c.implied);
    packing_settings.use_sectsch_priv_buf = c.private_buffer;
    schpack();
    if (c.private_buffer) {
      ASSERT_GT(sectsch_priv_bufsize, 0);
    }
    int checked = 0;
    for (int round = 0; round < 15; ++round) {
      const std::vector<int> whole = random_packed_tree();
      std::copy(whole.begin(), whole.end(), anx);
      schoptimize(anx, 1);
      const std::vector<long long> want = raw_counters(true);
      if (!c.implied) {
        for (int i = 0; i < totnc; ++i) indcc[i].steps = 0;
        for (int k = 0; k < num_cont; ++k) contcodes[k].steps = 0;
      }
      int count = 0;
      const int base = select_sector(ntax, &count, ntax * 2 / 3, 0.08);
      if (expected_ntax <= ntax / 2) continue;
      if (c.private_buffer) {
        // The private buffer's preparation leaves the same outside set in
        // the base's down-pass slot as the full one, and gives the counters
        // of the whole tree back when refused.
        const int expected = expected_ntax;
        sector_state.expected_ntax = 1;
        ASSERT_EQ(make_small_matrix(base, count), 0);
        const std::vector<long long> back = raw_counters(true);
        ASSERT_TRUE(std::equal(want.begin(), want.begin() + non_sankoff_chars, back.begin()))
            << "the counters given back";
        const std::vector<uint32_t> outside_set(pem[base].row[ROW_DOWN], pem[base].row[ROW_DOWN] + char_cells);
        schoptimize(anx, 1);
        sector_state.expected_ntax = ntax + expected;
        ASSERT_EQ(make_small_matrix(base, count), 0);
        ASSERT_TRUE(std::equal(outside_set.begin(), outside_set.end(), pem[base].row[ROW_DOWN]));
      } else {
        ASSERT_EQ(make_small_matrix(base, count), 0);
      }
      ++checked;
      ASSERT_EQ(below_was, base);
      const std::vector<long long> outside = raw_counters(false);
      for (int i = 0; i < totnc; ++i) indcc[i].steps = 0;
      for (int k = 0; k < num_cont; ++k) contcodes[k].steps = 0;
      // The sector scored on its own: the outside set in terminal 0's slot
      // joined at the root to the sector's down-pass sets.
      copydownstates(base, 0);
      binmksis(anx);
      std::vector<int> inside{base};
      for (size_t i = 0; i < inside.size(); ++i)
        for (const int ch : {lef[inside[i]], rig[inside[i]]})
          if (ch > ntax && deslist[ch] != 2) inside.push_back(ch);
      for (size_t i = inside.size(); i-- > 0;) putdnstates(inside[i], lef[inside[i]], rig[inside[i]]);
      putdnstates(ntax, 0, base);
      const std::vector<long long> in_sector = raw_counters(false);
      // Without implied weighting the bit-packed fields count no steps.
      for (size_t k = c.implied ? 0 : static_cast<size_t>(num_packed_chars); k < want.size(); ++k)
        ASSERT_EQ(outside[k] + in_sector[k], want[k])
            << "record " << k << " round " << round << (c.implied ? " implied" : "")
            << (c.private_buffer ? " private" : "");
    }
    EXPECT_GE(checked, 5);
  }
}

// A sector made a data set of its own: the length of its tree is the score
// of the sector's reduced data, step matrices included (a terminal that
// stands for a subtree carries the subtree's costs); the commands that read
// or write the tables sized by the characters use the sector's own; and the
// whole data come back as they were.
TEST_F(Sector, ASectorsDataSetScoresAsItsReducedData) {
  Keep<int> levels(ss_maxrecurse, 1);
  Keep<int> slack(packing_settings.mem_slack_for_sectors, 100);
  packing_settings.use_sectsch_priv_buf = 0;
  read_data(30, 14, 0, true, false);
  run("ckeep; hold 5; tread (T0 (T1 (T2 (T3 (T4 T5)))));");
  const std::string whole_commands = "length; ccode; cost;";
  const std::vector<std::string> whole_before = run(whole_commands);
  schpack();
  int checked = 0, with_costs = 0;
  for (int round = 0; round < 12; ++round) {
    const std::vector<int> whole = random_packed_tree();
    std::copy(whole.begin(), whole.end(), anx);
    schoptimize(anx, 1);
    int count = 0;
    const int base = select_sector(ntax / 2 - 1, &count, 4);
    sector_state.expected_ntax = ntax;
    ramwasat = lomark();
    if (!make_small_matrix(base, count)) continue;
    const double reduced = schoptimize(sectree, 1);
    with_costs += ncsan16 + ncsan32 > 0;
    store_pre_recurse_status();
    const std::vector<std::string> inside = run("length; ckeep; ccode /3 .; ccode !; ccode; cost; tplot; length;");
    const std::vector<double> lengths = reported_lengths(inside);
    ASSERT_EQ(lengths.size(), 2u) << window.all();
    EXPECT_DOUBLE_EQ(lengths[0] - step_lag, reduced) << "round " << round;
    EXPECT_EQ(lengths[1], lengths[0]);
    reset_pre_recurse_status();
    rezertree(1);
    ++checked;
  }
  EXPECT_GE(checked, 5);
  EXPECT_GE(with_costs, 5);
  EXPECT_EQ(run(whole_commands), whole_before);
}

// Implied weighting, plain or extended with weighting sets and constant
// weights, a sector analysed by user instructions: in the sector's data set
// each weighting set carries the extra steps it has outside the sector, so
// that its steps are those of the whole tree, and a rearrangement made
// inside changes the fit of the whole tree by what it changes inside.
TEST_F(Sector, WeightingSetsCarryTheirStepsOutsideIntoTheSectorsDataSet) {
  Keep<int> levels(ss_maxrecurse, 1);
  Keep<int> slack(packing_settings.mem_slack_for_sectors, 100);
  packing_settings.use_sectsch_priv_buf = 0;
  for (const bool sets : {true, false}) {
    read_data(40, 30, 0, true, true, sets);
    schpack();
    ASSERT_EQ(xdopiwe_numpacksets > 0, sets);
    // The fit of the first tree in memory, scored as inside a level, and the
    // extra steps of the weighting sets.
    std::vector<double> set_steps;
    const auto inside_fit = [&set_steps] {
      Keep<int> level(ss_recurse_level, 1);
      Keep<char> quiet(report_status, 0);
      wipetag(&opttag);
      optmem();
      const double fit = packdownpass(mem_tree[0]);
      wipetag(&opttag);
      set_steps.clear();
      for (int i = 0; i < xdopiwe_numpacksets; ++i) set_steps.push_back(xdopiwe_setlist[i].current_steps);
      return fit;
    };
    const auto whole_set_steps = [] {
      std::vector<double> steps;
      for (int i = 0; i < xdopiwe_numpacksets; ++i) steps.push_back(xdopiwe_setlist[i].current_steps);
      return steps;
    };
    int checked = 0;
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE(std::string(sets ? "sets" : "plain") + ", round " + std::to_string(round));
      const std::vector<int> whole = random_packed_tree();
      std::copy(whole.begin(), whole.end(), anx);
      const double before = schoptimize(anx, 1);
      const std::vector<double> set_steps_before = whole_set_steps();
      int count = 0;
      const int base = select_sector(ntax / 2 - 1, &count, 4);
      sector_state.expected_ntax = ntax;
      sector_user_insts = 1;
      ramwasat = lomark();
      if (!make_small_matrix(base, count)) continue;
      store_pre_recurse_status();
      const double sector_before = inside_fit();
      EXPECT_EQ(set_steps, set_steps_before);
      const std::vector<int> rearranged = ::random_packed_tree(rng, nt, 2 * nt - 1);
      std::copy(rearranged.begin(), rearranged.end(), mem_tree[0]);
      const double sector_after = inside_fit();
      reset_pre_recurse_status();
      rezertree(1);
      const double after = schoptimize(anx, 1);
      EXPECT_EQ(whole_set_steps(), set_steps);
      EXPECT_NEAR(after - before, sector_after - sector_before, 1e-6);
      ++checked;
    }
    EXPECT_GE(checked, 5);
  }
}

enum class Kind { packed, unpacked, continuous, implied, implied_unpacked, weighting_sets };

struct LengthCase {
  const char* name;
  Kind kind;
  bool private_buffer;
};

class SectorLength : public Sector, public ::testing::WithParamInterface<LengthCase> {};

// The length of the reduced tree changes by what the whole tree's changes
// when the reduced tree is rearranged and put back; after fix_again_sector
// (private buffer) the whole tree's sets and score are those of a full
// rescoring.
TEST_P(SectorLength, ReducedLengthChangesAsTheWholeLength) {
  const LengthCase& c = GetParam();
  const bool sets = c.kind == Kind::weighting_sets;
  const bool implied = c.kind == Kind::implied || c.kind == Kind::implied_unpacked || sets;
  const bool unpacked = c.kind == Kind::unpacked || c.kind == Kind::implied_unpacked || sets;
  packing_settings.use_sectsch_priv_buf = c.private_buffer ? 1 : 0;
  // Room for sectors whose fields take more records than the whole data's.
  Keep<int> slack(packing_settings.mem_slack_for_sectors, 100);
  read_data(44, 30, c.kind == Kind::continuous ? 4 : 0, unpacked, implied, sets);
  schpack();
  if (c.private_buffer) {
    ASSERT_GE(sectsch_priv_bufsize, 10);
  }
  int ready = 0;
  for (int round = 0; round < 20; ++round) {
    const std::vector<int> whole = random_packed_tree();
    std::copy(whole.begin(), whole.end(), anx);
    const double before = schoptimize(anx, 1);
    int count = 0;
    const int base = select_sector(ntax / 2 - 1, &count);
    if (!c.private_buffer) sector_state.expected_ntax = ntax;
    ramwasat = lomark();
    if (!make_small_matrix(base, count)) continue;
    ++ready;
    const int n = ntax;
    ASSERT_LE(n, realntax / 2);
    const double reduced_before = schoptimize(sectree, 1);
    rearrange_reduced_tree(n);
    const double reduced_after = schoptimize(sectree, 1);
    rezertree(0);
    ASSERT_EQ(ntax, realntax);
    if (c.private_buffer) {
      fix_again_sector(n);
      std::vector<uint32_t> fixed;
      const int words = type32shift + nc32;
      for (int v = ntax; v < hinod; ++v) fixed.insert(fixed.end(), pem[v].row[ROW_DOWN], pem[v].row[ROW_DOWN] + words);
      const double fits = implied ? calculate_tree_fits() : 0;
      const double after = schoptimize(anx, 1);
      if (implied) {
        EXPECT_NEAR(fits, after, 1e-6);
      }
      for (int v = ntax, k = 0; v < hinod; ++v)
        for (int w = 0; w < words; ++w, ++k) ASSERT_EQ(fixed[static_cast<size_t>(k)], pem[v].row[ROW_DOWN][w]);
      EXPECT_NEAR(after - before, reduced_after - reduced_before, 1e-6) << "round " << round;
    } else {
      const double after = schoptimize(anx, 1);
      EXPECT_NEAR(after - before, reduced_after - reduced_before, 1e-6) << "round " << round;
    }
  }
  EXPECT_GE(ready, 5);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SectorLength,
                         ::testing::Values(LengthCase{"packed", Kind::packed, false},
                                           LengthCase{"packed_private", Kind::packed, true},
                                           LengthCase{"unpacked", Kind::unpacked, false},
                                           LengthCase{"unpacked_private", Kind::unpacked, true},
                                           LengthCase{"continuous", Kind::continuous, false},
                                           LengthCase{"implied", Kind::implied, false},
                                           LengthCase{"implied_private", Kind::implied, true},
                                           LengthCase{"implied_unpacked_private", Kind::implied_unpacked, true},
                                           LengthCase{"weighting_sets", Kind::weighting_sets, false},
                                           LengthCase{"weighting_sets_private", Kind::weighting_sets, true}),
                         [](const ::testing::TestParamInfo<LengthCase>& i) { return std::string(i.param.name); });

}  // namespace
