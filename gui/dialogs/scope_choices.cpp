/*
 * Wraps GTK controls in null-tolerant helpers and lets the user pick trees, characters or taxa
 * into the scope lists. A radio click reaches scope_radio_clicked, which calls one of the choosers
 * through the side's function pointers and records the outcome in the caller's flag and choice.
 * The choosers share the global selectlist as scratch space: it is prepared for the number of
 * items, preset, edited by the dialog and then copied back. Because of that sharing, one chooser
 * has to finish before another starts.
 */
#include "gui/dialogs/scope_choices.h"

#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

int spin_value(GtkWidget* spin) { return spin ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)) : 0; }
bool is_active(GtkWidget* toggle) { return toggle && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)); }
void set_active(GtkWidget* toggle, bool on) {
  if (toggle) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), on ? TRUE : FALSE);
}
void set_sensitive(GtkWidget* widget, bool on) {
  if (widget) gtk_widget_set_sensitive(widget, on ? TRUE : FALSE);
}
void show_widget(GtkWidget* widget, bool shown) {
  if (!widget) return;
  if (shown)
    gtk_widget_show(widget);
  else
    gtk_widget_hide(widget);
}
void set_label_text(GtkWidget* label, const char* text) {
  if (label && GTK_IS_LABEL(label)) gtk_label_set_text(GTK_LABEL(label), text);
}

bool any_tree_group() {
  // The count and the table are both tested first, since either may be unset while no groups
  // exist.
  if (treegroupcells < 1 || !treegroupdef) return false;
  for (int w = 0; w < treegroupcells; ++w)
    if (treegroupdef[w]) return true;
  return false;
}

void connect_named(const DialogState& d, std::initializer_list<NamedControl> controls) {
  // An id that the dialog lacks is skipped. The number travels inside the user-data pointer
  // itself, so nothing has to be allocated or kept alive for the handler.
  for (const NamedControl c : controls)
    if (GtkWidget* w = d.object(c.id))
      g_signal_connect(w, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(c.number));
}

void scope_radio_clicked(DialogState& d, const ScopeRadios& side, int which, int& all, int& choice) {
  const char* const ids[] = {side.all_id, side.select_id, side.group_id};
  // The index check comes first because which selects from ids; the radio that was just switched
  // off also stops here.
  if (which < 0 || which > 2 || !is_active(d.object(ids[which]))) return;
  if (which == 0) {
    all = 1, choice = 0;
    return;
  }
  // Only a confirmed chooser sets choice to 1 or 2, so a further click on the same radio does not
  // open the chooser again.
  if (choice == which) return;
  if ((which == 1 ? side.select : side.groups)(d.window)) {
    all = 0, choice = which;
    return;
  }
  // The state is held at 1 while the "all" radio is switched back on, so a dialog procedure that
  // answers only at state 2 ignores the resulting click. The flag and choice are therefore set by
  // hand below.
  const Keep<int> quiet(d.state, 1);
  set_active(d.object(side.all_id), true);
  all = 1, choice = 0;
}

bool choose_trees(GtkWidget* parent) {
  if (!treescopelist) return false;
  gtkPrepare_selection(nullptr, trees_in_mem);
  // Preparing the selection has to come first, as this loop then fills in the preset for each
  // tree.
  for (int t = 0; t < trees_in_mem; ++t) selectlist[t] = treescopelist[t] > 0;
  if (StartSelectFun(parent, "Trees", "Trees included", "Trees excluded") != GTK_RESPONSE_OK) return false;
  for (int t = 0; t < trees_in_mem; ++t) treescopelist[t] = selectlist[t] == 1;
  return true;
}

bool choose_tree_groups(GtkWidget* parent) {
  if (!treescopelist) return false;
  gtkPrepare_selection(treegroupname, num_treegroups);
  if (resetscopelist(treescopelist, trees_in_mem, parent, "Tree Groups", "Groups Selected", "Unselected") !=
      GTK_RESPONSE_OK)
    return false;
  // Here selectlist holds one entry per group, not per tree; markselgroups carries the chosen
  // groups over to the trees' list.
  markselgroups(nullptr, selectlist, treescopelist, trees_in_mem);
  return true;
}

bool choose_chars(GtkWidget* parent) {
  if (!charscopelist) return false;
  ischarselection = 1;
  gtkPrepare_selection(charnames, nc);
  for (int c = 0; c < nc; ++c) selectlist[c] = charscopelist[c] > 0;
  const bool ok = StartSelectFun(parent, "Characters", "Characters included", "Characters excluded") == GTK_RESPONSE_OK;
  // Cleared before the result is tested, so that a cancelled dialog does not leave the mark on for
  // the next selection.
  ischarselection = 0;
  if (!ok) return false;
  for (int c = 0; c < nc; ++c) charscopelist[c] = selectlist[c] == 1;
  return true;
}

bool choose_char_groups(GtkWidget* parent) {
  if (!charscopelist) return false;
  gtkPrepare_selection(chargroupname, 32);
  if (resetscopelist(charscopelist, nc, parent, "Char. Groups", "Groups Selected", "Unselected") != GTK_RESPONSE_OK)
    return false;
  markselgroups(chargroup, selectlist, charscopelist, nc);
  return true;
}

bool choose_taxa_kept(GtkWidget* parent, const char* title, const char* left, const char* right) {
  if (!taxscopelist) return false;
  gtkPrepare_selection(taxname, nt);
  // The list marks taxa left out while the dialog selects taxa kept, so the sense is inverted here
  // and again after OK. A taxon with 0 is preset to 1, and if it stays selected it is stored as 1
  // - 1 = 0.
  for (int t = 0; t < nt; ++t) selectlist[t] = taxscopelist[t] <= 0;
  if (StartSelectFun(parent, title, left, right) != GTK_RESPONSE_OK) return false;
  for (int t = 0; t < nt; ++t) taxscopelist[t] = 1 - (selectlist[t] == 1);
  return true;
}

bool choose_taxa_left_out(GtkWidget* parent, const char* title, const char* left, const char* right) {
  if (!taxscopelist) return false;
  gtkPrepare_selection(taxname, nt);
  // No inversion here, unlike choose_taxa_kept: a selected taxon is one left out, and is stored as
  // 1.
  for (int t = 0; t < nt; ++t) selectlist[t] = taxscopelist[t] > 0;
  if (StartSelectFun(parent, title, left, right) != GTK_RESPONSE_OK) return false;
  for (int t = 0; t < nt; ++t) taxscopelist[t] = selectlist[t] == 1;
  return true;
}

bool choose_taxon_groups(GtkWidget* parent) {
  if (!taxscopelist) return false;
  gtkPrepare_selection(taxgroupname, 32);
  if (resetscopelist(taxscopelist, nt, parent, "Taxon Groups", "Groups Selected", "Unselected") != GTK_RESPONSE_OK)
    return false;
  markselgroups(taxgroup, selectlist, taxscopelist, nt);
  return true;
}

void mark_all_trees_used() {
  if (treescopelist)
    for (int t = 0; t < trees_in_mem; ++t) treescopelist[t] = 1;
}
void mark_all_chars_used() {
  if (charscopelist)
    for (int c = 0; c < nc; ++c) charscopelist[c] = 1;
}
void mark_no_taxa_out() {
  if (taxscopelist)
    for (int t = 0; t < nt; ++t) taxscopelist[t] = 0;
}
