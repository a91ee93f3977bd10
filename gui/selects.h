// The dialogs that choose what a command works on: the tree selection and
// the trees-and-characters selection (tree_char_select.cpp), the group
// definition dialogs of taxa, characters and trees (group_dialogs.cpp), and
// the tree-and-taxon scope dialog and the active-taxa dialog
// (scope_dialogs.cpp). Each leaves its choice in the interpreter's scope
// lists (treescopelist, taxscopelist, charscopelist) and runs its command
// with use_menuscopes set, so that the command reads its items from there.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "gui/dialogs.h"
#include "gui/drawing/tree_painting.h"

// ---------------------------------------------------------------------------
// Tree and character selection dialogs (tree_char_select.cpp)
// ---------------------------------------------------------------------------

// Set by the menu handlers for one call of the two dialogs below.
extern int ask_for_soft_polytomies;  // offer "polytomies as soft" instead of character names
extern int query_charnames;          // offer "Use character names"
extern int polytomies_are_soft;      // the soft-polytomy switch was ticked (the command gets "!;")
extern std::string treecharcomd;     // the command that select_trees_chars_dialog runs
// The use-character-names flag that select_trees_chars_dialog starts from
// (the menu handler hands it the state of use_charnames, or 0 when it must
// not use names).
extern int treechar_use_names;
// The colour-map mode of the tree drawings (do_color_map; 3 while a mapping
// command is prepared in colour, the dialog hands it on as 2) is kept with the
// tree drawings.

// Asks for the trees (all, chosen, or the trees of chosen tree groups) and
// runs command (which ends with ";") on them. The menu handler has reserved
// the selection memory (gtkPrepare_selmem), which the dialog releases.
void select_trees_dialog(const char* command, const char* title, GtkWidget* parent);
// Asks for the trees and the characters and runs treecharcomd on them; 0.
// The selection memory is reserved and released as for select_trees_dialog.
int select_trees_chars_dialog(GtkWidget* parent, const char* title);

// The "toggled" handlers of the radio buttons that choose items, shared by
// every dialog that chooses trees, characters or taxa this way. Each acts
// only when its button is switched on; flag points to the dialog's int
// all-items flag (1: every item).
void select_all_items(GtkToggleButton* radio, gpointer flag);       // "all trees", "all taxa", ...
void select_items_by_scope(GtkToggleButton* radio, gpointer flag);  // chosen trees, into treescopelist
void select_chars_by_scope(GtkToggleButton* radio, gpointer flag);  // chosen characters, into charscopelist
void select_tree_groups(GtkToggleButton* radio, gpointer flag);     // trees of chosen tree groups
void select_char_groups(GtkToggleButton* radio, gpointer flag);     // characters of chosen groups
void select_taxon_groups(GtkToggleButton* radio, gpointer flag);    // taxa of chosen groups

// ---------------------------------------------------------------------------
// Group definition dialogs (group_dialogs.cpp)
// ---------------------------------------------------------------------------

// The group shown when each dialog opens: the one defined last.
extern int last_taxgroupsel, last_chargroupsel, last_treegroupsel;

// Data > Character groups and Data > Taxon groups: under a typed menu run
// with "=r" they only say that the option changes nothing; otherwise they
// run the dialog.
void charGroupFunc(const char* title, GtkWidget* parent);
void taxGroupFunc(const char* title, GtkWidget* parent);
// The dialogs themselves: each composes an xgroup, agroup or tgroup command
// for the group chosen and runs it with the members in the scope list.
void char_group_dialog(const char* title, GtkWidget* parent);
void taxon_group_dialog(const char* title, GtkWidget* parent);
void tree_group_dialog(const char* title, GtkWidget* parent);
// Writes into the label how many items of the kind ("trees", "taxa", or
// "chars.") the scope list holds and how many items are now in the group.
void outnumber_cur_scopelist(GtkWidget* label, const char* kind, int group);

// ---------------------------------------------------------------------------
// Tree-and-taxon scope dialog and active-taxa dialog (scope_dialogs.cpp)
// ---------------------------------------------------------------------------

extern int cantselectallnodes;  // the scope dialog may not choose all taxa (set around the call)

// The scope dialog: opened with a title, then handed the numbers of its
// radio buttons. After OK (exvalis 1) treescopelist and taxscopelist hold 1
// for each tree and each taxon (or node, with select_htus) chosen.
void SelectTreesTaxaFunc(DialogMsg msg, GtkWidget* parent);
// Data > Active taxa: chooses the active taxa and sends "taxcode ;".
void data_taxa_activate(GtkWidget* window);
// The "toggled" handler of "Select taxa" in the active-taxa dialog.
void data_taxa_activate_callback3(GtkToggleButton* radio, gpointer flag);
