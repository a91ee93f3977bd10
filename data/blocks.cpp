// Data blocks: runs of consecutive characters, numbered from 1 (block 0 in
// commands is the whole matrix). The blocks command lists them, writes them
// back as a command, redefines them from the first character of each block,
// and chooses the blocks to analyse by deactivating the others.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"

namespace {

// Membership is stored in charcodes[].block, a number that rises by one at each block start, so
// listing, writing back and grouping find the borders by watching it change. nblocks is 0 while
// the matrix is undivided, and redefine_blocks then gives every character block 1. blockscom looks
// at the next input character to pick the action. Both redefine_blocks and set_active_blocks read
// their whole list before they touch a character, and the latter also restores taxa and characters
// when fewer than four taxa remain.
constexpr int CONTINUOUS = 8, LANDMARK = 16;
constexpr uint32_t CONT_MISSING = 0xffff0000u;
// A group is one bit of a 32-bit word, so group numbers run from 0 to 31.
constexpr int MAX_CHARGROUPS = 32;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A number right at the input (no blanks skipped before or taken after).
// A number with an exponent ("1e1") is refused whole.
int read_adjacent_number() {
  long long value = 0;
  std::string digits;
  int c;
  while (is_digit(c = gtch())) {
    // Growth stops once the value has passed INT_MAX, so a long run of digits cannot overflow; the
    // remaining digits are still consumed. 99999999999 comes out as 2147483647, which check_block
    // then refuses.
    if (value <= INT_MAX) value = value * 10 + (c - '0');
    if (digits.size() < 16) digits += static_cast<char>(c);
  }
  refuse_exponent_after(c, digits, false);
  // The character that ended the number goes back, because read_block_choice must see whether it
  // is a "." standing right after the digits.
  if (c != EOF) ungtch();
  return static_cast<int>(std::min<long long>(value, INT_MAX));
}

void check_block(int b) {
  if (b > nblocks) errmsg("No block", b, "(only blocks 0 -", nblocks, "exist)");
}

// The cell of an active character holds data for the taxon.
bool holds_data(int taxon, int ch) {
  const CharCode& cc = charcodes[ch];
  if (cc.datatype == LANDMARK && data_kind(CharKind::landmarks).units())
    return data_kind(CharKind::landmarks).taxon_has_points(ch, taxon);
  const uint32_t cell = matrix_cell(taxon, ch);
  // With a celldim other than 4, a continuous cell counts as data whatever its value.
  if (cc.datatype == CONTINUOUS || cc.continuous) return celldim != 4 || cell != CONT_MISSING;
  return cell != MISSING;
}

// Some character of block b, active or not, holds more than the missing
// value for the taxon.
bool block_has_data(int taxon, int b) {
  for (int ch = 0; ch < nc; ++ch) {
    if (charcodes[ch].block != b) continue;
    if (charcodes[ch].datatype == LANDMARK && data_kind(CharKind::landmarks).units()) {
      if (data_kind(CharKind::landmarks).taxon_has_points(ch, taxon)) return true;
      continue;
    }
    // Here a cell counts as missing when all the bits of INAPPSET are set, a different test from
    // the comparison with MISSING in holds_data.
    if ((matrix_cell(taxon, ch) & INAPPSET) != INAPPSET) return true;
  }
  return false;
}

// Reads the block references of `blocks =` up to ";" into chosen.
void read_block_choice(std::vector<char>& chosen) {
  while (true) {
    const int c = peep();
    if (c == ';' || c == EOF) return;
    int lo;
    bool range;
    if (c == '.') {
      gtch();
      // A leading dot starts at block 1, not 0: ".3" is 1 to 3, and "." alone is 1 to the last
      // block.
      lo = 1;
      range = true;
    } else if (is_digit(c)) {
      lo = read_adjacent_number();
      check_block(lo);
      const int next = gtch();
      range = next == '.';
      if (!range && next != EOF) ungtch();
    } else {
      if (!blockname) errmsg("Block names undefined");
      rdfilename();
      const std::string word = cmdname;
      bool found = false;
      // The loop does not stop at a match, so a name borne by several blocks selects all of them.
      for (int b = 0; b <= nblocks; ++b)
        if (blockname[b] && !namediff(word.c_str(), blockname[b])) {
          chosen[b] = 1;
          found = true;
        }
      if (!found && admit_typos && time_for_needwun() && !inbground)
        for (int b = 0; b <= nblocks; ++b) {
          if (!blockname[b]) continue;
          const int answer = ask_did_you_mean(word.c_str(), blockname[b], "block");
          // A negative answer ends the questions. With 0 or 1 they go on to the next name, so
          // several blocks can be accepted.
          if (answer < 0) break;
          if (answer == 1) {
            chosen[b] = 1;
            found = true;
          }
        }
      if (!found) errmsg("No block named", word);
      continue;
    }
    int hi = lo;
    if (range) {
      const int after = gtch();
      // A blank right after the dot closes the range. "3.5" is blocks 3 to 5, but "3. 5" is 3 to
      // the last block, followed by a separate 5.
      if (after == ';' || (after >= 0 && after <= 32) || after == EOF) {
        hi = nblocks;
      } else if (is_digit(after)) {
        ungtch();
        hi = read_adjacent_number();
        check_block(hi);
      } else {
        errmsg("Block scopes can be used only with numbers");
      }
      // The semicolon goes back so that the test at the top of the loop finds it and ends the
      // reading.
      if (after == ';') ungtch();
    }
    // Limits may come in either order: "5.3" means the same as "3.5".
    if (hi < lo) std::swap(lo, hi);
    for (int b = lo; b <= hi; ++b) chosen[b] = 1;
  }
}

// Reads the first characters of a redefinition up to ";"; marks them in
// first (character 0 always) and returns how many were new.
int read_first_characters(std::vector<char>& first) {
  first[0] = 1;
  int added = 0;
  while (true) {
    const int ch = gtnu();
    isachar(ch);
    // A repeated number is not counted twice, since nblocks is worked out from the count.
    if (!first[ch]) {
      first[ch] = 1;
      ++added;
    }
    const int c = peep();
    if (c == ';') return added;
    if (!is_digit(c)) errmsg("Block definition must end with a semicolon");
  }
}

void redefine_blocks() {
  if (blockname) warnem("Re-defining blocks will discard current block names");
  // The whole list is read and checked before any block changes.
  std::vector<char> first(static_cast<size_t>(nc), 0);
  const int added = read_first_characters(first);
  // The names are dropped after the list has been read, so an error in the list leaves both names
  // and blocks as they were.
  blockname = nullptr;
  if (!added) {
    nblocks = 0;
    for (int ch = 0; ch < nc; ++ch) charcodes[ch].block = 1;
    return;
  }
  // The count leaves out character 0, which starts block 1. "blocks 0 5 9;" gives added 2 and
  // nblocks 3: characters 0-4 are block 1, 5-8 block 2, and the rest block 3.
  nblocks = added + 1;
  int b = 0;
  for (int ch = 0; ch < nc; ++ch) {
    b += first[ch];
    charcodes[ch].block = b;
  }
}

void write_blocks_command() {
  if (!nblocks) {
    spewem("blocks 0;");
    return;
  }
  joinem("blocks 0 ");
  int running = 1;
  for (int ch = 1; ch < nc; ++ch) {
    if (charcodes[ch].block == running) continue;
    joinem(ch, " ");
    // Counting up works in place of reading the number because block numbers rise by one along the
    // matrix.
    ++running;
  }
  joinem(";", " \n");
}

}  // namespace

void blockscom() {
  nodaterror("having blocks");
  search_hooks.refuse_while_resampling();
  notime();
  const int c = peep();
  switch (c) {
    case ';':
      showblocks();
      return;
    case '*':
      gtch();
      write_blocks_command();
      return;
    case '=':
      // The "=" is left in the input, unlike the "*" above, because set_active_blocks takes it
      // itself.
      set_active_blocks();
      return;
    default:
      break;
  }
  if (is_digit(c)) {
    redefine_blocks();
    if (!nblocks) return;
  }
  if (nblocks < 2)
    spewem("No data blocks defined");
  else
    spewem(nblocks, "data blocks defined");
}

void showblocks() {
  nodaterror("having blocks");
  if (!nblocks) {
    spewem("Data (chars. 0 -", nc - 1, ") read in a single block");
    return;
  }
  spewem("Data blocks:");
  auto show = [](int b, int first, int last) {
    const char* name = blockname && blockname[b] ? blockname[b] : "unnamed";
    spewem(fmt("     Block %i (%s): chars. %i-%i", b, name, first, last));
  };
  int running = 1, first = 0;
  for (int ch = 1; ch < nc; ++ch) {
    if (charcodes[ch].block == running) continue;
    show(running, first, ch - 1);
    ++running;
    first = ch;
  }
  // A block is shown when the next one begins, so the last has to be shown after the loop.
  if (nc > 0) show(running, first, nc - 1);
}

void set_active_blocks() {
  std::vector<char> chosen(static_cast<size_t>(nblocks) + 1, 0);
  search_hooks.refuse_while_resampling();
  if (!nblocks) errmsg("No blocks defined!");
  on_characters_changed.run();
  gotc('=');
  // "&" asks for taxa with data in every chosen block; without it, data in one active character is
  // enough.
  const bool shared = gotc('&');
  read_block_choice(chosen);
  // An empty choice is refused before any activity changes.
  if (std::find(chosen.begin(), chosen.end(), 1) == chosen.end()) errmsg("No blocks specified!");

  // These copies serve the undoing below; chars_before also shows at the end which characters
  // really switched.
  const std::vector<uint8_t> taxa_before(taxact, taxact + nt);
  std::vector<uint8_t> chars_before(static_cast<size_t>(nc));
  for (int ch = 0; ch < nc; ++ch) chars_before[ch] = charcodes[ch].active;

  std::fill(taxact, taxact + nt, 1);
  // Choosing blocks takes characters away and activates none: an inactive character in a chosen
  // block stays inactive. With block 0 no character changes.
  if (!chosen[0])
    for (int ch = 0; ch < nc; ++ch) {
      const int b = charcodes[ch].block;
      if (b < 0 || b > nblocks || !chosen[b]) charcodes[ch].active = 0;
    }
  for (int t = 0; t < nt; ++t) {
    bool data = false;
    for (int ch = 0; ch < nc && !data; ++ch) data = charcodes[ch].active && holds_data(t, ch);
    taxact[t] = data;
  }
  if (shared) {
    // Block 0 stands for the whole matrix, so with "&" a taxon then needs data in each block.
    if (chosen[0]) std::fill(chosen.begin() + 1, chosen.end(), 1);
    for (int b = 1; b <= nblocks; ++b) {
      if (!chosen[b]) continue;
      for (int t = 0; t < nt; ++t)
        if (taxact[t] && !block_has_data(t, b)) taxact[t] = 0;
    }
  }
  if (std::count(taxact, taxact + nt, 1) < 4) {
    // The choice is undone as a whole: taxa and characters as they were.
    std::copy(taxa_before.begin(), taxa_before.end(), taxact);
    for (int ch = 0; ch < nc; ++ch) charcodes[ch].active = chars_before[ch];
    errmsg("Specified blocks share less than four taxa");
  }

  spewem("Active blocks: ");
  joinem("    ");
  for (int b = 0; b <= nblocks; ++b)
    if (chosen[b]) joinem(b, " ");
  joinem(" \n");
  if (!taxact[outgroup]) {
    // At least four taxa are active here, so the search cannot run off the end.
    outgroup = static_cast<int>(std::find(taxact, taxact + nt, 1) - taxact);
    set_ancstates_ptrs();
  }
  for (int ch = 0; ch < nc; ++ch)
    if (charcodes[ch].active != chars_before[ch]) charcodes[ch].changed = 1;
  // set_charcodes derives the values only when the tag is 0, so it must be cleared first.
  data_set.ccodetag = 0;
  set_charcodes();
  spewem("Active blocks set - outgroup is", taxname[outgroup]);
}

void set_block_chargroups() {
  data_set.chargroupdef = 2;
  if (nblocks >= MAX_CHARGROUPS) warnem("Cannot create so many char. groups (", nblocks, "blocks present)");
  int g = 0;
  uint32_t bit = 1;
  for (int ch = 0; ch < nc; ++ch) {
    if (charcodes[ch].block != g) {
      // Group 31 holds the top bit, and one more shift would push the bit out of the word.
      // Characters of later blocks keep the group word they had.
      if (g == MAX_CHARGROUPS - 1) break;
      ++g;
      const char* name = blockname && g <= nblocks && blockname[g] ? blockname[g] : nullptr;
      const std::string text = name ? std::string(name) : fmt("Block_%i", g);
      std::snprintf(chargroupname[g], static_cast<size_t>(Namesize), "%s", text.c_str());
      bit <<= 1;
      data_set.chargroupdef |= bit;
    }
    // Assignment replaces the whole word, so the character leaves all other groups it was in.
    chargroup[ch] = bit;
  }
  spewem(g, "char. groups defined");
}
