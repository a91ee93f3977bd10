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
// The tree viewer's user colours and colour map: no viewer draws with them yet.
void initialize_color_map() {}
// The tree viewer's repaint of the shown tree: no tree is shown.
void gtkPaint(GtkWidget*) {}
// The tree viewer's leaving of tree-view mode: tree-view mode cannot be entered yet.
void viewer_back_from_tree_viewing() {}
// The tree viewer's shown tree, its lock and its score: none is shown.
int currtree = 0, lockedtree = 0;
double currtreelen = -1;
// The box-tree viewer's selection of taxa on a tree: not available yet,
// nothing is selected.
int show_selective_boxtree(GtkWidget*, int, int) {
  joinem("Selecting taxa on a tree: the box-tree viewer is not available yet\n");
  return 0;
}
// The viewer's keeping of tree-view mode and its tag editing: neither happens.
int keep_treeviewmode = 0, now_editing_tree_tags = 0;
// Trees > View: without trees it says they are required; tree-view mode
// cannot be entered yet.
void on_trees_view_activate(GtkMenuItem*, gpointer) {
  joinem(trees_in_mem ? "Trees > View: the tree viewer is not available yet\n" : "Tree(s) are required\n");
}
// The viewer's previous and next tree: no tree is shown.
void gtkPrevTree(GtkWidget*) {}
void gtkNextTree(GtkWidget*) {}
// The viewer's items of Format > Graphic trees options: not available yet.
void gtk_define_mapping_colors(GtkMenuItem*, gpointer) { joinem("Colors for mapping: not available yet\n"); }
void gtk_show_boxtree_tools(GtkMenuItem*, gpointer) { joinem("Box tree tools: not available yet\n"); }
void gtk_reset_tree_drawing_opts(GtkMenuItem*, gpointer) { joinem("Reset tree drawing options: not available yet\n"); }

// --- Called by the menu states and the settings file --------------------------
// Settings of other parts of the window that the menu states show and the
// settings file keeps; each stands for its owner's definition.
#include "gui/menus.h"

int last_selectree_is_taxo = 0;  // tree selections offer the taxonomy (tree selection dialogs)
int do_color_map = 0;            // mapping in colour (tree viewer)
int report_treeview_scores = 0;  // the tree viewer reports scores (tree viewer)
int show_boxtree_tools = 0;      // the box-tree viewer's tools (tree viewer)

// --- Selection, group and scope dialogs ------------------------------------
// (The colour-map mode of the tree viewers that they read stands above.)
#include "gui/selects.h"

// --- Called by the menu commands: the parameter dialogs (not built yet) -------
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"

namespace {
// What each parameter dialog does until it is built: on its opening it says
// that it is not available yet and ends as if cancelled.
void dialog_not_available(DialogMsg msg) {
  if (!msg.opening()) return;
  autorun_typed_menu = 0;
  exvalis = 0;
  joinem(fmt("%s: this dialog is not available yet\n", msg.title));
}
// The same for the menu handlers of the parameter dialogs' items.
void item_not_available(GtkMenuItem* item) {
  autorun_typed_menu = 0;
  exvalis = 0;
  joinem(fmt("%s: this option is not available yet\n", get_menu_item_label(GTK_WIDGET(item))));
}
}  // namespace

// Each dialog below stands for its own parameter dialog.
void ShowGroupsOnTreeFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
// The new-technology search dialog and its opener for other dialogs.
void NewTechSearchFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
int setNewTechSearchFunc(const char* title, GtkWidget* parent) {
  NewTechSearchFunc(dialog_opening(title), parent);
  return exvalis;
}
// The handler below stands for the new-technology search's own.
void gtk_new_tech_search(GtkMenuItem* i, gpointer) { item_not_available(i); }

// --- Called by the File and Data menus: their parameter dialogs, the
// dependence dialogs and the matrix editors (not built yet) ------------------
#include "gui/menus.h"

// Each dialog below stands for its own parameter dialog.
void DefineConstraintsFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void LandmarkAlignmentFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
// --- Stand-ins for dialogs built with the comparison dialogs' neighbours -------
#include <string>

#include "gui/parameter_dialogs.h"

// The box-tree viewer's display of the taxonomy: no viewer, nothing shown.
void gtk_color_taxonomic_groups() {
  joinem("Taxonomic groups on the box tree: the tree viewer is not available yet\n");
}
