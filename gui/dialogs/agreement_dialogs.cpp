// Trees > Comparisons > Agreement subtree(s) and Show resolutions, and Trees >
// Swap and report moves: three dialogs that each compose one command for the
// trees chosen; the agreement and swap-and-record commands can also run as a
// single-task background job.
#include <gtk/gtk.h>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/agreement_text.h"
#include "gui/dialogs/comparison_jobs.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/dialogs/tree_taxon_choice.h"
#include "gui/parameter_dialogs.h"
#include "gui/selects.h"
#include "trees/trees.h"

namespace {

// --- Agreement subtrees ------------------------------------------------------------

DialogState agreement;
// Kept at namespace scope because the dialog procedure is a plain function called afresh for each
// message: the opening call and the later messages share nothing else.
TreeTaxonChoice agreement_choice;

// The taxon and tree choice sees every number first; only what it does not take reaches the
// switch. Choices are written straight into agreement_settings, so they outlast the dialog, and
// this code does not put them back on a cancel.
void agreement_message(int number) {
  if (agreement_choice.message(number)) return;
  AgreementSettings& s = agreement_settings;
  switch (number) {
    case IDM_TREESHOW:
      s.output = 0;
      break;
    case IDM_TREESAVE:
      s.output = 1;
      break;
    case 108:
      s.output = 2;
      break;
    case 128:
      s.quick = !s.quick;
      break;
    case DOPARALLEL:
      s.parallel = !s.parallel;
      break;
    default:
      break;
  }
}

void open_agreement(const char* title, GtkWidget* parent) {
  AgreementSettings& s = agreement_settings;
  if (!open_choosing(agreement, agreement_choice, "dialog_trees_Comps_Agreement", AgreementFunc, title, parent, false,
                     &s.parallel, false))
    return;
  {
    Keep<int> busy(agreement.state, 1);
    // The inverse of the switch in agreement_message: output 1 ticks IDM_TREESAVE, 2 ticks 108,
    // and anything else IDM_TREESHOW.
    control_active(agreement, s.output == 1 ? IDM_TREESAVE : s.output == 2 ? 108 : IDM_TREESHOW);
    control_active(agreement, 128, s.quick != 0);
  }
  // Connected only after the controls show the settings. Message 128 flips s.quick instead of
  // reading the control, so a signal sent during the setup would invert it.
  for (int n : {IDM_TREESHOW, IDM_TREESAVE, 108, 128}) connect_control(agreement, n);
  focus_ok(agreement);
  // Under a typed menu run with "=r" this returns 1 without showing anything, and the command is
  // built from the settings as they stand.
  const bool accepted = agreement.run();
  if (!close_choosing(accepted, agreement_choice)) return;
  if (s.parallel) {
    const DialogJob job = next_dialog_job("Agree");
    begin_single_task_job(job, agreement_job(job, s, job_environment()), false);
  } else {
    send_with_scopes(agreement_command(s));
  }
  // Set again at the end, since a message box shown while the command runs would leave its own
  // answer in exvalis.
  exvalis = 1;
}

// --- Resolutions ---------------------------------------------------------------------

DialogState resolutions;
TreeTaxonChoice resolutions_choice;
ResolutionsSettings resolutions_settings;

void resolutions_message(int number) {
  if (resolutions_choice.message(number)) return;
  ResolutionsSettings& s = resolutions_settings;
  switch (number) {
    case 113:
    case 114:
      s.node_choice = number == 114;
      // The node number can be set only while 114 is chosen. With nt = 10 the limits are 11 and
      // 18, starting from 11.
      optional_spin(resolutions, 117, s.node_choice, nt + 1, 2 * nt - 2, nt + 1);
      break;
    case IDM_TREESHOW:
      s.option = " ";
      break;
    case 108:
      s.option = "& ";
      break;
    default:
      break;
  }
}

void open_resolutions(const char* title, GtkWidget* parent) {
  ResolutionsSettings& s = resolutions_settings;
  // Starts afresh at each opening, unlike the settings of the other two dialogs, which carry over.
  s = ResolutionsSettings{};
  if (!open_choosing(resolutions, resolutions_choice, "dialog_trees_Comps_Resols", ResolutionsFunc, title, parent, true,
                     nullptr))
    return;
  {
    Keep<int> busy(resolutions.state, 1);
    control_active(resolutions, 113);
    control_sensitive(resolutions, 117, false);
    control_active(resolutions, IDM_TREESHOW);
  }
  for (int n : {113, 114, IDM_TREESHOW, 108}) connect_control(resolutions, n);
  focus_ok(resolutions);
  // The node is read inside run, while the spin control still exists, and only when 114 was
  // chosen.
  const bool accepted = resolutions.run([&s] {
    if (s.node_choice) s.node = control_int(resolutions, 117);
  });
  if (!close_choosing(accepted, resolutions_choice)) return;
  send_with_scopes(resolutions_command(s));
  exvalis = 1;
}

// --- Swap and report moves ---------------------------------------------------------------

DialogState swap_record;
TreeTaxonChoice swap_record_choice;

// The controls as report or show-on-trees says.
void show_swap_record() {
  SwapRecordSettings& s = swap_record_settings;
  // This also runs from messages 100 and 101, when the controls are already connected. State 1
  // marks the dialog as being built meanwhile, as setting 113 here could itself send a message,
  // and that message flips s.add.
  Keep<int> busy(swap_record.state, 1);
  if (s.report) {
    control_active(swap_record, 100);
    for (int n : {102, 103, 104, 113}) control_sensitive(swap_record, n, true);
    // Sort values 1 to 3 stand for controls 102 to 104, so a sort of 2 ticks 103;
    // swap_record_message subtracts the same 101.
    control_active(swap_record, 101 + s.sort);
    control_spin(swap_record, 106, 1, 32767, s.limit);
  } else {
    control_active(swap_record, 101);
    for (int n : {102, 103, 104, 106, 113}) control_sensitive(swap_record, n, false);
  }
  control_active(swap_record, 113, s.add != 0);
  group_spin(swap_record, 116, s.add, s.group);
}

void swap_record_message(int number) {
  if (swap_record_choice.message(number)) return;
  SwapRecordSettings& s = swap_record_settings;
  switch (number) {
    case 100:
    case 101:
      s.report = number == 100;
      // Cleared before the redraw, so that changing between the two modes always leaves 113
      // unticked.
      s.add = 0;
      show_swap_record();
      break;
    case 102:
    case 103:
    case 104:
      s.sort = number - 101;
      break;
    case 113:
      s.add = !s.add;
      group_spin(swap_record, 116, s.add, s.group);
      break;
    case DOPARALLEL:
      s.parallel = !s.parallel;
      break;
    default:
      break;
  }
}

void open_swap_record(const char* title, GtkWidget* parent) {
  SwapRecordSettings& s = swap_record_settings;
  if (!open_choosing(swap_record, swap_record_choice, "dialog_Swap_and_Record", SwapAndRecordFunc, title, parent, false,
                     &s.parallel))
    return;
  show_swap_record();
  for (int n : {100, 101, 102, 103, 104, 113}) connect_control(swap_record, n);
  focus_ok(swap_record);
  const bool accepted = swap_record.run([&s] {
    if (s.add) s.group = control_int(swap_record, 116);
    // Control 106 gets its range and value only in report mode; otherwise the earlier limit is
    // kept.
    if (s.report) s.limit = control_int(swap_record, 106);
  });
  if (!close_choosing(accepted, swap_record_choice)) return;
  const std::string command = swap_record_command(s);
  // The command is already composed, so the lambda ignores its argument. The group is passed only
  // when s.add is set, else -1.
  run_or_begin_job(
      s.parallel, "ChkMv", [&](bool) { return command; }, s.add ? s.group : -1, false);
  exvalis = 1;
}

}  // namespace

// Serves both the opening call, which carries a title, and every later message, which carries a
// number.
void AgreementFunc(DialogMsg msg, GtkWidget* parent) {
  dispatch_dialog(msg, parent, agreement, open_agreement, agreement_message);
}
void ResolutionsFunc(DialogMsg msg, GtkWidget* parent) {
  dispatch_dialog(msg, parent, resolutions, open_resolutions, resolutions_message);
}
void SwapAndRecordFunc(DialogMsg msg, GtkWidget* parent) {
  dispatch_dialog(msg, parent, swap_record, open_swap_record, swap_record_message);
}
