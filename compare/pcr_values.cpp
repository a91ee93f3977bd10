// PCR values and leaf stability indices of taxa (tcomp !): how consistently
// the trees place each taxon, from the rooted triplets that contain it. The
// PCR value is the share of a taxon's triplets that every tree resolves the
// same way; the leaf stability index the average margin between the most and
// the second most frequent resolution of its triplets.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/pcr.h"
#include "compare/pruning.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

namespace {

// A PCR value or stability index is computed by reducing the selected trees to the chosen elements
// and then going through all triplets a < b < c. TripletWalker resolves one pair a, b at a time
// against every later c, and the scans tally its outcomes over the trees. Code 1, 2 or 3 says that
// the first, second or third member lies outside the other two, and 0 that nothing is settled.
// show_pcrvals sums directly per element, while pruning stores the agreed codes in a TripletTable
// and lets pcr_from_table recount them at each step.
int64_t choose2(int64_t n) { return n < 2 ? 0 : n * (n - 1) / 2; }
int64_t choose3(int64_t n) { return n < 3 ? 0 : n * (n - 1) * (n - 2) / 6; }

}  // namespace

// Counts the elements under each node, keeps the nodes where at least two branches with elements
// meet, and renumbers those from h. Each element must be present in every selected tree, so
// callers leave out absent taxa first. For ((0,1),(2,3)) the result is 5, 5, 6, 6, 7, 4, 4: root
// 4, and 7 as one past the last node.
ReducedTrees build_reduced_trees(const std::vector<int>& reps, const signed char* selected, int count) {
  ReducedTrees out;
  const int h = static_cast<int>(reps.size());
  out.h = h;
  std::vector<int> cnt(static_cast<size_t>(nodz) + 1), kids(static_cast<size_t>(nodz) + 1),
      id(static_cast<size_t>(nodz) + 1), kept;
  for (int i = 0; i < count; ++i) {
    if (selected[i] != 1) continue;
    const int* tree = mem_tree[i];
    std::fill(cnt.begin(), cnt.end(), 0);
    std::fill(kids.begin(), kids.end(), 0);
    for (const int e : reps)
      for (int v = tree[e];; v = tree[v]) {
        ++cnt[static_cast<size_t>(v)];
        if (v == nt) break;
      }
    // Here kids counts only the branches that lead to an element. A node with one such branch says
    // nothing about how the elements are grouped and is dropped.
    for (const int e : reps) ++kids[static_cast<size_t>(tree[e])];
    for (int v = nt + 1; v < tree[nt]; ++v)
      if (cnt[static_cast<size_t>(v)]) ++kids[static_cast<size_t>(tree[v])];
    // The kept nodes, larger clades first, so that a parent is numbered
    // before its children; the largest is the meeting node of all elements.
    kept.clear();
    for (int v = nt; v < tree[nt]; ++v)
      if (kids[static_cast<size_t>(v)] >= 2) kept.push_back(v);
    std::stable_sort(kept.begin(), kept.end(),
                     [&](int x, int y) { return cnt[static_cast<size_t>(x)] > cnt[static_cast<size_t>(y)]; });
    // A tree of h elements has at most h - 1 branching nodes, so 2h entries are enough.
    std::vector<int> red(static_cast<size_t>(2 * std::max(h, 1)), 0);
    // Entries from earlier trees are left in id, since only those of nodes kept in this tree are
    // looked up.
    for (size_t k = 0; k < kept.size(); ++k) id[static_cast<size_t>(kept[k])] = h + static_cast<int>(k);
    auto up = [&](int v) {
      for (v = tree[v]; kids[static_cast<size_t>(v)] < 2 && v != nt;) v = tree[v];
      return id[static_cast<size_t>(v)];
    };
    for (int e = 0; e < h; ++e) red[static_cast<size_t>(e)] = kept.empty() ? h : up(reps[static_cast<size_t>(e)]);
    for (size_t k = 1; k < kept.size(); ++k) red[static_cast<size_t>(h) + k] = up(kept[k]);
    red[static_cast<size_t>(h)] = h + std::max(1, static_cast<int>(kept.size()));
    out.trees.push_back(std::move(red));
  }
  return out;
}

TripletWalker::TripletWalker(const ReducedTrees& reduced) : reduced_(reduced), h_(reduced.h) {
  for (const auto& t : reduced.trees) {
    mark_.emplace_back(t.size(), 0);
    what_.emplace_back(t.size(), 0);
  }
  outcome_.assign(reduced.trees.size() * static_cast<size_t>(h_), 0);
}

// Fills the outcomes for every c above b, in every tree, from a single marking of the paths of a
// and b. Each node is added to a path at most once per pair and tree, which keeps the work linear
// in the size of the tree.
void TripletWalker::resolve(int a, int b) {
  // Stamps of 64 bits: one per pair, never wrapping, so marks of earlier
  // pairs never need clearing.
  ++stamp_;
  for (size_t i = 0; i < reduced_.trees.size(); ++i) {
    const std::vector<int>& tree = reduced_.trees[i];
    std::vector<int64_t>& mark = mark_[i];
    std::vector<unsigned char>& what = what_[i];
    const size_t top = static_cast<size_t>(h_);
    // A c joining the path of a leaves b outside, the path of b leaves a outside.
    for (size_t v = static_cast<size_t>(a);; v = static_cast<size_t>(tree[v])) {
      mark[v] = stamp_;
      what[v] = 2;
      if (v == top) break;
    }
    size_t m = static_cast<size_t>(b);
    // b climbs until it meets the path of a. That node, m, is where the two join, so a c that
    // arrives exactly there is unresolved.
    for (; mark[m] != stamp_; m = static_cast<size_t>(tree[m])) {
      mark[m] = stamp_;
      what[m] = 1;
    }
    what[m] = 0;
    // Above m the paths are shared, and a c that joins there is outside both; the 2 written by the
    // climb of a is replaced.
    for (size_t v = m; v != top;) {
      v = static_cast<size_t>(tree[v]);
      what[v] = 3;
    }
    for (int c = b + 1; c < h_; ++c) {
      path_.clear();
      size_t v = static_cast<size_t>(c);
      for (; mark[v] != stamp_; v = static_cast<size_t>(tree[v])) path_.push_back(static_cast<int>(v));
      const unsigned char r = what[v];
      // The side branch of c takes over the code of the node it reached, so a later element that
      // joins this branch stops early and gets the same answer.
      for (const int p : path_) {
        mark[static_cast<size_t>(p)] = stamp_;
        what[static_cast<size_t>(p)] = r;
      }
      outcome_[i * static_cast<size_t>(h_) + static_cast<size_t>(c)] = r;
    }
  }
}

TripletTable::TripletTable(int h) : h_(h) {
  // Two bits per triplet, rounded up to whole words: 10 elements have 120 triplets, so 240 bits in
  // 4 words. Zero means that no resolution is agreed.
  const long long words = (2 * choose3(h) + 63) / 64;
  words_ = mark_.take<uint64_t>(words);
  std::fill(words_, words_ + std::max(words, 1LL), 0);
}

int64_t TripletTable::index(int a, int b, int c) const {
  if (!(a < b && b < c)) errmsg("Internal error: Can't check unordered triplets!");
  // Position in the order of a, then b, then c: the triplets with a smaller a, those with the same
  // a and a smaller b, then the step from b to c. For h = 5 the triplet 1, 2, 4 gives (10 - 4) +
  // (3 - 3) + 1 = 7.
  return choose3(h_) - choose3(h_ - a) + choose2(h_ - a - 1) - choose2(h_ - b) + (c - b - 1);
}

int TripletTable::code(int a, int b, int c) const {
  const int64_t bit = 2 * index(a, b, c);
  return static_cast<int>(words_[bit / 64] >> (bit % 64) & 3);
}

void TripletTable::set(int a, int b, int c, int code) {
  const int64_t bit = 2 * index(a, b, c);
  uint64_t& w = words_[bit / 64];
  // The old two bits are cleared first, so a code can be replaced. It must lie in 0 to 3 or it
  // would spill into the neighbouring triplet; the pair itself never crosses a word, as its first
  // bit is even.
  w = (w & ~(uint64_t{3} << (bit % 64))) | (static_cast<uint64_t>(code) << (bit % 64));
}

namespace {

// What (a, d, c) must be, given that every tree puts p outside (a, b, c)
// and y outside (a, b, d), b < d < c; 0 when nothing follows.
int inferred(int y, int p) {
  switch (y) {
    case 1:
      return p;  // a outside both: a, d or c outside as p said of a, b or c
    case 2:
      // a and d are together without b. If b or c is outside a, b, c in the other two ways, c
      // falls outside a and d; if a and c also exclude b, their order with d stays open.
      return p == 2 ? 0 : 3;
    case 3:
      // a and b are together without d. Unless c is outside them as well, c belongs with them and
      // d is the one outside.
      return p == 3 ? 0 : 2;
    default:
      return 0;
  }
}

void progress(int a, int h) {
  // Low values of a carry most of the triplets, so progress is shown over the first three fifths
  // only. With 100 elements, those from a = 60 on hold 9880 of 161700 triplets.
  const int end = std::max(1, 3 * h / 5);
  if (a <= end) dildit(a, end, "Pre-processing");
}

}  // namespace

// table may be null unless infer is set, and counts may be null. The threshold should be more than
// half the trees, so that at most one resolution can reach it, and all of them when infer is set.
void scan_triplets(const ReducedTrees& reduced, int threshold, bool infer, TripletTable* table, int64_t* counts) {
  const int h = reduced.h;
  TripletWalker walk(reduced);
  const int trees = walk.trees();
  for (int a = 0; a + 2 < h; ++a) {
    progress(a, h);
    for (int b = a + 1; b + 1 < h; ++b) {
      // With inference, the costly resolve is skipped when every c of this pair already has a
      // code.
      bool needed = !infer;
      for (int c = b + 1; c < h && !needed; ++c) needed = !table->code(a, b, c);
      if (needed) walk.resolve(a, b);
      for (int c = b + 1; c < h; ++c) {
        int agreed = infer ? table->code(a, b, c) : 0;
        if (!agreed) {
          int tally[4] = {0, 0, 0, 0};
          for (int i = 0; i < trees; ++i) ++tally[walk.outcome(i, c)];
          // Starts at 1, so trees that leave the triplet unresolved never count as agreement.
          for (int r = 1; r <= 3 && !agreed; ++r)
            if (tally[r] >= threshold) agreed = r;
          if (!agreed) continue;
          if (table) table->set(a, b, c, agreed);
          if (infer)
            for (int d = b + 1; d < c; ++d) {
              if (table->code(a, d, c)) continue;
              const int y = table->code(a, b, d);
              if (y) table->set(a, d, c, inferred(y, agreed));
            }
        }
        if (counts) {
          ++counts[a];
          ++counts[b];
          ++counts[c];
        }
      }
    }
  }
  erdil();
}

void triplet_margins(const ReducedTrees& reduced, double* sums) {
  const int h = reduced.h;
  TripletWalker walk(reduced);
  const int trees = walk.trees();
  for (int a = 0; a + 2 < h; ++a) {
    progress(a, h);
    for (int b = a + 1; b + 1 < h; ++b) {
      walk.resolve(a, b);
      for (int c = b + 1; c < h; ++c) {
        int tally[4] = {0, 0, 0, 0};
        for (int i = 0; i < trees; ++i) ++tally[walk.outcome(i, c)];
        // Only the three resolutions are sorted; unresolved trees stay in slot 0 but still count
        // in the divisor. With 10 trees and tallies 7, 2 and 0, the margin is 0.5.
        std::sort(tally + 1, tally + 4);
        const double margin = static_cast<double>(tally[3] - tally[2]) / trees;
        sums[a] += margin;
        sums[b] += margin;
        sums[c] += margin;
      }
    }
  }
  erdil();
}

// Works from the table alone, without going back to the trees. Pruned elements get -1, and
// untouchable ones get 1, the highest share, though their triplets still count for the others.
void pcr_from_table(const TripletTable& table, int h, const std::vector<char>& pruned,
                    const std::vector<char>& untouchable, int denominator, std::vector<double>& values) {
  std::vector<int64_t> counts(static_cast<size_t>(h), 0);
  for (int a = 0; a < h; ++a) {
    if (pruned[static_cast<size_t>(a)]) continue;
    for (int b = a + 1; b < h; ++b) {
      if (pruned[static_cast<size_t>(b)]) continue;
      for (int c = b + 1; c < h; ++c) {
        if (pruned[static_cast<size_t>(c)] || !table.code(a, b, c)) continue;
        ++counts[static_cast<size_t>(a)];
        ++counts[static_cast<size_t>(b)];
        ++counts[static_cast<size_t>(c)];
      }
    }
  }
  // The triplets that contain one given element: 6 when the denominator is 5. Below 3 there are
  // none, and the value is set to 0 instead of dividing.
  const double all = static_cast<double>(choose2(denominator - 1));
  values.assign(static_cast<size_t>(h), -1);
  for (int e = 0; e < h; ++e) {
    if (pruned[static_cast<size_t>(e)]) continue;
    if (!untouchable.empty() && untouchable[static_cast<size_t>(e)])
      values[static_cast<size_t>(e)] = 1;
    else
      values[static_cast<size_t>(e)] = all > 0 ? static_cast<double>(counts[static_cast<size_t>(e)]) / all : 0;
  }
}

// n counts distinct values and must be at least 1, so ties stay together: from 0.2, 0.2, 0.5 and
// 0.9 with n = 1, both 0.2 entries remain. If there are no more than n distinct values, nothing
// changes.
void keep_worst_values(std::vector<double>& values, int n) {
  std::set<double> distinct;
  for (const double v : values)
    if (v != -1) distinct.insert(v);
  if (static_cast<int>(distinct.size()) <= n) return;
  const double limit = *std::next(distinct.begin(), n - 1);
  for (double& v : values)
    if (v > limit) v = -1;
}

void show_pcrvals() {
  notreeerror();
  int worst = 0;
  bool lsi = false, infer = false;
  for (;;) {
    if (gotc('=')) {
      worst = gtnu();
      if (worst < 0) worst = 0;
    } else if (gotc('!')) {
      lsi = true;
    } else if (gotc('&')) {
      infer = true;
    } else {
      break;
    }
  }
  if (infer && lsi) errmsg("Triplet inference in advance can be used only for PC, not LSI");
  std::vector<signed char> trees(static_cast<size_t>(trees_in_mem), 0), taxa(static_cast<size_t>(nt), 0);
  {
    const Keep<int> no_menu = keep_use_menuscopes(0);
    if (!read_scope(trees.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(trees.begin(), trees.end(), 1);
    gotc('/');
    if (!read_scope(taxa.data(), 0, nt, "taxon", taxname)) std::fill(taxa.begin(), taxa.end(), 1);
  }
  int direction = 0;
  const int group = read_taxon_group_option(&direction);
  std::vector<int> reps;
  bool absent = false;
  for (int t = 0; t < nt; ++t) {
    if (taxa[static_cast<size_t>(t)] != 1) continue;
    bool everywhere = true;
    // Only the selected trees matter here, whereas pcrprunecom looks at all trees in memory.
    for (int i = 0; i < trees_in_mem; ++i)
      if (trees[static_cast<size_t>(i)] == 1 && !mem_tree[i][t]) everywhere = false;
    if (everywhere)
      reps.push_back(t);
    else
      absent = true;
  }
  if (absent) warnem("some taxa to compare are absent from some tree(s) --they'll be ignored");
  if (reps.size() < 3) errmsg("Must specify 3 or more taxa");
  const ReducedTrees reduced = build_reduced_trees(reps, trees.data(), trees_in_mem);
  const int h = reduced.h;
  std::vector<double> element(static_cast<size_t>(h), 0);
  // Triplets per element, the divisor of both measures; the test for three taxa above keeps it
  // from being 0.
  const double all = static_cast<double>((h - 1)) * (h - 2) / 2;
  if (lsi) {
    triplet_margins(reduced, element.data());
    for (double& v : element) v /= all;
  } else {
    std::vector<int64_t> counts(static_cast<size_t>(h), 0);
    // The table is needed only for inference; otherwise each agreed triplet is counted as it is
    // found and not stored.
    if (infer) {
      TripletTable table(h);
      scan_triplets(reduced, static_cast<int>(reduced.trees.size()), true, &table, counts.data());
    } else {
      scan_triplets(reduced, static_cast<int>(reduced.trees.size()), false, nullptr, counts.data());
    }
    for (int e = 0; e < h; ++e)
      element[static_cast<size_t>(e)] = static_cast<double>(counts[static_cast<size_t>(e)]) / all;
  }
  // The worst values are selected for either measure, as the title says.
  if (worst > 0) keep_worst_values(element, worst);
  // Back from element numbers to taxon numbers. Taxa that were left out or not among the worst
  // stay at -1, and the group step below passes them over.
  std::vector<double> values(static_cast<size_t>(nt), -1);
  for (int e = 0; e < h; ++e)
    values[static_cast<size_t>(reps[static_cast<size_t>(e)])] = element[static_cast<size_t>(e)];
  std::string title = lsi ? "Leaf Stability Indices" : "PCR values";
  if (worst > 0) title += fmt(" (worst %i values only)", worst);
  std::snprintf(tabletitle, sizeof tabletitle, "%s", title.c_str());
  {
    const Keep<int> by_taxa = keep_istaxtable(1);
    printable_floats(0, nt, values.data());
  }
  newln();
  if (direction) {
    mark_taxon_group_defined(group);
    for (int t = 0; t < nt; ++t) {
      if (values[static_cast<size_t>(t)] == -1) continue;
      if (direction > 0)
        taxgroup[t] |= 1u << group;
      else
        taxgroup[t] &= ~(1u << group);
    }
  }
}
