// The dialogs that set how analyses run: implicit enumeration, the
// collapsing rule, the search level, the consensus options, the outgroup,
// the suboptimal values and the block from which characters are selected.
#include <cstdlib>
#include <string>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/analysis_settings_text.h"
#include "gui/dialogs/settings_controls.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

using namespace settings_controls;

int ienum_state = 0, collapse_rules_state = 0, consense_options_state = 0, select_from_block_state = 0;
int autoset_sub = 0, mysubref = 0;
// Stored as the complement of what the dialog shows: control 301 holds 100 - mysubperc, so a spin
// of 85 is kept as 15.
double mysubperc = 0;

// --- Implicit enumeration ---------------------------------------------------------

void IenumFunc(DialogMsg msg, GtkWidget* parent) {
  static DialogState dlg;
  static int collapse = 0;  // kept between openings
  static int constraints = 0;
  if (!msg.opening()) {
    if (dlg.state != 2) return;
    // The message flips the variable without reading the check box, so the two must agree before
    // the controls are connected.
    if (msg.number == 100) constraints = !constraints;
    if (msg.number == 101) collapse = !collapse;
    return;
  }
  dlg.open("dialog_Ienum", IenumFunc, msg.title, parent);
  // Read again from the program at each opening, so of the two statics just collapse carries over
  // from the last time.
  constraints = do_constraints;
  if (!consttag) {
    constraints = 0;
    sensitive(dlg.control(100), false);
  }
  // Under rule 0 the box is cleared and locked. Since collapse is static, it also starts cleared
  // at the next opening.
  if (current_collapsing_rule() == 0) {
    collapse = 0;
    sensitive(dlg.control(101), false);
  }
  // The boxes are set before they are connected; in the other order, setting one could send a
  // message that flips the value just loaded.
  set_active(dlg.control(100), constraints);
  set_active(dlg.control(101), collapse);
  dlg.connect(100);
  dlg.connect(101);
  focus_ok(dlg);
  if (run_with_word(dlg, ienum_state)) gtkXol(ienum_text(collapse, constraints).c_str());
}

// --- Collapsing rule -----------------------------------------------------------------

void CollapseRulesFunc(DialogMsg msg, GtkWidget* parent) {
  static DialogState dlg;
  static int rule = 0;
  if (!msg.opening()) {
    if (dlg.state != 2 || msg.number < 100 || msg.number > 106) return;
    // Both radios of a change report it; the one now on gives the rule.
    if (active(dlg.control(msg.number))) rule = msg.number - 100;
    return;
  }
  dlg.open("dialog_Collapse_Rules", CollapseRulesFunc, msg.title, parent);
  rule = current_collapsing_rule();
  // A rule outside 0 to 6 has no radio among controls 100 to 106, so 0 is shown instead.
  if (rule < 0 || rule > 6) rule = 0;
  set_active(dlg.control(100 + rule), true);
  for (int n = 100; n <= 106; ++n) dlg.connect(n);
  if (autorun_typed_menu) senseless_autorun();
  focus_ok(dlg);
  if (run_with_word(dlg, collapse_rules_state)) gtkXol(collapse_rule_text(rule).c_str());
}

// --- Search level ----------------------------------------------------------------------

namespace {
// The level dialog shared by the Analyze menu and the new-technology search:
// true after OK, with the level set.
bool ask_search_level(DialogMsg msg, GtkWidget* parent, DialogFunc proc, bool autorun_note) {
  // Later messages need no handling because both spins are read together when the dialog is
  // accepted.
  if (!msg.opening()) return false;
  static DialogState dlg;
  dlg.open("dialog_Level_Set", proc, msg.title, parent);
  set_updown(dlg.control(112), 4, 10000, nt);
  // The spin works in tenths of a level, so its range of 0 to 99 stands for levels 0.0 to 9.9.
  set_updown(dlg.control(113), 0, 99, search_level_spin(search_level_in_force()));
  if (autorun_note && autorun_typed_menu) senseless_autorun();
  focus_ok(dlg);
  int taxa = nt, level = search_level_spin(search_level_in_force());
  if (!dlg.run([&] {
        taxa = spin_int(dlg.control(112));
        level = spin_int(dlg.control(113));
      }))
    return false;
  // Nothing is stored until the run has succeeded, so cancelling leaves the taxa, the level and
  // autosetit as they were. A spin of 37 is stored as level 3.7.
  autoset_nt = taxa;
  set_search_level_in_force(level / 10.0);
  autosetit = 1;
  return true;
}
}  // namespace

void SearchLevelFunc(DialogMsg msg, GtkWidget* parent) {
  // False covers both a cancelled dialog and a message that is not an opening, so the note is
  // printed just once for an accepted level.
  if (!ask_search_level(msg, parent, SearchLevelFunc, true)) return;
  // The level is read back instead of taken from the spin, so the note reports what is really in
  // force.
  const double level = search_level_in_force();
  joinem(search_level_note(search_level_spin(level), level, autoset_nt));
}

void NTSetLevelFunc(DialogMsg msg, GtkWidget* parent) { ask_search_level(msg, parent, NTSetLevelFunc, false); }

// --- Consensus options ----------------------------------------------------------------

void ConsenseOptionsFunc(DialogMsg msg, GtkWidget* parent) {
  static DialogState dlg;
  static int collapse = 0, exclude = 0;
  if (!msg.opening()) {
    // A radio that has just gone off can report too; testing that the sender is on keeps it from
    // overwriting the new choice.
    if (dlg.state != 2 || !active(dlg.control(msg.number))) return;
    if (msg.number == 101) exclude = 1;
    if (msg.number == 100) exclude = 0;
    if (msg.number == 106) collapse = 0;
    if (msg.number == 104) collapse = 1;
    return;
  }
  dlg.open("dialog_Consense_Options", ConsenseOptionsFunc, msg.title, parent);
  collapse = collapse_consensuses != 0;
  exclude = inorito() != 0;
  set_active(dlg.control(exclude ? 101 : 100), true);
  set_active(dlg.control(collapse ? 104 : 106), true);
  for (int n : {100, 101, 104, 106}) dlg.connect(n);
  if (autorun_typed_menu) senseless_autorun();
  focus_ok(dlg);
  if (run_with_word(dlg, consense_options_state)) gtkXol(consense_options_text(collapse, exclude).c_str());
}

// --- Outgroup -----------------------------------------------------------------------------

namespace {

// Kept at file level because outgroup_typed works on the same open dialog as OutgroupFunc.
DialogState outgroup_dlg;

// The display name of a taxon as the selection lists show it.
std::string taxon_label(int taxon) {
  // nametheitem takes its names from the list in selthingnames, so that is pointed at the taxon
  // names for this call. The result is returned as a copy, which a later call cannot change.
  Keep<char**> names(selthingnames, taxname);
  nametheitem(taxon);
  return itemname;
}

// A null taxact means that no taxon has been switched off.
bool taxon_is_active(int taxon) { return !taxact || taxact[taxon]; }

void outgroup_error(const std::string& text) { MsgBox_OK(Dialog_Now, "Error", text.c_str()); }

// The taxon typed in the combo's entry (Enter): a number or the start of a
// name; the row of the taxon found is selected.
void outgroup_typed() {
  GtkWidget* entry = outgroup_dlg.control(101);
  // A missing entry is read as empty text, which ends below without a message.
  const TypedTaxon typed = read_typed_taxon(entry ? gtk_entry_get_text(GTK_ENTRY(entry)) : "");
  GtkComboBox* combo = GTK_COMBO_BOX(outgroup_dlg.control(100));
  int found = -1;
  if (typed.kind == TypedTaxon::Empty) return;
  if (typed.kind == TypedTaxon::Number) {
    // Taxa count from 0, so with nt 5 the numbers 0 to 4 are accepted. A number too long for an
    // int arrives as -1, which is why that message quotes the typed text.
    if (typed.number < 0 || typed.number >= nt) {
      outgroup_error(typed.number < 0 ? fmt("No taxon %s", typed.text) : fmt("No taxon %i", typed.number));
      return;
    }
    found = typed.number;
  } else {
    // The first active taxon that matches wins, so a short beginning shared by several names picks
    // the lowest numbered one.
    for (int i = 0; i < nt && found < 0; ++i)
      if (taxon_is_active(i) && taxname && !namediff(typed.text.c_str(), taxname[i])) found = i;
    // Near matches are tried just when no name fitted. A positive answer accepts the taxon, zero
    // goes on to the next one, and a negative answer ends the whole search with no error message.
    if (found < 0 && admit_typos)
      for (int i = 0; i < nt && found < 0; ++i) {
        if (!taxon_is_active(i) || !taxname) continue;
        const int answer = needwunsch_typo(typed.text.c_str(), taxname[i], "Taxon");
        if (answer < 0) return;
        if (answer > 0) found = i;
      }
    if (found < 0) {
      outgroup_error(fmt("No taxon named \"%s\"", typed.text));
      return;
    }
  }
  // Inactive taxa have no row: they cannot become the outgroup.
  if (!taxon_is_active(found)) {
    // Reached by a typed number, since both name searches pass over inactive taxa.
    outgroup_error("Note: inactive taxa cannot be made outgroup!");
    return;
  }
  // Rows are found by id, because the row position differs from the taxon number once an inactive
  // taxon has been skipped.
  gtk_combo_box_set_active_id(combo, std::to_string(found).c_str());
}

}  // namespace

void OutgroupFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& dlg = outgroup_dlg;
  if (!msg.opening()) {
    if (dlg.state == 2 && msg.number == MSG_ENTER) outgroup_typed();
    return;
  }
  dlg.open("dialog_data_Outgroup", OutgroupFunc, msg.title, parent);
  GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(dlg.control(100));
  bool some_inactive = false;
  for (int i = 0; i < nt; ++i) {
    if (!taxon_is_active(i)) {
      some_inactive = true;
      continue;
    }
    // The id carries the taxon number: if taxon 1 of 0, 1 and 2 is inactive, taxon 2 sits on row 1
    // but keeps id "2".
    gtk_combo_box_text_append(combo, std::to_string(i).c_str(), taxon_label(i).c_str());
  }
  // An inactive outgroup has no row, so no row becomes selected here.
  gtk_combo_box_set_active_id(GTK_COMBO_BOX(combo), std::to_string(outgroup).c_str());
  gtk_widget_set_visible(dlg.control(99), some_inactive);
  std::string current = nt > 0 ? taxon_label(outgroup) : "";
  if (current.size() > 60) current.resize(60);
  gtk_label_set_text(GTK_LABEL(dlg.control(33)), current.c_str());
  g_signal_connect(dlg.control(101), "key-press-event", G_CALLBACK(dlg_enter_key), nullptr);
  if (autorun_typed_menu) senseless_autorun();
  focus_ok(dlg);
  int taxon = -1;
  if (!dlg.run([&] {
        // The id is null when no row is selected; taxon then stays -1 and no command is sent.
        const char* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(combo));
        if (id) taxon = std::atoi(id);
      }))
    return;
  if (taxon < 0) {
    exvalis = 0;
    return;
  }
  gtkXol(outgroup_text(taxon).c_str());
}

// --- Suboptimal values ----------------------------------------------------------------

namespace {
DialogState subopt_dlg;
int subopt_mode = 0;  // 1 from branch lengths, 0 by hand

// Loads the values now in force, so numbers typed by hand are lost if the user changes to branch
// lengths and back before OK.
void load_manual() {
  set_updown(subopt_dlg.control(200), 0, 10000, suboptimal);
  set_updown(subopt_dlg.control(201), 0, 1, relative_suboptimal);
}
void load_branch_lengths() {
  // With no trees the upper limit is held at 0 instead of falling to -1.
  set_updown(subopt_dlg.control(300), 0, trees_in_mem > 0 ? trees_in_mem - 1 : 0, mysubref);
  set_updown(subopt_dlg.control(301), 1, 100, 100 - mysubperc);
}
// Enables one pair of spins and disables the other, so just the values of the chosen mode can be
// edited.
void sensitive_manual(bool on) {
  sensitive(subopt_dlg.control(200), on);
  sensitive(subopt_dlg.control(201), on);
  sensitive(subopt_dlg.control(300), !on);
  sensitive(subopt_dlg.control(301), !on);
}
}  // namespace

void SuboptimalFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& dlg = subopt_dlg;
  if (!msg.opening()) {
    if (dlg.state != 2) return;
    // Leaving state 2 while the controls change makes the test above drop any message those
    // changes send back into this function.
    dlg.state = 1;
    // The mode test lets a message for the mode already in force pass without effect.
    if (msg.number == 400 && subopt_mode == 1) {
      subopt_mode = 0;
      // The branch-length spins are stored at the switch, not at OK, so that load_branch_lengths
      // can show them again if the user returns to that mode.
      mysubref = spin_int(dlg.control(300));
      mysubperc = 100 - spin_int(dlg.control(301));
      load_manual();
      sensitive_manual(true);
    } else if (msg.number == 401 && subopt_mode == 0) {
      subopt_mode = 1;
      load_branch_lengths();
      sensitive_manual(false);
    }
    dlg.state = 2;
    return;
  }
  dlg.open("dialog_Suboptimal", SuboptimalFunc, msg.title, parent);
  mysubref = 0;
  mysubperc = 0;
  if (trees_in_mem > 0) {
    // The mode follows the last accepted choice, but without trees there is no reference tree, so
    // manual mode is forced and autoset_sub cleared.
    subopt_mode = autoset_sub != 0;
  } else {
    autoset_sub = 0;
    subopt_mode = 0;
  }
  if (subopt_mode)
    load_branch_lengths();
  else
    load_manual();
  sensitive_manual(!subopt_mode);
  set_active(dlg.control(subopt_mode ? 401 : 400), true);
  if (trees_in_mem <= 0) sensitive(dlg.control(401), false);
  dlg.connect(400);
  dlg.connect(401);
  if (autorun_typed_menu) senseless_autorun();
  focus_ok(dlg);
  double steps = suboptimal, relative = relative_suboptimal;
  int reference = mysubref, kept = 100 - static_cast<int>(mysubperc);
  if (!dlg.run([&] {
        steps = spin_value(dlg.control(200));
        relative = spin_value(dlg.control(201));
        reference = spin_int(dlg.control(300));
        kept = spin_int(dlg.control(301));
      }))
    return;
  // Written after OK, so cancelling leaves the accepted mode alone even if subopt_mode was changed
  // in the dialog.
  autoset_sub = subopt_mode;
  // Branch-length mode just records the reference tree and percentage here, while manual values
  // take effect at once.
  if (subopt_mode) {
    mysubref = reference;
    mysubperc = 100 - kept;
  } else {
    set_suboptimal(steps, relative);
  }
}

// --- Block of character selections -------------------------------------------------

void SelectFromBlockFunc(DialogMsg msg, GtkWidget* parent) {
  static DialogState dlg;
  if (!msg.opening()) return;
  dlg.open("dialog_Select_from_Block", SelectFromBlockFunc, msg.title, parent);
  auto block_label = [](int b) {
    Keep<char**> names(selthingnames, blockname);
    nametheitem(b);
    return itemname;
  };
  GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(dlg.control(100));
  // The loop includes nblocks because block 0 stands for the entire matrix: with nblocks 3 the
  // list has four rows, 0 to 3.
  for (int b = 0; b <= nblocks; ++b)
    gtk_combo_box_text_append(combo, std::to_string(b).c_str(), block_label(b).c_str());
  gtk_combo_box_set_active_id(GTK_COMBO_BOX(combo), std::to_string(active_block).c_str());
  gtk_widget_set_visible(dlg.control(99), active_block != 0);
  std::string name = block_label(active_block);
  if (name.size() > 60) name.resize(60);
  gtk_label_set_text(GTK_LABEL(dlg.control(33)), active_block ? fmt("block %s", name).c_str() : "entire matrix");
  if (autorun_typed_menu) senseless_autorun();
  focus_ok(dlg);
  int block = -1;
  if (!run_with_word(dlg, select_from_block_state, [&] {
        const char* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(combo));
        if (id) block = std::atoi(id);
      }))
    return;
  // No row was selected, so the active block stays as it is.
  if (block < 0) return;
  if (block > nblocks) block = 0;
  set_active_block(block);
  joinem(fmt("Making character selections from block %s\n", block_label(block)));
}
