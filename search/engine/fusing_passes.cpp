// The scoring side of tree fusing: a down pass of a whole tree that keeps,
// for every node, what the subtree below it costs (weighted steps, or under
// implied weighting the steps of each character), and can set every node's
// down-pass data aside in its branch slots, where the pass of a second tree
// does not overwrite them; the fit of a tree from its root's counts; and the
// moving of the root onto the branch of another terminal, by exchanging the
// places and the data of that terminal and taxon 0.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "trees/trees.h"

int prepare_fusing = 0;
int* fuse_steps = nullptr;
int** fuse_indsteps = nullptr;
double* contfuse_steps = nullptr;
int** contfuse_indsteps = nullptr;

namespace {

// While it lives, the record counters hold the root's counts of the fusing
// pass and the root's counts the counters, so that the tree fits read the
// former; then both are given back.
class RootCountsAsCounters {
 public:
  RootCountsAsCounters() { exchange(); }
  ~RootCountsAsCounters() { exchange(); }
  RootCountsAsCounters(const RootCountsAsCounters&) = delete;
  RootCountsAsCounters& operator=(const RootCountsAsCounters&) = delete;

 private:
  static void exchange() {
    int* r = fuse_indsteps[ntax];
    for (int k = 0; k < totnc; ++k) std::swap(indcc[k].steps, r[k]);
    if (num_cont) {
      int* c = contfuse_indsteps[ntax];
      for (int i = 0; i < num_cont; ++i) std::swap(contcodes[i].steps, c[i]);
    }
  }
};

// Every node's down-pass data copied into its branch slots.
void keep_down_pass_data() {
  const int first = first_sankoff32_record();
  for (int v = hinod - 1; v >= 0; --v) {
    std::memcpy(pem[v].row[ROW_BRANCH], pem[v].row[ROW_DOWN], sizeof(uint32_t) * static_cast<size_t>(char_cells));
    if (!have_unpacked) continue;
    for (int k = 0; k < ncsan32; ++k) {
      const int f = ncsan16 + k;
      std::memcpy(wkcostmat[v].vec[COST_BRANCH][f], wkcostmat[v].vec[COST_DOWN][f],
                  sizeof(int32_t) * static_cast<size_t>(std::max<int>(indcc[first + k].states, 0)));
    }
    if (num_cont) std::memcpy(contmat[v].row[2], contmat[v].row[0], sizeof(uint32_t) * static_cast<size_t>(num_cont));
  }
}

}  // namespace

double fusoptimize(int* tree, int keep, int* sizes) {
  close_clip_undo();
  binmksis(tree);
  search_anc = tree;
  int (*down)(int) = dodn_piwe_for_fusing;
  int (*xdown)(int) = xdodn_piwe_for_fusing;
  if (!dopiwe) {
    down = uniform_weights ? dodn_no_weights : store_individual_weights ? dodn_individual_weights : dodn_global_weights;
    xdown = xdodn_for_fusing;
  }
  const int n = binoptlist(tree, nodlist);
  for (int i = hinod - 1; i >= ntax; --i) sizes[i] = tnodsize[i];
  long long total = step_lag;
  double score;
  {
    Keep<int> fusing(prepare_fusing, 1);
    continuous_length = 0;
    for (int at = n - 1; at >= 0; --at) {
      const int node = nodlist[at];
      fuse_steps[node] = fuse_steps[lef[node]] + fuse_steps[rig[node]];
      if (nc8 > 0) total += down(node);
      if (have_unpacked) total += xdown(node);
    }
    if (dopiwe) {
      score = calculate_tree_fits_for_fusing();
    } else {
      score = static_cast<double>(total);
      if (engine_kind(CharKind::links).units()) score -= engine_kind(CharKind::links).extra_steps();
      if (true_num_cont) score += continuous_length / 1000 + continuous_step_lag;
    }
  }
  if (keep) keep_down_pass_data();
  return score;
}

double calculate_tree_fits_for_fusing() {
  int* r = fuse_indsteps[ntax];
  for (int k = 0; k < non_sankoff_chars; ++k)
    r[k] += basic_steps_offset + indcc[k].internal_steps - indcc[k].base_steps;
  for (int k = non_sankoff_chars; k < totnc; ++k) r[k] += indcc[k].internal_steps - indcc[k].base_steps;
  for (int i = 0; i < num_cont; ++i) contfuse_indsteps[ntax][i] += contcodes[i].internal_steps - contcodes[i].min_steps;
  const RootCountsAsCounters counts;
  return calculate_tree_fits();
}

void setrootforfuse(int t, int* tree) {
  if (have_asymmetric || engine_kind(CharKind::links).asymmetric())
    errmsg("Sorry, cannot try different rerootings for fuses with Sankoff asymmetric costs");
  if (use_constraints) errmsg("Sorry, cannot try different rerootings for fuses with constraints");
  if (t == 0) return;
  search_anc = tree;
  binmksis(tree);
  // Terminal t takes the place of taxon 0 beside the root, and taxon 0 the
  // place of t under t's parent p.
  const int top = ntax, p = tree[t];
  if (p == top) {
    // Both hang from the root: they trade slots, and the root stays.
    std::swap(lef[top], rig[top]);
    switch_pems(t);
    return;
  }
  const int s0 = sis[0], st = sis[t];
  (lef[top] == 0 ? lef[top] : rig[top]) = t;
  (lef[p] == t ? lef[p] : rig[p]) = 0;
  tree[t] = top;
  tree[0] = p;
  sis[t] = s0;
  sis[s0] = t;
  sis[0] = st;
  sis[st] = 0;
  // The root goes onto the branch of slot 0 again.
  reroot_clipped(0, top);
  switch_pems(t);
}

void switch_pems(int t) {
  if (t == 0) return;
  close_clip_undo();
  std::swap(pem[0].row[ROW_DOWN], pem[t].row[ROW_DOWN]);
  if (!have_unpacked) return;
  for (PackedNodeSets* view : {spem16, xpem32, spemsan16, xpemsan32})
    if (view) std::swap(view[0].row[ROW_DOWN], view[t].row[ROW_DOWN]);
  if (wkcostmat) std::swap(wkcostmat[0].vec[COST_DOWN], wkcostmat[t].vec[COST_DOWN]);
  if (contmat) std::swap(contmat[0].row[0], contmat[t].row[0]);
}
