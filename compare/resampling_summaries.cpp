// The summaries of resampling replicates by frequency differences (GC
// values) and by frequency slopes: how the frequency of each group of the
// reference tree would change with a slightly higher or lower resampling
// probability, estimated by reweighting the replicates already run.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/group_table.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

// The name of the resampling and, for the two that delete, its probability.
std::string resampling_text(int type, int probability) {
  switch (type) {
    case 0:
      return fmt("Symmetric Resampling (P=%i)", probability);
    case 1:
      return fmt("Jacknifing (P=%i)", probability);
    case 2:
      return "Poisson Bootstrap";
    case 3:
      return "Standard Bootstrap";
    default:
      return "";
  }
}

// The count given to strncat is the room left without the terminator, so a long text is cut short
// instead of running past the title. The title must already hold a terminated string, which is why
// both callers print into it first.
void append_to_title(const std::string& text) {
  std::strncat(treetitle, text.c_str(), sizeof treetitle - std::strlen(treetitle) - 1);
}

}  // namespace

double do_gc_for_jak(int type, int reference, int** trees, int number, int* result, int cut, int tree_number,
                     int probability, signed char* excluded) {
  std::vector<int> values(static_cast<size_t>(nodz), 0);
  {
    // The inner braces end the lifetime of these objects as soon as the groups are built, before
    // the title and the drawing.
    const Keep<int> in_memory = keep_trees_in_mem(number);
    Keep<int> ref(cons_ref_tree, reference);
    Keep<int> cut_kept(cons_cut_percent, cut);
    const Keep<char> no_collapsing = keep_collapse_consensuses(0);
    const Keep<char> no_breaks = keep_breakable(0);
    build_gc_groups(trees, result, number, excluded, values.data());
  }
  erdil();
  // A reference among the trees is not a replicate: 11 trees with a reference give 10. When no
  // replicate is left the divisor becomes 1, so the percentages below never divide by zero.
  const int replicates = reference >= 0 ? number - 1 : number;
  const int divisor = replicates ? replicates : 1;
  std::snprintf(treetitle, sizeof treetitle, "GC values, %i replicates, cut=%i (tree %i) - ", replicates, cut,
                tree_number);
  tplotmem();
  double sum = 0;
  for (int v = nt + 1; v < result[nt]; ++v) {
    // Integer division drops the fraction toward zero: -1 in 3 replicates gives -33, shown as
    // [33], and -1 in 200 gives a plain 0. The returned sum keeps the fractions, so it can differ
    // from the total of the labels.
    const int p = values[static_cast<size_t>(v)] * 100 / divisor;
    if (p < 0)
      std::snprintf(nodmsg[v], 2 * static_cast<size_t>(Namesize), "[%i]", -p);
    else
      std::snprintf(nodmsg[v], 2 * static_cast<size_t>(Namesize), "%i", p);
    sum += values[static_cast<size_t>(v)] * 100.0 / divisor;
  }
  append_to_title(resampling_text(type, probability));
  drawtree(result, nt);
  return sum;
}

void do_slope_for_jak(int type, int number, const int* changed, const int* unchanged, int probability) {
  if (probability < 1 || probability > 48) errmsg("Frequency slopes need a resampling probability of 1 to 48");
  cons_ref_tree = 0;
  std::snprintf(treetitle, sizeof treetitle, "Frequency slopes, %i replicates (tree 0) - ", number - 1);
  if (type == 0) append_to_title("Symmetric Resampling");
  if (type == 1) append_to_title("Jacknifing");
  append_to_title(fmt(" (P=%i)", probability));
  tplotmem();
  for (int j = 1; j < number; ++j)
    if (changed[j] + unchanged[j] != changed[0] + unchanged[0])
      errmsg("All trees must have the same partitions changed/unchanged chars.");
  // The weight of each tree at the probabilities P - 1, P and P + 1.
  const float p = static_cast<float>(probability) / 100, q = static_cast<float>(100 - 2 * probability) / 100;
  std::vector<double> weight[3];
  for (int s = 0; s < 3; ++s) {
    const int k = probability - 1 + s;
    weight[s].assign(static_cast<size_t>(number), 1.0);
    if (k == probability) continue;
    // The shift brings each outer probability half a point closer to P. For P=36 the values are
    // 0.355 and 0.365, with 0.29 and 0.27 for unchanged characters, so pk counted twice plus qk
    // still makes 1.
    const double shift = k < probability ? 0.005 : -0.005;
    const double pk = static_cast<double>(static_cast<float>(k) / 100) + shift;
    const double qk = static_cast<double>(static_cast<float>(100 - 2 * k) / 100) - 2 * shift;
    for (int j = 0; j < number; ++j) {
      // The weight is the likelihood of the tree's changes at the new probability relative to P.
      // With P=36, one changed and one unchanged character, the upper weight is 0.365/0.36 *
      // 0.27/0.28, about 0.978.
      double w = 1;
      for (int c = 0; c < changed[j]; ++c) w = w * pk / p;
      for (int c = 0; c < unchanged[j]; ++c) w = w * qk / q;
      weight[s][static_cast<size_t>(j)] = w;
    }
  }
  const int* first = mem_tree[0];
  std::vector<std::vector<int>> sizes(static_cast<size_t>(number), std::vector<int>(static_cast<size_t>(nodz) + 1));
  for (int j = 0; j < number; ++j) nodsizes(mem_tree[j], sizes[static_cast<size_t>(j)].data());
  std::vector<double> slopes;
  std::vector<MajorityCandidate> kept;
  std::vector<int> group;
  const int nodes = first[nt];
  for (int v = nodes - 1; v > nt; --v) {
    dildit(nodes - 1 - v, nodes - nt - 1, "Calculating slopes");
    group.clear();
    for (int t = 0; t < nt; ++t)
      if (first[t] && is_below(first, t, v)) group.push_back(t);
    const int g = static_cast<int>(group.size());
    if (!g) continue;
    const int rep = group.back();
    std::vector<bool> holds(static_cast<size_t>(number), false);
    // Tree 0 supplies the groups and so holds each of them; a count still at 1 after the loop
    // means that no replicate has the group.
    holds[0] = true;
    int holding = 1;
    for (int j = 1; j < number; ++j) {
      const int* tree = mem_tree[j];
      const std::vector<int>& size = sizes[static_cast<size_t>(j)];
      if (!tree[rep]) continue;
      // Climbing from one member finds the only node that could match, the first with at least g
      // taxa. If the sizes on the way up are 2 and then 5 while g is 3, the climb stops at 5 and
      // the tree does not hold the group.
      int x = rep;
      while (x != nt && size[static_cast<size_t>(x)] < g) x = tree[x];
      if (size[static_cast<size_t>(x)] != g) continue;
      int inside = 0;
      for (int t : group) inside += tree[t] && is_below(tree, t, x);
      if (inside == g) holds[static_cast<size_t>(j)] = true, ++holding;
    }
    // Frequencies are shares of the summed weights. A group found in no replicate, or in every
    // tree, gets 0 at all three probabilities and therefore a slope of 0.
    double freq[3];
    for (int s = 0; s < 3; ++s) {
      double in = 0, out = 0;
      for (int j = 0; j < number; ++j) (holds[static_cast<size_t>(j)] ? in : out) += weight[s][static_cast<size_t>(j)];
      freq[s] = holding < 2 || holding == number ? 0 : in / (in + out);
    }
    // The divisor is the distance between the two outer probabilities, so a rise from 0.60 to 0.62
    // gives a slope of 2. It must change together with the shifts above.
    const double slope = (freq[2] - freq[0]) / 0.01;
    // Only a group that rises while its frequency at P is under one half is dropped; flat or
    // falling groups stay however rare they are.
    if (slope > 0 && freq[1] < 0.5) continue;
    // The third value is the slot that the slope takes on the next line, so the candidate has to
    // be stored before the slope.
    kept.push_back({0, v, static_cast<int>(slopes.size()), g});
    slopes.push_back(slope);
  }
  erdil();
  // The tree of the kept groups; each node carries the index of its slope.
  std::vector<int> result(static_cast<size_t>(nodz), 0), index(static_cast<size_t>(nodz), 0);
  {
    Keep<int> in_use(cons_taxa_in_use, nt), threshold(cons_trees_added, 0);
    low_budget_formtree(result.data(), index.data(), nullptr, kept.data(), static_cast<int>(kept.size()), mem_tree);
  }
  for (int v = nt + 1; v < result[nt]; ++v)
    std::snprintf(nodmsg[v], 2 * static_cast<size_t>(Namesize), " %+.2f",
                  slopes[static_cast<size_t>(index[static_cast<size_t>(v)])]);
  drawtree(result.data(), nt);
}
