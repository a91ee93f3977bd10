// Changes to the cells of the loaded data set in place: cells set by hand
// ("xread ="), random cells made missing ("xread =?") and the states of
// characters permuted among taxa, with its undo (`xperm`).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"

namespace {

// Overwrites cells of the loaded matrix directly, then flags the characters touched and discards
// what was computed from the old cells. Hand edits and random deletions share one path: pick
// characters, write each cell through set_matrix_cell, mark the character as changed, and finish
// in cells_changed. Permutation keeps no copy of the old cells. It stores a seed, the taxa marks
// in taxisperm and the permuted flag of each character, and the undo replays the same draws from
// them. Those three must therefore stay untouched between doperm and deperm.
constexpr uint32_t CONT_MISSING = 0xffff0000u;
constexpr int LANDMARK = 16;  // the data type of landmark configurations
constexpr uint32_t CONT_INAPPLICABLE = 0xfffe0000u;

bool is_landmark(int c) { return charcodes[c].datatype == LANDMARK; }

// The cells changed: the derived values and the memory built on them go.
void cells_changed(bool recompute) {
  data_set.ccodetag = 0;
  on_characters_changed.run();
  if (recompute) set_charcodes();
}

// A character number, or a bracketed list (empty: all). The list, one byte per character.
std::vector<signed char> read_edit_list(int count, const char* kind, const char* const* names, const char* unclosed) {
  // At least one byte is allocated, so data() has real storage behind it even with a count of
  // zero.
  std::vector<signed char> list(static_cast<size_t>(std::max(count, 1)), 0);
  if (gotc('[')) {
    if (!read_scope(list.data(), 0, count, kind, names)) std::fill(list.begin(), list.end(), 1);
    if (!gotc(']')) errmsg(unclosed);
    return list;
  }
  const int n = gtnu();
  // The first letter of kind also selects the range check, so a caller's wording matters here. The
  // check has to come before n is used as an index.
  if (kind[0] == 'c')
    isachar(n);
  else
    isatax(n);
  list[static_cast<size_t>(n)] = 1;
  return list;
}

// The discrete state: symbols up to ";", united.
uint32_t read_discrete_state(int character, int taxon) {
  uint32_t set = 0;
  bool first = true;
  for (;;) {
    const int s = gtnb();
    if (s == ';' || s == EOF) {
      if (first) errmsg("You must specify a state");
      break;
    }
    first = false;
    // Brackets are skipped wherever they occur, so "[01];" and "01;" give the same set.
    if (s == '[' || s == ']') continue;
    const uint32_t bits = s >= 0 && s < 257 ? tmpmask[s] : 0;
    if (!bits) myerr("Found alien char. for ch. %i, taxon %i: '%c'", character, taxon, s);
    set |= bits;
  }
  return set;
}

// The continuous state: "?", "*", a number or two joined by "-"; the ";" is left.
uint32_t read_continuous_state() {
  if (gotc('?')) return CONT_MISSING;
  if (gotc('*')) return CONT_INAPPLICABLE;
  double low = gtdouble();
  double high = low;
  int next = peep();
  if (low < 0 || (next != '-' && next != ';')) myerr("Expected real number or '-', found '%c'", next);
  if (gotc('-')) {
    high = gtdouble();
    next = peep();
    if (high < 0 || next != ';') myerr("Found unexpected '%c'", next);
  }
  if (high > 65) myerr("Maximum value for continuous characters is 65.000, not %.3f", high);
  if (low > 65) myerr("Maximum value for continuous characters is 65.000, not %.3f", low);
  // Reversed bounds are accepted: "3-1" is stored as 1 to 3.
  if (low > high) std::swap(low, high);
  // The upper bound goes in the high 16 bits and the lower in the low 16, both in thousandths:
  // 1.5-2.25 becomes 2250 << 16 | 1500. The limit of 65 keeps the high half at 65000 or less,
  // below the 0xfffe and 0xffff of the two special codes, so no range can be mistaken for them.
  return (static_cast<uint32_t>(high * 1000) << 16) | static_cast<uint32_t>(low * 1000);
}

}  // namespace

void missingize(int no_recompute) {
  const double pc = gtdouble();
  const double pt = gtdouble();
  if (!(pc > 0 && pc <= 1 && pt > 0 && pt <= 1)) errmsg("Probability for char,tax must be 0 < P <= 1");
  // A draw from 0 to 9999 is compared with these thresholds, so 0.25 gives 2500 and 1 gives 10000,
  // which each draw passes.
  const int char_threshold = static_cast<int>(pc * 10000), tax_threshold = static_cast<int>(pt * 10000);
  randinit();
  for (int c = 0; c < nc; ++c) {
    if (is_landmark(c)) continue;
    if (std::rand() % 10000 >= char_threshold) continue;
    const uint32_t missing = charcodes[c].continuous ? CONT_MISSING : MISSING;
    for (int t = 0; t < nt; ++t)
      if (std::rand() % 10000 < tax_threshold) set_matrix_cell(t, c, missing);
    charcodes[c].changed = 1;
  }
  cells_changed(!no_recompute);
}

// Marks a single character and ignores a number out of range. Unlike cells_changed it does not run
// set_charcodes, so that step is left to the caller.
void character_cells_changed(int c) {
  if (c < 0 || c >= nc) return;
  charcodes[c].changed = 1;
  data_set.ccodetag = 0;
  on_characters_changed.run();
}

void changedatcom() {
  nodaterror("editing data");
  // The "!" is recognised only ahead of "=" or "?" or the character list. It has no effect on "=",
  // which recomputes regardless.
  const bool no_recompute = gotc('!') != 0;
  if (gotc('=')) {
    for (int c = 0; c < nc; ++c) charcodes[c].changed = 1;
    set_charcodes();
    return;
  }
  if (gotc('?')) {
    missingize(no_recompute);
    return;
  }
  const std::vector<signed char> chars =
      read_edit_list(nc, "character", charnames, "Expected closing brackets to end character list");
  // Peeked before the list reader consumes the bracket. With a list there is no single taxon to
  // name in an error, so -1 is passed on instead.
  const bool taxon_list = peep() == '[';
  const std::vector<signed char> taxa =
      read_edit_list(nt, "taxon", taxname, "Expected closing brackets to end taxon list");
  int first = -1;
  for (int c = 0; c < nc && first < 0; ++c)
    if (chars[static_cast<size_t>(c)] > 0) first = c;
  if (first < 0) return;
  if (is_landmark(first)) errmsg("Landmark coordinates cannot be edited in this version");
  int first_taxon = -1;
  for (int t = 0; t < nt && first_taxon < 0; ++t)
    if (taxa[static_cast<size_t>(t)] > 0) first_taxon = t;
  // The state, read once for the first character.
  const bool continuous = charcodes[first].continuous != 0;
  // Must be peeked before the state is read, since reading consumes the symbol and the loop below
  // still needs it.
  const int ahead = peep();
  const bool missing = ahead == '?', inapplicable = ahead == '*';
  const uint32_t value =
      continuous ? read_continuous_state() : read_discrete_state(first, taxon_list ? -1 : first_taxon);
  for (int c = first; c < nc; ++c) {
    if (chars[static_cast<size_t>(c)] <= 0) continue;
    uint32_t v = value;
    const bool cont = charcodes[c].continuous != 0;
    if (is_landmark(c)) {
      if (missing || inapplicable) continue;
      errmsg("Sorry, landmark coordinates can't be specified for multiple landmarks (except as missing)");
    }
    if (missing || inapplicable) {
      // A missing or inapplicable state may span continuous and discrete characters together, so
      // the code is chosen again for each character rather than taken from the first.
      v = cont ? (missing ? CONT_MISSING : CONT_INAPPLICABLE) : tmpmask[ahead];
    } else if (cont != continuous) {
      errmsg(
          "Sorry, if using lists of characters (and a non-missing state)\nall of the characters must of the same "
          "format (continuous, discrete, or landmark)");
    }
    for (int t = 0; t < nt; ++t)
      if (taxa[static_cast<size_t>(t)] > 0) set_matrix_cell(t, c, v);
    charcodes[c].changed = 1;
  }
  cells_changed(!no_recompute);
}

// ---------------------------------------------------------------------------
// Permutations of states among taxa
// ---------------------------------------------------------------------------

int laspermseed = 0;

namespace {

// Draws, character by character from the last, the permutations of the
// marked taxa and moves the cells (forward) or back (undo). The generator is
// seeded from laspermseed and held so that each draw continues the stream.
void apply_permutations(bool undo) {
  std::vector<int> marked;
  for (int t = 0; t < nt; ++t)
    if (taxisperm[t] > 0) marked.push_back(t);
  const int k = static_cast<int>(marked.size());
  const Keep<int> seed = keep_ranseed(ranseed);
  std::srand(static_cast<unsigned>(laspermseed));
  continue_random_sequence();
  std::vector<int> order(static_cast<size_t>(k));
  std::vector<uint32_t> cells(static_cast<size_t>(k));
  for (int c = nc - 1; c >= 0; --c) {
    if (!charcodes[c].permuted) continue;
    randomlist(k, order.data(), -1, nullptr);
    // All cells are copied out first, because the writes below overwrite cells that later steps
    // still need.
    for (int j = 0; j < k; ++j) cells[static_cast<size_t>(j)] = matrix_cell(marked[static_cast<size_t>(j)], c);
    for (int j = 0; j < k; ++j) {
      const int p = order[static_cast<size_t>(j)];
      // With order 2, 0, 1 and cells A B C, the forward move writes A to place 2, B to 0 and C to
      // 1, giving B C A. The undo then fetches places 2, 0 and 1, which restores A B C.
      if (undo)
        set_matrix_cell(marked[static_cast<size_t>(j)], c, cells[static_cast<size_t>(p)]);
      else
        set_matrix_cell(marked[static_cast<size_t>(p)], c, cells[static_cast<size_t>(j)]);
    }
  }
}

}  // namespace

void doperm(const signed char* list) {
  int k = 0;
  for (int t = 0; t < nt; ++t) k += taxisperm[t] > 0 ? 1 : 0;
  if (k < 2) return;
  laspermseed = ranseed;
  // The seed drawn here is kept because the undo has to start from the same number.
  if (laspermseed == 0) {
    randinit();
    laspermseed = std::rand();
    if (laspermseed == 0) laspermseed = 1;
  }
  for (int c = 0; c < nc; ++c) charcodes[c].permuted = list[c] > 0 ? 1 : 0;
  apply_permutations(false);
  datisperm = 1;
}

void deperm() {
  if (!datisperm) return;
  myp("Undoing last permutation...\n");
  apply_permutations(true);
  datisperm = 0;
}

void xpermcom() {
  nodaterror("permuting");
  if (nc > 32767) errmsg("Cannot permute states for more than 32767 chars.  Sorry.");
  on_characters_changed.run();
  // The earlier permutation has to be undone before the new taxa marks and character flags replace
  // those that its undo depends on.
  deperm();
  if (gotc('-')) return;
  std::vector<signed char> chars(static_cast<size_t>(std::max(nc, 1)), 0);
  if (!read_scope(chars.data(), 0, nc, "character", charnames)) std::fill(chars.begin(), chars.end(), 1);
  gotc('/');
  std::vector<signed char> taxa(static_cast<size_t>(nt), 0);
  if (!read_scope(taxa.data(), 0, nt, "taxon", taxname)) std::fill(taxa.begin(), taxa.end(), 1);
  for (int t = 0; t < nt; ++t) taxisperm[t] = taxa[static_cast<size_t>(t)] > 0 ? 1 : 0;
  doperm(chars.data());
  myp("Random permutation of states completed\n");
}
