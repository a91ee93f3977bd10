// The editing runs of the data editors: the menu entries that begin a run,
// what every opening of an editor shares, switching between the editors
// within one run, and the end of the run (the tree buffer and the taxonomy
// setting given back, the working copy released, the character settings
// recomputed when the matrix changed).
#include "gui/editors/data_editing.h"

#include <algorithm>
#include <cstring>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "gui/selects.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

// Drives an editing run through the shared data_editing record. run_editing opens the editors in
// turn; open_editing_run prepares the working copy for the first and lets a switched-to editor go
// on with it. run_editor blocks in the modal dialog and then either leaves the run alive for the
// other editor or calls end_editing_run. The changes that apply_edited_data adds up along the way
// decide whether the end of the run recomputes the characters.
enum class Editor { taxa, characters };

// The messages that appear only once after the program starts.
bool taxonomy_stored_told = false;
bool taxonomy_no_room_told = false;

void clear_all_marks() {
  if (MarkedNod && nodz > 0) std::memset(MarkedNod, 0, static_cast<size_t>(nodz));
}

// The taxonomy as the last tree of the buffer for this run, when the last
// tree serves as the taxonomy in tree-based selections.
void store_taxonomy_tree() {
  DataEditing& e = data_editing;
  // Stays -1 on every path that stores no tree.
  e.makechosentaxo = -1;
  if (!last_selectree_is_taxo) return;
  // The setting and the pointer are tested before the tree is read. Slot nt must exceed nt + 1:
  // with nt 10, a value of 11 counts as no groups and 12 as some.
  const bool has_groups = allow_taxonomy && taxonomy_tree && taxonomy_tree[nt] > nt + 1;
  if (!has_groups) {
    // 2 keeps the setting nonzero while no taxonomy tree is stored; end_editing_run turns any
    // nonzero value back into 1, so the next run tries again.
    last_selectree_is_taxo = 2;
    return;
  }
  if (trees_in_mem < maxtrees) {
    if (!taxonomy_stored_told) {
      taxonomy_stored_told = true;
      msg_box_ok("Please note...",
                 fmt("Taxonomy tree is temporarily\nstored as last tree (%i).\n\nYou can use this labeled tree\nto "
                     "make selections",
                     trees_in_mem)
                     .c_str());
    }
    // Trees count from 0, so trees_in_mem is the first free slot: with 5 trees in memory the copy
    // goes to slot 5. The index is recorded before trinc is called.
    std::copy_n(taxonomy_tree, nodz, mem_tree[trees_in_mem]);
    e.makechosentaxo = trees_in_mem;
    trinc(nullptr, 0);
    mark_trees_changed();
  } else {
    if (!taxonomy_no_room_told) {
      taxonomy_no_room_told = true;
      msg_box_ok("Please note...", "To make last tree the taxonomy,\nyou must increase max. trees");
    }
    last_selectree_is_taxo = 2;
  }
}

// What the end of a run gives back, after Ok (1) or Cancel (0).
void end_editing_run(int ok) {
  DataEditing& e = data_editing;
  // Cuts the buffer back to the count noted when the run was opened, which drops the stored
  // taxonomy tree.
  if (trees_in_mem > e.trees_at_start) {
    truncate_tree_buffer(e.trees_at_start);
    mark_trees_changed();
  }
  e.makechosentaxo = -1;
  if (last_selectree_is_taxo) last_selectree_is_taxo = 1;
  // Read before the release, so the decision to recompute does not depend on what the release does
  // to the record.
  const bool changed = e.changes != 0;
  release_editing_memory();
  e.switching = 0;
  e.selfromtree = -1;
  // An error of the recomputation is reported and ends there, inside the
  // window's handler.
  if (changed) with_trap_frame([] { recompute_edited_characters(); });
  // Set last, so the caller reads the outcome of the dialog whatever the recomputation did to
  // exvalis.
  exvalis = ok;
}

// One editing run from the menu: the first editor, then the other one after
// each switch, for as long as the user switches; inapplicables recoded as
// Sankoff characters are separated for the run and recoded at its end.
void run_editing(Editor first, GtkWidget* window) {
  if (refused_under_autorun()) return;
  int separations = 0;
  Editor next = first;
  do {
    if (inapps_as_sankoff > 0) {
      msg_box_ok("Please note",
                 "Inapplicable characters recoded as\nSankoff will be separated in their\noriginal components for "
                 "editing...\n\n      and returned back to recoded \n       form after editing...");
      on_data_inapplicables_activate(nullptr, nullptr);
      ++separations;
    }
    DialogFunc proc = next == Editor::taxa ? TaxDataEditFunc : CharDataEditFunc;
    proc(dialog_opening("Edit dataset"), window);
    // Flipped after every editor, but used only when the loop goes round again because switching
    // is still set.
    next = next == Editor::taxa ? Editor::characters : Editor::taxa;
  } while (data_editing.switching);
  // An editor that could not open after a switch leaves its run behind.
  if (data_editing.running) end_editing_run(0);
  // The menu entry is a toggle, so the call that separated the characters before editing recodes
  // them here. It waits until the run has ended, after the working copy has been given back.
  for (; separations > 0; --separations) on_data_inapplicables_activate(nullptr, nullptr);
}

gboolean flip_on_activate(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer) {
  toggle_row_check(view, path);
  return FALSE;
}

}  // namespace

// ---------------------------------------------------------------------------
// Menu entries
// ---------------------------------------------------------------------------

void handle_TaxDataEdit(GtkMenuItem*, gpointer window) { run_editing(Editor::taxa, handler_window(window)); }
void handle_CharDataEdit(GtkMenuItem*, gpointer window) { run_editing(Editor::characters, handler_window(window)); }

void on_data_inapplicables_activate(GtkMenuItem*, gpointer) {
  if (inapps_as_sankoff > 0) {
    set_value_for_inapps_as_sankoff(0);
    send_command("smat |; ");
  } else {
    set_value_for_inapps_as_sankoff(1);
    send_command("smat &; ");
  }
}

// ---------------------------------------------------------------------------
// Opening, running and closing an editor
// ---------------------------------------------------------------------------

bool open_editing_run(bool taxon_editor) {
  DataEditing& e = data_editing;
  e.ignore_large_states = 0;
  // After a switch the run is still alive: its working copy, change count, marks and stored
  // taxonomy tree carry over, so the setup below must not be repeated.
  if (e.switching && e.running) return true;
  e.switching = 0;
  if (e.running) release_editing_memory();
  keep_treeviewmode = 0;
  viewer_back_from_tree_viewing();
  e.switchtypeis = 0;
  wipetag(&schtag);
  wipetag(&opttag);
  e.changes = 0;
  // Noted before store_taxonomy_tree can add a tree; otherwise the end of the run would keep the
  // temporary tree.
  e.trees_at_start = trees_in_mem;
  if (taxon_editor && (e.edtaxis >= nt || e.edtaxis < 0)) e.edtaxis = 0;
  if (e.edcharis >= nc || e.edcharis < 0) e.edcharis = 0;
  // The index is brought into range before its type is asked for. A result of nc or more means
  // that no discrete character was found, and since no memory has been taken yet, that return has
  // nothing to release.
  if (!is_discrete_character(e.edcharis)) e.edcharis = first_discrete_character();
  if (e.edcharis >= nc) {
    e.edcharis = nc;
    msg_box_ok("Sorry", "Only discrete characters can be edited\nMatrix contains no discrete characters");
    return false;
  }
  take_editing_memory();
  clear_all_marks();
  e.selfromtree = -1;
  if (!load_edited_data()) {
    if (!MsgBox_YesNo(nullptr, "Please note",
                      "Datasets with more than 10 states cannot be edited\nDo you wish to convert larger states to "
                      "missing\nand continue editing?")) {
      release_editing_memory();
      return false;
    }
    // Must be set before the second load, which is to accept the larger states as missing this
    // time.
    e.ignore_large_states = 1;
    load_edited_data();
  }
  // Left until nothing can refuse the run any more, so a declined opening leaves the tree buffer
  // as it was.
  store_taxonomy_tree();
  return true;
}

GtkWidget* build_editor(DialogState& d, const char* name, DialogFunc proc, const char* title, GtkWidget* parent) {
  GtkWidget* window = d.open(name, proc, title, parent ? parent : GTK_WIDGET(main_window()));
  GtkWidget* group = d.control(3000);
  GtkWidget* tree = d.control(3001);
  if (trees_in_mem > 0) {
    // With 5 trees the range is 0 to 4, and a makechosentaxo of -1 shows as tree 0. The signals
    // are connected afterwards, so setting the first value does not count as a choice by the user.
    if (tree) set_updown(tree, 0, trees_in_mem - 1, std::max(data_editing.makechosentaxo, 0));
    d.connect(3000);
    d.connect(3001, "value-changed");
  } else {
    if (group) gtk_widget_set_sensitive(group, FALSE);
    if (tree) gtk_widget_set_sensitive(tree, FALSE);
  }
  return window;
}

void run_editor(DialogState& d) {
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
  d.state = 2;
  // Without a window the run ends as if cancelled.
  const int response = d.window ? gtk_dialog_run(GTK_DIALOG(d.window)) : GTK_RESPONSE_CANCEL;
  // The response and the flag must both say switch. The run is then left open, and run_editing,
  // finding switching still set, opens the other editor.
  if (response == EDITOR_SWITCH_RESPONSE && data_editing.switching) {
    exvalis = 1;
    d.close();
    return;
  }
  data_editing.switching = 0;
  end_editing_run(response == GTK_RESPONSE_OK ? 1 : 0);
  // Kept across the closing of the dialog, so that exvalis still tells Ok from Cancel afterwards.
  const int result = exvalis;
  d.close();
  exvalis = result;
}

void switch_editor(DialogState& d) {
  // Set before the response is sent, because run_editor checks the flag as soon as gtk_dialog_run
  // returns.
  data_editing.switching = 1;
  exvalis = 1;
  d.state = 0;
  if (d.window) gtk_dialog_response(GTK_DIALOG(d.window), EDITOR_SWITCH_RESPONSE);
}

int apply_edited_data(int collect) {
  if (!data_editing.running) return 0;
  // The lists go into the working copy first; otherwise the write below would miss what the user
  // moved between them.
  if (collect) collect_state_boxes();
  // Starts at 0, so a write cut short by an error adds nothing to the count.
  int changed = 0;
  with_trap_frame([&changed] { changed = write_edited_data(); });
  data_editing.changes += changed;
  return changed;
}

int pick_group_on_tree(DialogState& d) {
  DataEditing& e = data_editing;
  GtkWidget* spin = d.control(3001);
  const int tree = spin ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)) : 0;
  int shown = 0;
  if (tree >= 0 && tree < trees_in_mem) {
    set_tree_title(
        "Select taxa (left button selects/deselects node, right button also selects/deselects all descendants) - "
        "Use <enter> to accept, <esc> to cancel");
    // Sets the variable to its own value just to have it restored at the end of the block,
    // whatever the viewer does to it.
    const Keep<int> colours(do_color_map, do_color_map);
    shown = show_selective_boxtree(d.window, tree, 1);
  }
  bool some_taxon = false;
  // Looks only at the entries below nt, the taxa: marks on inner nodes alone do not make a group.
  for (int t = 0; t < nt && MarkedNod && !some_taxon; ++t) some_taxon = MarkedNod[t] != 0;
  if (shown && some_taxon) {
    e.selfromtree = tree;
    return 1;
  }
  // Cleared before the box is unticked, because gtk_toggle_button_set_active emits "toggled" on a
  // change and a handler run by it then finds group mode already off.
  e.selfromtree = -1;
  if (GtkWidget* group = d.control(3000)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(group), FALSE);
  return 0;
}

// ---------------------------------------------------------------------------
// The editors' lists
// ---------------------------------------------------------------------------

void prep_check_columns(GtkTreeView* view, bool with_check) {
  if (!view) return;
  if (with_check) {
    GtkCellRenderer* tick = gtk_cell_renderer_toggle_new();
    g_object_set(tick, "xalign", 0.5, nullptr);
    GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes("", tick, "active", 0, nullptr);
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(column, 32);
    gtk_tree_view_column_set_alignment(column, 0.5);
    gtk_tree_view_append_column(view, column);
    // Makes one click emit "row-activated", so a click on the label flips the tick too and the
    // toggle renderer needs no handler of its own.
    gtk_tree_view_set_activate_on_single_click(view, TRUE);
    g_signal_connect(view, "row-activated", G_CALLBACK(flip_on_activate), nullptr);
  }
  GtkTreeViewColumn* label =
      gtk_tree_view_column_new_with_attributes(" ", gtk_cell_renderer_text_new(), "text", 1, nullptr);
  gtk_tree_view_append_column(view, label);
  gtk_tree_view_set_headers_visible(view, FALSE);
}

void toggle_row_check(GtkTreeView* view, GtkTreePath* path) {
  GtkTreeModel* model = gtk_tree_view_get_model(view);
  GtkTreeIter it;
  if (!model || !path || !gtk_tree_model_get_iter(model, &it, path)) return;
  gboolean ticked = FALSE;
  gtk_tree_model_get(model, &it, 0, &ticked, -1);
  // The cast requires the view's model to be the GtkListStore itself, not a sorting or filtering
  // model around it. Column 0 holds the tick.
  gtk_list_store_set(GTK_LIST_STORE(model), &it, 0, !ticked, -1);
}

std::string edit_label(char** names, int i) {
  // nametheitem takes its table and mode from globals and leaves its text in itemname. Both
  // globals are put back on return, after the text has been copied into the returned string.
  const Keep<char**> table(selthingnames, names);
  const Keep<int> not_characters(ischarselection, 0);
  nametheitem(i);
  return itemname;
}
