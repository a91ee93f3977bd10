// The reduced tree of a sector: the small tree over the reduced data set's
// terminals, the maps between its nodes and the whole tree's, the part of
// the tree constraint that falls inside the sector, the tracking chart, and
// the return of an improved reduced tree into the whole tree.
#include <algorithm>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/sector.h"
#include "search/search.h"
#include "trees/trees.h"

// The sister of the base when the whole tree is searched in place of the
// sector (self-weighting, landmarks).
int outside_sister = -1;

namespace {

// The constraint vector in force for the whole data, which the sector's own
// constraint replaces until rezertree (the reduced packing gives back
// hardconst but not the permanent pointer).
int* whole_hardconstis = nullptr;
bool sector_replaced_constraint = false;
// The node that the last rezertree hung from zert_to.
int rezerted_base = 0;

// What the whole tree's search in place of a sector set aside.
struct HeldArrays {
  bool held = false;
  ConstraintArrays arrays;
};
HeldArrays held{};

void give_back_held_arrays() {
  if (!held.held) return;
  restore_constraint_arrays(held.arrays);
  held.held = false;
}

// The internal child of the reduced root other than the outside terminal.
int child_of_root(const int* tree, int n, int slots) {
  for (int i = 1; i < slots; ++i)
    if (i != n && tree[i] == n) return i;
  return -1;
}

// The sector's part of the tree constraint, on the reduced numbering:
// secconst holds the links of sectree; only the internal nodes that are
// bases of constraint groups stay.
void carry_constraint_over(const int* reached, int count, int sector_ntax) {
  const int n = ntax;
  std::fill(secconst, secconst + (2 * n - 1), 0);
  for (int k = 0; k < count; ++k) {
    const int x = reached[k];
    secconst[nodtosect[x]] = nodtosect[anx[x]];
  }
  secconst[0] = n;
  secconst[n + 1] = n;
  secconst[n] = hinod;
  std::vector<int> flags(static_cast<size_t>(2 * n - 1), 0);
  for (int i = n + 1; i < 2 * n - 1; ++i) flags[static_cast<size_t>(i)] = nodeisfix[sectonod[i]] ? 0 : 1;
  secdelnodz(secconst, flags.data());

  if (is_float_constree) {
    // Real terminals that float are left out of the sector's constraint.
    std::vector<unsigned char> mask(static_cast<size_t>(2 * n - 1), 0);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
      const int w = sectonod[i];
      if (i > 0 && w < realntax && hardconst[w] == 0)
        mask[static_cast<size_t>(i)] = 1;
      else
        ++kept;
    }
    if (kept >= 2) {
      const TaxaInForce taxa = keep_taxa_in_force(n);
      pruntaxa(secconst, mask.data());
      // A root of three or more children gets one group holding all of
      // them but terminal 0, so that the outside terminal stays apart.
      int children = 0;
      for (int i = 0; i < secconst[n]; ++i)
        if (i != n && secconst[i] == n) ++children;
      if (children >= 3) {
        const int fresh = secconst[n];
        for (int i = 1; i < secconst[n]; ++i)
          if (i != n && secconst[i] == n) secconst[i] = fresh;
        secconst[fresh] = n;
        secconst[n] = fresh + 1;
      }
    } else {
      secconst[n] = n + 1;
    }
  }

  if (secconst[n] == n + 1) {
    // No group of the constraint falls inside the sector: the sector is
    // searched without tree constraints, unless drift with temporary
    // constraints will analyse it (it then needs a constraint in force).
    if (!(sector_ntax >= ssgotodrift && dfthard)) {
      drop_tree_constraints();
      return;
    }
  }
  whole_hardconstis = hardconstis;
  sector_replaced_constraint = true;
  install_hard_constraint(secconst);
}

}  // namespace

void create_reduced_tree(int base, int sector_ntax, int whole_hinod) {
  const int n = ntax;
  for (int i = 0; i < n; ++i) nodtosect[sectonod[i]] = i;
  sector_state.zert_to = anx[base];

  // The sector's internal nodes, breadth-first from the base, first child
  // first; collapsed subtrees and terminals are not entered.
  ArenaMark scratch;
  int* queue = scratch.take<int>(whole_hinod);
  int next = n + 1, head = 0, tail = 0;
  queue[tail++] = base;
  while (head < tail) {
    const int v = queue[head++];
    if (v != base && deslist[v] == 2) continue;
    sectonod[next] = v;
    nodtosect[v] = next++;
    if (v < realntax) continue;
    queue[tail++] = lef[v];
    queue[tail++] = rig[v];
  }

  std::copy(anx, anx + whole_hinod, wholetree);

  // The reduced tree's links: every node below the base reached (entered or
  // not) hangs from its parent's reduced node.
  nodtosect[base] = n + 1;
  int* reached = scratch.take<int>(whole_hinod);
  int count = 0;
  head = tail = 0;
  queue[tail++] = lef[base];
  queue[tail++] = rig[base];
  while (head < tail) {
    const int x = queue[head++];
    reached[count++] = x;
    sectree[nodtosect[x]] = nodtosect[anx[x]];
    if (x < realntax || deslist[x] >= 2) continue;
    queue[tail++] = lef[x];
    queue[tail++] = rig[x];
  }
  sectree[0] = n;
  sectree[n + 1] = n;
  sectree[n] = hinod;

  if ((is_tracked_sectsch && ss_recurse_level == 0) || set_tracking_buffers_for_slaves)
    prepare_tracking_buffers(whole_hinod, reached, count);

  sector_replaced_constraint = false;
  if (!use_treeconstraints || !hardconst) return;
  carry_constraint_over(reached, count, sector_ntax);
}

int secdelnodz(int* tree, const int* flags) {
  ArenaMark scratch;
  const int slots = tree[ntax];
  int* renum = scratch.take<int>(slots);
  int* out = scratch.take<int>(slots);
  std::fill(renum, renum + slots, -1);
  std::fill(out, out + slots, 0);
  for (int t = 0; t < ntax; ++t) renum[t] = t;
  renum[ntax] = ntax;
  int free_number = ntax + 1;
  for (int t = ntax - 1; t >= 0; --t) {
    int current = t;
    int p = tree[t];
    while (true) {
      if (p == ntax) {
        out[renum[current]] = ntax;
        break;
      }
      if (renum[p] >= 0) {
        out[renum[current]] = renum[p];
        break;
      }
      if (flags[p]) {
        p = tree[p];
        continue;
      }
      renum[p] = free_number++;
      out[renum[current]] = renum[p];
      current = p;
      p = tree[p];
    }
  }
  std::copy(out, out + slots, tree);
  tree[ntax] = free_number;
  return ntax;
}

void hold_whole_constraint_arrays() { held = {true, constraint_arrays()}; }

namespace {

// The sector's tree written back into the whole tree (n: the sector's
// terminals); the node now hanging from zert_to.
int put_back_sector_tree(int n, bool user_insts) {
  if (sector_replaced_constraint) {
    set_permanent_constraint(whole_hardconstis);
    sector_replaced_constraint = false;
  }
  if (doautowt || actlandnc) {
    std::copy(sectree, sectree + hinod, anx);
    give_back_held_arrays();
    if (!user_insts && ramwasat) loset(ramwasat);
    rezerted_base = below_was;
    if (anx[below_was] != zert_to)
      for (int v = 1; v < hinod; ++v)
        if (v != ntax && anx[v] == zert_to && v != outside_sister) rezerted_base = v;
    return rezerted_base;
  }
  if (!user_insts && ramwasat) loset(ramwasat);
  std::copy(wholetree, wholetree + hinod, anx);
  for (int t = 0; t < ntax; ++t) tnodsize[t] = 1;
  for (int i = 1; i < 2 * n - 1; ++i)
    if (i != n) anx[sectonod[i]] = sectonod[sectree[i]];
  const int x = child_of_root(sectree, n, 2 * n - 1);
  anx[0] = ntax;
  anx[sectonod[x]] = zert_to;
  return rezerted_base = sectonod[x];
}

}  // namespace

int restore_full_data_after_sector() {
  for (int s = 0; s < xdopiwe_numpacksets; ++s) xdopiwe_setlist[s].reduced_base = xdopiwe_setlist[s].full_base;
  const int n = ntax;
  debuf_reduced_data(1);
  return put_back_sector_tree(n, false);
}

int rezertree(int user_insts) {
  if (!user_insts) return restore_full_data_after_sector();
  return put_back_sector_tree(___rec_ntax[ss_recurse_level], true);
}

void prepare_tracking_buffers(int whole_hinod, const int* list, int count) {
  set_tracking_buffers_for_slaves = 0;
  ArenaMark scratch;
  int* copy = scratch.take<int>(nodz);
  int* tree = scratch.take<int>(nodz + 1);
  std::fill(sectsch_tracking_chart, sectsch_tracking_chart + nodz, -1);
  std::fill(copy, copy + nodz, -1);
  std::fill(tree, tree + nodz, 0);
  for (int k = 0; k < count; ++k) sectsch_tracking_chart[list[k]] = copy[list[k]] = nodtosect[list[k]];
  // The whole tree in the user's numbering, the chart following it.
  for (int i = 0; i < whole_hinod; ++i) {
    if (i == realntax || (i != 0 && wholetree[i] == 0)) continue;
    const int v = backfrompack[i];
    if (v < 0 || v >= nodz) continue;
    tree[v] = backfrompack[wholetree[i]];
    sectsch_tracking_chart[v] = copy[i];
  }
  tree[nt] = backfrompack[std::min(wholetree[realntax], nodz)];
  reset_nodz(tree, sectsch_tracking_chart);
  for (int t = 0; t < nt; ++t)
    if (!taxact[t] || tree[t] == 0) sectsch_tracking_chart[t] = -1;
  sectsch_tracking_limit = tree[nt];
  sectsch_tracking_chart[nt] = -1;
  for (int v = sectsch_tracking_limit; v < nodz; ++v) sectsch_tracking_chart[v] = -1;
}

void touch_base_of_sector(int* values) {
  if (anx[below_was] == zert_to) return;
  std::swap(values[below_was], values[rezerted_base]);
}

void fill_realtreesizes() {
  for (int t = 0; t < ntax; ++t) realtreesize_at[t] = hardconst[t] ? 1 : 0;
  binmksis(anx);
  const int listed = binoptlist(anx, nodlist);
  for (int at = listed - 1; at >= 0; --at) {
    const int v = nodlist[at];
    realtreesize_at[v] = realtreesize_at[lef[v]] + realtreesize_at[rig[v]];
  }
  for (int t = 0; t < ntax; ++t) realtreesize_at[t] = 1;
}

void clade_terminal_counts(int* counts) {
  ArenaMark scratch;
  int* list = scratch.take<int>(hinod);
  int n = 0;
  list[n++] = ntax;
  for (int at = 0; at < n; ++at)
    for (const int child : {lef[list[at]], rig[list[at]]})
      if (child > ntax) list[n++] = child;
  std::fill(counts, counts + ntax, 1);
  std::fill(counts + ntax, counts + hinod, 0);
  for (int at = n - 1; at >= 0; --at) {
    const int v = list[at];
    counts[v] = counts[lef[v]] + counts[rig[v]];
  }
}

void loc_nodsizes(const int* tree, int* sizes) {
  std::fill(sizes + ntax, sizes + tree[ntax], 0);
  for (int t = ntax - 1; t >= 0; --t) {
    sizes[t] = 1;
    if (tree[t] == 0) continue;
    for (int a = tree[t];; a = tree[a]) {
      ++sizes[a];
      if (a == ntax) break;
    }
  }
}
