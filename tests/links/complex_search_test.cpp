// Complexes of dependent characters in searches: on random data with
// random complexes (symmetric and asymmetric costs, standard and implied
// weights), after random clips, returns and moves the node data that the
// incremental updates leave equal those of a fresh pass, and the move
// checkers and the implied-weights bookkeeping give exactly what a Sankoff
// count over the recoded states of the edited tree gives. Searches find the
// least length that every tree of a few taxa gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

// The search tables of the complexes (links/complex_search.h).
#include "links/complex_search.h"

namespace {

constexpr long long NONE = 1LL << 40;

class ComplexSearch : public QuietInterpreterTest {
 protected:
  std::mt19937 rng{4711};
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

  // Random data obeying the rules: 0 a superordinate, 1 inapplicable where
  // 0 is 0, 2 inapplicable where 1 is 0 or inapplicable (asymmetric costs),
  // or only the restriction that 3 is 0 where 0 is 1 (symmetric costs);
  // two free characters; cells missing here and there (never in the
  // outgroup); random weights.
  // With a set of ambiguous homology, a seventh character: the free
  // characters 4 and 5 are its base parts and 6 a part that may stand for
  // either; each taxon is scored in the base parts or in that part.
  void data(int taxa, bool asymmetric, bool implied, bool set = false) {
    const int chars = set ? 7 : 6;
    std::string text = std::string("xwipe; xlinks=3") + (set ? "+" : "") + "; xread " + std::to_string(chars) + " " +
                       std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) {
      std::string row(static_cast<size_t>(chars), '0');
      row[0] = static_cast<char>('0' + pick(2));
      row[1] = row[0] == '0' && asymmetric ? '-' : static_cast<char>('0' + pick(3));
      row[2] = asymmetric && (row[1] == '-' || row[1] == '0') ? '-' : static_cast<char>('0' + pick(2));
      row[3] = row[0] == '1' ? '0' : static_cast<char>('0' + pick(3));
      row[4] = static_cast<char>('0' + pick(3));
      row[5] = static_cast<char>('0' + pick(2));
      // (Character 2 keeps its cells: were all its applicable ones
      // missing, no state would be left for the taxa that need one.)
      if (set) {
        const bool higher = t > 0 && chance(0.4);
        row[6] = higher ? static_cast<char>('0' + pick(3)) : '?';
        if (higher) row[4] = row[5] = '?';
      }
      if (t > 0)
        for (int c = 0; c < 6; ++c)
          if (c != 2 && chance(0.08)) row[static_cast<size_t>(c)] = '?';
      text += "T" + std::to_string(t) + " " + row + "\n";
    }
    run(text + ";");
    ASSERT_NE(datatag, 0u) << window.all();
    std::string rules = "xlinks 0 :1 < 3 0 >;";
    if (asymmetric) rules += "xlinks 0 :0 < 1 - >; xlinks 1 :0 - < 2 - >;";
    if (set) rules += "xlinks == 4 / 5 = 6 ;";
    for (int c = 0; c < 6; ++c)
      if (chance(0.3)) rules += "ccode /" + std::to_string(2 + pick(2)) + " " + std::to_string(c) + ";";
    rules += implied ? "piwe=" + std::to_string(2 + pick(8)) + ";" : std::string("piwe-;");
    run(rules);
    ASSERT_EQ(error_of([] { schpack(); }), "") << text << rules;
    ASSERT_GT(inappnucs, 0) << window.all();
    // A set of ambiguous homology ties the root to the outgroup.
    ASSERT_EQ(have_asym_nuclei != 0, asymmetric || set);
  }

  // ---- the oracle: a Sankoff count over the recoded states ----

  std::vector<long long> oracle_costs(int k, int v, const std::vector<std::vector<int>>& kids) const {
    const NucleusRecord& x = xnuc[k];
    std::vector<long long> c(static_cast<size_t>(x.combinations), 0);
    if (v < ntax) {
      for (int s = 0; s < x.combinations; ++s) c[s] = nucleus_taxon_may_have(k, backfrompack[v], s) ? 0 : NONE;
      return c;
    }
    for (int ch : kids[static_cast<size_t>(v)]) {
      const std::vector<long long> below = oracle_costs(k, ch, kids);
      for (int s = 0; s < x.combinations; ++s) {
        long long best = NONE;
        for (int t = 0; t < x.combinations; ++t) best = std::min(best, x.costs[s][t] + below[t]);
        c[s] = std::min(NONE, c[s] + best);
      }
    }
    return c;
  }
  // The length of complex k on the subtree of v in the parent array anc
  // (only nodes in use listed); at the root only the states the outgroup
  // may have when the complex ties its root to the outgroup.
  long long oracle_length(int k, const std::vector<int>& parent, const std::vector<int>& nodes, int v) const {
    std::vector<std::vector<int>> kids(parent.size());
    for (int n : nodes)
      if (n != v) kids[static_cast<size_t>(parent[n])].push_back(n);
    std::vector<long long> c = oracle_costs(k, v, kids);
    if (v == ntax && (xnuc[k].asymmetry & 2))
      for (int s = 0; s < xnuc[k].combinations; ++s)
        if (!nucleus_taxon_may_have(k, backfrompack[0], s)) c[s] = NONE;
    return *std::min_element(c.begin(), c.end());
  }

  // ---- the working tree ----

  std::vector<int> anc;
  long long length_under_root(int k) const {
    if (working_only_outgroup()) return 0;
    return oracle_length(k, anc, working_tree_nodes(), ntax);
  }
  long long length_of_clade(int k, int c) const { return oracle_length(k, anc, working_nodes_below(c), c); }

  // The node data of every complex as they stand.
  struct Snapshot {
    std::vector<uint32_t> sets;
    std::vector<int32_t> costs;
  };
  enum Field { DOWN, FINAL, BRANCH };
  static const uint32_t* set_of(int v, int k, Field f) {
    const NucSetNode& n = nuc_search.nucpem[v];
    return (f == DOWN ? n.down : f == FINAL ? n.final : n.branch)[k];
  }
  static const int32_t* costs_of(int v, int k, Field f) {
    const NucCostNode& n = nuc_search.nucwkcostmat[v];
    return (f == DOWN ? n.down : f == FINAL ? n.final : n.branch)[k];
  }
  // Every field of every complex at node v, in one snapshot.
  static void take(Snapshot& s, int v, int k, Field f) {
    const NucleusRecord& x = xnuc[k];
    const uint32_t* a = set_of(v, k, f);
    const int32_t* c = costs_of(v, k, f);
    s.sets.insert(s.sets.end(), a, a + x.set_width);
    s.costs.insert(s.costs.end(), c, c + x.combinations);
  }
  // The data the updates must keep: down and final data of the internal
  // nodes and branch data of every node of the tree under the root, and of
  // the clipped subtree (its final data only with symmetric costs), except
  // the branch data of the clipped node itself.
  Snapshot kept_data(int clipped) const {
    Snapshot s;
    for (int k = 0; k < inappnucs; ++k) {
      if (working_only_outgroup()) {
        take(s, 0, k, BRANCH);
      } else {
        for (int v : working_nodes_below(ntax)) {
          if (v >= ntax) take(s, v, k, DOWN), take(s, v, k, FINAL);
          if (v != ntax) take(s, v, k, BRANCH);
        }
      }
      if (clipped < 0) continue;
      for (int v : working_nodes_below(clipped)) {
        if (v > ntax) take(s, v, k, DOWN);
        if (xnuc[k].asymmetry) continue;
        if (v > ntax) take(s, v, k, FINAL);
        if (v != clipped) take(s, v, k, BRANCH);
      }
    }
    return s;
  }
  // A fresh pass of the engine's node passes over the tree under the root
  // and over the clipped subtree rooted at its own node.
  void fresh_pass(int clipped) {
    std::vector<double> steps;
    for (int k = 0; k < inappnucs; ++k) steps.push_back(xnuc[k].current_steps);
    if (!working_only_outgroup()) {
      const std::vector<int> list = working_nodes_below(ntax);
      for (size_t at = list.size(); at-- > 0;)
        if (list[at] >= ntax) xdodn(list[at]);
      copy_sankoff_costs_for_search();
      for (size_t at = 1; at < list.size(); ++at) xdoup(list[at]);
    }
    if (clipped >= 0) {
      const std::vector<int> list = working_nodes_below(clipped);
      for (size_t at = list.size(); at-- > 0;)
        if (list[at] > ntax) xdodn(list[at]);
      if (clipped > ntax)
        for (int k = 0; k < inappnucs; ++k) {
          const NucleusRecord& x = xnuc[k];
          std::memcpy(nuc_search.nucpem[clipped].final[k], nuc_search.nucpem[clipped].down[k],
                      sizeof(uint32_t) * x.set_width);
          std::memcpy(nuc_search.nucwkcostmat[clipped].final[k], nuc_search.nucwkcostmat[clipped].down[k],
                      sizeof(int32_t) * x.combinations);
        }
      for (size_t at = 1; at < list.size(); ++at) xdoup(list[at]);
    }
    for (int k = 0; k < inappnucs; ++k) xnuc[k].current_steps = steps[static_cast<size_t>(k)];
  }
  void check_against_fresh_pass(int clipped, const std::string& what) {
    SCOPED_TRACE(what);
    const Snapshot kept = kept_data(clipped);
    fresh_pass(clipped);
    const Snapshot fresh = kept_data(clipped);
    ASSERT_EQ(kept.sets, fresh.sets);
    ASSERT_EQ(kept.costs, fresh.costs);
  }

  // ---- the checkers against the oracle ----

  double weighted_fit(int k, double s) const { return nuc_weighted_fit(xnuc[k], s); }

  // With x clipped: for every destination, the checkers' costs equal the
  // oracle's lengths of the tree with x there less the two parts; under
  // implied weighting the clip bookkeeping leaves the steps of the parts,
  // the exact scores are the fits of the edited trees, and the unclip
  // gives the steps back.
  void check_moves(int x, int s, const std::vector<long long>& whole) {
    const int n = inappnucs;
    std::vector<long long> parts(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) parts[k] = length_under_root(k) + length_of_clade(k, x);
    if (dopiwe) {
      std::vector<double> before(static_cast<size_t>(n));
      double saving = 0;
      for (int k = 0; k < n; ++k) {
        before[k] = xnuc[k].current_steps;
        ASSERT_EQ(before[k], xnuc[k].extra_steps + whole[k]);
        saving += weighted_fit(k, before[k]) - weighted_fit(k, static_cast<double>(xnuc[k].extra_steps + parts[k]));
      }
      ASSERT_NEAR(check_piwe_clip_inapps(x, s, 0, 0), saving, 1e-9);
      for (int k = 0; k < n; ++k) ASSERT_EQ(xnuc[k].current_steps, xnuc[k].extra_steps + parts[k]);
    }
    const std::vector<int> nodes = working_tree_nodes();
    std::vector<int> dests;
    for (int d : nodes)
      if (d != ntax) dests.push_back(d);
    std::vector<std::vector<long long>> cost(dests.size(), std::vector<long long>(static_cast<size_t>(n)));
    for (size_t i = 0; i < dests.size(); ++i) {
      const int d = dests[i];
      // The tree with x on the branch above d, joined there by a free node
      // h (beside taxon 0 under the root when taxon 0 is alone).
      std::vector<int> edited = anc;
      std::vector<int> all = nodes;
      const std::vector<int> clade = working_nodes_below(x);
      all.insert(all.end(), clade.begin(), clade.end());
      if (working_only_outgroup()) {
        edited[x] = ntax;
      } else {
        int h = ntax + 1;
        while (std::find(all.begin(), all.end(), h) != all.end()) ++h;
        edited[h] = anc[d];
        edited[d] = h;
        edited[x] = h;
        all.push_back(h);
      }
      std::sort(all.begin(), all.end());
      all.erase(std::unique(all.begin(), all.end()), all.end());
      double standard = 0, fit_sum = 0, fit_exact = 0;
      for (int k = 0; k < n; ++k) {
        const long long full = oracle_length(k, edited, all, ntax);
        cost[i][k] = full - parts[k];
        standard += static_cast<double>(cost[i][k]);
        const double base = static_cast<double>(xnuc[k].extra_steps + parts[k]);
        fit_sum += weighted_fit(k, base + static_cast<double>(cost[i][k])) - weighted_fit(k, base);
        fit_exact += weighted_fit(k, static_cast<double>(xnuc[k].extra_steps + full));
      }
      SCOPED_TRACE("move of " + std::to_string(x) + " to " + std::to_string(d));
      if (dopiwe) {
        ASSERT_NEAR(score_checker_piwe_inapps(x, d, 0, 0, 0, 1e300), fit_sum, 1e-9);
        ASSERT_NEAR(check_full_score_piwe_inapps(x, d, 0), fit_exact, 1e-9);
      } else {
        ASSERT_EQ(score_checker_standard_inapps(x, d, 0, 0, 0, 1e300), standard);
        // With the bound below the cost the pricing stops above the bound.
        if (standard > 0) {
          ASSERT_GT(score_checker_standard_inapps(x, d, 0, 0, 0, standard - 1), standard - 1);
        }
      }
    }
    // Three-set checks: per complex the smaller of the two costs.
    for (size_t i = 0; i + 1 < dests.size(); i += 2) {
      double standard = 0, fit_sum = 0;
      for (int k = 0; k < n; ++k) {
        const long long c = std::min(cost[i][k], cost[i + 1][k]);
        standard += static_cast<double>(c);
        const double base = static_cast<double>(xnuc[k].extra_steps + parts[k]);
        fit_sum += weighted_fit(k, base + static_cast<double>(c)) - weighted_fit(k, base);
      }
      if (dopiwe) {
        ASSERT_NEAR(double_score_checker_piwe_inapps(x, dests[i], dests[i + 1], 0, 1e300), fit_sum, 1e-9);
      } else {
        ASSERT_EQ(double_score_checker_standard_inapps(x, dests[i], dests[i + 1], 0, 1e300), standard);
      }
    }
    if (dopiwe) {
      check_piwe_unclip_inapps(x, s, 0);
      for (int k = 0; k < n; ++k) ASSERT_EQ(xnuc[k].current_steps, xnuc[k].extra_steps + whole[k]);
    }
  }

  // Whole-tree passes on a random tree, then random clips, each priced at
  // every destination and followed by a return or a move.
  void edits(int steps) {
    anc = random_packed_tree(rng, ntax, hinod);
    search_anc = anc.data();
    schoptimize(std::vector<int>(anc).data(), 3);
    search_anc = anc.data();
    for (int k = 0; k < inappnucs; ++k) {
      const long long want = length_under_root(k) + (dopiwe ? xnuc[k].extra_steps : 0);
      ASSERT_EQ(xnuc[k].current_steps, want);
    }
    check_against_fresh_pass(-1, "whole-tree pass");
    for (int step = 0; step < steps; ++step) {
      const std::string at = " at step " + std::to_string(step);
      int x;
      do x = pick(hinod);
      while (x == 0 || x == ntax);
      std::vector<long long> whole;
      for (int k = 0; k < inappnucs; ++k) whole.push_back(length_under_root(k));
      const int s = sis[x];
      clip_node(x);
      const bool root_case = search_anc[x] == x;
      reoptimize_after_clip(s, x);
      ASSERT_NO_FATAL_FAILURE(check_against_fresh_pass(x, "clip " + std::to_string(x) + at));
      ASSERT_NO_FATAL_FAILURE(check_moves(x, root_case ? 0 : s, whole));
      if (root_case || pick(3) == 0) {
        insert_node(x, root_case ? 0 : s);
        reoptimize_after_move(root_case ? 0 : s);
        ASSERT_NO_FATAL_FAILURE(check_against_fresh_pass(-1, "back" + at));
      } else {
        const std::vector<int> nodes = working_tree_nodes();
        int d;
        do d = nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))];
        while (d == ntax || d == 0);
        insert_node(x, d);
        reoptimize_after_move(pick(2) ? d : x);
        ASSERT_NO_FATAL_FAILURE(check_against_fresh_pass(-1, "move to " + std::to_string(d) + at));
      }
      if (dopiwe)
        for (int k = 0; k < inappnucs; ++k) xnuc[k].current_steps = xnuc[k].extra_steps + length_under_root(k);
    }
  }

  // The best score of every tree of the data in memory (below).
  double best_score_of_all_trees();

  // ---- node clusters ----

  // Every node of the tree (and of the clipped subtree) covered by its
  // cluster: the union holds its branch set, the minima are at most its
  // branch costs; in a clipped subtree with asymmetric complexes the same
  // for its rerooted data.
  void expect_clusters_cover(int clipped, const std::string& what) {
    SCOPED_TRACE(what);
    std::vector<int> nodes = working_tree_nodes();
    std::vector<int> clade;
    if (clipped >= 0) clade = working_nodes_below(clipped);
    nodes.insert(nodes.end(), clade.begin(), clade.end());
    for (int v : nodes) {
      if (v == ntax || isinclu[v] >= numclusters) continue;
      const NucClusterSets& c = nuc_search.nucclusmat[isinclu[v]];
      const bool rerooted = have_asym_nuclei && std::find(clade.begin(), clade.end(), v) != clade.end();
      for (int k = 0; k < inappnucs; ++k) {
        const NucleusRecord& x = xnuc[k];
        for (int pass = 0; pass < (rerooted ? 2 : 1); ++pass) {
          const uint32_t* set = pass ? nuc_search.nucpem[v].rerooted[k] : set_of(v, k, BRANCH);
          const int32_t* costs = pass ? nuc_search.nucwkcostmat[v].rerooted[k] : costs_of(v, k, BRANCH);
          for (int w = 0; w < x.set_width; ++w)
            ASSERT_EQ(set[w] & ~c.unionset[k][w], 0u) << "node " << v << ", complex " << k << ", pass " << pass;
          for (int j = 0; j < x.combinations; ++j)
            ASSERT_LE(c.mincost[k][j], costs[j]) << "node " << v << ", complex " << k << ", state " << j;
        }
      }
    }
  }

  // With x clipped while TBR runs: the check of a destination cluster
  // against a rerooting point, and of a rerooting cluster against a
  // destination cluster, never charge more than the check of any of their
  // members (the checks of single nodes, which the own rooting ties to the
  // exact change of the edited trees).
  void expect_cluster_checks_bound(int x, int s) {
    auto check = [](int m, int d, int mode) {
      return dopiwe ? score_checker_piwe_inapps(m, d, mode, 1, 0, 1e300)
                    : score_checker_standard_inapps(m, d, mode, 1, 0, 1e300);
    };
    std::vector<int> points = working_nodes_below(x), dests;
    if (x > ntax) points.erase(points.begin());  // the clipped node itself is no rerooting point
    for (int d : working_tree_nodes())
      if (d != ntax) dests.push_back(d);
    const int own = x < ntax ? x : rig[x];
    for (int d : dests) {
      const double rooted = dopiwe ? score_checker_piwe_inapps(x, d, 0, 0, 0, 1e300)
                                   : score_checker_standard_inapps(x, d, 0, 0, 0, 1e300);
      ASSERT_NEAR(check(own, d, 0), rooted, 1e-9) << "own rooting of " << x << " at " << d;
    }
    // The least member check of each pair of clusters, and of each
    // destination cluster for each point.
    std::vector<std::vector<double>> pair(static_cast<size_t>(numclusters),
                                          std::vector<double>(static_cast<size_t>(numclusters), 1e300));
    for (int q : points) {
      std::vector<double> least(static_cast<size_t>(numclusters), 1e300);
      for (int d : dests) {
        if (isinclu[d] >= numclusters || isinclu[q] >= numclusters) continue;
        const double c = check(q, d, 0);
        double& l = least[static_cast<size_t>(isinclu[d])];
        l = std::min(l, c);
        double& p = pair[static_cast<size_t>(isinclu[q])][static_cast<size_t>(isinclu[d])];
        p = std::min(p, c);
      }
      for (int c = 0; c < numclusters; ++c) {
        if (least[static_cast<size_t>(c)] < 1e300) {
          ASSERT_LE(check(c, q, 1), least[static_cast<size_t>(c)] + 1e-9) << "cluster " << c << ", point " << q;
        }
      }
    }
    for (int a = 0; a < numclusters; ++a) {
      for (int b = 0; b < numclusters; ++b) {
        if (pair[static_cast<size_t>(a)][static_cast<size_t>(b)] < 1e300) {
          ASSERT_LE(check(a, b, 2), pair[static_cast<size_t>(a)][static_cast<size_t>(b)] + 1e-9)
              << "clusters " << a << " and " << b << " (clip of " << x << " beside " << s << ")";
        }
      }
    }
  }

  // As TBR does: whole-tree passes, then random clips priced by clusters
  // and members, each followed by a return (the clusters given back what
  // they held) or a move (the clusters rebuilt).
  void cluster_edits(int steps) {
    const Keep<int> tbr(tbring, 1);
    nucnumpist = nullptr;
    anc = random_packed_tree(rng, ntax, hinod);
    search_anc = anc.data();
    schoptimize(std::vector<int>(anc).data(), 3);
    search_anc = anc.data();
    ASSERT_NO_FATAL_FAILURE(expect_clusters_cover(-1, "whole-tree pass"));
    for (int step = 0; step < steps; ++step) {
      const std::string at = " at step " + std::to_string(step);
      int x;
      do x = pick(hinod);
      while (x == 0 || x == ntax);
      const int s = sis[x];
      clip_node(x);
      const bool root_case = search_anc[x] == x;
      reoptimize_after_clip(s, x);
      if (s == 0) restart_outgroup_cluster();
      ASSERT_NO_FATAL_FAILURE(expect_clusters_cover(x, "clip " + std::to_string(x) + at));
      ASSERT_NO_FATAL_FAILURE(expect_cluster_checks_bound(x, s));
      if (root_case || pick(2) == 0) {
        insert_node(x, root_case ? 0 : s);
        reoptimize_after_move(root_case ? 0 : s);
        refresh_cluster_sets();
        ASSERT_NO_FATAL_FAILURE(expect_clusters_cover(-1, "back" + at));
      } else {
        const std::vector<int> nodes = working_tree_nodes();
        int d;
        do d = nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))];
        while (d == ntax || d == 0);
        insert_node(x, d);
        reoptimize_after_move(d);
        rebuild_node_clusters();
        ASSERT_NO_FATAL_FAILURE(expect_clusters_cover(-1, "move to " + std::to_string(d) + at));
      }
    }
  }
};

TEST_F(ComplexSearch, IncrementalUpdatesAndCheckersMatchWholeTrees) {
  const struct {
    const char* name;
    bool asymmetric, implied, set;
  } kinds[] = {{"symmetric", false, false, false},         {"asymmetric", true, false, false},
               {"symmetric, implied", false, true, false}, {"asymmetric, implied", true, true, false},
               {"with a set", false, false, true},         {"asymmetric with a set, implied", true, true, true}};
  for (int round = 0; round < 18; ++round) {
    const auto& kind = kinds[round % 6];
    SCOPED_TRACE(std::string(kind.name) + ", round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(8 + pick(5), kind.asymmetric, kind.implied, kind.set));
    ASSERT_NO_FATAL_FAILURE(edits(25));
    reset_interpreter();
  }
}

// While TBR runs, node clusters screen many moves with one check: the
// complexes' part of a cluster stands for all its members, so that a move
// judged too costly by a cluster is too costly for every member.
TEST_F(ComplexSearch, NodeClusterChecksNeverChargeMoreThanTheirMembers) {
  const struct {
    const char* name;
    bool asymmetric, implied;
  } kinds[] = {{"symmetric", false, false},
               {"asymmetric", true, false},
               {"symmetric, implied", false, true},
               {"asymmetric, implied", true, true}};
  for (int round = 0; round < 12; ++round) {
    const auto& kind = kinds[round % 4];
    SCOPED_TRACE(std::string(kind.name) + ", round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(9 + pick(8), kind.asymmetric, kind.implied));
    // Small clusters, so that a tree holds many.
    packing_settings.clustersize = 3 + pick(3);
    ASSERT_EQ(error_of([] { schpack(); }), "");
    ASSERT_NO_FATAL_FAILURE(cluster_edits(30));
    reset_interpreter();
  }
}

// The least length of a data set with complexes over every tree rooted on
// the outgroup, counted by Sankoff over the recoded states of each complex
// (less its mandatory extra cost) and over the states of the free
// characters.
class LeastLength {
 public:
  // Taken from the complexes recoded for the trees in memory.
  LeastLength() {
    for (int k = 0; k < inappnucs; ++k) {
      const NucleusRecord& x = xnuc[k];
      Unit u;
      u.states = x.combinations;
      u.extra = x.mandatory_extra;
      u.tied = (x.asymmetry & 2) != 0;
      for (int a = 0; a < u.states; ++a) u.cost.insert(u.cost.end(), x.costs[a], x.costs[a] + u.states);
      for (int t = 0; t < nt; ++t) {
        std::vector<bool> may;
        for (int s = 0; s < u.states; ++s) may.push_back(nucleus_taxon_may_have(k, t, s));
        u.may.push_back(may);
      }
      units.push_back(u);
    }
    for (int c = 0; c < nc; ++c) {
      if (isinnuc[c] >= 0 || !charcodes[c].active) continue;
      Unit u;
      u.states = std::max(charcodes[c].numstates, 1);
      u.weight = charcodes[c].weight;
      for (int a = 0; a < u.states; ++a)
        for (int b = 0; b < u.states; ++b) u.cost.push_back(a == b ? 0 : 1);
      for (int t = 0; t < nt; ++t) {
        std::vector<bool> may;
        for (int s = 0; s < u.states; ++s) may.push_back((matrix_cell(t, c) >> s & 1u) != 0);
        u.may.push_back(may);
      }
      units.push_back(u);
    }
  }
  // The least length over every tree: taxa 1 .. nt - 1 joined one by one
  // to every branch of a rooted tree, taxon 0 beside its root.
  long long least() {
    parent.assign(static_cast<size_t>(2 * nt), -1);
    parent[1] = parent[2] = nt + 1;
    next = nt + 2;
    best = NONE;
    trees = 0;
    grow(3);
    // Every rooted tree of taxa 1 .. nt - 1: 3 x 5 x ... x (2 nt - 5).
    long long every = 1;
    for (int k = 3; k <= 2 * nt - 5; k += 2) every *= k;
    EXPECT_EQ(trees, every);
    return best;
  }

 private:
  struct Unit {
    int states = 0, extra = 0, weight = 1;
    bool tied = false;
    std::vector<int> cost;  // row after row
    std::vector<std::vector<bool>> may;
  };
  std::vector<Unit> units;
  std::vector<int> parent;
  int next = 0;
  long long best = NONE;
  long long trees = 0;

  void grow(int t) {
    if (t == nt) {
      best = std::min(best, length());
      ++trees;
      return;
    }
    // Every branch: above each node placed so far, the top one included
    // (whichever node that is by now).
    std::vector<int> placed;
    for (int v = 1; v < t; ++v) placed.push_back(v);
    for (int v = nt + 1; v < next; ++v) placed.push_back(v);
    for (int v : placed) {
      const int h = next++;
      parent[h] = parent[v];
      parent[v] = h;
      parent[t] = h;
      grow(t + 1);
      parent[v] = parent[h];
      parent[h] = parent[t] = -1;
      --next;
    }
  }
  long long length() {
    // The top of the tree of taxa 1 .. nt - 1 (the node without parent),
    // and the internal nodes deepest first, children before parents.
    int top = nt + 1;
    while (parent[top] >= 0) top = parent[top];
    std::vector<std::pair<int, int>> by_depth;
    for (int v = nt + 1; v < next; ++v) {
      int d = 0;
      for (int w = v; parent[w] >= 0; w = parent[w]) ++d;
      by_depth.push_back({-d, v});
    }
    std::sort(by_depth.begin(), by_depth.end());
    long long total = 0;
    for (const Unit& u : units) {
      const int n = u.states;
      std::vector<long long>& c = scratch;
      c.assign(static_cast<size_t>(next) * static_cast<size_t>(n), 0);
      for (int t = 0; t < nt; ++t)
        for (int s = 0; s < n; ++s) c[static_cast<size_t>(t * n + s)] = u.may[t][s] ? 0 : NONE;
      // Adds the least cost of the subtree of child under each state.
      auto add = [&](int child, long long* to) {
        const long long* below = &c[static_cast<size_t>(child * n)];
        for (int s = 0; s < n; ++s) {
          const int* row = &u.cost[static_cast<size_t>(s * n)];
          long long m = NONE;
          for (int q = 0; q < n; ++q) m = std::min(m, row[q] + below[q]);
          to[s] = std::min(NONE, to[s] + m);
        }
      };
      for (const auto& [depth, v] : by_depth)
        for (int ch = 1; ch < next; ++ch)
          if (ch != nt && parent[ch] == v) add(ch, &c[static_cast<size_t>(v * n)]);
      // The root over taxon 0 and the top node; tied to the outgroup's
      // states when the complex ties its root.
      std::vector<long long> root(static_cast<size_t>(n), 0);
      add(0, root.data());
      add(top, root.data());
      for (int s = 0; s < n; ++s)
        if (u.tied && !u.may[0][s]) root[static_cast<size_t>(s)] = NONE;
      total += (*std::min_element(root.begin(), root.end()) - u.extra) * u.weight;
    }
    return total;
  }
  std::vector<long long> scratch;
};

// The best score that mult reports (the number after "Best score (...): ").
double reported_best(const std::string& text) {
  const size_t at = text.find("Best score (");
  if (at == std::string::npos) return -1;
  return std::stod(text.substr(text.find("): ", at) + 3));
}

TEST_F(ComplexSearch, MultFindsTheLeastLengthOfAllTrees) {
  for (int round = 0; round < 12; ++round) {
    const bool asymmetric = round % 2, spr = round / 2 % 2, set = round >= 8;
    SCOPED_TRACE(std::string(asymmetric ? "asymmetric" : "symmetric") + (spr ? ", SPR" : ", TBR") +
                 (set ? ", with a set" : "") + ", round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(7 + pick(2), asymmetric, false, set));
    std::string tree = "(T0";
    for (int t = 1; t < nt; ++t) tree += " (T" + std::to_string(t);
    run("tread " + tree + std::string(static_cast<size_t>(nt), ')') + "; scores;");
    ASSERT_EQ(inappnucs > 0, true);
    LeastLength brute;
    const long long least = brute.least();
    run("keep 0; hold 100; mult = " + std::string(spr ? "spr" : "tbr") + " rep 8;");
    EXPECT_EQ(reported_best(window.all()), static_cast<double>(least)) << window.all();
    reset_interpreter();
  }
}

// Every rooted tree of taxa 1 .. n - 1 beside taxon 0, as text: each taxon
// joined in turn to every branch (the branch above the top included).
std::vector<std::string> all_trees(int n) {
  std::vector<std::string> trees{"(T1 T2)"};
  for (int t = 3; t < n; ++t) {
    std::vector<std::string> grown;
    const std::string leaf = "T" + std::to_string(t);
    for (const std::string& tree : trees) {
      // Each subtree is a name or a bracketed group: it becomes (subtree leaf).
      for (size_t at = 0; at < tree.size(); ++at) {
        size_t end = at;
        if (tree[at] == '(') {
          for (int depth = 0; end < tree.size(); ++end) {
            depth += tree[end] == '(' ? 1 : tree[end] == ')' ? -1 : 0;
            if (!depth) break;
          }
          ++end;
        } else if (tree[at] == 'T') {
          while (end < tree.size() && tree[end] != ' ' && tree[end] != ')') ++end;
        } else {
          continue;
        }
        grown.push_back(tree.substr(0, at) + "(" + tree.substr(at, end - at) + " " + leaf + ")" + tree.substr(end));
      }
    }
    trees = std::move(grown);
  }
  for (std::string& tree : trees) tree = "(T0 " + tree + ")";
  return trees;
}

// The best score of every tree of the data in memory, each scored on its own.
double ComplexSearch::best_score_of_all_trees() {
  const std::vector<std::string> trees = all_trees(nt);
  EXPECT_EQ(trees.size(), nt == 7 ? 945u : 10395u);
  // Read and scored a few at a time (a command has a limited length).
  double best = 1e300;
  for (size_t first = 0; first < trees.size(); first += 60) {
    std::string text = "keep 0; hold 100; tread ";
    const size_t end = std::min(trees.size(), first + 60);
    for (size_t i = first; i < end; ++i) text += (i > first ? " * " : "") + trees[i];
    run(text + ";");
    EXPECT_EQ(trees_in_mem, static_cast<int>(end - first)) << window.all();
    optmem();
    for (int i = 0; i < trees_in_mem; ++i) best = std::min(best, packdownpass(mem_tree[i]));
  }
  return best;
}

// Under implied weighting, TBR with asymmetric complexes prices every
// rooting of a clipped subtree by the fit of its complexes in that rooting;
// under extended implied weighting each complex is charged by its class
// (own fit, constant weight, member of a weighting set). The search ends on
// the best fit that the scoring of each tree finds.
TEST_F(ComplexSearch, TbrUnderImpliedWeightsFindsTheBestFitOfAllTrees) {
  // The weighting of each round (characters 0 to 3 are the complex's).
  const std::vector<std::pair<const char*, std::string>> weightings = {
      {"implied", ""},
      {"extended, own fits", "xpiwe=;"},
      {"extended, constant weights", "xpiwe /1 0 1 2 3; xpiwe=;"},
      {"extended, a set of the complex", "xpiwe [ 0.3 ; xpiwe=;"},
      {"extended, a set with free characters", "xpiwe [ 0.5 ; xpiwe=;"},
      {"extended, own concavities", "xpiwe ( 0 1 2 3 / 7; xpiwe ( 4 / 2; xpiwe=;"},
  };
  for (int round = 0; round < 12; ++round) {
    const auto& [label, settings] = weightings[static_cast<size_t>(round) % weightings.size()];
    SCOPED_TRACE(std::string(label) + ", round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(7 + round % 2, round % 3 != 2, true));
    run(settings);
    if (!settings.empty()) {
      ASSERT_EQ(xdopiwe_stat, 1) << window.all();
    }
    double best = 1e300;
    ASSERT_NO_FATAL_FAILURE(best = best_score_of_all_trees());
    run("keep 0; hold 100; mult = tbr rep 6;");
    const std::string out = window.all();
    EXPECT_NEAR(reported_best(out), best, 1e-5) << out;
    EXPECT_EQ(out.find("OOpps"), std::string::npos) << out;
    EXPECT_EQ(out.find("Internal error"), std::string::npos) << out;
    reset_interpreter();
  }
}

// Under extended implied weighting each complex is charged by its class
// (own fit, constant weight, member of a weighting set): with a subtree
// clipped, the clip takes each complex's joining steps out of it (and out
// of its set), and for every destination the set-pair and three-set checks
// give the change of score, and the exact score the score, that the
// lengths of the edited trees counted by the oracle give.
TEST_F(ComplexSearch, ExtendedWeightsChargeEachComplexByItsClass) {
  const std::vector<std::pair<const char*, std::string>> weightings = {
      {"own fits", "xpiwe=;"},
      {"constant weights", "xpiwe /1 0 1 2 3; xpiwe=;"},
      {"a set of the complex", "xpiwe [ 0.3 ; xpiwe=;"},
      {"a set with free characters", "xpiwe [ 0.5 ; xpiwe=;"},
      {"own concavities", "xpiwe ( 0 1 2 3 / 7; xpiwe ( 4 / 2; xpiwe=;"},
  };
  int charged_classes[3] = {0, 0, 0};
  for (int round = 0; round < 10; ++round) {
    const auto& [label, settings] = weightings[static_cast<size_t>(round) % weightings.size()];
    SCOPED_TRACE(std::string(label) + ", round " + std::to_string(round));
    // (Extended implied weighting asks for data read under implied weighting.)
    run("piwe=3;");
    ASSERT_NO_FATAL_FAILURE(data(10 + pick(3), round % 2 == 1, true));
    run(settings);
    ASSERT_EQ(xdopiwe_stat, 1) << window.all();
    ASSERT_EQ(error_of([] { schpack(); }), "");
    const int n = inappnucs;
    // 0 own fit, 1 constant weight, 2 member of a set.
    std::vector<int> kind(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      const NucleusRecord& x = xnuc[k];
      kind[k] = xdopiwe_fixwt_user && xdopiwe_fixwt_user[x.chars[0]] ? 1 : x.weighting_set >= 0 ? 2 : 0;
      ++charged_classes[kind[k]];
    }
    anc = random_packed_tree(rng, ntax, hinod);
    search_anc = anc.data();
    schoptimize(std::vector<int>(anc).data(), 3);
    search_anc = anc.data();
    std::vector<double> sets(static_cast<size_t>(xdopiwe_numpacksets));
    for (int j = 0; j < xdopiwe_numpacksets; ++j) sets[j] = xdopiwe_setlist[j].current_steps;
    // The score of the complexes with the given steps of each, and the
    // sets' steps changed by the complexes' differences from base.
    auto score = [&](const std::vector<double>& steps, const std::vector<double>& base) {
      double sum = 0;
      std::vector<double> e = sets;
      for (int k = 0; k < n; ++k) {
        const NucleusRecord& x = xnuc[k];
        if (kind[k] == 0) sum += nuc_weighted_fit(x, steps[k]);
        if (kind[k] == 1) sum += (steps[k] - x.mincost) * xdopiwe_factor;
        if (kind[k] == 2) e[x.weighting_set] += steps[k] - base[k];
      }
      for (int j = 0; j < xdopiwe_numpacksets; ++j) sum += weighting_set_fit(xdopiwe_setlist[j], e[j]);
      return sum;
    };
    for (int step = 0; step < 12; ++step) {
      int x;
      do x = pick(hinod);
      while (x == 0 || x == ntax);
      std::vector<double> whole, parts;
      for (int k = 0; k < n; ++k) whole.push_back(static_cast<double>(xnuc[k].extra_steps + length_under_root(k)));
      for (int k = 0; k < n; ++k) ASSERT_EQ(xnuc[k].current_steps, whole[k]);
      const int s = sis[x];
      clip_node(x);
      const bool root_case = search_anc[x] == x;
      reoptimize_after_clip(s, x);
      for (int k = 0; k < n; ++k)
        parts.push_back(static_cast<double>(xnuc[k].extra_steps + length_under_root(k) + length_of_clade(k, x)));
      // The clip: the fit it saves is the score of the whole tree less
      // that of the parts, the sets' shares left to the sets.
      const double saving = check_xxxpiwexxx_clip_inapps(x, root_case ? 0 : s, 0, 0);
      double own_and_constant = 0;
      for (int k = 0; k < n; ++k) {
        ASSERT_EQ(xnuc[k].current_steps, parts[k]) << "complex " << k;
        const NucleusRecord& r = xnuc[k];
        if (kind[k] == 0) own_and_constant += nuc_weighted_fit(r, whole[k]) - nuc_weighted_fit(r, parts[k]);
        if (kind[k] == 1) own_and_constant += (whole[k] - parts[k]) * xdopiwe_factor;
      }
      ASSERT_NEAR(saving, own_and_constant, 1e-9);
      std::vector<double> at_clip = sets;
      for (int k = 0; k < n; ++k)
        if (kind[k] == 2) at_clip[xnuc[k].weighting_set] -= whole[k] - parts[k];
      for (int j = 0; j < xdopiwe_numpacksets; ++j) {
        WeightingSet& set = xdopiwe_setlist[j];
        ASSERT_NEAR(set.current_steps, at_clip[j], 1e-9) << "set " << j;
        set.fit = weighting_set_fit(set, set.current_steps);
      }
      // Every destination, and pairs of them.
      const std::vector<int> nodes = working_tree_nodes();
      std::vector<int> dests;
      for (int d : nodes)
        if (d != ntax) dests.push_back(d);
      std::vector<std::vector<double>> after(dests.size());
      for (size_t i = 0; i < dests.size(); ++i) {
        const int d = dests[i];
        std::vector<int> edited = anc, all = nodes;
        const std::vector<int> clade = working_nodes_below(x);
        all.insert(all.end(), clade.begin(), clade.end());
        if (working_only_outgroup()) {
          edited[x] = ntax;
        } else {
          int h = ntax + 1;
          while (std::find(all.begin(), all.end(), h) != all.end()) ++h;
          edited[h] = anc[d];
          edited[d] = edited[x] = h;
          all.push_back(h);
        }
        for (int k = 0; k < n; ++k)
          after[i].push_back(static_cast<double>(xnuc[k].extra_steps + oracle_length(k, edited, all, ntax)));
        SCOPED_TRACE("move of " + std::to_string(x) + " to " + std::to_string(d));
        ++xdopiwe_updated;
        ASSERT_NEAR(score_checker_xxxpiwexxx_inapps(x, d, 0, 0, 0, 1e300), score(after[i], whole) - score(parts, whole),
                    1e-9);
        for (int j = 0; j < xdopiwe_numpacksets; ++j)
          xdopiwe_setlist[j].running_steps = xdopiwe_setlist[j].current_steps;
        double exact = check_full_score_xxxpiwexxx_inapps(x, d, 0);
        for (int j = 0; j < xdopiwe_numpacksets; ++j)
          exact += weighting_set_fit(xdopiwe_setlist[j], xdopiwe_setlist[j].running_steps);
        ASSERT_NEAR(exact, score(after[i], whole), 1e-9);
      }
      for (size_t i = 0; i + 1 < dests.size(); i += 2) {
        std::vector<double> least(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) least[k] = std::min(after[i][k], after[i + 1][k]);
        ++xdopiwe_updated;
        ASSERT_NEAR(double_score_checker_xxxpiwexxx_inapps(x, dests[i], dests[i + 1], 0, 1e300),
                    score(least, whole) - score(parts, whole), 1e-9);
      }
      insert_node(x, root_case ? 0 : s);
      reoptimize_after_move(root_case ? 0 : s);
      for (int k = 0; k < n; ++k) xnuc[k].current_steps = whole[k];
      for (int j = 0; j < xdopiwe_numpacksets; ++j) xdopiwe_setlist[j].current_steps = sets[j];
    }
    reset_interpreter();
  }
  // Every class was met.
  for (int c : charged_classes) EXPECT_GT(c, 0);
}

// With small node clusters the searches screen most moves by cluster checks
// (TBR) and build their Wagner trees through clusters: they still end on
// the best score of all trees.
TEST_F(ComplexSearch, SearchesThroughSmallNodeClustersFindTheBestOfAllTrees) {
  const struct {
    const char* name;
    bool asymmetric;
    const char* weighting;
    const char* swap;
  } cases[] = {
      {"symmetric", false, "", "tbr"},
      {"asymmetric", true, "", "tbr"},
      {"symmetric, spr", false, "", "spr"},
      {"symmetric, implied", false, "", "tbr"},
      {"asymmetric, implied", true, "", "tbr"},
      {"extended, a set of the complex", true, "xpiwe [ 0.3 ; xpiwe=;", "tbr"},
      {"extended, own concavities", false, "xpiwe ( 0 1 2 3 / 7; xpiwe ( 4 / 2; xpiwe=;", "tbr"},
  };
  for (int round = 0; round < 14; ++round) {
    const auto& c = cases[round % 7];
    const bool implied = std::string(c.name).find("implied") != std::string::npos || *c.weighting;
    SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(7 + pick(2), c.asymmetric, implied));
    run(c.weighting);
    double best = 1e300;
    if (implied) {
      ASSERT_NO_FATAL_FAILURE(best = best_score_of_all_trees());
    } else {
      LeastLength brute;
      best = static_cast<double>(brute.least());
    }
    packing_settings.clustersize = 3;
    search_settings.cluster_wagner = 3;
    run(std::string("keep 0; hold 100; mult = ") + c.swap + " rep 6;");
    const std::string out = window.all();
    EXPECT_NEAR(reported_best(out), best, 1e-5) << out;
    EXPECT_EQ(clustersize, 3) << "the search packed its own cluster size";
    reset_interpreter();
  }
}

// While TBR runs, a clipped subtree of asymmetric complexes costs more or
// less in each rooting: the root change cost of every node of the subtree
// is the change of length of the subtree rooted on that node's branch, and
// the checker of a rerooted move prices the subtree in that rooting.
TEST_F(ComplexSearch, RootingsOfClippedSubtreesUnderTbr) {
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(8 + pick(5), true, false));
    Keep<int> tbr(tbring, 1);
    anc = random_packed_tree(rng, ntax, hinod);
    search_anc = anc.data();
    schoptimize(std::vector<int>(anc).data(), 3);
    search_anc = anc.data();
    for (int step = 0; step < 12; ++step) {
      int x;
      do x = ntax + 1 + pick(ntax - 2);
      while (search_anc[x] == ntax);
      const int s = sis[x];
      clip_node(x);
      reoptimize_after_clip(s, x);
      const std::vector<int> clade = working_nodes_below(x);
      std::vector<long long> own(static_cast<size_t>(inappnucs));
      for (int k = 0; k < inappnucs; ++k) own[k] = length_of_clade(k, x);
      for (int q : clade) {
        if (q == x) continue;
        // The subtree rooted on the branch above q: a new root R over q and
        // its parent, the path from there up to x reversed.
        const int R = hinod, h = hinod + 1;
        std::vector<int> parent(anc);
        parent.resize(static_cast<size_t>(hinod) + 2, 0);
        for (int v = anc[q], below_v = R;;) {
          const int next = anc[v];
          parent[v] = below_v;
          if (v == x) break;
          below_v = v;
          v = next;
        }
        parent[q] = R;
        std::vector<int> nodes = clade;
        nodes.push_back(R);
        long long change = 0;
        std::vector<long long> rerooted(static_cast<size_t>(inappnucs));
        for (int k = 0; k < inappnucs; ++k) {
          rerooted[k] = oracle_length(k, parent, nodes, R);
          change += rerooted[k] - own[k];
        }
        ASSERT_EQ(root_change_cost[q], static_cast<double>(change)) << "node " << q << ", clip " << x;
        // Moves of the subtree in that rooting.
        for (int d : working_tree_nodes()) {
          if (d == ntax || d == 0) continue;
          std::vector<int> edited(parent);
          std::vector<int> all = nodes;
          for (int v : working_tree_nodes()) all.push_back(v);
          edited[h] = anc[d];
          edited[d] = h;
          edited[R] = h;
          all.push_back(h);
          double want = 0;
          for (int k = 0; k < inappnucs; ++k)
            want += static_cast<double>(oracle_length(k, edited, all, ntax) - length_under_root(k) - rerooted[k]);
          ASSERT_EQ(score_checker_standard_inapps(q, d, 0, 1, 0, 1e300), want) << "node " << q << " to " << d;
        }
      }
      // Back, or to another branch, so that later clips meet nodes whose
      // subtrees changed.
      int d = s;
      if (pick(2)) {
        const std::vector<int> nodes = working_tree_nodes();
        do d = nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))];
        while (d == ntax || d == 0);
      }
      insert_node(x, d);
      reoptimize_after_move(d);
    }
    reset_interpreter();
  }
}

// Under implied weighting the same rootings are priced by fit: once the
// clip has taken the attachment out of the steps, each asymmetric complex
// counts, in the rooting above q, the steps of the tree without the
// subtree plus the subtree's length in that rooting; the root change cost
// of q is the change of the complexes' fit, and the checker of a move in
// that rooting adds the fit of the joining cost to those steps.
TEST_F(ComplexSearch, RootingsOfClippedSubtreesUnderImpliedWeights) {
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(8 + pick(5), true, true));
    Keep<int> tbr(tbring, 1);
    anc = random_packed_tree(rng, ntax, hinod);
    for (int step = 0; step < 8; ++step) {
      search_anc = anc.data();
      schoptimize(std::vector<int>(anc).data(), 3);
      search_anc = anc.data();
      int x;
      do x = ntax + 1 + pick(ntax - 2);
      while (search_anc[x] == ntax);
      const int s = sis[x];
      clip_node(x);
      reoptimize_after_clip(s, x);
      check_piwe_clip_inapps(x, s, 1, 0);
      nuc_rooting_fits(x);
      const std::vector<int> clade = working_nodes_below(x);
      std::vector<double> base(static_cast<size_t>(inappnucs));
      std::vector<long long> own(static_cast<size_t>(inappnucs));
      for (int k = 0; k < inappnucs; ++k) {
        base[k] = xnuc[k].current_steps;
        own[k] = length_of_clade(k, x);
      }
      for (int q : clade) {
        if (q == x) continue;
        const int R = hinod, h = hinod + 1;
        std::vector<int> parent(anc);
        parent.resize(static_cast<size_t>(hinod) + 2, 0);
        for (int v = anc[q], below_v = R;;) {
          const int next = anc[v];
          parent[v] = below_v;
          if (v == x) break;
          below_v = v;
          v = next;
        }
        parent[q] = R;
        std::vector<int> nodes = clade;
        nodes.push_back(R);
        // The steps of each complex in this rooting, and the change of fit.
        std::vector<double> steps(base);
        double change = 0;
        for (int k = 0; k < inappnucs; ++k) {
          if (!xnuc[k].asymmetry) continue;
          steps[k] = base[k] - static_cast<double>(own[k]) + static_cast<double>(oracle_length(k, parent, nodes, R));
          ASSERT_EQ(nuc_search.nuclookup_indcost[q][k], steps[k]) << "node " << q << ", complex " << k;
          change += nuc_weighted_fit(xnuc[k], steps[k]) - nuc_weighted_fit(xnuc[k], base[k]);
        }
        ASSERT_NEAR(root_change_cost[q], change, 1e-9) << "node " << q << ", clip " << x;
        nuc_rooting_steps(2, q);
        for (int d : working_tree_nodes()) {
          if (d == ntax || d == 0) continue;
          std::vector<int> edited(parent);
          std::vector<int> all = nodes;
          for (int v : working_tree_nodes()) all.push_back(v);
          edited[h] = anc[d];
          edited[d] = h;
          edited[R] = h;
          all.push_back(h);
          double want = 0;
          for (int k = 0; k < inappnucs; ++k) {
            const long long joining =
                oracle_length(k, edited, all, ntax) - length_under_root(k) - oracle_length(k, parent, nodes, R);
            want += nuc_weighted_fit(xnuc[k], steps[k] + static_cast<double>(joining)) -
                    nuc_weighted_fit(xnuc[k], steps[k]);
          }
          ASSERT_NEAR(score_checker_piwe_inapps(q, d, 0, 1, 0, 1e300), want, 1e-9) << "node " << q << " to " << d;
        }
        nuc_rooting_steps(0, 0);
      }
      // Back in place, or moved, for the next whole pass.
      int d = s;
      if (pick(2)) {
        const std::vector<int> nodes = working_tree_nodes();
        do d = nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))];
        while (d == ntax || d == 0);
      }
      insert_node(x, d);
      reoptimize_after_move(d);
    }
    reset_interpreter();
  }
}

}  // namespace
