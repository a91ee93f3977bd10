// The state sets of a sector's terminals and its small matrix: a collapsed
// subtree gives the down-pass sets of its root, the outside terminal the
// sets of the whole tree outside the sector as if the tree were rooted at
// the sector; the step counters keep what lies outside, which implied
// weighting needs for the fits. After an accepted sector the whole tree's
// sets and counters are brought up to date without a full rescoring.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/check_sides.h"
#include "search/engine/engine.h"
#include "search/engine/field_rules.h"
#include "search/newtech/sector.h"
#include "search/search.h"
#include "trees/trees.h"

int* nucstore_steps_for_sectsch = nullptr;
// Terminals of the sector when the whole tree is searched in its place.
int ntax_for_sl_n_lands = 0;

namespace {

constexpr uint32_t IMPOSSIBLE = IMPOSSIBLE_COST;

// Where a node's sets lie: the down-pass slot or the upper slot.
enum Slot { DOWN, UP };
inline int row_slot(Slot s) { return s == DOWN ? ROW_DOWN : ROW_FINAL; }
inline int cost_slot(Slot s) { return s == DOWN ? COST_DOWN : COST_FINAL; }
inline int cont_slot(Slot s) { return s == DOWN ? 0 : 1; }

// The bit-packed, 16- and 32-bit words of d from a and b: intersection,
// or the union and a step where it is empty. Bit-packed steps are counted
// only under implied weighting; the others always. Returns 1 when every
// word written equals the word it replaced.
int combine_fitch(const uint32_t* a, const uint32_t* b, uint32_t* d, uint32_t* u, int inc) {
  bool same = true;
  const bool count_packed = dopiwe != 0;
  field_rules::for_each_group([&]<int W>(int s, int e, int first) {
    constexpr int per_word = 32 / W;
    int start = s;
    if (!count_packed) {
      // No steps to count: two words at a time, without branches; an odd
      // last word goes through the loop below.
      uint64_t changed = 0;
      for (; start + 2 <= e; start += 2) {
        uint64_t dd, uu;
        field_rules::down_word<W>(field_rules::load2(a + start), field_rules::load2(b + start), dd, uu);
        changed |= dd ^ field_rules::load2(d + start);
        field_rules::store2(d + start, dd);
        if (u) field_rules::store2(u + start, uu);
      }
      if (changed) same = false;
    }
    for (int i = start; i < e; ++i) {
      uint32_t dd, uu;
      const uint32_t f = field_rules::down_word<W>(a[i], b[i], dd, uu);
      if (dd != d[i]) same = false;
      d[i] = dd;
      if (u) u[i] = uu;
      if (count_packed)
        for (uint32_t g = f; g; g &= g - 1) indcc[first + (i - s) * per_word + std::countr_zero(g) / W].steps += inc;
    }
  });
  const int first16 = first_16_record(), first32 = first_32_record();
  for (int i = 0; i < nc16; ++i) {
    const uint32_t l = field16(a, i), r = field16(b, i);
    uint32_t x = l & r;
    if (!x) {
      x = l | r;
      indcc[first16 + i].steps += inc;
    }
    if (x != field16(d, i)) same = false;
    set_field16(d, i, x);
    if (u) set_field16(u, i, x == (l & r) ? (l | r) : 0xFFFF);
  }
  for (int i = 0; i < nc32; ++i) {
    const int w = type32shift + i;
    uint32_t x = a[w] & b[w];
    if (!x) {
      x = a[w] | b[w];
      indcc[first32 + i].steps += inc;
    }
    if (x != d[w]) same = false;
    if (u) u[w] = x == (a[w] & b[w]) ? (a[w] | b[w]) : 0xFFFFFFFFu;
    d[w] = x;
  }
  return same ? 1 : 0;
}

// Sankoff characters: each state's least cost over both sources; the least
// of them is a step count added to the counter, and the states that reach it
// form the set.
void combine_sankoff(int node, Slot ns, int a, Slot as, int b, Slot bs) {
  const int first = first_sankoff32_record();
  uint32_t* nrow = pem[node].row[row_slot(ns)];
  const uint32_t* arow = pem[a].row[row_slot(as)];
  const uint32_t* brow = pem[b].row[row_slot(bs)];
  for (int k = 0; k < ncsan32; ++k) {
    PackedCharRecord& r = indcc[first + k];
    const int n = r.states;
    if (n <= 0) continue;
    const int v = ncsan16 + k, word = san32shift + k;
    const uint32_t* ca = reinterpret_cast<const uint32_t*>(wkcostmat[a].vec[cost_slot(as)][v]);
    const uint32_t* cb = reinterpret_cast<const uint32_t*>(wkcostmat[b].vec[cost_slot(bs)][v]);
    uint32_t* cn = reinterpret_cast<uint32_t*>(wkcostmat[node].vec[cost_slot(ns)][v]);
    const uint32_t m = arow[word] & brow[word];
    uint32_t set = m;
    uint32_t c = m ? 0 : IMPOSSIBLE;
    for (int s = n - 1; s >= 0; --s) {
      if (m >> s & 1) {
        cn[s] = 0;
        continue;
      }
      const uint32_t* row = reinterpret_cast<const uint32_t*>(r.costs[s]);
      uint32_t h = IMPOSSIBLE, g = IMPOSSIBLE;
      for (int t = 0; t < n; ++t) {
        h = std::min(h, row[t] + ca[t]);
        g = std::min(g, row[t] + cb[t]);
      }
      cn[s] = h + g;
      c = std::min(c, h + g);
    }
    if (c)
      for (int s = 0; s < n; ++s)
        if ((cn[s] -= c) == 0) set |= 1u << s;
    nrow[word] = set;
    r.steps += static_cast<int>(c);
  }
}

// Continuous characters: overlapping ranges give their intersection,
// disjoint ones the gap between them, whose length is counted.
void combine_continuous(int node, Slot ns, int a, Slot as, int b, Slot bs) {
  const uint32_t* l = contmat[a].row[cont_slot(as)];
  const uint32_t* r = contmat[b].row[cont_slot(bs)];
  uint32_t* d = contmat[node].row[cont_slot(ns)];
  for (int c = 0; c < num_cont; ++c) {
    const uint32_t lw = l[c], rw = r[c];
    if (range_lo(lw) > range_hi(rw)) {
      d[c] = make_range(range_hi(rw), range_lo(lw));
      contcodes[c].steps += static_cast<int>(range_lo(lw) - range_hi(rw));
    } else if (range_lo(rw) > range_hi(lw)) {
      d[c] = make_range(range_hi(lw), range_lo(rw));
      contcodes[c].steps += static_cast<int>(range_lo(rw) - range_hi(lw));
    } else {
      d[c] = make_range(std::max(range_lo(lw), range_lo(rw)), std::min(range_hi(lw), range_hi(rw)));
    }
  }
}

void combine_all(int node, Slot ns, int a, Slot as, int b, Slot bs) {
  combine_fitch(pem[a].row[row_slot(as)], pem[b].row[row_slot(bs)], pem[node].row[row_slot(ns)], nullptr, 1);
  if (ncsan32) combine_sankoff(node, ns, a, as, b, bs);
  if (num_cont) combine_continuous(node, ns, a, as, b, bs);
}

void copy_sets(int from, Slot fs, int to, Slot ts) {
  close_clip_undo();
  std::memcpy(pem[to].row[row_slot(ts)], pem[from].row[row_slot(fs)],
              sizeof(uint32_t) * static_cast<size_t>(char_cells));
  const PackedCharRecord* rec = indcc + first_sankoff32_record();
  for (int k = 0; k < ncsan32; ++k) {
    const int v = ncsan16 + k;
    if (rec[k].states > 0)
      std::memcpy(wkcostmat[to].vec[cost_slot(ts)][v], wkcostmat[from].vec[cost_slot(fs)][v],
                  sizeof(int32_t) * rec[k].states);
  }
  if (num_cont)
    std::memcpy(contmat[to].row[cont_slot(ts)], contmat[from].row[cont_slot(fs)],
                sizeof(uint32_t) * static_cast<size_t>(num_cont));
}

// Pseudo-characters of one kind (count cells of rows, 16 two-bit fields a
// cell): the down combination of two sources' slots, a step counted for
// each empty pair.
void combine_cells(PackedNodeSets* rows, int cells, int32_t* counters, int node, Slot ns, int a, Slot as, int b,
                   Slot bs) {
  const uint32_t *x = rows[a].row[row_slot(as)], *y = rows[b].row[row_slot(bs)];
  uint32_t* d = rows[node].row[row_slot(ns)];
  for (int i = 0; i < cells; ++i) {
    const uint32_t m = x[i] & y[i];
    const uint32_t e = field_rules::empty_flags<2>(m);
    for (uint32_t f = e; f; f &= f - 1) ++counters[16 * i + std::countr_zero(f) / 2];
    d[i] = m | field_rules::field_mask<2>(e);
  }
}

// The constraint pseudo-characters, positive and negative.
void combine_pseudo(int node, Slot ns, int a, Slot as, int b, Slot bs) {
  if (!use_matconstraints) return;
  if (cncpos > 0) combine_cells(cpempos, cncpos, cpossteps, node, ns, a, as, b, bs);
  if (cncneg > 0) combine_cells(cpemneg, cncneg, cnegsteps, node, ns, a, as, b, bs);
}

void copy_pseudo(int from, Slot fs, int to, Slot ts) {
  if (!use_matconstraints) return;
  if (cncpos > 0)
    std::memcpy(cpempos[to].row[row_slot(ts)], cpempos[from].row[row_slot(fs)],
                sizeof(uint32_t) * static_cast<size_t>(cncpos));
  if (cncneg > 0)
    std::memcpy(cpemneg[to].row[row_slot(ts)], cpemneg[from].row[row_slot(fs)],
                sizeof(uint32_t) * static_cast<size_t>(cncneg));
}

void zero_pseudo_counters() {
  if (!use_matconstraints) return;
  if (cncpos > 0) std::fill(cpossteps, cpossteps + 16 * cncpos, 0);
  if (cncneg > 0) std::fill(cnegsteps, cnegsteps + 16 * cncneg, 0);
}

// The other child of v's parent.
inline int sister_of(int v) {
  const int p = anx[v];
  return lef[p] == v ? rig[p] : lef[p];
}

// Appends to nodlist the internal nodes of v's clade, breadth-first.
int list_clade(int v, int at) {
  const int start = at;
  nodlist[at++] = v;
  for (int i = start; i < at; ++i) {
    const int x = nodlist[i];
    if (lef[x] > ntax) nodlist[at++] = lef[x];
    if (rig[x] > ntax) nodlist[at++] = rig[x];
  }
  return at;
}

struct SectorLists {
  int path = 0;       // entries of rootlist: the base first, the root last
  int outside = 0;    // entries of nodlist
  int terminals = 0;  // entries of sectonod
};

// The path from the base to the root, the nodes outside the sector whose
// sets are recomputed (internal sisters of the path nodes and everything
// below them, then everything below the sector's internal terminals), and
// the sector's terminals in waglist order (the base first).
SectorLists build_sector_lists(int base, int count) {
  binmksis(anx);
  SectorLists s;
  for (int v = base;; v = anx[v]) {
    rootlist[s.path++] = v;
    if (v == ntax) break;
  }
  int at = 0;
  for (int i = 0; i + 1 < s.path; ++i) {
    const int sis_v = sister_of(rootlist[i]);
    if (sis_v > ntax) at = list_clade(sis_v, at);
  }
  for (int i = 0; i < count; ++i) {
    const int v = waglist[i];
    if (deslist[v] != 2) continue;
    sectonod[s.terminals++] = v;
    if (v != base && v > ntax) at = list_clade(v, at);
  }
  s.outside = at;
  return s;
}

// The outside set, from the root down the path to the base's slot: the
// root takes terminal 0's sets, each path node the combination of its
// parent's and its other child's, and the base its parent's.
void outside_sets(const SectorLists& s, Slot work) {
  const int base = rootlist[0];
  copy_sets(0, DOWN, ntax, work);
  copy_pseudo(0, DOWN, ntax, work);
  for (int i = s.path - 2; i >= 1; --i) {
    const int p = rootlist[i];
    const int other = sister_of(rootlist[i - 1]);
    if (work == DOWN)
      combine_all(p, DOWN, anx[p], DOWN, other, DOWN);
    else
      combine_all(p, UP, anx[p], UP, other, DOWN);
    combine_pseudo(p, work, anx[p], work, other, DOWN);
  }
  copy_sets(anx[base], work, base, DOWN);
  copy_pseudo(anx[base], work, base, DOWN);
}

// Tree constraints: their group sizes and sets on the whole tree.
void prepare_whole_tree_constraints() {
  if (!use_treeconstraints) return;
  const KeepConstraintCells none = keep_constraint_cells(0, 0);
  fill_constree_sizes();
  prepare_constraints(anx);
}

bool asymmetric_costs() { return have_asymmetric && num_sankoff_chars; }

// Extended implied weighting: the weighting sets' extra steps outside the
// sector, as the base of the reduced data.
void weighting_sets_outside() {
  for (int s = 0; s < xdopiwe_numpacksets; ++s) xdopiwe_setlist[s].reduced_base = 0;
  set_set_insteps_to_zero();
  schoptimize(sectree, 1);
  for (int s = 0; s < xdopiwe_numpacksets; ++s) {
    WeightingSet& set = xdopiwe_setlist[s];
    set.reduced_base = set.outside_sector - set.current_steps;
  }
}

bool weighting_sets_in_use() { return dopiwe && xdopiwe_stat && xdopiwe_numpacksets > 0; }

}  // namespace

void putdnstates(int node, int a, int b) { combine_all(node, DOWN, a, DOWN, b, DOWN); }
void putstatesinup(int node, int up, int down) { combine_all(node, UP, up, UP, down, DOWN); }
void copydownstates(int from, int to) { copy_sets(from, DOWN, to, DOWN); }
void copy_dn_to_up(int from, int to) { copy_sets(from, DOWN, to, UP); }
void copy_up_to_dn(int from, int to) { copy_sets(from, UP, to, DOWN); }

void putcdn(int node, int a, int b, int cells, PackedNodeSets* rows, int32_t* counters) {
  combine_cells(rows, cells, counters, node, DOWN, a, DOWN, b, DOWN);
}

void copycstates(int from, int to) { copy_pseudo(from, DOWN, to, DOWN); }

int fix_down_states_in_sector(int node, int inc) {
  return combine_fitch(pem[lef[node]].row[ROW_DOWN], pem[rig[node]].row[ROW_DOWN], pem[node].row[ROW_DOWN],
                       pem[node].row[ROW_UNION], inc);
}

void discount_steps_in_sector(int base) {
  int n = 0;
  nodlist[n++] = base;
  for (int i = 0; i < n; ++i) {
    const int x = nodlist[i];
    for (const int c : {lef[x], rig[x]})
      if (c > ntax && deslist[c] != 2) nodlist[n++] = c;
  }
  for (int i = n - 1; i >= 0; --i) fix_down_states_in_sector(nodlist[i], -1);
  for (int v = anx[base];; v = anx[v]) {
    fix_down_states_in_sector(v, -1);
    if (v == ntax) break;
  }
}

int make_small_matrix(int base, int count) {
  if (ssgotocomb && ssgotocomb < ssgotodrift) sector_settings.ssgotodrift = ssgotocomb;
  // Complexes of linked characters have no sector sets here: such data
  // are never reduced.
  if (engine_kind(CharKind::links).units()) {
    sector_user_insts = 0;
    return 0;
  }
  if (weighting_sets_in_use()) {
    for (int s = 0; s < xdopiwe_numpacksets; ++s) xdopiwe_setlist[s].reduced_base = xdopiwe_setlist[s].full_base;
    schoptimize(anx, 1);
    for (int s = 0; s < xdopiwe_numpacksets; ++s) xdopiwe_setlist[s].outside_sector = xdopiwe_setlist[s].current_steps;
  }
  if (doautowt || actlandnc) return just_fake_small_matrix(base, count);
  if (use_sectsch_priv_buf && sectsch_priv_buf && expected_ntax <= sectsch_priv_bufsize) {
    const int ready = fix_small_matrix(base, count);
    if (ready && weighting_sets_in_use() && !sector_user_insts) weighting_sets_outside();
    sector_user_insts = 0;
    return ready;
  }

  sector_state.below_was = base;
  const SectorLists s = build_sector_lists(base, count);
  if (dopiwe) {
    for (int i = 0; i < totnc; ++i) indcc[i].steps = 0;
    for (int c = 0; c < num_cont; ++c) contcodes[c].steps = 0;
  }
  zero_pseudo_counters();
  for (int i = s.outside - 1; i >= 0; --i) {
    const int v = nodlist[i];
    putdnstates(v, lef[v], rig[v]);
    combine_pseudo(v, DOWN, lef[v], DOWN, rig[v], DOWN);
  }
  outside_sets(s, DOWN);
  if (doing_pinon_fijo) pinon_fijo_terminal_states(s.terminals);
  prepare_whole_tree_constraints();

  if (asymmetric_costs() && s.terminals > ntax / 2) return 0;
  const int whole_hinod = hinod;
  if (!pack_reduced_data(s.terminals)) return 0;
  create_reduced_tree(base, s.terminals, whole_hinod);
  if (weighting_sets_in_use() && !sector_user_insts) weighting_sets_outside();
  sector_user_insts = 0;
  return 1;
}

int fix_small_matrix(int base, int count) {
  binmksis(anx);
  if (dopiwe) {
    for (int i = 0; i < non_sankoff_chars; ++i) secsch_bupiste_all[i] = indcc[i].steps;
    for (int i = non_sankoff_chars; i < totnc; ++i) indcc[i].steps = 0;
    for (int c = 0; c < num_cont; ++c) contcodes[c].steps = 0;
    discount_steps_in_sector(base);
    for (int i = 0; i < non_sankoff_chars; ++i) {
      secsch_bupiste_out[i] = indcc[i].steps;
      indcc[i].steps -= basic_steps() + indcc[i].internal_steps - indcc[i].base_steps;
    }
  }
  const SectorLists s = build_sector_lists(base, count);
  if (use_matconstraints || num_sankoff_chars || num_cont) {
    zero_pseudo_counters();
    for (int i = s.outside - 1; i >= 0; --i) {
      const int v = nodlist[i];
      if (num_sankoff_chars || num_cont) {
        const KeepFieldEnds no_fields = keep_no_packed_fields();
        putdnstates(v, lef[v], rig[v]);
      }
      combine_pseudo(v, DOWN, lef[v], DOWN, rig[v], DOWN);
    }
  }
  outside_sets(s, UP);
  sector_state.below_was = base;
  prepare_whole_tree_constraints();

  auto refuse = [] {
    if (dopiwe)
      for (int i = 0; i < non_sankoff_chars; ++i) indcc[i].steps = secsch_bupiste_all[i];
    return 0;
  };
  if (asymmetric_costs() && s.terminals > ntax / 2) return refuse();
  const int whole_hinod = hinod;
  if (!pack_reduced_data(s.terminals)) return refuse();
  create_reduced_tree(base, s.terminals, whole_hinod);
  return 1;
}

void fix_again_sector(int sector_ntax) {
  if (dopiwe)
    for (int i = 0; i < non_sankoff_chars; ++i) indcc[i].steps = secsch_bupiste_out[i];
  binmksis(anx);
  const int listed = binoptlist(anx, nodlist);
  std::fill(nodtosect, nodtosect + hinod, 0);
  for (int i = sector_ntax + 1; i < 2 * sector_ntax - 1; ++i) nodtosect[sectonod[i]] = 1;
  nodtosect[below_was] = 1;
  for (int at = listed - 1; at >= 0; --at)
    if (nodtosect[nodlist[at]]) fix_down_states_in_sector(nodlist[at], 1);
  int unchanged = 0;
  for (int v = zert_to;; v = anx[v]) {
    unchanged += fix_down_states_in_sector(v, 1);
    if (v == ntax || (!dopiwe && unchanged >= 2)) break;
  }
  if (dopiwe && (num_sankoff_chars || num_cont)) {
    const KeepFieldEnds no_fields = keep_no_packed_fields();
    // The step-matrix and continuous counters start again from their
    // starting values, as a whole-tree down pass starts them.
    for (int i = non_sankoff_chars; i < totnc; ++i) indcc[i].steps = indcc[i].internal_steps - indcc[i].base_steps;
    for (int c = 0; c < num_cont; ++c) contcodes[c].steps = contcodes[c].internal_steps - contcodes[c].min_steps;
    for (int at = listed - 1; at >= 0; --at) xdodn(nodlist[at]);
  }
}

int just_fake_small_matrix(int base, int count) {
  debuf_reduced_data(0);
  hold_whole_constraint_arrays();
  take_sector_constraint_arrays(hinod, ntax);
  if (use_treeconstraints && hardconst) {
    set_anc_in_search_file(anx);
    mark_fixed_nodes();
  } else {
    set_constraint_use(1, 1);
  }
  int* vector = zloram_of<int>(hinod);
  install_hard_constraint(vector);
  sector_state.below_was = base;
  binmksis(anx);
  outside_sister = base == ntax ? -1 : sister_of(base);

  // Everything outside the base's clade is held: the path to the root, the
  // internal sisters along it and their clades, and the clades of the
  // sector's internal terminals.
  auto fix_clade = [](int v) {
    int n = 0;
    htulist[n++] = v;
    for (int i = 0; i < n; ++i) {
      const int x = htulist[i];
      nodeisfix[x] = 1;
      if (x < ntax) continue;
      htulist[n++] = lef[x];
      htulist[n++] = rig[x];
    }
  };
  for (int v = base; v != ntax;) {
    const int p = anx[v];
    nodeisfix[p] = 1;
    const int other = lef[p] == v ? rig[p] : lef[p];
    if (other > ntax) fix_clade(other);
    v = p;
  }
  int terminals = 0;
  for (int i = 0; i < count; ++i) {
    const int v = waglist[i];
    if (deslist[v] != 2) continue;
    ++terminals;
    if (v != base && v > ntax) fix_clade(v);
  }
  ntax_for_sl_n_lands = terminals;

  std::vector<int> flags(static_cast<size_t>(hinod), 0);
  for (int v = 0; v < hinod; ++v) {
    nodtosect[v] = sectonod[v] = v;
    sectree[v] = vector[v] = anx[v];
    flags[static_cast<size_t>(v)] = v > ntax && !nodeisfix[v] ? 1 : 0;
  }
  {
    const TaxaInForce taxa = keep_taxa_in_force(ntax, hinod);
    delnodz(vector, flags.data());
  }
  return 1;
}
