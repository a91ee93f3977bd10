// How the tree store answers the core: the trees in memory, the tree groups
// that lists name in braces, the window's selections, the periodic auto-save,
// and what the tree store does when the program ends. Also the hooks that the
// tree store itself offers the folders above it (trees.h).
#include <cstdio>

#include "core/core.h"
#include "trees/tree_store.h"

HookList on_outgroup_changed;
TreeStoreHooks tree_store_hooks;

namespace {

ItemGroups tree_groups(bool vault) {
  ItemGroups groups;
  groups.count = num_treegroups;
  groups.name_kind = "tree-group";
  groups.name = treegroup_name;
  if (vault)
    groups.member = [](int t, int g) { return vault_tree_in_group(t, g) != 0; };
  else
    groups.member = [](int t, int g) { return tree_in_group(t, g) != 0; };
  return groups;
}

const int* window_selection(ItemKind kind) {
  switch (kind) {
    case ItemKind::Tree:
    case ItemKind::VaultTree:
      return treescopelist;
    case ItemKind::Taxon:
      return taxscopelist;
    case ItemKind::Character:
      return charscopelist;
    default:
      return nullptr;
  }
}

// The program ends: a last auto-save, and the open tree file closed as a
// file that reads back.
void save_on_quit() {
  if (autosave_results) {
    autosave_results = 1;
    autosave_the_results();
  }
}

void close_tree_file_on_quit() {
  if (treefile && tsavemode) {
    std::fputs(";\nproc/;\n", treefile);
    std::fclose(treefile);
    treefile = nullptr;
  }
}

}  // namespace

void install_trees() {
  TreeHooks& h = tree_hooks;
  h.in_memory = [] { return trees_in_mem; };
  h.limit = [] { return maxtrees; };
  h.tree = [](int n) { return const_cast<const int*>(mem_tree[n]); };
  h.selection = window_selection;
  h.autosave = [] {
    if (autosave_results) autosave_the_results();
  };
  h.vault_size = [] { return have_vault ? max_vault_trees : 0; };
  item_groups[static_cast<int>(ItemKind::Tree)] = [] { return tree_groups(false); };
  item_groups[static_cast<int>(ItemKind::VaultTree)] = [] { return tree_groups(true); };
  name_lock_tag(LockRole::Constraints, &consttag);
  on_quit.add(save_on_quit);
  on_quit.add(close_tree_file_on_quit);
}
