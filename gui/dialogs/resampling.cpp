// The resampling dialog: method, replicates, probabilities, the summary to
// output, the search of each pseudoreplicate (composed by the search
// dialogs, which it embeds), taxa left out of the summary, and the parallel
// form of the run. Its settings are remembered for the whole run.
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/dialogs/resampling_text.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"
#include "optim/optim.h"
#include "parallel/parallel.h"
#include "trees/trees.h"

namespace {

// Handlers edit w while the dialog is open, and remembered takes it over only on acceptance, so a
// cancelled dialog loses its edits. d.state gates the traffic: an opening is refused unless it is
// 0, and control messages are acted on only when it is 2.
struct ResampleDialog {
  DialogState d;
  ResampleSettings remembered;
  ResampleSettings w;  // the working copy
  bool search_set = false;
} rs;

GtkWidget* ctl(int n) { return rs.d.control(n); }
void set_active(GtkWidget* w, bool on) {
  if (w) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on);
}
void set_sensitive(GtkWidget* w, bool on) {
  if (w) gtk_widget_set_sensitive(w, on);
}
int spin(int n) {
  GtkWidget* w = ctl(n);
  return w ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)) : 0;
}

// Brings every control into line with the working settings; with read_back
// the spins the user may have changed are read first.
void set_jak_button_status(bool read_back) {
  ResampleSettings& w = rs.w;
  // State 1 keeps the signals raised by the calls below from being handled as user clicks, which
  // would flip settings again. The last line returns it to 2.
  rs.d.state = 1;
  if (read_back) {
    // A negative plot_tree makes the cut-off spin the one in use, any other value the tree spin.
    // Only that one is read, so the other setting keeps its value.
    if (w.plot_tree < 0)
      w.cutoff = spin(146);
    else
      w.plot_tree = spin(150);
    w.replicates = spin(125);
    if (w.method == 1) w.removal = spin(110);
    if (w.method == 0) w.updown = spin(113);
  }
  set_active(ctl(105), w.method == 0);
  set_active(ctl(104), w.method == 1);
  const bool boot = w.method >= 2;
  set_sensitive(ctl(102), boot);
  set_sensitive(ctl(103), boot);
  // Both bootstrap methods share control 135, and 102 or 103 tells them apart.
  if (boot) {
    set_active(ctl(135), true);
    set_active(ctl(w.method == 2 ? 102 : 103), true);
  }
  if (w.method == 1)
    set_updown(ctl(110), 1, 99, w.removal);
  else
    set_sensitive(ctl(110), false);
  if (w.method == 0)
    set_updown(ctl(113), 1, 50, w.updown);
  else
    set_sensitive(ctl(113), false);
  const bool slopes_possible = w.method <= 1 && trees_in_mem > 0;
  set_sensitive(ctl(108), slopes_possible);
  set_active(ctl(108), slopes_possible && (w.output & 4));
  set_active(ctl(107), w.output & 2);
  set_active(ctl(106), w.output & 1);
  set_active(ctl(137), w.save_trees);
  set_active(ctl(132), w.exclude);
  set_active(ctl(121), w.search_kind == 0);
  set_active(ctl(122), w.search_kind == 1);
  set_active(ctl(123), w.search_kind == 2);
  if (!trees_in_mem) {
    set_sensitive(ctl(155), false);
    set_sensitive(ctl(150), false);
  }
  if (w.output & 4) {
    set_sensitive(ctl(154), false);
    set_sensitive(ctl(146), false);
  } else {
    set_sensitive(ctl(154), true);
  }
  if (w.plot_tree >= 0) {
    set_sensitive(ctl(146), false);
    set_updown(ctl(150), 0, trees_in_mem - 1, w.plot_tree);
    set_active(ctl(155), true);
  } else {
    set_sensitive(ctl(150), false);
    // The cut-off serves frequencies and GC, bits 0 and 1. With slopes alone (output 4) this is
    // skipped and the spin stays insensitive as set above.
    if (w.output & 3) set_updown(ctl(146), 1, 100, w.cutoff);
    set_active(ctl(154), true);
  }
  set_sensitive(rs.d.object("IDOK"), resample_can_ok(w));
  if (w.method != 0) set_active(ctl(777), false);
  set_sensitive(ctl(777), w.method == 0);
  rs.d.state = 2;
}

std::string collapsing_note() {
  const int rule = current_collapsing_rule();
  if (!rule) return "Note: for consensing, trees\nwill NOT be collapsed";
  static const char* const rules[] = {"", "rule 3", "\"amb=\"", "rule 1", "", "SPR", "TBR"};
  // A rule outside 0 to 6 takes entry 4 instead, which keeps the index inside the table.
  return std::string("Note: for consensing, trees\nwill be collapsed with ") + rules[rule >= 0 && rule <= 6 ? rule : 4];
}

void jak_win_init() {
  rs.w = resample_working_copy(rs.remembered, trees_in_mem);
  rs.remembered.plot_tree = -1;
  set_updown(ctl(125), 1, 32767, rs.w.replicates);
  // The default search goes into both copies because w has already been made from remembered. The
  // flag keeps later openings from replacing a search the user composed.
  if (!rs.search_set) {
    rs.remembered.search = rs.w.search = "mult1=hold1 nokeep tbr;";
    rs.search_set = true;
  }
  // The controls do not show w yet, so reading them back here would overwrite it with their
  // initial contents.
  set_jak_button_status(false);
  if (GtkWidget* l = ctl(157)) gtk_label_set_text(GTK_LABEL(l), collapsing_note().c_str());
}

// The taxa left out of the summary, chosen in the selection dialog.
void choose_excluded_taxa() {
  ResampleSettings& w = rs.w;
  // A second click on control 132 ends the exclusion without opening the selection dialog.
  // taxscopelist is left as it is and supplies the starting selection next time.
  if (w.exclude) {
    w.exclude = 0;
    return;
  }
  gtkPrepare_selection(taxname, nt);
  for (int i = 0; i < nt; ++i) selectlist[i] = taxscopelist && taxscopelist[i] ? 1 : 0;
  if (StartSelectFun(rs.d.window, "Taxa to use", "Excluded", "Included") == GTK_RESPONSE_OK) {
    w.exclude = 1;
    for (int i = 0; i < nt; ++i) taxscopelist[i] = selectlist[i] == 1;
  } else {
    w.exclude = 0;
  }
}

// Several cases flip a setting instead of reading the control, so they rely on one message per
// user click. A case therefore changes w first and lets set_jak_button_status bring the controls
// into line under state 1.
void resample_message(int number) {
  ResampleSettings& w = rs.w;
  switch (number) {
    case 102:
    case 103:
    case 104:
    case 105:
      w.method = number == 102 ? 2 : number == 103 ? 3 : number == 104 ? 1 : 0;
      set_jak_button_status(true);
      // The refresh clears control 777 for the other methods but w.halve keeps its value, so the
      // check is put back on return to method 0. Without state 1 the check's own signal would flip
      // w.halve off.
      if (number == 105 && w.halve) {
        rs.d.state = 1;
        set_active(ctl(777), true);
        rs.d.state = 2;
      }
      break;
    case 135:
      // Control 135 by itself means the standard bootstrap, unless one of the two bootstraps is
      // already chosen.
      if (w.method < 2) w.method = 3;
      set_jak_button_status(true);
      break;
    case 106:
    case 107:
      w.output ^= number == 106 ? 1 : 2;
      set_jak_button_status(true);
      break;
    case 108:
      w.output ^= 4;
      if (w.plot_tree < 0) w.plot_tree = 0;
      set_jak_button_status(true);
      if (can_do_parallel > 0) {
        // The parallel tail built by resample_text summarises output bits 0 and 1 only, so the
        // parallel controls are greyed while bit 2 is set.
        set_sensitive(rs.d.object("parabutt"), !(w.output & 4));
        set_sensitive(rs.d.object("paralab"), !(w.output & 4));
      }
      break;
    case 121:
      w.search_kind = 0;
      set_jak_button_status(true);
      break;
    case 122: {
      {
        // The search dialog offers what fits a search of data with no trees.
        const Keep<int> resampling = keep_jaking(1);
        // The inner block must end before set_jak_button_status runs: that function needs the real
        // trees_in_mem, and with 0 it would disable the tree controls.
        const Keep<int> no_trees = keep_trees_in_mem(0);
        TraditionalSearchFun(dialog_opening("Search resampled datasets"), rs.d.window);
      }
      // If the search dialog is cancelled, w keeps its former search, and the refresh below moves
      // the checks back to it.
      if (exvalis == 1) {
        w.search = resample_search_text(junkstr);
        w.search_kind = 1;
      }
      set_jak_button_status(true);
      break;
    }
    case 123: {
      int done = 0;
      {
        const Keep<int> resampling = keep_jaking(1);
        done = setNewTechSearchFunc("Search resampled datasets", rs.d.window);
      }
      if (done) {
        w.search = resample_search_text(junkstr);
        w.search_kind = 2;
      }
      set_jak_button_status(true);
      break;
    }
    case 132:
      // State 1 holds back further messages while the selection dialog runs. The refresh then
      // returns it to 2 and sets the check of 132 to match the outcome.
      rs.d.state = 1;
      choose_excluded_taxa();
      set_jak_button_status(true);
      break;
    case 137:
      w.save_trees = !w.save_trees;
      set_jak_button_status(true);
      break;
    case 154:
      w.plot_tree = -1;
      set_jak_button_status(true);
      break;
    case 155:
      if (w.plot_tree < 0) w.plot_tree = 0;
      set_jak_button_status(true);
      break;
    case 777:
      w.halve = !w.halve;
      break;
    case 1001:
      w.parallel = w.parallel == 1 ? 0 : 1;
      break;
    default:
      break;
  }
}

}  // namespace

// Serves both as the opener and as the handler of the controls' messages. An opening waits in
// d.run for the user's answer, and the messages that arrive meanwhile come through the first
// branch. After acceptance it composes the command, prepares taxa and trees for it, runs it and
// puts the taxon groups back.
void ResampleFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening()) {
    if (rs.d.state == 2) resample_message(msg.number);
    return;
  }
  if (rs.d.state) return;
  if (!gtkPrepare_selmem()) {
    exvalis = 0;
    return;
  }
  rs.d.open("dialog_Resample", ResampleFunc, msg.title, parent);
  jak_win_init();
  for (int n : {102, 103, 104, 105, 106, 107, 108, 135, 132, 137, 121, 122, 123, 154, 155}) rs.d.connect(n);
  // Control 777 is set before it is connected, because jak_win_init has left the state at 2 and a
  // signal now would flip w.halve back.
  if (rs.w.method != 0)
    set_sensitive(ctl(777), false);
  else if (rs.w.halve)
    set_active(ctl(777), true);
  rs.d.connect(777);
  GtkWidget* parabutt = rs.d.object("parabutt");
  GtkWidget* paralab = rs.d.object("paralab");
  if (can_do_parallel > 0) {
    // The first opening with tasks available turns the parallel form on; a later choice of 0 is
    // remembered and not overridden.
    if (rs.remembered.parallel == -1) rs.remembered.parallel = rs.w.parallel = 1;
    if (paralab) gtk_label_set_text(GTK_LABEL(paralab), fmt("using %i tasks", can_do_parallel).c_str());
    set_active(parabutt, rs.w.parallel == 1);
    if (parabutt) g_signal_connect(parabutt, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(1001));
  } else {
    rs.remembered.parallel = rs.w.parallel = -1;
    if (parabutt) gtk_widget_hide(parabutt);
    if (paralab) gtk_widget_hide(paralab);
  }
  if (GtkWidget* ok = rs.d.object("IDOK")) gtk_widget_grab_focus(ok);
  ResampleSettings& w = rs.w;
  // The spins are not among the connected controls, so numbers typed since the last refresh reach
  // w only through this function.
  const int accepted = rs.d.run([&] {
    if (w.method == 0) w.updown = spin(113);
    if (w.method == 1) w.removal = spin(110);
    w.replicates = spin(125);
    if (w.plot_tree < 0)
      w.cutoff = spin(146);
    else
      w.plot_tree = spin(150);
  });
  if (!accepted) return;
  rs.remembered = w;
  const ResampleCommand command = resample_text(w, can_do_parallel);
  set_junkstr(command.text);
  const bool parallel = w.parallel == 1 && can_do_parallel > 0;
  if (!command.note.empty()) joinem(command.note);
  // The parallel form puts the excluded taxa (and the inactive ones) in taxon
  // group 0 for the tasks; the groups are given back after the command.
  std::vector<uint32_t> saved_groups;
  const uint32_t saved_defined = taxgroupdef;
  if (w.exclude && parallel && taxgroup) {
    saved_groups.assign(taxgroup, taxgroup + nt);
    for (int i = 0; i < nt; ++i) {
      // Bit 0 of taxgroup stands for group 0, which the parallel command names as { 0 }. It is
      // cleared for the other taxa so that earlier members of the group are not excluded too.
      if (!taxact[i] || (taxscopelist && taxscopelist[i]))
        taxgroup[i] |= 1u;
      else
        taxgroup[i] &= ~1u;
    }
    mark_taxon_group_defined(0);
  }
  // The parallel tail names the reference tree as [0], so for tasks that start at once the chosen
  // tree goes to place 0 and the tree count drops to 1. Delayed runs register the tree's number
  // further down instead.
  if (parallel && w.plot_tree >= 0 && !delay_parallel_runs && trees_in_mem > w.plot_tree) {
    if (w.plot_tree) treecopy(mem_tree[w.plot_tree], mem_tree[0]);
    set_trees_in_mem(1);
  }
  gtkFree_selmem();
  if (parallel && w.plot_tree >= 0 && delay_parallel_runs) set_gui_reference_tree(w.plot_tree);
  {
    // The serial form takes its exclusion from the menu scopes, switched on for this command
    // alone; the parallel form already has it in group 0.
    const Keep<int> scopes = keep_use_menuscopes(w.exclude && !parallel ? 1 : 0);
    // The copy keeps the command's text intact even if junkstr is rewritten while it runs.
    const std::string text = junkstr;
    gtkXol(text.c_str());
  }
  if (!saved_groups.empty()) {
    // Bounded by the saved size as well, so a command that raises nt cannot cause a read past the
    // copy.
    for (int i = 0; i < nt && i < static_cast<int>(saved_groups.size()); ++i) taxgroup[i] = saved_groups[i];
    set_taxon_groups_defined(saved_defined);
  }
  exvalis = 1;
}
