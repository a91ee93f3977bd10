// The verbose description of a taxonomy on one tree (taxonomy !): for every
// taxonomic group, the members that lie outside the tree group matching it
// best and the foreign taxa inside it, as clades or paraphyletic
// assemblages, and where they sit among the other taxonomic groups.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/taxonomy.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

namespace {

// One description: the tree, its child lists, and what the closest-group
// searches recorded for every taxonomic group and tree node.
struct Report {
  const int* tree = nullptr;
  std::vector<std::vector<int>> kids;
  std::vector<int> matched, added, subtracted, deepest, first;
  std::vector<int> state, mark, depth;
  std::vector<char> member;
  int items = 0;       // items of the list being printed, for its line breaks
  bool breaks = true;  // lists are broken into lines

  bool internal(int v) const { return v >= nt; }
  // Node b lies on the path from a to the root (a included).
  bool above(int b, int a) const {
    for (int v = a;; v = tree[v]) {
      if (v == b) return true;
      if (v == nt) return false;
    }
  }
  int lca(int a, int b) const {
    while (depth[static_cast<size_t>(a)] > depth[static_cast<size_t>(b)]) a = tree[a];
    while (depth[static_cast<size_t>(b)] > depth[static_cast<size_t>(a)]) b = tree[b];
    while (a != b) {
      a = tree[a];
      b = tree[b];
    }
    return a;
  }
  void terminals(int v, std::vector<int>& out) const {
    if (v < nt) {
      out.push_back(v);
      return;
    }
    for (int k : kids[static_cast<size_t>(v)]) terminals(k, out);
  }
  // Before the 6th, 12th ... item of a list, a new line.
  void doseparat() {
    ++items;
    if (breaks && items % 6 == 0) joinem("\n         ");
  }
};

// The membership optimisation: terminals 1 (outside) or 2 (inside); the
// internal nodes children first, then from the root down, ambiguous and
// close nodes following a parent that is inside.
void optimize_one_group(Report& r, int key, int mode) {
  std::vector<int> list(static_cast<size_t>(nodz) + 1);
  const int n = mkoptlist(list.data(), r.tree);
  std::vector<int> set(static_cast<size_t>(nodz) + 1, 0);
  std::vector<char> close(static_cast<size_t>(nodz) + 1, 0);
  for (int t = 0; t < nt; ++t) set[static_cast<size_t>(t)] = r.member[static_cast<size_t>(t)] ? 2 : 1;
  for (int i = n - 1; i >= 0; --i) {
    const int v = list[static_cast<size_t>(i)];
    const auto& kids = r.kids[static_cast<size_t>(v)];
    if ((mode == 1 || mode == 2) && std::find(kids.begin(), kids.end(), key) != kids.end()) {
      set[static_cast<size_t>(v)] = mode;
      continue;
    }
    int c1 = 0, c2 = 0;
    for (int k : kids) {
      c1 += !(set[static_cast<size_t>(k)] & 1);
      c2 += !(set[static_cast<size_t>(k)] & 2);
    }
    set[static_cast<size_t>(v)] = c1 > c2 ? 2 : c1 < c2 ? 1 : 3;
    close[static_cast<size_t>(v)] = std::abs(c1 - c2) <= 1;
  }
  r.state.assign(static_cast<size_t>(nodz) + 1, 1);
  for (int t = 0; t < nt; ++t) r.state[static_cast<size_t>(t)] = set[static_cast<size_t>(t)];
  for (int i = 0; i < n; ++i) {
    const int v = list[static_cast<size_t>(i)];
    const int s = set[static_cast<size_t>(v)];
    if (v == nt) {
      r.state[static_cast<size_t>(v)] = (s & 2) ? 2 : 1;
      continue;
    }
    const bool parent_in = r.state[static_cast<size_t>(r.tree[v])] == 2;
    r.state[static_cast<size_t>(v)] = s == 2 || (parent_in && ((s & 2) || close[static_cast<size_t>(v)])) ? 2 : 1;
  }
}

// The marks of the internal nodes anew from those of the terminals.
void refresh_marks(Report& r) {
  std::vector<int> list(static_cast<size_t>(nodz) + 1);
  const int n = mkoptlist(list.data(), r.tree);
  for (int i = n - 1; i >= 0; --i) {
    const int v = list[static_cast<size_t>(i)];
    int m = 3;
    for (int k : r.kids[static_cast<size_t>(v)]) m &= r.mark[static_cast<size_t>(k)];
    r.mark[static_cast<size_t>(v)] = m;
  }
}

// Marks: bit 1 on the terminals of the kind reported (members only outside
// e when outside_only), bit 2 on those below e (none when e is 0); internal
// nodes AND their children.
void set_marks(Report& r, bool members, int e, bool outside_only) {
  r.mark.assign(static_cast<size_t>(nodz) + 1, 0);
  std::vector<int> below;
  if (e) r.terminals(e, below);
  for (int t = 0; t < nt; ++t) {
    if (!r.tree[t]) continue;
    if (static_cast<bool>(r.member[static_cast<size_t>(t)]) == members) r.mark[static_cast<size_t>(t)] |= 1;
  }
  for (int t : below) r.mark[static_cast<size_t>(t)] = outside_only ? 2 : r.mark[static_cast<size_t>(t)] | 2;
  refresh_marks(r);
}

std::string piece_name(const Report& r, int v) {
  return v < nt ? std::string(taxname_out(v)) : std::string(taxo_name(r.deepest[static_cast<size_t>(v)]));
}

// The pieces of a clade: a node without a deepest match replaced by its children.
void clade_pieces(const Report& r, int v, std::vector<int>& out) {
  if (v < nt || r.deepest[static_cast<size_t>(v)]) {
    out.push_back(v);
    return;
  }
  for (int k : r.kids[static_cast<size_t>(v)]) clade_pieces(r, k, out);
}

// Marks the terminals of the clade below v reported; returns how many they are.
int report_terminals(Report& r, int v) {
  std::vector<int> taxa;
  r.terminals(v, taxa);
  for (int t : taxa) r.mark[static_cast<size_t>(t)] = 0;
  return static_cast<int>(taxa.size());
}

// The pieces of the clade below v, one a line: a terminal by name (with the
// taxonomic group it comes from when from is set), a group by name with the
// taxa added to and removed from it when any.
void print_clade_pieces(const Report& r, int v, bool from) {
  std::vector<int> pieces;
  clade_pieces(r, v, pieces);
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    const int x = *it;
    if (x < nt) {
      joinem("\n       ", taxname_out(x));
      if (from && taxonomy_tree[x] && taxonomy_tree[x] != nt) joinem(fmt(" (from %s)", taxo_name(taxonomy_tree[x])));
      continue;
    }
    const int d = r.deepest[static_cast<size_t>(x)];
    joinem("\n       ", taxo_name(d));
    if (r.added[static_cast<size_t>(d)] || r.subtracted[static_cast<size_t>(d)])
      joinem(fmt(" (+%i-%i)", r.added[static_cast<size_t>(d)], r.subtracted[static_cast<size_t>(d)]));
  }
}

// The exceptions of a paraphyletic group, as a list of "%s, " items.
void print_exceptions(Report& r, const std::vector<int>& exceptions) {
  joinem("\n       * Paraphyletic in terms of ");
  r.items = 0;
  std::vector<int> pending(exceptions.begin(), exceptions.end());
  for (size_t i = 0; i < pending.size(); ++i) {
    const int x = pending[i];
    if (x >= nt && !r.deepest[static_cast<size_t>(x)]) {
      for (int k : r.kids[static_cast<size_t>(x)]) pending.push_back(k);
      continue;
    }
    r.doseparat();
    joinem(piece_name(r, x), ", ");
  }
}

// Walks down from u following the children in state follow, collecting the
// others as exceptions; the followed terminals are marked reported.
void walk_paraphyletic(Report& r, int u, int follow, std::vector<int>& followed, std::vector<int>& exceptions) {
  for (int k : r.kids[static_cast<size_t>(u)]) {
    if (r.state[static_cast<size_t>(k)] == follow) {
      followed.push_back(k);
      if (k < nt)
        r.mark[static_cast<size_t>(k)] = 0;
      else
        walk_paraphyletic(r, k, follow, followed, exceptions);
    } else {
      exceptions.push_back(k);
    }
  }
}

// A paraphyletic group from u, following the children in state follow: t is
// marked reported, the heading printed, then the followed pieces, a terminal
// by name and a node matching group d through name_node(d), whose nodes
// below are left out when it returns true; last the exceptions.
template <class NameNode>
void report_paraphyletic(Report& r, int t, int u, int follow, const std::string& heading, NameNode name_node) {
  std::vector<int> followed, exceptions;
  walk_paraphyletic(r, u, follow, followed, exceptions);
  r.mark[static_cast<size_t>(t)] = 0;
  joinem(heading);
  std::vector<char> named(static_cast<size_t>(nodz) + 1, 0);
  for (int x : followed) {
    if (named[static_cast<size_t>(r.tree[x])]) {
      named[static_cast<size_t>(x)] = 1;
      continue;
    }
    if (x < nt)
      joinem("\n       ", taxname_out(x));
    else if (const int d = r.deepest[static_cast<size_t>(x)])
      named[static_cast<size_t>(x)] = name_node(d);
  }
  print_exceptions(r, exceptions);
}

// The sisters of u named through the taxonomy: marks 1 (name) and 2 ("some")
// per taxonomy node; terminals without a name text whose taxonomy parent is
// home are collected by output name.
void collect_sisters(const Report& r, int x, int home, std::vector<int>& marks, std::vector<int>& taxa) {
  if (x >= nt && !r.deepest[static_cast<size_t>(x)]) {
    for (int k : r.kids[static_cast<size_t>(x)]) collect_sisters(r, k, home, marks, taxa);
    return;
  }
  if (x >= nt) {
    marks[static_cast<size_t>(r.deepest[static_cast<size_t>(x)])] = 1;
  } else if (*taxo_name(x)) {
    marks[static_cast<size_t>(x)] = 1;
  } else if (home >= 0 && taxonomy_tree[x] == home) {
    taxa.push_back(x);
  } else if (taxonomy_tree[x] && *taxo_name(taxonomy_tree[x])) {
    int& m = marks[static_cast<size_t>(taxonomy_tree[x])];
    if (m != 1) m = 2;
  } else {
    taxa.push_back(x);
  }
}

// "* Goes ", where the group went (goes: "out of ..., " and the like) and
// "with " and the sisters of u. part 'A': the root left out, taxa only when
// no taxonomy node was named, everything again when neither; part 'B': the
// root in, taxa after the nodes; part 'M': as B without line breaks. A
// sister whose taxonomic group has no name is named by its own name. When
// nothing can be named (u is the root: it has no sisters) the list is left
// out, and the whole line when nothing else is said.
void print_sisters(Report& r, int u, int home, int part, const std::string& goes = std::string()) {
  std::vector<int> marks(static_cast<size_t>(nodz) + 1, 0), taxa;
  std::vector<int> sisters;
  if (u != nt)
    for (int k : r.kids[static_cast<size_t>(r.tree[u])])
      if (k != u) sisters.push_back(k);
  for (int k : sisters) collect_sisters(r, k, part == 'M' ? -1 : home, marks, taxa);
  std::vector<std::string> items;
  const int count = taxonomy_nodes_in_use();
  for (int v = 0; v < count; ++v) {
    if (!marks[static_cast<size_t>(v)] || (part == 'A' && v == nt)) continue;
    items.push_back(std::string(marks[static_cast<size_t>(v)] == 2 ? "some " : "") + taxo_name(v));
  }
  if (part != 'A' || items.empty())
    for (auto it = taxa.rbegin(); it != taxa.rend(); ++it) items.emplace_back(taxname_out(*it));
  if (part == 'A' && items.empty()) {
    std::vector<int> all;
    for (int k : sisters) clade_pieces(r, k, all);
    for (int x : all) items.push_back(piece_name(r, x));
  }
  if (items.empty() && goes.empty()) return;
  joinem("\n       * Goes ");
  if (items.empty()) {
    joinem(goes.substr(0, goes.size() - 2));
    return;
  }
  joinem(goes, "with ");
  r.items = 0;
  for (const std::string& item : items) {
    r.doseparat();
    joinem(item, ", ");
  }
}

// Climbs from t while the parent's mark has bit 1: the largest clade of the kind reported.
int largest_clade(const Report& r, int t) {
  int v = t;
  while (v != nt && (r.mark[static_cast<size_t>(r.tree[v])] & 1)) v = r.tree[v];
  return v;
}

void describe_fugatos(Report& r, int g, int e) {
  const int added = r.added[static_cast<size_t>(g)], subtracted = r.subtracted[static_cast<size_t>(g)];
  r.depth.assign(static_cast<size_t>(nodz) + 1, 0);
  {
    std::vector<int> list(static_cast<size_t>(nodz) + 1);
    const int n = mkoptlist(list.data(), r.tree);
    for (int i = 0; i < n; ++i)
      for (int k : r.kids[static_cast<size_t>(list[static_cast<size_t>(i)])])
        r.depth[static_cast<size_t>(k)] = r.depth[static_cast<size_t>(list[static_cast<size_t>(i)])] + 1;
  }
  const char* name = taxo_name(g);
  if (subtracted > 0) {
    optimize_one_group(r, e, 2);
    set_marks(r, true, e, true);
    bool headed = false;
    for (int t = 0; t < nt; ++t) {
      if (r.mark[static_cast<size_t>(t)] != 1) continue;
      if (!headed) joinem(fmt("\n  Removed from %s (%i):", name, subtracted));
      headed = true;
      const int v = largest_clade(r, t);
      int u = v;
      while (u != nt && r.state[static_cast<size_t>(r.tree[u])] == 2) u = r.tree[u];
      r.items = 0;
      if (u == v && v < nt) {
        joinem(fmt("\n    %s goes outside", taxname_out(v)));
        r.mark[static_cast<size_t>(v)] = 0;
      } else if (u == v) {
        std::vector<int> pieces;
        joinem(fmt("\n    Clade of %i taxa goes outside:", report_terminals(r, v)));
        clade_pieces(r, v, pieces);
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) joinem("\n       ", piece_name(r, *it));
      } else {
        report_paraphyletic(r, t, u, 2, fmt("\n    Paraphyletic group of %s:", name), [&](int d) {
          if (d == g)
            joinem("\n       most ", name);
          else if (taxon_in_category(g, d) || d == nt)
            joinem("\n       various ", name);
          else
            joinem("\n       ", taxo_name(d));
          return true;
        });
      }
      std::string goes;
      const int common = r.lca(e, u);
      int top = e;
      for (int x = e; x != common && x != nt; x = r.tree[x])
        if (r.first[static_cast<size_t>(x)]) top = x;
      const int out_of = r.first[static_cast<size_t>(top)];
      if (out_of && out_of != g) goes += fmt("out of %s, ", taxo_name(out_of));
      int V = u == nt ? nt : r.tree[u];
      while (V != nt && !r.deepest[static_cast<size_t>(V)]) V = r.tree[V];
      const bool has_v = V != nt;
      if (has_v && V != common && r.above(common, V)) {
        goes += fmt("within %s, ", taxo_name(r.deepest[static_cast<size_t>(V)]));
      } else if (has_v) {
        // Matched nodes passed on the way up from below a to V.
        const auto matched_up_to_v = [&](int a) {
          int count = 0;
          for (int x = r.tree[a];; x = r.tree[x]) {
            count += r.deepest[static_cast<size_t>(x)] != 0;
            if (x == V || x == nt) break;
          }
          return count;
        };
        if (matched_up_to_v(e) >= 3 * matched_up_to_v(u))
          goes += fmt("to base of %s, ", taxo_name(r.deepest[static_cast<size_t>(V)]));
      }
      print_sisters(r, u, has_v ? r.deepest[static_cast<size_t>(V)] : -1, 'A', goes);
    }
  }
  if (added > 0) {
    if (subtracted <= 0) optimize_one_group(r, e, 1);
    set_marks(r, false, e, false);
    bool headed = false;
    for (int t = 0; t < nt; ++t) {
      if (r.mark[static_cast<size_t>(t)] != 3) continue;
      if (!headed) joinem(fmt("\n  Non-%s added to group (%i):", name, added));
      headed = true;
      const int v = largest_clade(r, t);
      int u = v;
      while (u != nt && r.tree[u] != e && r.state[static_cast<size_t>(r.tree[u])] == 1) u = r.tree[u];
      r.items = 0;
      if (u == v && v < nt) {
        const int parent = taxonomy_tree[v];
        joinem(fmt("\n    %s gets inside", taxname_out(v)));
        if (parent && parent != nt && *taxo_name(parent))
          joinem(fmt(" (from %s):", taxo_name(parent)));
        else
          joinem(":");
        r.mark[static_cast<size_t>(v)] = 0;
      } else if (u == v) {
        joinem(fmt("\n    Clade of %i taxa gets inside", report_terminals(r, v)));
        print_clade_pieces(r, v, true);
      } else {
        report_paraphyletic(r, t, u, 1, fmt("\n    A paraphyletic group of non-%s inside %s:", name, name), [&](int d) {
          if (d == g)
            joinem("\n       most ", name);
          else
            joinem("\n     ", taxo_name(d));
          return true;
        });
      }
      print_sisters(r, u, r.deepest[static_cast<size_t>(e)], 'B');
    }
  }
  newln();
}

void describe_missed_group(Report& r, int g) {
  const Keep<bool> unbroken(r.breaks, false);
  optimize_one_group(r, 0, 0);
  set_marks(r, true, 0, false);
  for (int t = 0; t < nt; ++t) {
    if (!(r.mark[static_cast<size_t>(t)] & 1)) continue;
    refresh_marks(r);  // the clade is of members not reported yet
    const int v = largest_clade(r, t);
    int u = v;
    while (u != nt && r.state[static_cast<size_t>(r.tree[u])] == 2) u = r.tree[u];
    if (u == v && v < nt) {
      joinem("\n    ", taxname_out(v));
      r.mark[static_cast<size_t>(v)] = 0;
    } else if (u == v) {
      joinem(fmt("\n    Clade of %i taxa:", report_terminals(r, v)));
      print_clade_pieces(r, v, false);
    } else {
      report_paraphyletic(r, t, u, 2, "\n    Paraphyletic group:", [&](int d) {
        if (d == g) {
          joinem("\n       most ", taxo_name(g));
          return true;
        }
        if (!taxon_in_category(d, g)) return false;
        joinem("\n       ", taxo_name(d));
        return true;
      });
    }
    print_sisters(r, u, -1, 'M');
  }
  newln();
}

}  // namespace

void describe_taxonomy() {
  const bool missed = gotc('!');
  const int n = gtnu();
  isatree(n);
  const int* tree = mem_tree[n];
  const std::vector<signed char> selected = chosen_taxo_nodes();
  make_taxo_list();
  joinem(fmt("\nVerbose description of taxonomy on tree %i:\n\n", n));
  Report r;
  r.tree = tree;
  const size_t slots = static_cast<size_t>(nodz) + 1;
  r.kids.assign(slots, {});
  for (int v = 0; v < tree[nt]; ++v)
    if (v != nt && tree[v]) r.kids[static_cast<size_t>(tree[v])].push_back(v);
  r.matched.assign(slots, 0);
  r.added.assign(slots, 0);
  r.subtracted.assign(slots, 0);
  r.deepest.assign(slots, 0);
  r.first.assign(slots, 0);
  std::vector<int> present(slots, 0);
  const std::vector<int> order(list_of_taxonomic_categs, list_of_taxonomic_categs + num_of_taxonomic_categs);
  for (int g : order) {
    if (g <= nt) continue;
    dildit(0, 0, "Working");
    const int node = find_similar_group(taxonomy_tree, g, tree, 1);
    present[static_cast<size_t>(g)] = taxtotal;
    if (!node) continue;
    r.matched[static_cast<size_t>(g)] = node;
    r.added[static_cast<size_t>(g)] = taxadded;
    r.subtracted[static_cast<size_t>(g)] = taxsubtr;
    r.deepest[static_cast<size_t>(node)] = g;
    if (!r.first[static_cast<size_t>(node)]) r.first[static_cast<size_t>(node)] = g;
  }
  for (int g : order) {
    if (g <= nt || selected[static_cast<size_t>(g)] <= 0) continue;
    r.member.assign(static_cast<size_t>(nt), 0);
    for (int t = 0; t < nt; ++t) r.member[static_cast<size_t>(t)] = tree[t] && taxon_in_category(t, g);
    joinem(fmt("%s (%i taxa):", taxo_name(g), present[static_cast<size_t>(g)]));
    const int e = r.matched[static_cast<size_t>(g)];
    if (!e) {
      if (missed) {
        describe_missed_group(r, g);
      } else {
        joinem("\n    not found!");
        newln();
      }
    } else if (!r.added[static_cast<size_t>(g)] && !r.subtracted[static_cast<size_t>(g)]) {
      newln();
      joinem("    ", "monophyletic\n");
    } else {
      describe_fugatos(r, g, e);
    }
  }
  newln();
  erdil();
}
