// Event relays of the box-tree windows and drag scrolling of the tree
// drawing areas.
#include "gui/viewers/tree_events.h"

#include <cstdlib>

#include "core/core.h"
#include "data/data.h"
#include "gui/main_window.h"

// Passes key, button and wheel events of the box-tree windows to boxtree_procedure and turns
// pointer drags into scrolling. A relay leaves the event and its code in the window's ViewerSlots,
// calls the procedure, and clears the code pointer afterwards. Dragging is separate: on_dragTree
// turns pointer positions into differences through the shared drag_lastx and drag_lasty, and
// drag_scroll applies them to the two adjustments.
BoxTreeProcedure boxtree_procedure = nullptr;
GdkEventScroll* wheel_event_pt = nullptr;
int drag_lastx = 0, drag_lasty = 0;

ViewerSlots& viewer_slots(XolWindow* window) {
  // Callers get a usable reference even with no window; all such calls share this one record.
  static ViewerSlots without_window;
  return window && window->st ? window->st->viewer : without_window;
}

namespace {

XolWindow* as_xol_window(gpointer data) { return static_cast<XolWindow*>(data); }

// Hands the event to the open box-tree window's procedure with its code.
gboolean relay(gpointer data, GdkEvent* event, int code) {
  XolWindow* w = as_xol_window(data);
  ViewerSlots& slots = viewer_slots(w);
  const int stored_code = code;  // lives for this call only
  slots.relayed_event = event;
  // Points into this call's stack frame, so it has to be null again before relay returns.
  slots.event_code = &stored_code;
  if (boxtree_procedure) boxtree_procedure(w, slots.boxtree_argument, nt, 0);
  // The window may have closed meanwhile; the slots stay valid (the main
  // window outlives its viewers).
  viewer_slots(w).event_code = nullptr;
  return TRUE;
}

void step(GtkAdjustment* adjustment, int steps) {
  if (!adjustment || !steps) return;
  gtk_adjustment_set_value(
      adjustment, gtk_adjustment_get_value(adjustment) + steps * gtk_adjustment_get_step_increment(adjustment));
}

}  // namespace

gboolean boxtree_key_relay(GtkWidget*, GdkEventKey* event, gpointer window) {
  return relay(window, reinterpret_cast<GdkEvent*>(event), relayed_key);
}

gboolean boxtree_button_relay(GtkWidget*, GdkEventButton* event, gpointer window) {
  return relay(window, reinterpret_cast<GdkEvent*>(event), relayed_button);
}

gboolean boxtree_scroll_relay(GtkWidget*, GdkEventScroll* event, gpointer window) {
  // FALSE lets GTK go on handling the event, which is how a plain wheel turn scrolls the window.
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  wheel_event_pt = event;
  return relay(window, reinterpret_cast<GdkEvent*>(event), relayed_scroll);
}

gboolean drag_scroll(GtkScrolledWindow* scrolled, int dx, int dy) {
  if (scrolled) {
    step(gtk_scrolled_window_get_vadjustment(scrolled), drag_steps(dy));
    step(gtk_scrolled_window_get_hadjustment(scrolled), drag_steps(dx));
  }
  // A long move along one axis still gives TRUE; FALSE needs both differences to reach drag_jump.
  // The scrolling above has been done in either case.
  return std::abs(dx) >= drag_jump && std::abs(dy) >= drag_jump ? FALSE : TRUE;
}

gboolean on_dragTree(GtkWidget*, GdkEventMotion* event, gpointer scrolled) {
  int x = 0, y = 0;
  GdkModifierType state = GdkModifierType(0);
  // Asking the device gives the pointer's current position, which can be ahead of the one in a
  // queued motion event.
  GdkDevice* device = gdk_event_get_device(reinterpret_cast<GdkEvent*>(event));
  if (device && event->window)
    gdk_window_get_device_position(event->window, device, &x, &y, &state);
  else {
    x = static_cast<int>(event->x);
    y = static_cast<int>(event->y);
    state = GdkModifierType(event->state);
  }
  // 0, 0 stands for no position yet: the first motion then gives differences of 0 instead of a
  // leap from the corner.
  if (!drag_lastx && !drag_lasty) {
    drag_lastx = x;
    drag_lasty = y;
  }
  if (!(state & GDK_BUTTON1_MASK)) return TRUE;
  const int dx = x - drag_lastx, dy = y - drag_lasty;
  drag_lastx = x;
  drag_lasty = y;
  return drag_scroll(GTK_IS_SCROLLED_WINDOW(scrolled) ? GTK_SCROLLED_WINDOW(scrolled) : nullptr, dx, dy);
}
