// What the box-tree viewer takes from the window: the drawing and relay
// slots of the main window, the hit test, the label dialog and the tools
// dialog (box_tree_window.cpp).
#pragma once

#include <gtk/gtk.h>

#include "gui/drawing/tree_layout.h"

struct XolWindow;

TreeCanvas& viewer_canvas();      // the drawing slots that serve the viewer
GtkWidget* viewer_dialog_slot();  // the viewer dialog of the window's slot
int relayed_event_code();         // 1 key, 2 button, 3 Ctrl+wheel
GdkEvent* relayed_event();        // the event relayed (null: none)
GdkEventScroll* viewer_wheel_event();  // the last Ctrl+wheel event relayed
// Puts a synthetic key into the relay slots, as a key relay would.
void relay_synthetic_key(GdkEvent* key, GtkWidget* dialog);
// The viewer's signals: drawing, keys, presses, wheel and drags.
void connect_viewer(XolWindow* window, GtkWidget* dialog, GtkWidget* area, GtkWidget* scrolled);
void forget_viewer();  // the slots no longer point at the closed viewer
// The node under the pointer at (x, y) of the drawing of tree (-1: none).
int node_under_pointer(const int* tree, double x, double y);
// The label dialog for node n over parent.
void name_node_label(int n, GtkWidget* parent);
// The tools dialog: toggled by Ctrl+T, opened after the viewer shows when
// the user keeps it on, and off at each opening.
void toggle_boxtree_tools(GtkWidget* dialog);
void start_boxtree_tools();
void tools_off();
