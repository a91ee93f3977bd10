// Apomorphy lists: the characters that change unambiguously on each branch
// of the trees in memory, drawn on the trees or listed as text, and the
// synapomorphies common to several trees, shown on their strict consensus.
//
// A change counts only when the final state sets of a node and of its
// ancestor (after a full optimisation) share no state.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "output/mapping_support.h"
#include "trees/trees.h"

namespace {

bool has_name(int c) { return charnames && charnames[c] && *charnames[c]; }

// The name of point p of landmark character c, when names are on and it has one.
const char* point_name(int c, int p) {
  if (!use_charnames || !statenames || !statenames[c]) return nullptr;
  if (p >= maxstate) return nullptr;
  return statenames[c][p];
}

// The numbers in a list, separated by commas.
std::string comma_list(const std::vector<int>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) text += ",";
    text += std::to_string(items[i]);
  }
  return text;
}

// ---------------------------------------------------------------------------
// Single trees
// ---------------------------------------------------------------------------

struct ApoRun {
  bool text = false;
  int landmark = -1;  // the landmark character of "!", else -1
  std::vector<signed char> trees;
};

// The cell of character c shown at node n below a: a terminal missing in a
// character of ambiguous homology shows the states that its alignments
// reached best from a give it.
uint32_t shown_cell(int c, int n, int a) {
  const uint32_t x = node_row_cell(n, c);
  if (n < nt && x == MISSING && homology_level(c) >= 0) return states_for_ambaln_terminal(c, n, a);
  return x;
}

// The characters that character c of a set of ambiguous homology is
// homologous to at node n and at its ancestor a, with their texts; the
// homology changes on the branch when the two lists share no value (an
// empty list stands for c itself).
struct Homology {
  int node[33] = {}, ancestor[33] = {};
  int node_count = 0, ancestor_count = 0;
  std::string node_text, ancestor_text;
  bool changes = false;
  Homology(int c, int n, int a) {
    node_count = do_ambalns_for_mapping(c, n, a, node_text, node);
    ancestor_count = do_ambalns_for_mapping(c, a, 0, ancestor_text, ancestor);
    if (!node_count) node[node_count++] = nc;
    if (!ancestor_count) ancestor[ancestor_count++] = nc;
    changes = std::none_of(node, node + node_count, [&](int v) {
      return std::find(ancestor, ancestor + ancestor_count, v) != ancestor + ancestor_count;
    });
  }
};

// The characters (or points of the landmark character) changing on the
// branch of n; extra gets "|h@c" for each base character c of a set of
// ambiguous homology whose homology changes there to the single homolog h.
std::vector<int> changing(const ApoRun& run, int n, int a, std::string& extra) {
  std::vector<int> items;
  if (run.landmark >= 0) {
    for (int p = 0; p < output_kind(CharKind::landmarks).points(run.landmark); ++p)
      if (output_kind(CharKind::landmarks).point_moves(n, a, run.landmark, p)) items.push_back(p);
    return items;
  }
  for (int c = 0; c < nc; ++c) {
    if (!charcodes[c].active) continue;
    const int level = homology_level(c);
    if (level < 0) {
      if (changes_on_branch(c, n, a)) items.push_back(c);
      continue;
    }
    if (cells_change(c, shown_cell(c, n, a), node_row_cell(a, c))) items.push_back(c);
    if (level > 0) continue;
    const Homology h(c, n, a);
    if (h.changes && h.node_count == 1) extra += fmt("|%i@%i", h.node[0] == nc ? c : h.node[0], c);
  }
  return items;
}

void draw_apomorphies(const ApoRun& run, const int* tree, int number) {
  const int count = tree[nt];
  for (int n = 0; n < count; ++n) {
    if (n == nt || (n < nt && !tree[n])) {
      put_label(n, "");
      continue;
    }
    std::string extra;
    put_label(n, comma_list(changing(run, n, tree[n], extra)) + extra);
  }
  if (run.landmark >= 0)
    std::snprintf(treetitle, sizeof treetitle, "Landmarks (in char. %i) moving in tree %i", run.landmark, number);
  else
    std::snprintf(treetitle, sizeof treetitle, "Synapomorphies for tree %i", number);
}

// The text of a side of a change of homology alone: its text without the
// leading "/", or "[-]" for a character above the base level shown as itself.
std::string homology_side(int c, const std::string& text) {
  const std::string bare = text.empty() ? text : text.substr(1);
  return bare == "(=)" && homology_level(c) > 0 ? "[-]" : bare;
}

// The line of character c of a set of ambiguous homology on the branch of
// n, when its states or its homology change there.
bool list_homology_change(int c, int n, int a) {
  const uint32_t x = shown_cell(c, n, a);
  const bool states = cells_change(c, x, node_row_cell(a, c));
  const Homology h(c, n, a);
  if (!states && !h.changes) return false;
  joinem("      ");
  writechar(c);
  joinem(": ");
  auto node_states = [&] {
    if (x == node_row_cell(n, c))
      writestates(c, n);
    else
      inttostates(x, c);
  };
  if (!h.changes) {
    writestates(c, a);
    joinem(" --> ");
    node_states();
  } else if (states) {
    writestates(c, a);
    joinem(" ", h.ancestor_text, " --> ");
    node_states();
    joinem(" ", h.node_text);
  } else {
    joinem(" ", homology_side(c, h.ancestor_text), " --> ", " ", homology_side(c, h.node_text));
  }
  joinem(" \n");
  return true;
}

void list_apomorphies(const int* tree, int number) {
  joinem(" \n");
  spewem("Tree", number, ":");
  const int count = tree[nt];
  for (int n = 0; n < count; ++n) {
    if (n == nt || (n < nt && !tree[n])) continue;
    const int a = tree[n];
    if (n < nt)
      spewem("   ", taxname[n], ":");
    else
      spewem("   Node", n, ":");
    bool printed = false;
    for (int c = 0; c < nc; ++c) {
      if (!charcodes[c].active) continue;
      if (homology_level(c) >= 0) {
        printed = list_homology_change(c, n, a) || printed;
        continue;
      }
      if (!changes_on_branch(c, n, a)) continue;
      printed = true;
      joinem("      ");
      writechar(c);
      joinem(": ");
      if (is_landmark_char(c)) {
        joinem("point(s) ");
        bool first = true;
        for (int p = 0; p < output_kind(CharKind::landmarks).points(c); ++p) {
          if (!output_kind(CharKind::landmarks).point_moves(n, a, c, p)) continue;
          if (!first) joinem(", ");
          first = false;
          const char* name = point_name(c, p);
          joinem(name ? std::string(name) : std::to_string(p));
        }
        joinem(" \n");
        continue;
      }
      writestates(c, a);
      joinem(" --> ");
      writestates(c, n);
      joinem(" \n");
    }
    if (!printed) spewem(n < nt ? "      No autapomorphies" : "      No synapomorphies");
  }
}

// Optimises tree number for the run (only the landmark character of "!").
void optimise_for_apo(const ApoRun& run, int number) {
  if (number >= trees_in_mem) errmsg("Tree-buffer has", trees_in_mem, "trees");
  std::vector<uint8_t> active;
  if (run.landmark >= 0) {
    active.resize(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c) active[c] = charcodes[c].active;
  }
  // The flags come back however the optimisation ends.
  struct ActiveBack {
    std::vector<uint8_t>& flags;
    ~ActiveBack() {
      for (size_t c = 0; c < flags.size(); ++c) charcodes[c].active = flags[c];
    }
  } back{active};
  if (run.landmark >= 0)
    for (int c = 0; c < nc; ++c) charcodes[c].active = c == run.landmark;
  optimize_for_report(mem_tree[number]);
}

void single_tree_apo(ApoRun& run) {
  optmem();
  if (!run.text) tplotmem();
  if (run.landmark == -2) {
    const int c = gtnu();
    if (c < 0) errmsg("Must give character number");
    if (c >= nc) errmsg("Character number", c, "?");
    if (!is_landmark_char(c)) errmsg("Option \"apo!\" is applicable only to landmark characters");
    run.landmark = c;
  }
  run.trees = read_tree_mask();
  LabelArray labels;
  int step = 1;
  for (int i = 0; i >= 0 && i < trees_in_mem && step; i += step) {
    if (run.trees[i] <= 0) continue;
    optimise_for_apo(run, i);
    if (run.text) {
      list_apomorphies(mem_tree[i], i);
      continue;
    }
    labels.clear();
    draw_apomorphies(run, mem_tree[i], i);
    step = drawtree(mem_tree[i], nt);
  }
  erdil();
}

// ---------------------------------------------------------------------------
// Several trees: synapomorphies common to all of them
// ---------------------------------------------------------------------------

// Per consensus node, for each active base character of a set of ambiguous
// homology, the homologs it has in every tree where its homology changes on
// the node's branch: flags over the characters and nc (the character itself),
// all set at the start.
class CommonHomologs {
 public:
  explicit CommonHomologs(int count) : count_(count) {
    flags_.resize(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c)
      if (charcodes[c].active && homology_level(c) == 0)
        flags_[static_cast<size_t>(c)].assign(static_cast<size_t>(count_) * static_cast<size_t>(nc + 1), 1);
  }
  bool any() const {
    return std::any_of(flags_.begin(), flags_.end(), [](const std::vector<uint8_t>& f) { return !f.empty(); });
  }
  bool kept(int c) const { return !flags_[static_cast<size_t>(c)].empty(); }
  // The branch of consensus node m is that of node u below a in a tree.
  void follow(int c, int m, int u, int a) {
    if (!kept(c)) return;
    const Homology h(c, u, a);
    uint8_t* bits = at(c, m);
    if (!h.changes) {
      for (int l = 0; l < nc; ++l)
        if (other_part(c, l)) bits[l] = 0;
      bits[nc] = 0;
      return;
    }
    for (int v = 0; v <= nc; ++v)
      if (bits[v] && std::find(h.node, h.node + h.node_count, v) == h.node + h.node_count) bits[v] = 0;
  }
  // Consensus node m is missing from a tree: no homology is common at m.
  void lost(int m) {
    for (std::vector<uint8_t>& f : flags_)
      if (!f.empty())
        std::fill(f.begin() + static_cast<long>(m) * (nc + 1), f.begin() + static_cast<long>(m + 1) * (nc + 1), 0);
  }
  // The characters of other parts of c's set held at m, in increasing order.
  std::vector<int> others(int c, int m) const {
    std::vector<int> list;
    if (!kept(c)) return list;
    for (int l = 0; l < nc; ++l)
      if (other_part(c, l) && at(c, m)[l]) list.push_back(l);
    return list;
  }
  // The single homolog of c at m (nc: c itself), or -1 when there are none or several.
  int single(int c, int m) const {
    if (!kept(c)) return -1;
    std::vector<int> list = others(c, m);
    if (at(c, m)[nc]) list.push_back(nc);
    return list.size() == 1 ? list[0] : -1;
  }

 private:
  int count_;
  std::vector<std::vector<uint8_t>> flags_;
  static bool other_part(int c, int l) {
    const OutputKind& k = output_kind(CharKind::links);
    return l != c && k.alignment_set(l) == k.alignment_set(c) && k.alignment_level(l) > 0;
  }
  uint8_t* at(int c, int m) {
    return flags_[static_cast<size_t>(c)].data() + static_cast<size_t>(m) * static_cast<size_t>(nc + 1);
  }
  const uint8_t* at(int c, int m) const {
    return flags_[static_cast<size_t>(c)].data() + static_cast<size_t>(m) * static_cast<size_t>(nc + 1);
  }
};

// The name of the part of its set that holds character c (c itself for nc).
std::string part_of(int c, int h) { return output_kind(CharKind::links).part_name(h == nc ? c : h); }

// Whether character c changes on the branch from a to u, a missing terminal
// of a set of ambiguous homology read as the states shown for it.
bool changes_in_tree(int c, int u, int a) {
  if (homology_level(c) < 0) return changes_on_branch(c, u, a);
  return cells_change(c, shown_cell(c, u, a), node_row_cell(a, c));
}

void check_collapsing_rule() {
  if (current_collapsing_rule() > 3)
    errmsg("Cannot calculate consensus for common mapping with swap-collapsing or rule 4");
}

// The symbols of a state set by the data type of the character; with a null
// buffer only their number.
int state_numbers(int c, uint32_t set, std::string* out) {
  const char* table = state_mask;
  if (charcodes[c].datatype == 2)
    table = dna_mask;
  else if (charcodes[c].datatype > 2)
    table = prot_mask;
  const int table_size = table == dna_mask ? 5 : table == prot_mask ? 22 : 32;
  std::string text;
  const uint32_t top = 1u << (8 * celldim - 1);
  if (is_complex_member(c) && (set & top)) {
    text = "[-]";
    set &= ~top;
  }
  for (int s = 0; s < 32; ++s)
    if (set >> s & 1) text += s < table_size ? table[s] : state_mask[s];
  if (out) *out += text;
  return static_cast<int>(text.size());
}

// Label of mode "]": the flagged characters, one a line.
std::string apotext_stri(const std::vector<unsigned char>& flags) {
  std::string text;
  for (int c = 0; c < nc; ++c) {
    if (!flags[c]) continue;
    if (!text.empty()) text += "\\";
    text += has_name(c) ? fmt("%i:%s", c, charnames[c]) : std::to_string(c);
  }
  return text;
}

// Label of mode ">": the flagged characters with the states at both ends,
// and the single homolog of a base character of a set of ambiguous homology
// that no other base character of its set shares there.
std::string apotext_with_states(int node, int parent, const CellRows& rows, const std::vector<unsigned char>& flags,
                                int width, const CommonHomologs& homologs) {
  std::string text;
  for (int c = 0; c < nc; ++c) {
    if (!flags[c]) continue;
    if (!text.empty()) text += "\\";
    const bool states = !is_landmark_char(c) && !charcodes[c].continuous;
    const uint32_t from = states ? rows.get(parent, c) : 0, to = states ? rows.get(node, c) : 0;
    std::string entry = std::to_string(c);
    if (has_name(c)) {
      entry += ":";
      const std::string name = charnames[c];
      if (!width) {
        entry += name;
      } else {
        const int state_part = states ? 2 + state_numbers(c, from, nullptr) + state_numbers(c, to, nullptr) : 0;
        for (char ch : name) {
          entry += ch;
          if (static_cast<int>(entry.size()) + state_part >= width) break;
        }
      }
    }
    if (states) {
      entry += ":";
      state_numbers(c, from, &entry);
      entry += ">";
      state_numbers(c, to, &entry);
    }
    text += entry;
    const int h = homologs.single(c, node);
    if (h < 0) continue;
    bool shared = false;
    for (int k = 0; k < nc && !shared; ++k)
      shared = k != c && flags[k] && homologs.single(k, node) == h &&
               output_kind(CharKind::links).alignment_set(k) == output_kind(CharKind::links).alignment_set(c);
    if (shared) continue;
    auto cut = [width](std::string name) { return width ? name.substr(0, static_cast<size_t>(width / 2)) : name; };
    text += "\\|" + cut(part_of(c, h)) + "@" + cut(part_of(c, c));
  }
  return text;
}

// Each listed tree optimised in turn, with its clade sizes: visit(tree, sizes).
template <class Visit>
void over_optimised_trees(const std::vector<signed char>& trees, Visit visit) {
  const int listed = count_listed(trees);
  std::vector<int> sizes(static_cast<size_t>(nodz));
  int done = 0;
  for (int i = 0; i < trees_in_mem; ++i) {
    if (trees[i] <= 0) continue;
    dildit(done++, listed, "Optimizing");
    int* tree = mem_tree[i];
    nodsizes(tree, sizes.data());
    optimize_for_report(tree);
    visit(tree, sizes.data());
  }
  erdil();
}

void multapotree(int mode) {
  notreeerror();
  int width = 0;
  if (gotc('(')) {
    width = gtnu();
    if (width > 255) errmsg("Column width cannot be more than 255");
    if (width < 0) width = 0;
    if (!gotc(')')) errmsg("Expected closing parenthesis");
  }
  check_collapsing_rule();
  optmem();
  tplotmem();
  const std::vector<signed char> trees = read_tree_mask();
  const int listed = count_listed(trees);
  const CommonTree common(trees);
  const int count = common.nodes();
  // Per consensus node, the characters changing on its branch in every tree so far.
  std::vector<std::vector<unsigned char>> flags(static_cast<size_t>(count));
  for (auto& f : flags) {
    f.assign(static_cast<size_t>(nc), 0);
    for (int c = 0; c < nc; ++c) f[c] = charcodes[c].active;
  }
  CellRows rows(count, true);
  CommonHomologs homologs(count);
  over_optimised_trees(trees, [&](int* tree, const int* sizes) {
    for (int m = count - 1; m >= 0; --m) {
      if (m == nt || (m < nt && !common.tree[m])) continue;
      const int u = common.matching(tree, sizes, m);
      // The homologs are followed in every tree, whether or not the
      // character's states change there.
      if (u < 0) homologs.lost(m);
      for (int c = nc - 1; c >= 0; --c) {
        if (!charcodes[c].active) continue;
        if (u >= 0) homologs.follow(c, m, u, tree[u]);
        if (!flags[m][c]) continue;
        if (u < 0 || !changes_in_tree(c, u, tree[u])) {
          flags[m][c] = 0;
          continue;
        }
        if (mode == 3) {
          rows.merge(m, c, u < nt && homology_level(c) >= 0 ? shown_cell(c, u, tree[u]) : node_row_cell(u, c));
          rows.merge(common.tree[m], c, node_row_cell(tree[u], c));
        }
      }
    }
  });
  LabelArray labels;
  for (int m = 0; m < count; ++m) {
    if (m == nt || (m < nt && !common.tree[m])) continue;
    std::string text;
    if (mode == 1) {
      std::vector<int> items;
      for (int c = 0; c < nc; ++c)
        if (flags[m][c]) items.push_back(c);
      text = comma_list(items);
      for (int k = 0; k < nc; ++k) {
        const std::vector<int> others = homologs.others(k, m);
        for (const int l : others) text += (text.empty() ? "|" : ",|") + std::to_string(l);
        if (!others.empty()) text += "@" + std::to_string(k);
      }
    } else if (mode == 2) {
      text = apotext_stri(flags[m]);
    } else {
      text = apotext_with_states(m, common.tree[m], rows, flags[m], width, homologs);
    }
    put_label(m, text);
  }
  std::snprintf(treetitle, sizeof treetitle, "Synapomorphies common to %i trees", listed);
  if (mode == 1) {
    drawtree(common.tree.data(), nt);
    return;
  }
  const Keep<char> no_breaks = keep_breakable(0);
  Keep<int> tags(new_line_for_tags, 1);
  alt_drawtree(common.tree.data(), nt);
}

void multapotext() {
  notreeerror();
  check_collapsing_rule();
  optmem();
  const std::vector<signed char> trees = read_tree_mask();
  const int listed = count_listed(trees);
  std::vector<signed char> nodes(static_cast<size_t>(nodz), 0);
  const bool some_nodes = gotc('/') && read_scope(nodes.data(), 0, nodz, "node", nullptr);
  const CommonTree common(trees);
  const int count = common.nodes();
  CommonHomologs homologs(count);
  if (homologs.any())
    joinem("\nN.B. Changes in homology for characters of ambiguous\nhomology shown only when occuring in all trees\n");
  if (report_status) {
    newln();
    spewem("Synapomorphies common to", listed, "trees");
    spewem("(Node numbers refer to nodes in consensus)");
  }
  newln();
  // Per consensus node and character: changes in all trees, in some tree;
  // the sets at the node and at its ancestor gathered over the trees.
  std::vector<std::vector<unsigned char>> all(static_cast<size_t>(count)), some(static_cast<size_t>(count));
  for (int m = 0; m < count; ++m) {
    all[m].assign(static_cast<size_t>(nc), 1);
    some[m].assign(static_cast<size_t>(nc), 0);
  }
  std::vector<unsigned char> missing(static_cast<size_t>(nt), 0);
  CellRows at_node(count, true), at_ancestor(count, true);
  auto reported = [&](int m) {
    if (m == nt || (m < nt && !common.tree[m])) return false;
    return !some_nodes || nodes[m] > 0;
  };
  over_optimised_trees(trees, [&](int* tree, const int* sizes) {
    for (int m = 0; m < count; ++m) {
      if (!reported(m)) continue;
      const int u = common.matching(tree, sizes, m);
      if (u < 0) {
        homologs.lost(m);
        std::fill(all[m].begin(), all[m].end(), 0);
        if (m < nt) missing[m] = 1;
        continue;
      }
      for (int c = 0; c < nc; ++c) {
        if (!charcodes[c].active) continue;
        homologs.follow(c, m, u, tree[u]);
        if (!changes_in_tree(c, u, tree[u])) {
          all[m][c] = 0;
          continue;
        }
        some[m][c] = 1;
        if (is_landmark_char(c)) continue;
        at_node.merge(m, c, u < nt && homology_level(c) >= 0 ? shown_cell(c, u, tree[u]) : node_row_cell(u, c));
        at_ancestor.merge(m, c, node_row_cell(tree[u], c));
      }
    }
  });
  // grebs reads the node's row and its ancestor's row: the ancestor's entry
  // points at the sets gathered for the node being printed.
  std::vector<void*> row_pointers(static_cast<size_t>(nodz), nullptr);
  Keep<void**> sets(grebs_sets, row_pointers.data());
  for (int m = 0; m < count; ++m) {
    if (!reported(m)) continue;
    const int parent = common.tree[m];
    row_pointers[m] = at_node.row(m);
    row_pointers[parent] = at_ancestor.row(m);
    if (m < nt)
      spewem("  ", taxname_out(m), ":");
    else
      spewem("   Node", m, ":");
    bool printed = false;
    for (int c = 0; c < nc; ++c) {
      if (!charcodes[c].active || !all[m][c] || !some[m][c]) continue;
      if (!printed) spewem("     All trees:");
      printed = true;
      const int h = homologs.single(c, m);
      if (h >= 0) joinem(fmt("       %s@%s\n", part_of(c, h), part_of(c, c)));
      grebs(m, parent, c);
    }
    bool some_printed = false;
    auto some_header = [&] {
      if (!some_printed) spewem("     Some trees:");
      some_printed = true;
    };
    if (m < nt && missing[m]) {
      some_header();
      joinem("       ", taxname_out(m), " ", "is missing");
      newln();
    }
    for (int c = 0; c < nc; ++c) {
      if (!charcodes[c].active || all[m][c] || !some[m][c]) continue;
      some_header();
      grebs(m, parent, c);
    }
    if (!printed && !some_printed) {
      spewem("     All trees:");
      spewem(m < nt ? "       No autapomorphies:" : "       No synapomorphies");
    }
    newln();
  }
  erdil();
}

}  // namespace

void apocom() {
  if (!trees_in_mem) errmsg("Tree(s) are required");
  ApoRun run;
  int common = 0;
  for (int c = peep(); c == '-' || c == '!' || c == '[' || c == ']' || c == '>'; c = peep()) {
    gtnb();
    if (c == '-') {
      run.text = true;
    } else if (c == '!') {
      run.landmark = -2;
    } else {
      common = c == '[' ? 1 : c == ']' ? 2 : 3;
      if (common > 1) run.text = false;
    }
  }
  if (common) {
    if (run.landmark != -1) errmsg("Cannot use multiple trees for individual landmarks");
    if (run.text) {
      multapotext();
      return;
    }
    if (common == 2 && output_kind(CharKind::links).alignments()) {
      warnem(
          "With characters of ambiguous homology, only available\noption is to map using character states; XOL will "
          "switch to \nthat option automatically. ");
      common = 3;
    }
    multapotree(common);
    return;
  }
  single_tree_apo(run);
}
