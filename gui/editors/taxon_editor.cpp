// The taxon editor: one taxon (or a group of taxa picked on a tree) and one
// discrete character at a time; the states the taxon has ("with state(s)")
// and those it lacks ("without"). Every move changes the working copy at
// once; Apply and Ok write the copy into the matrix.
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/editors/data_editing.h"
#include "gui/editors/taxon_editor_model.h"
#include "gui/gui.h"
#include "trees/trees.h"

namespace {

// The controls of the dialog.
enum Control {
  // These numbers travel as signal user data from connect_controls and come back to handle() as
  // msg.number, so two controls with the same number would run the same action.
  PREVIOUS = 20,
  NEXT = 21,
  SWITCH = 69,
  AUTOSWITCH = 70,
  REFRESH = 100,
  APPLY = 101,
  OK = 102,
  TAXON_CHOSEN = 106,
  CHARACTER_CHOSEN = 107,
  WITH_TO_WITHOUT = 122,
  WITHOUT_TO_WITH = 221,
  CHARACTER_DOUBLE_CLICK = 222,
  GROUP = 3000,
  GROUP_TREE = 3001,
};

// TaxDataEditFunc opens the dialog only in state 0, takes a control's message only in state 2, and
// sets 1 while that message is being handled.
DialogState dialog;
// The lists: states with, states without, and the discrete characters.
GtkListStore* withmodel = nullptr;
// All three stores are set by the prep functions and cleared by release_stores, so the functions
// that fill or move rows may run only between the two.
GtkListStore* withoutmodel = nullptr;
GtkListStore* charmodel = nullptr;

// NUMBER holds the state or character itself, which need not equal the row's position; moves and
// double clicks go by it. The variable arguments of the store calls are not type-checked, so TICK
// must stay a boolean, LABEL a string and NUMBER an integer.
enum Column { TICK = 0, LABEL = 1, NUMBER = 2 };

// Callers take a null result to mean that the control is absent, and skip it.
GtkWidget* widget(const char* id) { return dialog.object(id); }

void set_label(const char* id, const std::string& text) {
  if (GtkWidget* w = widget(id)) gtk_label_set_text(GTK_LABEL(w), text.c_str());
}
void set_sensitive(const char* id, bool on) {
  if (GtkWidget* w = widget(id)) gtk_widget_set_sensitive(w, on);
}

// One field is both the mode flag and the tree number, so tree 0 also means group mode; only a
// negative value means single taxa.
bool group_mode() { return data_editing.selfromtree >= 0; }

void show_taxon_label() {
  const DataEditing& e = data_editing;
  set_label("taxon", group_mode() ? fmt("GROUP (tree %i)", e.selfromtree) : fmt("Taxon %i:", e.edtaxis));
}

// "previous" and "next" usable unless at the ends, or in group mode.
void step_sensitivity() {
  // With nt of 5, taxon 0 leaves just "next" usable and taxon 4 just "previous"; with one taxon
  // both are off.
  const int t = data_editing.edtaxis;
  set_sensitive("previous", !group_mode() && t > 0);
  set_sensitive("next", !group_mode() && t < nt - 1);
}

// The id of a row is the taxon number as text, which TAXON_CHOSEN turns back into edtaxis. In
// group mode the box is reduced to one row carrying the group's label.
void fill_taxbox() {
  DataEditing& e = data_editing;
  GtkWidget* w = widget("taxchoicebox");
  if (!w) return;
  GtkComboBoxText* box = GTK_COMBO_BOX_TEXT(w);
  gtk_combo_box_text_remove_all(box);
  if (!group_mode()) {
    for (int t = 0; t < nt; ++t)
      gtk_combo_box_text_append(box, std::to_string(t).c_str(), edit_label(taxname, t).c_str());
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(box), std::to_string(e.edtaxis).c_str());
  } else {
    e.grpontree = fmt("GROUP (tree %i)", e.selfromtree);
    gtk_combo_box_text_append(box, "0", e.grpontree.c_str());
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(box), "0");
  }
}

// Typing in the character list: digits find the character of that number,
// other text a character whose label holds it, ignoring case. FALSE: a match.
gboolean charbox_search_equal(GtkTreeModel* model, gint, const gchar* key, GtkTreeIter* row, gpointer) {
  int number = -1;
  gchar* label = nullptr;
  // GTK returns a newly allocated copy of the string column, so label has to be freed before
  // returning.
  gtk_tree_model_get(model, row, NUMBER, &number, LABEL, &label, -1);
  const std::string k = key ? key : "";
  bool match;
  // Numbers are compared whole: "12" finds character 12 but neither 112 nor 120. The test for an
  // empty key is needed because all_of is true for an empty range.
  if (!k.empty() &&
      std::all_of(k.begin(), k.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); }))
    match = std::to_string(number) == k;
  else {
    gchar* folded_label = g_utf8_casefold(label ? label : "", -1);
    gchar* folded_key = g_utf8_casefold(k.c_str(), -1);
    match = std::strstr(folded_label, folded_key) != nullptr;
    g_free(folded_label);
    g_free(folded_key);
  }
  g_free(label);
  return match ? FALSE : TRUE;
}

// Row positions count discrete characters only: if listochar holds 0, 2 and 5, character 5 is at
// row 2. When edcharis is not in the list, the cursor stays where it was.
void select_character_row() {
  GtkWidget* view = widget("tvchar");
  if (!view) return;
  const auto& rows = data_editing.listochar;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] != data_editing.edcharis) continue;
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(i), -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
    gtk_tree_path_free(path);
    return;
  }
}

// The store and listochar grow in step, so row i of the view is always character listochar[i].
// select_character_row and character_chosen both translate through that list; adding a row to one
// without the other would select the wrong character.
void prep_charbox() {
  DataEditing& e = data_editing;
  charmodel = createModel();
  e.listochar.clear();
  for (int c = 0; c < nc; ++c) {
    if (!is_discrete_character(c)) continue;
    GtkTreeIter it;
    gtk_list_store_append(charmodel, &it);
    gtk_list_store_set(charmodel, &it, TICK, FALSE, LABEL, edit_label(charnames, c).c_str(), NUMBER, c, -1);
    e.listochar.push_back(c);
  }
  GtkTreeView* view = GTK_TREE_VIEW(widget("tvchar"));
  if (!view) return;
  gtk_tree_view_set_model(view, GTK_TREE_MODEL(charmodel));
  prep_check_columns(view, false);
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(view), GTK_SELECTION_BROWSE);
  gtk_tree_view_set_search_column(view, LABEL);
  gtk_tree_view_set_search_equal_func(view, charbox_search_equal, nullptr, nullptr);
  // This comes before connect_controls attaches "cursor-changed", so the first placing of the
  // cursor does not count as a choice by the user.
  select_character_row();
}

void prep_state_boxes() {
  withmodel = createModel();
  withoutmodel = createModel();
  const std::pair<const char*, GtkListStore*> views[] = {{"tvwith", withmodel}, {"tvwithout", withoutmodel}};
  for (const auto& [id, store] : views) {
    GtkWidget* w = widget(id);
    if (!w) continue;
    gtk_tree_view_set_model(GTK_TREE_VIEW(w), GTK_TREE_MODEL(store));
    prep_check_columns(GTK_TREE_VIEW(w), true);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(w)), GTK_SELECTION_MULTIPLE);
  }
}

// When given, before must be a valid row of the same store. The new row starts unticked, so a
// state that has just been moved does not go straight back with the next move in the other
// direction.
void add_state_row(GtkListStore* store, int s, GtkTreeIter* before) {
  GtkTreeIter it;
  if (before)
    gtk_list_store_insert_before(store, &it, before);
  else
    gtk_list_store_append(store, &it);
  gtk_list_store_set(store, &it, TICK, FALSE, LABEL, state_label(data_editing.edcharis, s).c_str(), NUMBER, s, -1);
}

// Every offered state lands in exactly one of the lists, in ascending order, and
// move_selecs_to_other_side relies on that order. In group mode state_is_with reads identichg, so
// setidentichg must already have run for this character.
void fill_state_boxes() {
  const int c = data_editing.edcharis;
  gtk_list_store_clear(withmodel);
  gtk_list_store_clear(withoutmodel);
  const int offered = offered_states(c);
  for (int s = 0; s < offered; ++s) add_state_row(state_is_with(c, s) ? withmodel : withoutmodel, s, nullptr);
}

void setidentichg() {
  DataEditing& e = data_editing;
  GtkWidget* note = widget("treeseltxt");
  if (!group_mode()) {
    if (note) gtk_widget_hide(note);
    return;
  }
  // The common value is computed afresh from the cells and replaces whatever an earlier move
  // stored for this character.
  const uint16_t v = group_common_value(e.edcharis);
  e.identichg[static_cast<size_t>(e.edcharis)] = v;
  set_label("treeseltxt", v ? "(all taxa in group identical)" : "(taxa in group are variable)");
  if (note) gtk_widget_show(note);
}

// Moves the ticked states of one list (and the double-clicked one) to the
// other, changing the working copy.
void move_selecs_to_other_side(GtkListStore* from, GtkListStore* to) {
  DataEditing& e = data_editing;
  e.instatelist.fill(false);
  // The double-clicked state is moved even if its box is not ticked. The range test keeps -1,
  // meaning no double click, from being used as an index.
  if (e.force_insertion >= 0 && e.force_insertion < EDIT_STATES)
    e.instatelist[static_cast<size_t>(e.force_insertion)] = true;
  GtkTreeModel* model = GTK_TREE_MODEL(from);
  GtkTreeIter it;
  gboolean more = gtk_tree_model_get_iter_first(model, &it);
  while (more) {
    gboolean ticked = FALSE;
    int s = -1;
    gtk_tree_model_get(model, &it, TICK, &ticked, NUMBER, &s, -1);
    if (s >= 0 && s < EDIT_STATES && (ticked || s == e.force_insertion)) {
      e.instatelist[static_cast<size_t>(s)] = true;
      // Removing a row already advances the iterator to the following one and returns FALSE after
      // the last; a further iter_next here would skip a row.
      more = gtk_list_store_remove(from, &it);
    } else {
      more = gtk_tree_model_iter_next(model, &it);
    }
  }
  move_states(e.edcharis, e.instatelist, to == withmodel);
  // Cleared once used, otherwise the next press of a move button would carry the same state along
  // again.
  e.force_insertion = -1;
  GtkTreeModel* target = GTK_TREE_MODEL(to);
  for (int s = 0; s < EDIT_STATES; ++s) {
    if (!e.instatelist[static_cast<size_t>(s)]) continue;
    // Finds the place that keeps the list ascending: adding 3 to the rows 0, 2, 5 stops at 5 and
    // inserts before it. If no row is larger, the iterator has run off the end and is no longer
    // valid, so a null pointer is passed and the row is appended.
    bool there = false, larger = false;
    GtkTreeIter row;
    for (gboolean has = gtk_tree_model_get_iter_first(target, &row); has;
         has = gtk_tree_model_iter_next(target, &row)) {
      int n = -1;
      gtk_tree_model_get(target, &row, NUMBER, &n, -1);
      there = n == s;
      larger = n > s;
      if (there || larger) break;
    }
    if (!there) add_state_row(to, s, larger ? &row : nullptr);
  }
  ++e.changes;
}

// A new taxon shown: the box, the steps, the label and the states follow.
void show_taxon(bool refill_box) {
  // The box is left alone when it already shows the taxon, as after a step or a choice in the box
  // itself; a typed taxon or a change of mode needs it rebuilt.
  if (refill_box) fill_taxbox();
  step_sensitivity();
  show_taxon_label();
  fill_state_boxes();
}

void choose_typed_taxon() {
  GtkWidget* entry = widget("taxchoice");
  const std::string text = entry ? gtk_entry_get_text(GTK_ENTRY(entry)) : "";
  if (text.empty()) return;
  int found = -1;
  if (std::isdigit(static_cast<unsigned char>(text[0]))) {
    // Text that begins with a digit is taken as a taxon number and not compared with names. strtol
    // stops at the first character that is not a digit, so "12b" gives 12; the result cannot be
    // negative, as no sign can come first.
    const long n = std::strtol(text.c_str(), nullptr, 10);
    if (n >= nt) {
      // The number is capped at the largest int before the cast, so that a very long input still
      // gives a defined value in the message.
      msg_box_ok("Error", fmt("No taxon %i", static_cast<int>(std::min<long>(n, 2147483647L))).c_str());
      return;
    }
    found = static_cast<int>(n);
  } else {
    // All names are tried for a match before any typo is considered, so the user is not questioned
    // about similar names when the right one exists.
    for (int t = 0; t < nt && found < 0; ++t)
      if (!namediff(text.c_str(), taxname[t])) found = t;
    bool cancelled = false;
    if (found < 0 && admit_typos) {
      const Keep<char> no_menu = keep_menuing(0);
      for (int t = 0; t < nt && found < 0 && !cancelled; ++t) {
        // A positive answer accepts this taxon, a negative one ends the whole search, and 0 goes
        // on to the next name.
        const int answer = needwunsch_typo(text.c_str(), taxname[t], "Taxon");
        if (answer > 0) found = t;
        if (answer < 0) cancelled = true;
      }
    }
    // Cancelling leaves the shown taxon as it was and, unlike a failed search, gives no error
    // message.
    if (cancelled) return;
    if (found < 0) {
      msg_box_ok("Error", fmt("No taxon named \"%s\"", text).c_str());
      return;
    }
  }
  data_editing.edtaxis = found;
  show_taxon(true);
}

void show_character() {
  // Must come before fill_state_boxes, which in group mode sorts the states by the value stored
  // here.
  setidentichg();
  set_label("character", fmt("Character %i:", data_editing.edcharis));
  fill_state_boxes();
}

void character_chosen() {
  GtkWidget* view = widget("tvchar");
  if (!view) return;
  GtkTreePath* path = nullptr;
  gtk_tree_view_get_cursor(GTK_TREE_VIEW(view), &path, nullptr);
  // There is no path when the cursor is on no row. Otherwise the path belongs to the caller and is
  // freed once its index has been read.
  if (!path) return;
  const int row = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  const auto& rows = data_editing.listochar;
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  data_editing.edcharis = rows[static_cast<size_t>(row)];
  show_character();
}

// Group mode on (or the group picked again on another tree).
void enter_group_mode() {
  DataEditing& e = data_editing;
  // Only the marks from nt up to nodz - 1 are cleared. Marks below nt are those of the taxa, which
  // in_group reads, so a group picked earlier is still marked when the picker starts.
  if (MarkedNod)
    for (int n = nt; n < nodz; ++n) MarkedNod[n] = 0;
  if (pick_group_on_tree(dialog)) {
    step_sensitivity();
    setidentichg();
    fill_taxbox();
    show_taxon_label();
    fill_state_boxes();
    return;
  }
  // Without a pick the editor falls back to single taxa. edtaxis is not touched in this function,
  // so the taxon shown before returns.
  e.selfromtree = -1;
  if (GtkWidget* note = widget("treeseltxt")) gtk_widget_hide(note);
  show_taxon(true);
}

void leave_group_mode() {
  data_editing.selfromtree = -1;
  if (GtkWidget* note = widget("treeseltxt")) gtk_widget_hide(note);
  show_taxon(true);
}

void handle(int control) {
  DataEditing& e = data_editing;
  switch (control) {
    case PREVIOUS:
    case NEXT: {
      GtkWidget* box = widget("taxchoicebox");
      if (!box || !gtk_combo_box_get_active_id(GTK_COMBO_BOX(box))) return;
      // The inner max keeps the upper bound from falling below 0 when there are no taxa, since
      // clamp is undefined for crossed bounds.
      e.edtaxis = std::clamp(e.edtaxis + (control == NEXT ? 1 : -1), 0, std::max(nt - 1, 0));
      // Setting the id makes the box emit "changed"; dialog.state is 1 at this point, so a
      // TAXON_CHOSEN message that results is dropped.
      gtk_combo_box_set_active_id(GTK_COMBO_BOX(box), std::to_string(e.edtaxis).c_str());
      show_taxon(false);
      return;
    }
    case TAXON_CHOSEN: {
      GtkWidget* box = widget("taxchoicebox");
      const char* id = box ? gtk_combo_box_get_active_id(GTK_COMBO_BOX(box)) : nullptr;
      // In group mode the only row has the id "0", which stands for the group and must not be read
      // as taxon 0.
      if (!id || group_mode()) return;
      e.edtaxis = std::clamp(std::atoi(id), 0, std::max(nt - 1, 0));
      show_taxon(false);
      return;
    }
    case MSG_ENTER:
      choose_typed_taxon();
      return;
    case CHARACTER_CHOSEN:
      character_chosen();
      return;
    case CHARACTER_DOUBLE_CLICK:
      // force_insertion holds the character number that swing took from the row. If no row could
      // be read it is -1, which is_discrete_character rejects.
      if (e.autoswitch && is_discrete_character(e.force_insertion)) {
        e.edcharis = e.force_insertion;
        setidentichg();
        // Reset before switching, because the run record is shared with the other editor and the
        // number is meant for one action only.
        e.force_insertion = -1;
        switch_editor(dialog);
        return;
      }
      e.force_insertion = -1;
      return;
    case WITH_TO_WITHOUT:
      move_selecs_to_other_side(withmodel, withoutmodel);
      return;
    case WITHOUT_TO_WITH:
      move_selecs_to_other_side(withoutmodel, withmodel);
      return;
    case REFRESH: {
      const bool single = !group_mode();
      bool differs = false;
      for (int c = 0; c < e.characters && c < nc && !differs; ++c) {
        if (!is_discrete_character(c)) continue;
        for (int t = 0; t < e.taxa && t < nt && !differs; ++t) {
          // The single cell on display is refreshed whatever the answer, so a difference there
          // alone is no reason to ask.
          if (single && c == e.edcharis && t == e.edtaxis) continue;
          if (matrix_cell(t, c) == MISSING) {
            e.cell(c, t) = EDIT_MISSING;
            continue;
          }
          differs = e.cell(c, t) != matrix_as_edited(t, c);
        }
      }
      // The || stops early when no difference was found, so the question appears only if there is
      // something for the user to decide.
      const bool only_current =
          !differs ||
          MsgBox_YesNo(dialog.window, "Refreshing . . .",
                       single ? "Do you wish to refresh the\ndata for this taxon/character only (\"Yes\")?\n\n(press "
                                "\"No\" to refresh all changed entries)"
                              : "Do you wish to refresh the\ndata for this taxon group/character only "
                                "(\"Yes\")?\n\n(press \"No\" to refresh all changed entries)") == 1;
      if (only_current) {
        if (single)
          refresh_edited_cell(e.edcharis, e.edtaxis);
        else
          for (int t = 0; t < nt; ++t)
            if (MarkedNod && MarkedNod[t] > 0) refresh_edited_cell(e.edcharis, t);
      } else {
        for (int c = 0; c < nc; ++c)
          if (is_discrete_character(c))
            for (int t = 0; t < nt; ++t) refresh_edited_cell(c, t);
      }
      // The cells of the group may have changed, so the common value is computed again before the
      // lists are sorted by it.
      setidentichg();
      fill_state_boxes();
      return;
    }
    case APPLY:
    case OK:
      apply_edited_data(0);
      return;
    case SWITCH:
      switch_editor(dialog);
      return;
    case AUTOSWITCH:
      e.autoswitch = 1 - e.autoswitch;
      return;
    case GROUP:
      if (!group_mode()) {
        GtkWidget* spin = dialog.control(GROUP_TREE);
        // The tree number is stored first because group_mode() and the labels depend on it;
        // enter_group_mode sets it back to -1 if nothing is picked.
        e.selfromtree = spin ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)) : 0;
        enter_group_mode();
      } else {
        leave_group_mode();
      }
      return;
    case GROUP_TREE:
      // Outside group mode a new tree number has no effect yet; GROUP reads it from the spin
      // button when the mode is turned on.
      if (!group_mode()) return;
      e.selfromtree = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(dialog.control(GROUP_TREE)));
      enter_group_mode();
      return;
    default:
      return;
  }
}

// A double click on a row of a list: the row's number is kept for the
// action, which follows as the view's control.
gboolean swing(GtkWidget* view, GdkEventButton* event, gpointer control) {
  // GTK also delivers the ordinary presses of a double click; ignoring them here keeps a single
  // click from moving anything.
  if (event->type != GDK_2BUTTON_PRESS) return FALSE;
  GtkTreePath* path = nullptr;
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), static_cast<gint>(event->x), static_cast<gint>(event->y),
                                     &path, nullptr, nullptr, nullptr))
    return FALSE;
  GtkTreeIter it;
  int number = -1;
  if (model && gtk_tree_model_get_iter(model, &it, path)) gtk_tree_model_get(model, &it, NUMBER, &number, -1);
  gtk_tree_path_free(path);
  // Stored before the message is sent, since handle() reads it to learn which row was meant.
  data_editing.force_insertion = number;
  senseless_autorun();
  if (!autorun_typed_menu) TaxDataEditFunc(dialog_message(GPOINTER_TO_INT(control)), nullptr);
  // FALSE lets GTK go on with its own handling of the click, such as placing the cursor.
  return FALSE;
}

void connect_controls() {
  const std::pair<const char*, int> buttons[] = {{"previous", PREVIOUS},
                                                 {"next", NEXT},
                                                 {"goleft", WITHOUT_TO_WITH},
                                                 {"goright", WITH_TO_WITHOUT},
                                                 {"refresh", REFRESH},
                                                 {"apply", APPLY},
                                                 {"IDOK", OK},
                                                 {"switch", SWITCH},
                                                 {"swicheck", AUTOSWITCH}};
  for (const auto& [id, number] : buttons)
    if (GtkWidget* w = widget(id))
      g_signal_connect(w, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(number));
  if (GtkWidget* w = widget("taxchoicebox"))
    g_signal_connect(w, "changed", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(TAXON_CHOSEN));
  if (GtkWidget* w = widget("taxchoice")) g_signal_connect(w, "key-press-event", G_CALLBACK(dlg_enter_key), nullptr);
  if (GtkWidget* w = widget("tvchar")) {
    g_signal_connect(w, "cursor-changed", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(CHARACTER_CHOSEN));
    g_signal_connect(w, "button-press-event", G_CALLBACK(swing), GINT_TO_POINTER(CHARACTER_DOUBLE_CLICK));
  }
  // A double click in a list sends the same number as the button that moves states out of that
  // list, so both take one path through handle().
  if (GtkWidget* w = widget("tvwith"))
    g_signal_connect(w, "button-press-event", G_CALLBACK(swing), GINT_TO_POINTER(WITH_TO_WITHOUT));
  if (GtkWidget* w = widget("tvwithout"))
    g_signal_connect(w, "button-press-event", G_CALLBACK(swing), GINT_TO_POINTER(WITHOUT_TO_WITH));
}

void release_stores() {
  // Gives up the editor's own references. Nulling the pointers lets the function run twice, or
  // after an opening that made no stores, without harm.
  for (GtkListStore** store : {&withmodel, &withoutmodel, &charmodel}) {
    if (*store) g_object_unref(*store);
    *store = nullptr;
  }
}

}  // namespace

void TaxDataEditFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening()) {
    // Messages that arrive while another is being handled, for instance from a widget that the
    // handler itself changes, are dropped here. Without this a handler could be entered again
    // halfway through its work.
    if (dialog.state != 2) return;
    dialog.state = 1;
    handle(msg.number);
    // The state returns to 2 only if the handler left it at 1; a state set during the action, such
    // as one that ends the dialog, must not be overwritten.
    if (dialog.state == 1) dialog.state = 2;
    return;
  }
  if (dialog.state) return;
  if (!open_editing_run(true)) return;
  DataEditing& e = data_editing;
  const bool by_switch = e.switching != 0;
  build_editor(dialog, "dialog_TaxDataEdit", TaxDataEditFunc, msg.title, parent);
  set_label("character", fmt("Character %i:", e.edcharis));
  show_taxon_label();
  // The group's value has to be in place before fill_state_boxes below, and the stores must have
  // been made by prep_state_boxes by then.
  setidentichg();
  fill_taxbox();
  prep_charbox();
  prep_state_boxes();
  fill_state_boxes();
  // Signals are attached after the boxes and lists have been filled, so that filling them does not
  // look like input from the user.
  connect_controls();
  if (GtkWidget* w = widget("swicheck")) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), e.autoswitch != 0);
  step_sensitivity();
  if (by_switch && group_mode())
    if (GtkWidget* w = dialog.control(GROUP)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
  e.switching = 0;
  run_editor(dialog);
  // The stores are needed for as long as the dialog runs, so they are released only after
  // run_editor returns.
  release_stores();
}
