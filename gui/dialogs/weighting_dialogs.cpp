// The implied weighting and extended implied weighting dialogs: the choice
// of weighting scheme and function, and the downweighting of missing
// entries and the per-block kinds of extended weighting. Both release the
// optimisation and search memory as they open (the weighting changes what
// was packed) and send piwe and xpiwe commands on OK.
#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/weighting_text.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"
#include "optim/optim.h"

namespace {

void set_sensitive(const DialogState& d, int number, bool on) {
  if (GtkWidget* w = d.control(number)) gtk_widget_set_sensitive(w, on);
}
void set_active(const DialogState& d, int number, bool on) {
  if (GtkWidget* w = d.control(number)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on);
}
double spin_value(const DialogState& d, int number) {
  GtkWidget* w = d.control(number);
  return w ? gtk_spin_button_get_value(GTK_SPIN_BUTTON(w)) : 0;
}
void release_packed_data() {
  wipetag(&opttag);
  wipetag(&schtag);
}

// --- Implied weighting ---------------------------------------------------------

DialogState iw;
// Filled from the program's settings at each opening, changed by the messages, and turned into the
// command at OK.
ImpliedWeightingChoice iwc;

void k_spin_editable() {
  if (GtkWidget* k = iw.control(102)) set_updown(k, 0.000001, 1000, konk);
}

void implied_weighting_message(int number) {
  // Messages count only while the dialog is shown. State 1 during the handling drops those that
  // setting a button from here sends back.
  if (iw.state != 2) return;
  iw.state = 1;
  switch (number) {
    case 109:
      gtkXol("piwe[;");
      break;
    case 112:
      iwc.weighting = iwc.autoweighted = 0;
      break;
    case 103:
      iwc.weighting = 1;
      iwc.autoweighted = 0;
      break;
    case 111:
      iwc.weighting = iwc.autoweighted = 1;
      break;
    case 114:
      SlfwtParamsFunc(dialog_opening("Auto-weighted optimization"), iw.window);
      break;
    case 101:
      iwc.k_from_ratio = 0;
      iwc.user_function = 0;
      k_spin_editable();
      set_sensitive(iw, 201, false);
      break;
    case 200:
      iwc.k_from_ratio = 1;
      iwc.user_function = 0;
      if (GtkWidget* r = iw.control(201)) set_updown(r, 1.5, 1000, 10);
      set_sensitive(iw, 102, false);
      break;
    case 107:
      // With a function file already chosen, a further message of 107 must not ask for a file
      // again.
      if (iwc.user_function) break;
      iwc.k_from_ratio = 0;
      if (const char* name = General_Open_File(iw.window, "r", "xol", "Open file with weights")) {
        iwc.file_name = name;
        iwc.user_function = 1;
        set_sensitive(iw, 102, false);
        set_sensitive(iw, 201, false);
        set_active(iw, 107, true);
      } else {
        // A cancelled chooser falls back to plain K, with radio 101 on again.
        iwc.user_function = 0;
        k_spin_editable();
        set_active(iw, 101, true);
      }
      break;
    default:
      break;
  }
  iw.state = 2;
}

void open_implied_weighting(const char* title, GtkWidget* parent) {
  iw.open("dialog_Weighting", ImpliedWeightingFunc, title, parent);
  release_packed_data();
  iwc = ImpliedWeightingChoice{};
  iwc.weighting = dopiwe;
  iwc.autoweighted = doautowt;
  iwc.user_function = userdef_weighting_func;
  iwc.k = konk;
  if (!userdef_fitf || doautowt) set_sensitive(iw, 107, false);
  if (!datatag) set_sensitive(iw, 109, false);
  // Autoweighting counts only on top of weighting: weighting 1 and autoweighted 0 choose radio
  // 103, both 1 choose 111, and weighting 0 chooses 112.
  set_active(iw, iwc.weighting && iwc.autoweighted ? 111 : iwc.weighting ? 103 : 112, true);
  if (iwc.user_function) {
    set_active(iw, 107, true);
  } else {
    set_active(iw, 101, true);
    k_spin_editable();
  }
  set_sensitive(iw, 201, false);
  // Connected after the presets above, so that setting the radios sends no messages.
  for (int n : {101, 107, 114, 109, 103, 111, 112}) iw.connect(n);
  if (datatag)
    iw.connect(200);
  else
    set_sensitive(iw, 200, false);
  senseless_autorun();
  if (GtkWidget* ok = iw.object("IDOK")) gtk_widget_grab_focus(ok);
  std::string command;
  iw.run([&] {
    // Reads just the spin in force: the ratio when K comes from it, K itself when no function file
    // is used. Otherwise iwc.k keeps the konk it was opened with.
    if (iwc.k_from_ratio) iwc.ratio = spin_value(iw, 201);
    if (!iwc.user_function && !iwc.k_from_ratio) iwc.k = spin_value(iw, 102);
    command = implied_weighting_command(iwc);
  });
  if (exvalis == 1) {
    gtkXol(command.c_str());
    // Set again after the command, so that the caller still reads an accepted dialog whatever the
    // command left there.
    exvalis = 1;
  }
}

// --- Extended implied weighting ------------------------------------------------

DialogState xw;
XWeightsChoice xwc;

bool has_dna_characters() {
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].datatype == 2) return true;
  return false;
}

// The block selection of one kind over the blocks 0..nblocks.
void menuset_blocks_for_xpiwe_kind(int control, GtkWidget* parent) {
  if (!gtkPrepare_selmem()) return;
  gtkPrepare_selection(blockname, nblocks + 1);
  if (control == 118 || control == 119) skip_non_dna_blocks = 1;
  const uint8_t bit = xweight_kind_bit(control);
  // Presets the blocks that carry this kind's bit, block 0 never: with bit 4 and blocks 0, 4, 1, 6
  // the flags are 0, 1, 0, 1.
  for (int b = 0; b <= nblocks; ++b) selectlist[b] = b > 0 && (xwc.blocks[static_cast<size_t>(b)] & bit) ? 1 : 0;
  query_block_intersection = 0;
  // The skip flags are global and are lowered right after the selection, so that later selections
  // do not inherit them.
  skip_block_all = 1;
  const int answer =
      StartSelectFun(parent, "Block selection", xweight_chosen_caption(control), xweight_other_caption(control));
  skip_block_all = 0;
  skip_non_dna_blocks = 0;
  // A cancelled selection leaves the blocks as they were, and the memory is given back either way.
  if (answer == GTK_RESPONSE_OK)
    apply_block_selection(xwc.blocks, control, std::vector<uint8_t>(selectlist, selectlist + nblocks + 1));
  gtkFree_selmem();
}

void missing_spins(bool on, int strength) {
  if (on) {
    if (GtkWidget* p = xw.control(123)) set_updown(p, 1, 100, xwc.percent);
    if (GtkWidget* s = xw.control(127)) set_updown(s, 2, 20, strength);
  } else {
    set_sensitive(xw, 123, false);
    set_sensitive(xw, 127, false);
  }
}

void xweights_message(int number) {
  if (xw.state != 2) return;
  if (number == 109) {
    if (multik_is_on) gtkXol("piwe&;");
    gtkXol("xpiwe;");
    return;
  }
  if (number == 115) {
    // Flips the flag rather than reading the box, so flag and box must agree from the start;
    // open_xweights sets both before it connects 115. The strength starts at 2 here, not at the
    // program's value.
    xwc.missing = !xwc.missing;
    missing_spins(xwc.missing, 2);
    return;
  }
  if (number < 116 || number > 120) return;
  // Turns the control number into an index of kind_on; the loop below goes back from index to
  // number by the same offset.
  const int kind = number - XW_FIRST_CONTROL;
  xw.state = 1;
  if (xwc.kind_on[kind]) {
    // Clicking a kind that is on just turns it off, with no block selection.
    xwc.kind_on[kind] = 0;
    set_active(xw, number, false);
  } else {
    menuset_blocks_for_xpiwe_kind(number, xw.window);
    recompute_kinds(xwc);
    // The click has already flipped the box, so all the boxes are set again from the recomputed
    // kinds, the clicked one included; state 1 keeps this from coming back as messages.
    for (int k = 0; k < XW_KINDS; ++k) set_active(xw, XW_FIRST_CONTROL + k, xwc.kind_on[k]);
    if (xwc.kind_on[XW_CONSTANT]) {
      if (GtkWidget* s = xw.control(131)) set_updown(s, 0, 100, xwc.constant_steps);
    } else {
      set_sensitive(xw, 131, false);
    }
  }
  xw.state = 2;
}

void open_xweights(const char* title, GtkWidget* parent) {
  xw.open("dialog_XWeights", XWeightsFunc, title, parent);
  release_packed_data();
  xwc = XWeightsChoice{};
  // A factor of 0.5 becomes 50 percent; a fraction of a percent is cut off.
  xwc.percent = static_cast<int>(100 * multik_missfactor);
  xwc.strength = static_cast<int>(multik_maxprop);
  // One entry for each block from 0 to nblocks, and at least one: nblocks 3 gives 4 entries, a
  // negative nblocks gives 1.
  xwc.blocks.assign(static_cast<size_t>(std::max(nblocks, 0)) + 1, 0);
  if (!has_dna_characters()) {
    set_sensitive(xw, 118, false);
    set_sensitive(xw, 119, false);
  }
  if (nblocks <= 1)
    for (int n : {300, 301, 120, 116, 117, 118, 119}) set_sensitive(xw, n, false);
  set_sensitive(xw, 131, false);
  if (xdopiwe_stat && multik_is_on) {
    set_active(xw, 115, true);
    xwc.missing = 1;
    missing_spins(true, static_cast<int>(xwc.strength));
  } else {
    missing_spins(false, 0);
  }
  for (int n = 115; n <= 120; ++n) xw.connect(n);
  xw.connect(109);
  senseless_autorun();
  if (GtkWidget* ok = xw.object("IDOK")) gtk_widget_grab_focus(ok);
  XWeightsCommands commands;
  xw.run([&] {
    if (xwc.kind_on[XW_CONSTANT]) xwc.constant_steps = static_cast<int>(spin_value(xw, 131));
    if (xwc.missing) {
      xwc.percent = static_cast<int>(spin_value(xw, 123));
      xwc.strength = spin_value(xw, 127);
    }
    commands = xweights_commands(xwc);
  });
  if (exvalis != 1) return;
  gtkXol(commands.start.c_str());
  if (!commands.per_block.empty()) {
    // The Keep object lives to the end of this block, so it covers the per-block commands and is
    // gone before the closing command is sent.
    const Keep<unsigned char> quiet = keep_silent(7);
    gtkXol(commands.per_block.c_str());
  }
  if (!commands.end.empty()) gtkXol(commands.end.c_str());
  exvalis = 1;
}

}  // namespace

// Serves as both opener and message handler; an opening call while the dialog's state is not 0 is
// ignored.
void ImpliedWeightingFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening())
    implied_weighting_message(msg.number);
  else if (iw.state == 0)
    open_implied_weighting(msg.title, parent);
}

void XWeightsFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening())
    xweights_message(msg.number);
  else if (xw.state == 0)
    open_xweights(msg.title, parent);
}
