// Characters evolved on a tree: a whole new data set ("xread +"), or chosen
// characters of the loaded data regenerated ("xread >", "xread <",
// "xread &"). Every generator draws from the C library's generator, starts
// from the root of a tree in memory and gives taxa absent from the tree
// missing entries.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "trees/trees.h"  // the model trees are trees of the tree buffer

namespace {

constexpr int CONTINUOUS = 8;  // the data type of continuous characters

// A change of state: one of the other n - 1 states, uniformly.
int changed_state(int parent, int n) {
  if (n < 2) return parent;
  const int r = std::rand() % (n - 1);
  return r >= parent ? r + 1 : r;
}

// The nodes of the tree, parents before children (the root first).
std::vector<int> nodes_from_root(const int* tree) {
  std::vector<int> list(static_cast<size_t>(nodz) + 1);
  const int count = mklist(list.data(), tree, 0, nt);
  list.resize(static_cast<size_t>(count));
  return list;
}

void name_taxa() {
  for (int t = 0; t < nt; ++t) std::snprintf(taxname[t], static_cast<size_t>(Namesize), "TAX%i", t);
}

bool is_selected(const unsigned char* selected, int c) { return !selected || selected[c] > 0; }

// Writes the states of the terminals into character c (absent taxa missing).
void store_character(const int* tree, int c, const std::vector<int>& state) {
  for (int t = 0; t < nt; ++t) set_matrix_cell(t, c, tree[t] ? uint32_t{1} << state[static_cast<size_t>(t)] : MISSING);
  charcodes[c].datatype = static_cast<uint8_t>(generated_data_type());
  charcodes[c].changed = 1;
}

// Evolves one character down the listed nodes with the per-node thresholds:
// a branch keeps its parent's state when the draw is below (or, with
// inclusive, at most) the threshold.
void evolve(const int* tree, const std::vector<int>& list, const std::vector<int>& threshold, int root_state, int n,
            bool inclusive, std::vector<int>& state) {
  state[static_cast<size_t>(nt)] = root_state;
  for (size_t i = 1; i < list.size(); ++i) {
    const int v = list[i];
    const int parent = state[static_cast<size_t>(tree[v])];
    const int draw = std::rand() % 10000;
    const int keep = threshold[static_cast<size_t>(v)];
    state[static_cast<size_t>(v)] = (inclusive ? draw <= keep : draw < keep) ? parent : changed_state(parent, n);
  }
}

// Model-tree checks shared by the generators on loaded data.
const int* model_tree(int n) {
  if (n < 0) errmsg("Must give", "tree", "number");
  if (n >= trees_in_mem) errmsg("Tree", "number", n, "?");
  return gettre(n);
}

void check_states(int n, bool at_least_one) {
  if (n > 8 * celldim) errmsg("Cannot generate data for", n, "states (reset nstates)");
  if (at_least_one && n < 1) errmsg("Must specify number of states (1 or more)");
}

// The generators evolve discrete states: continuous characters and landmark
// configurations are never regenerated (they keep their values and points).
bool takes_generated_states(int c) {
  constexpr int landmark_type = 16;
  const CharCode& cc = charcodes[c];
  return !cc.continuous && cc.datatype != CONTINUOUS && cc.datatype != landmark_type;
}

// The optional character list; none marks no character (or all, with all_by_default).
std::vector<unsigned char> read_generated_chars(bool all_by_default) {
  std::vector<signed char> list(static_cast<size_t>(std::max(nc, 1)), 0);
  const bool given = read_scope(list.data(), 0, nc, "character", charnames) != 0;
  std::vector<unsigned char> selected(list.size(), 0);
  for (int c = 0; c < nc; ++c)
    selected[static_cast<size_t>(c)] =
        takes_generated_states(c) && (given ? list[static_cast<size_t>(c)] > 0 : all_by_default);
  return selected;
}

int count_selected(const std::vector<unsigned char>& selected) {
  int k = 0;
  for (int c = 0; c < nc; ++c) k += selected[static_cast<size_t>(c)] ? 1 : 0;
  return k;
}

// Every tree leaves the groups named "Model_tree"; the model tree enters one.
void erase_previous_modelt_groups_and_mark(int model) {
  erase_previous_modelt_groups();
  if (!treegroup || !treegroupname || num_treegroups <= 0) return;
  int g = -1;
  for (int k = 0; k < num_treegroups && g < 0; ++k)
    if (!(treegroupdef[k / 32] & (uint32_t{1} << (k % 32)))) g = k;
  if (g < 0) return;
  std::snprintf(treegroupname[g], static_cast<size_t>(Namesize), "Model_tree");
  treegroupdef[g / 32] |= uint32_t{1} << (g % 32);
  treegroup[model][g / 32] |= uint32_t{1} << (g % 32);
}

double lambda = 0.05;  // rate of the exponential numbers of changes

}  // namespace

std::vector<double> stored_blens;

const int* read_tag_lengths() {
  if (!txtdatin || !txtr || !txtrmsg) errmsg("No messages written to tree branches");
  stored_blens.assign(static_cast<size_t>(nodz) + 1, 0.0);
  for (int v = 0; v < nodz; ++v)
    if (v != nt && txtrmsg[v]) stored_blens[static_cast<size_t>(v)] = std::strtod(txtrmsg[v], nullptr);
  return txtr;
}

void write_tag_lengths(const int* tree) {
  if (!txtrmsg || !txtr || maxtxtsz <= 0) return;
  for (int v = 0; v < nodz; ++v) txtrmsg[v][0] = '\0';
  const std::vector<int> list = nodes_from_root(tree);
  for (size_t i = 1; i < list.size(); ++i) {
    const size_t v = static_cast<size_t>(list[i]);
    if (v < stored_blens.size()) std::snprintf(txtrmsg[v], static_cast<size_t>(maxtxtsz), "%.6f", stored_blens[v]);
  }
  set_tag_tree(tree);
  mark_tags_stored();
}

void erase_previous_modelt_groups() {
  if (!treegroup || !treegroupname || !treegroupdef) return;
  for (int g = 0; g < num_treegroups; ++g) {
    if (!(treegroupdef[g / 32] & (uint32_t{1} << (g % 32)))) continue;
    if (std::string(treegroupname[g]) != "Model_tree") continue;
    for (int t = 0; t < trees_in_mem; ++t) treegroup[t][g / 32] &= ~(uint32_t{1} << (g % 32));
  }
}

void jc_generate_data(const int* tree, int n, int stasis, const unsigned char* selected) {
  const std::vector<int> list = nodes_from_root(tree);
  name_taxa();
  std::vector<int> threshold(static_cast<size_t>(nodz) + 1, stasis);
  std::vector<double> length(static_cast<size_t>(nodz) + 1, 0.0);
  if (stasis == 0) {
    // Random branch lengths: one per branch, shared by every character.
    for (size_t i = 1; i < list.size(); ++i) {
      const double u = (std::rand() % 1000) / 1000.0;
      double d = n > 1 ? u * n / (n - 1) : u;
      d = std::pow(d, 5);
      threshold[static_cast<size_t>(list[i])] =
          static_cast<int>((1.0 / n + std::exp(-1.5 * d) * (1 - 1.0 / n)) * 10000);
      length[static_cast<size_t>(list[i])] = 1.5 * d;
    }
  } else if (stasis < 0) {
    // The lengths read from the tree tags; each becomes the length in
    // expected changes that its threshold stands for.
    stored_blens.resize(static_cast<size_t>(nodz) + 1, 0.0);
    for (size_t i = 1; i < list.size(); ++i) {
      const size_t v = static_cast<size_t>(list[i]);
      const double t = stored_blens[v];
      if (t < 0) errmsg("Branch lengths must be >= 0!");
      const double d = n > 1 ? t * n / (n - 1) : t;
      threshold[v] = static_cast<int>((1.0 / n + std::exp(-d) * (1 - 1.0 / n)) * 10000);
      stored_blens[v] = d;
    }
  }
  std::vector<int> state(static_cast<size_t>(nodz) + 1, 0);
  for (int c = 0; c < nc; ++c) {
    if (!is_selected(selected, c)) continue;
    dildit(c, nc, "Generating");
    evolve(tree, list, threshold, std::rand() % std::max(n, 1), n, false, state);
    store_character(tree, c, state);
  }
  erdil();
  if (stasis == 0) io_needs.draw_branch_lengths(tree, list, length);
}

void effect_uniform_blen_dist(const int* tree, int n, const unsigned char* selected, double a, double b) {
  const std::vector<int> list = nodes_from_root(tree);
  name_taxa();
  std::vector<int> threshold(static_cast<size_t>(nodz) + 1, 0);
  std::vector<int> state(static_cast<size_t>(nodz) + 1, 0);
  const int lo = static_cast<int>(10000 * std::min(a, b)), hi = static_cast<int>(10000 * std::max(a, b));
  for (int c = 0; c < nc; ++c) {
    if (!is_selected(selected, c)) continue;
    dildit(c, nc, "Generating");
    int g = lo;
    if (a != b && hi > lo) g += std::rand() % (hi - lo);
    const double h = std::exp(-g / 10000.0);
    std::fill(threshold.begin(), threshold.end(), static_cast<int>(((1 - 1.0 / n) * h + 1.0 / n) * 10000));
    evolve(tree, list, threshold, 0, n, true, state);
    store_character(tree, c, state);
  }
  erdil();
}

void jc_chars_uniform_blen_dist() {
  nodaterror("generating data from a tree");
  const int tree_number = gtnu();
  const int* tree = model_tree(tree_number);
  const double a = gtdouble();
  double b = a;
  if (a >= 0 && gotc('-')) b = gtdouble();
  if (a < 0 || b < 0) errmsg("Branch length must be >= 0");
  const int n = gtnu();
  check_states(n, true);
  const std::vector<unsigned char> selected = read_generated_chars(true);
  randinit();
  effect_uniform_blen_dist(tree, n, selected.data(), a, b);
  const int k = count_selected(selected);
  if (a < b)
    myp("Generated %i-state data (tree %i, branch lengths %.4f-%.4f), for %i characters", n, tree_number, a, b, k);
  else
    myp("Generated %i-state data (tree %i, branch lengths %.4f), for %i characters", n, tree_number, a, k);
  erase_previous_modelt_groups_and_mark(tree_number);
  myp(" \n");
}

void only_some_jc_chars() {
  nodaterror("generating data from a tree");
  if (gotc('!')) {
    const int* tree = read_tag_lengths();
    const int n = gtnu();
    check_states(n, true);
    const std::vector<unsigned char> selected = read_generated_chars(false);
    randinit();
    jc_generate_data(tree, n, -1, selected.data());
    myp("Generated %i-state data (branch lengths in tag tree), for %i characters\n", n, count_selected(selected));
    myp(" \n");
    return;
  }
  const int tree_number = gtnu();
  const int* tree = model_tree(tree_number);
  const double p = gtdouble();
  const int stasis = p < 0 ? -1 : static_cast<int>((p + 1e-8) * 100);
  if (stasis < 0 || stasis > 10000) errmsg("Probability of stasis must be 0-100");
  const int n = gtnu();
  check_states(n, true);
  const std::vector<unsigned char> selected = read_generated_chars(false);
  randinit();
  jc_generate_data(tree, n, stasis, selected.data());
  const int k = count_selected(selected);
  if (stasis)
    myp("Generated %i-state data (tree %i, P(stasis)=%.2f), for %i characters", n, tree_number, stasis / 100.0, k);
  else
    myp("Generated %i-state data (tree %i, random branch lengths), for %i characters", n, tree_number, k);
  erase_previous_modelt_groups_and_mark(tree_number);
  myp(" \n");
}

void fill_exponential(double* table, int count, double rate) {
  // With a rate of 0 every term is 0: the limit, equal shares, is taken instead.
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += table[i] = rate > 0 ? rate * std::exp(-i * rate) : 1.0;
  double run = 0;
  for (int i = 0; i < count; ++i) {
    run += table[i] / sum;
    table[i] = run * 30000;
  }
}

void only_some_expo_chars() {
  nodaterror("generating data from a tree");
  if (gotc('(')) {
    const double l = gtdouble();
    if (l < 0 || !gotc(')')) errmsg("Give value of lambda in parentheses");
    lambda = l;
  }
  const int tree_number = gtnu();
  const int* tree = model_tree(tree_number);
  if (data_type == CONTINUOUS) errmsg("Can't generate continuous characters with exponential probs.");
  int n = gtnu();
  std::vector<unsigned char> selected;
  if (n <= 0) {
    n = 2;
    selected.assign(static_cast<size_t>(std::max(nc, 1)), 0);
    for (int c = 0; c < nc; ++c) selected[static_cast<size_t>(c)] = takes_generated_states(c);
  } else {
    check_states(n, false);
    selected = read_generated_chars(false);
  }
  randinit();
  const int present = terminals_in(tree);
  const int g = std::min(present / 2, 500);
  std::vector<double> table(static_cast<size_t>(std::max(g, 1)));
  fill_exponential(table.data(), g, lambda);
  // Internal nodes breadth-first from the root, then the taxa present.
  std::vector<int> order(static_cast<size_t>(nodz) + 1);
  int count = mkoptlist(order.data(), tree);
  for (int t = 0; t < nt; ++t)
    if (tree[t]) order[static_cast<size_t>(count++)] = t;
  std::vector<int> random_order(static_cast<size_t>(count));
  std::vector<char> changes(static_cast<size_t>(nodz) + 1);
  std::vector<int> state(static_cast<size_t>(nodz) + 1);
  const int most = nt / 2;
  for (int c = 0; c < nc; ++c) {
    if (!selected[static_cast<size_t>(c)]) continue;
    dildit(c, nc, "Generating");
    const int v = std::rand() % 30000;
    int k = most;
    for (int m = 1; m <= g; ++m)
      if (v <= table[static_cast<size_t>(m - 1)]) {
        k = std::min(m, most);
        break;
      }
    // A random order of the nodes other than the root; its first k change state.
    for (int i = 1; i < count; ++i) random_order[static_cast<size_t>(i - 1)] = order[static_cast<size_t>(i)];
    for (int i = count - 2; i > 0; --i)
      std::swap(random_order[static_cast<size_t>(i)], random_order[static_cast<size_t>(std::rand() % (i + 1))]);
    std::fill(changes.begin(), changes.end(), 0);
    for (int i = 0; i < k && i < count - 1; ++i) changes[static_cast<size_t>(random_order[static_cast<size_t>(i)])] = 1;
    state[static_cast<size_t>(nt)] = 0;
    for (int i = 1; i < count; ++i) {
      const int node = order[static_cast<size_t>(i)];
      const int parent = state[static_cast<size_t>(tree[node])];
      int s = parent;
      if (changes[static_cast<size_t>(node)]) {
        s = std::rand() % n;
        if (s == parent) s = (s + 1) % n;
      }
      state[static_cast<size_t>(node)] = s;
    }
    // The states present among the taxa, renumbered from 0 upwards.
    std::vector<int> renumber(static_cast<size_t>(n), -1);
    for (int t = 0; t < nt; ++t)
      if (tree[t]) renumber[static_cast<size_t>(state[static_cast<size_t>(t)])] = 0;
    for (int s = 0, next = 0; s < n; ++s)
      if (renumber[static_cast<size_t>(s)] == 0) renumber[static_cast<size_t>(s)] = next++;
    for (int t = 0; t < nt; ++t)
      state[static_cast<size_t>(t)] = tree[t] ? renumber[static_cast<size_t>(state[static_cast<size_t>(t)])] : 0;
    store_character(tree, c, state);
  }
  erdil();
  myp("Generated data for %i chars. (exp, Lambda=%.6f)", count_selected(selected), lambda);
  myp(" \n");
}

void keep_model_tree(const std::vector<int>& tree) {
  trinc(nullptr, 0);
  std::copy(tree.begin(), tree.end(), mem_tree[0]);
  if (treegroup && treegroupname && treegroupdef && num_treegroups > 0) {
    std::snprintf(treegroupname[0], static_cast<size_t>(Namesize), "model_tree");
    treegroupdef[0] |= 1u;
    treegroup[0][0] |= 1u;
  }
}
