// The filter of the tree buffer: discards duplicate trees of any length
// (unique) or trees by their score relative to the best (best), optionally
// collapsing them first and discarding by the constraints.
#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/dialogs/settings_controls.h"
#include "gui/dialogs/tree_buffer_filter_text.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"
#include "search/search.h"
#include "trees/trees.h"

using namespace settings_controls;

namespace {
DialogState filter_dlg;
TreeFilterChoice filter;  // kept between openings and after Cancel

// Applies one control's message straight to the kept filter, with no working copy, so Cancel does
// not undo it. Choosing a radio makes M and S plain flags (0 or 1); the steps entered replace them
// only after OK.
void filter_message(int n) {
  DialogState& dlg = filter_dlg;
  TreeFilterChoice& c = filter;
  // Radios report the one switched off too: only the one switched on acts.
  if (n != 701 && !active(dlg.control(n))) return;
  switch (n) {
    case 101:
    case 102:
      c.D = n == 101 ? 1 : 2;
      c.M = c.S = 0;
      sensitive(dlg.control(117), false);
      sensitive(dlg.control(118), false);
      break;
    case 103:
      // The spin is filled before M becomes the flag 1 below. Coming from another choice, which
      // cleared M, it starts at 0.
      set_updown(dlg.control(117), 0, 30000, c.M);
      sensitive(dlg.control(118), false);
      c.D = 2;
      c.S = 0;
      c.M = 1;
      break;
    case 104:
      set_updown(dlg.control(118), 0, 30000, c.S);
      sensitive(dlg.control(117), false);
      c.D = 2;
      c.M = 0;
      c.S = 1;
      break;
    case 110:
    case 111:
      c.collapse = n == 110;
      sensitive(dlg.object("IDM_COLLAPOPTIONS"), c.collapse);
      break;
    case 112:
    case 113:
    case 114:
      c.C = n == 112 ? 0 : n == 113 ? 1 : -1;
      break;
    case 701:
      // A nonzero state means the rules dialog is already in use, so it is not opened again.
      if (!collapse_rules_state) CollapseRulesFunc(dialog_opening("Tree collapsing"), dlg.window);
      break;
    default:
      break;
  }
}
}  // namespace

void TreeBufferFilterFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& dlg = filter_dlg;
  TreeFilterChoice& c = filter;
  if (!msg.opening()) {
    if (dlg.state == 2) filter_message(msg.number);
    return;
  }
  dlg.open("dialog_trees_Buffer_Filter", TreeBufferFilterFunc, msg.title, parent);
  const bool constraints = consttag != 0;
  // Must run before the controls are set: the code below reads the K and C it leaves.
  tree_filter_opening(c, suboptimal, constraints);
  if (!constraints)
    for (int n : {112, 113, 114, 115}) sensitive(dlg.control(n), false);
  if (c.D <= 1) {
    set_active(dlg.control(101), true);
    sensitive(dlg.control(117), false);
    sensitive(dlg.control(118), false);
  } else {
    if (c.M != 0) {
      set_active(dlg.control(103), true);
      set_updown(dlg.control(117), 0, 30000, c.K);
    } else {
      if (c.S == 0) set_active(dlg.control(102), true);
      sensitive(dlg.control(117), false);
    }
    if (c.S != 0) {
      // S itself is shown, so steps accepted earlier come back, while the more-than spin takes its
      // value from K.
      set_active(dlg.control(104), true);
      set_updown(dlg.control(118), 0, 30000, c.S);
    } else {
      sensitive(dlg.control(118), false);
    }
  }
  if (c.collapse) {
    set_active(dlg.control(110), true);
  } else {
    set_active(dlg.control(111), true);
    sensitive(dlg.object("IDM_COLLAPOPTIONS"), false);
  }
  if (constraints) set_active(dlg.control(c.C == 0 ? 112 : c.C == 1 ? 113 : 114), true);
  // Connected only after the radios are set, so that setting them does not reach filter_message
  // and overwrite the kept choice.
  for (int n : {101, 102, 103, 104, 110, 111, 112, 113, 114}) dlg.connect(n);
  if (GtkWidget* rules = dlg.object("IDM_COLLAPOPTIONS"))
    g_signal_connect(rules, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(701));
  focus_ok(dlg);
  // Both spins are read in the callback given to run; when run returns false no command is sent.
  double more = 0, shorter = 0;
  if (!dlg.run([&] {
        more = spin_value(dlg.control(117));
        shorter = spin_value(dlg.control(118));
      }))
    return;
  // This also stores the entered steps in the kept choice, ready for the next opening.
  const std::string text = tree_filter_text(c, more, shorter);
  gtkXol(text.c_str());
}
