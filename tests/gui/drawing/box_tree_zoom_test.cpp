// The box-tree viewer's computations without a window: the zoom history,
// the drawing variables of zooms and of fitting the tree to the window, the
// font steps of Ctrl+wheel, and the lookup of the node typed for a zoom.
#include "gui/drawing/box_tree_zoom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BoxTreeZoom, HistoryKeepsTheLast32ZoomsAndStopsAtItsEnds) {
  BoxTreeZoom z;
  for (int node = 100; node < 133; ++node) z.record(node);
  EXPECT_EQ(z.num_zoom_backs, 32);
  EXPECT_EQ(z.at_zoom_back, 31);
  EXPECT_EQ(z.zoom_backs[0], 101) << "the 33rd zoom drops the first";
  EXPECT_EQ(z.current(), 132);
  int steps = 0;
  while (z.back()) ++steps;
  EXPECT_EQ(steps, 31);
  EXPECT_EQ(z.current(), 101) << "B stops at the oldest entry kept";
  EXPECT_FALSE(z.back());
  EXPECT_TRUE(z.forward());
  EXPECT_EQ(z.current(), 102);
  // A new zoom goes after the last entry even when the user stepped back.
  z.record(500);
  EXPECT_EQ(z.zoom_backs[31], 500);
  EXPECT_EQ(z.zoom_backs[0], 102);
  EXPECT_EQ(z.at_zoom_back, 31);
  EXPECT_FALSE(z.forward());
  // A new opening starts an empty history; its first slot keeps the old entry.
  z.open();
  EXPECT_EQ(z.num_zoom_backs, 0);
  EXPECT_EQ(z.at_zoom_back, 0);
  EXPECT_FALSE(z.forward());
  EXPECT_EQ(z.current(), 102);
}

TEST(BoxTreeZoom, TerminalAndGroupZoomVariables) {
  DrawingVariables v;
  v.tree_orgx = v.tree_orgy = 33;
  set_terminal_zoom(v);
  EXPECT_EQ(v.bleng, 40);
  EXPECT_EQ(v.bspan, 15);
  EXPECT_EQ(v.tree_orgx, 0);
  EXPECT_EQ(v.tree_orgy, 0);
  EXPECT_EQ(v.fitting_factor, 16);
  EXPECT_EQ(v.fitwidthfact, 1.5);
  struct Case {
    int y1, y2, height;
    double factor;
    int bleng;
  };
  const Case cases[] = {
      {100, 200, 700, 10, 70},     // small group against the window: factor 10, bleng capped at 70
      {50, 50, 700, 10, 70},       // one line: y2 = y1 + 1
      {0, 7000, 700, 10, 70},      // factor exactly 10
      {0, 7000 * 10, 700, 100, 14},  // a tall group: span 7, bleng 14
      {0, 700 * 800, 700, 800, 1},   // span below 1: bleng 1
  };
  for (const Case& c : cases) {
    DrawingVariables g;
    set_group_zoom(g, c.y1, c.y2, c.height);
    EXPECT_EQ(g.bspan, 9);
    EXPECT_DOUBLE_EQ(g.fitting_factor, c.factor) << c.y1 << ".." << c.y2;
    EXPECT_DOUBLE_EQ(g.fbspan, c.height / c.factor);
    EXPECT_EQ(g.bleng, c.bleng) << c.y1 << ".." << c.y2;
    EXPECT_EQ(g.fitwidthfact, 1);
  }
}

TEST(BoxTreeZoom, FitToggle) {
  struct Case {
    bool on;
    int height, taxa;
    int bspan, bleng;
  };
  // text_height 18, tree_orgy 45.
  const Case cases[] = {
      {false, 700, 0, 27, 54},   // off: 3/2 of the text height, twice that long
      {true, 700, 10, 15, 20},   // room enough: bleng 20
      {true, 700, 500, 15, 12},  // 1.31 pixels a taxon: bleng 12
      {true, 700, 1000, 15, 3},  // less than a pixel a taxon: bleng 3
  };
  for (const Case& c : cases) {
    DrawingVariables v;
    v.text_height = 18;
    v.tree_orgy = 45;
    set_fit_to_screen(v, c.on, c.height, c.taxa);
    EXPECT_EQ(v.fit_tree_to_screen, c.on);
    EXPECT_EQ(v.bspan, c.bspan) << c.taxa;
    EXPECT_EQ(v.bleng, c.bleng) << c.taxa;
    if (c.on) {
      EXPECT_EQ(v.fitting_factor, c.taxa);
      EXPECT_DOUBLE_EQ(v.fbspan, (c.height - 45.0) / c.taxa);
    }
  }
}

TEST(BoxTreeZoom, WheelFontSteps) {
  const int cases[][3] = {{5, 1, 6}, {10, 1, 11}, {11, 1, 12}, {20, 1, 22}, {100, 1, 110},
                          {10, 0, 9}, {11, 0, 10}, {20, 0, 18}, {5, 0, 4},    {1, 0, 1}};
  for (const auto& c : cases) EXPECT_EQ(wheel_font_size(c[0], c[1] != 0), c[2]) << c[0] << (c[1] ? " up" : " down");
}

// ((Homo Pan)Mammalia (Gallus Corvus)Aves)Root, taxon 4 (Danio) absent.
class ZoomLookupTest : public ::testing::Test {
 protected:
  std::vector<int> tree{6, 6, 7, 7, 0, 8, 5, 5};
  std::vector<std::string> labels{"", "", "", "", "", "Root", "Mammalia", "Aves"};
  std::vector<std::string> names{"Homo", "Pan", "Gallus", "Corvus", "Danio"};
  std::vector<std::string> asked;
  ZoomLookup where;
  void SetUp() override {
    where.tree = tree.data();
    where.nt = 5;
    where.label = [this](int n) { return labels[static_cast<size_t>(n)].c_str(); };
    where.taxon_name = [this](int n) { return names[static_cast<size_t>(n)].c_str(); };
  }
};

TEST_F(ZoomLookupTest, NumbersLabelsAndNames) {
  const std::pair<const char*, int> cases[] = {
      {"", 5},           // empty: the root
      {"6", 6},          // a node of the tree
      {"3", 3},          // a terminal
      {"4", -1},         // a taxon not in the tree: no zoom, no message
      {"12", -1},        // past the tree's nodes
      {"mam", 6},        // label prefix, case aside
      {"AVES", 7},       // a whole label
      {"gal", 2},        // taxon name prefix
      {"Root", -2},      // the root's label is not searched
      {"Danio", -2},     // a taxon not in the tree is not found
      {"Mammalian", -2}, // longer than the label
  };
  for (const auto& [text, node] : cases) EXPECT_EQ(lookup_zoom_node(text, where), node) << '"' << text << '"';
}

TEST_F(ZoomLookupTest, TypoQuestionAfterEachList) {
  // Answers yes to one name of the kind asked, no to the rest.
  auto answer_yes_to = [this](std::string yes, int cancel_at = -1) {
    asked.clear();
    where.typo = [this, yes, cancel_at](const char*, const char* name, const char* kind) {
      asked.push_back(std::string(kind) + ":" + name);
      if (static_cast<int>(asked.size()) == cancel_at) return -1;
      return yes == name ? 1 : 0;
    };
  };
  answer_yes_to("Gallus");
  EXPECT_EQ(lookup_zoom_node("Galus", where), 2);
  const std::vector<std::string> order{"Group:Mammalia", "Group:Aves", "Taxon:Homo", "Taxon:Pan", "Taxon:Gallus"};
  EXPECT_EQ(asked, order);
  answer_yes_to("Aves");
  EXPECT_EQ(lookup_zoom_node("Avez", where), 7);
  answer_yes_to("Corvus", 3);
  EXPECT_EQ(lookup_zoom_node("Corvo", where), -1) << "a cancel ends the search";
  EXPECT_EQ(asked.size(), 3u);
  answer_yes_to("none");
  EXPECT_EQ(lookup_zoom_node("Corvo", where), -2);
  // A prefix match on a label comes before any question.
  EXPECT_EQ(lookup_zoom_node("Ave", where), 7);
}

}  // namespace
