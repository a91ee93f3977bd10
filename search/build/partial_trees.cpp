// Scoring of trees that do not yet hold every terminal: the three-terminal
// start tree from which implicit enumeration adds taxa, and the partial
// trees that the completion by Wagner addition fills. Both run the per-node
// down and up passes of the engine on the packed data, so that the final
// and branch sets are ready for the insertion checks that follow.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// The down pass of the bit-packed cells for the weighting in force.
int (*down_pass())(int) {
  if (dopiwe) return dodn_piwe;
  if (uniform_weights) return dodn_no_weights;
  return store_individual_weights ? dodn_individual_weights : dodn_global_weights;
}

// The root's final sets are its down-pass sets.
void root_final_from_down() {
  std::memcpy(pem[ntax].row[ROW_FINAL], pem[ntax].row[ROW_DOWN], sizeof(uint32_t) * static_cast<size_t>(char_cells));
  if (have_unpacked) copy_sankoff_costs_for_search();
}

// The node slots a partial tree uses: below its node count, never past the
// working arrays.
int slots_in_use(const int* tree) { return std::clamp(tree[ntax], ntax + 1, hinod); }

// Whether node v (not the root) is part of the partial tree.
bool present(const int* tree, int v) { return v != ntax && tree[v] != 0; }

}  // namespace

void short_mksis(const int* tree) {
  const int count = slots_in_use(tree);
  for (int v = 0; v < count; ++v) lef[v] = sis[v] = -1;
  for (int v = count - 1; v >= 0; --v) {
    if (!present(tree, v)) continue;
    const int p = tree[v];
    sis[v] = lef[p];
    lef[p] = v;
  }
}

int short_mkoptlist(const int*) {
  int n = 0;
  nodlist[n++] = ntax;
  for (int at = 0; at < n; ++at)
    for (int c = lef[nodlist[at]]; c >= 0; c = sis[c])
      if (c > ntax) nodlist[n++] = c;
  return n;
}

double netnitlen(int second, int third, int) {
  if (dopiwe) return calculate_tree_fits();
  const int node = ntax + 1;
  double score = step_lag;
  if (nc8 > 0) {
    int (*down)(int) = down_pass();
    score += down(node);
    score += down(ntax);
  }
  if (have_unpacked) {
    continuous_length = 0;
    score += xdodn(node);
    score += xdodn(ntax);
    if (is_for_ienum && engine_kind(CharKind::links).units() && engine_kind(CharKind::links).asymmetric())
      score -= engine_kind(CharKind::links).extra_steps();
  }
  if (true_num_cont) score += continuous_length / 1000 + continuous_step_lag;
  root_final_from_down();
  for (const int v : {node, second, third}) doup(v);
  if (have_unpacked)
    for (const int v : {node, second, third}) xdoup(v);
  return score;
}

double partial_schoptimize(int* tree) {
  short_mksis(tree);
  search_anc = tree;
  int (*down)(int) = down_pass();
  const int c = short_mkoptlist(tree);
  // The sibling chains become sister links: the second child of each node
  // takes the first as its sister and becomes the node's rig.
  const int count = slots_in_use(tree);
  for (int i = count - 1; i >= 0; --i) {
    if (!present(tree, i) || sis[i] >= 0) continue;
    const int p = tree[i];
    sis[i] = lef[p];
    rig[p] = i;
  }
  // Every counter starts afresh, the step-matrix, continuous and complex
  // ones too: the down passes add to them.
  const EngineKind& links = engine_kind(CharKind::links);
  if (links.units()) links.reset_steps();
  prepare_step_counters();
  long long total = step_lag;
  if (nc8 > 0)
    for (int at = c - 1; at >= 0; --at) total += down(nodlist[at]);
  if (have_unpacked) {
    continuous_length = 0;
    for (int at = c - 1; at >= 0; --at) total += xdodn(nodlist[at]);
  }
  double score = static_cast<double>(total);
  if (dopiwe) {
    score = calculate_tree_fits();
  } else {
    if (links.units()) score -= links.extra_steps();
    if (true_num_cont) score += continuous_length / 1000 + continuous_step_lag;
  }
  root_final_from_down();
  auto up_all = [&](void (*up)(int)) {
    for (int at = 1; at < c; ++at) up(nodlist[at]);
    for (int t = ntax - 1; t >= 0; --t)
      if (tree[t]) up(t);
  };
  if (nc8 > 0) up_all(doup);
  if (have_unpacked) up_all(xdoup);
  if (actlandnc > 0) score += engine_kind(CharKind::landmarks).score(nodlist, tree);
  return score;
}
