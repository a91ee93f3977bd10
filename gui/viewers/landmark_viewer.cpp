// The landmark viewer's window: opening it on a map of the landmark
// mappings, its keys and button presses (relayed to its procedure while its
// modal run lasts), scrolling, SVG output, closing (Escape, Exit viewer and
// the window's frame leave the viewer: the mapping goes on without showing
// its other maps), and its tools dialog with the opening timer and the keys
// typed in it.
#include "gui/viewers/landmark_viewer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/drawing/landmark_diagrams.h"
#include "gui/drawing/landmark_view_settings.h"
#include "gui/drawing/tree_format.h"
#include "gui/drawing/tree_painting.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/viewers/box_tree.h"
#include "gui/viewers/boxtree_tools.h"
#include "gui/viewers/tree_events.h"
#include "io/io.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "trees/trees.h"

// Shows one landmark map at a time in a modal window and routes what the user does there through
// one procedure. The first call of show_landtreeGtk opens the window and blocks in its run; while
// it is open, relays and synthetic keys put an event in the window's slots and call it again,
// which leads to landtree_key or landtree_button. Settings changed by keys or controls are shown
// by redo. Layout works on global tree arrays and drawing variables, some widened at opening and
// put back at closing, and landscene is refilled from them before layout and painting.
LandViewer landviewer;
// The relays call through this pointer; it is null until the viewer is installed or first opened,
// and relay then calls nothing.
int (*landtree_procedure)(const int* tree, const LandmarkMapView* map, int n, XolWindow* window) = nullptr;

namespace {

LandViewer& lv = landviewer;
DrawingVariables& dv = drawing_variables;

// A name from the file chooser, which comes with its blanks as "^".
std::string chosen_path(const char* chosen) {
  std::string path = chosen ? chosen : "";
  std::replace(path.begin(), path.end(), '^', ' ');
  return path;
}

// The points of the map as the drawing reads them.
LandmarkPoints points_of(const LandmarkMapView& map) {
  LandmarkPoints p;
  p.charsize = map.count;
  p.first_point = map.first_point;
  // positions holds three coordinates per node for each point: 180 numbers and 4 points make 180 /
  // 12 = 15 nodes. A map without points gives 0 nodes instead of a division by zero.
  p.nodes = map.count > 0 ? static_cast<int>(map.positions.size() / (3 * static_cast<size_t>(map.count))) : 0;
  p.config = map.config;
  p.positions = map.positions;
  if (!map.copies) p.connectlist = land_user_connections();
  p.landcells = land_grid_cells();
  return p;
}

// The tree and layout of the scene, as they stand now.
void refresh_scene_tree() {
  // Refilled before each layout and painting, since a change of font, contraction or tree array
  // since the last one would otherwise leave the scene outdated.
  LandmarkTree& t = landscene.tree;
  t.tree = BoxTree;
  t.nt = nt;
  t.xpos = xpos;
  t.ypos = ypos;
  t.lef = lef;
  t.sis = sis;
  // Taken anew because assigning the vector at opening may move its storage.
  t.show_the_landmarks = lv.show_the_landmarks.data();
  t.shrinkthenod = shrinkthenod;
  t.allow_shrinkings = allow_shrinkings == 1;
  t.font_size = dv.font_size;
  t.tfont_size = dv.tfont_size;
  t.text_height = dv.text_height;
}

// The tree as the settings' keys and controls act on it.
LandViewTree view_tree();

// New layout of the tree and its boxes, and a redraw.
void redo() {
  if (!BoxTree) return;
  refresh_scene_tree();
  // redo_diagram is handed the steps and runs them itself; the callbacks work on this viewer's
  // canvas and on the globals. widen_box receives increments, so 10 and 0 widen a box of 400 to
  // 410 and leave its height.
  DiagramRelayout r;
  r.lay_out_rows = [] { win_calctree(BoxTree, nt, 0, lv.canvas); };
  r.lay_out_boxes = [](int orgy) { calculate_box_tree(dv.tree_orgx, orgy, lv.canvas); };
  r.widen_box = [](int dw, int dh) {
    lv.canvas.boxwidth += dw;
    lv.canvas.boxheight += dh;
  };
  r.redraw = [] {
    if (!lv.globdrawingArea) return;
    gtk_widget_set_size_request(lv.globdrawingArea, lv.canvas.boxwidth, lv.canvas.boxheight);
    gtk_widget_queue_draw(lv.globdrawingArea);
  };
  // Passed by address, unlike bleng, so the diagram code can move the origin itself; open_viewer
  // puts the old one back at closing.
  r.tree_orgy = &dv.tree_orgy;
  r.bleng = dv.bleng;
  redo_diagram(landscene, xpos, r);
}

LandViewTree view_tree() {
  LandViewTree v;
  v.tree = BoxTree;
  v.nt = nt;
  v.show_the_landmarks = lv.show_the_landmarks.empty() ? nullptr : lv.show_the_landmarks.data();
  v.xpos = xpos;
  v.redo = redo;
  return v;
}

gboolean landtree_draw(GtkWidget*, cairo_t* cr, gpointer) {
  paintTree(cr, lv.canvas);
  return FALSE;
}

// The boxes of the landmark tree, drawn by the tree drawing.
void paint_landmarks(cairo_t* cr) {
  refresh_scene_tree();
  gtkLandraw(DiagramWindow{lv.canvas.boxwidth, lv.canvas.boxheight}, cr);
}

// The whole drawing as an SVG file, to the file of automatic SVG output or
// to one the user chooses; a failure is reported in the text view.
void save_diagram_as_svg() {
  auto ask = [] {
    return chosen_path(General_Open_File(derived_dialogs_for, "w?", "svg", "Save landmarks as SVG..."));
  };
  const SvgMargins margins{SVG_xmargin_left, SVG_xmargin_right, SVG_xmargin_top, SVG_xmargin_bottom};
  std::string error;
  save_land_diagram_as_svg(
      ask, DiagramWindow{lv.canvas.boxwidth, lv.canvas.boxheight}, margins,
      [](cairo_t* cr) {
        // The flag is 1 for this painting only; screen painting uses the same paintTree and must
        // not see it.
        const Keep<int> svg(dv.is_for_SVG, 1);
        paintTree(cr, lv.canvas);
      },
      &error);
  if (!error.empty()) joinem(error + "\n");
}

// Scrolling keys: End to the bottom, Home to the top left, the page keys by
// a page and the arrows by a step.
void scroll_view(unsigned key) {
  GtkWidget* scrolled = lv.builder ? GTK_WIDGET(gtk_builder_get_object(lv.builder, "scrolledWindowDraw")) : nullptr;
  if (!scrolled) return;
  GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
  GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scrolled));
  auto by = [](GtkAdjustment* a, double d) { gtk_adjustment_set_value(a, gtk_adjustment_get_value(a) + d); };
  using namespace landkeys;
  switch (key) {
    case End:
      // GTK clamps the value to upper less the page size: with upper 3000 and a page of 800 the
      // view stops at 2200.
      gtk_adjustment_set_value(v, gtk_adjustment_get_upper(v));
      break;
    case Home:
      gtk_adjustment_set_value(v, gtk_adjustment_get_lower(v));
      gtk_adjustment_set_value(h, gtk_adjustment_get_lower(h));
      break;
    case Page_Down:
      by(v, gtk_adjustment_get_page_increment(v));
      break;
    case Page_Up:
      by(v, -gtk_adjustment_get_page_increment(v));
      break;
    case Down:
      by(v, gtk_adjustment_get_step_increment(v));
      break;
    case Up:
      by(v, -gtk_adjustment_get_step_increment(v));
      break;
    case Right:
      by(h, gtk_adjustment_get_step_increment(h));
      break;
    case Left:
      by(h, -gtk_adjustment_get_step_increment(h));
      break;
    default:
      break;
  }
}

// Closes the tools dialog from outside its own run.
void close_tools() {
  if (!dialogTools) return;
  // 0 tells open_tools, whose run ends because of this, that the dialog is already destroyed.
  lv.landtools_state = 0;
  GtkWidget* tools = dialogTools;
  // Cleared before the destruction, so handlers that run during it find no open dialog.
  dialogTools = nullptr;
  gtk_widget_destroy(tools);
}

void landtree_key(const GdkEventKey& event) {
  LandViewTree view = view_tree();
  const bool ctrl = (event.state & GDK_CONTROL_MASK) != 0;
  // The settings code applies the key's change to the view and returns only what remains to be
  // done with the window.
  switch (landtree_key_effect(event.keyval, ctrl, view)) {
    case LandKeyAction::help:
      msg_box_keys(landtree_help_title, landtree_help_text().c_str());
      break;
    case LandKeyAction::tools:
      if (tools_is_on == 1) {
        close_tools();
        show_boxtree_tools = 0;
      } else {
        show_boxtree_tools = 1;
        handle_landtree_tools(lv.globdlg, 0);
      }
      break;
    case LandKeyAction::next_map:
      // The tools' run, inside the viewer's, ends first.
      close_tools();
      // The response becomes open_viewer's result: 1 keeps the mapping showing maps, while the 0
      // sent for escape stops the showing.
      gtk_dialog_response(GTK_DIALOG(lv.globdlg), 1);
      break;
    case LandKeyAction::escape:
      close_tools();
      gtk_dialog_response(GTK_DIALOG(lv.globdlg), 0);
      break;
    case LandKeyAction::redraw:
      redo();
      break;
    case LandKeyAction::scroll:
      scroll_view(event.keyval);
      break;
    case LandKeyAction::save_svg:
      save_diagram_as_svg();
      redo();
      break;
    case LandKeyAction::none:
      break;
  }
}

void landtree_button(const GdkEventButton& event) {
  if (event.type != GDK_BUTTON_PRESS || event.button != 1) return;
  const int node = clickAtNode(BoxTree, event.x, event.y);
  // A negative node means nothing was hit; nodes of the tree lie below BoxTree[nt], and the
  // vector's size is tested before it is indexed.
  if (node < 0 || node >= BoxTree[nt] || static_cast<size_t>(node) >= lv.show_the_landmarks.size()) return;
  lv.show_the_landmarks[static_cast<size_t>(node)] = 1;
  redo();
}

// The landmark pens as the viewer first makes them.
void make_pens() {
  LandDrawing& d = landdraw;
  d.gridpen = CreateLandPen(1, 0, 0, 0);
  d.backframepen = CreateLandPen(2, 160, 160, 160);
  d.framepen = CreateLandPen(2, 0, 0, 0);
  d.pointpen = CreateLandPen(3, 255, 0, 0);
  d.silpointpen = CreateLandPen(3, 120, 120, 120);
  d.misspen = CreateLandPen(4, 120, 120, 120);
  d.linepen = CreateLandPen(2, 255, 0, 0);
  d.sillinepen = CreateLandPen(2, 120, 120, 120);
  d.substlinepen = CreateLandPen(2, 120, 120, 120);
  d.apopen = CreateLandPen(3, 0, 0, 255);
  d.descpen = CreateLandPen(3, 0, 255, 0);
  d.whitepen = CreateLandPen(8, 255, 255, 255);
}

// The bounding box of the points shown over the terminals in the tree
// (missing points left out); 0 to 1 on an axis that has no point.
void bound_the_points(const LandmarkMapView& map) {
  // Started reversed, so the first point found sets both ends, and an axis still reversed at the
  // end is one without points.
  constexpr double inf = std::numeric_limits<double>::infinity();
  double lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
  const int nodes = map.count > 0 ? static_cast<int>(map.positions.size() / (3 * static_cast<size_t>(map.count))) : 0;
  for (int i = 0; i < map.count; ++i)
    for (int t = 0; t < nt && t < nodes; ++t) {
      // A terminal in the tree has an internal node, from nt to below BoxTree[nt], as its
      // ancestor; others do not count towards the box.
      if (BoxTree[t] < nt || BoxTree[t] >= BoxTree[nt]) continue;
      // Points are stored one after another, each over all nodes: with 15 nodes, point 2 at
      // terminal 4 starts at 3 * (2 * 15 + 4) = 102.
      const double* p = map.positions.data() + 3 * (static_cast<size_t>(i) * nodes + t);
      if (land_point_missing(p)) continue;
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
  double* mins[3] = {&landdraw.gloxmin, &landdraw.gloymin, &landdraw.glozmin};
  double* maxs[3] = {&landdraw.gloxmax, &landdraw.gloymax, &landdraw.glozmax};
  for (int k = 0; k < 3; ++k) {
    *mins[k] = lo[k] <= hi[k] ? lo[k] : 0;
    *maxs[k] = lo[k] <= hi[k] ? hi[k] : 1;
  }
}

guint tools_timer = 0;  // the pending opening timer of the tools (0: none)

// The viewer's frame closed while its tools are open: their run, inside the
// viewer's, ends first, so that the viewer's can.
gboolean viewer_frame_closed(GtkWidget*, GdkEvent*, gpointer) {
  close_tools();
  // FALSE lets the close go on, so the viewer's run ends with GTK_RESPONSE_DELETE_EVENT.
  return FALSE;
}

// Saves the title and the spacing and origin it alters, builds the window, lays the map out, runs
// it and puts the saved values back. The result is 1 to go on with the next map and 0 when the
// user left the viewer.
int open_viewer(const int* tree, const LandmarkMapView* map, int n, XolWindow* window) {
  // Left during an earlier map of the same command: nothing is built, and 1 lets the mapping go
  // on.
  if (viewer_left()) return 1;
  const std::string title_before = treetitle;
  if (map) set_tree_title(map->title.c_str());
  if (!lv.landpens_made) {
    make_pens();
    lv.landpens_made = 1;
  }
  const int orgx = dv.tree_orgx, orgy = dv.tree_orgy, bspan = dv.bspan, bleng = dv.bleng;
  LandDrawing& d = landdraw;
  d.landtree3d = 0;
  d.lboxhei = d.lboxwid;
  // One mapped configuration with 3 dimensions is enough to draw the whole tree as 3D; indices
  // outside the landnc configurations are passed over.
  if (n >= 1 && map)
    for (int g : map->config)
      if (g >= 0 && g < landnc && landims[g] == 3) d.landtree3d = 1;
  // Integer arithmetic: a box 50 wide needs a spacing of 100 in 3D and 250 / 4 = 62 otherwise. A
  // larger spacing already set is kept by the max below.
  const int least = d.landtree3d ? 2 * d.lboxwid : 5 * d.lboxwid / 4;
  dv.bspan = std::max(dv.bspan, least);
  dv.bleng = std::max(dv.bleng, least);
  lv.charsize = lv.globnumtoshow = n;
  dv.treeboxing = 1;
  lv.globland = map;
  BoxTree = tree;

  lv.builder = gtk_builder_new_from_resource("/org/xol/gxol/ui/dialog_boxTree.ui");
  lv.globdlg = GTK_WIDGET(gtk_builder_get_object(lv.builder, "dialog_boxTree"));
  lv.globdrawingArea = GTK_WIDGET(gtk_builder_get_object(lv.builder, "drawingAreaBoxTree"));
  gtk_window_set_title(GTK_WINDOW(lv.globdlg), "XOL - Tree Box View - Landmarks ");
  if (window) gtk_window_set_transient_for(GTK_WINDOW(lv.globdlg), GTK_WINDOW(window));
  gtk_window_present(GTK_WINDOW(lv.globdlg));
  gtk_window_maximize(GTK_WINDOW(lv.globdlg));
  g_signal_connect(lv.globdrawingArea, "draw", G_CALLBACK(landtree_draw), window);
  g_signal_connect(lv.globdrawingArea, "button-press-event", G_CALLBACK(landtree_button_event), window);
  g_signal_connect(lv.globdlg, "key-press-event", G_CALLBACK(landtree_key_event), window);
  g_signal_connect(lv.globdlg, "delete-event", G_CALLBACK(viewer_frame_closed), nullptr);
  lv.canvas = TreeCanvas{};
  lv.canvas.tree = tree;
  lv.canvas.root = nt;
  lv.canvas.landmarks = 1;
  lv.canvas.request_size = [](int w, int h) {
    if (lv.globdrawingArea) gtk_widget_set_size_request(lv.globdrawingArea, w, h);
  };
  if (window) viewer_slots(window).viewer_dialog = lv.globdlg;
  // From here on a call of show_landtreeGtk is taken as an event, not as an opening.
  lv.landtree_is_open = 1;
  landtree_procedure = show_landtreeGtk;
  dv.fit_tree_to_screen = 0;
  gtk_widget_add_events(lv.globdrawingArea, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);

  // Every node's box is on but the root's.
  lv.show_the_landmarks.assign(static_cast<size_t>(std::max(nodz, tree[nt])), 0xff);
  lv.show_the_landmarks[static_cast<size_t>(nt)] = 0;
  prepare_landmark_order(n);
  landscene.points = map ? points_of(*map) : LandmarkPoints{};
  // Must follow the assign above, whose new storage the scene points to.
  refresh_scene_tree();

  change_tilt_rot(0);
  lv.globwin = window;
  if (n > 0 && map) bound_the_points(*map);
  redo();

  autotools_timer = 0;
  // ltranskeys sends nothing while this is null, so it is set before the timer can fire.
  truboxwin = window;
  derived_dialogs_for = lv.globdlg;
  // Stays 1 under automatic SVG output, where the map is written without a modal run and the next
  // one follows.
  int r = 1;
  if (autosvg == 1) {
    save_diagram_as_svg();
  } else {
    if (show_boxtree_tools != 0) {
      show_boxtree_tools = 2;
      autotools_timer = 1;
      // The id is kept so that closing can remove a timer that has not ended; left alone it would
      // fire after the viewer is gone.
      tools_timer = g_timeout_add(300, ltoolautotimer, nullptr);
    }
    r = gtk_dialog_run(GTK_DIALOG(lv.globdlg));
  }

  // Closing.
  if (tools_timer) g_source_remove(tools_timer);
  tools_timer = 0;
  dv.tree_orgy = orgy;
  dv.tree_orgx = orgx;
  dv.bspan = bspan;
  dv.bleng = bleng;
  dv.treeboxing = 0;
  leave_tree_view();
  // The last layout was made with the landmark spacing, so the tree must be laid out again before
  // its next use.
  dv.recalctree = 1;
  lv.show_the_landmarks.clear();
  set_tree_title(title_before.c_str());
  gtk_widget_destroy(lv.globdlg);
  g_object_unref(lv.builder);
  lv.globdlg = lv.globdrawingArea = nullptr;
  lv.builder = nullptr;
  BoxTree = nullptr;
  lv.globland = nullptr;
  derived_dialogs_for = nullptr;
  lv.canvas = TreeCanvas{};
  lv.landtree_is_open = 0;
  // Leaving the viewer (Escape, Exit viewer, its frame) ends the showing, not
  // the mapping: it goes on without showing its other maps and prints its
  // results.
  if (r == GTK_RESPONSE_DELETE_EVENT) r = 0;
  if (r == 0) {
    reset_nodmsg();
    note_viewer_left();
  }
  return r;
}

// --- The tools dialog ------------------------------------------------------

GtkWidget* tool(const char* id) { return toolbuilder ? GTK_WIDGET(gtk_builder_get_object(toolbuilder, id)) : nullptr; }

void connect_control(const char* id, int number) {
  if (GtkWidget* w = tool(id))
    g_signal_connect(w, "clicked", G_CALLBACK(landtree_tools_signal), GINT_TO_POINTER(number));
}

// A file chooser over the viewer dialog, with the tools as the parent of
// message boxes meanwhile; the path chosen, or "" when cancelled.
std::string choose_format_file(const char* mode, const char* title) {
  const Keep<GtkWidget*> parent(derived_dialogs_for, dialogTools);
  return chosen_path(General_Open_File(lv.globdlg, mode, "tfm", title));
}

// Runs a reader or writer of files, whose errors are reported in the text
// view and go no further (the toolkit is not unwound).
template <class F>
void trapped(F&& body) {
  with_trap_frame(body);
}

void apply_control(int number) {
  GtkWidget* tools = dialogTools;
  // Controls that close the tools, send a key or use a file are finished here; the rest fall
  // through to the settings code.
  switch (number) {
    case 983:
      // The tools' run is nested in the viewer's, so it is ended before the key that may end the
      // viewer's.
      close_tools();
      ltranskeys(landkeys::Return, 0);
      return;
    case 987: {
      const Keep<GtkWidget*> parent(derived_dialogs_for, tools);
      save_diagram_as_svg();
      return;
    }
    case 991: {
      const std::string file = choose_format_file("w?", "Save Tree Format to file...");
      if (!file.empty()) trapped([&] { save_treestory(file.c_str()); });
      return;
    }
    case 992: {
      const std::string file = choose_format_file("r", "Read Tree Format from file...");
      if (file.empty()) return;
      trapped([&] { read_treestory(file.c_str()); });
      lsetallmarks(toolbuilder, &lv.landtools_state, 0);
      redo();
      return;
    }
    case 993:
      gtk_reset_tree_drawing_opts();
      reset_landmark_options();
      lsetallmarks(toolbuilder, &lv.landtools_state, 0);
      redo();
      return;
    case 999:
      close_tools();
      ltranskeys(landkeys::Escape, 0);
      return;
    case 1000:
      close_tools();
      show_boxtree_tools = 0;
      return;
    default:
      break;
  }
  // Only sliders have a value: control 113 reads adjust3 (113 - 110), while a button passes 0.
  double value = 0;
  if (number >= 111 && number <= 120)
    if (GObject* a = toolbuilder ? gtk_builder_get_object(toolbuilder, fmt("adjust%i", number - 110).c_str()) : nullptr)
      value = gtk_adjustment_get_value(GTK_ADJUSTMENT(a));
  LandViewTree view = view_tree();
  if (landtree_control_effect(number, value, view)) redo();
}

void open_tools(GtkWidget* viewer) {
  tools_is_on = 1;
  lockedtree = 0;
  toolbuilder = gtk_builder_new_from_resource("/org/xol/gxol/ui/dialog_LandTree_toolbar.ui");
  dialogTools = tool("dialog_LandTree_toolbar");
  GtkWidget* dialog = dialogTools;
  if (viewer) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(viewer));
  // Ticked before its signal is connected: the state word is still 0, and at 0
  // handle_landtree_tools answers a signal by opening tools.
  if (dv.display_treetitle == 1) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(tool("treetitle")), TRUE);
  connect_control("treetitle", 1001);
  connect_control("align", 990);
  connect_control("hide_taxa", 995);
  connect_control("justspecies", 994);
  connect_control("backtoxol", 999);
  connect_control("showtools", 1000);
  const LandmarkMapView* map = lv.globland;
  const int first = map && !map->config.empty() ? map->config[0] : -1;
  if (first >= 0 && first < landnc && landims[first] == 2) {
    for (const char* id : {"scale_1", "scale_4", "addvolume"}) gtk_widget_set_sensitive(tool(id), FALSE);
  } else {
    if (draw_frontal_landmarks_last == 1) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(tool("addvolume")), TRUE);
    connect_control("addvolume", 801);
  }
  const struct {
    const char* id;
    int number;
  } controls[] = {{"showframe", 802},      {"showgrid", 803},    {"showconnect", 804},   {"shownumbers", 805},
                  {"nextree", 983},        {"resetformat", 993}, {"readformat", 992},    {"saveformat", 991},
                  {"showterminals", 806},  {"showhtus", 807},    {"showapo", 808},       {"showdesc", 809},
                  {"showsilhouette", 810}, {"showlines", 811},   {"showuserlines", 812}, {"as_SVG", 987}};
  for (const auto& c : controls) connect_control(c.id, c.number);
  lsetallmarks(toolbuilder, &lv.landtools_state, 1);
  if (viewer)
    gtk_widget_add_events(viewer,
                          GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_SCROLL_MASK);
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(landtree_tools_keypress), nullptr);
  lv.landtools_state = 1;
  // Kept because toolinitstat is shared with the box-tree tools and must point back at the former
  // word afterwards.
  int* const state_before = toolinitstat;
  toolinitstat = &lv.landtools_state;
  GtkWidget* before = derived_dialogs_for;
  derived_dialogs_for = dialog;
  gtk_window_set_gravity(GTK_WINDOW(dialog), GDK_GRAVITY_NORTH_EAST);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(dialog), &width, &height);
  GdkRectangle screen{0, 0, 0, 0};
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default()))
    gdk_monitor_get_geometry(monitor, &screen);
  // A screen 1920 wide and tools 280 wide give x 1640; without a primary monitor the width is 0
  // and max keeps x at 0.
  gtk_window_move(GTK_WINDOW(dialog), std::max(screen.width - width, 0), 85);
  // The tools' modal run holds a group of windows of its own, so that the
  // viewer under them keeps its keys, presses and frame.
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, GTK_WINDOW(dialog));
  gtk_dialog_run(GTK_DIALOG(dialog));
  derived_dialogs_for = before;
  tools_is_on = 0;
  g_object_unref(toolbuilder);
  toolbuilder = nullptr;
  // A state other than 0 means the run ended without close_tools, by a response for instance, and
  // the dialog still stands.
  if (lv.landtools_state != 0 && dialogTools) gtk_widget_destroy(dialogTools);
  dialogTools = nullptr;
  lv.landtools_state = 0;
  toolinitstat = state_before;
  g_object_unref(group);
}

}  // namespace

int show_landtreeGtk(const int* tree, const LandmarkMapView* map, int n, XolWindow* window) {
  // Two uses by state: closed, a tree opens the viewer and no tree gives 1; open, the tree, map
  // and n are ignored and the event in the slots is handled, with 0 returned.
  if (!lv.landtree_is_open) return tree ? open_viewer(tree, map, n, window) : 1;
  if (!window) return 0;
  const ViewerSlots& slots = viewer_slots(window);
  GdkEvent* event = slots.relayed_event;
  if (!event) return 0;
  if (slots.event_code && *slots.event_code == relayed_button)
    landtree_button(event->button);
  else
    landtree_key(event->key);
  return 0;
}

namespace {
// Hands an event to the viewer's procedure through the window's slots.
void relay(GdkEvent* event, const int* code, XolWindow* window) {
  if (!window) return;
  ViewerSlots& slots = viewer_slots(window);
  slots.relayed_event = event;
  slots.event_code = code;
  // With the viewer open only the window is looked at, so the other arguments are null.
  if (landtree_procedure) landtree_procedure(nullptr, nullptr, 0, window);
}
}  // namespace

gboolean landtree_key_event(GtkWidget*, GdkEventKey* event, gpointer window) {
  relay(reinterpret_cast<GdkEvent*>(event), &relayed_key, static_cast<XolWindow*>(window));
  // TRUE keeps the key from the dialog's own handling, in which Escape would close it.
  return TRUE;
}

gboolean landtree_button_event(GtkWidget*, GdkEventButton* event, gpointer window) {
  relay(reinterpret_cast<GdkEvent*>(event), &relayed_button, static_cast<XolWindow*>(window));
  return TRUE;
}

void ltranskeys(unsigned key, int ctrl) {
  if (!lv.landtree_is_open || !truboxwin) return;
  // The event lives in the viewer's state because the slots keep its address after this call. It
  // is zeroed but for its type, state and key value, so receivers may rely on nothing else in it.
  lv.lanevent = GdkEventKey{};
  lv.lanevent.type = GDK_KEY_PRESS;
  lv.lanevent.state = ctrl ? GDK_CONTROL_MASK : 0;
  lv.lanevent.keyval = key;
  static const int synthetic_key = 0;
  ViewerSlots& slots = viewer_slots(truboxwin);
  slots.relayed_event = reinterpret_cast<GdkEvent*>(&lv.lanevent);
  slots.viewer_dialog = lv.globdlg;
  slots.event_code = &synthetic_key;
  show_landtreeGtk(BoxTree, lv.globland, lv.globnumtoshow, truboxwin);
}

void handle_landtree_tools(GtkWidget* viewer, int control) {
  if (lv.landtools_state == 0) {
    open_tools(viewer);
    return;
  }
  // At 2 the controls are being set by lsetallmarks, and their signals end here without effect.
  if (lv.landtools_state == 1) apply_control(control);
}

gboolean landtree_tools_signal(GtkWidget*, gpointer number) {
  handle_landtree_tools(nullptr, GPOINTER_TO_INT(number));
  return TRUE;
}

gboolean landtree_tools_keypress(GtkWidget*, GdkEventKey* event, gpointer) {
  const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  const LandToolKey answer = landtree_tools_key(event->keyval, ctrl);
  switch (answer.kind) {
    case LandToolKey::pass:
      break;
    case LandToolKey::apply:
      handle_landtree_tools(nullptr, answer.control);
      break;
    case LandToolKey::send:
      ltranskeys(event->keyval, answer.ctrl);
      // The key may have closed the tools, which leaves state 0; otherwise the controls follow
      // what it changed.
      if (lv.landtools_state != 0) lsetallmarks(toolbuilder, &lv.landtools_state, 0);
      break;
  }
  return answer.handled ? TRUE : FALSE;
}

void lsetallmarks(GtkBuilder* builder, int* state, int connect) {
  if (!builder) return;
  *state = 2;
  const LandToolMarks m = landtree_tool_marks();
  const struct {
    const char* id;
    bool on;
  } checks[] = {
      {"hide_taxa", m.hide_taxa},         {"justspecies", m.justspecies}, {"align", m.align},
      {"showgrid", m.showgrid},           {"showframe", m.showframe},     {"showconnect", m.showconnect},
      {"shownumbers", m.shownumbers},     {"showhtus", m.showhtus},       {"showterminals", m.showterminals},
      {"showdesc", m.showdesc},           {"showapo", m.showapo},         {"showsilhouette", m.showsilhouette},
      {"showuserlines", m.showuserlines}, {"showlines", m.showlines}};
  for (const auto& c : checks)
    if (GObject* w = gtk_builder_get_object(builder, c.id)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), c.on);
  // Slider k is adjust(k + 1) with control number 111 + k: k = 3 sets adjust4 and connects it as
  // 114, which apply_control turns back into adjust4.
  for (int k = 0; k < 10; ++k) {
    GObject* a = gtk_builder_get_object(builder, fmt("adjust%i", k + 1).c_str());
    if (!a) continue;
    gtk_adjustment_set_value(GTK_ADJUSTMENT(a), m.adjust[k]);
    if (connect) g_signal_connect(a, "value-changed", G_CALLBACK(landtree_tools_signal), GINT_TO_POINTER(111 + k));
  }
  *state = 1;
}

gboolean ltoolautotimer(gpointer) {
  if (autotools_timer == 0 || !lv.landtree_is_open) {
    // GLib drops the timer on FALSE, so the id is cleared to keep closing from removing it again.
    tools_timer = 0;
    return FALSE;
  }
  // Lowered first, because ltranskeys returns only when the tools it opens are closed; the next
  // shot then finds 0.
  --autotools_timer;
  ltranskeys('t', 1);
  return TRUE;
}

void install_landmark_viewer() {
  landtree_procedure = show_landtreeGtk;
  landmark_painter = paint_landmarks;
  set_landmark_viewer([](const int* tree, const LandmarkMapView& map) {
    if (!the_window() || !tree) return;
    // The result is not needed: leaving the viewer is recorded by note_viewer_left, and the next
    // map's opening checks it.
    show_landtreeGtk(tree, &map, map.count, the_window());
  });
}
