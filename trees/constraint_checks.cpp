// Checks of trees against the constraints: positive and negative groups are
// counted as two-state pseudo-characters by a down pass with hard polytomies
// (a positive group holds with at most one step, a negative group is violated
// with at most one step unless all its taxa in the tree share one fixed
// state); the constraint tree is judged through the strict consensus of the
// tree and the constraint tree. Also the group-by-group reports of mono, and
// the nodes that condensing must keep for the constraints.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

namespace {

int last_list_size = 0;  // internal nodes in nodlist after the last down pass

constexpr uint32_t LOW_BITS = 0x55555555u;

// The slots of a word whose pair is set in x (both bits of each pair).
uint32_t pair_mask(uint32_t x) {
  const uint32_t low = (x | x >> 1) & LOW_BITS;
  return low | low << 1;
}

}  // namespace

void constdownpass_keep(const int* tree, uint32_t** rows, int* steps, int cells, int keep) {
  last_list_size = mkoptlist(nodlist, tree);
  std::fill(steps, steps + 16 * cells, 0);
  for (int i = last_list_size - 1; i >= 0; --i) {
    const int v = nodlist[i];
    for (int w = 0; w < cells; ++w) {
      uint32_t common = ~0u;
      for (int c = lef[v]; c >= 0; c = sis[c]) common &= rows[c][w];
      if (!keep && pair_mask(common) == ~0u) {
        rows[v][w] = common;
        continue;
      }
      uint32_t down = 0, kept = 0;
      for (int s = 0; s < 16; ++s) {
        int lack_out = 0, lack_in = 0;
        for (int c = lef[v]; c >= 0; c = sis[c]) {
          const uint32_t x = rows[c][w] >> (2 * s) & 3u;
          lack_out += !(x & 1u);
          lack_in += !(x & 2u);
        }
        const int least = std::min(lack_out, lack_in);
        down |= ((lack_out == least ? 1u : 0u) | (lack_in == least ? 2u : 0u)) << (2 * s);
        kept |= ((lack_out <= least + 1 ? 1u : 0u) | (lack_in <= least + 1 ? 2u : 0u)) << (2 * s);
        steps[16 * w + s] += least;
      }
      rows[v][w] = down;
      if (keep) upconstmat[v][w] = kept;
    }
  }
}

void constdownpass(const int* tree, uint32_t** rows, int* steps, int cells) {
  constdownpass_keep(tree, rows, steps, cells, 0);
}

void constuppass(const int*) {
  std::memcpy(upconstmat[nt], constmat[nt], sizeof(uint32_t) * static_cast<size_t>(poscells));
  // Parents before children: the list of the last down pass, root first.
  for (int i = 1; i < last_list_size; ++i) {
    const int v = nodlist[i];
    int parent = -1;
    for (int j = 0; j < i && parent < 0; ++j)
      for (int c = lef[nodlist[j]]; c >= 0; c = sis[c])
        if (c == v) parent = nodlist[j];
    for (int w = 0; w < poscells; ++w) {
      const uint32_t p = upconstmat[parent][w], d = constmat[v][w], k = upconstmat[v][w];
      const uint32_t outside = pair_mask(p & ~d);
      upconstmat[v][w] = (p & ~outside) | ((d | (p & k)) & outside);
    }
  }
}

uint32_t** alloc_uppass_constmat() {
  upconstmat = reinterpret_cast<uint32_t**>(zloray(nodz, std::max(poscells, 1), sizeof(uint32_t)));
  return upconstmat;
}

void canbenonmono(const int* tree, int* flags) {
  std::vector<uint32_t> seen(static_cast<size_t>(anticells), 0);
  for (int t = 0; t < nt; ++t)
    if (tree[t])
      for (int w = 0; w < anticells; ++w) seen[static_cast<size_t>(w)] |= anticonstmat[t][w];
  for (int g = 0; g < anticonstnum; ++g) flags[g] = constraint_value(seen.data(), g) == 3;
}

namespace {

// The strict consensus of tree and the constraint tree into out, with the
// interruptions, reports and collapsing of consensus off; with exclude, the
// taxa absent from either tree are set aside (marked there).
void strict_with_constree(const int* tree, int* out, signed char* exclude) {
  const Keep<char> status = keep_report_status(0);
  const Keep<char> breaks = keep_breakable(0);
  tree_store_hooks.strict_of_two(tree, constree, out, exclude);
}

// The node count of tree once the taxa marked in mask are pruned from a copy.
int pruned_count(const int* tree, const std::vector<unsigned char>& mask) {
  std::vector<int> copy(tree, tree + nodz);
  pruntaxa(copy.data(), mask.data());
  return copy[nt];
}

bool tree_constraint_holds(const int* tree) {
  std::vector<int> strict(static_cast<size_t>(nodz), 0);
  std::vector<signed char> exclude(static_cast<size_t>(nodz), 0);
  strict_with_constree(tree, strict.data(), exclude.data());
  std::vector<unsigned char> marked(static_cast<size_t>(nodz), 0);
  bool any = false;
  for (int t = 0; t < nt; ++t)
    if (!taxact[t] && !strict[static_cast<size_t>(t)] && constree[t]) {
      marked[static_cast<size_t>(t)] = 1;
      any = true;
    }
  if (!any) return strict[static_cast<size_t>(nt)] == constree[nt];
  return pruned_count(constree, marked) == pruned_count(strict.data(), marked);
}

// Positive groups with more than one step, negative groups with at most one
// (among those whose taxa do not all share a fixed state); stops at the
// first failure unless count_all.
int failed_groups(int* tree, bool count_all) {
  int failed = 0;
  if (constnum > 0) {
    constdownpass(tree, constmat, consteps, poscells);
    for (int g = 0; g < constnum; ++g)
      if (consteps[g] > 1) {
        ++failed;
        if (!count_all) return failed;
      }
  }
  if (anticonstnum > 0) {
    std::vector<int> flags(static_cast<size_t>(anticonstnum));
    canbenonmono(tree, flags.data());
    constdownpass(tree, anticonstmat, anticonsteps, anticells);
    for (int g = 0; g < anticonstnum; ++g)
      if (anticonsteps[g] <= 1 && flags[static_cast<size_t>(g)]) {
        ++failed;
        if (!count_all) return failed;
      }
  }
  return failed;
}

}  // namespace

int mono_isok(int* tree) {
  if (!consttag) return 1;
  if (failed_groups(tree, false)) return 0;
  if (!constree) return 1;
  return tree_constraint_holds(tree) ? 1 : 0;
}

int num_failed_constraints(int* tree) {
  if (!consttag) return 0;
  int failed = failed_groups(tree, true);
  if (constree) {
    std::vector<int> strict(static_cast<size_t>(nodz), 0);
    strict_with_constree(tree, strict.data(), nullptr);
    std::vector<unsigned char> inactive(static_cast<size_t>(nodz), 0);
    bool any = false;
    for (int t = 0; t < nt; ++t)
      if (!taxact[t] && strict[static_cast<size_t>(t)]) {
        inactive[static_cast<size_t>(t)] = 1;
        any = true;
      }
    if (any) pruntaxa(strict.data(), inactive.data());
    failed += constree[nt] - strict[static_cast<size_t>(nt)];
  }
  return failed;
}

namespace {

// The groups of the constraint tree matched to the nodes of a tree.
class GroupMatch {
 public:
  explicit GroupMatch(const int* tree) : tree_(tree), constotree_(static_cast<size_t>(nodz), -1) {
    children_.assign(static_cast<size_t>(nodz), {});
    for (int c = constreenum - 1; c >= 0; --c)
      if (c != nt && constree[c]) children_[static_cast<size_t>(constree[c])].push_back(c);
    list_.push_back(nt);
    for (size_t at = 0; at < list_.size(); ++at)
      for (const int c : children_[static_cast<size_t>(list_[at])])
        if (c >= nt) list_.push_back(c);
    // Terminals of the constraint tree below each node that are in the tree or active.
    counts_.assign(static_cast<size_t>(nodz), 0);
    for (size_t i = list_.size(); i-- > 0;) {
      const int v = list_[i];
      int n = 0;
      for (const int c : children_[static_cast<size_t>(v)])
        n += c >= nt ? counts_[static_cast<size_t>(c)] : (tree[c] || taxact[c]) ? 1 : 0;
      counts_[static_cast<size_t>(v)] = n;
    }
    // Terminals below each node of the tree; floating taxa do not count.
    sizes_.assign(static_cast<size_t>(nodz), 0);
    if (float_constree) {
      for (int t = 0; t < nt; ++t) {
        sizes_[static_cast<size_t>(t)] = 1;
        if (!tree[t] || !constree[t]) continue;
        for (int v = tree[t];; v = tree[v]) {
          ++sizes_[static_cast<size_t>(v)];
          if (v == nt) break;
        }
      }
    } else {
      nodsizes(tree, sizes_.data());
    }
    for (int t = 0; t < nt; ++t) constotree_[static_cast<size_t>(t)] = t;
  }

  // Matches the internal nodes, children first; the root of the constraint
  // tree only when with_root.
  void match(bool with_root) {
    for (size_t i = list_.size(); i-- > (with_root ? 0u : 1u);) {
      const int v = list_[i];
      const int m = constgrupis(v);
      if (m > 0) constotree_[static_cast<size_t>(v)] = m;
    }
  }
  int matched(int v) const { return constotree_[static_cast<size_t>(v)]; }
  const std::vector<int>& internal_nodes() const { return list_; }

 private:
  const int* tree_;
  std::vector<std::vector<int>> children_;
  std::vector<int> list_, counts_, sizes_, constotree_;

  int constgrupis(int v) const {
    const int a = counts_[static_cast<size_t>(v)];
    std::vector<int> queue(children_[static_cast<size_t>(v)]);
    int sum = 0, first = -1;
    for (size_t at = 0; at < queue.size(); ++at) {
      const int x = queue[at];
      const int m = constotree_[static_cast<size_t>(x)];
      if (m < 0) {
        for (const int c : children_[static_cast<size_t>(x)]) queue.push_back(c);
        continue;
      }
      if (x < nt && !tree_[x]) continue;
      sum += sizes_[static_cast<size_t>(m)];
      if (sum > a) return 0;
      if (first < 0) first = m;
    }
    if (first < 0 || sum != a) return 0;
    if (sizes_[static_cast<size_t>(first)] == a) return first;
    for (int x = first; x != nt;) {
      x = tree_[x];
      if (sizes_[static_cast<size_t>(x)] == a) return x;
    }
    return 0;
  }
};

// The node of a holding positive group g at whose base it lies: the
// highest-numbered internal node (not the root) whose final set lacks out
// while its parent's holds it; -1 when none.
int base_of_group(const int* tree, int g) {
  for (int v = tree[nt] - 1; v > nt; --v)
    if (!(constraint_value(upconstmat[v], g) & 1u) && (constraint_value(upconstmat[tree[v]], g) & 1u)) return v;
  return -1;
}

}  // namespace

void mark_constnodz_to_keep(int* tree, int* marks) {
  if (!consttag || (!constnum && !constree)) return;
  if (constnum) {
    if (!upconstmat) alloc_uppass_constmat();
    constdownpass_keep(tree, constmat, consteps, poscells, 1);
    constuppass(tree);
  }
  if (constree) {
    GroupMatch match(tree);
    match.match(true);
    for (const int v : match.internal_nodes())
      if (match.matched(v) > 0) marks[match.matched(v)] = 0;
  }
  if (!constnum) return;
  for (int v = tree[nt] - 1; v > nt; --v) {
    if (!marks[v]) continue;
    for (int w = 0; w < poscells && marks[v]; ++w) {
      uint32_t bases = ~upconstmat[v][w] & upconstmat[tree[v]][w] & LOW_BITS;
      if (w == poscells - 1) bases &= mask_for_last;
      for (; bases; bases &= bases - 1)
        if (consteps[16 * w + __builtin_ctz(bases) / 2] <= 1) marks[v] = 0;
    }
  }
}

namespace {

constexpr int HOLDS = -5, FAILS = -1, BLANK = -4;

void starmono(bool minus, int mode) {
  const int total = constnum + anticonstnum + (constree ? constreenum - nt - 1 : 0);
  if (!consttag || total == 0) errmsg("No constraints defined");
  std::vector<int> table(static_cast<size_t>(total), BLANK);
  std::vector<signed char> chosen(static_cast<size_t>(trees_in_mem), 0);
  if (!read_scope(chosen.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(chosen.begin(), chosen.end(), 1);
  if (constnum && mode) alloc_uppass_constmat();
  for (int n = 0; n < trees_in_mem; ++n) {
    if (chosen[static_cast<size_t>(n)] <= 0) continue;
    int* tree = mem_tree[n];
    std::fill(table.begin(), table.end(), BLANK);
    if (constnum) {
      constdownpass_keep(tree, constmat, consteps, poscells, mode);
      if (mode) constuppass(tree);
      for (int g = 0; g < constnum; ++g) {
        const bool holds = consteps[g] <= 1;
        int& entry = table[static_cast<size_t>(g)];
        if (!mode)
          entry = holds != minus ? HOLDS : FAILS;
        else if (!holds)
          entry = FAILS;
        else
          entry = std::max(base_of_group(tree, g), HOLDS);
        if (mode && holds && entry < 0) entry = HOLDS;
      }
    }
    if (anticonstnum) {
      std::vector<int> flags(static_cast<size_t>(anticonstnum));
      canbenonmono(tree, flags.data());
      constdownpass(tree, anticonstmat, anticonsteps, anticells);
      for (int g = 0; g < anticonstnum; ++g) {
        if (!flags[static_cast<size_t>(g)]) continue;
        const bool violated = anticonsteps[g] <= 1;
        table[static_cast<size_t>(constnum + g)] = violated != (minus && !mode) ? FAILS : HOLDS;
      }
    }
    if (constree) {
      GroupMatch match(tree);
      match.match(false);
      for (int v = nt + 1; v < constreenum; ++v) {
        const int m = match.matched(v);
        int& entry = table[static_cast<size_t>(constnum + anticonstnum + v - nt - 1)];
        if (!mode)
          entry = (m > 0) != minus ? HOLDS : FAILS;
        else
          entry = m > 0 ? m : FAILS;
      }
    }
    int marked = 0, fulfilled = 0;
    bool fails = false;
    for (const int e : table) {
      marked += e == HOLDS;
      fulfilled += e == HOLDS || e >= 0;
      fails |= e == FAILS;
    }
    if (mode == 2) {
      if (fails) {
        joinem(fmt("\nTree %i, fails some constraints...\n", n));
        continue;
      }
      std::vector<std::string> labels(static_cast<size_t>(nodz));
      for (int k = total - 1; k >= 0; --k)
        if (table[static_cast<size_t>(k)] >= 0)
          labels[static_cast<size_t>(table[static_cast<size_t>(k)])] = fmt("%i", k);
      tree_store_hooks.draw_labelled(tree, fmt("Tree %i, %i constraints fulfilled", n, fulfilled).c_str(), labels);
      continue;
    }
    std::string title;
    if (mode == 0)
      title = fmt(minus ? "Tree %i, %i constraints violated" : "Tree %i, %i constraints fulfilled", n, marked);
    else
      title =
          fmt("Tree %i, %i constraints fulfilled", n, fulfilled) + (constnum || constree ? " (with node numbers)" : "");
    std::snprintf(tabletitle, sizeof(tabletitle), "%s", title.c_str());
    printable(0, total, table.data());
  }
}

}  // namespace

void monocom() {
  notreeerror();
  bool group_by_group = false, minus = false, bang = false;
  int mode = 0;
  for (int c = peep(); c == '*' || c == '!' || c == '-'; c = peep()) {
    gtnb();
    if (c == '*') {
      if (group_by_group) mode = 1;
      group_by_group = true;
    } else if (c == '!') {
      bang = group_by_group = true;
      mode = 2;
    } else {
      minus = true;
    }
  }
  if (bang && minus) errmsg("Can't use \"!\" and \"-\" together");
  if (group_by_group) {
    starmono(minus && mode == 0, mode);
    return;
  }
  if (!consttag) errmsg("No constraints defined");
  std::vector<signed char> chosen(static_cast<size_t>(trees_in_mem), 0);
  if (!read_scope(chosen.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(chosen.begin(), chosen.end(), 1);
  int last = -1;
  for (int n = 0; n < trees_in_mem; ++n)
    if (chosen[static_cast<size_t>(n)] > 0) last = n;
  std::vector<int> table(static_cast<size_t>(last + 1), BLANK);
  for (int n = 0; n <= last; ++n) {
    if (chosen[static_cast<size_t>(n)] <= 0) continue;
    dildit(n, last + 1, "Checking monophyly");
    const bool ok = mono_isok(mem_tree[n]) != 0;
    table[static_cast<size_t>(n)] = ok != minus ? HOLDS : BLANK;
  }
  erdil();
  std::snprintf(tabletitle, sizeof(tabletitle), "%s",
                minus ? "Tree(s) violating constraints:" : "Tree(s) fulfilling constraints:");
  printable(0, last + 1, table.data());
}
