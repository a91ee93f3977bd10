// The parameters of auto-weighted (self-weighted) optimisation, edited
// directly: OK writes them and releases the search and optimisation
// buffers; its button "show all parameters" has slfwt report them.
#include <algorithm>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/self_weighting_text.h"
#include "gui/dialogs/settings_controls.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"
#include "optim/optim.h"

using namespace settings_controls;

namespace {
// Kept outside SlfwtParamsFunc because the clicks arrive as separate calls to it while the opening
// call is still running the dialog.
DialogState slfwt_dlg;
SlfwtDialogValues slfwt_copy;  // the switches while the dialog is shown

// At least 1, so that the spins that start at 1 never get an upper limit below their lower one
// when there are no taxa.
int taxa() { return std::max(nt, 1); }

void report_slfwt_parameters() {
  // Reports the settings in force, not slfwt_copy, so changes made in the dialog do not show up
  // here until OK has stored them.
  const SlfwtSettings s = slfwt_settings();
  joinem("\n\nParameters for auto-weighted optimization:\n\n");
  for (const std::string& command : slfwt_report_commands(s)) gtkXol(command.c_str());
  joinem(slfwt_quickrat_line(slfwt_settings()));
}

// Handles one click while the dialog is shown. Switches change only in slfwt_copy, by flipping, so
// each copy has to start out equal to its check box.
void slfwt_message(int n) {
  DialogState& dlg = slfwt_dlg;
  SlfwtDialogValues& c = slfwt_copy;
  switch (n) {
    case 125:
      c.verbose = !c.verbose;
      break;
    case 126:
      c.nopolymorphisms = !c.nopolymorphisms;
      break;
    case 135:
      c.autotune = c.autotune == 0 ? 1 : 0;
      break;
    case 145:
      c.quickrat = !c.quickrat;
      break;
    case 132:
      c.time_limit = !c.time_limit;
      // The range starts at 1 because a stored timeout of 0 means no limit. Ticking the box shows
      // the stored timeout again, not a number typed before it was unticked.
      if (c.time_limit)
        set_updown(dlg.control(131), 1, 32767, slfwt_settings().timeout);
      else
        sensitive(dlg.control(131), false);
      break;
    case 148:
    case 149:
      // Both radios of a change report it; the one now on acts.
      if (!active(dlg.control(n))) break;
      // At state 1 SlfwtParamsFunc drops messages, so nothing sent while the spins are being
      // changed comes back here. State 2 has to be restored before leaving.
      dlg.state = 1;
      c.useminset = n == 149;
      if (n == 148) {
        // The copied distances are those read at opening, since the spins are read into the copy
        // only at the end. Going to 149 and back to 148 therefore brings the opening values back.
        set_updown(dlg.control(111), 1, taxa(), c.maxdist_above);
        set_updown(dlg.control(113), 1, taxa(), c.maxdist_below);
      } else {
        sensitive(dlg.control(111), false);
        sensitive(dlg.control(113), false);
      }
      dlg.state = 2;
      break;
    case 200:
      report_slfwt_parameters();
      break;
    default:
      break;
  }
}
}  // namespace

void SlfwtParamsFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& dlg = slfwt_dlg;
  SlfwtDialogValues& c = slfwt_copy;
  if (!msg.opening()) {
    // Messages sent while the controls are still being set up, or after the dialog has closed, are
    // ignored.
    if (dlg.state == 2) slfwt_message(msg.number);
    return;
  }
  dlg.open("dialog_Slfwt_Parms", SlfwtParamsFunc, msg.title, parent);
  const SlfwtSettings s = slfwt_settings();
  // Clears what an earlier showing left behind. The switches and distances are loaded now because
  // slfwt_message needs them; the other numbers stay 0 until the spins are read.
  c = SlfwtDialogValues{};
  c.time_limit = s.timeout != 0;
  c.useminset = s.useminset;
  c.quickrat = s.quickrat;
  c.verbose = s.verbose;
  c.nopolymorphisms = s.nopolymorphisms;
  c.autotune = s.autotune;
  c.maxdist_above = s.maxdist_above;
  c.maxdist_below = s.maxdist_below;
  set_updown(dlg.control(103), 1, 15, s.exops);
  set_updown(dlg.control(108), 1, 15, s.setlim);
  if (s.useminset) {
    set_active(dlg.control(149), true);
    sensitive(dlg.control(111), false);
    sensitive(dlg.control(113), false);
  } else {
    set_active(dlg.control(148), true);
    set_updown(dlg.control(111), 1, taxa(), s.maxdist_above);
    set_updown(dlg.control(113), 1, taxa(), s.maxdist_below);
  }
  // The upper limit is raised to the lower one when needed: with nt at 0 or 1 the range is 2 to 2.
  set_updown(dlg.control(119), 2, std::max(nt, 2), s.maxrepeat);
  set_updown(dlg.control(139), 0, std::max(nt, 0), s.maxtbr);
  set_updown(dlg.control(142), 0, 1000, s.errmargin);
  set_active(dlg.control(145), s.quickrat);
  set_active(dlg.control(125), s.verbose);
  set_active(dlg.control(126), s.nopolymorphisms);
  set_active(dlg.control(135), s.autotune);
  set_active(dlg.control(132), c.time_limit);
  if (c.time_limit)
    set_updown(dlg.control(131), 1, 32767, s.timeout);
  else
    sensitive(dlg.control(131), false);
  // Connected after the controls have their first values, so that setting them does not flip the
  // copies.
  for (int n : {125, 126, 135, 145, 132, 148, 149, 200}) dlg.connect(n);
  focus_ok(dlg);
  if (!dlg.run([&] {
        c.exops = spin_int(dlg.control(103));
        c.setlim = spin_int(dlg.control(108));
        c.maxdist_above = spin_int(dlg.control(111));
        c.maxdist_below = spin_int(dlg.control(113));
        c.maxrepeat = spin_int(dlg.control(119));
        c.maxtbr = spin_int(dlg.control(139));
        c.errmargin = spin_value(dlg.control(142));
        c.timeout = spin_int(dlg.control(131));
      }))
    return;
  // The settings are fetched again and merged with the copy, so a field the dialog does not edit
  // keeps its present value. Without OK this line is not reached and nothing is stored.
  set_slfwt_settings(slfwt_after_ok(slfwt_settings(), c));
}
