// Majority-rule consensus: the groups found in more than a cut percentage of
// the trees, each node labelled with its frequency; given a reference tree,
// the frequency of each of its groups among the trees. The group table counts
// the groups of every tree; the low-memory algorithm counts, in a hash of
// their sets, only as many groups as the taxa allow to reach the cut.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "compare/compare.h"
#include "compare/consensus_commands.h"
#include "compare/group_table.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

void (*check_macro_list)(int values, const char* what) = [](int, const char*) {};
void set_check_macro_list(void (*check)(int values, const char* what)) { check_macro_list = check; }

namespace {

bool used(const signed char* mask, int i) { return !mask || mask[i] > 0; }

int trees_used(const signed char* mask, int n) {
  int in_use = 0;
  for (int i = 0; i < n; ++i) in_use += used(mask, i);
  if (!in_use) errmsg("No trees specified");
  return in_use;
}

// The count a group must reach: found in more than cut percent of n trees.
int majority_threshold(int n, int cut) { return n * cut / 100 + 1; }

void majority_with_group_table(int** trees, int* result, int n, const signed char* mask, signed char* excluded,
                               int* counts) {
  ArenaMark low(ArenaMark::Low), high(ArenaMark::High);
  if (excluded)
    completexlist(mask, excluded, trees, n);
  else
    cons_taxa_in_use = nt;
  const int in_use = trees_used(mask, n);
  set_up_group_table(excluded);
  cons_trees_added = 0;
  const int ref = cons_ref_tree;
  if (ref < 0) {
    // A group first seen after the last_new'th tree can no longer reach the threshold.
    const int last_new = in_use - in_use * cons_cut_percent / 100;
    int added = 0;
    for (int i = 0; i < n; ++i) {
      if (!used(mask, i)) continue;
      dildit(added, in_use, "Counting groups");
      cons_cur_tree = trees[i];
      addgroups(excluded);
      if (++added > last_new) storenomore = 1;
    }
    cons_trees_added = majority_threshold(in_use, cons_cut_percent);
  } else {
    cons_cur_tree = trees[ref];
    addgroups(excluded);
    storenomore = 1;
    const int ref_groups = cons_group_count;
    int added = 0;
    for (int i = 0; i < n; ++i) {
      if (i == ref || !used(mask, i)) continue;
      dildit(added++, in_use, "Counting groups");
      cons_cur_tree = trees[i];
      addgroups(excluded);
    }
    cons_group_count = ref_groups;
    cons_trees_added = 0;
    if (!mask || mask[ref] <= 0)
      for (int g = 0; g < ref_groups; ++g) --gsstored[g].count;
  }
  formtree(result, counts, excluded);
}

// A word drawn for each taxon; the hash of a set is the XOR of the words of
// its taxa, so that a node's hash is the XOR of its children's.
uint64_t taxon_word(int t) {
  uint64_t z = static_cast<uint64_t>(t) * 0x9E3779B97F4A7C15ull + 0x243F6A8885A308D3ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The groups of one tree, each with the hash of its non-excluded taxa and,
// when asked for, their bit set. A group stands at the lowest node holding
// its set (a node whose taxa equal those of a child, some taxa set aside,
// repeats the child's group); single taxa are no groups.
struct TreeGroups {
  size_t words = static_cast<size_t>(nt + 31) / 32;
  std::vector<int> size, rep, inner;
  std::vector<uint64_t> hash;  // per node
  std::vector<uint32_t> sets;  // a row of words per internal node, from nt on
  std::vector<int> groups;     // positions in inner of the nodes that stand for a group
  std::vector<char> repeats;
  const uint32_t* set(int v) const { return sets.data() + static_cast<size_t>(v - nt) * words; }
  void of(const int* tree, const signed char* excluded, bool with_sets) {
    size.resize(static_cast<size_t>(nodz) + 1);
    rep.resize(static_cast<size_t>(nodz) + 1);
    hash.resize(static_cast<size_t>(nodz) + 1);
    calcusizes(tree, size.data(), rep.data(), excluded);
    inner.assign(nodlist, nodlist + (tree[nt] - nt));
    if (with_sets) sets.assign(static_cast<size_t>(nodz - nt + 1) * words, 0);
    // Children before parents; a terminal adds its taxon when it counts.
    for (size_t k = inner.size(); k-- > 0;) {
      const int v = inner[k];
      uint64_t h = 0;
      uint32_t* row = with_sets ? sets.data() + static_cast<size_t>(v - nt) * words : nullptr;
      for (int c = lef[v]; c >= 0; c = sis[c]) {
        if (c < nt) {
          if (!size[static_cast<size_t>(c)]) continue;
          h ^= taxon_word(c);
          if (row) row[c / 32] |= 1u << (c % 32);
        } else {
          h ^= hash[static_cast<size_t>(c)];
          if (!row) continue;
          const uint32_t* child = set(c);
          for (size_t w = 0; w < words; ++w) row[w] |= child[w];
        }
      }
      hash[static_cast<size_t>(v)] = h;
    }
    repeats.assign(static_cast<size_t>(nodz) + 1, 0);
    for (int x : inner)
      if (x != nt && size[static_cast<size_t>(x)] == size[static_cast<size_t>(tree[x])])
        repeats[static_cast<size_t>(tree[x])] = 1;
    groups.clear();
    for (size_t k = 0; k < inner.size(); ++k) {
      const int x = inner[k];
      if (!repeats[static_cast<size_t>(x)] && size[static_cast<size_t>(x)] > 1) groups.push_back(static_cast<int>(k));
    }
  }
};

// Counted groups, found by the hash of their sets (open addressing, the
// whole set compared when hashes agree; with no words, hashes alone are
// counted). Each keeps the tree and node where it was first met and the
// node's place in that tree's breadth-first list.
class GroupCounts {
 public:
  struct Entry {
    uint64_t hash;
    int count, tree, node, place, size;
  };
  explicit GroupCounts(size_t words) : words_(words) { rehash(64); }
  size_t size() const { return entries_.size(); }
  Entry& operator[](size_t e) { return entries_[e]; }
  const uint32_t* set(size_t e) const { return sets_.data() + e * words_; }
  // The entry holding the set bits, or -1.
  int find(const uint32_t* bits, uint64_t hash) const {
    return lookup(hash, [&](size_t e) { return std::equal(bits, bits + words_, set(e)); });
  }
  // The entry of a hash, for a table of hashes alone (no words).
  int find(uint64_t hash) const {
    return lookup(hash, [](size_t) { return true; });
  }
  int add(const uint32_t* bits, uint64_t hash, int count) {
    sets_.insert(sets_.end(), bits, bits + words_);
    return add(hash, count);
  }
  int add(uint64_t hash, int count) {
    if ((entries_.size() + 1) * 2 > slots_.size()) rehash(slots_.size() * 2);
    const int e = static_cast<int>(entries_.size());
    entries_.push_back({hash, count, -1, -1, -1, 0});
    place(e);
    return e;
  }
  // Lowers every count by one and drops the groups that reach 0.
  void lower_all() {
    size_t kept = 0;
    for (size_t e = 0; e < entries_.size(); ++e) {
      if (--entries_[e].count <= 0) continue;
      entries_[kept] = entries_[e];
      std::copy(set(e), set(e) + words_, sets_.begin() + static_cast<std::ptrdiff_t>(kept * words_));
      ++kept;
    }
    entries_.resize(kept);
    sets_.resize(kept * words_);
    rehash(slots_.size());
  }

 private:
  template <class Same>
  int lookup(uint64_t hash, Same same) const {
    for (size_t s = hash & mask_;; s = (s + 1) & mask_) {
      const int e = slots_[s];
      if (e < 0) return -1;
      if (entries_[static_cast<size_t>(e)].hash == hash && same(static_cast<size_t>(e))) return e;
    }
  }
  void place(int e) {
    size_t s = entries_[static_cast<size_t>(e)].hash & mask_;
    while (slots_[s] >= 0) s = (s + 1) & mask_;
    slots_[s] = e;
  }
  void rehash(size_t slots) {
    slots_.assign(slots, -1);
    mask_ = slots - 1;
    for (size_t e = 0; e < entries_.size(); ++e) place(static_cast<int>(e));
  }
  size_t words_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> sets_;
  std::vector<int> slots_;
  size_t mask_ = 0;
};

}  // namespace

// Each group is counted once per selected tree holding it and listed in the
// order of the tree where it is first found, then of its node's place in
// that tree's breadth-first list. A group that reaches the threshold is
// found in more than cut percent of the trees; to keep memory bounded by the
// taxa rather than by the trees, a first pass counts the hashes of the
// groups in bounded room, lowering every count when a new hash finds none
// (the hash of every group reaching the threshold survives that), and a
// second pass counts exactly, by their sets, the groups whose hash was kept.
// With a reference tree only its groups are counted.
void majority_on_low_budget(int** trees, int* result, int n, const signed char* mask, signed char* excluded,
                            int* counts) {
  note_lowmem_consensus();
  const int in_use = trees_used(mask, n);
  shortset(counts, nodz, 0);
  if (collapse_consensuses && current_collapsing_rule())
    errmsg(
        "Low memory majority rule can't be done with temporary collapsing\nCondense trees (excluding taxa, if needed) "
        "and then consense");
  const int ref_tree = cons_ref_tree;
  const int threshold = ref_tree < 0 ? majority_threshold(in_use, cons_cut_percent) : 0;
  cons_trees_added = threshold;
  TreeGroups groups;
  GroupCounts table(groups.words), hashes(0);
  int done = 0;
  if (ref_tree >= 0) {
    // The reference tree's groups, each counted once for that tree.
    groups.of(trees[ref_tree], excluded, true);
    for (int k : groups.groups) {
      const int x = groups.inner[static_cast<size_t>(k)];
      const int e = table.add(groups.set(x), groups.hash[static_cast<size_t>(x)], 1);
      table[static_cast<size_t>(e)].tree = ref_tree;
      table[static_cast<size_t>(e)].node = x;
      table[static_cast<size_t>(e)].place = k;
      table[static_cast<size_t>(e)].size = groups.size[static_cast<size_t>(x)];
    }
  } else {
    // A first pass over the hashes alone. A tree holds at most nt - 1
    // groups, so with room for more than (groups met) / threshold hashes,
    // the lowering cannot take the hash of a group that reaches the
    // threshold down to 0 (hashes shared by several groups only count more).
    const long long room = static_cast<long long>(in_use) * std::max(nt - 1, 1) / threshold + 1;
    for (int i = 0; i < n; ++i) {
      if (!used(mask, i)) continue;
      dildit(done++, 2LL * in_use, "Checking groups");
      groups.of(trees[i], excluded, false);
      for (int k : groups.groups) {
        const uint64_t h = groups.hash[static_cast<size_t>(groups.inner[static_cast<size_t>(k)])];
        const int e = hashes.find(h);
        if (e >= 0)
          ++hashes[static_cast<size_t>(e)].count;
        else if (static_cast<long long>(hashes.size()) < room)
          hashes.add(h, 1);
        else
          hashes.lower_all();
      }
    }
  }
  // Every selected tree (but the reference tree) counted once for each
  // group it holds: with a reference tree, its groups; otherwise the groups
  // whose hash was kept, stored when first met.
  for (int i = 0; i < n; ++i) {
    if (i == ref_tree || !used(mask, i)) continue;
    dildit(done++, ref_tree < 0 ? 2LL * in_use : in_use, "Checking groups");
    groups.of(trees[i], excluded, true);
    for (int k : groups.groups) {
      const int x = groups.inner[static_cast<size_t>(k)];
      const uint64_t h = groups.hash[static_cast<size_t>(x)];
      int found = table.find(groups.set(x), h);
      if (found < 0) {
        if (ref_tree >= 0 || hashes.find(h) < 0) continue;
        found = table.add(groups.set(x), h, 0);
        GroupCounts::Entry& e = table[static_cast<size_t>(found)];
        e.tree = i, e.node = x, e.place = k, e.size = groups.size[static_cast<size_t>(x)];
      }
      ++table[static_cast<size_t>(found)].count;
    }
  }
  std::vector<size_t> order;
  for (size_t e = 0; e < table.size(); ++e)
    if (table[e].count >= threshold) order.push_back(e);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return table[a].tree != table[b].tree ? table[a].tree < table[b].tree : table[a].place < table[b].place;
  });
  std::vector<MajorityCandidate> candidates;
  for (size_t e : order) candidates.push_back({table[e].tree, table[e].node, table[e].count, table[e].size});
  if (ref_tree >= 0 && (!mask || mask[ref_tree] < 1))
    for (auto& c : candidates) --c.count;
  erdil();
  low_budget_formtree(result, counts, excluded, candidates.data(), static_cast<int>(candidates.size()), trees);
}

void low_budget_formtree(int* result, int* counts, const signed char* excluded, const MajorityCandidate* candidates,
                         int number, int** trees) {
  std::vector<int> level(static_cast<size_t>(nodz) + 1, 0), members, list(static_cast<size_t>(nodz) + 1);
  for (int t = 0; t < nt; ++t) result[t] = excluded && excluded[t] > 0 ? 0 : nt;
  for (int v = nt + 1; v < nodz; ++v) result[v] = 0;
  level[static_cast<size_t>(nt)] = nt;
  result[nt] = nt + 1;
  for (int k = 0; k < number; ++k) {
    const MajorityCandidate& c = candidates[k];
    if (c.size <= 1 || c.size == cons_taxa_in_use || c.count < cons_trees_added) continue;
    if (k % 64 == 0) dildit(k, number, "Combining groups");
    const int* tree = trees[c.tree];
    const int listed = mklist(list.data(), tree, 0, c.node);
    members.clear();
    for (int j = 0; j < listed; ++j)
      if (list[static_cast<size_t>(j)] < nt && result[list[static_cast<size_t>(j)]])
        members.push_back(list[static_cast<size_t>(j)]);
    if (members.empty() || result[nt] >= nodz) continue;
    std::sort(members.begin(), members.end());
    const int fresh = result[nt];
    const int size = static_cast<int>(members.size());
    int p = result[members.front()];
    while (level[static_cast<size_t>(p)] < size) p = result[p];
    for (int k2 : members) {
      int x = k2;
      while (result[x] != p && result[x] != fresh) x = result[x];
      result[x] = fresh;
    }
    result[fresh] = p;
    level[static_cast<size_t>(fresh)] = size;
    if (counts) counts[fresh] = c.count;
    ++result[nt];
  }
  erdil();
  reset_nodz(result, counts);
}

void domajority(int** trees, int* result, int n, const signed char* mask, signed char* excluded, int* counts) {
  ArenaMark high(ArenaMark::High);
  shortset(counts, nodz, 0);
  const bool fits = enomem_for_strict();
  if (fits && !use_low_budget_only) {
    majority_with_group_table(trees, result, n, mask, excluded, counts);
    return;
  }
  // The low-memory algorithm cannot serve: the group table takes over for
  // good when it fits (after the warning, when one is due).
  auto switch_to_table = [&](const char* refusal, const char* caution) {
    if (!fits) errmsg(refusal);
    if (caution) warnem(caution);
    use_low_budget_only = 0;
    cons_lowmem_noted = 0;
    majority_with_group_table(trees, result, n, mask, excluded, counts);
  };
  bool marks = false;
  for (int t = 0; excluded && t < nt; ++t) marks |= excluded[t] > 0;
  if (marks)
    return switch_to_table(
        "Low memory majority rule doesn't allow exclusion of taxa,\nand RAM is insufficient for high-mem algorithms. "
        "You can\ncondense trees (excluding taxa, if needed) and then \nconsense with low-mem algorithms",
        "Low memory majority rule doesn't allow exclusion of taxa\nConsensus algorithm will be set to a more "
        "RAM-intensive type.\nElse, you can condense trees (excluding taxa, if needed) and\nthen consense with low-mem "
        "algorithms");
  if (collapse_consensuses && current_collapsing_rule())
    return switch_to_table(
        "Low memory majority rule can't be done with temporary collapsing,\nand RAM is insufficient for high-mem "
        "algorithms. You can condense\ntrees (excluding taxa, if needed) and then consense with low-mem\nalgorithms.",
        use_low_budget_only
            ? "Low memory majority rule can't be done with temporary collapsing\nConsensus algorithm will be set to a "
              "more RAM-intensive type.\nElse, you can condense trees (excluding taxa, if needed) and\nthen consense "
              "with low-mem algorithms"
            : nullptr);
  if (excluded && !use_low_budget_only)
    completexlist(mask, excluded, trees, n);
  else
    cons_taxa_in_use = nt;
  majority_on_low_budget(trees, result, n, mask, excluded, counts);
}

void build_majority_groups(int** trees, int* result, int n, signed char* excluded, int* counts) {
  domajority(trees, result, n, nullptr, excluded, counts);
}

namespace {

// Steps shared by the command and freqlist: the options, the lists, and the
// consensus or the reference tree's frequencies.
void run_majority(ConsensusRun& run) {
  start_consensus_run(run, &majorcut);
  if (run.ref < 0 && majorcut < 50) errmsg("Cannot do majority rule with cut < 50");
  Keep<int> reference_back(cons_ref_tree, run.ref);
  cons_cut_percent = majorcut;
  domajority(mem_tree, run.result, trees_in_mem, run.in.trees.data(), run.in.excluded.data(), run.values.data());
  erdil();
}

}  // namespace

void majoritycom() {
  ConsensusRun run;
  run_majority(run);
  const int n = run.in.listed;
  int* result = run.result;
  const int nodes = result[nt];
  if (run.ref < 0) {
    std::snprintf(treetitle, sizeof treetitle, "Majority rule tree (from %i trees, cut %i)", n, majorcut);
    set_jaksumtotfreq(run.values.data(), run.in.excluded.data(), nodes, n);
    if (run.in.store) {
      commit_consensus("calculated as tree", "Majority_rule_consensus");
      if (run.in.store == '*') return;
    }
  } else {
    std::snprintf(treetitle, sizeof treetitle, "Frequency of groups from tree %i, in %i trees", run.ref, n);
    set_jaksumtotfreq(run.values.data(), run.in.excluded.data(), nodes, n);
    if (usetables) {
      spewem(treetitle);
      for (int v = nt + 1; v < nodes; ++v)
        run.values[static_cast<size_t>(v)] = run.values[static_cast<size_t>(v)] * 100 / (n ? n : 1);
      std::snprintf(tabletitle, sizeof tabletitle, "Frequency values (node numbers refer to tree %i)", run.ref);
      printable(nt + 1, nodes, run.values.data());
      return;
    }
  }
  label_percentages(result, run.values.data(), n, false);
  drawtree(result, nt);
}

int macro_freqlist(int** array, int mode) {
  ConsensusRun run;
  run_majority(run);
  return hand_over_list(run, array, mode, "Majority_rule_consensus");
}

double do_major_for_jak(int kind, int reference, int** trees, int number, int* result, int cut, int label_tree,
                        int probability, signed char* excluded) {
  std::vector<int> counts(static_cast<size_t>(nodz), 0);
  {
    const Keep<char> no_breaks = keep_breakable(0);
    const Keep<char> no_collapsing = keep_collapse_consensuses(0);
    const Keep<int> in_memory = keep_trees_in_mem(number);
    Keep<int> ref(cons_ref_tree, reference);
    cons_cut_percent = cut;
    if (cut > 99) {
      build_strict_groups(trees, result, number, excluded, 0);
      for (int v = nt + 1; v < result[nt]; ++v) counts[static_cast<size_t>(v)] = number;
    } else {
      build_majority_groups(trees, result, number, use_low_budget_only ? nullptr : excluded, counts.data());
    }
    if (excluded)
      for (int t = 0; t < nt; ++t) excluded[t] = static_cast<signed char>(excluded[t] & 1);
  }
  erdil();
  if (kind == 4) return 0;
  int replicates = reference >= 0 ? number - 1 : number;
  if (!replicates) replicates = 1;
  std::snprintf(treetitle, sizeof treetitle, "Group freqs., %i replicates, cut=%i (tree %i) - ",
                reference >= 0 ? number - 1 : number, cut, label_tree);
  std::string kind_text;
  if (kind == 0)
    kind_text = fmt("Symmetric Resampling (P=%i)", probability);
  else if (kind == 1)
    kind_text = fmt("Jacknifing (P=%i)", probability);
  else if (kind == 2)
    kind_text = "Poisson Bootstrap";
  else if (kind == 3)
    kind_text = "Standard Bootstrap";
  std::strncat(treetitle, kind_text.c_str(), sizeof treetitle - std::strlen(treetitle) - 1);
  double sum = 0;
  for (int v = nt + 1; v < result[nt]; ++v) sum += counts[static_cast<size_t>(v)] * 100.0 / replicates;
  label_percentages(result, counts.data(), replicates, false);
  drawtree(result, nt);
  return sum;
}
