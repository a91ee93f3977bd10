// The window's slots through which the tree drawings and the box-tree windows
// get their tree and their events: the drawn tree, its root and the drawing
// widget, and the event relayed to the open box-tree window's procedure with
// its code. Also the drag scrolling that every tree drawing area shares and
// the hit test (clickAtNode, in gui/drawing/tree_picking.h).
#pragma once

#include <gtk/gtk.h>

#include "gui/drawing/tree_layout.h"
#include "gui/drawing/tree_picking.h"

struct XolWindow;

// The event codes a relay hands to the box-tree procedure.
constexpr int relayed_key = 1, relayed_button = 2, relayed_scroll = 3;

// Slots of the main window record that serve tree drawings (the tree view
// and the box-tree windows).
struct ViewerSlots {
  TreeCanvas canvas;                   // drawn tree and root, box size, pending key, size requests
  GtkWidget* drawing = nullptr;        // the drawing widget of the tree shown
  GdkEvent* relayed_event = nullptr;   // the event the last relay handed on (valid during that call)
  const int* event_code = nullptr;     // its code: 1 key, 2 button, 3 scroll (else a key)
  int* boxtree_argument = nullptr;     // the tree of the open box-tree window
  GtkWidget* viewer_dialog = nullptr;  // the open box-tree window
};
// The slots of the window (one record per window).
ViewerSlots& viewer_slots(XolWindow* window);

// The procedure of the open box-tree window, called with the window, its
// box-tree argument, the root (nt) and 0 for each relayed event (null: none).
using BoxTreeProcedure = int (*)(XolWindow* window, int* tree, int root, int pick);
extern BoxTreeProcedure boxtree_procedure;
extern GdkEventScroll* wheel_event_pt;  // the last Ctrl+wheel event relayed (valid during that call)
extern int drag_lastx, drag_lasty;      // the last pointer position the drag handler saw

// Signal handlers of the box-tree windows, connected with the main window as
// data: each stores the event in the window's slots and calls the box-tree
// procedure. The scroll relay acts only with Ctrl held (else the window scrolls).
gboolean boxtree_key_relay(GtkWidget* widget, GdkEventKey* event, gpointer window);
gboolean boxtree_button_relay(GtkWidget* widget, GdkEventButton* event, gpointer window);
gboolean boxtree_scroll_relay(GtkWidget* widget, GdkEventScroll* event, gpointer window);

// Drag scrolling of every tree drawing area ("motion-notify-event"); the data
// is the scrolled window around the drawing area. Declared with the window
// (gui/main_window.h): gboolean on_dragTree(GtkWidget*, GdkEventMotion*, gpointer).
// Moves the scrolled window's values as a drag with button 1 from (lastx,
// lasty) to (x, y) does; FALSE when the move was a jump on both axes.
gboolean drag_scroll(GtkScrolledWindow* scrolled, int dx, int dy);
