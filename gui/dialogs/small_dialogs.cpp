// The small tree-comparison and data dialogs: groups of one tree compared
// with another, SPR distances, two taxon groups for the taxonomy fit, the
// landmark configuration of a TPS export, the number of tasks and the task
// memory of parallel runs, and the note on constraints with a full tree
// buffer.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/dialogs/scope_choices.h"
#include "gui/dialogs/small_dialogs_text.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "trees/trees.h"

// The text typed in TwoTaxonGroupsFunc, left here for the caller to read.
std::string anotherstring = "0 1";
int two_taxon_groups_mode = 0;
// The landmark character chosen in TpsConfigFunc, or -1 when the choice was not confirmed.
int dalandis = 0;

namespace {

// These two dialogs answer messages while shown, so their state outlives a single call; the
// dialogs further down use a local one because they act on the opening message alone.
DialogState compare_dlg;
DialogState spr_dlg;
int spr_weighting = 0;  // "Weight moves with strength", off at every opening

// Trees are numbered from 0. Without trees this gives 0 rather than -1, which keeps the spin
// ranges valid.
int last_tree() { return std::max(trees_in_mem - 1, 0); }

// The dialog's own radio that a message names is the one switched on (GTK
// also sends "clicked" for the one switched off).
bool radio_on(const DialogState& d, int number) { return is_active(d.control(number)); }

// Called on each change of a tree spin and once at opening, so that OK is available only for a
// pair that spr_trees_ok accepts.
void check_spr_trees() {
  const int from = spin_value(spr_dlg.control(201)), to = spin_value(spr_dlg.control(202));
  set_sensitive(spr_dlg.object("IDOK"), spr_trees_ok(from, to, trees_in_mem));
}

// The strength spin: sensitive, range 0 to 1, showing the strength in force,
// while weighting is on.
void show_strength() {
  GtkWidget* spin = spr_dlg.control(213);
  if (spr_weighting)
    set_updown(spin, 0, 1, sprdiff_kkk);
  else
    set_sensitive(spin, false);
}

}  // namespace

void CompareGroupsFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& d = compare_dlg;
  if (!msg.opening()) {
    // Only state 2 lets messages through, so signals sent during setup have no effect.
    if (d.state != 2) return;
    switch (msg.number) {
      case 501:
      case 502:
      case 503:
        // The control numbers run in step with the values: 501 to 503 give 0 to 2. The choice is
        // written at once and so remains even if the dialog is then cancelled.
        if (radio_on(d, msg.number)) compare_groups.comparison = msg.number - 501;
        break;
      case 505:
      case 506:
        if (radio_on(d, msg.number)) compare_groups.save_to_ram = msg.number - 505;
        break;
      case 500:
      case 504:
        // A tree is not compared with itself: OK is off while both spins show the same number.
        set_sensitive(d.object("IDOK"), spin_value(d.control(500)) != spin_value(d.control(504)));
        break;
      default:
        break;
    }
    return;
  }
  // A second request while the dialog is open is ignored, as both would share compare_dlg.
  if (d.state) return;
  d.open("dialog_trees_Comps_Compare_Groups", CompareGroupsFunc, msg.title, parent);
  set_updown(d.control(500), 0, last_tree(), 0);
  set_updown(d.control(504), 0, last_tree(), 1);
  // The clamp keeps the number on one of the three radios: a stored 7 would switch on 503.
  set_active(d.control(501 + std::clamp(compare_groups.comparison, 0, 2)), true);
  set_active(d.control(505 + (compare_groups.save_to_ram ? 1 : 0)), true);
  for (int n : {501, 502, 503, 505, 506}) d.connect(n);
  d.connect(500, "value-changed");
  d.connect(504, "value-changed");
  // Setting the spins above sent no message, so the test is made once by hand. With one tree both
  // spins are confined to 0 and OK starts off.
  set_sensitive(d.object("IDOK"), spin_value(d.control(500)) != spin_value(d.control(504)));
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
  int from = 0, to = 1;
  if (!d.run([&] {
        from = spin_value(d.control(500));
        to = spin_value(d.control(504));
      }))
    return;
  // The spins are read inside run; the command is built and sent only after the dialog has been
  // confirmed.
  set_junkstr(compare_groups_text(from, to, compare_groups));
  send_command(junkstr);
}

void SprDistsFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& d = spr_dlg;
  if (!msg.opening()) {
    if (d.state != 2) return;
    switch (msg.number) {
      case 201:
      case 202:
        check_spr_trees();
        break;
      case 207:
        // Flipped at once and kept even without OK, whereas the levels and replications are stored
        // only when the spins are read.
        spr_dists.show_moves = !spr_dists.show_moves;
        break;
      case 212:
        spr_weighting = !spr_weighting;
        show_strength();
        break;
      default:
        break;
    }
    return;
  }
  if (d.state) return;
  d.open("dialog_trees_Comps_SPRdists", SprDistsFunc, msg.title, parent);
  // The flag and the check box both start off. A click only flips the flag, so the two would stay
  // opposite if they started differently.
  spr_weighting = 0;
  set_updown(d.control(201), 0, last_tree(), 0);
  set_updown(d.control(202), 0, last_tree(), 1);
  set_updown(d.control(204), 1, 32767, spr_dists.replications);
  set_updown(d.control(209), 0, 1000, spr_dists.levels);
  set_active(d.control(207), spr_dists.show_moves);
  set_active(d.control(212), false);
  show_strength();
  d.connect(201, "value-changed");
  d.connect(202, "value-changed");
  d.connect(207);
  d.connect(212);
  check_spr_trees();
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
  int from = 0, to = 1;
  double strength = sprdiff_kkk;
  if (!d.run([&] {
        from = spin_value(d.control(201));
        to = spin_value(d.control(202));
        strength = gtk_spin_button_get_value(GTK_SPIN_BUTTON(d.control(213)));
        spr_dists.levels = spin_value(d.control(209));
        spr_dists.replications = spin_value(d.control(204));
      }))
    return;
  set_spr_weighting(spr_weighting, strength);
  // Tests the numbers actually read, independently of the state of the OK button. A bad pair sends
  // no command and leaves exvalis at 0.
  if (!spr_trees_ok(from, to, trees_in_mem)) {
    msg_box_ok("SPR distances", "Wrong tree numbers");
    exvalis = 0;
    return;
  }
  set_junkstr(spr_dists_text(from, to, spr_dists));
  send_command(junkstr);
  exvalis = 1;
}

void TwoTaxonGroupsFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening()) return;
  DialogState d;
  d.open("dialog_Get_Two_TaxGroups", TwoTaxonGroupsFunc, msg.title, parent);
  // Reset at each opening, so a cancelled dialog leaves "0 1" and not the previous answer.
  anotherstring = "0 1";
  GtkWidget* entry = d.control(100);
  if (entry) gtk_entry_set_text(GTK_ENTRY(entry), anotherstring.c_str());
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
  d.run([&] {
    // Copied while the entry still exists, and cut to 127 bytes at most.
    if (entry) anotherstring = std::string(gtk_entry_get_text(GTK_ENTRY(entry))).substr(0, 127);
  });
}

// Returns the first character whose datatype has bit 16 set, or -1 if there is none or the table
// is missing.
int first_landmark_character() {
  for (int c = 0; c < nc && charcodes; ++c)
    if (charcodes[c].datatype & 16) return c;
  return -1;
}

void TpsConfigFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening()) return;
  DialogState d;
  d.open("dialog_Select_Landmark_Config", TpsConfigFunc, msg.title, parent);
  GtkWidget* combo = d.control(100);
  int first = -1;
  bool other_kinds = false;
  for (int c = 0; c < nc; ++c) {
    // Without a table each character counts as another kind, so the combo stays empty and first
    // stays -1.
    if (!charcodes || !(charcodes[c].datatype & 16)) {
      other_kinds = true;
      continue;
    }
    if (first < 0) first = c;
    nametheitem(c);
    // The character number is stored as the row's id because rows and characters are counted
    // differently. If characters 2 and 5 have landmarks, they are rows 0 and 1, and picking the
    // second row gives "5" and so 5. The name is taken from itemname, so nametheitem has to run
    // just before.
    if (combo) gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(combo), std::to_string(c).c_str(), itemname.c_str());
  }
  if (combo) gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
  show_widget(d.control(33), other_kinds);
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
  int chosen = first;
  if (!d.run([&] {
        const char* id = combo ? gtk_combo_box_get_active_id(GTK_COMBO_BOX(combo)) : nullptr;
        // With no active row the id is null, and the first landmark character is used instead.
        chosen = id ? std::atoi(id) : first;
      })) {
    dalandis = -1;
    exvalis = -1;
    return;
  }
  // Both globals get the same number. It is -1 when no character has landmarks, which a caller
  // cannot tell from a cancelled dialog.
  dalandis = chosen;
  exvalis = chosen;
}

void ParallelTasksFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening()) return;
  DialogState d;
  d.open("dialog_ParallelTasks", ParallelTasksFunc, msg.title, parent);
  // The upper limit is at least 1, even if danumprocs is 0.
  set_updown(d.control(112), 1, std::max(danumprocs, 1), can_do_parallel);
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
  d.run([&] { can_do_parallel = spin_value(d.control(112)); });
}

void ParallelXmemFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening()) return;
  DialogState d;
  d.open("dialog_ParallelXmem", ParallelXmemFunc, msg.title, parent);
  // The spin works in percent while parallel_xmem holds a factor, so the value is converted on the
  // way in and back again when it is read.
  set_updown(d.control(112), 1, 1000, xmem_percent(parallel_xmem));
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
  d.run([&] { parallel_xmem = xmem_factor(spin_value(d.control(112))); });
}

void show_treerefwarn() {
  // Marked before the box opens, so code that runs while it is shown already finds the warning
  // given.
  treerefwarn_given = 1;
  msg_box_ok(
      "Please note",
      "With a full tree-buffer, positive and\nnegative constraints need to be defined\nby reference to different "
      "trees.");
}
