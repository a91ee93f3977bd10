// The character editor: one discrete character of the working copy with its
// taxa sorted into one list per state and one list of the taxa with the
// character missing. Ticked taxa are moved to a state (replacing their
// states), added to a state (keeping them), or sent to missing; the lists go
// back into the working copy whenever the editor leaves the character, and
// Apply and Ok write the copy into the matrix.
//
// The lists of the dialog are shown from one StateLists record (the model of
// character_editor_model.cpp): before every action the ticks are read back
// from the dialog's stores, the action works on the record, and the stores
// are filled again from it.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/editors/character_editor_model.h"
#include "gui/editors/data_editing.h"
#include "gui/gui.h"
#include "gui/selects.h"
#include "trees/trees.h"

namespace {

// Control numbers of the dialog.
enum : int {
  SWITCH_NOW = 69,
  FLIP_AUTOSWITCH = 70,
  FEWER = 100,
  MORE = 101,
  SHIFT_LEFT = 102,
  SHIFT_RIGHT = 103,
  PREVIOUS = 104,
  NEXT = 105,
  DEFAULT_CHOSEN = 106,
  CHARACTER_CHOSEN = 107,
  REFRESH = 108,
  APPLY = 109,
  OK_PRESSED = 110,
  MOVE_TO_STATE = 200,  // 200 to 209
  MOVE_TO_MISSING = 210,
  ADD_STATE = 300,  // 300 to 309
  ALL_MISSING_CLICKED = 410,
  TO_DEFAULT = 555,
  AUTO_SWITCH = 666,
  GROUP_MODE = 3000,
  GROUP_TREE = 3001,
};

constexpr int NO_DESTINATION = -2;

DialogState ce;
GtkListStore* stores[EDITOR_LISTS] = {};  // the state lists 0 to 9 and the missing list
StateLists shown;                         // the lists as the dialog shows them
int ntoshow = 2;                          // state columns shown
int shifis = 0;                           // shift of the columns shown
int dadefaultis = NO_DESTINATION;         // destination of a double-clicked taxon (-1 missing)
bool opened_by_switch = false;            // opened from the taxon editor in this run

int cell_states() { return editable_states(celldim); }
bool group_mode() { return data_editing.selfromtree >= 0; }
bool taxon_marked(int t) { return MarkedNod && t >= 0 && t < nt && MarkedNod[t] != 0; }

std::string suffix(int list) { return list == MISSING_LIST ? "miss" : std::to_string(list); }
GtkWidget* column_part(const char* prefix, int list) { return ce.object((prefix + suffix(list)).c_str()); }

// The rows that start ticked: in group mode the group's taxa; after a switch
// from the taxon editor with single taxa, the taxon just edited.
bool starts_ticked(int t) {
  if (group_mode()) return taxon_marked(t);
  return opened_by_switch && t == data_editing.edtaxis;
}

// The ticks of the dialog's stores, read back into the shown lists.
void read_ticks() {
  for (int i = 0; i < EDITOR_LISTS; ++i) {
    EditorList& list = shown.lists[static_cast<size_t>(i)];
    if (!stores[i]) continue;
    list.clear();
    GtkTreeModel* m = GTK_TREE_MODEL(stores[i]);
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
      gboolean ticked = FALSE;
      int taxon = 0;
      gtk_tree_model_get(m, &it, 0, &ticked, 2, &taxon, -1);
      list.push_back(EditorRow{ticked != FALSE, taxon});
    }
  }
}

// The dialog's stores filled again from the shown lists.
void show_lists() {
  for (int i = 0; i < EDITOR_LISTS; ++i) {
    if (!stores[i]) continue;
    gtk_list_store_clear(stores[i]);
    for (const EditorRow& r : shown.lists[static_cast<size_t>(i)]) {
      GtkTreeIter it;
      gtk_list_store_append(stores[i], &it);
      gtk_list_store_set(stores[i], &it, 0, r.ticked ? TRUE : FALSE, 1, edit_label(taxname, r.taxon).c_str(), 2,
                         r.taxon, -1);
    }
  }
}

const char* state_name(int c, int s) {
  if (!statenames || c < 0 || c >= nc || !statenames[c]) return nullptr;
  return statenames[c][s];
}

// The labels of the columns, with the number of rows of each.
void label_columns() {
  const int c = data_editing.edcharis;
  for (int s = 0; s < cell_states(); ++s)
    if (GtkWidget* l = column_part("lab", s))
      gtk_label_set_text(GTK_LABEL(l), state_column_label(s, state_name(c, s),
                                                          static_cast<int>(shown.lists[static_cast<size_t>(s)].size()))
                                           .c_str());
  if (GtkWidget* l = column_part("lab", MISSING_LIST))
    gtk_label_set_text(GTK_LABEL(l), missing_column_label(static_cast<int>(shown.missing().size())).c_str());
}

void fill_all_boxes() {
  for (int i = 0; i < EDITOR_LISTS; ++i)
    if (GtkWidget* all = column_part("all", i)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(all), FALSE);
  DataEditing& e = data_editing;
  shown = sort_taxa_by_state(e.row(e.edcharis), e.taxa, cell_states(), starts_ticked);
  show_lists();
}

void set_sensitive(const char* id, bool on) {
  if (GtkWidget* w = ce.object(id)) gtk_widget_set_sensitive(w, on);
}

void hide_n_show() {
  label_columns();
  const ColumnView v = column_view(ntoshow, shifis, celldim);
  if (GtkWidget* col = column_part("col", MISSING_LIST)) gtk_widget_set_visible(col, v.missing_shown);
  for (int s = 0; s < EDITOR_STATES; ++s)
    if (GtkWidget* col = column_part("col", s)) gtk_widget_set_visible(col, v.state_shown[static_cast<size_t>(s)]);
  set_sensitive("more", v.more);
  set_sensitive("moveright", v.more);
  set_sensitive("fewer", v.fewer);
  set_sensitive("moveleft", v.left);
  set_sensitive("previous", discrete_before(data_editing.edcharis) >= 0);
  set_sensitive("next", discrete_after(data_editing.edcharis) >= 0);
  if (GtkWidget* l = ce.object("charname"))
    gtk_label_set_text(GTK_LABEL(l), fmt("Character %i", data_editing.edcharis).c_str());
}

// The list of the characters to choose from, made whole before the box gets
// it: a row added to a box on the screen makes the box rebuild its popup, so
// that filling it row by row takes time that grows with the square of the
// number of characters. The box shows the list as a scrolled list, which
// lays out only the rows in view, so that it opens at once on any number.
void fill_character_choices(GtkWidget* box) {
  GtkListStore* choices = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);  // text, id
  for (int c = 0; c < nc; ++c)
    if (is_discrete_character(c))
      gtk_list_store_insert_with_values(choices, nullptr, -1, 0, edit_label(charnames, c).c_str(), 1,
                                        std::to_string(c).c_str(), -1);
  static GtkCssProvider* as_list = nullptr;
  if (!as_list) {
    as_list = gtk_css_provider_new();
    gtk_css_provider_load_from_data(as_list, "combobox { -GtkComboBox-appears-as-list: true; }", -1, nullptr);
  }
  gtk_style_context_add_provider(gtk_widget_get_style_context(box), GTK_STYLE_PROVIDER(as_list),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The box takes up the list at once (not at its next restyling), before it
  // gets the characters: a box that shows them as a menu makes an item per
  // character, each appended to the end of the menu.
  g_signal_emit_by_name(box, "style-updated");
  gtk_combo_box_set_model(GTK_COMBO_BOX(box), GTK_TREE_MODEL(choices));
  g_object_unref(choices);
  gtk_combo_box_set_active_id(GTK_COMBO_BOX(box), std::to_string(data_editing.edcharis).c_str());
}

void fill_chared_comboboxes(bool with_characters) {
  if (GtkWidget* box = ce.object("charchoicebox"); box && with_characters) fill_character_choices(box);
  if (GtkWidget* box = ce.object("defaultbox")) {
    GtkComboBoxText* b = GTK_COMBO_BOX_TEXT(box);
    gtk_combo_box_text_remove_all(b);
    gtk_combo_box_text_append(b, "-2", "(none)");
    gtk_combo_box_text_append(b, "-1", "missing");
    for (int s = 0; s < cell_states(); ++s) {
      const char* name = state_name(data_editing.edcharis, s);
      const std::string text = name && *name ? std::string(name) : fmt("State %i", s);
      gtk_combo_box_text_append(b, std::to_string(s).c_str(), text.c_str());
    }
    // The box shows the destination in force, which a change of character keeps.
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(b), std::to_string(dadefaultis).c_str());
  }
}

// Node marks of the group: every mark cleared, then the ticked taxa marked.
void treemark_all_selected() {
  read_ticks();
  if (!MarkedNod) return;
  std::memset(MarkedNod, 0, static_cast<size_t>(std::max(nodz, 0)));
  const std::vector<bool> ticked = ticked_taxa(shown, nt);
  for (int t = 0; t < nt; ++t)
    if (ticked[static_cast<size_t>(t)]) MarkedNod[t] = 1;
}

// In group mode, the taxa ticked in the lists and the taxa marked on the tree
// are made to agree: the user says once which of them wins.
void switch_select_context() {
  DataEditing& e = data_editing;
  if (!group_mode() || e.switchtypeis == 2 || !MarkedNod) return;
  read_ticks();
  const std::vector<bool> ticked = ticked_taxa(shown, nt);
  // Asked at each differing taxon until the user answers; No lets the
  // tree's marks win from now on.
  for (int t = 0; t < nt && e.switchtypeis == 0; ++t) {
    if (ticked[static_cast<size_t>(t)] == taxon_marked(t)) continue;
    const int answer = MsgBox_YesNo(
        ce.window, "Please choose",
        "The taxon selection in the boxes differs from\nthe taxon selection you made in the tree.\n\nDo you wish "
        "to enlarge the taxon group\nto be as in\n\n    the current selection (\"yes\")?\n\nor as in\n\n    the "
        "selection made on tree (\"no\")?\n\nNote: the criterion chosen will be applied\nto subsequent taxon "
        "selection conflicts.\n\n");
    if (answer == 1) e.switchtypeis = 1;
    if (answer == 0) {
      e.switchtypeis = 2;
      return;
    }
  }
  for (int t = 0; t < nt; ++t) MarkedNod[t] = ticked[static_cast<size_t>(t)] ? 1 : 0;
}

// Sends the ticked taxa (and a double-clicked one) to a list.
void send_all_selecs_to(int target, bool move) {
  read_ticks();
  send_ticked_to(shown, target, move, data_editing.force_insertion, cell_states(),
                 [](int t) { return group_mode() && taxon_marked(t); });
  show_lists();
  label_columns();
}

// The character shown becomes c: the columns start afresh and the lists are
// filled for it.
void show_character(int c, bool refill_characters) {
  DataEditing& e = data_editing;
  e.edcharis = c;
  shifis = 0;
  ntoshow = columns_for_states(character_state_count(c), celldim);
  fill_all_boxes();
  hide_n_show();
  fill_chared_comboboxes(refill_characters);
}

// The character typed into the entry: a number, or the start of a name
// (near names offered when typos are admitted); -1 when none is taken.
int typed_character() {
  GtkWidget* entry = ce.object("charchoice");
  const std::string text = entry ? gtk_entry_get_text(GTK_ENTRY(entry)) : "";
  const TypedCharacter typed = find_typed_character(text, nc, [](int c) -> const char* {
    return charnames && charnames[c] && *charnames[c] ? charnames[c] : nullptr;
  });
  switch (typed.kind) {
    case TypedCharacter::Empty:
      return -1;
    case TypedCharacter::Found:
      return typed.character;
    case TypedCharacter::NoNumber:
      MsgBox_OK(ce.window, "Error", fmt("No character %i", typed.character).c_str());
      return -1;
    case TypedCharacter::NoName:
      break;
  }
  if (admit_typos && charnames) {
    const Keep<char> quiet = keep_menuing(0);
    for (int c = 0; c < nc; ++c) {
      if (!charnames[c] || !*charnames[c]) continue;
      const int answer = needwunsch_typo(text.c_str(), charnames[c], "Character");
      if (answer == 1) return c;
      if (answer < 0) return -1;
    }
  }
  MsgBox_OK(ce.window, "Error", fmt("No character named \"%s\"", text).c_str());
  return -1;
}

// Leaves the character shown for another one, chosen by the control.
void another_character(int number) {
  DataEditing& e = data_editing;
  int c = -1;
  if (number == PREVIOUS) c = discrete_before(e.edcharis);
  if (number == NEXT) c = discrete_after(e.edcharis);
  if (number == CHARACTER_CHOSEN) {
    GtkWidget* box = ce.object("charchoicebox");
    const char* id = box ? gtk_combo_box_get_active_id(GTK_COMBO_BOX(box)) : nullptr;
    if (!id) return;
    c = std::atoi(id);
  }
  switch_select_context();
  collect_state_boxes();
  if (number == MSG_ENTER) {
    c = typed_character();
    // Only discrete characters have rows in the working copy.
    if (c >= 0 && !is_discrete_character(c)) {
      MsgBox_OK(ce.window, "Error", "Only discrete characters can be edited");
      c = -1;
    }
    if (c < 0) return;
  }
  if (c < 0 || c >= nc || !is_discrete_character(c)) return;
  show_character(c, number == PREVIOUS || number == NEXT);
  if (number == MSG_ENTER)
    if (GtkWidget* box = ce.object("charchoicebox"))
      gtk_combo_box_set_active_id(GTK_COMBO_BOX(box), std::to_string(c).c_str());
}

// Takes the cells back from the matrix: the current character only, or every
// discrete character when the user asks for it.
void refresh_from_matrix() {
  DataEditing& e = data_editing;
  switch_select_context();
  bool differs = false, stopped = false;
  for (int c = 0; c < nc && !differs && !stopped; ++c) {
    if (c == e.edcharis || !is_discrete_character(c)) continue;
    for (int t = 0; t < e.taxa; ++t) {
      bool large = false;
      const uint16_t v = matrix_as_edited(t, c, &large);
      if (large && !e.ignore_large_states) {
        stopped = true;
        break;
      }
      // Only a question: no cell of another character changes unless the
      // user asks for all of them.
      if (e.cell(c, t) != v) {
        differs = true;
        break;
      }
    }
  }
  auto take_back = [&](int c) {
    for (int t = 0; t < e.taxa; ++t) {
      bool large = false;
      matrix_as_edited(t, c, &large);
      if (large && !e.ignore_large_states) return false;
      refresh_edited_cell(c, t);
    }
    return true;
  };
  if (!stopped) {
    const bool this_only =
        !differs || MsgBox_YesNo(ce.window, "Refreshing . . .",
                                 "Do you wish to refresh the\ndata for this character only (\"Yes\")?\n\n(press \"No\" "
                                 "to refresh all changed\ncharacters)") == 1;
    if (this_only) {
      take_back(e.edcharis);
    } else {
      for (int c = 0; c < nc; ++c)
        if (is_discrete_character(c) && !take_back(c)) break;
    }
  }
  fill_all_boxes();
  hide_n_show();
}

// Group mode entered or left (3000), or the group picked again on another tree (3001).
void group_control(int number) {
  DataEditing& e = data_editing;
  collect_state_boxes();
  if (number == GROUP_MODE && group_mode()) {
    e.selfromtree = -1;
    return;
  }
  if (number == GROUP_TREE && !group_mode()) return;
  treemark_all_selected();
  if (pick_group_on_tree(ce)) fill_all_boxes();
}

void set_default_from_box() {
  GtkWidget* box = ce.object("defaultbox");
  const char* id = box ? gtk_combo_box_get_active_id(GTK_COMBO_BOX(box)) : nullptr;
  if (id) dadefaultis = std::atoi(id);
}

void character_editor_message(int number) {
  if (ce.state != 2) return;
  DataEditing& e = data_editing;
  ce.state = 1;
  switch (number) {
    case FEWER:
    case MORE:
    case SHIFT_LEFT:
    case SHIFT_RIGHT: {
      if (number == FEWER) ntoshow = std::max(ntoshow - 1, 2);
      if (number == MORE) ntoshow = std::min(ntoshow + 1, cell_states());
      if (number == SHIFT_LEFT) shifis = std::max(shifis - 1, 0);
      if (number == SHIFT_RIGHT) shifis = std::min(shifis + 1, cell_states() + 1 - ntoshow);
      hide_n_show();
      break;
    }
    case PREVIOUS:
    case NEXT:
    case CHARACTER_CHOSEN:
    case MSG_ENTER:
      another_character(number);
      break;
    case DEFAULT_CHOSEN:
      set_default_from_box();
      break;
    case REFRESH:
      refresh_from_matrix();
      break;
    case APPLY:
    case OK_PRESSED:
      apply_edited_data(1);
      break;
    case SWITCH_NOW:
    case AUTO_SWITCH:
      switch_select_context();
      collect_state_boxes();
      if (number == AUTO_SWITCH && e.force_insertion >= 0) e.edtaxis = e.force_insertion;
      e.force_insertion = NO_FORCED_TAXON;
      switch_editor(ce);
      return;  // the dialog is closing: its state stays 0
    case FLIP_AUTOSWITCH:
      e.autoswitch = !e.autoswitch;
      set_sensitive("defaultbox", !e.autoswitch);
      break;
    case TO_DEFAULT:
      switch_select_context();
      send_all_selecs_to(dadefaultis == -1 ? MISSING_LIST : dadefaultis, true);
      break;
    case MOVE_TO_MISSING:
      switch_select_context();
      send_all_selecs_to(MISSING_LIST, true);
      break;
    case GROUP_MODE:
    case GROUP_TREE:
      group_control(number);
      break;
    default:
      if (number >= MOVE_TO_STATE && number < MOVE_TO_STATE + EDITOR_STATES) {
        switch_select_context();
        send_all_selecs_to(number - MOVE_TO_STATE, true);
      } else if (number >= ADD_STATE && number < ADD_STATE + EDITOR_STATES) {
        switch_select_context();
        send_all_selecs_to(number - ADD_STATE, false);
      }
      break;
  }
  if (ce.state == 1) ce.state = 2;
}

// A double click on a row of a list: the taxon goes to the default
// destination, or the editor switches to the taxon editor with it.
gboolean act_double_clk(GtkWidget* view, GdkEventButton* event, gpointer list_number) {
  if (event->type != GDK_2BUTTON_PRESS || ce.state != 2) return FALSE;
  DataEditing& e = data_editing;
  if (dadefaultis == NO_DESTINATION && !e.autoswitch) return FALSE;
  GtkTreePath* path = nullptr;
  if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), static_cast<int>(event->x), static_cast<int>(event->y), &path,
                                     nullptr, nullptr, nullptr))
    return FALSE;
  GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  GtkTreeIter it;
  int taxon = -1;
  if (m && gtk_tree_model_get_iter(m, &it, path)) gtk_tree_model_get(m, &it, 2, &taxon, -1);
  gtk_tree_path_free(path);
  if (taxon < 0) return FALSE;
  e.force_insertion = taxon;
  if (e.autoswitch) {
    CharDataEditFunc(dialog_message(AUTO_SWITCH), nullptr);
  } else {
    read_ticks();
    remove_taxon(shown.lists[static_cast<size_t>(GPOINTER_TO_INT(list_number))], taxon);
    show_lists();
    CharDataEditFunc(dialog_message(TO_DEFAULT), nullptr);
  }
  return FALSE;
}

// An "all" box ticks or unticks every row of its column's list.
void check_all_rows(GtkToggleButton* box, gpointer list_number) {
  GtkListStore* store = stores[GPOINTER_TO_INT(list_number)];
  if (!store) return;
  const gboolean on = gtk_toggle_button_get_active(box);
  GtkTreeModel* m = GTK_TREE_MODEL(store);
  GtkTreeIter it;
  for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it))
    gtk_list_store_set(store, &it, 0, on, -1);
}

void connect_id(const char* id, int number, const char* signal = "clicked") {
  if (GtkWidget* w = ce.object(id))
    g_signal_connect(w, signal, G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(number));
}

void prep_all_boxes() {
  for (int i = 0; i < EDITOR_LISTS; ++i) {
    stores[i] = createModel();
    if (GtkWidget* view = column_part("tv", i)) {
      gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(stores[i]));
      prep_check_columns(GTK_TREE_VIEW(view), true);
    }
  }
  fill_all_boxes();
}

void release_stores() {
  for (GtkListStore*& s : stores) {
    if (s) g_object_unref(s);
    s = nullptr;
  }
}

void open_character_editor(const char* title, GtkWidget* parent) {
  DataEditing& e = data_editing;
  const bool by_switch = e.switching != 0;
  if (!open_editing_run(false)) return;
  dadefaultis = NO_DESTINATION;
  shifis = 0;
  opened_by_switch = by_switch;
  build_editor(ce, "dialog_CharDataEdit", CharDataEditFunc, title, parent);
  ntoshow = columns_for_states(character_state_count(e.edcharis), celldim);
  if (GtkWidget* group = ce.control(GROUP_MODE); group && group_mode())
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(group), TRUE);
  connect_id("charchoicebox", CHARACTER_CHOSEN, "changed");
  if (GtkWidget* entry = ce.object("charchoice"))
    g_signal_connect(entry, "key-press-event", G_CALLBACK(dlg_enter_key), nullptr);
  connect_id("previous", PREVIOUS);
  connect_id("next", NEXT);
  connect_id("fewer", FEWER);
  connect_id("more", MORE);
  connect_id("moveleft", SHIFT_LEFT);
  connect_id("moveright", SHIFT_RIGHT);
  connect_id("movemiss", MOVE_TO_MISSING);
  for (int s = 0; s < EDITOR_STATES; ++s) {
    connect_id(("move" + std::to_string(s)).c_str(), MOVE_TO_STATE + s);
    connect_id(("add" + std::to_string(s)).c_str(), ADD_STATE + s);
  }
  connect_id("defaultbox", DEFAULT_CHOSEN, "changed");
  connect_id("refresh", REFRESH);
  connect_id("apply", APPLY);
  connect_id("IDOK", OK_PRESSED);
  connect_id("switch", SWITCH_NOW);
  connect_id("swicheck", FLIP_AUTOSWITCH);
  if (e.autoswitch) {
    if (GtkWidget* w = ce.object("swicheck")) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
    set_sensitive("defaultbox", false);
  }
  prep_all_boxes();
  fill_chared_comboboxes(true);
  hide_n_show();
  e.switching = 0;
  for (int i = 0; i < EDITOR_LISTS; ++i) {
    if (GtkWidget* view = column_part("tv", i))
      g_signal_connect(view, "button-press-event", G_CALLBACK(act_double_clk), GINT_TO_POINTER(i));
    if (GtkWidget* all = column_part("all", i))
      g_signal_connect(all, "toggled", G_CALLBACK(check_all_rows), GINT_TO_POINTER(i));
  }
  connect_id("allmiss", ALL_MISSING_CLICKED);
  run_editor(ce);
  release_stores();
}

}  // namespace

void collect_state_boxes() {
  DataEditing& e = data_editing;
  if (!e.running || e.edcharis < 0 || e.edcharis >= e.characters || !stores[0]) return;
  read_ticks();
  collect_state_lists(shown, e.row(e.edcharis), e.taxa);
}

void CharDataEditFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening())
    character_editor_message(msg.number);
  else if (ce.state == 0)
    open_character_editor(msg.title, parent);
}
