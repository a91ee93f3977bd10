// Taxonomic groups shown on trees: painted in up to ten colours, every
// terminal taking the colour of its group and the internal nodes theirs by
// parsimony, stored as tree tags (taxonomy :); or labelled with their fits
// and chosen groups shrunk to one line (taxonomy <).
#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/taxonomy.h"
#include "core/core.h"
#include "data/data.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "trees/trees.h"

// Points into legend_pointers, so it is null until the first colouring. In row i only the first
// numofstatecodes[i] entries count.
int** listofstatecodes = nullptr;
int numofstatecodes[10] = {};
// max_taxonomic_color is the highest colour index entered in the legend, and is also 0 when
// nothing was entered. skip_tree_display holds for one colouring: color_taxonomic_groups clears it
// as it reads it.
int max_taxonomic_color = 0, displaying_taxonomy = 0, skip_tree_display = 0;

void skip_next_tree_display() { skip_tree_display = 1; }

namespace {

// Colours are the bits 0 to 9 (1 to 512), so with this bit a node's set has 11 states, and
// ALL_STATES is all of them: 2 * 1024 - 1 = 2047.
constexpr int NO_COLOUR = 1024;  // bit 10: a terminal of no painted group
constexpr int ALL_STATES = 2047;

// The colour states of one colouring: one per node, and the colour handed out last.
struct Painting {
  std::vector<int> stateof;
  // Starting at the last colour makes the first next() return 1. After 512 the count wraps, so an
  // eleventh group shares the colour of the first.
  int current = 512;
  int next() {
    current = current == 512 ? 1 : current << 1;
    return current;
  }
};

// The rows of the legend, kept until the next colouring replaces them so
// that a viewer showing the colours can read it.
std::vector<std::vector<int>> legend_rows;
// Holds addresses inside legend_rows, so whatever resizes those rows must fill this again, as
// start_painting does.
std::vector<int*> legend_pointers;

// Lays out the legend and starts every terminal without colour.
void start_painting(Painting& p) {
  legend_rows.assign(10, std::vector<int>(static_cast<size_t>(std::max(nodz, 1)), 0));
  legend_pointers.clear();
  for (auto& row : legend_rows) legend_pointers.push_back(row.data());
  listofstatecodes = legend_pointers.data();
  std::fill(numofstatecodes, numofstatecodes + 10, 0);
  max_taxonomic_color = 0;
  p.stateof.assign(static_cast<size_t>(nodz) + 1, 0);
  for (int t = 0; t < nt; ++t) p.stateof[static_cast<size_t>(t)] = NO_COLOUR;
  // subdivisions relies on these clade sizes in taxnum. The child lists are shared with every tree
  // walked later, so they have to be rebuilt when another tree has used them.
  nodsizes(taxonomy_tree, taxnum);
  mksis(taxonomy_tree);
}

// Adds a named node of the taxonomy to the row of its colour in the legend.
void put_in_codelist(int v, int colour) {
  // A group without a name gets no legend entry, but paint still gives its terminals the colour.
  if (!*taxo_name(v)) return;
  // Turns the colour bit into its row number: 8 gives 3. NO_COLOUR gives 10 and is turned away by
  // the next test.
  const int index = std::countr_zero(static_cast<unsigned>(colour));
  if (index > 9) return;
  listofstatecodes[index][numofstatecodes[index]++] = v;
  max_taxonomic_color = std::max(max_taxonomic_color, index);
}

// Paints node v of the taxonomy: every terminal below it takes the colour.
void paint(Painting& p, int v, int colour) {
  put_in_codelist(v, colour);
  // Overwrites whatever colour a terminal had, so with nested groups the one painted last wins.
  // Callers that want subgroups to show must paint the outer group first.
  for (int t = 0; t < nt; ++t)
    if (taxon_in_category(t, v)) p.stateof[static_cast<size_t>(t)] = colour;
}

void color_ALL_taxonomic_groups(Painting& p) {
  std::vector<int> list(static_cast<size_t>(nodz) + 1);
  const int n = mkoptlist(list.data(), taxonomy_tree);
  // The list has parents before their descendants, so each subgroup is painted over the group
  // around it. The root is left out, and terminals directly below it stay without colour unless
  // they are named.
  for (int i = 0; i < n; ++i)
    if (list[static_cast<size_t>(i)] != nt) paint(p, list[static_cast<size_t>(i)], p.next());
  // Named terminals come after the groups, as their own colour has to replace that of the group
  // they lie in.
  for (int t = 0; t < nt; ++t)
    if (*taxo_name(t)) {
      const int colour = p.next();
      p.stateof[static_cast<size_t>(t)] = colour;
      put_in_codelist(t, colour);
    }
}

// The nodes that a "\\" selection divides the listed nodes into.
std::vector<int> subdivisions(const std::vector<signed char>& listed, int level, int min_size) {
  std::vector<int> found, levels(static_cast<size_t>(nodz) + 1, 0);
  const int count = taxonomy_nodes_in_use();
  // Each listed group starts its own walk, so with nested groups listed the same node can be found
  // more than once. Terminals that are listed are not starting points.
  for (int start = nt; start < count; ++start) {
    if (listed[static_cast<size_t>(start)] <= 0) continue;
    std::deque<int> queue{start};
    levels[static_cast<size_t>(start)] = 0;
    while (!queue.empty()) {
      const int v = queue.front();
      queue.pop_front();
      bool named_child = false;
      if (v >= nt)
        for (int k = lef[v]; k >= 0; k = sis[k]) named_child = named_child || *taxo_name(k);
      // A node is divided only when it has a named child and more than min_size taxa: with
      // min_size 5, a group of 5 stays whole and one of 6 is divided.
      if (v >= nt && named_child && taxnum[v] > min_size) {
        for (int k = lef[v]; k >= 0; k = sis[k]) {
          // A child that reaches the level asked for is a result if named and is dropped if not;
          // one above that level is queued to be divided in turn. With level 2, the children of
          // the start are queued and their children become results.
          levels[static_cast<size_t>(k)] = levels[static_cast<size_t>(v)] + 1;
          if (levels[static_cast<size_t>(k)] < level)
            queue.push_back(k);
          else if (*taxo_name(k))
            found.push_back(k);
        }
      } else if (*taxo_name(v)) {
        // A node that can't be divided stands for itself, even when it lies above the level asked
        // for, so its taxa are not lost.
        found.push_back(v);
      }
    }
  }
  return found;
}

// Reconstructs the colours of the internal nodes of tree from those of its
// terminals and stores them as the tree tags.
void optimize_taxonomy(const int* tree, const std::vector<int>& stateof) {
  std::vector<int> list(static_cast<size_t>(nodz) + 1), down(static_cast<size_t>(nodz) + 1, 0),
      final_set(static_cast<size_t>(nodz) + 1, 0);
  // The loops below walk lef/sis as child lists of this tree, so nothing that rebuilds them for
  // another tree may come between.
  const int n = mkoptlist(list.data(), tree);
  for (int t = 0; t < nt; ++t)
    down[static_cast<size_t>(t)] = final_set[static_cast<size_t>(t)] = stateof[static_cast<size_t>(t)];
  // Going backwards through the list meets children before their parent. Each set holds the states
  // that need the fewest changes below the node.
  for (int i = n - 1; i >= 0; --i) {
    const int v = list[static_cast<size_t>(i)];
    std::vector<int> kids;
    for (int k = lef[v]; k >= 0; k = sis[k]) kids.push_back(down[static_cast<size_t>(k)]);
    // All bits set is the neutral start for the intersection. A state shared by all children needs
    // no change, and the cases below apply only when there is none.
    int set = ALL_STATES;
    for (int s : kids) set &= s;
    // Two children without a common state: either one costs one change, so both are kept. Sets 1
    // and 2 give 3.
    if (kids.size() == 2 && !set) set = kids[0] | kids[1];
    if (kids.size() == 3 && !set) {
      const int a = kids[0], b = kids[1], c = kids[2];
      // Keeps the states found in at least two of the three children: 1, 1 and 2 give 1. When no
      // two agree, as with 1, 2 and 4, all are kept, giving 7.
      set = ((b | c) & a) | (b & c);
      if (!set) set = a | b | c;
    }
    if (kids.size() > 3 && !set) {
      // The same rule for any number of children: keep the states that the fewest children lack.
      // For 1, 1, 2 and 2, states 0 and 1 are each lacking in two children, so the set is 3. The
      // start value is above any possible count, so state 0 is taken first.
      int fewest = static_cast<int>(kids.size()) + 1;
      for (int s = 0; s < 11; ++s) {
        int lacking = 0;
        for (int k : kids) lacking += !(k >> s & 1);
        if (lacking < fewest) {
          fewest = lacking;
          set = 0;
        }
        if (lacking == fewest) set |= 1 << s;
      }
    }
    down[static_cast<size_t>(v)] = set;
  }
  // Forward through the list the parent's final set is ready before its children need it. The root
  // has no parent and keeps its set from the first pass.
  for (int i = 0; i < n; ++i) {
    const int v = list[static_cast<size_t>(i)];
    if (v == nt) {
      final_set[static_cast<size_t>(v)] = down[static_cast<size_t>(v)];
      continue;
    }
    const int parent = final_set[static_cast<size_t>(tree[v])], own = down[static_cast<size_t>(v)];
    // When the node can hold every state of its parent, taking exactly those avoids a change on
    // the branch: parent 1 and own 3 give 1.
    if ((own & parent) == parent) {
      final_set[static_cast<size_t>(v)] = parent;
      continue;
    }
    // Otherwise, for each parent state s, every state t is priced as one change if t differs from
    // s plus one for each child lacking t, and the cheapest are kept. With parent 1 and children 2
    // and 4, states 0, 1 and 2 all cost 2 and the others 3, so the set is 7.
    int set = 0;
    for (int s = 0; s < 11; ++s) {
      if (!(parent >> s & 1)) continue;
      int best = nodz + 2, chosen = 0;
      for (int t = 0; t < 11; ++t) {
        int cost = t != s;
        for (int k = lef[v]; k >= 0; k = sis[k]) cost += !(down[static_cast<size_t>(k)] >> t & 1);
        if (cost < best) {
          best = cost;
          chosen = 0;
        }
        if (cost == best) chosen |= 1 << t;
      }
      set |= chosen;
    }
    final_set[static_cast<size_t>(v)] = set;
  }
  set_tag_tree(tree);
  const int count = tree[nt];
  // Runs over every node slot, so that slots past the tree's end and nodes not in the tree get an
  // empty tag instead of keeping an earlier text.
  for (int v = 0; v < nodz; ++v) {
    const int s = v < count && (tree[v] || v == nt) ? final_set[static_cast<size_t>(v)] : 0;
    std::string tag;
    // One sure colour is stored as its index, so 8 becomes "3". Ambiguous sets and terminals of no
    // painted group both get the fixed text below.
    if (s && std::has_single_bit(static_cast<unsigned>(s)) && s < NO_COLOUR)
      tag = std::to_string(std::countr_zero(static_cast<unsigned>(s)));
    else if (s)
      tag = "(0,0,0)";
    copy_cut(txtrmsg[v], maxtxtsz, tag);
  }
  mark_tags_stored();
}

// Stores the colouring of tree n as its tags and shows them when a window
// can (the headless program keeps them for ttag).
int show_colouring(int n, const Painting& p, bool skip) {
  optimize_taxonomy(mem_tree[n], p.stateof);
  set_tag_title(fmt("Tree %i", n));
  // The tags are already stored here, so returning 0 means only that nothing was shown.
  if (skip || !gtkAppWindowGlobal) return 0;
  const Keep<int> legend(displaying_taxonomy, 1);
  const Keep<int> unstored = keep_store_treemsg(0);
  show_tree_tags_as_colors();
  return 1;
}

// Shrinks the taxonomic groups selected on tree n, labelling every group the
// tree matches, and draws the tree.
void shrink_groups(int n, const std::vector<signed char>& selected) {
  const int* tree = mem_tree[n];
  clear_clade_shrinks();
  int recovered = 0;
  bool prepare = true;
  std::vector<int> list(static_cast<size_t>(nodz) + 1);
  const int count = mkoptlist(list.data(), taxonomy_tree);
  const std::vector<int> groups(list.begin(), list.begin() + count);
  // One bit per taxon in words of 32, rounded up: 33 taxa need 2 words, and taxon 35 is bit 3 of
  // word 1.
  const int words = (nt + 31) / 32;
  for (int g : groups) {
    if (g == nt) continue;
    dildit(0, 0, fmt("Tree %i", n).c_str());
    // Only the first search prepares, as the tree pair stays the same. The search leaves lef/sis
    // holding the child lists of tree, which the walk over the clade below depends on.
    const int node = find_similar_group(taxonomy_tree, g, tree, prepare);
    prepare = false;
    if (!node) continue;
    ++recovered;
    // Several groups can match the same node, so labels are joined. A group of 5 taxa with 1
    // intruder and none missing ends in "(5+1-0)".
    append_label(nodmsg[node], 2 * Namesize, fmt("%s(%i+%i-%i)", taxo_name(g), taxtotal, taxadded, taxsubtr));
    if (selected[static_cast<size_t>(g)] <= 0) continue;
    // The node becomes a shrunk clade named by its label.
    CladeShrink& s = tshrink[node - nt];
    s.defined = s.shown = 1;
    std::fill(s.taxa, s.taxa + words, 0u);
    s.count = 0;
    double sum = 0;
    std::vector<int> stack{node};
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      if (v < nt) {
        s.taxa[v / 32] |= 1u << (v % 32);
        ++s.count;
        sum += v;
        continue;
      }
      for (int k = lef[v]; k >= 0; k = sis[k]) stack.push_back(k);
    }
    s.mean = s.count ? sum / s.count : 0;
    // The label moves from the node to the shrunk clade. A later group matching this node starts a
    // new label, and if it is selected too, its name replaces this one.
    copy_cut(s.name, Namesize, nodmsg[node]);
    nodmsg[node][0] = 0;
  }
  recount_shrinks();
  erdil();
  std::snprintf(treetitle, sizeof treetitle, "Taxonomy on tree %i (with %i of %i groups)", n, recovered,
                taxonomy_groups());
  drawtree(tree, nt);
  newln();
}

}  // namespace

void color_taxonomic_groups() {
  std::vector<signed char> trees(static_cast<size_t>(trees_in_mem), 0);
  // Without a list every tree is chosen, so leaving it out works only when a single tree is in
  // memory; otherwise the count below raises the error.
  if (!read_scope(trees.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(trees.begin(), trees.end(), 1);
  int chosen = -1, many = 0;
  for (int n = 0; n < trees_in_mem; ++n)
    if (trees[static_cast<size_t>(n)] > 0) {
      if (chosen < 0) chosen = n;
      ++many;
    }
  if (many > 1) errmsg("On character-mode versions, you must specify a single tree for color-mapping");
  Painting p;
  start_painting(p);
  // strchr also finds the terminating zero, so a next character of 0 needs its own test to count
  // as no selection.
  if (!std::strchr("/\\=", peep()) || !peep()) color_ALL_taxonomic_groups(p);
  std::vector<signed char> listed(static_cast<size_t>(nodz) + 1, 0);
  for (int c = peep(); c == '/' || c == '\\' || c == '='; c = peep()) {
    gtch();
    // One colour is drawn per selection before its arguments are read. "/" uses it for all its
    // groups, while "=" and "\\" use it for the first node found and draw a new one for each
    // further node.
    const int colour = p.next();
    if (c == '=') {
      if (!rdfilename()) errmsg("Expected a category name");
      const std::string pattern = cmdname;
      bool first = true;
      for (int v = 0; v < taxonomy_nodes_in_use(); ++v)
        if (name_holds_pattern(taxo_name(v), pattern)) {
          paint(p, v, first ? colour : p.next());
          first = false;
        }
      continue;
    }
    int level = 0, min_size = 0;
    if (c == '/') {
      level = number_right_behind();
      if (sign_right_behind('>')) {
        min_size = number_right_behind();
        if (min_size < 1 || min_size > nt) myerr("Sub-division size must be 1-%i", nt);
      }
      if (level > 0 || min_size > 0)
        warnem(
            "Subdivision level (S) and min. group size (M)\nare ignored for group-coloring.\nIf you REALLY want "
            "divisions, use \"\\M>S\" instead of \"/M>S\"");
      get_list_of_categories(listed.data());
      for (int v = nt; v < taxonomy_nodes_in_use(); ++v)
        if (listed[static_cast<size_t>(v)] > 0) paint(p, v, colour);
      continue;
    }
    read_level_and_size(1, 1, level, min_size);
    get_list_of_categories(listed.data());
    // subdivisions reads lef/sis, so they are made those of the taxonomy again after the
    // categories have been read.
    mksis(taxonomy_tree);
    const std::vector<int> parts = subdivisions(listed, level, min_size);
    for (size_t i = 0; i < parts.size(); ++i) paint(p, parts[i], i ? p.next() : colour);
  }
  if (chosen < 0) return;
  const bool skip = skip_tree_display != 0;
  skip_tree_display = 0;
  show_colouring(chosen, p, skip);
}

int color_taxonomic_groups_for_GTK(int n, int skip) {
  isatree(n);
  Painting p;
  start_painting(p);
  std::vector<int> list(static_cast<size_t>(nodz) + 1);
  const int count = mkoptlist(list.data(), taxonomy_tree);
  // Marked groups are painted outer before inner, and marked terminals after them, so the
  // narrowest mark decides a terminal's colour. With nothing marked, every terminal stays without
  // colour.
  for (int i = 0; i < count; ++i) {
    const int v = list[static_cast<size_t>(i)];
    if (v != nt && MarkedNod && MarkedNod[v]) paint(p, v, p.next());
  }
  for (int t = 0; t < nt; ++t)
    if (MarkedNod && MarkedNod[t] && *taxo_name(t)) {
      const int colour = p.next();
      p.stateof[static_cast<size_t>(t)] = colour;
      put_in_codelist(t, colour);
    }
  // With skip set the tags are stored without display and skip itself is returned, so here a
  // result other than 0 does not mean that anything was shown.
  if (skip) {
    optimize_taxonomy(mem_tree[n], p.stateof);
    set_tag_title(fmt("Tree %i", n));
    return skip;
  }
  return show_colouring(n, p, false);
}

void create_taxonomic_shrinks() {
  if (allow_shrinkings != 1 || !tshrink) errmsg("Shrinkings are not allowed (they were disabled!)");
  tplotmem();
  std::vector<signed char> trees(static_cast<size_t>(trees_in_mem), 0);
  // Without a tree list the first tree in memory is used; with one, only the first tree chosen.
  int chosen = 0;
  if (read_scope(trees.data(), 0, trees_in_mem, "tree", nullptr)) {
    chosen = -1;
    for (int n = 0; n < trees_in_mem && chosen < 0; ++n)
      if (trees[static_cast<size_t>(n)] > 0) chosen = n;
    if (chosen < 0) errmsg("Must specify a tree to shrink");
  }
  std::vector<signed char> selected;
  // No selection means that nothing is shrunk and the groups are only labelled, unlike
  // chosen_taxo_nodes, where it means all nodes.
  if (!get_full_taxo_list(selected)) selected.assign(static_cast<size_t>(nodz) + 1, 0);
  shrink_groups(chosen, selected);
}

void shrink_taxonomic_groups_for_GTK(int n) {
  isatree(n);
  if (allow_shrinkings != 1 || !tshrink) errmsg("Shrinkings are not allowed (they were disabled!)");
  tplotmem();
  std::vector<signed char> selected(static_cast<size_t>(nodz) + 1, 0);
  // Without marks the selection stays empty, so the tree is drawn with labels only.
  if (MarkedNod)
    for (int v = 0; v < nodz; ++v) selected[static_cast<size_t>(v)] = MarkedNod[v] ? 1 : 0;
  shrink_groups(n, selected);
}
