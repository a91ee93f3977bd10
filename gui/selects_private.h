// What the selection, group and scope dialogs share among themselves
// (tree_char_select.cpp, group_dialogs.cpp, scope_dialogs.cpp).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

// A dialog built from the UI definition of the resource bundle named after
// it ("<name>.ui", top-level object <name>), with its title, transient for
// the window of the parent; destroyed with its builder when the object goes.
class BuiltDialog {
 public:
  BuiltDialog(const char* name, const char* title, GtkWidget* parent);
  ~BuiltDialog();
  BuiltDialog(const BuiltDialog&) = delete;
  BuiltDialog& operator=(const BuiltDialog&) = delete;

  GtkWidget* window() const { return window_; }
  GtkDialog* dialog() const { return GTK_DIALOG(window_); }
  GtkWidget* get(const char* id) const;  // a widget of the definition (null: none)
  // Runs the dialog modally: its response.
  int run() const { return gtk_dialog_run(dialog()); }

 private:
  GtkBuilder* builder_;
  GtkWidget* window_;
};

// The window a dialog is made transient for: the top level of the widget
// (null when there is none).
GtkWindow* toplevel_of(GtkWidget* widget);

// Whether any group of the kind is defined.
bool tree_groups_defined();
// Whether tree t is in tree group g.
bool tree_in_tree_group(int t, int g);
