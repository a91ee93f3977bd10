// What the consensus commands share: their options (a reference tree, a
// cutoff), room for one more tree in the buffer, small list helpers and the
// unshared switch.
#include <algorithm>
#include <cctype>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

namespace {

// The one tree of the tree group named after "{" (the name matched as a prefix).
int tree_of_group() {
  if (getdastr() <= 0) errmsg("Expected a valid tree-group name");
  // cmdname is shared, so the word is kept in a copy for the matching and the error text.
  const std::string word = cmdname;
  int found = -1;
  // The lowest-numbered matching group wins, even when the typed word fits several.
  for (int g = 0; g < num_treegroups && found < 0; ++g) {
    const char* name = treegroup_name(g);
    if (name && !namediff(word.c_str(), name)) found = g;
  }
  if (found < 0) errmsg("No tree-group named", "\"" + word + "\"");
  int tree = -1, count = 0;
  // The scan goes on past the first member so that a group of two or more trees is told apart from
  // a group of one.
  for (int t = 0; t < trees_in_mem; ++t)
    if (tree_in_group(t, found)) tree = t, ++count;
  if (count != 1) errmsg("Group name should contain one (and only one) tree");
  if (!gotc('}')) errmsg("Expected closing braces for group");
  return tree;
}

}  // namespace

// A result of -1 covers both no option and a cutoff; setting is written only after "=", so the
// caller's value otherwise stands.
int getops(int* setting) {
  usetables = 0;
  const int c = peep();
  if (c == '[' || c == '(') {
    gtnb();
    if (c == '(') usetables = 1;
    int tree;
    if (gotc('{')) {
      // Inside braces a leading digit means a tree number, anything else a group name;
      // tree_of_group reads its own closing brace.
      if (std::isdigit(peep())) {
        tree = gtnu();
        if (!gotc('}')) errmsg("Expected closing braces for group");
      } else {
        tree = tree_of_group();
      }
    } else {
      tree = gtnu();
    }
    if (tree < 0 || tree >= trees_in_mem) myerr("%s [N] requires a tree number", current_command);
    if (!gotc(']') && !gotc(')')) myerr("%s - expecting closing bracket or parnthesis", current_command);
    return tree;
  }
  if (c == '=') {
    gtnb();
    const int n = gtnu();
    if (n < 0) errmsg("= must be followed by a number");
    // The address of setting tells which cutoff is being read and so which range holds; other
    // settings take any number from 0 up.
    if (setting == &majorcut && (n < 50 || n > 100)) errmsg("Cutoff must be 50-100");
    if ((setting == &freqdifcut || setting == &relativecut) && n > 100) errmsg("Cutoff must be 0-100");
    *setting = n;
  }
  return -1;
}

void chktreespace() {
  if (trees_in_mem < maxtrees) return;
  // Rounds up to the next multiple of ten above maxtrees: 100 and 105 both become 110.
  if (!reset_maxtrees((maxtrees + 10) / 10 * 10, 0)) errmsg("No space to store new trees");
}

int countlist(const signed char* list, int n) { return static_cast<int>(std::count(list, list + n, 1)); }

void shortset(int* array, int n, int value) { std::fill(array, array + n, value); }

void set_groups_from_and_cutis(int tree, int cut) {
  cons_ref_tree = tree;
  cons_cut_percent = cut;
}

void unsharedcom() { onoff(&ignore_unshared_taxa, "Ignore unshared taxa"); }
