// Pruned consensus: for every polytomy of the strict (prunnelsen) or
// combinable-component (pruncom) consensus with four or more branches, every
// combination of up to P of its branches is pruned in turn, the consensus of
// the trees is computed again on the taxa of that node without them, and the
// combinations that resolve the node further are drawn, listed or stored.
// With "+" or "!" prunnelsen computes agreement subtrees instead.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/pruning.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

int minimpro = 0;

double combinatorial(int k, int n) {
  if (k > n) return 0;
  if (k <= 0) return 1;
  // The shorter of the two equal products; each step leaves the number of
  // combinations of n - k + i taken i at a time, at least 2^i, so a count
  // too large for a double ends the loop within about a thousand steps.
  k = std::min(k, n - k);
  double r = 1;
  for (int i = 1; i <= k && std::isfinite(r); ++i) r = r * (n - k + i) / i;
  return r;
}

int read_taxon_group_option(int* direction) {
  *direction = 0;
  const int g = peep();
  if (g != '>' && g != '<') return -1;
  gtnb();
  const int group = gtnu();
  if (group < 0 || group > 31) errmsg("Only taxon groups 0-31 can be defined");
  *direction = g == '>' ? 1 : -1;
  return group;
}

int prugetops(int* p) {
  usetables = 0;
  const int c = peep();
  if (c == '[') {
    gtnb();
    const int n = gtnu();
    if (n < nt || n >= nodz) errmsg(current_command, "[N] requires a node number (", nt, "-", nodz - 1, ")");
    if (!gotc(']')) errmsg(std::string(current_command) + " - expecting closing bracket");
    return n;
  }
  if (c == '=') {
    gtnb();
    *p = gtnu();
  }
  return -1;
}

std::vector<std::vector<int>> children_of(const int* tree) {
  std::vector<std::vector<int>> kids(static_cast<size_t>(nodz) + 1);
  mksis(tree);
  for (int v = nt; v < tree[nt]; ++v)
    for (int c = lef[v]; c >= 0; c = sis[c]) kids[static_cast<size_t>(v)].push_back(c);
  return kids;
}

int first_terminal(const std::vector<std::vector<int>>& kids, int node) {
  while (node >= nt && !kids[static_cast<size_t>(node)].empty()) node = kids[static_cast<size_t>(node)].front();
  return node;
}

void taxa_below(const std::vector<std::vector<int>>& kids, int node, std::vector<int>& out) {
  out.clear();
  std::vector<int> stack{node};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    if (v < nt)
      out.push_back(v);
    else
      for (int c : kids[static_cast<size_t>(v)]) stack.push_back(c);
  }
  std::sort(out.begin(), out.end());
}

void count_in_play(const int* tree, const signed char* excluded, std::vector<int>& counts) {
  counts.assign(static_cast<size_t>(nodz), 0);
  for (int t = 0; t < nt; ++t) {
    if (!tree[t] || (excluded && excluded[t] > 0)) continue;
    counts[static_cast<size_t>(t)] = 1;
    for (int v = tree[t];; v = tree[v]) {
      ++counts[static_cast<size_t>(v)];
      if (v == nt) break;
    }
  }
}

int matching_node(const int* tree, const std::vector<int>& counts, int taxon, int size) {
  int v = tree[taxon];
  while (v != nt && counts[static_cast<size_t>(v)] < size) v = tree[v];
  return v;
}

std::string clade_label(const int* tree, const std::vector<std::vector<int>>& kids, int node) {
  if (tshrink) {
    std::vector<int> below;
    taxa_below(kids, node, below);
    (void)tree;
    for (int s = 0; s < nt; ++s) {
      const CladeShrink& k = tshrink[s];
      if (!k.defined || !k.shown || k.count != static_cast<int>(below.size())) continue;
      bool all = true;
      for (int t : below) all = all && (k.taxa[t / 32] >> (t % 32) & 1);
      if (all) return fmt(">>> %s", k.name);
    }
  }
  return fmt("(Node %i)", node);
}

int draw_numbered_consensus(const int* tree, const char* title) {
  for (int v = nt; v < tree[nt]; ++v) std::snprintf(nodmsg[v], 2 * static_cast<size_t>(Namesize), "%i", v);
  std::snprintf(treetitle, sizeof treetitle, "%s", title);
  const int shown = drawtree(tree, nt);
  tplotmem();
  return shown;
}

namespace {

// One terminated text per node slot: the names given, then empty ones.
std::vector<std::vector<char>> name_texts(const std::vector<std::string>& names) {
  std::vector<std::vector<char>> text;
  for (int i = 0; i <= nodz; ++i) {
    const std::string& s = i < static_cast<int>(names.size()) ? names[static_cast<size_t>(i)] : std::string();
    text.emplace_back(s.begin(), s.end());
    text.back().push_back(0);
  }
  return text;
}

std::vector<char*> pointers_to(std::vector<std::vector<char>>& text) {
  std::vector<char*> table;
  for (auto& t : text) table.push_back(t.data());
  return table;
}

}  // namespace

NamesForDrawing::NamesForDrawing(const std::vector<std::string>& names)
    : shrinks_(keep_have_some_shrinks(0)),
      text_(name_texts(names)),
      table_(pointers_to(text_)),
      names_(keep_taxname(table_.data())) {}

void fill_reduced_maps(const int* consensus, const std::vector<std::vector<int>>& kids, const std::vector<int>& sizes,
                       const signed char* listed, int count, const signed char* excluded, std::vector<int>& rep,
                       std::vector<std::vector<int>>& node_map) {
  rep.assign(static_cast<size_t>(nodz), 0);
  for (int v = 0; v < consensus[nt]; ++v) rep[static_cast<size_t>(v)] = v < nt ? v : first_terminal(kids, v);
  node_map.assign(static_cast<size_t>(count), {});
  std::vector<int> counts;
  for (int i = count - 1; i >= 0; --i) {
    if (listed[i] != 1) continue;
    dildit(trees_in_mem - 1 - i, trees_in_mem, "Reducing trees");
    count_in_play(mem_tree[i], excluded, counts);
    auto& row = node_map[static_cast<size_t>(i)];
    row.assign(static_cast<size_t>(nodz), -1);
    for (int k = consensus[nt] - 1; k >= nt; --k)
      row[static_cast<size_t>(k)] =
          matching_node(mem_tree[i], counts, rep[static_cast<size_t>(k)], sizes[static_cast<size_t>(k)]);
  }
  erdil();
}

namespace {

constexpr int MaxSolutions = 1000;

// The state of one pruned-consensus command.
struct PruneSearch {
  int mode = 1;                        // 0 store, 1 draw, 2 list
  int cons = 0;                        // 0 strict, 1 combinable components
  std::vector<signed char> tree_mask;  // the listed trees
  // The trees the mask covers: those in memory when the command began (trees
  // it stores meanwhile are not part of the consensus).
  int listed_trees() const { return static_cast<int>(tree_mask.size()); }
  std::vector<signed char> excluded;  // nodz: left out of the consensus being computed
  std::vector<signed char> origlist;  // the user's excluded taxa
  std::vector<signed char> outside;   // taxa outside the node worked on
  std::vector<signed char> untouch;   // nodes that may not be pruned (empty: none)
  std::vector<int> consensus, consensus_sizes, internal_below, scratch_tree;
  std::vector<std::vector<int>> kids;
  int* result = nullptr;
  std::vector<int> chosen;
  int size = 0, depth = 0, node = 0, node_taxa = 0, node_groups = 0, pass_index = 0;
  std::vector<std::vector<std::vector<int>>> solutions;  // per pass
  std::vector<std::vector<int>> solution_gains;
  int pass_best = 0;
  bool no_gain = true;
  long long progress_total = 0, progress_done = 0;
  int put_in_groups = 0;  // 1 add to the taxon group, -1 remove from it
  uint32_t gflag = 0;
  std::string title;  // the drawing title of the node worked on
  int first_stored = 0;
  // Reduced mode: each unpruned internal child of the node worked on stands
  // as its representative taxon, and every tree is read only below the node
  // matching the worked node.
  bool reduced = false;
  std::vector<int> rep;
  std::vector<std::vector<int>> node_map;
  bool reducing() const { return reduced && node != nt; }
};

PruneSearch ps;

// The consensus of the listed trees without the taxa marked in mask.
void consensus_of(int* out, const std::vector<signed char>& mask) {
  std::vector<signed char> ex = mask;
  shortset(issupp, nodz, 1);
  if (ps.cons)
    dobremercons(mem_tree, out, ps.listed_trees(), ps.tree_mask.data(), ex.data(), nullptr);
  else
    dostrict(mem_tree, out, ps.listed_trees(), ps.tree_mask.data(), ex.data(), 0);
}

// The strict consensus of the listed trees over the taxa not marked in mask,
// into out: the groups of the first tree, counted in the others. Once no more
// than target groups besides the root are in every tree added so far, no
// more trees are added: the combination being evaluated can gain nothing,
// and out then holds only those groups.
void strict_with_early_stop(int* out, const std::vector<signed char>& mask, int target) {
  const size_t words = static_cast<size_t>(nt + 63) / 64;
  std::vector<int> play;
  for (int t = 0; t < nt; ++t)
    if (mask[static_cast<size_t>(t)] <= 0) play.push_back(t);
  const int total = static_cast<int>(play.size());
  struct Group {
    int size = 0, count = 0, last_tree = -1;
  };
  std::map<std::vector<uint64_t>, Group> groups;
  std::vector<std::vector<uint64_t>> sets(static_cast<size_t>(nodz), std::vector<uint64_t>(words));
  std::vector<int> sizes(static_cast<size_t>(nodz), 0), touched;
  std::vector<char> seen(static_cast<size_t>(nodz), 0);
  int added = 0;
  for (int i = 0; i < ps.listed_trees(); ++i) {
    if (ps.tree_mask[static_cast<size_t>(i)] != 1) continue;
    const int* tree = mem_tree[i];
    const int top = ps.reducing() ? ps.node_map[static_cast<size_t>(i)][static_cast<size_t>(ps.node)] : nt;
    touched.clear();
    for (const int t : play) {
      // Only taxa below the top of the reading count.
      int v = tree[t];
      if (!v) continue;
      while (v != top && v != nt) v = tree[v];
      if (v != top) continue;
      for (v = tree[t];; v = tree[v]) {
        if (!seen[static_cast<size_t>(v)]) {
          seen[static_cast<size_t>(v)] = 1;
          touched.push_back(v);
          std::fill(sets[static_cast<size_t>(v)].begin(), sets[static_cast<size_t>(v)].end(), 0);
          sizes[static_cast<size_t>(v)] = 0;
        }
        sets[static_cast<size_t>(v)][static_cast<size_t>(t) / 64] |= uint64_t{1} << (t % 64);
        ++sizes[static_cast<size_t>(v)];
        if (v == top) break;
      }
    }
    for (const int v : touched) {
      seen[static_cast<size_t>(v)] = 0;
      const int size = sizes[static_cast<size_t>(v)];
      if (v == top || size < 2 || size >= total) continue;
      auto found = groups.find(sets[static_cast<size_t>(v)]);
      if (!added) {
        if (found == groups.end()) groups.emplace(sets[static_cast<size_t>(v)], Group{size, 1, i});
      } else if (found != groups.end() && found->second.last_tree != i && found->second.count == added) {
        ++found->second.count;
        found->second.last_tree = i;
      }
    }
    ++added;
    int in_all = 0;
    for (const auto& g : groups) in_all += g.second.count == added;
    if (in_all <= target) break;
  }
  // The tree of the groups found in every tree added, largest first: each
  // group hangs from the smallest one holding it.
  std::vector<const std::pair<const std::vector<uint64_t>, Group>*> kept;
  for (const auto& g : groups)
    if (g.second.count == added) kept.push_back(&g);
  std::stable_sort(kept.begin(), kept.end(), [](auto a, auto b) { return a->second.size > b->second.size; });
  auto holds = [](const std::vector<uint64_t>& big, const std::vector<uint64_t>& small) {
    for (size_t w = 0; w < big.size(); ++w)
      if (small[w] & ~big[w]) return false;
    return true;
  };
  std::fill(out, out + nodz, 0);
  for (const int t : play) out[t] = nt;
  for (size_t g = 0; g < kept.size(); ++g) {
    const int node = nt + 1 + static_cast<int>(g);
    out[node] = nt;
    for (size_t h = g; h-- > 0;)
      if (holds(kept[h]->first, kept[g]->first)) {
        out[node] = nt + 1 + static_cast<int>(h);
        break;
      }
  }
  for (const int t : play)
    for (size_t g = kept.size(); g-- > 0;)
      if (kept[g]->first[static_cast<size_t>(t) / 64] >> (t % 64) & 1) {
        out[t] = nt + 1 + static_cast<int>(g);
        break;
      }
  out[nt] = nt + 1 + static_cast<int>(kept.size());
  reset_nodz(out, nullptr);
}

void add_to_taxon_groups(int v) {
  std::vector<int> below;
  taxa_below(ps.kids, v, below);
  for (int t : below) {
    if (ps.put_in_groups > 0)
      taxgroup[t] |= ps.gflag;
    else
      taxgroup[t] &= ps.gflag;
  }
}

// The pruning just found stored as a tree: the pruned consensus with the
// groups of the whole consensus that none of its groups contradicts, the
// pruned taxa at its base.
void prun_trinc() {
  const Keep<char> reports = keep_report_status(0);
  std::vector<signed char> leave = ps.origlist;
  std::vector<int> below;
  std::vector<int> pruned;
  for (int d = 0; d < ps.depth; ++d) {
    taxa_below(ps.kids, ps.chosen[static_cast<size_t>(d)], below);
    for (int t : below) leave[static_cast<size_t>(t)] = 1, pruned.push_back(t);
  }
  std::vector<int> pruned_tree(static_cast<size_t>(nodz), 0);
  consensus_of(pruned_tree.data(), leave);
  const int count = pruned_tree[nt];
  for (int v = 0; v < count; ++v)
    if (v != nt && (v >= nt || pruned_tree[v]) && pruned_tree[v] == nt) pruned_tree[v] = count;
  pruned_tree[static_cast<size_t>(count)] = nt;
  for (int t : pruned) pruned_tree[static_cast<size_t>(t)] = nt;
  pruned_tree[nt] = count + 1;
  std::vector<int> a(static_cast<size_t>(nodz), 0);
  int* pair[2] = {ps.consensus.data(), pruned_tree.data()};
  std::vector<signed char> ex = ps.origlist;
  dobremercons(pair, a.data(), 2, nullptr, ex.data(), nullptr);
  pair[0] = a.data();
  ex = ps.origlist;
  dobremercons(pair, mem_tree[trees_in_mem], 2, nullptr, ex.data(), nullptr);
  trinc(nullptr, 0);
}

// The pruned consensus of the node drawn: each unpruned internal child as
// one terminal, the pruned nodes on the root marked "??".
void draw_pruning(int gain) {
  std::string title = ps.title + fmt("%i node(s) gained pruning ", gain);
  for (int d = 0; d < ps.depth; ++d) {
    const int v = ps.chosen[static_cast<size_t>(d)];
    std::string piece;
    if (v < nt) {
      piece = taxname[v];
      piece = piece.substr(0, std::min(piece.find('@'), size_t{25}));
    } else {
      piece = fmt("%i", v);
    }
    if (d) {
      if (title.size() < 253) title += ", ";
    }
    if (title.size() + piece.size() <= 254) title += piece;
  }
  std::snprintf(treetitle, sizeof treetitle, "%s", title.c_str());
  const char was_breakable = breakable;
  const Keep<char> no_breaks = keep_breakable(0);
  int* tree = ps.result;
  std::vector<std::string> names;
  for (int i = 0; i <= nodz; ++i) names.emplace_back(i < nt ? taxname[i] : "");
  const auto& ch = ps.kids[static_cast<size_t>(ps.node)];
  std::vector<int> counts, marks;
  for (int c : ch) {
    if (c < nt || ps.excluded[static_cast<size_t>(c)] > 0) continue;
    const int r = first_terminal(ps.kids, c);
    if (ps.reducing()) {
      // The child already stands as its representative alone.
      names[static_cast<size_t>(r)] = clade_label(ps.consensus.data(), ps.kids, c);
      continue;
    }
    count_in_play(tree, nullptr, counts);
    const int x = matching_node(tree, counts, r, ps.consensus_sizes[static_cast<size_t>(c)]);
    marks.assign(static_cast<size_t>(nodz), 0);
    for (int v = 0; v < tree[nt]; ++v) {
      if (v == nt || (v < nt && !tree[v]) || !is_below(tree, v, x)) continue;
      if (v < nt) {
        if (v != r) tree[v] = 0;
      } else {
        marks[static_cast<size_t>(v)] = 1;
      }
    }
    marks[static_cast<size_t>(x)] = 1;
    delnodz(tree, marks.data());
    names[static_cast<size_t>(r)] = clade_label(ps.consensus.data(), ps.kids, c);
  }
  tplotmem();
  int slot = 0;
  for (int d = ps.depth - 1; d >= 0; --d) {
    const int v = ps.chosen[static_cast<size_t>(d)];
    while (slot < nt && tree[slot]) ++slot;
    if (slot >= nt) break;
    tree[slot] = nt;
    names[static_cast<size_t>(slot)] = v < nt ? std::string(taxname[v]) : clade_label(ps.consensus.data(), ps.kids, v);
    std::snprintf(nodmsg[slot], 2 * static_cast<size_t>(Namesize), "??");
  }
  if (!(silent & 2)) erdil();
  int shown;
  {
    NamesForDrawing drawing(names);
    shown = drawtree(tree, nt);
  }
  tplotmem();
  std::snprintf(treetitle, sizeof treetitle, " ");
  if (!shown && was_breakable) intrupt(2);
  if (pausing && logfile == stderr) intrupt(1);
}

void report_pruning(int gain) {
  if (ps.put_in_groups)
    for (int d = 0; d < ps.depth; ++d) add_to_taxon_groups(ps.chosen[static_cast<size_t>(d)]);
  ps.no_gain = false;
  auto& sols = ps.solutions[static_cast<size_t>(ps.pass_index)];
  sols.emplace_back(ps.chosen.begin(), ps.chosen.begin() + ps.depth);
  ps.solution_gains[static_cast<size_t>(ps.pass_index)].push_back(gain);
  if (static_cast<int>(sols.size()) >= MaxSolutions) errmsg("Too many solutions for prun =", ps.size, "!");
  if (ps.mode == 1) draw_pruning(gain);
  if (ps.mode == 0) prun_trinc();
}

void evaluate() {
  if (ps.mode == 0) {
    if (trees_in_mem >= maxtrees) errmsg("Cannot store more prunings (tree buffer full)");
    ps.result = mem_tree[trees_in_mem];
  } else {
    ps.result = ps.scratch_tree.data();
  }
  for (int t = 0; t < nt; ++t)
    if (ps.outside[static_cast<size_t>(t)]) ps.excluded[static_cast<size_t>(t)] = 1;
  dildit(ps.progress_done++, ps.progress_total, "Pruning");
  int subset_gain = 0;
  for (int p = 0; p < ps.pass_index; ++p)
    for (size_t s = 0; s < ps.solutions[static_cast<size_t>(p)].size(); ++s) {
      const auto& sol = ps.solutions[static_cast<size_t>(p)][s];
      bool inside = true;
      for (int v : sol)
        inside =
            inside && std::find(ps.chosen.begin(), ps.chosen.begin() + ps.depth, v) != ps.chosen.begin() + ps.depth;
      if (inside) subset_gain = std::max(subset_gain, ps.solution_gains[static_cast<size_t>(p)][s]);
    }
  std::fill(ps.result, ps.result + nodz, 0);
  if (ps.cons) {
    consensus_of(ps.result, ps.excluded);
  } else if (ps.reducing()) {
    // Of each unpruned internal child only its representative takes part.
    std::vector<signed char> mask = ps.excluded;
    std::vector<int> below;
    for (const int c : ps.kids[static_cast<size_t>(ps.node)]) {
      if (c < nt || ps.excluded[static_cast<size_t>(c)] > 0) continue;
      taxa_below(ps.kids, c, below);
      for (const int t : below)
        if (t != ps.rep[static_cast<size_t>(c)]) mask[static_cast<size_t>(t)] = 1;
    }
    strict_with_early_stop(ps.result, mask, subset_gain);
  } else {
    strict_with_early_stop(ps.result, ps.excluded, ps.node_groups + subset_gain);
  }
  for (int t = 0; t < nt; ++t)
    if (ps.outside[static_cast<size_t>(t)]) ps.excluded[static_cast<size_t>(t)] = 0;
  // The groups the pruning leaves in the node; in reduced mode the groups
  // inside unpruned children are not there to be discounted.
  const int c = ps.result[nt] - nt - 1 - (ps.reducing() ? 0 : ps.node_groups);
  const int gain = c > subset_gain ? c : 0;
  if (gain > minimpro) {
    ps.pass_best = std::max(ps.pass_best, gain);
    report_pruning(gain);
  }
}

void set_pruned(int v, int mark) {
  std::vector<int> below;
  taxa_below(ps.kids, v, below);
  for (int t : below) ps.excluded[static_cast<size_t>(t)] = static_cast<signed char>(mark);
  ps.excluded[static_cast<size_t>(v)] = static_cast<signed char>(mark);
}

// Every combination of the remaining size of the children from position first on.
void recursepruns(size_t first) {
  const auto& ch = ps.kids[static_cast<size_t>(ps.node)];
  for (size_t j = first; j < ch.size(); ++j) {
    const int v = ch[j];
    if (!ps.untouch.empty() && ps.untouch[static_cast<size_t>(v)] >= 1) continue;
    const int groups = ps.internal_below[static_cast<size_t>(v)] + (v >= nt);
    set_pruned(v, 1);
    ps.node_groups -= groups;
    ps.node_taxa -= ps.consensus_sizes[static_cast<size_t>(v)];
    ps.chosen[static_cast<size_t>(ps.depth++)] = v;
    if (ps.depth < ps.size)
      recursepruns(j + 1);
    else
      evaluate();
    --ps.depth;
    set_pruned(v, 0);
    ps.node_groups += groups;
    ps.node_taxa += ps.consensus_sizes[static_cast<size_t>(v)];
  }
}

void list_pass() {
  newln();
  spewem(ps.size, "taxa pruned:");
  const auto& sols = ps.solutions[static_cast<size_t>(ps.pass_index)];
  if (sols.empty()) {
    joinem("    No improvements");
    newln();
    return;
  }
  joinem("    ");
  for (size_t s = sols.size(); s-- > 0;) {
    for (int v : sols[s]) gimetax(v);
    joinem("(", ps.solution_gains[static_cast<size_t>(ps.pass_index)][s], " nodes gained)");
    newln();
    joinem("    ");
  }
}

void prun_the_trees(int cons) {
  ps = PruneSearch();
  ps.cons = cons;
  notreeerror();
  int p = -1, chosen_node = 0;
  bool plus = false, bang = false;
  for (;;) {
    const int c = peep();
    if (c == '=' || c == '[') {
      int q = -1;
      const int n = prugetops(&q);
      if (c == '=')
        p = q;
      else
        chosen_node = n;
    } else if (c == '>') {
      gtnb();
      const int n = gtnu();
      if (n < 0) errmsg("'>'", "must be followed by a number");
      minimpro = n;
    } else if (c == '&') {
      gtnb();
      if (ps.mode == 0) errmsg("Can't use * and &");
      ps.mode = 2;
    } else if (c == '*') {
      gtnb();
      ps.mode = 0;
      chktreespace();
    } else if (!cons && (c == '+' || c == '!')) {
      gtnb();
      (c == '+' ? plus : bang) = true;
    } else {
      break;
    }
  }
  if (plus || bang) {
    if (p > 0) errmsg("Can't specify number of pruns together with maximum pruns (+)");
    if (chosen_node) errmsg("Can't specify a node together with maximum pruns (+)");
    max_agree_subt(ps.mode, (plus ? 1 : 0) | (bang ? 2 : 0));
    return;
  }
  if (p < 0) p = 1;
  // No more branches can be pruned than there are taxa.
  p = std::min(p, nt);
  no_temp_colla_warn("To prune trees, ");
  wipetag(&opttag);
  wipetag(&schtag);
  tplotmem();
  ps.tree_mask.assign(static_cast<size_t>(trees_in_mem), 0);
  ps.excluded.assign(static_cast<size_t>(nodz), 0);
  {
    const Keep<int> no_menu = keep_use_menuscopes(0);
    if (!read_scope(ps.tree_mask.data(), 0, trees_in_mem, "tree", nullptr))
      std::fill(ps.tree_mask.begin(), ps.tree_mask.end(), 1);
    if (gotc('/')) read_scope(ps.excluded.data(), 0, nt, "taxon", taxname);
    for (auto& e : ps.excluded) e = e > 0;
    if (gotc('\\')) {
      std::vector<signed char> forced(static_cast<size_t>(nodz), 0);
      if (read_scope(forced.data(), 0, nt, "taxon", taxname)) {
        ps.untouch.assign(static_cast<size_t>(nodz), 0);
        for (int t = 0; t < nt; ++t) {
          if (forced[static_cast<size_t>(t)] != 1) continue;
          if (ps.excluded[static_cast<size_t>(t)] > 0)
            errmsg("Cannot force inclusion and exclude a taxon at the same time");
          ps.untouch[static_cast<size_t>(t)] = 1;
        }
      }
    }
  }
  int direction = 0;
  const int group = read_taxon_group_option(&direction);
  if (direction) {
    ps.put_in_groups = direction;
    ps.gflag = direction > 0 ? (1u << group) : ~(1u << group);
    mark_taxon_group_defined(group);
  }
  ps.scratch_tree.assign(static_cast<size_t>(nodz), 0);
  excluding_taxa = 0;
  ps.consensus.assign(static_cast<size_t>(nodz), 0);
  {
    std::vector<signed char> ex = ps.excluded;
    shortset(issupp, nodz, 1);
    if (cons)
      dobremercons(mem_tree, ps.consensus.data(), ps.listed_trees(), ps.tree_mask.data(), ex.data(), nullptr);
    else
      dostrict(mem_tree, ps.consensus.data(), ps.listed_trees(), ps.tree_mask.data(), ex.data(), 0);
    erdil();
    for (int t = 0; t < nt; ++t) ps.excluded[static_cast<size_t>(t)] = ex[static_cast<size_t>(t)] > 0;
  }
  ps.kids = children_of(ps.consensus.data());
  const int count = ps.consensus[nt];
  // Nodes above forced taxa are forced too.
  if (!ps.untouch.empty()) {
    std::vector<int> order{nt};
    for (size_t k = 0; k < order.size(); ++k)
      for (int c : ps.kids[static_cast<size_t>(order[k])])
        if (c >= nt) order.push_back(c);
    for (size_t k = order.size(); k-- > 0;)
      for (int c : ps.kids[static_cast<size_t>(order[k])])
        if (ps.untouch[static_cast<size_t>(c)]) ps.untouch[static_cast<size_t>(order[k])] = 1;
  }
  ps.origlist = ps.excluded;
  if (chosen_node && chosen_node >= count) errmsg("[N] must refer to an internal node in consensus");
  if (ps.mode == 1 && !chosen_node &&
      !draw_numbered_consensus(ps.consensus.data(), cons ? "Combinable components tree" : "Consensus tree"))
    return;
  ps.consensus_sizes.assign(static_cast<size_t>(nodz), 0);
  nodsizes(ps.consensus.data(), ps.consensus_sizes.data());
  ps.internal_below.assign(static_cast<size_t>(nodz), 0);
  for (int v = nt + 1; v < count; ++v)
    for (int u = ps.consensus[v]; u >= nt; u = ps.consensus[u]) {
      ++ps.internal_below[static_cast<size_t>(u)];
      if (u == nt) break;
    }
  ps.chosen.assign(static_cast<size_t>(std::max(p, 1)), 0);
  ps.solutions.assign(static_cast<size_t>(std::max(p, 1)), {});
  ps.solution_gains.assign(static_cast<size_t>(std::max(p, 1)), {});
  ps.no_gain = true;
  ps.progress_done = ps.progress_total = 0;
  for (int v = nt; v < count; ++v) {
    const int k = static_cast<int>(ps.kids[static_cast<size_t>(v)].size());
    for (int j = 1; j <= std::min(p, k - 3); ++j) ps.progress_total += static_cast<long long>(combinatorial(j, k));
  }
  ps.first_stored = trees_in_mem;
  ps.outside.assign(static_cast<size_t>(nt), 0);
  // The reduced mode, for drawing and listing the prunings of the strict
  // consensus, needs room for its maps; a consensus that is a bush has only
  // its root to work on, where the reduced mode changes nothing.
  if (!cons && ps.mode != 0 && ps.kids[static_cast<size_t>(nt)].size() < static_cast<size_t>(nt)) {
    const uint64_t w = static_cast<uint64_t>(nt + 31) / 32, t = static_cast<uint64_t>(trees_in_mem),
                   z = static_cast<uint64_t>(nodz), n = static_cast<uint64_t>(nt);
    if (vailram() > 8 * z * (w + 3) + 4 * (n * (t + 2) + 2 * t) + 5 * z) {
      ps.reduced = true;
      fill_reduced_maps(ps.consensus.data(), ps.kids, ps.consensus_sizes, ps.tree_mask.data(), ps.listed_trees(),
                        ps.origlist.data(), ps.rep, ps.node_map);
    } else {
      slow_warn();
    }
  }
  for (int v = count - 1; v >= nt; --v) {
    if (chosen_node && v != chosen_node) continue;
    const int k = static_cast<int>(ps.kids[static_cast<size_t>(v)].size());
    if (k < 4) continue;
    ps.node = v;
    ps.node_taxa = ps.consensus_sizes[static_cast<size_t>(v)];
    ps.node_groups = ps.internal_below[static_cast<size_t>(v)];
    for (int t = 0; t < nt; ++t)
      ps.outside[static_cast<size_t>(t)] =
          ps.excluded[static_cast<size_t>(t)] <= 0 && !is_below(ps.consensus.data(), t, v);
    if (ps.mode == 1) ps.title = fmt("Node %i (%i-tomy), ", v, k);
    if (ps.mode == 2) {
      newln();
      joinem("Node ", v, " (", k, "-tomy)");
      newln();
    }
    for (auto& s : ps.solutions) s.clear();
    for (auto& s : ps.solution_gains) s.clear();
    for (int size = 1; size <= p && k - size >= 3; ++size) {
      ps.depth = 0;
      ps.size = size;
      ps.pass_index = size - 1;
      ps.pass_best = 0;
      recursepruns(0);
      if (ps.mode == 2) list_pass();
    }
  }
  erdil();
  if (ps.mode == 2) newln();
  if (ps.no_gain) spewem("Consensus can't be improved by pruning", p, "taxa");
  if (ps.mode != 0) return;
  const int stored = trees_in_mem - ps.first_stored;
  if (stored) put_in_autotreegroups(ps.first_stored, trees_in_mem, "Pruned_tree(s)");
  joinem(stored, " trees saved");
  if (stored) joinem(", as tree(s) ", ps.first_stored, "-", trees_in_mem - 1);
  newln();
}

}  // namespace

void pruntreecom() { prun_the_trees(0); }
void pruncomcom() { prun_the_trees(1); }
