// The tcomp command: the groups of one tree absent from another, marked as
// compatible with it or contradicted by it, and the dispatch to the
// distances, group equivalences and triplet and PCR comparisons.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/group_table.h"
#include "compare/tree_comparison.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

// Routes the tcomp command by its first character either to one of several whole-set comparisons
// or to the default, which extracts the groups of tree a that tree b lacks. The default has two
// engines giving the same kind of result tree: one collects the groups of both trees in a shared
// table and tests them for conflict, the other compares subtree sizes and climbs parent links.
// Only the table engine can tell compatible from contradicted groups. The filter set while parsing
// options travels in compcont, so it must be read before the engine runs.
char compcont = 0;
int abstripdis = 0;
void set_abstripdis(int variant) { abstripdis = variant; }

namespace {

// The excluded list of a comparison of two trees, completed over those two.
void complete_for_pair(const int* a, const int* b, signed char* excluded) {
  int* pair[2] = {const_cast<int*>(a), const_cast<int*>(b)};
  completexlist(nullptr, excluded, pair, 2);
}

}  // namespace

// Takes at most one bracket per call, so the caller calls it on both sides of the '*' option. The
// bits add up: "[" gives 1, "]" gives 2, and both give 3, which matches neither single filter and
// so acts like 0, keeping both kinds of group.
void chkcompcont() {
  if (gotc('['))
    compcont = static_cast<char>(compcont | 1);
  else if (gotc(']'))
    compcont = static_cast<char>(compcont | 2);
}

// Besides the memory test it sets cons_set_words, the 32-bit words needed for one bit per
// terminal: 33 terminals need 2. The sum is done in 64 bits so that large trees cannot overflow
// it. With nt 100 and nodz 200 the need is 4 * (4200 + 2 + 600 * 5) = 28808.
int enomem_for_tcomp() {
  cons_set_words = (nt + 31) / 32;
  const uint64_t n = static_cast<uint64_t>(nodz);
  uint64_t need = 4 * (21 * n + 2 + 3 * n * static_cast<uint64_t>(cons_set_words + 1));
  if (nt > 10000) need += 8 * n;
  return vailram() > need;
}

void dogroupsin(const int* a, const int* b, int* result, signed char* excluded, int* values) {
  ArenaMark high(ArenaMark::High);
  ArenaMark low;
  complete_for_pair(a, b, excluded);
  set_up_group_table(excluded);
  cons_contra_counts = low.take<int>(2 * static_cast<long long>(nodz));
  cons_block_ends = low.take<int>(2);
  // The counters restart from zero before the first addgroups, because the code below relies on
  // the groups of a filling the table from index 0.
  cons_group_count = 0;
  cons_trees_added = 0;
  storenomore = 0;
  cons_cur_tree = const_cast<int*>(a);
  addgroups(excluded);
  // Recorded before b is added: entries below this index come from a, later ones are groups found
  // only in b.
  cons_block_ends[0] = cons_group_count;
  // A branch of a that the collapsing rule removes stays out of the result.
  for (int g = 0; g < cons_group_count; ++g)
    if (!gsstored[g].count) gsstored[g].count = 10;
  cons_cur_tree = const_cast<int*>(b);
  addgroups(excluded);
  cons_block_ends[1] = cons_group_count;
  use_single_tree = 0;
  docontra(2);
  erdil();
  // Cuts the table back to the block of a, so that groups found only in b, needed until now for
  // the conflict counts, do not enter the result.
  cons_group_count = cons_block_ends[0];
  cons_trees_added = 1;
  const bool compatible_only = compcont == 1, contradicted_only = compcont == 2;
  for (int g = 0; g < cons_group_count; ++g) {
    const int t = gsstored[g].count, c = cons_contra_counts[g];
    int mark = 0;
    // A count above 1 means that b has the group too, or that it was set to 10 above; both keep
    // mark 0. Otherwise 1 stands for contradicted and 2 for compatible: a group with 3 conflicts
    // gets 1 when compcont is 0, but 0 when compcont is 1.
    if (t <= 1) {
      if (contradicted_only)
        mark = c ? 1 : 0;
      else if (compatible_only)
        mark = c ? 0 : 2;
      else
        mark = c ? 1 : 2;
    }
    // The count field now carries the mark, which formtree reads when it builds the result and its
    // values.
    gsstored[g].count = mark;
  }
  formtree(result, values, excluded);
}

void dogroupsin_low_budget(const int* a, const int* b, int* result, signed char* excluded) {
  if (compcont) errmsg("Cannot distinguish compatible/contradictory groups with low memory algorithm");
  if (!use_low_budget_only) {
    erdil();
    newln();
    spewem("Note: using alternative algorithm for comparison\n(memory is insufficient for standard algorithm)");
    newln();
  }
  complete_for_pair(a, b, excluded);
  ArenaMark scratch;
  int* asize = scratch.take<int>(nodz + 1);
  int* arep = scratch.take<int>(nodz + 1);
  int* bsize = scratch.take<int>(nodz + 1);
  int* brep = scratch.take<int>(nodz + 1);
  int* amark = scratch.take<int>(nodz + 1);
  int* bmark = scratch.take<int>(nodz + 1);
  int* queue = scratch.take<int>(nodz + 1);
  // From here on result is the working copy of a; its nodes are marked first and deleted in one go
  // at the end, so the parent links stay usable during the search.
  std::copy(a, a + nodz, result);
  std::fill(amark, amark + nodz + 1, 1);
  std::fill(bmark, bmark + nodz + 1, 1);
  consensus_support_marks(result, amark, excluded);
  calcusizes(result, asize, arep, excluded);
  // 2: unsupported in a, not to be shown.
  for (int v = nt; v < result[nt]; ++v)
    if (!amark[v]) amark[v] = 2;
  std::vector<int> bcopy(b, b + nodz);
  consensus_support_marks(bcopy.data(), bmark, excluded);
  // b's sizes last, so that lef and sis describe b for the walks below.
  calcusizes(b, bsize, brep, excluded);
  for (int i = nt + 1; i < result[nt]; ++i) {
    // Only supported groups are looked up; a negative representative means the node has no
    // terminal to start from.
    if (amark[i] != 1 || arep[i] < 0) continue;
    const int u = arep[i], s = asize[i];
    int c = u;
    // A group of b equal to this one must lie on the path from u to the root, so climbing from u
    // is enough. With s = 3 and ancestors of sizes 2 and 4, the climb stops at 4 and the group
    // counts as absent.
    bool present = b[u] != 0;
    if (present && s > 1) {
      c = b[u];
      while (bsize[c] < s && c != nt) c = b[c];
      present = bsize[c] == s;
    }
    // An unsupported candidate gives way to the nearest supported node above it of the same size.
    while (present && c > nt && !bmark[c]) {
      c = b[c];
      present = bsize[c] == s;
    }
    int n = 0;
    if (present) queue[n++] = c;
    // Equal size does not prove equal content, so each terminal below c is checked. As the sizes
    // agree, finding all of them under node i is enough and the reverse test is not needed.
    for (int k = 0; k < n && present; ++k) {
      const int v = queue[k];
      if (v >= nt) {
        for (int x = lef[v]; x >= 0; x = sis[x]) queue[n++] = x;
        continue;
      }
      if (excluded[v] > 0) continue;
      if (!result[v]) {
        present = false;
        break;
      }
      int x = v;
      while (asize[x] < s && x != nt) x = result[x];
      present = x == i;
    }
    // Zero keeps the node through delnodz; groups found in b keep 1 and unsupported ones 2, so
    // both are removed.
    if (!present) amark[i] = 0;
  }
  // The root is never a candidate in the loop, so it is cleared here to survive the deletion.
  amark[nt] = 0;
  delnodz(result, amark);
  bool any = false;
  for (int t = 0; t < nt; ++t) any = any || excluded[t] > 0;
  if (any) {
    std::vector<unsigned char> mask(static_cast<size_t>(nodz), 0);
    for (int t = 0; t < nt; ++t) mask[static_cast<size_t>(t)] = excluded[t] > 0;
    pruntaxa(result, mask.data());
  } else {
    reset_nodz(result, nullptr);
  }
}

namespace {

// tcomp &M N [/ taxa]: tree N labelled with the equivalent nodes of tree M.
void group_equivalences() {
  // The order of the numbers matters: the first tree supplies the names, the second is the one
  // labelled.
  const int m = gtnu();
  isatree(m);
  const int n = gtnu();
  isatree(n);
  std::vector<int> map(static_cast<size_t>(nodz) + 1, -1);
  ItemList ignored;
  if (gotc('/')) ignored = read_ignored_taxa();
  std::snprintf(treetitle, sizeof treetitle, "Tree %i (group equivalences with tree %i)", n, m);
  do_node_equivalences(mem_tree[m], mem_tree[n], map.data(), ignored.empty() ? nullptr : ignored.data(), 1);
}

// The default comparison: the groups of tree a absent from tree b.
void groups_absent() {
  compcont = 0;
  chkcompcont();
  const bool store = gotc('*');
  if (store) chktreespace();
  chkcompcont();
  comparison_collapse_setup();
  const int a = gtnu(), b = gtnu();
  if (a < 0 || b < 0) errmsg("Two tree numbers required");
  isatree(a);
  isatree(b);
  ItemList excluded(static_cast<size_t>(nodz), 0);
  if (gotc('/')) excluded = read_ignored_taxa();
  excluding_taxa = 0;
  std::vector<int> result(static_cast<size_t>(nodz) + 1, 0), marks(static_cast<size_t>(nodz) + 1, 0);
  const bool standard = enomem_for_tcomp() || use_low_budget_only;
  shortset(issupp, nodz, 1);
  if (standard)
    dogroupsin(mem_tree[a], mem_tree[b], result.data(), excluded.data(), marks.data());
  else
    dogroupsin_low_budget(mem_tree[a], mem_tree[b], result.data(), excluded.data());
  std::snprintf(treetitle, sizeof treetitle, "Groups of tree %i absent from %i", a, b);
  if (store) {
    // The free slot is noted before trinc registers the new tree, since the message and the copy
    // both need its number.
    const int slot = trees_in_mem;
    spewem(std::string(treetitle) + ", saved as tree", slot);
    std::snprintf(treetitle, sizeof treetitle, "Comparison_trees_%i-%i", a, b);
    movi(nodz, result.data(), mem_tree[slot]);
    trinc(treetitle, 0);
    return;
  }
  tplotmem();
  if (standard) {
    // Built in a separate string because snprintf must not read from the buffer it is writing to.
    const std::string title = std::string(treetitle) + " (compatible = |O|, contradictory = |X|)";
    std::snprintf(treetitle, sizeof treetitle, "%s", title.c_str());
    const size_t width = 2 * static_cast<size_t>(Namesize);
    // The marks are filled only by the table engine, hence no labels after the other one.
    // Terminals and the root get none.
    for (int v = nt + 1; v < result[static_cast<size_t>(nt)]; ++v)
      std::snprintf(nodmsg[v], width, "%s", marks[static_cast<size_t>(v)] == 2 ? "|O|" : "|X|");
  }
  drawtree(result.data(), nt);
}

}  // namespace

void tcompcom() {
  notreeerror();
  // Only peeked at: each special case consumes the character itself, while the default leaves it
  // for groups_absent to parse as an option or a tree number.
  const int c = peep();
  switch (c) {
    case '(':
    case ')':
      gtnb();
      // The parenthesis chooses 0 or 2 and a following '!' adds one, so ")!" gives 3.
      abstripdis = (c == '(' ? 0 : 2) + gotc('!');
      do_tripdis(1);
      return;
    case '@':
      gtnb();
      abscid = gotc('!');
      do_clustinfos();
      return;
    case '|':
      gtnb();
      calculOSR(1);
      return;
    case '&':
      gtnb();
      group_equivalences();
      return;
    case '=':
      gtnb();
      if (gotc('=')) {
        set_isteomax(false);
        do_multiple_tree_ris(1, 1);
      } else if (gotc('!')) {
        set_isteomax(true);
        do_multiple_tree_ris(1, 1);
      } else {
        do_multiple_tree_ris(1, 0);
      }
      return;
    case '<':
    case '>':
      gtnb();
      // Passing c again tests for a doubled sign, so "<<" and ">>" switch on the last argument.
      do_multiple_tree_RFs(1, c == '>', gotc(c));
      return;
    case ':':
      gtnb();
      absrel = gotc('!');
      do_group_distances(1);
      return;
    case '!':
      gtnb();
      show_pcrvals();
      return;
    default:
      groups_absent();
  }
}
