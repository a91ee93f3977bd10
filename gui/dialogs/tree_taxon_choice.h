// The radios of the comparison dialogs that choose the trees and the taxa a
// command applies to (all, a list, or groups), each dialog keeping one
// TreeTaxonChoice. The choice goes to the command through treescopelist and
// taxscopelist while use_menuscopes is set.
#pragma once

#include <string>

#include "gui/dialogs.h"
#include "gui/dialogs/tree_taxon_choice_text.h"

constexpr int IDM_TREEALL = 738, IDM_TREESELECT = 739, IDM_TREEGROUP = 740;
constexpr int IDM_TAXALL = 741, IDM_TAXSELECT = 742, IDM_TAXGROUP = 747;
constexpr int IDM_TREESHOW = 743, IDM_TREESAVE = 744;

class TreeTaxonChoice {
 public:
  ScopeChoice choice;  // what the user chose in the open dialog

  // At the opening of a dialog (its selection memory already taken): all
  // trees and all taxa, their radios active, the group radios greyed when no
  // group is defined (the tree-group radio only when grey_tree_groups), and
  // the radios of the groups the dialog has connected.
  void open(DialogState& dialog, bool trees, bool taxa, TaxonList direction, bool grey_tree_groups = true);
  // Handles a message of the six radios; false for any other number.
  bool message(int number);
  // At OK: the scope lists completed for the all choices.
  void complete() const;

 private:
  void back_to_all(int number);
  void choose_trees();
  void choose_tree_groups();
  void choose_taxa();
  void choose_taxon_groups();
  DialogState* dialog_ = nullptr;
  TaxonList direction_ = TaxonList::marked;
};

// The control of a dialog by its number: the widget whose id is the number,
// or, for the shared numbers, the widget of the shared id (IDM_TREEALL for
// 738, doparallel for 9999, ...).
GtkWidget* dialog_control(const DialogState& dialog, int number);
void connect_control(const DialogState& dialog, int number, const char* signal = "clicked");
void control_sensitive(const DialogState& dialog, int number, bool on);
void control_visible(const DialogState& dialog, int number, bool on);
void control_active(const DialogState& dialog, int number, bool on = true);  // a toggle or radio button
bool control_is_active(const DialogState& dialog, int number);
// A spin button: sensitive, with that range and value; and its value.
void control_spin(const DialogState& dialog, int number, double minimum, double maximum, double value);
int control_int(const DialogState& dialog, int number);
// A spin that a box or radio turns on: sensitive with that range and value
// while on, greyed while off.
void optional_spin(const DialogState& dialog, int number, bool on, double minimum, double maximum, double value);
// The spin of the tree group that results are saved to (0 to 31).
void group_spin(const DialogState& dialog, int number, bool on, int group);
double control_double(const DialogState& dialog, int number);
constexpr int DOPARALLEL = 9999;  // the "run as a parallel job" box
// The box of the parallel job, connected: shown only when tasks can be had
// (parallel is cleared when they cannot).
void parallel_box(const DialogState& dialog, int& parallel);
void focus_ok(const DialogState& dialog);  // OK takes the focus

// The opening the comparison dialogs share: the selection memory (false,
// with exvalis 0, when it cannot be had), the dialog, its choice of trees
// (and taxa) as TreeTaxonChoice::open, and with parallel the job's box.
bool open_choosing(DialogState& dialog, TreeTaxonChoice& choice, const char* name, DialogFunc proc, const char* title,
                   GtkWidget* parent, bool taxa, int* parallel, bool grey_tree_groups = true);
// After the dialog's run: the selection memory given back and, on OK, the
// choice completed. True on OK.
bool close_choosing(bool accepted, const TreeTaxonChoice& choice);
// A dialog procedure of theirs: opens the dialog on its opening call and
// hands it the messages while it is shown.
void dispatch_dialog(DialogMsg msg, GtkWidget* parent, DialogState& dialog, void (*open)(const char*, GtkWidget*),
                     void (*message)(int));

// Sends text to the interpreter with the window's scope lists in force;
// the selection memory is given back first.
void send_with_scopes(const std::string& text);
