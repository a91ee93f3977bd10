// The box-tree viewer's side of the window: the window's drawing and relay
// slots that serve it, its signals, the hit test and label dialog it shares
// with the tree view, and the tools dialog.
#include "core/core.h"
#include "data/data.h"
#include "gui/drawing/tree_painting.h"
#include "gui/drawing/tree_picking.h"
#include "gui/main_window.h"
#include "gui/viewers/box_tree.h"
#include "gui/viewers/box_tree_private.h"
#include "gui/viewers/boxtree_tools.h"
#include "gui/viewers/tree_edits.h"
#include "gui/viewers/tree_events.h"

namespace {

// What the window's slots held before the viewer took them.
GtkWidget* kept_drawing = nullptr;
const int* kept_tree = nullptr;
int kept_root = 0;

XolWindow* viewer_window() { return truboxwin ? truboxwin : the_window(); }

int procedure(XolWindow* window, int* tree, int root, int pick) { return ShowBoxTreeGtk(window, tree, root, pick); }

}  // namespace

gboolean on_drawingAreaTreeBox_draw(GtkWidget*, cairo_t* cr, gpointer window) {
  paintTree(cr, viewer_slots(static_cast<XolWindow*>(window)).canvas);
  return FALSE;
}

TreeCanvas& viewer_canvas() { return viewer_slots(viewer_window()).canvas; }
GtkWidget* viewer_dialog_slot() { return viewer_slots(viewer_window()).viewer_dialog; }
int relayed_event_code() {
  const int* code = viewer_slots(viewer_window()).event_code;
  return code ? *code : relayed_key;
}
GdkEvent* relayed_event() { return viewer_slots(viewer_window()).relayed_event; }
GdkEventScroll* viewer_wheel_event() { return wheel_event_pt; }

void relay_synthetic_key(GdkEvent* key, GtkWidget* dialog) {
  static const int key_code = 0;  // neither a button nor the wheel: a key
  ViewerSlots& slots = viewer_slots(viewer_window());
  slots.relayed_event = key;
  slots.viewer_dialog = dialog;
  slots.event_code = &key_code;
}

namespace {
// The viewer's frame closed while its tools are open: their run, inside the
// viewer's, ends first, so that the viewer's can.
gboolean viewer_frame_closed(GtkWidget*, GdkEvent*, gpointer) {
  close_boxtree_tools();
  return FALSE;
}
}  // namespace

void connect_viewer(XolWindow* window, GtkWidget* dialog, GtkWidget* area, GtkWidget* scrolled) {
  ViewerSlots& slots = viewer_slots(window);
  kept_drawing = slots.drawing;
  kept_tree = slots.canvas.tree;
  kept_root = slots.canvas.root;
  slots.viewer_dialog = dialog;
  slots.drawing = area;
  slots.boxtree_argument = const_cast<int*>(BoxTree);
  g_signal_connect(area, "draw", G_CALLBACK(on_drawingAreaTreeBox_draw), window);
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(boxtree_key_relay), window);
  g_signal_connect(dialog, "delete-event", G_CALLBACK(viewer_frame_closed), nullptr);
  g_signal_connect(area, "button-press-event", G_CALLBACK(boxtree_button_relay), window);
  g_signal_connect(area, "scroll-event", G_CALLBACK(boxtree_scroll_relay), window);
  g_signal_connect(area, "motion-notify-event", G_CALLBACK(on_dragTree), scrolled);
  gtk_widget_add_events(area, GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON_PRESS_MASK |
                                  GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK);
  boxtree_procedure = procedure;
}

void forget_viewer() {
  ViewerSlots& slots = viewer_slots(viewer_window());
  slots.viewer_dialog = nullptr;
  slots.boxtree_argument = nullptr;
  slots.relayed_event = nullptr;
  slots.drawing = kept_drawing;
  slots.canvas.tree = kept_tree;
  slots.canvas.root = kept_root;
  slots.canvas.pending_key = 0;
  kept_drawing = nullptr;
}

int node_under_pointer(const int* tree, double x, double y) { return clickAtNode(tree, x, y); }

void name_node_label(int n, GtkWidget* parent) {
  node_to_shrink = ~n;
  treeShrinkFunc(parent);
}

void toggle_boxtree_tools(GtkWidget* dialog) {
  if (tools_is_on == 1) {
    if (dialogTools) gtk_widget_destroy(dialogTools);
    show_boxtree_tools = 0;
  } else {
    show_boxtree_tools = 1;
    handle_boxtree_tools(dialog);
  }
}

void start_boxtree_tools() {
  autotools_timer = 0;
  if (show_boxtree_tools && !drawing_variables.selective_boxtree) {
    show_boxtree_tools = 2;
    autotools_timer = 1;
    g_timeout_add(300, toolautotimer, nullptr);
  }
}

void tools_off() { tools_is_on = 0; }
