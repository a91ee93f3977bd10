// Shape comparison (shpcomp): the placing of the terminal labels that makes
// two trees of the same taxa most alike, without changing either shape, and
// random shuffles or switches of the labels of one tree.
//
// Agreement is the cost of the matrix representation of each tree on the
// other: every group of a tree (but its root) is a binary character, and the
// cost sums the extra steps of every character on the other tree. The search
// exchanges labels (single terminals, or the terminals of two clades pairwise)
// in one tree at a time, keeping exchanges that do not raise the cost, with
// random switches between cycles and between starting points.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/label_matching.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

namespace {

size_t sz(long long n) { return static_cast<size_t>(n); }

Relabelling& rl = relabelling;

// The largest counts of "x" (each of starting points, cycles and rounds) and
// of random switches ("*N").
constexpr int MAX_SHAPE_COUNT = 10000;
constexpr int MAX_SWITCHES = 1000000;

// The relabelling search of trees first and second (the second relabelled
// first). It works on copies, so that a command stopped during the search
// leaves the trees as they were; with save the best labelling found is
// written back at the end.
void shape_relabel(int first, int second, bool save) {
  for (int x = 0; x < nt; ++x)
    if (!mem_tree[first][x] || !mem_tree[second][x])
      errmsg(
          fmt("To compare tree-shapes, trees must have the\nfull taxon sets. %s is absent from (one of) the tree(s).",
              taxname[x]));
  ArenaMark command;
  int* a = command.take<int>(nodz + 1);
  int* b = command.take<int>(nodz + 1);
  std::copy(mem_tree[first], mem_tree[first] + nodz, a);
  std::copy(mem_tree[second], mem_tree[second] + nodz, b);
  const RelabelSettings& set = relabel_settings;
  RelabelSearch search;
  search.n_in = set.inshpperc * nt / 100 > 0 ? set.inshpperc * nt / 100 : 1;
  search.n_out = set.outshpperc * nt / 100 > 0 ? set.outshpperc * nt / 100 : 2;
  rl.addtosum = 0;
  search.cost = relabel_begin(a, b);
  double value = 0;
  updatit(search.cost, &value);
  rl.best_RF = calc_RF();
  search.best = search.cost;
  if (set.outshpcycles > 0 && search.cost) relabel_search(search);
  erdil();
  if (rl.use_RF)
    joinem(fmt("Best final cost %i, RF-dist: %.3f\n", static_cast<int>(rl.best_RF),
               rl.RF_denominator > 0 ? static_cast<double>(rl.best_RF) / rl.RF_denominator : 0.0));
  else
    joinem(fmt("Best final cost %i, similarity: %.3f\n", static_cast<int>(search.best),
               rl.globalmax > 0 ? 1 - static_cast<double>(search.best) / static_cast<double>(rl.globalmax) : 1.0));
  if (!save) return;
  std::copy(rl.bestsola, rl.bestsola + nodz, mem_tree[first]);
  std::copy(rl.bestsolb, rl.bestsolb + nodz, mem_tree[second]);
  reset_nodz(mem_tree[first], nullptr);
  reset_nodz(mem_tree[second], nullptr);
  mark_trees_changed();
}

// "!" and "!!": a random permutation of the labels of a complete tree.
void shuffle_labels(int tree, bool keep_outgroup) {
  int* t = mem_tree[tree];
  for (int x = 0; x < nt; ++x)
    if (!t[x]) errmsg("Only complete trees can be randomized");
  std::vector<int> perm(sz(nt)), was(t, t + nt);
  randomlist(nt, perm.data(), keep_outgroup ? outgroup : -1, nullptr);
  for (int j = 0; j < nt; ++j) t[j] = was[sz(perm[sz(j)])];
  reset_nodz(t, nullptr);
  mark_trees_changed();
}

// "*N": N random switches of pairs of labels.
void shape_randomize(int tree, int n) {
  ArenaMark command;
  relabel_begin_one(mem_tree[tree]);
  relabel_random_switches(n, nullptr, false);
  reset_nodz(mem_tree[tree], nullptr);
  mark_trees_changed();
}

}  // namespace

void shpcompcom() {
  randinit();
  rl.use_RF = 0;
  rl.hooks_on = 0;
  bool save = false;
  for (;;) {
    if (gotc('+'))
      rl.use_RF = 1;
    else if (gotc('='))
      save = true;
    else
      break;
  }
  int first = -1, second = -1;
  const bool listed = peep() == '{';
  if (listed) {
    std::vector<signed char> set(sz(trees_in_mem), 0);
    read_scope(set.data(), 0, trees_in_mem, "tree", nullptr, "x!*");
    std::vector<int> chosen;
    for (int i = 0; i < trees_in_mem; ++i)
      if (set[sz(i)] > 0) chosen.push_back(i);
    if (chosen.size() < 2) errmsg("Group contains less than two trees");
    if (chosen.size() > 2) errmsg("Group must contain only two trees");
    first = chosen[0];
    second = chosen[1];
  } else {
    first = gtnu();
    isatree(first);
  }
  if (gotc('!')) {
    shuffle_labels(first, gotc('!'));
    return;
  }
  if (gotc('*')) {
    const int n = gtnu();
    if (n > MAX_SWITCHES) myerr("Can't do %i random switches (max=%i)", n, MAX_SWITCHES);
    shape_randomize(first, n < 1 ? 1 : n);
    return;
  }
  if (!listed) {
    second = gtnu();
    isatree(second);
  }
  if (gotc('x')) {
    // Each count is bounded as it is read, so that no search of a size
    // beyond any use starts.
    auto count = [](const char* what) {
      const int v = gtnu();
      if (v <= 0) errmsg("Specify: number of starting points, cycles, and rounds (all more than 0)");
      if (v > MAX_SHAPE_COUNT) myerr("Can't do %i %s (max=%i)", v, what, MAX_SHAPE_COUNT);
      return v;
    };
    relabel_settings.outshpcycles = count("starting points");
    relabel_settings.inshpcycles = count("cycles");
    relabel_settings.fixrounds = count("rounds");
  }
  myp("Relabeling trees %i and %i (%i starting points, %i cycles, %i rounds).", first, second,
      relabel_settings.outshpcycles, relabel_settings.inshpcycles, static_cast<int>(relabel_settings.fixrounds));
  shape_relabel(first, second, save);
}
