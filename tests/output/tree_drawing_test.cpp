// Text tree drawing: the drawings of small trees in every style (box and
// plain characters, narrow, symmetric, labels, zoom, shrunk clades, labels of
// several lines, heavy-first order), and the services that go with it: clade
// sizes, removal of internal nodes, taxon names for output, zoom requests.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "trees/tree_store.h"  // clade sizes and node removal, which moved to the tree arrays

namespace {

using Tree = std::vector<int>;
using Lines = std::vector<std::string>;

// Taxa 0 to 5 are C, B, A, D, E, F: child lists put the higher-numbered
// terminals first, so A comes before B and B before C.
// (A (B C)): root 6, X = 7.
const Tree EXAMPLE = {7, 7, 6, 0, 0, 0, 8, 6, 0, 0, 0};
// (A B) and (A B C).
const Tree TWO = {0, 6, 6, 0, 0, 0, 7, 0, 0, 0, 0};
const Tree POLY = {6, 6, 6, 0, 0, 0, 7, 0, 0, 0, 0};
// ((F E) (D A)): 7 = (F E), 8 = (D A).
const Tree PAIRS = {0, 0, 8, 8, 7, 7, 9, 6, 6, 0, 0};
// ((C B) A (D (F E))): clades of sizes 2, 1 and 3 under the root.
const Tree SIX = {7, 7, 6, 8, 9, 9, 10, 6, 6, 8, 0};

class TreeDrawing : public QuietInterpreterTest {
 protected:
  // Each case starts as a fresh program: the drawing settings a case sets
  // are given back, the zoom is cleared, and the data set (with the labels of
  // its nodes) goes.
  Keep<char> plain_kept{linux_trees};
  Keep<int> narrow_kept{narrow_tree}, symmetric_kept{dotruesymtrees}, heavy_kept{heavy_first};
  Keep<int> tag_lines_kept{new_line_for_tags}, shrinkings_kept{allow_shrinkings};
  Keep<int> tag_width_kept{max_multline_tag_width}, name_width_kept{max_namesize_on_output};
  void TearDown() override {
    start_zooming[0] = 0;
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run("xread 1 6 C 0 B 1 A 0 D 1 E 0 F 1;");
    ASSERT_NE(datatag, 0u);
  }
  // The rows of a drawing of the whole tree, after the blank line and the title.
  Lines draw(
      Tree tree, const std::function<void()>& labels = [] {}) {
    tree.resize(static_cast<size_t>(nodz), 0);
    tplotmem();
    labels();
    std::snprintf(treetitle, sizeof(treetitle), "Title");
    window.shown.clear();
    EXPECT_EQ(drawtree(tree.data(), nt), 1);
    Lines lines = window.lines();
    EXPECT_GE(lines.size(), 2u);
    if (lines.size() < 2) return lines;
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "Title");
    return Lines(lines.begin() + 2, lines.end());
  }
};

// A small tree drawn in one style: what the style changes before drawing,
// and the rows of the drawing. Each style is a test of its own, so that what
// one changes stays out of the others.
struct Style {
  const char* what;
  Tree tree;
  void (*settings)();
  Lines rows;
};

const Style STYLES[] = {
    {"box characters", EXAMPLE, [] {}, {"   ┌── A", "├──┤  ┌── B", "   └──┴── C"}},
    {"plain characters", EXAMPLE, [] { linux_trees = 1; }, {"   ,-- A", "|--|  ,-- B", "   `----- C"}},
    {"narrow", EXAMPLE, [] { narrow_tree = 1; }, {" ┌─ A", "├┤┌─ B", " └┴─ C"}},
    {"label on X", EXAMPLE, [] { std::strcpy(nodmsg[7], "xy"); }, {"   ┌── A", "├──┤    ┌── B", "   └──xy┴── C"}},
    {"symmetric",
     EXAMPLE,
     [] { dotruesymtrees = 1; },
     {"", "   ┌── A", "├──┤", "   │  ┌── B", "   └──┤", "      └── C"}},
    {"two terminals", TWO, [] {}, {"   ┌── A", "├──┴── B"}},
    {"polytomy", POLY, [] {}, {"   ┌── A", "├──┼── B", "   └── C"}},
    {"zoom on a taxon", EXAMPLE, [] { std::strcpy(start_zooming, "b"); }, {"├── B"}},
    {"zoom on a node number", EXAMPLE, [] { std::strcpy(start_zooming, "7"); }, {"   ┌── B", "├──┴── C"}},
    {"zoom on a label",
     EXAMPLE,
     [] {
       std::strcpy(nodmsg[7], "Clade");
       std::strcpy(start_zooming, "cla");
     },
     {"        ┌── B", "├──Clade┴── C"}},
    {"labels of different widths",
     PAIRS,
     [] {
       std::strcpy(nodmsg[7], "x");
       std::strcpy(nodmsg[8], "long");
     },
     {"       ┌── F", "   ┌──x┴── E", "├──┤      ┌── D", "   └──long┴── A"}},
    {"label of two lines",
     EXAMPLE,
     [] {
       new_line_for_tags = 1;
       std::strcpy(nodmsg[7], "ab\\cdef");
     },
     {"   ┌── A", "├──┤      ┌── B", "   └──ab──┴── C", "      cdef"}},
    {"clades of sizes 2, 1, 3",
     SIX,
     [] {},
     {"   ┌── A", "   │  ┌── B", "├──┼──┴── C", "   │  ┌── D", "   └──┤  ┌── F", "      └──┴── E"}},
};

void PrintTo(const Style& style, std::ostream* os) { *os << style.what; }

class TreeDrawingStyles : public TreeDrawing, public ::testing::WithParamInterface<Style> {};

TEST_P(TreeDrawingStyles, SmallTree) {
  const Style& c = GetParam();
  EXPECT_EQ(draw(c.tree, c.settings), as_output(c.rows)) << c.what;
}

// The test of a style is named after it: "zoom on a taxon" is ZoomOnATaxon.
std::string style_name(const ::testing::TestParamInfo<Style>& info) {
  std::string name;
  bool word_start = true;
  for (const char* p = info.param.what; *p; ++p) {
    if (!std::isalnum(static_cast<unsigned char>(*p))) {
      word_start = true;
      continue;
    }
    name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
    word_start = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryStyle, TreeDrawingStyles, ::testing::ValuesIn(STYLES), style_name);

TEST_F(TreeDrawing, HeavyFirstMovesTheSecondLargestCladeFirst) {
  auto names = [](const Lines& rows) {
    std::string order;
    for (const auto& row : rows) order += row.back();
    return order;
  };
  EXPECT_EQ(names(draw(SIX)), "ABCDFE");
  heavy_first = 1;
  EXPECT_EQ(names(draw(SIX)), "BCADFE");
  // Two children keep their order.
  EXPECT_EQ(names(draw(EXAMPLE)), "ABC");
}

TEST_F(TreeDrawing, ShrunkCladeTakesOneRow) {
  erase_data();
  allow_shrinkings = 1;
  run("xread 1 7 A 0 B 1 C 0 D 1 E 0 F 1 G 0;");
  ASSERT_NE(tshrink, nullptr);
  // Root 7 with G, F and the clade 8 of A to E.
  const Tree tree = {8, 8, 8, 8, 8, 7, 7, 9, 7, 0, 0, 0, 0};
  EXPECT_EQ(draw(tree).size(), 7u);
  tshrink[0].defined = tshrink[0].shown = 1;
  tshrink[0].count = 5;
  tshrink[0].taxa[0] = 0x1f;
  std::strcpy(tshrink[0].name, "Five");
  data_set.have_some_shrinks = 1;
  EXPECT_EQ(draw(tree), as_output(Lines{"   ┌── G", "├──┼── F", "   └────>>> Five"}));
  // A shrink that is not shown, or names other taxa, leaves the clade whole.
  tshrink[0].shown = 0;
  EXPECT_EQ(draw(tree).size(), 7u);
  tshrink[0].shown = 1;
  tshrink[0].taxa[0] = 0x2f;
  EXPECT_EQ(draw(tree).size(), 7u);
}

TEST_F(TreeDrawing, RowsLongerThanAnOutputLineStayWhole) {
  erase_data();
  const int n = 800;
  std::string data = "xread 1 " + std::to_string(n) + "\n";
  for (int t = 0; t < n; ++t) data += "T" + std::to_string(t) + " 0\n";
  ScratchDir scratch;
  run("procedure " + scratch.write("comb_data.xol", data + ";\n") + ";");
  ASSERT_EQ(nt, n);
  // A comb: terminal k and the next internal node hang from internal node n + k.
  Tree tree(static_cast<size_t>(nodz), 0);
  for (int k = 0; k < n - 1; ++k) {
    const int node = k ? n + k : n;
    tree[k] = node;
    if (k < n - 2) tree[n + k + 1] = node;
  }
  tree[n - 1] = 2 * n - 2;
  tree[n] = 2 * n - 1;
  const Lines rows = draw(tree);
  ASSERT_EQ(rows.size(), static_cast<size_t>(n));
  // The last pair comes higher number first, as child lists have it.
  for (int k = 0; k < n; ++k) {
    const int taxon = k < n - 2 ? k : 2 * n - 3 - k;
    const std::string name = " T" + std::to_string(taxon);
    ASSERT_GE(rows[k].size(), name.size());
    EXPECT_EQ(rows[k].substr(rows[k].size() - name.size()), name) << k;
  }
  // The deepest terminals sit n - 2 cells of three characters in.
  EXPECT_EQ(rows[n - 1], std::string(3 * (n - 2), ' ') + as_output("└──┴── T") + std::to_string(n - 2));
}

TEST_F(TreeDrawing, UnknownZoomDrawsTheWholeTreeWithANote) {
  std::strcpy(start_zooming, "nothing");
  Tree tree = EXAMPLE;
  window.shown.clear();
  EXPECT_EQ(get_initial_zoom(0, tree.data()), -1);
  EXPECT_EQ(window.lines(), (Lines{"N.B.: a zoom to branch labeled \"nothing\" requested, but no",
                                   "      such branch exists; showing whole tree"}));
  EXPECT_EQ(get_initial_zoom(1, tree.data()), -1);
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_NE(window.boxes[0].find("No group is labeled \"nothing\" in"), std::string::npos);
  // A node number that is not in the tree: the whole tree, silently.
  std::strcpy(start_zooming, "9");
  window.shown.clear();
  EXPECT_EQ(get_initial_zoom(0, tree.data()), -1);
  EXPECT_TRUE(window.shown.empty());
  start_zooming[0] = 0;
  EXPECT_EQ(get_initial_zoom(0, tree.data()), nt);
}

TEST_F(TreeDrawing, CladeSizesAndRemovedNodes) {
  Tree tree = SIX;
  std::vector<int> sizes(static_cast<size_t>(nodz), -1);
  sizenodz(tree.data(), sizes.data());
  EXPECT_EQ(sizes, (std::vector<int>{1, 1, 1, 1, 1, 1, 6, 2, 3, 2, 0}));

  // ((0 1) (2 (3 (4 5)))) without node 9: ((0 1) (2 3 (4 5))); the kept
  // nodes are numbered as the walks from the last terminal meet them.
  struct Case {
    Tree tree;
    std::vector<int> flags;
    Tree expected;
  };
  const std::vector<Case> cases = {
      {{7, 7, 8, 9, 10, 10, 11, 6, 6, 8, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {9, 9, 8, 8, 7, 7, 10, 8, 6, 6}},
      // The root's flag and terminal flags are ignored; nothing removed.
      {{7, 7, 6, 6, 6, 6, 8, 6}, {1, 1, 0, 0, 0, 0, 1, 0}, {7, 7, 6, 6, 6, 6, 8, 6}},
      // All internal nodes removed: the bush.
      {{7, 7, 8, 9, 10, 10, 11, 6, 6, 8, 9}, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, {6, 6, 6, 6, 6, 6, 7}},
  };
  for (const auto& c : cases) {
    Tree t = c.tree;
    t.resize(static_cast<size_t>(nodz), 0);
    std::vector<int> flags = c.flags;
    flags.resize(static_cast<size_t>(nodz), 0);
    delnodz(t.data(), flags.data());
    t.resize(static_cast<size_t>(t[nt]));
    EXPECT_EQ(t, c.expected);
  }
}

TEST_F(TreeDrawing, TaxonNamesForOutput) {
  struct Case {
    int setting;
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {0, "Homo____sapiens@x", "Homo____sapiens@x"},
      {4, "Homo____sapiens", "Homo"},
      {-1, "Homo____sapiens@x", "Homo"},
      {-1, "Mus@musculus____x", "Mus"},
      {-1, "Rattus", "Rattus"},
      {40, "Rattus", "Rattus"},
  };
  for (const auto& c : cases) {
    max_namesize_on_output = c.setting;
    std::snprintf(taxname[0], static_cast<size_t>(Namesize), "%s", c.name);
    EXPECT_STREQ(taxname_out(0), c.shown) << c.setting << " " << c.name;
    EXPECT_STREQ(taxname[0], c.name);
  }
}

TEST_F(TreeDrawing, LabelMeasures) {
  struct Case {
    const char* label;
    int multiline, height, width;
  };
  const Case cases[] = {
      {"", 0, 1, 0},           {"abc", 0, 1, 3},     {"ab\\cdef", 1, 2, 4},
      {"ab\\cdef\\", 1, 2, 4}, {"ab\\   ", 1, 1, 2}, {"a\\b\\cc", 1, 3, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_multiline(c.label), c.multiline) << c.label;
    EXPECT_EQ(height_of_msg(c.label), c.height) << c.label;
    EXPECT_EQ(max_msg_len(c.label), c.width) << c.label;
  }
  max_multline_tag_width = 3;
  EXPECT_EQ(max_msg_len("ab\\cdef"), 3);
}

}  // namespace
