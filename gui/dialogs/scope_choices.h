// What the consensus and count-changes dialogs share: reading and setting
// their controls, and choosing trees, taxa or characters (one by one, or by
// groups) into the window's scope lists behind their radio buttons.
#pragma once

#include <gtk/gtk.h>

#include <initializer_list>

#include "gui/dialogs.h"

int spin_value(GtkWidget* spin);                          // the value of a spin button, as an int
bool is_active(GtkWidget* toggle);                        // a check box or radio button is on
void set_active(GtkWidget* toggle, bool on);              // turns a check box or radio button on or off
void set_sensitive(GtkWidget* widget, bool on);           // (null: nothing)
void show_widget(GtkWidget* widget, bool shown);          // (null: nothing)
void set_label_text(GtkWidget* label, const char* text);  // (null: nothing)

bool any_tree_group();  // some tree group is defined

// A control of a dialog by its UI-definition id, and the number its
// "clicked" sends to the dialog procedure.
struct NamedControl {
  const char* id;
  int number;
};
void connect_named(const DialogState& d, std::initializer_list<NamedControl> controls);

// One side (trees, taxa or characters) of a dialog's "all", "selection" and
// "group" radios: the ids of the three and the choosers behind the last two.
struct ScopeRadios {
  const char* all_id;
  const char* select_id;
  const char* group_id;
  bool (*select)(GtkWidget* parent);
  bool (*groups)(GtkWidget* parent);
};
// A click on one of the side's radios (0 "all", 1 "selection", 2 "group");
// all and choice are the side's flag and the radio last acted on. GTK also
// sends "clicked" for the radio it turns off, and a choice already made is
// not offered again. A choice not confirmed puts the side back to "all"
// without the change sending anything.
void scope_radio_clicked(DialogState& d, const ScopeRadios& side, int which, int& all, int& choice);

// Each runs the selection dialog over the items, preset from the scope list,
// and on OK copies the choice into the list; false (the list untouched)
// when the choice was not confirmed. parent is the calling dialog.
bool choose_trees(GtkWidget* parent);                                          // treescopelist, 1 = used
bool choose_tree_groups(GtkWidget* parent);                                    // trees of the chosen groups
bool choose_chars(GtkWidget* parent);                                          // charscopelist, 1 = used
bool choose_char_groups(GtkWidget* parent);                                    // characters of the chosen groups
bool choose_taxa_kept(GtkWidget* parent, const char* title, const char* left,  // taxscopelist, 1 = left out
                      const char* right);
bool choose_taxa_left_out(GtkWidget* parent, const char* title, const char* left,  // taxscopelist = selection
                          const char* right);
bool choose_taxon_groups(GtkWidget* parent);  // taxa of the chosen groups are left out

void mark_all_trees_used();  // treescopelist 1 for every tree in memory
void mark_all_chars_used();  // charscopelist 1 for every character
void mark_no_taxa_out();     // taxscopelist 0 for every taxon
