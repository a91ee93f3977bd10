// Complexes scored on given trees: each complex, recoded into one character
// whose states are its valid combinations, gets a Sankoff down pass over its
// cost matrix (its length, or its fit under implied weighting), and an up
// pass that finds every optimal recoded state of the internal nodes and
// writes the members' state sets into their rows. When the steps of single
// characters are wanted, one most parsimonious reconstruction is drawn at
// random and each member's steps are counted on it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/complex_search.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

double score_in_all_nuclei = 0;
unsigned char* nucisdone = nullptr;
unsigned nuc_layout_generation = 0;
int* nuc_nod_values = nullptr;
int* char_nod_values = nullptr;

namespace {

constexpr long long no_way = nuc_no_way;

// Per complex its per-node cost vectors (nodz x S, terminals 0 for the
// recoded states they may have and no_way for the others) and
// per-node sets of recoded states (nodz x set width words); laid out with
// the optimisation memory.
struct ComplexBuffers {
  long long** xcost_matrix = nullptr;
  uint32_t** xmatrix = nullptr;
  uint32_t** tmpbuf_xmat = nullptr;  // per complex and node its down-pass optimal states (rule 3 of collapsing)
  int complexes = 0;
};
ComplexBuffers buffers;

// Taxon t's cells admit recoded state s of complex n: a cell that is
// missing or inapplicable admits any entry, another cell the states it holds.
bool taxon_admits(const NucleusRecord& x, int t, int s) {
  const auto blank = [](uint32_t cell) { return (cell & INAPPSET) == INAPPSET; };
  for (int k = 0; k < x.members; ++k) {
    const int e = x.combs[s][k];
    if (have_ambaln && ismembnum) {
      const uint32_t cell = matrix_cell(t, x.chars[k]);
      // A part aligned with base character r holds what the state gives r.
      if (e <= -2) {
        const int r = e == -2 ? -1 : ismembnum[-e - 3];
        const int f = r < 0 ? -1 : x.combs[s][r];
        if (f < 0 ? !blank(cell) : !((cell >> f) & 1u)) return false;
        continue;
      }
      // A base character that some part stands for has its data there.
      const int ref = -(x.chars[k] + 3);
      bool stood_for = false;
      for (int j = k + 1; j < x.members && !stood_for; ++j) stood_for = x.combs[s][j] == ref;
      if (stood_for) {
        if (!blank(cell)) return false;
        continue;
      }
    }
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

long long* costs_at(int k, int node) { return nuc_costs_at(k, node); }
uint32_t* set_at(int k, int node) { return nuc_set_at(k, node); }
std::vector<int> internal_nodes_from_root() { return nuc_internal_nodes(); }

}  // namespace

void alloc_xinapp_optmem() {
  if (opttag || schtag) return;
  buffers = ComplexBuffers{};
  nucisdone = nullptr;
  nuc_nod_values = char_nod_values = nullptr;
  ++nuc_layout_generation;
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
  if (dopiwe)
    for (int k = 0; k < inappnucs; ++k) set_complex_concavity(xnuc[k]);
  nucisdone = zloram_of<unsigned char>(static_cast<uint64_t>(inappnucs));
  buffers.complexes = inappnucs;
  buffers.xcost_matrix = zloram_of<long long*>(static_cast<uint64_t>(inappnucs));
  buffers.xmatrix = zloram_of<uint32_t*>(static_cast<uint64_t>(inappnucs));
  buffers.tmpbuf_xmat = zloram_of<uint32_t*>(static_cast<uint64_t>(inappnucs));
  nuc_nod_values = zloram_of<int>(static_cast<uint64_t>(nodz) + 1);
  char_nod_values = zloram_of<int>(static_cast<uint64_t>(nodz) + 1);
  for (int k = 0; k < inappnucs; ++k) {
    const NucleusRecord& x = xnuc[k];
    const uint64_t nodes = static_cast<uint64_t>(nodz) + 1;
    buffers.xcost_matrix[k] = zloram_of<long long>(sat_mul(nodes, static_cast<uint64_t>(x.combinations)));
    buffers.xmatrix[k] = zloram_of<uint32_t>(sat_mul(nodes, static_cast<uint64_t>(x.set_width)));
    buffers.tmpbuf_xmat[k] = zloram_of<uint32_t>(sat_mul(nodes, static_cast<uint64_t>(x.set_width)));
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

long long* nuc_costs_at(int k, int node) {
  return buffers.xcost_matrix[k] + static_cast<long long>(node) * xnuc[k].combinations;
}
uint32_t* nuc_set_at(int k, int node) { return buffers.xmatrix[k] + static_cast<long long>(node) * xnuc[k].set_width; }
uint32_t* nuc_down_set_at(int k, int node) {
  return buffers.tmpbuf_xmat[k] + static_cast<long long>(node) * xnuc[k].set_width;
}

std::vector<int> nuc_internal_nodes() {
  std::vector<int> order{nt};
  for (size_t at = 0; at < order.size(); ++at)
    for (int c = lef[order[at]]; c >= 0; c = sis[c])
      if (c >= nt) order.push_back(c);
  return order;
}

uint32_t member_cell_of_entry(int e) {
  if (e == -1) return MISSING & ~static_cast<uint32_t>(INAPPSET);
  if (e < 0 || e >= 32) return MISSING;
  return 1u << e;
}

bool complexes_laid_out() { return nucisdone && buffers.complexes == inappnucs && xnuc && xnuc[0].costs; }

void nullify_all_nuc_states() {
  score_in_all_nuclei = 0;
  if (nucisdone && buffers.complexes == inappnucs) std::fill(nucisdone, nucisdone + inappnucs, 0);
}

int select_a_nuc_minimum(long long* values, int states, int* list) {
  if (states <= 0) return -1;
  long long least = no_way;
  int first = 0;
  for (int s = 0; s < states; ++s)
    if (values[s] < least) least = values[s], first = s;
  if (least >= no_way) return first;
  int ties = 0;
  for (int s = 0; s < states; ++s)
    if (values[s] == least) list[ties++] = s;
  const int chosen = list[std::rand() % ties];
  for (int i = 0; i < ties; ++i) values[list[i]] = no_way;
  values[chosen] = 0;
  return chosen;
}

void set_nuc_minima_to_zero(long long* values, int states, int* list) {
  long long least = no_way;
  for (int s = 0; s < states; ++s) least = std::min(least, values[s]);
  if (least >= no_way) return;
  int ties = 0;
  for (int s = 0; s < states; ++s)
    if (values[s] == least) list[ties++] = s;
  for (int i = 0; i < ties; ++i) values[list[i]] = 0;
}

namespace {

// The fit of e extra steps of complex x under implied weighting, as a share
// of its total weight W: e / W extra steps per unit of weight, read on the
// curve of the global concavity, or of the complex's own (scaled so that its
// curve meets the global one at one step).
double complex_fit(const NucleusRecord& x, double e) {
  const double w = x.total_weight > 0 ? x.total_weight : 1;
  const double per = e / w;
  if (multik_is_on && x.concavity > 0) return ((x.concavity + 1) / (konk + 1)) * per / (x.concavity + per);
  return per / (konk + per);
}

// The first member of complex x has a constant weight under extended
// implied weighting: its extra steps cost xdopiwe_factor each.
bool constant_weight(const NucleusRecord& x) {
  return xdopiwe_stat && xdopiwe_fixwt_user && x.members && xdopiwe_fixwt_user[x.chars[0]];
}

}  // namespace

double nuc_fit_of_steps(int k, double steps) {
  const NucleusRecord& x = xnuc[k];
  const double w = x.total_weight > 0 ? x.total_weight : 1;
  const double e = static_cast<int>(steps) - x.mincost;
  if (constant_weight(x)) return e / w * xdopiwe_factor;
  return complex_fit(x, std::max(0.0, e));
}

double nucleus_downpass(const int* tree, int k) {
  NucleusRecord& x = xnuc[k];
  if (x.asymmetry && tree[outgroup] != nt)
    myerr("To optimize inapplicable characters, trees must \nbe rooted on current outgroup (%s)\n", taxname[outgroup]);
  not_in_iternucrecs();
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
  double score = static_cast<double>(raw - x.mandatory_extra);
  if (dopiwe) {
    x.current_steps = static_cast<double>(x.extra_steps) + static_cast<double>(raw);
    long long h = static_cast<long long>(x.current_steps) - x.mincost;
    if (h < 0) {
      note_piwe_error();
      h = 0;
    }
    const double w = x.total_weight > 0 ? x.total_weight : 1;
    if (x.weighting_set >= 0 && xdopiwe_stat && xdopiwe_setlist) {
      // The complex's extra steps go to its weighting set, counted on its
      // first member; the set turns them into a fit.
      for (int m = 0; m < x.members; ++m) charcodes[x.chars[m]].cursteps = m ? 0 : static_cast<int>(h);
      xdopiwe_setlist[x.weighting_set].current_steps += static_cast<double>(h);
      score = static_cast<double>(raw);
    } else {
      const double fit = constant_weight(x) ? static_cast<double>(raw - x.mincost) / w * xdopiwe_factor
                                            : complex_fit(x, static_cast<double>(h));
      for (int m = 0; m < x.members; ++m) charcodes[x.chars[m]].charfit = fit;
      score = fit * w;
    }
  }
  if (must_allocate_linksteps && states > 0) {
    std::vector<long long> saved(top, top + states);
    nucleus_uppass_single_state(tree, k);
    std::copy(saved.begin(), saved.end(), top);
    fill_character_steps_for_nucleus(tree, k);
  }
  x.score = score;
  return score;
}

void nucleus_uppass_all_states(const int* tree, int k) {
  const NucleusRecord& x = xnuc[k];
  const int states = x.combinations;
  const std::vector<int> order = internal_nodes_from_root();
  for (int v : order) std::fill(set_at(k, v), set_at(k, v) + x.set_width, 0u);
  long long* top = costs_at(k, nt);
  std::vector<int> list(static_cast<size_t>(std::max(states, 1)));
  set_nuc_minima_to_zero(top, states, list.data());
  for (int s = 0; s < states; ++s)
    if (!top[s]) set_at(k, nt)[s / 32] |= 1u << (s % 32);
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
  for (int v : order) {
    const uint32_t* set = set_at(k, v);
    for (int m = 0; m < x.members; ++m) {
      uint32_t cell = 0;
      for (int s = 0; s < states; ++s)
        if ((set[s / 32] >> (s % 32)) & 1u) cell |= member_cell_of_entry(x.combs[s][m]);
      set_node_row_cell(v, x.chars[m], cell);
    }
  }
}

void nucleus_uppass_single_state(const int* tree, int k) {
  const NucleusRecord& x = xnuc[k];
  const int states = x.combinations;
  const std::vector<int> order = internal_nodes_from_root();
  std::vector<int> list(static_cast<size_t>(std::max(states, 1)));
  const int top_state = select_a_nuc_minimum(costs_at(k, nt), states, list.data());
  nuc_nod_values[nt] = top_state;
  std::fill(set_at(k, nt), set_at(k, nt) + x.set_width, 0u);
  if (top_state >= 0) set_at(k, nt)[top_state / 32] |= 1u << (top_state % 32);
  if (order.size() < 2) return;
  std::vector<long long> cost(static_cast<size_t>(states));
  for (size_t i = 1; i < order.size(); ++i) {
    const int v = order[i];
    uint32_t* mine = set_at(k, v);
    std::fill(mine, mine + x.set_width, 0u);
    const int a = nuc_nod_values[tree[v]];
    const long long* down = costs_at(k, v);
    for (int b = 0; b < states; ++b)
      cost[static_cast<size_t>(b)] = std::min(no_way, (a >= 0 ? x.costs[a][b] : 0) + down[b]);
    const int chosen = select_a_nuc_minimum(cost.data(), states, list.data());
    nuc_nod_values[v] = chosen;
    if (chosen >= 0) mine[chosen / 32] |= 1u << (chosen % 32);
  }
}

int select_best_state_of_desc(int k, int node, int ancestor) {
  const NucleusRecord& x = xnuc[k];
  const uint32_t* set = set_at(k, node);
  const int a = nuc_nod_values[ancestor];
  int lowest = -1, held = 0;
  for (int s = 0; s < x.combinations; ++s)
    if ((set[s / 32] >> (s % 32)) & 1u) {
      if (lowest < 0) lowest = s;
      ++held;
    }
  if (a < 0) return held == x.combinations ? -1 : lowest;
  int best = -1;
  for (int s = lowest; s >= 0 && s < x.combinations; ++s)
    if (((set[s / 32] >> (s % 32)) & 1u) && (best < 0 || x.costs[a][s] < x.costs[a][best])) best = s;
  return best;
}

namespace {

// What a gain of a step-matrix member costs after its first: the largest
// change between two of its states (0 when none costs anything).
int gain_cost_of(const CharCode& cc) {
  int most = 0;
  if (!cc.costs) return 0;
  const int n = std::min(cc.numstates, 32);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j) most = std::max(most, cc.costs[i][j]);
  return most;
}

}  // namespace

void fill_character_steps_for_nucleus(const int* tree, int k) {
  const NucleusRecord& x = xnuc[k];
  // The nodes of the tree in node-number order: present terminals, the
  // root, the other internal nodes.
  std::vector<int> present;
  for (int t = 0; t < nt; ++t)
    if (tree[t] >= nt) present.push_back(t);
  std::vector<int> internal = internal_nodes_from_root();
  std::sort(internal.begin(), internal.end());
  present.insert(present.end(), internal.begin(), internal.end());
  for (int t = 0; t < nt; ++t)
    if (tree[t] >= nt) nuc_nod_values[t] = select_best_state_of_desc(k, t, tree[t]);
  std::vector<int> entry(static_cast<size_t>(nodz) + 1, new_state_mark);
  for (int m = 0; m < x.members; ++m) {
    const int c = x.chars[m];
    CharCode& cc = charcodes[c];
    const int numstates = std::max(cc.numstates, 0);
    for (int v : present) {
      const int s = nuc_nod_values[v];
      const int e = s >= 0 ? x.combs[s][m] : new_state_mark;
      entry[static_cast<size_t>(v)] = e;
      char_nod_values[v] = e == -2 ? static_cast<int>(MISSING) : e;
      if (v >= nt) set_node_row_cell(v, c, member_cell_of_entry(e));
    }
    auto is_state = [&](int e) { return e >= 0 && e < numstates; };
    const int gain_cost = cc.sankoff ? gain_cost_of(cc) : cc.additive ? cc.minsteps : 1;
    std::vector<int> appearances(static_cast<size_t>(std::min(numstates, 32)), 0);
    bool gained = false;
    long long sum = 0;
    // A gain from inapplicable: the first on the tree is free.
    auto gain = [&] {
      if (gained) sum += gain_cost;
      gained = true;
    };
    for (int v : present) {
      const int t = entry[static_cast<size_t>(v)];
      if (t >= numstates) continue;
      if (v == nt) {
        if (!is_state(t)) continue;
        if (!cc.sankoff && !cc.additive)
          ++appearances[static_cast<size_t>(t)];
        else
          gain();
        continue;
      }
      const int u = entry[static_cast<size_t>(tree[v])];
      if (u >= numstates || u == t || t < 0) continue;
      if (!cc.sankoff && !cc.additive) {
        ++appearances[static_cast<size_t>(t)];
      } else if (!is_state(u)) {
        gain();
      } else {
        sum += cc.sankoff && cc.costs ? cc.costs[u][t] : std::abs(t - u);
      }
    }
    if (!cc.sankoff && !cc.additive) {
      sum = cc.minsteps;
      for (int n : appearances)
        if (n > 0) sum += n - 1;
    }
    cc.cursteps = static_cast<int>(sum);
  }
}

void redirect_linked_steps_to_sets() {
  const bool sets = dopiwe && xdopiwe_stat && xdopiwe_numpacksets > 0 && xdopiwe_isinset_true;
  for (int k = 0; k < inappnucs && xnuc; ++k) {
    NucleusRecord& x = xnuc[k];
    const int s = sets && x.members ? xdopiwe_isinset_true[x.chars[0]] : -1;
    x.weighting_set = s >= 0 && s < xdopiwe_numpacksets ? s : -1;
  }
}

void set_all_nuclei_kas() {
  for (int k = 0; k < inappnucs && xnuc; ++k) {
    NucleusRecord& x = xnuc[k];
    if (!x.members || !x.combs) continue;
    double scored = 0, missing = 0;
    for (int m = 0; m < x.members; ++m) {
      const int c = x.chars[m];
      // The member's observed states.
      uint32_t observed = 0;
      for (int t = 0; t < nt; ++t) {
        if (!taxact[t]) continue;
        const uint32_t cell = matrix_cell(t, c);
        if ((cell & INAPPSET) != INAPPSET) observed |= cell & static_cast<uint32_t>(INAPPSET);
      }
      for (int t = 0; t < nt; ++t) {
        if (!taxact[t]) continue;
        uint32_t possible = 0;
        bool any = false, inapplicable = false;
        for (int s = 0; s < x.combinations; ++s) {
          if (!taxon_admits(x, t, s)) continue;
          any = true;
          const int e = x.combs[s][m];
          if (e >= 0 && e < 32) possible |= 1u << e;
          if (e == -1) inapplicable = true;
        }
        if (!any) {
          scored += observed != 0;
          continue;
        }
        // A terminal counts as missing when the member states it may have
        // cover all observed states, unless it may only be state 1 or higher
        // and never inapplicable.
        bool miss = observed && (possible & observed) == observed;
        if (miss && possible && __builtin_ctz(possible) == 1 && !inapplicable) miss = false;
        (miss ? missing : scored) += 1;
      }
    }
    const int first = x.chars[0];
    const int set = xdopiwe_isinset_user ? xdopiwe_isinset_user[first] : -1;
    if (set < 0) {
      const double denominator = missing * multik_missfactor + scored;
      const double p = denominator > 0 && scored > 0 ? scored / denominator : 1;
      x.scored_proportion = p;
      x.concavity = equalizer_for_kas(konk, 1 / p);
      if (multik_userk)
        for (int m = 0; m < x.members; ++m) multik_userk[x.chars[m]] = x.concavity;
    } else if (xdopiwe_isinset_true && xdopiwe_setlist) {
      const int packed = xdopiwe_isinset_true[first];
      if (packed >= 0 && packed < xdopiwe_numpacksets) {
        xdopiwe_setlist[packed].fit += scored;
        xdopiwe_setlist[packed].possible += scored + missing;
      }
    }
  }
}

void reset_all_nuc_steps() {
  for (int k = 0; k < inappnucs && xnuc; ++k) xnuc[k].current_steps = dopiwe ? xnuc[k].extra_steps : 0;
}

void transfer_nuc_downpass(int k, const int* tree) {
  (void)tree;
  const NucleusRecord& x = xnuc[k];
  const int states = x.combinations;
  for (int v : internal_nodes_from_root()) {
    const long long* down = costs_at(k, v);
    uint32_t* optimal = nuc_down_set_at(k, v);
    std::fill(optimal, optimal + x.set_width, 0u);
    long long least = no_way;
    for (int s = 0; s < states; ++s) least = std::min(least, down[s]);
    for (int s = 0; s < states; ++s)
      if (down[s] == least && least < no_way) optimal[s / 32] |= 1u << (s % 32);
    // The members' cells hold the states of the down-pass optimal
    // combinations, so that the comparison of down-pass and final sets
    // judges each member on its own sets rather than on an empty one.
    for (int m = 0; m < x.members; ++m) {
      uint32_t cell = 0;
      for (int s = 0; s < states; ++s)
        if ((optimal[s / 32] >> (s % 32)) & 1u) cell |= member_cell_of_entry(x.combs[s][m]);
      set_node_row_cell(v, x.chars[m], cell);
    }
  }
}

void get_downpass_inapps_into_matrix(const int* tree) {
  if (!complexes_laid_out()) return;
  for (int k = 0; k < inappnucs; ++k) transfer_nuc_downpass(k, tree);
}

bool nucleus_taxon_may_have(int n, int t, int s) {
  if (n < 0 || n >= inappnucs || !xnuc || !xnuc[n].combs || s < 0 || s >= xnuc[n].combinations) return false;
  return taxon_admits(xnuc[n], t, s);
}
