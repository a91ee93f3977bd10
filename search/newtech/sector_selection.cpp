// Selection of sectors: the clades of the working tree that sectorial
// searches analyse one at a time, chosen at random, by the groups of the tree
// constraint, or around a node the user names.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sector_search.h"
#include "search/search.h"
#include "trees/trees.h"

int sankoff_asymmetric_entry_point = 0;
int dss_sizewas = 0;

int marknodz(int* list, int start, int mark, int* marks) {
  int n = 0;
  list[n++] = start;
  for (int i = 0; i < n; ++i) {
    const int v = list[i];
    marks[v] = mark;
    if (v < ntax) continue;
    // One random bit decides which child comes first, so that repeated
    // selections at the same node reduce it differently.
    int first = lef[v], second = rig[v];
    if (!(std::rand() & 1)) std::swap(first, second);
    list[n++] = first;
    list[n++] = second;
  }
  return n;
}

namespace {

// Some characters or complexes have asymmetric costs: sectors must then be
// rooted where the whole tree is.
bool asymmetric_costs() { return have_asymmetric || engine_kind(CharKind::links).asymmetric(); }

// The other child of the parent of node x (binmksis current).
int sister_of(int x) {
  const int p = anx[x];
  return lef[p] == x ? rig[p] : lef[p];
}

// Marks the clade of x in deslist with mark (the nodes listed in scratch).
void mark_clade(int x, int mark, int* scratch) { marknodz(scratch, x, mark, deslist); }

// The working-tree node whose clade is constraint group g: the first
// ancestor of the last terminal of g whose counted size is the group's.
int clade_of_group(int g) {
  int c = anx[constsectlast_at[g]];
  while (c != ntax && realtreesize_at[c] != constsectsize_at[g]) c = anx[c];
  return c;
}

}  // namespace

int arandsel(int size) {
  binmksis(anx);
  clade_terminal_counts(cladsz);
  const int min = size * 80 / 100;
  int v;
  if (asymmetric_costs()) {
    v = lef[ntax];
  } else {
    v = std::rand() % hinod;
    const int c = std::min(size, min);
    while (cladsz[v] < c) v = anx[v];
    if (nodwaselected_at && nodwaselected_at[v])
      for (int up = std::rand() % 15 + 1; up > 0 && v != ntax; --up) v = anx[v];
    if (v == ntax) v = lef[ntax];
  }
  if (v == 0) v = rig[ntax];
  if (nodwaselected_at && size > cladsz[v] && cladsz[v] >= min) nodwaselected_at[v] = 1;

  const int n = marknodz(waglist, v, 0, deslist);
  for (int i = 0; i < n; ++i)
    if (waglist[i] < ntax) deslist[waglist[i]] = 2;
  int e = cladsz[v] + 1;
  {
    // Scratch for the reduction only: the reduced data go where it was.
    ArenaMark scratch_mark;
    int* order = scratch_mark.take<int>(n);
    int* scratch = scratch_mark.take<int>(hinod);
    {
      const Keep<int> seed = keep_ranseed(-1);
      randomlist(n, order, -1, nullptr);
    }
    // Collapses whole subtrees of random internal nodes while the sector keeps
    // at least 80% of the size asked for.
    for (int i = 0; i < n && e > size; ++i) {
      const int x = waglist[order[i]];
      if (x < ntax || x == v || deslist[x] != 0 || e - cladsz[x] + 1 < min) continue;
      mark_clade(x, 1, scratch);
      for (int a = anx[x]; a != v; a = anx[a]) {
        deslist[a] = 1;
        cladsz[a] -= cladsz[x] - 1;
      }
      deslist[x] = 2;
      e = e - cladsz[x] + 1;
    }
    deslist[v] = 2;
    // Then cherries of sector terminals become single terminals.
    for (bool changed = true; e > size && changed;) {
      changed = false;
      for (int i = 0; i < n && e >= size; ++i) {
        const int y = waglist[order[i]];
        if (y < ntax || deslist[y] > 1 || deslist[lef[y]] != 2 || deslist[rig[y]] != 2) continue;
        deslist[y] = 2;
        deslist[lef[y]] = deslist[rig[y]] = 1;
        --e;
        changed = true;
      }
    }
  }
  sector_state.expected_ntax = e;
  return make_small_matrix(v, n);
}

int aconstsel(int g) {
  binmksis(anx);
  int c = clade_of_group(g);
  if (c == ntax) c = sister_of(0);
  const bool asym = asymmetric_costs();
  const int top = asym ? sister_of(0) : c;
  const int n = marknodz(waglist, top, 0, deslist);
  for (int i = 0; i < n; ++i)
    if (waglist[i] < ntax) deslist[waglist[i]] = 2;
  deslist[c] = 2;

  int base = c;
  {
    ArenaMark scratch_mark;
    int* scratch = scratch_mark.take<int>(hinod);
    for (int h = hardconst[ntax] - 1; h >= ntax; --h) {
      if (h == g || hardconst[h] != g) continue;
      const int b = clade_of_group(h);
      mark_clade(b, 1, scratch);
      deslist[b] = 2;
    }
    if (asym) {
      sankoff_asymmetric_entry_point = c;
      // The sector reaches down to the base of the ingroup: the group, its
      // ancestors and the collapsed sisters along the way.
      while (anx[base] != ntax) {
        deslist[base] = 0;
        const int s = sister_of(base);
        mark_clade(s, 1, scratch);
        deslist[s] = 2;
        base = anx[base];
        deslist[base] = 2;
      }
      int real = 0;
      for (int i = 0; i < n; ++i)
        if (waglist[i] < ntax && deslist[waglist[i]] == 2) ++real;
      if (real >= ntax / 2) return 0;
    }
  }
  // Every sector terminal is counted (the base too, for the outside
  // terminal), so that the choice of the private buffer matches the
  // reduced data's true size.
  sector_state.expected_ntax = 0;
  for (int i = 0; i < n; ++i)
    if (deslist[waglist[i]] == 2) ++sector_state.expected_ntax;
  return make_small_matrix(base, n);
}

void sank_asym_css_prepare_constraints(int sw) {
  if (!sw) {
    use_hard_constraint(css_saved_hardconst);
    return;
  }
  css_saved_hardconst = hardconst;
  const int entry = nodtosect[sankoff_asymmetric_entry_point];
  if (sectree[entry] == ntax) return;
  binmksis(sectree);
  set_constraint_use(1, 1);
  use_hard_constraint(fake_hardconst_css_sank_asym);
  const int slots = 2 * ntax - 1;
  std::copy(sectree, sectree + slots, hardconst);
  ArenaMark scratch_mark;
  int* flags = scratch_mark.take<int>(slots);
  std::fill(flags, flags + slots, 0);
  for (int v = ntax + 1; v < slots; ++v) flags[v] = 1;
  for (int v = entry; v != ntax; v = sectree[v]) flags[v] = 0;
  const TaxaInForce taxa = keep_taxa_in_force(ntax, slots);
  const Keep<int> top = keep_root_node(2 * ntax - 2);
  delnodz(hardconst, flags);
}

int make_diameter_selection() {
  int base = 0, n = 0, size = 0;
  {
    ArenaMark scratch_mark;
    int* kept = scratch_mark.take<int>(hinod);
    int* user = scratch_mark.take<int>(nodz + 1);
    std::copy(anx, anx + hinod, kept);
    std::fill(user, user + nodz + 1, 0);
    std::copy(anx, anx + hinod, user);
    unpack_one_tree(user, nullptr);
    reset_nodz(user, nullptr);
    mksis(user);
    if (dss_center < 0 || dss_center >= user[nt]) {
      std::copy(kept, kept + hinod, anx);
      errmsg("No node", dss_center, "in tree");
    }
    int centre;
    if (dss_center < nt) {
      centre = gotopack[dss_center];
    } else {
      // Down the first children to a terminal, then as many steps up the
      // packed tree from that terminal.
      int k = 0, t = dss_center;
      for (; t >= nt; ++k) t = lef[t];
      centre = gotopack[t];
      for (; centre >= 0 && k > 0; --k) centre = kept[centre];
    }
    std::copy(kept, kept + hinod, anx);
    binmksis(anx);
    if (centre < 0) errmsg("No node", dss_center, "in tree");
    if (centre == ntax) centre = lef[ntax] == 0 ? rig[ntax] : lef[ntax];

    int* level = scratch_mark.take<int>(hinod);
    int* queue = scratch_mark.take<int>(hinod);
    for (int D = dss_diameter;; --D) {
      int q = 0;
      queue[q++] = centre;
      level[centre] = 0;
      base = centre;
      if (anx[centre] != ntax && D > 0)
        for (int k = 1;; ++k) {
          const int s = sister_of(base);
          queue[q++] = s;
          level[s] = k;
          deslist[base] = 0;
          base = anx[base];
          level[base] = k;
          if (anx[base] == ntax || k >= D) break;
        }
      n = marknodz(waglist, base, 0, deslist);
      int terminals = 0;
      for (int i = 0; i < q; ++i) {
        const int x = queue[i];
        deslist[x] = 0;
        if (x >= ntax && level[x] < D) {
          level[lef[x]] = level[rig[x]] = level[x] + 1;
          queue[q++] = lef[x];
          queue[q++] = rig[x];
        } else {
          deslist[x] = 2;
          ++terminals;
        }
      }
      size = terminals + 1;
      if (size <= ntax / 2 || D <= 0) break;
    }
  }
  deslist[base] = 2;
  dss_sizewas = size;
  sector_state.expected_ntax = size;
  return make_small_matrix(base, n);
}
