// Parallel sectors, the trees: a sector task turns each tree of its reduced
// data back into a tree of the whole data set (the whole tree it received,
// with the sector's part replaced by the task's resolution; for exclusive
// sectors also a version collapsed outside the sector), and the master
// grafts such collapsed resolutions one after the other into a combination
// tree, so that the improvements of all exclusive sectors of a tree end up
// in one tree.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "parallel/parallel.h"
#include "parallel/sector_data.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// Removes the internal nodes flagged (never the root) from a tree of n taxa:
// each kept node's children hang from their nearest kept ancestor; the kept
// internal nodes are numbered compactly in the order the terminals reach them.
void psect_delnodz(std::vector<int>& tree, const std::vector<int>& flags, int n) {
  const int count = tree[static_cast<size_t>(n)];
  std::vector<int> fresh(static_cast<size_t>(count), 0), number(static_cast<size_t>(count), -1);
  number[static_cast<size_t>(n)] = n;
  int next = n + 1;
  auto removed = [&](int v) { return v != n && flags[static_cast<size_t>(v)]; };
  for (int t = n - 1; t >= 0; --t) {
    if (!tree[static_cast<size_t>(t)]) continue;
    int node = t;
    for (int a = tree[static_cast<size_t>(t)];; a = tree[static_cast<size_t>(a)]) {
      if (removed(a)) continue;
      const bool numbered = number[static_cast<size_t>(a)] >= 0;
      if (!numbered) number[static_cast<size_t>(a)] = next++;
      fresh[static_cast<size_t>(node < n ? node : number[static_cast<size_t>(node)])] = number[static_cast<size_t>(a)];
      if (numbered || a == n) break;
      node = a;
    }
  }
  for (int t = 0; t < n; ++t) tree[static_cast<size_t>(t)] = fresh[static_cast<size_t>(t)];
  for (int v = n + 1; v < next; ++v) tree[static_cast<size_t>(v)] = fresh[static_cast<size_t>(v)];
  tree[static_cast<size_t>(n)] = next;
}

// The canonical numbering of the internal nodes of a tree of n taxa: in the
// order in which the walks up from terminal 0, 1, ... first reach them.
void psect_reset_nodz(std::vector<int>& tree, int n) {
  const int count = tree[static_cast<size_t>(n)];
  std::vector<int> map(static_cast<size_t>(count) + 1, -1);
  for (int i = 0; i <= n; ++i) map[static_cast<size_t>(i)] = i;
  int next = n;
  for (int t = 0; t < n; ++t) {
    if (!tree[static_cast<size_t>(t)]) continue;
    for (int p = tree[static_cast<size_t>(t)]; map[static_cast<size_t>(p)] < 0; p = tree[static_cast<size_t>(p)])
      map[static_cast<size_t>(p)] = ++next;
  }
  std::vector<int> fresh(tree.size(), 0);
  for (int j = 0; j < count; ++j) {
    if (j == n || map[static_cast<size_t>(j)] < 0) continue;
    fresh[static_cast<size_t>(map[static_cast<size_t>(j)])] = map[static_cast<size_t>(tree[static_cast<size_t>(j)])];
  }
  fresh[static_cast<size_t>(n)] = next + 1;
  for (int i = 0; i <= next; ++i) tree[static_cast<size_t>(i)] = fresh[static_cast<size_t>(i)];
}

}  // namespace

std::vector<int> psect_whole_tree(const int* sector_tree, int collapse) {
  const SectorTaskState& s = sector_task;
  const int whole_active = s.psect_realntax, whole_taxa = s.psect_realnt;
  const int slots = std::max(s.psect_realnodz, s.psect_realhinod);
  std::vector<int> ps_anx(static_cast<size_t>(slots), 0), ps_nodsuprt(static_cast<size_t>(slots), collapse ? 1 : 0);
  std::copy(s.psect_wholetree.begin(), s.psect_wholetree.end(), ps_anx.begin());
  const std::vector<int>& to_whole = s.psect_sectonod;
  const int count = sector_tree[nt];
  int base = -1;
  for (int i = 0; i < count; ++i) {
    if (i == nt || (i < nt && !sector_tree[i])) continue;
    const int p = sector_tree[i] & 0x7FFFFFFF;
    ps_anx[static_cast<size_t>(to_whole[static_cast<size_t>(i)])] = to_whole[static_cast<size_t>(p)];
    ps_nodsuprt[static_cast<size_t>(to_whole[static_cast<size_t>(i)])] = 0;
    if (p == nt) base = i;
  }
  ps_anx[0] = whole_active;
  if (base >= 0) ps_anx[static_cast<size_t>(to_whole[static_cast<size_t>(base)])] = s.psect_zert_to;
  // From packed numbering to the data set's own; the collapse marks follow
  // the nodes there when inactive taxa make the two numberings differ.
  const std::vector<int> amemm = ps_anx;
  const bool marks = collapse && whole_taxa != whole_active;
  std::vector<int> moved(marks ? static_cast<size_t>(slots) : 0, 0);
  std::fill(ps_anx.begin(), ps_anx.begin() + whole_taxa, 0);
  const std::vector<int>& back = s.psect_backfrompack;
  const int packed_count = amemm[static_cast<size_t>(whole_active)];
  for (int i = packed_count - 1; i >= 0; --i) {
    if (i == whole_active || !amemm[static_cast<size_t>(i)]) continue;
    const int own = back[static_cast<size_t>(i)];
    ps_anx[static_cast<size_t>(own)] = back[static_cast<size_t>(amemm[static_cast<size_t>(i)])];
    if (marks) moved[static_cast<size_t>(own)] = ps_nodsuprt[static_cast<size_t>(i)];
  }
  ps_anx[static_cast<size_t>(whole_taxa)] = packed_count - whole_active + whole_taxa;
  if (marks)
    for (int v = whole_taxa; v < slots; ++v) ps_nodsuprt[static_cast<size_t>(v)] = moved[static_cast<size_t>(v)];
  if (collapse) psect_delnodz(ps_anx, ps_nodsuprt, whole_taxa);
  psect_reset_nodz(ps_anx, whole_taxa);
  ps_anx.resize(static_cast<size_t>(s.psect_realnodz));
  return ps_anx;
}

void psect_sendatreeback(OutMessage& out, int tree, int collapse) {
  std::vector<int> sector_tree(mem_tree[tree], mem_tree[tree] + nodz);
  // Outside a search the tree's polytomies are resolved at random, on a
  // spare set of working arrays so that the task's own working tree stays.
  if (!doing_a_search) {
    const ArenaMark scratch(ArenaMark::Low);
    const Keep<NodeArrays> working = keep_node_arrays();
    lay_out_node_arrays(nodz + 1);
    mkoptlist(nodlist, sector_tree.data());
    dichotomize_tree(sector_tree.data(), std::rand(), 0, 1);
  }
  const std::vector<int> whole = psect_whole_tree(sector_tree.data(), collapse);
  out.add_ints(whole.data(), static_cast<int>(whole.size()));
}

int add_sector_trees(OutMessage& out, int held) {
  if (nt == sector_task.psect_realntax) held = 0;
  int best = -1;
  if (slave_running_a_sector == 2 && held > 0) {
    optmem();
    double lowest = 1e14;
    for (int i = 0; i < held; ++i) {
      const double score = packdownpass(mem_tree[i]);
      if (score < lowest) {
        lowest = score;
        best = i;
      }
    }
    if (lowest > sector_task.psect_initial_score && send_polytomized_tree_back != 1) best = -1;
    wipetag(&opttag);
  }
  out.add_int(held);
  randinit();
  for (int i = 0; i < held; ++i) psect_sendatreeback(out, i, 0);
  if (slave_running_a_sector == 2 && held > 0) {
    const int send = send_polytomized_tree_back == 1 ? 1 : send_polytomized_tree_back == 0 ? 0 : best >= 0;
    out.add_int(send);
    if (send) psect_sendatreeback(out, std::max(best, 0), 1);
  }
  return held;
}

namespace {

// The child lists of a tree of the master's data set, its internal nodes
// breadth-first from the root, and per node its largest terminal and its
// number of terminals.
struct ZertLists {
  std::vector<int> first, next, forks, list, largest, size;
};

// Children are chained in the order in which a walk over the terminals from
// nt - 1 down to 0 first reaches them, so a node's first child holds its
// largest terminal.
ZertLists prepare_zert(const int* tree) {
  const int count = tree[nt];
  ZertLists z;
  z.first.assign(static_cast<size_t>(count), -1);
  z.next.assign(static_cast<size_t>(count), -1);
  z.forks.assign(static_cast<size_t>(count), 0);
  z.largest.assign(static_cast<size_t>(count), -1);
  z.size.assign(static_cast<size_t>(count), 0);
  std::vector<int> last(static_cast<size_t>(count), -1);
  std::vector<char> linked(static_cast<size_t>(count), 0);
  for (int t = nt - 1; t >= 0; --t) {
    if (!tree[t]) continue;
    for (int v = t; v != nt && !linked[static_cast<size_t>(v)]; v = tree[v]) {
      linked[static_cast<size_t>(v)] = 1;
      const int p = tree[v];
      if (last[static_cast<size_t>(p)] < 0)
        z.first[static_cast<size_t>(p)] = v;
      else
        z.next[static_cast<size_t>(last[static_cast<size_t>(p)])] = v;
      last[static_cast<size_t>(p)] = v;
      ++z.forks[static_cast<size_t>(p)];
    }
    for (int v = t;; v = tree[v]) {
      ++z.size[static_cast<size_t>(v)];
      if (z.largest[static_cast<size_t>(v)] < 0) z.largest[static_cast<size_t>(v)] = t;
      if (v == nt) break;
    }
  }
  z.list.push_back(nt);
  for (size_t at = 0; at < z.list.size(); ++at)
    for (int c = z.first[static_cast<size_t>(z.list[at])]; c >= 0; c = z.next[static_cast<size_t>(c)])
      if (c >= nt) z.list.push_back(c);
  return z;
}

// The first ancestor of terminal t in tree with at least m terminals (the root at most).
int counterpart(const int* tree, const ZertLists& z, int t, int m) {
  int v = t;
  while (v != nt && z.size[static_cast<size_t>(v)] < m) v = tree[v];
  return v;
}

// Whether every terminal below node h of the returned tree lies below node b of tree
// b_tree: a clade of equal size found by its largest terminal is the same
// clade only when it holds the same taxa.
bool same_terminals(const ZertLists& zn, int h, const int* b_tree, int b) {
  std::vector<int> stack{h};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    for (int c = zn.first[static_cast<size_t>(v)]; c >= 0; c = zn.next[static_cast<size_t>(c)]) {
      if (c >= nt) {
        stack.push_back(c);
        continue;
      }
      int a = c;
      while (a != b && a != nt) a = b_tree[a];
      if (a != b) return false;
    }
  }
  return true;
}

}  // namespace

void replace_sector_resolution(int* combined, const int* base, const int* returned) {
  const ZertLists zn = prepare_zert(returned);
  auto children = [](const ZertLists& z, int v) {
    std::vector<int> out;
    for (int c = z.first[static_cast<size_t>(v)]; c >= 0; c = z.next[static_cast<size_t>(c)]) out.push_back(c);
    return out;
  };
  // The start node: the sector's base in a collapsed tree.
  int g = nt;
  const std::vector<int> top = children(zn, nt);
  if (top.size() != 2) {
    for (int c : top)
      if (c >= nt) {
        g = c;
        break;
      }
  }
  // The sector's nodes; a node of more than two children is a clade collapsed.
  std::vector<int> collapsed;
  {
    std::deque<int> queue{g};
    while (!queue.empty()) {
      const int v = queue.front();
      queue.pop_front();
      for (int c : children(zn, v)) {
        if (c < nt) continue;
        if (zn.forks[static_cast<size_t>(c)] > 2)
          collapsed.push_back(c);
        else
          queue.push_back(c);
      }
    }
  }
  const ZertLists zb = prepare_zert(base);
  // Trees that disagree on their taxa could ask for more nodes than a tree
  // holds: the combination then keeps the base tree.
  std::vector<int> c_tree(static_cast<size_t>(nodz), 0);
  int next = nt + 1;
  bool overflow = false;
  auto fresh_node = [&] {
    if (next < nodz) return next++;
    overflow = true;
    return nodz - 1;
  };
  // Copies the subtree of node from of z (its children, not the node itself)
  // breadth-first below number, each internal node taking a fresh number; a
  // node for which made gives a number (not -1) is not copied but hangs there
  // as the node already made.
  auto copy_below = [&](const ZertLists& z, int from, int number, auto made) {
    std::deque<std::pair<int, int>> queue{{from, number}};
    while (!queue.empty()) {
      const auto [v, at] = queue.front();
      queue.pop_front();
      for (int c : children(z, v)) {
        const int ready = c < nt ? c : made(c);
        if (ready >= 0) {
          c_tree[static_cast<size_t>(ready)] = at;
          continue;
        }
        const int fresh = fresh_node();
        c_tree[static_cast<size_t>(fresh)] = at;
        queue.push_back({c, fresh});
      }
    }
  };
  auto nothing_made = [](int) { return -1; };
  // Each collapsed clade takes its counterpart's subtree from the base tree.
  std::vector<int> copy_top(static_cast<size_t>(returned[nt]), -1);
  for (int h : collapsed) {
    const int m = zn.size[static_cast<size_t>(h)];
    const int b = counterpart(base, zb, zn.largest[static_cast<size_t>(h)], m);
    if (zb.size[static_cast<size_t>(b)] != m || b == nt || !same_terminals(zn, h, base, b)) continue;
    copy_top[static_cast<size_t>(h)] = fresh_node();
    copy_below(zb, b, copy_top[static_cast<size_t>(h)], nothing_made);
  }
  // The node of the base tree whose subtree the sector replaces.
  const int o = counterpart(base, zb, zn.largest[static_cast<size_t>(g)], zn.size[static_cast<size_t>(g)]);
  const int g_number = g == nt || o == nt ? nt : fresh_node();
  // The sector, its collapsed clades hanging as copied above.
  copy_below(zn, g, g_number, [&](int c) { return copy_top[static_cast<size_t>(c)]; });
  // The rest of the base tree around the sector.
  if (o != nt) copy_below(zb, nt, nt, [&](int c) { return c == o ? g_number : -1; });
  c_tree[static_cast<size_t>(nt)] = next;
  if (overflow)
    std::copy(base, base + nodz, combined);
  else
    std::copy(c_tree.begin(), c_tree.end(), combined);
}
