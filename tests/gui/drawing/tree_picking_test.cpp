// Pointing at tree drawings without a window: the node under the pointer
// (first within reach, or the nearest while the tree is fitted), the scroll
// steps of a drag, the sizes of a Ctrl+wheel step, the clade-naming command
// and the colour parts of node labels.
#include "gui/drawing/tree_picking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/drawing/tree_layout.h"
#include "output/output.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// The cases write node coordinates straight into the global xpos and ypos, so no layout or canvas
// is needed; the tree only has to exist in mem_tree[0].
class TreePicking : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    reset_drawing_variables();
    run("xread 1 4\nT0 0\nT1 0\nT2 1\nT3 1\n;\ntread (T0 (T1 (T2 T3)));");
    // A fatal failure in SetUp keeps the test body from running, so no case walks mem_tree[0] when
    // the tree was not read.
    ASSERT_EQ(trees_in_mem, 1) << window.all();
    spread();
  }
  // Nodes 0..3 terminals, 4 the root, 5 and 6 inside: all placed far apart,
  // then the cases move a few of them.
  static void spread() {
    // Neighbours lie 100 pixels apart on both axes and start at 1000, while the pointers of the
    // cases stay below 100, so a node left here can't be hit.
    for (int n = 0; n < nodz; ++n) xpos[n] = ypos[n] = 1000 + 100 * n;
  }
  void TearDown() override {
    reset_drawing_variables();
    QuietInterpreterTest::TearDown();
  }
};

TEST_F(TreePicking, NodeUnderThePointer) {
  struct Case {
    const char* what;
    int fitted;
    std::vector<std::pair<int, std::pair<int, int>>> placed;  // node, (x, y)
    double x, y;
    int expected;
  };
  // bspan 14: a node is within reach below 7 pixels on both axes.
  const Case cases[] = {
      {"on the node", 0, {{2, {50, 60}}}, 50, 60, 2},
      {"6 pixels off on both axes", 0, {{2, {50, 60}}}, 56, 54, 2},
      {"7 pixels off on one axis", 0, {{2, {50, 60}}}, 50, 67, -1},
      {"differences truncated toward zero", 0, {{2, {50, 60}}}, 56.9, 53.1, 2},
      {"away from every node", 0, {}, 10, 10, -1},
      {"two in reach: the higher number first", 0, {{1, {50, 60}}, {5, {55, 60}}}, 51, 60, 5},
      {"fitted: the nearest", 1, {{1, {50, 60}}, {5, {55, 60}}}, 51, 60, 1},
      {"fitted: equal distances, the higher number", 1, {{1, {50, 60}}, {5, {54, 60}}}, 52, 60, 5},
      {"fitted: none in reach", 1, {{1, {50, 60}}}, 80, 60, -1},
  };
  for (const Case& c : cases) {
    // Without a fresh spread, node 2 would still be at (50, 60) in the "fitted: the nearest" case,
    // tie with node 1 and win by its higher number.
    spread();
    drawing_variables.fit_tree_to_screen = c.fitted;
    for (const auto& [node, at] : c.placed) {
      xpos[node] = at.first;
      ypos[node] = at.second;
    }
    // In the truncation case the differences are 6.9 and -6.9, cut to 6 and -6, within reach;
    // cutting the pointer to 53 first would give -7 and miss.
    EXPECT_EQ(clickAtNode(mem_tree[0], c.x, c.y), c.expected) << c.what;
  }
}

TEST(DragSteps, SmallMovesStepJumpsAreIgnored) {
  // The sign of the step is opposite to the move, a move of 0 counts with the positive ones, and
  // from 12 pixels either way the result is 0.
  const std::pair<int, int> cases[] = {{-3, 1}, {-11, 1}, {0, -1}, {3, -1}, {11, -1}, {12, 0}, {-12, 0}, {40, 0}};
  for (const auto& [d, steps] : cases) EXPECT_EQ(drag_steps(d), steps) << "move " << d;
}

TEST(WheelFontStep, SizesFollowTheFont) {
  struct Case {
    int from, direction, font, bspan, bleng;
  };
  // Sizes change by a tenth and are cut to whole numbers, but not below 1: 13 becomes 14 (14.3) or
  // 11 (11.7). Font 14 has height 17, so bspan is 18 (18.7) and bleng twice that, 36.
  const Case cases[] = {
      {13, 1, 14, 18, 36}, {13, -1, 11, 14, 28}, {10, 1, 11, 14, 28}, {10, -1, 9, 12, 24},
      {20, 1, 22, 29, 58}, {1, -1, 1, 1, 2},     {13, 0, 13, 17, 34},
  };
  for (const Case& c : cases) {
    reset_drawing_variables();
    DrawingVariables& dv = drawing_variables;
    dv.font_size = c.from;
    wheel_font_step(c.direction);
    EXPECT_EQ(dv.font_size, c.font) << c.from << " " << c.direction;
    EXPECT_EQ(dv.tfont_size, c.font);
    EXPECT_EQ(dv.bspan, c.bspan) << c.from << " " << c.direction;
    EXPECT_EQ(dv.bleng, c.bleng) << c.from << " " << c.direction;
    const int height = c.font == 1 && c.from == 1 ? 1 : c.font * 125 / 100;
    EXPECT_EQ(dv.text_height, height);
    EXPECT_EQ(dv.ttext_height, height);
    EXPECT_FLOAT_EQ(dv.fontWidth, c.font * 0.71f);
    EXPECT_EQ(dv.tree_orgy, height * 5 / 2) << "below the title";
  }
  reset_drawing_variables();
  drawing_variables.display_treetitle = 0;
  wheel_font_step(1);
  // The default font 13 steps up to 14, of height 17, so the tree starts at 25 instead of the 42
  // it needs under a title.
  EXPECT_EQ(drawing_variables.tree_orgy, 17 * 3 / 2) << "no title";
  // No fixture restores the global drawing variables here, so the test does it for those that
  // follow.
  reset_drawing_variables();
}

TEST(ShrinkCommand, InnerBlanksBecomeUnderscores) {
  const std::pair<const char*, const char*> cases[] = {
      {"(UNNAMED)", "tshrin =+ (UNNAMED) @3 12 ; "},
      {"a  b ", "tshrin =+ a__b_ @3 12 ; "},
      {"  lead in", "tshrin =+   lead_in @3 12 ; "},
      {"", "tshrin =+  @3 12 ; "},
  };
  // Leading blanks stay as they are, but trailing ones count as inner: "a  b " gives "a__b_".
  for (const auto& [name, command] : cases) EXPECT_EQ(shrink_command(name, 3, 12), command) << name;
}

TEST(NodeLabels, ColourPartGoesDown) {
  EXPECT_EQ(label_color_part("red/clade A"), "red");
  EXPECT_EQ(label_color_part("blue"), "blue");
  EXPECT_EQ(label_color_part("/x"), "");
  // Only the first slash separates the colour, so later ones stay in the text; a label without a
  // slash is all colour and is replaced whole.
  EXPECT_EQ(recolored_label("red/clade A/b", "green"), "green/clade A/b");
  EXPECT_EQ(recolored_label("plain", "green"), "green");
  EXPECT_EQ(recolored_label("", "green"), "green");
}

TEST_F(TreePicking, LabelsAreCutToTheirBuffers) {
  const int room = node_label_room();
  ASSERT_EQ(room, 2 * Namesize - 1);
  set_node_label(5, std::string(3 * Namesize, 'x'));
  EXPECT_EQ(std::strlen(nodmsg[5]), static_cast<size_t>(room));
  EXPECT_EQ(nodmsg[6][0], '\0') << "the next label is untouched";
  // A character of two bytes across the end is left out whole.
  set_node_label(5, std::string(static_cast<size_t>(room - 1), 'y') + "\xC3\xA9");
  EXPECT_EQ(std::string(nodmsg[5]), std::string(static_cast<size_t>(room - 1), 'y'));
  set_node_label(5, "short");
  EXPECT_STREQ(nodmsg[5], "short");
}

}  // namespace
