// The settings of the landmark viewer and what its keys and tools controls
// do to them: the display flags (owned by landmarks/, changed through their
// setters), the view angles, the box size and pens of the landmark drawing,
// the boxes shown at the nodes, and the shape of the tree.
#include "gui/drawing/landmark_view_settings.h"

#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "gui/drawing/landmark_diagrams.h"
#include "gui/drawing/tree_layout.h"
#include "landmarks/landmarks.h"

// Keys and tool controls change the same shared state: the tree layout in drawing_variables, the
// box sizes and pens in landdraw, the display flags behind their setters, and the show-all flags
// held here. landtree_key_effect applies a viewer key and returns the action left to its caller,
// while landtree_control_effect applies a control by its number. landtree_tool_marks goes the
// other way and turns the settings into check marks and slider positions. landtree_tools_key
// changes no setting; it only answers whether a key applies a control, is sent on or stays
// unhandled.
LandViewSettings landview;

namespace {

DrawingVariables& dv = drawing_variables;

// The tree made wide and high enough for boxes of lboxhei.
void room_for_boxes() {
  // Boxes 40 pixels high need 80 in 3-D and 50 in 2-D. The two maxima below only raise the
  // spacing, so a roomier tree keeps its shape.
  const int least = landdraw.landtree3d ? 2 * landdraw.lboxhei : 5 * landdraw.lboxhei / 4;
  dv.bspan = std::max(dv.bspan, least);
  dv.bleng = std::max(dv.bleng, least);
}

// Rounds down for negative values too, where a plain cast would go towards zero: -0.5 gives -1,
// not 0.
int floor_of(double v) { return static_cast<int>(std::floor(v)); }

// The boxes of the nodes first to last - 1 on or off.
void set_boxes(LandViewTree& view, int first, int last, int on) {
  if (!view.show_the_landmarks) return;
  // last is not checked against the array, so callers bound it by the slots in use.
  for (int n = std::max(first, 0); n < last; ++n) view.show_the_landmarks[n] = static_cast<unsigned char>(on);
}
// The parent array's entry at the root holds the slot count; without a tree the answer is 0 and
// the loops over nodes do nothing.
int slots_in_use(const LandViewTree& view) { return view.tree ? view.tree[view.nt] : 0; }

// The keys 1, 2 and keypad + and -: both sides of the boxes by a step of
// whole grid cells, never below landcells - 1 pixels.
void change_box_size(bool wider) {
  LandDrawing& d = landdraw;
  const int cells = std::max(land_grid_cells() - 1, 1);  // a grid of one cell still steps by a pixel
  // The step grows with the box. With six grid cells, a height of 40 gives k = 0, raised to 1, and
  // a step of 5; a height of 120 gives k = 2 and a step of 10. Since k comes from the current
  // height, one step up and one down need not cancel: 95 goes to 100, then to 90.
  int k = d.lboxhei / cells / 10;
  if (k == 0) k = 1;
  const int step = cells * k;
  const int least = land_grid_cells() - 1;
  if (wider) {
    d.lboxwid += step;
    d.lboxhei += step;
  } else {
    d.lboxwid -= step;
    d.lboxhei -= step;
    if (d.lboxwid < land_grid_cells()) d.lboxwid = least;
    if (d.lboxhei < land_grid_cells()) d.lboxhei = least;
  }
  // The origin follows the box size, so it is set after the limits above: a width of 40 gives 20
  // across and 60 down, or 80 down in 3-D.
  dv.tree_orgx = d.lboxwid / 2;
  dv.tree_orgy = 3 * d.lboxwid / 2 + (d.landtree3d ? d.lboxwid / 2 : 0);
}

// F3 to F6: the tree's shape as the box-tree keys change it, then branch
// length and terminal distance made equal and the boxes fitted to them.
void change_tree_shape(unsigned key, LandViewTree& view) {
  BoxTreeShape shape;
  // The shape holds pointers into the layout, so bleng and bspan read after the call already have
  // their new values.
  shape.bthick = &dv.bthick;
  shape.bleng = &dv.bleng;
  shape.bspan = &dv.bspan;
  shape.fit_tree_to_screen = dv.fit_tree_to_screen;
  shape.fitwidthfact = &dv.fitwidthfact;
  if (view.xpos && view.tree) gtk_change_boxtree_parms(static_cast<int>(key), shape, landscene, view.xpos, view.redo);
  int value = 0;
  // F4 and F6 take the larger distance, so an increase in either one carries over to both. F3 and
  // F5 take the smaller, after raising both to at least 18.
  if (key == landkeys::F4 || key == landkeys::F6) {
    value = std::max(dv.bleng, dv.bspan);
  } else {
    dv.bleng = std::max(dv.bleng, 18);
    dv.bspan = std::max(dv.bspan, 18);
    value = std::min(dv.bleng, dv.bspan);
  }
  dv.bleng = dv.bspan = value;
  // A common distance of 50 gives boxes of 20 in 3-D and 35 in 2-D, which leaves space between
  // neighbouring nodes.
  landdraw.lboxwid = landdraw.lboxhei = landdraw.landtree3d ? 2 * value / 5 : value - 15;
}

bool is_arrow(unsigned key) {
  using namespace landkeys;
  return (key >= Left && key <= Down) || (key >= KP_Left && key <= KP_Down) || (key >= 2299 && key <= 2302) ||
         (key >= 2548 && key <= 2551);
}

}  // namespace

void reset_landmark_options() {
  for (int letter : {'v', 'g', 'n', 'd', 'o', 's'}) set_landmark_display(letter, 0);
  for (int letter : {'f', 'c', 'p', 'l'}) set_landmark_display(letter, 1);
  set_tiltrot(50, 30);
  change_tilt_rot(0);
  LandDrawing& d = landdraw;
  d.lboxwid = d.lboxhei = 40;
  d.hpointpensz = 3;
  d.hmisspensz = 2;
  d.hconnectpensz = 1;
  // Step 0 keeps the sizes just set but rebuilds the pens, which would otherwise still draw with
  // their old widths.
  change_brush_size(0);
  // Comes after the box size is reset, because the room needed is computed from it.
  room_for_boxes();
}

LandKeyAction landtree_key_effect(unsigned key, bool ctrl, LandViewTree& view) {
  using namespace landkeys;
  // Only a to z are folded to capitals; digits and function keys pass unchanged and are compared
  // through key.
  const unsigned letter = key >= 'a' && key <= 'z' ? key - 0x20 : key;
  const bool three_d = landdraw.landtree3d != 0;
  if (letter == 'H') return LandKeyAction::help;
  // Must come before the switch, where T without Ctrl turns on the terminals' boxes.
  if (ctrl && letter == 'T') return LandKeyAction::tools;
  if (key == Return || key == KP_Enter) return LandKeyAction::next_map;
  if (key == '9' || key == '0') {
    change_brush_size(key == '9' ? 1 : -1);
    return LandKeyAction::redraw;
  }
  switch (letter) {
    case 'U':
      toggle_landmark_display('n');
      return LandKeyAction::redraw;
    case 'O':
      toggle_landmark_display('o');
      return LandKeyAction::redraw;
    case 'G':
    case 'C':
    case 'F':
    case 'P':
    case 'D':
      toggle_landmark_display(static_cast<int>(letter));
      return LandKeyAction::redraw;
    case 'L':
      if (several_point_sets_shown()) return LandKeyAction::none;
      toggle_landmark_display('l');
      return LandKeyAction::redraw;
    case 'S':
      if (ctrl) {
        return LandKeyAction::save_svg;
      }
      toggle_landmark_display('s');
      return LandKeyAction::redraw;
    case 'N':
      set_boxes(view, 0, slots_in_use(view), 0);
      // Clearing both flags keeps the tools' marks in step, and the next toggle of either turns
      // its boxes on.
      landview.showallterms = landview.showallhtus = 0;
      return LandKeyAction::redraw;
    case 'A':
      // Starts past nt, so the root's own box stays as it was.
      set_boxes(view, view.nt + 1, slots_in_use(view), 1);
      landview.showallhtus = 1;
      return LandKeyAction::redraw;
    case 'T':
      // Terminals are the nodes below nt; the minimum makes the range empty when there is no tree.
      set_boxes(view, 0, std::min(view.nt, slots_in_use(view)), 1);
      landview.showallterms = 1;
      return LandKeyAction::redraw;
    default:
      break;
  }
  if (key == Escape) return LandKeyAction::escape;
  if (key == KP_Add || key == KP_Subtract || key == '1' || key == '2') {
    change_box_size(key == KP_Add || key == '2');
    return LandKeyAction::redraw;
  }
  if (key == F1 || key == F2 || key == F9 || key == F10 || key == F11 || key == F12) {
    if (!three_d) return LandKeyAction::none;
    // F9 and F10 act as F11 and F12, so only the latter codes are passed on.
    change_tilt_rot(static_cast<int>(key == F9 ? F11 : key == F10 ? F12 : key));
    return LandKeyAction::redraw;
  }
  if (key >= F3 && key <= F6) {
    change_tree_shape(key, view);
    return LandKeyAction::redraw;
  }
  if (key == End || key == Home || key == Page_Down || key == Page_Up || key == Down || key == Up || key == Left ||
      key == Right)
    return LandKeyAction::scroll;
  return LandKeyAction::none;
}

// Returns false, with nothing changed, for a number it does not know.
bool landtree_control_effect(int number, double value, LandViewTree& view) {
  LandDrawing& d = landdraw;
  switch (number) {
    case 111:
      set_tiltrot(floor_of(value), -1);
      change_tilt_rot(0);
      return true;
    case 112:
      dv.bspan = std::min(floor_of(value + 1), 400);
      return true;
    case 113:
      dv.bleng = std::min(floor_of(value + 1), 400);
      return true;
    case 114:
      set_tiltrot(-1, floor_of(value));
      change_tilt_rot(0);
      return true;
    case 115:
      dv.taxname_shift = std::min(floor_of(value), 200);
      return true;
    case 116:
      d.lboxwid = d.lboxhei = floor_of(value);
      return true;
    case 117:
      dv.bthick = floor_of(value);
      // A slider value below 1 floors to 0, which would leave the branches without thickness.
      if (dv.bthick == 0) dv.bthick = 1.0;
      return true;
    case 118:
      // The slider runs 50 above the stored shift, so 50 means no shift; landtree_tool_marks adds
      // the 50 back.
      dv.taxname_shifty = floor_of(value - 50);
      return true;
    case 119:
      d.hpointpensz = floor_of(value + POINT_SLIDER_OFFSET);
      d.hmisspensz = std::max(d.hpointpensz - 1, 1);
      d.hconnectpensz = std::max(d.hpointpensz - 2, 1);
      // Thick points get relatively thinner lines: size 10 gives lines of 8, but size 12 gives 2 *
      // 12 / 3 - 1 = 7.
      if (d.hpointpensz > 10) d.hconnectpensz = 2 * d.hpointpensz / 3 - 1;
      change_brush_size(0);
      return true;
    case 120: {
      // A value of 12 gives a font of 14, a line height of 17 and a name width of about 9.94.
      const int t = floor_of(value + 1) + 1;
      if (t > 100) {
        dv.tfont_size = 100;
        dv.ttext_height = 125;
      } else {
        dv.tfont_size = t;
        dv.ttext_height = 125 * t / 100;
      }
      // The width of terminal names follows their own font.
      dv.tfontWidth = static_cast<float>(0.71 * dv.tfont_size);
      return true;
    }
    case 801:
      toggle_landmark_display('v');
      return true;
    case 802:
      toggle_landmark_display('f');
      return true;
    case 803:
      toggle_landmark_display('g');
      return true;
    case 804:
      toggle_landmark_display('c');
      return true;
    case 805:
      toggle_landmark_display('n');
      return true;
    case 806:
      landview.showallterms = !landview.showallterms;
      // The flag is flipped first, so its new value is what the boxes receive.
      set_boxes(view, 0, std::min(view.nt, slots_in_use(view)), landview.showallterms);
      return true;
    case 807:
      landview.showallhtus = !landview.showallhtus;
      set_boxes(view, view.nt, slots_in_use(view), landview.showallhtus);
      return true;
    case 808:
      toggle_landmark_display('p');
      return true;
    case 809:
      toggle_landmark_display('d');
      return true;
    case 810:
      toggle_landmark_display('o');
      return true;
    case 811:
      toggle_landmark_display('l');
      return true;
    case 812:
      toggle_landmark_display('s');
      return true;
    case 990:
      dv.align_taxa = !dv.align_taxa;
      return true;
    case 994:
      // The complement changes the sign and undoes itself: 12 becomes -13, then 12 again. Unlike
      // negation it also works for 0, and a negative width is what the marks show as justspecies.
      set_output_name_width(~max_namesize_on_output);
      return true;
    case 995:
      dv.skip_taxon_names = !dv.skip_taxon_names;
      return true;
    case 1001:
      dv.display_treetitle = !dv.display_treetitle;
      return true;
    default:
      return false;
  }
}

LandToolMarks landtree_tool_marks() {
  LandDrawing& d = landdraw;
  // Reading the marks also changes state: these four limits are written back to the settings, so
  // the drawing agrees with the slider positions.
  dv.bspan = std::min(dv.bspan, 400);
  dv.bleng = std::min(dv.bleng, 400);
  dv.taxname_shifty = std::clamp(dv.taxname_shifty, -50, 100);
  d.hpointpensz = std::min(d.hpointpensz, 20);
  LandToolMarks m{};
  m.hide_taxa = dv.skip_taxon_names != 0;
  m.justspecies = max_namesize_on_output < 0;
  m.align = dv.align_taxa != 0;
  m.showgrid = display_the_grid != 0;
  m.showframe = display_the_frame != 0;
  m.showconnect = show_connectors != 0;
  m.shownumbers = show_numbers != 0;
  m.showhtus = landview.showallhtus != 0;
  m.showterminals = landview.showallterms != 0;
  m.showdesc = show_descendant_states != 0;
  m.showapo = show_apolines != 0;
  m.showsilhouette = show_ances_config != 0;
  m.showuserlines = show_user_connectors != 0;
  m.showlines = showlines != 0;
  m.addvolume = draw_frontal_landmarks_last != 0;
  m.treetitle = dv.display_treetitle == 1;
  // Entry i of adjust belongs to control 111 + i of landtree_control_effect, so the two orders
  // must change together.
  m.adjust[0] = tilt;
  m.adjust[1] = dv.bspan;
  m.adjust[2] = dv.bleng;
  m.adjust[3] = rot;
  m.adjust[4] = dv.taxname_shift;
  m.adjust[5] = d.lboxhei;
  // One slider stands for both sides of the box; it shows the height, and moving it makes the box
  // square.
  m.adjust[6] = std::min(static_cast<int>(std::floor(dv.bthick)), 20);
  // Only the mark is capped at 20 here; the branch thickness itself stays as it is.
  m.adjust[7] = dv.taxname_shifty + 50;
  m.adjust[8] = d.hpointpensz - POINT_SLIDER_OFFSET;
  m.adjust[9] = dv.tfont_size;
  return m;
}

LandToolKey landtree_tools_key(unsigned key, bool ctrl) {
  using namespace landkeys;
  const unsigned letter = key >= 'a' && key <= 'z' ? key - 0x20 : key;
  LandToolKey answer;
  if (ctrl && letter == 'T') {
    answer.kind = LandToolKey::apply;
    answer.control = 1000;
    // The control is applied, yet the key is still reported as unhandled.
    answer.handled = false;
  } else if (key == Tab || key == Escape || key == Return || key == KP_Enter || key == space) {
    answer.handled = false;
  } else if (key == F8) {
    answer.kind = LandToolKey::apply;
    answer.control = 983;
  } else if (ctrl && letter == 'S') {
    answer.kind = LandToolKey::apply;
    answer.control = 987;
  } else if (is_arrow(key)) {
    if (ctrl) {
      answer.kind = LandToolKey::send;
      // Ctrl is dropped, so the receiver sees a plain arrow; an arrow without Ctrl is left
      // unhandled instead.
      answer.ctrl = false;
    } else {
      answer.handled = false;
    }
  } else {
    // Remaining keys are sent on with their Ctrl state, so most viewer keys also work from the
    // tools.
    answer.kind = LandToolKey::send;
    answer.ctrl = ctrl;
  }
  return answer;
}
