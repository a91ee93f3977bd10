// Sectors sent to the tasks of a parallel job, with the sending replaced by a
// recorder: each sector's reduced data, scored with any resolution of the
// sector and added to the value sent with it, give the length of the whole
// tree with that resolution put in, counted here by Fitch's rule; the whole
// data, the tree and the arena are as before each launch; and the number of
// exclusive sectors a tree yields is the one worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sector.h"
#include "search/newtech/sectsch.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

constexpr int TAXA = 60, CHARS = 40;

// What a launcher handed over for one task, read while its reduced data were in force.
struct Sent {
  int task = 0;
  double outside = 0, own = 0;
  double own_rescored = 0;             // the sector's tree scored again
  std::vector<int> other;              // another resolution of the sector
  double other_score = 0;              // and its score on the reduced data
  std::vector<int> sectonod_, whole_;  // the node maps and the whole tree
  std::vector<int> taxon_of;           // the data's taxon of each whole-tree terminal
  int attach = 0, n = 0, whole_ntax = 0;
};
std::vector<Sent> sent;
std::mt19937 resolutions(7);

// A random resolution of the n reduced terminals: terminal 0 and node n + 1
// hang from the root n, the rest added one by one on random branches.
std::vector<int> random_resolution(int n) {
  std::vector<int> p(static_cast<size_t>(2 * n + 1), 0);
  p[static_cast<size_t>(n + 1)] = n;
  p[1] = p[2] = n + 1;
  int next = n + 2;
  for (int t = 3; t < n; ++t) {
    std::vector<int> branches;
    for (int v = 1; v < next; ++v)
      if (v != n && (v < t || v > n)) branches.push_back(v);
    const int v = branches[resolutions() % branches.size()];
    const int w = next++;
    p[static_cast<size_t>(w)] = p[static_cast<size_t>(v)];
    p[static_cast<size_t>(v)] = w;
    p[static_cast<size_t>(t)] = w;
  }
  p[static_cast<size_t>(n)] = 2 * n - 1;
  return p;
}

void record(int task, double outside, double own) {
  Sent s;
  s.task = task;
  s.outside = outside;
  s.own = own;
  s.n = ntax;
  s.whole_ntax = realntax;
  s.own_rescored = schoptimize(sectree, 1);
  s.other = random_resolution(ntax);
  s.other_score = schoptimize(s.other.data(), 1);
  s.sectonod_.assign(sectonod, sectonod + 2 * ntax - 1);
  s.whole_.assign(wholetree, wholetree + 2 * realntax - 1);
  for (int p = 0; p < realntax; ++p) s.taxon_of.push_back(backfrompack[p]);
  s.attach = zert_to;
  sent.push_back(std::move(s));
}

// The whole tree with the sector resolved as in reduced (the sector's own
// numbering) put in.
std::vector<int> whole_with(const Sent& s, const std::vector<int>& reduced) {
  std::vector<int> tree = s.whole_;
  int x = -1;
  for (int i = 1; i < 2 * s.n - 1; ++i) {
    if (i == s.n) continue;
    if (reduced[static_cast<size_t>(i)] == s.n) {
      x = i;
      continue;
    }
    tree[static_cast<size_t>(s.sectonod_[static_cast<size_t>(i)])] =
        s.sectonod_[static_cast<size_t>(reduced[static_cast<size_t>(i)])];
  }
  tree[static_cast<size_t>(s.sectonod_[static_cast<size_t>(x)])] = s.attach;
  tree[0] = s.whole_ntax;
  return tree;
}

class ParallelSectors : public TrappedInterpreterTest {
 protected:
  std::vector<std::vector<int>> matrix;  // states per taxon and character
  void (*kept_send)(int, double, double) = nullptr;

  void SetUp() override {
    TrappedInterpreterTest::SetUp();
    quiet();
    kept_send = parallel_hooks.send_this_reduction;
    parallel_hooks.send_this_reduction = record;
    sent.clear();
  }
  void TearDown() override {
    parallel_hooks.send_this_reduction = kept_send;
    parallel_sector_settings = ParallelSectorSettings{};
    TrappedInterpreterTest::TearDown();
  }

  // Random states 0-3 for every taxon, the same on every run.
  void read_data() {
    std::mt19937 rng(4231);
    matrix.assign(TAXA, std::vector<int>(CHARS));
    std::string text = "xread " + std::to_string(CHARS) + " " + std::to_string(TAXA) + "\n";
    for (int t = 0; t < TAXA; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < CHARS; ++c) {
        matrix[t][c] = static_cast<int>(rng() % 4);
        text += std::to_string(matrix[t][c]);
      }
      text += "\n";
    }
    run(text + "; hold 10;");
    ASSERT_NE(datatag, 0u) << window.all();
  }

  // A clade of the taxa from..to-1 halved again and again; with a polytomy,
  // its top node has that many children, each halved below.
  static std::string clade(int from, int to, int polytomy = 0) {
    if (to - from == 1) return "T" + std::to_string(from);
    const int parts = polytomy ? polytomy : 2;
    std::string text = "(";
    for (int k = 0; k < parts; ++k) {
      const int a = from + (to - from) * k / parts, b = from + (to - from) * (k + 1) / parts;
      text += (k ? " " : "") + clade(a, b);
    }
    return text + ")";
  }
  // T0, then a comb of `comb` taxa leading to two clades that share the
  // rest of the taxa (the first `first` of them, polytomous at its top when
  // asked).
  void read_tree(int comb, int first, int polytomy = 0) {
    std::string text = "tread (T0 ";
    for (int t = 1; t <= comb; ++t) text += "(T" + std::to_string(t) + " ";
    const int rest = comb + 1;
    text += "(" + clade(rest, rest + first, polytomy) + " " + clade(rest + first, TAXA) + ")";
    text += std::string(static_cast<size_t>(comb), ')') + ");";
    run("keep 0; " + text);
    ASSERT_EQ(trees_in_mem, 1) << window.all();
  }

  // Fitch length of a tree (parent vector, its terminals mapped to taxa).
  int fitch(const std::vector<int>& tree, int taxa, const std::vector<int>& taxon_of) const {
    const int slots = tree[static_cast<size_t>(taxa)];
    std::vector<std::vector<int>> children(static_cast<size_t>(slots));
    for (int v = 0; v < slots; ++v)
      if (v != taxa && (v == 0 || tree[static_cast<size_t>(v)] != 0))
        children[static_cast<size_t>(tree[static_cast<size_t>(v)])].push_back(v);
    int length = 0;
    for (int c = 0; c < CHARS; ++c) {
      const std::function<unsigned(int)> down = [&](int v) -> unsigned {
        if (v < taxa)
          return 1u << matrix[static_cast<size_t>(taxon_of[static_cast<size_t>(v)])][static_cast<size_t>(c)];
        unsigned inter = ~0u, uni = 0;
        for (const int k : children[static_cast<size_t>(v)]) {
          const unsigned s = down(k);
          inter &= s;
          uni |= s;
        }
        if (inter) return inter;
        length += static_cast<int>(children[static_cast<size_t>(v)].size()) - 1;
        return uni;
      };
      down(taxa);
    }
    return length;
  }

  // Every sector handed over: its tree and another resolution, each scored
  // on the reduced data plus the value sent, is the whole tree's length with
  // that resolution put in; the score sent is the sector tree's score.
  void check_sent(double whole_length) {
    ASSERT_FALSE(sent.empty());
    for (const Sent& s : sent) {
      EXPECT_EQ(s.own, s.own_rescored) << "task " << s.task;
      EXPECT_GE(s.n, 4);
      EXPECT_LE(s.n, TAXA / 2);
      EXPECT_EQ(fitch(s.whole_, s.whole_ntax, s.taxon_of), whole_length) << "task " << s.task;
      EXPECT_EQ(s.own + s.outside, whole_length) << "task " << s.task;
      const std::vector<int> other = whole_with(s, s.other);
      EXPECT_EQ(s.other_score + s.outside, fitch(other, s.whole_ntax, s.taxon_of)) << "task " << s.task;
    }
  }
  // The lengths and the drawing of the tree (without the command heading
  // that the first command after an error shows).
  std::vector<std::string> length_and_drawing() {
    std::vector<std::string> lines = run("length; tplot;");
    const auto from = std::find(lines.begin(), lines.end(), "Tree lengths");
    return std::vector<std::string>(from, lines.end());
  }
  std::vector<int> tasks() const {
    std::vector<int> t;
    for (const Sent& s : sent) t.push_back(s.task);
    return t;
  }
  int user_length() const {
    std::vector<int> identity(TAXA);
    for (int t = 0; t < TAXA; ++t) identity[static_cast<size_t>(t)] = t;
    return fitch(std::vector<int>(mem_tree[0], mem_tree[0] + nodz), TAXA, identity);
  }

  // Runs a launch twice: the second must leave the tree in memory and both
  // ends of the arena as the first left them (the first may take the search
  // memory), and the lengths the program reports as they were before both;
  // the sectors of the second are kept.
  void launch_twice(const std::function<void()>& launch) {
    const std::vector<std::string> lengths = run("length;");
    const std::vector<int> tree(mem_tree[0], mem_tree[0] + nodz);
    launch();
    char *low = lomark(), *high = himark();
    sent.clear();
    launch();
    EXPECT_EQ(std::vector<int>(mem_tree[0], mem_tree[0] + nodz), tree);
    EXPECT_EQ(lomark(), low);
    EXPECT_EQ(himark(), high);
    EXPECT_EQ(run("length;"), lengths);
  }
};

TEST_F(ParallelSectors, RandomSectorsGoToEachTaskOrAllToOne) {
  read_data();
  read_tree(9, 25);
  const int whole = user_length();
  launch_twice([] { parallel_rss(mem_tree[0], 3, -1, 12); });
  EXPECT_EQ(tasks(), (std::vector<int>{0, 1, 2}));
  check_sent(whole);
  for (const Sent& s : sent) EXPECT_LE(s.n, 12);
  sent.clear();
  parallel_rss(mem_tree[0], 2, 5, 40);  // the size is held to half the taxa
  EXPECT_EQ(tasks(), (std::vector<int>{5, 5}));
  check_sent(whole);
}

// With taxa left out of the analysis the sectors are cut from the tree of
// the others; the tree given is the same afterwards.
TEST_F(ParallelSectors, InactiveTaxaStayInTheTreeGiven) {
  read_data();
  read_tree(9, 25);
  run("taxcode - 3 17 40;");
  const std::vector<int> tree(mem_tree[0], mem_tree[0] + nodz);
  parallel_rss(mem_tree[0], 2, -1, 10);
  EXPECT_EQ(std::vector<int>(mem_tree[0], mem_tree[0] + nodz), tree);
  parallel_xss(mem_tree[0], 2);
  EXPECT_EQ(std::vector<int>(mem_tree[0], mem_tree[0] + nodz), tree);
  ASSERT_EQ(sent.size(), 4u);
  for (const Sent& s : sent) {
    EXPECT_EQ(s.whole_ntax, TAXA - 3);
    for (const int t : s.taxon_of) EXPECT_TRUE(t != 3 && t != 17 && t != 40);
  }
  check_sent(fitch(sent[0].whole_, sent[0].whole_ntax, sent[0].taxon_of));
}

TEST_F(ParallelSectors, DiameterSectorGoesToTaskZero) {
  read_data();
  read_tree(9, 25);
  const int center = mem_tree[0][20];  // the parent of T20, as the user numbers it
  launch_twice([center] { parallel_dss(mem_tree[0], center, 3); });
  EXPECT_EQ(tasks(), (std::vector<int>{0}));
  check_sent(user_length());
}

// A node with six children: its sector has them as terminals (each a clade
// of four or five taxa) plus the rest of the tree, on the tree resolved at
// random whose score comes with it.
TEST_F(ParallelSectors, SingleNodeSectorIsTheNodeAndItsChildren) {
  read_data();
  read_tree(9, 25, 6);
  int node = -1;
  for (int v = nt + 1; v < mem_tree[0][nt]; ++v)
    if (std::count(mem_tree[0], mem_tree[0] + nodz, v) == 6) node = v;
  ASSERT_GT(node, nt);
  EXPECT_EQ(get_parcss(mem_tree[0], node, 0), 7);
  launch_twice([node] { parallel_css(mem_tree[0], node); });
  EXPECT_EQ(tasks(), (std::vector<int>{0}));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].n, 7);
  check_sent(parcss_nitscore);
  // Opening the nodes of two branches: below the polytomy every taxon is a
  // terminal; from the base of the comb, T1-T9, the polytomy and the other
  // 25 taxa are more than half the taxa.
  set_single_sector_bound(true, 2);
  set_single_sector_bound(false, 2);
  EXPECT_EQ(get_parcss(mem_tree[0], node, 0), 1 + 25);
  const int comb = mem_tree[0][1];
  EXPECT_NE(
      error_of([comb] { get_parcss(mem_tree[0], comb, 0); }).find("P-XOL: reduced data set is too big (36 taxa)..."),
      std::string::npos);
}

// The tree: T0, a comb of nine taxa and two clades of 25. In two even parts
// (chunks of 30, cut below 30 and not under 27): the first part is one of
// the clades of 25 (the node closest to 30); the second grows from the comb
// node with 30 taxa left (T5 up) and is cut below 30; the sector at the root
// then holds T1-T4 and the second part: 6 terminals with the outside one, so
// it stays. With a comb of eight (clades of 26 and 25) the root sector holds
// 5 and is dropped.
TEST_F(ParallelSectors, ExclusiveSectorsCountedAsWorkedOutByHand) {
  read_data();
  const Keep<int> root_sector(sector_settings.xss_addroot, 1);
  set_xss_use_even_sizes(1);
  read_tree(9, 25);
  EXPECT_EQ(calculate_sectors_to_launch(0, 2, 1), 3);
  read_tree(8, 26);
  EXPECT_EQ(calculate_sectors_to_launch(0, 2, 1), 2);
  sector_settings.xss_addroot = 0;
  read_tree(9, 25);
  EXPECT_EQ(calculate_sectors_to_launch(0, 2, 1), 2);
  // 64 parts with the root sector are 63: too many for 60 taxa either way.
  for (const int parts : {1, 65, 7, 64}) {
    sector_settings.xss_addroot = parts == 64;
    const std::string error = error_of([parts] { calculate_sectors_to_launch(0, parts, 1); });
    const char* want = parts == 1    ? "Tree must be divided in at least 2 chunks"
                       : parts == 65 ? "Can't divide in more than 64 parts"
                                     : "Can't divide tree in chunks of less than 10 nodes";
    EXPECT_NE(error.find(want), std::string::npos) << parts << ": " << error;
  }
}

TEST_F(ParallelSectors, ExclusiveSectorsGoToTasksInOrder) {
  read_data();
  const Keep<int> root_sector(sector_settings.xss_addroot, 1);
  set_xss_use_even_sizes(1);
  read_tree(9, 25);
  const int whole = user_length();
  launch_twice([] { parallel_xss(mem_tree[0], 2); });
  EXPECT_EQ(tasks(), (std::vector<int>{0, 1, 2}));
  check_sent(whole);
  // A listed sector of 0 is skipped; the next takes its task.
  set_sector_list({1, 0, 1});
  sent.clear();
  parallel_xss(mem_tree[0], 2);
  EXPECT_EQ(tasks(), (std::vector<int>{0, 1}));
  check_sent(whole);
  // Random sizes: as many sectors as the count said, the same partition.
  set_xss_use_even_sizes(0);
  set_sector_list({});
  run("rseed 11;");
  const int count = calculate_sectors_to_launch(0, 3, 1);
  sent.clear();
  parallel_xss(mem_tree[0], 3);
  EXPECT_EQ(static_cast<int>(sent.size()), count);
  check_sent(whole);
}

// Refusals: too few taxa (before anything changes), a node outside the
// tree, a send that fails, and data in which no sector can change length;
// nothing is sent and the tree and its length are as before.
TEST_F(ParallelSectors, RefusedSectorsSendNothing) {
  run("xread 3 6\nA 000\nB 011\nC 110\nD 101\nE 111\nF 001\n; tread (A (B (C (D (E F)))));");
  EXPECT_NE(error_of([] {
              parallel_rss(mem_tree[0], 2, -1, 3);
            }).find("P-XOL: cannot spawn parallel sectorial searches for less than 8 taxa"),
            std::string::npos);
  EXPECT_NE(error_of([] { parallel_dss(mem_tree[0], 7, 1); }).find("P-XOL: cannot run diameter SS for 6 taxa or less"),
            std::string::npos);

  read_data();
  read_tree(9, 25);
  const std::vector<std::string> before = length_and_drawing();
  EXPECT_NE(error_of([] { parallel_dss(mem_tree[0], 500, 2); }).find("No node 500 in tree"), std::string::npos);
  EXPECT_EQ(length_and_drawing(), before);

  // A send that fails half-way: the error trap gives the whole data back,
  // and the next launch sends as before.
  parallel_hooks.send_this_reduction = [](int, double, double) { errmsg("P-XOL: the task is gone"); };
  EXPECT_NE(error_of([] { parallel_rss(mem_tree[0], 2, -1, 10); }).find("P-XOL: the task is gone"), std::string::npos);
  EXPECT_NE(error_of([] { parallel_xss(mem_tree[0], 2); }).find("P-XOL: the task is gone"), std::string::npos);
  EXPECT_EQ(length_and_drawing(), before);
  parallel_hooks.send_this_reduction = record;
  parallel_rss(mem_tree[0], 2, -1, 10);
  check_sent(user_length());
  sent.clear();

  std::string constant = "xread 1 20\n";
  for (int t = 0; t < 20; ++t) constant += "T" + std::to_string(t) + " 0\n";
  run(constant + "; tread (T0 " + clade(1, 20) + ");");
  const std::vector<std::string> flat = length_and_drawing();
  EXPECT_NE(error_of([] {
              parallel_rss(mem_tree[0], 1, -1, 8);
            }).find("P-XOL: the sector for task 0 has no characters that can change length; nothing was sent"),
            std::string::npos);
  EXPECT_NE(error_of([] { parallel_xss(mem_tree[0], 2); }).find("nothing was sent"), std::string::npos);
  EXPECT_EQ(length_and_drawing(), flat);
  EXPECT_TRUE(sent.empty());
}

}  // namespace
