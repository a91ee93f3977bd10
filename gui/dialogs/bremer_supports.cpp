// Trees > Bremer Supports: the dialog that composes a bsupport command, with
// supports from suboptimal trees in memory or from TBR swapping, and keeps
// TBR from starting without suboptimal values.
#include <gtk/gtk.h>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/bremer_supports_text.h"
#include "gui/dialogs/tree_taxon_choice.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"
#include "gui/selects.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

DialogState bremer;
// Handles the tree and taxon choices of this dialog; it sees each message first and its choice is
// read after OK.
TreeTaxonChoice bremer_choice;

constexpr const char* NOTE_TITLE = "Please note...";
constexpr const char* SINGLE_TREE_NOTE =
    "With a single tree in memory, Bremer values can\nbe calculated only with TBR, and for this you need\nto specify "
    "suboptimal values (set suboptimal button)";
constexpr const char* ABSOLUTE_NOTE = "You need to specify the maximum score\ndifference (absolute) for TBR";
constexpr const char* BOTH_VALUES_NOTE = "You need to specify suboptimal values \n(both absolute and relative) for TBR";
constexpr const char* TBR_NOTE =
    "To do Bremer supports with TBR swapping you need\nto set a value of suboptimal (and relative suboptimal,\nif "
    "doing "
    "relative or combined Bremer supports)";
constexpr const char* COMBINED_NOTE =
    "Combined Bremer supports with TBR swapping cannot be\ndone under extended implied weights. Will use "
    "existing\ntrees "
    "to calculate supports (there must be suboptimal\ntrees in memory for this to produce proper values!)";

bool extended_weighting() { return dopiwe && xdopiwe_stat; }

// Applies bremer_ok_allowed to the values now in force. Run it again after a change of type, of
// TBR or of the suboptimal values, or OK keeps a stale state.
void ok_rule() {
  if (GtkWidget* ok = bremer.object("IDOK"))
    gtk_widget_set_sensitive(ok, bremer_ok_allowed(bremer_settings, autoset_sub, suboptimal, relative_suboptimal));
}

void ok_off() {
  if (GtkWidget* ok = bremer.object("IDOK")) gtk_widget_set_sensitive(ok, FALSE);
}

// Trees count from 0, so four trees in memory give a range of 0 to 3.
void plot_tree_spin() { control_spin(bremer, 205, 0, trees_in_mem - 1, 0); }

void bremer_message(int number) {
  if (bremer_choice.message(number)) return;
  BremerSettings& s = bremer_settings;
  // State 1 lasts for the whole handler, so messages raised by the control changes below are
  // dropped by the state test in BremerFunc.
  Keep<int> busy(bremer.state, 1);
  switch (number) {
    case 121:
      s.type = 0;
      // Just the box is cleared; s.within keeps its value, so case 122 can put the box back as it
      // was.
      control_active(bremer, 125, false);
      for (int n : {125, 209, 207}) control_sensitive(bremer, n, false);
      control_sensitive(bremer, 201, true);
      plot_tree_spin();
      ok_rule();
      break;
    case 122:
      s.type = 1;
      // With TBR, type 1 forces within on and locks its box; with trees in memory the user's
      // choice is restored.
      if (s.tbr) {
        s.within = 1;
        control_active(bremer, 125, true);
        control_sensitive(bremer, 125, false);
      } else {
        control_sensitive(bremer, 125, true);
        control_active(bremer, 125, s.within != 0);
      }
      control_sensitive(bremer, 201, true);
      plot_tree_spin();
      for (int n : {209, 207}) control_sensitive(bremer, n, false);
      ok_rule();
      break;
    case 206:
      // Coming from another type resets pdel to 36, while choosing type 2 again keeps the current
      // value.
      if (s.type != 2) s.pdel = 36;
      s.type = 2;
      control_sensitive(bremer, 125, false);
      control_spin(bremer, 209, 1, 99, s.pdel);
      control_sensitive(bremer, 207, true);
      // Combined supports with TBR are not available under extended implied weighting, so the
      // dialog falls back to the trees in memory. Case 201 settles the same conflict the other
      // way, by giving up type 2.
      if (extended_weighting() && s.tbr) {
        if (!s.combined_note_shown) {
          s.combined_note_shown = 1;
          msg_box_ok("Please note", COMBINED_NOTE);
        }
        control_sensitive(bremer, 201, false);
        control_sensitive(bremer, 205, false);
        // Set by hand because the message from turning on control 200 is ignored while the state
        // is 1.
        s.tbr = 0;
        control_active(bremer, 200);
      }
      ok_rule();
      break;
    case 125:
      // Flips without reading the box, so code that changes the box must keep s.within in step
      // with it.
      s.within = !s.within;
      break;
    case 200:
      s.tbr = 0;
      control_sensitive(bremer, 205, false);
      control_sensitive(bremer, 125, s.type != 0);
      control_sensitive(bremer, 206, true);
      // Supports from trees in memory need no suboptimal values, so OK needs no test.
      if (GtkWidget* ok = bremer.object("IDOK")) gtk_widget_set_sensitive(ok, TRUE);
      break;
    case 201:
      s.tbr = 1;
      if (!s.tbr_note_shown && (suboptimal == 0 || relative_suboptimal == 0)) {
        s.tbr_note_shown = 1;
        msg_box_ok("Please note", TBR_NOTE);
      }
      plot_tree_spin();
      ok_rule();
      if (s.type != 0) {
        s.within = 1;
        control_active(bremer, 125, true);
        control_sensitive(bremer, 125, false);
      }
      if (extended_weighting() && s.type == 2) {
        // ok_rule has already run, but its condition is the same for types 1 and 2, so the result
        // still holds.
        s.type = 1;
        control_active(bremer, 122);
        for (int n : {206, 209, 207}) control_sensitive(bremer, n, false);
      }
      break;
    case 333:
      SuboptimalFunc(dialog_opening("Set value of suboptimal"), bremer.window);
      // The nested dialog may have changed the suboptimal values or autoset_sub, either of which
      // can now allow OK.
      ok_rule();
      break;
    case IDM_TREESHOW:
      s.save = 0;
      break;
    case IDM_TREESAVE:
      s.save = 1;
      break;
    default:
      break;
  }
}

void open_bremer(const char* title, GtkWidget* parent) {
  BremerSettings& s = bremer_settings;
  // On failure no dialog opens. On success gtkFree_selmem must follow, which is why it is called
  // after the run before the test for cancelling.
  if (!gtkPrepare_selmem()) {
    exvalis = 0;
    return;
  }
  bremer.open("dialog_trees_Bremer", BremerFunc, title, parent);
  // Cleared at each opening, so a branch-length setting from earlier does not add its "sub:"
  // command to this one.
  autoset_sub = 0;
  bremer_choice.open(bremer, true, true, TaxonList::marked);
  wipetag(&opttag);
  wipetag(&schtag);
  {
    Keep<int> busy(bremer.state, 1);
    if (extended_weighting()) {
      // With fewer than two trees TBR is forced further down, so type 2 has to give way to type 1
      // here.
      if (trees_in_mem < 2 && s.type != 0) {
        s.type = 1;
        control_active(bremer, 122);
      } else if (trees_in_mem >= 2 && s.type == 2) {
        s.tbr = 0;
        control_active(bremer, 200);
        control_sensitive(bremer, 201, false);
        control_sensitive(bremer, 205, false);
      }
    }
    control_active(bremer, s.save ? IDM_TREESAVE : IDM_TREESHOW);
    if (doautowt) {
      s.tbr = 0;
      for (int n : {203, 205, 201, 333}) control_sensitive(bremer, n, false);
    }
    if (s.tbr) {
      control_active(bremer, 201);
      plot_tree_spin();
    } else {
      control_active(bremer, 200);
      control_sensitive(bremer, 205, false);
    }
    // There are no other trees to compare with, so TBR is the one source left and control 200 is
    // locked.
    if (trees_in_mem < 2) {
      s.tbr = 1;
      s.within = 0;
      control_active(bremer, 125, false);
      control_sensitive(bremer, 125, false);
      control_active(bremer, 201);
      control_sensitive(bremer, 200, false);
      plot_tree_spin();
      if (suboptimal == 0 || (relative_suboptimal == 0 && s.type != 0)) {
        msg_box_ok(NOTE_TITLE, SINGLE_TREE_NOTE);
        // Marks the note as shown so that the later test does not put up a second one about the
        // same values.
        s.tbr_note_shown = 1;
        ok_off();
      }
    }
    if (s.type == 1) {
      for (int n : {209, 207}) control_sensitive(bremer, n, false);
      control_active(bremer, 125, s.within == 1);
      control_active(bremer, 122);
    } else if (s.type == 2) {
      control_active(bremer, 206);
      control_spin(bremer, 209, 1, 99, s.pdel);
      control_sensitive(bremer, 207, true);
      control_sensitive(bremer, 125, false);
    } else {
      control_active(bremer, 121);
      for (int n : {209, 207, 125}) control_sensitive(bremer, n, false);
    }
    control_spin(bremer, 118, 0, 10000, 0);
    if (collapse_consensuses) optmem();
    if (!s.tbr_note_shown && s.tbr) {
      if (suboptimal == 0) {
        s.tbr_note_shown = 1;
        msg_box_ok(NOTE_TITLE, s.type == 0 ? ABSOLUTE_NOTE : BOTH_VALUES_NOTE);
        ok_off();
      } else if (relative_suboptimal == 0 && s.type != 0) {
        s.tbr_note_shown = 1;
        msg_box_ok(NOTE_TITLE, BOTH_VALUES_NOTE);
        ok_off();
      }
    }
  }
  // Connected after the controls are loaded, so loading them does not count as user input.
  for (int n : {121, 122, 206, 125, IDM_TREESHOW, IDM_TREESAVE, 200, 201, 333}) connect_control(bremer, n);
  if (GtkWidget* ok = bremer.object("IDOK")) gtk_widget_grab_focus(ok);
  BremerInputs in;
  const bool accepted = bremer.run([&s, &in] {
    // pdel goes into the lasting settings, while the cut and the plotted tree belong to this run
    // alone.
    if (s.type == 2) s.pdel = control_int(bremer, 209);
    in.cut = control_double(bremer, 118);
    if (s.tbr) in.plot_tree = control_int(bremer, 205);
  });
  gtkFree_selmem();
  if (!accepted) return;
  in.all_taxa = bremer_choice.choice.all_taxa;
  in.autoset_sub = autoset_sub;
  in.mysubref = mysubref;
  in.mysubperc = mysubperc;
  bremer_choice.complete();
  send_with_scopes(bremer_command(s, in));
  exvalis = 1;
}

}  // namespace

void BremerFunc(DialogMsg msg, GtkWidget* parent) {
  if (msg.opening()) {
    // A nonzero state means the dialog is already open, and a second opening is ignored.
    if (!bremer.state) open_bremer(msg.title, parent);
    return;
  }
  if (bremer.state == 2) bremer_message(msg.number);
}
