// The taxonomic groups shown on a tree (coloured, coloured and labelled, or
// shrunk): the groups whose names end in chosen endings, all groups, or
// groups picked on the taxonomy tree. And the choice of the active data
// blocks: the blocks chosen in the two-list selection become the active ones
// through the block command.
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "gui/dialogs.h"
#include "gui/dialogs/taxonomy_groups_text.h"
#include "gui/dialogs/tree_taxon_choice.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

DialogState blocks_window;

// --- Taxonomic groups on a tree -----------------------------------------------

DialogState groups_dialog;
int endings_mask = 0;    // the endings chosen (bits of the check buttons 105 to 113)
int selection_mode = 0;  // 0 groups (all categories or chosen groups), 1 common endings
int all_categories = 0;  // "All categories" is in force
int label_flag = 0;      // colour and label (remembered between openings)
int colour_flag = 1;     // 1 colour (or colour and label), 0 create shrinks (remembered)

GtkTextBuffer* endings_buffer() {
  GtkWidget* view = groups_dialog.control(114);
  return view && GTK_IS_TEXT_VIEW(view) ? gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)) : nullptr;
}

std::string typed_endings() { return getTextTextView(groups_dialog.control(114)); }

void groups_ok(bool on) {
  if (GtkWidget* ok = groups_dialog.object("IDOK")) gtk_widget_set_sensitive(ok, on);
}

void groups_message(int number) {
  switch (number) {
    case 104:
      selection_mode = 1;
      all_categories = 0;
      for (int n = 105; n <= 113; ++n)
        if (endings_mask & (1 << (n - 105))) control_active(groups_dialog, n);
      groups_ok(endings_mask != 0);
      break;
    case 105:
    case 106:
    case 107:
    case 108:
    case 109:
    case 110:
    case 111:
    case 112:
    case 113:
      selection_mode = 1;
      control_active(groups_dialog, 104);
      control_active(groups_dialog, 115, false);
      control_active(groups_dialog, 200, false);
      all_categories = 0;
      endings_mask ^= 1 << (number - 105);
      if (!(endings_mask & ENDING_OTHER)) control_active(groups_dialog, 113, false);
      groups_ok(endings_mask != 0);
      break;
    case 115:
      if (selection_mode == 1 || all_categories) {
        taxonomy_min_size = 1;
        control_spin(groups_dialog, 119, 1, nt, 1);
        GTK_color_taxonomic_groups();
        groups_ok(true);
        if (GtkWidget* ok = groups_dialog.object("IDOK")) gtk_widget_grab_focus(ok);
      }
      all_categories = 0;
      selection_mode = 0;
      break;
    case 120:
      colour_flag = 1;
      label_flag = 0;
      break;
    case 121:
      colour_flag = 0;
      label_flag = 0;
      break;
    case 122:
      colour_flag = 1;
      label_flag = 1;
      break;
    case 200:
      all_categories = 1;
      selection_mode = 0;
      for (int n = 105; n <= 113; ++n) control_active(groups_dialog, n, false);
      groups_ok(true);
      break;
    case MSG_ENTER:
      if (has_words(typed_endings())) {
        control_active(groups_dialog, 113);
        control_active(groups_dialog, 104);
        control_active(groups_dialog, 115, false);
        control_active(groups_dialog, 200, false);
        control_sensitive(groups_dialog, 119, false);
        endings_mask |= ENDING_OTHER;
        selection_mode = 1;
        all_categories = 0;
        groups_ok(true);
      } else {
        control_active(groups_dialog, 113, false);
        endings_mask &= ~ENDING_OTHER;
        if (!endings_mask) groups_ok(false);
      }
      break;
    default:
      break;
  }
}

// Colours, or shrinks, the groups marked on the taxonomy tree.
void show_marked_groups(int tree) {
  if (all_categories && MarkedNod)
    for (int n = 0; n < nodz; ++n) MarkedNod[n] = 1;
  if (colour_flag)
    with_trap_frame([&] { color_taxonomic_groups_for_GTK(tree, label_flag); });
  else
    with_trap_frame([&] { shrink_taxonomic_groups_for_GTK(tree); });
}

// Labels the groups on the tree, the labels kept as tree tags only while
// the tags were being stored before.
void label_groups(int tree, const std::string& endings) {
  set_tag_title("");
  const int storing = store_treemsg;
  {
    const Keep<unsigned char> shown_only = keep_silent(7);
    send_command(taxonomy_labels_command(tree, endings));
  }
  if (!storing) {
    set_store_treemsg(0);
    resetmultvaltree();
  }
}

void open_groups(const char* title, GtkWidget* parent) {
  wipetag(&schtag);
  wipetag(&opttag);
  if (!gtkPrepare_selmem()) {
    exvalis = 0;
    return;
  }
  groups_dialog.open("dialog_Taxonomy_Show_Groups_on_Tree", ShowGroupsOnTreeFunc, title, parent);
  control_spin(groups_dialog, 102, 0, std::max(trees_in_mem - 1, 0), 0);
  control_spin(groups_dialog, 119, 1, std::max(nt, 1), taxonomy_min_size);
  if (!allow_shrinkings) {
    colour_flag = 1;
    control_sensitive(groups_dialog, 121, false);
  }
  control_active(groups_dialog, !colour_flag ? 121 : label_flag ? 122 : 120);
  control_active(groups_dialog, 200);
  all_categories = 1;
  selection_mode = 0;
  endings_mask = 0;
  for (int n : {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 115, 120, 121, 122, 200})
    connect_control(groups_dialog, n);
  // Every change of the typed endings tells the dialog, after the change.
  if (GtkTextBuffer* buffer = endings_buffer())
    g_signal_connect(buffer, "changed", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(MSG_ENTER));
  int tree = 0;
  std::string typed;
  groups_dialog.run([&tree, &typed] {
    tree = control_int(groups_dialog, 102);
    typed = typed_endings();
  });
  gtkFree_selmem();
  if (exvalis != 1) return;
  exvalis = 0;
  GtkWidget* box_parent = default_box_parent();
  if (tree < 0 || tree >= trees_in_mem) {
    MsgBox_OK(box_parent, "Error", "Wrong tree number");
    return;
  }
  if (selection_mode == 1 && !endings_mask) {
    MsgBox_OK(box_parent, "Error", "Must specify some ending (or choose groups)");
    return;
  }
  const std::string endings = taxonomy_endings_list(endings_mask, typed);
  if ((endings_mask & ENDING_OTHER) && endings.empty()) {
    MsgBox_OK(box_parent, "Error", "Must specify some ending");
    return;
  }
  if (selection_mode == 1) {
    if (label_flag) skip_next_tree_display();
    send_command(taxonomy_groups_command(colour_flag, tree, endings));
  } else {
    show_marked_groups(tree);
  }
  if (label_flag) label_groups(tree, endings);
  exvalis = 1;
}

}  // namespace

void ShowGroupsOnTreeFunc(DialogMsg msg, GtkWidget* parent) {
  if (msg.opening()) {
    if (!groups_dialog.state) open_groups(msg.title, parent);
    return;
  }
  if (groups_dialog.state != 2) return;
  Keep<int> busy(groups_dialog.state, 1);
  groups_message(msg.number);
}

void ActiveBlocksFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening()) return;
  if (!gtkPrepare_selmem()) return;
  // The window under the selection is never shown; it is released, and the
  // dialog procedure and window of before put back, once the choice is made.
  blocks_window.open("dialog_Select_from_Block", ActiveBlocksFunc, msg.title, parent);
  gtkPrepare_selection(blockname, nblocks + 1);
  selectlist[0] = 0;
  for (int k = 1; k <= nblocks; ++k) selectlist[k] = 1;
  query_block_intersection = 1;
  const int answer = StartSelectFun(blocks_window.window, "Blocks", "Active", "Not active");
  const int shared = query_block_intersection;
  query_block_intersection = 0;
  std::vector<int> marks(selectlist, selectlist + nblocks + 1);
  blocks_window.close();
  gtkFree_selmem();
  if (answer != GTK_RESPONSE_OK) return;
  bool error = false;
  const std::string text = active_blocks_command(marks, shared, &error);
  if (error) {
    MsgBox_OK(default_box_parent(), "Error", "Must have *some* block as active");
    return;
  }
  reset_ccode();
  if (!text.empty()) send_command(text);
}

void gtk_menuset_active_blocks(GtkMenuItem*, gpointer window) {
  ActiveBlocksFunc(dialog_opening("Active block(s)"), handler_window(window));
}
