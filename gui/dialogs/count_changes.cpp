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

std::string text_of(GtkWidget* view) {
  if (!view) return "";
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  std::string copy = text ? text : "";
  g_free(text);
  return copy;
}

// Back to "all" on one side, without the change sending anything.
void all_trees_again() {
  changes_dlg.state = 1;
  set_active(changes_dlg.object("IDM_TREEALL"), true);
  count_changes.all_trees = 1;
  tree_choice = 0;
  changes_dlg.state = 2;
}
void all_chars_again() {
  changes_dlg.state = 1;
  set_active(changes_dlg.object("IDM_CHARALL"), true);
  count_changes.all_chars = 1;
  char_choice = 0;
  changes_dlg.state = 2;
}

void changes_message(int number) {
  DialogState& d = changes_dlg;
  GtkWidget* window = d.window;
  switch (number) {
    case 108:
    case 109:
    case 110:
      if (is_active(d.control(number))) count_changes.display = number - 108;
      break;
    case 738:
      if (!is_active(d.object("IDM_TREEALL"))) break;
      count_changes.all_trees = 1;
      tree_choice = 0;
      break;
    case 739:
      if (tree_choice == 1 || !is_active(d.object("IDM_TREESELECT"))) break;
      if (choose_trees(window)) {
        count_changes.all_trees = 0;
        tree_choice = 1;
      } else {
        all_trees_again();
      }
      break;
    case 740:
      if (tree_choice == 2 || !is_active(d.object("IDM_TREEGROUP"))) break;
      if (choose_tree_groups(window)) {
        count_changes.all_trees = 0;
        tree_choice = 2;
      } else {
        all_trees_again();
      }
      break;
    case 808:
      if (!is_active(d.object("IDM_CHARALL"))) break;
      count_changes.all_chars = 1;
      char_choice = 0;
      break;
    case 807:
      if (char_choice == 1 || !is_active(d.object("IDM_CHARSELECT"))) break;
      if (choose_chars(window)) {
        count_changes.all_chars = 0;
        char_choice = 1;
      } else {
        all_chars_again();
      }
      break;
    case 798:
      if (char_choice == 2 || !is_active(d.object("IDM_CHARGROUP"))) break;
      if (choose_char_groups(window)) {
        count_changes.all_chars = 0;
        char_choice = 2;
      } else {
        all_chars_again();
      }
      break;
    case MSG_ENTER:
      // The texts as they are before the key that sent this takes effect.
      set_sensitive(d.object("IDOK"), count_changes_ready(text_of(d.control(101)), text_of(d.control(103))));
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
  struct Radio {
    const char* id;
    int number;
  };
  for (const Radio r : {Radio{"IDM_TREEALL", 738}, Radio{"IDM_TREESELECT", 739}, Radio{"IDM_TREEGROUP", 740},
                        Radio{"IDM_CHARALL", 808}, Radio{"IDM_CHARSELECT", 807}, Radio{"IDM_CHARGROUP", 798}})
    if (GtkWidget* w = d.object(r.id))
      g_signal_connect(w, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(r.number));
  for (int n : {108, 109, 110}) d.connect(n);
  if (d.window) gtk_widget_add_events(d.window, GDK_KEY_PRESS_MASK);
  for (int n : {101, 103})
    if (GtkWidget* view = d.control(n)) {
      gtk_widget_add_events(view, GDK_KEY_PRESS_MASK);
      g_signal_connect(view, "key-press-event", G_CALLBACK(tocatecla), nullptr);
    }
  set_sensitive(d.object("IDOK"), false);
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
  std::string from, to;
  const int accepted = d.run([&] {
    from = text_of(d.control(101));
    to = text_of(d.control(103));
  });
  gtkFree_selmem();
  if (!accepted) return;
  const std::optional<std::string> text = count_changes_text(count_changes.display, from, to);
  if (!text) {
    msg_box_ok("Counting", "No \"from\" state(s) defined");
    exvalis = 0;
    return;
  }
  set_junkstr(*text);
  if (count_changes.all_trees) mark_all_trees_used();
  if (count_changes.all_chars) mark_all_chars_used();
  exvalis = 1;
  const Keep<int> scopes = keep_use_menuscopes(1);
  send_command(junkstr);
}
