// The frame around every search command: the check that runs before each
// command and brings the search state into a known condition for the search
// commands, the staged error margin of landmark swapping, the sizes of the
// hard-constraint groups, the node sizes without floating taxa, and a dump of
// the working tree.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/newtech/newtech.h"
#include "search/search.h"
#include "trees/trees.h"

int sub_replication = -1;
int autoxmulting = 0, xmulting = 0, perturbating = 0, emulating_tradrat = 0;
time_t last_record = 0;
int real_maxtrees = 0;
int no_reports_yet = 0;
int realnt = 0;
double overall_bestscore = 0.0;
long acceprearrangs = 0;
void set_accepted_rearrangements(long count) { acceprearrangs = count; }

// Branch swapping outside searches (supports, collapsing by swapping) starts
// as a search does: no rearrangements counted, the whole buffer its limit,
// no status line shown yet and no perturbation phase.
void reset_swap_state() {
  acceprearrangs = bigrearrangs = numrearrangs = 0;
  real_maxtrees = maxtrees;
  no_reports_yet = 1;
  perturbating = 0;
}

int numstages_plandsch_errmarg = 2;
double stage_plandsch_errmarg[ERRMARG_STAGES] = {0.05, 0.15, 0, 0, 0};
int late_plandsch_errmarg[ERRMARG_STAGES] = {15, 66, 0, 0, 0};
int at_stage_plandsch_errmarg = 6;
double plandsch_errmarg = 0.15;

void set_landmark_error_margin(double margin, int stages, const double* margins, const int* percentages) {
  stages = std::clamp(stages, 0, ERRMARG_STAGES);
  for (int i = 0; i < stages; ++i) {
    stage_plandsch_errmarg[i] = margins[i];
    late_plandsch_errmarg[i] = percentages[i];
  }
  numstages_plandsch_errmarg = stages;
  plandsch_errmarg = margin;
}

void set_current_landmark_error_margin(double margin) { plandsch_errmarg = margin; }

namespace {

// The commands that search: the check packs the data and cleans the trees
// for them. The four that work on the trees in memory as they stand keep
// them without re-scoring.
constexpr std::array<std::string_view, 12> search_commands = {"bbreak", "mult",    "ratchet", "rebuild",
                                                              "ienum",  "qnelsen", "drift",   "sectsch",
                                                              "pfijo",  "xmult",   "tfuse",   "resample"};
constexpr std::array<std::string_view, 4> commands_on_kept_trees = {"tfuse", "sectsch", "pfijo", "resample"};

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
  for (std::string_view entry : list)
    if (entry == name) return true;
  return false;
}

// The name of the command whose handler is about to run: the first entry of
// the command table with that handler (none before the table is set).
std::string_view command_named_by(CommandHandler handler) {
  if (!comtable) return {};
  for (const CommandEntry* e = comtable; e->name; ++e)
    if (e->handler == handler) return e->name;
  return {};
}

// The landmark part of the check: a reproducible seed, the landmark
// settings checked, the error margin at its last stage.
void landmark_search_start(std::string_view name) {
  if (ranseed == 0) {
    warnem(
        "With landmarks, reproducible results require a random seed different\nfrom 0 (=time).  Random seed will "
        "be set to a random number");
    randinit();
    draw_seed_if_zero();
  }
  const EngineKind& landmarks = engine_kind(CharKind::landmarks);
  landmarks.ban_dimension_mixtures();
  landmarks.clear_error_monitor();
  if (numstages_plandsch_errmarg > 0) {
    at_stage_plandsch_errmarg = 6;
    plandsch_errmarg = stage_plandsch_errmarg[numstages_plandsch_errmarg - 1];
  }
  if (name == "ienum") errmsg("Sorry, exact searches can't be done for landmark data");
  if (name == "qnelsen") set_trees_in_mem(0);
}

// Exact searches refuse what they cannot do exactly; they and consensus
// estimation start from an empty tree buffer.
void plain_search_start(std::string_view name) {
  if (name == "ienum") {
    if (dopiwe) data_kind(CharKind::links).refuse("exact searches under implied weights are");
    if (doautowt) errmsg("Sorry, exact searches can't be done under auto-weighted optimization");
    if (xdopiwe_stat) errmsg("Sorry, exact searches can't be done under extended implied weights");
    set_trees_in_mem(0);
  }
  if (name == "qnelsen") set_trees_in_mem(0);
}

// The collapser of the search trees from the collapsing rule in force.
void choose_collapser() { set_collapse_level(); }

int gosave_terminals = 0;  // terminals written on the current line of the dump

}  // namespace

void precheck(CommandHandler handler, int c) {
  if (!datatag) return;
  ban_commands_from_ss_recursion(handler);
  if (handler == xreadcom || handler == treadcom || handler == haltcom) return;
  const std::string_view name = command_named_by(handler);
  if (!c) c = peep();
  if (c == ':') return;
  if (c == '/' && name == "tfuse") return;
  if (name == "ienum" || other_hooks.packed_for_likelihood()) wipetag(&schtag);
  if (!listed(search_commands, name)) return;

  if (actlandnc)
    landmark_search_start(name);
  else
    plain_search_start(name);
  sub_replication = -1;
  xmulting = name == "xmult";
  timeset(&last_record);
  if (!ss_recurse_level) acceprearrangs = bigrearrangs = numrearrangs = 0;
  no_reports_yet = 1;
  autoxmulting = perturbating = emulating_tradrat = 0;
  real_maxtrees = maxtrees;
  choose_collapser();

  if (name != "resample") {
    chk_tree_status();
    schpack();
    if (user_wants_ands && data_kind(CharKind::links).find_units())
      errmsg("Can't do searches with intersection clusters for character complexes");
    if (dopiwe && doautowt) ban_float_constrees("under auto-weighted optimization");
  }
  if (!dopiwe && suboptimal != std::floor(suboptimal) && !num_continuous_chars && !actlandnc) {
    const int whole = static_cast<int>(suboptimal);
    mywarn("Suboptimal (%.4f) reset to %i (implied weights off, no continuous chars.)", suboptimal, whole);
    suboptimal = whole;
  }

  // The search runs from here on: its time-out and keys count while it
  // scores the trees it starts from.
  mark_search_running(true);
  if (listed(commands_on_kept_trees, name)) {
    empty_treechklist();
    overall_bestscore = -1;
  } else if (trees_in_mem) {
    overall_bestscore = clean_mem_trees("existing");
  } else {
    overall_bestscore = -1;
    empty_treechklist();
  }
}

void ban_float_constrees(const char* what) {
  if (!is_float_constree) return;
  myerr(
      "Sorry, tree-constraints with floating taxa (i.e. defined\nwith \"force = \") are not compatible with searching "
      "\ntrees using %s.\nIf you need constrained groups with floating taxa, you can\nuse \"force / \" instead.\n",
      what);
}

void set_late_plandsch_errmarg() {
  if (!actlandnc || numstages_plandsch_errmarg <= 0) return;
  at_stage_plandsch_errmarg = 0;
  plandsch_errmarg = 0;
}

int handle_late_plandsch_errmarg(int failures) {
  if (numstages_plandsch_errmarg <= 0 || at_stage_plandsch_errmarg >= numstages_plandsch_errmarg ||
      at_stage_plandsch_errmarg >= ERRMARG_STAGES)
    return failures;
  const int percent =
      static_cast<int>(std::floor((static_cast<double>(failures) / static_cast<double>(hinod) + 0.005) * 100));
  if (percent < late_plandsch_errmarg[at_stage_plandsch_errmarg]) return failures;
  plandsch_errmarg = stage_plandsch_errmarg[at_stage_plandsch_errmarg++];
  const EngineKind& landmarks = engine_kind(CharKind::landmarks);
  if (at_stage_plandsch_errmarg == numstages_plandsch_errmarg && landmarks.dynamic_margin())
    landmarks.set_dynamic_margin();
  return 1;
}

void fill_constree_sizes() {
  if (!use_constraints || !use_treeconstraints || !hardconst || !constsz) return;
  const TaxaInForce taxa = keep_taxa_in_force(ntax);
  nodsizes(hardconst, constsz);
}

void recalculate_nodsizes_no_floaters() {
  if (!float_nodsize) return;
  for (int i = ntax - 2; i >= 0; --i) {
    const int n = nodlist[i];
    float_nodsize[n] = float_nodsize[lef[n]] + float_nodsize[rig[n]];
  }
}

void gosave(int node) {
  if (node == ntax) {
    joinem("\ntread\n");
    gosave_terminals = 0;
  }
  joinem("(");
  for (int i = 0; i < hinod; ++i) {
    if (i == node || search_anc[i] != node) continue;
    if (i < ntax) {
      if (++gosave_terminals > 7) {
        joinem("\n");
        gosave_terminals = 0;
      }
      joinem(fmt("%i ", i));
    } else {
      gosave(i);
    }
  }
  joinem(")");
  if (node == ntax)
    joinem(";\n");
  else
    joinem(fmt("=%i ", node));
}
