// The character dependence dialogs and the items of Data > Character
// dependences: the number of interactions, the recoding options, the fixed
// commands of the menu, and the dependence editor, which builds a condition
// and a consequence clause by clause and sends them as one xlinks command.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/dependence_text.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "links/links.h"

int xLinksInteractions = 0;  // the number the interactions dialog shows and sets
int now_using_numbers = 0;   // the dependence editor writes numbers, not names

namespace {

// These three helpers accept a null widget: the setters do nothing and active() answers false, so
// a control that was not found needs no test by the caller.
void set_active(GtkWidget* w, bool on) {
  if (w) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on);
}
void set_sensitive(GtkWidget* w, bool on) {
  if (w) gtk_widget_set_sensitive(w, on);
}
bool active(GtkWidget* w) { return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)); }

// --- Interactions and recoding options ----------------------------------

DialogState interactions_dlg;

// Only the opening message does anything here. The spin button is read in the callback given to
// run, and the global number changes after OK alone, so Cancel leaves it as it was.
void HandleCharLinksEnable(DialogMsg msg, GtkWidget* parent) {
  DialogState& d = interactions_dlg;
  if (!msg.opening() || d.state) return;
  d.open("dialog_Link_Interactions", HandleCharLinksEnable, msg.title, parent);
  set_updown(d.control(101), 0, 32, xLinksInteractions);
  senseless_autorun();
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
  int value = xLinksInteractions;
  if (!d.run([&] { value = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(d.control(101))); })) return;
  xLinksInteractions = value;
  send_command(link_interactions_text(value));
}

// Working copies of the two recoding options. They are loaded from the program's settings at each
// opening, and OK sends them as commands; the settings themselves are not written here.
struct RulesDialog {
  DialogState d;
  int unobserved = 0;
  int compact = 1;
} rules_dlg;

void HandleCharLinksRules(DialogMsg msg, GtkWidget* parent) {
  RulesDialog& r = rules_dlg;
  if (!msg.opening()) {
    if (r.d.state != 2) return;
    // The three radios stand for 0, 1 and 2, so 102 gives 1. The radio that goes off signals too,
    // and the test for the active one keeps it from storing its own value.
    if (msg.number >= 101 && msg.number <= 103 && active(r.d.control(msg.number))) r.unobserved = msg.number - 101;
    if (msg.number == 104 || msg.number == 105)
      if (active(r.d.control(msg.number))) r.compact = msg.number == 104;
    return;
  }
  if (r.d.state) return;
  r.d.open("dialog_Link_Rules", HandleCharLinksRules, msg.title, parent);
  r.unobserved = auto_correct_unobs_applics;
  r.compact = compact_recoding;
  set_active(r.d.control(r.unobserved == 2 ? 103 : r.unobserved ? 102 : 101), true);
  set_active(r.d.control(r.compact ? 104 : 105), true);
  set_sensitive(r.d.control(103), have_xlinks != 0);
  for (int n = 101; n <= 105; ++n) r.d.connect(n);
  if (GtkWidget* ok = r.d.object("IDOK")) gtk_widget_grab_focus(ok);
  if (!r.d.run()) return;
  for (const std::string& command : link_rules_text(r.unobserved, r.compact)) send_command(command);
  exvalis = 1;
}

// --- The dependence editor -------------------------------------------------

enum Column { COL_LABEL, COL_NUMBER };

// One side of the editor: the condition (P) or the consequence (S).
struct Side {
  bool consequence = false;
  GtkWidget *chars = nullptr, *states = nullptr, *into = nullptr, *text = nullptr;
  GtkWidget *and_op = nullptr, *or_op = nullptr, *open = nullptr, *close = nullptr, *clear = nullptr, *back = nullptr;
  GtkTextBuffer* buffer = nullptr;
  GtkTextMark* mark = nullptr;  // the start of the current clause
  // A snapshot is pushed before an operator changes the text, which is what lets Back undo one
  // operator at a time.
  LinkHistory history;
  // While this is set, the text after the mark is a two-space filler and not a clause; the next
  // operator deletes it first.
  bool after_close = false;  // the last operator was Close Group
  // This is a character number, not a row of the list, and is -1 until a row has been chosen;
  // clause_of then gives an empty clause.
  int chosen = -1;           // the character chosen
  // Set by clause_of when a dynamic change would lead from a set of states into the same set;
  // update_apply then keeps Apply and OK off.
  bool not_applicable = false;
};

struct Editor {
  GtkBuilder* builder = nullptr;
  GtkWidget* dialog = nullptr;
  Side p, s;
  // Starts at 1 for the clause that is there from the beginning; AND and OR on the consequence
  // side raise it towards xlinks_allowed.
  int conditions = 1;  // conditions of the consequence side
  // The signal handlers that rewrite text return at once while this is set. Code that fills lists
  // or moves selections sets it first, since those calls emit the same signals as the user's
  // clicks.
  bool busy = false;   // the editor changes its own controls
};
// Points to the Editor on the stack of CharLinksEditor while that function runs, and is null
// otherwise; the handlers and obj() test it before use.
Editor* editor = nullptr;

GtkWidget* obj(const char* id) {
  GObject* o = editor ? gtk_builder_get_object(editor->builder, id) : nullptr;
  return o && GTK_IS_WIDGET(o) ? GTK_WIDGET(o) : nullptr;
}

// The name is used if names are wanted and this character has a non-empty one; otherwise its
// number is written. state_token follows the same rule for states.
std::string char_token(int c) {
  if (!now_using_numbers && charnames && charnames[c] && *charnames[c]) return charnames[c];
  return std::to_string(c);
}
std::string state_token(int c, int k) {
  if (!now_using_numbers && statenames && statenames[c] && statenames[c][k] && *statenames[c][k])
    return statenames[c][k];
  return std::to_string(k);
}

// Returns the numbers stored in the rows and not the row positions. The two differ in the
// character lists, which leave some characters out: if character 2 is left out, row 2 holds
// character 3.
std::vector<int> selected_rows(GtkWidget* view) {
  std::vector<int> rows;
  if (!view) return rows;
  GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
  GtkTreeModel* model = nullptr;
  GList* paths = gtk_tree_selection_get_selected_rows(sel, &model);
  for (GList* l = paths; l; l = l->next) {
    GtkTreeIter it;
    if (gtk_tree_model_get_iter(model, &it, static_cast<GtkTreePath*>(l->data))) {
      int n = 0;
      gtk_tree_model_get(model, &it, COL_NUMBER, &n, -1);
      rows.push_back(n);
    }
  }
  // The list and its paths belong to the caller of gtk_tree_selection_get_selected_rows, so both
  // are freed here.
  g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  return rows;
}

// Takes a row position. For the state lists that is also the state number, because fill_states
// adds the states in order from 0.
void select_row(GtkWidget* view, int row) {
  GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_selection_select_path(sel, path);
  gtk_tree_path_free(path);
}
// A character list's row chosen: the cursor goes there too, so that the
// list does not choose its first row when it gets the focus.
void choose_row(GtkWidget* view, int row) {
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
  gtk_tree_path_free(path);
}
void unselect_all(GtkWidget* view) {
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)));
}
int row_count(GtkWidget* view) {
  GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  return m ? gtk_tree_model_iter_n_children(m, nullptr) : 0;
}

// Both radios are tested because the dynamic form only hides "is inapplicable" and leaves it
// active; alone it would still count after a switch to the dynamic form.
bool static_inapplicable() { return active(obj("radioStatic")) && active(obj("radioS_isInapp")); }
bool dynamic_form() { return active(obj("radioDynamic")); }

std::vector<std::string> state_tokens(int c, const std::vector<int>& rows) {
  std::vector<std::string> out;
  for (int k : rows) out.push_back(state_token(c, k));
  return out;
}

// Keeps the count between 1 and 32, so the state lists never come out empty: 0 states gives 1 row,
// 40 gives 32.
int character_states(int c) {
  const int n = charcodes[c].numstates;
  return n < 1 ? 1 : n > 32 ? 32 : n;
}

// Composes the current clause from the controls as they stand, without touching the text. On the
// consequence side it also refreshes not_applicable, so it has to run before update_apply, as it
// does in rewrite_clause.
std::string clause_of(Side& side) {
  if (side.chosen < 0) return "";
  const int c = side.chosen;
  const std::string chr = char_token(c);
  if (!side.consequence)
    return condition_clause(chr, active(obj("radioP_isInapp")), state_tokens(c, selected_rows(side.states)));
  if (dynamic_form()) {
    const std::vector<int> from = selected_rows(side.states);
    const std::vector<int> into = selected_rows(side.into);
    // A change from a state set into the same set changes nothing.
    side.not_applicable = !from.empty() && from == into;
    return dynamic_clause(chr, gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(obj("spinCostDynamic"))),
                          state_tokens(c, from), state_tokens(c, into));
  }
  side.not_applicable = false;
  LinkConsequence kind = LinkConsequence::only_states;
  if (active(obj("radioS_isInapp"))) kind = LinkConsequence::inapplicable;
  if (active(obj("radioS_penalized"))) kind = LinkConsequence::penalized;
  return static_clause(chr, kind, gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(obj("spinCostS"))),
                       state_tokens(c, selected_rows(side.states)));
}

// A character cannot depend on itself, so the two sides must have different characters chosen.
// Runs after each rewrite of a clause, because either side can change the answer.
void update_apply() {
  const bool ok = editor->p.chosen != editor->s.chosen && !editor->s.not_applicable;
  set_sensitive(obj("buttonApply"), ok);
  set_sensitive(obj("buttonOk"), ok);
}

// The history is full: no operator can be pushed on that side.
void grey_when_full(Side& side) {
  // Callers run this after their own changes to the buttons, since those may have switched some of
  // the four on again.
  if (!side.history.full()) return;
  for (GtkWidget* w : {side.and_op, side.or_op, side.open, side.close}) set_sensitive(w, false);
}

// Replaces what lies between the mark and the end of the buffer with a fresh clause, tagged as
// still changing; the text before the mark is fixed and stays. The mark carries the position,
// because edits make other text iterators invalid.
void rewrite_clause(Side& side) {
  GtkTextIter from, end;
  gtk_text_buffer_get_iter_at_mark(side.buffer, &from, side.mark);
  gtk_text_buffer_get_end_iter(side.buffer, &end);
  gtk_text_buffer_delete(side.buffer, &from, &end);
  gtk_text_buffer_get_iter_at_mark(side.buffer, &from, side.mark);
  const std::string clause = clause_of(side);
  gtk_text_buffer_insert_with_tags_by_name(side.buffer, &from, clause.c_str(), -1, "changing", nullptr);
  set_sensitive(side.close, close_group_allowed(getTextTextBuffer(side.buffer)));
  grey_when_full(side);
  update_apply();
}

// Clearing and refilling the list can emit selection signals, so the caller sets busy beforehand,
// as char_chosen does.
void fill_states(GtkWidget* view, int c) {
  GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(view)));
  gtk_list_store_clear(store);
  for (int k = 0; k < character_states(c); ++k) {
    const std::string label = display_utf8(state_token(c, k).c_str());
    gtk_list_store_insert_with_values(store, nullptr, -1, COL_LABEL, label.c_str(), COL_NUMBER, k, -1);
  }
}

// Greys or restores the controls that shape a clause. Switching on still leaves the state list off
// when "is inapplicable" is chosen, since such a clause has no states.
void side_lists_sensitive(Side& side, bool on) {
  set_sensitive(side.chars, on);
  if (!side.consequence) {
    set_sensitive(obj("radioP_isInapp"), on);
    set_sensitive(obj("radioP_has"), on);
    set_sensitive(side.states, on && !active(obj("radioP_isInapp")));
    return;
  }
  for (const char* id :
       {"radioS_isInapp", "radioS_can", "radioS_penalized", "radioStatic", "radioDynamic", "spinCostDynamic"})
    set_sensitive(obj(id), on);
  set_sensitive(side.states, on && !static_inapplicable());
  set_sensitive(side.into, on);
}

// Takes a side back to a single changing clause built from the present choices. The chosen
// character stays. With ask set, a side with a longer history is cleared only after the user
// agrees.
void clear_side(Side& side, bool ask) {
  if (ask && side.history.index > 2 && !MsgBox_YesNo(editor->dialog, "Confirmation", "Clear all conditions?")) return;
  editor->busy = true;
  gtk_text_buffer_set_text(side.buffer, "", -1);
  GtkTextIter start;
  gtk_text_buffer_get_start_iter(side.buffer, &start);
  gtk_text_buffer_move_mark(side.buffer, side.mark, &start);
  side.after_close = false;
  side.history.keep_first();
  set_sensitive(side.back, false);
  set_sensitive(side.clear, false);
  set_sensitive(side.close, false);
  side_lists_sensitive(side, true);
  set_sensitive(side.open, false);
  if (!side.consequence) {
    set_sensitive(side.and_op, true);
    set_sensitive(side.or_op, true);
  } else {
    // The text is down to one clause, so the count restarts with it. AND and OR come back only
    // where a second condition is allowed and the clause is not a static "is inapplicable".
    editor->conditions = 1;
    set_sensitive(obj("spinCostS"), active(obj("radioS_penalized")) && !dynamic_form());
    const bool more = xlinks_allowed >= 2 && !static_inapplicable();
    set_sensitive(side.and_op, more);
    set_sensitive(side.or_op, more);
    if (static_inapplicable()) set_sensitive(side.states, false);
  }
  editor->busy = false;
  rewrite_clause(side);
}

// Records the four operator buttons, the extent of the current clause and after_close. Positions
// are stored as character offsets, which outlive edits where iterators do not: a first clause of
// 10 characters is stored as 0 and 10.
void push_history(Side& side) {
  LinkHistoryEntry e;
  const GtkWidget* buttons[] = {side.and_op, side.or_op, side.open, side.close};
  for (int i = 0; i < 4; ++i)
    e.sensitive[i] = buttons[i] && gtk_widget_get_sensitive(const_cast<GtkWidget*>(buttons[i]));
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_mark(side.buffer, &it, side.mark);
  e.clause_start = gtk_text_iter_get_offset(&it);
  gtk_text_buffer_get_end_iter(side.buffer, &it);
  e.clause_end = gtk_text_iter_get_offset(&it);
  e.after_close = side.after_close;
  side.history.push(e);
}

// Takes the highlight off the whole text, so that what has been written so far no longer shows as
// changing.
void fix_clause(Side& side) {
  GtkTextIter a, z;
  gtk_text_buffer_get_bounds(side.buffer, &a, &z);
  gtk_text_buffer_remove_tag_by_name(side.buffer, "changing", &a, &z);
}

// Adds one operator to a side's text. The order matters: the snapshot is taken first, while text
// and buttons are as Back must restore them; then the text and the mark change; the buttons come
// last, as they depend on the new text.
void operator_pressed(Side& side, LinkOperator op) {
  if (side.history.full()) {
    grey_when_full(side);
    return;
  }
  push_history(side);
  set_sensitive(side.back, true);
  GtkTextIter at, end;
  if (side.after_close) {
    gtk_text_buffer_get_iter_at_mark(side.buffer, &at, side.mark);
    gtk_text_buffer_get_end_iter(side.buffer, &end);
    gtk_text_buffer_delete(side.buffer, &at, &end);
  }
  const char* text = link_operator_text(op);
  if (op == LinkOperator::open_group) {
    // An opening parenthesis goes in front of the current clause, not after it. The insertion
    // leaves the iterator behind the new text, and the mark is moved there, so the next rewrite
    // replaces the clause and keeps the parenthesis.
    gtk_text_buffer_get_iter_at_mark(side.buffer, &at, side.mark);
    gtk_text_buffer_insert(side.buffer, &at, text, -1);
    gtk_text_buffer_move_mark(side.buffer, side.mark, &at);
  } else {
    // The other operators end the current clause. It loses its highlight, the operator is
    // appended, and the mark moves to the new end, where the next clause will start.
    fix_clause(side);
    gtk_text_buffer_get_end_iter(side.buffer, &end);
    gtk_text_buffer_insert(side.buffer, &end, text, -1);
    gtk_text_buffer_get_end_iter(side.buffer, &end);
    gtk_text_buffer_move_mark(side.buffer, side.mark, &end);
  }
  side.after_close = op == LinkOperator::close_group;
  editor->busy = true;
  if (op == LinkOperator::close_group) {
    gtk_text_buffer_get_end_iter(side.buffer, &end);
    // After a closing parenthesis there is no clause to edit until another operator follows, so a
    // highlighted filler takes its place and the lists are greyed. Close stays on only while the
    // parentheses are still unbalanced.
    gtk_text_buffer_insert_with_tags_by_name(side.buffer, &end, "  ", -1, "changing", nullptr);
    set_sensitive(side.close, parentheses_unbalanced(getTextTextBuffer(side.buffer)));
    set_sensitive(side.open, false);
    side_lists_sensitive(side, false);
  } else {
    set_sensitive(side.open, true);
    side_lists_sensitive(side, true);
    editor->busy = false;
    rewrite_clause(side);
  }
  editor->busy = false;
  set_sensitive(side.clear, true);
  if (side.consequence && (op == LinkOperator::and_op || op == LinkOperator::or_op)) {
    // With xlinks_allowed at 2, the first AND or OR raises the count from 1 to 2 and reaches the
    // limit. Close is left alone while a group is still open, so that the user can finish it.
    if (++editor->conditions >= xlinks_allowed) {
      set_sensitive(side.and_op, false);
      set_sensitive(side.or_op, false);
      set_sensitive(side.open, false);
      if (!parentheses_unbalanced(getTextTextBuffer(side.buffer))) set_sensitive(side.close, false);
      // Makes the editor the current dialog for the message box; the former value comes back when
      // this block ends.
      const Keep<GtkWidget*> over_editor(Dialog_Now, editor->dialog);
      msg_box_ok("Note",
                 fmt("You cannot describe more than %i conditions for a subordinate character\n(change this limit "
                     "before reading data)",
                     xlinks_allowed)
                     .c_str());
    }
  }
  grey_when_full(side);
}

// Undoes the last operator from its snapshot. When no operator is left to undo, the side is simply
// cleared, without a question.
void back_pressed(Side& side) {
  if (side.history.index <= 1) {
    set_sensitive(side.back, false);
    clear_side(side, false);
    return;
  }
  // Copied by value, because the entry is popped on the next line and its fields are still needed
  // below.
  const LinkHistoryEntry e = *side.history.top();
  side.history.pop();
  GtkWidget* buttons[] = {side.and_op, side.or_op, side.open, side.close};
  for (int i = 0; i < 4; ++i) set_sensitive(buttons[i], e.sensitive[i]);
  GtkTextIter a, z;
  // Cuts off what was written after the old clause, then puts the mark back at that clause's start
  // and highlights it again. With offsets 0 and 10 stored, the text from 10 on goes and the mark
  // returns to 0.
  gtk_text_buffer_get_iter_at_offset(side.buffer, &a, e.clause_end);
  gtk_text_buffer_get_end_iter(side.buffer, &z);
  gtk_text_buffer_delete(side.buffer, &a, &z);
  gtk_text_buffer_get_iter_at_offset(side.buffer, &a, e.clause_start);
  gtk_text_buffer_move_mark(side.buffer, side.mark, &a);
  gtk_text_buffer_get_end_iter(side.buffer, &z);
  gtk_text_buffer_apply_tag_by_name(side.buffer, "changing", &a, &z);
  side.after_close = e.after_close;
  // If the restored point lies just behind a closing parenthesis, the lists must stay grey, as
  // they were then.
  side_lists_sensitive(side, !side.after_close);
  if (side.consequence && !side.after_close)
    for (int i = 0; i < 2; ++i) set_sensitive(buttons[i], e.sensitive[i]);
}

// Takes over a newly chosen character: updates the labels, refills the state lists, picks starting
// states and rewrites the clause. An empty selection is ignored, so the former character stays in
// force.
void char_chosen(Side& side) {
  const std::vector<int> rows = selected_rows(side.chars);
  if (rows.empty()) return;
  side.chosen = rows[0];
  const bool same = editor->p.chosen == editor->s.chosen;
  if (GtkWidget* l = obj("labelError"))
    gtk_label_set_text(GTK_LABEL(l), same ? "Note: a character cannot depend on itself!" : " ");
  const int c = side.chosen;
  if (GtkWidget* l = obj(side.consequence ? "labelCharS" : "labelCharP")) {
    const std::string label = display_utf8(link_char_label(c, charnames && charnames[c] ? charnames[c] : "").c_str());
    gtk_label_set_text(GTK_LABEL(l), label.c_str());
  }
  editor->busy = true;
  fill_states(side.states, c);
  if (side.into) fill_states(side.into, c);
  const bool inapp = side.consequence ? static_inapplicable() : active(obj("radioP_isInapp"));
  if (!inapp) select_row(side.states, 0);
  // The "into" list starts on state 1 and the "from" list on state 0, so the first proposal is a
  // real change. A character with a single state can only get 0 into 0, which clause_of marks as
  // not applicable.
  if (side.into && dynamic_form()) select_row(side.into, character_states(c) > 1 ? 1 : 0);
  editor->busy = false;
  rewrite_clause(side);
}

void states_changed(Side& side, GtkWidget* view) {
  if (editor->busy) return;
  const bool inapp = side.consequence ? static_inapplicable() : active(obj("radioP_isInapp"));
  // Unless the clause says "is inapplicable", a state list must not be left without a selection,
  // so the first state is chosen again when the last one is unselected. busy keeps that selection
  // from calling this function anew.
  if (selected_rows(view).empty() && !inapp && row_count(view) > 0) {
    editor->busy = true;
    select_row(view, 0);
    editor->busy = false;
  }
  rewrite_clause(side);
}

// --- Signal handlers of the editor (the builder is the user data) ------------

Side& side_of(gpointer which) { return GPOINTER_TO_INT(which) ? editor->s : editor->p; }

void on_chars_changed(GtkTreeSelection*, gpointer which) {
  if (editor && !editor->busy) char_chosen(side_of(which));
}
void on_states_changed(GtkTreeSelection* sel, gpointer which) {
  if (editor) states_changed(side_of(which), GTK_WIDGET(gtk_tree_selection_get_tree_view(sel)));
}

// The user data carries the operator, so the side is read from the last letter of the button's
// builder id: "buttonAndS" belongs to the consequence, "buttonAndP" to the condition.
void on_operator(GtkButton* b, gpointer op) {
  if (!editor || editor->busy) return;
  const char* id = gtk_buildable_get_name(GTK_BUILDABLE(b));
  const bool cons = id && id[std::string(id).size() - 1] == 'S';
  operator_pressed(cons ? editor->s : editor->p, static_cast<LinkOperator>(GPOINTER_TO_INT(op)));
}
void on_back(GtkButton*, gpointer which) {
  if (editor && !editor->busy) back_pressed(side_of(which));
}
void on_clear(GtkButton*, gpointer which) {
  if (editor && !editor->busy) clear_side(side_of(which), true);
}

// A change of radio signals twice, for the button going off and the one going on; the test for the
// active one lets the clause be rewritten once.
void on_p_radio(GtkToggleButton* b, gpointer) {
  if (!editor || editor->busy || !gtk_toggle_button_get_active(b)) return;
  Side& p = editor->p;
  editor->busy = true;
  if (active(obj("radioP_isInapp"))) {
    unselect_all(p.states);
    set_sensitive(p.states, false);
  } else {
    set_sensitive(p.states, true);
    select_row(p.states, 0);
  }
  editor->busy = false;
  rewrite_clause(p);
}

void on_s_radio(GtkToggleButton* b, gpointer) {
  if (!editor || editor->busy || !gtk_toggle_button_get_active(b)) return;
  Side& s = editor->s;
  editor->busy = true;
  // The cost starts off and is switched on below for "penalized" alone, so the two other choices
  // need no step of their own.
  set_sensitive(obj("spinCostS"), false);
  if (active(obj("radioS_isInapp"))) {
    unselect_all(s.states);
    set_sensitive(s.states, false);
    // An inapplicable consequence stands by itself, so no further condition can be joined to it.
    // The other choices allow one if the limit and the history leave room.
    set_sensitive(s.and_op, false);
    set_sensitive(s.or_op, false);
  } else {
    select_row(s.states, 0);
    set_sensitive(s.states, true);
    const bool more = xlinks_allowed >= 2 && !s.history.full();
    set_sensitive(s.and_op, more);
    set_sensitive(s.or_op, more);
    if (active(obj("radioS_penalized"))) set_sensitive(obj("spinCostS"), true);
  }
  editor->busy = false;
  rewrite_clause(s);
}

void show_form(bool dynamic) {
  for (const char* id : {"spinCostDynamic", "treeViewSStatesChanges", "labelFromStates", "labelToStates"}) {
    GtkWidget* w = obj(id);
    if (!w) continue;
    // The list is shown and hidden through its parent, so that its container does not stay behind
    // empty.
    GtkWidget* shown = std::string(id) == "treeViewSStatesChanges" ? gtk_widget_get_parent(w) : w;
    gtk_widget_set_visible(shown, dynamic);
  }
  for (const char* id : {"radioS_isInapp", "radioS_can", "radioS_penalized", "spinCostS", "labelIfNot"})
    if (GtkWidget* w = obj(id)) gtk_widget_set_visible(w, !dynamic);
}

// Switches the consequence between the static and the dynamic form. The two write different
// clauses, so the side is cleared without asking once the controls suit the new form.
void on_form(GtkToggleButton* b, gpointer) {
  if (!editor || editor->busy || !gtk_toggle_button_get_active(b)) return;
  Side& s = editor->s;
  const bool dynamic = dynamic_form();
  editor->busy = true;
  show_form(dynamic);
  if (dynamic) {
    set_sensitive(s.states, true);
    set_sensitive(s.into, true);
    unselect_all(s.states);
    unselect_all(s.into);
    select_row(s.states, 0);
    if (s.chosen >= 0) select_row(s.into, character_states(s.chosen) > 1 ? 1 : 0);
  } else {
    set_sensitive(s.states, !active(obj("radioS_isInapp")));
    if (active(obj("radioS_isInapp"))) unselect_all(s.states);
  }
  editor->busy = false;
  clear_side(s, false);
}

// The user data points to the cost last accepted for this spin button. link_cost_step gets that
// and the new value, and may answer with another one, which is then shown; busy stops the
// correction from coming back here as a new change.
void on_cost(GtkSpinButton* spin, gpointer previous) {
  if (!editor || editor->busy) return;
  int* prev = static_cast<int*>(previous);
  const int v = gtk_spin_button_get_value_as_int(spin);
  const int next = link_cost_step(*prev, v);
  *prev = next;
  if (next != v) {
    editor->busy = true;
    gtk_spin_button_set_value(spin, next);
    editor->busy = false;
  }
  rewrite_clause(editor->s);
}

void on_use_numbers(GtkToggleButton*, gpointer) {
  if (!editor || editor->busy) return;
  // The setting is flipped and not read from the check box, so the box must be given its first
  // state before this handler is connected.
  now_using_numbers = !now_using_numbers;
  for (Side* side : {&editor->p, &editor->s})
    if (side->history.index == 0) clear_side(*side, false);
}

// Typing in a character list: digits find that character, other text a
// character whose name holds it (case aside).
gboolean char_search(GtkTreeModel* model, gint, const gchar* key, GtkTreeIter* it, gpointer) {
  int number = 0;
  gchar* label = nullptr;
  gtk_tree_model_get(model, it, COL_LABEL, &label, COL_NUMBER, &number, -1);
  const std::string k = key ? key : "";
  bool found;
  if (!k.empty() && isNumeric(k.c_str())) {
    // Numbers must match whole: typing 1 finds character 1 and not 10 or 11.
    found = std::to_string(number) == k;
  } else {
    // Both texts are casefolded copies, so upper and lower case match in UTF-8 names too; the
    // copies are ours to free.
    gchar* a = g_utf8_casefold(label ? label : "", -1);
    gchar* b = g_utf8_casefold(k.c_str(), -1);
    found = std::strstr(a, b) != nullptr;
    g_free(a);
    g_free(b);
  }
  g_free(label);
  return found ? FALSE : TRUE;  // FALSE: this row matches
}

void setup_list(GtkWidget* view, bool multiple) {
  GtkListStore* store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_INT);
  gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(store));
  // The view holds its own reference to the store, so dropping ours leaves the list alive for as
  // long as the view uses it.
  g_object_unref(store);
  GtkCellRenderer* r = gtk_cell_renderer_text_new();
  gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "", r, "text", COL_LABEL, nullptr);
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)),
                              multiple ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_BROWSE);
}

void init_side(Side& side, bool consequence) {
  const char sfx = consequence ? 'S' : 'P';
  // The operator buttons of the two sides have the same ids except for the last letter, so
  // "buttonAnd" becomes "buttonAndP" or "buttonAndS".
  auto id = [&](const char* base) { return obj((std::string(base) + sfx).c_str()); };
  side.consequence = consequence;
  side.chars = obj(consequence ? "treeViewSChars" : "treeViewPChars");
  side.states = obj(consequence ? "treeViewSStates" : "treeViewPStates");
  side.into = consequence ? obj("treeViewSStatesChanges") : nullptr;
  side.text = obj(consequence ? "textViewS" : "textViewP");
  side.and_op = id("buttonAnd");
  side.or_op = id("buttonOr");
  side.open = id("buttonOpen");
  side.close = id("buttonClose");
  side.clear = id("buttonClear");
  side.back = id("buttonBack");
  side.buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(side.text));
  gtk_text_buffer_create_tag(side.buffer, "changing", "background", "orange", nullptr);
  GtkTextIter start;
  gtk_text_buffer_get_start_iter(side.buffer, &start);
  // TRUE gives the mark left gravity: text inserted at it lands behind it. rewrite_clause relies
  // on this, as the mark must stay at the start of the clause it has just written.
  side.mark = gtk_text_buffer_create_mark(side.buffer, "mark", &start, TRUE);
  setup_list(side.chars, false);
  setup_list(side.states, true);
  if (side.into) setup_list(side.into, true);
  gtk_tree_view_set_search_column(GTK_TREE_VIEW(side.chars), COL_LABEL);
  gtk_tree_view_set_search_equal_func(GTK_TREE_VIEW(side.chars), char_search, nullptr, nullptr);
  GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(side.chars)));
  for (int c = 0; c < nc; ++c) {
    // Characters of these two data types are not offered. From the first one left out, row and
    // character number part, which is why the number is stored in the row.
    if (charcodes[c].datatype == 8 || charcodes[c].datatype == 16) continue;
    std::string label = charnames && charnames[c] && *charnames[c] ? charnames[c] : std::to_string(c);
    label = display_utf8(label.c_str());
    gtk_list_store_insert_with_values(store, nullptr, -1, COL_LABEL, label.c_str(), COL_NUMBER, c, -1);
  }
  side.history = LinkHistory();
  set_sensitive(side.open, false);
  set_sensitive(side.close, false);
  set_sensitive(side.clear, false);
  set_sensitive(side.back, false);
}

// Connects the controls of one side. The lists and the reset buttons pass the side as user data;
// the operator buttons pass the operator instead, and on_operator finds the side itself.
void connect_side(Side& side) {
  const gpointer which = GINT_TO_POINTER(side.consequence ? 1 : 0);
  g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(side.chars)), "changed", G_CALLBACK(on_chars_changed),
                   which);
  g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(side.states)), "changed", G_CALLBACK(on_states_changed),
                   which);
  if (side.into)
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(side.into)), "changed", G_CALLBACK(on_states_changed),
                     which);
  g_signal_connect(side.and_op, "clicked", G_CALLBACK(on_operator), GINT_TO_POINTER(int(LinkOperator::and_op)));
  g_signal_connect(side.or_op, "clicked", G_CALLBACK(on_operator), GINT_TO_POINTER(int(LinkOperator::or_op)));
  g_signal_connect(side.open, "clicked", G_CALLBACK(on_operator), GINT_TO_POINTER(int(LinkOperator::open_group)));
  g_signal_connect(side.close, "clicked", G_CALLBACK(on_operator), GINT_TO_POINTER(int(LinkOperator::close_group)));
  g_signal_connect(side.back, "clicked", G_CALLBACK(on_back), which);
  g_signal_connect(side.clear, "clicked", G_CALLBACK(on_clear), which);
}

// Runs the editor from building the window to destroying it. The controls are set up with busy on,
// then the signals are connected, and the first characters are chosen last, so that their signals
// write the first clauses.
void CharLinksEditor() {
  Editor ed;
  // Set before anything is looked up, because obj() finds the builder through this pointer.
  editor = &ed;
  ed.p.history.index = ed.s.history.index = -1;
  ed.builder = gtk_builder_new_from_resource("/org/xol/gxol/ui/dialog_CharLinks.ui");
  ed.dialog = obj("dialog_charLinks");
  if (!ed.dialog || !gtkPrepare_selmem()) {
    if (ed.builder) g_object_unref(ed.builder);
    editor = nullptr;
    return;
  }
  gtk_window_set_title(GTK_WINDOW(ed.dialog), "Define character dependences");
  if (GtkWidget* main = GTK_WIDGET(main_window()))
    gtk_window_set_transient_for(GTK_WINDOW(ed.dialog), GTK_WINDOW(main));
  ed.busy = true;
  init_side(ed.p, false);
  init_side(ed.s, true);
  set_active(obj("radioP_has"), true);
  set_active(obj("radioS_isInapp"), true);
  set_active(obj("radioStatic"), true);
  // The addresses go to on_cost as user data. Being static, the values outlast a call, so they are
  // put back to 1 here to agree with the spin buttons.
  static int cost_s = 1, cost_dynamic = 1;
  cost_s = cost_dynamic = 1;
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(obj("spinCostS")), 1);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(obj("spinCostDynamic")), 1);
  set_sensitive(obj("spinCostS"), false);
  set_sensitive(ed.s.states, false);
  // The consequence starts as "is inapplicable": no AND or OR yet.
  set_sensitive(ed.s.and_op, false);
  set_sensitive(ed.s.or_op, false);
  check_proper_names(true);
  GtkWidget* numbers = obj("checkUseNumber");
  if (!names_readable_in_links()) {
    // Names that the command could not read back are ruled out: numbers are forced and the check
    // box is greyed, so the user cannot return to names.
    now_using_numbers = 1;
    set_sensitive(numbers, false);
    if (charnames) gtk_widget_show(obj("labelError2"));
  }
  // This must come before on_use_numbers is connected; otherwise setting the box would flip the
  // setting it is meant to show.
  set_active(numbers, now_using_numbers);
  show_form(false);
  connect_side(ed.p);
  connect_side(ed.s);
  for (const char* id : {"radioP_isInapp", "radioP_has"})
    g_signal_connect(obj(id), "toggled", G_CALLBACK(on_p_radio), nullptr);
  for (const char* id : {"radioS_isInapp", "radioS_can", "radioS_penalized"})
    g_signal_connect(obj(id), "toggled", G_CALLBACK(on_s_radio), nullptr);
  for (const char* id : {"radioStatic", "radioDynamic"})
    g_signal_connect(obj(id), "toggled", G_CALLBACK(on_form), nullptr);
  g_signal_connect(obj("spinCostS"), "value-changed", G_CALLBACK(on_cost), &cost_s);
  g_signal_connect(obj("spinCostDynamic"), "value-changed", G_CALLBACK(on_cost), &cost_dynamic);
  g_signal_connect(numbers, "toggled", G_CALLBACK(on_use_numbers), nullptr);
  // From here on signals count: choosing the first rows below runs char_chosen, which fills the
  // state lists and writes the opening clauses.
  ed.busy = false;
  if (row_count(ed.p.chars) > 0) choose_row(ed.p.chars, 0);
  // The consequence starts on the second character if there is one, so that the two sides differ
  // and the first proposal can be applied.
  if (row_count(ed.s.chars) > 0) choose_row(ed.s.chars, row_count(ed.s.chars) > 1 ? 1 : 0);
  // The first history entry of each side: Back stays greyed.
  push_history(ed.p);
  // Pushed after the rows are chosen, so that the entry covers the clause already written.
  push_history(ed.s);
  set_sensitive(ed.p.back, false);
  set_sensitive(ed.s.back, false);
  exvalis = 0;
  // Apply sends the command and keeps the dialog open for another dependence. OK, a command that
  // ended in errors, or any other response leaves the loop.
  for (;;) {
    ed.conditions = 1;
    const int response = gtk_dialog_run(GTK_DIALOG(ed.dialog));
    if (response != GTK_RESPONSE_OK && response != GTK_RESPONSE_APPLY) break;
    set_junkstr(xlinks_text(getTextTextBuffer(ed.p.buffer), getTextTextBuffer(ed.s.buffer), dynamic_form()));
    const std::string text = junkstr;
    gtkXol(text.c_str());
    exvalis = 1;
    if (response == GTK_RESPONSE_OK || !gtkXol_noerrors) break;
    // The text has just been sent, so both buttons wait for a further edit; update_apply turns
    // them on again and the same dependence is not sent twice by a second click.
    set_sensitive(obj("buttonApply"), false);
    set_sensitive(obj("buttonOk"), false);
  }
  gtk_widget_destroy(ed.dialog);
  g_object_unref(ed.builder);
  gtkFree_selmem();
  // The Editor is about to go out of scope, so the pointer must not outlive it; null also marks
  // that no editor is open.
  editor = nullptr;
}

}  // namespace

// --- The items of Data > Character dependences ------------------------------

void on_data_SubCharacterDependences_enable_activate(GtkMenuItem*, gpointer w) {
  open_dialog(HandleCharLinksEnable, "Enable character interactions", handler_window(w));
}
void on_data_Link_options(GtkMenuItem*, gpointer w) {
  open_dialog(HandleCharLinksRules, "Options for recoding", handler_window(w));
}
void on_data_SubCharacterDependences_define_activate(GtkMenuItem*, gpointer) { CharLinksEditor(); }
void on_data_SubCharacterDependences_undefine_activate(GtkMenuItem*, gpointer) { send_command("xlinks-.;"); }
void on_data_SubCharacterDependences_get_activate(GtkMenuItem*, gpointer) {
  // The menus are refreshed last, once the command has run and the links have been noted, so that
  // they show the new state.
  send_command("smatrix&;");
  set_have_links();
  gray_menus_now();
}
void on_data_SubCharacterDependences_show_activate(GtkMenuItem*, gpointer) { send_command("vlink;"); }
void on_data_SubCharacterDependences_showState_activate(GtkMenuItem*, gpointer) { send_command("vlink!;"); }
void on_data_SubCharacterDependences_CountStates_activate(GtkMenuItem*, gpointer) { send_command("vlink!!;"); }
void on_data_SubCharacterDependences_showTransformations_activate(GtkMenuItem*, gpointer) { send_command("vlink=;"); }
void on_data_SubCharacterDependences_current_activate(GtkMenuItem*, gpointer) {
  // One menu item serves both directions; disable_existing_links decides at the moment of the
  // click which of the two commands goes out.
  send_command(disable_existing_links ? "xlinks[;" : "xlinks];");
}
