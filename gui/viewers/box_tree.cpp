// The box-tree viewer (being built: opening the window is not available yet).
#include "gui/viewers/box_tree.h"

#include "core/core.h"

int boxtree_is_open = 0;
const int* BoxTree = nullptr;
int boxtree_pick_terminals = 0;
GtkWidget* BoxTree_Dialog = nullptr;
GtkWidget* truBoxTree_Dialog = nullptr;
GtkWidget* derived_dialogs_for = nullptr;
XolWindow* truboxwin = nullptr;
int dont_escape_it = 0;
int tags_were_edited = 0;
int boxtree_redrawing = 0;
int group_selection_mode = 0;
int tag_source_node = -1;
int num_selective_tree = 0;
GdkEventKey anevent{};
BoxTreeZoom boxtree_zoom;

int ShowBoxTreeGtk(XolWindow*, const int*, int, int) {
  joinem("The box-tree viewer is not available yet\n");
  return 2;
}
int show_selective_boxtree(GtkWidget*, int, int) {
  joinem("Selecting taxa on a tree: the box-tree viewer is not available yet\n");
  return 0;
}
int transkeys(unsigned, int) { return 0; }
void zoom_view_at(int, XolWindow*, GtkWidget*, int) {}
int get_a_node_to_zoom() { return -1; }
void display_boxtree_help(GtkWidget*) {}
