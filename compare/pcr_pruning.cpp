// Iterative PCR pruning (pcrprune): the taxa, or whole clades, whose place
// varies most among the trees are found by their PCR values and pruned step
// by step. For the strict consensus each polytomy is worked on alone, its
// children as the elements, and every step that resolves more of it is
// reported; for the majority-rule consensus taxa of the whole tree are
// pruned and a pruning is kept when the score of the pruned majority tree
// (its group frequencies, with a cost for the removed taxa) improves.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/pcr.h"
#include "compare/pruning.h"
#include "core/core.h"
#include "data/data.h"
#include "output/output.h"
#include "trees/trees.h"

// pcrprunecom reads the options and scopes into one PcrPrune and hands it to the strict or the
// majority pruner. Both cut the selected trees down to parent arrays over h elements, fill a
// triplet table from them once, and then repeat a cycle: recompute the PCR values of what is left,
// mark the elements tied at the lowest value, and collect the clusters without them to judge the
// result. In these arrays the elements are 0 to h-1, the root is h, and entry h holds one past the
// last node used. The two globals are set by options, and nothing here resets them afterwards.
double taxremwt = 0.5;
// Percentage of the trees that must agree on a triplet before the majority pruner counts it. It
// has no say in which groups enter the scored tree: domymaj applies its own limit of more than
// half.
int pcr_majority_freq = 50;

namespace {

using Cluster = std::vector<uint64_t>;

// A cluster is a bit set with one bit per element, so its bit count is its number of elements;
// tree_of orders clusters by it.
int popcount(const Cluster& c) {
  int n = 0;
  for (const uint64_t w : c) n += __builtin_popcountll(w);
  return n;
}

int unpruned(const std::vector<char>& pruned) { return static_cast<int>(std::count(pruned.begin(), pruned.end(), 0)); }

// The clusters of unpruned elements of a reduced tree, each once, other
// than single elements and all of them.
std::set<Cluster> clusters_of(const std::vector<int>& tree, int h, const std::vector<char>& pruned) {
  // Rounds up to whole 64-bit words: 64 elements take one word, 65 take two. Clusters can be
  // compared across trees because they all have this length for a given h.
  const size_t words = static_cast<size_t>(h + 63) / 64;
  const int remaining = unpruned(pruned);
  std::vector<Cluster> sets(tree.size(), Cluster(words, 0));
  std::vector<int> sizes(tree.size(), 0);
  for (int e = 0; e < h; ++e) {
    if (pruned[static_cast<size_t>(e)]) continue;
    // Each element left climbs to the root and enters itself in every node on the way. Nothing is
    // removed from the tree itself, so the same reduced tree serves every pruning step.
    for (int v = tree[static_cast<size_t>(e)];; v = tree[static_cast<size_t>(v)]) {
      // Element 70, for example, is bit 6 of word 1.
      sets[static_cast<size_t>(v)][static_cast<size_t>(e / 64)] |= uint64_t{1} << (e % 64);
      ++sizes[static_cast<size_t>(v)];
      if (v == h) break;
    }
  }
  std::set<Cluster> out;
  // The root is visited too, but it holds all the remaining elements and so fails the size test.
  // Pruning can leave several nodes with the same elements; the set merges them, so a group is not
  // counted twice for one tree.
  for (int v = h; v < tree[static_cast<size_t>(h)]; ++v)
    if (sizes[static_cast<size_t>(v)] >= 2 && sizes[static_cast<size_t>(v)] < remaining)
      out.insert(sets[static_cast<size_t>(v)]);
  return out;
}

// The tree of compatible clusters over h elements (root h): each cluster
// hangs from the smallest one holding it, each unpruned element from the
// smallest cluster holding it; pruned elements get parent 0. The node of
// each cluster (in the order given) into nodes.
std::vector<int> tree_of(std::vector<Cluster> groups, int h, const std::vector<char>& pruned,
                         std::vector<int>* order = nullptr) {
  // Only the positions are sorted, larger clusters first, so the caller's order stays known for
  // the order result. The cluster of rank k becomes node h + 1 + k, which numbers a parent before
  // its children.
  std::vector<size_t> by_size(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) by_size[g] = g;
  std::stable_sort(by_size.begin(), by_size.end(),
                   [&](size_t a, size_t b) { return popcount(groups[a]) > popcount(groups[b]); });
  auto holds = [](const Cluster& big, const Cluster& small) {
    for (size_t w = 0; w < big.size(); ++w)
      if (small[w] & ~big[w]) return false;
    return true;
  };
  // The entries start at 0, which is how pruned elements end up with parent 0. Clusters hang from
  // the root until a smaller holder is found.
  std::vector<int> tree(static_cast<size_t>(std::max(2 * h - 1, h + 1 + static_cast<int>(groups.size()))), 0);
  if (order) order->assign(groups.size(), 0);
  for (size_t k = 0; k < by_size.size(); ++k) {
    const int node = h + 1 + static_cast<int>(k);
    if (order) (*order)[by_size[k]] = node;
    tree[static_cast<size_t>(node)] = h;
    // Going back from rank k meets the smaller candidates first, so the first cluster that holds
    // this one is its closest parent. This is right only for compatible clusters, where any two
    // are nested or share nothing. With h = 6, {0,1,2,3} becomes node 7 and {0,1} becomes node 8
    // with parent 7.
    for (size_t j = k; j-- > 0;)
      if (holds(groups[by_size[j]], groups[by_size[k]])) {
        tree[static_cast<size_t>(node)] = h + 1 + static_cast<int>(j);
        break;
      }
  }
  for (int e = 0; e < h; ++e) {
    if (pruned[static_cast<size_t>(e)]) continue;
    tree[static_cast<size_t>(e)] = h;
    // The smallest clusters come last in the ranking, so the search runs from the end and stops at
    // the first one that has the element's bit.
    for (size_t k = by_size.size(); k-- > 0;)
      if (groups[by_size[k]][static_cast<size_t>(e / 64)] >> (e % 64) & 1) {
        tree[static_cast<size_t>(e)] = h + 1 + static_cast<int>(k);
        break;
      }
  }
  // Entry h is the node count that clusters_of also reads as its upper bound.
  tree[static_cast<size_t>(h)] = h + 1 + static_cast<int>(groups.size());
  return tree;
}

// The settings of one pcrprune command.
struct PcrPrune {
  bool infer = false;                 // trip_identity: triplet tables by inference
  int consnodtodo = -1;               // the only consensus node to improve
  int pcr_maxcut = 0;                 // most elements pruned in all
  int mingainis = 1;                  // least gain reported
  bool majority = false;              // majority-rule pruning, else strict
  std::vector<signed char> trees;     // the selected trees
  std::vector<signed char> excluded;  // taxa left out of the analysis
  std::vector<signed char> untouch;   // taxa (then consensus nodes) never pruned
  int group = -1, direction = 0;      // taxon group of ">G" (1) or "<G" (-1)
};

// The group is a bit position in taxgroup. With direction 0 nothing is shifted, which matters
// because group may then still be -1.
void to_group(const PcrPrune& run, int taxon) {
  if (run.direction > 0)
    taxgroup[taxon] |= 1u << run.group;
  else if (run.direction < 0)
    taxgroup[taxon] &= ~(1u << run.group);
}

// Draws a tree over h elements with their names, interruptions off.
void draw_elements(const std::vector<int>& tree, int h, const std::vector<std::string>& names,
                   const std::vector<std::string>& labels, const char* title) {
  {
    // The guards live to the end of the inner block, so the second tplotmem call runs only after
    // they are destroyed. The first call has to come before nodmsg is written.
    const TaxaInForce in_force = keep_taxa_in_force(h);
    // The drawing is over elements, not taxa: it stays out of the tree tags.
    const Keep<int> no_tags = keep_store_treemsg(0);
    const Keep<char> no_breaks = keep_breakable(0);
    tplotmem();
    // Nodes with an empty label are passed over, so a caller fills in only the labels it wants;
    // longer text is cut to the size given.
    for (size_t v = 0; v < labels.size(); ++v)
      if (!labels[v].empty()) std::snprintf(nodmsg[v], 2 * static_cast<size_t>(Namesize), "%s", labels[v].c_str());
    std::snprintf(treetitle, sizeof treetitle, "%s", title);
    const NamesForDrawing drawing(names);
    drawtree(tree.data(), h);
  }
  tplotmem();
}

void read_options(PcrPrune& run) {
  // Options may come in any order and may be repeated, the later one winning. The first character
  // that opens none of them ends the loop and is left for the scopes that pcrprunecom reads next.
  for (int c = peep(); c == '=' || c == '(' || c == ':' || c == '>' || c == '[' || c == '&'; c = peep()) {
    if (gotc('&')) run.infer = true;
    if (gotc('[')) {
      const int n = gtnu();
      // Numbers below nt are taxa; consensus nodes start at nt, the root.
      if (n < nt) errmsg("Cannot improve terminals nodes!");
      if (!gotc(']')) errmsg("Expected closing bracket");
      run.consnodtodo = n;
    }
    if (gotc('=')) {
      run.pcr_maxcut = gtnu();
      if (run.pcr_maxcut < 1) errmsg("Cannot prune taxa ZERO at a time");
    }
    if (gotc('>')) {
      run.mingainis = gtnu();
      if (run.mingainis < 1) errmsg("Minimum gain must be greater than ZERO");
    }
    if (gotc(':')) {
      const double k = gtdouble();
      if (k < 0 || k > 100) errmsg("Taxon exclusion weight must be 0-100");
      taxremwt = k;
    }
    if (gotc('(')) {
      std::string word;
      int ch = gtnb();
      for (; std::isalpha(ch) && word.size() < 64; ch = gtch()) word += static_cast<char>(ch);
      // The character that ended the word goes back, so that the digit test and the bracket test
      // below can see it.
      if (ch >= 0) ungtch();
      if (!word.empty() && !namediff(word.c_str(), "majority")) {
        run.majority = true;
        // The frequency is optional; without it the value from an earlier command, or the initial
        // 50, stays in force.
        if (std::isdigit(peep())) {
          const int f = gtnu();
          if (f < 50 || f > 100) errmsg("Expected target frequency, 50 <= F <= 100");
          pcr_majority_freq = f;
        }
      } else if (!word.empty() && !namediff(word.c_str(), "nelsen")) {
        run.majority = false;
      } else {
        errmsg("Unidentified string in pcrprune options:", word);
      }
      if (!gotc(')')) errmsg("Expected closing parentheses");
    }
  }
  // Checked after the loop because the two options can be given in either order. Inference chains
  // triplets that hold in every tree, and a majority does not chain that way.
  if (run.infer && run.majority) errmsg("Triplet inference in advance available only for strict consensus pruning");
}

// ---------------------------------------------------------------------------
// Strict consensus pruning
// ---------------------------------------------------------------------------

void report_strict(const PcrPrune& run, int node, int gain, const std::vector<int>& elements,
                   const std::vector<std::vector<int>>& kids, const std::vector<char>& pruned,
                   const std::vector<Cluster>& common) {
  const int h = static_cast<int>(elements.size());
  std::vector<std::string> names;
  std::vector<std::string> labels(static_cast<size_t>(2 * h), "");
  for (const int c : elements) names.push_back(c < nt ? std::string(taxname[c]) : fmt("(Node %i)", c));
  if (!(silent & 2)) erdil();
  std::vector<int> below;
  // An element can be a whole consensus clade, so its taxa are collected and moved one by one. The
  // full pruned set is used, including elements from steps that were not reported themselves.
  if (run.direction)
    for (int e = 0; e < h; ++e) {
      if (!pruned[static_cast<size_t>(e)]) continue;
      taxa_below(kids, elements[static_cast<size_t>(e)], below);
      for (const int t : below) to_group(run, t);
    }
  newln();
  joinem(fmt("Node %i, %i additional nodes", node, gain));
  newln();
  std::string list = fmt("   %i taxa pruned: ", h - unpruned(pruned));
  for (int e = 0; e < h; ++e) {
    if (!pruned[static_cast<size_t>(e)]) continue;
    const int c = elements[static_cast<size_t>(e)];
    list += c < nt ? fmt("%s, ", gimetrunc(taxname[c])) : fmt("Node %i, ", c);
  }
  joinem(list);
  newln();
  // tree_of leaves pruned elements at parent 0; they are hung from the root again here, marked
  // with question marks, so that the drawing still shows them.
  std::vector<int> tree = tree_of(common, h, pruned);
  for (int e = 0; e < h; ++e)
    if (pruned[static_cast<size_t>(e)]) {
      tree[static_cast<size_t>(e)] = h;
      labels[static_cast<size_t>(e)] = "??";
    }
  draw_elements(tree, h, names, labels, "Tree:");
  newln();
}

void prune_for_strict(const PcrPrune& run, int tree_count) {
  std::vector<int> consensus(static_cast<size_t>(nodz) + 1, 0);
  {
    // The consensus routine takes a writable list, so it gets a copy and the settings stay as they
    // were read.
    std::vector<signed char> ex = run.excluded;
    const Keep<char> no_breaks = keep_breakable(0);
    shortset(issupp, nodz, 1);
    strict_on_low_budget(mem_tree, consensus.data(), trees_in_mem, run.trees.data(), ex.data(), 0);
  }
  const int count = consensus[static_cast<size_t>(nt)];
  if (run.consnodtodo >= 0 && run.consnodtodo >= count) myerr("No node %i in consensus!", run.consnodtodo);
  const std::vector<std::vector<int>> kids = children_of(consensus.data());
  std::vector<char> untouchable(static_cast<size_t>(nodz) + 1, 0);
  bool any = false;
  for (int t = 0; t < nt; ++t)
    any = any || (untouchable[static_cast<size_t>(t)] = run.untouch[static_cast<size_t>(t)] == 1);
  if (any) {
    std::vector<int> order{nt};
    // The list grows while it is walked, hence the index. It puts parents before children, and the
    // backward pass below therefore finds each child's mark settled before its parent's. A
    // consensus node is marked only if all its children are.
    for (size_t k = 0; k < order.size(); ++k)
      for (const int c : kids[static_cast<size_t>(order[k])])
        if (c >= nt) order.push_back(c);
    for (size_t k = order.size(); k-- > 0;) {
      const auto& ch = kids[static_cast<size_t>(order[k])];
      bool all = !ch.empty();
      for (const int c : ch) all = all && untouchable[static_cast<size_t>(c)];
      untouchable[static_cast<size_t>(order[k])] = all;
    }
  }
  for (int m = nt; m < count; ++m) {
    if (run.consnodtodo >= 0 && m != run.consnodtodo) continue;
    // Pruning one of three children leaves two, and two elements cannot form a group smaller than
    // the whole. Four is the least that can gain a node: one is pruned and a pair may show among
    // the other three.
    if (kids[static_cast<size_t>(m)].size() <= 3) continue;
    dildit(0, 0, fmt("Checking node %i", m).c_str());
    // The children of the node, each standing as the taxon reached by first
    // children, numbered in the order of those taxa.
    std::vector<int> elements = kids[static_cast<size_t>(m)];
    std::sort(elements.begin(), elements.end(),
              [&](int a, int b) { return first_terminal(kids, a) < first_terminal(kids, b); });
    // One taxon can stand for a child clade because a group of the strict consensus occurs in
    // every selected tree, so all its taxa relate to the other children in the same way.
    std::vector<int> reps;
    for (const int c : elements) reps.push_back(first_terminal(kids, c));
    const int h = static_cast<int>(elements.size());
    const ReducedTrees reduced = build_reduced_trees(reps, run.trees.data(), trees_in_mem);
    TripletTable table(h);
    // With tree_count as the threshold, a triplet is recorded only when every selected tree
    // resolves it the same way. The table stays valid during pruning, since removing an element
    // only takes away the triplets that contain it.
    scan_triplets(reduced, tree_count, run.infer, &table, nullptr);
    std::vector<char> untouch(static_cast<size_t>(h), 0), pruned(static_cast<size_t>(h), 0);
    for (int e = 0; e < h; ++e)
      untouch[static_cast<size_t>(e)] = untouchable[static_cast<size_t>(elements[static_cast<size_t>(e)])];
    std::vector<double> values;
    int best = 0, cut = 0;
    // Each step prunes at least one element, so the steps end.
    for (;;) {
      // The divisor follows the number of elements left, so each value is a share of the triplets
      // that still exist.
      pcr_from_table(table, h, pruned, untouch, unpruned(pruned), values);
      // Only the lowest value survives, with all its ties, so one step can prune several elements
      // together.
      keep_worst_values(values, 1);
      int marked = 0;
      for (int e = 0; e < h; ++e)
        if (values[static_cast<size_t>(e)] != -1 && !untouch[static_cast<size_t>(e)]) {
          pruned[static_cast<size_t>(e)] = 1;
          ++marked;
        }
      cut += marked;
      // The limits are tested after marking and before any report, so a step that goes past the
      // maximum, or leaves two or fewer elements, is never shown.
      if (!marked || unpruned(pruned) <= 2 || cut > run.pcr_maxcut) break;
      // Groups found in every tree after pruning are the nodes the strict consensus gains here.
      // Intersecting tree by tree allows an early stop once nothing is shared, and std::set
      // supplies the sorted ranges that std::set_intersection needs.
      std::set<Cluster> common = clusters_of(reduced.trees[0], h, pruned);
      for (size_t i = 1; i < reduced.trees.size() && !common.empty(); ++i) {
        const std::set<Cluster> here = clusters_of(reduced.trees[i], h, pruned);
        std::set<Cluster> both;
        std::set_intersection(common.begin(), common.end(), here.begin(), here.end(),
                              std::inserter(both, both.begin()));
        common.swap(both);
      }
      const int gain = static_cast<int>(common.size());
      // A report must beat all earlier ones for this node: gains of 1, 1, 3 and 2 give reports for
      // the first and third steps only.
      if (gain > best && gain >= run.mingainis) {
        report_strict(run, m, gain, elements, kids, pruned, std::vector<Cluster>(common.begin(), common.end()));
        best = gain;
      }
    }
    joinem(fmt("Node %i of consensus - no further improvement seems possible", m));
    newln();
  }
  erdil();
}

// ---------------------------------------------------------------------------
// Majority-rule pruning
// ---------------------------------------------------------------------------

// The score of the majority tree of the reduced trees over the unpruned
// elements, drawn (with the pruned taxa listed) when it beats previous.
double domymaj(const ReducedTrees& reduced, const std::vector<int>& taxa, const std::vector<char>& pruned,
               double previous, bool first) {
  const int h = reduced.h, remaining = unpruned(pruned);
  const int trees = static_cast<int>(reduced.trees.size());
  const uint64_t w = static_cast<uint64_t>(remaining + 31) / 32 + 3;
  if (vailram() < 4 * (w * static_cast<uint64_t>(trees) + 2 * static_cast<uint64_t>(nodz)))
    errmsg("Not enough RAM to continue pruning...");
  // clusters_of gives each cluster once per tree, so a count is the number of trees with that
  // group and cannot exceed the number of trees.
  std::map<Cluster, int> counts;
  for (const auto& tree : reduced.trees)
    for (const Cluster& c : clusters_of(tree, h, pruned)) ++counts[c];
  // Strictly more than half: 6 of 10 trees, or 4 of 7. Two groups that pass must share at least
  // one tree and so are compatible, which tree_of relies on.
  const int threshold = trees * 50 / 100 + 1;
  std::vector<Cluster> groups;
  std::vector<int> percents;
  double sum = 0;
  for (const auto& [cluster, n] : counts) {
    if (n < threshold) continue;
    groups.push_back(cluster);
    // Integer division drops the fraction, so a group in 2 of 3 trees adds 66 to the sum.
    percents.push_back(n * 100 / trees);
    sum += percents.back();
  }
  const int s = h;
  // Each pruned element is credited 100 times (1 - weight squared), and the total is divided by
  // all h elements, pruned or not. With h = 10, group percentages summing to 500, two elements
  // pruned and weight 0.5, the score is (500 + 2 * 75) / 10 = 65. A weight of 1 gives no credit,
  // and a larger one subtracts.
  double score = (sum + (s - remaining) * 100.0 * (1 - taxremwt * taxremwt)) / s;
  // The floor of 0 ensures that the first call, made with previous = -1, goes on to draw the
  // unpruned tree.
  if (score < 0) score = 0;
  // Counted from nt, so the taxa excluded before the analysis are included in this number.
  const int removed = nt - remaining;
  if (score <= previous) {
    joinem(fmt("No improvement found with %i taxa removed", removed));
    newln();
    return score;
  }
  std::vector<int> nodes;
  // tree_of numbers nodes by cluster size, not in the order of groups, so nodes is needed to put
  // each percentage on its own node.
  const std::vector<int> tree = tree_of(groups, h, pruned, &nodes);
  std::vector<std::string> names, labels(tree.size(), "");
  for (const int t : taxa) names.emplace_back(taxname[t]);
  for (size_t g = 0; g < groups.size(); ++g) labels[static_cast<size_t>(nodes[g])] = fmt("%i", percents[g]);
  const int internal = 1 + static_cast<int>(groups.size());
  const std::string title = first ? fmt("Original tree (no taxa removed, %i nodes, sum %f)", internal, score)
                                  : fmt("Tree with %i taxa removed (%i nodes, sum %f)", removed, internal, score);
  draw_elements(tree, h, names, labels, title.c_str());
  if (report_status && !first) {
    std::string line = "Pruned ";
    int listed = 0;
    for (int e = 0; e < h; ++e) {
      if (!pruned[static_cast<size_t>(e)]) continue;
      // The break is added before the fifth, ninth and later such names, so a full last line is
      // not followed by an empty one.
      if (listed && listed % 4 == 0) line += "\n       ";
      line += fmt("%s (%i), ", taxname[taxa[static_cast<size_t>(e)]], taxa[static_cast<size_t>(e)]);
      ++listed;
    }
    joinem(line);
  }
  newln();
  return score;
}

void prune_for_majority(const PcrPrune& run, int tree_count) {
  // Position in this list is the element number used in the table and the reduced trees; the entry
  // is the taxon.
  std::vector<int> taxa;
  for (int t = 0; t < nt; ++t)
    if (run.excluded[static_cast<size_t>(t)] <= 0) taxa.push_back(t);
  if (taxa.size() < 3) errmsg("Must specify 3 or more taxa");
  const int h = static_cast<int>(taxa.size());
  const ReducedTrees reduced = build_reduced_trees(taxa, run.trees.data(), trees_in_mem);
  // For 75 and 10 trees this gives 7 + 1 = 8. At 100 the formula would ask for one tree more than
  // there are, hence the separate case.
  const int threshold = pcr_majority_freq == 100 ? tree_count : pcr_majority_freq * tree_count / 100 + 1;
  TripletTable table(h);
  scan_triplets(reduced, threshold, false, &table, nullptr);
  std::vector<char> pruned(static_cast<size_t>(h), 0), untouch(static_cast<size_t>(h), 0);
  for (int e = 0; e < h; ++e)
    untouch[static_cast<size_t>(e)] = run.untouch[static_cast<size_t>(taxa[static_cast<size_t>(e)])] == 1;
  // The score of the unpruned tree is the first one to beat.
  double previous = domymaj(reduced, taxa, pruned, -1, true);
  std::vector<double> values;
  std::vector<char> step;
  for (int round = 0; round < run.pcr_maxcut; ++round) {
    // The divisor stays at h, which does not change the ranking within a round, because all the
    // computed values share it.
    pcr_from_table(table, h, pruned, untouch, h, values);
    keep_worst_values(values, 1);
    step.assign(static_cast<size_t>(h), 0);
    int marked = 0;
    for (int e = 0; e < h; ++e)
      if (values[static_cast<size_t>(e)] != -1 && !untouch[static_cast<size_t>(e)])
        step[static_cast<size_t>(e)] = 1, ++marked;
    // The step is kept apart from pruned until this test has passed, so a step that would leave
    // fewer than four taxa changes nothing.
    if (!marked || unpruned(pruned) - marked < 4) break;
    for (int e = 0; e < h; ++e)
      if (step[static_cast<size_t>(e)]) pruned[static_cast<size_t>(e)] = 1;
    // The taxa stay pruned even when the score does not improve. Later rounds build on them and
    // are compared with the best score so far, so a gain that needs several rounds can still be
    // found.
    const double score = domymaj(reduced, taxa, pruned, previous, false);
    if (score > previous) {
      previous = score;
      if (run.direction)
        for (int e = 0; e < h; ++e)
          if (step[static_cast<size_t>(e)]) to_group(run, taxa[static_cast<size_t>(e)]);
    }
  }
}

}  // namespace

void pcrprunecom() {
  notreeerror();
  no_temp_colla_warn("To prune trees, ");
  PcrPrune run;
  // Set before the options are read, so that only an explicit number lowers it.
  run.pcr_maxcut = nt;
  read_options(run);
  run.trees.assign(static_cast<size_t>(trees_in_mem), 0);
  run.excluded.assign(static_cast<size_t>(nodz), 0);
  run.untouch.assign(static_cast<size_t>(nodz), 0);
  {
    const Keep<int> no_menu = keep_use_menuscopes(0);
    // An empty tree scope selects every tree. The scopes have a fixed order: trees, then excluded
    // taxa after the slash, then protected taxa after the backslash, and last the taxon group.
    if (!read_scope(run.trees.data(), 0, trees_in_mem, "tree", nullptr))
      std::fill(run.trees.begin(), run.trees.end(), 1);
    if (gotc('/')) read_scope(run.excluded.data(), 0, nt, "taxon", taxname);
    if (gotc('\\')) read_scope(run.untouch.data(), 0, nt, "taxon", taxname);
  }
  run.group = read_taxon_group_option(&run.direction);
  int tree_count = 0;
  for (const signed char s : run.trees) tree_count += s == 1;
  if (!tree_count) errmsg("Tree(s) are required");
  // A taxon absent from some tree in memory is left out as well.
  bool absent_from_selected = false;
  for (int t = 0; t < nt; ++t) {
    signed char& ex = run.excluded[static_cast<size_t>(t)];
    ex = ex > 0;
    // A parent of 0 means the taxon is not in that tree. All trees in memory are examined, but the
    // warning is kept for taxa missing from a selected one.
    for (int i = 0; i < trees_in_mem; ++i)
      if (!mem_tree[i][t]) {
        ex = 1;
        absent_from_selected = absent_from_selected || run.trees[static_cast<size_t>(i)] == 1;
      }
    // Tested after the absence check, so a protected taxon that is missing from some tree ends in
    // this error as well.
    if (ex && run.untouch[static_cast<size_t>(t)] == 1)
      myerr("Cannot put taxa in both exclude/include lists (%s)", taxname[t]);
  }
  if (absent_from_selected) warnem("some taxa to compare are absent from some tree(s) --they'll be ignored");
  if (run.direction) mark_taxon_group_defined(run.group);
  if (run.majority)
    prune_for_majority(run, tree_count);
  else
    prune_for_strict(run, tree_count);
}
