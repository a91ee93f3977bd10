// The box-tree tools' controls on the drawing variables: each slider moved,
// what each slider shows (limiting its variable), the label position
// buttons, the fit to the window, and the defaults.
#include "gui/drawing/tree_tools.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/core.h"
#include "gui/drawing/tree_format.h"
#include "gui/drawing/tree_layout.h"
#include "output/output.h"

namespace {

DrawingVariables& dv = drawing_variables;

class TreeTools : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_drawing_variables();
    set_output_name_width(0);
  }
  void TearDown() override { set_output_name_width(0); }
};

TEST_F(TreeTools, SlidersSetTheirVariables) {
  struct Case {
    int control;
    double value;
    int DrawingVariables::*field;
    int want;
  } cases[] = {
      {111, 15, &DrawingVariables::font_size, 16},
      {111, 15, &DrawingVariables::text_height, 20},
      {111, 15, &DrawingVariables::tree_orgy, 50},
      {111, 100, &DrawingVariables::font_size, 100},
      {112, 180, &DrawingVariables::bspan, 181},
      {112, 2.5, &DrawingVariables::bspan, 3},
      {113, 50.7, &DrawingVariables::bleng, 51},
      {114, 0, &DrawingVariables::node_label_shift, -40},
      {114, 180, &DrawingVariables::node_label_shift, 140},
      {115, 200, &DrawingVariables::taxname_shift, 200},
      {116, 55, &DrawingVariables::addtoybeg, 15},
      {118, 0, &DrawingVariables::taxname_shifty, -50},
      {119, 80, &DrawingVariables::xline_sep, 30},
      {119, 0, &DrawingVariables::xline_sep, -50},
      {120, 10, &DrawingVariables::tfont_size, 12},
      {120, 10, &DrawingVariables::ttext_height, 15},
      {120, 99, &DrawingVariables::tfont_size, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.control << " at " << c.value);
    reset_drawing_variables();
    tools_slider_moved(c.control, c.value);
    EXPECT_EQ(dv.*c.field, c.want);
  }
  // Node-label font: the width follows; the terminal font's width follows
  // the node-label font, not its own.
  reset_drawing_variables();
  tools_slider_moved(111, 15);
  EXPECT_FLOAT_EQ(dv.fontWidth, 0.71f * 16);
  tools_slider_moved(120, 30);
  EXPECT_FLOAT_EQ(dv.tfontWidth, 0.71f * 16);
  // Stroke: five steps a pixel, never 0.
  const double strokes[][2] = {{0, 1.0}, {4, 1.0}, {12, 2.0}, {100, 20.0}};
  for (const auto& [value, want] : strokes) {
    tools_slider_moved(117, value);
    EXPECT_EQ(dv.bthick, want) << value;
  }
}

// Each slider's variable shows at the slider's value, and moving the slider
// there keeps the variable: the two agree (but the node-label font, which
// the slider shows as the size and sets one larger).
TEST_F(TreeTools, ShownValuesAgreeWithTheVariables) {
  for (int control = tools_first_slider; control <= tools_last_slider; ++control) {
    if (control == 111 || control == 117 || control == 120) continue;
    const SliderRange r = tools_slider_range(control);
    for (double v : {r.lower, std::floor((r.lower + r.upper) / 2), r.upper}) {
      SCOPED_TRACE(testing::Message() << control << " at " << v);
      tools_slider_moved(control, v);
      const double shown = tools_slider_value(control);
      const int moves = control == 112 || control == 113 ? 1 : 0;  // height and width set value + 1
      EXPECT_EQ(shown, std::min(v + moves, r.upper));
    }
  }
}

TEST_F(TreeTools, ShowingLimitsTheVariables) {
  // The height slider at its top gives 181; shown again it is 180.
  tools_slider_moved(112, 180);
  ASSERT_EQ(dv.bspan, 181);
  EXPECT_EQ(tools_slider_value(112), 180);
  EXPECT_EQ(dv.bspan, 180);
  dv.bleng = 300;
  tools_slider_value(112);
  EXPECT_EQ(dv.bleng, 180);
  struct Case {
    int control;
    int DrawingVariables::*field;
    int stored, shown, kept;
  } cases[] = {
      {114, &DrawingVariables::node_label_shift, 500, 180, 140},
      {116, &DrawingVariables::addtoybeg, -99, 0, -40},
      {118, &DrawingVariables::taxname_shifty, 300, 150, 100},
      {119, &DrawingVariables::xline_sep, -80, 0, -50},
      {113, &DrawingVariables::bleng, 250, 180, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    dv.*c.field = c.stored;
    EXPECT_EQ(tools_slider_value(c.control), c.shown);
    EXPECT_EQ(dv.*c.field, c.kept);
  }
  dv.bthick = 30;
  EXPECT_EQ(tools_slider_value(117), 100);
}

TEST_F(TreeTools, LabelPositionButtons) {
  for (int at_nodes : {1, 0}) {
    dv.taxname_shift = 7, dv.addtoybeg = -3, dv.node_label_shift = 12;
    tools_label_position(at_nodes);
    EXPECT_EQ(dv.taxname_shift, 0);
    EXPECT_EQ(dv.addtoybeg, 0);
    EXPECT_EQ(dv.node_label_shift, 0);
    EXPECT_EQ(dv.tree_tags_at_nodes, at_nodes);
    // The sliders the buttons set show those shifts as 0.
    EXPECT_EQ(tools_slider_value(115), 0);
    EXPECT_EQ(tools_slider_value(116), 40);
    EXPECT_EQ(tools_slider_value(114), 40);
  }
}

TEST_F(TreeTools, FitToTheWindow) {
  struct Case {
    int H, taxa, hidden;
    int font, height;
    float width;
    int bleng;
  } cases[] = {
      {40, 10, 0, 3, 3, 2.13f, 20},        // four pixels a taxon: the smallest font
      {20, 10, 0, 3, 3, 2.13f, 20},        // two pixels a taxon: the same
      {20, 100, 0, 3, 3, 2.13f, 3},        // no whole pixel a taxon: the shortest branches
      {50, 50, 0, 3, 3, 2.13f, 12},        // one pixel a taxon: 12-pixel branches
      {100, 10, 0, 8, 10, 0.71f * 8, 20},  // ten pixels a taxon: a font of 8
      {1000, 10, 0, 13, 18, 9.23f, 20},    // room enough: the fonts stay
      {50, 50, 40, 3, 3, 2.13f, 20},       // contracted clades leave ten lines of five pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.H << " / " << c.taxa);
    reset_drawing_variables();
    tools_fit_on(c.H, c.taxa, c.hidden);
    EXPECT_EQ(dv.font_size, c.font);
    EXPECT_EQ(dv.tfont_size, c.font);
    EXPECT_EQ(dv.text_height, c.height);
    EXPECT_EQ(dv.ttext_height, c.height);
    EXPECT_FLOAT_EQ(dv.fontWidth, c.width);
    EXPECT_FLOAT_EQ(dv.tfontWidth, c.width);
    EXPECT_EQ(dv.fitting_factor, c.taxa - c.hidden);
    EXPECT_EQ(dv.fbspan, static_cast<double>(c.H) / (c.taxa - c.hidden));
    EXPECT_EQ(dv.bspan, 15);
    EXPECT_EQ(dv.bleng, c.bleng);
    EXPECT_EQ(dv.tree_orgx, 10);
    EXPECT_EQ(dv.tree_orgy, 5 * c.height / 2);
  }
  tools_fit_off();
  EXPECT_EQ(dv.bspan, 3 * dv.text_height / 2);
  EXPECT_EQ(dv.bleng, 2 * dv.bspan);
}

TEST_F(TreeTools, Defaults) {
  show_boxtree_tools = 0;
  dv.taxname_shifty = dv.taxname_shift = dv.node_label_shift = dv.addtoybeg = 9;
  dv.fontWidth = dv.tfontWidth = 1;
  dv.bthick = 7, dv.now_zooming_in = 4, dv.fit_tree_to_screen = 1, dv.skip_taxon_names = 1, dv.branch_slant = 3;
  dv.tree_orgx = dv.tree_orgy = 5, dv.bleng = 1, dv.bspan = 1, dv.tree_tags_at_nodes = 1, dv.treelabelfact = 3;
  dv.align_taxa = 1, dv.font_size = dv.tfont_size = 40, dv.text_height = dv.ttext_height = 50;
  set_tree_format_output({3, 1, 4});
  dv.display_treetitle = 0, dv.show_color_codes = 1, dv.xline_sep = 7;
  set_output_name_width(-5);
  set_tree_drawing_defaults();
  EXPECT_EQ(show_boxtree_tools, 1);
  for (int v : {dv.taxname_shifty, dv.taxname_shift, dv.node_label_shift, dv.addtoybeg, dv.now_zooming_in,
                dv.fit_tree_to_screen, dv.skip_taxon_names, dv.branch_slant, dv.tree_orgx, dv.tree_orgy,
                dv.tree_tags_at_nodes, dv.align_taxa})
    EXPECT_EQ(v, 0);
  EXPECT_FLOAT_EQ(dv.fontWidth, 9.23f);
  EXPECT_FLOAT_EQ(dv.tfontWidth, 9.23f);
  EXPECT_EQ(dv.bthick, 2.0);
  EXPECT_EQ(dv.bleng, 30);
  EXPECT_EQ(dv.bspan, 14);
  EXPECT_EQ(dv.treelabelfact, 1.1);
  EXPECT_EQ(dv.font_size, 13);
  EXPECT_EQ(dv.tfont_size, 13);
  EXPECT_EQ(dv.text_height, 16);
  EXPECT_EQ(dv.ttext_height, 16);
  const TreeFormatOutput out = tree_format_output();
  EXPECT_EQ(out.multitag_position, 1);
  EXPECT_EQ(out.heavy_first, 0);
  EXPECT_EQ(out.win_display_state_names, -1);
  // Kept.
  EXPECT_EQ(dv.display_treetitle, 0);
  EXPECT_EQ(dv.show_color_codes, 1);
  EXPECT_EQ(dv.xline_sep, 7);
  EXPECT_EQ(max_namesize_on_output, -5);
}

}  // namespace
