// Rooting: the forms of outgroup and what a change of outgroup releases, the
// outgroup chosen from a taxonomy, reroot on taxa and nodes with its counts,
// the "!" form, and the tag tree rerooted with every tag kept on its branch
// (checked on random trees against the unrooted splits of the branches).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "output/output.h"
#include "search/search.h"
#include "tests/support/tree_test_util.h"
#include "trees/tree_store.h"

namespace {

using Tree = std::vector<int>;
using Lines = std::vector<std::string>;

// Runs outgroup and reroot commands on a six-taxon matrix and compares printed lines, globals and
// stored trees with expected values. A tree is a parent array: the root is node nt, its own entry
// holds the first unused node number, and 0 marks an absent taxon. The first fixture clears the
// taxonomy pointers before the base teardown, because a test can aim them at its local vectors.
// The second lends its own tag tree and texts to the globals through install, calls reroot_tags,
// and reads the outcome back through those globals.
class Rooting : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run("xread 1 6 Alpha 0 Beta 1 Gamma 0 Delta 1 Eps 0 Zeta 1;");
    ASSERT_NE(datatag, 0u);
  }
  // A taxonomy that a test pointed at its own arrays goes with them.
  void TearDown() override {
    taxonomy_tree = nullptr;
    taxonomy_names = nullptr;
    QuietInterpreterTest::TearDown();
  }
};

// The cases share one interpreter, so the expected outgroup carries over from case to case: 0,
// then 3, then 2, and the last four commands must leave it at 2.
TEST_F(Rooting, OutgroupForms) {
  struct Case {
    const char* command;
    Lines printed;
    int outgroup;
  };
  const Case cases[] = {
      {"outgroup;", {"Outgroup is taxon 0 - Alpha"}, 0},
      {"outgroup 3;", {"Outgroup is taxon 3 - Delta"}, 3},
      {"outgroup gam;", {"Outgroup is taxon 2 - Gamma"}, 2},
      {"outgroup ];", {}, 2},
      {"outgroup 6;", {"Outgroup taxon must be 0 - 5"}, 2},
      {"outgroup [;", {"The \"[\" option is valid only when taxonomic categories have been defined"}, 2},
      {"outgroup 4;", {"Cannot use an inactive taxon as outgroup - Eps"}, 2},
  };
  // Eps is made inactive before the loop, so the last case is refused for that reason although 4
  // lies within 0 - 5.
  taxact[4] = 0;
  for (const Case& c : cases) {
    Lines printed = run(c.command);
    if (printed.size() > c.printed.size()) printed.resize(c.printed.size());  // the place of an error follows
    EXPECT_EQ(printed, c.printed) << c.command;
    EXPECT_EQ(outgroup, c.outgroup) << c.command;
    // ancstates has to point at the row of the current outgroup after refused commands as well as
    // accepted ones.
    EXPECT_EQ(ancstates, matrix[outgroup]) << c.command;
  }
}

// lockram gives schtag a non-zero value without a search being packed. The starting outgroup is 0,
// so the first command changes nothing and the tag survives; going from 0 to 1 must zero it.
TEST_F(Rooting, OnlyAChangedOutgroupReleasesTheSearchPacking) {
  loram(64);
  lockram(&schtag);
  ASSERT_NE(schtag, 0u);
  run("outgroup 0;");
  EXPECT_NE(schtag, 0u) << "the same outgroup again";
  run("outgroup 1;");
  EXPECT_EQ(schtag, 0u);
}

TEST_F(Rooting, OutgroupFromTheTaxonomy) {
  // Root 6; categories 7 "Upper" (0, 1, 2) and 8 "Lower" (3, 4); taxon 5 on the root.
  Tree taxonomy = {7, 7, 7, 8, 8, 6, 9, 6, 6, 0, 0};
  // The buffers in texts are not resized once names has taken their addresses, so the pointers
  // lent to taxonomy_names hold to the end of the test.
  std::vector<std::vector<char>> texts(11, std::vector<char>(32, 0));
  std::vector<char*> names;
  for (auto& t : texts) names.push_back(t.data());
  std::strcpy(names[7], "Upper");
  std::strcpy(names[8], "Lower");
  allow_taxonomy = 1;
  taxonomy_tree = taxonomy.data();
  taxonomy_names = names.data();
  // Upper has three taxa and Lower two, so 8 wins. Once taxon 5 has a name it counts as a group of
  // one and beats both, until it is made inactive.
  EXPECT_EQ(find_taxonomic_outgroup(), 8) << "the smaller named category";
  std::strcpy(names[5], "Zeta");
  EXPECT_EQ(find_taxonomic_outgroup(), 5) << "a named active taxon";
  taxact[5] = 0;
  EXPECT_EQ(find_taxonomic_outgroup(), 8);
  taxonomy[2] = 6;  // two categories of two: the first in child order (highest terminal)
  EXPECT_EQ(find_taxonomic_outgroup(), 8);
  taxonomy[2] = 7;
  taxact[3] = 0;
  EXPECT_EQ(run("outgroup [!;"),
            (Lines{"Taxonomic outgroup is Lower", "Outgroup (Eps) established from taxonomic outgroup"}));
  EXPECT_EQ(outgroup, 4) << "the lowest active taxon of the category";
  EXPECT_EQ(taxonomic_outgroup, 8);
  EXPECT_EQ(automate_taxonomic_rooting, 1);
  EXPECT_EQ(run("outgroup;"), (Lines{"Outgroup is taxon 4 - Eps", "Taxonomic outgroup is Lower"}));
  taxact[4] = 0;
  const Lines refused = run("outgroup [;");
  // Stops the test before begin() + 2 could run past the end of a shorter vector.
  ASSERT_GE(refused.size(), 2u);
  EXPECT_EQ(Lines(refused.begin(), refused.begin() + 2),
            (Lines{"Taxonomic outgroup is Lower", "No currently active taxa belong to taxonomic outgroup!"}));
  EXPECT_EQ(run("outgroup 1;"), (Lines{"Outgroup is taxon 1 - Beta"}));
  EXPECT_EQ(taxonomic_outgroup, -1) << "choosing a taxon switches taxonomic rooting off";
  EXPECT_EQ(automate_taxonomic_rooting, 0);
}

// ((0 1) 2 (3 (4 5))) and (0 1 2 3 (4 5)), and a tree without taxon 3.
const Tree RESOLVED = {7, 7, 6, 8, 9, 9, 10, 6, 6, 8, 0};
// Slot 6 holds 8, so this tree has nodes 0 to 7 and a request for node 9 must miss it.
const Tree POLY = {6, 6, 6, 6, 7, 7, 8, 6, 0, 0, 0};
const Tree NO_THREE = {7, 7, 6, 0, 8, 8, 9, 6, 6, 0, 0};

TEST_F(Rooting, RerootCountsAndSkips) {
  store_tree(RESOLVED);
  store_tree(POLY);
  store_tree(NO_THREE);
  EXPECT_EQ(run("reroot =Delta;"), (Lines{"2 trees re-rooted on Delta (1 trees skipped - couldn't reroot on Delta)"}));
  for (int i : {0, 1}) EXPECT_EQ(mem_tree[i][3], nt) << i;
  // The skipped tree must be unchanged; nine entries are compared because NO_THREE uses nodes 0 to
  // 8.
  EXPECT_EQ(stored_tree(2), Tree(NO_THREE.begin(), NO_THREE.begin() + 9));
  // Without "=" the new root goes to the current outgroup, here Alpha, and the numbers choose the
  // trees.
  EXPECT_EQ(run("reroot 0 2;"), (Lines{"2 trees re-rooted on Alpha"}));
  EXPECT_EQ(mem_tree[0][0], nt);
  EXPECT_EQ(mem_tree[2][0], nt);
  EXPECT_EQ(run("reroot =9 1;"), (Lines{"0 trees re-rooted on node 9 (1 trees skipped - couldn't reroot on node 9)"}))
      << "tree 1 has no node 9";
  EXPECT_EQ(run("reroot =;").front(), "Indicate node for rerooting");
  EXPECT_TRUE(has(run("keep 0;reroot;"), "Tree(s) are required"));
}

// In POLY, Gamma already hangs from the root beside 0, 1, 3 and (4 5). The "!" form gathers those
// others under a new node 7, (4 5) becomes 8, and the count in slot 6 goes from 8 to 9.
TEST_F(Rooting, SoleSisterOfTheRest) {
  store_tree(POLY);
  store_tree({7, 7, 8, 8, 9, 9, 10, 8, 6, 6, 0});  // (((0 1) 2 3) (4 5)): root of two children
  EXPECT_EQ(run("reroot ! =Gamma 0;"), (Lines{"1 trees re-rooted on Gamma"}));
  // Taxon 2 now the sister of all the rest; canonical numbering.
  EXPECT_EQ(stored_tree(0), (Tree{7, 7, 6, 7, 8, 8, 9, 6, 7}));
  EXPECT_EQ(run("reroot ! =8 1;"), (Lines{"1 trees re-rooted on node 8"}));
  EXPECT_EQ(stored_tree(1), (Tree{7, 7, 8, 8, 9, 9, 10, 8, 6, 6})) << "a root of two children is only renumbered";
}

// The tag tree: random trees whose every node carries a text naming it.
class RerootTags : public TreeTest {
 protected:
  Tree tags;
  std::vector<std::vector<char>> texts;
  std::vector<char*> text_ptrs;
  void SetUp() override {
    TreeTest::SetUp();
    warning = 0;
    report_status = 0;
  }
  void TearDown() override {
    reset_tree_records();
    txtr = nullptr;
    txtrmsg = nullptr;
    TreeTest::TearDown();
  }
  // Call use() first, since nodz sizes the arrays. txtdatin is what tells reroot_tags that there
  // are tags: with 0 it reports none even while the arrays are set.
  void install(const Tree& t) {
    tags = t;
    texts.assign(static_cast<size_t>(nodz), std::vector<char>(static_cast<size_t>(maxtxtsz), 0));
    text_ptrs.clear();
    for (int v = 0; v < nodz; ++v) {
      if (v < tags[nt]) std::snprintf(texts[v].data(), texts[v].size(), "t%d", v);
      text_ptrs.push_back(texts[v].data());
    }
    txtr = tags.data();
    txtrmsg = text_ptrs.data();
    tree_memory.txtdatin = 1;
  }
  Lines run_quietly(int node) {
    window.shown.clear();
    reroot_tags(node);
    return window.lines();
  }
  // The branch above v as the side of its split that does not hold terminal 0.
  std::set<int> split_of(const Tree& t, int v) const {
    // The two children of a binary root get the same key: with five taxa, {0, 1} turns into {2, 3,
    // 4}, the group of its sister.
    std::set<int> g = group(t, v);
    if (!g.count(0)) return g;
    std::set<int> other;
    for (int x = 0; x < nt; ++x)
      if (!g.count(x)) other.insert(x);
    return other;
  }
};

TEST_F(RerootTags, EveryTagStaysOnItsBranch) {
  for (int round = 0; round < 200; ++round) {
    use(4 + round % 9);
    install(random_tree(100, round % 2 ? 30 : 0));
    const Tree old = tags;
    int node;
    do node = pick(old[nt]);
    while (node == nt);
    int root_child = node;
    while (old[root_child] != nt) root_child = old[root_child];
    // A binary root puts two tags on one unrooted branch, and the tag on the side of the chosen
    // node is the one dropped. With four taxa, ((0,1),(2,3)) and node 2, nodes 5 and 6 share the
    // split {2, 3}; t6 is skipped, so (0,1) must still read t5 afterwards.
    const bool binary_root = children(old, nt).size() == 2;
    std::map<std::set<int>, std::string> text_of_split;
    for (int v = 0; v < old[nt]; ++v)
      if (v != nt && !(binary_root && v == root_child && v != node)) text_of_split[split_of(old, v)] = texts[v].data();
    // Taken as string copies, because rerooting can rearrange the texts or their pointers in
    // place.
    std::vector<std::string> old_texts;
    for (int v = 0; v < nodz; ++v) old_texts.push_back(texts[v].data());
    SCOPED_TRACE(round);
    run_quietly(node);
    EXPECT_EQ(splits(tags, 0), splits(old, 0)) << "the same unrooted tree";
    // The node, renumbered, hangs from the root.
    int new_node = -1;
    // The node may get another number, but the terminals below it stay the same, so its group
    // identifies it.
    for (int w : children(tags, nt))
      if (group(tags, w) == group(old, node)) new_node = w;
    ASSERT_GE(new_node, 0);
    EXPECT_EQ(std::string(txtrmsg[nt]), "t" + std::to_string(nt));
    // Branches are matched by split and not by number. A root child other than the chosen node
    // shares that node's split, so it must have an empty text instead of a second copy of the tag.
    for (int w = 0; w < tags[nt]; ++w) {
      if (w == nt) continue;
      std::string want;
      if (old[node] == nt)
        want = old_texts[w];  // already at the root: nothing changes
      else if (!(tags[w] == nt && w != new_node) && text_of_split.count(split_of(tags, w)))
        want = text_of_split[split_of(tags, w)];
      EXPECT_EQ(std::string(txtrmsg[w]), want) << "node " << w;
    }
  }
}

// Slot 5 holds 8, so node 8 is the first one that does not exist. Node 6 already hangs from the
// root: the call reports success and leaves the array as it was.
TEST_F(RerootTags, Refusals) {
  use(5);
  install({6, 6, 5, 7, 0, 8, 5, 5, 0});  // taxon 4 absent
  const Tree old = tags;
  EXPECT_EQ(run_quietly(4), (Lines{"Tag-tree does not include taxon T4 and can't be rerooted"}));
  EXPECT_EQ(run_quietly(8), (Lines{"Tag-tree does not have a node 8 and can't be rerooted"}));
  EXPECT_EQ(run_quietly(6), (Lines{"Re-rooted tag-tree on node 6"}));
  EXPECT_EQ(tags, old);
  EXPECT_EQ(run_quietly(0), (Lines{"Re-rooted tag-tree on T0"}));
  tree_memory.txtdatin = 0;
  EXPECT_EQ(run_quietly(0), (Lines{"No tags to reroot..."}));
}

TEST_F(RerootTags, DistancesToTheRoot) {
  for (int round = 0; round < 20; ++round) {
    use(5 + round);
    const Tree t = random_tree(80, 20);
    // No distance is -1, so a slot that dodistoroot failed to write would show.
    std::vector<int> depth(static_cast<size_t>(nodz), -1);
    dodistoroot(t.data(), depth.data());
    for (int v = 0; v < t[nt]; ++v) {
      if (v < nt && !t[v]) continue;
      int d = 0;
      for (int x = v; x != nt; x = t[x]) ++d;
      EXPECT_EQ(depth[v], d) << v;
    }
  }
}

}  // namespace
