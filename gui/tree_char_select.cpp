// The tree selection and the trees-and-characters selection: two small
// dialogs that ask which trees (and characters) a command of the Optimize
// and Trees menus works on, leave the answer in treescopelist and
// charscopelist and run the command with use_menuscopes set. The radio
// handlers that choose the items are shared with the other dialogs that
// choose taxa, trees or characters the same way.
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/selects.h"
#include "gui/selects_private.h"
#include "landmarks/landmarks.h"
#include "trees/trees.h"

int ask_for_soft_polytomies = 0;
int query_charnames = 0;
int polytomies_are_soft = 0;
std::string treecharcomd;
int treechar_use_names = 0;

// ---------------------------------------------------------------------------
// What the dialogs of this topic share
// ---------------------------------------------------------------------------

GtkWindow* toplevel_of(GtkWidget* widget) {
  if (!widget) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

BuiltDialog::BuiltDialog(const char* name, const char* title, GtkWidget* parent) {
  const std::string path = std::string("/org/xol/gxol/ui/") + name + ".ui";
  builder_ = gtk_builder_new_from_resource(path.c_str());
  window_ = GTK_WIDGET(gtk_builder_get_object(builder_, name));
  gtk_window_set_title(GTK_WINDOW(window_), title ? title : "");
  if (GtkWindow* top = toplevel_of(parent)) gtk_window_set_transient_for(GTK_WINDOW(window_), top);
}

BuiltDialog::~BuiltDialog() {
  gtk_widget_destroy(window_);
  g_object_unref(builder_);
}

GtkWidget* BuiltDialog::get(const char* id) const {
  GObject* object = gtk_builder_get_object(builder_, id);
  return object && GTK_IS_WIDGET(object) ? GTK_WIDGET(object) : nullptr;
}

bool tree_groups_defined() {
  if (!treegroupdef) return false;
  for (int w = 0; w < treegroupcells; ++w)
    if (treegroupdef[w]) return true;
  return false;
}

bool tree_in_tree_group(int t, int g) {
  return treegroup && treegroup[t] && ((treegroup[t][g / 32] >> (g % 32)) & 1u) != 0;
}

namespace {

// The item kinds that the radio handlers choose.
enum class Items { Trees, Characters, Taxa };

// When the selection behind a radio button was cancelled and the dialog
// still takes every item, the "all" button of the same set is switched on
// again, so that the dialog shows what it will do and the button that was
// cancelled can be chosen anew.
void back_to_all(GtkToggleButton* radio, const int* flag) {
  if (!*flag || !GTK_IS_RADIO_BUTTON(radio)) return;
  for (GSList* l = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radio)); l; l = l->next) {
    const char* name = gtk_buildable_get_name(GTK_BUILDABLE(l->data));
    if (name && g_str_has_prefix(name, "radio_all")) {
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(l->data), TRUE);
      return;
    }
  }
}

// Chooses groups of the kind behind a "group" radio button and marks their
// members in the kind's scope list.
void select_groups(GtkToggleButton* radio, int* flag, Items kind) {
  char** names;
  int groups, count;
  int* scope;
  const char *title, *left, *right;
  const uint32_t* words = nullptr;
  switch (kind) {
    case Items::Trees:
      names = treegroupname, groups = num_treegroups, scope = treescopelist, count = trees_in_mem;
      title = "Tree Groups", left = "Tree Groups Included", right = "Tree Groups Excluded";
      break;
    case Items::Characters:
      names = chargroupname, groups = 32, scope = charscopelist, count = nc, words = chargroup;
      title = "Char. Groups", left = "Char. Groups Selected", right = "Char. Groups Unselected";
      break;
    default:
      names = taxgroupname, groups = 32, scope = taxscopelist, count = nt, words = taxgroup;
      title = "Taxon Groups", left = "Taxon Groups Selected", right = "Taxon Groups Unselected";
      break;
  }
  if (!scope) return;
  gtkPrepare_selection(names, groups);
  if (autorun_typed_menu) {
    autorun_typed_menu = 0;
  } else if (resetscopelist(scope, count, GTK_WIDGET(radio), title, left, right) == GTK_RESPONSE_CANCEL) {
    back_to_all(radio, flag);
    return;
  }
  *flag = 0;
  markselgroups(words, selectlist, scope, count);
}

// Chooses items one by one behind a "select" radio button: the selection is
// preset from the scope list and copied back into it whatever the answer
// (after Cancel it still holds the preset).
void select_one_by_one(GtkToggleButton* radio, int* flag, Items kind) {
  const bool trees = kind == Items::Trees;
  int* scope = trees ? treescopelist : charscopelist;
  const int count = trees ? trees_in_mem : nc;
  if (!scope) return;
  gtkPrepare_selection(trees ? nullptr : charnames, count);
  for (int i = 0; i < count; ++i) selectlist[i] = scope[i] > 0;
  if (autorun_typed_menu) {
    autorun_typed_menu = 0;
    *flag = 0;
  } else {
    if (!trees) ischarselection = 1;
    const int answer = trees ? StartSelectFun(GTK_WIDGET(radio), "Trees", "Trees included", "Trees excluded")
                             : StartSelectFun(GTK_WIDGET(radio), "Characters", "Chars. Selected", "Chars. Unselected");
    if (answer == GTK_RESPONSE_OK) *flag = 0;
  }
  for (int i = 0; i < count; ++i) scope[i] = selectlist[i] == 1;
  if (*flag) back_to_all(radio, flag);
}

// The state of one of the two dialogs while it is open.
struct Choice {
  int all_trees = 1;
  int all_chars = 1;
  int use_names = 0;
};

// "check_option_x": the soft-polytomy switch, or "Use character names".
void option_toggled(GtkToggleButton* box, gpointer data) {
  const int on = gtk_toggle_button_get_active(box) ? 1 : 0;
  if (ask_for_soft_polytomies)
    polytomies_are_soft = on;
  else
    static_cast<Choice*>(data)->use_names = on;
}

// Shows "check_option_x" as the soft-polytomy switch when the command asks
// for it (and self-weighting is off), as "Use character names" when names
// are wanted and exist, and hides it otherwise.
void set_up_option(const BuiltDialog& d, Choice& choice) {
  GtkWidget* box = d.get("check_option_x");
  if (ask_for_soft_polytomies && !doautowt) {
    gtk_button_set_label(GTK_BUTTON(box), "polytomies as \"soft\"");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), FALSE);
  } else if (query_charnames && charnames) {
    gtk_button_set_label(GTK_BUTTON(box), "Use character names");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), choice.use_names ? TRUE : FALSE);
  } else {
    gtk_widget_hide(box);
    return;
  }
  gtk_widget_show(box);
  g_signal_connect(box, "toggled", G_CALLBACK(option_toggled), &choice);
}

void connect_radios(const BuiltDialog& d, int* flag, const char* all, const char* one, const char* group,
                    void (*select_one)(GtkToggleButton*, gpointer), void (*select_group)(GtkToggleButton*, gpointer)) {
  g_signal_connect(d.get(all), "toggled", G_CALLBACK(select_all_items), flag);
  g_signal_connect(d.get(one), "toggled", G_CALLBACK(select_one), flag);
  g_signal_connect(d.get(group), "toggled", G_CALLBACK(select_group), flag);
}

// Runs the dialog, or under a typed menu run with "=r" takes its OK path
// without showing it: true for OK.
bool run_or_autorun(const BuiltDialog& d) {
  gtk_widget_grab_focus(d.get("ok"));
  if (autorun_typed_menu) {
    autorun_typed_menu = 0;
    return true;
  }
  return d.run() == GTK_RESPONSE_OK;
}

// The command with "!;" in place of its final ";" when polytomies are to be
// taken as soft (the switch is cleared).
std::string with_soft_polytomies(std::string command) {
  if (!polytomies_are_soft) return command;
  polytomies_are_soft = 0;
  if (!command.empty()) command.pop_back();
  return command + "!;";
}

void mark_all_trees() {
  if (!treescopelist) return;
  for (int t = 0; t < trees_in_mem; ++t) treescopelist[t] = 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// The shared radio handlers
// ---------------------------------------------------------------------------

void select_all_items(GtkToggleButton* radio, gpointer flag) {
  if (gtk_toggle_button_get_active(radio)) *static_cast<int*>(flag) = 1;
}

void select_items_by_scope(GtkToggleButton* radio, gpointer flag) {
  if (gtk_toggle_button_get_active(radio)) select_one_by_one(radio, static_cast<int*>(flag), Items::Trees);
}

void select_chars_by_scope(GtkToggleButton* radio, gpointer flag) {
  if (gtk_toggle_button_get_active(radio)) select_one_by_one(radio, static_cast<int*>(flag), Items::Characters);
}

void select_tree_groups(GtkToggleButton* radio, gpointer flag) {
  if (gtk_toggle_button_get_active(radio)) select_groups(radio, static_cast<int*>(flag), Items::Trees);
}

void select_char_groups(GtkToggleButton* radio, gpointer flag) {
  if (gtk_toggle_button_get_active(radio)) select_groups(radio, static_cast<int*>(flag), Items::Characters);
}

void select_taxon_groups(GtkToggleButton* radio, gpointer flag) {
  if (gtk_toggle_button_get_active(radio)) select_groups(radio, static_cast<int*>(flag), Items::Taxa);
}

// ---------------------------------------------------------------------------
// The two dialogs
// ---------------------------------------------------------------------------

void select_trees_dialog(const char* command, const char* title, GtkWidget* parent) {
  Choice choice;
  choice.use_names = use_charnames;
  polytomies_are_soft = 0;
  bool ok;
  {
    BuiltDialog d("trees_select", title, parent);
    gtk_widget_hide(d.get("graphic_bch_lengths"));
    gtk_widget_set_sensitive(d.get("radio_select_group_trees"), tree_groups_defined());
    connect_radios(d, &choice.all_trees, "radio_all_trees", "radio_select_trees", "radio_select_group_trees",
                   select_items_by_scope, select_tree_groups);
    set_up_option(d, choice);
    ok = run_or_autorun(d);
  }
  ask_for_soft_polytomies = 0;
  gtkFree_selmem();
  if (!ok) {
    polytomies_are_soft = 0;
    return;
  }
  if (choice.all_trees) mark_all_trees();
  use_character_names(choice.use_names);
  const std::string text = with_soft_polytomies(command ? command : ";");
  const Keep<int> scopes = keep_use_menuscopes(1);
  gtkXol(text.c_str());
}

int select_trees_chars_dialog(GtkWidget* parent, const char* title) {
  Choice choice;
  choice.use_names = treechar_use_names;
  bool ok;
  {
    BuiltDialog d("trees_chars_select", title, parent);
    gtk_widget_hide(d.get("graphic_bch_lengths"));
    gtk_widget_set_sensitive(d.get("radio_select_group_chars"), chargroupdef != 0);
    gtk_widget_set_sensitive(d.get("radio_select_group_trees"), tree_groups_defined());
    connect_radios(d, &choice.all_trees, "radio_all_trees", "radio_select_trees", "radio_select_group_trees",
                   select_items_by_scope, select_tree_groups);
    connect_radios(d, &choice.all_chars, "radio_all_chars", "radio_select_chars", "radio_select_group_chars",
                   select_chars_by_scope, select_char_groups);
    set_up_option(d, choice);
    ok = run_or_autorun(d);
  }
  if (!ok) {
    ask_for_soft_polytomies = 0;
    polytomies_are_soft = 0;
    gtkFree_selmem();
    return 0;
  }
  const Keep<int> scopes = keep_use_menuscopes(1);
  gtkFree_selmem();
  if (choice.all_trees) mark_all_trees();
  if (choice.all_chars && charscopelist)
    for (int c = 0; c < nc; ++c) charscopelist[c] = skip_non_landmarks ? (goestoland && goestoland[c] >= 0) : 1;
  if (do_color_map == 3) do_color_map = 2;
  use_character_names(choice.use_names);
  ask_for_soft_polytomies = 0;
  const std::string text = with_soft_polytomies(treecharcomd);
  gtkXol(text.c_str());
  return 0;
}
