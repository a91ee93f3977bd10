// The trees that sprit and tbrit show to their body are exactly the
// rearrangements that a brute-force generator makes: the tree (without the
// outgroup's side) is cut at every branch, and the part away from the
// outgroup is joined again on every branch of the rest, at its own root
// (clipping and regrafting) or at every branch of its own (bisection and
// reconnection). The generator works on an unrooted graph of the tree and
// compares trees by their splits; it uses none of the tree routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/data.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Splits = std::vector<uint64_t>;
using Edge = std::pair<int, int>;

// The non-trivial splits of an unrooted graph over leaves 0 .. taxa - 1,
// each as the side without leaf 0.
Splits graph_splits(const std::vector<Edge>& edges, int taxa, int nodes) {
  std::vector<std::vector<int>> adj(static_cast<size_t>(nodes));
  for (const auto& [u, v] : edges) {
    adj[static_cast<size_t>(u)].push_back(v);
    adj[static_cast<size_t>(v)].push_back(u);
  }
  Splits out;
  for (const auto& [u, v] : edges) {
    // The leaves reached from v without crossing to u.
    uint64_t side = 0;
    std::vector<std::pair<int, int>> stack{{v, u}};
    while (!stack.empty()) {
      const auto [at, from] = stack.back();
      stack.pop_back();
      if (at < taxa) side |= uint64_t{1} << at;
      for (int next : adj[static_cast<size_t>(at)])
        if (next != from) stack.push_back({next, at});
    }
    if (side & 1) side = ~side & ((uint64_t{1} << taxa) - 1);
    const int size = __builtin_popcountll(side);
    if (size >= 2 && size <= taxa - 2) out.push_back(side);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The splits of a rooted parent array (root at taxa, node count in its slot).
Splits tree_splits(const std::vector<int>& parent, int taxa) {
  std::vector<Edge> edges;
  for (int i = 0; i < parent[static_cast<size_t>(taxa)]; ++i)
    if (i != taxa && (i > taxa || parent[static_cast<size_t>(i)])) edges.push_back({i, parent[static_cast<size_t>(i)]});
  return graph_splits(edges, taxa, parent[static_cast<size_t>(taxa)]);
}

// The nodes on v's side of the edge u-v.
std::vector<char> side_of(const std::vector<Edge>& edges, int nodes, int u, int v) {
  std::vector<char> in(static_cast<size_t>(nodes), 0);
  std::vector<int> stack{v};
  in[static_cast<size_t>(v)] = 1;
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    for (const auto& [a, b] : edges)
      for (const auto& [x, y] : {Edge{a, b}, Edge{b, a}})
        if (x == at && y != u && !in[static_cast<size_t>(y)] && !(x == v && y == u)) {
          in[static_cast<size_t>(y)] = 1;
          stack.push_back(y);
        }
  }
  return in;
}

// One part of a cut tree: its edges with the cut end suppressed, and the
// places where the other part can join it (an edge, or the lone leaf).
struct Part {
  std::vector<Edge> edges;
  std::vector<Edge> places;  // {leaf, -1} for a lone leaf
  Edge own;                  // the place where the part was joined before
};

Part part_of(const std::vector<Edge>& edges, const std::vector<char>& in, int end, int taxa) {
  Part p;
  std::vector<int> next_to_end;
  for (const auto& [a, b] : edges) {
    if (!in[static_cast<size_t>(a)] || !in[static_cast<size_t>(b)]) continue;
    if (a == end || b == end)
      next_to_end.push_back(a == end ? b : a);
    else
      p.edges.push_back({a, b});
  }
  if (end < taxa) {
    p.places.push_back({end, -1});
    p.own = {end, -1};
    return p;
  }
  p.edges.push_back({next_to_end[0], next_to_end[1]});
  p.own = p.edges.back();
  p.places = p.edges;
  return p;
}

// The trees of the brute-force moves, each move once, the start left out.
std::vector<Splits> brute_moves(const std::vector<int>& parent, int taxa, bool tbr) {
  const int count = parent[static_cast<size_t>(taxa)];
  // The unrooted graph: the root's two children joined directly.
  std::vector<Edge> edges;
  std::vector<int> below_root;
  for (int i = 0; i < count; ++i) {
    if (i == taxa || (i < taxa && !parent[static_cast<size_t>(i)])) continue;
    if (parent[static_cast<size_t>(i)] == taxa)
      below_root.push_back(i);
    else
      edges.push_back({i, parent[static_cast<size_t>(i)]});
  }
  edges.push_back({below_root[0], below_root[1]});
  const Splits start = graph_splits(edges, taxa, count);
  std::vector<Splits> out;
  for (size_t e = 0; e < edges.size(); ++e) {
    // u on the outgroup's side (leaf 0), v away from it.
    auto [u, v] = edges[e];
    if (side_of(edges, count, u, v)[0]) std::swap(u, v);
    const Part rest = part_of(edges, side_of(edges, count, v, u), u, taxa);
    const Part moved = part_of(edges, side_of(edges, count, u, v), v, taxa);
    const std::vector<Edge> roots = tbr ? moved.places : std::vector<Edge>{moved.own};
    for (const Edge& a : rest.places) {
      if (a.first == 0 && a.second == -1) continue;  // the outgroup alone: nothing to join
      for (const Edge& b : roots) {
        std::vector<Edge> joined;
        int nodes = count;
        auto attach = [&](const std::vector<Edge>& part, const Edge& place) {
          if (place.second < 0) return place.first;
          const int x = nodes++;
          for (const Edge& f : part)
            if (f == place) {
              joined.push_back({f.first, x});
              joined.push_back({x, f.second});
            } else {
              joined.push_back(f);
            }
          return x;
        };
        const int x = attach(rest.edges, a);
        const int y = attach(moved.edges, b);
        joined.push_back({x, y});
        Splits s = graph_splits(joined, taxa, nodes);
        if (s != start) out.push_back(std::move(s));
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A random binary tree of the taxa as parenthetical text, taxon 0 outside.
std::string random_tree_text(std::mt19937& rng, int taxa) {
  std::vector<std::string> parts;
  for (int t = 1; t < taxa; ++t) parts.push_back("T" + std::to_string(t));
  while (parts.size() > 1) {
    std::uniform_int_distribution<size_t> pick(0, parts.size() - 1);
    const size_t i = pick(rng);
    std::string a = parts[i];
    parts.erase(parts.begin() + static_cast<long>(i));
    std::uniform_int_distribution<size_t> pick2(0, parts.size() - 1);
    const size_t j = pick2(rng);
    parts[j] = "(" + a + " " + parts[j] + ")";
  }
  return "(T0 " + parts[0] + ")";
}

class MoveIterators : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run("macro=;macfloat 0;var: x;");
  }

  void load(int taxa, const std::string& tree) {
    std::string matrix = "xread 2 " + std::to_string(taxa);
    for (int t = 0; t < taxa; ++t) matrix += " T" + std::to_string(t) + " " + std::to_string(t % 2) + "0";
    run(matrix + ";tread " + tree + ";");
    ASSERT_EQ(trees_in_mem, 1) << tree;
  }

  // The trees the body is shown, read from the parent of every node that
  // the body prints.
  std::vector<Splits> shown(const std::string& command, int taxa) {
    const std::vector<std::string> lines =
        run(command + " 0 quote :tree; loop 0 nnodes[0] set x anc[0 #1]; quote :'x'; stop stop");
    std::vector<Splits> out;
    std::vector<int> parent;
    auto flush = [&] {
      if (parent.empty()) return;
      parent[static_cast<size_t>(taxa)] = static_cast<int>(parent.size());
      out.push_back(tree_splits(parent, taxa));
      parent.clear();
    };
    bool in_tree = false;
    for (const std::string& line : lines) {
      if (line == "tree") {
        flush();
        in_tree = true;
      } else if (in_tree && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
        parent.push_back(std::stoi(line));
      } else {
        in_tree = false;
      }
    }
    flush();
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(MoveIterators, ShowExactlyTheBruteForceRearrangements) {
  std::mt19937 rng(7);
  for (int taxa : {5, 7, 9})
    for (int round = 0; round < 3; ++round) {
      const std::string text = random_tree_text(rng, taxa);
      load(taxa, text);
      const std::vector<int> start(mem_tree[0], mem_tree[0] + mem_tree[0][nt]);
      for (bool tbr : {false, true}) {
        const std::vector<Splits> want = brute_moves(start, taxa, tbr);
        ASSERT_FALSE(want.empty());
        // Tree 0 is left as it was when no move is accepted.
        EXPECT_EQ(shown(tbr ? "tbrit" : "sprit", taxa), want) << text << (tbr ? " tbrit" : " sprit");
        EXPECT_EQ(tree_splits(std::vector<int>(mem_tree[0], mem_tree[0] + mem_tree[0][nt]), taxa),
                  tree_splits(start, taxa));
      }
    }
}

}  // namespace

namespace {

// Data sets keep four active taxa at least; the enumeration is driven with
// fewer by making taxa inactive directly.
TEST_F(MoveIterators, UserEnumerationWithFewTaxa) {
  load(5, "(T0 (T1 (T2 (T3 T4))))");
  taxact[3] = taxact[4] = 0;
  const std::vector<std::string> three = run("set x 0;bandb set x ++; stop quote runs 'x';");
  EXPECT_TRUE(has(three, "runs 0")) << window.all();
  EXPECT_EQ(trees_in_mem, 2);
  taxact[2] = 0;
  const std::vector<std::string> two = run("bandb set x ++; stop");
  EXPECT_TRUE(mentions(two, "Branch-and-bound needs at least 3 active taxa")) << window.all();
  EXPECT_EQ(trees_in_mem, 2);
  taxact[2] = taxact[3] = taxact[4] = 1;
}

}  // namespace
