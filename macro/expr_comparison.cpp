// The expressions of tree comparison, supports and reconstructions: they read
// their arguments, bound every tree and node they are given, and hand the
// work to the comparison and support services of compare/, returning the
// service's value or writing its list into the target array of `set`.
#include <algorithm>
#include <cctype>
#include <span>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "macro/expression_families.h"
#include "macro/macro_state.h"
#include "optim/optim.h"
#include "trees/trees.h"

namespace {

// ---------------------------------------------------------------------------
// Argument readers
// ---------------------------------------------------------------------------

// "[" and a tree number in memory.
int bracketed_tree() {
  if (!gotc('[')) errmsg("Need opening brackets");
  return expr_tree_number();
}

// A node present in tree t: an internal node in use or a terminal attached to it.
int present_node(int t) {
  const int n = imacnu();
  const int* tree = mem_tree[t];
  if (n < 0 || n >= tree[nt] || !tree[n]) errmsg("Tree doesn't have such node");
  return n;
}

// "[T1 N T2" of eqgroup, simgroup and splitgroup: N is bounded by the node count of T1.
struct GroupInTree {
  int tree, node, other;
};
GroupInTree group_in_tree() {
  const GroupInTree g{bracketed_tree(), imacnu(), imacnu()};
  if (g.node < 0 || g.node >= mem_tree[g.tree][nt]) errmsg("Tree doesn't have such node");
  isatree(g.other);
  return g;
}

// Writes values of nodes from nt up to nodes - 1 at the target's cell plus
// the node, leaving the cells of terminals as they were; listsize = nodes.
template <class T>
double write_internal_nodes(const T* values, int nodes) {
  MacroListTarget& l = macro_list;
  for (int v = nt; v < nodes; ++v) set_cell_value(l.shifted_liststart + v, static_cast<double>(values[v]));
  l.listsize = nodes;
  return cell_value(l.liststart);
}

// Writes n values one after another from the target's cell; listsize = n.
double write_list(const std::vector<int>& values) {
  MacroListTarget& l = macro_list;
  for (size_t i = 0; i < values.size(); ++i) set_cell_value(l.shifted_liststart + static_cast<int>(i), values[i]);
  l.listsize = static_cast<int>(values.size());
  return cell_value(l.liststart);
}

// ---------------------------------------------------------------------------
// Distances and similarities between two tree lists: the best value
// ---------------------------------------------------------------------------

double robinson_foulds(const std::string& name) {
  const bool rooted = name.starts_with("rr");
  const bool by_groups = name.back() == 'p';
  return do_multiple_tree_RFs(0, rooted, by_groups);
}
double clustering_information(const std::string& name) {
  set_abscid(name[0] == 'a');
  return do_multiple_tree_CLs();
}
double group_distance(const std::string& name) {
  set_absrel(name[0] == 'a');
  return do_group_distances(0);
}
double discoeff(const std::string&) { return do_multiple_tree_ris(0, 0); }
double symcoeff(const std::string& name) {
  set_isteomax(name.back() == 'p');
  return do_multiple_tree_ris(0, 1);
}
double triplets(const std::string& name) {
  set_abstripdis(name[0] == 'a' ? 3 : name.back() == 'p' ? 1 : 0);
  return do_tripdis(0);
}
double osr(const std::string&) { return calculOSR(0); }

// SPR moves between two trees, capped at nt - 3; the similarity is the
// complement of the capped count over that cap.
double spr_distance(const std::string& name) {
  const bool similarity = name[3] == 's';
  if (!gotc('[')) errmsg("Need opening brackets");
  const int a = imacnu();
  isatree(a);
  const int b = imacnu();
  isatree(b);
  int replications = 10, passes = 1;
  if (peep() != ']') {
    replications = gtnu();
    if (replications < 1 || replications > 1000000) errmsg("Number of replications must be 1-1000000");
    const int c = peep();
    if (c == 'x' || c == '+') {
      gtnb();
      set_combined_est(c == '+');
      passes = gtnu();
      if (passes < 1 || passes > 1000) errmsg("Passes must be 1-1000");
    }
  }
  matchbra();
  const int cap = std::max(nt - 3, 0);
  const double moves = std::min(dosprdiff(0, a, b, replications, passes), static_cast<double>(cap));
  if (!similarity) return moves;
  return cap ? 1 - moves / cap : 1;
}

// ---------------------------------------------------------------------------
// Single groups
// ---------------------------------------------------------------------------

double gcomp(const std::string&) {
  const int t1 = bracketed_tree();
  const int n1 = present_node(t1);
  const int t2 = expr_tree_number();
  const int n2 = present_node(t2);
  matchbra();
  return group_compatibility(t1, n1, t2, n2);
}

double gfreq(const std::string&) {
  int t, n;
  get_treenod(&t, &n);
  if (n < nt) errmsg("Cannot calculate freqs. for terminals");
  return single_group_freq(t, n);
}

double eqgroup(const std::string&) {
  const GroupInTree g = group_in_tree();
  matchbra();
  const int same = find_matching_group(mem_tree[g.tree], g.node, mem_tree[g.other]);
  if (same >= 0) return same;
  const int* other = mem_tree[g.other];
  for (int v = nt + 1; v < other[nt]; ++v)
    if (group_compatibility(g.tree, g.node, g.other, v) == 0) return -1;
  return 0;
}

double simgroup(const std::string&) {
  const GroupInTree g = group_in_tree();
  matchbra();
  return most_similar_group(mem_tree[g.tree], g.node, mem_tree[g.other]);
}

double splitgroup(const std::string&) {
  const GroupInTree g = group_in_tree();
  const double limit = gtdouble();
  matchbra();
  std::vector<int> found(static_cast<size_t>(nodz) + 1);
  found.resize(static_cast<size_t>(find_split_group(g.tree, g.node, g.other, found.data(), limit)));
  isit_array(static_cast<int>(found.size()), "Splitgroup");
  std::reverse(found.begin(), found.end());
  return write_list(found);
}

// The node of the first tree with the group of each node of the second.
double grptogrp(const std::string&) {
  const int a = imacnu();
  isatree(a);
  const int b = imacnu();
  isatree(b);
  std::vector<signed char> excluded(static_cast<size_t>(nodz), 0);
  if (gotc('/')) {
    read_scope(excluded.data(), 0, nt, "taxon", taxname);
    for (auto& t : excluded) t = t > 0;
  }
  const int slots = mem_tree[b][nt];
  isit_array(slots, "Group-to-group (\"grptogrp\")");
  std::vector<int> map(static_cast<size_t>(nodz) + 1, -1);
  do_node_equivalences(mem_tree[a], mem_tree[b], map.data(), excluded.data(), 0);
  map.resize(static_cast<size_t>(slots));
  return write_list(map);
}

// "[T]" or "[T j k]": the flip distance of the data to tree T.
double flipd(const std::string&) {
  const int t = bracketed_tree();
  int cost01 = -1, cost10 = -1;
  if (std::isdigit(peep())) {
    cost01 = gtnu();
    cost10 = gtnu();
    if (cost01 < 0 || cost10 < 0) errmsg("Expected two numbers for flipd (0->1 and 1->0)");
  }
  matchbra();
  return get_flipd(mem_tree[t], cost01, cost10);
}

// ---------------------------------------------------------------------------
// Supports
// ---------------------------------------------------------------------------

// The majority-rule and frequency-difference lists: the service checks the
// target before it hands its values back.
double frequency_list(const std::string& name) {
  ArenaMark scratch;
  int* values = nullptr;
  const int nodes = name == "freqlist" ? macro_freqlist(&values, 0) : macro_freqdiflist(&values, 0);
  return write_internal_nodes(values, nodes);
}

// The Bremer supports of the internal nodes (truncated in integer storage).
double bremlist(const std::string&) {
  ArenaMark scratch;
  double* values = nullptr;
  const int nodes = macro_bremlist(&values);
  isit_array(nodes, "Bremlist");
  return write_internal_nodes(values, nodes);
}

// ---------------------------------------------------------------------------
// Dataset comparison, taxon matching and reconstructions
// ---------------------------------------------------------------------------

double dcomp(const std::string&) { return get_data_comp_stats(); }

double matchtax(const std::string&) {
  const int t = braknu();
  isatax(t);
  matchbra();
  const bool heuristic = gotc('!');
  std::vector<int> matches(static_cast<size_t>(nodz) + 1);
  if (heuristic)
    heur_label_match(t, matches.data());
  else
    enumsyntax(t, matches.data());
  matches.resize(static_cast<size_t>(std::clamp(macro_list.listsize, 0, nodz + 1)));
  isit_array(static_cast<int>(matches.size()), "Match list");
  return write_list(matches);
}

// Without "[": the bound of the running reconstruction iteration; with
// "[M]": the steps of member M of the complex in the reconstruction at hand.
double recsteps(const std::string&) {
  if (peep() != '[') return dgscorlim;
  if (iterating_nuc_recs < 0) errmsg("Not iterating any nucleus now...");
  gtch();
  const int m = imacnu();
  matchbra();
  return cost_of_this_nuc_iteration(m);
}

constexpr ExprEntry TABLE[] = {
    {"aclusdist", clustering_information},
    {"agrpdist", group_distance},
    {"atripdist", triplets},
    {"bremlist", bremlist},
    {"clusdist", clustering_information},
    {"dcomp", dcomp},
    {"discoeff", discoeff},
    {"eqgroup", eqgroup},
    {"flipd", flipd},
    {"freqdlist", frequency_list},
    {"freqlist", frequency_list},
    {"gcomp", gcomp},
    {"gfreq", gfreq},
    {"grpdist", group_distance},
    {"grptogrp", grptogrp},
    {"matchtax", matchtax},
    {"osr", osr},
    {"recsteps", recsteps},
    {"rfdist", robinson_foulds},
    {"rfdistp", robinson_foulds},
    {"rrfdist", robinson_foulds},
    {"rrfdistp", robinson_foulds},
    {"simgroup", simgroup},
    {"splitgroup", splitgroup},
    {"sprdiff", spr_distance},
    {"sprsim", spr_distance},
    {"symcoeff", symcoeff},
    {"symcoeffp", symcoeff},
    {"tripdist", triplets},
    {"tripdistp", triplets},
};

}  // namespace

std::span<const ExprEntry> comparison_expressions() { return TABLE; }
