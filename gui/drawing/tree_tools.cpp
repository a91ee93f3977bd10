// The tools' controls on the drawing variables. Where a slider shows a
// variable that other roads (keys, the wheel, a tree-format file) may take
// beyond the slider, showing it limits the variable, so that the slider and
// the variable agree.
#include "gui/drawing/tree_tools.h"

#include <algorithm>
#include <cmath>

#include "gui/drawing/tree_format.h"
#include "gui/drawing/tree_layout.h"
#include "output/output.h"

namespace {

DrawingVariables& dv = drawing_variables;

int floor_of(double v) { return static_cast<int>(std::floor(v)); }

// Font size and the sizes that follow it.
void node_font(int size) {
  dv.font_size = size;
  dv.text_height = 125 * size / 100;
  dv.fontWidth = static_cast<float>(0.71 * size);
}

}  // namespace

SliderRange tools_slider_range(int control) {
  switch (control) {
    case 111:
    case 120:
      return {1, 100};  // font sizes
    case 112:
    case 113:
      return {1, 180};  // height and width of the tree
    case 114:
    case 116:
      return {0, 180};  // node labels across and up/down, 40 at no shift
    case 115:
      return {0, 200};  // taxon names across
    case 117:
      return {0, 100};  // stroke, five steps a pixel
    case 118:
      return {0, 150};  // taxon names up/down, 50 at no shift
    case 119:
      return {0, 100};  // multi-line separation, 50 at no extra gap
    default:
      return {0, 0};
  }
}

void tools_slider_moved(int control, double value) {
  switch (control) {
    case 111:
      node_font(std::min(floor_of(value) + 1, 100));
      set_orgy();
      break;
    case 112:
      dv.bspan = std::min(floor_of(value + 1), 200);
      break;
    case 113:
      dv.bleng = std::min(floor_of(value + 1), 200);
      break;
    case 114:
      dv.node_label_shift = floor_of(value - 40);
      break;
    case 115:
      dv.taxname_shift = std::min(floor_of(value), 200);
      break;
    case 116:
      dv.addtoybeg = floor_of(value - 40);
      break;
    case 117:
      dv.bthick = floor_of(value / 5);
      if (dv.bthick == 0) dv.bthick = 1.0;
      break;
    case 118:
      dv.taxname_shifty = floor_of(value - 50);
      break;
    case 119:
      dv.xline_sep = floor_of(value - 50);
      break;
    case 120:
      // The terminal names' font is one larger than the slider's value plus
      // one; its character width follows the node labels' font.
      dv.tfont_size = std::min(floor_of(value + 1) + 1, 100);
      dv.ttext_height = 125 * dv.tfont_size / 100;
      dv.tfontWidth = static_cast<float>(0.71 * dv.font_size);
      set_orgy();
      break;
    default:
      break;
  }
}

double tools_slider_value(int control) {
  switch (control) {
    case 111:
      return dv.font_size;
    case 112:
      dv.bspan = std::min(dv.bspan, 180);
      dv.bleng = std::min(dv.bleng, 180);
      return dv.bspan;
    case 113:
      dv.bleng = std::min(dv.bleng, 180);
      return dv.bleng;
    case 114:
      dv.node_label_shift = std::clamp(dv.node_label_shift, -40, 140);
      return dv.node_label_shift + 40;
    case 115:
      return dv.taxname_shift;
    case 116:
      dv.addtoybeg = std::clamp(dv.addtoybeg, -40, 140);
      return dv.addtoybeg + 40;
    case 117:
      return std::min(floor_of(5 * dv.bthick), 100);
    case 118:
      dv.taxname_shifty = std::clamp(dv.taxname_shifty, -50, 100);
      return dv.taxname_shifty + 50;
    case 119:
      dv.xline_sep = std::clamp(dv.xline_sep, -50, 50);
      return dv.xline_sep + 50;
    case 120:
      return dv.tfont_size;
    default:
      return 0;
  }
}

void tools_label_position(int at_nodes) {
  dv.taxname_shift = dv.addtoybeg = dv.node_label_shift = 0;
  dv.tree_tags_at_nodes = at_nodes ? 1 : 0;
}

void tools_fit_on(int H, int taxa, int contracted_excess) {
  dv.tree_orgy = 0;
  taxa = std::max(taxa, 1);
  const int per_taxon = H / taxa;
  if (per_taxon < dv.font_size) {
    const int size = 4 * per_taxon / 5;
    if (size < 3) {
      dv.font_size = 3;
      dv.text_height = 3;
      dv.fontWidth = 2.13f;
    } else {
      node_font(size);
    }
    dv.tfont_size = dv.font_size;
    dv.ttext_height = dv.text_height;
    dv.tfontWidth = dv.fontWidth;
  }
  // A tree whose contracted clades leave no line still gets one.
  dv.fitting_factor = std::max(taxa - contracted_excess, 1);
  dv.bspan = 15;
  dv.fbspan = H / dv.fitting_factor;
  const int b = 12 * floor_of(dv.fbspan);
  dv.bleng = b > 19 ? 20 : b <= 2 ? 3 : b;
  dv.fitwidthfact = 1;
  dv.tree_orgx = 10;
  set_orgy();
}

void tools_fit_off() {
  dv.bspan = 3 * dv.text_height / 2;
  dv.bleng = 2 * dv.bspan;
}

void set_tree_drawing_defaults() {
  show_boxtree_tools = 1;
  dv.taxname_shifty = dv.taxname_shift = dv.node_label_shift = dv.addtoybeg = 0;
  dv.fontWidth = dv.tfontWidth = 9.23f;
  dv.bthick = 2.0;
  dv.now_zooming_in = dv.fit_tree_to_screen = dv.skip_taxon_names = dv.branch_slant = 0;
  dv.tree_orgx = dv.tree_orgy = 0;
  dv.bleng = 30;
  dv.bspan = 14;
  TreeFormatOutput out = tree_format_output();
  out.multitag_position = 1;
  out.heavy_first = 0;
  out.win_display_state_names = -1;
  set_tree_format_output(out);
  dv.tree_tags_at_nodes = 0;
  dv.treelabelfact = 1.1;
  dv.align_taxa = 0;
  dv.font_size = dv.tfont_size = 13;
  dv.text_height = dv.ttext_height = 16;
}
