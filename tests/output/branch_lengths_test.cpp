// Minimum branch lengths and reconstructions against a second algorithm: the
// cost of every state below and above each node gives, per branch, the least
// change over all most parsimonious reconstructions (on binary trees, for
// non-additive and additive characters), on random matrices and on the real
// data sets; the reconstructions listed against every assignment of states
// to the internal nodes of small trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

constexpr long long BIG = 1LL << 40;

// The states of character c a terminal may hold, over states 0 .. k - 1
// (missing and inapplicable entries: any).
uint32_t terminal_states(int t, int c, int k) {
  const uint32_t cell = node_cell(t, c);
  const uint32_t all = k >= 32 ? ~0u : (1u << k) - 1;
  if (cell == MISSING || (static_cast<uint64_t>(cell) & INAPPSET) == INAPPSET) return all;
  return (cell & all) ? cell & all : all;
}

int states_of(int c) {
  int k = 1;
  for (int t = 0; t < nt; ++t) {
    const uint32_t cell = node_cell(t, c);
    if (cell == MISSING || (static_cast<uint64_t>(cell) & INAPPSET) == INAPPSET) continue;
    k = std::max(k, 32 - __builtin_clz(cell));
  }
  return std::min(k, 31);
}

// Per node of a binary tree, the least change of character c on its branch
// over every most parsimonious reconstruction (-1 root and absent nodes).
std::vector<long long> least_changes(const std::vector<int>& t, int c) {
  const bool additive = charcodes[c].additive;
  const int k = states_of(c);
  auto cost = [&](int a, int b) -> long long { return additive ? std::abs(a - b) : a != b; };
  const int count = t[static_cast<size_t>(nt)];
  std::vector<std::vector<int>> kids(static_cast<size_t>(count));
  for (int v = 0; v < count; ++v)
    if (v != nt && (v >= nt || t[static_cast<size_t>(v)]))
      kids[static_cast<size_t>(t[static_cast<size_t>(v)])].push_back(v);
  std::vector<std::vector<long long>> down(static_cast<size_t>(count),
                                           std::vector<long long>(static_cast<size_t>(k), 0));
  std::vector<int> order = {nt};
  for (size_t i = 0; i < order.size(); ++i)
    for (int kid : kids[static_cast<size_t>(order[i])]) order.push_back(kid);
  auto best_from = [&](int a, int m) {
    long long best = BIG;
    for (int b = 0; b < k; ++b)
      best = std::min(best, cost(a, b) + down[static_cast<size_t>(m)][static_cast<size_t>(b)]);
    return best;
  };
  for (size_t i = order.size(); i-- > 0;) {
    const int v = order[i];
    for (int s = 0; s < k; ++s) {
      long long& d = down[static_cast<size_t>(v)][static_cast<size_t>(s)];
      if (v < nt) {
        d = terminal_states(v, c, k) >> s & 1 ? 0 : BIG;
        continue;
      }
      for (int m : kids[static_cast<size_t>(v)]) d += best_from(s, m);
    }
  }
  const long long length =
      *std::min_element(down[static_cast<size_t>(nt)].begin(), down[static_cast<size_t>(nt)].end());
  // outside[v][s]: everything but the clade of v, given v holds s.
  std::vector<std::vector<long long>> outside(static_cast<size_t>(count),
                                              std::vector<long long>(static_cast<size_t>(k), 0));
  std::vector<long long> least(static_cast<size_t>(count), -1);
  for (int p : order) {
    for (int n : kids[static_cast<size_t>(p)]) {
      std::vector<long long> above(static_cast<size_t>(k));
      for (int a = 0; a < k; ++a) {
        above[static_cast<size_t>(a)] = outside[static_cast<size_t>(p)][static_cast<size_t>(a)];
        for (int m : kids[static_cast<size_t>(p)])
          if (m != n) above[static_cast<size_t>(a)] += best_from(a, m);
      }
      long long fewest = BIG;
      for (int b = 0; b < k; ++b) {
        long long o = BIG;
        for (int a = 0; a < k; ++a) {
          const long long rest = above[static_cast<size_t>(a)] + cost(a, b);
          o = std::min(o, rest);
          if (rest + down[static_cast<size_t>(n)][static_cast<size_t>(b)] == length)
            fewest = std::min(fewest, cost(a, b));
        }
        outside[static_cast<size_t>(n)][static_cast<size_t>(b)] = o;
      }
      least[static_cast<size_t>(n)] = fewest;
    }
  }
  return least;
}

class BranchLengths : public QuietInterpreterTest {
 protected:
  std::mt19937 rng{29};

  // A random matrix of taxa x characters with states 0 .. states - 1, a few
  // entries missing or polymorphic; the characters additive when asked.
  void read_random(int taxa, int characters, int states, bool additive) {
    std::uniform_int_distribution<int> state(0, states - 1), odd(0, 19);
    std::string text = "xread " + std::to_string(characters) + " " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < characters; ++c) {
        const int roll = odd(rng);
        if (roll == 0)
          text += "?";
        else if (roll == 1)
          text += "[" + std::to_string(state(rng)) + std::to_string(state(rng)) + "]";
        else
          text += std::to_string(state(rng));
      }
      text += "\n";
    }
    text += ";\n";
    if (additive) text += "ccode + 0." + std::to_string(characters - 1) + ";\n";
    run(text);
    ASSERT_NE(datatag, 0u) << window.all();
  }

  // Tree 0 of the buffer: every branch's minimum length against the least
  // changes summed over the active characters, and their sum against the
  // tree's length. The number of branches of some length.
  int expect_lengths_match(const std::string& label) {
    optmem();
    const std::vector<int> tree(mem_tree[0], mem_tree[0] + nodz);
    const std::vector<double> lengths = min_branch_lengths(0);
    std::vector<long long> want(static_cast<size_t>(tree[static_cast<size_t>(nt)]), -1);
    for (int c = 0; c < nc; ++c) {
      if (!charcodes[c].active) continue;
      const std::vector<long long> least = least_changes(tree, c);
      for (size_t v = 0; v < least.size(); ++v)
        if (least[v] >= 0) want[v] = std::max(want[v], 0LL) + least[v] * charcodes[c].weight;
    }
    double sum = 0;
    int long_branches = 0;
    for (size_t v = 0; v < want.size(); ++v) {
      EXPECT_EQ(lengths[v], static_cast<double>(want[v])) << label << " node " << v;
      if (lengths[v] > 0) {
        sum += lengths[v];
        ++long_branches;
      }
    }
    std::vector<int> scored = tree;
    EXPECT_LE(sum, packdownpass(scored.data())) << label;
    return long_branches;
  }
};

TEST_F(BranchLengths, MinimumLengthsAreTheLeastChangeOverReconstructions) {
  for (const bool additive : {false, true}) {
    int long_branches = 0;
    for (int round = 0; round < 8; ++round) {
      read_random(5 + round % 5, 15, 4, additive);
      tree_memory.trees_in_mem = 0;
      store_tree(random_active_tree(rng));
      long_branches += expect_lengths_match(additive ? "additive" : "non-additive");
    }
    EXPECT_GT(long_branches, 10);
  }
}

TEST_F(BranchLengths, MinimumLengthsOnRealDataSets) {
  const std::filesystem::path tests = std::filesystem::path(XOL_SOURCE_DIR) / "tests";
  const std::filesystem::path files[] = {
      tests / "data" / "nexus_files" / "primates-dna.nex", tests / "data" / "nexus_files" / "chloroplast-protein.nex",
      tests.parent_path().parent_path() / "shared" / "data" / "laurasiatherian-dna.nex"};
  int read = 0;
  for (const std::filesystem::path& file : files) {
    if (!std::filesystem::exists(file)) continue;
    run("procedure " + file.string() + ";");
    if (!datatag || nt < 4) continue;
    ++read;
    tree_memory.trees_in_mem = 0;
    store_tree(random_active_tree(rng));
    EXPECT_GT(expect_lengths_match(file.filename().string()), nt / 2);
  }
  if (!read) GTEST_SKIP() << "no data set could be read";
}

// Every assignment of states 0 .. k - 1 to the internal nodes of tree 0:
// how many give the least length of character c.
int most_parsimonious_assignments(int c) {
  const std::vector<int> t(mem_tree[0], mem_tree[0] + nodz);
  const int count = t[static_cast<size_t>(nt)];
  const int k = states_of(c);
  const bool additive = charcodes[c].additive;
  std::vector<int> state(static_cast<size_t>(count), 0);
  long long best = BIG;
  int ties = 0;
  const int inner = count - nt;
  long long combos = 1;
  for (int i = 0; i < inner; ++i) combos *= k;
  for (long long code = 0; code < combos; ++code) {
    long long rest = code;
    for (int v = nt; v < count; ++v) {
      state[static_cast<size_t>(v)] = static_cast<int>(rest % k);
      rest /= k;
    }
    long long length = 0;
    for (int v = 0; v < count; ++v) {
      if (v == nt || (v < nt && !t[static_cast<size_t>(v)])) continue;
      const int a = state[static_cast<size_t>(t[static_cast<size_t>(v)])];
      if (v >= nt) {
        const int b = state[static_cast<size_t>(v)];
        length += additive ? std::abs(a - b) : a != b;
        continue;
      }
      long long cheapest = BIG;
      const uint32_t held = terminal_states(v, c, k);
      for (int b = 0; b < k; ++b)
        if (held >> b & 1) cheapest = std::min<long long>(cheapest, additive ? std::abs(a - b) : a != b);
      length += cheapest;
    }
    if (length < best) {
      best = length;
      ties = 0;
    }
    ties += length == best;
  }
  return ties;
}

TEST_F(BranchLengths, ReconstructionsAreEveryMostParsimoniousAssignment) {
  for (const bool additive : {false, true}) {
    int several = 0;
    for (int round = 0; round < 6; ++round) {
      read_random(5 + round % 3, 6, 3 + round % 2, additive);
      tree_memory.trees_in_mem = 0;
      store_tree(random_active_tree(rng));
      for (int c = 0; c < nc; ++c) {
        const std::vector<std::string> lines = run("recons 0/" + std::to_string(c) + ";");
        const int shown = static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
          return line.find(", reconstruction ") != std::string::npos;
        }));
        const int want = most_parsimonious_assignments(c);
        EXPECT_EQ(shown, want) << (additive ? "additive" : "non-additive") << " round " << round << " char " << c;
        several += want > 1;
      }
    }
    EXPECT_GT(several, 5);
  }
}

}  // namespace
