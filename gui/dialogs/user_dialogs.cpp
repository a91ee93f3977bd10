// Script-defined dialogs in the window: the controls that opendlg read are
// placed in a dialog per level, take their values from the macro
// variables, switch active and inactive with the checks and choices they
// depend on, open secondary dialogs, selections and parameter dialogs, and
// on OK write their values back. getfname asks through the file chooser.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/user_dialogs_text.h"
#include "gui/drawing/tree_painting.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "gui/selects.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

// Raised around the search, character and landmark settings dialogs opened from a user dialog's
// button, and lowered again when they return.
int is_for_user_dlg = 0;

namespace {

// Control numbers index aWidgets directly, so each must lie in 0 to 999.
constexpr int CONTROL_NUMBERS = 1000;
// Each control's widget under its level and number.
GtkWidget* aWidgets[USER_DIALOG_LEVELS][CONTROL_NUMBERS] = {};
int user_state = 0;  // 0 closed, 1 busy, 2 shown
int didaccode = 0;   // a settings button ran during the dialog
GtkWidget* clicked_widget = nullptr;
// The node selection's flags, one per node slot (the definition has at most
// one node selection); the clade selection's named taxonomy categories (their
// nodes, in node order) and one flag each.
std::vector<int> thetmpsel;
std::vector<int> category_nodes;
std::vector<int> thecladsel;

std::vector<DialogControl>& controls() { return user_dialogs.levels[user_dialogs.dlglev].butt; }

bool clades_usable() { return allow_taxonomy && datatag; }

int UserDlgFunc(GtkWidget* parent);

// Passes a click on only while the dialog is shown (state 2). Setting a toggle button from code
// emits clicked too, and without this test those settings would come back as messages of the user.
void set_visible_ctrls_callback(GtkWidget* widget, gpointer) {
  if (user_state != 2) return;
  clicked_widget = widget;
  UserDlgFunc(GTK_WIDGET(main_window()));
}

// Brings the widgets into line with the activity pass, which also updates the active flags and
// group values in butt itself. An entry of -1 leaves the widget as it is. Callers hold user_state
// at 1, since switching a radio on here emits clicked.
void set_active_ctrls() {
  const int lev = user_dialogs.dlglev;
  auto& butt = controls();
  const ControlActivity a = set_active_ctrls(butt, clades_usable());
  for (size_t k = 0; k < butt.size(); ++k) {
    GtkWidget* w = aWidgets[lev][butt[k].number];
    if (!w) continue;
    if (a.sensitive[k] >= 0) gtk_widget_set_sensitive(w, a.sensitive[k]);
  }
  for (const int k : a.selected) {
    GtkWidget* w = aWidgets[lev][butt[k].number];
    if (w) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
  }
}

double variable_value(int v) { return cell_value(v); }

// The list a selection button edits, filled from the variable's cells.
void fill_list(int* list, int count, int variable) {
  if (!list) return;
  // Cells past the last variable read as 0: with Maxvars 1000, variable 998 and count 4, items 0
  // and 1 take cells 998 and 999 and items 2 and 3 become 0.
  for (int i = 0; i < count; ++i) list[i] = variable + i < Maxvars && cell_value(variable + i) != 0;
}

// The named categories of the taxonomy, each flagged when the cell of its
// node is not 0. The clade array holds 2 x nt - 2 cells: a node past them has
// no cell and is not offered.
void fill_categories(int variable) {
  category_nodes.clear();
  thecladsel.clear();
  if (!taxonomy_names) return;
  for (int n = 0; n < std::min(nodz, 2 * nt - 2); ++n) {
    if (!taxonomy_names[n] || !*taxonomy_names[n]) continue;
    category_nodes.push_back(n);
    thecladsel.push_back(variable + n < Maxvars && cell_value(variable + n) != 0);
  }
}

void set_visible_ctrls(GtkWidget* dialog, GtkWidget* area) {
  UserDialogs& u = user_dialogs;
  UserDialogLevel& lev = u.levels[u.dlglev];
  gtk_window_move(GTK_WINDOW(dialog), lev.dlglox, lev.dlgloy);
  gtk_window_set_default_size(GTK_WINDOW(dialog), lev.dlghix, lev.dlghiy);
  gtk_window_set_title(GTK_WINDOW(dialog), lev.dlgtitle.c_str());
  GSList* group = nullptr;
  for (DialogControl& c : lev.butt) {
    GtkWidget* w = nullptr;
    bool clicked = true;
    int x = c.x, y = c.y, width = c.width, height = c.height;
    switch (c.kind) {
      case UDC_CHECK: {
        w = gtk_check_button_new_with_label(c.text.c_str());
        double v = variable_value(c.variable);
        // Any value but 0 ticks the box: -3, 0.5 and 7 all become 1, and 1 is what OK then stores.
        c.value = (v < 0 || v > 1) ? 1 : (v != 0);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), c.value != 0);
        break;
      }
      case UDC_CHOICE: {
        if (c.first_choice < 0) {
          group = nullptr;
          const double v = variable_value(c.variable);
          // A first choice loads the group's value, cut to a whole number; below 0 or from 8 up it
          // is taken as 0. So 3.7 gives 3 and 9 gives 0.
          c.value = (v < 0 || v >= 8) ? 0 : static_cast<int>(v);
        }
        w = gtk_radio_button_new_with_label(group, c.text.c_str());
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(w));
        // The group's value is read from its first choice: with value 3 there, the choice numbered
        // 23 is switched on, as 23 % 10 is 3.
        const DialogControl& head = c.first_choice < 0 ? c : lev.butt[c.first_choice];
        if (c.number % 10 == static_cast<int>(head.value)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
        break;
      }
      case UDC_SPIN: {
        w = gtk_spin_button_new_with_range(c.minimum, c.maximum > c.minimum ? c.maximum : c.minimum + 1, 1);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), static_cast<int>(variable_value(c.variable)));
        clicked = false;
        if (width < 100) width = 100;
        if (!c.text.empty()) {
          GtkWidget* label = gtk_label_new(c.text.c_str());
          // The label stands to the right of the spin: at x 10 a width of 60 is raised to 100 and
          // the label goes to 10 + 100 + 22 = 132; at width 150 it goes to 160.
          gtk_fixed_put(GTK_FIXED(area), label, c.x + width + (width == 100 ? 22 : 0), c.y + 10);
        }
        break;
      }
      case UDC_SHOWTXT:
        w = gtk_label_new(c.text.c_str());
        gtk_fixed_put(GTK_FIXED(area), w, x, y);
        aWidgets[u.dlglev][c.number] = w;
        continue;
      case UDC_GETTXT:
        w = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(w), cell_string(c.variable).c_str());
        clicked = false;
        break;
      case UDC_FRAME:
        w = gtk_frame_new(c.text.c_str());
        clicked = false;
        break;
      case UDC_SUBDLG:
        w = gtk_button_new_with_label(c.text.c_str());
        break;
      default:
        w = gtk_button_new_with_label(c.text.c_str());
        // The scope lists serve as working copies: filled from the variable now, edited by the
        // selection dialogs, and stored into the cells on OK.
        if (c.kind == UDC_TAXSEL) fill_list(taxscopelist, nt, c.variable);
        if (c.kind == UDC_CHARSEL) fill_list(charscopelist, nc, c.variable);
        if (c.kind == UDC_TREESEL) fill_list(treescopelist, trees_in_mem, c.variable);
        if (c.kind == UDC_CLADSEL && !clades_usable()) clicked = false;
        if (c.kind == UDC_NODSEL) fill_list(thetmpsel.data(), static_cast<int>(thetmpsel.size()), c.variable);
        if (c.kind == UDC_CLADSEL && clades_usable()) fill_categories(c.variable);
        break;
    }
    gtk_widget_set_size_request(w, width, height);
    gtk_fixed_put(GTK_FIXED(area), w, x, y);
    aWidgets[u.dlglev][c.number] = w;
    // The widget keeps the address of the number inside the vector, so the level's butt must not
    // grow or be replaced while the dialog is open.
    g_object_set_data(G_OBJECT(w), "id", &c.number);
    if (clicked) g_signal_connect(w, "clicked", G_CALLBACK(set_visible_ctrls_callback), nullptr);
  }
  gtk_widget_show_all(dialog);
}

// The selection dialog over names (null: numbers), preset from list, its
// answer copied back into list.
void run_selection(GtkWidget* parent, char** names, int count, int* list, const char* title, const char* left,
                   const char* right) {
  if (!list) return;
  gtkPrepare_selection(names, count);
  for (int i = 0; i < count; ++i) selectlist[i] = list[i] != 0;
  // The answer sits in selectlist, so a cancelled dialog leaves list untouched. On OK an entry
  // counts as picked only when it is exactly 1.
  if (StartSelectFun(parent, title, left, right) == GTK_RESPONSE_OK)
    for (int i = 0; i < count; ++i) list[i] = selectlist[i] == 1;
}

// Runs while the widgets still exist, as spins and entries are read from them. Checks and choices
// come from value, which handle_message keeps up to date, and selections from their lists.
void write_back() {
  for (DialogControl& c : controls()) {
    GtkWidget* w = aWidgets[user_dialogs.dlglev][c.number];
    switch (c.kind) {
      case UDC_CHECK:
        set_cell_value(c.variable, c.value);
        break;
      case UDC_CHOICE:
        if (c.first_choice < 0) set_cell_value(c.variable, c.value);
        break;
      case UDC_SPIN:
        set_cell_value(c.variable, gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)));
        break;
      case UDC_GETTXT:
        store_variable_text(c.variable, gtk_entry_get_text(GTK_ENTRY(w)));
        break;
      case UDC_TAXSEL:
        for (int i = 0; i < nt; ++i) set_cell_value(c.variable + i, taxscopelist[i] != 0);
        break;
      case UDC_CHARSEL:
        for (int i = 0; i < nc; ++i) set_cell_value(c.variable + i, charscopelist[i] != 0);
        break;
      case UDC_TREESEL:
        for (int i = 0; i < trees_in_mem; ++i) set_cell_value(c.variable + i, treescopelist[i] != 0);
        break;
      case UDC_NODSEL:
        for (size_t i = 0; i < thetmpsel.size(); ++i) set_cell_value(c.variable + static_cast<int>(i), thetmpsel[i]);
        break;
      case UDC_CLADSEL:
        // Just the cells of named categories are written: category_nodes 12 and 15 set variable +
        // 12 and variable + 15, and this loop leaves the cells of unnamed nodes alone.
        for (size_t k = 0; k < category_nodes.size(); ++k)
          set_cell_value(c.variable + category_nodes[k], thecladsel[k]);
        break;
      default:
        break;
    }
  }
}

// Nodes picked on the tree that the up-down control just before the button
// names: the viewer starts with the flagged nodes marked, and the marks it
// returns with become the flags (a cancelled viewer leaves them).
void pick_nodes(const DialogControl& c, GtkWidget* top) {
  const auto& butt = controls();
  // The position comes from the address of c, which must therefore be an element of the active
  // level's vector and not a copy.
  const size_t at = static_cast<size_t>(&c - butt.data());
  GtkWidget* spin =
      at > 0 && butt[at - 1].kind == UDC_SPIN ? aWidgets[user_dialogs.dlglev][butt[at - 1].number] : nullptr;
  if (!spin || thetmpsel.empty() || !MarkedNod) return;
  const int tree = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
  if (tree < 0 || tree >= trees_in_mem) {
    msg_box_ok("ERROR", fmt("Tree %i does not exist", tree).c_str());
    return;
  }
  int marked = 0;
  // The assignment inside the sum both marks and counts: flags 0, 1, 1, 0 mark nodes 1 and 2 and
  // leave marked at 2.
  for (int n = 0; n < nodz; ++n) marked += (MarkedNod[n] = thetmpsel[static_cast<size_t>(n)] ? 1 : 0);
  drawing_variables.HaveMarkedNodz = marked;
  set_tree_title("Click to select nodes (<Enter> when done)");
  if (show_selective_boxtree(top, tree, 0))
    for (int n = 0; n < nodz; ++n) thetmpsel[static_cast<size_t>(n)] = MarkedNod[n] ? 1 : 0;
  set_tree_title("");
}

// The named categories of the taxonomy chosen in the selection dialog.
void pick_clades(GtkWidget* top) {
  if (category_nodes.empty()) return;
  std::vector<char*> names;
  for (int n : category_nodes) names.push_back(taxonomy_names[n]);
  run_selection(top, names.data(), static_cast<int>(names.size()), thecladsel.data(), "Clades", "Selected Clades",
                "Unselected Clades");
}

// The search dialog composes its command into the variable.
void search_into_variable(const DialogControl& c, DialogFunc proc, const char* title, GtkWidget* parent) {
  is_for_user_dlg = 1;
  const Keep<int> resampling = keep_jaking(1);
  // Emptied first, so that text left in junkstr by earlier work is not taken for the command.
  set_junkstr("");
  proc(dialog_opening(title), parent);
  is_for_user_dlg = 0;
  if (exvalis != 1) return;
  if (!store_variable_text(c.variable, junkstr))
    myp_text("Search string is too long to fit in variable\nIt will be truncated to fit\n");
}

void handle_message(DialogControl& c, GtkWidget* w, GtkWidget* top) {
  auto& butt = controls();
  switch (c.kind) {
    // A radio button that goes off is clicked too: the buttons' own states count.
    case UDC_CHECK:
      c.value = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) ? 1 : 0;
      break;
    case UDC_CHOICE: {
      DialogControl& head = c.first_choice < 0 ? c : butt[c.first_choice];
      // Switching from choice 21 to 23 clicks both buttons; 21 is then off and is passed over,
      // while 23 is on and sets the first choice's value to 3.
      if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) head.value = c.number % 10;
      break;
    }
    case UDC_SUBDLG: {
      // The nested call must see state 0, or it would take the request for a click or a message in
      // progress and return without opening. The level is put back afterwards, because the
      // activity pass that follows works on the level in dlglev.
      const int outer = user_dialogs.dlglev;
      user_dialogs.dlglev = c.level;
      user_state = 0;
      UserDlgFunc(GTK_WIDGET(main_window()));
      user_dialogs.dlglev = outer;
      break;
    }
    case UDC_TAXSEL:
      run_selection(top, taxname, nt, taxscopelist, "Taxa", "Selected Taxa", "Unselected Taxa");
      break;
    case UDC_CHARSEL: {
      ischarselection = 1;
      run_selection(top, nullptr, nc, charscopelist, "Characters", "Chars. Selected", "Chars. Unselected");
      ischarselection = 0;
      break;
    }
    case UDC_TREESEL:
      run_selection(top, nullptr, trees_in_mem, treescopelist, "Trees", "Trees Included", "Trees Excluded");
      break;
    case UDC_SCHTRAD:
      search_into_variable(c, TraditionalSearchFun, "Traditional search", top);
      break;
    case UDC_SCHNT:
      search_into_variable(c, NewTechSearchFunc, "NT Search", top);
      break;
    case UDC_CHARSET: {
      // Set aside and copied back, so that the characters picked in this dialog survive whatever
      // the settings dialog does to the shared list. A null list gives an empty copy.
      std::vector<int> kept(charscopelist, charscopelist + (charscopelist ? nc : 0));
      is_for_user_dlg = 1;
      CcodeFunc(dialog_opening("Character settings"), top);
      is_for_user_dlg = 0;
      if (charscopelist) std::copy(kept.begin(), kept.end(), charscopelist);
      didaccode = 1;
      break;
    }
    case UDC_LANDSET:
      is_for_user_dlg = 1;
      LandSettingsFunc(dialog_opening("Landmark settings"), top);
      is_for_user_dlg = 0;
      wipetag(&opttag);
      wipetag(&schtag);
      didaccode = 1;
      break;
    case UDC_IMPWTS:
      ImpliedWeightingFunc(dialog_opening("Implied Weighting"), top);
      didaccode = 1;
      break;
    case UDC_TGROUP: {
      std::vector<int> kept(treescopelist, treescopelist + (treescopelist ? trees_in_mem : 0));
      tree_group_dialog("Tree groups", top);
      wipetag(&opttag);
      if (treescopelist) std::copy(kept.begin(), kept.end(), treescopelist);
      break;
    }
    case UDC_XGROUP: {
      std::vector<int> kept(charscopelist, charscopelist + (charscopelist ? nc : 0));
      charGroupFunc("Character Groups", top);
      wipetag(&opttag);
      if (charscopelist) std::copy(kept.begin(), kept.end(), charscopelist);
      break;
    }
    case UDC_AGROUP: {
      std::vector<int> kept(taxscopelist, taxscopelist + (taxscopelist ? nt : 0));
      taxGroupFunc("Taxon groups", top);
      if (taxscopelist) std::copy(kept.begin(), kept.end(), taxscopelist);
      break;
    }
    case UDC_NODSEL:
      pick_nodes(c, top);
      break;
    case UDC_CLADSEL:
      pick_clades(top);
      break;
    default:
      break;
  }
}

// One function with three roles, set by user_state: 0 builds a dialog of the current level and
// runs it, 1 ignores the call as a message is in progress, 2 handles the click left in
// clicked_widget. The result is 1 when a dialog closed with OK, otherwise 0.
int UserDlgFunc(GtkWidget* parent) {
  if (user_state == 1) return 0;
  if (user_state == 2) {
    GtkWidget* w = clicked_widget;
    clicked_widget = nullptr;
    if (!w) return 0;
    const int* id = static_cast<const int*>(g_object_get_data(G_OBJECT(w), "id"));
    GtkWidget* top = gtk_widget_get_toplevel(w);
    user_state = 1;
    for (DialogControl& c : controls())
      if (id && c.number == *id) {
        handle_message(c, w, top);
        break;
      }
    // The pass runs after each message, since a changed check or choice can switch other controls
    // on or off and move a group's selection.
    set_active_ctrls();
    user_state = 2;
    return 0;
  }
  const int lev = user_dialogs.dlglev;
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      "", GTK_WINDOW(parent), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Cancel",
      GTK_RESPONSE_CANCEL, "_Ok", GTK_RESPONSE_OK, nullptr);
  GtkWidget* area = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), area);
  if (lev == 0) {
    didaccode = 0;
    // Taken once for all levels, before the widgets are built, because building them fills the
    // scope lists.
    if (!gtkPrepare_selmem()) {
      msg_box_ok("ERROR", "Memory fail (User dialog:1)!");
      gtk_widget_destroy(dialog);
      user_state = 0;
      return 0;
    }
    // Sized before set_visible_ctrls, which fills as many flags as it finds here; without a node
    // selection it stays empty. A secondary dialog keeps what the outermost one allocated.
    thetmpsel.assign(user_dialogs.have_some_nodsel ? static_cast<size_t>(nodz) : 0, 0);
    category_nodes.clear();
    thecladsel.clear();
  }
  for (GtkWidget*& w : aWidgets[lev]) w = nullptr;
  user_state = 1;
  set_visible_ctrls(dialog, area);
  set_active_ctrls();
  user_state = 2;
  // gtk_dialog_run runs its own main loop, so the callback re-enters UserDlgFunc in state 2 for
  // the user's clicks before this call returns.
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  // The values are stored before the widgets are destroyed; any answer but OK, closing the window
  // included, stores nothing at this level.
  if (response == GTK_RESPONSE_OK) write_back();
  if (lev == 0 && !didaccode) gtkFree_selmem();
  gtk_widget_destroy(dialog);
  for (GtkWidget*& w : aWidgets[lev]) w = nullptr;
  // A secondary dialog closes back into its caller's message handling.
  user_state = lev == 0 ? 0 : 1;
  return response == GTK_RESPONSE_OK;
}

int run_user_dialog() {
  user_state = 0;
  user_dialogs.dlglev = 0;
  return UserDlgFunc(GTK_WIDGET(main_window()));
}

bool ask_file_name(const char* mode, const char* extension, const char* title, std::string* name) {
  const char* chosen = General_Open_File(GTK_WIDGET(main_window()), mode, extension, title);
  if (!chosen) return false;
  *name = chosen;
  return true;
}

}  // namespace

// Fills the hooks of user_dialog_window. The ratio is read at each call, so a later change of
// usrdlgratio is seen.
void install_user_dialogs() {
  user_dialog_window.run_dialog = run_user_dialog;
  user_dialog_window.ask_file_name = ask_file_name;
  user_dialog_window.ratio = [] { return usrdlgratio; };
}
