// Trees turned into a matrix: rows checked by hand, the ROOT taxon and the
// "-" form, taxa absent from every tree dropped, unresolved trees refused
// without losing the data, and a search on the matrix giving back the groups.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class MatrixRepresentation : public QuietInterpreterTest {
 protected:
  void read(int taxa) {
    std::string text = "xread 1 " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) text += std::string(1, static_cast<char>('a' + t)) + " 0\n";
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
  }
  // Each row: the taxon name, a blank, then 0, 1 or ? per character.
  static std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (int t = 0; t < nt; ++t) {
      std::string r = std::string(taxname[t]) + " ";
      for (int c = 0; c < nc; ++c) {
        const uint32_t v = matrix_cell(t, c);
        r += v == MISSING ? '?' : v == 1u ? '0' : v == 2u ? '1' : 'x';
      }
      out.push_back(r);
    }
    return out;
  }
  // The groups of tree i as sets of taxon names (the root's own excluded).
  static std::set<std::set<std::string>> groups(int i) {
    const int* t = mem_tree[i];
    std::set<std::set<std::string>> out;
    for (int v = nt + 1; v < t[nt]; ++v) {
      std::set<std::string> g;
      for (int x = 0; x < nt; ++x) {
        if (!t[x]) continue;
        for (int y = t[x]; y != nt; y = t[y])
          if (y == v) g.insert(taxname[x]);
      }
      out.insert(g);
    }
    return out;
  }
};

TEST_F(MatrixRepresentation, RowsByHand) {
  const struct {
    const char* command;
    std::vector<std::string> rows;
  } cases[] = {
      {"mrp;", {"ROOT 0000", "a 1010", "b 1001", "c 0110", "d 0101"}},
      {"mrp-;", {"a 1010", "b 1001", "c 0110", "d 0101"}},
  };
  for (const auto& k : cases) {
    read(5);  // taxon e is in no tree
    run("tread ((0 1) (2 3)) * ((0 2) (1 3));");
    ASSERT_EQ(trees_in_mem, 2) << window.all();
    const std::vector<std::string> lines = run(k.command);
    EXPECT_EQ(rows(), k.rows) << k.command << ": " << window.all();
    EXPECT_TRUE(mentions(lines, "Note: 1 taxa with only missing entries --excluded from matrix")) << window.all();
    EXPECT_EQ(std::string(dataname), "Matrix from 2 trees");
    EXPECT_EQ(trees_in_mem, 0);
    ASSERT_NE(charnames, nullptr);
    EXPECT_STREQ(charnames[0], "t0g6");  // five taxa: the root is node 5
    EXPECT_STREQ(charnames[3], "t1g7");
  }
}

TEST_F(MatrixRepresentation, MissingTaxaAndUnresolvedTrees) {
  // A taxon absent from one tree is missing in that tree's characters.
  read(5);
  run("tread ((0 1) (2 (3 4))) * ((0 1) 2 3);");
  run("mrp;");
  EXPECT_EQ(rows(), (std::vector<std::string>{"ROOT 0000", "a 1001", "b 1001", "c 0100", "d 0110", "e 011?"}))
      << window.all();

  // Only groups under a root with a single group child: nothing with "-", refused with the data kept.
  read(4);
  run("tread (0 (1 2 3));");
  EXPECT_TRUE(mentions(run("mrp-;"), "No resolution can be achieved from current set of trees")) << window.all();
  EXPECT_NE(datatag, 0u);
  EXPECT_EQ(nt, 4);
  read(4);
  run("tread (0 1 2 3);");
  EXPECT_TRUE(mentions(run("mrp;"), "No resolution can be achieved from current set of trees")) << window.all();
}

TEST_F(MatrixRepresentation, SearchGivesBackTheGroups) {
  read(8);
  run("tread ((0 1) ((2 3) (4 (5 6 7)))) * ((0 1) (2 3 4 5 6 7));");
  const std::set<std::set<std::string>> want = groups(0);
  run("mrp; mult 5;");
  ASSERT_GE(trees_in_mem, 1) << window.all();
  for (int i = 0; i < trees_in_mem; ++i) {
    std::set<std::set<std::string>> got = groups(i);
    // Every group of the input trees is in every tree found (a binary tree may resolve further).
    for (const auto& g : want) EXPECT_TRUE(got.count(g)) << "tree " << i;
  }
}

}  // namespace
