// What the tree-comparison files of the folder share: the reading of two
// tree sets and of taxa to ignore, and the driver that compares every tree
// of one set with every tree of the other, printing a table per reference
// tree or returning the best value.
#pragma once

#include <functional>
#include <vector>

// A tree set or a list of taxa: one byte per item, above 0 = used.
using ItemList = std::vector<signed char>;

// Reads a tree list; none listed = all trees.
ItemList read_tree_list();
// Reads one tree set: "/" alone (all trees, consumed), or a tree list (no
// list = all trees) optionally followed by "/".
ItemList read_tree_set();
// Reads a list of taxa to ignore (none listed = none); negative marks cleared.
ItemList read_ignored_taxa();
// Errors when a set holds no tree ("First tree list contains no trees!" or
// "Second tree list contains no trees!").
void check_tree_sets(const ItemList& first, const ItemList& second);

// One comparison table.
struct SetComparison {
  // The best value is the smallest (else the largest); when no pair is
  // compared, 1000 is returned for a smallest and 0 for a largest.
  SetComparison(const ItemList& first_set, const ItemList& second_set, bool print_tables, bool smallest_best)
      : first(&first_set),
        second(&second_set),
        print(print_tables),
        smallest(smallest_best),
        none(smallest_best ? 1000 : 0) {}
  const ItemList* first;
  const ItemList* second;
  bool print;
  bool smallest;
  double none;                      // the value returned when no pair was compared
  bool self_when_single = false;    // a single pair of the same tree is compared (giving its value)
  const char* header = nullptr;     // printed before the first row (may be null)
  const char* row_title = nullptr;  // printf form with the reference tree and the row's best
  const char* progress = "Comparing";
  bool line_after_row = false;  // end the output line after each row
  // Called once per reference tree before its row is filled.
  std::function<void(int reference)> start_row;
  // The value of a pair (reference, other).
  std::function<double(int reference, int other)> value;
};
// Runs the comparison; the best value over all compared pairs.
double compare_tree_sets(const SetComparison& how);
