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

// --- Called by the menu states and the settings file --------------------------
// Settings of other parts of the window that the menu states show and the
// settings file keeps; each stands for its owner's definition.
#include "gui/menus.h"

int cmd_line_is_on = 1;          // the command grid is shown (File menu)
int last_selectree_is_taxo = 0;  // tree selections offer the taxonomy (tree selection dialogs)
int do_color_map = 0;            // mapping in colour (tree viewer)
int report_treeview_scores = 0;  // the tree viewer reports scores (tree viewer)
int show_boxtree_tools = 0;      // the box-tree viewer's tools (tree viewer)
int UserColor[11][3] = {};       // the user's colours (tree viewer)
double usrdlgratio = 1.25;       // size of script-defined dialogs (parameter dialogs)

// --- Selection, group and scope dialogs ------------------------------------
// (The colour-map mode of the tree viewers that they read stands above.)
#include "gui/selects.h"
