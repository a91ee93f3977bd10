// The box-tree viewer's side of the window: its drawing slots, the relays
// of its events, the hit test, and the tools dialog.
#include <cmath>

#include "core/core.h"
#include "gui/drawing/tree_painting.h"
#include "gui/main_window.h"
#include "gui/viewers/box_tree.h"
#include "gui/viewers/box_tree_private.h"
#include "output/output.h"

namespace {

TreeCanvas canvas;
GtkWidget* dialog_slot = nullptr;
GdkEvent* event_slot = nullptr;
const int* code_slot = nullptr;
GdkEventScroll* wheel = nullptr;
GtkWidget* drawing = nullptr;

int relay(GdkEvent* e, int code) {
  event_slot = e;
  code_slot = &code;
  ShowBoxTreeGtk(truboxwin, BoxTree, nt, 0);
  code_slot = nullptr;
  event_slot = nullptr;
  return TRUE;
}

gboolean key_relay(GtkWidget*, GdkEventKey* e, gpointer) { return relay(reinterpret_cast<GdkEvent*>(e), 1); }
gboolean button_relay(GtkWidget*, GdkEventButton* e, gpointer) { return relay(reinterpret_cast<GdkEvent*>(e), 2); }
gboolean scroll_relay(GtkWidget*, GdkEventScroll* e, gpointer) {
  if (!(e->state & GDK_CONTROL_MASK)) return FALSE;
  wheel = e;
  relay(reinterpret_cast<GdkEvent*>(e), 3);
  wheel = nullptr;
  return TRUE;
}
gboolean draw(GtkWidget*, cairo_t* cr, gpointer) {
  paintTree(cr, canvas);
  return FALSE;
}

}  // namespace

TreeCanvas& viewer_canvas() {
  canvas.request_size = [](int w, int h) {
    if (drawing) gtk_widget_set_size_request(drawing, w, h);
  };
  return canvas;
}
GtkWidget* viewer_dialog_slot() { return dialog_slot; }
int relayed_event_code() { return code_slot ? *code_slot : 1; }
GdkEvent* relayed_event() { return event_slot; }
GdkEventScroll* viewer_wheel_event() { return wheel; }

void relay_synthetic_key(GdkEvent* key, GtkWidget* dialog) {
  static const int key_code = 0;
  event_slot = key;
  dialog_slot = dialog;
  code_slot = &key_code;
}

void connect_viewer(XolWindow*, GtkWidget* dialog, GtkWidget* area, GtkWidget*) {
  dialog_slot = dialog;
  drawing = area;
  g_signal_connect(area, "draw", G_CALLBACK(draw), nullptr);
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(key_relay), nullptr);
  g_signal_connect(area, "button-press-event", G_CALLBACK(button_relay), nullptr);
  g_signal_connect(area, "scroll-event", G_CALLBACK(scroll_relay), nullptr);
  gtk_widget_add_events(area, GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON_PRESS_MASK |
                                  GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK);
}

void forget_viewer() {
  dialog_slot = nullptr;
  drawing = nullptr;
}

int node_under_pointer(const int* tree, double x, double y) {
  int best = -1;
  double best_d = 12;
  for (int n = 0; n < tree[nt]; ++n) {
    if (!tree[n]) continue;
    const double d = std::hypot(xpos[n] - x, ypos[n] - y);
    if (d < best_d) {
      best_d = d;
      best = n;
    }
  }
  return best;
}

void name_node_label(int, GtkWidget*) { joinem("Naming a node: not available yet\n"); }
void toggle_boxtree_tools(GtkWidget*) { joinem("Box tree tools: not available yet\n"); }
void start_boxtree_tools() {}
void tools_off() {}
