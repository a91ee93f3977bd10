// The tree vault: slots of the tree buffer set aside by "hold N/V", which the
// commands working on the trees in memory do not see, and the command tvault
// that moves trees in and out of it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

// Splits one row table into a vault at the low end and a working buffer above it, by shifting
// where mem_tree, treegroup and treechk start. The saved whole-table pointers stay at slot 0, so
// vault slot k is row k and working tree t is row max_vault_trees + t. set_vault dissolves the old
// split, lays the buffer out again and splits it anew. tvaultcom then copies trees and their group
// sets across the boundary, or writes the vault out as text through savevaultree.
int have_vault = 0;
void set_vault_in_use(int on) { have_vault = on; }
void empty_vault() { tree_memory.trees_in_vault = 0; }
int** vault_tree = nullptr;
uint32_t** vault_treegroup = nullptr;
TreeCheck* prevault_treechk = nullptr;
int* vtree = nullptr;

namespace {

// Clamped at zero because a negative count cast to size_t would become an enormous copy length.
size_t row_bytes() { return static_cast<size_t>(std::max(nodz, 0)) * sizeof(int); }
size_t set_bytes() { return static_cast<size_t>(std::max(treegroupcells, 0)) * sizeof(uint32_t); }

// Copies a tree and its tree-group set from one whole-buffer slot to another.
void copy_slot(int** rows, uint32_t** sets, int to, int from) {
  if (to == from) return;
  std::memmove(rows[to], rows[from], row_bytes());
  std::memmove(sets[to], sets[from], set_bytes());
}

}  // namespace

// With n = 100 and v = 20, tree 0 moves to row 20 and mem_tree[0] is then vault_tree[20]. The
// table pointers must be those of the whole buffer on entry, since they are saved here as its
// start.
void vault_the_trees(int n, int v) {
  vault_tree = mem_tree;
  vault_treegroup = treegroup;
  prevault_treechk = treechk;
  have_vault = 1;
  tree_memory.trees_in_vault = 0;
  tree_memory.trees_in_mem = std::min(trees_in_mem, n);
  // Upward, from the last tree, so that no tree is overwritten before it moves.
  for (int j = trees_in_mem - 1; j >= 0; --j) copy_slot(vault_tree, vault_treegroup, v + j, j);
  tree_memory.mem_tree = vault_tree + v;
  tree_memory.treegroup = vault_treegroup + v;
  tree_memory.treechk = prevault_treechk + v;
  tree_memory.maxtrees = n;
  tree_memory.max_vault_trees = v;
  // The trees changed rows and treechk now starts v records later, so the working records must be
  // pointed at their rows again.
  point_records(treechk, mem_tree, maxtrees);
}

void unvault_the_trees() {
  if (!have_vault) return;
  // In row order first, so that moving down in increasing order is safe.
  reset_tree_order();
  // Restores the layout in which tree i lies in row i of the whole buffer: with 20 vault slots,
  // row 20 goes back to row 0, over whatever the vault held there.
  for (int i = 0; i < trees_in_mem; ++i) copy_slot(vault_tree, vault_treegroup, i, max_vault_trees + i);
  tree_memory.trees_in_vault = 0;
  have_vault = 0;
  tree_memory.mem_tree = vault_tree;
  tree_memory.treegroup = vault_treegroup;
  tree_memory.treechk = prevault_treechk;
  // The vault's slots return to the working buffer: 100 working and 20 vault slots give maxtrees =
  // 120.
  tree_memory.maxtrees += max_vault_trees;
  point_records(treechk, mem_tree, maxtrees);
}

void ttovault(int v, int t) {
  std::memmove(vault_tree[v], mem_tree[t], row_bytes());
  std::memmove(vault_treegroup[v], treegroup[t], set_bytes());
}

void vaulttot(int v, int t) {
  std::memmove(mem_tree[t], vault_tree[v], row_bytes());
  std::memmove(treegroup[t], vault_treegroup[v], set_bytes());
  // The copied tree brings its group bits along, so each group it belongs to is marked as defined
  // too.
  if (treegroupdef)
    for (int w = 0; w < treegroupcells; ++w) treegroupdef[w] |= treegroup[t][w];
}

// With nt = 3 and parents 0 and 1 under 4, 2 and 4 under the root 3, the lists are 3: 2, 4 and 4:
// 0, 1, so terminal 2 is written first, then the nested pair. vtree must be set beforehand, and
// node must lie below its node count.
void savevaultree(int node) {
  const int count = std::clamp(vtree[nt], nt + 1, nodz);
  // Children in increasing node number: each node is pushed in front of its
  // parent's list, from the highest number down.
  std::vector<int> first(static_cast<size_t>(count), -1), next(static_cast<size_t>(count), -1);
  for (int j = count - 1; j >= 0; --j) {
    // The root's entry holds the node count, not a parent.
    if (j == nt) continue;
    const int parent = vtree[j];
    if (parent < nt || parent >= count) continue;  // absent terminal or stray entry
    next[static_cast<size_t>(j)] = first[static_cast<size_t>(parent)];
    first[static_cast<size_t>(parent)] = j;
  }
  // Each open node keeps the child to write next; no recursion, so that deep
  // trees cannot exhaust the stack.
  std::vector<int> open{node};
  // Runs parallel to open: at[i] is the next child to write of open[i], or -1 when that node is
  // ready to be closed.
  std::vector<int> at{first[static_cast<size_t>(node)]};
  joinem("(");
  while (!open.empty()) {
    const int child = at.back();
    if (child < 0) {
      joinem(" )");
      open.pop_back();
      at.pop_back();
      continue;
    }
    // Advanced before descending, so that once the child's subtree is closed its parent resumes at
    // the next sibling.
    at.back() = next[static_cast<size_t>(child)];
    if (child < nt) {
      gimetax(child);
    } else {
      joinem("(");
      open.push_back(child);
      at.push_back(first[static_cast<size_t>(child)]);
    }
  }
}

void set_vault(int n) {
  if (search_hooks.recursion_level()) errmsg("Cannot reset tree-vault size under recursive sectorial searches");
  const int working = n < 0 ? maxtrees : n;
  long long v;
  const int sign = peep();
  if (sign == '+' || sign == '-') {
    gtch();
    const int m = gtnu();
    if (m < 0) errmsg("Give size of vault");
    // A signed size is relative to the trees in memory: with 30 of them, +10 gives 40 vault slots
    // and -10 gives 20.
    v = sign == '+' ? static_cast<long long>(trees_in_mem) + m : static_cast<long long>(trees_in_mem) - m;
    if (v <= 0) errmsg("Size of vault must be > 0 ");
  } else {
    v = gtnu();
    if (v <= 0 || working <= 0) errmsg("Vault for trees must have two numbers > 0 ");
  }
  if (working <= 0) errmsg("Vault for trees must have two numbers > 0 ");
  // v is 64 bits wide, so the sum is exact here and the later casts to int cannot truncate.
  if (working + v > INT32_MAX) errmsg("Cannot make tree space for", working + v, "trees");
  search_hooks.refuse_while_resampling();
  // Must precede the new layout: it brings the working trees down to row 0, where reset_maxtrees
  // finds them through mem_tree. Trees in the old vault are lost.
  unvault_the_trees();
  if (trees_in_mem > working)
    warnem("There are", trees_in_mem, "trees in memory.", "\nResetting maxtrees to", working, "will discard",
           trees_in_mem - working, "trees");
  // Asks for both parts at once. Mode 2 makes a refusal an error, so the split below does not run
  // on a buffer that is too small.
  reset_maxtrees(static_cast<int>(working + v), 2);
  vault_the_trees(working, static_cast<int>(v));
}

const int* vault_tree_row(int k) { return vault_tree[k]; }

void tvaultcom() {
  if (!datatag) errmsg("Must read data before", "accesing tree-vault");
  if (search_hooks.recursion_level()) errmsg("Cannot access tree-vault during recursive sectorial searches");
  const int option = peep();
  if (option == ';') {
    if (!have_vault)
      myp("Tree-vault not set (set with \"hold N/V\")\n");
    else
      myp("Tree-vault with %i trees (max. storage %i)\n", trees_in_vault, max_vault_trees);
    return;
  }
  // Handled ahead of the test for a vault, so this exchange works without one.
  if (option == '!') {
    gtch();
    tree_store_hooks.trees_to_variables();
    return;
  }
  if (!have_vault) errmsg("Tree-vault is not set!");
  switch (option) {
    case '*': {
      gtch();
      // The output forms a tread command: trees are separated by "*" and the last is followed by
      // ";".
      myp("Tread '%i trees from vault'\n", trees_in_vault);
      for (int k = 0; k < trees_in_vault; ++k) {
        if (k) joinem("*\n");
        vtree = vault_tree[k];
        savevaultree(nt);
      }
      joinem(";\n");
      break;
    }
    case '-':
      gtch();
      // Only the count is cleared; the rows keep their contents until later trees overwrite them.
      tree_memory.trees_in_vault = 0;
      myp("Cleared tree-vault\n");
      break;
    case '<': {
      gtch();
      int added = 0;
      if (peep() == '/') {
        gtch();
        if (trees_in_mem >= maxtrees) myerr("Cannot store more trees in memory (reached max., %i)\n", maxtrees);
        if (!trees_in_vault) errmsg("No trees to get from vault");
        // Copies the last vault tree to the end of the buffer. The vault's count is unchanged, so
        // repeating the command fetches the same tree again.
        vaulttot(trees_in_vault - 1, tree_memory.trees_in_mem++);
        added = 1;
      } else {
        // At least one entry, so that data() points at real storage even when the vault is empty.
        std::vector<signed char> list(static_cast<size_t>(std::max(trees_in_vault, 1)), 1);
        if (!read_scope(list.data(), 0, trees_in_vault, "vault-tree", nullptr)) std::fill(list.begin(), list.end(), 1);
        for (int k = 0; k < trees_in_vault; ++k) {
          if (list[static_cast<size_t>(k)] <= 0) continue;
          if (trees_in_mem >= maxtrees) {
            // Trees copied before the limit was reached stay in memory, so the redraw flag is set
            // ahead of the error instead of relying on the assignment after the loop.
            recalctree = 1;
            myerr("Cannot retrieve more trees from vault (reached maxtrees, %i)\n", trees_in_mem);
          }
          vaulttot(k, tree_memory.trees_in_mem++);
          ++added;
        }
      }
      recalctree = 1;
      myp("Retrieved %i trees from vault (%i trees now in memory)\n", added, trees_in_mem);
      break;
    }
    case '>': {
      gtch();
      int placed = 0;
      if (peep() == '/') {
        gtch();
        if (trees_in_vault >= max_vault_trees)
          myerr("Cannot store more trees in vault (reached max., %i)\n", max_vault_trees);
        if (!trees_in_mem) errmsg("No trees to store in vault");
        // The last tree in memory is copied, not moved: trees_in_mem stays as it was.
        ttovault(tree_memory.trees_in_vault++, trees_in_mem - 1);
        placed = 1;
      } else {
        std::vector<signed char> list(static_cast<size_t>(std::max(trees_in_mem, 1)), 1);
        // When read_scope returns 0 every tree is taken, whatever it may have left in the list.
        if (!read_scope(list.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(list.begin(), list.end(), 1);
        for (int t = 0; t < trees_in_mem; ++t) {
          if (list[static_cast<size_t>(t)] <= 0) continue;
          if (trees_in_vault >= max_vault_trees)
            myerr("Cannot store more trees in vault (reached max., %i)\n", trees_in_vault);
          // Selected trees are appended in memory order; those placed before the vault fills up
          // remain there.
          ttovault(tree_memory.trees_in_vault++, t);
          ++placed;
        }
      }
      myp("Placed %i trees in vault (vault now with %i trees)\n", placed, trees_in_vault);
      break;
    }
    default:
      break;
  }
}
