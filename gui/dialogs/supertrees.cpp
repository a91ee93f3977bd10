// Trees > Supertree: the dialog that composes a mixtrees command for the trees
// and taxa chosen.
#include <gtk/gtk.h>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/supertrees_text.h"
#include "gui/dialogs/tree_taxon_choice.h"
#include "gui/parameter_dialogs.h"
#include "gui/selects.h"
#include "trees/trees.h"

namespace {

// States as used here: 0 lets an opening request through, 2 lets control messages through, and 1
// is set while the code itself changes controls.
DialogState supertree;
TreeTaxonChoice supertree_choice;

// The incompatibility choice and its spins as the settings say.
void show_incompatibility() {
  const SupertreeSettings& s = supertree_settings;
  // State 1 while the controls are set: SupertreesFunc passes messages on only in state 2, so a
  // message raised by these calls is dropped instead of re-entering supertree_message.
  Keep<int> busy(supertree.state, 1);
  if (s.stabilizations) {
    control_active(supertree, 113);
    control_spin(supertree, 115, 1, 100, s.stabilizations);
    control_spin(supertree, 123, 1, 20, s.every);
    control_sensitive(supertree, 111, false);
  } else if (s.randomizations) {
    control_active(supertree, 106);
    control_spin(supertree, 111, 2, 10000, s.randomizations);
    control_sensitive(supertree, 115, false);
    control_sensitive(supertree, 123, false);
  } else {
    control_active(supertree, 127);
    for (int n : {111, 115, 123}) control_sensitive(supertree, n, false);
  }
}

void supertree_message(int number) {
  // The tree and taxon choice sees each message first; what it reports as handled goes no further.
  if (supertree_choice.message(number)) return;
  SupertreeSettings& s = supertree_settings;
  switch (number) {
    case 106:
      // Clearing the other count keeps at most one of the two non-zero. supertree_command tests
      // randomizations first, so a leftover there would hide the stabilizations.
      s.stabilizations = 0;
      // The spin starts at 2, so a count of 0 or 1 becomes 10; a larger count is kept.
      if (s.randomizations <= 1) s.randomizations = 10;
      show_incompatibility();
      break;
    case 113:
      s.randomizations = 0;
      if (s.stabilizations < 1) s.stabilizations = 2;
      show_incompatibility();
      break;
    case 127:
      // With both counts 0 the command carries no numbers: "mixtr  ;".
      s.randomizations = s.stabilizations = 0;
      show_incompatibility();
      break;
    case 117:
      s.output = 1;
      break;
    case 120:
      s.output = 0;
      break;
    default:
      break;
  }
}

void open_supertree(const char* title, GtkWidget* parent) {
  if (!gtkPrepare_selmem()) {
    exvalis = 0;
    return;
  }
  supertree.open("dialog_Supertrees", SupertreesFunc, title, parent);
  supertree_choice.open(supertree, true, true, TaxonList::marked);
  SupertreeSettings& s = supertree_settings;
  {
    Keep<int> busy(supertree.state, 1);
    control_active(supertree, s.output ? 117 : 120);
  }
  show_incompatibility();
  // With fewer than three trees these controls are greyed, but the settings as they stand still go
  // into the command.
  if (trees_in_mem < 3)
    for (int n : {106, 113, 127, 111, 115, 123, 110, 116, 124, 125, IDM_TREESELECT, IDM_TREEGROUP})
      control_sensitive(supertree, n, false);
  for (int n : {127, 106, 113, 117, 120}) connect_control(supertree, n);
  if (GtkWidget* ok = supertree.object("IDOK")) gtk_widget_grab_focus(ok);
  const bool accepted = supertree.run([&s] {
    // Only the spins of the choice in force are read, so the count that is 0 stays 0 and the
    // settings keep their one-of-two rule.
    if (s.randomizations) s.randomizations = control_int(supertree, 111);
    if (s.stabilizations) {
      s.stabilizations = control_int(supertree, 115);
      s.every = control_int(supertree, 123);
    }
  });
  gtkFree_selmem();
  if (!accepted) return;
  supertree_choice.complete();
  // The flip has to precede the send, since the command takes the taxa left out. It is skipped
  // when all taxa are chosen.
  if (!supertree_choice.choice.all_taxa) invert_taxon_scope(taxscopelist, nt);
  send_with_scopes(supertree_command(s));
  exvalis = 1;
}

}  // namespace

void SupertreesFunc(DialogMsg msg, GtkWidget* parent) {
  if (msg.opening()) {
    // An opening request is ignored while the dialog is already open.
    if (!supertree.state) open_supertree(msg.title, parent);
    return;
  }
  if (supertree.state == 2) supertree_message(msg.number);
}
