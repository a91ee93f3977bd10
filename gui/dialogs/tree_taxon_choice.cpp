/*
 * Gives dialogs shared access to their controls by number, and runs the radio buttons that choose
 * all, selected or grouped trees and taxa. open_choosing prepares the selection memory, opens the
 * dialog and sets up the radios; clicks then arrive through dispatch_dialog and the dialog's own
 * handler at TreeTaxonChoice::message, which fills the scope lists. close_choosing must follow a
 * successful open_choosing to free that memory and complete the lists. The dialog's state word
 * gates all this: messages pass only while it is 2, so code that sets controls holds it at 1.
 */
#include "gui/dialogs/tree_taxon_choice.h"

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/dialogs/scope_choices.h"
#include "gui/gui.h"
#include "gui/selects.h"
#include "trees/trees.h"

namespace {

// Controls whose ids are names; dialog_control looks up numbers not listed here through
// dialog.control.
constexpr struct {
  int number;
  const char* id;
} named_controls[] = {
    {IDM_TREEALL, "IDM_TREEALL"},   {IDM_TREESELECT, "IDM_TREESELECT"}, {IDM_TREEGROUP, "IDM_TREEGROUP"},
    {IDM_TAXALL, "IDM_TAXALL"},     {IDM_TAXSELECT, "IDM_TAXSELECT"},   {IDM_TAXGROUP, "IDM_TAXGROUP"},
    {IDM_TREESHOW, "IDM_TREESHOW"}, {IDM_TREESAVE, "IDM_TREESAVE"},     {DOPARALLEL, "doparallel"}};

}  // namespace

GtkWidget* dialog_control(const DialogState& dialog, int number) {
  for (const auto& n : named_controls)
    if (n.number == number) return dialog.object(n.id);
  return dialog.control(number);
}

// The number travels as the signal's user data, which is how dlg_button_clicked can tell controls
// apart. A missing control is skipped.
void connect_control(const DialogState& dialog, int number, const char* signal) {
  if (GtkWidget* w = dialog_control(dialog, number))
    g_signal_connect(w, signal, G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(number));
}

void control_sensitive(const DialogState& dialog, int number, bool on) {
  if (GtkWidget* w = dialog_control(dialog, number)) gtk_widget_set_sensitive(w, on);
}

void control_visible(const DialogState& dialog, int number, bool on) {
  if (GtkWidget* w = dialog_control(dialog, number)) gtk_widget_set_visible(w, on);
}

void control_active(const DialogState& dialog, int number, bool on) {
  GtkWidget* w = dialog_control(dialog, number);
  if (w && GTK_IS_TOGGLE_BUTTON(w)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on);
}

// A missing control, or one that is not a toggle button, counts as off.
bool control_is_active(const DialogState& dialog, int number) {
  GtkWidget* w = dialog_control(dialog, number);
  return w && GTK_IS_TOGGLE_BUTTON(w) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}

void control_spin(const DialogState& dialog, int number, double minimum, double maximum, double value) {
  if (GtkWidget* w = dialog_control(dialog, number)) set_updown(w, minimum, maximum, value);
}

// When off, the spin is only greyed; its range and value are left as they were.
void optional_spin(const DialogState& dialog, int number, bool on, double minimum, double maximum, double value) {
  if (on)
    control_spin(dialog, number, minimum, maximum, value);
  else
    control_sensitive(dialog, number, false);
}

// Groups run from 0 to 31, matching the 32 names that choose_taxon_groups offers.
void group_spin(const DialogState& dialog, int number, bool on, int group) {
  optional_spin(dialog, number, on, 0, 31, group);
}

// Clears the caller's setting when no parallel run is possible, so a value kept from before cannot
// survive behind a hidden box. The box is set before it is connected and so sends no message for
// that.
void parallel_box(const DialogState& dialog, int& parallel) {
  if (!can_do_parallel) parallel = 0;
  control_visible(dialog, DOPARALLEL, can_do_parallel != 0);
  control_active(dialog, DOPARALLEL, parallel != 0);
  connect_control(dialog, DOPARALLEL);
}

void focus_ok(const DialogState& dialog) {
  if (GtkWidget* ok = dialog.object("IDOK")) gtk_widget_grab_focus(ok);
}

// Returns false, with exvalis cleared and no dialog opened, when the selection memory cannot be
// prepared. The caller must then not go on to run the dialog.
bool open_choosing(DialogState& dialog, TreeTaxonChoice& choice, const char* name, DialogFunc proc, const char* title,
                   GtkWidget* parent, bool taxa, int* parallel, bool grey_tree_groups) {
  if (!gtkPrepare_selmem()) {
    exvalis = 0;
    return false;
  }
  dialog.open(name, proc, title, parent);
  choice.open(dialog, true, taxa, TaxonList::kept, grey_tree_groups);
  if (parallel) {
    // The hold taken inside choice.open ended when it returned, so the state is held at 1 again
    // for this box.
    const Keep<int> busy(dialog.state, 1);
    parallel_box(dialog, *parallel);
  }
  return true;
}

// The memory is freed after Cancel too, but the scope lists are completed only after OK.
bool close_choosing(bool accepted, const TreeTaxonChoice& choice) {
  gtkFree_selmem();
  if (accepted) choice.complete();
  return accepted;
}

// An opening request is ignored while the dialog is already in use, and a control message is
// dropped unless the state is 2.
void dispatch_dialog(DialogMsg msg, GtkWidget* parent, DialogState& dialog, void (*open)(const char*, GtkWidget*),
                     void (*message)(int)) {
  if (msg.opening()) {
    if (!dialog.state) open(msg.title, parent);
    return;
  }
  if (dialog.state == 2) message(msg.number);
}

int control_int(const DialogState& dialog, int number) {
  GtkWidget* w = dialog_control(dialog, number);
  return w && GTK_IS_SPIN_BUTTON(w) ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)) : 0;
}

double control_double(const DialogState& dialog, int number) {
  GtkWidget* w = dialog_control(dialog, number);
  return w && GTK_IS_SPIN_BUTTON(w) ? gtk_spin_button_get_value(GTK_SPIN_BUTTON(w)) : 0;
}

// Keeps a pointer to the dialog, which must therefore outlive this object's use. Each opening
// starts again from all trees and all taxa, whatever was chosen before.
void TreeTaxonChoice::open(DialogState& dialog, bool trees, bool taxa, TaxonList direction, bool grey_tree_groups) {
  dialog_ = &dialog;
  direction_ = direction;
  choice = ScopeChoice{};
  Keep<int> busy(dialog.state, 1);
  if (trees) {
    set_active(dialog_control(dialog, IDM_TREEALL), true);
    if (grey_tree_groups && !any_tree_group()) control_sensitive(dialog, IDM_TREEGROUP, false);
    for (int n : {IDM_TREEALL, IDM_TREESELECT, IDM_TREEGROUP}) connect_control(dialog, n);
  }
  if (taxa) {
    set_active(dialog_control(dialog, IDM_TAXALL), true);
    if (!taxgroupdef) control_sensitive(dialog, IDM_TAXGROUP, false);
    for (int n : {IDM_TAXALL, IDM_TAXSELECT, IDM_TAXGROUP}) connect_control(dialog, n);
  }
}

// Used when a selection is cancelled or its lists are missing. The radio is switched with the
// state at 1, so its message is dropped and the choice has to be reset by hand below. Any number
// but IDM_TREEALL is taken as the taxa side.
void TreeTaxonChoice::back_to_all(int number) {
  {
    Keep<int> busy(dialog_->state, 1);
    set_active(dialog_control(*dialog_, number), true);
  }
  if (number == IDM_TREEALL) {
    choice.all_trees = 1;
    choice.tree_state = 0;
  } else {
    choice.all_taxa = 1;
    choice.taxon_state = 0;
  }
}

void TreeTaxonChoice::choose_trees() {
  // A radio also reports being switched off; without this test, leaving this choice would open the
  // selection window again.
  if (choice.tree_state == 1) return;
  if (!treescopelist || !selectlist) return back_to_all(IDM_TREEALL);
  gtkPrepare_selection(nullptr, trees_in_mem);
  // The window starts from the present scope, with every positive entry shown as included.
  for (int t = 0; t < trees_in_mem; ++t) selectlist[t] = treescopelist[t] > 0 ? 1 : 0;
  if (StartSelectFun(dialog_->window, "Trees", "Trees included", "Trees excluded") != GTK_RESPONSE_OK)
    return back_to_all(IDM_TREEALL);
  choice.all_trees = 0;
  // Copied back only after OK, so a cancelled selection leaves the scope list as it was.
  for (int t = 0; t < trees_in_mem; ++t) treescopelist[t] = selectlist[t] == 1;
  choice.tree_state = 1;
}

void TreeTaxonChoice::choose_tree_groups() {
  if (choice.tree_state == 2) return;
  if (!treescopelist || !selectlist) return back_to_all(IDM_TREEALL);
  gtkPrepare_selection(treegroupname, num_treegroups);
  if (resetscopelist(treescopelist, trees_in_mem, dialog_->window, "Tree Groups", "Groups Selected", "Unselected") !=
      GTK_RESPONSE_OK)
    return back_to_all(IDM_TREEALL);
  choice.all_trees = 0;
  // Turns the selected groups into a mark for each tree. Trees pass null where taxa pass the
  // taxgroup table.
  markselgroups(nullptr, selectlist, treescopelist, trees_in_mem);
  choice.tree_state = 2;
}

void TreeTaxonChoice::choose_taxa() {
  if (choice.taxon_state == 1) return;
  if (!taxscopelist || !selectlist) return back_to_all(IDM_TAXALL);
  gtkPrepare_selection(taxname, nt);
  // The scope list may hold kept or dropped taxa depending on direction_, so flags are converted
  // here and converted back after OK with the same direction.
  for (int i = 0; i < nt; ++i)
    selectlist[i] = static_cast<unsigned char>(taxon_flag_from_scope(taxscopelist[i], direction_));
  if (StartSelectFun(dialog_->window, "Taxa", "Selected", "Not selected") != GTK_RESPONSE_OK)
    return back_to_all(IDM_TAXALL);
  choice.all_taxa = 0;
  for (int i = 0; i < nt; ++i) taxscopelist[i] = taxon_scope_from_flag(selectlist[i], direction_);
  choice.taxon_state = 1;
}

void TreeTaxonChoice::choose_taxon_groups() {
  if (choice.taxon_state == 2) return;
  if (!taxscopelist || !selectlist) return back_to_all(IDM_TAXALL);
  gtkPrepare_selection(taxgroupname, 32);
  if (resetscopelist(taxscopelist, nt, dialog_->window, "Taxon Groups", "Groups Selected", "Unselected") !=
      GTK_RESPONSE_OK)
    return back_to_all(IDM_TAXALL);
  choice.all_taxa = 0;
  markselgroups(taxgroup, selectlist, taxscopelist, nt);
  choice.taxon_state = 2;
}

// Returns false for a number that is not one of the six scope radios, so the caller can handle its
// own controls.
bool TreeTaxonChoice::message(int number) {
  switch (number) {
    case IDM_TREEALL:
      choice.all_trees = 1;
      choice.tree_state = 0;
      return true;
    case IDM_TREESELECT:
      choose_trees();
      return true;
    case IDM_TREEGROUP:
      choose_tree_groups();
      return true;
    case IDM_TAXALL:
      choice.all_taxa = 1;
      choice.taxon_state = 0;
      return true;
    case IDM_TAXSELECT:
      choose_taxa();
      return true;
    case IDM_TAXGROUP:
      choose_taxon_groups();
      return true;
    default:
      return false;
  }
}

void TreeTaxonChoice::complete() const { complete_scope_lists(choice, treescopelist, trees_in_mem, taxscopelist, nt); }

void send_with_scopes(const std::string& text) {
  // The named guard holds the setting until gtkXol returns; as an unnamed temporary it would end
  // before the command ran.
  const Keep<int> scopes = keep_use_menuscopes(1);
  gtkXol(text.c_str());
}
