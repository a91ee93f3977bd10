// The steps that the handlers of the menu items and tool buttons share: the
// command sent as a window action (timed or not), the items that cannot run
// under a typed menu's "=r", the tree and trees-and-characters selections,
// the parameter dialogs and the file choosers whose names enter commands.
#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/selects.h"

GtkWidget* handler_window(gpointer data) {
  if (data && GTK_IS_WIDGET(data)) return GTK_WIDGET(data);
  return GTK_WIDGET(main_window());
}

void send_command(const std::string& text) { gtkXol(text.c_str()); }

void send_untimed(const std::string& text) {
  notime();
  gtkXol(text.c_str());
}

void send_toggle(int setting, const char* when_on, const char* when_off) { send_command(setting ? when_on : when_off); }

bool refused_under_autorun() {
  if (!autorun_typed_menu) return false;
  joinem("             Note: this option changes nothing when used with \"=r\"\n");
  autorun_typed_menu = 0;
  return true;
}

void tree_selection(const char* command, const char* title, GtkWidget* window) {
  if (!gtkPrepare_selmem()) return;
  select_trees_dialog(command, title, window);
}

void trees_and_characters(const char* command, const char* title, GtkWidget* window, int use_names) {
  treecharcomd = command;
  treechar_use_names = use_names;
  polytomies_are_soft = 0;
  if (!gtkPrepare_selmem()) return;
  select_trees_chars_dialog(window, title);
}

void open_dialog(DialogFunc proc, const char* title, GtkWidget* window) { proc(dialog_opening(title), window); }

void open_dialog_unless_open(DialogFunc proc, const int& state, const char* title, GtkWidget* window) {
  if (state == 2) return;
  open_dialog(proc, title, window);
}

namespace {

const char* chosen_or_cancelled(const char* name) {
  exvalis = name ? 1 : 0;
  return name;
}

}  // namespace

const char* save_chooser(GtkWidget* window, const char* extension, const char* title, bool ask_overwrite) {
  return chosen_or_cancelled(General_Open_File(window, ask_overwrite ? "w?" : "w", extension, title));
}

const char* open_chooser(GtkWidget* window, const char* extension, const char* title) {
  return chosen_or_cancelled(General_Open_File(window, "r", extension, title));
}
