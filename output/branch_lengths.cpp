// Branch lengths of the trees in memory: the least number of changes (times
// the weights) that every most parsimonious reconstruction places on each
// branch, the cost of collapsing each branch, or for continuous characters
// the largest increase and decrease of each branch; as tables over nodes or
// as tree drawings with the values on the branches.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "trees/trees.h"

// Measures branches from the state sets that a down pass and an up pass leave in the node rows,
// comparing each node's row with its parent's. The command reads its option symbols first, then
// the choice of trees, and handles the chosen trees one at a time. Minimum lengths and collapsing
// costs end in a table or a drawing, whose return value decides which tree comes next. Increases
// and decreases take a separate path that repeats both passes for one character at a time and
// collects its results through the globals below.
int calcmaxincrdecr = 0;
// Indexed by node slot and held in thousandths; they point at local vectors of
// increases_and_decreases while its passes run.
int *maxblenincr = nullptr, *maxblendecr = nullptr;

namespace {

bool is_landmark(int c) { return (charcodes[c].datatype & 16) || output_kind(CharKind::landmarks).unit_of(c) >= 0; }

// A continuous difference in thousandths, in the scale the data were read in
// when that is asked and the scale is linear.
double in_shown_scale(int c, double thousandths) {
  // Dividing undoes a linear scale only: with scale 10, a difference of 2500 becomes 250. Under a
  // log scale a difference has no such single factor, so it stays as it is, and scale 0 would
  // divide by zero.
  if (display_in_original_scale && cont_scale_back && cont_scale_back[c].logscale == 0 && cont_scale_back[c].scale != 0)
    return thousandths / cont_scale_back[c].scale;
  return thousandths;
}

// The least weighted changes of the discrete characters on the branch
// between n and its parent p (the internal rows hold the final sets), and of
// the continuous characters in *continuous.
long long minimum_length(int n, int p, double* continuous) {
  long long steps = 0;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    // Landmarks are left out here because min_branch_lengths adds their length itself.
    if (!cc.active || is_landmark(c)) continue;
    const uint32_t below = node_cell(n, c), above = node_cell(p, c);
    if (cc.continuous) {
      // A continuous cell packs a range: the lower bound in the low 16 bits, the upper bound in
      // the high 16.
      const long long lo_n = below & 0xFFFF, hi_n = below >> 16, lo_p = above & 0xFFFF, hi_p = above >> 16;
      // The distance between two ranges, zero when they overlap. With 2000-3000 at the node and
      // 4500-5000 at the parent, it is max(0, -3000, 1500) = 1500, which adds 1.5 times the
      // weight.
      const long long gap = std::max({0LL, lo_n - hi_p, lo_p - hi_n});
      *continuous += in_shown_scale(c, static_cast<double>(gap)) / 1000 * cc.weight;
      continue;
    }
    // A shared state lets both ends agree, so the branch needs no change.
    if (below & above) continue;
    if (output_kind(CharKind::links).units() && output_kind(CharKind::links).unit_of(c) >= 0) {
      // The top bit of a cell stands for inapplicable: with celldim 4 that is bit 31.
      const uint32_t inapplicable = 1u << (8 * celldim - 1);
      // The sets are disjoint at this point, so the parent lacks the inapplicable bit: becoming
      // inapplicable is free, while the reverse is charged below.
      if (below & inapplicable) continue;
      if (above & inapplicable) {
        // Becoming applicable costs the dearest change the character allows: the largest
        // off-diagonal entry of its cost matrix, minsteps if additive, otherwise 1.
        long long most = 1;
        if (cc.sankoff && cc.costs) {
          most = 0;
          for (int a = 0; a < maxstate && a < 32; ++a)
            for (int b = 0; b < maxstate && b < 32; ++b)
              if (a != b) most = std::max<long long>(most, cc.costs[a][b]);
        } else if (cc.additive) {
          most = cc.minsteps;
        }
        steps += most * cc.weight;
        continue;
      }
    }
    // The parent's set goes first, since a cost matrix may charge differently for the two
    // directions.
    if (cc.sankoff)
      steps += static_cast<long long>(cheapest_change(cc, above, below)) * cc.weight;
    else if (cc.additive)
      steps += static_cast<long long>(shifts_until_meeting(below, above)) * cc.weight;
    else
      steps += cc.weight;
  }
  return steps;
}

// The options of blength.
struct Options {
  bool draw = false, collapse = false, increase = false, decrease = false, preview = false;
};

Options read_options() {
  Options o;
  // Symbols may come in any order and number; the first other character is left unread for the
  // tree choice.
  for (int c = peep(); c == '*' || c == '/' || c == '>' || c == '[' || c == '<' || c == ']' || c == '!'; c = peep()) {
    gtnb();
    if (c == '*') o.draw = true;
    if (c == '/') o.collapse = true;
    if (c == '>' || c == '[') o.increase = true;
    if (c == '<' || c == ']') o.decrease = true;
    if (c == '!') o.preview = preview_trees && !store_treemsg;
  }
  return o;
}

void set_title(const std::string& text) { std::snprintf(tabletitle, sizeof tabletitle, "%s", text.c_str()); }

// Labels every node slot with its value (the root's label empty) and draws
// the tree; the drawing's step to the next tree.
int draw_values(int* tree, const std::string& title, const std::vector<std::string>& labels) {
  tplotmem();
  // Bounds each label; longer text is cut off, not written past the limit.
  const size_t room = 2 * static_cast<size_t>(Namesize);
  for (int v = 0; v < tree[nt]; ++v) std::snprintf(nodmsg[v], room, "%s", labels[static_cast<size_t>(v)].c_str());
  nodmsg[nt][0] = 0;
  std::snprintf(treetitle, sizeof treetitle, "%s", title.c_str());
  return drawtree(tree, nt);
}

// The minimum branch lengths of one tree: the step to the next tree.
int minimum_lengths(int i, const Options& o) {
  int* tree = mem_tree[i];
  // The root's slot holds the number of node slots in use, not a parent.
  const int count = tree[nt];
  const bool floats = num_continuous_chars || actlandnc;
  const std::vector<double> values = min_branch_lengths(i);
  if (o.draw || o.preview) {
    std::vector<std::string> labels(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
      const double v = values[static_cast<size_t>(n)];
      std::string text;
      if (!floats)
        text = fmt("%i", static_cast<int>(v));
      else if (!actlandnc)
        text = fmt("%.3f", v);
      else
        text = fmt(o.preview ? "%.5f" : fmt("%%.%if", table_precision).c_str(), v);
      labels[static_cast<size_t>(n)] = o.preview ? "(:" + text + ")" : text;
    }
    return draw_values(tree, fmt(o.preview ? "Tree %i (branch lengths)" : "Tree %i min. branch lengths", i), labels);
  }
  set_title(fmt("Tree %i, min. branch lengths", i));
  if (!floats) {
    // Without continuous or landmark characters the values are whole numbers, so the conversion
    // loses nothing; the -1 marks survive it.
    std::vector<int> ints(values.begin(), values.end());
    return printable(0, count, ints.data());
  }
  // Both settings must last until the table is printed, so they are held to the end of the
  // function.
  const Keep<char> no_breaks = keep_breakable(0);
  const Keep<int> precision = keep_table_precision(actlandnc ? table_precision : 3);
  return printable_floats(0, count, values.data());
}

// The costs of collapsing each branch of one tree: the step to the next tree.
int collapsing_costs(int i, const Options& o) {
  int* tree = mem_tree[i];
  std::vector<double> costs(static_cast<size_t>(nodz), -1);
  {
    // The block limits the changed setting to the cost calculation.
    const Keep<int> piwe = keep_dopiwe(1);
    save_min_collapsing_costs(i, costs.data());
  }
  const int count = tree[nt];
  std::vector<int> root_children;
  for (int v = 0; v < count; ++v)
    if (v != nt && tree[v] == nt) root_children.push_back(v);
  // Two branches at a binary root are halves of a single branch of the unrooted tree, so
  // collapsing one of them loses no group and costs 0.
  if (root_children.size() == 2)
    for (int v : root_children) costs[static_cast<size_t>(v)] = 0;
  if (o.draw || o.preview) {
    std::vector<std::string> labels(static_cast<size_t>(count));
    // Starts past the root, so terminals keep empty labels: only internal branches can collapse.
    for (int v = nt + 1; v < count; ++v)
      labels[static_cast<size_t>(v)] = o.preview
                                           ? fmt("(:%.3f)", costs[static_cast<size_t>(v)])
                                           : fmt(fmt("%%.%if", table_precision).c_str(), costs[static_cast<size_t>(v)]);
    return draw_values(tree, fmt(o.preview ? "Tree %i (branch lengths)" : "Tree %i min. branch lengths", i), labels);
  }
  if (userdef_weighting_func)
    set_title(fmt("Tree %i, cost of branch collapsing (user weighting function)", i));
  else
    set_title(fmt("Tree %i, cost of branch collapsing (under k=%.5f)", i, konk));
  return printable_floats(nt + 1, count, costs.data());
}

// blength < or >: the largest decrease or increase of each branch of the
// continuous characters, drawn on the trees.
void increases_and_decreases(const TreeChoice& trees, const Options& o) {
  if (!num_continuous_chars) errmsg("Decreases/increases valid only for continuous characters (none in matrix)");
  std::vector<signed char> listed(static_cast<size_t>(std::max(nc, 1)), 0);
  if (peep() == '/') {
    gtnb();
    read_scope(listed.data(), 0, nc, "character", charnames);
  } else {
    // With no list given, all continuous characters are taken; they occupy the first
    // num_continuous_chars positions.
    std::fill(listed.begin(), listed.begin() + num_continuous_chars, 1);
  }
  std::vector<int> chars;
  // Discrete characters named in the list are dropped silently unless nothing else remains.
  for (int c = 0; c < num_continuous_chars; ++c)
    if (listed[static_cast<size_t>(c)] > 0 && charcodes[c].continuous) chars.push_back(c);
  if (chars.empty())
    errmsg(
        "Command \"blength <\" and \"blength >\" can only be done for\ncontinuous characters.  None specified in "
        "list!");
  std::vector<int> increase(static_cast<size_t>(nodz), 0), decrease(static_cast<size_t>(nodz), 0);
  int done = 0;
  for (int i = 0; i < trees_in_mem; ++i) {
    if (!trees[i]) continue;
    if (silent) dildit(done, trees.total, "Calculating");
    ++done;
    int* tree = mem_tree[i];
    for (const int c : chars) {
      {
        Keep<int> bounds(calcmaxincrdecr, 1);
        Keep<int*> up(maxblenincr, increase.data());
        Keep<int*> down(maxblendecr, decrease.data());
        KeepActiveFlags active;
        // One active character per pass keeps the two vectors from mixing values of several
        // characters.
        for (int k = 0; k < nc; ++k) charcodes[k].active = k == c;
        output_kind(CharKind::links).not_optimised();
        downpass(tree);
        uppass(tree);
      }
      // The root has no branch above it.
      increase[static_cast<size_t>(nt)] = decrease[static_cast<size_t>(nt)] = 0;
      // If both directions were asked for, the increase is shown.
      const std::vector<int>& values = o.increase ? increase : decrease;
      tplotmem();
      const size_t room = 2 * static_cast<size_t>(Namesize);
      // A terminal with parent 0 is not in this tree and gets no label.
      for (int v = 0; v < tree[nt]; ++v)
        if (v >= nt || tree[v])
          std::snprintf(nodmsg[v], room, " %+.3f", in_shown_scale(c, values[static_cast<size_t>(v)]) / 1000);
      std::snprintf(treetitle, sizeof treetitle,
                    o.increase ? "Tree %i, char. %i, maximum increase:" : "Tree %i, char. %i, maximum decrease:", i, c);
      if (silent) erdil();
      drawtree(tree, nt);
      newln();
    }
  }
}

}  // namespace

std::vector<double> min_branch_lengths(int treenum) {
  int* tree = mem_tree[treenum];
  {
    const Keep<int> piwe = keep_dopiwe(0);
    output_kind(CharKind::links).not_optimised();
    downpass(tree);
    uppass(tree);
  }
  const int count = tree[nt];
  const bool floats = num_continuous_chars || actlandnc;
  // -1 remains for the root and for terminals absent from the tree.
  std::vector<double> values(static_cast<size_t>(count), -1);
  for (int n = 0; n < count; ++n) {
    if (n == nt || tree[n] == 0) continue;
    double continuous = 0;
    long long steps = minimum_length(n, tree[n], &continuous);
    if (output_kind(CharKind::links).alignments()) steps += output_kind(CharKind::links).branch_length(n, tree[n]);
    if (actlandnc) continuous += output_kind(CharKind::landmarks).tree_branch_length(n, tree);
    values[static_cast<size_t>(n)] = floats ? continuous + static_cast<double>(steps) : static_cast<double>(steps);
  }
  return values;
}

void blengthcom() {
  const Options o = read_options();
  if (!trees_in_mem) errmsg("Tree(s) are required");
  if (o.collapse) {
    // Memory is set up under the same setting that collapsing_costs uses later.
    const Keep<int> piwe = keep_dopiwe(1);
    optmem();
  } else {
    optmem();
  }
  tplotmem();
  const TreeChoice trees = read_tree_choice();
  if (!(o.draw && store_treemsg)) newln();
  if (o.increase || o.decrease) {
    if (!o.draw) warnem("Decreases/increases can't be displayed as tables; will use a tree");
    increases_and_decreases(trees, o);
    erdil();
    return;
  }
  int step = 1;
  for (int i = 0; i < trees_in_mem; i += step) {
    // Reset each round, so a skipped tree moves on by one.
    step = 1;
    if (!trees[i]) continue;
    step = o.collapse ? collapsing_costs(i, o) : minimum_lengths(i, o);
    // A step of 0 ends the command; without the break the same tree would be shown forever.
    if (!step) break;
  }
  erdil();
}
