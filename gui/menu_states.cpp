// The menu states: which items of the menu bar are usable and which carry a
// check mark, recomputed from the interpreter's state after every command.
// The rules are one table of rows (top menu, item, when sensitive, when
// marked); the walk that applies them finds items by their widget names.
#include <cstring>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "macro/macro.h"
#include "optim/optim.h"
#include "output/output.h"
#include "parallel/parallel.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// The check mark U+2714, as the label holds it (UTF-8).
constexpr const char* CHECK_MARK = "\xe2\x9c\x94";

// GTK answers with the name of the widget's type when no name was set, so an unnamed item usually
// compares as a type name, not as an empty string. The pointer belongs to the widget: compare it
// at once and never free it.
const char* widget_name(GtkWidget* w) {
  const char* name = gtk_widget_get_name(w);
  return name ? name : "";
}

// The type test comes first because a container may hold children that are not menu items. It also
// turns down null, so a caller gets null both for a wrong widget and for an item that opens
// nothing.
GtkWidget* submenu_of(GtkWidget* item) {
  return GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
}

// The top item of the menu bar with that widget name (items without a name
// are passed over), or null.
GtkWidget* top_named(const char* top) {
  // Looks at the direct children of the bar and does not descend, so an item inside a submenu is
  // never taken for a top item, even if it has the same name.
  for (GtkWidget* w : children_of(window_menubar())) {
    const char* name = widget_name(w);
    if (!*name) continue;
    if (!std::strcmp(name, top)) return w;
  }
  return nullptr;
}

// Searches depth first: an item's own name is tested before its submenu is entered, and the first
// match wins, so a name used twice under one top item reaches the earlier one. A null menu has no
// children and gives null.
GtkWidget* find_in(GtkWidget* menu, const char* name) {
  for (GtkWidget* w : children_of(menu)) {
    const char* own = widget_name(w);
    // An item with an empty name is skipped together with its submenu, so nothing below it can be
    // found. A submenu's parent item must therefore carry a name.
    if (!*own) continue;
    if (!std::strcmp(own, name)) return w;
    if (GtkWidget* sub = submenu_of(w))
      if (GtkWidget* found = find_in(sub, name)) return found;
  }
  return nullptr;
}

// --- Conditions of the table: the interpreter's state -----------------------

bool always() { return true; }
// The conditions take no arguments and read the globals at the moment of the call, so a row of the
// table can name them directly and each pass sees the current state. They should stay cheap and
// free of side effects, since several rows share one condition.
bool data() { return datatag != 0; }
bool trees() { return trees_in_mem > 0; }
bool data_and_trees() { return data() && trees(); }
bool several_trees() { return trees_in_mem > 1; }
bool tree_file_open() { return treefile != nullptr; }
bool tree_file_and_trees() { return tree_file_open() && trees(); }
bool log_open() { return !logfilename.empty(); }
bool tags_exist() { return txtdatin != 0; }
bool characters() { return nc > 0; }
bool data_and_characters() { return data() && nc > 0; }
bool trees_and_characters() { return trees() && nc > 0; }
bool char_names() { return cnamestag != 0; }
bool data_trees_names() { return data() && trees() && char_names(); }
bool constraints() { return consttag != 0; }
bool constraints_and_trees() { return constraints() && trees(); }
bool landmarks() { return landnc > 0; }
bool landmarks_and_trees() { return landmarks() && trees(); }
bool data_and_landmarks() { return data() && landmarks(); }
bool continuous() { return num_continuous_chars > 0; }
bool blocks() { return nblocks > 0; }
bool taxonomy_allowed() { return allow_taxonomy != 0; }
// The order of the tests matters: the pointer and nt are checked before the array is indexed. With
// nt at 10, entry 10 is read and the condition fails if it holds 11.
bool taxonomy_tree_exists() { return taxonomy_tree && nt > 0 && taxonomy_tree[nt] != nt + 1; }
bool taxonomy_selection() { return data() && taxonomy_allowed() && taxonomy_tree_exists(); }
// Trees in memory are enough once there are data. With none, the item stays usable if the last
// tree selection was by taxonomy and a taxonomy can still be selected from.
bool define_constraints() { return data() && (trees() || (last_selectree_is_taxo && taxonomy_selection())); }
// Two trees or more are enough by themselves; a single tree counts only while doautowt is zero. No
// trees gives false in either case.
bool bremer() { return trees_in_mem > 1 || (trees_in_mem == 1 && !doautowt); }
bool taxon_groups() { return taxgroupdef != 0; }
bool vault() { return have_vault != 0; }
// The bound is strict: with a maximum of 5, four stored trees leave the item usable and five gray
// it.
bool vault_has_room() { return trees() && trees_in_vault < max_vault_trees; }
// Needs something to fetch and a free place to put it, so a full tree memory grays the item even
// when the vault holds trees.
bool vault_to_memory() { return trees_in_vault > 0 && trees_in_mem < maxtrees; }
bool vault_has_trees() { return trees_in_vault > 0; }
bool reference_tree() { return defined_ref != 0; }
bool plain_fit() { return !userdef_weighting_func && !doautowt; }
// Logical rules of character dependences are not kept yet: never defined.
bool logical_rules_and_trees() { return false; }
bool merge_names() { return char_names() && nc > 1; }
bool sankoff_costs() { return have_sankoff && data() && nc > 0; }
bool shown_in_original_scale() { return display_in_original_scale && continuous(); }
// Without data the submenu stays reachable whatever the other settings, because its item for
// enabling dependences is usable just then. Once data are read, it takes links to be allowed and
// at least two characters.
bool dependences_menu() { return (xlinks_allowed && nc > 1) || !data(); }
bool no_data() { return !data(); }
bool links_allowed() { return xlinks_allowed != 0; }
bool data_and_links_allowed() { return data() && links_allowed(); }
bool dependences() { return have_xlinks != 0; }
// Getting dependences from names also asks for inapplicables recoded as
// step matrices (inapps_as_sankoff below 0), which cannot be set yet.
bool dependences_from_names() { return false; }
bool links_not_disabled() { return !disable_existing_links; }
bool quick_collapsing() { return quick_collapse != 0; }
bool time_out() { return mytimeout != 0; }
// Parallel runs through the window: usable once parallel runs are enabled
// (tasks to use); the delayer is marked while jobs run at once.
bool parallel() { return can_do_parallel != 0; }
// The sense is inverted: the mark shows while delay_parallel_runs is zero. Keep the negation if
// the variable is ever tested elsewhere for the same item.
bool parallel_delayed() { return !delay_parallel_runs; }
bool parallel_right_away() { return parallel_get_right_away != 0; }
bool parallel_on_hosts() { return parallel() && numhosts > 1; }
// The running jobs are listed, got or killed only while some job runs (the
// job table filled without asking the tasks); their hosts are shown only on
// a machine of several hosts.
bool parallel_jobs() { return data() && parallel() && fill_jobinfo(nullptr, 0) > 0; }
// Asks for running jobs first and for the number of hosts second, so with no data or no parallel
// runs nothing is looked up in the job table.
bool parallel_jobs_on_hosts() { return parallel_jobs() && numhosts > 1; }
bool tree_groups_automatic() { return autotreegroups != 0; }
bool stopwatch() { return timemenus != 0; }
bool include_all_taxa() { return send_to_base != 0; }
bool locked() { return lockedtree != 0; }
bool extended_weighting() { return data() && dopiwe && !doautowt && userdef_fitf; }
bool warn_overwrite() { return warn_before_overwriting_files != 0; }
bool species_names_only() { return max_namesize_on_output < 0; }
bool taxonomy_for_selections() { return last_selectree_is_taxo != 0; }
bool warnings() { return warning != 0; }
bool simpler_progress() { return !graph_report_mode; }
bool macros() { return domacros != 0; }
bool buttons_only() { return !react_to_keys_in_dialogs; }
bool check_typos() { return admit_inner_typos != 0; }
bool treeview_scores() { return report_treeview_scores != 0; }
bool tools_shown() { return tools_visible != 0; }
// The variable silent is a set of bits: 4 stands for the screen and 1 for the file. A value of 5
// marks both items, and a value of 4 marks this one alone.
bool no_screen_output() { return (silent & 4) != 0; }
bool no_file_output() { return (silent & 1) != 0; }
// This and the next four conditions test different pairs of celldim and data_type, so at most one
// of the format items is marked. For example, celldim 4 marks the amino item with data_type 4 but
// the 32-state item with data_type 1.
bool dna() { return celldim == 1 && data_type == 2; }
bool amino() { return celldim == 4 && data_type == 4; }
bool states32() { return celldim == 4 && data_type == 1; }
bool states16() { return celldim == 2 && data_type == 1; }
bool states8() { return celldim == 1 && data_type == 1; }
bool gaps_missing() { return read_gaps_as_missing != 0; }
bool previews() { return preview_trees != 0; }
bool node_numbers() { return !nakedtree; }
// Compares two values rather than testing a flag, so the mark follows whichever table set
// printable currently equals.
bool optional_tables() { return printable == printable_optional; }
bool charnames_used() { return use_charnames != 0; }
bool taxnames_used() { return usetaxnames != 0; }
bool color_map() { return do_color_map != 0; }
bool command_line() { return cmd_line_is_on != 0; }
bool boxtree_tools() { return show_boxtree_tools != 0; }
bool new_line_tags() { return new_line_for_tags != 0; }
bool storing_tags() { return store_treemsg != 0; }

}  // namespace

// Returns a copy of the child list, so a caller may loop over it without holding the GTK list. The
// widgets stay owned by their container: the pointers are borrowed and must not outlive it. Null
// or a widget that is no container gives an empty vector.
std::vector<GtkWidget*> children_of(GtkWidget* shell) {
  std::vector<GtkWidget*> out;
  if (!shell || !GTK_IS_CONTAINER(shell)) return out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  // Frees the list cells alone; the children they point to are not released.
  g_list_free(list);
  return out;
}

// Each row gives a top item, an item below it, the condition for being sensitive and the condition
// for the check mark. An empty item name means the top item itself. A null condition leaves that
// property as it was, so a row with a null third column never grays its item. The item must lie
// under the top named in its row, because the search does not look elsewhere; a name that is not
// found is passed over silently.
const MenuStateRule menu_state_rules[] = {
    {"file", "", always, nullptr},
    {"file", "file_read", data, nullptr},
    {"file", "file_SubTree_open", data_and_trees, nullptr},
    {"file", "file_SubTree_openAppend", data_and_trees, nullptr},
    {"file", "file_SubTree_save", tree_file_and_trees, nullptr},
    {"file", "file_SubTree_close", tree_file_open, nullptr},
    {"file", "file_SubOutput_close", log_open, nullptr},
    {"file", "file_SubOutput_save", log_open, nullptr},
    {"file", "file_Close", data, nullptr},
    {"trees", "", data, nullptr},
    {"trees", "trees_view", trees, nullptr},
    {"trees", "trees_display", trees, nullptr},
    {"trees", "trees_SubTree", trees, nullptr},
    {"trees", "trees_SubMultiple", data, nullptr},
    {"trees", "trees_SubMultiple_new", data, new_line_tags},
    {"trees", "trees_SubMultiple_store", data, storing_tags},
    {"trees", "trees_SubMultiple_show", tags_exist, nullptr},
    {"trees", "trees_show_tags_as_colors", tags_exist, nullptr},
    {"trees", "trees_SubMultiple_edit", tags_exist, nullptr},
    {"trees", "trees_SubMultiple_SubExport", tags_exist, nullptr},
    {"trees", "trees_SubMultiple_SubExport_bw", tags_exist, nullptr},
    {"trees", "trees_SubMultiple_SubExport_color", tags_exist, nullptr},
    {"trees", "trees_consensus", trees, nullptr},
    {"trees", "trees_swap", trees, nullptr},
    {"trees", "trees_SubTreeBuffer", trees, nullptr},
    {"trees", "trees_SubTreeBuffer_create", trees, nullptr},
    {"trees", "trees_SubDescribe", trees, nullptr},
    {"trees", "trees_reroot", trees, nullptr},
    {"trees", "trees_SubTaxonomy_Groups", trees, nullptr},
    {"trees", "trees_SubTaxonomy_Label", trees, nullptr},
    {"trees", "trees_SubTaxonomy_GroupFits", trees, nullptr},
    {"trees", "trees_super", several_trees, nullptr},
    {"trees", "trees_SubComparisons", several_trees, nullptr},
    {"trees", "trees_SubTreeBuffer_compare", several_trees, nullptr},
    {"trees", "trees_SubTreeBuffer_select", several_trees, nullptr},
    {"trees", "trees_bremer", bremer, nullptr},
    {"trees", "trees_SubMonophyly", constraints_and_trees, nullptr},
    {"trees", "trees_random", data, nullptr},
    {"trees", "trees_SubTaxonomy", taxonomy_allowed, nullptr},
    {"trees", "trees_SubComparisons_optimize", taxon_groups, nullptr},
    {"trees", "trees_treevault", vault, nullptr},
    {"trees", "trees_treevault_save_to", vault_has_room, nullptr},
    {"trees", "trees_treevault_get_from", vault_to_memory, nullptr},
    {"trees", "trees_treevault_clear", vault_has_trees, nullptr},
    {"opt", "", trees_and_characters, nullptr},
    {"opt", "opt_SubSynapo_text", data_trees_names, nullptr},
    {"opt", "opt_compare", reference_tree, nullptr},
    {"opt", "opt_compareFits", reference_tree, nullptr},
    {"opt", "opt_SubWeighted_fit", plain_fit, nullptr},
    {"opt", "opt_SubCharacters_map", landmarks, nullptr},
    {"opt", "opt_SubCharacters_Land_SVG", landmarks_and_trees, nullptr},
    {"opt", "opt_ImpossAncs", logical_rules_and_trees, nullptr},
    {"data", "data_SubEdit", data, nullptr},
    {"data", "data_showMatrix", data, nullptr},
    {"data", "data_SubTaxon", data, nullptr},
    {"data", "data_outgroup", data, nullptr},
    {"data", "data_show", data, nullptr},
    {"data", "data_taxa", data, nullptr},
    {"data", "data_savedata", data, nullptr},
    {"data", "data_exportdata", data, nullptr},
    {"data", "data_SubExport_TPS", data_and_landmarks, nullptr},
    {"data", "data_define", define_constraints, nullptr},
    {"data", "data_showConstraints", constraints, nullptr},
    {"data", "data_SubCharacterGroups", characters, nullptr},
    {"data", "data_character", characters, nullptr},
    {"data", "data_SubEdit_merge", merge_names, nullptr},
    {"data", "data_SubCharacterStatus", data_and_characters, nullptr},
    {"data", "data_showMin", data_and_characters, nullptr},
    {"data", "data_SubCharacterStatus_showChange", sankoff_costs, nullptr},
    {"data", "data_SubCharacterStatus_cont", continuous, shown_in_original_scale},
    {"data", "data_list", char_names, nullptr},
    {"data", "data_show_landims", landmarks, nullptr},
    {"data", "data_SubEdit_landmark", landmarks, nullptr},
    {"data", "data_SubCharacterGroups_select", blocks, nullptr},
    {"data", "data_SubCharacterGroups_active", blocks, nullptr},
    {"data", "data_SubCharacterDependences", dependences_menu, nullptr},
    {"data", "data_SubCharacterDependences_enable", no_data, links_allowed},
    {"data", "data_Link_Options", data_and_links_allowed, nullptr},
    {"data", "data_SubCharacterDependences_define", data_and_links_allowed, nullptr},
    {"data", "data_LinkHomologs", data_and_links_allowed, nullptr},
    {"data", "data_SubCharacterDependences_undefine", dependences, nullptr},
    {"data", "data_SubCharacterDependences_show", dependences, nullptr},
    {"data", "data_SubCharacterDependences_showState", dependences, nullptr},
    {"data", "data_SubCharacterDependences_CountStates", dependences, nullptr},
    {"data", "data_SubCharacterDependences_showTransformations", dependences, nullptr},
    {"data", "data_Dependences_Save", dependences, nullptr},
    {"data", "data_SubCharacterDependences_get", dependences_from_names, nullptr},
    {"data", "data_SubCharacterDependences_current", dependences, links_not_disabled},
    {"analyze", "", data, nullptr},
    {"analyze", "analyze_quick", nullptr, quick_collapsing},
    {"analyze", "analyze_timeout", nullptr, time_out},
    {"analyze", "analyze_handle_parallel", nullptr, parallel},
    {"analyze", "analyze_parallel_delayer", parallel, parallel_delayed},
    {"analyze", "analyze_parallel_waiter", parallel, parallel_right_away},
    {"analyze", "analyze_parallel_killer", parallel_jobs, nullptr},
    {"analyze", "analyze_parallel_shower", parallel_jobs, nullptr},
    {"analyze", "analyze_parallel_locator", parallel_jobs_on_hosts, nullptr},
    {"analyze", "analyze_parallel_host_selecter", parallel_on_hosts, nullptr},
    {"analyze", "analyze_parallel_hostatus", parallel_on_hosts, nullptr},
    {"analyze", "analyze_parallel_num_tasker", parallel, nullptr},
    {"analyze", "analyze_parallel_xmem", parallel, nullptr},
    {"settings", "", always, nullptr},
    {"settings", "settings_add", nullptr, tree_groups_automatic},
    {"settings", "settings_stopwatch", nullptr, stopwatch},
    {"settings", "settings_include", nullptr, include_all_taxa},
    {"settings", "settings_lock", nullptr, locked},
    {"settings", "settings_SubTaxonomy", taxonomy_allowed, nullptr},
    {"settings", "settings_SubTaxonomy_copy", tags_exist, nullptr},
    {"settings", "settings_SubLandmarks", landmarks, nullptr},
    {"settings", "settings_SubImplied_Extended", extended_weighting, nullptr},
    {"settings", "settings_SubReport_warnOverwrite", nullptr, warn_overwrite},
    {"settings", "settings_SubTaxonomy_Display", nullptr, species_names_only},
    {"settings", "settings_lastelectree_is_taxo", taxonomy_selection, taxonomy_for_selections},
    {"settings", "settings_SubReport_warnings", nullptr, warnings},
    {"settings", "settings_report_modes", nullptr, simpler_progress},
    {"settings", "settings_enable", nullptr, macros},
    {"settings", "settings_SubReport_react", nullptr, buttons_only},
    {"settings", "settings_check_typos", nullptr, check_typos},
    {"settings", "settings_report_view_score", nullptr, treeview_scores},
    {"settings", "settings_tools", nullptr, tools_shown},
    {"format", "", always, nullptr},
    {"format", "format_SubDisplay_no", nullptr, no_screen_output},
    {"format", "format_SubFileDisplay_no", nullptr, no_file_output},
    {"format", "format_SubData_dna", nullptr, dna},
    {"format", "format_SubData_amino", nullptr, amino},
    {"format", "format_SubData_32", nullptr, states32},
    {"format", "format_SubData_16", nullptr, states16},
    {"format", "format_SubData_8", nullptr, states8},
    {"format", "format_SubData_compress", data, nullptr},
    {"format", "format_SubData_read", nullptr, gaps_missing},
    {"format", "format_preview_trees", nullptr, previews},
    {"format", "format_show_node", nullptr, node_numbers},
    {"format", "format_optional", nullptr, optional_tables},
    {"format", "format_use_charnames", nullptr, charnames_used},
    {"format", "format_taxnames", nullptr, taxnames_used},
    {"format", "format_map", nullptr, color_map},
    {"format", "format_SubDisplay_search", command_line, nullptr},
    {"format", "format_boxtree_tools", nullptr, boxtree_tools},
    {"help", "", always, nullptr},
};
// Taken from the array itself, so a new row is applied without changing a number by hand.
const int menu_state_rule_count = static_cast<int>(sizeof menu_state_rules / sizeof menu_state_rules[0]);

// The mark is part of the label text, not a GTK check item. The label is cut at its first byte
// outside ASCII and the mark is added again if wanted, so repeated calls do not pile up marks.
// Item labels must therefore be plain ASCII: anything from the first accented letter onward would
// be lost.
void markit(GtkWidget* item, int on) {
  if (!GTK_IS_MENU_ITEM(item)) return;
  const char* old = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  std::string label = old ? old : "";
  // The cast in the loop is needed where char is signed: the first byte of the mark, 0xE2, would
  // read as -30, pass as below 128 and never stop the scan.
  size_t cut = 0;
  while (cut < label.size() && static_cast<unsigned char>(label[cut]) < 128) ++cut;
  label.resize(cut);
  if (on) {
    // The space is added only if missing. "Save" becomes "Save" plus a space and the mark;
    // unmarking leaves "Save" with the trailing space, and the next marking reuses that space
    // instead of adding a second.
    if (label.empty() || label.back() != ' ') label += ' ';
    label += CHECK_MARK;
  }
  // The label is set only when the text differs, which spares GTK a redraw for the many items
  // whose state did not change since the last pass.
  if (!old || label != old) gtk_menu_item_set_label(GTK_MENU_ITEM(item), label.c_str());
}

// Reads the state back from the label by the same rule that markit uses: any byte from 128 up
// counts as the mark. The two must change together. A widget that is no menu item, or a null
// label, counts as unmarked.
int menuismarked(GtkWidget* item) {
  if (!GTK_IS_MENU_ITEM(item)) return 0;
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  for (const char* p = label ? label : ""; *p; ++p)
    if (static_cast<unsigned char>(*p) >= 128) return 1;
  return 0;
}

// Turns off the top items alone. The items below keep their own sensitivity and marks, so nothing
// about them has to be restored from here.
void gtk_disable_all_menus() {
  for (const char* top : {"file", "trees", "opt", "data", "analyze", "settings", "format", "help"})
    if (GtkWidget* w = top_named(top)) gtk_widget_set_sensitive(w, FALSE);
}

// The argument on has two senses: with mark nonzero it sets or clears the check mark and leaves
// sensitivity alone, otherwise the reverse. The result tells whether the item was found, not
// whether anything changed; a null menu gives 0.
int find_menu_item(int on, GtkWidget* menu, const char* name, int mark) {
  GtkWidget* item = find_in(menu, name);
  if (!item) return 0;
  if (mark)
    markit(item, on);
  else
    gtk_widget_set_sensitive(item, on ? TRUE : FALSE);
  return 1;
}

void gray_menu_item(int on, const char* top, const char* item) {
  GtkWidget* t = top_named(top);
  if (!t) return;
  // Null and the empty string both mean the top item itself, which is how the table's rows with an
  // empty item reach it.
  if (!item || !*item) {
    gtk_widget_set_sensitive(t, on ? TRUE : FALSE);
    return;
  }
  if (GtkWidget* sub = submenu_of(t)) find_menu_item(on, sub, item, 0);
}

void mark_menu_item(int on, const char* top, const char* item) {
  GtkWidget* t = top_named(top);
  if (!t) return;
  // A top item carries no check mark: with no item name this call sets the sensitivity of the top
  // item, exactly as gray_menu_item does. A marked condition in a table row with an empty item
  // would thus gray the whole menu when false.
  if (!item || !*item) {
    gtk_widget_set_sensitive(t, on ? TRUE : FALSE);
    return;
  }
  if (GtkWidget* sub = submenu_of(t)) find_menu_item(on, sub, item, 1);
}

// One entry for both kinds of change: the last argument chooses whether on means checked or
// usable.
void sensitive(int on, const char* top, const char* item, int mark) {
  if (mark)
    mark_menu_item(on, top, item);
  else
    gray_menu_item(on, top, item);
}

// Returns the top item itself for a null or empty item name. Null comes back if the top item is
// absent, has no submenu, or holds no such name, so callers must test the result.
GtkWidget* menu_item_named(const char* top, const char* item) {
  GtkWidget* t = top_named(top);
  if (!t || !item || !*item) return t;
  GtkWidget* sub = submenu_of(t);
  return sub ? find_in(sub, item) : nullptr;
}

void gray_menus_now() {
  // Without a menu bar there is nothing to update, and the steps after the table, including the
  // reset of do_color_map, are skipped as well.
  if (!window_menubar()) return;
  install_typed_menus();  // the menu bar exists: the command menu can reach it
  for (int i = 0; i < menu_state_rule_count; ++i) {
    const MenuStateRule& rule = menu_state_rules[i];
    // The two conditions are independent, and a row may have both: "trees_SubMultiple_new" is
    // usable when there are data and marked when new_line_for_tags is set. The null tests are
    // required, since many rows leave one of them out and calling it would crash. Widgets are
    // looked up anew for each row, so no pointer is kept between passes.
    if (rule.on) gray_menu_item(rule.on() ? 1 : 0, rule.top, rule.item);
    if (rule.marked) mark_menu_item(rule.marked() ? 1 : 0, rule.top, rule.item);
  }
  tree_arrow_tool_visibility();
  // Values above 1 last until the end of one pass and then drop to 1: a 2 becomes 1, while 0 and 1
  // stay. The mark of the color map item is unaffected, because its condition tests only for
  // nonzero.
  if (do_color_map > 1) do_color_map = 1;
}

// The keys that GTK programs give their common items: open, new, close,
// save, save as, quit and help.
void add_menu_accelerators(GtkWindow* window) {
  struct Accelerator {
    const char* top;
    const char* item;
    guint key;
    GdkModifierType modifiers;
  };
  // The casts are needed because C++ does not turn the integer from a combination of flags, or a
  // plain 0, into the enumeration by itself. Zero means that the key works with no modifier held.
  static const Accelerator accelerators[] = {
      {"file", "file_open", GDK_KEY_o, GDK_CONTROL_MASK},
      {"file", "file_new", GDK_KEY_n, GDK_CONTROL_MASK},
      {"file", "file_Close_free", GDK_KEY_w, GDK_CONTROL_MASK},
      {"file", "file_SubTree_open", GDK_KEY_s, GDK_CONTROL_MASK},
      {"data", "data_savedata", GDK_KEY_s, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
      {"file", "file_quit", GDK_KEY_q, GDK_CONTROL_MASK},
      {"help", "help_commands", GDK_KEY_F1, GdkModifierType(0)},
  };
  GtkAccelGroup* group = gtk_accel_group_new();
  // The window takes its own reference to the group, which keeps the keys working after the local
  // one is dropped below.
  gtk_window_add_accel_group(window, group);
  // The menu bar must already be filled, since an item that cannot be found is skipped without
  // notice and gets no key. Each key fires the item's "activate" signal, so it runs the same
  // handler as a click, and the visible flag shows the key beside the label.
  for (const Accelerator& a : accelerators)
    if (GtkWidget* item = menu_item_named(a.top, a.item))
      gtk_widget_add_accelerator(item, "activate", group, a.key, a.modifiers, GTK_ACCEL_VISIBLE);
  // Gives up the reference that creating the group returned. Without this the group would outlive
  // the window; done before the group is added to the window, it would destroy the group.
  g_object_unref(group);
}
