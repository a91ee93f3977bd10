// Shared pieces of the tree tests: random trees built by random addition,
// trees put in and taken from the tree buffer, a data set of nt taxa whose
// working arrays are plain vectors, brute-force descriptions of a tree
// (groups of terminals) that do not use the routines under test, and a
// fixture for tests that write tree files.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

// A random tree of the nt taxa (parent of each node, nodz entries, the
// number of nodes used at nt) by random addition: each taxon either goes on
// the branch above a random node under a new node, or (with probability
// poly_pct) becomes one more child of that node's parent. With present_pct,
// a draw for every taxon leaves it out with the remaining probability (the
// first two always go in).
inline std::vector<int> random_addition_tree(std::mt19937& rng, int poly_pct,
                                             std::optional<int> present_pct = std::nullopt) {
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::vector<int> t(static_cast<size_t>(nodz), 0);
  std::vector<int> placed;  // nodes other than the root
  int count = nt + 1;
  for (int x = 0; x < nt; ++x) {
    if (present_pct && pick(100) >= *present_pct && placed.size() >= 2) continue;
    if (placed.size() < 2) {
      t[x] = nt;
      placed.push_back(x);
      continue;
    }
    const int s = placed[pick(static_cast<int>(placed.size()))];
    if (pick(100) < poly_pct) {
      t[x] = t[s];
    } else {
      const int n = count++;
      t[n] = t[s];
      t[s] = n;
      t[x] = n;
      placed.push_back(n);
    }
    placed.push_back(x);
  }
  t[nt] = count;
  return t;
}

// Stores a tree (parent of each node) as the next tree of the tree buffer.
inline void store_tree(std::vector<int> t) {
  t.resize(static_cast<size_t>(nodz), 0);
  movi(nodz, t.data(), mem_tree[trees_in_mem]);
  trinc(nullptr, 0);
}

// Tree i of the tree buffer, its nodes in use.
inline std::vector<int> stored_tree(int i) { return std::vector<int>(mem_tree[i], mem_tree[i] + mem_tree[i][nt]); }

// Rows that tell trees apart, written straight into the tree buffer: entry j
// of the row marked i is i * 100 + j, and its node count (at nt) the whole row.
inline void mark_row(int* row, int i) {
  for (int j = 0; j < nodz; ++j) row[j] = j == nt ? nodz : i * 100 + j;
}
inline bool is_marked_row(const int* row, int i) {
  for (int j = 0; j < nodz; ++j)
    if (row[j] != (j == nt ? nodz : i * 100 + j)) return false;
  return true;
}

// A tree numbered canonically, its nodes in use.
inline std::vector<int> canonical_tree(std::vector<int> t) {
  t.resize(static_cast<size_t>(nodz), 0);
  reset_nodz(t.data(), nullptr);
  t.resize(static_cast<size_t>(t[nt]));
  return t;
}

// A random binary tree in packed numbering (nodes entries): terminals 0 ..
// taxa - 1, taxon 0 and terminal 1 beside the root (node taxa), each further
// terminal joined to a random branch among those placed; the root's entry
// holds the node count.
inline std::vector<int> random_packed_tree(std::mt19937& rng, int taxa, int nodes) {
  std::vector<int> t(static_cast<size_t>(nodes), 0);
  t[0] = taxa;
  if (taxa < 2) return t;
  t[1] = taxa;
  std::vector<int> placed{1};
  int next = taxa + 1;
  for (int x = 2; x < taxa; ++x) {
    const int s =
        placed[static_cast<size_t>(std::uniform_int_distribution<int>(0, static_cast<int>(placed.size()) - 1)(rng))];
    const int n = next++;
    t[static_cast<size_t>(n)] = t[static_cast<size_t>(s)];
    t[static_cast<size_t>(s)] = n;
    t[static_cast<size_t>(x)] = n;
    placed.push_back(n);
    placed.push_back(x);
  }
  t[static_cast<size_t>(taxa)] = next;
  return t;
}

// The working tree of a search (lef and rig in packed numbering, root
// ntax): whether only the outgroup hangs from the root yet.
inline bool working_only_outgroup() { return lef[ntax] == 0 && rig[ntax] == 0; }

// The nodes of the working tree below v, parents before children.
inline std::vector<int> working_nodes_below(int v) {
  std::vector<int> list{v};
  for (size_t at = 0; at < list.size(); ++at)
    if (list[at] >= ntax) {
      list.push_back(lef[list[at]]);
      list.push_back(rig[list[at]]);
    }
  return list;
}

// The nodes in use in the working tree: the root and the outgroup alone, or
// all below the root.
inline std::vector<int> working_tree_nodes() {
  return working_only_outgroup() ? std::vector<int>{ntax, 0} : working_nodes_below(ntax);
}

// A random binary tree of the active taxa of the loaded data set, in plain
// numbering (nodz entries) and rooted on the outgroup: the taxa in random
// order, each after the first joined to a random branch among those placed.
inline std::vector<int> random_active_tree(std::mt19937& rng) {
  std::vector<int> taxa;
  for (int t = 0; t < nt; ++t)
    if (taxact[t] && t != outgroup) taxa.push_back(t);
  std::shuffle(taxa.begin(), taxa.end(), rng);
  std::vector<int> tree(static_cast<size_t>(nodz), 0);
  tree[static_cast<size_t>(outgroup)] = nt;
  int next = nt + 1;
  tree[static_cast<size_t>(taxa[0])] = nt;
  std::vector<int> placed = {taxa[0]};
  for (size_t k = 1; k < taxa.size(); ++k) {
    const int x =
        placed[static_cast<size_t>(std::uniform_int_distribution<int>(0, static_cast<int>(placed.size()) - 1)(rng))];
    const int n = next++;
    tree[static_cast<size_t>(n)] = tree[static_cast<size_t>(x)];
    tree[static_cast<size_t>(x)] = n;
    tree[static_cast<size_t>(taxa[k])] = n;
    placed.push_back(n);
    placed.push_back(taxa[k]);
  }
  tree[static_cast<size_t>(nt)] = next;
  return tree;
}

// The globals the tree routines read, pointed at vectors of the right size.
class TreeTest : public InterpreterTest {
 protected:
  std::vector<int> v_lef, v_rig, v_sis, v_anx, v_nodfork, v_nodlist, v_htulist, v_ladd, v_tnodsize;
  std::vector<uint8_t> v_taxact;
  std::vector<std::vector<char>> name_text;
  std::vector<char*> v_taxname;
  std::mt19937 rng{12345};

  void SetUp() override {
    InterpreterTest::SetUp();
    current_command = "testcmd";
    use(6);
  }
  // The arrays pointed at the vectors of the test go with them.
  void TearDown() override {
    reset_data_records();
    reset_tree_records();
    tnodsize = nullptr;
    InterpreterTest::TearDown();
  }

  // nt taxa, all active, with nodz + 1 entries in every working array.
  void use(int taxa) {
    data_set.nt = packing_state.ntax = taxa;
    data_set.nodz = packing_state.hinod = 2 * taxa - 1;
    auto fit = [](std::vector<int>& v, int*& p) {
      v.assign(static_cast<size_t>(nodz) + 1, -7);
      p = v.data();
    };
    fit(v_lef, node_arrays.lef);
    fit(v_rig, node_arrays.rig);
    fit(v_sis, node_arrays.sis);
    fit(v_anx, node_arrays.anx);
    fit(v_nodfork, node_arrays.nodfork);
    fit(v_nodlist, node_arrays.nodlist);
    fit(v_htulist, node_arrays.htulist);
    fit(v_ladd, data_set.ladd);
    fit(v_tnodsize, tnodsize);
    v_taxact.assign(static_cast<size_t>(nodz), 1);
    data_set.taxact = v_taxact.data();
    name_text.assign(static_cast<size_t>(nodz) + 1, std::vector<char>(32, 0));
    v_taxname.clear();
    for (int i = 0; i <= nodz; ++i) {
      std::string s = "T" + std::to_string(i);
      std::copy(s.begin(), s.end(), name_text[i].begin());
      v_taxname.push_back(name_text[i].data());
    }
    data_set.taxname = v_taxname.data();
    outgroup = 0;
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  // A random tree by random addition (taxa present with probability
  // present_pct), its internal nodes then numbered at random.
  std::vector<int> random_tree(int present_pct = 100, int poly_pct = 0) {
    return shuffle_internal(random_addition_tree(rng, poly_pct, present_pct));
  }

  // The same tree with the internal nodes other than the root renumbered at random.
  std::vector<int> shuffle_internal(const std::vector<int>& t) {
    const int count = t[nt];
    std::vector<int> perm;
    for (int i = nt + 1; i < count; ++i) perm.push_back(i);
    std::shuffle(perm.begin(), perm.end(), rng);
    auto map = [&](int v) { return v > nt ? perm[v - nt - 1] : v; };
    std::vector<int> out(static_cast<size_t>(nodz), 0);
    for (int j = 0; j < count; ++j) {
      if (j == nt) continue;
      if (j < nt && !t[j]) continue;
      out[map(j)] = map(t[j]);
    }
    out[nt] = count;
    return out;
  }

  // The terminals below node v (walking up from every present terminal).
  std::set<int> group(const std::vector<int>& t, int v) const {
    std::set<int> g;
    for (int x = 0; x < nt; ++x) {
      if (!t[x]) continue;
      for (int y = x;; y = t[y]) {
        if (y == v) g.insert(x);
        if (y == nt) break;
      }
    }
    return g;
  }
  // The groups of all internal nodes (the root included).
  std::set<std::set<int>> groups(const std::vector<int>& t) const {
    std::set<std::set<int>> all;
    for (int v = nt; v < t[nt]; ++v) all.insert(group(t, v));
    return all;
  }
  // The unrooted splits of a tree of present taxa, each as the side without taxon `side`.
  std::set<std::set<int>> splits(const std::vector<int>& t, int side) const {
    const std::set<int> everything = group(t, nt);
    std::set<std::set<int>> all;
    for (int v = 0; v < t[nt]; ++v) {
      if (v == nt || (v < nt && !t[v])) continue;
      std::set<int> g = group(t, v);
      if (g.count(side)) {
        std::set<int> c;
        for (int x : everything)
          if (!g.count(x)) c.insert(x);
        g = c;
      }
      if (g.size() >= 2 && g.size() + 2 <= everything.size()) all.insert(g);
    }
    return all;
  }
  // Children of node v, in increasing number.
  std::vector<int> children(const std::vector<int>& t, int v) const {
    std::vector<int> c;
    for (int j = 0; j < t[nt]; ++j)
      if (j != nt && t[j] == v && (j >= nt || t[j])) c.push_back(j);
    return c;
  }
  std::vector<int> chain(int v) const {
    std::vector<int> c;
    for (int x = lef[v]; x >= 0; x = sis[x]) c.push_back(x);
    return c;
  }
  std::vector<int> used(const std::vector<int>& t) const { return std::vector<int>(t.begin(), t.begin() + t[nt]); }
};

// Tests that write files: a real data set of taxa T0, T1... replaces the
// vectors of TreeTest, and a fresh directory holds the files.
class TreeFileTest : public TreeTest {
 protected:
  ScratchDir scratch;

  void SetUp() override {
    InterpreterTest::SetUp();
    quiet();
  }
  void TearDown() override { InterpreterTest::TearDown(); }

  // A data set of the given taxon names.
  void data(const std::vector<std::string>& taxa) {
    std::string text = "xread 1 " + std::to_string(taxa.size()) + "\n";
    for (size_t t = 0; t < taxa.size(); ++t) text += taxa[t] + " " + std::to_string(t % 2) + "\n";
    run(text + ";");
    ASSERT_NE(datatag, 0u) << window.all();
  }
  void data(int taxa) {
    std::vector<std::string> names;
    for (int t = 0; t < taxa; ++t) names.push_back("T" + std::to_string(t));
    data(names);
  }
  std::string path(const std::string& name) const { return scratch.path(name); }
};
