// How character dependences answer the core: their share of the reset after
// an error. For the tree store: complexes worked out again for a new
// outgroup. The records of the links kind: for the output layer, the
// complexes and sets of ambiguous homology that reports mention; for
// optimisation, the complexes of dependent characters in the passes; for
// the data layer, their memory and settings for a data set, what it asks of
// links, complexes and sets of ambiguous alignment, and the complexes that
// lists name after "^"; for the search engine, the complexes in the passes,
// checkers and collapsers of searches.
#include <algorithm>
#include <functional>
#include <string>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "links/complex_search.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// The complex of a character, once complexes exist.
int complex_of(int c) { return inappnucs && isinnuc ? isinnuc[c] : -1; }

// Complexes of dependent characters plug into the per-character passes.
void plug_into_optimisation() {
  OptimKind& h = optim_kind(CharKind::links);
  h.units = [] { return inappnucs; };
  h.unit_of = complex_of;
  h.new_pass = nullify_all_nuc_states;
  h.downpass = [](const int* tree, int c) {
    const int k = complex_of(c);
    if (k < 0) return -1;
    if (!complexes_laid_out()) errmsg("Complexes of dependent characters were not laid out for scoring");
    if (nucisdone[k]) return 0;
    nucisdone[k] = 1;
    score_in_all_nuclei += static_cast<int>(nucleus_downpass(tree, k));
    return 1;
  };
  h.uppass = [](const int* tree, int c) {
    const int k = complex_of(c);
    if (k < 0) return false;
    if (!complexes_laid_out()) errmsg("Complexes of dependent characters were not laid out for scoring");
    if (nucisdone[k] != 2) {
      nucisdone[k] = 2;
      nucleus_uppass_all_states(tree, k);
    }
    return true;
  };
  h.pass_score = [] { return score_in_all_nuclei; };
  h.lay_out = alloc_xinapp_optmem;
  h.pack_for_search = do_nuc_pack;
  h.forget_search_tables = [] { nuc_search = NucSearchTables{}; };
  h.steps_to_sets = redirect_linked_steps_to_sets;
  h.keep_downpass = get_downpass_inapps_into_matrix;
  h.support = some_ambaln_support;
  h.in_force = [] { return xlinks_allowed && !disable_existing_links; };
  h.read_costs = read_ustranscosts;
  h.save_costs = save_ustranscosts;
  h.even_serial_weights = straighten_serial_homo_wts;
}

// Complexes of dependent characters plug into searches: the whole-tree and
// incremental passes, the move checkers, the implied-weights bookkeeping at
// clips and the search collapsers.
void plug_into_searches() {
  EngineKind& e = engine_kind(CharKind::links);
  // The complexes packed for the search in force, not those of the data.
  e.units = [] { return nuc_search.complexes; };
  e.reset_steps = reset_all_nuc_steps;
  e.downpass = inappdodn;
  e.uppass = inappdoup;
  e.copy_root = copy_nuclei_root_states;
  e.clear_final = clear_nuclei_final_states;
  e.extra_steps = [] { return total_xtomin; };
  e.keep_steps = keep_nuc_steps;
  e.give_back_steps = give_back_nuc_steps;
  e.tree_fits = add_nuclei_fits;
  e.check_move = score_checker_standard_inapps;
  e.check_double_move = double_score_checker_standard_inapps;
  e.check_move_piwe = score_checker_piwe_inapps;
  e.check_double_move_piwe = double_score_checker_piwe_inapps;
  e.piwe_clip = check_piwe_clip_inapps;
  e.piwe_unclip = check_piwe_unclip_inapps;
  e.full_score = check_full_score_piwe_inapps;
  e.rooting_fits = nuc_rooting_fits;
  e.check_move_xpiwe = score_checker_xxxpiwexxx_inapps;
  e.check_double_move_xpiwe = double_score_checker_xxxpiwexxx_inapps;
  e.xpiwe_clip = check_xxxpiwexxx_clip_inapps;
  e.xpiwe_full_score = check_full_score_xxxpiwexxx_inapps;
  e.rooting_steps = nuc_rooting_steps;
  e.asymmetric = [] { return have_asym_nuclei; };
  e.support = sch_support_from_nucs;
  e.reoptimize = reoptimize_nuclei;
  e.cluster_clear = nuc_cluster_clear;
  e.cluster_add = nuc_cluster_add_node;
  e.clusters_back = nuc_clusters_back;
  e.own_branch = nuc_own_data_as_branch;
  e.cluster_of_one = nuc_cluster_of_one;
}

}  // namespace

namespace {

// The characters of the alignment set named by word: all of them for
// "alnset", else those of the level and group read next.
void alignment_set_characters(const std::string& word, const std::function<void(int)>& pick) {
  const AmbalnSet* set = get_an_ambaln_set(word.c_str());
  const int k = set->chars_per_group;
  if (word == "alnset") {
    for (int level = 0; level < set->levels; ++level)
      for (int j = 0; j < set->groups[level] * k; ++j) pick(set->chars[level][j]);
    return;
  }
  const int level = gtnu();
  const int group = gtnu();
  if (level < 0 || level >= set->levels) myerr("No level %i in alignment set \"%s\"", level, set->name);
  if (group < 0 || group >= set->groups[level])
    myerr("No group %i in level %i of alignment set \"%s\"", group, level, set->name);
  for (int j = group * k; j < group * k + k; ++j) pick(set->chars[level][j]);
}

// Whether some user cost of a combination, defined on a member of complex x,
// has all its characters within the complex.
bool user_costs_within(const NucleusRecord& x) {
  if (!link_data.numuscosdefs || !link_data.nucusercosts) return false;
  auto member = [&](int c) { return std::find(x.chars, x.chars + x.members, c) != x.chars + x.members; };
  for (int k = 0; k < x.members; ++k) {
    const int c = x.chars[k];
    for (int d = 0; d < link_data.numuscosdefs[c]; ++d) {
      const UserCostDef& def = link_data.nucusercosts[c][d];
      if (def.member_count < 2 || def.member_count > x.members) continue;
      bool inside = true;
      for (int j = 0; j < def.member_count && inside; ++j) inside = member(def.members[j].character);
      if (inside) return true;
    }
  }
  return false;
}

}  // namespace

void install_links() {
  compare_needs.find_complexes = [] {
    find_nuclei();
    return inappnucs;
  };
  on_error_reset.add([] {
    retrieve_nlinks();
    skip_the_storing = skip_trian_check = 0;
  });
  on_outgroup_changed.add([] {
    if (xlinks_allowed) wipetag(&opttag);
    find_nuclei();
  });
  OutputKind& out = output_kind(CharKind::links);
  out.units = [] { return inappnucs; };
  out.unit_of = [](int c) { return isinnuc ? isinnuc[c] : -1; };
  out.alignments = [] { return have_ambaln != 0; };
  out.not_optimised = nullify_all_nuc_states;
  out.collapsing_cost = [](int n, const int* tree) { return nuclei_cost_of_loosing_a_branch(n, tree); };
  out.reconstruct = all_recons_for_nuclei;
  out.branch_length = brlen_4_ambaln;
  out.alignment_level = ambaln_level_of;
  out.terminal_states = ambaln_terminal_states;
  out.homologs = ambaln_homologs;
  out.other_level_applicable = ambaln_other_level_applicable;
  out.part_name = ambaln_part_name;
  out.alignment_set = [](int c) { return ambaln_level_of(c) >= 0 ? antiambaln[c].set : -1; };
  out.refuse = banlinks;
  plug_into_optimisation();
  plug_into_searches();
  // A new data set starts without links; its slots are laid out once its
  // cells are read, and go with it.
  on_data_layout_start.add(forget_links);
  on_cells_read.add([] { set_xlinks_mem(nc); });
  on_data_erased.add([] {
    xunlink(0);
    forget_links();
  });
  DataKind& d = data_kind(CharKind::links);
  d.allowed = [] { return xlinks_allowed; };
  d.units = [] { return inappnucs; };
  d.find_units = [] {
    if (!inappnucs) find_nuclei();
    return inappnucs;
  };
  d.unit_of = [](int c) { return isinnuc ? isinnuc[c] : -1; };
  d.alignments = [] { return have_ambaln != 0; };
  d.minimum_extra = [] {
    double total = 0;
    for (int k = 0; k < inappnucs; ++k) total += xnuc_minimum_extra(k);
    return total;
  };
  d.lay_out = alloc_xinapp_optmem;
  d.set_concavities = set_all_nuclei_kas;
  d.character_activity_changed = [] { link_data.lik_approx_needs_check = 1; };
  d.settings_changed = set_have_links;
  d.refuse = banlinks;
  d.alignment_set_characters = alignment_set_characters;
  d.complex_view = [](int k, ComplexView& v) {
    if (k < 0 || k >= inappnucs || !xnuc || !xnuc[k].combs) return false;
    v.members = xnuc[k].members;
    v.chars = xnuc[k].chars;
    v.combinations = xnuc[k].combinations;
    v.combs = xnuc[k].combs;
    v.user_costs = user_costs_within(xnuc[k]);
    return true;
  };
  d.rule_count = [](int c) { return LinkList && c >= 0 && c < link_data.slots ? int{LinkList[c].count} : 0; };
  d.rule_view = [](int c, int i, RuleView& v) {
    if (!LinkList || c < 0 || c >= link_data.slots || i < 0 || i >= LinkList[c].count) return false;
    const LinkRecord& r = LinkList[c].records[i];
    v.kind = r.kind;
    v.term_count = r.term_count;
    v.term_chars = r.term_chars;
    v.term_sets = r.term_sets;
    v.condition = r.condition;
    v.allowed = r.allowed;
    v.no_start = r.no_start;
    v.penalty = r.penalty;
    v.member_count = r.member_count;
    v.member_chars = r.member_chars;
    v.member_sets = r.member_sets;
    v.member_condition = r.member_condition;
    return true;
  };
  d.taxon_may_have = nucleus_taxon_may_have;
  d.transformation_costs = likelihood_transformation_costs;
  d.read_character = acharnum;
  d.read_state_set = astateset;
  d.print_short_name = ashorcname;
  d.print_short_state = [](int c, int s) { ashorsname(c, s, 1); };
  d.take_approx_check = [] {
    const bool due = link_data.lik_approx_needs_check != 0;
    link_data.lik_approx_needs_check = 0;
    return due;
  };
}
