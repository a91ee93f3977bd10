// The consensus dialogs: the consensus of all, chosen or grouped trees with
// all or some taxa; the frequencies of the groups of one tree; and the quick
// estimate of the consensus of resampled data. The trees and taxa go to the
// commands through the scope lists.
#include <algorithm>
#include <string>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/consensus_dialogs_text.h"
#include "gui/dialogs/scope_choices.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "optim/optim.h"
#include "trees/trees.h"

namespace {

// What the consensus and group-frequency dialogs choose per opening.
struct Scope {
  int all_trees = 1;
  int all_taxa = 1;
  int tree_choice = 0;  // 0 all, 1 a selection, 2 groups
  int taxon_choice = 0;
};

DialogState consensus_dlg, freqs_dlg, estimate_dlg;
Scope consensus_scope, freqs_scope;
int show_pruned = 0;  // "show location of pruned taxa" (per opening)
bool pruned_allowed = true;
int exclude_taxa = 0;     // the estimate leaves the chosen taxa out (per opening)
int working_enforce = 0;  // the estimate's constraints switch while shown

// Sets a toggle of the dialog without the change sending anything.
void quietly(DialogState& d, const char* id, bool on) {
  const int was = d.state;
  d.state = 1;
  set_active(d.object(id), on);
  d.state = was;
}

// The tree and taxon radios shared by the consensus and group-frequency
// dialogs; the taxa chosen are kept, the taxa of the groups chosen are left out.
constexpr ScopeRadios tree_radios{"IDM_TREEALL", "IDM_TREESELECT", "IDM_TREEGROUP", choose_trees, choose_tree_groups};
constexpr ScopeRadios taxon_radios{
    "IDM_TAXALL", "IDM_TAXSELECT", "IDM_TAXGROUP",
    [](GtkWidget* parent) { return choose_taxa_kept(parent, "Taxa", "Selected", "Not selected"); },
    choose_taxon_groups};

// True when the number was one of the tree and taxon radios.
bool scope_message(DialogState& d, Scope& s, int number) {
  switch (number) {
    case 738:
    case 739:
    case 740:
      scope_radio_clicked(d, tree_radios, number - 738, s.all_trees, s.tree_choice);
      return true;
    case 741:
    case 742:
    case 747:
      scope_radio_clicked(d, taxon_radios, number == 741 ? 0 : number == 742 ? 1 : 2, s.all_taxa, s.taxon_choice);
      return true;
    default:
      return false;
  }
}

// The opening both consensus dialogs share: the selection memory first (no
// dialog without it), then the dialog with all trees and all taxa, and the
// group radios greyed while no group is defined.
bool open_scoped(DialogState& d, Scope& s, const char* ui, DialogFunc proc, const char* title, GtkWidget* parent) {
  exvalis = 0;
  if (!gtkPrepare_selmem()) return false;
  d.open(ui, proc, title, parent);
  s = Scope{};
  set_active(d.object("IDM_TREEALL"), true);
  set_active(d.object("IDM_TAXALL"), true);
  set_sensitive(d.object("IDM_TAXGROUP"), taxgroupdef != 0);
  set_sensitive(d.object("IDM_TREEGROUP"), any_tree_group());
  return true;
}

// The tree, taxon and show/save radios both dialogs connect (once loaded, so
// that loading sends nothing), then OK takes the focus.
void connect_scope(const DialogState& d) {
  connect_named(d, {{"IDM_TREEALL", 738},
                    {"IDM_TREESELECT", 739},
                    {"IDM_TREEGROUP", 740},
                    {"IDM_TAXALL", 741},
                    {"IDM_TAXSELECT", 742},
                    {"IDM_TAXGROUP", 747},
                    {"IDM_TREESHOW", 743},
                    {"IDM_TREESAVE", 744}});
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
}

// After OK: "all" fills the scope lists, and the command runs with them in
// force.
void run_scoped(const Scope& s, const std::string& text) {
  if (s.all_trees) mark_all_trees_used();
  if (s.all_taxa) mark_no_taxa_out();
  exvalis = 1;
  set_junkstr(text);
  const Keep<int> scopes = keep_use_menuscopes(1);
  send_command(junkstr);
}

void apply_pruned_rule() {
  set_sensitive(consensus_dlg.control(200), show_pruned_offered(consensus_kinds, pruned_allowed));
}

void load_cut(GtkWidget* spin, int on, double lo, double hi, double value) {
  if (on)
    set_updown(spin, lo, hi, value);
  else
    set_sensitive(spin, false);
}

void consensus_message(int number) {
  DialogState& d = consensus_dlg;
  ConsensusSettings& k = consensus_kinds;
  if (scope_message(d, consensus_scope, number)) return;
  switch (number) {
    case 281:
      k.strict = !k.strict;
      apply_pruned_rule();
      break;
    case 614:
      k.combinable = !k.combinable;
      break;
    case 617:
      k.majority = !k.majority;
      load_cut(d.control(106), k.majority, 50, 100, 50);
      break;
    case 679:
      k.freqdif = !k.freqdif;
      load_cut(d.control(107), k.freqdif, 0, 100, 0);
      break;
    case 200:
      show_pruned = !show_pruned;
      break;
    case 743:
      if (!is_active(d.object("IDM_TREESHOW"))) break;
      k.save_to_ram = 0;
      apply_pruned_rule();
      break;
    case 744:
      if (!is_active(d.object("IDM_TREESAVE"))) break;
      k.save_to_ram = 1;
      set_sensitive(d.control(200), false);
      break;
    default:
      break;
  }
  set_sensitive(d.object("IDOK"), consensus_ready(k));
}

void freqs_message(int number) {
  DialogState& d = freqs_dlg;
  if (scope_message(d, freqs_scope, number)) return;
  switch (number) {
    case 617:
      group_freqs.raw = !group_freqs.raw;
      break;
    case 679:
      group_freqs.freqdif = !group_freqs.freqdif;
      break;
    case 743:
      if (is_active(d.object("IDM_TREESHOW"))) group_freqs.table = 0;
      break;
    case 744:
      if (is_active(d.object("IDM_TREESAVE"))) group_freqs.table = 1;
      break;
    default:
      break;
  }
  set_sensitive(d.object("IDOK"), group_freqs_ready(group_freqs));
}

void estimate_message(int number) {
  DialogState& d = estimate_dlg;
  switch (number) {
    case 109:
      if (exclude_taxa) {
        exclude_taxa = 0;
      } else if (choose_taxa_left_out(d.window, "Taxa to use", "Excluded", "Included")) {
        exclude_taxa = 1;
      } else {
        quietly(d, "109", false);
      }
      break;
    case 110:
      working_enforce = !working_enforce;
      break;
    default:
      break;
  }
}

// The message parts: each handles a number while its dialog is shown, with
// the state word at 1 so that its own changes send nothing.
template <DialogState& D, void (*Handle)(int)>
void messages(DialogMsg msg, GtkWidget*) {
  if (msg.opening() || D.state != 2) return;
  D.state = 1;
  Handle(msg.number);
  D.state = 2;
}

}  // namespace

void ConsensusFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& d = consensus_dlg;
  if (!msg.opening()) {
    messages<consensus_dlg, consensus_message>(msg, parent);
    return;
  }
  if (d.state || !open_scoped(d, consensus_scope, "dialog_treeConsensus", messages<consensus_dlg, consensus_message>,
                              msg.title, parent))
    return;
  show_pruned = 0;
  const int rule = current_collapsing_rule();
  if (collapse_consensuses && rule == 4) {
    msg_box_ok("Error",
               "Trees cannot be temporarily collapsed with rule 4.n\nChange collapsing rule, or turn off temporary "
               "collapsing.\n");
    exvalis = 0;
    d.close();
    gtkFree_selmem();
    return;
  }
  const std::string note = collapse_consensuses && rule ? collapsing_note(rule) : "";
  set_label_text(d.object("label_note"), note.c_str());
  show_widget(d.object("label_note"), !note.empty());
  pruned_allowed = pruned_location_allowed(collapse_consensuses, rule);
  const ConsensusSettings& k = consensus_kinds;
  set_active(d.object("IDM_NELSEN"), k.strict);
  set_active(d.object("IDM_BREMCON"), k.combinable);
  set_active(d.object("IDM_MAJORITY"), k.majority);
  set_active(d.object("IDM_FREQDIF"), k.freqdif);
  load_cut(d.control(106), k.majority, 50, 100, majorcut);
  load_cut(d.control(107), k.freqdif, 0, 100, freqdifcut);
  set_active(d.object(k.save_to_ram ? "IDM_TREESAVE" : "IDM_TREESHOW"), true);
  apply_pruned_rule();
  connect_named(d,
                {{"IDM_NELSEN", 281}, {"IDM_BREMCON", 614}, {"IDM_MAJORITY", 617}, {"IDM_FREQDIF", 679}, {"200", 200}});
  set_sensitive(d.object("IDOK"), consensus_ready(k));
  connect_scope(d);
  int major = majorcut, freqdif = freqdifcut;
  const int accepted = d.run([&] {
    if (treescopelist)
      for (int t = std::max(trees_in_mem, 0); t < maxtrees; ++t) treescopelist[t] = 0;
    if (k.freqdif) freqdif = spin_value(d.control(107));
    if (k.majority) major = spin_value(d.control(106));
  });
  gtkFree_selmem();
  if (!accepted) return;
  set_consensus_cuts(major, freqdif);
  const std::string text = consensus_text(k, majorcut, freqdifcut, consensus_scope.all_taxa != 0, show_pruned != 0);
  run_scoped(consensus_scope, text);
}

void GroupFreqsFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& d = freqs_dlg;
  if (!msg.opening()) {
    messages<freqs_dlg, freqs_message>(msg, parent);
    return;
  }
  if (d.state) return;
  // Trees collapsed for the frequencies are scored: the optimisation memory
  // is laid out before the selection memory is taken above it.
  if (collapse_consensuses && datatag) with_trap_frame(optmem);
  if (!open_scoped(d, freqs_scope, "dialog_trees_Comps_Do_Group_Freqs", messages<freqs_dlg, freqs_message>, msg.title,
                   parent))
    return;
  set_active(d.object("IDM_MAJORITY"), group_freqs.raw);
  set_active(d.object("IDM_FREQDIF"), group_freqs.freqdif);
  set_active(d.object(group_freqs.table ? "IDM_TREESAVE" : "IDM_TREESHOW"), true);
  set_updown(d.control(109), 0, std::max(trees_in_mem - 1, 0), 0);
  connect_named(d, {{"IDM_MAJORITY", 617}, {"IDM_FREQDIF", 679}});
  set_sensitive(d.object("IDOK"), group_freqs_ready(group_freqs));
  connect_scope(d);
  int reference = 0;
  const int accepted = d.run([&] { reference = spin_value(d.control(109)); });
  gtkFree_selmem();
  if (!accepted) return;
  const std::string text = group_freqs_text(group_freqs, reference);
  run_scoped(freqs_scope, text);
}

void EstimateConsensusFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& d = estimate_dlg;
  if (!msg.opening()) {
    messages<estimate_dlg, estimate_message>(msg, parent);
    return;
  }
  if (d.state) return;
  exvalis = 0;
  if (!gtkPrepare_selmem()) return;
  d.open("dialog_Estimate_Consensus", messages<estimate_dlg, estimate_message>, msg.title, parent);
  exclude_taxa = 0;
  mark_no_taxa_out();
  set_updown(d.control(101), 1, 5, estimate_consensus.precision);
  set_updown(d.control(106), 1, 4, estimate_consensus.accuracy);
  working_enforce = estimate_consensus.enforce;
  if (!consttag) {
    working_enforce = estimate_consensus.enforce = 0;
    set_sensitive(d.control(110), false);
  } else {
    set_active(d.control(110), working_enforce);
  }
  d.connect(109);
  d.connect(110);
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
  const int accepted = d.run([&] {
    estimate_consensus.precision = spin_value(d.control(101));
    estimate_consensus.accuracy = spin_value(d.control(106));
    estimate_consensus.enforce = working_enforce;
  });
  if (!accepted) {
    gtkFree_selmem();
    return;
  }
  const int rule = current_collapsing_rule();
  const std::string text = estimate_consensus_text(estimate_consensus, exclude_taxa != 0);
  gtkFree_selmem();
  {
    const Keep<int> no_autocollapse = keep_autocollapse_searches(0);
    set_junkstr(text);
    const Keep<int> scopes = keep_use_menuscopes(exclude_taxa ? 1 : use_menuscopes);
    send_command(junkstr);
  }
  reset_collapsers(rule);
  exvalis = 1;
}
