// Stand-ins for the parts of the window's subsystems that are not built yet,
// each block added by the part of the window that calls them.

// --- Called by the main window: the tree viewer (not built yet) -------------
#include "gui/main_window.h"

// The tree viewer's drawing of the shown tree: no viewer, nothing drawn.
gboolean on_drawingArea_draw(GtkWidget*, cairo_t*, gpointer) { return FALSE; }
// The tree viewer's mouse handling (clicks, wheel, drags): no viewer, passed on.
gboolean on_drawingArea_buttonPress(GtkWidget*, GdkEventButton*, gpointer) { return FALSE; }
gboolean on_drawingArea_MouseWheel(GtkWidget*, GdkEventScroll*, gpointer) { return FALSE; }
gboolean on_dragTree(GtkWidget*, GdkEventMotion*, gpointer) { return FALSE; }
// The tree viewer's keys in tree-view mode: no viewer, no key used.
gboolean drawingAreaKeyPress(GdkEventKey*, GtkWidget*) { return FALSE; }
// The tree viewer's user colours and colour map: no viewer draws with them yet.
void initialize_user_colors() {}
void initialize_color_map() {}
// The tree viewer's repaint of the shown tree: no tree is shown.
void gtkPaint(GtkWidget*) {}
// The tree viewer's leaving of tree-view mode: tree-view mode cannot be entered yet.
void viewer_back_from_tree_viewing() {}
// The tree viewer's shown tree, its lock and its score: none is shown.
int currtree = 0, lockedtree = 0;
double currtreelen = -1;
