// Move acceptance: the stores of equally good and better moves on random
// trees and random data, checked against trees built by a second way (the
// move made on an undirected copy of the tree, compared by its splits), with
// the working tree left as it was; the duplicate test at the score limits,
// a full buffer, the slack rules and the rebuilding of the chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

using Split = std::vector<int>;
using Splits = std::set<Split>;
using Graph = std::map<int, std::set<int>>;

class MoveAcceptance : public QuietInterpreterTest {
 protected:
  std::mt19937 rng{4711};
  std::vector<int> tree;  // the working tree (packed numbering)

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  void TearDown() override {
    search_anc = nullptr;
    tbring = 0;
    QuietInterpreterTest::TearDown();
  }

  // Random data of `taxa` taxa, packed for searching, and an empty buffer.
  void data(int taxa) {
    std::string text = "xread 12 " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < 12; ++c) text += static_cast<char>('0' + pick(3));
      text += "\n";
    }
    run(text + ";");
    ASSERT_NE(datatag, 0u) << window.all();
    schpack();
    tree_memory.trees_in_mem = 0;
    empty_treechklist();
  }

  // A random binary tree in packed numbering: taxon 0 a child of the root.
  std::vector<int> random_packed_tree() { return ::random_packed_tree(rng, ntax, hinod); }

  void use_as_working_tree(const std::vector<int>& t) {
    tree = t;
    search_anc = tree.data();
    binmksis(tree.data());
  }

  // ---- the second way: undirected trees and their splits ----

  static Graph graph_of(const int* t) {
    Graph g;
    for (int v = 0; v < hinod; ++v) {
      if (v == ntax) continue;
      const int p = static_cast<int>(static_cast<unsigned>(t[v]) & 0x7FFFFFFFu);
      g[v].insert(p);
      g[p].insert(v);
    }
    return g;
  }
  static void cut(Graph& g, int u, int v) {
    g[u].erase(v);
    g[v].erase(u);
  }
  static void link(Graph& g, int u, int v) {
    g[u].insert(v);
    g[v].insert(u);
  }
  // The terminals on v's side of the edge u-v.
  static void side(const Graph& g, int from, int v, Split& out) {
    if (v < ntax) out.push_back(v);
    for (int w : g.at(v))
      if (w != from) side(g, v, w, out);
  }
  static Splits splits(const Graph& g) {
    Splits all;
    for (const auto& [u, ns] : g)
      for (int v : ns) {
        Split s;
        side(g, u, v, s);
        if (std::find(s.begin(), s.end(), 0) != s.end()) {
          Split c;
          for (int i = 0; i < ntax; ++i)
            if (std::find(s.begin(), s.end(), i) == s.end()) c.push_back(i);
          s = c;
        }
        std::sort(s.begin(), s.end());
        if (s.size() > 1 && static_cast<int>(s.size()) < ntax - 1) all.insert(s);
      }
    return all;
  }
  static Splits splits_of(const int* t) { return splits(graph_of(t)); }

  // The tree t with the subtree of x rerooted above a (a = x: as it is) and
  // moved onto the branch above d, made on the undirected tree.
  static Splits moved(const std::vector<int>& t, int x, int a, int d) {
    Graph g = graph_of(t.data());
    const int h = t[x];
    std::vector<int> others;
    for (int w : g[h])
      if (w != x) others.push_back(w);
    for (int w : others) cut(g, h, w);
    cut(g, h, x);
    if (others.size() == 2) link(g, others[0], others[1]);
    if (a != x && t[a] != x) {
      std::vector<int> kids;
      for (int w : g[x]) kids.push_back(w);
      for (int w : kids) cut(g, x, w);
      link(g, kids[0], kids[1]);
      const int pa = t[a];
      cut(g, a, pa);
      link(g, a, x);
      link(g, x, pa);
    }
    const int pd = t[d] == h ? t[h] : t[d];
    cut(g, d, pd);
    link(g, d, h);
    link(g, h, pd);
    link(g, h, x);
    return splits(g);
  }

  // Every held tree in the chain of its checksum, each chain well linked.
  static void expect_chains_hold_the_buffer() {
    std::vector<int> seen(static_cast<size_t>(trees_in_mem), 0);
    for (int k = 0; k < TREECHK_HEADS; ++k) {
      const TreeCheck* prev = nullptr;
      for (const TreeCheck* r = treechklist[k].next; r; r = r->next) {
        ASSERT_EQ(r->prev, prev);
        const int n = static_cast<int>(r - treechk);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, trees_in_mem);
        EXPECT_EQ(r->checksum, k);
        EXPECT_EQ(r->tree, mem_tree[n]);
        ++seen[static_cast<size_t>(n)];
        prev = r;
      }
    }
    for (int n = 0; n < trees_in_mem; ++n) EXPECT_EQ(seen[static_cast<size_t>(n)], 1) << "tree " << n;
  }

  // Holds a tree with a score, as the stores of searches leave it.
  static void hold(const std::vector<int>& t, double score) {
    int* row = mem_tree[trees_in_mem];
    std::copy(t.begin(), t.end(), row);
    treechk[trees_in_mem].checksum = nodreset(row, nullptr);
    treechk[trees_in_mem].score = score;
    push_record(trees_in_mem);
    ++tree_memory.trees_in_mem;
  }

  // The nodes of the tree under the root other than the root and taxon 0.
  std::vector<int> destinations() const {
    std::vector<int> list{ntax}, out;
    for (size_t at = 0; at < list.size(); ++at) {
      const int v = list[at];
      if (v != ntax && v != 0) out.push_back(v);
      if (v >= ntax) {
        list.push_back(lef[v]);
        list.push_back(rig[v]);
      }
    }
    return out;
  }
  // A node of the subtree of x.
  int node_below(int x) {
    std::vector<int> list{x};
    for (size_t at = 0; at < list.size(); ++at)
      if (list[at] >= ntax) {
        list.push_back(lef[list[at]]);
        list.push_back(rig[list[at]]);
      }
    return list[static_cast<size_t>(pick(static_cast<int>(list.size())))];
  }
  int clippable() {
    int x;
    do x = pick(hinod);
    while (x == 0 || x == ntax);
    return x;
  }

  // The working tree as the swapper sees it: parents, sisters and each
  // node's pair of children (the edits may leave the two in either slot).
  struct Arrays {
    std::vector<int> anc, s;
    std::vector<std::pair<int, int>> children;
    bool operator==(const Arrays&) const = default;
  };
  Arrays arrays() const {
    Arrays w{tree, std::vector<int>(sis, sis + hinod), {}};
    for (int v = ntax; v < hinod; ++v) w.children.emplace_back(std::minmax(lef[v], rig[v]));
    return w;
  }
};

// Equally good moves of random clips, SPR and TBR: the trees stored are the
// distinct moved trees not held before, each once, and the working tree is
// left as it was.
TEST_F(MoveAcceptance, StoresEachNewTreeOfTheCandidatesOnce) {
  for (int rep = 0; rep < 40; ++rep) {
    SCOPED_TRACE("rep " + std::to_string(rep));
    data(5 + pick(12));
    const std::vector<int> start = random_packed_tree();
    hold(start, 7);
    use_as_working_tree(start);
    tbring = pick(2);
    const int x = clippable();
    const int a = tbring && x > ntax ? node_below(x) : x;
    const int s = sis[x];
    SCOPED_TRACE("x " + std::to_string(x) + " a " + std::to_string(a) + " tbr " + std::to_string(tbring) + " ntax " +
                 std::to_string(ntax));
    clip_node(x);
    const Arrays before = arrays();
    std::vector<int> dest = destinations();
    if (dest.empty()) {  // only taxon 0 is left
      insert_node(x, 0);
      continue;
    }
    std::vector<CandidateMove> records;
    for (int i = 0; i < hinod; ++i) {  // gooddest holds hinod records
      CandidateMove m;
      m.score = 7;
      m.destination = pick(6) ? dest[static_cast<size_t>(pick(static_cast<int>(dest.size())))] : -1;
      records.push_back(m);
    }
    std::copy(records.begin(), records.end(), gooddest);
    const long accepted_before = acceprearrangs;
    long tried = 0;
    std::set<Splits> want;
    // Beside s or its new sister only a rerooted subtree gives a tree of its own.
    const bool own_rooting = !tbring || x < ntax || a == x || start[static_cast<size_t>(a)] == x;
    for (const CandidateMove& m : records) {
      if (m.destination < 0 || (own_rooting && search_anc[m.destination] == search_anc[s])) continue;
      ++tried;
      const Splits t = moved(start, x, a, m.destination);
      if (t != splits_of(mem_tree[0])) want.insert(t);
    }
    EXPECT_EQ(check_good_moves_multiple_trees(gooddest + records.size(), nullptr, x, a, s), 0);
    EXPECT_TRUE(arrays() == before);
    EXPECT_EQ(acceprearrangs - accepted_before, tried);
    std::set<Splits> got;
    for (int n = 1; n < trees_in_mem; ++n) got.insert(splits_of(mem_tree[n]));
    EXPECT_EQ(static_cast<int>(got.size()), trees_in_mem - 1) << "a tree stored twice";
    EXPECT_EQ(got, want);
    ASSERT_NO_FATAL_FAILURE(expect_chains_hold_the_buffer());
    insert_node(x, s);
  }
}

// A better move is tried first; when its tree is held already and no worse
// trees are kept, the callback says so.
TEST_F(MoveAcceptance, BetterMoveFirstAndItsDuplicateReported) {
  data(9);
  const std::vector<int> start = random_packed_tree();
  use_as_working_tree(start);
  const int x = clippable();
  const int s = sis[x];
  clip_node(x);
  std::vector<int> dest = destinations();
  dest.erase(std::remove_if(dest.begin(), dest.end(), [&](int d) { return search_anc[d] == search_anc[s]; }),
             dest.end());
  ASSERT_GE(dest.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    gooddest[i].destination = dest[static_cast<size_t>(i)];
    gooddest[i].score = 10;
  }
  gooddest[2].score = 9;  // the better move
  EXPECT_EQ(check_good_moves_multiple_trees(gooddest + 3, gooddest + 2, x, x, s), 0);
  ASSERT_EQ(trees_in_mem, 1);  // the others score above the better one
  EXPECT_EQ(splits_of(mem_tree[0]), moved(start, x, x, dest[2]));
  EXPECT_EQ(treechk[0].score, 9);
  gooddest[0].destination = dest[0];
  gooddest[0].score = 10;
  gooddest[2].destination = dest[2];
  gooddest[2].score = 9;
  EXPECT_EQ(check_good_moves_multiple_trees(gooddest + 3, gooddest + 2, x, x, s), 1);
  EXPECT_EQ(trees_in_mem, 1);
  insert_node(x, s);
}

// When the buffer fills up the remaining candidates are not looked at and
// only better trees are accepted from then on, by the weighting in force.
TEST_F(MoveAcceptance, FullBufferStopsAndTightensTheSlack) {
  struct Case {
    int piwe;
    double slack;
  };
  for (const Case& c : {Case{0, -1}, Case{1, 0.001}}) {
    data(10);
    use_as_working_tree(random_packed_tree());
    const int x = clippable();
    const int s = sis[x];
    clip_node(x);
    std::vector<int> dest = destinations();
    dest.erase(std::remove_if(dest.begin(), dest.end(), [&](int d) { return search_anc[d] == search_anc[s]; }),
               dest.end());
    for (size_t i = 0; i < dest.size(); ++i) {
      gooddest[i].destination = dest[i];
      gooddest[i].score = 12;
    }
    Keep<int> limit(tree_memory.maxtrees, 2);
    Keep<int> piwe(weighting_switches.dopiwe, c.piwe);
    accept_slack = 0;
    const long accepted_before = acceprearrangs;
    check_good_moves_multiple_trees(gooddest + dest.size(), nullptr, x, x, s);
    EXPECT_EQ(trees_in_mem, 2);
    EXPECT_EQ(acceprearrangs - accepted_before, 2);
    EXPECT_DOUBLE_EQ(accept_slack, c.slack) << "piwe " << c.piwe;
    insert_node(x, s);
  }
}

// The duplicate test at the score limits: which held trees are compared
// with a candidate whose tree they equal.
struct DuplicateCase {
  const char* name;
  bool replacing;
  int piwe;
  double held_minus_candidate;
  bool duplicate;
};

class DuplicateScores : public MoveAcceptance, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(DuplicateScores, ComparedOnlyWhenTheScoresAllowEquality) {
  const DuplicateCase& c = GetParam();
  data(8);
  const std::vector<int> start = random_packed_tree();
  use_as_working_tree(start);
  const int x = clippable();
  const int s = sis[x];
  clip_node(x);
  std::vector<int> dest = destinations();
  const auto d = std::find_if(dest.begin(), dest.end(), [&](int v) { return search_anc[v] != search_anc[s]; });
  ASSERT_NE(d, dest.end());
  const double score = 20.123456;
  // The moved tree, held under a score near the candidate's; then the tree being swapped.
  insert_node(x, *d);
  hold(tree, score + c.held_minus_candidate);
  clip_node(x);
  hold(start, 30);
  gooddest[0].destination = *d;
  gooddest[0].score = score;
  Keep<int> piwe(weighting_switches.dopiwe, c.piwe);
  now_being_swapped = 1;
  int result;
  if (c.replacing)
    result = replace_in_mem_tree(gooddest, x, x);
  else
    result = check_good_moves_multiple_trees(gooddest + 1, nullptr, x, x, s);
  EXPECT_EQ(dopiwe, c.piwe);
  if (c.replacing) {
    EXPECT_EQ(result, c.duplicate ? 1 : 0);
    EXPECT_EQ(trees_in_mem, 2);
    EXPECT_EQ(splits_of(mem_tree[1]), c.duplicate ? splits_of(start.data()) : moved(start, x, x, *d));
    EXPECT_EQ(treechk[1].score, c.duplicate ? 30 : score);
  } else {
    EXPECT_EQ(trees_in_mem, c.duplicate ? 2 : 3);
  }
  ASSERT_NO_FATAL_FAILURE(expect_chains_hold_the_buffer());
  insert_node(x, s);
}

const DuplicateCase kDuplicateCases[] = {
    {"store_equal", false, 0, 0, true},
    {"store_held_lower", false, 0, -1, true},
    {"store_held_higher", false, 0, 1, false},
    {"store_held_a_hair_higher", false, 0, 1e-9, false},
    {"store_piwe_a_hair_higher", false, 1, 1e-9, true},
    {"store_piwe_higher", false, 1, 1e-3, false},
    {"replace_equal", true, 0, 0, true},
    {"replace_held_lower", true, 0, -1, false},
    {"replace_piwe_a_hair_lower", true, 1, -1e-9, true},
    {"replace_piwe_a_hair_higher", true, 1, 1e-9, true},
    {"replace_piwe_lower", true, 1, -1e-3, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, DuplicateScores, ::testing::ValuesIn(kDuplicateCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A better move written over the tree being swapped, under TBR with the
// subtree rerooted: the tree is the moved one, its record moves to the chain
// of its checksum, and the working tree is left as it was.
TEST_F(MoveAcceptance, ReplacesTheTreeBeingSwapped) {
  for (int rep = 0; rep < 30; ++rep) {
    SCOPED_TRACE("rep " + std::to_string(rep));
    data(6 + pick(10));
    const std::vector<int> start = random_packed_tree();
    for (int i = 0; i < 3; ++i) hold(random_packed_tree(), 50 + i);
    use_as_working_tree(start);
    tbring = 1;
    const int x = clippable();
    const int a = x > ntax ? node_below(x) : x;
    const int s = sis[x];
    clip_node(x);
    const Arrays before = arrays();
    std::vector<int> dest = destinations();
    if (dest.empty()) {  // only taxon 0 is left
      insert_node(x, 0);
      continue;
    }
    const int d = dest[static_cast<size_t>(pick(static_cast<int>(dest.size())))];
    gooddest[0].destination = d;
    gooddest[0].score = 40;
    now_being_swapped = 1;
    const Splits other0 = splits_of(mem_tree[0]), other2 = splits_of(mem_tree[2]);
    SCOPED_TRACE("x " + std::to_string(x) + " a " + std::to_string(a) + " d " + std::to_string(d) + " ntax " +
                 std::to_string(ntax));
    const int result = replace_in_mem_tree(gooddest, x, a);
    const Splits want = moved(start, x, a, d);
    EXPECT_EQ(result, (want == other0 || want == other2) ? 1 : 0);
    if (!result) {
      EXPECT_EQ(splits_of(mem_tree[1]), want);
      EXPECT_EQ(treechk[1].score, 40);
    }
    EXPECT_EQ(splits_of(mem_tree[0]), other0);
    EXPECT_EQ(splits_of(mem_tree[2]), other2);
    EXPECT_EQ(trees_in_mem, 3);
    EXPECT_TRUE(arrays() == before);
    ASSERT_NO_FATAL_FAILURE(expect_chains_hold_the_buffer());
    insert_node(x, s);
  }
}

struct ReorganizeCase {
  const char* name;
  std::vector<double> scores;
  int N, swapped, current;
  double suboptimal, best;
  std::vector<double> kept;
  int new_swapped, new_current;
};

class Reorganize : public MoveAcceptance, public ::testing::WithParamInterface<ReorganizeCase> {};

TEST_P(Reorganize, DropsExcludedTreesAndRebuildsTheChains) {
  const ReorganizeCase& c = GetParam();
  data(7);
  for (double score : c.scores) hold(random_packed_tree(), score);
  std::map<double, Splits> tree_of;
  for (int n = 0; n < trees_in_mem; ++n) tree_of[treechk[n].score] = splits_of(mem_tree[n]);
  Keep<double> tolerance(suboptimal, c.suboptimal);
  suboptimal_limit = 1e9;
  now_being_swapped = c.swapped;
  current_treenum = c.current;
  reorganize_treechklist(c.N, c.best);
  std::vector<double> kept;
  for (int n = 0; n < trees_in_mem; ++n) {
    kept.push_back(treechk[n].score);
    EXPECT_EQ(splits_of(mem_tree[n]), tree_of[treechk[n].score]) << "tree " << n;
  }
  EXPECT_EQ(kept, c.kept);
  EXPECT_EQ(now_being_swapped, c.new_swapped);
  EXPECT_EQ(current_treenum, c.new_current);
  if (c.suboptimal != 0) {
    EXPECT_EQ(suboptimal_limit, c.best + c.suboptimal);
  }
  ASSERT_NO_FATAL_FAILURE(expect_chains_hold_the_buffer());
}

const ReorganizeCase kReorganizeCases[] = {
    {"optimal_only_drops_from_N", {5, 6, 7, 8}, 1, 1, 1, 0, 4, {5}, 1, 1},
    {"tolerance_keeps_within", {5, 9, 6, 10, 7}, 1, 1, 2, 2, 5, {5, 9, 6, 7}, 1, 2},
    {"swapped_tree_never_dropped", {5, 6, 12, 13, 5.5}, 1, 3, 3, 1, 5, {5, 6, 13, 5.5}, 2, 2},
    {"current_follows_to_the_next_kept", {5, 6, 12, 13, 5.5}, 1, 1, 3, 1, 5, {5, 6, 5.5}, 1, 2},
    {"trees_before_N_stay", {20, 21, 5, 30}, 2, 2, 2, 1, 5, {20, 21, 5}, 2, 2},
};
INSTANTIATE_TEST_SUITE_P(Cases, Reorganize, ::testing::ValuesIn(kReorganizeCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(MoveAcceptance, SlackRules) {
  struct Case {
    int keep_equal, full, swapcollapse, piwe, landmarks, continuous;
    double suboptimal, limit_before, score, slack, limit_after;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 0, 0, 0, 100, 10, 0, 100},     {1, 0, 0, 1, 0, 0, 0, 100, 10, 0.001, 100},
      {1, 0, 0, 0, 1, 0, 0, 100, 10, 1, 100},     {1, 1, 0, 0, 0, 0, 0, 100, 10, -1, 100},
      {1, 1, 0, 1, 0, 0, 0, 100, 10, 0.001, 100}, {1, 1, 0, 0, 1, 0, 0, 100, 10, 1, 100},
      {1, 1, 0, 0, 0, 1, 0, 100, 10, 0, 100},     {0, 0, 0, 0, 0, 0, 0, 100, 10, -1, 100},
      {0, 0, 1, 0, 0, 0, 0, 100, 10, 0, 100},     {1, 0, 0, 0, 0, 0, 3, 100, 10, 3, 13},
      {1, 0, 0, 0, 0, 0, 3, 11, 10, 1, 11},       {1, 0, 0, 1, 0, 0, 3, 100, 10, 3.001, 13},
      {1, 0, 0, 0, 0, 0, 3, 8, 10, 0, 8},         {0, 1, 1, 0, 0, 0, 2, 100, 10, 2, 12},
  };
  for (const Case& c : cases) {
    Keep<int> piwe(weighting_switches.dopiwe, c.piwe), land(actlandnc, c.landmarks), cont(num_cont, c.continuous);
    Keep<int> collapsing(swapcollapse, c.swapcollapse);
    Keep<double> tolerance(suboptimal, c.suboptimal);
    suboptimal_limit = c.limit_before;
    set_accept_slack(c.keep_equal, c.full, c.score);
    EXPECT_DOUBLE_EQ(accept_slack, c.slack) << c.keep_equal << c.full << c.swapcollapse << c.piwe << c.landmarks
                                            << c.continuous << " subopt " << c.suboptimal;
    EXPECT_EQ(suboptimal_limit, c.limit_after);
  }
}

}  // namespace
