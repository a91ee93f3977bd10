// Taxa to prune for better majority-rule and frequency-difference trees: for
// each chosen group of a reference tree and each tree of a set, the nodes of
// that tree closest to the group (fewest members missing and intruders
// inside, weighted) name the taxa whose removal would let the tree hold the
// group; the taxa are tallied over trees and groups and the highest listed.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/pruning.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

// Compares groups of a reference tree with the nodes of other trees and lets the differing taxa
// collect votes. A command opening with & or [ just changes the limits and weights, globals that
// outlive the call and also steer the recovery measure; other forms run the analysis. There
// node_sets turns trees into taxon bitsets, bit counts find the nodes nearest to a group in a
// tree, and each taxon separating them from it gets one vote. Votes are reported by group on
// request, summed for the final ranking, and may then set or clear a taxon group.
double maxgpprop = 0.333;
int wtoutside = 1, wtinside = 1, numtaxintree = 0;

namespace {

using Set = std::vector<uint64_t>;

[[noreturn]] void nozerowt(const char* side) { myerr("Cannot give zero weight to taxa %sside groups", side); }

int words_of() { return (nt + 63) / 64; }
bool has(const Set& s, int t) { return s[static_cast<size_t>(t / 64)] >> (t % 64) & 1; }

// The taxa below every node of tree, excluded taxa left out; sizes alike.
void node_sets(const int* tree, const std::vector<signed char>& excluded, std::vector<Set>& sets,
               std::vector<int>& sizes) {
  const int w = words_of();
  // tree[nt] is one past the highest node number in use, so sets are indexed by node number
  // directly; the slots of terminals stay empty.
  sets.assign(static_cast<size_t>(tree[nt]), Set(static_cast<size_t>(w), 0));
  sizes.assign(static_cast<size_t>(tree[nt]), 0);
  for (int t = 0; t < nt; ++t) {
    // A zero parent means the taxon is not in this tree.
    if (!tree[t] || excluded[static_cast<size_t>(t)] > 0) continue;
    for (int v = tree[t];; v = tree[v]) {
      sets[static_cast<size_t>(v)][static_cast<size_t>(t / 64)] |= uint64_t{1} << (t % 64);
      ++sizes[static_cast<size_t>(v)];
      // The root is counted before leaving, and the climb must end here because tree[nt] holds the
      // node count, not a parent.
      if (v == nt) break;
    }
  }
}

// Taxa by decreasing tally, the higher taxon number first among equals.
std::vector<int> ranked(const std::vector<int>& tally) {
  std::vector<int> order;
  for (int t = 0; t < nt; ++t) order.push_back(t);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (tally[static_cast<size_t>(a)] != tally[static_cast<size_t>(b)])
      return tally[static_cast<size_t>(a)] > tally[static_cast<size_t>(b)];
    return a > b;
  });
  return order;
}

// The ranked taxa within the first `best` distinct non-zero tallies.
std::vector<int> top_taxa(const std::vector<int>& tally, int best) {
  std::vector<int> out;
  int distinct = 0, last = -1;
  for (int t : ranked(tally)) {
    const int v = tally[static_cast<size_t>(t)];
    // Zero tallies sort last, so nothing after the first one can qualify.
    if (v == 0) break;
    if (v != last) {
      // Ties share one place: with tallies 7, 7, 4, 2 and best 2, three taxa are returned.
      if (++distinct > best) break;
      last = v;
    }
    out.push_back(t);
  }
  return out;
}

void rule() {
  joinem("   ");
  domany(55, '-');
}

}  // namespace

void prunmajorcom() {
  if (gotc('&')) {
    if (std::isdigit(peep())) maxgpprop = gtdouble();
    if (report_status) {
      joinem(fmt("Max. proportion for removal is %.3f of group size", maxgpprop));
      newln();
    }
    return;
  }
  if (gotc('[')) {
    const int x = gtnu();
    peep();
    const int y = gtnu();
    // Both zeros are refused before either weight is stored, so a bad pair changes nothing. A
    // negative number passes but leaves its weight as it was.
    if (x == 0) nozerowt("in");
    if (y == 0) nozerowt("out");
    if (x > 0) wtinside = x;
    if (y > 0) wtoutside = y;
    if (report_status) {
      joinem(fmt("Weights for taxa inside/outside: %i - %i", wtinside, wtoutside));
      newln();
    }
    return;
  }
  notreeerror();
  int best = 1;
  bool each = false, freqdif = false;
  for (;;) {
    if (gotc('=')) {
      best = gtnu();
      if (best < 1) errmsg("Must indicate max. pruning");
    } else if (gotc('+')) {
      each = true;
    } else if (gotc('*')) {
      freqdif = true;
    } else {
      break;
    }
  }
  const int ref = gtnu();
  isatree(ref);
  const int* reference = mem_tree[ref];
  const Keep<int> no_menu = keep_use_menuscopes(0);
  std::vector<signed char> nodes(static_cast<size_t>(nodz), 0);
  // Without a node list the groups are the internal nodes above nt; the root is left out because
  // its group is the whole tree.
  if (!read_scope(nodes.data(), 0, nodz, "node", nullptr))
    for (int v = nt + 1; v < reference[nt]; ++v) nodes[static_cast<size_t>(v)] = 1;
  std::vector<signed char> tree_set(static_cast<size_t>(trees_in_mem), 0);
  std::vector<signed char> excluded(static_cast<size_t>(nodz), 0), untouch(static_cast<size_t>(nodz), 0);
  bool trees_given = false;
  if (gotc('/')) {
    trees_given = read_scope(tree_set.data(), 0, trees_in_mem, "tree", nullptr) > 0;
    if (gotc('/')) read_scope(excluded.data(), 0, nt, "taxon", taxname);
  }
  if (!trees_given) std::fill(tree_set.begin(), tree_set.end(), 1);
  if (gotc('\\')) read_scope(untouch.data(), 0, nt, "taxon", taxname);
  int direction = 0;
  const int group = read_taxon_group_option(&direction);
  const int w = words_of();
  numtaxintree = 0;
  int protected_count = 0;
  Set protect(static_cast<size_t>(w), 0);
  for (int t = 0; t < nt; ++t) {
    // Taxa missing from the reference are excluded as well; otherwise those present in another
    // tree would count there as intruders in its nodes.
    excluded[static_cast<size_t>(t)] = excluded[static_cast<size_t>(t)] > 0 || !reference[t];
    numtaxintree += reference[t] != 0;
    if (untouch[static_cast<size_t>(t)] != 1) continue;
    if (excluded[static_cast<size_t>(t)]) myerr("Cannot both exclude/include a taxon (%s)", taxname[t]);
    protect[static_cast<size_t>(t / 64)] |= uint64_t{1} << (t % 64);
    ++protected_count;
  }
  if (group >= 0) mark_taxon_group_defined(group);
  if (protected_count == numtaxintree) warnem("All taxa have been marked for non-exclusion; this does nothing!");
  excluding_taxa = 0;
  newln();
  joinem(freqdif ? "Prunings to improve frequency differences:" : "Prunings to improve majority rule:");
  newln();
  std::vector<Set> ref_sets, sets;
  std::vector<int> ref_sizes, sizes;
  node_sets(reference, excluded, ref_sets, ref_sizes);
  std::vector<int> total(static_cast<size_t>(nt), 0), tally(static_cast<size_t>(nt), 0);
  std::vector<unsigned> score;
  std::vector<char> marked(static_cast<size_t>(nt), 0);
  int selected = 0, examined = 0;
  for (int v = nt; v < reference[nt]; ++v) selected += nodes[static_cast<size_t>(v)] == 1;
  for (int v = nt; v < reference[nt]; ++v) {
    if (nodes[static_cast<size_t>(v)] != 1) continue;
    if (selected > 1 && !each) dildit(examined, selected, "Checking");
    ++examined;
    if (each) joinem(fmt("Node %i: ", v));
    const Set& grp = ref_sets[static_cast<size_t>(v)];
    const int gsize = ref_sizes[static_cast<size_t>(v)];
    // The 0.25 offsets truncation: at 0.333 a group of 3 gives 0.999 + 0.25, so one member may be
    // missing, where plain truncation would allow none. A group of 5 gives 1.915 and also allows
    // one.
    const int inside_limit = static_cast<int>(gsize * maxgpprop + 0.25);
    const int outside_limit = static_cast<int>((numtaxintree - gsize) * maxgpprop + 0.25);
    std::fill(tally.begin(), tally.end(), 0);
    for (int i = 0; i < trees_in_mem; ++i) {
      if (tree_set[static_cast<size_t>(i)] != 1) continue;
      const int* tree = mem_tree[i];
      node_sets(tree, excluded, sets, sizes);
      // Unscored nodes stay one above the starting value of least, so when no node qualifies none
      // passes the test against least below and the tree casts no votes.
      score.assign(static_cast<size_t>(tree[nt]), 1000000001u);
      unsigned least = 1000000000u;
      for (int u = nt; u < tree[nt] && least != 0; ++u) {
        const int size = sizes[static_cast<size_t>(u)];
        // A shortcut that changes no result: size differs from gsize by intruders minus missing,
        // so a node outside these bounds would also fail the limits after the bit counts.
        if (!freqdif && (size > gsize + outside_limit || size < gsize - inside_limit)) continue;
        int missing = 0, intruders = 0, shared = 0;
        bool touches_protected = false;
        for (int k = 0; k < w; ++k) {
          const uint64_t a = grp[static_cast<size_t>(k)], b = sets[static_cast<size_t>(u)][static_cast<size_t>(k)];
          missing += __builtin_popcountll(a & ~b);
          intruders += __builtin_popcountll(b & ~a);
          shared += __builtin_popcountll(a & b);
          // The taxa in a ^ b are those that would have to go, so one protected taxon among them
          // rules the node out.
          touches_protected = touches_protected || ((a ^ b) & protect[static_cast<size_t>(k)]);
        }
        if (touches_protected || !shared || missing > inside_limit || intruders > outside_limit) continue;
        unsigned s = static_cast<unsigned>(missing * wtinside + intruders * wtoutside);
        // The real score must enter least before it is overwritten. For frequency differences a
        // node with both missing members and intruders conflicts with the group; storing 0 makes
        // its taxa count even when another node is closer. With 1 missing, 2 intruders and unit
        // weights, least sees 3 and the node keeps 0.
        least = std::min(least, s);
        if (freqdif && missing > 0 && intruders > 0) s = 0;
        score[static_cast<size_t>(u)] = s;
      }
      // With positive weights a least of 0 means a node equals the group, so this tree needs no
      // pruning.
      if (least == 0) continue;
      std::fill(marked.begin(), marked.end(), 0);
      for (int u = nt; u < tree[nt]; ++u) {
        if (score[static_cast<size_t>(u)] > least) continue;
        // Marks are flags, not counts, so a taxon that separates the group from several tied nodes
        // still adds one vote for this tree.
        for (int t = 0; t < nt; ++t)
          if (has(grp, t) != has(sets[static_cast<size_t>(u)], t)) marked[static_cast<size_t>(t)] = 1;
      }
      for (int t = 0; t < nt; ++t) tally[static_cast<size_t>(t)] += marked[static_cast<size_t>(t)];
    }
    for (int t = 0; t < nt; ++t) total[static_cast<size_t>(t)] += tally[static_cast<size_t>(t)];
    if (!each) continue;
    const std::vector<int> order = ranked(tally);
    const int top = tally[static_cast<size_t>(order.front())];
    if (top == 0) {
      joinem(" can't improve...\n");
      continue;
    }
    rule();
    joinem("      Score  number / taxon");
    newln();
    rule();
    for (int t : top_taxa(tally, best)) {
      // Scores are relative to the highest tally: 6 votes against a top of 8 print as 0.75.
      joinem(fmt("      %-5.2f   %5i  %-50s", static_cast<double>(tally[static_cast<size_t>(t)]) / top, t, taxname[t]));
      newln();
    }
    rule();
  }
  erdil();
  const std::vector<int> chosen = top_taxa(total, best);
  // After a single group reported on its own, the global table would repeat it; without group
  // reports it is skipped if no node was examined.
  if (!((each && examined == 1) || (!each && examined == 0))) {
    // top can be 0, but chosen is then empty and the division below is not reached.
    const int top = total[static_cast<size_t>(ranked(total).front())];
    if (!each) newln();
    joinem("Global results:");
    newln();
    rule();
    joinem("   Score  number / taxon");
    newln();
    rule();
    for (int t : chosen) {
      joinem(fmt("   %-5.2f   %5i  ", static_cast<double>(total[static_cast<size_t>(t)]) / top, t));
      joiname(taxname[t]);
      newln();
    }
    rule();
  }
  if (direction)
    for (int t : chosen) {
      if (direction > 0)
        taxgroup[t] |= 1u << group;
      else
        taxgroup[t] &= ~(1u << group);
    }
}
