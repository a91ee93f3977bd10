// The tree-and-taxon scope dialog, which fills treescopelist and
// taxscopelist for the command the menu handler runs next (Prune taxa, List
// common synapomorphies), and the active-taxa dialog of Data > Active taxa,
// which sends "taxcode ;" with the taxa chosen.
#include <algorithm>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/selects.h"
#include "gui/selects_private.h"
#include "optim/optim.h"
#include "trees/trees.h"

int cantselectallnodes = 0;

namespace {

// The message numbers of the scope dialog's radio buttons.
constexpr int TREE_ALL = 738, TREE_SELECT = 739, TREE_GROUP = 740;
constexpr int TAX_ALL = 741, TAX_SELECT = 742, TAX_GROUP = 747;

// The scope dialog while it is open.
DialogState scope;
int all_trees = 1, tree_mode = 0;  // tree mode: 0 all, 1 a selection, 2 tree groups
int all_taxa = 1, taxon_mode = 0;  // taxon mode: 0 all, 1 a selection, 2 taxon groups
int taxon_items = 0;               // items of the taxon side: nt, or nodz with internal nodes
int taxa_count = 0;                // the taxa of the data set (nt may stand for nodz meanwhile)

// Switches a radio button on while the dialog ignores the messages that the
// switch sends.
void choose_quietly(int number) {
  Keep<int> building(scope.state, 1);
  if (GtkWidget* radio = scope.control(number)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio), TRUE);
}

void trees_back_to_all() {
  choose_quietly(TREE_ALL);
  all_trees = 1;
  tree_mode = 0;
}

// After a cancelled choice of taxa: back to all taxa, except where all taxa
// may not be chosen; there the choice of taxa one by one stays, with the
// scope list as it was.
void taxa_after_cancel() {
  if (cantselectallnodes) {
    choose_quietly(TAX_SELECT);
    all_taxa = 0;
    taxon_mode = 1;
    return;
  }
  choose_quietly(TAX_ALL);
  all_taxa = 1;
  taxon_mode = 0;
}

void choose_trees() {
  if (tree_mode == 1 || !treescopelist) return;
  gtkPrepare_selection(nullptr, trees_in_mem);
  for (int t = 0; t < trees_in_mem; ++t) selectlist[t] = treescopelist[t] > 0;
  if (StartSelectFun(scope.control(TREE_SELECT), "Trees", "Trees included", "Trees excluded") != GTK_RESPONSE_OK) {
    trees_back_to_all();
    return;
  }
  all_trees = 0;
  for (int t = 0; t < trees_in_mem; ++t) treescopelist[t] = selectlist[t] == 1;
  tree_mode = 1;
}

void choose_tree_groups() {
  if (tree_mode == 2 || !treescopelist) return;
  gtkPrepare_selection(treegroupname, num_treegroups);
  if (resetscopelist(treescopelist, trees_in_mem, scope.control(TREE_GROUP), "Tree Groups", "Groups Selected",
                     "Unselected") == GTK_RESPONSE_CANCEL) {
    trees_back_to_all();
    return;
  }
  all_trees = 0;
  markselgroups(nullptr, selectlist, treescopelist, trees_in_mem);
  tree_mode = 2;
}

// While all taxa may not be chosen, the taxon selection opens again at every
// click of its button: always without taxon groups (no other taxon button
// can be used), and with groups whenever the button is on (a click that
// switches it off, choosing groups instead, opens nothing).
bool reopen_taxa() {
  if (!cantselectallnodes) return false;
  if (!taxgroupdef) return true;
  GtkWidget* radio = scope.control(TAX_SELECT);
  return radio && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radio));
}

void choose_taxa() {
  if ((taxon_mode == 1 && !reopen_taxa()) || !taxscopelist) return;
  gtkPrepare_selection(taxname, taxon_items);
  for (int i = 0; i < taxon_items; ++i) selectlist[i] = taxscopelist[i] > 0;
  if (StartSelectFun(scope.control(TAX_SELECT), "Taxa", "Selected", "Not selected") != GTK_RESPONSE_OK) {
    taxa_after_cancel();
    return;
  }
  all_taxa = 0;
  for (int i = 0; i < taxon_items; ++i) taxscopelist[i] = selectlist[i] == 1;
  taxon_mode = 1;
}

void choose_taxon_groups() {
  if (taxon_mode == 2 || !taxscopelist) return;
  gtkPrepare_selection(taxgroupname, 32);
  if (resetscopelist(taxscopelist, taxon_items, scope.control(TAX_GROUP), "Taxon Groups", "Groups Selected",
                     "Unselected") == GTK_RESPONSE_CANCEL) {
    taxa_after_cancel();
    return;
  }
  all_taxa = 0;
  // Group words exist for the taxa only, also while nodes are offered.
  markselgroups(taxgroup, selectlist, taxscopelist, taxa_count);
  taxon_mode = 2;
}

// A message of the open dialog.
void scope_message(int number) {
  switch (number) {
    case TREE_ALL:
      all_trees = 1;
      tree_mode = 0;
      break;
    case TREE_SELECT:
      choose_trees();
      break;
    case TREE_GROUP:
      choose_tree_groups();
      break;
    case TAX_ALL:
      all_taxa = 1;
      taxon_mode = 0;
      break;
    case TAX_SELECT:
      choose_taxa();
      break;
    case TAX_GROUP:
      choose_taxon_groups();
      break;
    default:  // 743 to 746 and anything else: nothing
      break;
  }
}

// Opens the dialog and runs it to its end.
void open_scope_dialog(const char* title, GtkWidget* parent) {
  wipetag(&schtag);
  wipetag(&opttag);
  all_trees = 1, tree_mode = 0, all_taxa = 1, taxon_mode = 0;
  taxa_count = nt;
  taxon_items = select_htus ? nodz : nt;
  scope.open("dialog_Select_Trees_and_Taxa", SelectTreesTaxaFunc, title, parent);
  if (cantselectallnodes) {
    all_taxa = 0;
    taxon_mode = 1;
    if (taxscopelist) std::fill_n(taxscopelist, taxon_items, 0);
    gtk_widget_set_sensitive(scope.control(TAX_ALL), FALSE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scope.control(TAX_SELECT)), TRUE);
  }
  if (!taxgroupdef) gtk_widget_set_sensitive(scope.control(TAX_GROUP), FALSE);
  // The selection memory is sized while the taxon side counts its items, so
  // that presets over the taxon side stay inside it.
  const Keep<int> items = keep_taxon_count(taxon_items);
  if (!gtkPrepare_selmem()) {
    exvalis = 0;
    scope.close();
    return;
  }
  // With internal nodes, the taxon names are replaced for the life of the
  // dialog by a table of nodz names: the taxa's, then empty ones.
  char** const taxa_names = taxname;
  char** table = taxa_names;
  if (select_htus) {
    table = static_cast<char**>(loram(sizeof(char*) * static_cast<size_t>(nodz)));
    char* empty = static_cast<char*>(zloram(1));
    for (int i = 0; i < nodz; ++i) table[i] = i < taxa_count ? taxa_names[i] : empty;
  }
  const Keep<char**> names = keep_taxname(table);
  for (int number : {TREE_ALL, TREE_SELECT, TREE_GROUP, TAX_ALL, TAX_SELECT, TAX_GROUP}) scope.connect(number);
  gtk_widget_grab_focus(scope.object("IDOK"));
  const int items_then = taxon_items;
  scope.run([items_then] {
    if (all_taxa && taxscopelist) std::fill_n(taxscopelist, items_then, 1);
    if (all_trees && trees_in_mem && treescopelist) std::fill_n(treescopelist, trees_in_mem, 1);
  });
  gtkFree_selmem();
}

}  // namespace

void SelectTreesTaxaFunc(DialogMsg msg, GtkWidget* parent) {
  if (msg.opening()) {
    if (!scope.state) open_scope_dialog(msg.title, parent);
    return;
  }
  if (scope.state == 2) scope_message(msg.number);
}

// ---------------------------------------------------------------------------
// Active taxa
// ---------------------------------------------------------------------------

void data_taxa_activate_callback3(GtkToggleButton* radio, gpointer flag) {
  if (!gtk_toggle_button_get_active(radio) || !taxscopelist || !taxact) return;
  int& all = *static_cast<int*>(flag);
  gtkPrepare_selection(taxname, nt);
  for (int i = 0; i < nt; ++i) selectlist[i] = taxact[i] ? 1 : 0;
  if (autorun_typed_menu) {
    autorun_typed_menu = 0;
    all = 0;
  } else if (StartSelectFun(GTK_WIDGET(radio), "Taxa", "Active Taxa", "Inactive Taxa") == GTK_RESPONSE_OK) {
    all = 0;
  }
  for (int i = 0; i < nt; ++i) taxscopelist[i] = selectlist[i] == 1;
  if (outgroup >= 0 && outgroup < nt && taxscopelist[outgroup] != 1) {
    nametheitem(outgroup);
    const std::string name = itemname;
    msg_box_ok("Note...", ("Cannot deactivate taxon " + name + "\n--it is the current outgroup.\n" +
                           "You must designate a new outgroup if\nyou wish to deactivate " + name + "\n")
                              .c_str());
    taxscopelist[outgroup] = 1;
  }
}

void data_taxa_activate(GtkWidget* window) {
  if (refused_under_autorun() || !gtkPrepare_selmem()) return;
  int all = 1;
  bool ok;
  {
    BuiltDialog d("taxa_select", "Taxa", window);
    gtk_widget_set_sensitive(d.get("radio_select_group_taxa"), taxgroupdef != 0);
    g_signal_connect(d.get("radio_all_taxa"), "toggled", G_CALLBACK(select_all_items), &all);
    g_signal_connect(d.get("radio_select_group_taxa"), "toggled", G_CALLBACK(select_taxon_groups), &all);
    g_signal_connect(d.get("radio_select_taxa"), "toggled", G_CALLBACK(data_taxa_activate_callback3), &all);
    gtk_widget_grab_focus(d.get("button_ok"));
    ok = d.run() == GTK_RESPONSE_OK;
  }
  if (!ok || !taxscopelist) {
    gtkFree_selmem();
    return;
  }
  const Keep<int> scopes = keep_use_menuscopes(1);
  gtkFree_selmem();
  for (int i = 0; i < nt; ++i) {
    if (all) taxscopelist[i] = 1;
    if (taxscopelist[i] != 1) taxscopelist[i] = -1;
  }
  gtkXol("taxcode ;");
}
