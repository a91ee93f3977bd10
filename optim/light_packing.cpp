// Light packing of the data and whole-tree scores of given trees.
//
// optmem lays out, once for the current data and settings, everything that
// scoring given trees needs and locks it under opttag. The commonest
// characters go into fields of 32-bit words: 2-bit fields (two-state
// characters and the binary variables of additive characters and
// character-state trees), 4-bit fields (non-additive characters of three or
// four states), 8-bit fields (five to eight states) and 32-bit fields (nine
// to 32 states), so that packdownpass resolves many of them with a few
// vector operations per node (light_down_pass.cpp).
//
// optmem also sorts out, once, what each character needs on every tree:
// light-packed characters take their steps from their fields; constant and
// inactive characters count nothing; characters whose steps are the same on
// every tree of the active taxa (their minimum equals the steps of the bush,
// as for uninformative characters) take those steps without a pass over the
// tree, whenever the tree holds exactly those taxa; only the others go
// through the per-character passes. The character records are then written
// in one sweep. Scoring a tree takes no memory: all of it is laid out by
// optmem.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/cost_tables.h"
#include "optim/fit_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "optim/soft_polytomies.h"
#include "trees/trees.h"

unsigned opttag = 0;
int must_allocate_linksteps = 0;
Keep<int> keep_must_allocate_linksteps(int value) { return Keep<int>(must_allocate_linksteps, value); }
int lpwords2 = 0, lpwords4 = 0, lpwords8 = 0, lpwords32 = 0, lpnfields = 0, lpused2 = 0, lpused = 0, lpused8 = 0;
uint32_t** lpsets = nullptr;
uint32_t** lpunions = nullptr;
int* lpfieldchar = nullptr;
int* lpfieldsteps = nullptr;
uint32_t* lpslices = nullptr;
int* contpolylist = nullptr;
uint32_t* contvallist = nullptr;

namespace {

constexpr int LANDMARK_TYPE = 16;

// What every character needs on every tree (laid out by lightpack).
enum Plan : uint8_t {
  PLAN_PASS,      // the per-character pass
  PLAN_PACKED,    // the sum of its light-packed fields
  PLAN_CONSTANT,  // no steps; its state fills the internal nodes
  PLAN_INACTIVE,  // no steps, no sets
  PLAN_FIXED,     // the same steps on every tree of the planned taxa
};

// The plan of the characters of one data set, laid out by optmem: per
// character its plan, the characters of each plan in increasing order
// (light-packed ones with one field and with several, with their fields;
// fixed ones with their steps), and the taxa every fixed count holds for.
// Valid for the records and character count it was made for, while the
// optimisation memory is held (the dummies of the tree coefficients come
// without one).
struct CharList {
  int* chars = nullptr;
  int* value = nullptr;      // first field, or fixed steps
  uint8_t* count = nullptr;  // fields
  int size = 0;
};
struct CharPlan {
  const CharCode* records = nullptr;
  int characters = 0;
  uint8_t* plan = nullptr;
  CharList single, multiple, nothing, fixed, passes;
  uint8_t* taxa = nullptr;
  // Per character, where its steps are when the tree holds the planned taxa:
  // its field in lpfieldsteps, or an entry of table (0 for constant and
  // inactive characters, the steps of fixed ones, the sums of the fields of
  // light-packed characters with several, filled tree by tree); null for
  // the characters of the passes.
  int** source = nullptr;
  int* table = nullptr;
};
CharPlan* charplan = nullptr;

int popcount(uint32_t x) { return __builtin_popcount(x); }

bool in_complex(int c) { return optim_kind(CharKind::links).unit_of(c) >= 0; }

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

// How a light-packed character is coded: binary variables in 2-bit fields,
// or one field of 4, 8 or 32 bits (the field group) with a bit per state.
enum class Coding { two_state, additive, cstree, one_field };

Coding coding_of(const CharCode& cc) {
  if (cc.sankoff) return Coding::cstree;
  if (cc.additive) return Coding::additive;
  return popcount(static_cast<uint32_t>(cc.states)) == 2 ? Coding::two_state : Coding::one_field;
}

// The field group of a character coded in one field: 1 (4 bits, three or
// four states), 2 (8 bits, five to eight) or 3 (32 bits, nine to 32).
int group_of(const CharCode& cc) {
  const int g = popcount(static_cast<uint32_t>(cc.states));
  return g <= 4 ? 1 : g <= 8 ? 2 : 3;
}
constexpr int GROUP_WIDTH[4] = {2, 4, 8, 32};

// The binary variables of a character-state tree are the edges on the path
// from its lowest observed state. They describe the tree only when every
// observed state is reached from the lowest one through states within the
// observed range; otherwise the character is left to the per-character pass.
// The lowest and highest states of a state set (0 for a character with no
// observed state, which a reader may leave).
inline int low_state(uint32_t states) { return states ? __builtin_ctz(states) : 0; }
inline int high_state(uint32_t states) { return states ? 31 - __builtin_clz(states) : 0; }

bool cstree_codes_every_state(CharCode& cc) {
  recode_cstree(&cc);
  const uint32_t states = static_cast<uint32_t>(cc.states);
  const int lo = low_state(states);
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
  // Non-additive characters of up to 32 states take one field; the cells
  // hold no more states than that.
  if (!cc.sankoff && !cc.additive && g > 32) mark = false;
  // Under implied weighting a two-state additive character is fitted on its
  // whole steps, not as the binary variables of its span: the per-character
  // pass scores it when its states are not adjacent.
  if (dopiwe && !cc.sankoff && cc.additive && g == 2 && __builtin_clz(states) + __builtin_ctz(states) != 30)
    mark = false;
  // Fixed root states are kept by the per-character pass of step matrices.
  if (mark && cc.sankoff && (cc.ancestral || !cstree_codes_every_state(cc))) mark = false;
  cc.packed = mark ? 1 : 0;
}

// Number of 2-bit fields of a light-packed character.
int fields2_of(const CharCode& cc) {
  const uint32_t states = static_cast<uint32_t>(cc.states);
  switch (coding_of(cc)) {
    case Coding::two_state:
      return 1;
    case Coding::additive:
    case Coding::cstree:
      return high_state(states) - low_state(states);
    case Coding::one_field:
      return 0;
  }
  return 0;
}

// The first row word of each field group.
int first_word_of(int group) {
  return group == 0 ? 0 : group == 1 ? lpwords2 : group == 2 ? lpwords2 + lpwords4 : lpwords2 + lpwords4 + lpwords8;
}

// Writes the code of field `index` (counted within its group) into a
// terminal row; an empty code stands for every state.
void put_field(int taxon, int group, int index, uint32_t bits) {
  const int width = GROUP_WIDTH[group];
  const int per_word = 32 / width;
  const uint32_t all = width == 32 ? ~0u : (1u << width) - 1;
  if (!bits) bits = all;
  lpsets[taxon][first_word_of(group) + index / per_word] |= bits << (width * (index % per_word));
}

// Writes the 2-bit fields of character c from field `field` on into the
// terminal rows; returns the next free field.
int code_fields2(int c, int field) {
  CharCode& cc = charcodes[c];
  const uint32_t states = static_cast<uint32_t>(cc.states);
  const int lo = low_state(states), hi = high_state(states);
  switch (coding_of(cc)) {
    case Coding::two_state: {
      const uint32_t a = 1u << lo, b = 1u << hi;
      for (int t = 0; t < nt; ++t) {
        const uint32_t cell = cell_at(t, c);
        put_field(t, 0, field, missing_cell(cell) ? 3u : ((cell & a) ? 1u : 0u) | ((cell & b) ? 2u : 0u));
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
          put_field(t, 0, field,
                    missing_cell(cell) ? 3u : ((cell & below) ? 1u : 0u) | ((cell >> threshold) ? 2u : 0u));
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
          put_field(t, 0, field, bits);
        }
        lpfieldchar[field] = c;
      }
      return field;
    case Coding::one_field:
      break;
  }
  return field;
}

// Field `index` (counted within its group) of a group of one field per
// character: bits 1, 2, 4 ... for the observed states of the character in
// increasing order; where it lies in the terminal rows.
struct OneField {
  int c = 0;
  int word = 0;      // the field's word and place, as put_field finds them
  uint32_t all = 0;  // every state: what an empty code stands for
  uint32_t run = 0;  // observed states in one run from the lowest keep their order shifted down
  uint8_t shift = 0;
  uint8_t lowest = 0;
  bool in_one_run = false;
  uint8_t k = 0;  // the observed states
  int order = 0;  // where their increasing order starts in the list of orders
};

OneField one_field(int c, int group, int index, std::vector<int8_t>& orders) {
  const uint32_t states = static_cast<uint32_t>(charcodes[c].states);
  OneField f;
  f.c = c;
  f.order = static_cast<int>(orders.size());
  for (int s = 0; s < 32; ++s)
    if (states >> s & 1) {
      orders.push_back(static_cast<int8_t>(s));
      ++f.k;
    }
  const int width = GROUP_WIDTH[group];
  const int per_word = 32 / width;
  f.all = width == 32 ? ~0u : (1u << width) - 1;
  f.word = first_word_of(group) + index / per_word;
  f.shift = static_cast<uint8_t>(width * (index % per_word));
  f.lowest = static_cast<uint8_t>(f.k ? orders[static_cast<size_t>(f.order)] : 0);
  f.run = f.k >= 32 ? ~0u : (1u << f.k) - 1;
  f.in_one_run = f.k && states == f.run << f.lowest;
  return f;
}

// Writes the fields of a group of one field per character into the terminal
// rows, a terminal at a time: each row of the matrix is read once, however
// many characters there are, where a character at a time would read a cell
// of every row for each. The fields of a word (in order) are gathered before
// the word is written.
template <class Cell>
void write_one_fields(Cell* const* cells, const std::vector<OneField>& fields, const std::vector<int8_t>& orders) {
  if (fields.empty()) return;
  const uint32_t missing = MISSING, inapplicable = INAPPSET;
  for (int t = 0; t < nt; ++t) {
    const Cell* row = cells[t];
    uint32_t* sets = lpsets[t];
    int word = fields.front().word;
    uint32_t gathered = 0;
    for (const OneField& f : fields) {
      if (f.word != word) {
        sets[word] |= gathered;
        gathered = 0;
        word = f.word;
      }
      const uint32_t cell = static_cast<uint32_t>(row[f.c]);
      uint32_t bits = 0;
      // A missing entry stands for every state.
      if (cell == missing || (cell & inapplicable) == inapplicable) {
      } else if (f.in_one_run) {
        bits = cell >> f.lowest & f.run;
      } else {
        for (int i = 0; i < f.k; ++i)
          if (cell >> orders[static_cast<size_t>(f.order + i)] & 1) bits |= 1u << i;
      }
      gathered |= (bits ? bits : f.all) << f.shift;
    }
    sets[word] |= gathered;
  }
}

// ---------------------------------------------------------------------------
// Characters whose steps do not depend on the tree
// ---------------------------------------------------------------------------

// The steps of a two-state or non-additive character on the bush of the
// taxa marked in taxa, by the rule of the per-character pass at a polytomy
// (the states lacked by the fewest children); -1 for other kinds. No tree of
// these taxa takes more steps, as every tree can put the bush's root state
// on all its internal nodes.
int bush_steps(const CharCode& cc, int c, const uint8_t* taxa) {
  const uint32_t observed = static_cast<uint32_t>(cc.states) & charpass::first_states(maxstate);
  if (popcount(observed) == 2) {
    const uint32_t a = 1u << charpass::lowest(observed), b = 1u << charpass::highest(observed);
    int lack_a = 0, lack_b = 0;
    for (int t = 0; t < nt; ++t) {
      if (!taxa[t]) continue;
      const uint32_t cell = cell_at(t, c);
      lack_a += !(cell & a);
      lack_b += !(cell & b);
    }
    const int steps = std::min(lack_a, lack_b);
    return cc.additive ? steps * (charpass::highest(observed) - charpass::lowest(observed)) : steps;
  }
  if (cc.additive) return -1;
  const int n = std::min(std::max(cc.numstates, cc.allstates), maxstate);
  int children = 0;
  int best = -1;
  for (int t = 0; t < nt; ++t) children += taxa[t] != 0;
  for (int s = 0; s < n; ++s) {
    int lacking = 0;
    for (int t = 0; t < nt; ++t)
      if (taxa[t] && !(cell_at(t, c) >> s & 1)) ++lacking;
    if (best < 0 || lacking < best) best = lacking;
  }
  return best < 0 ? (children ? -1 : 0) : best;
}

// The least steps any tree of the taxa marked can take: every state seen
// alone in a cell must arise once.
int least_steps(const CharCode& cc, int c, const uint8_t* taxa) {
  uint32_t observed = static_cast<uint32_t>(cc.states) & charpass::first_states(maxstate);
  const bool binary = popcount(observed) == 2;
  if (!binary) observed = charpass::first_states(maxstate);
  uint32_t singles = 0;
  for (int t = 0; t < nt; ++t) {
    if (!taxa[t]) continue;
    const uint32_t cell = cell_at(t, c);
    if (popcount(cell) == 1) singles |= cell;
  }
  const int changes = std::max(popcount(singles & observed) - 1, 0);
  if (binary && cc.additive) return changes * (charpass::highest(observed) - charpass::lowest(observed));
  return changes;
}

CharList char_list(int capacity) {
  CharList list;
  list.chars = zloram_of<int>(static_cast<uint64_t>(capacity) + 1);
  list.value = zloram_of<int>(static_cast<uint64_t>(capacity) + 1);
  list.count = zloram_of<uint8_t>(static_cast<uint64_t>(capacity) + 1);
  return list;
}

void put(CharList& list, int c, int value, int count) {
  list.chars[list.size] = c;
  list.value[list.size] = value;
  list.count[list.size] = static_cast<uint8_t>(count);
  ++list.size;
}

// The plan of every character (see CharPlan), for the active taxa.
void make_plan() {
  CharPlan* p = new (zloram(sizeof(CharPlan))) CharPlan;
  p->records = charcodes;
  p->characters = nc;
  p->plan = zloram_of<uint8_t>(static_cast<uint64_t>(nc) + 1);
  p->taxa = zloram_of<uint8_t>(static_cast<uint64_t>(nt) + 1);
  for (int t = 0; t < nt; ++t) p->taxa[t] = taxact[t] ? 1 : 0;
  int* first = zloram_of<int>(static_cast<uint64_t>(nc) + 1);
  int* fields = zloram_of<int>(static_cast<uint64_t>(nc) + 1);
  for (int f = lpnfields - 1; f >= 0; --f) {
    if (lpfield_spare(f)) continue;
    const int c = lpfieldchar[f];
    first[c] = f;
    ++fields[c];
  }
  int packed = 0, multiple = 0, nothing = 0, fixed = 0, passes = 0;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    Plan plan = PLAN_PASS;
    if (in_complex(c)) {
      plan = PLAN_PASS;
    } else if (cc.packed) {
      plan = PLAN_PACKED;
    } else if (cc.packed_alt) {
      plan = PLAN_CONSTANT;
    } else if (!cc.active) {
      plan = PLAN_INACTIVE;
    } else if (!cc.continuous && cc.datatype != LANDMARK_TYPE && !cc.sankoff) {
      const int most = bush_steps(cc, c, p->taxa);
      if (most >= 0 && most == least_steps(cc, c, p->taxa)) {
        plan = PLAN_FIXED;
        fields[c] = most;
      }
    }
    p->plan[c] = plan;
    packed += plan == PLAN_PACKED && fields[c] == 1;
    multiple += plan == PLAN_PACKED && fields[c] != 1;
    nothing += plan == PLAN_CONSTANT || plan == PLAN_INACTIVE;
    fixed += plan == PLAN_FIXED;
    passes += plan == PLAN_PASS;
  }
  // Table: 0, then the multiple-field sums, then the fixed steps.
  p->source = zloram_of<int*>(static_cast<uint64_t>(nc) + 1);
  p->table = zloram_of<int>(static_cast<uint64_t>(multiple + fixed) + 1);
  int sums = 1, steps = 1 + multiple;
  for (int c = 0; c < nc; ++c) {
    switch (p->plan[c]) {
      case PLAN_PACKED:
        p->source[c] = fields[c] == 1 ? lpfieldsteps + first[c] : p->table + sums++;
        break;
      case PLAN_FIXED:
        p->table[steps] = fields[c];
        p->source[c] = p->table + steps++;
        break;
      case PLAN_CONSTANT:
      case PLAN_INACTIVE:
        p->source[c] = p->table;
        break;
      default:
        break;
    }
  }
  p->single = char_list(packed);
  p->multiple = char_list(multiple);
  p->nothing = char_list(nothing);
  p->fixed = char_list(fixed);
  p->passes = char_list(passes);
  for (int c = 0; c < nc; ++c) {
    switch (p->plan[c]) {
      case PLAN_PACKED:
        put(fields[c] == 1 ? p->single : p->multiple, c, first[c], fields[c]);
        break;
      case PLAN_CONSTANT:
      case PLAN_INACTIVE:
        put(p->nothing, c, 0, 0);
        break;
      case PLAN_FIXED:
        put(p->fixed, c, fields[c], 0);
        break;
      default:
        put(p->passes, c, 0, 0);
    }
  }
  charplan = p;
}

// The plan for the records in use, or null (the dummies of the tree
// coefficients, or data laid out without one).
const CharPlan* plan_in_use() {
  const CharPlan* p = charplan;
  return opttag && p && p->records == charcodes && p->characters == nc ? p : nullptr;
}

// The tree holds exactly the taxa of the plan's fixed counts.
bool holds_planned_taxa(const CharPlan& p, const int* tree) {
  for (int t = 0; t < nt; ++t)
    if ((tree[t] != 0) != (p.taxa[t] != 0)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Totals
// ---------------------------------------------------------------------------

// The steps a 2-bit field of a character may take without homoplasy (in a
// sector's data, two-state characters keep the minimum of the whole data).
int free_steps_of_field2(const CharCode& cc, bool sector) {
  if (sector && coding_of(cc) == Coding::two_state) return cc.minsteps;
  return 1;
}

// Records of characters that count nothing, as the per-character pass
// leaves them.
void record_nothing(const CharList& list) {
  const bool wide = celldim == 4;
  for (int i = 0; i < list.size; ++i) {
    CharCode& cc = charcodes[list.chars[i]];
    cc.cursteps = 0;
    cc.charfit = 0;
    if (wide) cc.auxsteps = 0;
  }
}

// Implied weighting: the fits of the fields go to their characters; the
// score is the weighted sum of the fits.
double fitted_totals(const CharPlan* p, bool fixed_counts) {
  if (p) {
    for (const CharList* list : {&p->single, &p->multiple})
      for (int i = 0; i < list->size; ++i) {
        CharCode& cc = charcodes[list->chars[i]];
        cc.cursteps = 0;
        cc.charfit = 0;
      }
    record_nothing(p->nothing);
    if (fixed_counts) {
      record_nothing(p->fixed);
      for (int i = 0; i < p->fixed.size; ++i) {
        CharCode& cc = charcodes[p->fixed.chars[i]];
        cc.cursteps = p->fixed.value[i];
        charfit_value(&cc);
      }
    }
  }
  const bool sector = scoring_a_sector();
  for (int f = 0; f < lpused2; ++f) {
    CharCode& cc = charcodes[lpfieldchar[f]];
    const int steps = lpfieldsteps[f];
    // A binary variable of an additive character or character-state tree
    // that changes nowhere adds no homoplasy, as in the per-character fit.
    if (!steps && coding_of(cc) != Coding::two_state) continue;
    cc.charfit += fitf_at(std::max(0, steps + cc.internal - free_steps_of_field2(cc, sector)));
  }
  for (int f = 16 * lpwords2; f < lpnfields; ++f) {
    if (lpfield_spare(f)) continue;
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

// Equal weights: the records written plan by plan, and the total.
double length_totals(const CharPlan* p, bool fixed_counts) {
  const bool complexes = optim_kind(CharKind::links).units() > 0;
  long long steps = 0;
  double real = 0;
  // The characters of the passes (all of them but the light-packed ones
  // without a plan), as they left their records.
  auto passed = [&](int c) {
    CharCode& cc = charcodes[c];
    // Complexes score as a whole: their members' steps are not added again.
    if (cc.continuous) {
      cc.charfit = cc.auxsteps;
      if (cc.active) real += cc.weight * cc.auxsteps;
    } else if (cc.datatype == LANDMARK_TYPE) {
      if (cc.active) real += cc.charfit;
    } else {
      cc.charfit = cc.cursteps;
      if (cc.active && !(complexes && in_complex(c))) steps += static_cast<long long>(cc.cursteps) * cc.weight;
    }
  };
  if (!p) {
    for (int f = 0; f < lpnfields; ++f) charcodes[lpfieldchar[f]].cursteps += lpfieldsteps[f];
    for (int c = 0; c < nc; ++c) passed(c);
  } else if (fixed_counts && celldim != 4) {
    // Every record in order, but those of the passes: the same writes for
    // every plan (no continuous steps to clear with one-byte or two-byte
    // cells).
    for (int i = 0; i < p->multiple.size; ++i) {
      const int* field = lpfieldsteps + p->multiple.value[i];
      int s = 0;
      for (int k = p->multiple.count[i]; k > 0; --k) s += *field++;
      *p->source[p->multiple.chars[i]] = s;
    }
    for (int c = 0; c < nc; ++c) {
      const int* source = p->source[c];
      if (!source) continue;
      CharCode& cc = charcodes[c];
      const int s = *source;
      cc.cursteps = s;
      cc.charfit = s;
      steps += static_cast<long long>(s) * cc.weight;
    }
    for (int i = 0; i < p->passes.size; ++i) passed(p->passes.chars[i]);
  } else {
    for (int i = 0; i < p->single.size; ++i) {
      CharCode& cc = charcodes[p->single.chars[i]];
      const int s = lpfieldsteps[p->single.value[i]];
      cc.cursteps = s;
      cc.charfit = s;
      steps += static_cast<long long>(s) * cc.weight;
    }
    for (int i = 0; i < p->multiple.size; ++i) {
      CharCode& cc = charcodes[p->multiple.chars[i]];
      const int* field = lpfieldsteps + p->multiple.value[i];
      int s = 0;
      for (int k = p->multiple.count[i]; k > 0; --k) s += *field++;
      cc.cursteps = s;
      cc.charfit = s;
      steps += static_cast<long long>(s) * cc.weight;
    }
    record_nothing(p->nothing);
    if (fixed_counts) {
      const bool wide = celldim == 4;
      for (int i = 0; i < p->fixed.size; ++i) {
        CharCode& cc = charcodes[p->fixed.chars[i]];
        const int s = p->fixed.value[i];
        cc.cursteps = s;
        cc.charfit = s;
        if (wide) cc.auxsteps = 0;
        steps += static_cast<long long>(s) * cc.weight;
      }
    } else {
      for (int i = 0; i < p->fixed.size; ++i) passed(p->fixed.chars[i]);
    }
    for (int i = 0; i < p->passes.size; ++i) passed(p->passes.chars[i]);
  }
  if (complexes) real += optim_kind(CharKind::links).pass_score();
  return static_cast<double>(steps) + real;
}

// Builds the light packing; called by optmem with the word counts cleared.
void lightpack();

// Whether the buffers under opttag were laid out with implied weighting on.
bool laid_out_for_implied_weighting = false;

// Whether optmem began at the floor of the lock level below its own.
bool laid_from_floor = false;

}  // namespace

// ---------------------------------------------------------------------------
// Field numbering
// ---------------------------------------------------------------------------

int lpfield_width(int f) {
  const int base4 = 16 * lpwords2, base8 = base4 + 8 * lpwords4, base32 = base8 + 4 * lpwords8;
  return f < base4 ? 2 : f < base8 ? 4 : f < base32 ? 8 : 32;
}

bool lpfield_spare(int f) {
  const int base4 = 16 * lpwords2, base8 = base4 + 8 * lpwords4, base32 = base8 + 4 * lpwords8;
  if (f < base4) return f >= lpused2;
  if (f < base8) return f >= lpused;
  if (f < base32) return f >= lpused8;
  return f >= lpnfields;
}

// ---------------------------------------------------------------------------
// Optimisation memory and light packing
// ---------------------------------------------------------------------------

void optmem() {
  if (is_packed_for_xlik && !pack_for_xlik && optim_kind(CharKind::links).in_force()) wipetag(&opttag);
  // Buffers laid out with implied weighting off lack what it needs: the
  // character values over the active taxa, its light packing and the
  // landmark minima. Buffers left by a pass with it off (the length command
  // while implied weighting is on) are laid out again for a pass with it on.
  if (opttag && dopiwe && !laid_out_for_implied_weighting) wipetag(&opttag);
  if (opttag) return;
  is_packed_for_xlik = 0;
  wipetag(&schtag);
  laid_from_floor = lomark() == ramlocks[numramlocks].low && himark() == ramlocks[numramlocks].high;
  const bool whole_data = !scoring_a_sector();
  if (whole_data) packing_state.cost_matrix = zloram_of<int**>(static_cast<uint64_t>(nc));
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
  optim_kind(CharKind::links).lay_out();
  if (whole_data) {
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      if (!cc.sankoff || cc.continuous || in_complex(c)) continue;
      const int n = std::clamp(std::max(cc.numstates, cc.allstates), 0, maxstate);
      int** table = lay_out_cost_rows(c, n);
      for (int t = 0; t < nt; ++t) {
        const uint32_t cell = cell_at(t, c);
        for (int s = 0; s < n; ++s) table[t][s] = (cell >> s & 1) ? 0 : IMPOSSIBLE_COST;
      }
    }
  }
  lpwords2 = lpwords4 = lpwords8 = lpwords32 = 0;
  lightpack();
  optim_kind(CharKind::links).steps_to_sets();
  lpslices = lp_lay_out_slices();
  contpolylist = nullptr;
  contvallist = nullptr;
  bool continuous = false;
  for (int c = 0; c < nc && !continuous; ++c) continuous = charcodes[c].continuous;
  if (continuous) {
    contpolylist = zloram_of<int>(static_cast<uint64_t>(nt));
    contvallist = zloram_of<uint32_t>(2 * static_cast<uint64_t>(nt));
  }
  piwe_init(0);
  if (userdef_weighting_func) multiset_fitalloc();
  set_slmem(0);
  make_plan();
  laid_out_for_implied_weighting = dopiwe != 0;
  lockram(&opttag);
}

bool optmem_as_fresh() {
  return opttag && laid_from_floor && static_cast<int>(opttag) == numramlocks && ramlocks[opttag].tag == &opttag &&
         lomark() == ramlocks[opttag].low && himark() == ramlocks[opttag].high;
}

bool recoding_for_likelihood() { return pack_for_xlik != 0; }

void optmem_packed_for_likelihood() {
  is_packed_for_xlik = 0;
  const Keep<int> for_likelihood(pack_for_xlik, 1);
  optmem();
}

int** lay_out_cost_rows(int c, int n) {
  int** table = loram_of<int*>(static_cast<uint64_t>(nodz));
  int* costs = zloram_of<int>(static_cast<uint64_t>(nodz) * static_cast<uint64_t>(std::max(n, 0)));
  for (int v = 0; v < nodz; ++v) table[v] = costs + static_cast<ptrdiff_t>(v) * n;
  cost_matrix[c] = table;
  return table;
}

void lay_out_sector_character_tables() {
  packing_state.cost_matrix = zloram_of<int**>(static_cast<uint64_t>(std::max(nc, 1)));
  packing_state.ref_steps = zloram_of<double>(static_cast<uint64_t>(std::max(nc, 1)));
  packing_state.ref_fit = zloram_of<double>(static_cast<uint64_t>(std::max(nc, 1)));
}

namespace {

// The weighting sets of the data as packed for scoring given trees: each
// character's packed set, each set's total weight and range; under
// individual concavities each character's k and fit table.
void lay_out_weighting_sets() {
  fill_packed_sets(false);
  if (!multik_is_on) return;
  if (multik_missfactor == 0)
    multik_check_set_coherence();
  else
    calculate_all_kas();
  multik_fitf = zloram_of<double*>(static_cast<uint64_t>(std::max(nc, 1)));
  multik_eqfact = loram_of<double>(static_cast<uint64_t>(std::max(nc, 1)));
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    const double k = multik_userk ? multik_userk[c] : -1;
    multik_eqfact[c] = k > 0 ? (k + 1) / (konk + 1) : 1;
    if (cc.continuous || (cc.sankoff && !cc.cstree) || cc.datatype == 16) continue;
    multik_fitalloc(&multik_fitf[c], c, nullptr);
  }
}

// Under extended implied weighting, the homoplasy value of e extra steps of
// a light-packed character outside the sets: its own table under individual
// concavities (its last entry past its end), else the global one.
double own_field_fit(int c, int e) {
  if (e <= 0) return 0;
  if (multik_is_on && multik_fitf && multik_fitf[c]) {
    const CharCode& cc = charcodes[c];
    const int last = std::max(1, std::max(0, cc.maxsteps) + cc.internal);
    return multik_fitf[c][std::min(e, last)];
  }
  return fitf_at(e);
}

void lightpack() {
  int count2 = 0, count[4] = {};
  for (int c = nc - 1; c >= 0; --c) {
    classify(c);
    const CharCode& cc = charcodes[c];
    if (!cc.packed) continue;
    if (coding_of(cc) == Coding::one_field)
      ++count[group_of(cc)];
    else
      count2 += fields2_of(cc);
  }
  lpwords2 = (count2 + 15) / 16;
  lpwords4 = (count[1] + 7) / 8;
  lpwords8 = (count[2] + 3) / 4;
  lpwords32 = count[3];
  optim_kind(CharKind::landmarks).lay_out();
  const int words = lpwords2 + lpwords4 + lpwords8 + lpwords32;
  lpnfields = 16 * lpwords2 + 8 * lpwords4 + 4 * lpwords8 + lpwords32;
  lpsets = loram_of<uint32_t*>(static_cast<uint64_t>(nodz));
  lpunions = zloram_of<uint32_t*>(static_cast<uint64_t>(nodz));
  lp_lay_out_rows(lpsets, 0, nodz, words, lpwords2);
  lp_lay_out_rows(lpunions, nt, nodz, words, lpwords2);
  lpfieldchar = zloram_of<int>(static_cast<uint64_t>(lpnfields) + 1);
  lpfieldsteps = zloram_of<int>(static_cast<uint64_t>(lpnfields) + 1);
  xdopiwe_numpacksets = 0;
  if (dopiwe && xdopiwe_stat) lay_out_weighting_sets();
  // 2-bit fields, then the spare ones of the last word (every state, so
  // that they never take a step).
  int field = 0;
  for (int c = nc - 1; c >= 0; --c) {
    const CharCode& cc = charcodes[c];
    if (cc.packed && coding_of(cc) != Coding::one_field) field = code_fields2(c, field);
  }
  lpused2 = field;
  for (; field < 16 * lpwords2; ++field)
    for (int t = 0; t < nt; ++t) put_field(t, 0, field, 3);
  // The groups of one field per character and their spare fields.
  for (int group = 1; group <= 3; ++group) {
    const int base = 16 * lpwords2 + (group >= 2 ? 8 * lpwords4 : 0) + (group >= 3 ? 4 * lpwords8 : 0);
    std::vector<OneField> fields;
    std::vector<int8_t> orders;
    for (int c = nc - 1; c >= 0; --c) {
      const CharCode& cc = charcodes[c];
      if (!cc.packed || coding_of(cc) != Coding::one_field || group_of(cc) != group) continue;
      lpfieldchar[base + static_cast<int>(fields.size())] = c;
      fields.push_back(one_field(c, group, static_cast<int>(fields.size()), orders));
    }
    if (celldim == 1)
      write_one_fields(matrix1, fields, orders);
    else if (celldim == 4)
      write_one_fields(matrix4, fields, orders);
    else
      write_one_fields(matrix, fields, orders);
    int index = static_cast<int>(fields.size());
    if (group == 1) lpused = base + index;
    if (group == 2) lpused8 = base + index;
    const int slots = group == 1 ? 8 * lpwords4 : group == 2 ? 4 * lpwords8 : lpwords32;
    for (; index < slots; ++index)
      for (int t = 0; t < nt; ++t) put_field(t, group, index, 0);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Scores and state sets of a tree
// ---------------------------------------------------------------------------

void distri2(uint32_t marks, int w) {
  int* steps = lpfieldsteps + 16 * w;
  marks = (marks | marks >> 1) & 0x55555555u;
  while (marks) {
    ++steps[__builtin_ctz(marks) >> 1];
    marks &= marks - 1;
  }
}

void distri4(uint32_t marks, int w) {
  int* steps = lpfieldsteps + 16 * lpwords2 + 8 * (w - lpwords2);
  marks = (marks | ((marks & 0x77777777u) + 0x77777777u)) & 0x88888888u;
  while (marks) {
    ++steps[__builtin_ctz(marks) >> 2];
    marks &= marks - 1;
  }
}

namespace {

// Extended implied weighting: each field's extra steps go to its
// character's fit (own or constant-weight) or to its weighting set; the
// score is the characters' fits outside the sets plus the sets' fits.
double extended_totals() {
  const bool sector = scoring_a_sector();
  auto field = [](int c, int e, bool accumulate) {
    CharCode& cc = charcodes[c];
    const int set = xdopiwe_isinset_true ? xdopiwe_isinset_true[c] : -1;
    if (xdopiwe_fixwt_user && xdopiwe_fixwt_user[c]) {
      cc.charfit += e * xdopiwe_factor;
    } else if (set >= 0 && set < xdopiwe_numpacksets) {
      cc.cursteps += e;
      xdopiwe_setlist[set].current_steps += static_cast<double>(e) * cc.weight;
    } else if (accumulate) {
      cc.charfit += own_field_fit(c, e);
    } else {
      cc.charfit = own_field_fit(c, e);
    }
  };
  for (int f = 0; f < lpused2; ++f) {
    const int c = lpfieldchar[f];
    const CharCode& cc = charcodes[c];
    const int steps = lpfieldsteps[f];
    if (!steps && coding_of(cc) != Coding::two_state) continue;
    field(c, std::max(0, steps + cc.internal - free_steps_of_field2(cc, sector)), true);
  }
  for (int f = 16 * lpwords2; f < lpnfields; ++f) {
    if (lpfield_spare(f)) continue;
    const int c = lpfieldchar[f];
    const CharCode& cc = charcodes[c];
    field(c, std::max(0, lpfieldsteps[f] + cc.internal - cc.minsteps), false);
  }
  double score = 0;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    const int set = xdopiwe_isinset_true ? xdopiwe_isinset_true[c] : -1;
    if (cc.active && !(set >= 0 && set < xdopiwe_numpacksets)) score += cc.weight * cc.charfit;
  }
  if (xdopiwe_numpacksets > 0) score += put_wtsets_in_charcodes();
  return score;
}

}  // namespace

double packdownpass(int* tree) {
  if (dopiwe && doautowt) return selfoptimize(tree, 0);
  if (dopiwe || actlandnc) check_taxon_composition(tree);
  optim_kind(CharKind::links).new_pass();
  const int count = mkoptlist(nodlist, tree);
  Keep<int> listed(charpass_listed, count);
  // Extended implied weighting collects steps through the pass of every
  // character, in character order: no plan then (also for a sector's data
  // set, whose totals take no fixed counts from a plan).
  const CharPlan* plan = dopiwe && xdopiwe_stat ? nullptr : plan_in_use();
  const bool fixed_counts = plan && holds_planned_taxa(*plan, tree);
  set_all_wtsets_to_zero();
  if (!plan) {
    for (int c = 0; c < nc; ++c) {
      CharCode& cc = charcodes[c];
      if (cc.packed) {
        cc.cursteps = 0;
        cc.charfit = 0;
      } else {
        chardownpass(tree, c);
      }
    }
  } else if (fixed_counts) {
    for (int i = 0; i < plan->passes.size; ++i) chardownpass(tree, plan->passes.chars[i]);
  } else {
    // The fixed characters and the others, in character order.
    const int* a = plan->passes.chars;
    const int* b = plan->fixed.chars;
    const int* const a_end = a + plan->passes.size;
    const int* const b_end = b + plan->fixed.size;
    while (a < a_end || b < b_end) chardownpass(tree, (b == b_end || (a < a_end && *a < *b)) ? *a++ : *b++);
  }
  const int slots = 16 * lpwords2 + 8 * lpwords4 + 4 * lpwords8 + lpwords32;
  std::fill(lpfieldsteps, lpfieldsteps + slots, 0);
  if (slots) light_down_pass(count);
  if (dopiwe && xdopiwe_stat) return extended_totals();
  return dopiwe ? fitted_totals(plan, fixed_counts) : length_totals(plan, fixed_counts);
}

namespace {

// Final sets of one field group of the light packing (words w0 .. w1 - 1):
// where the parent's final set is not within the node's down-pass set, the
// node keeps its set and adds the parent's states that cost at most one
// step more.
template <int W>
void up_words(const uint32_t* parent, uint32_t* node, const uint32_t* unions, int w0, int w1) {
  constexpr uint32_t low = W == 2 ? 0x55555555u : W == 4 ? 0x77777777u : W == 8 ? 0x7F7F7F7Fu : 0x7FFFFFFFu;
  constexpr uint32_t top = ~low;
  for (int w = w0; w < w1; ++w) {
    const uint32_t f = parent[w], p = node[w];
    const uint32_t x = f & ~p;
    const uint32_t marks = (x | ((x & low) + low)) & top;
    const uint32_t out = marks | (marks - (marks >> (W - 1)));
    node[w] = (f & ~out) | ((p | (f & unions[w])) & out);
  }
}

}  // namespace

void packuppass(int* tree) {
  if (dopiwe && doautowt) return;
  const int count = mkoptlist(nodlist, tree);
  Keep<int> listed(charpass_listed, count);
  const CharPlan* plan = plan_in_use();
  for (int c = 0; c < nc; ++c) {
    if (charcodes[c].packed) continue;
    // The down pass skipped constant and fixed characters: their sets first.
    if (plan && (plan->plan[c] == PLAN_CONSTANT || plan->plan[c] == PLAN_FIXED)) chardownsets(tree, c);
    charuppass(tree, c);
  }
  if (count < 2) return;
  const int e2 = lpwords2, e4 = e2 + lpwords4, e8 = e4 + lpwords8, e32 = e8 + lpwords32;
  for (int i = 1; i < count; ++i) {
    const int v = nodlist[i];
    const uint32_t* parent = lpsets[tree[v]];
    uint32_t* node = lpsets[v];
    const uint32_t* unions = lpunions[v];
    up_words<2>(parent, node, unions, 0, e2);
    up_words<4>(parent, node, unions, e2, e4);
    up_words<8>(parent, node, unions, e4, e8);
    up_words<32>(parent, node, unions, e8, e32);
  }
}

void fill_planned_down_sets(int* tree) {
  const CharPlan* plan = plan_in_use();
  if (!plan) return;
  const int count = mkoptlist(nodlist, tree);
  Keep<int> listed(charpass_listed, count);
  for (int c = 0; c < nc; ++c)
    if (!charcodes[c].packed && (plan->plan[c] == PLAN_CONSTANT || plan->plan[c] == PLAN_FIXED)) chardownsets(tree, c);
}

void downpass(int* tree) {
  if (dopiwe && doautowt) {
    selfoptimize(tree, 0);
    return;
  }
  if (dopiwe || actlandnc) check_taxon_composition(tree);
  optim_kind(CharKind::links).new_pass();
  const int count = mkoptlist(nodlist, tree);
  Keep<int> listed(charpass_listed, count);
  set_all_wtsets_to_zero();
  for (int c = 0; c < nc; ++c) chardownpass(tree, c);
}

void downpass_of_character(const int* tree, int c) {
  mkoptlist(nodlist, tree);
  chardownpass(tree, c);
}

void uppass_of_character(const int* tree, int c) { charuppass(tree, c); }

double character_score(int* tree, int c, bool soft, bool check_taxa) {
  if (check_taxa) check_taxon_composition(tree);
  if (soft) return charsoftpolyoptimize(tree, c);
  optim_kind(CharKind::links).new_pass();
  mkoptlist(nodlist, tree);
  const Keep<int> linksteps = keep_must_allocate_linksteps(1);
  return chardownpass(tree, c);
}

const int* down_pass_costs(int c, int v) { return cost_matrix && cost_matrix[c] ? cost_matrix[c][v] : nullptr; }

void uppass(int* tree) {
  const int count = mkoptlist(nodlist, tree);
  Keep<int> listed(charpass_listed, count);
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
