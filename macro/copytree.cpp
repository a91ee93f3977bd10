// The command copytree: a tree of the buffer, the constraint tree, the tag
// tree or the taxonomy tree copied into a slot of the tree buffer, or
// appended to it as a new tree.
#include <cstring>
#include <string>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "macro/macro_state.h"
#include "trees/trees.h"

void copytreecom() {
  macro_command_check();
  const int c = peep();
  if (c == '[') {
    gtch();
    copy_tree_tags_to_taxonomy();
    return;
  }
  const int* source = nullptr;
  std::string what;
  int from = -1;
  if (c == '*' || c == '+' || c == '!') gtch();
  if (c != '*' && c != '+' && c != '!') {
    from = imacnu();
    isatree(from);
  }
  const int y = imacnu();
  switch (c) {
    case '*':
      if (!consttag || !constree) myerr("No constraint tree is defined; can't copy onto %i", y);
      source = constree;
      what = "Constraint tree";
      break;
    case '+':
      if (!txtdatin || !txtr) errmsg("No tree-tag defined!");
      source = txtr;
      what = "Tag-tree";
      break;
    case '!':
      if (!allow_taxonomy || !datatag || !taxonomy_tree) errmsg("No taxonomy defined!");
      source = taxonomy_tree;
      what = "Taxonomy tree";
      break;
    default:
      source = gettre(from);
      what = "Tree " + std::to_string(from);
  }
  if (trees_in_mem >= maxtrees) errmsg("Can't store more trees (tree buffer full)");
  if (y >= 0) isatree(y);
  const int target = y >= 0 ? y : trees_in_mem;
  if (macroreport) spewem(what, "copied to tree", target);
  if (y < 0) trinc(nullptr, 0);
  int* tree = mem_tree[target];
  if (tree != source) std::memmove(tree, source, sizeof(int) * static_cast<size_t>(nodz));
  reset_nodz(tree, nullptr);
  if (treegroupcells > 0) std::memset(treegroup[target], 0, sizeof(uint32_t) * static_cast<size_t>(treegroupcells));
}
