// Intersection clusters: besides the union of its members' branch sets a
// cluster keeps their intersection, and every field of a pair (moving side,
// destination cluster) is then either a certain step (the unions share no
// state), a certain agreement (the intersections share one) or undecided.
// The list builder counts the certain steps once per pair of sides and lists
// the cells that hold undecided fields; a member is checked over the listed
// cells only, starting from the certain count. A second, safe list also
// holds the cells whose certain outcome rests on cluster rows that may no
// longer be exact, and its check gives the cost of the move.
//
// Also here: the only-missing rows (per node, the cells in which every
// terminal below the node has all states) and the ordering buckets of
// ordered lists.
#include <algorithm>
#include <cstdint>

#include "core/core.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/engine/field_rules.h"
#include "search/search.h"
#include "trees/trees.h"

using field_rules::count;
using field_rules::empty_flags;
using field_rules::field_mask;
using field_rules::filled_flags;

int and_steps = 0, safe_and_steps = 0;
int and_nc2 = 0, and_nc4 = 0, and_nc8 = 0, and_nc16 = 0, and_nc32 = 0;
int safe_and_nc2 = 0, safe_and_nc4 = 0, safe_and_nc8 = 0, safe_and_nc16 = 0, safe_and_nc32 = 0;
AndOrderBucket* and_ord_list = nullptr;

namespace {

// The rows of one side of a pair: its intersection and union (both the
// branch set for a single node) and its exact marks (none for a node).
struct PairSide {
  const uint32_t* inter;
  const uint32_t* uni;
  const uint8_t* inter_exact;
  const uint8_t* union_exact;
};

PairSide node_side(int node) {
  const uint32_t* b = pem[node].row[ROW_BRANCH];
  return {b, b, nullptr, nullptr};
}

PairSide cluster_side(int k) {
  const NodeCluster& c = clusmat[k];
  return {c.interrow, c.unionrow, c.interexact, c.unionexact};
}

// A cell's marks count as set when every side that has marks has it set.
inline bool marked(const uint8_t* x, const uint8_t* y, int cell) { return y[cell] && (!x || x[cell]); }

// One list while it is built: entries and the masks of its bit-packed entries.
struct ListBuild {
  int* entries;
  int* masks;
  int n = 0;
  void add(int e) { entries[n++] = e; }
  void add(int cell, uint32_t mask) {
    masks[n] = static_cast<int>(mask);
    entries[n++] = cell;
  }
};

// The 16- or 32-bit field of a row: 16-bit field j in slot j % 2 of cell
// nc8 + j / 2, 32-bit field j in cell type32shift + j.
inline uint32_t field16(const uint32_t* row, int j) { return row[nc8 + j / 2] >> (16 * (j & 1)) & 0xFFFFu; }
inline uint32_t field32(const uint32_t* row, int j) { return row[type32shift + j]; }

// The fields of the unpacked groups, one kind of field at a time: each one
// undecided goes into both lists, a certain step is counted (and left out of
// the safe list when its outcome may be trusted), a certain agreement goes
// into the safe list unless its intersection marks are set.
template <class Field>
void list_whole_fields(int fields, int first_cell, int cell_per_field, Field&& field, const PairSide& x,
                       const PairSide& y, ListBuild& first, ListBuild& safe) {
  for (int j = 0; j < fields; ++j) {
    const int cell = first_cell + (cell_per_field == 1 ? j : j / 2);
    const bool inter = (field(x.inter, j) & field(y.inter, j)) != 0;
    const bool uni = (field(x.uni, j) & field(y.uni, j)) != 0;
    const bool iex = marked(x.inter_exact, y.inter_exact, cell), uex = marked(x.union_exact, y.union_exact, cell);
    if (!inter && uni) {
      first.add(j);
      safe.add(j);
    } else if (!uni) {
      ++and_steps;
      if ((inter && iex) || uex)
        ++safe_and_steps;
      else
        safe.add(j);
    } else if (!iex) {
      safe.add(j);
    }
  }
}

// The bounded count of one list: steps from the certain count, each listed
// cell or field adding its empty fields. The check ends at the first entry
// that carries the count past the bound (and before any entry, when the
// bound was lowered below the certain count after the list was built).
struct ListView {
  const int* entries;
  const int* masks;
  int n2, n4, n8;  // cumulative ends of the 2-, 4- and 8-bit entries
  bool ordered;    // the bit-packed entries in bucket order: widths by cell number
  int n16, n32;    // entries of 16-bit fields and of 32-bit cells that follow
  int steps;       // the certain steps
};

template <int W>
inline int empty_fields(uint32_t a, uint32_t b, uint32_t mask) {
  return count(empty_flags<W>((a & b) | mask));
}

// b and a: the two bit-packed rows; mover and dest: the rows of the 16- and
// 32-bit fields. Inlined into both entry points below, so that the one
// compiled for popcnt counts with the instruction.
[[gnu::always_inline]] inline MoveCheck check_list_body(const ListView& l, const uint32_t* b, const uint32_t* a,
                                                        const uint32_t* mover, const uint32_t* dest, double bound) {
  constexpr MoveCheck cut_off{0, false};
  long long left = integer_bound(bound) - l.steps;
  if (left < 0) return cut_off;
  int at = 0;
  auto group = [&]<int W>(int end) {
    for (; at < end; ++at) {
      const int c = l.entries[at];
      if ((left -= empty_fields<W>(b[c], a[c], static_cast<uint32_t>(l.masks[at]))) < 0) return false;
    }
    return true;
  };
  if (l.ordered) {
    for (; at < l.n8; ++at) {
      const int c = l.entries[at];
      const uint32_t m = static_cast<uint32_t>(l.masks[at]);
      const int e = c < nc2   ? empty_fields<2>(b[c], a[c], m)
                    : c < nc4 ? empty_fields<4>(b[c], a[c], m)
                              : empty_fields<8>(b[c], a[c], m);
      if ((left -= e) < 0) return cut_off;
    }
  } else if (!group.template operator()<2>(l.n2) || !group.template operator()<4>(l.n4) ||
             !group.template operator()<8>(l.n8)) {
    return cut_off;
  }
  const int* e16 = l.entries + l.n8;
  for (int i = 0; i < l.n16; ++i)
    if (!(field16(mover, e16[i]) & field16(dest, e16[i])) && --left < 0) return cut_off;
  const int* e32 = e16 + l.n16;
  for (int i = 0; i < l.n32; ++i)
    if (!(field32(mover, e32[i]) & field32(dest, e32[i])) && --left < 0) return cut_off;
  return {bound - static_cast<double>(left), true};
}

MoveCheck check_list_plain(const ListView& l, const uint32_t* b, const uint32_t* a, const uint32_t* mover,
                           const uint32_t* dest, double bound) {
  return check_list_body(l, b, a, mover, dest, bound);
}

__attribute__((target("popcnt"))) MoveCheck check_list_popcnt(const ListView& l, const uint32_t* b, const uint32_t* a,
                                                              const uint32_t* mover, const uint32_t* dest,
                                                              double bound) {
  return check_list_body(l, b, a, mover, dest, bound);
}

// The list check: with popcnt where the processor has it.
using ListCheck = MoveCheck (*)(const ListView&, const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*,
                                double);
ListCheck choose_list_check() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") ? check_list_popcnt : check_list_plain;
}
const ListCheck check_list = choose_list_check();

ListView first_list() {
  return {and_list, and_filter, and_nc2, and_nc4, and_nc8, use_ordering && and_ord_list, and_nc16, and_nc32, and_steps};
}

ListView safe_list() {
  return {safe_and_list, safe_and_filter, safe_and_nc2,  safe_and_nc4,  safe_and_nc8,
          false,         safe_and_nc16,   safe_and_nc32, safe_and_steps};
}

// The 16- and 32-bit rows of a moving node: its branch rows while TBR runs,
// else its down-pass rows.
const uint32_t* mover_rows(int node) { return pem[node].row[tbring ? ROW_BRANCH : ROW_DOWN]; }

// Ordering buckets: one per count of undecided fields in a cell (0 to 16).
constexpr int BUCKETS = 17;

}  // namespace

namespace {

// Builds both lists; inlined into the two entry points below, so that the
// one compiled for popcnt counts with the instruction.
[[gnu::always_inline]] inline void build_and_lists(int a, int b, int mode) {
  const PairSide x = mode ? cluster_side(a) : node_side(a), y = cluster_side(b);
  const bool ordered = use_ordering && and_ord_list;
  ListBuild first{and_list, and_filter}, safe{safe_and_list, safe_and_filter};
  if (ordered)
    for (int k = 0; k < BUCKETS; ++k) {
      and_ord_list[k].cell_at = and_ord_list[k].cells;
      and_ord_list[k].mask_at = and_ord_list[k].masks;
    }
  and_steps = 0;
  auto group = [&]<int W>(int start, int end, int) {
    for (int c = start; c < end; ++c) {
      const uint32_t uni = filled_flags<W>(x.uni[c] & y.uni[c]);
      const uint32_t inter = filled_flags<W>(x.inter[c] & y.inter[c]);
      const uint32_t step = empty_flags<W>(x.uni[c] & y.uni[c]);
      const uint32_t open = uni & ~inter;  // undecided fields
      const uint32_t mask = field_mask<W>(step);
      and_steps += count(step);
      if (open) {
        if (ordered) {
          AndOrderBucket& k = and_ord_list[count(open)];
          *k.cell_at++ = c;
          *k.mask_at++ = static_cast<int>(mask);
        } else {
          first.add(c, mask);
        }
        safe.add(c, mask);
      } else if ((inter && !marked(x.inter_exact, y.inter_exact, c)) ||
                 (step && !marked(x.union_exact, y.union_exact, c))) {
        safe.add(c, mask);
      }
    }
    if constexpr (W == 2) {
      and_nc2 = and_nc4 = first.n;
      safe_and_nc2 = safe_and_nc4 = safe.n;
    } else if constexpr (W == 4) {
      and_nc4 = first.n;
      safe_and_nc4 = safe.n;
    }
  };
  and_nc2 = and_nc4 = safe_and_nc2 = safe_and_nc4 = 0;
  field_rules::for_each_group(group);
  if (ordered) {
    // Most undecided fields first; bucket 0 never holds a cell.
    for (int k = BUCKETS - 1; k > 0; --k) {
      const AndOrderBucket& bucket = and_ord_list[k];
      for (const int *c = bucket.cells, *m = bucket.masks; c < bucket.cell_at; ++c, ++m) first.add(*c, *m);
    }
  }
  and_nc8 = first.n;
  safe_and_nc8 = safe.n;
  safe_and_steps = and_steps;
  and_nc16 = and_nc32 = safe_and_nc16 = safe_and_nc32 = 0;
  if (!have_unpacked) return;
  int before = first.n, safe_before = safe.n;
  list_whole_fields(
      nc16, nc8, 2, [](const uint32_t* row, int j) { return field16(row, j); }, x, y, first, safe);
  and_nc16 = first.n - before;
  safe_and_nc16 = safe.n - safe_before;
  before = first.n;
  safe_before = safe.n;
  list_whole_fields(
      nc32, type32shift, 1, [](const uint32_t* row, int j) { return field32(row, j); }, x, y, first, safe);
  and_nc32 = first.n - before;
  safe_and_nc32 = safe.n - safe_before;
}

void build_and_lists_plain(int a, int b, int mode) { build_and_lists(a, b, mode); }
__attribute__((target("popcnt"))) void build_and_lists_popcnt(int a, int b, int mode) { build_and_lists(a, b, mode); }
const auto build_lists = choose_list_check() == check_list_popcnt ? build_and_lists_popcnt : build_and_lists_plain;

}  // namespace

void set_and_list_no_weights(int a, int b, int mode) { build_lists(a, b, mode); }

MoveCheck and_list_checker_cluster(int cluster, int point, const uint32_t* a, const uint32_t* b, double bound) {
  return check_list(first_list(), b, a, clusmat[cluster].unionrow, pem[point].row[ROW_BRANCH], bound);
}

MoveCheck and_list_checker(int mover, int dest, const uint32_t* a, const uint32_t* b, double bound) {
  return check_list(first_list(), b, a, mover_rows(mover), pem[dest].row[ROW_BRANCH], bound);
}

MoveCheck safe_and_list_checker(int mover, int dest, const uint32_t* a, const uint32_t* b, double bound) {
  return check_list(safe_list(), b, a, mover_rows(mover), pem[dest].row[ROW_BRANCH], bound);
}

void set_onlymissmat(int node) {
  uint32_t *row = onlymissmat[node], *l = onlymissmat[lef[node]], *r = onlymissmat[rig[node]];
  for (int w = onlymissmat_size - 1; w >= 0; --w) row[w] = l[w] & r[w];
}

void redo_onlymissmat(int node) {
  if (node == ntax || search_anc[node] == node) return;  // the root, or a subtree clipped from it
  // The first node redone may be the node of an insertion, whose row is
  // left from its former place and may equal its new row by chance while the
  // nodes above it still lack the inserted terminals: the walk always goes
  // on past it, and stops at the first unchanged word above it.
  for (int w = 0; w < onlymissmat_size; ++w)
    for (int v = search_anc[node], first = 1; v != ntax; v = search_anc[v], first = 0) {
      const uint32_t word = onlymissmat[lef[v]][w] & onlymissmat[rig[v]][w];
      if (word == onlymissmat[v][w] && !first) break;
      onlymissmat[v][w] = word;
    }
}

void alloc_and_ord_list() {
  and_ord_list = loram_of<AndOrderBucket>(BUCKETS);
  for (int k = 0; k < BUCKETS; ++k) {
    AndOrderBucket& b = and_ord_list[k];
    b.cells = b.cell_at = loram_of<int>(static_cast<uint64_t>(std::max(nc8, 1)));
    b.masks = b.mask_at = loram_of<int>(static_cast<uint64_t>(std::max(nc8, 1)));
  }
}

void set_and_ord_list(AndOrderBucket* buckets) { and_ord_list = buckets; }

AndOrderBucket* get_and_ord_list() { return and_ord_list; }
