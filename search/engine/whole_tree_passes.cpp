// Whole-tree search passes: a tree scored whole on the packed search data,
// leaving at every node the state sets that the move checkers read (down
// pass D and children's union U, final set F and branch set B), and the
// partial trees of rebuilding.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/engine/engine_kernels.h"
#include "search/engine/field_rules.h"
#include "search/search.h"
#include "trees/trees.h"

double onedimwhole = 0, twodimwhole = 0, continuous_length = 0;

namespace {

using field_rules::down_word;
using field_rules::load2;
using field_rules::store2;

// The down pass of the bit-packed cells of one node for the weighting in force.
using DownPass = int (*)(int);

DownPass choose_down_pass() {
  if (dopiwe) return dodn_piwe;
  if (uniform_weights) return dodn_no_weights;
  return store_individual_weights ? dodn_individual_weights : dodn_global_weights;
}

// Down pass of the bit-packed words of a node, calling flagged(first
// record of the word pair, the pair's 64 bits of empty-field flags, word
// index) for each word (or pair of words) with an empty field. The down
// pass of tree fusing leaves the union rows alone.
template <bool with_union = true, class Flagged>
inline void down_words(int node, Flagged&& flagged) {
  const uint32_t* l = pem[lef[node]].row[ROW_DOWN];
  const uint32_t* r = pem[rig[node]].row[ROW_DOWN];
  uint32_t* d = pem[node].row[ROW_DOWN];
  uint32_t* u = pem[node].row[ROW_UNION];
  field_rules::for_each_group([&]<int W>(int s, int e, int first) {
    constexpr int per_word = 32 / W;
    int i = s;
    for (; i + 2 <= e; i += 2) {
      uint64_t dd, uu;
      const uint64_t f = down_word<W>(load2(l + i), load2(r + i), dd, uu);
      store2(d + i, dd);
      if constexpr (with_union) store2(u + i, uu);
      if (f) flagged.template operator()<W>(first + (i - s) * per_word, f, i);
    }
    if (i < e) {
      uint32_t uu;
      const uint64_t f = down_word<W>(l[i], r[i], d[i], uu);
      if constexpr (with_union) u[i] = uu;
      if (f) flagged.template operator()<W>(first + (i - s) * per_word, f, i);
    }
  });
}

void record_fusing_steps(int node, int steps) {
  if (prepare_fusing) fuse_steps[node] += steps;
}

// The node's branch set folded into its node cluster during TBR.
void fold_into_cluster(int node, const uint32_t* b) {
  NodeCluster& c = clusmat[isinclu[node]];
  for (int w = 0; w < nc8; ++w) c.unionsave[w] = c.unionrow[w] |= b[w];
  if (ands_in_use)
    for (int w = 0; w < nc8; ++w) c.intersave[w] = c.interrow[w] &= b[w];
}

// The root's final row is its down-pass row.
void copy_root_final() {
  std::memcpy(pem[ntax].row[ROW_FINAL], pem[ntax].row[ROW_DOWN], sizeof(uint32_t) * static_cast<size_t>(char_cells));
}

}  // namespace

int dodn_no_weights(int node) {
  const int steps = engine_kernels.down_rows(pem[lef[node]].row[ROW_DOWN], pem[rig[node]].row[ROW_DOWN],
                                             pem[node].row[ROW_DOWN], pem[node].row[ROW_UNION]);
  record_fusing_steps(node, steps);
  return steps;
}

int dodn_individual_weights(int node) {
  int sum = 0;
  down_words(node, [&]<int W>(int first, uint64_t f, int) {
    const PackedCharRecord* rec = indcc + first;
    for (; f; f &= f - 1) sum += rec[std::countr_zero(f) / W].weight;
  });
  record_fusing_steps(node, sum);
  return sum;
}

int dodn_global_weights(int node) {
  int sum = 0;
  down_words(node, [&]<int W>(int, uint64_t f, int word) {
    sum += std::popcount(static_cast<uint32_t>(f)) * globwts[word];
    if (f >> 32) sum += std::popcount(static_cast<uint32_t>(f >> 32)) * globwts[word + 1];
  });
  record_fusing_steps(node, sum);
  return sum;
}

int dodn_piwe(int node) {
  down_words(node, [&]<int W>(int first, uint64_t f, int) {
    PackedCharRecord* rec = indcc + first;
    for (; f; f &= f - 1) ++rec[std::countr_zero(f) / W].steps;
  });
  return 0;
}

int dodn_piwe_for_fusing(int node) {
  int* n = fuse_indsteps[node];
  const int *a = fuse_indsteps[lef[node]], *b = fuse_indsteps[rig[node]];
  for (int k = 0; k < num_packed_chars; ++k) n[k] = a[k] + b[k];
  down_words<false>(node, [&]<int W>(int first, uint64_t f, int) {
    for (; f; f &= f - 1) ++n[first + std::countr_zero(f) / W];
  });
  return 0;
}

void doup(int node) {
  const uint32_t* p = pem[search_anc[node]].row[ROW_FINAL];
  PackedNodeSets& n = pem[node];
  if (node < ntax)
    engine_kernels.up_terminal(p, n.row[ROW_DOWN], n.row[ROW_BRANCH]);
  else
    engine_kernels.up_internal(p, n.row[ROW_DOWN], n.row[ROW_UNION], n.row[ROW_FINAL], n.row[ROW_BRANCH]);
  if (tbring) fold_into_cluster(node, n.row[ROW_BRANCH]);
}

void prepare_step_counters() {
  // The complexes count from their own baselines.
  if (engine_kind(CharKind::links).units()) engine_kind(CharKind::links).reset_steps();
  if (dopiwe) {
    for (int i = 0; i < non_sankoff_chars; ++i)
      indcc[i].steps = indcc[i].internal_steps + basic_steps_offset - indcc[i].base_steps;
    for (int i = non_sankoff_chars; i < totnc; ++i) indcc[i].steps = indcc[i].internal_steps - indcc[i].base_steps;
    for (int i = 0; i < num_cont; ++i) contcodes[i].steps = contcodes[i].internal_steps - contcodes[i].min_steps;
    return;
  }
  // Outside implied weighting no score reads the counters, but every pass
  // adds to them: all start at 0 so that they never overflow.
  for (int i = 0; i < totnc; ++i) indcc[i].steps = 0;
  for (int i = 0; i < num_cont; ++i) contcodes[i].steps = 0;
}

double schoptimize(int* tree, int mode) {
  close_clip_undo();
  if (doautowt) return selfoptimize(tree, 1);
  binmksis(tree);
  search_anc = tree;
  const DownPass down = choose_down_pass();
  const int n = binoptlist(tree, nodlist);
  if (tbring) {
    if (ands_in_use)
      for (int at = n - 1; at >= 0; --at) set_onlymissmat(nodlist[at]);
    setup_node_clusters(0);
  }
  double score = 0;
  if (mode < 4) {
    const EngineKind& links = engine_kind(CharKind::links);
    const EngineKind& landmarks = engine_kind(CharKind::landmarks);
    const int complexes = links.units();
    if (complexes) links.reset_steps();
    long long total = step_lag;
    prepare_step_counters();
    // Reset whatever the unpacked characters are: with only constant
    // continuous characters no pass runs and the length is 0.
    continuous_length = 0;
    if (nc8 > 0)
      for (int at = n - 1; at >= 0; --at) total += down(nodlist[at]);
    if (have_unpacked) {
      for (int at = n - 1; at >= 0; --at) total += xdodn(nodlist[at]);
    }
    if (actlandnc > 0) leave_out_landmark_sets();
    if (dopiwe) {
      score = calculate_tree_fits();
    } else {
      score = static_cast<double>(total);
      if (complexes) score -= links.extra_steps();
      if (true_num_cont) score += continuous_length / 1000 + continuous_step_lag;
    }
    if (actlandnc > 0) {
      onedimwhole = score;
      leave_out_landmark_sets();
      twodimwhole = landmarks.score(nodlist, tree);
      if (dopiwe && xdopiwe_stat) twodimwhole += landmarks.constant_fits();
      score += twodimwhole;
      landmarks.tree_to_set(0);
      landmarks.mark_supported(tree);
    }
    if (mode <= 1) return score;
  }
  copy_root_final();
  if (have_unpacked) copy_sankoff_costs_for_search();
  if (nc8 > 0) {
    for (int at = 1; at < n; ++at) doup(nodlist[at]);
    if (mode == 3)
      for (int t = ntax - 1; t >= 0; --t)
        if (tree[t]) doup(t);
  }
  if (have_unpacked) {
    for (int at = 1; at < n; ++at) xdoup(nodlist[at]);
    if (mode == 3)
      for (int t = ntax - 1; t >= 0; --t)
        if (tree[t]) xdoup(t);
  }
  return score;
}

double optimize_for_swapping(int* tree) { return schoptimize(tree, 3); }

double optimize_for_limited_swapping(int* tree) { return schoptimize(tree, 1); }

namespace {

// The internal nodes that the landmark passes of a partial tree visit, the
// root first and each node before its descendants, with the sibling links
// those passes follow. The rebuild keeps only lef and rig of the partial
// tree, and its htulist also holds the free slots and the nodes of detached
// clades, which the passes would read as nodes of the tree.
int* landmark_node_list(const int* tree) {
  static std::vector<int> list;
  list.assign(1, ntax);
  for (size_t at = 0; at < list.size() && list.size() <= static_cast<size_t>(hinod); ++at) {
    const int v = list[at];
    sis[lef[v]] = rig[v];
    sis[rig[v]] = lef[v];
    for (const int child : {lef[v], rig[v]})
      if (child >= ntax && tree[child] == v) list.push_back(child);
  }
  return list.data();
}

}  // namespace

void schoptimize_for_rebuilding(int* tree) {
  close_clip_undo();
  search_anc = tree;
  const DownPass down = choose_down_pass();
  prepare_step_counters();
  // Slots the partial tree does not use have no children to read: they are
  // left to the clearing at the end.
  auto down_all = [&](int (*dn)(int)) {
    for (int at = ntax - 2; at >= 0; --at)
      if (htulist[at] == ntax || tree[htulist[at]]) dn(htulist[at]);
  };
  if (nc8 > 0) down_all(down);
  if (have_unpacked) down_all(xdodn);
  copy_root_final();
  if (have_unpacked) copy_sankoff_costs_for_search();
  auto up_all = [&](void (*up)(int)) {
    for (int at = 1; at <= ntax - 2; ++at)
      if (tree[htulist[at]]) up(htulist[at]);
    for (int t = ntax - 1; t >= 0; --t)
      if (tree[t] && tree[tree[t]]) up(t);
  };
  if (nc8 > 0) up_all(doup);
  if (have_unpacked) up_all(xdoup);
  if (actlandnc > 0) {
    for (int i = 0; i < hinod; ++i)
      if (!tree[i]) tree[i] = i;
    engine_kind(CharKind::landmarks).score(landmark_node_list(tree), tree);
    for (int i = 0; i < hinod; ++i)
      if (tree[i] == i) tree[i] = 0;
  }
  for (int v = ntax; v < hinod; ++v)
    if (!tree[v]) set_all_to_zero(v);
}

void set_all_to_zero(int node) {
  std::memset(pem[node].row[ROW_DOWN], 0, sizeof(uint32_t) * static_cast<size_t>(char_cells));
  std::memset(pem[node].row[ROW_FINAL], 0, sizeof(uint32_t) * static_cast<size_t>(char_cells));
  if (!have_unpacked) return;
  const int first = first_sankoff32_record();
  for (int k = 0; k < ncsan32; ++k) {
    const size_t bytes = sizeof(int32_t) * indcc[first + k].states;
    std::memset(wkcostmat[node].vec[COST_DOWN][ncsan16 + k], 0xFF, bytes);
    std::memset(wkcostmat[node].vec[COST_FINAL][ncsan16 + k], 0xFF, bytes);
  }
  for (int c = 0; c < num_cont; ++c) contmat[node].row[0][c] = contmat[node].row[1][c] = 0;
}

namespace {
const char* bits_of(int value, char* text) {
  for (int b = 0; b < 32; ++b) text[b] = (static_cast<uint32_t>(value) >> b & 1) ? '1' : '0';
  text[32] = 0;
  return text;
}
char hhls[33], hhrs[33];
}  // namespace

const char* hls(int value) { return bits_of(value, hhls); }
const char* hrs(int value) { return bits_of(value, hhrs); }
