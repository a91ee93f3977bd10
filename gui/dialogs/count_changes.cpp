// The count-specific-changes dialog: the states changed from and to, the
// trees and characters (all, chosen, or by groups) and the kind of table;
// on OK it runs one change command over the scope lists.
#include <optional>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/count_changes_text.h"
#include "gui/dialogs/scope_choices.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "trees/trees.h"

namespace {

DialogState changes_dlg;
int tree_choice = 0;  // 0 all, 1 a selection, 2 groups (per opening)
int char_choice = 0;

constexpr ScopeRadios tree_radios{"IDM_TREEALL", "IDM_TREESELECT", "IDM_TREEGROUP", choose_trees, choose_tree_groups};
constexpr ScopeRadios char_radios{"IDM_CHARALL", "IDM_CHARSELECT", "IDM_CHARGROUP", choose_chars, choose_char_groups};

// Turns a control's number into a change of the settings. The tree numbers run in step with the
// choices (739 - 738 = 1, a selection), but the character numbers do not, so those are mapped one
// by one.
void changes_message(int number) {
  DialogState& d = changes_dlg;
  switch (number) {
    case 108:
    case 109:
    case 110:
      // A radio button signals when it goes off as well as when it goes on, so only the active one
      // sets the display: 110 gives 2.
      if (is_active(d.control(number))) count_changes.display = number - 108;
      break;
    case 738:
    case 739:
    case 740:
      scope_radio_clicked(d, tree_radios, number - 738, count_changes.all_trees, tree_choice);
      break;
    case 808:
    case 807:
    case 798:
      scope_radio_clicked(d, char_radios,
                          number == 808   ? 0
                          : number == 807 ? 1
                                          : 2,
                          count_changes.all_chars, char_choice);
      break;
    case MSG_ENTER:
      // The texts as they are before the key that sent this takes effect.
      set_sensitive(d.object("IDOK"),
                    count_changes_ready(getTextTextView(d.control(101)), getTextTextView(d.control(103))));
      break;
    default:
      break;
  }
}

// What the dialog installs while it is shown: under a typed menu run with
// "=r" a message only tells that the option changes nothing.
void changes_messages(DialogMsg msg, GtkWidget*) {
  if (msg.opening() || changes_dlg.state != 2) return;
  if (autorun_typed_menu) {
    senseless_autorun();
    autorun_typed_menu = 0;
    return;
  }
  // State 1 marks a message in progress: signals set off by its own changes to the controls are
  // refused by the state test above. Afterwards the state returns to 2 only if nothing else has
  // changed it meanwhile.
  changes_dlg.state = 1;
  changes_message(msg.number);
  if (changes_dlg.state == 1) changes_dlg.state = 2;
}

}  // namespace

void CountChangesFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& d = changes_dlg;
  if (!msg.opening()) {
    changes_messages(msg, parent);
    return;
  }
  if (d.state) return;
  exvalis = 0;
  if (!gtkPrepare_selmem()) return;
  d.open("dialog_CountSpecificChanges", changes_messages, msg.title, parent);
  // A flag of 0 opens on the selection radio, since the settings have no separate value for a
  // choice by groups.
  tree_choice = char_choice = 0;
  if (count_changes.all_trees) {
    set_active(d.object("IDM_TREEALL"), true);
  } else {
    tree_choice = 1;
    set_active(d.object("IDM_TREESELECT"), true);
  }
  if (count_changes.all_chars) {
    set_active(d.object("IDM_CHARALL"), true);
  } else {
    char_choice = 1;
    set_active(d.object("IDM_CHARSELECT"), true);
  }
  set_sensitive(d.object("IDM_CHARGROUP"), chargroupdef != 0);
  set_sensitive(d.object("IDM_TREEGROUP"), any_tree_group());
  set_active(d.control(108 + (count_changes.display == 1 ? 1 : count_changes.display == 2 ? 2 : 0)), true);
  // Connected after the radios have been set, so that showing the initial choices sends no
  // messages.
  connect_named(d, {{"IDM_TREEALL", 738},
                    {"IDM_TREESELECT", 739},
                    {"IDM_TREEGROUP", 740},
                    {"IDM_CHARALL", 808},
                    {"IDM_CHARSELECT", 807},
                    {"IDM_CHARGROUP", 798}});
  for (int n : {108, 109, 110}) d.connect(n);
  if (d.window) gtk_widget_add_events(d.window, GDK_KEY_PRESS_MASK);
  for (int n : {101, 103})
    if (GtkWidget* view = d.control(n)) {
      gtk_widget_add_events(view, GDK_KEY_PRESS_MASK);
      g_signal_connect(view, "key-press-event", G_CALLBACK(tocatecla), nullptr);
    }
  // OK stays off until a MSG_ENTER message finds something visible in both texts.
  set_sensitive(d.object("IDOK"), false);
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
  std::string from, to;
  const int accepted = d.run([&] {
    from = getTextTextView(d.control(101));
    to = getTextTextView(d.control(103));
  });
  // Freed before the result is tested, so that Cancel gives the selection memory back too.
  gtkFree_selmem();
  if (!accepted) return;
  const std::optional<std::string> text = count_changes_text(count_changes.display, from, to);
  if (!text) {
    msg_box_ok("Counting", "No \"from\" state(s) defined");
    exvalis = 0;
    return;
  }
  set_junkstr(*text);
  // The command text names the scope lists whatever the setting, so "all" has to be written into
  // them; otherwise an earlier selection would still stand.
  if (count_changes.all_trees) mark_all_trees_used();
  if (count_changes.all_chars) mark_all_chars_used();
  exvalis = 1;
  // Held in a named variable so that it lasts until send_command has returned; an unnamed
  // temporary would be gone at the end of its own statement.
  const Keep<int> scopes = keep_use_menuscopes(1);
  send_command(junkstr);
}
