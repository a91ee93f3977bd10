// The group table: the groups of the trees added so far, each a bit set over
// the taxa with a checksum word, matched against the nodes of every tree
// added and counted. Consensus trees are built from the groups that reach a
// count; frequency differences subtract the most frequent contradicting group.
#include "compare/group_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "trees/trees.h"

GroupRecord* gsstored = nullptr;
uint32_t** cons_group_sets = nullptr;
int cons_group_count = 0, cons_group_capacity = 0;
uint32_t** cons_node_sets = nullptr;
int* cons_node_sizes = nullptr;
int* cons_cur_tree = nullptr;
int nodcnt = 0;
int cons_set_words = 0;
int cons_trees_added = 0;
char storenomore = 0;
double cons_value_cut = 0;
int *cons_contra_counts = nullptr, *cons_block_ends = nullptr, cons_quiet_contra = 0;
int use_single_tree = 0;

char ignore_unshared_taxa = 1;
char usetables = 0;
int majorcut = 50, freqdifcut = 0, relativecut = 0;

void set_consensus_cuts(int major, int freqdif) {
  majorcut = major;
  freqdifcut = freqdif;
}

int cons_ref_tree = -1, cons_cut_percent = 0;
char excluding_taxa = 0;
int cons_taxa_in_use = 0;

namespace {

bool excluded_taxon(const signed char* excluded, int t) { return excluded && excluded[t] > 0; }

// The stored groups by checksum word: a chain per bucket, newest group
// first, so that a node's set is compared only with the groups sharing its
// checksum word, in the order of a search from the newest group back. It
// indexes groups 0 .. indexed-1; a table emptied or cut back by its caller
// (cons_group_count lowered) is cut back here before the next search, newest
// first, which leaves every chain as it was before those groups came.
struct GroupIndex {
  std::vector<int> head;      // newest group of each bucket, -1 = none
  std::vector<int> next;      // the next older group of the same bucket
  std::vector<uint32_t> key;  // the checksum word each group was indexed under
  std::vector<int> settled;   // groups whose pending mark the last tree cleared
  int indexed = 0;
  uint32_t mask = 0;

  size_t bucket(uint32_t k) const { return (static_cast<uint64_t>(k) * 0x9E3779B97F4A7C15ull >> 32) & mask; }
  void clear() {
    head.assign(64, -1);
    mask = 63;
    indexed = 0;
    settled.clear();
  }
  void link(int g, uint32_t k) {
    if (next.size() <= static_cast<size_t>(g)) {
      next.resize(static_cast<size_t>(g) * 2 + 64);
      key.resize(next.size());
    }
    key[static_cast<size_t>(g)] = k;
    int& h = head[bucket(k)];
    next[static_cast<size_t>(g)] = h;
    h = g;
  }
  void add(int g, uint32_t k) {
    if (static_cast<size_t>(g) >= head.size() / 2) {
      // Twice as many buckets, the groups linked again oldest first.
      head.assign(head.size() * 2, -1);
      mask = static_cast<uint32_t>(head.size() - 1);
      for (int o = 0; o < g; ++o) link(o, key[static_cast<size_t>(o)]);
    }
    link(g, k);
    indexed = g + 1;
  }
  // Follows the table: drops the groups beyond its count, indexes those
  // stored without it.
  void follow() {
    if (head.empty()) clear();
    while (indexed > cons_group_count) {
      --indexed;
      head[bucket(key[static_cast<size_t>(indexed)])] = next[static_cast<size_t>(indexed)];
    }
    while (indexed < cons_group_count) {
      settled.push_back(indexed);
      add(indexed, cons_group_sets[indexed][cons_set_words]);
    }
  }
  // Every stored group pending again: only those the last tree settled
  // (the others still are).
  void all_pending() {
    for (int g : settled)
      if (g < cons_group_count) gsstored[g].pending = 1;
    settled.clear();
  }
};

GroupIndex group_index;

// Copies a node's set (with its checksum word) into the next group row and
// fills its record.
void store_group(int node, int support) {
  if (cons_group_count == cons_group_capacity) {
    // The sets grow in place at the low end; the records get a block just
    // below them at the high end and move down into its start.
    cons_group_sets =
        reinterpret_cast<uint32_t**>(locraso(reinterpret_cast<void**>(cons_group_sets), cons_group_capacity,
                                             cons_group_capacity + nodz, cons_set_words + 1, sizeof(uint32_t)));
    GroupRecord* below = hiram_of<GroupRecord>(static_cast<uint64_t>(nodz));
    std::memmove(below, gsstored, sizeof(GroupRecord) * static_cast<size_t>(cons_group_capacity));
    gsstored = below;
    cons_group_capacity += nodz;
  }
  const uint32_t* set = cons_node_sets[node];
  std::memcpy(cons_group_sets[cons_group_count], set, sizeof(uint32_t) * static_cast<size_t>(cons_set_words + 1));
  GroupRecord& g = gsstored[cons_group_count++];
  g.first_word = g.last_word = 0;
  for (int w = 0; w < cons_set_words; ++w)
    if (set[w]) {
      g.first_word = w;
      break;
    }
  for (int w = cons_set_words - 1; w >= 0; --w)
    if (set[w]) {
      g.last_word = w;
      break;
    }
  g.size = cons_node_sizes[node];
  g.pending = 0;
  g.count = support;
  group_index.settled.push_back(cons_group_count - 1);
  group_index.add(cons_group_count - 1, set[cons_set_words]);
}

bool same_set(const uint32_t* a, const uint32_t* b) {
  if (a[cons_set_words] != b[cons_set_words]) return false;
  for (int w = cons_set_words - 1; w >= 0; --w)
    if (a[w] != b[w]) return false;
  return true;
}

// The checksum word of a node's set: the XOR of its words.
void finish_node(int v) {
  uint32_t* row = cons_node_sets[v];
  uint32_t sum = 0;
  for (int w = 0; w < cons_set_words; ++w) sum ^= row[w];
  row[cons_set_words] = sum;
}

void add_child(int v, int c) {
  uint32_t* row = cons_node_sets[v];
  const uint32_t* child = cons_node_sets[c];
  for (int w = 0; w < cons_set_words; ++w) row[w] |= child[w];
  cons_node_sizes[v] += cons_node_sizes[c];
}

void clear_node(int v) {
  std::memset(cons_node_sets[v], 0, sizeof(uint32_t) * static_cast<size_t>(cons_set_words + 1));
  cons_node_sizes[v] = 0;
}

void curse_dobis(int node) {
  clear_node(node);
  for (int j = nodcnt - 1; j >= 0; --j) {
    if (j == nt || cons_cur_tree[j] != node) continue;
    if (j < nt && !cons_cur_tree[j]) continue;
    if (j > nt) curse_dobis(j);
    add_child(node, j);
  }
  finish_node(node);
}

// The tree of the groups that pass the test: each group is hung below the
// smallest node already built that holds it (groups must be compatible).
template <class Enters, class Record>
void build_from_groups(int* result, const signed char* excluded, Enters enters, Record record) {
  ArenaMark scratch;
  int* level = scratch.take<int>(nodz + 1);
  for (int t = 0; t < nt; ++t) result[t] = nt;
  level[nt] = nt;
  result[nt] = nt + 1;
  for (int g = 0; g < cons_group_count; ++g) {
    const GroupRecord& rec = gsstored[g];
    if (rec.size <= 1 || rec.size == cons_taxa_in_use || !enters(g)) continue;
    const uint32_t* set = cons_group_sets[g];
    int lowest = -1;
    for (int w = rec.first_word; w <= rec.last_word && lowest < 0; ++w)
      if (set[w]) lowest = w * 32 + flobix(set[w]);
    if (lowest < 0 || lowest >= nt) continue;
    const int fresh = result[nt];
    if (fresh >= nodz) break;  // a binary tree is full: the groups were not compatible
    int p = result[lowest];
    while (level[p] < rec.size) p = result[p];
    for (int w = rec.first_word; w <= rec.last_word; ++w)
      for (uint32_t bits = set[w]; bits; bits &= bits - 1) {
        const int k = w * 32 + flobix(bits);
        int x = k;
        while (result[x] != p && result[x] != fresh) x = result[x];
        result[x] = fresh;
      }
    result[fresh] = p;
    level[fresh] = rec.size;
    record(fresh, g);
    ++result[nt];
  }
  if (excluded)
    for (int t = 0; t < nt; ++t)
      if (excluded[t] > 0 && result[t] == nt) result[t] = 0;
}

}  // namespace

void initmpbits(const signed char* excluded) {
  for (int k = 0; k < nt; ++k) {
    std::memset(cons_node_sets[k], 0, sizeof(uint32_t) * static_cast<size_t>(cons_set_words + 1));
    if (excluded_taxon(excluded, k)) {
      cons_node_sizes[k] = 0;
    } else {
      cons_node_sets[k][k / 32] = 1u << (k % 32);
      cons_node_sets[k][cons_set_words] = cons_node_sets[k][k / 32];
      cons_node_sizes[k] = 1;
    }
  }
}

void set_up_group_table(const signed char* excluded) {
  cons_set_words = (nt + 31) / 32;
  cons_node_sets = reinterpret_cast<uint32_t**>(loray(nodz, cons_set_words + 1, sizeof(uint32_t)));
  cons_node_sizes = loram_of<int>(static_cast<uint64_t>(nodz));
  gsstored = hiram_of<GroupRecord>(static_cast<uint64_t>(nodz));
  cons_group_sets = reinterpret_cast<uint32_t**>(loray(nodz, cons_set_words + 1, sizeof(uint32_t)));
  initmpbits(excluded);
  cons_group_count = 0;
  cons_group_capacity = nodz;
  storenomore = 0;
  group_index.clear();
}

void dobis(int node) {
  if (node != nt || vailram() < 3ull * static_cast<uint64_t>(nodcnt + 1) * 4) {
    curse_dobis(node);
    return;
  }
  ArenaMark scratch;
  int* first = scratch.take<int>(nodcnt + 1);
  int* next = scratch.take<int>(nodcnt + 1);
  int* list = scratch.take<int>(nodcnt + 1);
  for (int i = 0; i <= nodcnt; ++i) first[i] = next[i] = -1;
  // Child lists, from every present terminal up to the first node already linked.
  for (int t = 0; t < nt; ++t) {
    if (!cons_cur_tree[t]) continue;
    for (int x = t;;) {
      const int p = cons_cur_tree[x];
      const bool linked = first[p] >= 0;
      next[x] = first[p];
      first[p] = x;
      if (linked || p == nt) break;
      x = p;
    }
  }
  int n = 0;
  list[n++] = nt;
  for (int i = 0; i < n; ++i)
    for (int c = first[list[i]]; c >= 0; c = next[c])
      if (c > nt) list[n++] = c;
  for (int i = n - 1; i >= 0; --i) {
    const int v = list[i];
    clear_node(v);
    for (int c = first[v]; c >= 0; c = next[c]) add_child(v, c);
    finish_node(v);
  }
}

void consensus_support_marks(int* tree, int* marks, const signed char* excluded) {
  if (collapse_consensuses)
    mark_supported(tree, marks, excluded);
  else
    nocollapse(tree, marks, excluded);
}

void addgroups(const signed char* excluded) {
  nodcnt = cons_cur_tree[nt];
  const int earlier = cons_group_count;
  dobis(nt);
  consensus_support_marks(cons_cur_tree, issupp, excluded);
  group_index.follow();
  group_index.all_pending();
  for (int i = nt; i < nodcnt; ++i) {
    if (cons_node_sizes[i] == nt) continue;
    const uint32_t* set = cons_node_sets[i];
    const int size = cons_node_sizes[i];
    bool matched = false;
    // Only groups with the node's checksum word can match: its chain holds
    // them newest first.
    const int bound = excluding_taxa ? cons_group_count : earlier;
    for (int g = group_index.head[group_index.bucket(set[cons_set_words])]; g >= 0;
         g = group_index.next[static_cast<size_t>(g)]) {
      if (g >= bound) continue;
      GroupRecord& rec = gsstored[g];
      if (rec.size != size || rec.count < cons_trees_added || !same_set(cons_group_sets[g], set)) continue;
      if (rec.pending && issupp[i]) {
        rec.count += issupp[i];
        rec.pending = 0;
        group_index.settled.push_back(g);
      }
      matched = true;
      break;
    }
    if (!matched && !storenomore) store_group(i, issupp[i]);
  }
}

void formtree(int* result, int* counts, const signed char* excluded) {
  build_from_groups(
      result, excluded, [](int g) { return gsstored[g].count >= cons_trees_added; },
      [&](int node, int g) {
        if (counts) counts[node] = gsstored[g].count;
      });
  reset_nodz(result, counts);
}

void groups_to_tree(int* result, int* counts) { formtree(result, counts, nullptr); }

void formtree_doublep(int* result, double* node_values, const double* group_values, const signed char* excluded) {
  build_from_groups(
      result, excluded, [&](int g) { return group_values[g] >= cons_value_cut; },
      [&](int node, int g) {
        if (node_values) node_values[node] = group_values[g];
      });
  reset_nodz_doublep(result, node_values);
}

void completexlist(const signed char* tree_mask, signed char* excluded, int* const* trees, int n) {
  for (int t = 0; t < nt; ++t)
    if (excluded[t] < 0) excluded[t] = 0;
  auto count_in_use = [&] {
    int in_use = nt;
    for (int t = 0; t < nt; ++t)
      if (excluded[t] > 0) --in_use;
    if (in_use <= 1) errmsg("consensus of", in_use, "taxa?");
    return in_use;
  };
  if (!ignore_unshared_taxa && jaking != 1) {
    cons_taxa_in_use = count_in_use();
    if (cons_taxa_in_use < nt) excluding_taxa = 1;
    return;
  }
  ArenaMark scratch;
  int* list = scratch.take<int>(nodz + 1);
  unsigned char* reached = scratch.take<unsigned char>(nt);
  for (int i = n - 1; i >= 0; --i) {
    if (tree_mask && tree_mask[i] <= 0) continue;
    const int* tree = trees[i];
    if (tree[nt] == 2 * nt - 1) continue;
    std::memset(reached, 0, static_cast<size_t>(nt));
    const int count = mklist(list, tree, 0, nt);
    for (int k = 0; k < count; ++k)
      if (list[k] < nt) reached[list[k]] = 1;
    for (int t = 0; t < nt; ++t)
      if (!reached[t]) excluded[t] = static_cast<signed char>(excluded[t] | 2);
  }
  cons_taxa_in_use = count_in_use();
  if (cons_taxa_in_use < nt) excluding_taxa = 1;
}

void calcusizes(const int* tree, int* sizes, int* reps, const signed char* excluded) {
  for (int t = 0; t < nt; ++t) {
    const bool out = excluded_taxon(excluded, t);
    sizes[t] = out ? 0 : 1;
    reps[t] = out ? -1 : t;
  }
  const int n = mkoptlist(nodlist, tree);
  for (int i = n - 1; i >= 0; --i) {
    const int v = nodlist[i];
    sizes[v] = 0;
    reps[v] = -1;
    for (int c = lef[v]; c >= 0; c = sis[c]) {
      sizes[v] += sizes[c];
      if (reps[c] >= 0) reps[v] = reps[c];
    }
  }
}

// Words outside the overlap of the two ranges hold taxa the other lacks.
bool groups_conflict(int a, int b) {
  const GroupRecord &ga = gsstored[a], &gb = gsstored[b];
  const int lo = std::max(ga.first_word, gb.first_word), hi = std::min(ga.last_word, gb.last_word);
  const uint32_t *sa = cons_group_sets[a], *sb = cons_group_sets[b];
  bool shared = false;
  bool a_only = ga.first_word < lo || ga.last_word > hi;
  bool b_only = gb.first_word < lo || gb.last_word > hi;
  for (int w = lo; w <= hi; ++w) {
    shared |= (sa[w] & sb[w]) != 0;
    a_only |= (sa[w] & ~sb[w]) != 0;
    b_only |= (sb[w] & ~sa[w]) != 0;
    if (shared && a_only && b_only) return true;
  }
  return false;
}

namespace {

// docontra by counts: two groups that conflict never occur in one tree, so
// their counts add up to the trees at most. A group's most frequent
// contradicting group is the first, by decreasing count, that is stored
// from another tree, passes that test and conflicts with it: the groups are
// sorted by count once and each group looks down the list until it finds
// one (or the counts reach 0).
void contra_by_counts(int trees) {
  const int count = cons_group_count;
  std::vector<int> block(static_cast<size_t>(count)), order(static_cast<size_t>(count));
  for (int g = 0, b = 0; g < count; ++g) {
    while (cons_block_ends[b] <= g) ++b;
    block[static_cast<size_t>(g)] = b;
    order[static_cast<size_t>(g)] = g;
  }
  std::stable_sort(order.begin(), order.end(), [](int a, int b) { return gsstored[a].count > gsstored[b].count; });
  for (int i = 0; i < count; ++i) {
    if (!cons_quiet_contra) dildit(i, count, "Comparing groups");
    const GroupRecord& gi = gsstored[i];
    const int room = trees - gi.count;
    auto k = std::partition_point(order.begin(), order.end(), [&](int g) { return gsstored[g].count > room; });
    for (; k != order.end(); ++k) {
      const GroupRecord& gk = gsstored[*k];
      if (gk.count <= 0) break;
      if (block[static_cast<size_t>(*k)] == block[static_cast<size_t>(i)]) continue;
      if (gi.last_word < gk.first_word || gk.last_word < gi.first_word) continue;
      if (!groups_conflict(i, *k)) continue;
      cons_contra_counts[i] = gk.count;
      break;
    }
  }
}

}  // namespace

void docontra(int trees) {
  const int count = cons_group_count;
  for (int g = 0; g < count; ++g) cons_contra_counts[g] = 0;
  if (!cons_quiet_contra) erdil();
  if (!use_single_tree) {
    contra_by_counts(trees);
    for (int g = 0; g < count; ++g) gsstored[g].count -= cons_contra_counts[g];
    if (!cons_quiet_contra) erdil();
    return;
  }
  int block = 0;
  for (int i = 0; i + 1 < count; ++i) {
    if (!cons_quiet_contra) dildit(i, count, "Comparing groups");
    // Groups of one tree never conflict: i is compared with the groups stored
    // from later trees only.
    while (cons_block_ends[block] <= i) ++block;
    for (int k = cons_block_ends[block]; k < count; ++k) {
      const GroupRecord &gi = gsstored[i], &gk = gsstored[k];
      if (!use_single_tree && gk.count > trees - gi.count) continue;
      if (gk.count <= cons_contra_counts[i] && gi.count <= cons_contra_counts[k]) continue;
      if (gi.last_word < gk.first_word || gk.last_word < gi.first_word) continue;
      if (!groups_conflict(i, k)) continue;
      cons_contra_counts[i] = std::max(cons_contra_counts[i], gk.count);
      cons_contra_counts[k] = std::max(cons_contra_counts[k], gi.count);
    }
  }
  for (int g = 0; g < count; ++g) gsstored[g].count -= cons_contra_counts[g];
  if (!cons_quiet_contra) erdil();
}
