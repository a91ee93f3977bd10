// How the tree store answers the core: the trees in memory, the tree groups
// that lists name in braces, the window's selections, the periodic auto-save,
// and what the tree store does when the program ends; the data layer: its
// arrays laid out with a data set, the tree buffer set up on a new data set,
// what goes with the data set, the end of the name store and the constraints.
// Also the hooks that the tree store itself offers the folders above it.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"
#include "trees/trees.h"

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
  if (!treefile || !tsavemode) return;
  const std::string failure = end_tree_file(";\nproc/;\n");
  if (!failure.empty()) error_without_unwinding(failure);
}

// nodz (or n) entries of a new data set, zeroed.
int* node_ints(long long n = -1) { return zloram_of<int>(static_cast<uint64_t>(n < 0 ? std::max(nodz, 0) : n)); }

// The arrays of the tree store that the data set sizes, laid out with it.
void lay_out_with_data() {
  if (!(iamslave && !reading_a_new_data_set) || !treegroupname) {
    tree_memory.treegroupdef = static_cast<uint32_t*>(zloram(8 * static_cast<uint64_t>(std::max(treegroupcells, 0))));
    tree_memory.treegroupname = reinterpret_cast<char**>(zloray(num_treegroups, Namesize, 1));
  }
  undo_tree = reinterpret_cast<int**>(zloray(10, nodz, sizeof(int)));
  node_arrays.bufprvtree = node_ints();
  node_arrays.lef = node_ints(std::max(nodz, 0) + 1LL);
  node_arrays.rig = node_ints(std::max(nodz, 0) + 1LL);
  node_arrays.anx = node_ints();
  node_arrays.sis = node_ints();
  node_arrays.issupp = node_ints();
  node_arrays.nodfork = node_ints();
  node_arrays.waglist = node_ints();
  node_arrays.nodlist = node_ints();
  node_arrays.htulist = node_ints();
  MarkedNod = static_cast<unsigned char*>(zloram(static_cast<uint64_t>(std::max(nodz, 0))));
}

// The data set goes: the trees, the vault, the automatic tree groups and the
// constraints go with it (the tree groups and scope lists lived in its
// memory); the tree file open for saving is closed, or (open as a file of
// tread commands) its command ended.
void forget_data() {
  have_vault = 0;
  tree_memory.nextautotreegroup = 0;
  forget_constraint_set();
  tree_memory.trees_in_mem = 0;
  tree_memory.treegroup = nullptr;
  tree_memory.treegroupdef = nullptr;
  tree_memory.treegroupname = nullptr;
  tree_memory.treescopelist = tree_memory.taxscopelist = tree_memory.charscopelist = nullptr;
  undo_tree = nullptr;
  node_arrays.bufprvtree = node_arrays.lef = node_arrays.rig = node_arrays.anx = node_arrays.sis = node_arrays.issupp =
      node_arrays.nodfork = node_arrays.waglist = node_arrays.nodlist = node_arrays.htulist = nullptr;
  MarkedNod = nullptr;
  // The data set goes whatever becomes of the file: a failure is reported
  // without unwinding.
  if (treefile) {
    std::string failure;
    if (tsavemode) {
      failure = add_to_tree_file(";\n\n" + treefile_header());
    } else {
      const int saved = saved_trees;
      failure = end_tree_file("");
      if (failure.empty()) joinem("Closing ", treefilename, " (with ", intvert(saved), " trees saved)\n");
    }
    saved_trees = 0;
    if (!failure.empty()) error_without_unwinding(failure);
  }
}

}  // namespace

void lay_out_node_arrays(int entries) {
  for (int** a :
       {&node_arrays.bufprvtree, &node_arrays.lef, &node_arrays.rig, &node_arrays.anx, &node_arrays.sis,
        &node_arrays.issupp, &node_arrays.nodfork, &node_arrays.waglist, &node_arrays.nodlist, &node_arrays.htulist})
    *a = node_ints(std::max(entries, 0));
}

Keep<NodeArrays> keep_node_arrays() { return Keep<NodeArrays>(node_arrays); }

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
  on_data_layout_start.add([] {
    have_vault = 0;
    forget_constraint_set();
  });
  on_data_laid_out.add(lay_out_with_data);
  on_new_data_set.add([] { constraint_set.do_constraints = 0; });
  // The final sets of the constraint checks live in the memory of one command.
  on_command_end.add([] { upconstmat = nullptr; });
  on_abandon.add([] { upconstmat = nullptr; });
  on_data_read.add(lay_out_tree_buffer);
  on_data_erased.add(forget_data);
  DataNeeds& d = data_needs;
  d.name_store_end = [](char* end) { tree_memory.hicname = end; };
  d.drop_constraints = [] {
    wipetag(&consttag);
    forget_constraint_set();
  };
}
