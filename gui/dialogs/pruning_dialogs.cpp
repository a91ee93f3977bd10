// Trees > Comparisons: the pruning dialogs (pruned trees, iterative PCR, the
// quick pruning heuristic and optimized prune-sets), and the single-task
// background job that three of them, and the agreement and swap-and-record
// dialogs, can run.
#include <gtk/gtk.h>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/comparison_jobs.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/dialogs/pruning_text.h"
#include "gui/dialogs/tree_taxon_choice.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"
#include "gui/selects.h"
#include "trees/trees.h"

// Copies the globals that shape a job's text into one value, so that single_task_job works from
// its arguments and can be called without the program's state.
JobEnvironment job_environment() {
  JobEnvironment env;
  env.display_kb = give_display_buffer_size();
  env.name_width = max_namesize_on_output;
  env.nt = nt;
  env.silent = silent;
  env.report_status = report_status;
  return env;
}

// Fills tree group 0, and with taxa set also taxon group 0, before the text is sent, because the
// job text refers to its trees and taxa as group 0. Sending first would let the command read
// whatever those groups held before.
void begin_single_task_job(const DialogJob& job, const SingleTaskJob& parts, bool taxa) {
  const TaxonGroupsKept taxon_groups;
  const TreeGroupKept tree_group0(0);
  if (taxa && taxgroup) {
    // A taxon joins group 0 when it is inactive or when the scope list marks it with 1. Either
    // array may be null and then adds nobody: with taxact null, the scope list alone decides.
    for (int i = 0; i < nt; ++i)
      set_taxon_group_member(i, 0, (taxact && !taxact[i]) || (taxscopelist && taxscopelist[i] == 1));
    mark_taxon_group_defined(0);
  }
  set_tree_group(0, treescopelist, ("Trees_for_" + job.name).c_str());
  std::string text = parts.text;
  end_dialog_job(text, parts.postprocess, true);
  send_with_scopes(text);
}

// The command comes as a callback because its wording depends on where it runs: the task form
// names taxon group 0 as its taxon list, the direct form does not. A negative group tells
// single_task_job that there is no taxon group to bring back from the task.
void run_or_begin_job(bool parallel, const char* word, const std::function<std::string(bool for_task)>& command,
                      int group, bool taxa) {
  if (!parallel) {
    send_with_scopes(command(false));
    return;
  }
  const DialogJob job = next_dialog_job(word);
  begin_single_task_job(job, single_task_job(job, command(true), group, job_environment()), taxa);
}

namespace {

// The consensus node spin of the pruned-trees and PCR dialogs.
void node_spin(const DialogState& d, int number, bool on) { optional_spin(d, number, on, nt + 1, 2 * nt - 2, nt + 1); }

// --- Pruned trees ---------------------------------------------------------------

DialogState pruned;
TreeTaxonChoice pruned_choice;

// The tree and taxon choice sees the message first, and what it takes goes no further. The
// remaining cases write straight into the kept settings, while the numbers in the spins are read
// when the dialog is accepted.
void pruned_message(int number) {
  if (pruned_choice.message(number)) return;
  PrunedTreesSettings& s = pruned_trees_settings;
  switch (number) {
    case 113:
    case 114:
      s.node_choice = number == 114;
      node_spin(pruned, 118, s.node_choice);
      break;
    case 124:
    case 125:
      s.combinable = number == 125;
      break;
    case IDM_TREESHOW:
      s.option = " ";
      break;
    case IDM_TREESAVE:
      s.option = "* ";
      break;
    case 108:
      s.option = "& ";
      break;
    case 130:
      // The group number is its own switch, with -1 for off. Turning it off forgets the number:
      // group 5 becomes -1, and the next click gives 0, not 5.
      s.group = s.group < 0 ? 0 : -1;
      group_spin(pruned, 132, s.group >= 0, s.group);
      break;
    case DOPARALLEL:
      s.parallel = !s.parallel;
      break;
    default:
      break;
  }
}

void open_pruned(const char* title, GtkWidget* parent) {
  PrunedTreesSettings& s = pruned_trees_settings;
  if (!open_choosing(pruned, pruned_choice, "dialog_trees_Comps_PrunedTrees", PrunedTreesFunc, title, parent, true,
                     &s.parallel))
    return;
  {
    Keep<int> busy(pruned.state, 1);
    // The settings outlive the data they were made for, so a kept count may no longer fit: with 20
    // taxa, a kept gain of 25 goes back to 0.
    if (s.up_to >= nt) s.up_to = 0;
    if (s.gain >= nt) s.gain = 0;
    control_spin(pruned, 117, 1, nt - 3, s.up_to);
    control_spin(pruned, 122, 0, nt, s.gain);
    s.node_choice = 0;
    s.combinable = 0;
    control_active(pruned, 113);
    node_spin(pruned, 118, false);
    control_active(pruned, 124);
    // The first character of the option is enough to find its button: '*' is the save button, '&'
    // is 108, and the blank falls through to the show button.
    control_active(pruned, s.option[0] == '*' ? IDM_TREESAVE : s.option[0] == '&' ? 108 : IDM_TREESHOW);
    control_active(pruned, 130, s.group >= 0);
    group_spin(pruned, 132, s.group >= 0, s.group);
  }
  // Connected after the controls are loaded. Case 130 flips its setting, so a signal raised by the
  // control_active calls above would turn the group off just as the dialog shows it on.
  for (int n : {113, 114, 124, 125, IDM_TREESHOW, IDM_TREESAVE, 108, 130}) connect_control(pruned, n);
  focus_ok(pruned);
  senseless_autorun();
  const bool accepted = pruned.run([&s] {
    s.up_to = control_int(pruned, 117);
    s.gain = control_int(pruned, 122);
    if (s.node_choice) s.node = control_int(pruned, 118);
    // Read only while saving is on. Reading the spin regardless would replace the -1 that means
    // off, and the command would then save to a group.
    if (s.group >= 0) s.group = control_int(pruned, 132);
  });
  if (!close_choosing(accepted, pruned_choice)) return;
  // s.group is passed as it stands: -1 when the prunes are not saved, so that the job returns text
  // alone. The command is composed after the dialog has closed, from the values just read.
  run_or_begin_job(
      s.parallel, "Prun", [&](bool for_task) { return pruned_trees_command(s, nt, for_task); }, s.group, true);
  exvalis = 1;
}

// --- Iterative PCR ---------------------------------------------------------------

DialogState pcr;
TreeTaxonChoice pcr_choice;

// Majority consensus and the choice of a single node exclude each other here: 152 drops the node
// choice and disables 114, and 151 enables it again.
void pcr_message(int number) {
  if (pcr_choice.message(number)) return;
  IterPcrSettings& s = iter_pcr_settings;
  switch (number) {
    case 113:
    case 114:
      s.node_choice = number == 114;
      node_spin(pcr, 118, s.node_choice);
      break;
    case 151:
      // Tested first, so that a second message for strict consensus leaves the controls alone.
      if (s.majority) {
        s.majority = 0;
        control_sensitive(pcr, 154, false);
        control_sensitive(pcr, 114, true);
      }
      break;
    case 152: {
      s.majority = 1;
      s.node_choice = 0;
      control_spin(pcr, 154, 50, 100, s.cutoff);
      control_sensitive(pcr, 114, false);
      // The node choice was already cleared above and its spin is disabled below, so the outcome
      // does not depend on 113 sending a message of its own while state is 1.
      Keep<int> busy(pcr.state, 1);
      control_active(pcr, 113);
      control_sensitive(pcr, 118, false);
      break;
    }
    case 300:
      s.save = !s.save;
      group_spin(pcr, 302, s.save, s.group);
      break;
    case DOPARALLEL:
      s.parallel = !s.parallel;
      break;
    default:
      break;
  }
}

void open_pcr(const char* title, GtkWidget* parent) {
  IterPcrSettings& s = iter_pcr_settings;
  if (!open_choosing(pcr, pcr_choice, "dialog_trees_Comps_IterPCR", IterPcrFunc, title, parent, true, &s.parallel))
    return;
  {
    Keep<int> busy(pcr.state, 1);
    if (s.gain >= nt) s.gain = 0;
    control_spin(pcr, 117, 1, nt - 3, s.up_to);
    control_spin(pcr, 122, 0, nt, s.gain);
    s.node_choice = 0;
    control_active(pcr, 113);
    node_spin(pcr, 118, false);
    control_active(pcr, s.majority ? 152 : 151);
    optional_spin(pcr, 154, s.majority, 50, 100, s.cutoff);
    // The majority setting lasts between openings, while the node choice starts at 0 each time.
    // The exclusion that case 152 sets up on a click must therefore be set up again for a dialog
    // that opens with majority on.
    if (s.majority) control_sensitive(pcr, 114, false);
    control_active(pcr, 300, s.save != 0);
    group_spin(pcr, 302, s.save, s.group);
  }
  for (int n : {113, 114, 151, 152, 300}) connect_control(pcr, n);
  focus_ok(pcr);
  const bool accepted = pcr.run([&s] {
    s.up_to = control_int(pcr, 117);
    s.gain = control_int(pcr, 122);
    if (s.node_choice) s.node = control_int(pcr, 118);
    if (s.majority) s.cutoff = control_int(pcr, 154);
    // Saving has its own flag here, so the group number survives being switched off. That is also
    // why the call below turns a cleared flag into -1 instead of passing s.group, which could be a
    // valid group.
    if (s.save) s.group = control_int(pcr, 302);
  });
  if (!close_choosing(accepted, pcr_choice)) return;
  run_or_begin_job(
      s.parallel, "ItPCR", [&](bool for_task) { return iter_pcr_command(s, nt, for_task); }, s.save ? s.group : -1,
      true);
  exvalis = 1;
}

// --- Quick pruning heuristic -------------------------------------------------------

DialogState quick;
TreeTaxonChoice quick_choice;

void quick_message(int number) {
  if (quick_choice.message(number)) return;
  QuickPrunesSettings& s = quick_prunes_settings;
  switch (number) {
    case 151:
    case 152:
      s.freqdiff = number == 152;
      break;
    case 300:
      s.save = !s.save;
      group_spin(quick, 302, s.save, 0);
      break;
    default:
      break;
  }
}

// No parallel switch is handed to open_choosing, and the accepted command goes straight to
// send_with_scopes without passing through run_or_begin_job.
void open_quick(const char* title, GtkWidget* parent) {
  QuickPrunesSettings& s = quick_prunes_settings;
  if (!open_choosing(quick, quick_choice, "dialog_trees_Comps_QuickPrunes", QuickPrunesFunc, title, parent, true,
                     nullptr))
    return;
  {
    Keep<int> busy(quick.state, 1);
    control_active(quick, s.freqdiff ? 152 : 151);
    // Trees are numbered from 0, so with 10 trees in memory the last one that can be chosen is 9.
    control_spin(quick, 117, 0, trees_in_mem - 1, s.tree);
    control_spin(quick, 122, 1, nt, s.worst);
    control_spin(quick, 118, 1, 100, s.factor);
    control_active(quick, 300, s.save != 0);
    group_spin(quick, 302, s.save, s.group);
  }
  for (int n : {151, 152, 300}) connect_control(quick, n);
  focus_ok(quick);
  const bool accepted = quick.run([&s] {
    s.tree = control_int(quick, 117);
    s.worst = control_int(quick, 122);
    s.factor = control_int(quick, 118);
    if (s.save) s.group = control_int(quick, 302);
  });
  if (!close_choosing(accepted, quick_choice)) return;
  send_with_scopes(quick_prunes_command(s));
  exvalis = 1;
}

// --- Optimize prune-sets -------------------------------------------------------------

DialogState prunsets;
TreeTaxonChoice prunsets_choice;

void prunsets_message(int number) {
  if (prunsets_choice.message(number)) return;
  PrunsetsSettings& s = prunsets_settings;
  switch (number) {
    case 114:
      // Minus one means no separator. Switching it back on starts at 75 again, whatever value was
      // set before.
      s.separator = s.separator < 0 ? 75 : -1;
      optional_spin(prunsets, 118, s.separator >= 0, 1, 100, s.separator);
      break;
    case 119:
      s.tree = s.tree < 0 ? 0 : -1;
      optional_spin(prunsets, 122, s.tree >= 0, 0, trees_in_mem - 1, s.tree);
      break;
    case 124:
      s.freqdiff = !s.freqdiff;
      break;
    case 125:
      s.up = !s.up;
      break;
    case 132:
    case 139:
      // OK can be pressed only while source and destination differ: with both at 4 it is disabled,
      // and moving either one to 5 enables it. Both spins lead here, since a change in either can
      // create or end the clash.
      if (GtkWidget* ok = prunsets.object("IDOK"))
        gtk_widget_set_sensitive(ok, control_int(prunsets, 132) != control_int(prunsets, 139));
      break;
    case DOPARALLEL:
      s.parallel = !s.parallel;
      break;
    default:
      break;
  }
}

void open_prunsets(const char* title, GtkWidget* parent) {
  PrunsetsSettings& s = prunsets_settings;
  if (!open_choosing(prunsets, prunsets_choice, "dialog_trees_Comps_OptimizePrunsets", OptimizePrunsetsFunc, title,
                     parent, true, &s.parallel))
    return;
  // The check on the OK button runs when 132 or 139 is edited, so at opening it is this call that
  // moves the destination off the source. It also replaces a source group that is no longer
  // defined, and so must come before the spins are filled.
  fix_prunset_groups(s, taxgroupdef);
  {
    Keep<int> busy(prunsets.state, 1);
    control_spin(prunsets, 117, 1, nt, s.set_size);
    // The kept tree may have been discarded since the last opening. With 5 trees left, a kept 5 or
    // more becomes -1, which means the consensus.
    if (s.tree >= trees_in_mem) s.tree = -1;
    control_active(prunsets, 119, s.tree >= 0);
    optional_spin(prunsets, 122, s.tree >= 0, 0, trees_in_mem - 1, s.tree);
    control_active(prunsets, 124, s.freqdiff != 0);
    control_active(prunsets, 125, s.up != 0);
    control_spin(prunsets, 108, 0, 100, s.cutoff);
    control_active(prunsets, 114, s.separator >= 0);
    optional_spin(prunsets, 118, s.separator >= 0, 1, 100, s.separator);
    control_spin(prunsets, 136, 0, 1000, s.penalty);
    control_spin(prunsets, 139, 0, 31, s.source);
    control_spin(prunsets, 132, 0, 31, s.destination);
  }
  for (int n : {114, 119, 124, 125}) connect_control(prunsets, n);
  // These two are spins, which report edits through "value-changed"; the buttons above use the
  // default signal.
  for (int n : {132, 139}) connect_control(prunsets, n, "value-changed");
  focus_ok(prunsets);
  const bool accepted = prunsets.run([&s] {
    s.set_size = control_int(prunsets, 117);
    // Read only when a tree is in use, so that -1 stays -1 and the command leaves out the tree
    // number.
    if (s.tree >= 0) s.tree = control_int(prunsets, 122);
    s.cutoff = control_int(prunsets, 108);
    if (s.separator >= 0) s.separator = control_int(prunsets, 118);
    s.penalty = control_int(prunsets, 136);
    s.source = control_int(prunsets, 139);
    s.destination = control_int(prunsets, 132);
  });
  if (!close_choosing(accepted, prunsets_choice)) return;
  // The destination comes from a spin running from 0 to 31, so it is never negative and a parallel
  // run always brings the group back through trees.
  run_or_begin_job(
      s.parallel, "PrUpDn", [&](bool for_task) { return prunsets_command(s, for_task); }, s.destination, true);
  exvalis = 1;
}

}  // namespace

// The same function opens the dialog and receives its control messages: open_pruned hands it to
// open_choosing, and dispatch_dialog picks the opener or the message handler. The three functions
// below follow the same pattern.
void PrunedTreesFunc(DialogMsg msg, GtkWidget* parent) {
  dispatch_dialog(msg, parent, pruned, open_pruned, pruned_message);
}
void IterPcrFunc(DialogMsg msg, GtkWidget* parent) { dispatch_dialog(msg, parent, pcr, open_pcr, pcr_message); }
void QuickPrunesFunc(DialogMsg msg, GtkWidget* parent) {
  dispatch_dialog(msg, parent, quick, open_quick, quick_message);
}
void OptimizePrunsetsFunc(DialogMsg msg, GtkWidget* parent) {
  dispatch_dialog(msg, parent, prunsets, open_prunsets, prunsets_message);
}
