// How landmark characters answer the core: the worker threads read search
// memory, so they stop before that memory (or the whole arena) goes; the
// monitor mark is cleared by every allocation; a half-read landmark block is
// forgotten after an error. The records of the landmarks kind: for the
// output layer, which characters are landmarks and their minimum steps; for
// optimisation, the landmark configurations in the passes; for the data
// layer (and the tree store, which reads the points of a landmark character
// there), the configurations of the landmark characters, read, written and
// forgotten with the data set; for the search engine, the landmark score of
// search trees, Wagner trees, supported branches and the error margin; for
// dataset comparison, the comparison of two datasets' configurations.
#include <algorithm>
#include <cstdio>

#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "landmarks/alignment.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// The configuration of character c (-1: none).
int configuration_of(int c) { return goestoland && goestoland[c] >= 0 ? goestoland[c] : -1; }

int points_of(int c) {
  const int conf = configuration_of(c);
  return conf >= 0 && gnumrecs ? gnumrecs[conf] : -1;
}

// After a list of characters to write, the groups of their points: "<"
// points ">" after each list of characters whose points are chosen. Returns
// the characters of all the lists (the list itself when no group follows);
// points receives the points chosen, numbered over all configurations.
signed char* landmark_point_groups(signed char* list, unsigned char** points) {
  if (landnc <= 0 || !gnumrecs || !landstartpoint || !goestoland) return list;
  const int total = landstartpoint[landnc - 1] + gnumrecs[landnc - 1];
  auto* chosen = static_cast<signed char*>(zloram(nc));
  auto* selected = static_cast<unsigned char*>(zloram(total > 0 ? total : 1));
  auto* group = static_cast<signed char*>(zloram(total > 0 ? total : 1));
  auto is_landmark = [](int c) { return charcodes[c].datatype == 16; };
  bool grouped = false;
  while (gotc('<')) {
    grouped = true;
    int most = 0;
    for (int c = 0; c < nc; ++c)
      if (list[c] > 0 && is_landmark(c) && goestoland[c] >= 0) most = std::max(most, gnumrecs[goestoland[c]]);
    bool any = false;
    if (read_scope(group, 0, most, "point", named_single_landlist(list)))
      for (int p = 0; p < most && !any; ++p) any = group[p] > 0;
    if (!any)
      for (int p = 0; p < most; ++p) group[p] = 1;
    if (!gotc('>')) errmsg("List of landmarks must end with", "\">\"");
    for (int c = 0; c < nc; ++c) {
      if (list[c] <= 0) continue;
      chosen[c] = 1;
      if (!is_landmark(c) || goestoland[c] < 0) continue;
      const int conf = goestoland[c];
      for (int p = 0; p < gnumrecs[conf] && p < most; ++p)
        if (group[p] > 0) selected[landstartpoint[conf] + p] = 1;
    }
    read_scope(list, 0, nc, "character", charnames);
  }
  if (!grouped) return list;
  *points = selected;
  return chosen;
}

// Landmark characters plug into searches: the landmark score of search
// trees and of the moves made, the landmark form of Wagner trees, the
// branches they support, and their error margin as a search starts and
// goes through its stages.
void plug_into_searches() {
  EngineKind& e = engine_kind(CharKind::landmarks);
  // Scoring a tree with landmarks is the costly step of a search: the
  // time-out is looked at before each one, so that a search whose time is
  // out stops at its next checkpoint instead of scoring on for a second.
  e.score = [](int* list, int* tree) {
    if (mytimeout) timeisout();
    return sch_landoptimize(list, tree, 1, 1);
  };
  e.constant_fits = landfits_for_xpiwe;
  e.mark_supported = [](int* tree) { mark_land_sup_branches(0, tree, 0); };
  e.add_supports = add_landmark_supports;
  e.tree_to_set = [](int value) { landtree_to_set = value; };
  e.point_weights = [](int* count) {
    *count = landnc > 0 && landuserwts ? totlands : 0;
    return *count ? landuserwts : nullptr;
  };
  e.quick_move_update = quick_set_curland_updn;
  e.wagner_start = land_netnit;
  e.wagner_refine = wagner_landiterpass;
  e.insertion_increase = [](int* tree, int m, int d) { return check_landmark_increase(tree, m, m, d); };
  e.wagner_recalculate = recalculate_points_for_wagner;
  e.slower_wagner = [] { return land_slower_wagner; };
  e.ban_dimension_mixtures = xpiwe_ban_mixtures_of_dimensions;
  e.clear_error_monitor = initialize_landerrmonitor;
  e.dynamic_margin = [] { return dyno_errmarg; };
  e.set_dynamic_margin = set_dyno_errmarg;
  e.error_report = [] { calculate_curlanderror(1, 0); };
  e.decrease = [](int* tree, int a, int c0) {
    const double decrease = check_landmark_decrease(tree, a, c0);
    twodimdiv = twodimwhole - decrease;
    return decrease;
  };
  e.join_increase = check_landmark_increase;
  e.second_guesses = [] { return max_refermat_depth && max_refermat_iters ? 1 : 0; };
  e.second_guess = make_second_guess;
  e.restore_working = reset_proper_ancvals;
  e.recheck = recheck_good_landmark_moves;
  e.exact_move = [](int* tree, int a, int b, int c) {
    ganc = tree;
    return check_full_land_score(b, c, a, 0);
  };
  e.fill_parts = fill_landmark_updns;
  e.make_move = [](int* tree, int a, int b, int c) {
    land_moved_tree(tree, a, b, c, landbuf_anc, landbuf_lef, landbuf_rig, landbuf_sis, space_landnodlist);
    std::copy(landbuf_anc, landbuf_anc + hinod, tree);
  };
  e.minimum_changed = [](int clear) {
    const int was = warned_change_of_minimum;
    if (clear) warned_change_of_minimum = 0;
    return was;
  };
  e.start_phase = initialize_dyno_errmarg;
  e.marking_tree = [] { return now_marking_tree; };
}

}  // namespace

void install_landmarks() {
  other_hooks.arena_releasing = [](const unsigned* tag) {
    if (!tag || (schtag && *tag >= schtag)) kill_all_threads();
  };
  on_error_reset.add(clear_landmark_input);
  on_error_reset.add(kill_all_threads);
  on_error_reset.add([] { now_marking_tree = -1; });
  OutputKind& out = output_kind(CharKind::landmarks);
  out.unit_of = [](int c) { return goestoland ? goestoland[c] : -1; };
  out.minimum = land_char_minimum;
  out.points = [](int c) { return std::max(points_of(c), 0); };
  out.point_moves = [](int n, int a, int c, int p) {
    const int conf = configuration_of(c);
    return conf >= 0 && is_land_point_an_apo(n, a, conf, p) != 0;
  };
  out.collapsing_cost = landcost_of_loosing_branch;
  out.tree_branch_length = brlen_4_lands;
  out.marking_tree = [](int t) { now_marking_tree = t; };
  // Landmark configurations plug into the passes over given trees.
  OptimKind& h = optim_kind(CharKind::landmarks);
  h.lay_out = landpack;
  h.pack_for_search = sch_landpack;
  h.start_threads = just_get_the_threads_up;
  h.score = optlandconfig;
  h.minimum = land_char_minimum;
  h.branch_support = land_branch_support;
  on_new_data_set.add(erase_landmatrix);
  on_cells_read.add(reset_land_matrix);
  on_data_erased.add(erase_landmatrix);
  DataKind& d = data_kind(CharKind::landmarks);
  d.units = [] { return landnc; };
  d.unit_number = [](int c) { return goestoland ? goestoland[c] : 0; };
  d.points = points_of;
  d.dims = [](int c) {
    const int conf = configuration_of(c);
    return conf >= 0 && landims ? static_cast<int>(landims[conf]) : 0;
  };
  d.taxon_has_points = [](int c, int taxon) { return land_taxon_has_points(c, taxon) != 0; };
  d.points_present = land_points_present;
  d.weighted_points = [](int c) { return points_of(c) > 0 && land_has_weighted_points(c) != 0; };
  d.minimum = land_char_minimum;
  d.read_cells = read_landchars;
  d.forget = erase_landmatrix;
  d.taxon_activity_changed = [] {
    if (did_searched_minima) all_land_minima_to_redo(0);
  };
  d.write_block = display_block_of_landmarks;
  d.point_groups = landmark_point_groups;
  d.save_tps = save_a_tps_file;
  plug_into_searches();
  // Dataset comparison compares landmark configurations through these.
  dcomp_needs.process_landmark_comparisons = process_landmark_comparisons;
  dcomp_needs.landisdiff = landisdiff;
  dcomp_needs.shift_landmark_characters = shift_landmark_characters;
}
