// Reduced packings of sectors: the packing of the whole data is set aside
// while a sector's small data set is packed on top of it, and given back
// afterwards; and the rule that decides which fields of the whole packing can
// change length within a sector.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

// GCC 12's AVX-512 headers leave the pass-through operand of the masked
// forms undefined on purpose, which its -Wmaybe-uninitialized reports once
// inlined (later GCCs don't): only the header's own lines are exempted.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "core/core.h"
#include "data/data.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "optim/state_trees.h"
#include "trees/trees.h"

namespace {

// Every global of the whole packing that a reduced packing replaces.
struct SavedPacking {
  double continuous_step_lag;
  int user_wants_ands, is_float_constree;
  ContinuousNodeRows* contmat;
  int num_cont, true_num_cont;
  ContinuousRecord* contcodes;
  int numasym16, numasym32;
  int *asymlist16, *asymlist32;
  int step_lag;
  int nc2, nc4, nc8, nc2_64, nc4_64, nc8_64, nc16, nc32, ncsan16, ncsan32;
  int char_cells, num_packed_chars, non_sankoff_chars, num_sankoff_chars, totnc;
  int nc2cells, nc4cells, nc8cells, belowsan;
  int uniform_weights, store_individual_weights, have_unpacked;
  int* globwts;
  PackedCharRecord* indcc;
  int type32shift, san16shift, san32shift;
  int ntax, hinod;
  int do_constraints, cncpos, cncneg, numcneg, numcpos;
  int use_matconstraints, use_treeconstraints, use_constraints;
  int* hardconst;
  PackedNodeSets *cpempos, *cpemneg;
  int clustersize, maxclustnum;
  NodeCluster* clusmat;
  SankoffNodeCosts* wkcostmat;
  PackedNodeSets *pem, *spem16, *xpem32, *spemsan16, *xpemsan32;
  int have_asymmetric;
  int *tbrbufsteps, *onclip_lendiff;
  double *onclip_fitdiff, *xdopiwe_basfit, *xdopiwe_nufit;
  int **fuse_indsteps_a, **fuse_indsteps_b;
};

// Applies f to each saved value and its global, in the same order for saving
// and for restoring, so that the two can never disagree.
template <class F>
void each_saved(SavedPacking& s, F&& f) {
  f(s.continuous_step_lag, continuous_step_lag);
  f(s.user_wants_ands, packing_settings.user_wants_ands);
  f(s.is_float_constree, is_float_constree);
  f(s.contmat, contmat);
  f(s.num_cont, num_cont);
  f(s.true_num_cont, true_num_cont);
  f(s.contcodes, contcodes);
  f(s.numasym16, numasym16);
  f(s.numasym32, numasym32);
  f(s.asymlist16, asymlist16);
  f(s.asymlist32, asymlist32);
  f(s.step_lag, step_lag);
  f(s.nc2, nc2);
  f(s.nc4, nc4);
  f(s.nc8, nc8);
  f(s.nc2_64, nc2_64);
  f(s.nc4_64, nc4_64);
  f(s.nc8_64, nc8_64);
  f(s.nc16, nc16);
  f(s.nc32, nc32);
  f(s.ncsan16, ncsan16);
  f(s.ncsan32, ncsan32);
  f(s.char_cells, char_cells);
  f(s.num_packed_chars, num_packed_chars);
  f(s.non_sankoff_chars, non_sankoff_chars);
  f(s.num_sankoff_chars, num_sankoff_chars);
  f(s.totnc, totnc);
  f(s.nc2cells, nc2cells);
  f(s.nc4cells, nc4cells);
  f(s.nc8cells, nc8cells);
  f(s.belowsan, belowsan);
  f(s.uniform_weights, uniform_weights);
  f(s.store_individual_weights, store_individual_weights);
  f(s.have_unpacked, have_unpacked);
  f(s.globwts, globwts);
  f(s.indcc, indcc);
  f(s.type32shift, type32shift);
  f(s.san16shift, san16shift);
  f(s.san32shift, san32shift);
  f(s.ntax, packing_state.ntax);
  f(s.hinod, packing_state.hinod);
  f(s.cncpos, cncpos);
  f(s.cncneg, cncneg);
  f(s.numcneg, numcneg);
  f(s.numcpos, numcpos);
  f(s.use_matconstraints, use_matconstraints);
  f(s.use_treeconstraints, use_treeconstraints);
  f(s.use_constraints, use_constraints);
  f(s.hardconst, hardconst);
  f(s.cpempos, cpempos);
  f(s.cpemneg, cpemneg);
  f(s.clustersize, packing_settings.clustersize);
  f(s.maxclustnum, maxclustnum);
  f(s.clusmat, clusmat);
  f(s.wkcostmat, wkcostmat);
  f(s.pem, pem);
  f(s.spem16, spem16);
  f(s.xpem32, xpem32);
  f(s.spemsan16, spemsan16);
  f(s.xpemsan32, xpemsan32);
  f(s.have_asymmetric, have_asymmetric);
  f(s.tbrbufsteps, tbrbufsteps);
  f(s.onclip_lendiff, onclip_lendiff);
  f(s.onclip_fitdiff, onclip_fitdiff);
  f(s.xdopiwe_basfit, xdopiwe_basfit);
  f(s.xdopiwe_nufit, xdopiwe_nufit);
  f(s.fuse_indsteps_a, fuse_indsteps_a);
  f(s.fuse_indsteps_b, fuse_indsteps_b);
}

SavedPacking saved_packing{};

}  // namespace

int reduced_packing_saved = 0;

void debuf_reduced_data(int mode) {
  if (mode == 0) {
    each_saved(saved_packing, [](auto& kept, auto& global) { kept = global; });
    saved_packing.do_constraints = do_constraints;
    reduced_packing_saved = 1;
    return;
  }
  if (mode == 2) {
    reduced_packing_saved = 0;
    return;
  }
  if (!reduced_packing_saved) return;
  each_saved(saved_packing, [](auto& kept, auto& global) { global = kept; });
  enforce_constraints(saved_packing.do_constraints);
  reduced_packing_saved = 0;
  optim_hooks.set_score_checkers();
  if (have_unpacked) pem_layout();
}

ReducedField red_field_choice(uint32_t twice, uint32_t common, int group) {
  const int n = std::popcount(twice);
  ReducedField r;
  if (group == 0) {
    if (twice == 3) r = {3, 0};
    return r;
  }
  if (common || n < 2) return r;
  r.kept = twice;
  if (group <= 2)
    r.group = n == 2 ? 0 : n <= 4 ? 1 : 2;
  else
    r.group = n >= 9 ? group : n >= 5 ? 2 : n == 2 ? 0 : 1;
  return r;
}

ReducedField red_field_rule(const uint32_t* values, int count, int group) {
  const int bits = group <= 2 ? 2 << group : group == 3 ? 16 : 32;
  const uint32_t all = bits == 32 ? ~0u : (1u << bits) - 1;
  uint32_t once = 0, twice = 0, common = all;
  for (int j = 0; j < count; ++j) {
    const uint32_t v = values[j] & all;
    common &= v;
    if (v == all) continue;  // missing: adds nothing to the states seen
    twice |= once & v;
    once |= v;
  }
  return red_field_choice(twice, common, group);
}

int red_continuous_kept(const uint32_t* values, int count) {
  constexpr uint32_t missing = 0xFFFF0000u;
  auto low = [](uint32_t v) { return static_cast<int64_t>(v & 0xFFFF); };
  auto high = [](uint32_t v) { return static_cast<int64_t>(v >> 16); };
  int64_t biggest_low = 0, smallest_high = 0xFFFF;
  bool any = false;
  for (int j = 0; j < count; ++j) {
    if (values[j] == missing) continue;
    any = true;
    biggest_low = std::max(biggest_low, low(values[j]));
    smallest_high = std::min(smallest_high, high(values[j]));
  }
  if (!any) return 0;
  // The length no tree can avoid: the gap between the highest lower end and
  // the lowest upper end (none when the ranges overlap).
  const int64_t least = std::max<int64_t>(0, biggest_low - smallest_high);
  // The length of a star: the sum of distances to the best common value,
  // which lies at one of the ends.
  int64_t star = INT64_MAX;
  for (int i = 0; i < count; ++i)
    for (const int64_t x : {low(values[i]), high(values[i])}) {
      if (values[i] == missing) break;
      int64_t sum = 0;
      for (int j = 0; j < count; ++j) {
        if (values[j] == missing) continue;
        sum += x < low(values[j]) ? low(values[j]) - x : x > high(values[j]) ? x - high(values[j]) : 0;
      }
      star = std::min(star, sum);
    }
  return least < star;
}

namespace {

// The bits of the fields of width W in word x whose bits are all set (missing).
template <int W>
uint32_t missing_fields(uint32_t x) {
  if constexpr (W == 32) {
    return x == ~0u ? ~0u : 0;
  } else if constexpr (W == 16) {
    return ((x & 0xFFFFu) == 0xFFFFu ? 0xFFFFu : 0) | ((x >> 16) == 0xFFFFu ? 0xFFFF0000u : 0);
  } else if constexpr (W == 2) {
    const uint32_t flags = x & x >> 1 & 0x55555555u;
    return flags | flags << 1;
  } else {
    // The highest bit of each field set where the field's lower bits, all
    // set, carry into it and it is set too; then every bit of those fields.
    constexpr uint32_t low = W == 4 ? 0x77777777u : 0x7F7F7F7Fu, one = W == 4 ? 0x11111111u : 0x01010101u;
    const uint32_t flags = x & ((x & low) + one) & ~low;
    return flags | (flags - (flags >> (W - 1)));
  }
}

template <int W>
void tally_words(const uint32_t* row, int from, int to, const FieldTally& t) {
  for (int i = from; i < to; ++i) {
    const uint32_t x = row[i], v = x & ~missing_fields<W>(x);
    t.twice[i] |= t.once[i] & v;
    t.once[i] |= v;
    t.common[i] &= x;
  }
}

}  // namespace

void red_tally_words(const uint32_t* row, int from, int to, int width, const FieldTally& t) {
  switch (width) {
    case 2:
      return tally_words<2>(row, from, to, t);
    case 4:
      return tally_words<4>(row, from, to, t);
    case 8:
      return tally_words<8>(row, from, to, t);
    case 16:
      return tally_words<16>(row, from, to, t);
    default:
      return tally_words<32>(row, from, to, t);
  }
}

// ---------------------------------------------------------------------------
// Packing a sector
// ---------------------------------------------------------------------------

int red_paklim = 0;
int numcontform = 0;
int* contformlist = nullptr;

namespace {

// The Sankoff fields keep the layout of the whole packing (those left out
// weigh nothing and have no states).
int keep_all_sankoff = 0;
// Sankoff fields placed so far in the sector's packing.
int red_sankoff_placed = 0;
// Scratch of the Sankoff test: per sector terminal its zero-cost states and
// its cost vector (maxstate ints a row); the arrays of the minimum search.
uint32_t* unistates = nullptr;
int32_t* unicoco = nullptr;
int *minsearch_parent = nullptr, *minsearch_placed = nullptr;
// The states placed in the state tree of the minimum search.
uint32_t red_splaced = 0;
// The sector's terminal count while its fields are tested.
int red_count = 0;

const SavedPacking& whole() { return saved_packing; }

uint64_t count_of(long long n) { return n > 0 ? static_cast<uint64_t>(n) : 0; }

template <class T>
T* records(long long n) {
  T* p = loram_of<T>(count_of(n));
  std::uninitialized_default_construct_n(p, static_cast<size_t>(count_of(n)));
  return p;
}

// Where a record of the whole packing keeps its field in a node row.
struct FieldPlace {
  int group, cell, shift;
  uint32_t mask;
};

FieldPlace whole_field(int record) {
  const SavedPacking& w = whole();
  const int g0 = 16 * w.nc2cells, g1 = g0 + 8 * w.nc4cells, g2 = w.num_packed_chars;
  const int g3 = g2 + w.nc16 + w.nc16 % 2, g5 = w.belowsan + w.ncsan16 + w.ncsan16 % 2;
  if (record < g0) return {0, record / 16, 2 * (record % 16), 3};
  if (record < g1) return {1, w.nc2 + (record - g0) / 8, 4 * ((record - g0) % 8), 15};
  if (record < g2) return {2, w.nc4 + (record - g1) / 4, 8 * ((record - g1) % 4), 255};
  if (record < g3) return {3, w.nc8 + (record - g2) / 2, 16 * ((record - g2) % 2), 0xFFFF};
  if (record < w.belowsan) return {4, w.type32shift + record - g3, 0, ~0u};
  if (record < g5) return {5, w.san16shift + (record - w.belowsan) / 2, 16 * ((record - w.belowsan) % 2), 0xFFFF};
  return {6, w.san32shift + record - g5, 0, ~0u};
}

uint32_t field_of(const uint32_t* row, const FieldPlace& f) { return row[f.cell] >> f.shift & f.mask; }

// The position of a Sankoff record among the Sankoff fields of the whole packing.
int whole_sankoff_position(int record) {
  const SavedPacking& w = whole();
  const int k = record - w.belowsan;
  return k >= w.ncsan16 ? k - w.ncsan16 % 2 : k;
}

// The final set of sector terminal j in a field of the whole packing.
uint32_t terminal_value(int j, const FieldPlace& f) { return field_of(whole().pem[sectonod[j]].row[ROW_BRANCH], f); }

// The states of the whole packing's cells of groups 0 to 4 over the first
// count sector terminals' final sets, a row at a time (scratch from the high
// end of the arena).
FieldTally tally_terminal_states(int count) {
  const SavedPacking& w = whole();
  const int cells = w.type32shift + w.nc32;
  const FieldTally t{hiram_of<uint32_t>(count_of(cells)), hiram_of<uint32_t>(count_of(cells)),
                     hiram_of<uint32_t>(count_of(cells))};
  std::fill(t.once, t.once + cells, 0u);
  std::fill(t.twice, t.twice + cells, 0u);
  std::fill(t.common, t.common + cells, ~0u);
  const int ends[] = {0, w.nc2, w.nc4, w.nc8, w.type32shift, cells};
  for (int j = 0; j < count; ++j) {
    const uint32_t* row = w.pem[sectonod[j]].row[ROW_BRANCH];
    for (int g = 0; g < 5; ++g) red_tally_words(row, ends[g], ends[g + 1], arfldsz[g], t);
  }
  return t;
}

// The cost of changing from state a to state b in a record.
int red_cost(const PackedCharRecord& r, int a, int b) { return r.costs ? r.costs[a][b] : a == b ? 0 : 1; }

}  // namespace

void red_fill_con_cha(uint32_t kept, int identity) {
  std::memset(con_cha, 0, sizeof con_cha);
  int next = 0;
  for (uint32_t k = kept; k; k &= k - 1, ++next) {
    const int s = std::countr_zero(k);
    con_cha[s] = identity ? static_cast<int>(1u << s) : static_cast<int>(1u << next);
  }
}

namespace {

// Whether state x may leave the state tree: it is not required, and every
// sector terminal that has it at zero cost has another placed state at zero
// cost too.
bool red_removable(int x, uint32_t required) {
  if (required >> x & 1) return false;
  const uint32_t others = red_splaced & ~(1u << x);
  for (int j = 0; j < red_count; ++j)
    if ((unistates[j] >> x & 1) && !(unistates[j] & others)) return false;
  return true;
}

}  // namespace

int clip_redcstree(const PackedCharRecord& rec, int total, int n, uint32_t required) {
  return clip_state_tree([&rec](int a, int b) { return red_cost(rec, a, b); }, total, n, minsearch_parent,
                         minsearch_placed, red_splaced, [required](int x) { return red_removable(x, required); });
}

int rearrange_redcstree(const PackedCharRecord& rec, int total, int n, uint32_t required) {
  return rearrange_state_tree([&rec](int a, int b) { return red_cost(rec, a, b); }, total, n, minsearch_parent,
                              minsearch_placed, [&](int t) { return clip_redcstree(rec, t, n, required); });
}

int minredsank(uint32_t required, const PackedCharRecord& rec, uint32_t allowed_roots, int count) {
  const int n = std::min<int>(rec.states, 32);
  if (n <= 0) return IMPOSSIBLE_COST;
  red_count = count;
  const bool limited = rec.asymmetric && rec.ancestral;
  int best = INT_MAX;
  for (int r = 0; r < n; ++r) {
    if (limited && !(allowed_roots >> r & 1)) continue;
    int total = grow_state_tree([&rec](int a, int b) { return red_cost(rec, a, b); }, r, n, required, minsearch_parent,
                                minsearch_placed, red_splaced);
    total = rearrange_redcstree(rec, total, n, required);
    best = std::min(best, total);
    if (!rec.asymmetric && (required >> r & 1)) break;
  }
  return best == INT_MAX ? IMPOSSIBLE_COST : best;
}

int redsan_is_info(int k, int count, int record) {
  const SavedPacking& w = whole();
  const PackedCharRecord& rec = w.indcc[record];
  const int n = std::min<int>(rec.states, 32);
  const int row = std::max(maxstate, 1);
  // 1. Each terminal's zero-cost states and its cost vector.
  for (int j = 0; j < count; ++j) {
    const int32_t* v = w.wkcostmat[sectonod[j]].vec[COST_DOWN][k];
    int32_t* copy = unicoco + static_cast<ptrdiff_t>(j) * row;
    uint32_t zero = 0;
    for (int s = 0; s < n; ++s) {
      copy[s] = v[s];
      if (!v[s]) zero |= 1u << s;
    }
    unistates[j] = zero;
  }
  // 2. The cost of a star: the best root state, each terminal joined to it
  // through its cheapest state.
  const bool limited = rec.asymmetric && rec.ancestral;
  long long star = count ? LLONG_MAX : 0;
  for (int r = 0; r < n && count; ++r) {
    if (limited && !(unistates[0] >> r & 1)) continue;
    long long sum = 0;
    for (int j = 0; j < count; ++j) {
      if (unistates[j] >> r & 1) continue;
      const int32_t* v = unicoco + static_cast<ptrdiff_t>(j) * row;
      long long least = LLONG_MAX;
      for (int s = 0; s < n; ++s)
        least = std::min<long long>(least, static_cast<long long>(red_cost(rec, r, s)) + v[s]);
      sum += least;
    }
    star = std::min(star, sum);
  }
  // 3. A star of at most one change of the cheapest cost leaves nothing to gain.
  if (rec.set_code <= 0x0FFFFFFF && rec.set_code >= star) return 0;
  if (saferedsan) return 1;
  // 5. The states some terminal requires (terminals that might as well be
  // missing, and those with several zero-cost states, require nothing).
  uint32_t required = 0;
  for (int j = 0; j < count; ++j) {
    const uint32_t zero = unistates[j];
    if (std::popcount(zero) > 1) continue;
    const int32_t* v = unicoco + static_cast<ptrdiff_t>(j) * row;
    bool as_missing = false;
    for (int s = 0; s < n && !as_missing; ++s) {
      if (!v[s]) continue;
      for (int x = 0; x < n && !as_missing; ++x)
        if (!(zero >> x & 1) && red_cost(rec, x, s) > v[s]) as_missing = true;
    }
    if (!as_missing) required |= zero;
  }
  if (minredsank(required, rec, unistates[0], count) < star) return 1;
  packing_state.wiped_some_sankoff = 1;
  return 0;
}

namespace {

// The whole packing's row tables and the sector's, as the fields read and
// write them.
PackEntry* red_entries = nullptr;
int red_entry_count = 0;

void put_value(uint32_t* row, int cell, int bit, int width, uint32_t value) {
  if (width == 32) {
    row[cell] = value;
    return;
  }
  const uint32_t mask = ((1u << width) - 1) << bit;
  row[cell] = (row[cell] & ~mask) | (value << bit & mask);
}

}  // namespace

namespace {

// One slot of a field of groups 0 to 4 in the sector's rows: where the
// field's states lie in the whole packing's rows and the states kept, the
// slot's cell, bit and width, and the terminals that have none of the kept
// states. A field of up to four bits in the whole packing has the slot's
// value for each of its values in a table: all ones where the terminal is
// missing or has none of the kept states (bit 7 then set too), else the kept
// states on consecutive bits.
struct SectorSlot {
  int from_cell, from_shift;
  uint32_t from_mask, kept;
  int cell, bit, width, record;
  int as_missing;
  uint8_t value[16];
};
// The slots by their record in the sector's packing (the records that have
// one are marked), and after the placement in record order, which is the
// order of the cells.
SectorSlot* sector_slots = nullptr;
uint8_t* sector_slot_marks = nullptr;
int sector_slot_records = 0;

// The slots of one cell: the bits they leave all ones, and their range.
struct CellSlots {
  int cell;
  uint32_t blank;
  int first, end;
};

// The kept states of v on consecutive bits.
uint32_t kept_code(uint32_t v, uint32_t kept) {
  uint32_t code = 0, bit = 1;
  for (uint32_t k = kept; k; k &= k - 1, bit <<= 1)
    if (v & k & (0u - k)) code |= bit;
  return code;
}

uint32_t all_ones(int width) { return width == 32 ? ~0u : (1u << width) - 1; }

// How a terminal whose value in the whole field is v enters the slot: with
// its kept states, as missing (all ones), or as missing because it has none
// of the kept states (only states that no other terminal has: it takes one
// step whatever the tree).
enum class Entry { kept, missing, none_kept };
Entry entry_of(const SectorSlot& s, uint32_t v) {
  if (v == s.from_mask) return Entry::missing;
  if ((v & ~s.kept) && !(v & s.kept)) return Entry::none_kept;
  return Entry::kept;
}

// The slots of the fields of groups 0 to 4 of record to record + copies - 1,
// from cell and bit on; codes[s] is the code of kept state s (0 for the others).
void add_slots(const FieldPlace& from, uint32_t kept, const int* codes, int cell, int bit, int width, int record,
               int copies) {
  SectorSlot s{from.cell, from.shift, from.mask, kept, cell, bit, width, record, 0, {}};
  if (from.mask <= 15) {
    // The codes of every set of the field's states, each from the set
    // without its lowest state; the entries as entry_of tells them, without
    // branches (the empty set is kept, with code 0).
    uint32_t code[16] = {};
    const uint32_t ones = all_ones(width);
    for (uint32_t v = 1; v <= from.mask; ++v) {
      code[v] = code[v & (v - 1)] | static_cast<uint32_t>(codes[std::countr_zero(v)]);
      const bool missing = v == from.mask, none_kept = !missing && (v & ~kept) && !(v & kept);
      const uint32_t value = missing || none_kept ? ones : code[v] & ones;
      s.value[v] = static_cast<uint8_t>(value | (none_kept ? 0x80u : 0u));
    }
  }
  for (int k = 0; k < copies; ++k, ++s.record) {
    sector_slots[s.record] = s;
    sector_slot_marks[s.record] = 1;
    s.bit += width;
    if (s.bit > 31) {
      s.bit = 0;
      ++s.cell;
    }
  }
}

// The slot's value for a terminal whose whole field holds v, and whether
// the terminal has none of the slot's kept states.
uint32_t slot_value(const SectorSlot& s, uint32_t v, bool& none_kept) {
  if (s.from_mask <= 15) {
    const uint32_t value = s.value[v];
    none_kept = value & 0x80;
    return value & 0x7F;
  }
  const Entry e = entry_of(s, v);
  none_kept = e == Entry::none_kept;
  return (e == Entry::kept ? kept_code(v & s.kept, s.kept) : ~0u) & all_ones(s.width);
}

// The rows of terminals, a terminal at a time and a cell at a time: each
// cell is put together from its slots and written once.
void fill_rows_plain(SectorSlot* slots, const CellSlots* cells, int runs, int count, const uint32_t* const* from,
                     uint32_t* const* to) {
  for (int j = 0; j < count; ++j) {
    const uint32_t* source = from[j];
    uint32_t* row = to[j];
    for (int k = 0; k < runs; ++k) {
      const CellSlots& c = cells[k];
      uint32_t word = c.blank;
      for (int i = c.first; i < c.end; ++i) {
        SectorSlot& s = slots[i];
        const uint32_t v = source[s.from_cell] >> s.from_shift & s.from_mask;
        uint32_t value;
        if (s.from_mask <= 15) {
          value = s.value[v];
          if (value & 0x80) {
            ++s.as_missing;
            value &= 0x7F;
          }
        } else {
          bool none_kept;
          value = slot_value(s, v, none_kept);
          if (none_kept) ++s.as_missing;
        }
        word |= value << s.bit;
      }
      row[c.cell] = word;
    }
  }
}

// The same, sixteen terminals at a time: each slot's field is taken from
// the sixteen rows at once and looked up in the slot's table, so that a
// slot is read once per sixteen terminals instead of once per terminal.
[[gnu::target("avx512f,popcnt")]] void fill_rows_avx512(SectorSlot* slots, const CellSlots* cells, int runs, int count,
                                                        const uint32_t* const* from, uint32_t* const* to) {
  alignas(64) long long address[16];
  alignas(64) uint32_t lane[16];
  const __m512i low_bits = _mm512_set1_epi32(0x7F), none_bit = _mm512_set1_epi32(0x80);
  for (int first = 0; first < count; first += 16) {
    const int lanes = std::min(16, count - first);
    const auto active = static_cast<__mmask16>((1u << lanes) - 1);
    // Lanes past the last terminal read the first one's row and are never written.
    for (int l = 0; l < 16; ++l)
      address[l] = static_cast<long long>(reinterpret_cast<uintptr_t>(from[first + (l < lanes ? l : 0)]));
    const __m512i rows_lo = _mm512_load_si512(address), rows_hi = _mm512_load_si512(address + 8);
    // The slots of a whole cell mostly follow one another: its words are
    // gathered once for them.
    int gathered = -1;
    __m512i source = _mm512_setzero_si512();
    for (int k = 0; k < runs; ++k) {
      const CellSlots& c = cells[k];
      __m512i word = _mm512_set1_epi32(static_cast<int>(c.blank));
      for (int i = c.first; i < c.end; ++i) {
        SectorSlot& s = slots[i];
        if (s.from_cell != gathered) {
          const __m512i at = _mm512_set1_epi64(4LL * s.from_cell);
          const __m256i lo = _mm512_i64gather_epi32(_mm512_add_epi64(rows_lo, at), nullptr, 1);
          const __m256i hi = _mm512_i64gather_epi32(_mm512_add_epi64(rows_hi, at), nullptr, 1);
          source = _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
          gathered = s.from_cell;
        }
        const __m512i field = _mm512_and_si512(_mm512_srl_epi32(source, _mm_cvtsi32_si128(s.from_shift)),
                                               _mm512_set1_epi32(static_cast<int>(s.from_mask)));
        __m512i value;
        if (s.from_mask <= 15) {
          const __m512i table = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.value)));
          value = _mm512_permutexvar_epi32(field, table);
          s.as_missing += __builtin_popcount(_mm512_mask_test_epi32_mask(active, value, none_bit));
          value = _mm512_and_si512(value, low_bits);
        } else {
          _mm512_store_si512(lane, field);
          for (int l = 0; l < lanes; ++l) {
            bool none_kept;
            lane[l] = slot_value(s, lane[l], none_kept);
            s.as_missing += none_kept;
          }
          value = _mm512_load_si512(lane);
        }
        word = _mm512_or_si512(word, _mm512_sll_epi32(value, _mm_cvtsi32_si128(s.bit)));
      }
      _mm512_store_si512(lane, word);
      for (int l = 0; l < lanes; ++l) to[first + l][c.cell] = lane[l];
    }
  }
}

bool processor_has_avx512f() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("popcnt");
}
const int widest_rows_width = processor_has_avx512f() ? 1 : 0;
int rows_width_in_force = widest_rows_width;

// The fields of groups 0 to 4 written into the sector terminals' rows (the
// bits of no slot all ones). A terminal that has none of the kept states of
// a field takes a step whatever the tree, counted as an internal step of
// the field's records.
void fill_sector_rows() {
  SectorSlot* const slots = sector_slots;
  CellSlots* const cells = hiram_of<CellSlots>(count_of(std::max(char_cells, 1)));
  int n = 0, runs = 0;
  for (int r = 0; r < sector_slot_records; ++r) {
    if (!sector_slot_marks[r]) continue;
    const SectorSlot& s = slots[n] = slots[r];
    if (!runs || cells[runs - 1].cell != s.cell) cells[runs++] = {s.cell, ~0u, n, n};
    CellSlots& c = cells[runs - 1];
    c.blank &= ~(all_ones(s.width) << s.bit);
    c.end = ++n;
  }
  const SavedPacking& w = whole();
  const uint32_t** from = hiram_of<const uint32_t*>(count_of(std::max(ntax, 1)));
  uint32_t** to = hiram_of<uint32_t*>(count_of(std::max(ntax, 1)));
  for (int j = 0; j < ntax; ++j) {
    from[j] = w.pem[sectonod[j]].row[ROW_BRANCH];
    to[j] = pem[j].row[ROW_DOWN];
  }
  if (rows_width_in_force)
    fill_rows_avx512(slots, cells, runs, ntax, from, to);
  else
    fill_rows_plain(slots, cells, runs, ntax, from, to);
  for (int i = 0; i < n; ++i)
    if (slots[i].as_missing) indcc[slots[i].record].internal_steps += slots[i].as_missing;
}

}  // namespace

int set_sector_rows_vector_width(int width) {
  rows_width_in_force = std::clamp(width, 0, widest_rows_width);
  return rows_width_in_force;
}

void red_pressem(const PackEntry& e, int cell, int bit, int record) {
  const SavedPacking& w = whole();
  const int R = e.character;
  const PackedCharRecord& src = w.indcc[R];
  const FieldPlace from = whole_field(R);
  const int g = e.group, width = arfldsz[g];
  const bool sankoff = g >= 5;
  const int copies = sankoff ? 1 : e.copies;
  // 1. The codes: kept states on consecutive bits; a Sankoff field keeps its own.
  red_fill_con_cha(e.kept, sankoff);
  // 2. The records.
  int internal = src.steps + src.internal_steps;
  PackedCharRecord* r = indcc + record;
  for (int k = 0; k < copies; ++k) {
    r[k] = src;
    r[k].steps = 0;
    r[k].weight = g <= 2 ? e.weight : src.weight;
  }
  if (sankoff) {
    if (src.asymmetric) have_asymmetric = 1;
    if (e.copies == 0) {
      r->weight = 0;
      r->states = 0;
    }
  }
  // 3. The weights of the cells it enters.
  {
    int c = cell, b = bit;
    globwts[c] = e.weight;
    for (int k = 1; k < copies; ++k) {
      b += width;
      if (b > 31) {
        b = 0;
        globwts[++c] = e.weight;
      }
    }
  }
  // 4. The sector terminals: the fields of groups 0 to 4 once every field
  // is placed (fill_sector_rows), with their records' internal steps.
  if (!sankoff) {
    for (int k = 0; k < copies; ++k) r[k].internal_steps = internal;
    add_slots(from, static_cast<uint32_t>(e.kept), con_cha, cell, bit, width, record, copies);
    return;
  }
  const int position = red_sankoff_placed++;
  const int states = std::min<int>(r->states, 32);
  const int whole_position = whole_sankoff_position(R);
  for (int j = 0; j < ntax && e.copies != 0; ++j) {
    const int q = sectonod[j];
    uint32_t v = field_of(w.pem[q].row[ROW_BRANCH], from);
    if (!keep_all_sankoff) wkcostmat[j].vec[COST_DOWN][position] = zloram_of<int32_t>(count_of(states));
    int32_t* costs = wkcostmat[j].vec[COST_DOWN][position];
    std::fill(costs, costs + states, 0);
    if (v == from.mask) continue;  // missing: the row keeps all ones, the costs 0
    if (v & ~e.kept) {
      // States that no other terminal has: the terminal takes one step
      // whatever the tree when it has none of the kept states, and is then
      // as good as missing; otherwise they change nothing.
      if (!(v & e.kept)) {
        ++internal;
        continue;
      }
      v &= e.kept;
    }
    uint32_t value = 0;
    for (uint32_t x = v; x; x &= x - 1) value |= static_cast<uint32_t>(con_cha[std::countr_zero(x)]);
    put_value(pem[j].row[ROW_DOWN], cell, bit, width, value);
    // A subtree keeps the costs of its other states.
    const int32_t* below = w.wkcostmat[q].vec[COST_BRANCH][whole_position];
    for (int s = 0; s < states; ++s) costs[s] = (v >> s & 1) ? 0 : below[s];
  }
  // 5. The steps outside the sector count as internal steps.
  ++num_sankoff_chars;
  r->internal_steps = internal;
}

// Steps 5 to 11 of the whole packing over the bit-packed entries, with the
// weights of the records.
int red_check_unitary_weights(int* common) {
  *common = red_paklim ? red_entries[0].weight : 1;
  for (int i = 1; i < red_paklim; ++i)
    if (red_entries[i].weight != *common) return 0;
  return 1;
}

void red_check_weight_classes() {
  Keep<int> entries(nform, red_paklim);
  check_weight_classes();
}

int red_check_for_split_weight_classes(int f0, int f1, int f2) {
  const int with_classes = nc2cells + nc4cells + nc8cells;
  if (with_classes == 0) return 1;
  const int without = ((f0 + 15) / 16 + (f1 + 7) / 8 + (f2 + 3) / 4) * 100;
  if (without / with_classes > 65) return 1;
  nc2 = nc4 = nc8 = 0;
  for (int i = 0; i < red_paklim; ++i) {
    PackEntry& e = red_entries[i];
    e.group = e.classified;
    e.copies = 1;
    e.weight = whole().indcc[e.character].weight;
    *arpacnc[e.group] += e.fields;
  }
  return 0;
}

namespace {

// The sector has rows and per-record arrays of its own, laid out for it
// because it needs more cells or records than the slack of the search
// memory leaves (they go with the sector's memory).
bool red_own_room = false;

uint64_t bytes_of(long long count, long long size) { return count_of(count) * static_cast<uint64_t>(size) + 8; }

// Rows of cells, every field missing.
uint32_t* own_row(int cells) { return static_cast<uint32_t*>(fulloram(4 * count_of(std::max(cells, 1)))); }

// The memory that the sector's own rows and arrays take, besides its
// records and weights.
uint64_t own_room_bytes() {
  const SavedPacking& w = whole();
  const uint64_t row = bytes_of(std::max(char_cells, 1), 4);
  uint64_t n = bytes_of(hinod, sizeof(PackedNodeSets)) + static_cast<uint64_t>(hinod) * 5 * row;
  n += bytes_of(w.maxclustnum, sizeof(NodeCluster)) + static_cast<uint64_t>(std::max(w.maxclustnum, 0)) * 2 * row;
  n += 2 * bytes_of(totnc, sizeof(int)) + 2 * bytes_of(totnc, sizeof(double));
  if (w.fuse_indsteps_a) n += 2 * (bytes_of(hinod, sizeof(int*)) + static_cast<uint64_t>(hinod) * bytes_of(totnc, 4));
  return n;
}

// Room for a sector that needs more cells or records than the whole
// packing's rows and arrays hold with the slack they were laid out with: it
// gets rows and arrays of its own when the arena holds them; otherwise the
// error names the slack that would have made room beforehand.
void make_own_room() {
  const uint64_t need = own_room_bytes() + bytes_of(totnc, sizeof(PackedCharRecord)) + bytes_of(char_cells, 4);
  if (!ram_room(need)) {
    // The least slack that holds both the records and the cells.
    auto slack_for = [](long long want, long long base) {
      return base > 0 ? std::max(0LL, ((want - base) * 100 + base - 1) / base) : (want - 1) * 100;
    };
    const long long slack = std::max(slack_for(totnc, whole().totnc), slack_for(char_cells, whole().char_cells));
    errmsg(
        fmt("Out of memory re-packing data for sectorial searches.\nIncrease slack for sectors to %i or more (with "
            "sect:slack %i), and try again",
            slack, slack));
  }
  red_own_room = true;
}

// The sector's own node rows: every slot of every node.
PackedNodeSets* own_rows() {
  PackedNodeSets* rows = records<PackedNodeSets>(hinod);
  const int slots = whole().have_asymmetric ? 5 : 4;
  for (int v = 0; v < hinod; ++v)
    for (int s = 0; s < slots; ++s) rows[v].row[s] = own_row(char_cells);
  return rows;
}

// The sector's own arrays of one value per record, for those the whole
// packing has.
void own_record_arrays() {
  const SavedPacking& w = whole();
  tbrbufsteps = zloram_of<int>(count_of(std::max(totnc, 1)));
  onclip_lendiff = zloram_of<int>(count_of(std::max(totnc, 1)));
  if (w.onclip_fitdiff) onclip_fitdiff = xdopiwe_basfit = zloram_of<double>(count_of(std::max(totnc, 1)));
  if (w.xdopiwe_nufit) xdopiwe_nufit = zloram_of<double>(count_of(std::max(totnc, 1)));
  if (w.fuse_indsteps_a) {
    fuse_indsteps_a = reinterpret_cast<int**>(zloray(hinod, std::max(totnc, 1), sizeof(int)));
    fuse_indsteps_b = reinterpret_cast<int**>(zloray(hinod, std::max(totnc, 1), sizeof(int)));
  }
}

}  // namespace

void red_packit(int count) {
  // 1. The sector's terminals are packed terminals 0 .. count - 1.
  packing_state.ntax = count;
  packing_state.hinod = 2 * count - 1;
  // 4. The records and the cells of the rows either fit in the room the
  // whole packing has for them, or the sector gets room of its own.
  non_sankoff_chars = 16 * nc2cells + 8 * nc4cells + 4 * nc8cells + nc16 + nc16 % 2 + nc32;
  totnc = non_sankoff_chars + ncsan16 + ncsan16 % 2 + ncsan32;
  red_own_room = false;
  if (totnc > slacked_totnc || char_cells > slacked_char_cells) make_own_room();
  // 2. The Sankoff cost vectors of the sector's nodes.
  const int sankoff_fields = ncsan16 + ncsan32;
  if (sankoff_fields) {
    wkcostmat = costmatsect;
    for (int i = 0; i < hinod; ++i) {
      SankoffNodeCosts& c = costmatsect[i];
      c = SankoffNodeCosts{};
      if (keep_all_sankoff) {
        const SankoffNodeCosts& from = costmat[realntax + i];
        c.vec[COST_DOWN] = from.vec[COST_DOWN];
        c.vec[COST_FINAL] = from.vec[COST_FINAL];
        c.vec[COST_ASYM] = from.vec[COST_ASYM];
      } else {
        c.vec[COST_DOWN] = zloram_of<int32_t*>(count_of(sankoff_fields));
        if (i >= ntax) c.vec[COST_FINAL] = zloram_of<int32_t*>(count_of(sankoff_fields));
      }
    }
  }
  // 3. The rows: those of whole-tree internal nodes, the private buffer, or
  // the sector's own.
  if (red_own_room)
    pem = own_rows();
  else
    pem =
        sectsch_priv_bufsize && count <= sectsch_priv_bufsize && sectsch_priv_buf ? ready_sectsch_priv_buf() : pemsect;
  for (int j = 0; j < count; ++j) std::memset(pem[j].row[ROW_DOWN], 0xFF, sizeof(uint32_t) * count_of(char_cells));
  num_packed_chars = 16 * nc2cells + 8 * nc4cells + 4 * nc8cells;
  belowsan = non_sankoff_chars;
  indcc = records<PackedCharRecord>(totnc);
  globwts = zloram_of<int>(count_of(std::max(char_cells, 1)));
  if (red_own_room) own_record_arrays();
  // 5. The fields.
  red_sankoff_placed = 0;
  sector_slot_records = non_sankoff_chars;
  sector_slots = hiram_of<SectorSlot>(count_of(sector_slot_records));
  sector_slot_marks = hiram_of<uint8_t>(count_of(sector_slot_records));
  std::memset(sector_slot_marks, 0, count_of(sector_slot_records));
  Keep<int> entries(nform, red_entry_count);
  Keep<PackEntry*> list(pack_entries, red_entries);
  place_entries(red_pressem);
  fill_sector_rows();
}

namespace {

// The Sankoff cost vectors of the sector's nodes that the scorers need
// besides those of the terminals.
void red_sankoff_costs() {
  if (!num_sankoff_chars) return;
  const int fields = num_sankoff_chars;
  auto vectors = [&](int32_t** into) {
    for (int k = 0; k < fields; ++k) {
      const int rec = belowsan + k + (k >= ncsan16 ? ncsan16 % 2 : 0);
      into[k] = zloram_of<int32_t>(count_of(std::max<int>(indcc[rec].states, 1)));
    }
  };
  for (int i = 0; i < hinod; ++i) {
    SankoffNodeCosts& c = costmatsect[i];
    if (keep_all_sankoff) {
      c.vec[COST_BRANCH] = costmat[realntax + i].vec[COST_BRANCH];
      continue;
    }
    c.vec[COST_BRANCH] = zloram_of<int32_t*>(count_of(fields));
    vectors(c.vec[COST_BRANCH]);
    if (have_asymmetric) {
      c.vec[COST_ASYM] = zloram_of<int32_t*>(count_of(fields));
      vectors(c.vec[COST_ASYM]);
    }
    if (i >= ntax) {
      vectors(c.vec[COST_DOWN]);
      vectors(c.vec[COST_FINAL]);
    }
  }
}

void red_clusters() {
  const SavedPacking& w = whole();
  packing_settings.clustersize = std::min(clustersize, ntax / 10);
  int d;
  if (clustersize < 8) {
    packing_settings.clustersize = 8;
    d = 1;
  } else {
    d = std::min(clustersize - 7, 20);
  }
  // The member lists were made for the whole packing's cluster size.
  packing_settings.clustersize = std::min(clustersize, std::max(cluster_member_room - 17, 1));
  const int q = hinod / d;
  maxclustnum = std::max(q + q / 2, 25);
  maxclustnum = std::min(maxclustnum, ntax);
  maxclustnum = std::min(maxclustnum, w.maxclustnum);
  packing_settings.user_wants_ands = 0;
  const bool own_sankoff = num_sankoff_chars && !keep_all_sankoff;
  if (!own_sankoff && !red_own_room) return;
  clusmat = records<NodeCluster>(maxclustnum);
  for (int k = 0; k < maxclustnum; ++k) {
    NodeCluster& c = clusmat[k];
    const NodeCluster& from = w.clusmat[k];
    c.members = from.members;
    c.unionrow = red_own_room ? own_row(char_cells) : from.unionrow;
    c.unionsave = red_own_room ? own_row(char_cells) : from.unionsave;
    c.contrange = from.contrange;
    c.contsave = from.contsave;
    if (!own_sankoff) {
      c.sankmin = from.sankmin;
      c.sankminsave = from.sankminsave;
      continue;
    }
    c.sankmin = zloram_of<int32_t*>(count_of(num_sankoff_chars));
    c.sankminsave = zloram_of<int32_t*>(count_of(num_sankoff_chars));
    for (int f = 0; f < num_sankoff_chars; ++f) {
      const int rec = belowsan + f + (f >= ncsan16 ? ncsan16 % 2 : 0);
      const uint64_t n = count_of(std::max<int>(indcc[rec].states, 1));
      c.sankmin[f] = zloram_of<int32_t>(n);
      c.sankminsave[f] = zloram_of<int32_t>(n);
    }
  }
}

void red_continuous() {
  if (!numcontform) return;
  const SavedPacking& w = whole();
  contmat = records<ContinuousNodeRows>(hinod);
  for (int i = 0; i < hinod; ++i) {
    contmat[i].row[0] = w.contmat[realntax + i].row[0];
    if (i >= ntax) contmat[i].row[1] = w.contmat[realntax + i].row[1];
  }
  for (int j = 0; j < ntax; ++j) {
    const uint32_t* values = w.contmat[sectonod[j]].row[2];
    for (int k = 0; k < numcontform; ++k) contmat[j].row[0][k] = values[contformlist[k]];
  }
  for (int i = 0; i < hinod; ++i) contmat[i].row[2] = w.contmat[realntax + i].row[2];
}

void red_asymmetric() {
  numasym16 = numasym32 = 0;
  if (!have_asymmetric) return;
  asymlist16 = zloram_of<int>(count_of(std::max(ncsan16, 1)));
  asymlist32 = zloram_of<int>(count_of(std::max(ncsan32, 1)));
  for (int i = 0; i < ncsan16; ++i)
    if (indcc[belowsan + i].asymmetric) asymlist16[numasym16++] = i;
  const int first32 = belowsan + ncsan16 + ncsan16 % 2;
  for (int i = 0; i < ncsan32; ++i)
    if (indcc[first32 + i].asymmetric) asymlist32[numasym32++] = i;
}

}  // namespace

void red_re_pack_c(int* count, PackedNodeSets** table, PackedNodeSets* buffer, PackedNodeSets* whole_table,
                   const int32_t* steps) {
  const int cells = *count;
  for (int i = 0; i < hinod; ++i) buffer[i] = whole_table[realntax + i];
  for (int j = 0; j < ntax; ++j) {
    const PackedNodeSets& t = whole_table[sectonod[j]];
    std::memcpy(t.row[ROW_BRANCH], t.row[ROW_DOWN], sizeof(uint32_t) * count_of(cells));
  }
  for (int j = 0; j < ntax; ++j) std::memset(buffer[j].row[ROW_DOWN], 0xFF, sizeof(uint32_t) * count_of(cells));
  int used = 0;
  for (int f = 0; f < 16 * cells; ++f) {
    if (steps && steps[f] >= 1) continue;
    int ones = 0, twos = 0;
    for (int j = 0; j < ntax; ++j) {
      const uint32_t v = whole_table[sectonod[j]].row[ROW_BRANCH][f / 16] >> (2 * (f % 16)) & 3;
      ones += v == 1;
      twos += v == 2;
    }
    if (ones < 2 || twos < 2) continue;
    for (int j = 0; j < ntax; ++j) {
      const uint32_t v = whole_table[sectonod[j]].row[ROW_BRANCH][f / 16] >> (2 * (f % 16)) & 3;
      uint32_t& cell = buffer[j].row[ROW_DOWN][used / 16];
      const int s = 2 * (used % 16);
      cell = (cell & ~(3u << s)) | v << s;
    }
    ++used;
  }
  *table = buffer;
  *count = (used + 15) / 16;
}

void red_pack_constraints() {
  if (!use_constraints) return;
  const SavedPacking& w = whole();
  if (w.cncpos && w.cpempos) {
    PackedNodeSets* buffer = records<PackedNodeSets>(hinod);
    red_re_pack_c(&cncpos, &cpempos, buffer, w.cpempos, nullptr);
  }
  if (w.cncneg && w.cpemneg) {
    PackedNodeSets* buffer = records<PackedNodeSets>(hinod);
    red_re_pack_c(&cncneg, &cpemneg, buffer, w.cpemneg, cnegsteps);
  }
  use_matconstraints = cncpos || cncneg;
  use_constraints = use_matconstraints || use_treeconstraints;
}

void red_final_search_mem() {
  red_sankoff_costs();
  red_pack_constraints();
  if (have_unpacked) {
    if (nc16 && !spem16) spem16 = records<PackedNodeSets>(hinod);
    pem_layout();
  }
  red_clusters();
  red_continuous();
  red_asymmetric();
}

namespace {

// Gives the whole packing back, and the scratch memory, when the packing of
// a sector stops half-way (on an error, or with nothing to analyse). While
// an error unwinds, the reset of the error may have given back more memory
// already: the guard never raises.
struct SectorPackingGuard {
  char *top, *bottom;
  bool done = false;
  ~SectorPackingGuard() {
    if (done) return;
    give_back_high(top);
    give_back_low(bottom);
    debuf_reduced_data(reduced_packing_saved ? 1 : 2);
  }
};

}  // namespace

int pack_reduced_data(int count) {
  if (count > ntax / 2 || count < 2) return 0;
  char* const top = himark();
  SectorPackingGuard guard{top, lomark()};
  const int whole_records = std::max(totnc, 1);
  red_entries = hiram_of<PackEntry>(count_of(whole_records));
  red_entry_count = 0;
  debuf_reduced_data(0);
  const SavedPacking& w = whole();
  // 2. The terminals' final sets are their down-pass sets.
  for (int j = 0; j < count; ++j) {
    const PackedNodeSets& p = w.pem[sectonod[j]];
    std::memcpy(p.row[ROW_BRANCH], p.row[ROW_DOWN], sizeof(uint32_t) * count_of(w.char_cells));
  }
  uint32_t* values = hiram_of<uint32_t>(count_of(count));
  int fields[NUM_FIELD_GROUPS] = {};
  auto add_entry = [&](int record, int group, uint32_t kept, int copies) {
    PackEntry& e = red_entries[red_entry_count++];
    e = PackEntry{};
    e.character = record;
    e.group = e.classified = group;
    e.copies = copies;
    e.weight = w.indcc[record].weight;
    e.kept = static_cast<int32_t>(kept);
    if (copies) fields[group] += 1;
  };
  // 3, 4. The fields of the groups 0 to 4 that can change length: the
  // states of every field over the terminals tallied a word at a time, then
  // the rule field by field.
  const FieldTally tally = tally_terminal_states(count);
  for (int R = 0; R < w.belowsan; ++R) {
    if (!w.indcc[R].weight) continue;
    const FieldPlace f = whole_field(R);
    const ReducedField r = red_field_choice(field_of(tally.twice, f), field_of(tally.common, f), f.group);
    if (r.group >= 0) add_entry(R, r.group, r.kept, 1);
  }
  red_paklim = red_entry_count;
  // 5. The Sankoff fields.
  const int sankoff_whole = w.ncsan16 + w.ncsan32;
  int kept16 = 0, kept32 = 0;
  keep_all_sankoff = 0;
  if (sankoff_whole) {
    const int row = std::max(maxstate, 1);
    unistates = hiram_of<uint32_t>(count_of(count));
    unicoco = hiram_of<int32_t>(count_of((2LL * count - 1) * row));
    if (!saferedsan) {
      minsearch_parent = hiram_of<int>(count_of(maxstate + 2));
      minsearch_placed = hiram_of<int>(count_of(maxstate + 2));
    }
    for (int k = 0; k < sankoff_whole; ++k) {
      const int R = w.belowsan + k + (k >= w.ncsan16 ? w.ncsan16 % 2 : 0);
      const PackedCharRecord& rec = w.indcc[R];
      const FieldPlace f = whole_field(R);
      uint32_t common = ~0u;
      for (int j = 0; j < count; ++j) common &= terminal_value(j, f);
      const uint32_t all = rec.states >= 32 ? ~0u : (1u << rec.states) - 1;
      const bool kept = rec.weight && rec.states && !(common & all) && redsan_is_info(k, count, R);
      add_entry(R, f.group, all, kept ? 1 : 0);
      if (kept) ++(f.group == 5 ? kept16 : kept32);
    }
    if (kept16 >= 3 * w.ncsan16 / 4 && kept32 >= 3 * w.ncsan32 / 4) {
      keep_all_sankoff = 1;
    } else {
      const long long per_state = have_asymmetric ? 4 : 3, per_entry = have_asymmetric ? 16 : 12;
      const long long need = sankoff_whole * per_state * count * 8 + red_entry_count * per_entry * count;
      if (static_cast<long long>(vailram()) < need + need / 4) keep_all_sankoff = 1;
    }
    if (!keep_all_sankoff) {
      int to = red_paklim;
      for (int i = red_paklim; i < red_entry_count; ++i)
        if (red_entries[i].copies) red_entries[to++] = red_entries[i];
      red_entry_count = to;
    } else {
      fields[5] = w.ncsan16;
      fields[6] = w.ncsan32;
    }
  }
  // 6. The continuous characters that can change length.
  numcontform = 0;
  contformlist = nullptr;
  if (w.num_cont > 0 && w.contmat) {
    contformlist = loram_of<int>(count_of(w.num_cont));
    for (int j = 0; j < count; ++j) {
      const ContinuousNodeRows& c = w.contmat[sectonod[j]];
      std::memcpy(c.row[2], c.row[0], sizeof(uint32_t) * count_of(w.num_cont));
    }
    for (int c = 0; c < w.num_cont; ++c) {
      for (int j = 0; j < count; ++j) values[j] = w.contmat[sectonod[j]].row[2][c];
      if (red_continuous_kept(values, count)) contformlist[numcontform++] = c;
    }
  }
  // 7. Nothing to analyse.
  const bool complexes = data_kind(CharKind::links).find_units() > 0;
  if (!red_paklim && !numcontform && !(kept16 + kept32) && !complexes) return 0;
  // 8. The sector's counts.
  step_lag = 0;
  nc2 = fields[0];
  nc4 = fields[1];
  nc8 = fields[2];
  nc16 = fields[3];
  nc32 = fields[4];
  ncsan16 = fields[5];
  ncsan32 = fields[6];
  if (sankoff_whole)
    for (int j = 0; j < count; ++j) {
      const SankoffNodeCosts& c = w.wkcostmat[sectonod[j]];
      for (int k = 0; k < sankoff_whole; ++k) {
        const int R = w.belowsan + k + (k >= w.ncsan16 ? w.ncsan16 % 2 : 0);
        std::memcpy(c.vec[COST_BRANCH][k], c.vec[COST_DOWN][k], sizeof(int32_t) * count_of(w.indcc[R].states));
      }
    }
  // 9. Weight classes and balancing over the bit-packed entries.
  Keep<PackEntry*> list(pack_entries, red_entries);
  Keep<int> listed(nform, red_paklim);
  Keep<int> classes(weight_classes_in_use, 0);
  nc2cells = nc4cells = nc8cells = 0;
  const int common =
      lay_out_weights(red_check_unitary_weights, red_check_weight_classes, red_check_for_split_weight_classes);
  compute_char_cells();
  // 10. The packer, the cell ends and the rest of the sector's memory.
  num_sankoff_chars = have_asymmetric = 0;
  red_packit(count);
  for (WeightClassTable& t : wtclass) t = WeightClassTable{};
  set_cell_ends();
  num_cont = numcontform;
  have_unpacked = nc16 + nc32 + ncsan16 + ncsan32 + numcontform;
  if (complexes) have_unpacked = 1;
  if (uniform_weights && !dopiwe && common != 1) {
    store_individual_weights = 1;
    uniform_weights = 0;
  }
  if (numcontform) {
    ContinuousRecord* kept = records<ContinuousRecord>(numcontform);
    for (int k = 0; k < numcontform; ++k) {
      kept[k] = w.contcodes[contformlist[k]];
      kept[k].internal_steps += kept[k].steps;
      kept[k].steps = 0;
    }
    contcodes = kept;
  }
  red_final_search_mem();
  if (dopiwe) {
    uniform_weights = 0;
    store_individual_weights = 1;
  }
  optim_hooks.set_score_checkers();
  hiset(top);
  guard.done = true;
  return 1;
}
