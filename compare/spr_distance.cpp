// SPR distances between two trees: the groups of the target tree coded as
// binary characters, the groups both trees share imposed as constraints, and
// the source swapped toward the target by the SPR-distance swapper, every
// move charged to the shared group within which it happens. Replications
// with different seeds keep, group by group, the fewest moves found; the
// estimate is the sum of those minima. The sprdiff command, the values of
// the expression language and the display of the moves all come here.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

double sprdiff_kkk = 0.1;
int use_node_distances = 0;

void set_spr_weighting(int weighted, double kkk) {
  use_node_distances = weighted ? 1 : 0;
  sprdiff_kkk = kkk;
}

int count_resolving_moves = 0;
int forbid_time_viols = 0;
int combined_est = 1;
int rawnumber = 0;
int shortest_collref = 0;
int srcispoly = 0;
int tgtispoly = 0;
int num_group_chars = 0;

void set_combined_est(int combined) { combined_est = combined; }

namespace {

// The groups every move keeps (the strict consensus of the two trees, or for
// a while the unresolved source), with each group's size and highest taxon.
struct ConstraintTree {
  std::vector<int> tree;
  std::vector<int> mixsz;      // taxa in each group
  std::vector<int> lastinmix;  // the highest-numbered taxon of each group

  void fill(const int* t) {
    tree.assign(t, t + nodz);
    mixsz.assign(static_cast<size_t>(nodz), 0);
    lastinmix.assign(static_cast<size_t>(nodz), -1);
    nodsizes(tree.data(), mixsz.data());
    for (int x = 0; x < nt; ++x) {
      if (!tree[static_cast<size_t>(x)]) continue;
      for (int v = tree[static_cast<size_t>(x)];; v = tree[static_cast<size_t>(v)]) {
        lastinmix[static_cast<size_t>(v)] = std::max(lastinmix[static_cast<size_t>(v)], x);
        if (v == nt) break;
      }
    }
  }
};

const ConstraintTree* constraint_now = nullptr;

// The group characters of the target: nt rows of words.
struct TreeMatrix {
  int words = 0;
  std::vector<uint32_t> rows;
};

// The state of the display of moves.
struct ShowState {
  int first = 0, second = 0;
  std::vector<int> moves_in_node;  // moves drawn so far in each consensus node
};
ShowState show_state;

bool polytomous(const int* tree) {
  if (tree[nt] >= nodz) return false;
  std::vector<int> forks(static_cast<size_t>(nodz) + 1, 0);
  getnodfork(tree, forks.data());
  for (int v = nt; v < tree[nt]; ++v)
    if (forks[static_cast<size_t>(v)] != 2) return true;
  return false;
}

// For every node of b, the node of a with the same taxa, or -1.
std::vector<int> same_groups(const int* a, const int* b) {
  std::vector<int> map(static_cast<size_t>(nodz) + 1, -1), candidate(static_cast<size_t>(nodz) + 1, 0);
  match_groups(a, b, map.data(), nullptr, candidate.data());
  return map;
}

// The groups of a that b has too.
std::vector<int> strict_of_pair(const int* a, const int* b) {
  const std::vector<int> map = same_groups(b, a);
  std::vector<int> result(a, a + nodz), flags(static_cast<size_t>(nodz) + 1, 0);
  for (int v = nt + 1; v < a[nt]; ++v) flags[static_cast<size_t>(v)] = map[static_cast<size_t>(v)] < 0;
  delnodz(result.data(), flags.data());
  return result;
}

// The children of every node of a binary tree, and its internal nodes from
// the root down.
void binary_children(const int* tree, std::vector<int>& kids, std::vector<int>& order) {
  const int count = tree[nt];
  kids.assign(static_cast<size_t>(count) * 2, -1);
  order.assign(1, nt);
  for (int v = 0; v < count; ++v) {
    if (v == nt || !tree[v]) continue;
    int* k = &kids[static_cast<size_t>(tree[v]) * 2];
    (k[0] < 0 ? k[0] : k[1]) = v;
  }
  for (size_t i = 0; i < order.size(); ++i)
    for (int j = 0; j < 2; ++j) {
      const int c = kids[static_cast<size_t>(order[i]) * 2 + j];
      if (c >= nt) order.push_back(c);
    }
}

// Fitch down-pass sets of the group characters on a binary tree; each
// character's steps are added to steps when it is given.
void down_pass(const TreeMatrix& m, const int* tree, std::vector<uint32_t>& down, std::vector<int>* steps) {
  const int words = std::max(m.words, 1);
  std::vector<int> kids, order;
  binary_children(tree, kids, order);
  down.assign(static_cast<size_t>(tree[nt]) * words, ~0u);
  auto row = [&](int v) { return down.data() + static_cast<size_t>(v) * words; };
  for (int x = 0; x < nt; ++x)
    if (tree[x])
      for (int w = 0; w < m.words; ++w) row(x)[w] = m.rows[static_cast<size_t>(x) * m.words + w];
  for (size_t i = order.size(); i-- > 0;) {
    const int v = order[i], a = kids[static_cast<size_t>(v) * 2], b = kids[static_cast<size_t>(v) * 2 + 1];
    if (a < 0 || b < 0) continue;
    for (int w = 0; w < m.words; ++w) {
      const uint32_t both = row(a)[w] & row(b)[w];
      const uint32_t empty = ~(both | both >> 1) & 0x55555555u;
      if (steps)
        for (uint32_t e = empty; e; e &= e - 1) ++(*steps)[static_cast<size_t>(w * 16 + __builtin_ctz(e) / 2)];
      row(v)[w] = both | ((row(a)[w] | row(b)[w]) & (empty | empty << 1));
    }
  }
}

// The most steps of any group character on a binary tree (0 without characters).
int max_group_steps(const TreeMatrix& m, const int* tree) {
  std::vector<uint32_t> down;
  std::vector<int> steps(static_cast<size_t>(std::max(m.words, 1)) * 16, 0);
  down_pass(m, tree, down, &steps);
  int most = 0;
  for (int c = 0; c < num_group_chars; ++c) most = std::max(most, steps[static_cast<size_t>(c)]);
  return most;
}

// Fitch final sets of the group characters on a binary tree.
void final_sets(const TreeMatrix& m, const int* tree, std::vector<uint32_t>& fin) {
  const int words = std::max(m.words, 1);
  std::vector<uint32_t> down;
  down_pass(m, tree, down, nullptr);
  std::vector<int> kids, order;
  binary_children(tree, kids, order);
  fin = down;
  auto row = [&](std::vector<uint32_t>& sets, int v) { return sets.data() + static_cast<size_t>(v) * words; };
  for (size_t i = 1; i < order.size(); ++i) {
    const int v = order[i], a = kids[static_cast<size_t>(v) * 2], b = kids[static_cast<size_t>(v) * 2 + 1];
    for (int w = 0; w < m.words; ++w) {
      const uint32_t d = row(down, v)[w], f = row(fin, tree[v])[w];
      const uint32_t ca = row(down, a)[w], cb = row(down, b)[w];
      uint32_t out = 0;
      for (int field = 0; field < 16; ++field) {
        const uint32_t mask = 3u << (2 * field);
        const uint32_t df = d & mask, ff = f & mask;
        if ((ff & ~df) == 0)
          out |= ff;
        else if ((ca & cb & mask) == 0)
          out |= df | ff;
        else
          out |= df | ((ca | cb) & ff & mask);
      }
      row(fin, v)[w] = out;
    }
  }
}

// The moves that resolve or collapse nodes: of the nodes of the starting
// tree that the tree at the end still has (the root and its children
// aside), a group of the unresolved source that the target's groups do not
// support is one collapse, and a group made by the resolution that they
// support is one resolve.
int resolve_collapse_moves(const TreeMatrix& m, const std::vector<int>& start, const std::vector<int>& end,
                           const ConstraintTree& unresolved) {
  const int words = std::max(m.words, 1);
  std::vector<uint32_t> fin;
  final_sets(m, start.data(), fin);
  const std::vector<int> in_source = same_groups(unresolved.tree.data(), start.data());
  int moves = 0;
  for (int k = start[static_cast<size_t>(nt)] - 1; k > nt; --k) {
    const int parent = start[static_cast<size_t>(k)];
    if (parent == nt || !group_is_at_the_end(k, start.data(), end.data())) continue;
    bool supported = false;
    for (int w = 0; w < m.words && !supported; ++w)
      supported = fin[static_cast<size_t>(k) * words + w] != fin[static_cast<size_t>(parent) * words + w];
    const bool fixed = in_source[static_cast<size_t>(k)] >= 0;
    moves += (fixed && !supported) || (!fixed && supported);
  }
  return moves;
}

// Node labels and taxon names for the drawings, given back when the guard goes.
struct DrawingLabels {
  std::vector<std::vector<char>> text;
  std::vector<char*> labels;
  DrawingLabels()
      : text(static_cast<size_t>(nodz) + 1, std::vector<char>(32, 0)), labels(static_cast<size_t>(nodz) + 1) {
    for (size_t i = 0; i < labels.size(); ++i) labels[i] = text[i].data();
  }
  void set(int v, const std::string& s) { std::snprintf(labels[static_cast<size_t>(v)], 32, "%s", s.c_str()); }
  void clear() {
    for (auto& t : text) t[0] = 0;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Trees coded as group characters
// ---------------------------------------------------------------------------

namespace {

TreeMatrix create_tree_matrix(const int* target, const int* source) {
  TreeMatrix m;
  const std::vector<int> in_source = same_groups(source, target);
  std::vector<int> size(static_cast<size_t>(nodz) + 1, 0);
  nodsizes(target, size.data());
  std::vector<int> coded;
  for (int g = nt + 1; g < target[nt]; ++g) {
    const int s = size[static_cast<size_t>(g)];
    if (s <= 1 || s >= nt - 1) continue;
    if (!count_resolving_moves && in_source[static_cast<size_t>(g)] >= 0) continue;
    coded.push_back(g);
  }
  num_group_chars = static_cast<int>(coded.size());
  m.words = (num_group_chars + 15) / 16;
  m.rows.assign(static_cast<size_t>(nt) * std::max(m.words, 1), ~0u);
  for (size_t i = 0; i < coded.size(); ++i) {
    const int g = coded[i], s = size[static_cast<size_t>(g)];
    const int word = static_cast<int>(i / 16), shift = static_cast<int>(2 * (i % 16));
    for (int t = 0; t < nt; ++t) {
      if (!target[t]) continue;
      int v = target[t];
      while (size[static_cast<size_t>(v)] < s) v = target[v];
      uint32_t& cell = m.rows[static_cast<size_t>(t) * m.words + word];
      cell &= ~(3u << shift);
      cell |= (v == g ? 2u : 1u) << shift;
    }
  }
  return m;
}

}  // namespace

void set_tttomix(const int* tree, const int* sizes, int* map) {
  const ConstraintTree& c = *constraint_now;
  for (int g = nt + 1; g < c.tree[static_cast<size_t>(nt)]; ++g) {
    int w = c.lastinmix[static_cast<size_t>(g)];
    if (w < 0) continue;
    while (sizes[w] < c.mixsz[static_cast<size_t>(g)] && w != nt) w = tree[w];
    map[w] = g;
  }
  map[nt] = nt;
}

int group_is_at_the_end(int node, const int* a, const int* b) {
  if (node == nt) return 1;
  std::vector<unsigned char> marked(static_cast<size_t>(nt), 0);
  int k = 0, some = -1;
  for (int x = 0; x < nt; ++x) {
    if (!a[x]) continue;
    for (int v = a[x];; v = a[v]) {
      if (v == node) {
        marked[static_cast<size_t>(x)] = 1;
        ++k;
        some = x;
        break;
      }
      if (v == nt) break;
    }
  }
  if (some < 0 || !b[some]) return 0;
  std::vector<int> size(static_cast<size_t>(nodz) + 1, 0);
  nodsizes(b, size.data());
  int v = some;
  while (size[static_cast<size_t>(v)] < k) {
    if (v == nt) return 0;
    v = b[v];
  }
  if (size[static_cast<size_t>(v)] != k) return 0;
  for (int x = 0; x < nt; ++x) {
    if (!b[x] || marked[static_cast<size_t>(x)]) continue;
    for (int y = b[x];; y = b[y]) {
      if (y == v) return 0;
      if (y == nt) break;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Showing the moves
// ---------------------------------------------------------------------------

namespace {

// In the copy, taxon t takes the place of node h, and the rest of h's clade
// leaves the part that is drawn: h and the former parent of t hang from the
// root, the former children of the root from the former parent of t.
void mv_node_down(int t, int h, std::vector<int>& copy) {
  const int p = copy[static_cast<size_t>(t)];
  if (p == h) {
    // t hangs from h already: h leaves, t takes its place.
    copy[static_cast<size_t>(t)] = copy[static_cast<size_t>(h)];
    copy[static_cast<size_t>(h)] = nt;
    return;
  }
  for (int v = 0; v < copy[static_cast<size_t>(nt)]; ++v)
    if (v != nt && copy[static_cast<size_t>(v)] == nt) copy[static_cast<size_t>(v)] = p;
  copy[static_cast<size_t>(t)] = copy[static_cast<size_t>(h)];
  copy[static_cast<size_t>(h)] = nt;
  copy[static_cast<size_t>(p)] = nt;
}

void show_a_move(int move, int clipped, int dest, int k, const int* tree, const int* sizes, int away) {
  const ConstraintTree& c = *constraint_now;
  std::vector<int> copy(tree, tree + nodz), stands(static_cast<size_t>(nodz), 0);
  for (int v = 0; v < nodz; ++v) stands[static_cast<size_t>(v)] = v;
  auto climb = [&](int g) {
    int w = c.lastinmix[static_cast<size_t>(g)];
    while (sizes[w] < c.mixsz[static_cast<size_t>(g)] && w != nt) w = tree[w];
    return w;
  };
  const int b = climb(k);
  std::vector<std::vector<char>> names(static_cast<size_t>(nodz) + 1, std::vector<char>(32, 0));
  std::vector<char*> name_table(static_cast<size_t>(nodz) + 1);
  for (int v = 0; v <= nodz; ++v) {
    std::snprintf(names[static_cast<size_t>(v)].data(), 32, "%s", v < nt ? taxname[v] : "");
    name_table[static_cast<size_t>(v)] = names[static_cast<size_t>(v)].data();
  }
  for (int i = nt + 1; i < c.tree[static_cast<size_t>(nt)]; ++i) {
    if (c.tree[static_cast<size_t>(i)] != k) continue;
    const int h = climb(i), t = c.lastinmix[static_cast<size_t>(i)];
    mv_node_down(t, h, copy);
    stands[static_cast<size_t>(h)] = t;
    std::snprintf(name_table[static_cast<size_t>(t)], 32, "Node %i", i);
  }
  // Inside the clipped subtree or the destination, the node that stands for them.
  auto standing = [&](int v) {
    for (int x = v; x != nt && x != b; x = tree[x])
      if (stands[static_cast<size_t>(x)] != x) return stands[static_cast<size_t>(x)];
    return v;
  };
  const int n = nt;
  if (away > 0) {
    const double kk = sprdiff_kkk, cost = away / (kk + away) / ((n - 3) / (kk + n - 3));
    std::snprintf(treetitle, sizeof treetitle, "Move nr. %i (%i nodes away, cost %.4f)", move, away, cost);
  } else {
    std::snprintf(treetitle, sizeof treetitle, "Move nr. %i", move);
  }
  DrawingLabels labels;
  auto labels_kept = keep_nodmsg(labels.labels.data());
  auto no_preview = keep_preview_trees(0);
  labels.set(standing(clipped), "*SRC*");
  labels.set(standing(dest), "*TGT*");
  {
    // The drawing builds child lists of its own: the swapper's lists (and
    // the other node arrays) are lent fresh ones until it ends.
    auto arrays = keep_node_arrays();
    ArenaMark lent;
    lay_out_node_arrays(nodz + 1);
    auto names_kept = keep_taxname(name_table.data());
    auto no_breaks = keep_breakable(0);
    drawtree(copy.data(), b);
    newln();
  }
  if (breakable) intrupt(1);
}

}  // namespace

// ---------------------------------------------------------------------------
// The estimate
// ---------------------------------------------------------------------------

namespace {

// A binary tree rooted on taxon 0, read for the agreement of two trees: its
// ingroup nodes children first (of two children the larger clade first) and
// each node's span in a walk that lists the taxa below it in one run.
struct IngroupWalk {
  std::vector<int> order;        // ingroup nodes, children before parents
  std::vector<int> place;        // each node's position in order
  std::vector<int> first, last;  // the span of each node's taxa in the walk
  std::vector<int> left, right;  // the two children of an internal node

  explicit IngroupWalk(const int* tree) {
    const size_t slots = static_cast<size_t>(nodz) + 1;
    left.assign(slots, -1);
    right.assign(slots, -1);
    for (int v = 0; v < tree[nt]; ++v) {
      if (v == nt) continue;
      const size_t p = static_cast<size_t>(tree[v]);
      (left[p] < 0 ? left[p] : right[p]) = v;
    }
    std::vector<int> size(slots, 1);
    const int top = left[static_cast<size_t>(nt)] == 0 ? right[static_cast<size_t>(nt)] : left[static_cast<size_t>(nt)];
    // Sizes children first, from a list of the ingroup parents first.
    std::vector<int> down{top};
    for (size_t i = 0; i < down.size(); ++i) {
      const int v = down[i];
      if (v < nt) continue;
      down.push_back(left[static_cast<size_t>(v)]);
      down.push_back(right[static_cast<size_t>(v)]);
    }
    for (size_t i = down.size(); i-- > 0;) {
      const int v = down[i];
      if (v < nt) continue;
      size[static_cast<size_t>(v)] = size[static_cast<size_t>(left[static_cast<size_t>(v)])] +
                                     size[static_cast<size_t>(right[static_cast<size_t>(v)])];
      if (size[static_cast<size_t>(right[static_cast<size_t>(v)])] >
          size[static_cast<size_t>(left[static_cast<size_t>(v)])])
        std::swap(left[static_cast<size_t>(v)], right[static_cast<size_t>(v)]);
    }
    place.assign(slots, -1);
    first.assign(slots, 0);
    last.assign(slots, 0);
    int taxa_seen = 0;
    std::vector<std::pair<int, bool>> stack{{top, false}};
    while (!stack.empty()) {
      auto [v, done] = stack.back();
      stack.pop_back();
      if (v < nt) {
        first[static_cast<size_t>(v)] = taxa_seen;
        last[static_cast<size_t>(v)] = ++taxa_seen;
      } else if (!done) {
        first[static_cast<size_t>(v)] = taxa_seen;
        stack.push_back({v, true});
        stack.push_back({right[static_cast<size_t>(v)], false});
        stack.push_back({left[static_cast<size_t>(v)], false});
        continue;
      } else {
        last[static_cast<size_t>(v)] = taxa_seen;
      }
      place[static_cast<size_t>(v)] = static_cast<int>(order.size());
      order.push_back(v);
    }
  }
  bool holds(int v, int taxon) const {
    const int at = first[static_cast<size_t>(taxon)];
    return first[static_cast<size_t>(v)] <= at && at < last[static_cast<size_t>(v)];
  }
};

// The most ingroup taxa on which two binary trees rooted on taxon 0 agree
// (the size of their largest agreement subtree). For every node a of the
// first tree, one row over the nodes b of the second: the agreement of
// the clades of a and b. Rows of children are kept until their parent is
// done; the larger child comes first, so that few rows are kept at once.
int ingroup_agreement(const int* one, const int* two) {
  const IngroupWalk a(one), b(two);
  const size_t width = b.order.size();
  std::vector<std::vector<int>> rows(static_cast<size_t>(nodz) + 1);
  std::vector<int> spare;
  for (const int v : a.order) {
    std::vector<int> row = std::move(spare);
    spare.clear();
    row.assign(width, 0);
    if (v < nt) {
      for (size_t j = 0; j < width; ++j) row[j] = b.holds(b.order[j], v) ? 1 : 0;
    } else {
      std::vector<int>& r1 = rows[static_cast<size_t>(a.left[static_cast<size_t>(v)])];
      std::vector<int>& r2 = rows[static_cast<size_t>(a.right[static_cast<size_t>(v)])];
      for (size_t j = 0; j < width; ++j) {
        const int w = b.order[j];
        if (w < nt) {
          row[j] = a.holds(v, w) ? 1 : 0;
          continue;
        }
        const size_t j1 = static_cast<size_t>(b.place[static_cast<size_t>(b.left[static_cast<size_t>(w)])]);
        const size_t j2 = static_cast<size_t>(b.place[static_cast<size_t>(b.right[static_cast<size_t>(w)])]);
        row[j] = std::max({r1[j1] + r2[j2], r1[j2] + r2[j1], row[j1], row[j2], r1[j], r2[j]});
      }
      spare = std::move(r1);
      r1 = {};
      r2 = {};
    }
    rows[static_cast<size_t>(v)] = std::move(row);
  }
  return rows[static_cast<size_t>(a.order.back())][width - 1];
}

// The source with a polytomy resolved at random with the seed, then swapped
// (uncounted) toward the target within the source's own groups.
void resolve_source(std::vector<int>& work, const SprDiffData& data, const ConstraintTree& source, int seed,
                    std::vector<int>& map) {
  constraint_now = &source;
  dichotomize_tree(work.data(), seed, 0, 1);
  sprdiff_swap(data, 0, work.data(), seed, num_group_chars, nullptr, nullptr, map.data(), 0, nullptr);
}

// One replication: the moves of the swap (regular or stratified) into counts
// and costs; returns the total.
double run_replication(std::vector<int>& work, const SprDiffData& data, int show, int seed, int strata, bool stratified,
                       int* counts, double* costs, std::vector<int>& map) {
  if (!stratified)
    return sprdiff_swap(data, show, work.data(), seed, num_group_chars, counts, costs, map.data(), 0, nullptr);
  double total = 0;
  int feedback = strata;
  for (int s = strata; s >= 0; --s) {
    if (feedback + 1 < s) continue;
    total += sprdiff_swap(data, show, work.data(), seed, num_group_chars, counts, costs, map.data(), s, &feedback);
    if (feedback == -1) break;
  }
  return total;
}

void print_report(int a, int b, double d, bool show) {
  if (show) return;
  const int cap = std::max(nt - 3, 0);
  const double capped = std::min(d, static_cast<double>(cap));
  std::string line = fmt("From tree %i", a);
  if (srcispoly && !count_resolving_moves) line += " (best resolution)";
  line += fmt(" to tree %i: ", b);
  if (use_node_distances)
    line += fmt("%.4f weighted (%i unwt)", capped, rawnumber);
  else if (count_resolving_moves == 2)
    line += fmt("%.1f", capped);
  else
    line += fmt("%.0f", capped);
  line += " SPR moves";
  line += fmt(" (similarity: %.4f)", cap ? 1 - capped / cap : 1.0);
  myp_text(line);
  newln();
}

}  // namespace

double dosprdiff(int show, int a, int b, int replications, int strata) {
  if (count_resolving_moves == 2 && use_node_distances) errmsg("Cannot use both weighted moves and halve resolutions!");
  if (a == b) {
    rawnumber = shortest_collref = srcispoly = tgtispoly = 0;
    return 0;
  }
  // The estimate replaces the search data: a running search (commands or
  // expressions run inside it) keeps its own.
  if (doing_a_search || trees_are_packed) errmsg("SPR distances cannot be calculated during a search");
  auto seed_kept = keep_ranseed(ranseed);
  const int former_outgroup = outgroup;
  struct OutgroupBack {
    int taxon;
    ~OutgroupBack() { set_outgroup(taxon); }
  } outgroup_back{former_outgroup};
  if (outgroup != 0) {
    warnem(fmt("To calculate SPR distances, taxon 0 (=%s)\nwill be made outgroup temporarily", taxname[0]));
    set_outgroup(0);
  }
  std::vector<int> source(mem_tree[a], mem_tree[a] + nodz), target(mem_tree[b], mem_tree[b] + nodz);
  int shared = 0, first_shared = -1;
  std::vector<unsigned char> missing(static_cast<size_t>(nodz), 0);
  for (int t = 0; t < nt; ++t) {
    if (source[static_cast<size_t>(t)] && target[static_cast<size_t>(t)]) {
      ++shared;
      if (t && first_shared < 0) first_shared = t;
    } else {
      missing[static_cast<size_t>(t)] = 1;
    }
  }
  for (auto* t : {&source, &target}) {
    if (first_shared > 0) reroot(t->data(), first_shared, nt);
    if ((*t)[0]) reroot(t->data(), 0, nt);
  }
  const bool any_missing = shared < nt;
  if (any_missing && shared >= 2 && !missing[0]) {
    for (auto* t : {&source, &target}) {
      int* tree = t->data();
      pruntaxa(tree, missing.data());
      int count = tree[nt];
      const int top = count++;
      for (int v = 0; v < top; ++v)
        if (v != nt && v != 0 && tree[v] == nt && (v >= nt || !missing[static_cast<size_t>(v)])) tree[v] = top;
      tree[top] = nt;
      int first_missing = -1, newest = top;
      for (int x = 0; x < nt; ++x) {
        if (!missing[static_cast<size_t>(x)]) continue;
        if (first_missing < 0) {
          first_missing = x;
          tree[x] = top;
          continue;
        }
        const int node = count++;
        tree[node] = newest;
        tree[x] = node;
        tree[first_missing] = node;
        newest = node;
      }
      tree[nt] = count;
    }
  }
  if (source[0] != nt || target[0] != nt)
    myerr("Trees to compare (%i and %i) must be rooted on current outgroup", a, b);
  // The group characters replace the search data of earlier commands, in
  // memory of the estimate's own; later searches and scores pack the data
  // again. Implied and self weighting have no part in the count of groups.
  tree_store_hooks.release_search_memory();
  tree_store_hooks.release_optimisation_memory();
  ArenaMark estimate_memory;
  auto packed_size = keep_packed_size(ntax, hinod);
  auto plain_weights = keep_weighting_switches(0, 0);
  auto no_extended = keep_xdopiwe_stat(0);
  const TreeMatrix groups = create_tree_matrix(target.data(), source.data());
  pack_group_characters(groups.rows.data(), groups.words);
  SprDiffData data;
  data.forbid_time_viols = forbid_time_viols;
  data.kkk = sprdiff_kkk;
  data.set_group_map = set_tttomix;
  data.show_move = show ? show_a_move : nullptr;
  tgtispoly = count_resolving_moves && polytomous(target.data());
  srcispoly = polytomous(source.data());
  // Lower bound: a group character with m steps needs at least m - 1 moves.
  // A source with a polytomy has none: every replication resolves it anew,
  // and only the replications asked for end the estimate.
  long long bound = -1;
  if (!srcispoly) {
    int most = 0;
    most = max_group_steps(groups, source.data());
    if (most <= 1 && !(tgtispoly && count_resolving_moves) && !show) {
      rawnumber = shortest_collref = 0;
      return 0;
    }
    bound = most - 1;
  }
  auto searching = keep_doing_a_search(1);
  double best_estimate = shared + nt - 4;
  rawnumber = static_cast<int>(best_estimate);
  shortest_collref = 0;
  ConstraintTree consensus, unresolved;
  consensus.fill(strict_of_pair(source.data(), target.data()).data());
  const int n = nt;
  const double unit = use_node_distances ? (1 / (sprdiff_kkk + 1)) / ((n - 3) / (sprdiff_kkk + n - 3)) : 1;
  show_state.first = a;
  show_state.second = b;
  if (show) {
    std::snprintf(treetitle, sizeof treetitle, "Consensus of trees %i-%i", a, b);
    DrawingLabels labels;
    for (int v = nt; v < nodz; ++v) labels.set(v, fmt("%i", v));
    auto labels_kept = keep_nodmsg(labels.labels.data());
    int from = nt;
    if (any_missing && first_shared > 0) {
      int v = first_shared;
      while (consensus.tree[static_cast<size_t>(v)] != nt) v = consensus.tree[static_cast<size_t>(v)];
      for (int c = nt + 1; c < consensus.tree[static_cast<size_t>(nt)]; ++c)
        if (consensus.tree[static_cast<size_t>(c)] == v) {
          from = c;
          break;
        }
    }
    drawtree(consensus.tree.data(), from);
  }
  const bool accounting = count_resolving_moves && (srcispoly || tgtispoly);
  if (accounting || srcispoly) unresolved.fill(source.data());
  constraint_now = &consensus;
  std::vector<int> seeds(static_cast<size_t>(replications));
  randinit();
  for (auto& s : seeds) s = 1 + std::rand() % 2000000000;
  const size_t slots = static_cast<size_t>(nodz) + 1;
  std::vector<int> counts(slots, 0), best_counts(slots, nodz), beseedfor(slots, -1), map(slots, -1);
  std::vector<double> costs(slots, 0), best_costs(slots, nodz);
  const int top = consensus.tree[static_cast<size_t>(nt)];
  auto one_start = [&](int r, std::vector<int>& work) {
    work = source;
    if (srcispoly) {
      resolve_source(work, data, unresolved, seeds[static_cast<size_t>(r)], map);
      constraint_now = &consensus;
    }
  };
  // Every ingroup taxon outside a largest agreement subtree of the two trees
  // can be pruned and regrafted at its place in the target, one move each:
  // the replications must do better than that, and need not run when it
  // meets the lower bound. (Binary trees of the same taxa, moves counted one
  // by one and not shown.)
  int agreement_moves = -1;
  if (!show && !use_node_distances && shared == nt && source[static_cast<size_t>(nt)] == nodz &&
      target[static_cast<size_t>(nt)] == nodz)
    agreement_moves = nt - 1 - ingroup_agreement(source.data(), target.data());
  const bool settled = agreement_moves >= 0 && agreement_moves <= bound;
  for (int r = 0; r < replications && !settled; ++r) {
    std::vector<int> work;
    one_start(r, work);
    const std::vector<int> start(work);
    std::fill(counts.begin(), counts.end(), 0);
    std::fill(costs.begin(), costs.end(), 0.0);
    const bool stratified = strata > 0 && (!combined_est || r % 2);
    const double total = run_replication(work, data, 0, seeds[static_cast<size_t>(r)], strata, stratified,
                                         counts.data(), use_node_distances ? costs.data() : nullptr, map);
    dildit(r, replications, "Checking");
    // A swap that stopped short of the target (no move lowered the length
    // any more) found no way there: its counts would understate the moves.
    if (max_group_steps(groups, work.data()) > 1) {
      if (userstop) break;
      continue;
    }
    double sum = 0, weighted = 0;
    int raw = 0;
    for (int k = top - 1; k >= nt; --k) {
      const size_t i = static_cast<size_t>(k);
      if (!use_node_distances) {
        if (counts[i] < best_counts[i]) {
          best_counts[i] = counts[i];
          beseedfor[i] = r;
        }
      } else if (costs[i] < best_costs[i]) {
        best_costs[i] = costs[i];
        best_counts[i] = counts[i];
        beseedfor[i] = r;
      }
      raw += best_counts[i];
      weighted += best_costs[i];
    }
    sum = use_node_distances ? weighted : raw;
    if (!use_node_distances && sum > total + 1e-9) errmsg("Sorry, internal error calculating SPR distance!");
    int resolutions = 0;
    if (accounting) resolutions = resolve_collapse_moves(groups, start, work, unresolved);
    sum += resolutions * (use_node_distances ? unit : count_resolving_moves == 2 ? 0.5 : 1.0);
    if (sum < best_estimate) {
      best_estimate = sum;
      shortest_collref = resolutions;
      rawnumber = raw + resolutions;
    }
    if ((bound >= 0 && sum <= bound && !use_node_distances) || userstop) break;
  }
  if (agreement_moves >= 0 && agreement_moves < best_estimate) {
    best_estimate = agreement_moves;
    rawnumber = agreement_moves;
    shortest_collref = 0;
  }
  erdil();
  if (show) {
    newln();
    if (use_node_distances)
      myp_text(fmt("From tree %i to %i: a total of %.4f weighted moves required", a, b, best_estimate));
    else
      myp_text(fmt("From tree %i to %i: a total of %.0f moves required", a, b, best_estimate));
    newln();
    if (accounting) {
      std::string line = fmt("(%i moves", shortest_collref);
      if (use_node_distances) line += fmt(", each of cost %.4f", unit);
      line += ", to resolve/collapse nodes";
      if (shortest_collref < rawnumber) line += ",\n plus the moves shown below";
      myp_text(line + ")");
      newln();
    }
    for (int k = top - 1; k >= nt; --k) {
      const size_t i = static_cast<size_t>(k);
      if (!best_counts[i] || beseedfor[i] < 0) continue;
      newln();
      if (use_node_distances)
        myp_text(fmt("Node %i of strict consensus (%.4f weighted moves, %i total):", k, best_costs[i], best_counts[i]));
      else
        myp_text(fmt("Node %i of strict consensus (%i moves):", k, best_counts[i]));
      newln();
      const int r = beseedfor[i];
      std::vector<int> work;
      one_start(r, work);
      std::fill(counts.begin(), counts.end(), 0);
      std::fill(costs.begin(), costs.end(), 0.0);
      const bool stratified = strata > 0 && (!combined_est || r % 2);
      run_replication(work, data, k, seeds[static_cast<size_t>(r)], strata, stratified, counts.data(),
                      use_node_distances ? costs.data() : nullptr, map);
    }
  }
  constraint_now = nullptr;
  if (userstop) errmsg("SPR-diff was interrupted");
  return best_estimate;
}

// sprdiff [K; sprdiff ]; sprdiff : options; sprdiff [*] J K [N [x|+ S]];
void sprdiffcom() {
  if (gotc('[')) {
    use_node_distances = 1;
    if (peep() != ';') {
      const double k = gtdouble();
      if (k < 0) errmsg("Value expected");
      sprdiff_kkk = k;
    }
    myp_text(fmt("Constant for tree-comparisons is %.5f", sprdiff_kkk));
    newln();
    return;
  }
  if (gotc(']')) {
    use_node_distances = 0;
    return;
  }
  if (gotc(':')) {
    while (peep() != ';' && rdcmd()) {
      const auto is = [](const char* name) { return brevcomp(cmdname, name) == 0; };
      if (is("violations"))
        forbid_time_viols = 0;
      else if (is("noviolations"))
        forbid_time_viols = 1;
      else if (is("polycount"))
        count_resolving_moves = 1;
      else if (is("nopolycount"))
        count_resolving_moves = 0;
      else if (is("halvepoly"))
        count_resolving_moves = 2;
      else
        myerr("Unexpected \"%s\"...", cmdname);
    }
    std::string text = forbid_time_viols ? "Not a" : "A";
    text += "llowing moves from one node to its ancestor,\n";
    if (!count_resolving_moves) text += "not ";
    text += count_resolving_moves == 2 ? "counting every move to resolve/collapse nodes as half"
                                       : "counting moves to resolve/collapse nodes in polytomies";
    myp_text(text);
    newln();
    return;
  }
  const int show = gotc('*');
  const int a = gtnu();
  isatree(a);
  const int b = gtnu();
  isatree(b);
  int replications = 10, strata = 0;
  if (std::isdigit(peep())) {
    replications = gtnu();
    if (replications < 1 || replications > 1000000) errmsg("Number of replications must be 1-1000000");
    const int c = peep();
    if (c == 'x' || c == '+') {
      gtnb();
      strata = gtnu();
      if (strata < 1 || strata > 1000) errmsg("Passes must be 1-1000");
      set_combined_est(c == '+');
    }
  }
  const double d = dosprdiff(show, a, b, replications, strata);
  print_report(a, b, d, show);
}
