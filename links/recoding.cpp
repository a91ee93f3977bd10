// The recoding pass over all complexes: grouped, checked against the data
// and the settings, enumerated into their valid combinations and given their
// cost matrices, so that each complex can be scored as one step-matrix
// character.
#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"
#include "search/search.h"

namespace {

// A cost pass may ask for another while it repairs penalties of dynamic
// links; a matrix that still breaks the triangle inequality after this many
// is refused.
constexpr int most_cost_passes = 100;

// Every character a rule names must fit the cells (and the 32-bit state
// masks of the rules): fewer states than the bits of a cell. Notes whether
// some rule has states the dependent may not start as.
bool check_cell_sizes() {
  const int bits = 8 * celldim;
  bool no_start = false;
  auto check = [&](int c) {
    if (states_of(c) < bits) return;
    myerr(
        "\nWith a matrix cell size of %i bytes (i.e. \"nstates %i\"),\ncharacters with links can't have more than "
        "%i states\nCharacter %i has too many states for links. Change \nscoring for char. %i, or use a larger "
        "\"nstates\" (if possible).\n",
        celldim, bits, bits - 1, c, c);
  };
  for (int c = 0; c < linked_characters(); ++c) {
    const LinkSlot& s = LinkList[c];
    for (int i = 0; i < s.count; ++i) {
      const LinkRecord& r = s.records[i];
      check(c);
      for (int t = 0; t < r.term_count; ++t) check(r.term_chars[t]);
      for (int m = 0; m < r.member_count; ++m) check(r.member_chars[m]);
      if (r.no_start) no_start = true;
    }
  }
  return no_start;
}

// Under extended implied weighting a complex may not mix fixed and implied
// weights, nor weighting sets.
void check_weighting_of_members() {
  if (!dopiwe || !xdopiwe_stat) return;
  for (int k = 0; k < inappnucs; ++k) {
    const NucleusRecord& x = xnuc[k];
    const int first = x.chars[0];
    for (int j = 1; j < x.members; ++j) {
      const int c = x.chars[j];
      if (xdopiwe_fixwt_user && xdopiwe_fixwt_user[c] != xdopiwe_fixwt_user[first])
        errmsg(
            "\nIf you use inapplicables and implied weighting with some characters of\nconstant weights, a complex "
            "must comprise only characters with fixed\nweights, or only with implied weights (i.e. can't mix "
            "weighting methods).\n");
      if (xdopiwe_isinset_user && xdopiwe_isinset_user[c] != xdopiwe_isinset_user[first])
        errmsg(
            "\nIf you use inapplicables and sets of uniform weights, all the\nlinked characters in a complex must go "
            "to the same weighting set\n(i.e. can't put some characters in a set, others in another set).\n");
    }
  }
}

// Parts of higher levels of sets of ambiguous homology take their
// applicability from the base parts they stand for: a rule making one
// inapplicable (other than a group rule) is refused.
void refuse_inapplicable_homologs() {
  fill_antiambaln();
  for (int c = 0; c < linked_characters(); ++c) {
    if (!antiambaln || antiambaln[c].set < 0 || antiambaln[c].level < 1) continue;
    const LinkSlot& s = LinkList[c];
    for (int i = 0; i < s.count; ++i)
      if (s.records[i].kind == 0 && s.records[i].allowed == 0 && s.records[i].member_count == 0)
        errmsg("Characters that can be aligned to other characters (e.g. " + outachar(c) +
               ")\ncannot be defined as inapplicable; in sets of ambiguous homology\nonly first level characters can "
               "be inapplicable.\nSecond-level characters just follow suit!");
  }
}

void inappcombs() {
  for (int k = 0; k < inappnucs; ++k) {
    recoding.now_handling_nuc = k;
    if (skip_the_storing) dildit(k, inappnucs, fmt("Packing complex %i ", k).c_str());
    indivcombs(k);
  }
  if (have_some_ambaln) link_data.have_ambaln = 1;
  // The implicit links of compact recoding go once every complex is recoded.
  retrieve_nlinks();
}

}  // namespace

int skip_the_storing = 0, skip_trian_check = 0;

int indivcombs(int n) {
  NucleusRecord& x = xnuc[n];
  RecodingState& r = recoding;
  if (x.members < 1) errmsg("Unexpected error: A composite of a single character?");
  ArenaMark scratch(ArenaMark::High);
  r.now_handling_nuc = n;
  r.inthisnuc = x.members;
  r.thisnuclis = scratch.take<int>(x.members);
  std::copy(x.chars, x.chars + x.members, r.thisnuclis);
  // The members of sets of ambiguous homology come first (the grouping
  // lists them so), level by level.
  r.ambaln_level_ends_at = 0;
  r.nuc_has_ambaln = 0;
  r.set_alignments.clear();
  r.isagoodinapp.clear();
  if (allow_ambaln && have_some_ambaln) {
    const std::vector<int> in_sets = check_ambalnsets(n);
    if (!in_sets.empty()) {
      r.nuc_has_ambaln = 1;
      r.ambaln_level_ends_at = static_cast<int>(in_sets.size());
      std::copy(in_sets.begin(), in_sets.end(), r.thisnuclis);
      int at = r.ambaln_level_ends_at;
      for (int p = 0; p < x.members; ++p)
        if (std::find(in_sets.begin(), in_sets.end(), x.chars[p]) == in_sets.end()) r.thisnuclis[at++] = x.chars[p];
      ambaln_warn_dissimilar_weights();
      prepare_set_alignments();
    }
  }
  link_data.have_ambaln = r.nuc_has_ambaln;
  // The implicit links narrow the combinations to those the data can tell
  // apart, which is sound for lengths but not for a likelihood: its model
  // must hold every combination the rules allow.
  if (compact_recoding && !recoding_for_likelihood()) create_fake_links();
  r.case_base = scratch.take<int>(x.members);
  for (int p = 0, before = 0; p < x.members; ++p) {
    r.case_base[p] = before;
    before += sequence_penalties(&r.thisnuclis[p], 1, nullptr);
  }
  allpassestozero(r.thisnuclis, r.inthisnuc);
  calculate_number_of_penalties(r.thisnuclis, r.inthisnuc);
  penalty_cases.penalties_in_comb = nullptr;
  const Keep<int> keep_skip(skip_trian_check);
  if (!penalty_cases.num_penalized_cases && !giveme_user_costs(n)) {
    int kinds = 0;
    for (int p = 0; p < x.members && kinds < 15; ++p) {
      const LinkSlot& s = LinkList[x.chars[p]];
      for (int i = 0; i < s.count && kinds < 15; ++i) kinds |= static_cast<int>(s.records[i].kind);
    }
    if (!(kinds & 7)) skip_trian_check = 1;
  }
  r.packreportskipped = 0;
  for (int p = 0; p < x.members; ++p) isinnuc[x.chars[p]] &= ~assigned_mark;

  // Counting sweep.
  r.validcombs = 0;
  r.curslev = 0;
  r.count_valid_combs_only = 1;
  r.store_info_as_you_go = 0;
  curse_nucleus();
  add_unique_states();
  r.count_valid_combs_only = 0;
  r.store_info_as_you_go = 1;
  const int states = r.validcombs;
  if (skip_the_storing) {
    x.combinations = states;
    x.set_width = (states + 31) / 32;
    return states;
  }
  if (!states) {
    erdil();
    errmsg("\nThe set of characters cannot possibly satisfy the rules given.\nPlease change your rules...");
  }
  const int case_bytes = penalty_cases.num_penalized_cases / 8 + 1;
  penalty_cases.penalties_in_comb =
      reinterpret_cast<unsigned char**>(zloray(states, case_bytes, sizeof(unsigned char)));
  penalty_cases.comb_rows = states;
  x.combs = reinterpret_cast<int**>(zloray(states, x.members, sizeof(int)));

  // Storing sweep.
  allpassestozero(r.thisnuclis, r.inthisnuc);
  r.validcombs = 0;
  r.curslev = 0;
  curse_nucleus();
  add_unique_states();
  x.combinations = r.validcombs;
  x.set_width = (x.combinations + 31) / 32;

  // With unobserved applicables as new states, the first sweep only lets
  // them be found; the second one makes the costs.
  if (auto_correct_unobs_applics && !r.handle_unobs_applics) {
    penalty_cases = PenaltyCases{};
    return x.combinations;
  }
  r.first_alloc_pass = 1;
  int passes = 0;
  do {
    if (++passes > most_cost_passes)
      myerr(
          "\nFor complex %i the penalties of dynamic links cannot be fixed to keep\nthe triangle inequality. "
          "You need to fix these costs to continue...\n",
          n);
    alloc_and_do_inappcosts(n);
  } while (r.must_chk_triang && !skip_trian_check);
  erdil();
  if (x.combinations == 1)
    warnem(
        "\nWith a single valid combination, the set of characters\ndoes not influence tree-choice. Are you sure of "
        "your rules?\n");
  penalty_cases = PenaltyCases{};
  return x.combinations;
}

void pack_inapp_nuclei() {
  const Keep<int> keep_check(recoding.must_chk_triang);
  ArenaMark scratch(ArenaMark::High);
  find_nuclei();
  if (!inappnucs) return;
  if (have_some_ambaln) refuse_inapplicable_homologs();
  check_silly_inapp_defs();
  const bool no_start = check_cell_sizes();
  check_weighting_of_members();
  {
    const Keep<char> quiet = keep_report_status(0);
    recoding.permanent_storage = 1;
    if (!skip_set_all_charcodes) set_all_charcodes();
    fill_fmin_flength();
  }
  RecodingState& r = recoding;
  r.unobsapps.clear();
  r.sumunobsapps.clear();
  r.handle_unobs_applics = 0;
  if (auto_correct_unobs_applics) {
    r.unobsapps.assign(static_cast<size_t>(nt) * static_cast<size_t>(nc), 0);
    r.sumunobsapps.assign(static_cast<size_t>(nc), 0);
  }
  char* const first_sweep = lomark();
  inappcombs();
  if (auto_correct_unobs_applics) {
    // Found with the first sweep's tables, which then go.
    count_unobserved_applics();
    loset(first_sweep);
    const Keep<int> second(r.handle_unobs_applics, 1);
    inappcombs();
  }
  if (no_start && !skip_the_storing) process_non_starters();
  erdil();
}

void replace_unobserved_applics() {
  release_link_buffers();
  std::vector<signed char> chosen(static_cast<size_t>(std::max(nc, 1)), 1);
  if (gotc('=') && !read_scope(chosen.data(), 0, nc, "character", charnames))
    std::fill(chosen.begin(), chosen.end(), 1);
  {
    const Keep<int> check(recoding.must_chk_triang, 1);
    pack_inapp_nuclei();
  }
  if (!inappnucs) {
    joinem("No rules for character dependences established!\n");
    return;
  }
  // New states are numbered from the member's number of states up, short of
  // the top bit of a cell (so that the member still fits the cells of links).
  const int bits = 8 * celldim - 1;
  std::vector<int> news(static_cast<size_t>(nt) * static_cast<size_t>(nc), -1);
  for (int k = 0; k < inappnucs; ++k) {
    const NucleusRecord& x = xnuc[k];
    for (int j = 0; j < x.members; ++j) {
      const int m = x.chars[j];
      const CharCode& cc = charcodes[m];
      if (chosen[static_cast<size_t>(m)] <= 0 || cc.additive || cc.sankoff || !has_inapp_rule(m)) continue;
      int next = states_of(m);
      const uint32_t observed = static_cast<uint32_t>(cc.states);
      const uint32_t lowest = observed ? 1u << __builtin_ctz(observed) : 1u;
      for (int t = 0; t < nt && next < bits; ++t) {
        if ((matrix_cell(t, m) & INAPPSET) != INAPPSET) continue;
        set_matrix_cell(t, m, lowest);
        if (can_replace_unobs_applic(k, t, m))
          news[static_cast<size_t>(t) * static_cast<size_t>(nc) + static_cast<size_t>(m)] = next++;
        set_matrix_cell(t, m, MISSING);
      }
    }
  }
  for (int t = 0; t < nt; ++t)
    for (int c = 0; c < nc; ++c) {
      const int s = news[static_cast<size_t>(t) * static_cast<size_t>(nc) + static_cast<size_t>(c)];
      if (s >= 0) set_matrix_cell(t, c, 1u << s);
    }
  release_link_buffers();
  derived_values_out_of_date();
  set_charcodes();
}
