// Driving the box-tree viewer from a test: mouse presses on the nodes where
// the last layout put them and keys sent to its window, as the display would.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "output/output.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/gui/select_test_util.h"

namespace box_tree_test {

inline const char* const VIEWER = "dialog_boxTree";

// Presses a mouse button on the viewer's drawing at node n (type: a single
// or double press).
inline void press_at_node(int n, guint button = 1, GdkEventType type = GDK_BUTTON_PRESS) {
  GtkWidget* area = find_by_id(shown_window(VIEWER), "drawingAreaBoxTree");
  ASSERT_NE(area, nullptr);
  GdkEvent* e = gdk_event_new(type);
  e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
  e->button.send_event = TRUE;
  e->button.x = xpos[n];
  e->button.y = ypos[n];
  e->button.button = button;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(area));
  gdk_event_set_device(e, gdk_seat_get_pointer(seat));
  gtk_widget_event(area, e);
  gdk_event_free(e);
}

// A step of a script: a key sent to the viewer once it is shown.
inline UiScript& viewer_key(UiScript& s, guint keyval) {
  s.wait(VIEWER);
  return s.then([keyval] {
    dialog_test::press(shown_window(VIEWER), keyval);
    return true;
  });
}

}  // namespace box_tree_test
