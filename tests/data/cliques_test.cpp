// Compatibility cliques against brute force over every subset of the
// characters of small random binary matrices: the trees of kleex are exactly
// the distinct largest compatible sets; bad cells and counts are refused.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "tests/support/buffer_splits.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Split = std::set<int>;

// Writes each matrix as xread text, runs kleex on it and compares the trees in memory with an
// answer worked out independently here. Both sides are reduced to sets of splits, so neither the
// order of the trees nor that of the characters matters. A second test covers matrices that xread
// accepts but kleex refuses, and the treatment of an inactive taxon.
class Cliques : public QuietInterpreterTest {};

TEST_F(Cliques, TreesAreTheLargestCompatibleSetsFoundByBruteForce) {
  // The fixed seed gives the same matrices on each run, so a reported round can be repeated.
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    // Gives 5 to 8 taxa and 4 to 10 characters, which keeps the search below at 1024 subsets or
    // fewer.
    const int taxa = 5 + static_cast<int>(rng() % 4), chars = 4 + static_cast<int>(rng() % 7);
    std::vector<std::string> rows(static_cast<size_t>(taxa), std::string(static_cast<size_t>(chars), '0'));
    for (auto& r : rows)
      for (char& c : r) c = rng() % 3 == 0 ? '1' : '0';
    std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) text += "T" + std::to_string(t) + " " + rows[static_cast<size_t>(t)] + "\n";
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();

    // Each informative character's split, as the side without taxon 0.
    std::vector<Split> split;
    for (int c = 0; c < chars; ++c) {
      Split ones, zeros;
      for (int t = 0; t < taxa; ++t)
        (rows[static_cast<size_t>(t)][static_cast<size_t>(c)] == '1' ? ones : zeros).insert(t);
      // A state held by fewer than two taxa groups nothing, so such a character adds no clade to a
      // tree.
      if (ones.size() < 2 || zeros.size() < 2) continue;
      // Choosing the side without taxon 0 gives each split one form: ones {0 1} among five taxa is
      // stored as {2 3 4}, the same as ones {2 3 4}.
      split.push_back(ones.count(0) ? zeros : ones);
    }
    // Two splits conflict only when all four combinations occur. With taxa 0 to 4, {1 2} and {2 3}
    // conflict: 2 is in both, 1 and 3 in one each, 0 in neither. {1 2} and {1 2 3} agree, since no
    // taxon is in the first alone.
    auto compatible = [&](const Split& a, const Split& b) {
      bool both = false, a_only = false, b_only = false, neither = false;
      for (int t = 0; t < taxa; ++t) {
        const bool x = a.count(t) != 0, y = b.count(t) != 0;
        both |= x && y;
        a_only |= x && !y;
        b_only |= y && !x;
        neither |= !x && !y;
      }
      return !(both && a_only && b_only && neither);
    };
    const int k = static_cast<int>(split.size());
    // Starting below zero lets the empty subset count, so there is an expected answer even when no
    // character is informative.
    int best = -1;
    std::set<Splits> largest;
    for (int mask = 0; mask < (1 << k); ++mask) {
      bool ok = true;
      for (int a = 0; a < k && ok; ++a)
        for (int b = a + 1; b < k && ok; ++b)
          if ((mask >> a & 1) && (mask >> b & 1))
            ok = compatible(split[static_cast<size_t>(a)], split[static_cast<size_t>(b)]);
      if (!ok) continue;
      // The size counts characters, not distinct splits: two identical columns weigh 2, although
      // they merge into one split in the set below.
      const int n = __builtin_popcount(static_cast<unsigned>(mask));
      if (n < best) continue;
      if (n > best) largest.clear();
      best = n;
      Splits s;
      for (int a = 0; a < k; ++a)
        if (mask >> a & 1) s.insert(split[static_cast<size_t>(a)]);
      largest.insert(s);
    }

    const std::vector<std::string> lines = run("kleex;");
    ASSERT_TRUE(mentions(lines, "Saved")) << window.all();
    std::set<Splits> got;
    for (int i = 0; i < trees_in_mem; ++i) {
      // The insertion fails if an earlier tree had the same splits, which exposes duplicates that
      // the set comparison would hide.
      EXPECT_TRUE(got.insert(splits_of(i)).second) << "tree " << i << " twice, round " << round;
      EXPECT_EQ(mem_tree[i][outgroup], nt) << "rooted on the outgroup";
    }
    EXPECT_EQ(got, largest) << "round " << round << "\n" << text;
  }
}

TEST_F(Cliques, BadCellsAndCountsAreRefused) {
  const struct {
    const char* data;
    const char* message;
  } cases[] = {
      {"xread 3 5\nA 000\nB 011\nC 1?1\nD 110\nE 101\n;\n",
       "Sorry, cliques can be done only for data with no missing entries"},
      {"xread 3 5\nA 000\nB 011\nC 1[01]1\nD 110\nE 101\n;\n",
       "Sorry, cliques can be done only for data with no missing entries"},
      {"xread 3 5\nA 000\nB 021\nC 111\nD 110\nE 101\n;\n", "Bad state for B (taxon 1), position 1"},
      {"xread 1 5\nA 0\nB 0\nC 1\nD 1\nE 1\n;\n", "1 is too few active characters -- at least 2 required"},
  };
  for (const auto& k : cases) {
    run(k.data);
    // The data must be read successfully, so that the refusal comes from kleex and not from xread.
    ASSERT_NE(datatag, 0u) << window.all();
    const std::vector<std::string> lines = run("kleex;");
    EXPECT_TRUE(mentions(lines, k.message)) << k.data << window.all();
  }
  // An inactive taxon is absent from the clique trees.
  run("xread 2 5\nA 11\nB 11\nC 10\nD 00\nE 00\n;\n");
  // Without taxon 4, character 0 separates only D, and character 1 still splits A and B from C and
  // D, leaving one clique.
  run("taxcode - 4;");
  ASSERT_EQ(taxact[4], 0) << window.all();
  EXPECT_TRUE(mentions(run("kleex;"), "Saved 1 clique trees")) << window.all();
  // A zero ancestor marks a taxon that is not in the tree.
  EXPECT_EQ(mem_tree[0][4], 0);
  EXPECT_NE(mem_tree[0][1], 0);
}

}  // namespace
