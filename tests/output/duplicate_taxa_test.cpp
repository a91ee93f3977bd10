// Duplicate taxa against a plain comparison of every pair of rows: on random
// matrices with planted copies (of few and of many states, with a character
// that is inactive), riddup deactivates exactly the taxa that have an
// identical active taxon before them (with "*", all but the first two of
// each group), prunes them from the trees, and puts every one back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "tests/support/random_fixtures.h"
#include "tests/support/test_session.h"
#include "trees/tree_store.h"
#include "trees/trees.h"

namespace {

class DuplicateTaxa : public QuietInterpreterTest {};

// The same cells in every active character.
bool alike(int a, int b) {
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active && node_row_cell(a, c) != node_row_cell(b, c)) return false;
  return true;
}

int terminals(const int* tree) {
  int n = 0;
  for (int t = 0; t < nt; ++t) n += tree[t] != 0;
  return n;
}

TEST_F(DuplicateTaxa, DeactivatedTaxaAreTheLaterCopiesOfEarlierOnes) {
  const std::string symbols = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  const struct {
    int states;
    bool keep_two;
  } cases[] = {{2, false}, {5, true}, {10, false}, {20, true}, {32, false}};
  std::mt19937 rng(17);
  for (const auto& k : cases) {
    const int taxa = 16, chars = 12;
    std::string text = random_xread(rng, taxa, chars, symbols.substr(0, static_cast<size_t>(k.states)), 15, false);
    // Copies: rows of later taxa replaced by rows of earlier ones, the
    // last character changed in some of them (it is made inactive).
    std::vector<std::string> rows;
    size_t at = text.find('\n') + 1;
    for (int t = 0; t < taxa; ++t) {
      const size_t end = text.find('\n', at);
      rows.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    for (int copy = 0; copy < 6; ++copy) {
      const int from = static_cast<int>(rng() % 8), to = 8 + static_cast<int>(rng() % 8);
      std::string row = "T" + std::to_string(to) + rows[from].substr(rows[from].find(' '));
      if (copy % 2) row.back() = row.back() == '0' ? '1' : '0';
      rows[to] = row;
    }
    std::string data = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    for (const std::string& row : rows) data += row + "\n";
    run("nstates 32;" + data + ";\nccode ] " + std::to_string(chars - 1) + ";");
    ASSERT_NE(datatag, 0u) << window.all();
    run("keep 0; tread " + join_at_random(single_taxa(taxa), rng) + ";");
    std::vector<int> first_alike(taxa, -1), rank(taxa, 0);
    for (int t = 0; t < taxa; ++t)
      for (int e = 0; e < t; ++e)
        if (alike(e, t)) {
          if (first_alike[t] < 0) first_alike[t] = e;
          ++rank[t];
        }
    run(k.keep_two ? "riddup *;" : "riddup;");
    std::vector<char> pruned(taxa, 0);
    int gone = 0;
    for (int t = 0; t < taxa; ++t) {
      const bool later = k.keep_two ? rank[t] >= 2 : rank[t] >= 1;
      EXPECT_EQ(taxact[t] == 0, later) << k.states << " states, taxon " << t;
      EXPECT_EQ(mem_tree[0][t] == 0, later) << k.states << " states, taxon " << t;
      pruned[t] = later;
      gone += later;
    }
    EXPECT_EQ(terminals(mem_tree[0]), taxa - gone);
    run("riddup -;");
    for (int t = 0; t < taxa; ++t) EXPECT_TRUE(taxact[t]) << k.states << " states, taxon " << t;
    EXPECT_EQ(terminals(mem_tree[0]), taxa);
    EXPECT_EQ(assertree(mem_tree[0]), 1) << window.all();
    // Each copy put back hangs next to the first of its group.
    for (int t = 0; t < taxa; ++t) {
      if (!pruned[t]) continue;
      EXPECT_EQ(mem_tree[0][t], mem_tree[0][first_alike[t]]) << k.states << " states, taxon " << t;
    }
  }
}

}  // namespace
