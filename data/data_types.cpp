// The nstates command: the data type and cell width of the next matrix, the
// reading table used for cell editing, conversions of the loaded characters
// to numeric or DNA typing, the renumbering of states, and the settings and
// scaling of continuous values.
#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"

// Handles one nstates subcommand per call: nstatescom reads it, then switches a flag, acts on the
// loaded characters, or sets the format of the next matrix through the shared globals celldim,
// maxstate and data_type. The numeric and DNA conversions only relabel the characters and rebuild
// the reading table, leaving the cells as they are. compress_states does rewrite cells, so it
// finishes by running set_charcodes again on the recoded matrix.
int display_in_original_scale = 0;

namespace {

// The value that make_landmark_character stores in datatype.
constexpr int LANDMARK = 16;

// Also true for inapplicable cells: with the two-byte values 0xffff (MISSING) and 0x7fff
// (INAPPSET), both contain every bit of INAPPSET.
bool is_missing(uint32_t cell) { return (cell & INAPPSET) == INAPPSET; }
bool is_landmark(const CharCode& cc) { return cc.datatype == LANDMARK; }

const char* type_name(int type) {
  switch (type) {
    case 2:
      return "DNA";
    case 4:
      return "amino-acid";
    case 8:
      return "continuous";
    default:
      return "alpha-numeric";
  }
}

// Cell width for a number of states; unchanged when no number was given.
int width_for_states(int states) {
  if (states < 0) return celldim;
  // A cell holds one bit per state, so 8 states fit in one byte, 9 need two and 17 need four.
  return states <= 8 ? 1 : states <= 16 ? 2 : 4;
}

// The state count matters only for alphanumeric data; the other types have a fixed width.
int width_for_type(int type, int states) {
  if (type == 2) return 1;
  if (type == 4 || type == 8) return 4;
  return width_for_states(states);
}

bool not_discrete(int c) { return charcodes[c].continuous || charcodes[c].datatype == 16; }

void convert_to_numeric() {
  if (!datatag) return;
  // The whole matrix is checked before any datatype changes, so a refusal leaves no character half
  // converted.
  for (int c = 0; c < nc; ++c)
    if (not_discrete(c)) errmsg("Cannot convert continuous/landmark characters into discrete");
  for (int c = 0; c < nc; ++c) charcodes[c].datatype = 1;
  data_type = 1;
  initialize_mask();
  types_read |= 1;
  set_state_mask();
}

void convert_to_dna() {
  if (!datatag) return;
  set_charcodes();
  for (int c = 0; c < nc; ++c) {
    if (not_discrete(c)) errmsg("Cannot convert continuous/landmark characters into \"DNA\"");
    // Five states still pass; a character with six stops the conversion before any datatype is
    // changed.
    if (charcodes[c].numstates > 5)
      myerr("Cannot convert data with %i states (e.g. char. %i) into \"DNA\"", charcodes[c].numstates, c);
  }
  for (int c = 0; c < nc; ++c) charcodes[c].datatype = 2;
  data_type = 2;
  initialize_mask();
  types_read |= 2;
  set_state_mask();
}

// Type and width of the next matrix; loaded data are discarded.
void set_type_and_width(int type, int states) {
  // Alphanumeric type without a state count leaves celldim alone, so the loaded rows still match
  // it and can stay. Otherwise the data must go, because matrix_cell chooses the row type by
  // celldim and would misread rows laid out at another width.
  if (datatag && (type != 1 || states >= 1)) {
    warnem("Re-setting data type will cause\ncurrent data to be lost");
    wipe_dataset();
  }
  celldim = width_for_type(type, states);
  // Rounds the request up to what the cell can hold: 20 states give 4 bytes and so a maxstate of
  // 32.
  maxstate = 8 * celldim;
  data_type = type;
  spewem("Matrices will be read as", type_name(type), "data");
  spewem("Matrix space: allocate for up to", maxstate, "states");
}

// Only the reading table changes, for editing cells of the loaded data: the
// missing and inapplicable entries keep the values of the data's cell width.
void set_reading_table(int type, int states) {
  // Taken before initialize_mask runs under the temporary width, and put back afterwards, since
  // the loaded cells are still coded with these values.
  const uint32_t missing = MISSING;
  const uint64_t inapplicable = INAPPSET;
  {
    // Both Keep objects restore their globals at the end of this block, so the maxstate computed
    // further down follows the data's own width.
    Keep<int> width(celldim, width_for_type(type, states));
    Keep<int> read_type(data_type, type);
    initialize_mask();
    for (uint32_t& entry : tmpmask) {
      if (entry == MISSING)
        entry = missing;
      else if (entry == INAPPSET)
        entry = static_cast<uint32_t>(inapplicable);
    }
  }
  tmpmask[static_cast<unsigned char>('?')] = missing;
  // For DNA the gap keeps whatever entry initialize_mask gave it.
  if (type != 2) tmpmask[static_cast<unsigned char>('-')] = missing;
  MISSING = missing;
  INAPPSET = inapplicable;
  maxstate = 8 * celldim;
  joinem("Reading states as ", type == 2 ? "DNA" : type == 4 ? "amino-acid" : "alpha-numeric", " \n");
}

// Accepts any non-empty beginning of name: "st" matches "stand", while "standard" is too long and
// fails.
bool abbreviates(const std::string& word, const char* name) {
  return !word.empty() && word.size() <= std::strlen(name) && !std::strncmp(word.c_str(), name, word.size());
}

}  // namespace

void nstatescom() {
  search_hooks.refuse_while_resampling();
  int c = std::tolower(peep());
  switch (c) {
    case '*':
      gtch();
      convert_to_numeric();
      return;
    case '&':
      gtch();
      convert_to_dna();
      return;
    case '[':
      gtch();
      display_in_original_scale = 1;
      joinem("D", "isplaying continuous characters in original scale\n");
      return;
    case ']':
      gtch();
      display_in_original_scale = 0;
      joinem("Not d", "isplaying continuous characters in original scale\n");
      return;
    default:
      break;
  }
  // After "/" only dna, prot, cont, num or a bare number is accepted; the other words are refused
  // before their branches are reached.
  const bool table_only = c == '/';
  if (table_only) {
    gtch();
    c = std::tolower(peep());
  }
  int type = 1, states = -1;
  // The c > 0 test is needed because strchr would find a zero character at the string's
  // terminator.
  if (c > 0 && std::strchr("cdefglmnps", c)) {
    getdastr();
    // Keeps the word as typed for the error messages; matching uses the lower-case copy.
    const std::string typed = cmdname;
    std::string word = typed;
    for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (word == "dna") {
      type = 2;
    } else if (word == "prot") {
      type = 4;
    } else if (word == "cont") {
      type = 8;
    } else if (word == "num") {
      states = gtnu();
    } else if (table_only) {
      errmsg("Found", typed, "when expecting number or strings dna/prot/num/cont");
    } else if (word == "gaps") {
      read_gaps_as_missing = 0;
      spewem("Gaps will be read as fifth state");
      return;
    } else if (word == "nogaps") {
      read_gaps_as_missing = 1;
      spewem("Gaps will be read as missing");
      return;
    } else if (word == "min") {
      compress_states();
      return;
    } else if (word == "exactmin") {
      use_exact_mincalc = 1;
      spewem("Minima for non-additive polymorphic chars. calculated exactly");
      return;
    } else if (word == "noexactmin") {
      use_exact_mincalc = 0;
      spewem("Minima for non-additive polymorphic characters calculated heuristically");
      return;
    } else if (abbreviates(word, "stand")) {
      // Tested before "shift", so a lone "s" standardizes; shifting needs at least "sh".
      standardize_continuous();
      return;
    } else if (abbreviates(word, "lstand")) {
      log_standardize_continuous();
      return;
    } else if (abbreviates(word, "fix")) {
      fix_continuous_scale();
      return;
    } else if (abbreviates(word, "shift")) {
      shift_scale_continuous_characters();
      return;
    } else {
      errmsg("Found", typed, "when expecting number or strings dna/prot/num/cont");
    }
  } else {
    states = gtnu();
  }
  // A negative count passes as "no number given", and width_for_states then keeps the current
  // celldim.
  if (type == 1 && (states == 0 || states > 32)) errmsg("Number of states must be 1-32");
  if (table_only)
    set_reading_table(type, states);
  else
    set_type_and_width(type, states);
}

void compress_states() {
  nodaterror("compressing states");
  on_characters_changed.run();
  // The constraints go with their memory (they are defined again for the
  // recoded data); the typo matrix, when it lay above them, is taken again.
  const bool typos_on = admit_typos != 0;
  data_needs.drop_constraints();
  retake_typo_matrix(typos_on);
  set_charcodes();
  std::array<uint32_t, 32> newcode{};
  std::array<int, 32> kept{};
  int processed = 0, highest_new = -1;
  for (int ch = nc - 1; ch >= 0; --ch) {
    CharCode& cc = charcodes[ch];
    // Additive and Sankoff characters are left out because their state numbers carry meaning, as
    // positions in an order or as indices into the cost table.
    if (cc.additive || cc.sankoff || cc.continuous || is_landmark(cc)) continue;
    data_set.ccodetag = 0;
    cc.changed = 1;
    ++processed;
    uint32_t seen = 0, twice = 0;
    for (int t = 0; t < nt; ++t) {
      const uint32_t cell = matrix_cell(t, ch);
      if (is_missing(cell)) continue;
      // Must come before seen is updated, or every state would count as repeated at its first
      // taxon. Cells 1, 2, 2 leave seen = 3 and twice = 2, so only the second state is shared.
      twice |= seen & cell;
      seen |= cell;
    }
    newcode.fill(0);
    kept.fill(-1);
    int next = 0;
    const uint32_t states = static_cast<uint32_t>(cc.states);
    for (int k = 0; k < 32; ++k) {
      if (!(states >> k & 1) || !(twice >> k & 1)) continue;
      // Survivors are packed downwards in their old order: if states 0, 3 and 5 occur and 3 is in
      // a single taxon, 0 stays 0 and 5 becomes 1.
      kept[k] = next;
      newcode[k] = 1u << next++;
    }
    highest_new = std::max(highest_new, next - 1);
    if (charnames && statenames && statenames[ch]) {
      char** names = statenames[ch];
      int j = 0;
      // Packing in place is possible because j never passes k, so no name is overwritten before it
      // has been moved.
      for (int k = 0; k < maxstate; ++k)
        if (kept[k] >= 0) names[j++] = names[k];
      // Ends the shortened list, so the first slot after the kept names no longer shows an old
      // one.
      if (j < maxstate) names[j] = nullptr;
    }
    for (int t = 0; t < nt; ++t) {
      const uint32_t cell = matrix_cell(t, ch);
      if (is_missing(cell)) continue;
      uint32_t recoded = 0;
      if (static_cast<int32_t>(cell) > 0)
        for (int k = 0; k < 32; ++k)
          if (cell >> k & 1) recoded |= newcode[k];
      // A polymorphic cell keeps its surviving states: with 3 dropped and 5 renumbered to 1, the
      // cell {3,5} becomes {1}. A cell left with no state becomes missing, not an empty set.
      set_matrix_cell(t, ch, recoded ? recoded : MISSING);
    }
  }
  data_set.ccodetag = 0;
  set_charcodes();
  if (processed)
    spewem("Compressed data - max. state is", highest_new);
  else
    spewem("Data cannot be compressed anymore");
}
