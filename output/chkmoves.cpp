// Equally good moves of clades: one TBR swap of each chosen tree that
// records, per clade, how many moves leave the score as it is, how far the
// farthest of them goes and how deep the clade is rerooted for them. The
// clades are listed by one of these values or the tree is drawn with all
// three; the taxa of the most mobile clades can go into a taxon group.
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

// Fields of a move record.
enum Field { REROOT = 0, TAXON = 1, STEPS = 2, MOVES = 3, DISTANCE = 4 };

struct MovesRun {
  int key = MOVES;
  bool draw = false;
  bool top = false;  // the N highest values, else values at least the threshold
  int threshold = 1, top_values = 0;
  int group = -1;          // taxon group of ">" or "<"
  bool place = true;       // ">" (else "<")
  int variable_cell = -1;  // first cell of the array that receives the values (-1: none)
  std::vector<signed char> trees;
};

MovesRun read_options() {
  MovesRun run;
  for (int c = peep(); c == '[' || c == '&' || c == '*'; c = peep()) {
    gtnb();
    if (c == '*')
      run.draw = true;
    else
      run.key = c == '[' ? DISTANCE : REROOT;
  }
  run.trees = read_tree_mask();
  if (gotc('/')) {
    run.threshold = gtnu();
    if (run.threshold < 0) errmsg("Must specify maximum value to report...");
  } else if (gotc('\\')) {
    run.top = true;
    run.top_values = gtnu();
    if (run.top_values < 0) errmsg("Must specify numbers of values to report...");
  }
  bool variable_given = false;
  for (int c = peep(); c == '>' || c == '<' || c == '='; c = peep()) {
    gtnb();
    if (run.draw) errmsg("Can't show tree and place/remove taxa in/from groups");
    if (c == '=') {
      if (count_listed(run.trees) > 1) errmsg("To put moves in a user variable, can't specify more than one tree");
      if (variable_given) errmsg("Can't specify more than one user variable");
      variable_given = true;
      // One value per packed node of the one tree chosen.
      int cells = nodz;
      for (size_t t = 0; t < run.trees.size(); ++t)
        if (run.trees[t] > 0) cells = mem_tree[t][nt];
      run.variable_cell = macro_hooks.brlens_array(cells);
      continue;
    }
    if (run.group >= 0) errmsg("Cannot specify more than one group to place/remove taxa");
    const int g = gtnu();
    if (g > 31) errmsg("Only taxon groups 0-31 can be defined");
    run.group = std::max(g, 0);
    run.place = c == '>';
  }
  if (run.group >= 0) mark_taxon_group_defined(run.group);
  if (!count_listed(run.trees)) errmsg("List contains no trees!");
  return run;
}

// The moves of one tree: its records and where each packed node lies in the tree.
struct MarkedTree {
  const int* tree;
  std::vector<int> records;  // hinod rows of five
  int* row(int k) { return &records[static_cast<size_t>(k) * 5]; }

  // The node of the tree that packed node k stands for.
  int node_of(int k) {
    int* r = row(k);
    if (r[TAXON] < 0) return -1;
    return up_from(backfrompack[r[TAXON]], r[STEPS]);
  }
  // The node steps levels above v (the root at most).
  int up_from(int v, int steps) const {
    if (v < 0) return -1;
    for (; steps > 0 && v != nt; --steps) v = tree[v];
    return v;
  }
};

void transfer_move_to_group(const MovesRun& run, MarkedTree& marked, int k) {
  int* r = marked.row(k);
  int clade = marked.node_of(k);
  if (clade < 0) return;
  // By rerooting depth the clade is counted from the representative taxon.
  if (run.key == REROOT) clade = marked.up_from(backfrompack[r[TAXON]], r[REROOT] + 1);
  const uint32_t bit = 1u << run.group;
  auto change = [&](int t) { taxgroup[t] = run.place ? taxgroup[t] | bit : taxgroup[t] & ~bit; };
  if (clade < nt) {
    change(clade);
    return;
  }
  for (int t = 0; t < nt; ++t) {
    if (!marked.tree[t]) continue;
    int v = t;
    while (v != clade && v != nt) v = marked.tree[v];
    if (v == clade) change(t);
  }
}

void draw_moves(MarkedTree& marked, int number) {
  tplotmem();
  LabelArray labels;
  for (int k = 0; k < hinod; ++k) {
    int* r = marked.row(k);
    if (!r[MOVES] && !r[REROOT]) continue;
    const int v = marked.node_of(k);
    if (v >= 0) put_label(v, fmt("%i(%i,%i)", r[MOVES], r[DISTANCE], r[REROOT]));
  }
  std::snprintf(treetitle, sizeof treetitle, "Tree %i, TBR moves (number, max. distance, reroot depth): ", number);
  drawtree(marked.tree, nt);
}

void list_moves(const MovesRun& run, MarkedTree& marked, int number) {
  // Packed nodes by decreasing value; among equal values the later node first.
  std::vector<int> order;
  for (int k = 0; k < hinod; ++k) {
    const int value = marked.row(k)[run.key];
    if (run.variable_cell >= 0) macro_hooks.set_cell_value(run.variable_cell + k, value);
    if (!run.top && run.group >= 0 && value >= run.threshold) transfer_move_to_group(run, marked, k);
    order.insert(order.begin(), k);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return marked.row(a)[run.key] > marked.row(b)[run.key]; });
  joinem(" \n");
  joinem(fmt("Tree %i, TBR moves (sorted by ", number), run.key == MOVES      ? "number)"
                                                        : run.key == DISTANCE ? "distance)"
                                                                              : "rerooting depth)");
  joinem(" \n", " \n");
  const std::string rule(64, '-');
  joinem(rule, "\n");
  joinem("  number     maximum     rerooting       node     taxon\n");
  joinem(" of moves    distance    depth:node     number    name\n");
  joinem(rule, "\n");
  int changes = 0, last = -1;
  for (size_t at = 0; at < order.size(); ++at) {
    const int k = order[at];
    int* r = marked.row(k);
    const int value = r[run.key];
    if (run.top) {
      if (value == 0) break;
      if (at && value != last && ++changes >= run.top_values) break;
      if (!run.top_values) break;
    } else if (value < run.threshold) {
      break;
    }
    last = value;
    const int v = marked.node_of(k);
    std::string line = fmt(" %6i     %6i    %6i", r[MOVES], r[DISTANCE], r[REROOT]);
    line += r[REROOT] ? fmt(":%-5i ", marked.up_from(v, r[REROOT] + 1)) : std::string(7, ' ');
    line += fmt("   %6i  ", v);
    if (v >= 0 && v < nt) line += std::string("    ") + taxname[v];
    joinem(line, " \n");
    if (run.top && run.group >= 0) transfer_move_to_group(run, marked, k);
  }
  joinem(rule, "\n", " \n");
}

}  // namespace

void chkmovescom() {
  nodaterror("checking moves");
  prepare_swap_collapse();
  MovesRun run = read_options();
  tplotmem();
  const int total = count_listed(run.trees);
  int done = 0;
  for (int i = 0; i < trees_in_mem; ++i) {
    if (run.trees[i] <= 0) continue;
    // With landmarks the swap shows which tree it marks.
    if (actlandnc)
      output_kind(CharKind::landmarks).marking_tree(i);
    else
      dildit(done++, total, "Marking");
    std::vector<int> copy(mem_tree[i], mem_tree[i] + nodz);
    std::vector<int> packed(copy);
    pack_one_tree(packed.data());
    MarkedTree marked{mem_tree[i], std::vector<int>(static_cast<size_t>(hinod) * 5, 0)};
    for (int k = 0; k < hinod; ++k) {
      marked.row(k)[TAXON] = -1;
      marked.row(k)[STEPS] = -1;
    }
    // Each packed node gets the first terminal (from the last) that reaches it.
    for (int t = ntax - 1; t >= 0; --t) {
      int steps = 0;
      for (int v = t;; v = packed[v], ++steps) {
        int* r = marked.row(v);
        if (r[TAXON] >= 0) break;
        r[TAXON] = t;
        r[STEPS] = steps;
        if (v == ntax) break;
      }
    }
    output_hooks.mark_moves(copy.data(), reinterpret_cast<int(*)[5]>(marked.records.data()));
    if (actlandnc) {
      output_kind(CharKind::landmarks).marking_tree(-1);
      // A landmark swap stopped by the user abandons the command.
      if (userstop) return;
    }
    if (run.draw)
      draw_moves(marked, i);
    else
      list_moves(run, marked, i);
    fbuf_flush();
  }
  erdil();
  joinem(" \n");
  mark_trees_changed();
}
