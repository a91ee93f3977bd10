// Script functions that compare two trees in memory, or a group of one tree
// with the groups of another: identity of trees, the node holding the same
// group, compatibility of two groups, the most similar group, the groups
// into which a group is split, the node correspondence of two trees, the
// frequency of a group, the flip distance of the data to a tree, and the SPR
// distance and similarity of two trees. The work is done by the comparison
// routines that the macro expressions of the same names call.
#include <algorithm>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "pico/pico.h"
#include "pico/program_library.h"
#include "trees/trees.h"

namespace pico {

namespace {

// The nodes a list-making function found, into the script's save; listsize
// takes their number.
Value write_list(Interp& pc, Parser& p, Addr save, const std::vector<int>& nodes) {
  if (!nodes.empty()) write_ints(pc, p, save, nodes.data(), nodes.size());
  set_script_listsize(pc, static_cast<int>(nodes.size()));
  return int_value(pc, static_cast<int64_t>(nodes.size()));
}

// The SPR moves that turn T1 into T2, capped at the number of taxa - 3.
double spr_moves(Parser& p, std::vector<Value>& a) {
  const int t1 = checked_tree(p, a[0]);
  const int t2 = checked_tree(p, a[1]);
  const int replications = num_arg(p, a[2]);
  const int passes = num_arg(p, a[3]);
  if (replications < 1 || replications > 1000000) library_fail(p, "Number of replications must be 1-1000000");
  if (passes < -1000 || passes > 1000 || passes == 0) library_fail(p, "Passes must be 1-1000");
  pico_parse_state = &p;
  // Negative passes: combined estimates, with and without stratification,
  // for this call only.
  struct CombinedEstimates {
    const int was = combined_est;
    explicit CombinedEstimates(bool on) { set_combined_est(on ? 1 : 0); }
    ~CombinedEstimates() { set_combined_est(was); }
  } combined(passes < 0);
  const double moves = dosprdiff(0, t1, t2, replications, std::abs(passes));
  return std::min(moves, static_cast<double>(std::max(nt - 3, 0)));
}

}  // namespace

Value EqtreesFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  CheckDataLoaded(p);
  const int t1 = checked_tree(p, a[0]);
  const int t2 = checked_tree(p, a[1]);
  pico_parse_state = &p;
  const int* x = mem_tree[t1];
  const int* y = mem_tree[t2];
  if (x[nt] != y[nt]) return int_value(pc, 0);
  for (int v = std::min(x[nt], nodz) - 1; v >= 0; --v)
    if (x[v] != y[v]) return int_value(pc, 0);
  return int_value(pc, 1);
}

Value EqgroupFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  CheckDataLoaded(p);
  const int t1 = num_arg(p, a[0]), n = num_arg(p, a[1]), t2 = num_arg(p, a[2]);
  CheckTreeNum(t1, p);
  CheckTreeNum(t2, p);
  CheckTreeNod(t1, n, p);
  pico_parse_state = &p;
  return int_value(pc, find_matching_group(mem_tree[t1], n, mem_tree[t2]));
}

Value GcompFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  CheckDataLoaded(p);
  const int t1 = num_arg(p, a[0]), n1 = num_arg(p, a[1]), t2 = num_arg(p, a[2]), n2 = num_arg(p, a[3]);
  CheckTreeNod(t1, n1, p);
  CheckTreeNod(t2, n2, p);
  pico_parse_state = &p;
  return int_value(pc, group_compatibility(t1, n1, t2, n2));
}

Value SimgroupFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int t1 = num_arg(p, a[0]), n = num_arg(p, a[1]), t2 = num_arg(p, a[2]);
  const int* first = nullptr;
  if (t1 < 0) CheckTreeNum(t2, p);
  if (t1 == -1) {
    if (!allow_taxonomy || !datatag || !taxonomy_tree) library_fail(p, "No taxonomy is in effect (i.e. tree -1)");
    if (n < 0 || n >= taxonomy_tree[nt]) library_fail(p, fmt("Taxonomy tree contains no node %i", n));
    first = taxonomy_tree;
  } else if (t1 == -2) {
    if (!consttag || !constree) library_fail(p, "No tree constraints defined (i.e. tree -2)");
    if (n < 0 || n >= constree[nt]) library_fail(p, fmt("Constrant tree contains no node %i", n));
    first = constree;
  } else if (t1 < 0) {
    library_fail(p, fmt("Wrong tree number: %i?", t1));
  } else {
    CheckTreeNum(t1, p);
    CheckTreeNod(t1, n, p);
    CheckTreeNum(t2, p);
    first = mem_tree[t1];
  }
  pico_parse_state = &p;
  return int_value(pc, most_similar_group(first, n, mem_tree[t2]));
}

Value SplitGroupFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr save = addr_arg(p, a[0]);
  const int t1 = num_arg(p, a[1]), n = num_arg(p, a[2]), t2 = num_arg(p, a[3]);
  CheckTreeNod(t1, n, p);
  CheckTreeNum(t2, p);
  const double limit = is_number_arg(a[4]) ? to_double(p, a[4]) : 0;
  pico_parse_state = &p;
  std::vector<int> found(static_cast<size_t>(nodz) + 1);
  found.resize(static_cast<size_t>(find_split_group(t1, n, t2, found.data(), limit)));
  std::reverse(found.begin(), found.end());
  return write_list(pc, p, save, found);
}

Value GrptoGrpFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr save = addr_arg(p, a[0]);
  const int t1 = checked_tree(p, a[1]);
  const int t2 = checked_tree(p, a[2]);
  pico_parse_state = &p;
  std::vector<signed char> excluded(static_cast<size_t>(nodz), 0);
  std::vector<int> map(static_cast<size_t>(nodz) + 1, -1);
  do_node_equivalences(mem_tree[t1], mem_tree[t2], map.data(), excluded.data(), 0);
  map.resize(static_cast<size_t>(std::min(mem_tree[t2][nt], nodz)));
  return write_list(pc, p, save, map);
}

Value GfreqFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int t = num_arg(p, a[0]), n = num_arg(p, a[1]);
  CheckTreeNod(t, n, p);
  if (n < nt) library_fail(p, "Cannot calculate freqs. for terminals");
  pico_parse_state = &p;
  return double_value(pc, single_group_freq(t, n));
}

Value FlipdFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> costs = CatchArgs(p, a, 1);
  if (costs.size() > 2) library_fail(p, "too many arguments");
  const int t = checked_tree(p, a[0]);
  if (costs.size() == 1) library_fail(p, "Expected two numbers for flipd (0->1 and 1->0)");
  if (costs.size() == 2 && (costs[0] < 0 || costs[1] < 0))
    library_fail(p, "Expected two non negative numbers for flipd (0->1 and 1->0)");
  pico_parse_state = &p;
  // Without costs, -1 asks for the plain flip distance.
  const int cost01 = costs.empty() ? -1 : costs[0], cost10 = costs.empty() ? 0 : costs[1];
  return double_value(pc, get_flipd(mem_tree[t], cost01, cost10));
}

Value SprDiffFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return double_value(pc, spr_moves(p, a)); }

Value SprSimFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const double moves = spr_moves(p, a);
  const int cap = nt - 3;
  // With three taxa every tree is the same: fully similar.
  return double_value(pc, cap > 0 ? 1 - moves / cap : 1);
}

}  // namespace pico
