// Values derived from the cells and settings of each character: the states
// observed, the minimum possible steps (length on the best tree) and maximum
// possible steps (length on a bush), whether the character is informative;
// and the commands info, minmax and xinact. The data layer asks for them
// through its hook derive_values (set_charcodes, set_one_charcode): the
// minima of Sankoff and state-tree characters and the exact minima are
// optimisation's.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "trees/trees.h"  // the exact minima are found on a bush laid in the working-tree arrays

namespace {

constexpr int LANDMARK = 16;
constexpr int NO_BOUND = 32700;                    // no maximum found yet
constexpr long long NO_CONT_BOUND = 1000000000LL;  // the same in thousandths
constexpr uint32_t CONT_MISSING_UPPER = 0xFFFF;

bool is_missing(uint32_t cell) { return (cell & INAPPSET) == INAPPSET; }
bool is_counted(int taxon) { return !check_only_active_taxa || (taxact && taxact[taxon]); }
// Counted by halves, which the compiler keeps inline on every processor (the
// builtin becomes a library call where the processor lacks the instruction).
int popcount(uint32_t x) {
  x -= (x >> 1) & 0x55555555u;
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  return static_cast<int>(((x + (x >> 4)) & 0x0F0F0F0Fu) * 0x01010101u >> 24);
}
// A cell of exactly one state, and one of more than one.
bool single_state(uint32_t cell) { return cell && !(cell & (cell - 1)); }
bool several_states(uint32_t cell) { return (cell & (cell - 1)) != 0; }
// The cell of a taxon as matrix_cell gives it (MISSING beyond the matrix),
// read here so that the loops over the taxa of every character make no call
// per cell.
[[gnu::always_inline]] inline uint32_t row_cell(int t, int ch) {
  if (!matrix || t < 0 || t >= nt || ch < 0 || ch >= nc || !matrix[t]) return MISSING;
  switch (celldim) {
    case 1:
      return matrix1[t][ch];
    case 4:
      return matrix4[t][ch];
    default:
      return matrix[t][ch];
  }
}

// The cells of the matrix laid out character by character, for a pass over
// many characters: the loops over the taxa of one character then read
// consecutive cells instead of one cell from every taxon's row. Only the
// characters whose derived values read no cell that the pass may write
// elsewhere use it (not continuous, Sankoff or landmark characters, nor any
// character while exact minima are on, whose searches read the rows); the
// one cell a pass writes for such a character (an additive cell widened to
// a range) is written here too. The columns are laid out a block of
// characters at a time, as the pass reaches them: a block is small enough to
// stay in the cache while its characters are computed, and the whole matrix
// is never copied at once.
struct CharacterColumns {
  bool on = false;
  int taxa = 0;
  int first = 0, count = 0;       // the block laid out: characters first .. first+count-1
  int block = 0;                  // the characters of a block
  std::vector<uint32_t> cells;    // column c - first holds the cells of character c, taxon by taxon
  std::vector<uint8_t> usable;    // per character: its column is read
  std::vector<uint32_t> counted;  // per taxon: all ones when the pass counts it, else 0
  std::vector<uint32_t> used;     // per taxon: the cell of the column last scanned as counted (0: not counted)
};
CharacterColumns columns;

// The fewest characters to recompute for which laying out the columns pays,
// and the cells of a block.
constexpr int FEWEST_COLUMNS = 64;
constexpr size_t BLOCK_CELLS = size_t{1} << 16;
constexpr size_t MOST_COLUMN_CELLS = size_t{1} << 22;  // the largest matrix the memo keeps

// Lays out the block of characters that holds character ch: row after row,
// each row read once over the block's characters.
template <class Cell>
void lay_out_block(Cell** rows, int first, int count) {
  const size_t taxa = static_cast<size_t>(columns.taxa);
  uint32_t* to = columns.cells.data();
  for (size_t t = 0; t < taxa; ++t) {
    if (!matrix[t]) {
      for (int c = 0; c < count; ++c) to[static_cast<size_t>(c) * taxa + t] = MISSING;
      continue;
    }
    const Cell* row = rows[t] + first;
    for (int c = 0; c < count; ++c) to[static_cast<size_t>(c) * taxa + t] = static_cast<uint32_t>(row[c]);
  }
}

// The column of character ch when the pass lays columns out, else null.
uint32_t* column_of(int ch) {
  if (!columns.on || ch < 0 || ch >= nc || !columns.usable[static_cast<size_t>(ch)]) return nullptr;
  if (ch < columns.first || ch >= columns.first + columns.count) {
    columns.first = ch - ch % columns.block;
    columns.count = std::min(columns.block, nc - columns.first);
    if (celldim == 1)
      lay_out_block(matrix1, columns.first, columns.count);
    else if (celldim == 4)
      lay_out_block(matrix4, columns.first, columns.count);
    else
      lay_out_block(matrix, columns.first, columns.count);
  }
  return &columns.cells[static_cast<size_t>(ch - columns.first) * static_cast<size_t>(columns.taxa)];
}

// Which taxa count, read once for a loop over the taxa of a character.
struct CountedTaxa {
  bool all = !check_only_active_taxa;
  const uint8_t* act = taxact;
  bool operator()(int t) const { return all || (act && act[t]); }
};

[[gnu::always_inline]] inline uint32_t taxon_cell(int t, int ch) {
  if (t >= 0 && t < columns.taxa)
    if (const uint32_t* column = column_of(ch)) return column[t];
  return row_cell(t, ch);
}

// Lays out the columns for a pass that recomputes the characters marked in
// `due`, while the guard lives.
class ColumnsForPass {
 public:
  explicit ColumnsForPass(const std::vector<uint8_t>& due);
  ~ColumnsForPass() {
    if (!laid_) return;
    columns.on = false;
    // Many taxa make a large block, whose memory is not kept between passes.
    if (columns.cells.capacity() > (size_t{1} << 20)) std::vector<uint32_t>().swap(columns.cells);
  }
  ColumnsForPass(const ColumnsForPass&) = delete;
  ColumnsForPass& operator=(const ColumnsForPass&) = delete;

 private:
  bool laid_ = false;
};

// The derived values of the characters kept from one pass to the next.
// A pass over the characters runs twice between two searches of a sectorial
// round (once over the active taxa for the search packing, once over all of
// them for the optimisation memory), and each time every active character is
// marked for it, whether or not anything it is computed from changed. A
// character's values are a function of: its cells in every taxon, which taxa
// are counted, its additive flag and its kind, and the number of states
// (maxstate). The memo keeps, per set of counted taxa (two at most: all taxa
// and the active ones), the values last computed for each character, and the
// cells they were computed from; a character whose inputs are all the same as
// then, compared value by value, gets the kept values instead of a
// computation. Continuous, Sankoff and landmark characters, exact minima, and
// the passes inside recursive sectorial searches are always computed. On a
// task analysing a sector, a character that keeps the whole data's minimum
// steps (sent with it, not computed from its cells) takes only its states
// from the memo; its steps follow from that minimum as they do in a
// computation.
struct KeptValues {
  bool valid = false;
  bool kept_minimum = false;  // the steps were the whole data's, not computed
  uint8_t additive = 0;       // the flag the values were computed with
  int32_t states = 0, shared_states = 0, allstates = 0, numstates = 0, minsteps = 0, maxsteps = 0;
  uint8_t fewstates = 0, informative = 0, haspoly = 0;
  bool set_flags = false;  // informative and haspoly were written (some state observed)
};
constexpr int MEMO_SLOTS = 2;
struct DerivedValuesMemo {
  int taxa = -1, characters = -1, cell_bytes = -1, states = -1;  // the shape the memo was made for
  std::vector<uint8_t> cells;                                    // the taxa's rows as last seen, cell_bytes each cell
  std::vector<uint8_t> has_row;                                  // per taxon: it had a row (else its cells are missing)
  std::vector<uint8_t> counted[MEMO_SLOTS];                      // per slot: the counted taxa (1 = counted)
  std::vector<KeptValues> kept[MEMO_SLOTS];                      // per slot: the values of each character
  int last_slot = -1;                                            // the slot of the latest pass
  int slot = -1;                                                 // the slot of the pass in progress (-1: none)
};
DerivedValuesMemo memo;

int lowest_state(uint32_t x) { return __builtin_ctz(x); }
int highest_state(uint32_t x) { return 31 - __builtin_clz(x); }
bool is_landmark(const CharCode& cc) { return cc.datatype == LANDMARK; }

int cost(const CharCode& cc, int from, int to) {
  if (cc.costs) return cc.costs[from][to];
  return from == to ? 0 : 1;
}

// During recursive sectorial searches and in parallel sector tasks, the
// characters outside user weighting sets keep the minimum of the full data.
bool keeps_full_data_minimum(int ch) {
  const int set = xdopiwe_isinset_user ? xdopiwe_isinset_user[ch] : -1;
  if (dopiwe && xdopiwe_stat && set >= 0) return false;
  return search_hooks.recursion_level() || data_needs.sector_task();
}

void keep_full_data_minimum(int ch) {
  CharCode& cc = charcodes[ch];
  if (cc.minsteps) {
    const int set = xdopiwe_isinset_user ? xdopiwe_isinset_user[ch] : -1;
    const bool fixed = xdopiwe_fixwt_user && xdopiwe_fixwt_user[ch];
    if (!(multik_is_on && set < 0 && !fixed)) cc.maxsteps = cc.minsteps + 1;
    cc.informative = 1;
    cc.haspoly = 0;
  } else {
    cc.informative = 0;
    cc.maxsteps = 0;
  }
}

// The cells of one character over the counted taxa, last taxon first.
struct CellCounts {
  std::array<int, 32> mono{};  // taxa whose cell is the single state s
  uint32_t monoset = 0;        // the single states seen
  uint32_t polyset = 0;        // the states of the polymorphic cells used
  int nmono = 0;
  int ndata = 0;                // taxa with data
  std::vector<uint32_t> polys;  // the polymorphic cells used
};

CellCounts count_cells(int ch) {
  CharCode& cc = charcodes[ch];
  CellCounts k;
  const uint32_t* column = column_of(ch);
  const CountedTaxa counted;
  for (int t = nt - 1; t >= 0; --t) {
    if (!counted(t)) continue;
    uint32_t cell = column ? column[t] : taxon_cell(t, ch);
    if (!cell || is_missing(cell)) continue;
    ++k.ndata;
    if (single_state(cell)) {
      ++k.mono[lowest_state(cell)];
      k.monoset |= cell;
      ++k.nmono;
      continue;
    }
    if (cc.sankoff) {
      cell = fillsanstates(t, ch);
      if (is_missing(cell)) continue;
      cc.states |= cell;
      for (int s = 0; s < maxstate; ++s)
        if (cell >> s & 1) san_state_coex[s] &= cell & ~(1u << s);
    }
    k.polys.push_back(cell);
    k.polyset |= cell;
  }
  return k;
}

// The root states of a Sankoff character's maximum: all, or only those of
// the ancestor's cell when the root is restricted to them.
bool root_allowed(const CharCode& cc, uint32_t ancestor, int r) { return !cc.ancestral || (ancestor >> r & 1); }

void sankoff_minmax(int ch, const CellCounts& k) {
  CharCode& cc = charcodes[ch];
  const uint32_t ancestor = cc.ancestral ? taxon_cell(outgroup, ch) : 0;
  int best = NO_BOUND;
  for (int r = cc.numstates - 1; r >= 0; --r) {
    if (!root_allowed(cc, ancestor, r)) continue;
    int sum = 0;
    for (int s = 0; s < maxstate && sum < best; ++s)
      if (k.mono[s]) sum += cost(cc, r, s) * k.mono[s];
    for (size_t i = 0; i < k.polys.size() && sum < best; ++i) {
      const uint32_t cell = k.polys[i];
      if (cell >> r & 1) continue;
      int cheapest = NO_BOUND;
      for (int s = 0; s < maxstate; ++s)
        if (cell >> s & 1) cheapest = std::min(cheapest, cost(cc, r, s));
      sum += cheapest;
    }
    if (sum < best) best = sum;
  }
  cc.maxsteps = best;
  if (cc.cstree) {
    cc.minsteps = mincstree(ch);
    return;
  }
  if (!k.polys.empty()) {
    static bool warned = false;
    if (!warned && warning && !cc.usermin) {
      warned = true;
      // Given as a note: the command goes on whatever the answer would be.
      const Keep<char> note = keep_warning(0);
      warnem("Minimum steps for sankoff polymorphic characters are approximate\n");
    }
  }
  cc.minsteps = minsank(k.monoset, k.polyset, &cc);
}

// Additive: cells are ranges. The best tree needs the span between the
// highest lower end and the lowest upper end, when these do not overlap. With
// single-state cells this is the range of the single states widened by the
// polymorphic cells that lie wholly outside it; the rule needs no single
// state to start from.
void additive_minmax(int ch, const CellCounts& k) {
  CharCode& cc = charcodes[ch];
  int highest_low = -1, lowest_high = 32;
  if (k.monoset) {
    highest_low = highest_state(k.monoset);
    lowest_high = lowest_state(k.monoset);
  }
  for (uint32_t cell : k.polys) {
    highest_low = std::max(highest_low, lowest_state(cell));
    lowest_high = std::min(lowest_high, highest_state(cell));
  }
  cc.minsteps = std::max(0, highest_low - lowest_high);
  int best = NO_BOUND;
  for (int r = 0; r < cc.numstates; ++r) {
    int sum = 0;
    for (int s = 0; s < maxstate && sum < best; ++s)
      if (k.mono[s]) sum += (s > r ? s - r : r - s) * k.mono[s];
    for (size_t i = 0; i < k.polys.size() && sum < best; ++i) {
      const uint32_t cell = k.polys[i];
      if (cell >> r & 1) continue;
      const int lo = lowest_state(cell), hi = highest_state(cell);
      sum += r > hi ? r - hi : lo - r;
    }
    if (sum < best) best = sum;
  }
  cc.maxsteps = best;
}

// Non-additive: one step per state beyond the first; a polymorphic cell
// that shares no state with those already counted adds one.
void nonadditive_minmax(int ch, const CellCounts& k) {
  CharCode& cc = charcodes[ch];
  int min = popcount(k.monoset) - 1;
  uint32_t seen = k.monoset;
  for (uint32_t cell : k.polys)
    if (!(cell & seen)) {
      ++min;
      seen |= cell;
    }
  cc.minsteps = min;
  int best = NO_BOUND;
  for (int r = cc.numstates - 1; r >= 0; --r) {
    int sum = k.nmono - k.mono[r];
    for (size_t i = 0; i < k.polys.size() && sum < best; ++i) sum += !(k.polys[i] >> r & 1);
    if (sum < best) best = sum;
  }
  cc.maxsteps = best;
}

// ---------------------------------------------------------------------------
// Tables of the commands
// ---------------------------------------------------------------------------

void set_title(const std::string& text) {
  const size_t n = std::min(text.size(), sizeof tabletitle - 1);
  std::memcpy(tabletitle, text.data(), n);
  tabletitle[n] = '\0';
}

void mark_all_changed() {
  for (int i = 0; i < nc; ++i) charcodes[i].changed = 1;
}

}  // namespace

std::vector<int> minima_bush() {
  std::vector<int> bush(static_cast<size_t>(nodz), 0);
  bush[nt] = nt + 2;
  bush[nt + 1] = nt;
  for (int t = 0; t < nt; ++t)
    if (taxact[t]) bush[t] = t == outgroup ? nt : nt + 1;
  bush[outgroup] = nt;
  return bush;
}

namespace {

// The bush that yields the landmark minima: the outgroup and one internal
// node below the root, every other active taxon on that node.
void score_landmark_bush() {
  if (nodz < nt + 2) return;
  set_charcodes();
  const Keep<int> keep_piwe = keep_dopiwe(1);
  optmem();
  use_implied_weighting(0);
  std::vector<int> bush = minima_bush();
  packdownpass(bush.data());
}

double fractional_minimum(int ch) {
  const CharCode& cc = charcodes[ch];
  if (is_landmark(cc)) return data_kind(CharKind::landmarks).minimum(ch);
  if (cc.continuous) return cc.contmin;
  return cc.minsteps;
}

double fractional_maximum(int ch) {
  const CharCode& cc = charcodes[ch];
  if (is_landmark(cc)) return cc.auxsteps;
  if (cc.continuous) return cc.contmax;
  return cc.maxsteps;
}

// Weighted minimum of the characters in no complex, plus what each complex adds.
double ambiguous_alignment_minimum(bool fractional) {
  double total = 0;
  for (int i = 0; i < nc; ++i) {
    const CharCode& cc = charcodes[i];
    if (!cc.active || data_kind(CharKind::links).unit_of(i) >= 0) continue;
    total += (fractional ? fractional_minimum(i) : cc.minsteps) * cc.weight;
  }
  return total + data_kind(CharKind::links).minimum_extra();
}

ColumnsForPass::ColumnsForPass(const std::vector<uint8_t>& due) {
  // A pass inside a pass reads the columns of the outer one.
  if (columns.on || use_exact_mincalc || !matrix || nt <= 0 || nc <= 0) return;
  columns.usable.assign(static_cast<size_t>(nc), 0);
  int count = 0;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    if (!due[static_cast<size_t>(c)] || cc.continuous || cc.sankoff || is_landmark(cc)) continue;
    columns.usable[static_cast<size_t>(c)] = 1;
    ++count;
  }
  if (count < FEWEST_COLUMNS) return;
  columns.taxa = nt;
  columns.block = static_cast<int>(
      std::min<size_t>(static_cast<size_t>(nc), std::max<size_t>(16, BLOCK_CELLS / static_cast<size_t>(nt))));
  columns.first = columns.count = 0;
  columns.cells.resize(static_cast<size_t>(columns.block) * static_cast<size_t>(nt));
  const CountedTaxa counted;
  columns.counted.resize(static_cast<size_t>(nt));
  for (int t = 0; t < nt; ++t) columns.counted[static_cast<size_t>(t)] = counted(t) ? ~0u : 0;
  columns.used.resize(static_cast<size_t>(nt));
  columns.on = laid_ = true;
}

// Lends, for its life, the scratch that the minima read: san_state_coex and,
// with exact minima, dapost and a bush of the counted taxa laid in the
// working-tree arrays (every counted taxon, in ascending order, a child of the
// root nt).
class MinimaScratch {
 public:
  MinimaScratch();

 private:
  ArenaMark scratch_;
  Keep<int32_t*> coex_;
  Keep<int32_t*> post_;
};

// The exact minima have their node scratch and working-tree arrays.
bool exact_minima_lent() { return use_exact_mincalc && lef && sis && nodfork && nodlist; }

MinimaScratch::MinimaScratch()
    : coex_(san_state_coex, scratch_.take<int32_t>(maxstate)),
      post_(keep_dapost(exact_minima_lent() ? scratch_.take<int32_t>(nodz) : dapost)) {
  if (!exact_minima_lent()) return;
  int last = -1, count = 0;
  lef[nt] = -1;
  for (int t = 0; t < nt; ++t) {
    if (check_only_active_taxa && !taxact[t]) continue;
    if (last < 0)
      lef[nt] = t;
    else
      sis[last] = t;
    last = t;
    ++count;
  }
  if (last >= 0) sis[last] = -1;
  nodfork[nt] = count;
  nodlist[0] = nt;
}

}  // namespace

namespace {

// The states found by a scan written into the character's record.
void set_states(CharCode& cc, uint32_t all, uint32_t states, uint32_t shared) {
  cc.states = static_cast<int32_t>(states);
  cc.shared_states = static_cast<int32_t>(shared);
  cc.allstates = all ? highest_state(all) + 1 : 0;
  if (!states) {
    cc.fewstates = 0;
    cc.numstates = 0;
    return;
  }
  cc.numstates = highest_state(states) + 1;
  if (cc.sankoff) set_user_maxstate(&cc);
  cc.fewstates = popcount(states) <= 2;
}

// The scan of a laid-out column whose cells stay as they are (no range to
// widen): the same values as a scan cell by cell, gathered instead four
// cells at a time in vector registers without branches (a pass over every
// character of a large matrix reads millions of cells, at every data set
// read and at every task's start). Lanes of their own keep the states seen
// once and twice; the cells as counted are kept, and the single-state ones
// among them then counted state by state; only when some counted cell is
// polymorphic are those cells gathered one by one, in the order of the scan
// (last taxon first), which the non-additive minimum follows. A cell is
// counted when its taxon is (the pass's mask) and it is neither missing nor
// empty; every cell that is not missing adds its states to `all`.
using Cells4 = uint32_t __attribute__((vector_size(16)));
Cells4 four_cells(const uint32_t* at) {
  Cells4 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
void scan_column(const uint32_t* column, CellCounts* k, uint32_t& all_out, uint32_t& states_out, uint32_t& shared_out) {
  const uint32_t inapplicable = static_cast<uint32_t>(INAPPSET);
  const uint32_t* counted = columns.counted.data();
  uint32_t* kept = columns.used.data();
  const int n = columns.taxa;
  const Cells4 inapp = inapplicable - Cells4{};
  Cells4 all{}, once{}, twice{}, poly{}, data{};
  int t = 0;
  for (; t + 4 <= n; t += 4) {
    const Cells4 cell = four_cells(column + t);
    const Cells4 present = cell & ~static_cast<Cells4>((cell & inapp) == inapp);
    const Cells4 used = present & four_cells(counted + t);
    std::memcpy(kept + t, &used, sizeof used);
    all |= present;
    twice |= once & used;
    once |= used;
    poly |= used & static_cast<Cells4>((used & (used - 1)) != 0);
    data -= static_cast<Cells4>(used != 0);
  }
  uint32_t every = 0, states = 0, shared = 0, polyset = 0, ndata = 0;
  for (int l = 0; l < 4; ++l) {
    every |= all[l];
    shared |= twice[l] | (states & once[l]);
    states |= once[l];
    polyset |= poly[l];
    ndata += data[l];
  }
  for (; t < n; ++t) {
    const uint32_t cell = column[t];
    kept[t] = 0;
    if ((cell & inapplicable) == inapplicable) continue;
    every |= cell;
    const uint32_t used = kept[t] = cell & counted[t];
    shared |= states & used;
    states |= used;
    if (several_states(used)) polyset |= used;
    ndata += used ? 1 : 0;
  }
  all_out = every;
  states_out = states;
  shared_out = shared;
  if (!k) return;
  // The counted cells of each single state.
  std::array<int, 32> mono{};
  uint32_t monoset = 0;
  int nmono = 0;
  for (uint32_t left = states; left; left &= left - 1) {
    const uint32_t single = left & (0u - left);
    const Cells4 wanted = single - Cells4{};
    Cells4 same4{};
    int i = 0;
    for (; i + 4 <= n; i += 4) same4 -= static_cast<Cells4>(four_cells(kept + i) == wanted);
    uint32_t same = same4[0] + same4[1] + same4[2] + same4[3];
    for (; i < n; ++i) same += kept[i] == single ? 1 : 0;
    if (!same) continue;
    mono[static_cast<size_t>(lowest_state(single))] = static_cast<int>(same);
    monoset |= single;
    nmono += static_cast<int>(same);
  }
  if (polyset)
    for (int i = n - 1; i >= 0; --i)
      if (several_states(kept[i])) k->polys.push_back(kept[i]);
  k->mono = mono;
  k->monoset = monoset;
  k->polyset = polyset;
  k->ndata = static_cast<int>(ndata);
  k->nmono = nmono;
}

// The states of a character (do_sets) and, when `k` is given and the
// character's column is laid out, also the cells that count_cells would
// count, gathered in the same scan of the column. True when `k` was filled.
bool scan_states(int ch, CellCounts* k) {
  CharCode& cc = charcodes[ch];
  if (cc.continuous) {
    cc.fewstates = 0;
    int top = 0;
    for (int t = 0; t < nt; ++t) {
      const uint32_t upper = taxon_cell(t, ch) >> 16;
      if (upper != CONT_MISSING_UPPER) top = std::max(top, static_cast<int>(upper));
    }
    cc.numstates = cc.allstates = top;
    return false;
  }
  const bool ranges = cc.additive && !cc.sankoff;
  uint32_t all = 0, states = 0, shared = 0;
  uint32_t* column = column_of(ch);
  if (!column) k = nullptr;
  if (column && !ranges) {
    scan_column(column, k, all, states, shared);
    set_states(cc, all, states, shared);
    return k != nullptr;
  }
  const CountedTaxa counted;
  // The counts are kept in locals while the column is scanned, and the
  // missing mark read once: the loop then keeps them in registers.
  const uint32_t inapplicable = INAPPSET;
  auto missing = [inapplicable](uint32_t cell) { return (cell & inapplicable) == inapplicable; };
  std::array<int, 32> mono{};
  uint32_t monoset = 0, polyset = 0;
  int ndata = 0, nmono = 0;
  for (int t = nt - 1; t >= 0; --t) {
    uint32_t cell = column ? column[t] : taxon_cell(t, ch);
    if (missing(cell)) continue;
    all |= cell;
    if (!counted(t)) continue;
    uint32_t stored = cell;  // the cell as the column holds it
    if (ranges && several_states(cell)) {
      const uint32_t hi = 1u << highest_state(cell);
      const uint32_t range = (hi | (hi - 1)) & ~((1u << lowest_state(cell)) - 1);
      if (range != cell) {
        cell = range;
        set_matrix_cell(t, ch, cell);
        if (column) stored = column[t] = row_cell(t, ch);
        spewem("Warning: char. ", ch, ", taxon", t, ", converted to range       ");
        if (missing(cell)) continue;
      }
    }
    shared |= states & cell;
    states |= cell;
    if (!k || !stored || missing(stored)) continue;
    ++ndata;
    if (single_state(stored)) {
      ++mono[static_cast<size_t>(lowest_state(stored))];
      monoset |= stored;
      ++nmono;
    } else {
      k->polys.push_back(stored);
      polyset |= stored;
    }
  }
  if (k) {
    k->mono = mono;
    k->monoset = monoset;
    k->polyset = polyset;
    k->ndata = ndata;
    k->nmono = nmono;
  }
  set_states(cc, all, states, shared);
  return k != nullptr;
}

}  // namespace

void do_sets(int ch) { scan_states(ch, nullptr); }

namespace {

void dominmax_for_continuous(int ch);

// Minimum and maximum possible steps and the informative flag of one
// character; `counts` are its cells when the scan of its states gathered them.
void dominmax(int ch, CellCounts* counts) {
  CharCode& cc = charcodes[ch];
  if (cc.continuous) {
    dominmax_for_continuous(ch);
    return;
  }
  if (keeps_full_data_minimum(ch)) {
    keep_full_data_minimum(ch);
    return;
  }
  const uint32_t states = static_cast<uint32_t>(cc.states);
  if (popcount(states) <= 1) {
    cc.informative = 0;
    cc.maxsteps = cc.haspoly = cc.minsteps = 0;
    cc.numstates = states ? lowest_state(states) + 1 : 0;
    return;
  }
  if (use_exact_mincalc && !cc.additive && !cc.sankoff) {
    const double min = find_min_and_max(ch);
    cc.minsteps = static_cast<int>(min);
    cc.informative = cc.minsteps < cc.maxsteps;
    return;
  }
  // The Sankoff minimum reads the states that accompany each state in every
  // polymorphic cell; lent here unless the caller has lent it already.
  std::optional<ArenaMark> lent;
  std::optional<Keep<int32_t*>> lent_coex;
  if (cc.sankoff) {
    if (!san_state_coex) {
      lent.emplace();
      lent_coex.emplace(san_state_coex, lent->take<int32_t>(maxstate));
    }
    for (int s = 0; s < maxstate; ++s) san_state_coex[s] = static_cast<int32_t>(MISSING);
  }
  const CellCounts k = counts ? std::move(*counts) : count_cells(ch);
  if (k.ndata < 2) {
    cc.informative = 0;
    cc.maxsteps = cc.minsteps = 0;
    cc.haspoly = !k.polys.empty();
  } else {
    cc.haspoly = !k.polys.empty();
    if (cc.sankoff && cc.haspoly)
      for (int s = 0; s < maxstate; ++s)
        if (san_state_coex[s] == static_cast<int32_t>(MISSING)) san_state_coex[s] = 0;
    if (cc.sankoff)
      sankoff_minmax(ch, k);
    else if (cc.additive)
      additive_minmax(ch, k);
    else
      nonadditive_minmax(ch, k);
    cc.informative = cc.minsteps != cc.maxsteps;
  }
}

void dominmax_for_continuous(int ch) {
  CharCode& cc = charcodes[ch];
  cc.minsteps = 1;
  cc.maxsteps = 2;
  if (keeps_full_data_minimum(ch)) {
    cc.informative = 1;
    return;
  }
  std::vector<long long> lows, highs;
  for (int t = 0; t < nt; ++t) {
    if (!is_counted(t)) continue;
    const uint32_t cell = taxon_cell(t, ch);
    if ((cell >> 16) == CONT_MISSING_UPPER) continue;
    lows.push_back(cell & 0xFFFF);
    highs.push_back(cell >> 16);
  }
  if (lows.empty()) {
    cc.informative = 0;
    cc.states = 0;
    cc.contmin = cc.contmax = 0;
    cc.minsteps = cc.maxsteps = 0;
    return;
  }
  const long long highest_low = *std::max_element(lows.begin(), lows.end());
  const long long lowest_high = *std::min_element(highs.begin(), highs.end());
  if (highest_low < lowest_high) {
    cc.informative = 0;
    cc.states = 0;
    cc.contmin = cc.contmax = 0;
    cc.minsteps = cc.maxsteps = 0;
    return;
  }
  cc.contmin = static_cast<double>(highest_low - lowest_high) / 1000;
  if (data_needs.sector_task()) {
    cc.contmax = cc.internal / 1000.0;
    return;
  }
  // On a bush every taxon joins the root value; the best root value is one of
  // the range ends.
  std::vector<long long> candidates(lows);
  candidates.insert(candidates.end(), highs.begin(), highs.end());
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  long long best = NO_CONT_BOUND;
  for (long long v : candidates) {
    long long sum = 0;
    for (size_t i = 0; i < lows.size() && sum < best; ++i) {
      if (v > highs[i])
        sum += v - highs[i];
      else if (v < lows[i])
        sum += lows[i] - v;
    }
    if (sum < best) best = sum;
  }
  cc.contmax = static_cast<double>(best) / 1000;
  cc.informative = cc.contmin < cc.contmax;
  cc.minsteps = cc.informative ? 1 : 0;
  cc.maxsteps = cc.informative ? 2 : 0;
}

long derivations = 0;  // characters computed so far

// The derived values of one character, whatever its flags.
void recompute(int ch) {
  ++derivations;
  CharCode& cc = charcodes[ch];
  if (is_landmark(cc)) {
    // Landmark minima come from their own optimiser; these values only mark
    // the character as informative.
    cc.packed_alt = cc.packed = 0;
    cc.informative = 1;
    cc.minsteps = 1;
    cc.maxsteps = 2;
    cc.numstates = std::max(data_kind(CharKind::landmarks).points(ch), 0);
    return;
  }
  CellCounts counts;
  const bool counted = scan_states(ch, cc.sankoff ? nullptr : &counts);
  if (cc.states || cc.continuous) {
    dominmax(ch, counted ? &counts : nullptr);
  } else {
    cc.minsteps = cc.maxsteps = 0;
  }
  cc.changed = 0;
}

// ---------------------------------------------------------------------------
// The memo of derived values
// ---------------------------------------------------------------------------

bool memo_kind(const CharCode& cc) { return !cc.continuous && !cc.sankoff && !is_landmark(cc); }

bool memo_usable() {
  if (use_exact_mincalc || search_hooks.recursion_level()) return false;
  if (!matrix || nt <= 0 || nc <= 0) return false;
  return static_cast<size_t>(nt) * static_cast<size_t>(nc) <= MOST_COLUMN_CELLS;
}

// The row of taxon t as its bytes lie in memory (null when it has none).
const uint8_t* row_bytes(int t) {
  if (!matrix[t]) return nullptr;
  switch (celldim) {
    case 1:
      return matrix1[t];
    case 4:
      return reinterpret_cast<const uint8_t*>(matrix4[t]);
    default:
      return reinterpret_cast<const uint8_t*>(matrix[t]);
  }
}

void forget_character(int ch) {
  for (std::vector<KeptValues>& slot : memo.kept) slot[static_cast<size_t>(ch)].valid = false;
}

// The rows compared with those last seen: a character with a cell that
// differs loses its kept values (in every slot); then the rows are taken as
// seen now.
void memo_compare_rows() {
  const size_t width = static_cast<size_t>(nc) * static_cast<size_t>(celldim);
  bool forget_all = false;
  for (int t = 0; t < nt; ++t) {
    const uint8_t* row = row_bytes(t);
    uint8_t* seen = &memo.cells[static_cast<size_t>(t) * width];
    uint8_t& had = memo.has_row[static_cast<size_t>(t)];
    if (!row || !had) {
      // A row that comes or goes changes every cell of the taxon (every
      // character is forgotten once, after the loop).
      if (static_cast<bool>(row) != static_cast<bool>(had)) forget_all = true;
      had = row ? 1 : 0;
      if (row) std::memcpy(seen, row, width);
      continue;
    }
    if (std::memcmp(seen, row, width) == 0) continue;
    for (int c = 0; c < nc; ++c) {
      const size_t at = static_cast<size_t>(c) * static_cast<size_t>(celldim);
      if (std::memcmp(seen + at, row + at, static_cast<size_t>(celldim)) != 0) forget_character(c);
    }
    std::memcpy(seen, row, width);
  }
  if (forget_all)
    for (std::vector<KeptValues>& slot : memo.kept)
      for (KeptValues& k : slot) k.valid = false;
}

// The start of a pass: the memo checked against the data as they are now,
// and the slot of the taxa the pass counts. A pass inside a pass, or one the
// memo cannot serve, computes every character it is given.
class MemoPass {
 public:
  MemoPass();
  ~MemoPass() { memo.slot = outer_slot_; }
  MemoPass(const MemoPass&) = delete;
  MemoPass& operator=(const MemoPass&) = delete;
  // The end of a pass run to its end: the cells written meanwhile (additive
  // cells widened to ranges) are taken in.
  void finish() const {
    if (memo.slot >= 0) memo_compare_rows();
  }

 private:
  int outer_slot_ = memo.slot;  // the slot of the pass this one runs inside
};

MemoPass::MemoPass() {
  memo.slot = -1;
  if (outer_slot_ >= 0) return;
  if (!memo_usable()) return;
  if (memo.taxa != nt || memo.characters != nc || memo.cell_bytes != celldim || memo.states != maxstate) {
    memo = DerivedValuesMemo{};
    memo.taxa = nt;
    memo.characters = nc;
    memo.cell_bytes = celldim;
    memo.states = maxstate;
    memo.cells.assign(static_cast<size_t>(nt) * static_cast<size_t>(nc) * static_cast<size_t>(celldim), 0);
    memo.has_row.assign(static_cast<size_t>(nt), 0);
    for (std::vector<KeptValues>& slot : memo.kept) slot.assign(static_cast<size_t>(nc), KeptValues{});
  }
  memo_compare_rows();
  std::vector<uint8_t> now(static_cast<size_t>(nt));
  const CountedTaxa counted;
  for (int t = 0; t < nt; ++t) now[static_cast<size_t>(t)] = counted(t) ? 1 : 0;
  int slot = -1;
  for (int s = 0; s < MEMO_SLOTS; ++s)
    if (memo.counted[s] == now) slot = s;
  if (slot < 0) {
    // The slot not used last takes the new set of taxa.
    slot = memo.last_slot == 0 ? 1 : 0;
    memo.counted[slot] = std::move(now);
    for (KeptValues& k : memo.kept[slot]) k.valid = false;
  }
  memo.slot = memo.last_slot = slot;
}

// The states, and the states and steps, computed for a character, from a
// character record to the memo or back (both name them alike).
template <class To, class From>
void copy_states(To& to, const From& from) {
  to.states = from.states;
  to.shared_states = from.shared_states;
  to.allstates = from.allstates;
  to.numstates = from.numstates;
  to.fewstates = from.fewstates;
}
template <class To, class From>
void copy_counts(To& to, const From& from) {
  copy_states(to, from);
  to.minsteps = from.minsteps;
  to.maxsteps = from.maxsteps;
}

// The kept values of a character given to it when its inputs are those they
// were computed from; false when it must be computed.
bool memo_serves(int ch) {
  if (memo.slot < 0) return false;
  CharCode& cc = charcodes[ch];
  const KeptValues& k = memo.kept[memo.slot][static_cast<size_t>(ch)];
  if (!memo_kind(cc) || !k.valid || k.additive != cc.additive) return false;
  if (keeps_full_data_minimum(ch)) {
    // The states from the memo, the steps from the minimum in place now.
    copy_states(cc, k);
    if (cc.states)
      keep_full_data_minimum(ch);
    else
      cc.minsteps = cc.maxsteps = 0;
    cc.changed = 0;
    return true;
  }
  // Steps kept from a whole data set are not this character's own.
  if (k.kept_minimum) return false;
  copy_counts(cc, k);
  if (k.set_flags) {
    cc.informative = k.informative;
    cc.haspoly = k.haspoly;
  }
  cc.changed = 0;
  return true;
}

// The values just computed for a character, kept for the next pass.
void memo_keep(int ch) {
  if (memo.slot < 0) return;
  const CharCode& cc = charcodes[ch];
  KeptValues& k = memo.kept[memo.slot][static_cast<size_t>(ch)];
  if (!memo_kind(cc)) {
    k.valid = false;
    return;
  }
  k.valid = true;
  k.kept_minimum = keeps_full_data_minimum(ch);
  k.additive = cc.additive;
  copy_counts(k, cc);
  k.informative = cc.informative;
  k.haspoly = static_cast<uint8_t>(cc.haspoly);
  // With no state observed the computation leaves these two as they were.
  k.set_flags = cc.states != 0;
}

}  // namespace

long characters_derived() { return derivations; }

void forget_derived_values() { memo = DerivedValuesMemo{}; }

void derive_values(int ch) {
  const Keep<char> hold = keep_breakable(0);  // no interrupts meanwhile
  if (ch >= 0) {
    // The table is repaired before its minimum is computed, as the whole
    // pass does: recompute clears the mark that the repair looks for.
    chk_3gl_ineq(ch);
    MinimaScratch lend;
    recompute(ch);
    return;
  }
  set_active_landmarks(0);
  clear_character_kinds();
  chk_3gl_ineq();
  {
    MinimaScratch lend;
    MemoPass memo_pass;
    // The characters the memo serves first; the columns are laid out for
    // those left to compute.
    std::vector<uint8_t> due(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      due[static_cast<size_t>(c)] = is_landmark(cc) || (cc.changed && !memo_serves(c));
    }
    {
      const ColumnsForPass laid(due);
      for (int c = 0; c < nc; ++c) {
        if (!iamslave) dildit(c, nc, "Checking min-max steps");
        CharCode& cc = charcodes[c];
        count_character_kind(c);
        if (is_landmark(cc)) {
          if (cc.active) set_active_landmarks(1);
          recompute(c);
        } else if (due[static_cast<size_t>(c)]) {
          recompute(c);
          memo_keep(c);
        }
      }
    }
    memo_pass.finish();
  }
  derived_values_up_to_date();
  erdil();
}

void infocom() {
  nodaterror("displaying info/uninfo chars.");
  set_charcodes();
  bool informative = true;
  const int c = gtnb();
  if (c == '-')
    informative = false;
  else if (c != '+' && c != EOF)
    ungtch();
  std::vector<int> values(static_cast<size_t>(nc));
  for (int i = 0; i < nc; ++i) {
    const CharCode& cc = charcodes[i];
    const bool is_info = cc.continuous ? cc.contmin != cc.contmax : cc.minsteps != cc.maxsteps;
    values[i] = is_info == informative ? -5 : -4;
  }
  newln();
  set_title(informative ? "Informative characters" : "Uninformative characters");
  label_tables_by_characters(true);
  printable(0, nc, values.data());
  newln();
}

void minmaxcom() {
  nodaterror("displaying min/max steps");
  bool pairs = false, active_only = false, lt = false, gt = false;
  for (int c = peep(); c > 0 && std::strchr("*-<>+", c); c = peep()) {
    gtch();
    if (c == '*') pairs = true;
    if (c == '-') active_only = true;
    if (c == '<') lt = true;
    if (c == '>') gt = true;
  }
  const bool show_min = !gt || lt, show_max = !lt || gt;
  int active_taxa = 0;
  for (int t = 0; t < nt; ++t) active_taxa += taxact[t] != 0;
  {
    // The values over the active taxa are for this command only: afterwards
    // every character is recomputed for all taxa by its next user.
    struct AllTaxaAgain {
      bool on;
      ~AllTaxaAgain() {
        if (!on) return;
        count_only_active_taxa(0);
        derived_values_out_of_date();
        mark_all_changed();
      }
    } again{active_only};
    if (active_only) {
      count_only_active_taxa(1);
      mark_all_changed();
      on_characters_changed.run();
      derived_values_out_of_date();
    }
    set_charcodes();
    if (data_kind(CharKind::links).allowed()) {
      on_characters_changed.run();
      data_kind(CharKind::links).lay_out();
    }
  }
  if (data_kind(CharKind::landmarks).units()) score_landmark_bush();

  bool fractional = false;
  for (int i = 0; i < nc; ++i)
    if (charcodes[i].continuous || is_landmark(charcodes[i])) fractional = true;

  const Keep<char> hold = keep_breakable(0);  // no interrupts meanwhile
  const Keep<int> keep = keep_table_precision(fractional && !actlandnc ? 3 : table_precision);
  if (fractional && actlandnc) joinem("\nN.B.: minima/maxima for landmark characters are approximate\n\n");
  if (data_kind(CharKind::links).alignments()) {
    joinem(fractional ? "N.B.: minima/maxima for individual discrete characters are without links\n      (i.e. "
                        "without considering ambiguous homologies, which may add or\n       subtract some steps to "
                        "the total minimum/maximum)\n\n"
                      : "N.B.: minima/maxima for individual discrete characters are without links\n      (i.e. "
                        "without considering ambiguous homologies, which may add or\n       subtract some steps to "
                        "the total minimum/maximum).\n\n");
  }
  auto ambaln_line = [&] {
    if (!data_kind(CharKind::links).alignments()) return;
    const char* format = !fractional ? "Minimum possible steps considering ambiguous alignments: %.0f\n\n"
                         : actlandnc ? "Minimum possible steps considering ambiguous alignments: %.5f\n\n"
                                     : "Minimum possible steps considering ambiguous alignments: %.3f\n\n";
    joinem(fmt(format, ambiguous_alignment_minimum(fractional)));
  };

  if (fractional) {
    std::vector<double> values(static_cast<size_t>(nc));
    auto table = [&](bool minimum) {
      double total = 0;
      for (int i = 0; i < nc; ++i) {
        const CharCode& cc = charcodes[i];
        if (!cc.active) {
          values[i] = -1;
          continue;
        }
        values[i] = minimum ? fractional_minimum(i) : fractional_maximum(i);
        total += values[i] * cc.weight;
      }
      const char* what = minimum ? "Minimum" : "Maximum";
      if (active_only)
        set_title(
            fmt(actlandnc ? "%s steps for %i active taxa (total = %.5f)" : "%s steps for %i active taxa (total = %.3f)",
                what, active_taxa, total));
      else
        set_title(fmt("%s possible steps (total = %.3f)", what, total));
      label_tables_by_characters(true);
      printable_floats(0, nc, values.data());
    };
    if (show_min) {
      table(true);
      ambaln_line();
    }
    if (show_max) table(false);
    return;
  }

  std::vector<int> values(static_cast<size_t>(nc));
  if (pairs) {
    int total_min = 0, total_max = 0;
    for (int i = 0; i < nc; ++i) {
      const CharCode& cc = charcodes[i];
      if (!cc.active) {
        values[i] = -1;
        continue;
      }
      values[i] =
          static_cast<int>((static_cast<uint32_t>(cc.minsteps) & 0xFFFF) | (static_cast<uint32_t>(cc.maxsteps) << 16));
      total_min += cc.minsteps * cc.weight;
      total_max += cc.maxsteps * cc.weight;
    }
    if (active_only)
      set_title(fmt("Minimum/Maximum numbers of steps, for %i active taxa (total = %i/%i)", active_taxa, total_min,
                    total_max));
    else
      set_title(fmt("Minimum/Maximum numbers of steps (total = %i/%i)", total_min, total_max));
    label_tables_by_characters(true);
    next_table_holds_pairs();
    printable(0, nc, values.data());
    ambaln_line();
    return;
  }
  auto table = [&](bool minimum) {
    int total = 0;
    for (int i = 0; i < nc; ++i) {
      const CharCode& cc = charcodes[i];
      if (!cc.active) {
        values[i] = -1;
        continue;
      }
      values[i] = minimum ? cc.minsteps : cc.maxsteps;
      total += values[i] * cc.weight;
    }
    const char* what = minimum ? "Minimum" : "Maximum";
    if (active_only)
      set_title(fmt("%s steps for %i active taxa (total = %i)", what, active_taxa, total));
    else
      set_title(fmt("%s possible steps (total = %i)", what, total));
    label_tables_by_characters(true);
    printable(0, nc, values.data());
  };
  if (show_min) {
    table(true);
    ambaln_line();
  }
  if (show_max) table(false);
}

void xinactcom() {
  nodaterror("deactivating uninformative characters/states");
  search_hooks.refuse_while_resampling();
  set_charcodes();
  const int c = gtnb();
  if (c != '*') {
    if (c != EOF) ungtch();
    int count = 0;
    for (int i = 0; i < nc; ++i) {
      CharCode& cc = charcodes[i];
      if (static_cast<uint32_t>(cc.minsteps) < static_cast<uint32_t>(cc.maxsteps)) continue;
      ++count;
      if (cc.active) {
        on_characters_changed.run();
        cc.active = 0;
      }
    }
    spewem(count, "uninformative characters are inactive");
    set_charcodes();
    return;
  }
  int removed = 0, touched = 0;
  for (int i = 0; i < nc; ++i) {
    CharCode& cc = charcodes[i];
    if (cc.additive || cc.sankoff || cc.continuous || is_landmark(cc)) continue;
    const uint32_t single = static_cast<uint32_t>(cc.states) & ~static_cast<uint32_t>(cc.shared_states);
    if (!single) continue;
    // The cells change: the derived values and everything built on them go
    // out of date first.
    if (cc.active) on_characters_changed.run();
    derived_values_out_of_date();
    cc.changed = 1;
    removed += popcount(single);
    ++touched;
    for (int t = 0; t < nt; ++t) {
      const uint32_t cell = matrix_cell(t, i);
      if (is_missing(cell)) continue;
      const uint32_t left = cell & ~single;
      set_matrix_cell(t, i, left ? left : MISSING);
    }
  }
  myp("Removed %i uninformative states (from %i chars.)\n", removed, touched);
  set_charcodes();
}
