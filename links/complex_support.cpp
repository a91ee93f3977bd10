// What complexes say about single branches of a tree optimised outside
// searches: whether a complex of ambiguous homology supports the branch
// under a collapsing rule, what collapsing the branch would add to each
// complex, and how long the branch is for complexes of ambiguous homology.
// A complex is judged on its sets of recoded states and its cost matrix,
// not on its members' cells.
#include <algorithm>
#include <climits>

#include "core/core.h"
#include "data/data.h"
#include "links/complex_search.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"

namespace {

bool holds(const uint32_t* set, int s) { return (set[s / 32] >> (s % 32)) & 1u; }

// The least matrix cost from a recoded state of from to one of to (stops at
// 0); impossible when either set is empty.
long long least_change(int k, const uint32_t* from, const uint32_t* to) {
  const NucleusRecord& x = xnuc[k];
  long long best = nuc_no_way;
  for (int a = 0; a < x.combinations && best; ++a) {
    if (!holds(from, a)) continue;
    for (int b = 0; b < x.combinations && best; ++b)
      if (holds(to, b)) best = std::min<long long>(best, x.costs[a][b]);
  }
  return best;
}

// Complex k has members in sets of ambiguous homology.
bool nucis_ambaln(int k) {
  if (!antiambaln || !have_ambaln) return false;
  const NucleusRecord& x = xnuc[k];
  for (int m = 0; m < x.members; ++m)
    if (antiambaln[x.chars[m]].set >= 0) return true;
  return false;
}

// Whether complex k supports the branch under the rule of kind (3 rule 1:
// the final sets share no state; 2 ambiguous: they differ; 1 rule 3: the
// ancestor's final set holds a state that the node's own set lacks).
bool complex_supports(int k, int kind, const uint32_t* own, const uint32_t* final_set, const uint32_t* above) {
  const int words = xnuc[k].set_width;
  if (kind == 3 && !words) return true;
  for (int w = 0; w < words; ++w) {
    switch (kind) {
      case 3:
        if (final_set[w] & above[w]) return false;
        break;
      case 2:
        if (final_set[w] != above[w]) return true;
        break;
      default:
        if (above[w] & ~own[w]) return true;
        break;
    }
  }
  return kind == 3;
}

}  // namespace

int sch_support_from_nucs(int kind, int node, int anc) {
  const NucSearchTables& t = nuc_search;
  if (!t.complexes || !t.nucpem) return 0;
  // A terminal has no final buffers: its down data stand for its states.
  const NucSetNode& v = t.nucpem[node];
  uint32_t* const* final_sets = node < ntax ? v.down : v.final;
  for (int k = 0; k < t.complexes; ++k)
    if (complex_supports(k, kind, v.down[k], final_sets[k], t.nucpem[anc].final[k])) return 1;
  return 0;
}

int some_ambaln_support(int kind, int node, int anc) {
  if (!complexes_laid_out()) return 0;
  for (int k = 0; k < inappnucs; ++k) {
    if (!nucis_ambaln(k)) continue;
    if (complex_supports(k, kind, nuc_down_set_at(k, node), nuc_set_at(k, node), nuc_set_at(k, anc))) return 1;
  }
  return 0;
}

double if_branch_lost(int k, int node, int anc) {
  const NucleusRecord& x = xnuc[k];
  const long long b = least_change(k, nuc_set_at(k, anc), nuc_set_at(k, node));
  if (!dopiwe) return static_cast<double>(b);
  const double w = x.total_weight > 0 ? x.total_weight : 1;
  return nuc_fit_of_steps(k, x.current_steps + static_cast<double>(b)) * w - x.score;
}

double nuclei_cost_of_loosing_a_branch(int node, const int* anc) {
  if (!complexes_laid_out()) return 0;
  double total = 0;
  for (int k = 0; k < inappnucs; ++k) total += if_branch_lost(k, node, anc[node]);
  return total;
}

int brlen_4_ambaln(int node, int anc) {
  if (!complexes_laid_out()) return 0;
  long long total = 0;
  for (int k = 0; k < inappnucs; ++k) {
    if (!nucis_ambaln(k)) continue;
    const long long b = least_change(k, nuc_set_at(k, anc), nuc_set_at(k, node));
    total += b >= nuc_no_way ? INT_MAX : b;
  }
  return static_cast<int>(std::min<long long>(total, INT_MAX));
}
