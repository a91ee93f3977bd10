// The nelsen command: the strict consensus of the trees in memory, drawn or
// stored, the choice of its algorithm, and the location of floating taxa on
// the consensus pruned of them.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

constexpr int MaxFloaters = 50;
constexpr size_t NodeLabelSize = 105;

// The letter of the item'th located item: "a" to "y", then "A" to "Y".
char item_letter(int item) { return static_cast<char>(item < 25 ? 'a' + item : 'A' + item - 25); }

// Node v lies below (or is) node a of tree.
bool inside(const std::vector<int>& tree, int v, int a) { return is_below(tree.data(), v, a); }

// The strict consensus of the listed trees with every issupp entry set first.
std::vector<int> consensus(const signed char* tree_mask, signed char* excluded) {
  std::vector<int> out(static_cast<size_t>(nodz), 0);
  shortset(issupp, nodz, 1);
  dostrict(mem_tree, out.data(), trees_in_mem, tree_mask, excluded, 0);
  return out;
}

// Locates the items after the second "/" on the consensus pruned of them.
class FloaterDisplay {
 public:
  FloaterDisplay(const signed char* tree_mask, const std::vector<signed char>& excluded)
      : mask_(tree_mask), excluded_(excluded) {}

  void run() {
    std::vector<signed char> listed(static_cast<size_t>(nodz), 0);
    read_scope(listed.data(), 0, nodz, "taxon", taxname);
    listed[nt] = 0;
    tplotmem();
    if (collapse_consensuses && current_collapsing_rule() >= 4)
      errmsg(
          "For locating pruned taxa, trees can be collapsed with rule 1 or less;\nrules 4, SPR, or TBR cannot be used "
          "for locating pruned taxa...");
    c1_ = consensus(mask_, excluded_.data());
    choose_items(listed);
    pruned_ = excluded_;
    bool changed = false;
    for (int t = 0; t < nt; ++t)
      if (located_[t] && pruned_[t] <= 0) pruned_[t] = 1, changed = true;
    c2_ = changed ? consensus(mask_, pruned_.data()) : c1_;
    c2_sizes_.assign(static_cast<size_t>(nodz), 0);
    nodsizes(c2_.data(), c2_sizes_.data());
    branch_.assign(static_cast<size_t>(nodz), std::vector<bool>(items_.size(), false));
    inner_ = branch_;
    int used = 0, done = 0;
    for (int i = 0; i < trees_in_mem; ++i) used += !mask_ || mask_[i] > 0;
    for (int i = 0; i < trees_in_mem; ++i) {
      if (mask_ && mask_[i] <= 0) continue;
      dildit(done++, used, "Checking groups");
      place_in(i);
    }
    erdil();
    draw(used);
  }

 private:
  const signed char* mask_;
  std::vector<signed char> excluded_, pruned_;
  std::vector<int> c1_, c2_, c2_sizes_;
  std::vector<int> items_;                         // top-level items: taxa and nodes of c1_
  std::vector<bool> located_;                      // taxa of the items
  std::vector<std::vector<bool>> branch_, inner_;  // per node of c2_, the items placed on its branch / inside it
  std::vector<int> tree_, anchor_;                 // the tree being placed, its non-located taxa per node

  // Items completed from the list: taxa below a listed node, nodes all of
  // whose taxa are listed; only those not inside another one are kept.
  void choose_items(const std::vector<signed char>& listed) {
    const int count = c1_[nt];
    std::vector<bool> chosen(static_cast<size_t>(nodz), false);
    for (int v = 0; v < count; ++v) chosen[v] = v != nt && listed[v] > 0;
    for (int t = 0; t < nt; ++t)
      for (int v = nt + 1; v < count && !chosen[t]; ++v)
        if (chosen[v] && c1_[t] && inside(c1_, t, v)) chosen[t] = true;
    // Children before parents: a node is chosen when all its children are.
    std::vector<int> order(static_cast<size_t>(nodz)), children(static_cast<size_t>(count), 0),
        chosen_children(static_cast<size_t>(count), 0);
    const int n = mklist(order.data(), c1_.data(), nt, nt);
    for (int t = 0; t < nt; ++t)
      if (c1_[t]) ++children[c1_[t]], chosen_children[c1_[t]] += chosen[t];
    for (int k = n - 1; k > 0; --k) {
      const int v = order[k];
      if (children[v] && chosen_children[v] == children[v]) chosen[v] = true;
      ++children[c1_[v]];
      chosen_children[c1_[v]] += chosen[v];
    }
    for (int v = 0; v < count; ++v) {
      if (!chosen[v]) continue;
      const int parent = c1_[v];
      if (parent && parent != nt && chosen[parent]) continue;
      items_.push_back(v);
    }
    if (items_.empty()) errmsg("Must specify taxa to locate on pruned consensus");
    if (static_cast<int>(items_.size()) > MaxFloaters)
      myerr("Cannot show location for more than %i taxa/nodes", MaxFloaters);
    located_.assign(static_cast<size_t>(nt), false);
    for (int t = 0; t < nt; ++t) located_[t] = chosen[t];
  }

  // Taxa of tree_ that are neither located nor excluded below each node.
  void count_anchors() {
    anchor_.assign(static_cast<size_t>(tree_[nt]), 0);
    for (int t = 0; t < nt; ++t) {
      if (!tree_[t] || pruned_[t] > 0) continue;
      for (int v = tree_[t];; v = tree_[v]) {
        ++anchor_[v];
        if (v == nt) break;
      }
    }
  }

  // The node of tree_ where an item attaches: its parent, raised while it
  // has no anchor taxa; -1 when the item is not in the tree.
  int attachment(int item) {
    int base = item;
    if (item >= nt) {
      // The smallest node of the tree that holds the item's taxa.
      std::vector<int> members;
      for (int t = 0; t < nt; ++t)
        if (tree_[t] && c1_[t] && inside(c1_, t, item)) members.push_back(t);
      if (members.empty()) return -1;
      base = members.front();
      while (base != nt) {
        bool all = true;
        for (int t : members) all = all && inside(tree_, t, base);
        if (all) break;
        base = tree_[base];
      }
      if (base == nt) return nt;
    } else if (!tree_[item]) {
      return -1;
    }
    int x = tree_[base];
    while (x != nt && !anchor_[x]) x = tree_[x];
    return x;
  }

  void place_in(int i) {
    tree_.assign(mem_tree[i], mem_tree[i] + nodz);
    const int rule = current_collapsing_rule();
    if (collapse_consensuses && rule >= 1 && rule <= 3) {
      std::vector<int> marks(static_cast<size_t>(nodz), 1);
      mark_supported(tree_.data(), marks.data(), nullptr);
      for (int v = nt; v < tree_[nt]; ++v) marks[v] = v != nt && !marks[v];
      delnodz(tree_.data(), marks.data());
    }
    count_anchors();
    for (size_t k = 0; k < items_.size(); ++k) {
      const int x = attachment(items_[k]);
      if (x < 0) continue;
      const int s = anchor_[x];
      if (x == nt) {
        (s == c2_sizes_[nt] ? branch_ : inner_)[nt][k] = true;
        continue;
      }
      int y = -1;
      for (int t = 0; t < nt && y < 0; ++t)
        if (tree_[t] && pruned_[t] <= 0 && inside(tree_, t, x)) y = t;
      if (y < 0 || !c2_[y]) continue;
      int z = y;
      while (z != nt && c2_sizes_[z] < s) z = c2_[z];
      int w = tree_[y];
      while (w != nt && anchor_[w] < s) w = tree_[w];
      const bool terminal = z < nt;
      if (w == x)
        (terminal ? branch_ : inner_)[z][k] = true;
      else
        (terminal || c2_sizes_[z] == s ? branch_ : inner_)[z][k] = true;
    }
  }

  void draw(int used) {
    std::vector<std::vector<char>> text(static_cast<size_t>(nodz) + 1, std::vector<char>(NodeLabelSize, 0));
    std::vector<char*> labels;
    for (auto& t : text) labels.push_back(t.data());
    const Keep<char**> normal_labels = keep_nodmsg(labels.data());
    for (int v = 0; v < nodz; ++v) {
      std::string label;
      for (size_t k = 0; k < items_.size(); ++k)
        if (branch_[v][k]) label += item_letter(static_cast<int>(k));
      std::string inner;
      for (size_t k = 0; k < items_.size(); ++k)
        if (inner_[v][k]) inner += item_letter(static_cast<int>(k));
      if (!inner.empty()) label += ">" + inner;
      std::snprintf(nodmsg[v], NodeLabelSize, "%s", label.c_str());
    }
    std::snprintf(treetitle, sizeof treetitle, "Strict consensus of %i trees", used);
    drawtree(c2_.data(), nt);
    joinem("Legends:\n");
    const Keep<int> no_previews = keep_preview_trees(0);
    const Keep<char> no_breaks = keep_breakable(0);
    for (size_t k = 0; k < items_.size(); ++k) {
      const int item = items_[k];
      const char letter = item_letter(static_cast<int>(k));
      if (item < nt) {
        joinem(fmt("%c: %s (%i)\n", letter, taxname[item], item));
      } else {
        tplotmem();
        std::snprintf(treetitle, sizeof treetitle, "%c: node %i of consensus", letter, item);
        drawtree(c1_.data(), item);
      }
    }
    newln();
  }
};

}  // namespace

void strictcom() {
  const int c = peep();
  if (c == '<' || c == '>') {
    gtnb();
    use_low_budget_only = c == '<';
    if (report_status) {
      joinem("Using low-memory consensus algorithms ", use_low_budget_only ? "always" : "only when memory is low");
      newln();
    }
    return;
  }
  wipetag(&schtag);
  notreeerror();
  const bool store = gotc('*') || gotc('&');
  if (store) chktreespace();
  comparison_collapse_setup();
  std::vector<signed char> mask(static_cast<size_t>(trees_in_mem), 0);
  if (!read_scope(mask.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(mask.begin(), mask.end(), 1);
  std::vector<signed char> excluded(static_cast<size_t>(nodz), 0);
  if (gotc('/')) read_scope(excluded.data(), 0, nt, "taxon", taxname);
  if (collapse_consensuses && current_collapsing_rule() > 4)
    for (int t = 0; t < nt; ++t)
      if (!taxact[t]) excluded[t] = 1;
  excluding_taxa = 0;
  const int listed = countlist(mask.data(), trees_in_mem);
  if (gotc('/')) {
    if (store) errmsg("Can't save tree with location of excluded taxa");
    FloaterDisplay(mask.data(), excluded).run();
    return;
  }
  std::vector<int> result = consensus(mask.data(), excluded.data());
  int out = 0;
  for (int t = 0; t < nt; ++t) out += excluded[t] > 0;
  std::snprintf(treetitle, sizeof treetitle, "Strict consensus of %i trees (%i taxa excluded)", listed, out);
  if (store) {
    const int slot = trees_in_mem;
    movi(nodz, result.data(), mem_tree[slot]);
    spewem(treetitle, "calculated, as tree", slot);
    trinc("Strict_consensus", 0);
    return;
  }
  tplotmem();
  if (!nakedtree)
    for (int v = 0; v < nodz; ++v) std::snprintf(nodmsg[v], 2 * static_cast<size_t>(Namesize), "%d", v);
  drawtree(result.data(), nt);
}
