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
#include "search/newtech/newtech.h"
#include "search/search.h"
#include "tests/search/random_search_data.h"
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
    SearchDataTest::TearDown();
  }

  // The data of a case: discrete characters of every packed group, with
  // unpacked also 9 to 16 states and step matrices, continuous characters
  // when asked (not under implied weighting).
  void read_data(int taxa, int chars, int conts, bool unpacked, bool implied) {
    std::vector<int> kind(static_cast<size_t>(chars));
    for (int c = 0; c < chars; ++c) kind[static_cast<size_t>(c)] = pick(unpacked ? 6 : 4);
    run("piwe-; nstates 32;");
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
  }

  // A random sector of the working tree anx at a base whose clade has at
  // most `most` terminals: waglist, deslist and expected_ntax as a
  // selection leaves them, some internal nodes collapsed. Returns the base;
  // the length of waglist in *count.
  int select_sector(int most, int* count) {
    binmksis(anx);
    std::vector<int> sizes(static_cast<size_t>(hinod));
    loc_nodsizes(anx, sizes.data());
    std::vector<int> bases;
    for (int v = ntax + 1; v < hinod; ++v)
      if (sizes[static_cast<size_t>(v)] >= 3 && sizes[static_cast<size_t>(v)] <= most) bases.push_back(v);
    const int base = bases[static_cast<size_t>(pick(static_cast<int>(bases.size())))];
    *count = marknodz(waglist, base, 0, deslist);
    for (int i = 0; i < *count; ++i)
      if (waglist[i] < ntax) deslist[waglist[i]] = 2;
    sub_.assign(static_cast<size_t>(hinod), 0);
    for (int i = 1; i < *count; ++i) {
      const int v = waglist[i];
      if (v < ntax || deslist[v] != 0 || !chance(0.25)) continue;
      marknodz(sub_.data(), v, 1, deslist);
      deslist[v] = 2;
    }
    deslist[base] = 2;
    expected_ntax = 0;
    for (int i = 0; i < *count; ++i) expected_ntax += deslist[waglist[i]] == 2;
    return base;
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

TEST_F(Sector, LocNodsizesCountsTheTerminalsBelowEveryNode) {
  read_data(15, 8, 0, false, false);
  schpack();
  for (int round = 0; round < 10; ++round) {
    const std::vector<int> tree = random_packed_tree();
    std::vector<int> sizes(static_cast<size_t>(hinod), -7);
    loc_nodsizes(tree.data(), sizes.data());
    const std::vector<Clade> c = clades_of(tree, ntax, hinod);
    for (int v = 0; v < hinod; ++v)
      EXPECT_EQ(sizes[static_cast<size_t>(v)],
                std::count(c[static_cast<size_t>(v)].begin(), c[static_cast<size_t>(v)].end(), true));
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
    const int base = select_sector(ntax / 2 + 4, &count);
    int n = 0;
    for (int i = 0; i < count; ++i)
      if (deslist[waglist[i]] == 2) sectonod[n++] = waglist[i];
    if (n > ntax / 2) continue;
    const int whole_hinod = hinod;
    {
      Keep<int> keep_ntax(ntax, n), keep_hinod(hinod, 2 * n - 1);
      create_reduced_tree(base, n, whole_hinod);
    }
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

enum class Kind { packed, unpacked, continuous, implied, implied_unpacked };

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
  const bool implied = c.kind == Kind::implied || c.kind == Kind::implied_unpacked;
  const bool unpacked = c.kind == Kind::unpacked || c.kind == Kind::implied_unpacked;
  use_sectsch_priv_buf = c.private_buffer ? 1 : 0;
  read_data(44, 30, c.kind == Kind::continuous ? 4 : 0, unpacked, implied);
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
    if (!c.private_buffer) expected_ntax = ntax;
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
  if (!ready) GTEST_SKIP() << "the reduced packing refused every sector";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SectorLength,
                         ::testing::Values(LengthCase{"packed", Kind::packed, false},
                                           LengthCase{"packed_private", Kind::packed, true},
                                           LengthCase{"unpacked", Kind::unpacked, false},
                                           LengthCase{"unpacked_private", Kind::unpacked, true},
                                           LengthCase{"continuous", Kind::continuous, false},
                                           LengthCase{"implied", Kind::implied, false},
                                           LengthCase{"implied_private", Kind::implied, true},
                                           LengthCase{"implied_unpacked_private", Kind::implied_unpacked, true}),
                         [](const ::testing::TestParamInfo<LengthCase>& i) { return std::string(i.param.name); });

}  // namespace
