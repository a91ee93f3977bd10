// Tree edits of the viewers: node marks, the undo ring of the tree view, the
// "Add taxon to tree" dialog and the shrink-naming dialog.
#include "gui/viewers/tree_edits.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/drawing/tree_layout.h"
#include "gui/drawing/tree_picking.h"
#include "gui/main_window.h"
#include "gui/viewers/tree_events.h"
#include "gui/viewers/tree_view.h"
#include "output/output.h"
#include "trees/trees.h"

// Changes the shown tree and the node labels on behalf of the viewers. An edit first calls
// set_undo, which copies the shown tree into undo_tree, and then runs a command through
// run_viewer_command; undoit and redoit move whole trees between that ring and mem_tree and lay
// the result out again. The dialogs take their input from globals set beforehand: usrtree for the
// taxon dialog, which answers in usertaxis, and node_to_shrink for the naming dialog. In a tree
// array, tree[x] is the ancestor of x, and a terminal (below nt) with 0 there is absent.
int undo_at = 0, cycled_undo = 0, numredos = 0;
const int* usrtree = nullptr;
int usertaxis = 0;
int node_to_shrink = 0;
int shrinknum = -1;

namespace {

DrawingVariables& dv = drawing_variables;

void error_box(const char* text) { window_dialog("ERROR", text, GTK_BUTTONS_CLOSE, GTK_MESSAGE_ERROR); }

// The tree shown in tree-view mode, when there is one.
int* shown_tree() { return currtree >= 0 && currtree < trees_in_mem && mem_tree ? mem_tree[currtree] : nullptr; }

size_t tree_bytes() { return static_cast<size_t>(std::max(nodz, 0)) * sizeof(int); }

bool may_undo() { return treemode && !lockedtree && undo_tree && shown_tree(); }

// 1 when node d lies in the clade of n (n itself excluded) of the tree.
bool descends(const int* tree, int d, int n) {
  // The walk climbs from d towards the root nt. The guard ends it after nodz + 1 steps should the
  // ancestors form a loop, and an entry outside 0 .. nodz - 1 counts as not below n.
  int p = d;
  for (int guard = 0; guard <= nodz && p != nt; ++guard) {
    if (p < 0 || p >= nodz) return false;
    p = tree[p];
    if (p == n) return true;
  }
  return false;
}

// The new label of node n of tree; under colour codes its colour part goes
// down to the node's descendants (the root and n excepted).
void relabel(const int* tree, int n, const std::string& text) {
  set_node_label(n, text);
  // Only colour mode 2 passes anything down; in other modes, or with no tree, node n alone is
  // relabelled.
  if (dv.do_color_map != 2 || !tree || !nodmsg) return;
  const std::string part = label_color_part(text);
  const int count = std::min(tree[nt], nodz);
  for (int d = 0; d < count; ++d) {
    if (d == nt || d == n || (d < nt && !tree[d]) || !descends(tree, d, n)) continue;
    set_node_label(d, recolored_label(nodmsg[d] ? nodmsg[d] : "", part));
  }
}

}  // namespace

void run_viewer_command(const std::string& text, bool untimed) {
  // While keep_treeviewmode is set, viewer_back_from_tree_viewing returns at once, so the command
  // does not drop the window back to text mode.
  Keep<int> view(keep_treeviewmode, 1);
  // The window action that runs it keeps the view too.
  Keep<int> kept = keep_tree_view_kept(1);
  Keep<char> timing = keep_timemenus(untimed ? 0 : timemenus);
  gtkXol(text.c_str());
}

void ResetMarks() {
  if (MarkedNod && nodz > 0) std::memset(MarkedNod, 0, static_cast<size_t>(nodz));
  dv.HaveMarkedNodz = 0;
}

void no_undos() { undo_at = 0; }

void set_undo() {
  const int* tree = shown_tree();
  if (!tree || !undo_tree) return;
  // A state equal to the last one saved takes no second slot, and numredos then stays as it is.
  if (undo_at > 0 && !std::memcmp(undo_tree[undo_at - 1], tree, tree_bytes())) return;
  if (undo_at == 0) cycled_undo = 0;
  // After ten saves undo_at is 10, so the eleventh state goes to slot 0 over the oldest one;
  // cycled_undo records that the slots further up still hold earlier states.
  if (undo_at == undo_ring_size) {
    undo_at = 0;
    cycled_undo = 1;
  }
  std::memcpy(undo_tree[undo_at], tree, tree_bytes());
  // A new edit starts from this state, so states undone before it can no longer be redone.
  numredos = 0;
  ++undo_at;
}

void undoit() {
  if (!may_undo()) return;
  int* tree = shown_tree();
  // At slot 0 there is something to go back to only if the ring has wrapped; undo_at then becomes
  // 10, so that the decrement below lands on slot 9.
  if (undo_at == 0) {
    if (!cycled_undo) {
      noisy();
      error_box("No more undos");
      return;
    }
    undo_at = undo_ring_size;
  }
  // The present tree is stored first, in the slot redoit will read. With A in slot 0 and undo_at
  // 1, undoing B writes B to slot 1, sets undo_at to 0 and restores A; redoit steps to 1 and finds
  // B.
  std::memcpy(undo_tree[undo_at == undo_ring_size ? 0 : undo_at], tree, tree_bytes());
  ++numredos;
  --undo_at;
  std::memcpy(tree, undo_tree[undo_at], tree_bytes());
  lay_out_current_tree(1);
}

void redoit() {
  if (!may_undo()) return;
  if (numredos == 0) {
    noisy();
    error_box("No more redos");
    return;
  }
  --numredos;
  if (++undo_at == undo_ring_size) undo_at = 0;
  std::memcpy(shown_tree(), undo_tree[undo_at], tree_bytes());
  lay_out_current_tree(1);
}

int AddTaxonFunc(const int* tree, GdkEventButton*) {
  bool complete = true;
  for (int t = 0; t < nt && complete; ++t) complete = tree[t] != 0;
  if (complete) {
    error_box("Cannot add taxa to the tree:\n    tree is already complete!");
    return -1;
  }
  // This -1 remains when the dialog is cancelled or cannot be prepared, so the caller sees that no
  // taxon was chosen.
  usertaxis = -1;
  usrtree = tree;
  NewTaxonFunc(GTK_WIDGET(the_window()));
  return usertaxis;
}

void NewTaxonFunc(GtkWidget* parent) {
  if (!usrtree || !gtkPrepare_selmem()) return;
  gtkPrepare_selection(taxname, nt);
  GtkWidget* grid = nullptr;
  GtkWidget* dialog = grid_dialog(parent, "Add taxon to tree", &grid);
  GtkWidget* label = gtk_label_new_with_mnemonic("Taxon");
  gtk_grid_attach(GTK_GRID(grid), label, 0, 0, 1, 1);
  GtkWidget* combo = gtk_combo_box_text_new();
  gtk_widget_set_size_request(combo, 300, -1);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), combo);
  gtk_grid_attach(GTK_GRID(grid), combo, 1, 0, 1, 1);
  bool first = true;
  for (int t = 0; t < nt; ++t) {
    if (usrtree[t]) continue;
    nametheitem(t);
    const std::string id = fmt("%i", t);
    // The row's id is the taxon number, not its position: with taxa 3 and 7 missing, the second
    // row has id 7, which atoi returns after OK.
    gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(combo), id.c_str(), itemname.c_str());
    if (first) gtk_combo_box_set_active_id(GTK_COMBO_BOX(combo), id.c_str());
    first = false;
  }
  gtk_widget_show_all(grid);
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    const char* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(combo));
    if (id) usertaxis = std::atoi(id);
  }
  gtk_widget_destroy(dialog);
  gtkFree_selmem();
}

int treeShrinkFunc(GtkWidget* parent) {
  GtkWidget* entry = nullptr;
  const bool labelling = node_to_shrink < 0;
  // ~ maps node 0 to -1 and node 5 to -6, so the sign alone tells label editing from shrinking,
  // even for node 0.
  const int node = labelling ? ~node_to_shrink : node_to_shrink;
  GtkWidget* dialog = entry_dialog(parent, "Name shrunken node as ...", &entry);
  if (labelling) {
    gtk_window_set_title(GTK_WINDOW(dialog), dv.do_color_map == 2 ? "Change color" : "Change node label");
    const bool has_label = nodmsg && node >= 0 && node < nodz && nodmsg[node];
    gtk_entry_set_text(GTK_ENTRY(entry), has_label ? nodmsg[node] : "");
    gtk_entry_set_max_length(GTK_ENTRY(entry), node_label_room());
  } else
    gtk_entry_set_text(GTK_ENTRY(entry), "(UNNAMED)");
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  // The text is copied before the dialog goes, because the entry owns the string it returns.
  const std::string text = gtk_entry_get_text(GTK_ENTRY(entry));
  gtk_widget_destroy(dialog);
  if (response != GTK_RESPONSE_OK) return response;
  if (labelling)
    relabel(viewer_slots(the_window()).canvas.tree, node, text);
  else
    run_viewer_command(shrink_command(text, currtree, node), false);
  return response;
}
