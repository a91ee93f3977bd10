// Every TBR rearrangement of a binary search tree, found a second way: on an
// undirected copy of the tree, cut at each edge and joined again at every
// pair of edges of the two parts; trees told apart by their splits.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

namespace tbr_second_way {

using Split = std::vector<int>;
using Splits = std::set<Split>;
using Adjacency = std::vector<std::vector<int>>;

// The tree (packed numbering) without its root: taxon 0 joined to the root's other child.
inline Adjacency undirected(const std::vector<int>& t) {
  Adjacency g(static_cast<size_t>(hinod));
  std::vector<int> below_root;
  for (int v = 0; v < hinod; ++v) {
    if (v == ntax) continue;
    const int p = t[static_cast<size_t>(v)];
    if (p == ntax) {
      below_root.push_back(v);
      continue;
    }
    g[static_cast<size_t>(v)].push_back(p);
    g[static_cast<size_t>(p)].push_back(v);
  }
  g[static_cast<size_t>(below_root[0])].push_back(below_root[1]);
  g[static_cast<size_t>(below_root[1])].push_back(below_root[0]);
  return g;
}

inline void unlink(Adjacency& g, int a, int b) {
  auto& x = g[static_cast<size_t>(a)];
  auto& y = g[static_cast<size_t>(b)];
  x.erase(std::find(x.begin(), x.end(), b));
  y.erase(std::find(y.begin(), y.end(), a));
}
inline void join(Adjacency& g, int a, int b) {
  g[static_cast<size_t>(a)].push_back(b);
  g[static_cast<size_t>(b)].push_back(a);
}

// The nodes reached from v without crossing to `from`.
inline void reach(const Adjacency& g, int from, int v, std::vector<int>& out) {
  out.push_back(v);
  for (int w : g[static_cast<size_t>(v)])
    if (w != from) reach(g, v, w, out);
}

// The terminals on v's side of the edge from-v.
inline void side(const Adjacency& g, int from, int v, Split& out) {
  if (v < ntax) out.push_back(v);
  for (int w : g[static_cast<size_t>(v)])
    if (w != from) side(g, v, w, out);
}

inline Splits splits_of(const Adjacency& g) {
  Splits all;
  for (int u = 0; u < hinod; ++u)
    for (int v : g[static_cast<size_t>(u)]) {
      Split s;
      side(g, u, v, s);
      if (std::find(s.begin(), s.end(), 0) != s.end()) continue;
      std::sort(s.begin(), s.end());
      if (s.size() > 1 && static_cast<int>(s.size()) < ntax - 1) all.insert(s);
    }
  return all;
}
inline Splits splits_of(const std::vector<int>& t) { return splits_of(undirected(t)); }

// Back to a parent array in packed numbering, rooted on taxon 0.
inline std::vector<int> rooted(const Adjacency& g) {
  std::vector<int> t(static_cast<size_t>(hinod), 0);
  t[static_cast<size_t>(ntax)] = hinod;
  t[0] = ntax;
  const int top = g[0][0];
  t[static_cast<size_t>(top)] = ntax;
  std::vector<std::pair<int, int>> stack{{0, top}};
  while (!stack.empty()) {
    const auto [from, v] = stack.back();
    stack.pop_back();
    for (int w : g[static_cast<size_t>(v)])
      if (w != from) {
        t[static_cast<size_t>(w)] = v;
        stack.push_back({v, w});
      }
  }
  return t;
}

// The edges (a < b or a leaf alone as (a, a)) of the part holding v.
inline std::vector<std::pair<int, int>> edges_of(const Adjacency& g, const std::vector<int>& part) {
  std::vector<std::pair<int, int>> out;
  if (part.size() == 1) return {{part[0], part[0]}};
  for (int a : part)
    for (int b : g[static_cast<size_t>(a)])
      if (a < b) out.push_back({a, b});
  return out;
}

// Every tree one TBR rearrangement away from t (t itself left out), each
// once. With movable (a flag per terminal), only the cuts whose part without
// taxon 0 holds movable terminals alone.
inline std::map<Splits, std::vector<int>> tbr_neighbours(const std::vector<int>& t,
                                                         const std::vector<char>* movable = nullptr) {
  const Adjacency g0 = undirected(t);
  const Splits own = splits_of(g0);
  std::map<Splits, std::vector<int>> out;
  auto may_cut = [&](int u, int v) {
    if (!movable) return true;
    Split part;
    side(g0, u, v, part);
    if (std::find(part.begin(), part.end(), 0) != part.end()) {
      part.clear();
      side(g0, v, u, part);
    }
    return std::all_of(part.begin(), part.end(), [&](int x) { return (*movable)[static_cast<size_t>(x)] != 0; });
  };
  for (int u = 0; u < hinod; ++u)
    for (int v : g0[static_cast<size_t>(u)]) {
      if (u > v || !may_cut(u, v)) continue;
      Adjacency g = g0;
      unlink(g, u, v);
      // The cut ends of degree two give their node back.
      std::vector<int> spare;
      auto suppress = [&](int w) {
        if (w < ntax) return w;
        const int a = g[static_cast<size_t>(w)][0], b = g[static_cast<size_t>(w)][1];
        unlink(g, w, a);
        unlink(g, w, b);
        join(g, a, b);
        spare.push_back(w);
        return a;
      };
      const int a_any = suppress(u), b_any = suppress(v);
      std::vector<int> a_part, b_part;
      reach(g, -1, a_any, a_part);
      reach(g, -1, b_any, b_part);
      for (const auto& ea : edges_of(g, a_part))
        for (const auto& eb : edges_of(g, b_part)) {
          Adjacency h = g;
          size_t next = 0;
          auto attach_point = [&](std::pair<int, int> e) {
            if (e.first == e.second) return e.first;
            const int w = spare[next++];
            unlink(h, e.first, e.second);
            join(h, e.first, w);
            join(h, w, e.second);
            return w;
          };
          const int pa = attach_point(ea), pb = attach_point(eb);
          join(h, pa, pb);
          const Splits s = splits_of(h);
          if (s != own && !out.count(s)) out[s] = rooted(h);
        }
    }
  return out;
}

// Every tree one SPR rearrangement away from t (t itself left out), each
// once: the part without taxon 0 is cut and joined, by the node where it was
// cut, to every edge of the other part.
inline std::map<Splits, std::vector<int>> spr_neighbours(const std::vector<int>& t) {
  const Adjacency g0 = undirected(t);
  const Splits own = splits_of(g0);
  std::map<Splits, std::vector<int>> out;
  for (int u = 0; u < hinod; ++u)
    for (int v : g0[static_cast<size_t>(u)]) {
      // v's side is the part cut off; u, on taxon 0's side, is an internal node.
      Split part;
      side(g0, u, v, part);
      if (u < ntax || std::find(part.begin(), part.end(), 0) != part.end()) continue;
      Adjacency g = g0;
      unlink(g, u, v);
      const int a = g[static_cast<size_t>(u)][0], b = g[static_cast<size_t>(u)][1];
      unlink(g, u, a);
      unlink(g, u, b);
      join(g, a, b);
      std::vector<int> rest;
      reach(g, -1, a, rest);
      for (const auto& [x, y] : edges_of(g, rest)) {
        Adjacency h = g;
        unlink(h, x, y);
        join(h, x, u);
        join(h, u, y);
        join(h, u, v);
        const Splits s = splits_of(h);
        if (s != own && !out.count(s)) out[s] = rooted(h);
      }
    }
  return out;
}

// The groups of a tree in plain numbering whose marks are 0 (left
// unsupported by a collapsing rule), in packed taxa.
inline std::set<Split> unmarked_groups(const std::vector<int>& t, const std::vector<int>& marks) {
  std::set<Split> out;
  for (int v = nt + 1; v < t[static_cast<size_t>(nt)]; ++v) {
    if (marks[static_cast<size_t>(v)]) continue;
    Split g;
    for (int x = 0; x < nt; ++x)
      if (is_below(t.data(), x, v)) g.push_back(gotopack[x]);
    std::sort(g.begin(), g.end());
    out.insert(g);
  }
  return out;
}

// Every TBR (or only every SPR) rearrangement of the tree (packed numbering)
// and the tree itself scored whole as given trees (turned into plain
// numbering by to_plain): the groups of the tree that some rearrangement
// within subopt of it lacks, and for each group how much worse the best such
// rearrangement is (1e10: none).
struct BrokenGroups {
  std::vector<int> plain_tree;
  std::set<Split> unsupported;
  std::map<Split, double> bremer;
};
template <class Plain>
BrokenGroups groups_broken_by_rearrangements(const std::vector<int>& tree, double subopt, Plain&& to_plain,
                                             bool spr_only = false) {
  BrokenGroups out;
  std::vector<std::vector<int>> trees{to_plain(tree)};
  std::vector<Splits> splits;
  for (const auto& [s, t] : spr_only ? spr_neighbours(tree) : tbr_neighbours(tree)) {
    splits.push_back(s);
    trees.push_back(to_plain(t));
  }
  optmem();
  std::vector<double> scores;
  for (auto& t : trees) scores.push_back(packdownpass(t.data()));
  for (const Split& g : splits_of(tree)) {
    double best = 1e10;
    for (size_t n = 0; n < splits.size(); ++n)
      if (scores[n + 1] <= scores[0] + subopt + 1e-9 && !splits[n].count(g)) {
        out.unsupported.insert(g);
        best = std::min(best, scores[n + 1] - scores[0]);
      }
    out.bremer[g] = best;
  }
  out.plain_tree = trees[0];
  return out;
}

// The absolute Bremer supports (global_bremer_value) of the groups of a tree
// in plain numbering, but the whole ingroup, in packed taxa.
inline std::map<Split, double> bremer_of_groups(const std::vector<int>& t) {
  std::map<Split, double> found;
  for (int v = nt + 1; v < t[static_cast<size_t>(nt)]; ++v) {
    Split g;
    for (int x = 0; x < nt; ++x)
      if (is_below(t.data(), x, v)) g.push_back(gotopack[x]);
    std::sort(g.begin(), g.end());
    if (static_cast<int>(g.size()) < ntax - 1) found[g] = global_bremer_value[v];
  }
  return found;
}

}  // namespace tbr_second_way
