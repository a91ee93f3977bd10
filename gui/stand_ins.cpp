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
void initialize_user_colors() {}
void initialize_color_map() {}
// The tree viewer's repaint of the shown tree: no tree is shown.
void gtkPaint(GtkWidget*) {}
// The tree viewer's leaving of tree-view mode: tree-view mode cannot be entered yet.
void viewer_back_from_tree_viewing() {}
// The tree viewer's shown tree, its lock and its score: none is shown.
int currtree = 0, lockedtree = 0;
double currtreelen = -1;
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
int UserColor[11][3] = {};       // the user's colours (tree viewer)
double usrdlgratio = 1.25;       // size of script-defined dialogs (parameter dialogs)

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
void ConsensusFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void SupertreesFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void GroupFreqsFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void CompareGroupsFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void SprDistsFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void PrunedTreesFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void IterPcrFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void QuickPrunesFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void OptimizePrunsetsFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void AgreementFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void ResolutionsFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void BremerFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void SwapAndRecordFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void TreeBufferFilterFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void ShowGroupsOnTreeFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void TaxonomyFitFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void ReferenceTreeFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void CountChangesFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void LandmarksSvgFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void IenumFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
// The search dialog is not built yet: with no dialog to set them, the search
// runs with the settings mult has now.
void TraditionalSearchFun(DialogMsg m, GtkWidget*) {
  if (!m.opening()) return;
  joinem(fmt("%s: the search dialog is not available yet; mult runs with its current settings\n", m.title));
  search_dialog_command = "mult";
  exvalis = 1;
}
void SuboptimalFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void SearchLevelFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void TimeoutFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void EstimateConsensusFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void ReportOptionsFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void MemoryFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void ConsenseOptionsFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void CollapseRulesFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void ImpliedWeightingFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void XWeightsFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void RandomSeedFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void UserDialogRatioFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void SignificantDigitsFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
// The state words of the dialogs opened only when closed: none is ever shown.
int landmarks_svg_state = 0, ienum_state = 0, consense_options_state = 0, collapse_rules_state = 0;
// The suboptimal values of the suboptimal dialog: their start-up values.
int autoset_sub = 0, mysubref = 0;
double mysubperc = 0;
// Each handler below stands for the new-technology search's or a parallel-run item's own.
void gtk_new_tech_search(GtkMenuItem* i, gpointer) { item_not_available(i); }
void parallel_enabler(GtkMenuItem* i, gpointer) { item_not_available(i); }
void parallel_num_tasker(GtkMenuItem* i, gpointer) { item_not_available(i); }
void parallel_delayer(GtkMenuItem* i, gpointer) { item_not_available(i); }
void parallel_get_with_exclamation(GtkMenuItem* i, gpointer) { item_not_available(i); }
void parallel_host_selecter(GtkMenuItem* i, gpointer) { item_not_available(i); }
void parallel_extra_mem(GtkMenuItem* i, gpointer) { item_not_available(i); }
void parallel_host_status_checker(GtkMenuItem* i, gpointer) { item_not_available(i); }
void parallel_job_shower(GtkMenuItem* i, gpointer) { item_not_available(i); }
void parallel_killer(GtkMenuItem* i, gpointer) { item_not_available(i); }
void parallel_locator(GtkMenuItem* i, gpointer) { item_not_available(i); }

// --- Called by the File and Data menus: their parameter dialogs, the
// dependence dialogs and the matrix editors (not built yet) ------------------
#include "gui/menus.h"

// Each dialog below stands for its own parameter dialog.
void NewMatrixFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void CompareDataFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void OutgroupFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void CcodeFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void SelectFromBlockFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void DefineConstraintsFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void SaveDataFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void EditCharnamesFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
void LandmarkAlignmentFunc(DialogMsg m, GtkWidget*) { dialog_not_available(m); }
// The TPS configuration chooser: ends as cancelled, which it tells by a negative result.
void TpsConfigFunc(DialogMsg m, GtkWidget*) {
  dialog_not_available(m);
  exvalis = -1;
}
// The state word of the block chooser: it is never shown.
int select_from_block_state = 0;
// The comparison dialog's settings and Bremer limit: their start-up values.
CompareDataSettings compare_data;
int compa_bremlim = 0;
// Each handler below stands for the active-blocks item's or a matrix editor's own.
void gtk_menuset_active_blocks(GtkMenuItem* i, gpointer) { item_not_available(i); }
void handle_TaxDataEdit(GtkMenuItem* i, gpointer) { item_not_available(i); }
void handle_CharDataEdit(GtkMenuItem* i, gpointer) { item_not_available(i); }

// --- Stand-ins for dialogs built with the character, landmark and resampling dialogs' neighbours
// The new-technology search as the resampling dialog embeds it: not built
// yet, so it ends as cancelled.
int setNewTechSearchFunc(const char* title, GtkWidget*) {
  joinem(fmt("%s: this dialog is not available yet\n", title ? title : ""));
  exvalis = 0;
  return 0;
}
// The script-defined dialogs, which set it while they embed a dialog: none runs yet.
int is_for_user_dlg = 0;
