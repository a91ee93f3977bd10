// Services through which the tree viewers change trees and labels: the node
// marks, the undo ring of the tree view's edits, adding a missing taxon, and
// the shrink-naming dialog (a new clade shrinking, or a node's label).
#pragma once

#include <gtk/gtk.h>

#include <string>

// --- Node marks (MarkedNod, one byte per node slot; HaveMarkedNodz in drawing_variables)
void ResetMarks();  // every mark 0 and HaveMarkedNodz 0

// --- Undo ring of the tree shown in tree-view mode (undo_tree: 10 trees of nodz entries)
constexpr int undo_ring_size = 10;
extern int undo_at;      // 0 .. 10: the slot the next saved state goes to
extern int cycled_undo;  // 1 once the ring wrapped since the last no_undos
extern int numredos;     // undone states that can be redone
void no_undos();         // the ring is forgotten (undo_at 0)
void set_undo();         // saves the tree shown before an edit (nothing when it equals the last state saved)
void undoit();           // undoes one edit of the tree shown ("No more undos" when none is left)
void redoit();           // redoes one undone edit ("No more redos" when none is left)

// --- Adding a missing taxon
extern const int* usrtree;  // the tree handed to the "Add taxon to tree" dialog
extern int usertaxis;       // the taxon chosen there (-1: none)
// Asks which taxon missing from tree to add ("Add taxon to tree"): the taxon,
// or -1 when the tree holds every taxon (after a message) or the user cancelled.
int AddTaxonFunc(const int* tree, GdkEventButton* event);
void NewTaxonFunc(GtkWidget* parent);  // the "Add taxon to tree" dialog: sets usertaxis

// --- Shrink-naming dialog
// n >= 0: the node of the current tree whose clade a new shrinking names;
// ~n: the node whose label is edited (in BoxTree under colour codes, the
// colour part goes down to its descendants).
extern int node_to_shrink;
extern int shrinknum;  // the clade shrinking toggled last (-1: none)
// Runs the dialog over parent; its response (GTK_RESPONSE_OK after OK). A
// label's colour part goes down to the descendants in the tree the window
// draws (its drawing slots).
int treeShrinkFunc(GtkWidget* parent);

// Runs command text composed by a viewer through the window without leaving
// tree-view mode; untimed: the menu timing is off during the call.
void run_viewer_command(const std::string& text, bool untimed);
