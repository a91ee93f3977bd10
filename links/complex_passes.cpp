// Complexes scored on given trees: each complex, recoded into one character
// whose states are its valid combinations, gets a Sankoff down pass over its
// cost matrix, and an up pass that finds every optimal recoded state of the
// internal nodes and writes the members' state sets into their rows.
#include <algorithm>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

double score_in_all_nuclei = 0;
unsigned char* nucisdone = nullptr;

namespace {

// An impossible state at a node: far above any length a tree can have (the
// costs are summed in 64 bits, so that no sum is ever cut short).
constexpr long long no_way = 1LL << 56;

// Per complex its per-node cost vectors (nodz x S, terminals 0 for the
// recoded states they may have and no_way for the others) and
// per-node sets of recoded states (nodz x set width words); laid out with
// the optimisation memory.
struct ComplexBuffers {
  long long** xcost_matrix = nullptr;
  uint32_t** xmatrix = nullptr;
  int complexes = 0;
};
ComplexBuffers buffers;

// Taxon t's cells admit recoded state s of complex n: a cell that is
// missing or inapplicable admits any entry, another cell the states it holds.
bool taxon_admits(const NucleusRecord& x, int t, int s) {
  for (int k = 0; k < x.members; ++k) {
    const int e = x.combs[s][k];
    // An unobserved applicable read as a new state has just that state.
    if (const int n = unobserved_new_state(t, x.chars[k])) {
      if (e != n + new_state_mark) return false;
      continue;
    }
    const uint32_t cell = matrix_cell(t, x.chars[k]);
    if ((cell & INAPPSET) == INAPPSET) continue;
    if (e < 0 || e >= 32 || !((cell >> e) & 1u)) return false;
  }
  return true;
}

long long* costs_at(int k, int node) {
  return buffers.xcost_matrix[k] + static_cast<long long>(node) * xnuc[k].combinations;
}
uint32_t* set_at(int k, int node) { return buffers.xmatrix[k] + static_cast<long long>(node) * xnuc[k].set_width; }

// The internal nodes of the tree from the root down, children after parents.
std::vector<int> internal_nodes_from_root() {
  std::vector<int> order{nt};
  for (size_t at = 0; at < order.size(); ++at)
    for (int c = lef[order[at]]; c >= 0; c = sis[c])
      if (c >= nt) order.push_back(c);
  return order;
}

}  // namespace

void alloc_xinapp_optmem() {
  if (opttag || schtag) return;
  buffers = ComplexBuffers{};
  nucisdone = nullptr;
  if (!xlinks_allowed || !LinkList || disable_existing_links) {
    find_nuclei();
    return;
  }
  {
    const Keep<int> check(recoding.must_chk_triang, 1);
    pack_inapp_nuclei();
  }
  if (!inappnucs || skip_the_storing) return;
  check_terminals_or_fix();
  nucisdone = zloram_of<unsigned char>(static_cast<uint64_t>(inappnucs));
  buffers.complexes = inappnucs;
  buffers.xcost_matrix = zloram_of<long long*>(static_cast<uint64_t>(inappnucs));
  buffers.xmatrix = zloram_of<uint32_t*>(static_cast<uint64_t>(inappnucs));
  for (int k = 0; k < inappnucs; ++k) {
    const NucleusRecord& x = xnuc[k];
    const uint64_t nodes = static_cast<uint64_t>(nodz) + 1;
    buffers.xcost_matrix[k] = zloram_of<long long>(sat_mul(nodes, static_cast<uint64_t>(x.combinations)));
    buffers.xmatrix[k] = zloram_of<uint32_t>(sat_mul(nodes, static_cast<uint64_t>(x.set_width)));
    for (int t = 0; t < nt; ++t) {
      long long* v = costs_at(k, t);
      uint32_t* set = set_at(k, t);
      for (int s = 0; s < x.combinations; ++s) {
        const bool may = taxon_admits(x, t, s);
        v[s] = may ? 0 : no_way;
        if (may) set[s / 32] |= 1u << (s % 32);
      }
    }
  }
}

bool complexes_laid_out() { return nucisdone && buffers.complexes == inappnucs && xnuc && xnuc[0].costs; }

void nullify_all_nuc_states() {
  score_in_all_nuclei = 0;
  if (nucisdone && buffers.complexes == inappnucs) std::fill(nucisdone, nucisdone + inappnucs, 0);
}

double nucleus_downpass(const int* tree, int k) {
  NucleusRecord& x = xnuc[k];
  if (x.asymmetry && tree[outgroup] != nt)
    myerr("To optimize inapplicable characters, trees must \nbe rooted on current outgroup (%s)\n", taxname[outgroup]);
  not_in_iternucrecs();
  if (dopiwe) errmsg("Implied weighting of complexes of dependent characters is not available yet");
  if (must_allocate_linksteps)
    errmsg("Steps of the single characters of complexes of dependent characters are not available yet");
  const int states = x.combinations;
  const std::vector<int> order = internal_nodes_from_root();
  for (size_t i = order.size(); i-- > 0;) {
    const int v = order[i];
    long long* here = costs_at(k, v);
    std::fill(here, here + states, 0);
    for (int ch = lef[v]; ch >= 0; ch = sis[ch]) {
      if (ch < nt && !taxact[ch]) errmsg("You cannot optimize trees that include inactive taxa");
      const long long* below = costs_at(k, ch);
      for (int a = 0; a < states; ++a) {
        long long best = no_way;
        const int* row = x.costs[a];
        for (int b = 0; b < states && best; ++b) best = std::min(best, below[b] + row[b]);
        here[a] = std::min<long long>(here[a] + best, no_way);
      }
    }
  }
  long long* top = costs_at(k, nt);
  if (x.asymmetry & 2) {
    const long long* og = costs_at(k, outgroup);
    for (int s = 0; s < states; ++s)
      if (og[s]) top[s] = no_way;
  }
  long long raw = no_way;
  for (int s = 0; s < states; ++s) raw = std::min(raw, top[s]);
  x.current_steps = static_cast<double>(raw);
  x.score = static_cast<double>(raw - x.mandatory_extra);
  return x.score;
}

void nucleus_uppass_all_states(const int* tree, int k) {
  (void)tree;
  const NucleusRecord& x = xnuc[k];
  const int states = x.combinations;
  const std::vector<int> order = internal_nodes_from_root();
  for (int v : order) std::fill(set_at(k, v), set_at(k, v) + x.set_width, 0u);
  long long* top = costs_at(k, nt);
  long long least = no_way;
  for (int s = 0; s < states; ++s) least = std::min(least, top[s]);
  if (least < no_way)
    for (int s = 0; s < states; ++s)
      if (top[s] == least) set_at(k, nt)[s / 32] |= 1u << (s % 32);
  std::vector<long long> cost(static_cast<size_t>(states));
  for (size_t i = 1; i < order.size(); ++i) {
    const int v = order[i];
    const uint32_t* up = set_at(k, tree[v]);
    const long long* down = costs_at(k, v);
    uint32_t* mine = set_at(k, v);
    for (int a = 0; a < states; ++a) {
      if (!((up[a / 32] >> (a % 32)) & 1u)) continue;
      long long best = no_way;
      for (int b = 0; b < states; ++b) best = std::min(best, cost[static_cast<size_t>(b)] = x.costs[a][b] + down[b]);
      for (int b = 0; b < states; ++b)
        if (cost[static_cast<size_t>(b)] == best) mine[b / 32] |= 1u << (b % 32);
    }
  }
  const uint32_t inapplicable_bit = MISSING & ~static_cast<uint32_t>(INAPPSET);
  for (int v : order) {
    const uint32_t* set = set_at(k, v);
    for (int m = 0; m < x.members; ++m) {
      uint32_t cell = 0;
      for (int s = 0; s < states; ++s) {
        if (!((set[s / 32] >> (s % 32)) & 1u)) continue;
        const int e = x.combs[s][m];
        cell |= e < 0 ? inapplicable_bit : e >= new_state_mark ? MISSING : 1u << e;
      }
      set_node_row_cell(v, x.chars[m], cell);
    }
  }
}

bool nucleus_taxon_may_have(int n, int t, int s) {
  if (n < 0 || n >= inappnucs || !xnuc || !xnuc[n].combs || s < 0 || s >= xnuc[n].combinations) return false;
  return taxon_admits(xnuc[n], t, s);
}
