// Stand-ins for the parts of the window's subsystems that are not built yet,
// each block added by the part of the window that calls them.

// --- Called by the main window: the box-tree viewer (not built yet) ---------
#include "core/core.h"
#include "gui/main_window.h"
#include "trees/trees.h"

// The box-tree viewer's selection of taxa on a tree: not available yet,
// nothing is selected.
int show_selective_boxtree(GtkWidget*, int, int) {
  joinem("Selecting taxa on a tree: the box-tree viewer is not available yet\n");
  return 0;
}
// The viewer's items of Format > Graphic trees options: not available yet.
void gtk_show_boxtree_tools(GtkMenuItem*, gpointer) { joinem("Box tree tools: not available yet\n"); }
void gtk_reset_tree_drawing_opts(GtkMenuItem*, gpointer) { joinem("Reset tree drawing options: not available yet\n"); }

// --- Called by the menu states and the settings file --------------------------
// Settings of other parts of the window that the menu states show and the
// settings file keeps; each stands for its owner's definition.
#include "gui/menus.h"

int last_selectree_is_taxo = 0;  // tree selections offer the taxonomy (tree selection dialogs)
int show_boxtree_tools = 0;      // the box-tree viewer's tools (tree viewer)
int taxonomy_min_size = 1;       // the smallest taxonomic group offered for picking (tree viewer)

// --- Selection, group and scope dialogs ------------------------------------
// (The colour-map mode of the tree viewers that they read stands above.)
#include "gui/selects.h"

// --- Called by the dialogs: the box-tree viewer (not built yet) ---------------
#include "gui/parameter_dialogs.h"

// The box-tree viewer's display of the taxonomy: no viewer, nothing shown.
void gtk_color_taxonomic_groups() {
  joinem("Taxonomic groups on the box tree: the tree viewer is not available yet\n");
}

// The box-tree viewer's picking of the taxonomic groups to show on a tree
// (the instruction line ends "<Enter> when done"): no viewer, nothing marked.
void GTK_color_taxonomic_groups() {
  joinem("Picking taxonomic groups on the taxonomy tree: the tree viewer is not available yet\n");
}
// The box-tree viewer's picking of groups on a tree for constraints: no
// viewer, no constraint on picked groups is sent.
void boxtree_picking_not_available() {
  joinem("Constraints on groups picked on a tree: the box-tree viewer is not available yet\n");
}
