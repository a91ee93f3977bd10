// Node clusters of the working tree: forming them from the tree, resetting
// and refilling their sets, putting back the sets a clip disturbed,
// rebuilding them after a move, and restarting the cluster of taxon 0.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "trees/trees.h"

int numclusters = 0;

namespace {

constexpr int EMPTY_LOW = 2000000000;
constexpr int32_t NO_MINIMUM = 32700;
constexpr uint32_t EMPTY_SPAN = 65535;  // minimum 65535, maximum 0

inline int inter_cells() { return char_cells + nc16 + 1; }

// The state count of Sankoff field k (records from belowsan, one spare
// record after an odd 16-bit group).
int field_states(int k) {
  const int rec = belowsan + k + (k >= ncsan16 ? ncsan16 % 2 : 0);
  return indcc[rec].states;
}

void mark_whole(NodeCluster& c) {
  c.refresh = 1;
  c.unionlo = 0;
  c.unionhi = char_cells - 1;
  if (ands_in_use) {
    c.interlo = 0;
    c.interhi = char_cells - 1;
  }
}

void empty_ranges(NodeCluster& c) {
  c.unionlo = c.interlo = EMPTY_LOW;
  c.unionhi = c.interhi = 0;
}

void reset_minima(NodeCluster& c) {
  for (int k = 0; k < num_sankoff_chars; ++k) {
    const int n = field_states(k);
    std::fill(c.sankmin[k], c.sankmin[k] + n, NO_MINIMUM);
    std::fill(c.sankminsave[k], c.sankminsave[k] + n, NO_MINIMUM);
  }
  for (int i = 0; i < num_cont; ++i) c.contrange[i] = c.contsave[i] = EMPTY_SPAN;
}

void reset_cluster(NodeCluster& c) {
  c.refresh = 0;
  empty_ranges(c);
  std::fill(c.unionrow, c.unionrow + char_cells, 0u);
  std::fill(c.unionsave, c.unionsave + char_cells, 0u);
  if (ands_in_use) {
    std::fill(c.missmask, c.missmask + onlymissmat_size, ~0u);
    std::fill(c.interrow, c.interrow + inter_cells(), ~0u);
    std::fill(c.intersave, c.intersave + inter_cells(), ~0u);
    std::fill(c.interexact, c.interexact + inter_cells(), uint8_t{1});
    std::fill(c.unionexact, c.unionexact + inter_cells(), uint8_t{1});
  }
  if (have_unpacked) reset_minima(c);
}

void and_missing(NodeCluster& c, int node) {
  const uint32_t* m = onlymissmat[node];
  for (int w = 0; w < onlymissmat_size; ++w) c.missmask[w] &= m[w];
}

// The nodes of each cluster as the forming gave them, so that a cluster's
// sets are formed again from its own nodes without a walk of the whole tree.
// Each cluster has room for as many nodes as a member list (no cluster is
// formed larger); a list that would overflow leaves the lists unused.
class ClusterNodes {
 public:
  void start() {
    room_ = std::max(cluster_member_room, 1);
    clusters_ = std::max(maxclustnum, 0);
    count_.assign(static_cast<size_t>(clusters_), 0);
    nodes_.resize(static_cast<size_t>(clusters_) * static_cast<size_t>(room_));
    listed_ = 0;
    usable_ = true;
  }
  void add(int k, int v) {
    if (!usable_) return;
    if (k < 0 || k >= clusters_ || count_[static_cast<size_t>(k)] >= room_) {
      usable_ = false;
      return;
    }
    nodes_[static_cast<size_t>(k) * static_cast<size_t>(room_) +
           static_cast<size_t>(count_[static_cast<size_t>(k)]++)] = v;
    ++listed_;
  }
  bool usable() const { return usable_; }
  // Every node of the tree but the root is listed.
  bool whole_tree() const { return usable_ && listed_ == hinod - 1; }
  const int* begin(int k) const { return nodes_.data() + static_cast<size_t>(k) * static_cast<size_t>(room_); }
  const int* end(int k) const { return begin(k) + count_[static_cast<size_t>(k)]; }

 private:
  std::vector<int> nodes_, count_;
  int room_ = 0, clusters_ = 0, listed_ = 0;
  bool usable_ = false;
} cluster_nodes;

// The nodes of the clade of x (breadth-first, left child first) get cluster k.
void give_clade(int x, int k) {
  int n = 0;
  buf_isinclu[n++] = x;
  for (int at = 0; at < n; ++at) {
    const int v = buf_isinclu[at];
    isinclu[v] = k;
    cluster_nodes.add(k, v);
    if (v > ntax) {
      buf_isinclu[n++] = lef[v];
      buf_isinclu[n++] = rig[v];
    }
  }
}

// The clusters formed from the tree in lef / rig / sis / tnodsize. Cluster
// sizes keep within the room of the member lists laid out with the search
// memory, even when clustersize was raised since.
void form_clusters() {
  const int size = std::max(3, std::min(clustersize, cluster_member_room - 17));
  const int small = std::max(size - 7, 3);
  cluster_nodes.start();
  int j = 0;
  const bool only_outgroup = lef[ntax] == rig[ntax];
  int seeds = 0;
  if (!only_outgroup) waglist[seeds++] = sis[0];
  for (int at_seed = 0; at_seed < seeds; ++at_seed) {
    int work = 0;
    rootlist[work++] = waglist[at_seed];
    nodzin[j] = 0;
    int sum = 0, extra = 0;
    for (int at = 0; at < work; ++at) {
      // The clade's node count.
      const int x = rootlist[at], f = x >= ntax ? 2 * tnodsize[x] - 1 : 1;
      if (small < f && f <= size) {
        if (sum == 0) {
          give_clade(x, j);
          nodzin[j] = f;
          break;
        }
        const int k = j + 1 + extra++;
        give_clade(x, k);
        nodzin[k] = f;
      } else if (sum + f <= size + 7) {
        give_clade(x, j);
        sum += f;
        nodzin[j] += f;
      } else if (sum > size) {
        waglist[seeds++] = x;
      } else {
        isinclu[x] = j;
        cluster_nodes.add(j, x);
        ++sum;
        ++nodzin[j];
        if (x > ntax) {
          int* to = sum <= size ? rootlist : waglist;
          int& end = sum <= size ? work : seeds;
          to[end++] = lef[x];
          to[end++] = rig[x];
        }
      }
    }
    j += 1 + extra;
  }
  isinclu[0] = j;
  cluster_nodes.add(j, 0);
  isinclu[ntax] = j + 1;
  nodzin[j] = nodzin[j + 1] = 1;
  numclusters = j + 2;
  if (numclusters > maxclustnum) {
    const std::string text =
        fmt("Ooops! sorry internal error setting clusters\n--->> Too many clusters! (expected %i, have %i)\n",
            maxclustnum, numclusters);
    wipetag(&schtag);
    errmsg(text);
  }
}

// The cluster's union rows ORed with the node's branch set over cells lo .. hi.
void or_union(NodeCluster& c, const uint32_t* b, int lo, int hi) {
  for (int w = lo; w <= hi; ++w) {
    c.unionrow[w] |= b[w];
    c.unionsave[w] |= b[w];
  }
}
void and_inter(NodeCluster& c, const uint32_t* b, int lo, int hi) {
  for (int w = lo; w <= hi; ++w) {
    c.interrow[w] &= b[w];
    c.intersave[w] &= b[w];
  }
}

// The union rows of a cluster over cells lo .. hi formed anew as the OR of
// the branch sets of its n nodes: the row is built in place (it stays in the
// first cache level) and copied to its saved twin once. Compiled for AVX2 as
// well, chosen when the processor has it; the result is the same bit for bit.
__attribute__((target_clones("avx2", "default"))) void union_of_nodes(NodeCluster& c, const int* nodes, int n, int lo,
                                                                      int hi) {
  uint32_t* __restrict row = c.unionrow;
  std::fill(row + lo, row + hi + 1, 0u);
  for (int i = 0; i < n; ++i) {
    const uint32_t* __restrict b = pem[nodes[i]].row[ROW_BRANCH];
    for (int w = lo; w <= hi; ++w) row[w] |= b[w];
  }
  std::copy(row + lo, row + hi + 1, c.unionsave + lo);
}

// The sets of a cluster (rows, minima, ranges and their change marks), but
// not its member lists, which stay with the slot.
void take_sets(NodeCluster& to, const NodeCluster& from) {
  NodeCluster c = from;
  c.ndest = to.ndest;
  c.nroot = to.nroot;
  c.members = to.members;
  c.rootmembers = to.rootmembers;
  to = c;
}

// For each new cluster, the old one whose sets it takes over (-1: none).
// With every node in the member lists, each cluster's nodes are read one
// after the other: a cluster whose nodes all had one old number takes that
// cluster when no node of it went to another cluster.
void sources_from_lists(int old_count, std::vector<int>& source) {
  static std::vector<int> claims;
  static std::vector<char> split;
  const size_t slots = source.size();
  claims.assign(slots, 0);
  split.assign(slots, 0);
  for (int k = 0; k < numclusters; ++k) {
    const int *first = cluster_nodes.begin(k), *last = cluster_nodes.end(k);
    if (first == last) continue;
    const int from = old_isinclu[*first];
    const int* v = first + 1;
    while (v < last && old_isinclu[*v] == from) ++v;
    if (v == last && from >= 0 && from < old_count) {
      source[static_cast<size_t>(k)] = from;
      ++claims[static_cast<size_t>(from)];
      continue;
    }
    for (v = first; v < last; ++v) {
      const int was = old_isinclu[*v];
      if (was >= 0 && static_cast<size_t>(was) < slots) split[static_cast<size_t>(was)] = 1;
    }
  }
  for (int k = 0; k < numclusters; ++k) {
    const int from = source[static_cast<size_t>(k)];
    if (from >= 0 && (from == k || claims[static_cast<size_t>(from)] != 1 || split[static_cast<size_t>(from)]))
      source[static_cast<size_t>(k)] = -1;
  }
}

// The same by a walk of all nodes, when the lists do not hold them all.
void sources_from_nodes(int old_count, std::vector<int>& source) {
  static std::vector<int> old_size, new_size;
  const size_t slots = source.size();
  old_size.assign(slots, 0);
  new_size.assign(slots, 0);
  for (int v = 0; v < hinod; ++v) {
    if (v == ntax) continue;
    const int was = old_isinclu[v], now = isinclu[v];
    if (was >= 0 && was < maxclustnum) ++old_size[static_cast<size_t>(was)];
    if (now < 0 || now >= numclusters) continue;
    ++new_size[static_cast<size_t>(now)];
    int& from = source[static_cast<size_t>(now)];
    // -1: no node seen yet; -2: the nodes came from different clusters.
    if (from == -1)
      from = was >= 0 && was < old_count ? was : -2;
    else if (from != was)
      from = -2;
  }
  for (int k = 0; k < numclusters; ++k) {
    const int from = source[static_cast<size_t>(k)];
    if (from < 0 || from == k || new_size[static_cast<size_t>(k)] != old_size[static_cast<size_t>(from)])
      source[static_cast<size_t>(k)] = -1;
  }
}

// A move leaves most clusters with the same nodes, but the clusters are
// numbered in the order they are formed, so that a change near the root
// numbers every later cluster anew. A cluster whose nodes are all the nodes
// of one old cluster takes that cluster's sets with their change marks, and
// its nodes count as staying where they were: only the clusters whose nodes
// really changed are formed again. The slots that gave their sets and took
// none get the sets left over, marked to be formed whole. Returns the number
// of clusters renumbered, and marks in `renumbered` the slots that took the
// sets of another.
int follow_renumbered_clusters(int old_count, std::vector<char>& renumbered) {
  static std::vector<int> source;
  static std::vector<char> gave;
  static std::vector<NodeCluster> saved;
  const size_t slots = static_cast<size_t>(maxclustnum);
  source.assign(slots, -1);
  gave.assign(slots, 0);
  renumbered.assign(slots, 0);
  if (cluster_nodes.whole_tree())
    sources_from_lists(old_count, source);
  else
    sources_from_nodes(old_count, source);
  int count = 0;
  for (int k = 0; k < numclusters; ++k) {
    const int from = source[static_cast<size_t>(k)];
    if (from < 0) continue;
    renumbered[static_cast<size_t>(k)] = 1;
    gave[static_cast<size_t>(from)] = 1;
    ++count;
  }
  if (!count) return 0;
  // The slots involved, their sets kept before any is overwritten.
  saved.resize(slots);
  for (int k = 0; k < maxclustnum; ++k)
    if (gave[static_cast<size_t>(k)] || renumbered[static_cast<size_t>(k)]) saved[static_cast<size_t>(k)] = clusmat[k];
  // The sets of the slots that take sets and gave none are left over.
  static std::vector<int> left_over;
  left_over.clear();
  for (int k = 0; k < numclusters; ++k)
    if (renumbered[static_cast<size_t>(k)] && !gave[static_cast<size_t>(k)]) left_over.push_back(k);
  for (int k = 0; k < numclusters; ++k)
    if (renumbered[static_cast<size_t>(k)])
      take_sets(clusmat[k], saved[static_cast<size_t>(source[static_cast<size_t>(k)])]);
  size_t next = 0;
  for (int k = 0; k < maxclustnum; ++k) {
    if (!gave[static_cast<size_t>(k)] || renumbered[static_cast<size_t>(k)]) continue;
    take_sets(clusmat[k], saved[static_cast<size_t>(left_over[next++])]);
    mark_whole(clusmat[k]);
  }
  return count;
}

}  // namespace

void setup_node_clusters(int keep) {
  const int old = numclusters;
  form_clusters();
  if (!keep) {
    for (int k = 0; k < maxclustnum; ++k) reset_cluster(clusmat[k]);
    if (engine_kind(CharKind::links).units())
      for (int k = 0; k < maxclustnum; ++k) engine_kind(CharKind::links).cluster_clear(k);
    if (ands_in_use)
      for (int v = hinod - 1; v >= 0; --v)
        if (isinclu[v] < numclusters) and_missing(clusmat[isinclu[v]], v);
    return;
  }
  for (int k = std::max(old, 0); k < numclusters; ++k) mark_whole(clusmat[k]);
}

void setup_node_clusters_twin() { setup_node_clusters(1); }

void add_node_to_cluster_minima(int node) {
  NodeCluster& c = clusmat[isinclu[node]];
  for (int k = 0; k < num_sankoff_chars; ++k) {
    const int32_t* cost = wkcostmat[node].vec[COST_BRANCH][k];
    int32_t *mins = c.sankmin[k], *saved = c.sankminsave[k];
    for (int s = field_states(k) - 1; s >= 0; --s)
      if (cost[s] < mins[s]) mins[s] = saved[s] = cost[s];
  }
  if (engine_kind(CharKind::links).units()) engine_kind(CharKind::links).cluster_add(node);
  const uint32_t* b = contmat ? contmat[node].row[2] : nullptr;
  for (int i = 0; i < num_cont; ++i) {
    const uint32_t span = c.contrange[i];
    const uint32_t lo = std::min(range_lo(span), range_lo(b[i])), hi = std::max(range_hi(span), range_hi(b[i]));
    c.contrange[i] = c.contsave[i] = make_range(lo, hi);
  }
}

void add_node_to_cluster_sets(int node, int withsets) {
  if (withsets) {
    NodeCluster& c = clusmat[isinclu[node]];
    const uint32_t* b = pem[node].row[ROW_BRANCH];
    or_union(c, b, nc8, char_cells - 1);
    if (ands_in_use) and_inter(c, b, nc8, char_cells - 1);
  }
  add_node_to_cluster_minima(node);
}

void refresh_cluster_sets() {
  for (int k = 0; k < numclusters; ++k) {
    NodeCluster& c = clusmat[k];
    if (!c.refresh) continue;
    c.refresh = 0;
    if (c.unionlo < EMPTY_LOW) std::copy(c.unionsave + c.unionlo, c.unionsave + c.unionhi + 1, c.unionrow + c.unionlo);
    if (ands_in_use && (c.interlo < EMPTY_LOW || c.unionlo < EMPTY_LOW)) {
      // Both marks are set back over the larger of the two changed ranges.
      const int top = std::max(c.interlo < EMPTY_LOW ? c.interhi : 0, c.unionlo < EMPTY_LOW ? c.unionhi : 0);
      std::fill(c.interexact, c.interexact + top + 1, uint8_t{1});
      std::fill(c.unionexact, c.unionexact + top + 1, uint8_t{1});
      if (c.interlo < EMPTY_LOW)
        std::copy(c.intersave + c.interlo, c.intersave + c.interhi + 1, c.interrow + c.interlo);
    }
    for (int f = 0; f < num_sankoff_chars; ++f)
      std::copy(c.sankminsave[f], c.sankminsave[f] + field_states(f), c.sankmin[f]);
    empty_ranges(c);
    if (num_cont) std::copy(c.contsave, c.contsave + num_cont, c.contrange);
  }
  if (engine_kind(CharKind::links).units()) engine_kind(CharKind::links).clusters_back();
}

void rebuild_node_clusters(bool shape_settled) {
  std::copy(isinclu, isinclu + hinod, old_isinclu);
  if (!shape_settled) {
    binmksis(search_anc);
    binoptlist(search_anc, nodlist);
  }
  const int old_count = numclusters;
  setup_node_clusters_twin();
  // With intersection clusters every changed cluster is formed again from its
  // nodes, whose exact marks a renumbered cluster would not carry.
  static std::vector<char> renumbered;
  const bool follow = !ands_in_use && follow_renumbered_clusters(old_count, renumbered) > 0;
  int moved = 0;
  // A node that changed cluster: its old slot is formed again whole, unless
  // the slot now holds a renumbered cluster, which lost nothing of its sets.
  const auto came_in = [&](int v, int was) {
    if (was < maxclustnum && !(follow && was >= 0 && renumbered[static_cast<size_t>(was)])) mark_whole(clusmat[was]);
    nuclulist[moved++] = v;
  };
  if (cluster_nodes.whole_tree()) {
    // The nodes of a renumbered cluster stay where they were.
    for (int k = 0; k < numclusters; ++k) {
      if (follow && renumbered[static_cast<size_t>(k)]) continue;
      for (const int *v = cluster_nodes.begin(k), *last = cluster_nodes.end(k); v < last; ++v)
        if (old_isinclu[*v] != k) came_in(*v, old_isinclu[*v]);
    }
  } else {
    for (int v = 0; v < hinod; ++v) {
      if (v == ntax) continue;
      const int now = isinclu[v];
      if (follow && now >= 0 && now < numclusters && renumbered[static_cast<size_t>(now)]) continue;
      if (now != old_isinclu[v]) came_in(v, old_isinclu[v]);
    }
  }
  // A cluster marked to be formed whole gets every set of every node below,
  // the nodes that came into it included: they are not added a second time.
  static std::vector<char> whole;
  whole.assign(static_cast<size_t>(std::max({numclusters, maxclustnum, 0})), 0);
  for (int k = 0; k < numclusters; ++k) {
    const NodeCluster& c = clusmat[k];
    whole[static_cast<size_t>(k)] = c.refresh && c.unionlo == 0 && c.unionhi == char_cells - 1 &&
                                    (!ands_in_use || (c.interlo == 0 && c.interhi == char_cells - 1));
  }
  for (int k = 0; k < numclusters; ++k) {
    NodeCluster& c = clusmat[k];
    if (!c.refresh) continue;
    if (c.unionlo < EMPTY_LOW) {
      std::fill(c.unionrow + c.unionlo, c.unionrow + c.unionhi + 1, 0u);
      std::fill(c.unionsave + c.unionlo, c.unionsave + c.unionhi + 1, 0u);
    }
    if (ands_in_use && (c.interlo < EMPTY_LOW || c.unionlo < EMPTY_LOW)) {
      // The only-missing mask is reset here and so is recomputed from the
      // members below whichever range asked for the rebuild: a mask left all
      // ones would tell the checkers that every cell is missing.
      std::fill(c.missmask, c.missmask + onlymissmat_size, ~0u);
      const int top = std::max(c.interlo < EMPTY_LOW ? c.interhi : 0, c.unionlo < EMPTY_LOW ? c.unionhi : 0);
      std::fill(c.interexact, c.interexact + top + 1, uint8_t{1});
      std::fill(c.unionexact, c.unionexact + top + 1, uint8_t{1});
      if (c.interlo < EMPTY_LOW) {
        std::fill(c.interrow + c.interlo, c.interrow + c.interhi + 1, ~0u);
        std::fill(c.intersave + c.interlo, c.intersave + c.interhi + 1, ~0u);
      }
    }
    if (have_unpacked) reset_minima(c);
  }
  // The sets of the clusters to refresh formed again from their nodes (each
  // set a union, intersection, least or span: the order of the nodes
  // changes nothing).
  const auto refresh_from = [](NodeCluster& c, int v) {
    const uint32_t* b = pem[v].row[ROW_BRANCH];
    if (c.unionlo < EMPTY_LOW) or_union(c, b, c.unionlo, c.unionhi);
    if (ands_in_use && (c.interlo < EMPTY_LOW || c.unionlo < EMPTY_LOW)) {
      and_missing(c, v);
      if (c.interlo < EMPTY_LOW) and_inter(c, b, c.interlo, c.interhi);
    }
    if (have_unpacked) add_node_to_cluster_minima(v);
  };
  if (cluster_nodes.usable()) {
    for (int k = 0; k < numclusters; ++k) {
      NodeCluster& c = clusmat[k];
      if (!c.refresh) continue;
      const int *first = cluster_nodes.begin(k), *last = cluster_nodes.end(k);
      if (!ands_in_use && !have_unpacked) {
        if (c.unionlo < EMPTY_LOW) union_of_nodes(c, first, static_cast<int>(last - first), c.unionlo, c.unionhi);
        continue;
      }
      for (const int* v = first; v < last; ++v) refresh_from(c, *v);
    }
  } else {
    for (int v = 0; v < hinod; ++v)
      if (v != ntax && isinclu[v] < numclusters && clusmat[isinclu[v]].refresh) refresh_from(clusmat[isinclu[v]], v);
  }
  for (int k = 0; k < numclusters; ++k) {
    clusmat[k].refresh = 0;
    empty_ranges(clusmat[k]);
  }
  for (int at = 0; at < moved; ++at) {
    const int v = nuclulist[at];
    const int k = isinclu[v];
    if (k >= 0 && k < numclusters && whole[static_cast<size_t>(k)]) continue;
    NodeCluster& c = clusmat[k];
    const uint32_t* b = pem[v].row[ROW_BRANCH];
    or_union(c, b, 0, nc8 - 1);
    if (ands_in_use) {
      and_missing(c, v);
      and_inter(c, b, 0, nc8 - 1);
    }
    if (have_unpacked) add_node_to_cluster_sets(v, 1);
  }
  rebuild_complex_clusters(nullptr);
}

void restart_outgroup_cluster() {
  NodeCluster& c = clusmat[isinclu[0]];
  mark_whole(c);
  PackedNodeSets& t = pem[0];
  std::copy(t.row[ROW_DOWN], t.row[ROW_DOWN] + char_cells, t.row[ROW_BRANCH]);
  std::copy(t.row[ROW_DOWN], t.row[ROW_DOWN] + char_cells, c.unionrow);
  if (ands_in_use) std::copy(t.row[ROW_DOWN], t.row[ROW_DOWN] + char_cells, c.interrow);
  for (int i = 0; i < num_cont; ++i) c.contrange[i] = contmat[0].row[2][i] = contmat[0].row[0][i];
  if (engine_kind(CharKind::links).units()) engine_kind(CharKind::links).cluster_of_one(0);
  if (use_constraints && tbring) {
    for (PackedNodeSets* rows : {cpempos, cpemneg})
      if (rows) {
        const int cells = rows == cpempos ? cncpos : cncneg;
        std::copy(rows[0].row[ROW_DOWN], rows[0].row[ROW_DOWN] + cells, rows[0].row[ROW_BRANCH]);
      }
  }
}

// The complexes' part is rebuilt whole, not only where the packed rows
// changed: the complexes' own updates widen clusters that the rows leave
// alone, and a cluster must never go back to the sets of an earlier tree.
void rebuild_complex_clusters(const int* tree) {
  const EngineKind& links = engine_kind(CharKind::links);
  if (!links.units()) return;
  for (int k = 0; k < maxclustnum; ++k) links.cluster_clear(k);
  const int end = tree ? std::min(tree[ntax], hinod) : hinod;
  for (int v = 0; v < end; ++v)
    if (v != ntax && isinclu[v] < numclusters && (!tree || tree[v] != 0)) links.cluster_add(v);
}

void fill_cluster_wagner() {
  for (int v = 0; v < search_anc[ntax]; ++v)
    if (v != ntax && search_anc[v] == 0 && v != 0) isinclu[v] = numclusters;
  for (int k = 0; k < numclusters; ++k) {
    clusmat[k].refresh = 0;
    clusmat[k].unionlo = EMPTY_LOW;
    clusmat[k].unionhi = 0;
  }
  int n = 0;
  waglist[n++] = sis[0];
  for (int at = 0; at < n; ++at) {
    const int v = waglist[at];
    NodeCluster& c = clusmat[isinclu[v]];
    or_union(c, pem[v].row[ROW_BRANCH], 0, char_cells - 1);
    add_node_to_cluster_minima(v);
    if (v > ntax) {
      waglist[n++] = lef[v];
      waglist[n++] = rig[v];
    }
  }
}

int count_big_clusters() {
  int big = 0;
  for (int k = 0; k < numclusters; ++k)
    if (nodzin[k] > clustersize + 6) ++big;
  return big;
}
