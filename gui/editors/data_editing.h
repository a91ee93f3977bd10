// The editing runs of the two data editors: the menu entries, what every
// opening of an editor shares (the checks of a new run, the working copy, the
// temporary taxonomy tree, the tree-choice controls), the group of taxa
// picked on a tree, writing the copy back, switching from one editor to the
// other and closing. The cells themselves are in working_copy_model.h.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "gui/dialogs.h"
#include "gui/editors/working_copy_model.h"

// The editors' procedures, opened with the title "Edit dataset"
// (taxon_editor.cpp, character_editor.cpp).
void TaxDataEditFunc(DialogMsg msg, GtkWidget* parent);
void CharDataEditFunc(DialogMsg msg, GtkWidget* parent);
// The character editor's lists turned back into the copy's row of edcharis.
void collect_state_boxes();

// The response with which a switch ends an editor's modal run.
constexpr int EDITOR_SWITCH_RESPONSE = 69;

// The steps of an editor's opening before its dialog is built: clears
// ignore_large_states and, for a new run (switching clear), leaves tree view,
// discards the search and optimisation memory, checks the current character
// (and, for the taxon editor, the current taxon), takes and loads the
// working copy (asking about cells with ten or more states) and stores the
// taxonomy as the last tree when it serves for selections. False when the
// editor must not open (nothing is then kept of the run).
bool open_editing_run(bool taxon_editor);
// Builds the editor's dialog (the definition `name`) over the parent and sets
// up the tree-choice controls: the check box "3000" and the spin button
// "3001" (the trees in memory, showing makechosentaxo) send their controls
// when there are trees, and are insensitive otherwise.
GtkWidget* build_editor(DialogState& d, const char* name, DialogFunc proc, const char* title, GtkWidget* parent);
// Runs the editor modally and closes it: after a switch only the dialog
// goes; after Ok (exvalis 1) or Cancel (exvalis 0) the run ends as well.
void run_editor(DialogState& d);
// Ends the editor's modal run for the other editor to open in the same run.
void switch_editor(DialogState& d);
// Writes the working copy into the matrix (with collect, the character
// editor's lists first) and adds the result to the run's change count; 1 when
// some cell changed.
int apply_edited_data(int collect);
// Lets the user pick a group of taxa on the tree chosen in "3001": the taxa
// marked in MarkedNod form the group. 1 when the viewer returned a group
// with some taxon; otherwise group mode ends (selfromtree -1, "3000"
// unticked) and 0 comes back.
int pick_group_on_tree(DialogState& d);

// The columns of an editor list of (tick, label, number): the tick in a
// centred column 32 pixels wide (unless with_check is false) and the label,
// without headers. With the tick, a single click on a row flips it.
void prep_check_columns(GtkTreeView* view, bool with_check);
// Flips the tick of the row at path of the view's list.
void toggle_row_check(GtkTreeView* view, GtkTreePath* path);
// The label of item i of a name table (names null: the number), as the
// selection lists show it.
std::string edit_label(char** names, int i);

// Separates the inapplicable characters recoded as Sankoff characters
// ("smat |") while they are recoded, else recodes them ("smat &").
void on_data_inapplicables_activate(GtkMenuItem* item, gpointer window);
