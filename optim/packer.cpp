// The packer of the search data: the node numbering of the search, the
// packed rows of the terminals, one record per field slot, the weight of
// every cell and the Sankoff cost rows of the terminals.
//
// A field of a non-additive character holds its observed states renumbered
// to consecutive bits; an additive character or a character-state tree takes
// one 2-bit field per unit of its observed range (1 = "0", 2 = "1"); a
// Sankoff field is a 32-bit state set. A missing entry sets every bit of its
// fields. Under weight classes a field may be written in several adjacent
// copies, so that a cell of one class holds fields of one weight only.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/cost_tables.h"
#include "optim/fit_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"

int *gotopack = nullptr, *backfrompack = nullptr;
PackingState packing_state;  // the sizes and tables of the packed data that follow the data set
PackedNodeSets* pembas = nullptr;
PackedCharRecord* indcc = nullptr;
int* globwts = nullptr;
SankoffNodeCosts* costmat = nullptr;
int *tbrbufsteps = nullptr, *conttbrbufsteps = nullptr;
int num_packed_chars = 0, non_sankoff_chars = 0, belowsan = 0, totnc = 0;
int unslacked_char_cells = 0, unslacked_totnc = 0;

namespace {

// Default-constructed records taken from the low end of the arena.
template <class T>
T* records(long long n) {
  T* p = loram_of<T>(static_cast<uint64_t>(std::max(n, 0LL)));
  std::uninitialized_default_construct_n(p, std::max(n, 0LL));
  return p;
}

int lowest_state(uint32_t x) { return x ? __builtin_ctz(x) : -1; }
int highest_state(uint32_t x) { return x ? 31 - __builtin_clz(x) : -1; }

// Step 1: the outgroup first, the other active taxa in taxon order, then
// every internal node and the node count.
void number_nodes() {
  gotopack = loram_of<int>(static_cast<uint64_t>(nodz) + 1);
  backfrompack = loram_of<int>(static_cast<uint64_t>(nodz) + 1);
  std::fill(gotopack, gotopack + nodz + 1, -1);
  std::fill(backfrompack, backfrompack + nodz + 1, 0);
  int first = outgroup >= 0 && outgroup < nt && taxact[outgroup] ? outgroup : -1;
  for (int t = 0; t < nt && first < 0; ++t)
    if (taxact[t]) first = t;
  int n = 0;
  if (first >= 0) {
    gotopack[first] = n;
    backfrompack[n++] = first;
  }
  for (int t = 0; t < nt; ++t)
    if (taxact[t] && t != first) {
      gotopack[t] = n;
      backfrompack[n++] = t;
    }
  packing_state.ntax = packing_state.realntax = n;
  for (int v = nt; v <= nodz; ++v) {
    gotopack[v] = n;
    backfrompack[n++] = v;
  }
  packing_state.hinod = ntax > 0 ? 2 * ntax - 1 : 1;
}

// Walks the field slots of a character from (cell, bit) on.
struct SlotWalker {
  int cell, bit, width;
  void next() {
    bit += width;
    if (bit > 31) {
      ++cell;
      bit = 0;
    }
  }
};

void put_field(uint32_t* row, const SlotWalker& at, uint32_t value) {
  const uint32_t mask = at.width == 32 ? 0xFFFFFFFFu : ((1u << at.width) - 1) << at.bit;
  row[at.cell] = (row[at.cell] & ~mask) | ((value << (at.width == 32 ? 0 : at.bit)) & mask);
}

// The cell of a taxon and character as stored in the matrix.
uint32_t cell_of(int taxon, int c) {
  switch (celldim) {
    case 1:
      return matrix1[taxon][c];
    case 4:
      return matrix4[taxon][c];
    default:
      return matrix[taxon][c];
  }
}

// The cells of the packed terminals (in packed order) laid out character by
// character while the packer places the characters: it reads the cells of
// every terminal for one character after another, which from the rows is a
// cell of a different row at each step. A matrix too large to copy is read
// from its rows.
struct PackedColumns {
  bool on = false;
  int taxa = 0;
  std::vector<uint32_t> cells;  // column c holds character c's cells, terminal by terminal
};
PackedColumns packed_columns;
constexpr size_t MOST_PACKED_COLUMN_CELLS = size_t{1} << 22;
constexpr size_t KEPT_PACKED_COLUMN_CELLS = size_t{1} << 20;  // the memory kept between packings
constexpr int COLUMN_TILE = 64;                               // the characters laid out together

template <class Cell>
void lay_out_packed_columns(Cell* const* rows, int taxa) {
  uint32_t* to = packed_columns.cells.data();
  const size_t stride = static_cast<size_t>(taxa);
  // A tile of characters at a time: each terminal's row is read a cache line
  // at a time, and the tile's columns are written side by side.
  for (int first = 0; first < nc; first += COLUMN_TILE) {
    const int last = std::min(nc, first + COLUMN_TILE);
    for (int j = 0; j < taxa; ++j) {
      const Cell* row = rows[backfrompack[j]];
      for (int c = first; c < last; ++c) to[static_cast<size_t>(c) * stride + static_cast<size_t>(j)] = row[c];
    }
  }
}

// Lays the packed columns out for the life of the guard.
class PackedColumnsLaid {
 public:
  PackedColumnsLaid() {
    const size_t cells = static_cast<size_t>(std::max(ntax, 0)) * static_cast<size_t>(std::max(nc, 0));
    if (packed_columns.on || !cells || cells > MOST_PACKED_COLUMN_CELLS || !backfrompack) return;
    packed_columns.cells.resize(cells);
    packed_columns.taxa = ntax;
    if (celldim == 1)
      lay_out_packed_columns(matrix1, ntax);
    else if (celldim == 4)
      lay_out_packed_columns(matrix4, ntax);
    else
      lay_out_packed_columns(matrix, ntax);
    packed_columns.on = laid_ = true;
  }
  ~PackedColumnsLaid() {
    if (!laid_) return;
    packed_columns.on = false;
    if (packed_columns.cells.capacity() > KEPT_PACKED_COLUMN_CELLS) std::vector<uint32_t>().swap(packed_columns.cells);
  }
  PackedColumnsLaid(const PackedColumnsLaid&) = delete;
  PackedColumnsLaid& operator=(const PackedColumnsLaid&) = delete;

 private:
  bool laid_ = false;
};

// The column of character c while the packed columns are laid out, else null.
const uint32_t* packed_column(int c) {
  if (!packed_columns.on) return nullptr;
  return &packed_columns.cells[static_cast<size_t>(c) * static_cast<size_t>(packed_columns.taxa)];
}

// The Sankoff fields placed so far (the position of the next cost row), and
// whether the packer reports its progress.
int sankoff_fields_placed = 0;
int reporting = 0;

// Steps 7 and 8 of the packer: every entry placed and packed by put. An
// entry of no copies (a step-matrix field a sector leaves out but whose slot
// it keeps) still takes its slots.
using PlaceField = void (*)(const PackEntry&, int, int, int);

void place_without_classes(PlaceField put) {
  int first_cell[NUM_FIELD_GROUPS], first_record[NUM_FIELD_GROUPS], placed[NUM_FIELD_GROUPS] = {};
  int cells = 0, recs = 0;
  for (int g = 0; g < NUM_FIELD_GROUPS; ++g) {
    first_cell[g] = cells;
    first_record[g] = recs;
    const int n = arnumflds[g];
    const int group_cells = (*arpacnc[g] + n - 1) / n;
    cells += group_cells;
    recs += group_cells * n;
  }
  for (int i = 0; i < nform; ++i) {
    const PackEntry& e = pack_entries[i];
    const int g = e.group, n = arnumflds[g];
    const int at = placed[g];
    put(e, first_cell[g] + at / n, (at % n) * arfldsz[g], first_record[g] + at);
    placed[g] += e.fields * std::max(e.copies, 1);
    if (reporting && i % 64 == 0) dildit(i, nform, "Packing data");
  }
}

void place_by_classes(PlaceField put) {
  int cell = 0, bit = 0, record = 0, done = 0;
  for (int g = 0; g < 3; ++g) {
    const int width = arfldsz[g];
    const WeightClassTable& t = wtclass[g];
    for (int k = 0; k < t.count; ++k) {
      for (int i = 0; i < nform; ++i) {
        const PackEntry& e = pack_entries[i];
        if (e.group != g || e.weight != t.weights[k]) continue;
        put(e, cell, bit, record);
        if (reporting && ++done % 64 == 0) dildit(done, nform, "Packing data");
        record += e.copies * e.fields;
        for (int f = 0; f < e.copies * e.fields; ++f) {
          bit += width;
          if (bit > 31) {
            ++cell;
            bit = 0;
          }
        }
      }
      if (bit) {
        record += (32 - bit) / width;
        ++cell;
        bit = 0;
      }
    }
  }
  for (int g = 3; g < NUM_FIELD_GROUPS; ++g) {
    const int width = arfldsz[g];
    for (int i = 0; i < nform; ++i) {
      const PackEntry& e = pack_entries[i];
      if (e.group != g) continue;
      put(e, cell, bit, record);
      ++record;
      bit += width;
      if (bit > 31) {
        ++cell;
        bit = 0;
      }
    }
    if (bit) {
      ++cell;
      ++record;
      bit = 0;
    }
  }
}

// The cost rows of two states a distance d apart, in the search memory.
int32_t** distance_costs(int d) {
  int32_t** rows = loram_of<int32_t*>(2);
  int32_t* costs = loram_of<int32_t>(4);
  costs[0] = costs[3] = 0;
  costs[1] = costs[2] = d;
  rows[0] = costs;
  rows[1] = costs + 2;
  return rows;
}

}  // namespace

namespace {

// The records of characters with their own concavity, whose search fit
// tables wait for the steps base of the whole packing.
struct OwnTableRecords {
  int character, record, count;
};
std::vector<OwnTableRecords> own_tables;

// Extended implied weighting: the class of the character in its records (a
// constant weight, a weighting set, or its own fit with its own concavity).
void code_extended_weighting(const PackEntry& e, PackedCharRecord* r, int count, int divisor) {
  const int ch = e.character;
  const int set = xdopiwe_isinset_true ? xdopiwe_isinset_true[ch] : -1;
  int32_t code = 0;
  if (xdopiwe_fixwt_user && xdopiwe_fixwt_user[ch])
    code = 0x10000001;
  else if (set >= 0)
    code = 0x30000000 + set;
  if (code) {
    for (int k = 0; k < count; ++k) r[k].set_code = code;
    // A set counts costs: a step of a Fitch-like step matrix costs its factor.
    if (set >= 0 && code != 0x10000001 && e.group <= 4 && divisor > 1) r[0].weight *= divisor;
    return;
  }
  if (!multik_is_on) return;
  const CharCode& c = charcodes[ch];
  const double k = multik_userk && multik_userk[ch] > 0 ? multik_userk[ch] : konk;
  for (int i = 0; i < count; ++i) {
    r[i].k = k;
    r[i].k_ratio = (k + 1) / (konk + 1);
    // Its table covers maximum + internal steps of the character, whatever
    // step offset the record took.
    r[i].max_steps = std::max(0, c.maxsteps) + c.internal - r[i].internal_steps;
  }
  if (e.group <= 4) own_tables.push_back({ch, static_cast<int>(r - indcc), count});
}

// The search fit tables of the characters with their own concavity, after
// the leading zeros of the steps base the records of the packing share.
void build_own_tables() {
  int lead = 0;
  for (int i = 0; i < non_sankoff_chars; ++i) lead = std::max(lead, indcc[i].base_steps);
  for (const OwnTableRecords& o : own_tables) {
    double* increments = nullptr;
    double* table = character_search_table(o.character, lead, &increments);
    for (int k = 0; k < o.count; ++k) {
      indcc[o.record + k].fits = table;
      indcc[o.record + k].fits2 = increments;
    }
  }
  own_tables.clear();
}

// The weighting sets as packed for searches: each character's packed set,
// each set's total weight, range and base of extra steps.
void pack_weighting_sets() {
  warn_about_all_wts_constant();
  fill_packed_sets(true);
  if (xdopiwe_numpacksets > 0x0FFFFFFF)
    errmsg("Sorry, cannot run searches with more than", 0x0FFFFFFF, "active weight sets");
  if (multik_is_on) {
    if (multik_missfactor == 0)
      multik_check_set_coherence();
    else
      calculate_all_kas();
  }
  if (xdopiwe_numpacksets > 0 && userdef_weighting_func) multiset_fitalloc();
}

}  // namespace

void packit(int report) {
  number_nodes();
  pembas = records<PackedNodeSets>(nodz);
  for (int j = ntax - 1; j >= 0; --j)
    pembas[j].row[ROW_DOWN] = static_cast<uint32_t*>(fulloram(4 * static_cast<uint64_t>(char_cells)));
  unslacked_char_cells = char_cells;
  non_sankoff_chars = 16 * nc2cells + 8 * nc4cells + 4 * nc8cells + nc16 + nc16 % 2 + nc32;
  unslacked_totnc = non_sankoff_chars + ncsan16 + ncsan16 % 2 + ncsan32;
  totnc = unslacked_totnc;
  if (mem_slack_for_sectors > 0) {
    totnc += totnc * mem_slack_for_sectors / 100;
    char_cells = char_cells ? char_cells + char_cells * mem_slack_for_sectors / 100 : 1 + mem_slack_for_sectors / 100;
  }
  xdopiwe_numpacksets = 0;
  own_tables.clear();
  if (dopiwe && xdopiwe_stat) pack_weighting_sets();
  num_packed_chars = 16 * nc2cells + 8 * nc4cells + 4 * nc8cells;
  belowsan = non_sankoff_chars;
  indcc = records<PackedCharRecord>(totnc);
  tbrbufsteps = zloram_of<int>(static_cast<uint64_t>(std::max(totnc, 1)));
  conttbrbufsteps = num_cont ? zloram_of<int>(static_cast<uint64_t>(num_cont)) : nullptr;
  globwts = zloram_of<int>(static_cast<uint64_t>(std::max(char_cells, 1)));
  const int sankoff_fields = ncsan16 + ncsan32;
  costmat = nullptr;
  if (sankoff_fields) {
    costmat = records<SankoffNodeCosts>(nodz);
    for (int j = ntax - 1; j >= 0; --j) costmat[j].vec[COST_DOWN] = zloram_of<int32_t*>(sankoff_fields);
  }
  sankoff_fields_placed = 0;
  reporting = report;
  {
    const PackedColumnsLaid laid;
    place_entries(pressem);
  }
  if (!own_tables.empty()) build_own_tables();
  if (report && !iamslave && report_status && !jaking) erdil();
}

void place_entries(void (*put)(const PackEntry& e, int cell, int bit, int record)) {
  if (weight_classes_in_use)
    place_by_classes(put);
  else
    place_without_classes(put);
}

void pressem(const PackEntry& e, int cell, int bit, int record) {
  const int ch = e.character;
  CharCode& c = charcodes[ch];
  const int g = e.group, width = arfldsz[g], q = e.copies;
  const uint32_t dropped = uninf_states[ch];
  const bool sector = scoring_a_sector();
  // 1. The state codes.
  // A character in one field of groups 0 to 4 (a Fitch-like step matrix, or
  // an additive character of two adjacent states) is coded as non-additive.
  int n;
  if (!e.split && g <= 4) {
    Keep<uint8_t> additive(c.additive, 0);
    Keep<uint8_t> sankoff(c.sankoff, 0);
    n = fill_con_cha(static_cast<uint32_t>(c.states), ch, e.fields);
  } else {
    n = fill_con_cha(static_cast<uint32_t>(c.states), ch, e.fields);
  }
  // A step-matrix field is one state set, also for a character-state tree
  // whose binary columns would not code every observed state.
  if (e.split)
    n = e.fields;
  else if (g >= 5)
    n = 1;
  const int slots = n * q;
  if (slots <= 0) return;
  const bool additive_split = e.split && !c.sankoff;
  const bool cstree_split = e.split && c.sankoff;
  // A binary column of a split character needs a step only when some
  // terminal is "0" and another "1" in it (a column that only polymorphic
  // cells or unobserved states take never changes): its minimum is 1 or 0.
  uint32_t seen_zero = 0, seen_one = 0;
  const bool column_minimum = e.split || (g == 0 && !sector);
  auto base_of_slot = [&](int k, int b) {
    if (!column_minimum) return b;
    const int f = cstree_split ? k % n : k / q;
    return (seen_zero >> f & 1) && (seen_one >> f & 1) ? 1 : 0;
  };
  // 3. The base steps.
  // A Fitch-like step matrix counts changes, whose cost its weight (or, under
  // implied weighting, its cost factor) carries.
  const int divisor = e.costfactor ? e.costfactor : e.fitchcost ? e.fitchcost : 1;
  int base;
  if (g == 0)
    base = sector && !e.split ? c.minsteps : c.minsteps / divisor;
  else if (g <= 2)
    base = e.split ? 1 : c.minsteps / divisor;
  else
    base = c.minsteps / divisor;
  // 4. The records.
  PackedCharRecord* r = indcc + record;
  const bool sankoff_field = g >= 5;
  int position = -1;
  const uint32_t observed = static_cast<uint32_t>(c.states);
  const bool pair = e.distant_pair;
  if (g <= 2) {
    for (int k = 0; k < slots; ++k) {
      r[k].weight = e.weight;
      r[k].internal_steps = c.internal;
      if (g == 0) r[k].base_steps = base;
    }
  } else {
    r->states = static_cast<uint8_t>(pair ? 2 : std::min(c.numstates, 255));
    r->costs = pair ? distance_costs(highest_state(observed) - lowest_state(observed)) : c.costs;
    if (sankoff_field && c.asymmetric) {
      r->asymmetric = 1;
      have_asymmetric = 1;
    }
    r->ancestral = c.ancestral;
    r->weight = c.weight;
    r->base_steps = base;
    r->internal_steps = c.internal;
    r->whole_fit = pair;
    if (sankoff_field) {
      r->set_code = pair ? 1 : c.costunit;
      position = sankoff_fields_placed;
    }
  }
  // 5. The cell weights.
  {
    SlotWalker at{cell, bit, width};
    globwts[at.cell] = e.weight;
    for (int k = 1; k < slots; ++k) {
      const int before = at.cell;
      at.next();
      if (at.cell != before) globwts[at.cell] = e.weight;
    }
  }
  // 6. The terminals.
  const int states = pair ? 2 : std::min(std::max(c.numstates, 0), 32);
  // The states a step-matrix field is indexed by: those of the cell, or of a
  // distant pair, 0 for its lower state and 1 for its higher one.
  const int lo = lowest_state(observed), hi = highest_state(observed);
  auto indexed = [&](uint32_t o) { return pair ? (o >> lo & 1) | (o >> hi & 1) << 1 : o; };
  const uint32_t indexable = states >= 32 ? ~0u : (1u << states) - 1;
  int32_t* cost_rows = nullptr;
  if (sankoff_field) {
    const int row_states = std::max(states, 1);
    cost_rows = zloram_of<int32_t>(static_cast<uint64_t>(ntax) * static_cast<uint64_t>(row_states));
    for (int j = 0; j < ntax; ++j)
      costmat[j].vec[COST_DOWN][position] = cost_rows + static_cast<ptrdiff_t>(j) * row_states;
  }
  // The code of a cell in a field: a cell with no observed state reads as missing.
  auto coded = [&](uint32_t value) { return value ? value : static_cast<uint32_t>(armiss[g]); };
  // A field other than a step matrix's takes the codes of the states set in
  // the cell, up to the highest coded.
  auto field_code = [&](uint32_t o) {
    uint32_t value = 0;
    for (uint32_t x = o & indexable; x; x &= x - 1) value |= static_cast<uint32_t>(con_cha[__builtin_ctz(x)]);
    return coded(value);
  };
  const uint32_t* column = packed_column(ch);
  if (!sankoff_field && !e.split && !dropped) {
    // The common field, of a character with no state dropped: the same codes
    // as the loop below, in a loop of few branches, and the one slot of a
    // single copy written without a walk. (Keeping a cell's code for the
    // next terminal of the same cell made it slower: the branch on it goes
    // wrong at every change of cell.)
    const uint32_t mask = width == 32 ? ~0u : ((1u << width) - 1) << bit;
    for (int j = 0; j < ntax; ++j) {
      const uint32_t o = column ? column[j] : cell_of(backfrompack[j], ch);
      if (o == MISSING || !(o & observed)) continue;  // the row keeps all ones
      const uint32_t value = field_code(o);
      seen_zero |= value == 1;
      seen_one |= value == 2;
      uint32_t* row = pembas[j].row[ROW_DOWN];
      if (q == 1) {
        row[cell] = (row[cell] & ~mask) | ((value << (width == 32 ? 0 : bit)) & mask);
        continue;
      }
      SlotWalker at{cell, bit, width};
      for (int copy = 0; copy < q; ++copy, at.next()) put_field(row, at, value);
    }
  } else {
    for (int j = 0; j < ntax; ++j) {
      const int t = backfrompack[j];
      uint32_t o = column ? column[j] : cell_of(t, ch);
      bool missing = o == MISSING;
      if (!missing && (o & dropped)) {
        const uint32_t z = o & dropped;
        if (c.additive) {
          const uint32_t rest = o & ~dropped;
          const uint32_t remaining = observed & ~dropped;
          if (!remaining) {
            missing = true;
          } else {
            const int recoded = z < remaining ? lowest_state(remaining) : highest_state(remaining);
            if (!rest) {
              int distance = 32;
              for (uint32_t d = z; d; d &= d - 1) distance = std::min(distance, std::abs(__builtin_ctz(d) - recoded));
              step_lag += c.weight * distance;
            }
            o = rest | (1u << recoded);
          }
        } else {
          for (uint32_t d = dropped; d; d &= d - 1) {
            const uint32_t bitd = d & (~d + 1);
            if (!(o & bitd)) continue;
            if (o == bitd) {
              --base;
              step_lag += c.weight;
              missing = true;
              break;
            }
            o &= ~bitd;
          }
        }
        if (o == MISSING) missing = true;
      }
      if (!missing) {
        // A cell with none of the states the fields code reads as missing.
        if (!(sankoff_field ? indexed(o) & indexable : o & observed)) missing = true;
      }
      if (missing) continue;  // the row keeps all ones; a Sankoff cost row stays all 0
      uint32_t* row = pembas[j].row[ROW_DOWN];
      if (sankoff_field) {
        int32_t* costs = costmat[j].vec[COST_DOWN][position];
        const int32_t* const* reported = sector && cost_matrix && !pair ? cost_matrix[ch] : nullptr;
        const uint32_t x = indexed(o);
        for (int s = 0; s < states; ++s) costs[s] = reported ? reported[t][s] : ((x >> s & 1) ? 0 : IMPOSSIBLE_COST);
      }
      SlotWalker at{cell, bit, width};
      if (additive_split) {
        // Field k stands for a threshold: 1 for states below it, 2 above.
        for (int k = 0; k < n; ++k) {
          uint32_t value = 0;
          for (uint32_t x = o & observed; x; x &= x - 1) value |= k < con_cha[__builtin_ctz(x)] ? 1u : 2u;
          if (!value) value = armiss[g];
          if (value == 1) seen_zero |= 1u << k;
          if (value == 2) seen_one |= 1u << k;
          for (int copy = 0; copy < q; ++copy, at.next()) put_field(row, at, value);
        }
      } else if (cstree_split) {
        // Field k stands for the k-th edge of the tree: 2 when it lies on the
        // path from the lowest observed state.
        for (int copy = 0; copy < q; ++copy)
          for (int k = 0; k < n; ++k, at.next()) {
            uint32_t value = 0;
            for (uint32_t x = o & observed; x; x &= x - 1)
              value |= (static_cast<uint32_t>(con_cha[__builtin_ctz(x)]) >> k & 1) ? 2u : 1u;
            if (!value) value = armiss[g];
            if (value == 1) seen_zero |= 1u << k;
            if (value == 2) seen_one |= 1u << k;
            put_field(row, at, value);
          }
      } else {
        // A step-matrix field holds the states its cost rows are indexed by;
        // the others take each state's code.
        const uint32_t value = sankoff_field ? coded(indexed(o) & indexable) : field_code(o);
        seen_zero |= value == 1;
        seen_one |= value == 2;
        for (int copy = 0; copy < q; ++copy, at.next()) put_field(row, at, value);
      }
    }
  }
  // 7. After the terminals.
  if (sankoff_field) {
    ++num_sankoff_chars;
    ++sankoff_fields_placed;
    if (!c.asymmetric) r->ancestral = 0;
  }
  if (g >= 1 && g <= 4) {
    const int count = g <= 2 ? slots : 1;
    for (int k = 0; k < count; ++k) r[k].base_steps = base_of_slot(k, base);
  } else if (g == 0 && column_minimum) {
    for (int k = 0; k < slots; ++k) r[k].base_steps = base_of_slot(k, r[k].base_steps);
  }
  // A character in one field counts its extra steps from its minimum less
  // its dropped terminals, as the scores of given trees count them from its
  // minimum. Where that lies below the field's base (an estimated minimum of
  // polymorphic cells, which may be 0 while the field still changes), the
  // field counts from a base of at least 1 and the difference goes to its
  // step offset.
  if (!e.split && g <= 4 && !sector) {
    const int count = g <= 2 ? slots : 1;
    for (int k = 0; k < count; ++k) {
      if (g > 0 && r[k].base_steps < 1) r[k].base_steps = 1;
      if (r[k].base_steps) r[k].internal_steps += r[k].base_steps - base;
    }
  }
  if (dopiwe && xdopiwe_stat) code_extended_weighting(e, r, g <= 2 ? slots : 1, divisor);
}

void set_packed_taxa(int taxa) { packing_state.ntax = taxa; }
void set_real_packed_taxa(int taxa) { packing_state.realntax = taxa; }
PackedSize keep_packed_size(int taxa, int nodes) {
  return {Keep<int>(packing_state.ntax, taxa), Keep<int>(packing_state.hinod, nodes)};
}
void lay_out_sector_character_arrays() {
  const uint64_t characters = static_cast<uint64_t>(std::max(nc, 0));
  packing_state.uninf_states = zloram_of<uint32_t>(characters);
  // Under implied weighting every per-character array follows the sector,
  // also those that the settings in force leave unused: a command inside may
  // switch them on.
  if (xdopiwe_stat || dopiwe) {
    weighting_settings.xdopiwe_fixwt_user = static_cast<unsigned char*>(zloram(characters));
    weighting_settings.xdopiwe_isinset_user = loram_of<int>(characters);
    std::fill(xdopiwe_isinset_user, xdopiwe_isinset_user + nc, -1);
  }
  if (multik_is_on || dopiwe) {
    weighting_settings.multik_userk = loram_of<double>(characters);
    std::fill(multik_userk, multik_userk + nc, -1.0);
  }
}

void reset_optim_records() {
  weighting_settings = WeightingSettings{};
  packing_state = PackingState{};
  packing_settings = PackingSettings{};
}
