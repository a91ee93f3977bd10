// Agreement subtrees: the largest set of taxa on which all the listed trees
// have the same topology, with that topology as a tree.
//
// The strict consensus of the trees (the skeleton) splits the problem: every
// skeleton node is a clade in every tree, so which taxa of one child clade
// can be kept does not depend on the other children, and a node only has to
// choose which of its children to keep, each weighing its own agreement
// size. A set of children is acceptable when every tree, read with one
// representative per child, has the same groups among them; any two
// children always are. The exact method searches the children sets depth
// first, largest children first; the approximate one (binary trees) clips
// the smallest part of every conflict with the first tree and then puts
// clipped taxa back one by one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "compare/compare.h"
#include "compare/pruning.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

using Words = std::vector<uint64_t>;

int popcount(const uint64_t* a, const uint64_t* mask, int words) {
  int n = 0;
  for (int w = 0; w < words; ++w) n += __builtin_popcountll(a[w] & mask[w]);
  return n;
}

bool equal_under(const uint64_t* a, const uint64_t* b, const uint64_t* mask, int words) {
  for (int w = 0; w < words; ++w)
    if ((a[w] ^ b[w]) & mask[w]) return false;
  return true;
}

// One polytomy being solved: per listed tree, one row of child bits for
// every node of that tree between the polytomy's match and its children.
struct ChildSets {
  int words = 0;
  std::vector<Words> rows;     // rows[i]: the rows of tree i, words each
  std::vector<int> row_count;  // per tree
};

class Agreement {
 public:
  std::vector<int*> trees;          // the listed trees, the reference first
  std::vector<signed char> absent;  // nodz bytes: taxa absent from every tree
  std::vector<int> skel;            // the skeleton, finally the agreement subtree
  std::vector<std::vector<int>> kids;
  std::vector<int> sizes;                                // terminals below each skeleton node
  std::vector<int> upper;                                // agreement size of each solved skeleton node
  std::vector<std::vector<std::vector<int>>> solutions;  // per node: clip sets (children removed)
  std::vector<std::vector<int>> counts;                  // per tree: taxa in play below each node
  std::vector<int> forced_taxa;                          // intermediate method: taxa kept by the clipping (1)
  bool all = false;                                      // every best clip set is kept
  long long inclusions = 0;

  void build_skeleton() {
    skel.assign(static_cast<size_t>(nodz), 0);
    std::vector<signed char> ex = absent;
    shortset(issupp, nodz, 1);
    dostrict(trees.data(), skel.data(), static_cast<int>(trees.size()), nullptr, ex.data(), 0);
    kids = children_of(skel.data());
    sizes.assign(static_cast<size_t>(nodz), 0);
    nodsizes(skel.data(), sizes.data());
    counts.assign(trees.size(), {});
    for (size_t i = 0; i < trees.size(); ++i) count_in_play(trees[i], absent.data(), counts[i]);
  }

  // Internal skeleton nodes, parents first.
  std::vector<int> node_list() const {
    std::vector<int> list{nt};
    for (size_t k = 0; k < list.size(); ++k)
      for (int c : kids[static_cast<size_t>(list[k])])
        if (c >= nt) list.push_back(c);
    return list;
  }

  int match(size_t tree, int node) const {
    if (node < nt) return node;
    return matching_node(trees[tree], counts[tree], first_terminal(kids, node), sizes[static_cast<size_t>(node)]);
  }

  // Solves every node children first.
  void solve_all() {
    upper.assign(static_cast<size_t>(nodz), 1);
    solutions.assign(static_cast<size_t>(nodz), {});
    const std::vector<int> list = node_list();
    check_clip_room();
    for (size_t k = list.size(); k-- > 0;) {
      solve(list[k]);
      check_clip_room();
    }
  }

  // Keeping every clip set needs room; when the memory runs short only one
  // agreement subtree is kept from there on.
  void check_clip_room() {
    if (!all || vailram() >= 12 * static_cast<uint64_t>(nodz)) return;
    erdil();
    all = false;
    newln();
    spewem("Note: not enough memory to store all the clippings");
    spewem("Only one agreement subtree will be stored/listed");
    newln();
  }

  // Nothing to decide: every polytomy of the skeleton is shared by all the
  // trees, so the whole skeleton is the one agreement subtree. (Equal
  // bounds at the root alone do not make it so: a trichotomy of three equal
  // children resolved differently has one size but three subtrees.)
  bool trivial() const {
    for (int v : node_list())
      if (kids[static_cast<size_t>(v)].size() > 2 && !shared(v)) return false;
    return true;
  }

  // Every tree has the node's group with as many children holding taxa in play.
  bool shared(int v) const {
    const auto& ch = kids[static_cast<size_t>(v)];
    for (size_t i = 0; i < trees.size(); ++i) {
      const int m = match(i, v);
      std::vector<char> seen(static_cast<size_t>(nodz), 0);
      int forks = 0;
      for (int c : ch) {
        int x = match(i, c);
        while (trees[i][x] != m) x = trees[i][x];
        if (!seen[static_cast<size_t>(x)]) seen[static_cast<size_t>(x)] = 1, ++forks;
      }
      if (forks != static_cast<int>(ch.size())) return false;
    }
    return true;
  }

  void solve(int v) {
    const auto& ch = kids[static_cast<size_t>(v)];
    int sum = 0;
    for (int c : ch) sum += upper[static_cast<size_t>(c)];
    if (ch.size() == 2 || shared(v)) {
      upper[static_cast<size_t>(v)] = sum;
      if (ch.size() > 2) solutions[static_cast<size_t>(v)] = {{}};
      return;
    }
    search_children(v);
  }

  // The exact search of one polytomy.
  void search_children(int v) {
    // Children by decreasing agreement size, equal sizes in child order.
    order_ = kids[static_cast<size_t>(v)];
    std::stable_sort(order_.begin(), order_.end(),
                     [&](int a, int b) { return upper[static_cast<size_t>(a)] > upper[static_cast<size_t>(b)]; });
    const int k = static_cast<int>(order_.size());
    sets_.words = (k + 63) / 64;
    sets_.rows.assign(trees.size(), {});
    sets_.row_count.assign(trees.size(), 0);
    std::vector<int> slot(static_cast<size_t>(nodz), -1);
    for (size_t i = 0; i < trees.size(); ++i) {
      const int* t = trees[i];
      const int m = match(i, v);
      std::vector<int> used;
      for (int j = 0; j < k; ++j)
        for (int x = t[match(i, order_[static_cast<size_t>(j)])]; x != m; x = t[x]) {
          int& s = slot[static_cast<size_t>(x)];
          if (s < 0) {
            s = sets_.row_count[i]++;
            used.push_back(x);
            sets_.rows[i].resize(static_cast<size_t>(sets_.row_count[i] * sets_.words), 0);
          }
          sets_.rows[i][static_cast<size_t>(s * sets_.words + j / 64)] |= uint64_t{1} << (j % 64);
        }
      for (int x : used) slot[static_cast<size_t>(x)] = -1;
    }
    size_.assign(static_cast<size_t>(k), 0);
    suffix_.assign(static_cast<size_t>(k) + 1, 0);
    forced_.assign(static_cast<size_t>(k), 0);
    for (int j = k - 1; j >= 0; --j) {
      const int c = order_[static_cast<size_t>(j)];
      size_[static_cast<size_t>(j)] = upper[static_cast<size_t>(c)];
      suffix_[static_cast<size_t>(j)] = suffix_[static_cast<size_t>(j) + 1] + size_[static_cast<size_t>(j)];
      if (!forced_taxa.empty()) {
        std::vector<int> below;
        taxa_below(kids, c, below);
        for (int x : below) forced_[static_cast<size_t>(j)] |= forced_taxa[static_cast<size_t>(x)] != 0;
      }
    }
    cur_.assign(static_cast<size_t>(sets_.words), 0);
    current_ = included_ = 0;
    best_ = 0;
    best_sets_.clear();
    descend(0);
    upper[static_cast<size_t>(v)] = best_;
    auto& out = solutions[static_cast<size_t>(v)];
    out.clear();
    for (const Words& set : best_sets_) {
      std::vector<int> clip;
      for (int j = 0; j < k; ++j)
        if (!(set[static_cast<size_t>(j / 64)] >> (j % 64) & 1)) clip.push_back(order_[static_cast<size_t>(j)]);
      out.push_back(clip);
    }
  }

  void descend(int p) {
    const int k = static_cast<int>(order_.size());
    if (p == k) {
      if (current_ > best_ || (all && current_ == best_ && !best_sets_.empty())) {
        if (current_ > best_) best_sets_.clear();
        best_ = current_;
        best_sets_.push_back(cur_);
      }
      return;
    }
    const uint64_t bit = uint64_t{1} << (p % 64);
    uint64_t& word = cur_[static_cast<size_t>(p / 64)];
    const int size = size_[static_cast<size_t>(p)];
    word |= bit;
    current_ += size;
    ++included_;
    if ((++inclusions % 1500) == 0) dildit(inclusions / 1500 % 100, 100, "Computing");
    if (included_ <= 2 || consistent()) descend(p + 1);
    word &= ~bit;
    current_ -= size;
    --included_;
    if (forced_[static_cast<size_t>(p)]) return;
    const int reach = current_ + suffix_[static_cast<size_t>(p) + 1];
    if (reach > best_ || (all && reach == best_)) descend(p + 1);
  }

  // Every tree has the same groups among the children included.
  bool consistent() const {
    const int w = sets_.words;
    const uint64_t* mask = cur_.data();
    auto nontrivial = [&](const uint64_t* row) {
      const int n = popcount(row, mask, w);
      return n >= 2 && n < included_;
    };
    auto holds = [&](size_t tree, const uint64_t* row) {
      const uint64_t* rows = sets_.rows[tree].data();
      for (int r = 0; r < sets_.row_count[tree]; ++r)
        if (equal_under(rows + r * w, row, mask, w)) return true;
      return false;
    };
    for (size_t i = 1; i < trees.size(); ++i)
      for (const auto& [from, to] : {std::pair<size_t, size_t>{i, 0}, std::pair<size_t, size_t>{0, i}}) {
        const uint64_t* rows = sets_.rows[from].data();
        for (int r = 0; r < sets_.row_count[from]; ++r)
          if (nontrivial(rows + r * w) && !holds(to, rows + r * w)) return false;
      }
    return true;
  }

  // The clipped taxa of the best solution (one clip set per polytomy).
  std::vector<signed char> clipped_taxa() const {
    std::vector<signed char> cut = absent;
    for (int v = nt; v < skel[nt]; ++v) {
      const auto& sols = solutions[static_cast<size_t>(v)];
      if (sols.empty()) continue;
      std::vector<int> below;
      for (int c : sols.front()) {
        taxa_below(kids, c, below);
        for (int x : below) cut[static_cast<size_t>(x)] = 1;
      }
    }
    return cut;
  }

  // The tree of the listed trees on the taxa not marked in cut.
  void rebuild(const std::vector<signed char>& cut) {
    std::vector<signed char> ex = cut;
    shortset(issupp, nodz, 1);
    dostrict(trees.data(), skel.data(), static_cast<int>(trees.size()), nullptr, ex.data(), 0);
  }

  // Approximate clipping of binary trees: the kept taxa (1) afterwards.
  std::vector<int> approximate() {
    std::vector<int> kept(static_cast<size_t>(nt), 0);
    for (int t = 0; t < nt; ++t) kept[static_cast<size_t>(t)] = !absent[static_cast<size_t>(t)];
    const int words = (nt + 63) / 64;
    auto mask_of = [&](const std::vector<int>& in) {
      Words m(static_cast<size_t>(words), 0);
      for (int t = 0; t < nt; ++t)
        if (in[static_cast<size_t>(t)]) m[static_cast<size_t>(t / 64)] |= uint64_t{1} << (t % 64);
      return m;
    };
    std::vector<std::vector<Words>> groups(trees.size());
    for (size_t i = 0; i < trees.size(); ++i) groups[i] = tree_groups(trees[i], words);
    std::mt19937 rng(static_cast<unsigned>(ranseed));
    std::vector<size_t> order;
    for (size_t i = 1; i < trees.size(); ++i) order.push_back(i);
    bool tie_clip = false;
    for (int pass = 0; pass < 4 * nt + 4 && !identical(kept); ++pass) {
      std::shuffle(order.begin(), order.end(), rng);
      for (size_t i : order) {
        for (const Words& g : groups[i]) {
          for (const Words& r : groups[0]) {
            Words m = mask_of(kept);
            int b = 0, c = 0, e = 0;
            for (int w = 0; w < words; ++w) {
              b += __builtin_popcountll(g[static_cast<size_t>(w)] & r[static_cast<size_t>(w)] &
                                        m[static_cast<size_t>(w)]);
              c += __builtin_popcountll(g[static_cast<size_t>(w)] & ~r[static_cast<size_t>(w)] &
                                        m[static_cast<size_t>(w)]);
              e += __builtin_popcountll(~g[static_cast<size_t>(w)] & r[static_cast<size_t>(w)] &
                                        m[static_cast<size_t>(w)]);
            }
            if (!b || !c || !e) continue;
            int part = -1;  // 0 B, 1 C, 2 E
            if (b < c && b < e)
              part = 0;
            else if (c < e)
              part = 1;
            else if (e < c || tie_clip)
              part = 2;
            if (part < 0) continue;
            for (int t = 0; t < nt; ++t) {
              const uint64_t bit = uint64_t{1} << (t % 64);
              const uint64_t gw = g[static_cast<size_t>(t / 64)], rw = r[static_cast<size_t>(t / 64)];
              const bool in = part == 0 ? (gw & rw & bit) : part == 1 ? (gw & ~rw & bit) : (~gw & rw & bit);
              if (in) kept[static_cast<size_t>(t)] = 0;
            }
          }
        }
        dildit(pass, 4 * nt + 4, "Post-processing");
      }
      tie_clip = true;
    }
    erdil();
    if (!identical(kept)) return {};
    for (int t = 0; t < nt; ++t) {
      if (kept[static_cast<size_t>(t)] || absent[static_cast<size_t>(t)]) continue;
      dildit(t, nt, "Final touch");
      kept[static_cast<size_t>(t)] = 1;
      if (!identical(kept)) kept[static_cast<size_t>(t)] = 0;
    }
    erdil();
    return kept;
  }

  bool all_binary() const {
    for (int* t : trees) {
      std::vector<int> forks(static_cast<size_t>(nodz), 0);
      std::vector<int> c;
      count_in_play(t, absent.data(), c);
      for (int v = 0; v < t[nt]; ++v)
        if (v != nt && (v >= nt || t[v]) && c[static_cast<size_t>(v)] > 0) ++forks[static_cast<size_t>(t[v])];
      for (int v = nt + 1; v < t[nt]; ++v)
        if (forks[static_cast<size_t>(v)] >= 3) return false;
    }
    return true;
  }

 private:
  ChildSets sets_;
  std::vector<int> order_, size_, suffix_, forced_;
  Words cur_;
  int current_ = 0, included_ = 0, best_ = 0;
  std::vector<Words> best_sets_;

  // The groups of a tree as taxon sets (the root's left out).
  static std::vector<Words> tree_groups(const int* t, int words) {
    std::vector<Words> sets(static_cast<size_t>(t[nt]), Words(static_cast<size_t>(words), 0));
    for (int x = 0; x < nt; ++x) {
      if (!t[x]) continue;
      for (int v = t[x]; v != nt; v = t[v])
        sets[static_cast<size_t>(v)][static_cast<size_t>(x / 64)] |= uint64_t{1} << (x % 64);
    }
    return std::vector<Words>(sets.begin() + nt + 1, sets.end());
  }

  // All trees have the same groups on the kept taxa.
  bool identical(const std::vector<int>& kept) const {
    std::vector<int> ex_counts;
    std::vector<std::vector<Words>> all_sets;
    const int words = (nt + 63) / 64;
    Words m(static_cast<size_t>(words), 0);
    int total = 0;
    for (int t = 0; t < nt; ++t)
      if (kept[static_cast<size_t>(t)]) m[static_cast<size_t>(t / 64)] |= uint64_t{1} << (t % 64), ++total;
    std::vector<Words> first;
    for (size_t i = 0; i < trees.size(); ++i) {
      std::vector<Words> g = tree_groups(trees[i], words), kept_groups;
      for (Words& s : g) {
        int n = 0;
        for (int w = 0; w < words; ++w)
          s[static_cast<size_t>(w)] &= m[static_cast<size_t>(w)], n += __builtin_popcountll(s[static_cast<size_t>(w)]);
        if (n >= 2 && n < total) kept_groups.push_back(s);
      }
      std::sort(kept_groups.begin(), kept_groups.end());
      kept_groups.erase(std::unique(kept_groups.begin(), kept_groups.end()), kept_groups.end());
      if (i == 0)
        first = kept_groups;
      else if (kept_groups != first)
        return false;
    }
    return true;
  }
};

// Stores every agreement subtree: one per choice of a best clip set at each
// polytomy not inside a clipped clade; false when the buffer filled.
class SubtreeWriter {
 public:
  explicit SubtreeWriter(Agreement& a) : a_(a), cut_(static_cast<size_t>(nodz), 0) {
    for (int v : a.node_list())
      if (a.kids[static_cast<size_t>(v)].size() > 2) polytomies_.push_back(v);
  }
  bool full = false;
  int stored = 0;

  void walk(size_t k) {
    if (full) return;
    if (k == polytomies_.size()) {
      save();
      return;
    }
    const int v = polytomies_[k];
    const auto& sols = a_.solutions[static_cast<size_t>(v)];
    if (cut_[static_cast<size_t>(v)] || sols.empty()) {
      walk(k + 1);
      return;
    }
    for (const auto& clip : sols) {
      for (int c : clip) mark(c, 1);
      walk(k + 1);
      for (int c : clip) mark(c, -1);
      if (full) return;
    }
  }

 private:
  Agreement& a_;
  std::vector<int> cut_;
  std::vector<int> polytomies_;

  void mark(int node, int by) {
    cut_[static_cast<size_t>(node)] += by;
    for (int c : a_.kids[static_cast<size_t>(node)]) mark(c, by);
  }
  void save() {
    if (trees_in_mem >= maxtrees) {
      full = true;
      return;
    }
    int* slot = mem_tree[trees_in_mem];
    movi(nodz, a_.trees[0], slot);
    std::vector<unsigned char> mask(static_cast<size_t>(nodz), 0);
    for (int t = 0; t < nt; ++t)
      mask[static_cast<size_t>(t)] = cut_[static_cast<size_t>(t)] > 0 || a_.absent[static_cast<size_t>(t)] > 0;
    pruntaxa(slot, mask.data());
    trinc(nullptr, 0);
    ++stored;
    if (stored % 10 == 0) dildit(stored, stored + 10, "Copying trees");
  }
};

void list_clippings(const Agreement& a, bool all) {
  joinem("\nFrom complete consensus, eliminate: ");
  newln();
  for (int v = nt; v < a.skel[nt]; ++v) {
    const auto& sols = a.solutions[static_cast<size_t>(v)];
    if (a.kids[static_cast<size_t>(v)].size() <= 2 || sols.empty()) continue;
    if (all) {
      joinem(fmt("\n   node %3i, %i combinations: ", v, static_cast<int>(sols.size())));
      newln();
      newln();
      int number = 0;
      for (const auto& clip : sols) {
        joinem(fmt("       %3i) ", ++number));
        for (size_t j = 0; j < clip.size(); ++j) {
          if (j) joinem(", ");
          if (j && j % 12 == 0) joinem("\n            ");
          joinem(fmt("%i", clip[j]));
        }
        newln();
      }
    } else if (!sols.front().empty()) {
      joinem(fmt("\n   node %3i: ", v));
      for (size_t j = 0; j < sols.front().size(); ++j) joinem(j ? ", " : "", fmt("%i ", sols.front()[j]));
      newln();
    }
  }
  newln();
}

}  // namespace

int max_agree_subt(int mode, int flags) {
  notreeerror();
  if (mode == 0) chktreespace();
  wipetag(&schtag);
  wipetag(&opttag);
  no_temp_colla_warn("To compute agreement subtree(s), ");
  int quick = flags;
  if ((flags & 2) && trees_in_mem > 65535) {
    warnem(
        "Approximmate algorithm for agreement subtree\ncannot be applied to more than 65535 trees.\nOnly the exhustive "
        "algorithm will be used.");
    quick = 1;
  }
  std::vector<signed char> listed(static_cast<size_t>(trees_in_mem), 0);
  {
    const Keep<int> no_menu = keep_use_menuscopes(0);
    if (!read_scope(listed.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(listed.begin(), listed.end(), 1);
  }
  gotc('/');
  Agreement a;
  for (int i = 0; i < trees_in_mem; ++i)
    if (listed[static_cast<size_t>(i)] == 1) a.trees.push_back(mem_tree[i]);
  if (a.trees.empty()) errmsg("Tree(s) are required");
  a.absent.assign(static_cast<size_t>(nodz), 0);
  for (int t = 0; t < nt; ++t) {
    const bool in_ref = a.trees[0][t] != 0;
    for (int* tree : a.trees)
      if ((tree[t] != 0) != in_ref)
        errmsg("Taxon", taxname[t],
               "is present in some trees but absent in others\nAgreement subtrees require identical taxon sets for all "
               "trees!");
    a.absent[static_cast<size_t>(t)] = !in_ref;
  }
  a.build_skeleton();
  a.all = (flags & 1) && mode != 1;
  if ((quick & 2) && !a.all_binary()) {
    warnem(
        "Approximmate algorithm requested\nfor agreement subtree, but input trees\nare non-binary.  Slower "
        "algorithm\nwill be used.");
    quick = 0;
  }
  std::vector<signed char> cut;
  if (a.trivial()) {
    if (a.all) {
      joinem("\nNote: agreement subtree is trivial\n", "      Only one tree will be saved saved/listed\n");
      newln();
    }
    a.all = false;
    a.solve_all();
    cut = a.clipped_taxa();
  } else if (quick & 2) {
    std::vector<int> kept = a.approximate();
    if (kept.empty()) quick = 0;  // the clipping did not settle: solve exactly
    if (!kept.empty() && !(quick & 1)) {
      cut = a.absent;
      for (int t = 0; t < nt; ++t) cut[static_cast<size_t>(t)] = !kept[static_cast<size_t>(t)];
      a.solutions.assign(static_cast<size_t>(nodz), {});
    } else {
      a.forced_taxa = kept;
      a.solve_all();
      cut = a.clipped_taxa();
    }
  } else {
    a.solve_all();
    cut = a.clipped_taxa();
  }
  erdil();
  a.rebuild(cut);
  int kept = 0;
  for (int t = 0; t < nt; ++t) kept += cut[static_cast<size_t>(t)] <= 0;
  if (mode == 1) {
    tplotmem();
    std::snprintf(treetitle, sizeof treetitle,
                  (quick & 2) ? "Agreement subtree, approx. algorithm (%i taxa)" : "Agreement subtree (%i taxa)", kept);
    drawtree(a.skel.data(), nt);
    newln();
    return kept;
  }
  joinem(fmt("Agreement subtree has %i taxa", kept), (flags & 2) ? " (approx.)" : "");
  newln();
  if (mode == 0) {
    if (!a.all) {
      movi(nodz, a.skel.data(), mem_tree[trees_in_mem]);
      trinc("Agreement_Subtree(s)", 0);
      return kept;
    }
    long double expected = 1;
    for (const auto& sols : a.solutions)
      if (!sols.empty()) expected *= static_cast<long double>(sols.size());
    const int first = trees_in_mem;
    SubtreeWriter writer(a);
    writer.walk(0);
    erdil();
    if (writer.full && writer.stored < expected) {
      newln();
      joinem(fmt("\nNote: tree buffer is full.  Saved only %i trees.", writer.stored));
      newln();
      newln();
    }
    if (writer.stored) {
      joinem(fmt("Saved agreement subtrees as trees %i-%i", first, trees_in_mem - 1));
      newln();
      put_in_autotreegroups(first, trees_in_mem, "Agreement_Subtree(s)");
    }
  } else if (!(quick & 2)) {
    list_clippings(a, a.all);
  }
  return kept;
}
