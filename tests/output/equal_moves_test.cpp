// Equally good moves of clades against moving each clade by hand: every
// clade of a small random tree is cut off, rerooted on each of its branches
// and joined to each branch of the rest, and the moves that leave the tree
// no longer (by a Fitch count of its own) are counted and measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "output/output.h"
#include "tests/support/random_fixtures.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Edge = std::pair<int, int>;

// An unrooted tree as a list of edges between numbered vertices; vertices
// below nt are the taxa.
struct Unrooted {
  std::vector<Edge> edges;
  int vertices = 0;
};

std::vector<std::vector<int>> neighbours(const Unrooted& u) {
  std::vector<std::vector<int>> adj(static_cast<size_t>(u.vertices));
  for (auto [a, b] : u.edges) {
    adj[a].push_back(b);
    adj[b].push_back(a);
  }
  return adj;
}

// Fitch length of the unrooted tree, rooted at taxon 0.
int fitch_length(const Unrooted& u, const std::vector<std::vector<uint32_t>>& cells) {
  const auto adj = neighbours(u);
  int length = 0;
  for (const auto& column : cells) {
    auto pass = [&](auto&& self, int from, int v) -> uint32_t {
      if (v < nt) return column[v];
      uint32_t set = 0;
      bool first = true;
      for (int n : adj[v]) {
        if (n == from) continue;
        const uint32_t below = self(self, v, n);
        if (first) {
          set = below;
          first = false;
        } else if (set & below) {
          set &= below;
        } else {
          set |= below;
          ++length;
        }
      }
      return set;
    };
    if (!(pass(pass, 0, adj[0][0]) & column[0])) ++length;
  }
  return length;
}

// The unrooted tree of a parent array (a root of two children suppressed).
Unrooted unroot(const int* tree) {
  Unrooted u;
  u.vertices = tree[nt];
  for (int v = 0; v < tree[nt]; ++v)
    if (v != nt && (v >= nt || tree[v])) u.edges.push_back({v, tree[v]});
  return u;
}

int degree(const Unrooted& u, int v) {
  int d = 0;
  for (auto [a, b] : u.edges) d += (a == v) + (b == v);
  return d;
}

// Removes vertex v of degree 2, joining its two neighbours.
void suppress(Unrooted& u, int v) {
  std::vector<int> ends;
  std::vector<Edge> kept;
  for (auto e : u.edges) {
    if (e.first == v)
      ends.push_back(e.second);
    else if (e.second == v)
      ends.push_back(e.first);
    else
      kept.push_back(e);
  }
  kept.push_back({ends[0], ends[1]});
  u.edges = kept;
}

// What moving each clade of a tree gives, as the swapper counts it: the
// clade of x is rerooted on each of its branches (the branch above x or above
// a node at least two levels below it) and joined to the branch above each
// node d of the rest, save the outgroup's branch (the same place as the
// branch of its sister, the rest of the tree) and d = the sister of x (its
// place as it was). A move counts when the tree is no longer. Per node: the
// moves of its clade, their largest distance (nodes passed between x and d in
// the tree, less one), and the largest depth below a clipped node at which
// the node served as the root of a counted move.
struct Oracle {
  std::vector<int> moves, distance, reroot;
};

Oracle all_moves(const int* tree, const std::vector<std::vector<uint32_t>>& cells) {
  const int count = tree[nt];
  Oracle o;
  o.moves.assign(static_cast<size_t>(count), 0);
  o.distance = o.moves;
  o.reroot = o.moves;
  std::vector<int> depth(static_cast<size_t>(count), 0);
  for (int v = 0; v < count; ++v)
    if (v != nt && (v >= nt || tree[v]))
      for (int a = v; a != nt; a = tree[a]) ++depth[v];
  auto above = [&](int v, int x) {  // v lies in the clade of x
    for (; v != nt; v = tree[v])
      if (v == x) return true;
    return x == nt;
  };
  Unrooted whole = unroot(tree);
  if (degree(whole, nt) == 2) suppress(whole, nt);
  const int length = fitch_length(whole, cells);
  for (int x = 1; x < count; ++x) {
    if (x == nt || (x < nt && !tree[x])) continue;
    const int p = tree[x];
    int s = -1;
    for (int v = 0; v < count; ++v)
      if (v != x && v != nt && tree[v] == p && (v >= nt || tree[v])) s = v;
    // The rest with x cut off and p gone: its parent array, nt the root.
    std::vector<int> rest(tree, tree + count);
    std::vector<char> in_clade(static_cast<size_t>(count), 0);
    for (int v = 0; v < count; ++v)
      if (v != nt && (v >= nt || tree[v]) && above(v, x)) in_clade[v] = 1;
    std::vector<int> roots{x};
    for (int a = 0; a < count; ++a)
      if (in_clade[a] && depth[a] - depth[x] >= 2) roots.push_back(a);
    if (p == nt) {
      // x's sister is the outgroup: the only place is where x was, and every
      // rerooting there gives the tree as it was.
      for (int r : roots)
        if (r != x) o.reroot[r] = std::max(o.reroot[r], depth[r] - depth[x] - 1);
      continue;
    }
    rest[s] = tree[p];
    for (int d = 1; d < count; ++d) {
      if (d == nt || d == p || in_clade[d] || (d < nt && !tree[d])) continue;
      for (int r : roots) {
        // The moved tree: the clade rerooted at r hangs from a new node on the branch above d.
        Unrooted u;
        u.vertices = count + 2;
        const int joint = count, top = count + 1;
        for (int v = 0; v < count; ++v) {
          if (v == nt || v == p || (v < nt && !tree[v]) || in_clade[v]) continue;
          if (v == d)
            u.edges.push_back({v, joint}), u.edges.push_back({joint, rest[v]});
          else
            u.edges.push_back({v, rest[v]});
        }
        for (int v = 0; v < count; ++v)
          if (in_clade[v] && v != x) u.edges.push_back({v, tree[v]});
        if (r == x) {
          u.edges.push_back({x, joint});
        } else {
          std::vector<Edge> kept;
          for (Edge e : u.edges)
            if (e != Edge{r, tree[r]}) kept.push_back(e);
          u.edges = kept;
          u.edges.push_back({r, top});
          u.edges.push_back({tree[r], top});
          u.edges.push_back({top, joint});
          // x now has the parent it had no more: one branch fewer.
          if (x >= nt) suppress(u, x);
        }
        if (degree(u, nt) == 2) suppress(u, nt);
        if (fitch_length(u, cells) > length) continue;
        if (r != x) o.reroot[r] = std::max(o.reroot[r], depth[r] - depth[x] - 1);
        if (d == s) continue;
        int f = d;
        while (!above(x, f)) f = tree[f];
        ++o.moves[x];
        o.distance[x] = std::max(o.distance[x], depth[x] - depth[f] + depth[d] - depth[f] - 1);
      }
    }
  }
  return o;
}

class EqualMoves : public QuietInterpreterTest {};

TEST_F(EqualMoves, CountsAgreeWithEveryMoveOfEachClade) {
  std::mt19937 rng(3);
  for (int round = 0; round < 8; ++round) {
    const int taxa = 7, chars = 6;
    std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    std::vector<std::vector<uint32_t>> cells(chars, std::vector<uint32_t>(taxa));
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < chars; ++c) {
        const int s = static_cast<int>(rng() % 2);
        cells[c][t] = 1u << s;
        text += std::to_string(s);
      }
      text += "\n";
    }
    const auto lines = run(text + ";\nkeep 0; tread " + join_at_random(single_taxa(taxa), rng) + ";chkmoves / 0;");
    const int* tree = mem_tree[0];
    std::vector<int> listed(static_cast<size_t>(tree[nt]), -1), dist(listed), reroot(listed);
    for (const std::string& line : lines) {
      std::istringstream in(line);
      int moves, distance, depth, node;
      std::string depth_text;
      if (!(in >> moves >> distance >> depth_text >> node)) continue;
      depth = std::stoi(depth_text);
      listed[node] = moves;
      dist[node] = distance;
      reroot[node] = depth;
    }
    const Oracle want = all_moves(tree, cells);
    for (int x = 1; x < tree[nt]; ++x) {
      if (x == nt) continue;
      EXPECT_EQ(listed[x], want.moves[x]) << "round " << round << " node " << x;
      EXPECT_EQ(dist[x], want.distance[x]) << "round " << round << " node " << x;
      // The swapper need not reroot a clade on every branch: its depth is
      // never beyond the deepest rerooting that keeps the tree as good.
      EXPECT_GE(reroot[x], 0) << "round " << round << " node " << x;
      EXPECT_LE(reroot[x], want.reroot[x]) << "round " << round << " node " << x;
    }
  }
}

}  // namespace
