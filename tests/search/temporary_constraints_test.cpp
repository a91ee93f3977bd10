// The low-memory strict consensus of temporary constraints against the
// strict consensus of the consensus subsystem, on random trees: the same
// tree, canonically numbered; two equal trees give the tree itself.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "search/commands/commands.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// Checks the low-memory consensus of two trees against the one reached through tree_store_hooks.
// Trees are parent arrays: slot v holds the parent of node v, terminals are 0 to nt - 1 and nt is
// the root. read() must come first, because it sets the nt that random_tree() builds on. Results
// are compared slot by slot, so node numbering counts as well as shape.
class TightStrict : public QuietInterpreterTest {
 protected:
  std::mt19937 rng{31};
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  void read(int taxa) {
    std::string text = "xread 1 " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) text += "T" + std::to_string(t) + " " + std::to_string(t % 2) + "\n";
    run(text + ";");
    ASSERT_EQ(nt, taxa) << window.all();
  }

  // A random tree with some polytomies, canonically numbered; taxon 0 beside the root.
  std::vector<int> random_tree() {
    std::vector<int> anc(static_cast<size_t>(nodz), 0);
    anc[0] = nt;
    anc[1] = anc[2] = nt + 1;
    anc[static_cast<size_t>(nt + 1)] = nt;
    int next = nt + 2;
    // With nt = 5, terminal 3 placed on branch 1 gives anc[7] = 6 and anc[1] = anc[3] = 7.
    for (int t = 3; t < nt; ++t) {
      std::vector<int> branches;
      for (int v = 1; v < t; ++v) branches.push_back(v);
      for (int v = nt + 1; v < next; ++v) branches.push_back(v);
      const int v = branches[static_cast<size_t>(pick(static_cast<int>(branches.size())))];
      // Only an internal node can take a further child; no new node is used up.
      if (v > nt && pick(3) == 0) {
        anc[static_cast<size_t>(t)] = v;  // a polytomy
        continue;
      }
      // The new node must take v's parent before v is hung from it.
      anc[static_cast<size_t>(next)] = anc[static_cast<size_t>(v)];
      anc[static_cast<size_t>(v)] = next;
      anc[static_cast<size_t>(t)] = next++;
    }
    // The root has no parent, so its slot holds the first free node number.
    anc[static_cast<size_t>(nt)] = next;
    reset_nodz(anc.data(), nullptr);
    return anc;
  }

  // Taken by value because a_tight_strict gets writable pointers; the caller's trees stay intact.
  std::vector<int> tight(std::vector<int> a, std::vector<int> b) {
    int* pair[2] = {a.data(), b.data()};
    std::vector<int> out(static_cast<size_t>(nodz), 0);
    a_tight_strict(pair, out.data());
    return out;
  }
  std::vector<int> strict(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> out(static_cast<size_t>(nodz), 0);
    tree_store_hooks.strict_of_two(a.data(), b.data(), out.data(), nullptr);
    return out;
  }
};

TEST_F(TightStrict, AgreesWithTheStrictConsensus) {
  for (int round = 0; round < 40; ++round) {
    read(5 + round % 8);
    const std::vector<int> a = random_tree();
    // The second tree: another random tree, or the first again.
    const std::vector<int> b = round % 3 ? random_tree() : a;
    EXPECT_EQ(tight(a, b), strict(a, b)) << "round " << round;
    // Holds at least for rounds divisible by 3, where b is a copy.
    if (a == b) {
      EXPECT_EQ(tight(a, b), a) << "round " << round;
    }
  }
}

TEST_F(TightStrict, TreesWithoutCommonGroupsGiveABush) {
  read(6);
  const std::vector<int> a = {6, 7, 7, 8, 8, 6, 9, 6, 6, 0, 0};  // (0 5 (1 2) (3 4))
  const std::vector<int> b = {6, 7, 8, 7, 8, 6, 9, 6, 6, 0, 0};  // (0 5 (1 3) (2 4))
  const std::vector<int> result = tight(a, b);
  // The first free node is nt + 1 = 7, so no internal node but the root is left.
  EXPECT_EQ(result[6], 7);
  for (int t = 0; t < 6; ++t) EXPECT_EQ(result[static_cast<size_t>(t)], 6);
}

}  // namespace
