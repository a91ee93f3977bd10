// Trees > Taxonomy > Report fit of groups: the dialog that composes a
// taxonomy command reporting how the taxonomic groups of the taxon names fit
// the trees chosen, storing or querying the misplaced taxa, or describing the
// misplacements of one tree.
#include <gtk/gtk.h>

#include <string>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/taxonomy_fit_text.h"
#include "gui/dialogs/tree_taxon_choice.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"
#include "gui/selects.h"
#include "optim/optim.h"
#include "trees/trees.h"

namespace {

DialogState taxonomy;
TreeTaxonChoice taxonomy_choice;
// Reset at each opening, so the note can appear once again.
int single_tree_notes = 0;  // times the single-tree note was due in this opening

// Null when control 151 is absent or is not a text view; open_taxonomy then connects no change
// signal.
GtkTextBuffer* names_buffer() {
  GtkWidget* view = taxonomy.control(151);
  return view && GTK_IS_TEXT_VIEW(view) ? gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)) : nullptr;
}

std::string typed_names() { return getTextTextView(taxonomy.control(151)); }

void set_ok(bool on) {
  if (GtkWidget* ok = taxonomy.object("IDOK")) gtk_widget_set_sensitive(ok, on);
}

// A verbose description needs a single tree: OK is refused otherwise, with a
// note the first time in an opening.
void single_tree_rule() {
  int chosen = trees_in_mem;
  if (!taxonomy_choice.choice.all_trees) {
    chosen = 0;
    // Only entries equal to 1 count as chosen, and a null list leaves the count at 0.
    for (int t = 0; treescopelist && t < trees_in_mem; ++t) chosen += treescopelist[t] == 1;
  }
  // One chosen tree passes, and so does having fewer than two trees in memory. With five trees and
  // two of them marked, chosen is 2 and OK is greyed.
  if (trees_in_mem < 2 || chosen == 1) {
    set_ok(true);
    return;
  }
  set_ok(false);
  // The counter rises each time the rule fails, but the note shows only when it was 0; later
  // failures just grey OK.
  if (single_tree_notes++ == 0) msg_box_ok("Note...", "For verbose description, you need to select a single tree");
}

void taxonomy_message(int number) {
  TaxonomyFitSettings& s = taxonomy_fit_settings;
  if (number == IDM_TREEALL) {
    // The choice handles the message before the rule runs, because single_tree_rule counts from
    // the choice and the scope list.
    taxonomy_choice.message(number);
    if (s.action == 3 && trees_in_mem >= 2) single_tree_rule();
    return;
  }
  if (number == IDM_TREESELECT || number == IDM_TREEGROUP) {
    taxonomy_choice.message(number);
    if (s.action == 3) single_tree_rule();
    return;
  }
  switch (number) {
    case 120:
    case 121:
    case 122:
    case 123:
      // Skips a message that changes nothing and one from a button that is not the active one, so
      // only the button now selected sets the action.
      if (s.action == number - 120 || !control_is_active(taxonomy, number)) break;
      s.action = number - 120;
      if (s.action == 3)
        single_tree_rule();
      else
        set_ok(true);
      break;
    case 130:
      // Flipped at each message, starting from the 0 set at opening, and not read from the button.
      s.best_worst = !s.best_worst;
      break;
    case 132:
      s.groups = 0;
      break;
    case 150:
      s.groups = 2;
      break;
    case 133:
      s.groups = 1;
      gtk_color_taxonomic_groups();
      if (GtkWidget* ok = taxonomy.object("IDOK")) gtk_widget_grab_focus(ok);
      break;
    case MSG_ENTER: {
      // Moves the radio buttons to follow the text, in state 1 so that their own messages are
      // dropped. Text holding only white space counts as empty and goes back to all groups.
      Keep<int> busy(taxonomy.state, 1);
      if (typed_group_endings(typed_names()).empty()) {
        control_active(taxonomy, 132);
        s.groups = 0;
      } else {
        control_active(taxonomy, 150);
        s.groups = 2;
      }
      break;
    }
    default:
      break;
  }
}

void open_taxonomy(const char* title, GtkWidget* parent) {
  TaxonomyFitSettings& s = taxonomy_fit_settings;
  wipetag(&schtag);
  wipetag(&opttag);
  single_tree_notes = 0;
  if (!gtkPrepare_selmem()) {
    exvalis = 0;
    return;
  }
  taxonomy.open("dialog_Taxonomy_Report_Fit", TaxonomyFitFunc, title, parent);
  // The action is remembered between openings, except that a verbose description falls back to the
  // report when two or more trees are in memory.
  if (s.action == 3 && trees_in_mem >= 2) s.action = 0;
  s.best_worst = 0;
  s.groups = 0;
  taxonomy_choice.open(taxonomy, true, false, TaxonList::kept, false);
  {
    // The starting buttons are set in state 1 and before the handlers are connected, so they cause
    // no messages.
    Keep<int> busy(taxonomy.state, 1);
    control_active(taxonomy, 120 + s.action);
    control_active(taxonomy, 132);
  }
  for (int n : {120, 121, 122, 123, 130, 132, 133, 150}) connect_control(taxonomy, n);
  // Every change of the typed names tells the dialog, after the change.
  if (GtkTextBuffer* buffer = names_buffer())
    g_signal_connect(buffer, "changed", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(MSG_ENTER));
  if (GtkWidget* ok = taxonomy.object("IDOK")) gtk_widget_grab_focus(ok);
  bool groups_chosen = true;
  // Filled inside the run callback and used after the dialog has returned, when the endings are
  // built.
  std::string typed;
  const bool accepted = taxonomy.run([&s, &groups_chosen, &typed] {
    typed = typed_names();
    if (s.action == 1 || s.action == 2) {
      // Mode 0 goes with the query and mode 1 with storing. This second dialog reports through the
      // same exvalis, so its result is copied to groups_chosen before exvalis is reset below.
      two_taxon_groups_mode = s.action == 1 ? 0 : 1;
      TwoTaxonGroupsFunc(dialog_opening("Save taxa to groups..."), taxonomy.window);
      groups_chosen = exvalis != 0;
    }
  });
  gtkFree_selmem();
  exvalis = 0;
  if (!accepted || !groups_chosen) return;
  TaxonomyFitInputs in;
  if (s.action == 3) {
    // A result of -2 means several trees and gives an error message; -1 means none and ends
    // quietly with exvalis still 0.
    in.tree = verbose_description_tree(treescopelist, trees_in_mem, taxonomy_choice.choice.all_trees != 0);
    if (in.tree == -2) {
      msg_box_ok("Error", "For verbose description, specify just one tree");
      exvalis = 0;
      return;
    }
    if (in.tree < 0) return;
  }
  if (s.groups == 2) {
    in.endings = typed_group_endings(typed);
    if (in.endings.empty()) {
      msg_box_ok("Error", "Must specify some ending");
      exvalis = 0;
      return;
    }
  }
  if (s.action == 1 || s.action == 2) in.target_groups = anotherstring;
  taxonomy_choice.complete();
  // For all groups, marks the entries from nt up to, but not including, taxonomy_tree[nt]: with nt
  // 10 and a value of 14 there, entries 10 to 13.
  if (s.groups == 0 && taxonomy_tree && MarkedNod)
    for (int n = nt; n < taxonomy_tree[nt]; ++n) MarkedNod[n] = 1;
  const std::string text = taxonomy_fit_command(s, in);
  if (s.groups == 2)
    gtkXol(text.c_str());
  else
    send_with_scopes(text);
  // Set only once the command has been sent; the earlier exits leave exvalis at 0.
  exvalis = 1;
}

}  // namespace

void TaxonomyFitFunc(DialogMsg msg, GtkWidget* parent) {
  if (msg.opening()) {
    if (!taxonomy.state) open_taxonomy(msg.title, parent);
    return;
  }
  if (taxonomy.state == 2) taxonomy_message(msg.number);
}
