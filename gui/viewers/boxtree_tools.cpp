// The box-tree viewer's tools dialog (being built: the dialog says so).
#include "gui/viewers/boxtree_tools.h"

#include "core/core.h"
#include "gui/gui.h"

int tools_is_on = 0;
GtkWidget* dialogTools = nullptr;
GtkBuilder* toolbuilder = nullptr;
int boxtree_tools_state = 0;
int* toolinitstat = &boxtree_tools_state;
int autotools_timer = 0;

void handle_boxtree_tools(GtkWidget*) { joinem("Box tree tools: not available yet\n"); }
void handle_boxtree_tools(int) {}
gboolean boxtree_tools_signal(GtkWidget*, gpointer) { return TRUE; }
gboolean boxtree_tools_keypress(GtkWidget*, GdkEventKey*, gpointer) { return FALSE; }
void setallmarks(GtkBuilder*, int* state, int) { *state = 1; }
gboolean toolautotimer(gpointer) {
  if (autotools_timer == 0) return FALSE;
  --autotools_timer;
  return TRUE;
}
void gtk_show_boxtree_tools(GtkMenuItem*, gpointer) { joinem("Box tree tools: not available yet\n"); }
int gtk_reset_tree_drawing_opts() {
  joinem("Reset tree drawing options: not available yet\n");
  return 0;
}
void gtk_reset_tree_drawing_opts_activate(GtkMenuItem*, gpointer) { gtk_reset_tree_drawing_opts(); }
