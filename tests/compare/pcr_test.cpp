// Rooted triplets, PCR values, leaf stability and PCR pruning against brute
// force: every triplet's resolution read off the groups of the whole trees,
// without the reduced trees and stamped walks under test.
#include "compare/pcr.h"

#include <bit>
#include <map>
#include <regex>

#include "compare/compare.h"
#include "tests/support/tree_test_util.h"

namespace {

using Tree = std::vector<int>;
using Mask = uint32_t;

// Trees are parent arrays: t[x] is the parent of x, taxa are numbered from 0, the root is nt, and
// t[nt] is one past the last internal node. A group of taxa becomes a Mask with one bit per taxon,
// so nt must stay below 32; the tests here ask for at most 10 taxa.
class PcrTest : public TreeFileTest {
 protected:
  std::vector<Mask> node_masks(const Tree& t) const {
    std::vector<Mask> out;
    // Starts at the root, so the first mask holds every taxon. It never resolves a triplet, since
    // it has no member of one outside.
    for (int v = nt; v < t[nt]; ++v) {
      Mask m = 0;
      for (int x : group(t, v)) m |= Mask{1} << x;
      out.push_back(m);
    }
    return out;
  }
  // The resolution of taxa a, b, c (a < b < c) in a tree: 0 unresolved,
  // else 1, 2 or 3 for the one a group of the other two leaves outside.
  static int resolution(const std::vector<Mask>& masks, int a, int b, int c) {
    // The first group that splits the triplet settles it: groups of one tree are nested or
    // disjoint, so two of them cannot give different answers. With groups {0,1} and {0,1,2},
    // triplet 0, 1, 4 gives 3 from either.
    for (Mask m : masks) {
      const bool ia = m >> a & 1, ib = m >> b & 1, ic = m >> c & 1;
      if (ia && ib && !ic) return 3;
      if (ia && ic && !ib) return 2;
      if (ib && ic && !ia) return 1;
    }
    return 0;
  }
  Tree moved(Tree t) {
    // The two picks may coincide, which leaves the tree unchanged. Otherwise two leaves trade
    // parents and the shape stays the same.
    const int a = pick(nt), b = pick(nt);
    std::swap(t[static_cast<size_t>(a)], t[static_cast<size_t>(b)]);
    return t;
  }
  std::vector<Tree> random_set(int rep) {
    // Gives 2 to 4 trees. When rep is a multiple of 3 they are drawn independently; otherwise the
    // others are copies of the first with one swap each, so that many groups are shared.
    const int count = 2 + rep % 3;
    std::vector<Tree> trees{random_tree(100, rep % 2 ? 30 : 0)};
    for (int i = 1; i < count; ++i) trees.push_back(rep % 3 ? moved(trees[0]) : random_tree(100, rep % 2 ? 30 : 0));
    // Pads with zeros to nodz entries only after the copies are made, so the first tree and its
    // copies get the same length.
    for (Tree& t : trees) t.resize(static_cast<size_t>(nodz), 0);
    return trees;
  }
  void load(const std::vector<Tree>& trees) {
    // Earlier trees go first, so that the stored trees are the ones in the vector, in the same
    // order.
    run("keep 0;");
    for (const Tree& t : trees) store_tree(t);
  }
};

// The walks give every triplet's resolution in every tree; direct counting,
// counting with inferred triplets, the majority threshold and the margins of
// leaf stability all agree with the resolutions read off the groups.
TEST_F(PcrTest, TripletsAgreeWithTheGroupsOfTheTrees) {
  for (int rep = 0; rep < 40; ++rep) {
    const int taxa = 5 + rep % 6;
    data(taxa);
    run("hold 100;");
    const std::vector<Tree> trees = random_set(rep);
    load(trees);
    const int count = static_cast<int>(trees.size());
    // Taxa 0, 1 and 2 are in every selection, so h is at least 3 and there is a triplet to check.
    // The others are left out now and then, to cover trees reduced to part of their taxa. The list
    // is ascending, so positions a < b < c also mean ascending taxa, as resolution() requires.
    std::vector<int> reps;
    for (int t = 0; t < nt; ++t)
      if (t < 3 || pick(4)) reps.push_back(t);
    const int h = static_cast<int>(reps.size());
    const std::vector<signed char> all(static_cast<size_t>(count), 1);
    const ReducedTrees reduced = build_reduced_trees(reps, all.data(), count);
    ASSERT_EQ(static_cast<int>(reduced.trees.size()), count);
    std::vector<std::vector<Mask>> masks;
    for (const Tree& t : trees) masks.push_back(node_masks(t));
    std::vector<int64_t> direct(static_cast<size_t>(h), 0), inferred(static_cast<size_t>(h), 0),
        expect(static_cast<size_t>(h), 0), major(static_cast<size_t>(h), 0), expect_major(static_cast<size_t>(h), 0);
    std::vector<double> margins(static_cast<size_t>(h), 0), expect_margins(static_cast<size_t>(h), 0);
    // Filled by the scan with inferred triplets and compared below, triplet by triplet, with the
    // resolution shared by all trees.
    TripletTable table(h);
    scan_triplets(reduced, count, false, nullptr, direct.data());
    scan_triplets(reduced, count, true, &table, inferred.data());
    // The smallest count above half: 2 of 2, 2 of 3, 3 of 4. With two trees it equals the full
    // count, so the majority scan must then match the strict one.
    const int threshold = count / 2 + 1;
    scan_triplets(reduced, threshold, false, nullptr, major.data());
    triplet_margins(reduced, margins.data());
    TripletWalker walk(reduced);
    const std::string where = "rep " + std::to_string(rep);
    for (int a = 0; a < h; ++a)
      for (int b = a + 1; b < h; ++b) {
        // Prepares the walker for the pair a, b; the outcomes for each third leaf c are read
        // afterwards. The walker takes positions in reps, while resolution() takes the taxa
        // themselves.
        walk.resolve(a, b);
        for (int c = b + 1; c < h; ++c) {
          int tally[4] = {0, 0, 0, 0};
          for (int i = 0; i < count; ++i) {
            const int r = resolution(masks[static_cast<size_t>(i)], reps[static_cast<size_t>(a)],
                                     reps[static_cast<size_t>(b)], reps[static_cast<size_t>(c)]);
            ASSERT_EQ(walk.outcome(i, c), r) << where << " tree " << i << " triplet " << a << b << c;
            ++tally[r];
          }
          int agreed = 0;
          // Index 0 is skipped, so a triplet unresolved in every tree does not count as agreed.
          for (int r = 1; r <= 3; ++r)
            if (tally[r] == count) agreed = r;
          EXPECT_EQ(table.code(a, b, c), agreed) << where;
          // A triplet counts once for each of its three leaves.
          for (int e : {a, b, c}) {
            expect[static_cast<size_t>(e)] += agreed != 0;
            expect_major[static_cast<size_t>(e)] += std::max({tally[1], tally[2], tally[3]}) >= threshold;
          }
          // Sorting loses which resolution had which tally, so it must follow the search for the
          // agreed one. The margin is then the largest tally less the second: with 4 trees and
          // tallies 3, 1, 0 it is (3 - 1) / 4 = 0.5. Unresolved trees add nothing above but still
          // count in the divisor.
          std::sort(tally + 1, tally + 4);
          for (int e : {a, b, c}) expect_margins[static_cast<size_t>(e)] += double(tally[3] - tally[2]) / count;
        }
      }
    EXPECT_EQ(direct, expect) << where;
    EXPECT_EQ(inferred, expect) << where;
    EXPECT_EQ(major, expect_major) << where;
    for (int e = 0; e < h; ++e)
      EXPECT_NEAR(margins[static_cast<size_t>(e)], expect_margins[static_cast<size_t>(e)], 1e-9);
  }
}

// Only the values among the n lowest distinct ones stay.
TEST_F(PcrTest, WorstValuesKeepTheLowestDistinctOnes) {
  struct Case {
    std::vector<double> in;
    int n;
    std::vector<double> out;
  };
  // Dropped entries become -1 and equal values stay or go together, so n = 2 can keep three
  // entries, as in the first case. An entry already at -1 is not taken as a low value: in the
  // second case the lowest is 0.25.
  const std::vector<Case> cases = {
      {{0.1, 0.2, 0.2, 0.3, 1}, 2, {0.1, 0.2, 0.2, -1, -1}},
      {{0.5, -1, 0.5, 0.25}, 1, {-1, -1, -1, 0.25}},
      {{0.5, 0.5, 1}, 2, {0.5, 0.5, 1}},
      {{0.3, 0.3, 0.3}, 1, {0.3, 0.3, 0.3}},
  };
  for (const Case& c : cases) {
    std::vector<double> v = c.in;
    keep_worst_values(v, c.n);
    EXPECT_EQ(v, c.out);
  }
}

// pcrprune on the strict consensus reports, for every polytomy, the steps
// that a greedy pruning by the lowest PCR value finds to resolve more of it,
// with the gains and the number of elements pruned.
TEST_F(PcrTest, StrictPruningFollowsTheLowestPcrValues) {
  int reported = 0;
  for (int rep = 0; rep < 40; ++rep) {
    const int taxa = 6 + rep % 4;
    data(taxa);
    run("collapse -; hold 100;");
    // A rep divisible by 3 is replaced by the next one, so the trees are always swapped copies of
    // the first and never independent draws.
    const std::vector<Tree> trees = random_set(rep % 3 ? rep : rep + 1);
    load(trees);
    std::vector<std::vector<Mask>> masks;
    for (const Tree& t : trees) masks.push_back(node_masks(t));
    const Mask everything = (Mask{1} << nt) - 1;
    // The groups present in every tree, which are the nodes of the strict consensus. Each round
    // intersects the running set with the groups of one more tree.
    std::set<Mask> common(masks[0].begin(), masks[0].end());
    for (const auto& m : masks) {
      std::set<Mask> here(m.begin(), m.end()), both;
      std::set_intersection(common.begin(), common.end(), here.begin(), here.end(), std::inserter(both, both.begin()));
      common.swap(both);
    }
    common.insert(everything);
    // Per polytomy the sequence of reported (gain, pruned elements).
    std::multiset<std::vector<std::pair<int, int>>> expected;
    for (Mask node : common) {
      // The branches of this node: the groups inside it that lie within no other group inside it,
      // then each taxon that none of them covers, as a single bit.
      std::vector<Mask> kids;
      for (Mask g : common)
        if (g != node && (g & ~node) == 0) {
          bool maximal = true;
          for (Mask o : common)
            if (o != node && o != g && (o & ~node) == 0 && (g & ~o) == 0) maximal = false;
          if (maximal) kids.push_back(g);
        }
      Mask covered = 0;
      for (Mask k : kids) covered |= k;
      for (int t = 0; t < nt; ++t)
        if ((node >> t & 1) && !(covered >> t & 1)) kids.push_back(Mask{1} << t);
      // With three branches, removing one leaves two, which cannot be resolved further, so only
      // nodes with four or more are followed.
      if (kids.size() <= 3) continue;
      // The lowest taxon stands for its branch. Any member would do: a branch is a group in every
      // tree, so a group joining one of its taxa to another branch contains the whole branch.
      std::vector<int> reps;
      for (Mask k : kids) reps.push_back(std::countr_zero(k));
      std::sort(reps.begin(), reps.end());
      const int h = static_cast<int>(reps.size());
      std::vector<char> pruned(static_cast<size_t>(h), 0);
      std::vector<std::pair<int, int>> steps;
      // Starts at 0 because, with nothing pruned, a grouping of branches shared by all trees would
      // itself be a consensus group, and these branches would not be maximal.
      int best = 0;
      for (;;) {
        int left = 0;
        for (char p : pruned) left += !p;
        // PCR values are at most 1, so 2 keeps elements already pruned from being the minimum.
        std::vector<double> value(static_cast<size_t>(h), 2);
        for (int e = 0; e < h; ++e) {
          if (pruned[static_cast<size_t>(e)]) continue;
          int agree = 0;
          for (int x = 0; x < h; ++x)
            for (int y = x + 1; y < h; ++y) {
              if (x == e || y == e || pruned[static_cast<size_t>(x)] || pruned[static_cast<size_t>(y)]) continue;
              int v[3] = {reps[static_cast<size_t>(e)], reps[static_cast<size_t>(x)], reps[static_cast<size_t>(y)]};
              std::sort(v, v + 3);
              // The triplet counts for e only if the first tree resolves it and every tree
              // resolves it the same way.
              const int r0 = resolution(masks[0], v[0], v[1], v[2]);
              bool same = r0 != 0;
              for (const auto& m : masks) same = same && resolution(m, v[0], v[1], v[2]) == r0;
              agree += same;
            }
          // Divides by the number of triplets that e forms with the remaining elements: 5 left
          // give 4 * 3 / 2 = 6. At least 3 are left here, so the divisor is never 0.
          value[static_cast<size_t>(e)] = double(agree) / ((left - 1) * (left - 2) / 2);
        }
        const double low = *std::min_element(value.begin(), value.end());
        // All elements tied at the lowest value go in one step. Exact comparison works because the
        // values of a round are whole counts over the same divisor.
        for (int e = 0; e < h; ++e)
          if (value[static_cast<size_t>(e)] == low) pruned[static_cast<size_t>(e)] = 1, --left;
        if (left <= 2) break;
        Mask in_play = 0;
        for (int e = 0; e < h; ++e)
          if (!pruned[static_cast<size_t>(e)]) in_play |= Mask{1} << reps[static_cast<size_t>(e)];
        std::set<Mask> shared;
        for (size_t i = 0; i < masks.size(); ++i) {
          std::set<Mask> here;
          // Groups cut down to one element or to all of them resolve nothing and are left out; the
          // set merges those that become equal.
          for (Mask m : masks[i])
            if (std::popcount(m & in_play) >= 2 && (m & in_play) != in_play) here.insert(m & in_play);
          if (i == 0) {
            shared = here;
          } else {
            std::set<Mask> both;
            std::set_intersection(shared.begin(), shared.end(), here.begin(), here.end(),
                                  std::inserter(both, both.begin()));
            shared.swap(both);
          }
        }
        const int gain = static_cast<int>(shared.size());
        // Only a gain above every earlier one is reported, with the total pruned so far and not
        // just in this step. Gains 1, 1, 2 give two entries.
        if (gain > best) {
          steps.emplace_back(gain, h - left);
          best = gain;
        }
      }
      // Inserted even when empty, since a polytomy without improvement still gets its closing
      // line. The multiset compares sequences without node numbers, as this loop visits nodes in
      // mask order.
      expected.insert(steps);
    }
    const auto lines = run("pcrprune;");
    std::map<int, std::vector<std::pair<int, int>>> found;
    std::multiset<std::vector<std::pair<int, int>>> got;
    const std::regex head(R"(^Node (\d+), (\d+) additional nodes)"), count(R"(^   (\d+) taxa pruned: )"),
        done(R"(^Node (\d+) of consensus - no further)");
    int node = -1, gain = 0;
    std::smatch m;
    // A heading sets node and gain for the count lines after it; the closing line files the node's
    // sequence, which is empty if nothing was found for it.
    for (const std::string& line : lines) {
      if (std::regex_search(line, m, head)) {
        node = std::stoi(m[1]);
        gain = std::stoi(m[2]);
      } else if (std::regex_search(line, m, count)) {
        found[node].emplace_back(gain, std::stoi(m[1]));
        ++reported;
      } else if (std::regex_search(line, m, done)) {
        got.insert(found[std::stoi(m[1])]);
      }
    }
    EXPECT_EQ(got, expected) << "rep " << rep << "\n" << window.all();
  }
  // Makes sure that enough prunings were reported, so the comparisons cannot all pass on empty
  // lists.
  EXPECT_GT(reported, 5);
}

// pcrprune for the majority-rule consensus prunes the taxa of lowest PCR
// value (triplets resolved alike in a majority of trees) step by step and
// scores each pruned majority tree by its group frequencies and the removal
// credit; every score and verdict matches a count over the groups.
TEST_F(PcrTest, MajorityPruningScoresMatchTheGroupCounts) {
  int steps_seen = 0;
  for (int rep = 0; rep < 30; ++rep) {
    const int taxa = 6 + rep % 4;
    data(taxa);
    run("collapse -; hold 100;");
    const std::vector<Tree> trees = random_set(rep);
    load(trees);
    const int count = static_cast<int>(trees.size()), s = nt;
    std::vector<std::vector<Mask>> masks;
    for (const Tree& t : trees) masks.push_back(node_masks(t));
    const int need = count / 2 + 1;
    auto score_of = [&](Mask in_play, int* nodes) {
      std::map<Mask, int> seen;
      for (const auto& ms : masks) {
        // A set per tree, so that groups made equal by the pruning count once for that tree.
        std::set<Mask> here;
        for (Mask m : ms)
          if (std::popcount(m & in_play) >= 2 && (m & in_play) != in_play) here.insert(m & in_play);
        for (Mask m : here) ++seen[m];
      }
      double sum = 0;
      *nodes = 1;
      // The percentage is an integer division, so 2 of 3 trees add 66. The node count starts at 1
      // for the root, whose full group is excluded above.
      for (const auto& [m, n] : seen)
        if (n >= need) sum += n * 100 / count, ++*nodes;
      const int removed = s - std::popcount(in_play);
      // Each removed taxon earns 75, and the divisor stays the full number of taxa. With 8 taxa, 2
      // removed and three groups at 100, the score is (300 + 150) / 8 = 56.25.
      return std::max(0.0, (sum + removed * 100.0 * (1 - 0.25)) / s);
    };
    std::vector<std::string> expected;
    Mask in_play = (Mask{1} << nt) - 1;
    int nodes = 0;
    double previous = score_of(in_play, &nodes);
    expected.push_back(fmt("Original tree (no taxa removed, %i nodes, sum %f)", nodes, previous));
    for (int round = 0; round < nt; ++round) {
      std::vector<double> value(static_cast<size_t>(nt), 2);
      for (int e = 0; e < nt; ++e) {
        if (!(in_play >> e & 1)) continue;
        int agree = 0;
        for (int x = 0; x < nt; ++x)
          for (int y = x + 1; y < nt; ++y) {
            if (x == e || y == e || !(in_play >> x & 1) || !(in_play >> y & 1)) continue;
            int v[3] = {e, x, y};
            std::sort(v, v + 3);
            int tally[4] = {0, 0, 0, 0};
            for (const auto& m : masks) ++tally[resolution(m, v[0], v[1], v[2])];
            // Here a majority of trees resolving the triplet alike is enough; trees that leave it
            // unresolved support none of the three.
            agree += std::max({tally[1], tally[2], tally[3]}) >= need;
          }
        // The divisor uses all taxa, not just those remaining. It is the same for every taxon, so
        // it does not change which are lowest.
        value[static_cast<size_t>(e)] = double(agree) / ((s - 1) * (s - 2) / 2);
      }
      const double low = *std::min_element(value.begin(), value.end());
      Mask step = 0;
      for (int e = 0; e < nt; ++e)
        if (value[static_cast<size_t>(e)] == low) step |= Mask{1} << e;
      // Checked before the step is applied: one that would leave fewer than four taxa ends the
      // pruning and is not scored.
      if (std::popcount(in_play & ~step) < 4) break;
      in_play &= ~step;
      const double score = score_of(in_play, &nodes);
      const int removed = nt - std::popcount(in_play);
      // The score to beat is the last one accepted. A step without improvement keeps its taxa
      // pruned but leaves that score as it was.
      if (score > previous) {
        expected.push_back(fmt("Tree with %i taxa removed (%i nodes, sum %f)", removed, nodes, score));
        previous = score;
      } else {
        expected.push_back(fmt("No improvement found with %i taxa removed", removed));
      }
      ++steps_seen;
    }
    std::vector<std::string> got;
    for (const std::string& line : run("pcrprune (majority) :0.5;")) {
      // Drops trailing spaces. For a blank line the search returns npos, and npos + 1 wraps to 0,
      // giving an empty string.
      const std::string trimmed = line.substr(0, line.find_last_not_of(' ') + 1);
      if (trimmed.rfind("Original tree", 0) == 0 || trimmed.rfind("Tree with", 0) == 0 ||
          trimmed.rfind("No improvement", 0) == 0)
        got.push_back(trimmed);
    }
    EXPECT_EQ(got, expected) << "rep " << rep << "\n" << window.all();
  }
  EXPECT_GT(steps_seen, 5);
}

}  // namespace
