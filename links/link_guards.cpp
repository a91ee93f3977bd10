// Small services of the links that other code calls: the refusal of features
// that cannot handle links, the warning about inapplicability rules that add
// nothing, the numbers of states raised to the user's maxima, the weight-sign
// pair that the grouping into complexes uses, and two helpers of complexes.
#include <algorithm>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"

double gtotsmax = 0;

namespace {

// Some set of ambiguous homology has characters whose alignment is not in force.
bool unrealised_alignments() {
  if (!allow_ambaln || !antiambaln || !ambalnbase) return false;
  fill_antiambaln();
  for (int c = 0; c < linked_characters(); ++c) {
    const int k = antiambaln[c].set;
    if (k >= 0 && k < ambalnbassiz && !ambalnbase[k].realised) return true;
  }
  return false;
}

// Some active character has link records.
bool active_rules() {
  for (int c = 0; c < linked_characters(); ++c)
    if (charcodes[c].active && LinkList[c].count > 0) return true;
  return false;
}

}  // namespace

void banlinks(const char* what) {
  if (!xlinks_allowed || disable_existing_links || !LinkList || !datatag) return;
  refuse_with_links(what);
}

void refuse_with_links(const char* what) {
  if (!LinkList || !datatag) return;
  if (unrealised_alignments() || active_rules())
    myerr("\nWhen character links or inapplicable characters are in effect,\n%s not available", what);
}

void check_silly_inapp_defs() {
  if (!LinkList || !isinnuc) return;
  const int n = linked_characters();
  // While the data are packed for a search only the active taxa count.
  const bool active_only = recoding.packing_for_search != 0;
  int considered = 0;
  for (int t = 0; t < nt; ++t)
    if (!active_only || taxact[t]) ++considered;
  std::vector<char> warned(static_cast<size_t>(n), 0);
  for (int c = 0; c < n; ++c) {
    if (isinnuc[c] < 0) continue;
    const int complex = isinnuc[c] & ~assigned_mark;
    const LinkSlot& s = LinkList[c];
    for (int i = 0; i < s.count; ++i) {
      const LinkRecord& r = s.records[i];
      if (r.kind != 0 || r.allowed != 0 || r.member_count || r.no_start) continue;
      for (int t = 0; t < r.term_count; ++t) {
        const int x = r.term_chars[t];
        const uint32_t set = r.term_sets[t];
        if (x < 0 || x >= n || warned[static_cast<size_t>(x)] || !set) continue;
        int k = 0;
        for (int tx = 0; tx < nt; ++tx) {
          if (active_only && !taxact[tx]) continue;
          const uint32_t cell = matrix_cell(tx, x);
          if ((cell & INAPPSET) != INAPPSET && (cell & set)) ++k;
        }
        if (k > 1 && considered - k > 1) continue;
        mywarn(
            "Nucleus %i, char. %i is inapplicable in %i taxa...\ndefining dependent characters as inapplicable is "
            "superfluous;\nslows down program, but should not change the results",
            complex, x, k <= 2 ? k : considered - k);
        warned[static_cast<size_t>(x)] = 1;
      }
    }
  }
}

void follow_user_maximum_states(bool for_likelihood) {
  gtotsmax = 0;
  if (!datatag || !charcodes) return;
  if (user_maxstate || !for_likelihood) {
    for (int c = 0; c < nc; ++c) {
      CharCode& cc = charcodes[c];
      if (cc.usermaxstate <= cc.numstates) continue;
      cc.numstates = static_cast<int32_t>(cc.usermaxstate);
      cc.changed = 1;
      cc.states = static_cast<int32_t>(all_states_of(c));
      gtotsmax = std::max(gtotsmax, static_cast<double>(cc.numstates));
    }
  } else {
    for (int c = 0; c < nc; ++c) {
      CharCode& cc = charcodes[c];
      cc.states = static_cast<int32_t>(all_states_of(c));
      gtotsmax = std::max(gtotsmax, static_cast<double>(cc.numstates));
    }
  }
}

void all_null_wts_to_neg() {
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].weight == 0) charcodes[c].weight = -1;
}

void all_neg_wts_to_null() {
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].weight < 0) charcodes[c].weight = 0;
}

void unmark_isinnuc() {
  for (int c = 0; c < linked_characters(); ++c)
    if (isinnuc[c] >= 0) isinnuc[c] &= ~assigned_mark;
}

int giveme_nuc_nstates(int n) { return n >= 0 && n < inappnucs && xnuc ? xnuc[n].combinations : 0; }
