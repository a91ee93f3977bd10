// Light packing of the data and whole-tree scores of given trees.
//
// optmem lays out, once for the current data and settings, everything that
// scoring given trees needs and locks it under opttag. The commonest
// characters go into 2-bit fields (two-state characters and the binary
// variables of additive characters and character-state trees) and 4-bit
// fields (non-additive characters of three or four states) of 32-bit words,
// so that packdownpass resolves 16 or 8 of them with a few bit operations per
// node; every other character goes through the per-character passes.
// Scoring a tree takes no memory: all of it is laid out by optmem.
#include <algorithm>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/cost_tables.h"
#include "optim/fit_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "trees/trees.h"

unsigned opttag = 0;
int must_allocate_linksteps = 0;
int lpwords2 = 0, lpwords4 = 0, lpnfields = 0, lpused2 = 0, lpused = 0;
uint32_t** lpsets = nullptr;
uint32_t** lpunions = nullptr;
int* lpfieldchar = nullptr;
int* lpfieldsteps = nullptr;
uint32_t* lpslices = nullptr;
int*** cost_matrix = nullptr;
int* contpolylist = nullptr;
uint32_t* contvallist = nullptr;

namespace {

constexpr int LANDMARK_TYPE = 16;

// Field masks: bit 0 of every 2-bit field; bit 3, resp. bits 0 to 2, of
// every 4-bit field.
constexpr uint32_t LOW2 = 0x55555555u;
constexpr uint32_t HIGH4 = 0x88888888u;
constexpr uint32_t LOW3 = 0x77777777u;

// Marks (bit 0 of a 2-bit field, bit 3 of a 4-bit field) of the empty and
// of the non-empty fields of a word, and a marked field made all ones.
inline uint32_t empty2(uint32_t x) { return ~(x | x >> 1) & LOW2; }
inline uint32_t empty4(uint32_t x) { return ~(x | ((x & LOW3) + LOW3)) & HIGH4; }
inline uint32_t filled2(uint32_t x) { return (x | x >> 1) & LOW2; }
inline uint32_t filled4(uint32_t x) { return (x | ((x & LOW3) + LOW3)) & HIGH4; }
inline uint32_t whole2(uint32_t m) { return m | m << 1; }
inline uint32_t whole4(uint32_t m) { return m | (m - (m >> 3)); }

int popcount(uint32_t x) { return __builtin_popcount(x); }

bool in_complex(int c) { return optional_character_hooks.complex_of(c) >= 0; }

uint32_t cell_at(int taxon, int c) {
  switch (celldim) {
    case 1:
      return matrix1[taxon][c];
    case 4:
      return matrix4[taxon][c];
    default:
      return matrix[taxon][c];
  }
}

// A missing entry stands for every state.
bool missing_cell(uint32_t cell) { return cell == MISSING || (cell & INAPPSET) == INAPPSET; }

// How a light-packed character is coded.
enum class Coding { two_state, additive, cstree, four_bit };

Coding coding_of(const CharCode& cc) {
  if (cc.sankoff) return Coding::cstree;
  if (cc.additive) return Coding::additive;
  return popcount(static_cast<uint32_t>(cc.states)) == 2 ? Coding::two_state : Coding::four_bit;
}

// The binary variables of a character-state tree are the edges on the path
// from its lowest observed state. They describe the tree only when every
// observed state is reached from the lowest one through states within the
// observed range; otherwise the character is left to the per-character pass.
bool cstree_codes_every_state(CharCode& cc) {
  recode_cstree(&cc);
  const uint32_t states = static_cast<uint32_t>(cc.states);
  const int lo = __builtin_ctz(states);
  for (int s = lo + 1; s < 32; ++s)
    if ((states >> s & 1) && !con_cha[s]) return false;
  return true;
}

// Sets the light-packing and constant marks of one character.
void classify(int c) {
  CharCode& cc = charcodes[c];
  cc.packed = cc.packed_alt = 0;
  if (cc.datatype == LANDMARK_TYPE) return;
  const uint32_t states = static_cast<uint32_t>(cc.states);
  const int g = cc.continuous ? 0 : popcount(states);
  bool mark = true;
  if (in_complex(c)) mark = false;
  if (cc.continuous) mark = false;
  if (!cc.continuous && g < 2) {
    mark = false;
    cc.packed_alt = 1;
  }
  if (cc.sankoff) {
    if (static_cast<uint32_t>(cc.minsteps) > static_cast<uint32_t>(cc.maxsteps)) cc.minsteps = cc.maxsteps;
    if (!cc.cstree) mark = false;
  }
  if (!cc.active || cc.minsteps == cc.maxsteps || cc.weight == 0) mark = false;
  if (dopiwe && doautowt) mark = false;
  if (!cc.sankoff && !cc.additive && g > 4) mark = false;
  // Under implied weighting a two-state additive character is fitted on its
  // whole steps, not as the binary variables of its span: the per-character
  // pass scores it when its states are not adjacent.
  if (dopiwe && !cc.sankoff && cc.additive && g == 2 && __builtin_clz(states) + __builtin_ctz(states) != 30)
    mark = false;
  // Fixed root states are kept by the per-character pass of step matrices.
  if (mark && cc.sankoff && (cc.ancestral || !cstree_codes_every_state(cc))) mark = false;
  cc.packed = mark ? 1 : 0;
}

// Number of 2-bit fields, resp. 4-bit fields, of a light-packed character.
int fields2_of(const CharCode& cc) {
  const uint32_t states = static_cast<uint32_t>(cc.states);
  switch (coding_of(cc)) {
    case Coding::two_state:
      return 1;
    case Coding::additive:
    case Coding::cstree:
      return (31 - __builtin_clz(states)) - __builtin_ctz(states);
    case Coding::four_bit:
      return 0;
  }
  return 0;
}

void put_field2(int taxon, int field, uint32_t bits) {
  if (!bits) bits = 3;
  lpsets[taxon][field / 16] |= bits << (2 * (field % 16));
}

void put_field4(int taxon, int field4, uint32_t bits) {
  if (!bits) bits = 15;
  lpsets[taxon][lpwords2 + field4 / 8] |= bits << (4 * (field4 % 8));
}

// Writes the 2-bit fields of character c from field `field` on into the
// terminal rows; returns the next free field.
int code_fields2(int c, int field) {
  CharCode& cc = charcodes[c];
  const uint32_t states = static_cast<uint32_t>(cc.states);
  const int lo = __builtin_ctz(states), hi = 31 - __builtin_clz(states);
  switch (coding_of(cc)) {
    case Coding::two_state: {
      const uint32_t a = 1u << lo, b = 1u << hi;
      for (int t = 0; t < nt; ++t) {
        const uint32_t cell = cell_at(t, c);
        put_field2(t, field, missing_cell(cell) ? 3u : ((cell & a) ? 1u : 0u) | ((cell & b) ? 2u : 0u));
      }
      lpfieldchar[field] = c;
      return field + 1;
    }
    case Coding::additive:
      // Field j stands for the threshold lo + j: bit 1 a state at or above it,
      // bit 0 a state below it.
      for (int j = 1; j <= hi - lo; ++j, ++field) {
        const int threshold = lo + j;
        const uint32_t below = (1u << threshold) - 1;
        for (int t = 0; t < nt; ++t) {
          const uint32_t cell = cell_at(t, c);
          put_field2(t, field, missing_cell(cell) ? 3u : ((cell & below) ? 1u : 0u) | ((cell >> threshold) ? 2u : 0u));
        }
        lpfieldchar[field] = c;
      }
      return field;
    case Coding::cstree:
      recode_cstree(&cc);
      for (int j = 0; j < hi - lo; ++j, ++field) {
        const uint32_t variable = 1u << j;
        for (int t = 0; t < nt; ++t) {
          const uint32_t cell = cell_at(t, c);
          uint32_t bits = 3;
          if (!missing_cell(cell)) {
            bits = 0;
            for (int s = lo; s <= hi; ++s)
              if (cell >> s & 1) bits |= (static_cast<uint32_t>(con_cha[s]) & variable) ? 2u : 1u;
          }
          put_field2(t, field, bits);
        }
        lpfieldchar[field] = c;
      }
      return field;
    case Coding::four_bit:
      break;
  }
  return field;
}

// Writes the 4-bit field number field4 (counted among the 4-bit fields) of
// character c into the terminal rows: bits 1, 2, 4, 8 for its observed
// states in increasing order.
void code_field4(int c, int field4) {
  const uint32_t states = static_cast<uint32_t>(charcodes[c].states);
  int order[4] = {0, 0, 0, 0};
  int k = 0;
  for (int s = 0; s < 32 && k < 4; ++s)
    if (states >> s & 1) order[k++] = s;
  for (int t = 0; t < nt; ++t) {
    const uint32_t cell = cell_at(t, c);
    uint32_t bits = 15;
    if (!missing_cell(cell)) {
      bits = 0;
      for (int i = 0; i < k; ++i)
        if (cell >> order[i] & 1) bits |= 1u << i;
    }
    put_field4(t, field4, bits);
  }
  lpfieldchar[16 * lpwords2 + field4] = c;
}

// ---------------------------------------------------------------------------
// Bit-parallel down pass
// ---------------------------------------------------------------------------
//
// The words are taken in chunks of up to 16 (a cache line of each row), and
// every node of the tree is passed over one chunk at a time. The steps of the
// fields of a chunk are added up in bit-sliced counters on the stack (plane i
// holds bit i of every field's count at its mark bit): a small counter of
// four planes takes every mark without branching and is carried into the
// wide counter every 15 marks; the counts go to lpfieldsteps once the chunk
// is done.

constexpr int CHUNK = 16;
constexpr int SMALL_COUNT = 15;

class StepCounter {
 public:
  explicit StepCounter(int first) : first_(first) {}
  // One step more for every field of word w marked in m.
  void add(int w, uint32_t m) {
    const int k = w - first_;
    uint32_t* q = small_[k];
    const uint32_t c1 = q[0] & m;
    q[0] ^= m;
    const uint32_t c2 = q[1] & c1;
    q[1] ^= c1;
    const uint32_t c3 = q[2] & c2;
    q[2] ^= c2;
    q[3] ^= c3;
    if (++pending_[k] == SMALL_COUNT) carry(k);
  }
  // Writes the counts of the fields of words first .. end - 1.
  void flush(int end) {
    for (int w = first_; w < end; ++w) {
      const int k = w - first_;
      carry(k);
      const bool four = w >= lpwords2;
      int* steps = four ? lpfieldsteps + 16 * lpwords2 + 8 * (w - lpwords2) : lpfieldsteps + 16 * w;
      const int shift = four ? 2 : 1;
      for (int i = 0; i < top_[k]; ++i)
        for (uint32_t bits = wide_[k][i]; bits; bits &= bits - 1) steps[__builtin_ctz(bits) >> shift] += 1 << i;
    }
  }

 private:
  // Adds the small counter of word k into its wide counter.
  void carry(int k) {
    uint32_t* q = small_[k];
    uint32_t* p = wide_[k];
    for (int j = 0; j < 4; ++j) {
      uint32_t m = q[j];
      q[j] = 0;
      int i = j;
      while (m) {
        const uint32_t c = p[i] & m;
        p[i] ^= m;
        m = c;
        ++i;
      }
      if (i > top_[k]) top_[k] = i;
    }
    pending_[k] = 0;
  }

  int first_;
  int pending_[CHUNK] = {};
  int top_[CHUNK] = {};
  uint32_t small_[CHUNK][4] = {};
  uint32_t wide_[CHUNK][32] = {};
};

// Two children; m marks the fields without common states.
void down_two(int w0, int w1, StepCounter& counter, uint32_t* node, uint32_t* unions, const uint32_t* a,
              const uint32_t* b) {
  const int split = std::clamp(lpwords2, w0, w1);
  for (int w = w0; w < split; ++w) {
    const uint32_t x = a[w] & b[w];
    const uint32_t m = empty2(x);
    node[w] = x | whole2(m);
    unions[w] = a[w] | b[w];
    counter.add(w, m);
  }
  for (int w = split; w < w1; ++w) {
    const uint32_t x = a[w] & b[w];
    const uint32_t m = empty4(x);
    const uint32_t full = whole4(m);
    node[w] = x | ((a[w] | b[w]) & full);
    unions[w] = a[w] | b[w] | full;
    counter.add(w, m);
  }
}

// Three children: states in all of them, else in two of them (one step),
// else in one of them (two steps).
void down_three(int w0, int w1, StepCounter& counter, uint32_t* node, uint32_t* unions, const uint32_t* a,
                const uint32_t* b, const uint32_t* c) {
  const int split = std::clamp(lpwords2, w0, w1);
  for (int w = w0; w < split; ++w) {
    const uint32_t x = a[w] & b[w] & c[w];
    const uint32_t m = empty2(x);
    const uint32_t two = (c[w] & b[w]) | (a[w] & (c[w] | b[w]));
    const uint32_t full = whole2(m);
    node[w] = x | (full & two);
    unions[w] = two | (full & (a[w] | b[w] | c[w]));
    counter.add(w, m);
  }
  for (int w = split; w < w1; ++w) {
    const uint32_t any = a[w] | b[w] | c[w];
    const uint32_t x = a[w] & b[w] & c[w];
    const uint32_t m = empty4(x);
    const uint32_t two = (c[w] & b[w]) | (a[w] & (c[w] | b[w]));
    const uint32_t t = empty4(two);
    const uint32_t full = whole4(m), fullt = whole4(t);
    node[w] = x | (two & full) | (any & fullt);
    unions[w] = two | (full & any) | fullt;
    counter.add(w, m);
    counter.add(w, t);
  }
}

// Any number of children: lpslices counts, bit-sliced, how many children
// lack each state; every field gets the states lacked by the fewest
// children and as many steps as that number.
void down_many(int w0, int w1, StepCounter& counter, uint32_t* node, uint32_t* unions, int first, int children) {
  uint32_t* slice = lpslices;
  for (int w = w0; w < w1; ++w) {
    const bool four = w >= lpwords2;
    slice[0] = ~0u;
    for (int h = 1; h <= children; ++h) slice[h] = 0;
    int i = 0;
    for (int ch = first; ch >= 0; ch = sis[ch]) {
      const uint32_t lacks = ~lpsets[ch][w];
      ++i;
      for (int h = i - 1; h >= 0; --h) slice[h + 1] |= slice[h] & lacks;
    }
    // From "lacked by at least h children" to "lacked by exactly h".
    for (int h = 0; h < children; ++h) slice[h] &= ~slice[h + 1];
    uint32_t open = four ? HIGH4 : LOW2;  // fields not resolved yet
    uint32_t set = 0, uni = 0;
    for (int h = 0; h <= children && open; ++h) {
      if (h > 0) counter.add(w, open);
      const uint32_t level = slice[h];
      const uint32_t done = (four ? filled4(level) : filled2(level)) & open;
      if (!done) continue;
      const uint32_t full = four ? whole4(done) : whole2(done);
      const uint32_t next = h < children ? slice[h + 1] : 0;
      set |= level & full;
      uni |= (level | next) & full;
      open &= ~done;
    }
    node[w] = set;
    unions[w] = uni;
  }
}

void pack_down_node(int v, int w0, int w1, StepCounter& counter) {
  const int first = lef[v];
  const int children = nodfork[v];
  uint32_t* node = lpsets[v];
  uint32_t* unions = lpunions[v];
  if (children == 2) {
    down_two(w0, w1, counter, node, unions, lpsets[first], lpsets[sis[first]]);
  } else if (children == 3) {
    const int second = sis[first];
    down_three(w0, w1, counter, node, unions, lpsets[first], lpsets[second], lpsets[sis[second]]);
  } else {
    down_many(w0, w1, counter, node, unions, first, children);
  }
}

// The steps a 2-bit field of a character may take without homoplasy (in a
// sector's data, two-state characters keep the minimum of the whole data).
int free_steps_of_field2(const CharCode& cc, bool sector) {
  if (sector && coding_of(cc) == Coding::two_state) return cc.minsteps;
  return 1;
}

// Score of the tree just passed: totals and what is left in the character
// records.
double packed_totals() {
  if (dopiwe) {
    const bool sector = scoring_a_sector();
    for (int f = 0; f < lpused2; ++f) {
      CharCode& cc = charcodes[lpfieldchar[f]];
      const int steps = lpfieldsteps[f];
      // A binary variable of an additive character or character-state tree
      // that changes nowhere adds no homoplasy, as in the per-character fit.
      if (!steps && coding_of(cc) != Coding::two_state) continue;
      cc.charfit += fitf_at(std::max(0, steps + cc.internal - free_steps_of_field2(cc, sector)));
    }
    for (int f = 16 * lpwords2; f < lpused; ++f) {
      CharCode& cc = charcodes[lpfieldchar[f]];
      cc.charfit = fitf_at(std::max(0, lpfieldsteps[f] + cc.internal - cc.minsteps));
    }
    double score = 0;
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      if (cc.active) score += cc.weight * cc.charfit;
    }
    return score;
  }
  for (int f = 0; f < lpnfields; ++f) charcodes[lpfieldchar[f]].cursteps += lpfieldsteps[f];
  // Complexes score as a whole: their members' steps are not added again.
  const bool complexes = optional_character_hooks.complexes() > 0;
  long long steps = 0;
  double real = 0;
  for (int c = 0; c < nc; ++c) {
    CharCode& cc = charcodes[c];
    if (cc.continuous) {
      cc.charfit = cc.auxsteps;
      if (cc.active) real += cc.weight * cc.auxsteps;
    } else if (cc.datatype == LANDMARK_TYPE) {
      if (cc.active) real += cc.charfit;
    } else {
      cc.charfit = cc.cursteps;
      if (cc.active && !(complexes && in_complex(c))) steps += static_cast<long long>(cc.cursteps) * cc.weight;
    }
  }
  if (complexes) real += optional_character_hooks.complexes_score();
  return static_cast<double>(steps) + real;
}

void refuse_extended_weighting() {
  if (dopiwe && xdopiwe_stat) errmsg("Extended implied weighting is not available yet");
}

// Builds the light packing; called by optmem with lpwords2 = lpwords4 = 0.
void lightpack();

}  // namespace

// ---------------------------------------------------------------------------
// Optimisation memory and light packing
// ---------------------------------------------------------------------------

void optmem() {
  if (is_packed_for_xlik && !pack_for_xlik && optional_character_hooks.links_in_force()) wipetag(&opttag);
  if (opttag) return;
  refuse_extended_weighting();
  is_packed_for_xlik = 0;
  wipetag(&schtag);
  const bool whole_data = !scoring_a_sector();
  if (whole_data) cost_matrix = zloram_of<int**>(static_cast<uint64_t>(nc));
  if (dopiwe)
    set_all_charcodes();
  else
    set_charcodes();
  check_validity_of_weighting_func();
  // Matrix rows of the internal nodes, shared by the three views.
  const uint64_t rowbytes = (static_cast<uint64_t>(nc) * static_cast<uint64_t>(celldim) + 7) & ~7ull;
  char* rows = static_cast<char*>(zloram(rowbytes * static_cast<uint64_t>(nodz - nt)));
  for (int v = nt; v < nodz; ++v) {
    char* row = rows + rowbytes * static_cast<uint64_t>(v - nt);
    matrix[v] = reinterpret_cast<uint16_t*>(row);
    matrix1[v] = reinterpret_cast<uint8_t*>(row);
    matrix4[v] = reinterpret_cast<uint32_t*>(row);
  }
  optional_character_hooks.lay_out_complexes();
  if (whole_data) {
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      if (!cc.sankoff || cc.continuous || in_complex(c)) continue;
      const int n = std::clamp(std::max(cc.numstates, cc.allstates), 0, maxstate);
      int** table = loram_of<int*>(static_cast<uint64_t>(nodz));
      int* costs = zloram_of<int>(static_cast<uint64_t>(nodz) * static_cast<uint64_t>(n));
      for (int v = 0; v < nodz; ++v) table[v] = costs + static_cast<ptrdiff_t>(v) * n;
      for (int t = 0; t < nt; ++t) {
        const uint32_t cell = cell_at(t, c);
        for (int s = 0; s < n; ++s) table[t][s] = (cell >> s & 1) ? 0 : IMPOSSIBLE_COST;
      }
      cost_matrix[c] = table;
    }
  }
  lpwords2 = lpwords4 = 0;
  lightpack();
  optional_character_hooks.complexes_to_sets();
  lpslices = zloram_of<uint32_t>(static_cast<uint64_t>(nt) + 1);
  contpolylist = nullptr;
  contvallist = nullptr;
  bool continuous = false;
  for (int c = 0; c < nc && !continuous; ++c) continuous = charcodes[c].continuous;
  if (continuous) {
    contpolylist = zloram_of<int>(static_cast<uint64_t>(nt));
    contvallist = zloram_of<uint32_t>(2 * static_cast<uint64_t>(nt));
  }
  piwe_init(0);
  set_slmem(0);
  lockram(&opttag);
}

namespace {

void lightpack() {
  int count2 = 0, count4 = 0;
  for (int c = nc - 1; c >= 0; --c) {
    classify(c);
    const CharCode& cc = charcodes[c];
    if (!cc.packed) continue;
    if (coding_of(cc) == Coding::four_bit)
      ++count4;
    else
      count2 += fields2_of(cc);
  }
  lpwords2 = (count2 + 15) / 16;
  lpwords4 = (count4 + 7) / 8;
  optional_character_hooks.lay_out_landmarks();
  const int words = lpwords2 + lpwords4;
  lpnfields = 8 * (lpwords4 + 2 * lpwords2);
  uint32_t* sets = zloram_of<uint32_t>(static_cast<uint64_t>(nodz) * static_cast<uint64_t>(words));
  uint32_t* unions = zloram_of<uint32_t>(static_cast<uint64_t>(nodz - nt) * static_cast<uint64_t>(words));
  lpsets = loram_of<uint32_t*>(static_cast<uint64_t>(nodz));
  lpunions = zloram_of<uint32_t*>(static_cast<uint64_t>(nodz));
  for (int v = 0; v < nodz; ++v) lpsets[v] = sets + static_cast<ptrdiff_t>(v) * words;
  for (int v = nt; v < nodz; ++v) lpunions[v] = unions + static_cast<ptrdiff_t>(v - nt) * words;
  lpfieldchar = zloram_of<int>(static_cast<uint64_t>(lpnfields));
  lpfieldsteps = zloram_of<int>(static_cast<uint64_t>(lpnfields));
  xdopiwe_numpacksets = 0;
  // 2-bit fields, then the spare ones of the last word (every state, so
  // that they never take a step).
  int field = 0;
  for (int c = nc - 1; c >= 0; --c) {
    const CharCode& cc = charcodes[c];
    if (cc.packed && coding_of(cc) != Coding::four_bit) field = code_fields2(c, field);
  }
  lpused2 = field;
  for (; field < 16 * lpwords2; ++field)
    for (int t = 0; t < nt; ++t) put_field2(t, field, 3);
  // 4-bit fields and their spare ones.
  int field4 = 0;
  for (int c = nc - 1; c >= 0; --c) {
    const CharCode& cc = charcodes[c];
    if (cc.packed && coding_of(cc) == Coding::four_bit) code_field4(c, field4++);
  }
  lpused = 16 * lpwords2 + field4;
  for (; field4 < 8 * lpwords4; ++field4)
    for (int t = 0; t < nt; ++t) put_field4(t, field4, 15);
}

}  // namespace

// ---------------------------------------------------------------------------
// Scores and state sets of a tree
// ---------------------------------------------------------------------------

void distri2(uint32_t marks, int w) {
  int* steps = lpfieldsteps + 16 * w;
  marks = filled2(marks);
  while (marks) {
    ++steps[__builtin_ctz(marks) >> 1];
    marks &= marks - 1;
  }
}

void distri4(uint32_t marks, int w) {
  int* steps = lpfieldsteps + 16 * lpwords2 + 8 * (w - lpwords2);
  marks = filled4(marks);
  while (marks) {
    ++steps[__builtin_ctz(marks) >> 2];
    marks &= marks - 1;
  }
}

double packdownpass(int* tree) {
  if (dopiwe && doautowt) return selfoptimize(tree, 0);
  if (dopiwe || actlandnc) check_taxon_composition(tree);
  optional_character_hooks.new_pass();
  const int count = mkoptlist(nodlist, tree);
  for (int c = 0; c < nc; ++c) {
    CharCode& cc = charcodes[c];
    if (cc.packed) {
      cc.cursteps = 0;
      cc.charfit = 0;
    } else {
      chardownpass(tree, c);
    }
  }
  std::fill(lpfieldsteps, lpfieldsteps + lpnfields, 0);
  const int words = lpwords2 + lpwords4;
  for (int w0 = 0; w0 < words; w0 += CHUNK) {
    const int w1 = std::min(words, w0 + CHUNK);
    StepCounter counter(w0);
    for (int i = count - 1; i >= 0; --i) pack_down_node(nodlist[i], w0, w1, counter);
    counter.flush(w1);
  }
  return packed_totals();
}

void packuppass(int* tree) {
  if (dopiwe && doautowt) return;
  const int count = mkoptlist(nodlist, tree);
  for (int c = 0; c < nc; ++c)
    if (!charcodes[c].packed) charuppass(tree, c);
  if (count < 2) return;
  const int w2 = lpwords2, words = lpwords2 + lpwords4;
  // Parents first: where the parent's final set is not within the node's
  // down-pass set, the node keeps its set and adds the parent's states that
  // cost at most one step more.
  for (int i = 1; i < count; ++i) {
    const int v = nodlist[i];
    const uint32_t* parent = lpsets[tree[v]];
    uint32_t* node = lpsets[v];
    const uint32_t* unions = lpunions[v];
    for (int w = 0; w < w2; ++w) {
      const uint32_t f = parent[w], p = node[w];
      const uint32_t out = whole2(filled2(f & ~p));
      node[w] = (f & ~out) | ((p | (f & unions[w])) & out);
    }
    for (int w = w2; w < words; ++w) {
      const uint32_t f = parent[w], p = node[w];
      const uint32_t out = whole4(filled4(f & ~p));
      node[w] = (f & ~out) | ((p | (f & unions[w])) & out);
    }
  }
}

void downpass(int* tree) {
  if (dopiwe && doautowt) {
    selfoptimize(tree, 0);
    return;
  }
  if (dopiwe || actlandnc) check_taxon_composition(tree);
  optional_character_hooks.new_pass();
  mkoptlist(nodlist, tree);
  for (int c = 0; c < nc; ++c) chardownpass(tree, c);
}

void uppass(int* tree) {
  mkoptlist(nodlist, tree);
  for (int c = 0; c < nc; ++c) charuppass(tree, c);
}

void gibi(const char* text, uint32_t word, int group, const char* separator) {
  std::string line = text ? text : "";
  line += "  ";
  if (group <= 0) group = 32;
  for (int bit = 31, n = 1; bit >= 0; --bit, ++n) {
    line += (word >> bit & 1) ? '1' : '0';
    if (n % group == 0 && separator) line += separator;
  }
  myp("%s", line);
}
