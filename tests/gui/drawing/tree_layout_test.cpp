// Layout of the window's tree drawings: the order of children, the lines of
// terminals and the y of internal nodes, the x of the main window's
// cladograms, shrunk clades, box trees sized by their labels, and a large
// random tree checked against a second computation of the same layout.
#include "gui/drawing/tree_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class TreeLayout : public QuietInterpreterTest {
 protected:
  TreeCanvas canvas;

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    reset_drawing_variables();
    allow_shrinkings = 1;
  }
  void TearDown() override {
    reset_drawing_variables();
    QuietInterpreterTest::TearDown();
  }

  void read(int taxa, const std::string& trees) {
    std::string data = "xread 1 " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) data += "T" + std::to_string(t) + " " + std::to_string(t % 2) + "\n";
    run(data + ";\n");
    ASSERT_EQ(nt, taxa) << window.all();
    run("tread " + trees + ";");
    ASSERT_GT(trees_in_mem, 0) << window.all();
  }

  const int* tree(int n = 0) { return mem_tree[n]; }

  void lay_out(int n = 0, int mode = 0) { win_calctree(tree(n), nt, mode, canvas); }

  static std::vector<int> children(int v) {
    std::vector<int> out;
    for (int c = lef[v]; c >= 0; c = sis[c]) out.push_back(c);
    return out;
  }
  int depth(const int* t, int v) {
    int d = 0;
    for (; v != nt; v = t[v]) ++d;
    return d;
  }
};

// Three terminals, a clade of two and a terminal under the root: the smaller
// clade comes first, and the root lies midway between its children.
TEST_F(TreeLayout, SmallerCladesFirstAndNodesMidway) {
  read(4, "((0 1) 2)");  // taxon 3 stays out
  lay_out();
  const int* t = tree();
  EXPECT_EQ(ypos[2], 0);
  EXPECT_EQ(std::min(ypos[0], ypos[1]), 14);
  EXPECT_EQ(std::max(ypos[0], ypos[1]), 28);
  const int clade = t[0];
  EXPECT_EQ(ypos[clade], 21);
  EXPECT_EQ(ypos[nt], (0 + 21) / 2);
  EXPECT_EQ(drawing_variables.tree_maxy, 28);
}

// Children sorted by clade size (equal sizes keep the order of the child
// lists), then with heavy_first the second-largest child goes first.
TEST_F(TreeLayout, PolytomyOrderAndHeavyFirst) {
  read(6, "((0 1 2) 3 (4 5))");
  auto sizes = [&] {
    std::vector<int> out;
    for (int c : children(nt)) out.push_back(taxnum[c]);
    return out;
  };
  lay_out();
  EXPECT_EQ(sizes(), (std::vector<int>{1, 2, 3}));
  heavy_first = 1;
  lay_out();
  heavy_first = 0;
  EXPECT_EQ(sizes(), (std::vector<int>{2, 1, 3}));
  // Lines follow the list: the clade of two on lines 0 and 1, the terminal on 2.
  EXPECT_EQ(std::min(ypos[4], ypos[5]), 0);
  EXPECT_EQ(ypos[3], 28);
  EXPECT_NEAR(avgtermvals[nt], 2.5, 1e-9);
}

// Main window: every node bleng to the right of its parent, then the origin.
TEST_F(TreeLayout, MainWindowCladogramAndMoves) {
  read(5, "(0 (1 (2 (3 4))))");
  drawing_variables.tree_orgx = 20;
  drawing_variables.tree_orgy = 20;
  lay_out();
  const int* t = tree();
  EXPECT_EQ(xpos[nt], 20);
  EXPECT_EQ(xpos[t[3]], 20 + 3 * 30);  // three branches below the root
  EXPECT_EQ(xpos[4], 20 + 4 * 30);
  EXPECT_EQ(drawing_variables.tree_maxx, 4 * 30);
  for (int v = 0; v < t[nt]; ++v) {
    if (v == nt) continue;
    EXPECT_EQ(xpos[v] - xpos[t[v]], 30) << v;
  }

  // The origin never goes right of or below 20, nor beyond the far edge.
  const int x4 = xpos[4];
  movetree(15, 0);
  EXPECT_EQ(drawing_variables.tree_orgx, 20);
  EXPECT_EQ(xpos[4], x4);
  movetree(-100, -10);
  EXPECT_EQ(drawing_variables.tree_orgx, -80);
  EXPECT_EQ(drawing_variables.tree_orgy, 10);
  EXPECT_EQ(xpos[4], x4 - 100);
  movetree(-100, -1000);  // beyond the drawing on both axes: refused on both
  EXPECT_EQ(drawing_variables.tree_orgx, -80);
  EXPECT_EQ(drawing_variables.tree_orgy, 10);
  // Box trees move freely.
  drawing_variables.treeboxing = 1;
  movetree(500, 500);
  EXPECT_EQ(drawing_variables.tree_orgx, 420);
}

// A shrunk clade takes one line (that of its first terminal) and hides its
// clade; an expanded shrinking marks its node; a set that differs from the
// clade by one taxon matches nothing.
TEST_F(TreeLayout, ShrunkCladesTakeOneLine) {
  read(6, "(0 (1 2) (3 (4 5)))");
  run("tshrink =+ big 3 4 5 =+ pair 1 2 =+ near 0 4;");
  run("tshrink ] pair;");
  lay_out();
  const int* t = tree();
  const int big = t[3], pair = t[1], inner = t[4];
  EXPECT_EQ(shrinkthenod[big], 0);
  EXPECT_EQ(shrinkthenod[inner], -2);
  for (int x : {3, 4, 5}) EXPECT_EQ(shrinkthenod[x], -2) << x;
  EXPECT_EQ(shrinkthenod[pair], -1);
  EXPECT_EQ(htulist[pair], 1);
  EXPECT_EQ(drawing_variables.expanded_shrink_marks, htulist);
  // Lines: 0, then the pair (two lines), then the shrunk clade on one line.
  std::set<int> ys;
  for (int x : {0, 1, 2}) ys.insert(ypos[x]);
  ys.insert(ypos[big]);
  EXPECT_EQ(ys, (std::set<int>{0, 14, 28, 42}));
  EXPECT_EQ(ypos[big], 42);
  EXPECT_EQ(drawing_variables.tree_maxy, 42);

  // "near" has two taxa like the pair but not the same ones.
  run("tshrink ] big; tshrink =2 near 1 3;");
  lay_out();
  EXPECT_EQ(shrinkthenod[pair], -1);
  EXPECT_EQ(shrinkthenod[big], -1);
  EXPECT_EQ(htulist[big], 1);
  // Without shrinkings every clade is drawn whole.
  run("tshrink =+ pair2 1 2;");
  allow_shrinkings = 0;
  lay_out();
  EXPECT_EQ(shrinkthenod[pair], -1);
}

// Branch lengths of box-tree labels, with and without colour codes.
TEST_F(TreeLayout, BranchLengthFromLabel) {
  read(4, "(0 1 2 3)");
  struct Case {
    int colours;
    const char* label;
    int want;
  };
  const Case cases[] = {
      {0, "", 30},                                            // at least bleng
      {0, "ab", 30},                                          // 2 x 9.23 x 1.1 < 30
      {0, "abcdef", static_cast<int>(6 * 9.23f * 1.1)},       // 60
      {0, "ab\\abcdef", static_cast<int>(7 * 9.23f)},         // widest line + 1
      {2, "ab\\abcdef", 30},                                  // colour codes: no '/', no text
      {2, "(255,0,0:2.5)/x", static_cast<int>(2.5 * 30)},     // length written in the label
      {2, "1/abcdef", static_cast<int>(6 * 9.23f * 1.1)},     // the code is skipped
      {2, "1/{0,0,255}abc\\d", static_cast<int>(5 * 9.23f)},  // a colour tag counts from its brace
  };
  for (const Case& c : cases) {
    drawing_variables.do_color_map = c.colours;
    EXPECT_EQ(minbranchlen(c.label), c.want) << c.colours << " " << c.label;
  }
  drawing_variables.do_color_map = 0;
  drawing_variables.fit_tree_to_screen = 1;
  drawing_variables.treeboxing = 1;
  drawing_variables.fitwidthfact = 0.5;
  EXPECT_EQ(minbranchlen("abcdefghijk"), 15);
}

// Box trees: each branch as long as its label needs; the box fits the
// rightmost name; align_taxa puts all names in one column.
TEST_F(TreeLayout, BoxTreeFitsLabels) {
  read(4, "((0 1) (2 3))");
  const int* t = tree();
  tplotmem();
  const int left = t[0], right = t[2];
  std::snprintf(nodmsg[left], 64, "%s", "a long label here");
  std::snprintf(nodmsg[3], 64, "%s", "x");
  drawing_variables.treeboxing = 1;
  lay_out();
  calculate_box_tree(10, 5, canvas);
  const int long_len = static_cast<int>(17 * 9.23f * 1.1);
  EXPECT_EQ(branchlen[left], long_len);
  EXPECT_EQ(branchlen[right], 30);
  EXPECT_EQ(xpos[nt], 10);
  EXPECT_EQ(xpos[left], 10 + long_len);
  EXPECT_EQ(xpos[0], 10 + long_len + 30);
  EXPECT_EQ(xpos[3], 10 + 30 + 30);
  // The rightmost node is a terminal of the long clade; its name is "T0" or "T1".
  EXPECT_EQ(canvas.boxwidth, 10 + long_len + 30 + 20 + 2 * 13 * 3 / 4);
  int maxy = 0;
  for (int x = 0; x < 4; ++x) maxy = std::max(maxy, ypos[x]);
  EXPECT_EQ(maxy, 3 * 14 + 5);
  EXPECT_EQ(canvas.boxheight, maxy + 2 * 13);

  drawing_variables.align_taxa = 1;
  lay_out();
  calculate_box_tree(0, 0, canvas);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(xpos[x], long_len + 30) << x;
  EXPECT_EQ(canvas.boxwidth, long_len + 30 + 20 + 2 * 13 * 3 / 4);

  // Kept x: only y moves, and the box stays as it was.
  const int width = canvas.boxwidth, x0 = xpos[0], y0 = ypos[0];
  drawing_variables.skip_x_calculations = 1;
  calculate_box_tree(100, 7, canvas);
  EXPECT_EQ(xpos[0], x0);
  EXPECT_EQ(ypos[0], y0 + 7);
  EXPECT_EQ(canvas.boxwidth, width);
  EXPECT_EQ(drawing_variables.skip_x_calculations, 0);
}

// Fitted box trees spread the terminals over the window's height.
TEST_F(TreeLayout, FittedBoxTree) {
  read(4, "(0 1 2 3)");
  drawing_variables.treeboxing = 1;
  drawing_variables.fit_tree_to_screen = 1;
  drawing_variables.fitting_factor = 2;
  drawing_variables.tree_orgy = 10;
  canvas.height = 500;
  lay_out();
  const double span = (500 - 20 - 18) / 2.0 * 14 / 15;
  std::vector<int> ys;
  for (int x = 0; x < 4; ++x) ys.push_back(ypos[x]);
  std::sort(ys.begin(), ys.end());
  for (int line = 0; line < 4; ++line) EXPECT_EQ(ys[line], static_cast<int>(line * span));
  // A window that has not set its compression yet gets the plain spacing.
  drawing_variables.fitting_factor = 0;
  lay_out();
  ys.clear();
  for (int x = 0; x < 4; ++x) ys.push_back(ypos[x]);
  std::sort(ys.begin(), ys.end());
  EXPECT_EQ(ys, (std::vector<int>{0, 14, 28, 42}));
}

// 500 taxa on a random tree with polytomies and absent taxa: every terminal
// on its own line bspan apart in the order of the sorted child lists, every
// internal node midway between its first and last child, children in
// increasing clade size with ties in the order the child lists had.
TEST_F(TreeLayout, LargeRandomTree) {
  read(500, "(0 1)");
  std::mt19937 rng(7);
  std::vector<int> t(static_cast<size_t>(nodz), 0);
  {
    // Random addition with polytomies; taxa divisible by 7 stay out.
    std::vector<int> placed;
    int count = nt + 1;
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    for (int x = 0; x < nt; ++x) {
      if (x % 7 == 3) continue;
      if (placed.size() < 2) {
        t[static_cast<size_t>(x)] = nt;
        placed.push_back(x);
        continue;
      }
      const int s = placed[static_cast<size_t>(pick(static_cast<int>(placed.size())))];
      if (pick(100) < 30) {
        t[static_cast<size_t>(x)] = t[static_cast<size_t>(s)];
      } else {
        const int n = count++;
        t[static_cast<size_t>(n)] = t[static_cast<size_t>(s)];
        t[static_cast<size_t>(s)] = n;
        t[static_cast<size_t>(x)] = n;
        placed.push_back(n);
      }
      placed.push_back(x);
    }
    t[static_cast<size_t>(nt)] = count;
  }
  // The order of the child lists before sorting, and the clade sizes, from
  // the parent array alone.
  mkoptlist(doat, t.data());
  std::map<int, std::vector<int>> before;
  for (int v = nt; v < t[static_cast<size_t>(nt)]; ++v) before[v] = children(v);
  std::vector<int> size(static_cast<size_t>(nodz), 0);
  for (int x = 0; x < nt; ++x) {
    if (!t[static_cast<size_t>(x)]) continue;
    size[static_cast<size_t>(x)] = 1;
    for (int a = t[static_cast<size_t>(x)];; a = t[static_cast<size_t>(a)]) {
      ++size[static_cast<size_t>(a)];
      if (a == nt) break;
    }
  }
  win_calctree(t.data(), nt, 0, canvas);
  for (auto& [v, kids] : before) {
    std::stable_sort(kids.begin(), kids.end(),
                     [&](int a, int b) { return size[static_cast<size_t>(a)] < size[static_cast<size_t>(b)]; });
    EXPECT_EQ(children(v), kids) << v;
  }
  // Walk the sorted lists: terminals take consecutive lines.
  std::vector<int> order;
  std::vector<int> stack(1, nt);
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    if (v < nt) {
      order.push_back(v);
      continue;
    }
    const std::vector<int> kids = children(v);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  ASSERT_EQ(static_cast<int>(order.size()), nt - (nt + 3) / 7);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(ypos[order[i]], static_cast<int>(i) * 14) << order[i];
  for (int v = nt; v < t[static_cast<size_t>(nt)]; ++v) {
    const std::vector<int> kids = children(v);
    EXPECT_EQ(ypos[v], (ypos[kids.front()] + ypos[kids.back()]) / 2) << v;
    EXPECT_EQ(xpos[v], 30 * depth(t.data(), v)) << v;
  }
  EXPECT_EQ(drawing_variables.tree_maxy, static_cast<int>(order.size() - 1) * 14);
}

}  // namespace

namespace {

// Labels of different line counts: each node's text block takes room above
// it, so a terminal with a three-line label lies three lines below the one
// before it.
TEST_F(TreeLayout, LabelsOfSeveralLines) {
  read(4, "(0 1 2 3)");
  tplotmem();
  std::snprintf(nodmsg[0], 64, "%s", "a\\b\\c");
  Keep<int> placement(multitag_position, 1);
  lay_out();
  EXPECT_EQ(drawing_variables.truly_multiline_tree, 1);
  // Terminals in list order 3, 2, 1, 0; the root's own line block comes first.
  EXPECT_EQ(ypos[3], 36);
  EXPECT_EQ(ypos[2], 72);
  EXPECT_EQ(ypos[1], 108);
  EXPECT_EQ(ypos[0], 180);
  EXPECT_EQ(ypos[nt], 36 + (180 - 36) / 2);
  EXPECT_EQ(drawing_variables.tree_maxy, 180);
  // Never in a layout without multi-line placement.
  multitag_position = 0;
  lay_out();
  EXPECT_EQ(drawing_variables.truly_multiline_tree, 0);
  EXPECT_EQ(ypos[0], 42);
}

}  // namespace
