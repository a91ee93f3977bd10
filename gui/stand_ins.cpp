// Stand-ins for the parts of the window's subsystems that are not built yet,
// each block added by the part of the window that calls them.

// --- Called by the main window: the tree viewer (not built yet) -------------
#include "core/core.h"
#include "gui/main_window.h"
#include "trees/trees.h"

// The tree viewer's drawing of the shown tree: no viewer, nothing drawn.
gboolean on_drawingArea_draw(GtkWidget*, cairo_t*, gpointer) { return FALSE; }
// The tree viewer's mouse handling (clicks, wheel, drags): no viewer, passed on.
gboolean on_drawingArea_buttonPress(GtkWidget*, GdkEventButton*, gpointer) { return FALSE; }
gboolean on_drawingArea_MouseWheel(GtkWidget*, GdkEventScroll*, gpointer) { return FALSE; }
gboolean on_dragTree(GtkWidget*, GdkEventMotion*, gpointer) { return FALSE; }
// The tree viewer's keys in tree-view mode: no viewer, no key used.
gboolean drawingAreaKeyPress(GdkEventKey*, GtkWidget*) { return FALSE; }
// The tree viewer's repaint of the shown tree: no tree is shown.
void gtkPaint(GtkWidget*) {}
// The tree viewer's leaving of tree-view mode: tree-view mode cannot be entered yet.
void viewer_back_from_tree_viewing() {}
// The tree viewer's shown tree, its lock and its score: none is shown.
int currtree = 0, lockedtree = 0;
double currtreelen = -1;
// The viewer's keeping of tree-view mode: it never happens.
int keep_treeviewmode = 0;
// Trees > View: without trees it says they are required; tree-view mode
// cannot be entered yet.
void on_trees_view_activate(GtkMenuItem*, gpointer) {
  joinem(trees_in_mem ? "Trees > View: the tree viewer is not available yet\n" : "Tree(s) are required\n");
}
// The viewer's previous and next tree: no tree is shown.
void gtkPrevTree(GtkWidget*) {}
void gtkNextTree(GtkWidget*) {}
// The viewer's items of Format > Graphic trees options: not available yet.
void gtk_show_boxtree_tools(GtkMenuItem*, gpointer) { joinem("Box tree tools: not available yet\n"); }
void gtk_reset_tree_drawing_opts(GtkMenuItem*, gpointer) { joinem("Reset tree drawing options: not available yet\n"); }

// --- Called by the menu states and the settings file --------------------------
// Settings of other parts of the window that the menu states show and the
// settings file keeps; each stands for its owner's definition.
#include "gui/menus.h"

int last_selectree_is_taxo = 0;  // tree selections offer the taxonomy (tree selection dialogs)
int report_treeview_scores = 0;  // the tree viewer reports scores (tree viewer)
int show_boxtree_tools = 0;      // the box-tree viewer's tools (tree viewer)
int taxonomy_min_size = 1;       // the smallest taxonomic group offered for picking (tree viewer)

// --- Selection, group and scope dialogs ------------------------------------
// (The colour-map mode of the tree viewers that they read stands above.)
#include "gui/selects.h"
