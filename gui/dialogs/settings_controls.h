// Small steps on the controls of the settings dialogs: reading and setting
// check boxes and spin buttons by control number, and the state word that
// the menus read mirrored while a dialog is shown.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "gui/dialogs.h"

namespace settings_controls {

inline bool active(GtkWidget* w) { return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)); }
inline void set_active(GtkWidget* w, bool on) {
  if (w) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on);
}
inline void sensitive(GtkWidget* w, bool on) {
  if (w) gtk_widget_set_sensitive(w, on);
}
inline int spin_int(GtkWidget* w) { return w ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)) : 0; }
inline double spin_value(GtkWidget* w) { return w ? gtk_spin_button_get_value(GTK_SPIN_BUTTON(w)) : 0; }
inline void focus_ok(const DialogState& dlg) {
  if (GtkWidget* ok = dlg.object("IDOK")) gtk_widget_grab_focus(ok);
}
// Runs the dialog with its state word (read by the menus) at 2 while it is
// shown and back at 0 after; exvalis.
inline int run_with_word(DialogState& dlg, int& word, const std::function<void()>& read = {}) {
  word = 2;
  const int ok = dlg.run(read);
  word = 0;
  return ok;
}

}  // namespace settings_controls
