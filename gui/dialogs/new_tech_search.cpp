// The new-technology search dialog: which algorithms a composite xmult
// search combines (each with its settings sub-dialog), where its starting
// trees come from, when a driven search stops, bounds, seed, constraints,
// tree keeping and parallel jobs. On OK it writes its settings back and
// composes the search in junkstr, which the Analyze menu runs and the
// resampling and script-defined dialogs keep.
#include <initializer_list>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/analysis_settings_text.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/dialogs/new_tech_search_text.h"
#include "gui/dialogs/new_tech_subdialogs_text.h"
#include "gui/dialogs/settings_controls.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"
#include "optim/optim.h"
#include "search/newtech/newtech.h"
#include "search/search.h"
#include "trees/trees.h"

using namespace settings_controls;

namespace {

// The control numbers of the controls with named ids.
constexpr int SECTORIAL = 619, DRIFT = 639, FUSE = 640, SECTORIAL_SET = 762, DRIFT_SET = 760, FUSE_SET = 761;
constexpr int DRIVEN = 759, RANDOM_ADDITION = 648, RAM = 650, FIND_MINIMUM = 770, STABILIZE = 771;
constexpr int EXCLUDE_TAXA = 655, SCORE_BOUND = 772, NO_UPGRADE = 788, SET_LEVEL = 692, ENFORCE = 651;
constexpr int REPLACE = 773, DIVIDE = 1111, MULTIPLY = 1112, SHARE = 1234;
constexpr int RATCHET = 120, RATCHET_SET = 121, COLLAPSE = 122, AUTOCONSTRAIN = 123, KEEP_ALL = 126;
constexpr int CHECK_LEVEL = 129, GIVE_UP = 134;

struct Named {
  int number;
  const char* id;
};
constexpr Named named_controls[] = {{SECTORIAL, "IDM_SECTSEARCH"},
                                    {DRIFT, "IDM_DFTSEARCH"},
                                    {FUSE, "IDM_TREEFUSESEARCH"},
                                    {SECTORIAL_SET, "IDM_SECTSEARCHSET"},
                                    {DRIFT_SET, "IDM_DFTSEARCHSET"},
                                    {FUSE_SET, "IDM_TREEFUSESEARCHSET"},
                                    {DRIVEN, "IDM_USEDRIVER"},
                                    {RANDOM_ADDITION, "IDM_RANDADDSEQ"},
                                    {RAM, "IDM_RAM"},
                                    {FIND_MINIMUM, "IDM_DRIVERUSEHITS"},
                                    {STABILIZE, "IDM_DRIVERUSECONS"},
                                    {EXCLUDE_TAXA, "IDM_TAXA"},
                                    {SCORE_BOUND, "IDM_USEDRIVERLEN"},
                                    {NO_UPGRADE, "IDM_USEDRIVEROVERLEN"},
                                    {SET_LEVEL, "IDM_AUTOSET"},
                                    {ENFORCE, "IDM_CUSTOMENFOR"},
                                    {REPLACE, "IDM_REPLACETREES"},
                                    {DIVIDE, "parallel_divide"},
                                    {MULTIPLY, "parallel_multiply"},
                                    {SHARE, "xmult_coord"}};
// Every control that sends its number when clicked (spin buttons send nothing).
constexpr int clicked_controls[] = {
    SECTORIAL,  RATCHET,         DRIFT,     FUSE,         SECTORIAL_SET, RATCHET_SET,  DRIFT_SET,   FUSE_SET,
    DRIVEN,     RANDOM_ADDITION, RAM,       FIND_MINIMUM, STABILIZE,     EXCLUDE_TAXA, CHECK_LEVEL, SCORE_BOUND,
    NO_UPGRADE, GIVE_UP,         SET_LEVEL, COLLAPSE,     ENFORCE,       REPLACE,      KEEP_ALL,    AUTOCONSTRAIN};

DialogState dlg;
NewTechDialogWork work;    // the working values the sub-dialogs do not edit
int exclude_taxa = 0;      // taxa are excluded from the consensus (taxscopelist)
int show_exclusion = 0;    // "IDM_TAXA" shows ticked
char* low_mark = nullptr;  // the arena's low end when the dialog opened (the selection memory below it)
bool warned_no_sector = false, warned_css_ram = false;  // each warning shows once per opening
bool holds_selection = false;                           // the selection memory was taken
// What the menu handler must do around the composed search.
bool composed_a_job = false, composed_exclusion_group = false;

GtkWidget* widget(int number) {
  for (const Named& n : named_controls)
    if (n.number == number) return dlg.object(n.id);
  return dlg.control(number);
}
void sensitive_all(std::initializer_list<int> numbers, bool on) {
  for (int n : numbers) sensitive(widget(n), on);
}
void show(int number, bool on) { set_active(widget(number), on); }
// A control shown cleared and insensitive.
void clear_off(int number) {
  show(number, false);
  sensitive(widget(number), false);
}
int spin(int number) { return spin_int(widget(number)); }
void load_spin(int number, double low, double high, double value) { set_updown(widget(number), low, high, value); }

// Opened by the resampling dialog (jaking without a script-defined dialog).
bool resampling() { return jaking && !is_for_user_dlg; }
bool parallel_offered() { return can_do_parallel && !jaking; }

NewTechSpins read_spins() {
  NewTechSpins s;
  s.replications = spin(108);
  s.addseqs = spin(116);
  s.hits = spin(112);
  s.consense = spin(113);
  s.confactor = spin(117);
  s.conbase = spin(345);
  s.chklevel = spin(131);
  s.target = spin_value(widget(118));
  s.giveup = spin_value(widget(136));
  s.seed = spin(119);
  return s;
}
void store_spins() { store_new_tech_spins(work, read_spins(), jaking); }

// Every spin holds its working value from the opening on, so that the
// values of options not shown are written back as they were.
void load_all_spins() {
  load_spin(116, 1, 1000, work.addseqs);
  load_spin(112, 1, 1000, work.hits);
  load_spin(113, 1, 10, work.consense);
  load_spin(117, 10, 100, work.confactor);
  load_spin(345, 5, 1000, work.conbase);
  load_spin(131, 1, 100, work.chklevel);
  load_spin(118, 0, 32767, work.target);
  load_spin(136, 0, 32767, work.giveup);
  load_spin(108, 1, 100, work.replications);
}

void load_seed() {
  load_spin(119, 0, 32767, work.seed);
  sensitive(widget(119), !resampling());
}

void warn_once(bool& warned, const char* text) {
  if (warned || autorun_typed_menu) return;
  warned = true;
  MsgBox_OK(dlg.window, "Please note...", text);
}

// Shows the working values and applies the enabling rules and the checks.
void refresh() {
  const Keep<int> building(dlg.state, 1);
  const NewTechWork& w = new_tech_work;
  const NewTechDialogSettings& own = new_tech_dialog;
  const int start = work.start;
  show(SECTORIAL, work.sectorial);
  show(RATCHET, w.ratchet_cycles != 0);
  show(DRIFT, w.drift_cycles != 0);
  show(FUSE, w.fusing_rounds != 0);
  show(COLLAPSE, work.collapse);
  if (consttag) {
    sensitive(widget(ENFORCE), true);
    show(ENFORCE, work.enforce);
  } else {
    clear_off(ENFORCE);
  }
  show(REPLACE, work.replace);
  if (start == 1) show(DRIVEN, true);
  if (start == 2) show(RANDOM_ADDITION, true);
  sensitive(widget(RAM), new_tech_ram_available(trees_in_mem, jaking, can_do_parallel, own.is_a_parallel_run));
  if (parallel_offered()) {
    if (own.is_a_parallel_run & 1)
      show(DIVIDE, true);
    else if (own.is_a_parallel_run & 2)
      show(MULTIPLY, true);
    if (start == 3) {
      sensitive_all({SHARE, DIVIDE, MULTIPLY}, false);
    } else {
      const bool sharing = start == 1 && work.update;
      show(SHARE, sharing && own.my_share_xmult_scores);
      sensitive(widget(SHARE), sharing);
      sensitive_all({DIVIDE, MULTIPLY}, true);
    }
  }
  show(RAM, start == 3);
  sensitive(widget(REPLACE), start != 3);
  if (start != 1 || !work.consense) clear_off(EXCLUDE_TAXA);
  const bool job = parallel_offered() && own.is_a_parallel_run;
  if (job ? start != 3 : start == 2) {
    sensitive(widget(KEEP_ALL), true);
    show(KEEP_ALL, work.keepallt);
  } else {
    clear_off(KEEP_ALL);
  }
  if (start == 3) {
    clear_off(AUTOCONSTRAIN);
  } else {
    sensitive(widget(AUTOCONSTRAIN), true);
    show(AUTOCONSTRAIN, work.autoconst);
  }
  if (start == 1) {
    sensitive_all({SET_LEVEL, CHECK_LEVEL, 132, SCORE_BOUND, GIVE_UP}, true);
    show(CHECK_LEVEL, work.chklevel != 0);
    show(SCORE_BOUND, work.target >= 0);
    show(GIVE_UP, work.giveup >= 0);
    if (parallel_offered() && own.my_share_xmult_scores) {
      clear_off(NO_UPGRADE);
    } else {
      sensitive(widget(NO_UPGRADE), true);
      show(NO_UPGRADE, work.update == 0);
    }
    sensitive_all({106, FIND_MINIMUM}, true);
    if (!jaking) sensitive(widget(STABILIZE), true);
    load_spin(108, 1, 100, work.replications);
    if (work.chklevel)
      load_spin(131, 1, 100, work.chklevel);
    else
      sensitive(widget(131), false);
    if (work.target >= 0)
      load_spin(118, 0, 32767, work.target);
    else
      sensitive(widget(118), false);
    if (work.giveup >= 0)
      load_spin(136, 0, 32767, work.giveup);
    else
      sensitive(widget(136), false);
    if (work.consense) {
      show(STABILIZE, true);
      sensitive(widget(EXCLUDE_TAXA), true);
      show(EXCLUDE_TAXA, show_exclusion);
      sensitive(widget(112), false);
      load_spin(113, 1, 10, work.consense);
      load_spin(345, 5, 1000, work.conbase);
      load_spin(117, 10, 100, work.confactor);
    } else {
      show(FIND_MINIMUM, true);
      sensitive(widget(EXCLUDE_TAXA), false);
      show_exclusion = 0;
      load_spin(112, 1, 1000, work.hits);
      sensitive_all({113, 117, 345}, false);
    }
  } else {
    sensitive_all({SET_LEVEL, CHECK_LEVEL, 132, SCORE_BOUND, GIVE_UP, NO_UPGRADE, 106, FIND_MINIMUM, STABILIZE,
                   EXCLUDE_TAXA, 108, 131, 118, 136, 112, 113, 117, 345},
                  false);
  }
  if (start == 2) {
    load_spin(116, 1, 1000, work.addseqs);
    show(RANDOM_ADDITION, true);
  } else {
    sensitive(widget(116), false);
  }
  show(RAM, start == 3);
  const int failed = new_tech_check(work, w);
  if (failed == 1) warn_once(warned_no_sector, new_tech_no_sector_warning);
  if (failed == 2) warn_once(warned_css_ram, new_tech_css_ram_warning);
  sensitive(dlg.object("IDOK"), failed == 0);
}

// A command run while the dialog is shown gives back the arena's memory of
// the command; the selection memory, taken below the mark saved at the
// opening, is taken back.
void keep_selection_memory() {
  if (holds_selection && low_mark && losegis() < low_mark) loram(static_cast<uint64_t>(low_mark - losegis()));
}

// The search level sub-dialog, then the settings of the new level.
void set_level() {
  store_spins();
  NTSetLevelFunc(dialog_opening("Set search level"), dlg.window);
  if (!exvalis) return;
  gtkXol(fmt("xm:level %.2f %i;", search_level_in_force(), autoset_nt).c_str());
  keep_selection_memory();
  apply_search_level(search_level_in_force(), autoset_nt);
  reload_new_tech_level(work, new_tech_work, new_tech_settings());
  refresh();
  const Keep<int> building(dlg.state, 1);
  load_spin(119, 0, 32767, work.seed);
  sensitive(widget(119), !jaking);
}

// Excluding taxa from the consensus: the taxa left "Not selected" are
// marked in taxscopelist.
void exclusion_clicked() {
  if (exclude_taxa) {
    exclude_taxa = show_exclusion = 0;
    if (parallel_offered()) sensitive_all({DIVIDE, MULTIPLY}, true);
    return;
  }
  exclude_taxa = show_exclusion = 1;
  gtkPrepare_selection(taxname, nt);
  invert_nodsel = 1;
  for (int i = 0; i < selnumthings; ++i) selectlist[i] = taxscopelist && taxscopelist[i] ? 0 : 1;
  if (StartSelectFun(dlg.window, "Taxa to use", "Selected", "Not selected") == GTK_RESPONSE_OK) {
    if (taxscopelist)
      for (int i = 0; i < selnumthings; ++i) taxscopelist[i] = selectlist[i] == 1 ? 0 : 1;
    return;
  }
  exclude_taxa = show_exclusion = 0;
  const Keep<int> building(dlg.state, 1);
  show(EXCLUDE_TAXA, false);
}

void parallel_clicked(int number) {
  store_spins();
  const int mode = number - 1110;
  int& run = new_tech_dialog.is_a_parallel_run;
  run = run == mode ? 0 : mode;
  refresh();
  const Keep<int> building(dlg.state, 1);
  show(mode == 1 ? MULTIPLY : DIVIDE, false);
}

void message(int number) {
  // A radio button also reports being deselected; the one selected then reports.
  switch (number) {
    case DRIVEN:
    case RANDOM_ADDITION:
    case RAM:
    case FIND_MINIMUM:
    case STABILIZE:
      if (!active(widget(number))) return;
      break;
    default:
      break;
  }
  const NewTechSettings settings = new_tech_settings();
  switch (number) {
    case RATCHET:
    case COLLAPSE:
    case AUTOCONSTRAIN:
    case KEEP_ALL:
      new_tech_click(work, new_tech_work, number, settings);
      break;
    case RATCHET_SET:
      store_spins();
      if (!ratchet_options_state) {
        RatchetOptionsFunc(dialog_opening("Ratchet settings"), dlg.window);
        if (!exvalis) return;
      }
      refresh();
      break;
    case DRIFT_SET:
      store_spins();
      if (!drift_options_state) DriftOptionsFunc(dialog_opening("Tree-drifting options"), dlg.window);
      refresh();
      break;
    case FUSE_SET:
      store_spins();
      FusingOptionsFunc(dialog_opening("Tree-fusing options"), dlg.window);
      refresh();
      break;
    case SECTORIAL_SET:
      store_spins();
      SectorialOptionsFunc(dialog_opening("Sectorial search options"), dlg.window);
      keep_selection_memory();
      refresh();
      break;
    case EXCLUDE_TAXA:
      exclusion_clicked();
      break;
    case SET_LEVEL:
      set_level();
      break;
    case DIVIDE:
    case MULTIPLY:
      parallel_clicked(number);
      break;
    case SHARE:
      store_spins();
      new_tech_dialog.my_share_xmult_scores = !new_tech_dialog.my_share_xmult_scores;
      refresh();
      break;
    default:
      store_spins();
      if (new_tech_click(work, new_tech_work, number, settings)) refresh();
      break;
  }
}

void release_selection() {
  if (holds_selection) gtkFree_selmem();
  holds_selection = false;
}

// Fewer than 10 active taxa: no sectorial searches.
bool enough_taxa_for_sectors() {
  if (nt <= 0) return false;
  int active_taxa = 0;
  for (int i = 0; i < nt; ++i)
    if (!taxact || taxact[i] > 0) ++active_taxa;
  return active_taxa >= 10;
}

// OK (or the typed-menu autorun): the settings are written back and the
// search is composed.
void accept() {
  const NewTechSpins spins = read_spins();
  leave_tree_view();
  store_new_tech(work, new_tech_work, spins, jaking);
  release_selection();
  NewTechInput in = new_tech_input(new_tech_settings(), new_tech_sub);
  in.exclude_taxa = exclude_taxa;
  in.jaking = jaking;
  in.verbose = xreport_status_trees || xreport_status_reps || xreport_status_time;
  in.curlevel = search_level_in_force();
  in.autosetit = autosetit;
  in.cluster_wagner = cluster_wagner;
  in.clustersize = clustersize;
  in.maxtrees = maxtrees;
  in.have_vault = have_vault;
  in.max_vault_trees = max_vault_trees;
  in.num_treegroups = num_treegroups;
  in.suboptimal = suboptimal;
  composed_a_job = parallel_offered() && new_tech_dialog.is_a_parallel_run;
  const NewTechText out = customized_search(in);
  composed_exclusion_group = out.sets_exclusion_group;
  if (!out.notes.empty()) joinem(out.notes);
  if (!out.error.empty()) msg_box_ok("Sorry", out.error.c_str());
  set_junkstr(out.text);
}

void build(const char* title, GtkWidget* parent) {
  warned_no_sector = warned_css_ram = false;
  composed_a_job = composed_exclusion_group = false;
  dlg.open("dialog_Xmult", NewTechSearchFunc, title, parent);
  dlg.state = 1;
  holds_selection = false;
  if (!is_for_user_dlg && !jaking) {
    if (!gtkPrepare_selmem()) {
      exvalis = 0;
      autorun_typed_menu = 0;
      dlg.close();
      return;
    }
    holds_selection = true;
  }
  low_mark = losegis();
  if (resampling()) {
    NewTechSettings s = new_tech_settings();
    s.consense = 0;
    set_new_tech_settings(s);
    sensitive(widget(STABILIZE), false);
  }
  NewTechOpening o;
  o.trees_in_mem = trees_in_mem;
  o.jaking = jaking;
  o.can_do_parallel = can_do_parallel;
  o.autocollapse_searches = autocollapse_searches;
  o.constraints = consttag != 0;
  o.ranseed = ranseed;
  load_new_tech(work, new_tech_work, new_tech_settings(), o);
  load_all_spins();
  refresh();
  {
    const Keep<int> building(dlg.state, 1);
    load_seed();
  }
  if (!enough_taxa_for_sectors()) {
    work.sectorial = 0;
    clear_off(SECTORIAL);
    sensitive(widget(SECTORIAL_SET), false);
    sensitive(dlg.object("IDOK"), new_tech_check(work, new_tech_work) == 0);
  }
  exclude_taxa = show_exclusion = 0;
  for (int n : clicked_controls)
    if (GtkWidget* w = widget(n)) g_signal_connect(w, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(n));
  if (!parallel_offered()) {
    for (int n : {SHARE, DIVIDE, MULTIPLY}) gtk_widget_hide(widget(n));
  } else {
    gtk_button_set_label(GTK_BUTTON(widget(MULTIPLY)),
                         fmt("run in parallel, multiplying work (%i tasks)", can_do_parallel).c_str());
    for (int n : {DIVIDE, MULTIPLY, SHARE})
      g_signal_connect(widget(n), "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(n));
  }
}

}  // namespace

void NewTechSearchFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening()) {
    if (dlg.state == 2) message(msg.number);
    return;
  }
  if (dlg.state) return;
  build(msg.title, parent);
  if (!dlg.window) return;
  // Unseen, a search that the checks refuse is not composed.
  if (autorun_typed_menu && new_tech_check(work, new_tech_work) != 0) {
    autorun_typed_menu = 0;
    joinem(
        fmt("%s\n", new_tech_check(work, new_tech_work) == 1 ? new_tech_no_sector_warning : new_tech_css_ram_warning));
    release_selection();
    exvalis = 0;
    dlg.close();
    return;
  }
  if (!dlg.run(accept)) release_selection();
}

int setNewTechSearchFunc(const char* title, GtkWidget* parent) {
  NewTechSearchFunc(dialog_opening(title), parent);
  return exvalis;
}

void gtk_new_tech_search(GtkMenuItem*, gpointer window) {
  NewTechSearchFunc(dialog_opening("Search trees"), GTK_WIDGET(window));
  if (exvalis <= 0) return;
  const std::string text = junkstr;
  // Outside a job the "/" list of the search takes its taxa from taxscopelist.
  const Keep<int> scopes = keep_use_menuscopes(exclude_taxa && !composed_a_job ? 1 : 0);
  // A job gets back the tree group 0 it overwrites, and the taxon groups
  // that name its excluded taxa.
  if (composed_a_job) {
    const TreeGroupKept tree_group0(0);
    const TaxonGroupsKept taxon_groups;
    if (composed_exclusion_group && taxgroup) {
      for (int i = 0; i < nt; ++i)
        set_taxon_group_member(i, 0, (taxact && !taxact[i]) || (taxscopelist && taxscopelist[i]));
      mark_taxon_group_defined(0);
    }
    gtkXol(text.c_str());
    return;
  }
  gtkXol(text.c_str());
}
