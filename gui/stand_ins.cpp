// Stand-ins for the parts of the window's subsystems that are not built yet,
// each block added by the part of the window that calls them.

// --- Called by the File and Data menus: the parameter dialogs, the dependence
// dialogs and the matrix editors (not built yet) ----------------------------
#include "core/core.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"

namespace {
// A dialog of a later part: says that it is not available yet and ends as
// cancelled (exvalis 0), so that nothing is sent.
void not_available_yet(const char* title) {
  msg_box_ok(title, "This dialog is not available yet.");
  exvalis = 0;
}
void dialog_not_available_yet(DialogMsg msg) {
  if (msg.opening()) not_available_yet(msg.title);
}
}  // namespace

void NewMatrixFunc(DialogMsg msg, GtkWidget*) { dialog_not_available_yet(msg); }          // the new-matrix dialog
void CompareDataFunc(DialogMsg msg, GtkWidget*) { dialog_not_available_yet(msg); }        // the comparison options
void OutgroupFunc(DialogMsg msg, GtkWidget*) { dialog_not_available_yet(msg); }           // the outgroup dialog
void CcodeFunc(DialogMsg msg, GtkWidget*) { dialog_not_available_yet(msg); }              // the character settings
void SelectFromBlockFunc(DialogMsg msg, GtkWidget*) { dialog_not_available_yet(msg); }    // the block chooser
void DefineConstraintsFunc(DialogMsg msg, GtkWidget*) { dialog_not_available_yet(msg); }  // the constraints dialog
void SaveDataFunc(DialogMsg msg, GtkWidget*) { dialog_not_available_yet(msg); }           // the save-data dialog
void EditCharnamesFunc(DialogMsg msg, GtkWidget*) { dialog_not_available_yet(msg); }      // the character-name editor
void EditTaxnamesFunc(DialogMsg msg, GtkWidget*) { dialog_not_available_yet(msg); }       // the taxon-name editor
void LandmarkAlignmentFunc(DialogMsg msg, GtkWidget*) { dialog_not_available_yet(msg); }  // the landmark alignment
// The TPS configuration chooser: cancelled (negative), after the notice.
void TpsConfigFunc(DialogMsg msg, GtkWidget*) {
  dialog_not_available_yet(msg);
  exvalis = -1;
}
CompareDataSettings compare_data;  // the comparison dialog's settings
int compa_bremlim = 0;             // the comparison dialog's Bremer limit
// The active-blocks chooser.
void gtk_menuset_active_blocks(GtkMenuItem*, gpointer) { not_available_yet("Active block(s)"); }
// The dependence handlers and dialogs.
void on_data_SubCharacterDependences_enable_activate(GtkMenuItem*, gpointer) {
  not_available_yet("Enable character interactions");
}
void on_data_Link_options(GtkMenuItem*, gpointer) { not_available_yet("Recoding options"); }
void on_data_SubCharacterDependences_define_activate(GtkMenuItem*, gpointer) {
  not_available_yet("Define new dependences");
}
void on_data_SubCharacterDependences_undefine_activate(GtkMenuItem*, gpointer) {
  not_available_yet("Undefine all dependences");
}
void on_data_SubCharacterDependences_get_activate(GtkMenuItem*, gpointer) {
  not_available_yet("Get from character names");
}
void on_data_SubCharacterDependences_show_activate(GtkMenuItem*, gpointer) {
  not_available_yet("Show current dependences");
}
void on_data_SubCharacterDependences_showState_activate(GtkMenuItem*, gpointer) {
  not_available_yet("Show state combinations");
}
void on_data_SubCharacterDependences_CountStates_activate(GtkMenuItem*, gpointer) {
  not_available_yet("Count state combinations");
}
void on_data_SubCharacterDependences_showTransformations_activate(GtkMenuItem*, gpointer) {
  not_available_yet("Show transformations costs");
}
void on_data_SubCharacterDependences_current_activate(GtkMenuItem*, gpointer) {
  not_available_yet("Current dependences enabled");
}
// The matrix editors.
void handle_TaxDataEdit(GtkMenuItem*, gpointer) { not_available_yet("Taxon edit"); }
void handle_CharDataEdit(GtkMenuItem*, gpointer) { not_available_yet("Character edit"); }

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

int last_selectree_is_taxo = 0;  // tree selections offer the taxonomy (tree selection dialogs)
int do_color_map = 0;            // mapping in colour (tree viewer)
int report_treeview_scores = 0;  // the tree viewer reports scores (tree viewer)
int show_boxtree_tools = 0;      // the box-tree viewer's tools (tree viewer)
int UserColor[11][3] = {};       // the user's colours (tree viewer)
double usrdlgratio = 1.25;       // size of script-defined dialogs (parameter dialogs)

// --- Selection, group and scope dialogs ------------------------------------
// (The colour-map mode of the tree viewers that they read stands above.)
#include "gui/selects.h"
