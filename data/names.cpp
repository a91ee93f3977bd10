// Taxon and character names: the name store of characters, states and
// blocks (cnames), taxon names and their output (taxname, taxlabels) and the
// activity of taxa (taxcode).
//
// The name store is one contiguous stretch of the arena from charnames (its
// lowest address) to hicname, locked under cnamestag: the table of character
// names, the table of state-name tables, the block-name table when the names
// define blocks, and the name texts. The tree buffer moves the stretch when it
// is laid out again, so every reference in it points into it. Commands that
// change the names read and check everything first, into ordinary strings,
// and only then release the old stretch and build the new one.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"

// Switched by the "=", "-" and "/" forms of cnames through onoff, or set directly by
// use_character_names. The commands here that define or remove names leave it as it is, so whether
// names exist is tested on charnames and not on this flag.
char use_charnames = 0;

void use_character_names(int on) { use_charnames = static_cast<char>(on); }
Keep<char> keep_use_charnames(int value) { return Keep<char>(use_charnames, value); }

namespace {

// Bytes of the whole characters of the name that fit in a stored name
// (Namesize - 1 bytes): a name in UTF-8 is cut after a whole character.
size_t stored_name_fit(std::string_view name) {
  // One byte is held back for the terminator; a Namesize of 0 gives no room at all instead of a
  // huge unsigned value.
  const size_t room = static_cast<size_t>(std::max(Namesize - 1, 0));
  size_t at = 0;
  // Stops before the first character that would pass the room. With Namesize 13 the room is 12
  // bytes: eleven ASCII letters followed by a two-byte letter would need 13, so 11 is returned and
  // the last letter is dropped whole.
  for (size_t n; at < name.size() && at + (n = text_char_size(name, at)) <= room;) at += n;
  return at;
}

constexpr int DNA = 2, PROTEINS = 4, CONTINUOUS = 8, LANDMARK = 16;
// Random names take 12 letters and the terminator; every name passes through
// cmdname when it is read.
constexpr int MIN_NAMESIZE = 13;
constexpr int MAX_NAMESIZE = CMDNAME_SIZE;
constexpr int RANDOM_NAME_LENGTH = 12;
// Limits the whole text of a renaming, character name and state names together, not each word.
constexpr size_t MAX_RENAME_TEXT = 998;
// Bytes kept of one name from a NEXUS file; the excess is read and thrown away, so that the reader
// stays in step with the input.
constexpr size_t MAX_NEXUS_NAME = 256;
// Room kept for the typo-matching matrix, taken again when it goes with the names.
constexpr uint64_t TYPO_MATRIX_ROOM = 16384;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Either mark is enough: the continuous flag of the character or its datatype.
bool is_continuous(int ch) { return charcodes[ch].continuous || charcodes[ch].datatype == CONTINUOUS; }
bool is_landmark(int ch) { return charcodes[ch].datatype == LANDMARK; }

// Entries of a character's state-name table: one per point of a landmark
// character's configuration, else maxstate.
int state_slots(int ch) {
  // The -1 stands for "no configuration size". It sends other characters, and a landmark character
  // whose points come back negative, to maxstate.
  const int points = is_landmark(ch) ? data_kind(CharKind::landmarks).points(ch) : -1;
  return points >= 0 ? points : maxstate;
}

// Rounds up to a multiple of 8: 9 becomes 16 after 9 + 7 is masked, while 8 becomes 15 and falls
// back to 8.
uint64_t round8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

// A name as written into a command: blanks (typed as "^") go back to "^" so
// that the name reads back whole.
std::string as_word(const char* name) {
  // Works on a copy, so the stored name keeps its blanks: "leg length" is written as "leg^length".
  // read_new_names does the reverse for typed names.
  std::string word = name;
  std::replace(word.begin(), word.end(), ' ', '^');
  return word;
}

// Writes a text of any length on the current line.
void emit(const std::string& text) {
  // No single joinem call gets more than half of OUTLINE_SIZE, however long the entry is. An empty
  // text makes no call.
  constexpr size_t CHUNK = OUTLINE_SIZE / 2;
  for (size_t at = 0; at < text.size(); at += CHUNK) joinem(std::string_view(text).substr(at, CHUNK));
}

// ---------------------------------------------------------------------------
// The names held aside while a command builds them
// ---------------------------------------------------------------------------

// Every name of the store as ordinary strings; an empty string is an unnamed
// character, state or block (no command accepts an empty name).
struct NameSet {
  std::vector<std::string> chars;
  // Indexed by character, then by state. The inner list may be shorter than the character's table,
  // and an empty list means that no table is built for it.
  std::vector<std::vector<std::string>> states;
  bool has_blocks = false;
  std::vector<std::string> blocks;

  // Starts with every character unnamed and no block names. Whatever a command does not fill in is
  // therefore lost when the set replaces the store.
  NameSet() : chars(static_cast<size_t>(nc)), states(static_cast<size_t>(nc)) {}

  // A fresh block-name table: block 0 is "all", the others unnamed.
  void start_blocks() {
    has_blocks = true;
    // Block numbers run from 0 to nblocks inclusive, hence the extra entry. Names set earlier are
    // wiped by the assign.
    blocks.assign(static_cast<size_t>(nblocks) + 1, "");
    blocks[0] = "all";
  }

  // The names held now.
  static NameSet current() {
    // Copies the texts out of the arena, so the result stays valid after the store is released.
    // When there is no store the set is simply empty.
    NameSet s;
    if (charnames)
      for (int c = 0; c < nc; ++c) {
        if (charnames[c]) s.chars[c] = charnames[c];
        if (!statenames || !statenames[c]) continue;
        const int slots = state_slots(c);
        for (int k = 0; k < slots; ++k) {
          if (statenames[c][k]) {
            // Grows the list just as far as the last named state and leaves gaps empty. Names for
            // states 0 and 2 give three entries with an empty one at 1, so each name keeps its
            // state number.
            s.states[c].resize(static_cast<size_t>(k) + 1);
            s.states[c][k] = statenames[c][k];
          }
        }
      }
    if (blockname) {
      s.has_blocks = true;
      s.blocks.assign(static_cast<size_t>(nblocks) + 1, "");
      for (int b = 0; b <= nblocks; ++b)
        if (blockname[b]) s.blocks[b] = blockname[b];
    }
    return s;
  }

  // Bytes the store takes in the arena.
  uint64_t bytes() const {
    // An unnamed entry takes no text, as in arena_text. A name of 4 letters needs 5 bytes and
    // counts as 8; one of 8 letters needs 9 and counts as 16.
    auto text = [](const std::string& t) { return t.empty() ? 0 : round8(t.size() + 1); };
    const uint64_t count = static_cast<uint64_t>(std::max(nc, 0));
    // Must count every allocation that install makes, since replace_names relies on this total
    // before it releases the old names. The two tables come first: with 10 characters and 8-byte
    // pointers they take 80 bytes each. A new table in install needs its share here too.
    uint64_t n = 2 * round8(count * sizeof(char*));
    for (int c = 0; c < nc; ++c) {
      n += text(chars[c]);
      if (states[c].empty()) continue;
      n += round8(static_cast<uint64_t>(std::max(state_slots(c), 0)) * sizeof(char*));
      for (const std::string& s : states[c]) n += text(s);
    }
    if (has_blocks) {
      n += round8(blocks.size() * sizeof(char*));
      for (const std::string& b : blocks) n += text(b);
    }
    return n;
  }
};

char* arena_text(const std::string& text) {
  // A null pointer is how the store marks something unnamed; NameSet::current turns it back into
  // an empty string.
  if (text.empty()) return nullptr;
  char* p = loram_of<char>(text.size() + 1);
  std::memcpy(p, text.c_str(), text.size() + 1);
  return p;
}

// Builds the store from the low end of the arena (the character-name table
// first, so that it is the lowest address) and locks it.
void install(const NameSet& s) {
  const uint64_t count = static_cast<uint64_t>(std::max(nc, 0));
  // Both tables are zeroed, so a character without named states keeps a null state table, which
  // the readers of the store test for.
  data_set.charnames = zloram_of<char*>(count);
  data_set.statenames = zloram_of<char**>(count);
  // Cleared first, because a set without block names must not leave the old table reachable.
  blockname = nullptr;
  for (int c = 0; c < nc; ++c) {
    charnames[c] = arena_text(s.chars[c]);
    // A state-name table only for the characters with named states.
    if (s.states[c].empty()) continue;
    const int slots = std::max(state_slots(c), 0);
    statenames[c] = zloram_of<char*>(static_cast<uint64_t>(slots));
    // Names beyond the character's table are left out, and entries past the last given name stay
    // null from the zeroed allocation.
    const int named = std::min(slots, static_cast<int>(s.states[c].size()));
    for (int k = 0; k < named; ++k) statenames[c][k] = arena_text(s.states[c][k]);
  }
  if (s.has_blocks) {
    blockname = zloram_of<char*>(s.blocks.size());
    for (size_t b = 0; b < s.blocks.size(); ++b) blockname[b] = arena_text(s.blocks[b]);
  }
  // The end is recorded after the last text has been placed and before the lock is taken, so the
  // stretch covers everything built above.
  data_needs.name_store_end(losegis());
  lockram(&cnamestag);
}

void forget_names() {
  // Must follow the release of the memory: these pointers would otherwise still lead into a
  // stretch that later allocations can reuse.
  data_set.charnames = nullptr;
  data_set.statenames = nullptr;
  blockname = nullptr;
  data_needs.name_store_end(nullptr);
}

// The lowest lock level that goes with the search, optimisation, constraint
// (when dropped) and name memory; 0 when none is locked.
unsigned lowest_level_released(bool drop_constraints) {
  unsigned lowest = 0;
  // Constraints count only when they are to be dropped; otherwise their level must not lower the
  // result.
  const unsigned constraints = drop_constraints ? lock_level(LockRole::Constraints) : 0u;
  // Unlocked roles give 0 and are skipped in the minimum. With search at level 5, optimisation not
  // locked and names at level 3, the result is 3.
  for (unsigned tag : {lock_level(LockRole::Search), lock_level(LockRole::Optimisation), constraints, cnamestag})
    if (tag && (!lowest || tag < lowest)) lowest = tag;
  return lowest;
}

// Releases what rests on the names and the old names.
void release_names(bool drop_constraints) {
  // The listeners run while the old names are still in place; after them go the constraints if
  // asked, then the memory, and last the pointers into it.
  on_characters_changed.run();
  if (drop_constraints) data_needs.drop_constraints();
  wipetag(&cnamestag);
  forget_names();
}

// Replaces the store by the names held aside.
// renamed >= 0: the character renamed by `cnames +` (its own message).
// The room and the lock of the new store are checked before anything is
// released, so that a refusal keeps the old names and building the new ones
// cannot fail.
void replace_names(const NameSet& s, bool drop_constraints, int renamed = -1) {
  // Noted before the release, because the matrix goes with the names and has to be taken again
  // afterwards in the same setting.
  const bool typos_on = admit_typos != 0;
  const unsigned lowest = lowest_level_released(drop_constraints);
  // Where free memory will begin once the release is done: the end of what lock level lowest - 1
  // protects, or the present low end when nothing is locked. Testing the room from here counts the
  // memory that the old names give back.
  char* const low = lowest ? giveme_protralo(static_cast<int>(lowest) - 1) : losegis();
  const uint64_t need = s.bytes() + (typos_on ? TYPO_MATRIX_ROOM : 0);
  if (!ram_room_above(low, need)) {
    if (renamed >= 0) errmsg("Not enough RAM to rename character", renamed);
    ramerr();
  }
  // Locks that remain after the release; install needs one more. If the lowest level released is
  // 3, two remain and the new names take the third.
  const int locks_left = lowest ? static_cast<int>(lowest) - 1 : numramlocks;
  if (locks_left >= MAX_RAMLOCKS) errmsg("Too many ram locks");
  // The point of no return: every refusal must come before this line, and the set must hold its
  // own strings, because the old texts are gone after it.
  release_names(drop_constraints);
  install(s);
  retake_typo_matrix(typos_on);
}

// Constraints rest on the names in the arena: they go when the names are replaced.
void warn_constraints() {
  if (lock_level(LockRole::Constraints))
    warnem("Constraints will have to be redefined if character names are modified");
}

// ---------------------------------------------------------------------------
// Defining names ("[", "{", "@" items)
// ---------------------------------------------------------------------------

class NameDefinition {
 public:
  explicit NameDefinition(bool starts_with_block_item) : keep_blocks_(!starts_with_block_item) {
    // The held block names are carried over in case no "[" item follows. Character and state names
    // are not: a definition starts from unnamed characters, so those it does not mention end up
    // without names.
    if (keep_blocks_) {
      const NameSet held = NameSet::current();
      names_.has_blocks = held.has_blocks;
      names_.blocks = held.blocks;
    }
  }
  const NameSet& read();

 private:
  // Collects the whole definition; the arena is not touched until the caller passes it to
  // replace_names.
  NameSet names_;
  bool keep_blocks_;    // block names held now stay until a "[" item
  // The three fields move together: select_block sets them, and name_character turns a number
  // within the block into a matrix column with them.
  int block_ = 0;       // block the character numbers count in (0 = whole matrix)
  int first_ = 0;       // its first character
  int size_ = nc;       // its number of characters
  int next_char_ = 0;   // number taken by "{+"
  int next_block_ = 1;  // number taken by "[+"

  void select_block();
  void name_block();
  void name_character();
  std::vector<std::string> read_state_names(int ch, int n, const std::string& name);
};

// Takes items as long as one of the three signs follows and leaves the first other character
// unread. The reference returned is to a member, so the definition must outlive its use.
const NameSet& NameDefinition::read() {
  while (true) {
    const int c = peep();
    if (c != '@' && c != '[' && c != '{') break;
    gtch();
    if (c == '@')
      select_block();
    else if (c == '[')
      name_block();
    else
      name_character();
  }
  return names_;
}

void NameDefinition::select_block() {
  int b = -1;
  if (gotc('+')) {
    b = block_ + 1;
    if (b > nblocks) errmsg("Only valid blocks are 0 -", nblocks);
  } else if (is_digit(peep())) {
    b = gtnu();
    if (b > nblocks) errmsg("Only valid blocks are 0 -", nblocks);
  } else {
    // A word after "@" makes sense only when block names are known, either carried over or defined
    // earlier in this command; without them a number is demanded.
    if (!names_.has_blocks || !rdfilename()) errmsg("Must give a block number ( 0 -", nblocks, "after @");
    const std::string word = cmdname;
    // The first block that matches wins. Block 0 takes part under its name "all", so the whole
    // matrix can be selected by name as well.
    for (int k = 0; k <= nblocks && b < 0; ++k)
      if (!names_.blocks[k].empty() && !namediff(word.c_str(), names_.blocks[k].c_str())) b = k;
    if (b < 0) errmsg("No block named", word);
  }
  block_ = b;
  // "{+" starts again at the first character of the newly selected block.
  next_char_ = 0;
  if (b == 0) {
    first_ = 0;
    size_ = nc;
    return;
  }
  // Takes the characters of a block as one unbroken run. With 10 characters in block 1 and 5 in
  // block 2, "@2" gives first_ 10 and size_ 5, and "{3" then names character 13. A block without
  // characters gives size_ 0, so every number in it is refused.
  first_ = 0;
  while (first_ < nc && charcodes[first_].block != b) ++first_;
  size_ = 0;
  while (first_ + size_ < nc && charcodes[first_ + size_].block == b) ++size_;
}

void NameDefinition::name_block() {
  int b;
  if (gotc('+'))
    b = next_block_;
  else if (is_digit(peep()))
    b = gtnu();
  else
    errmsg("Must specify block number");
  // These tests come after the number is read and before anything is stored, so a refused item
  // leaves the set unchanged.
  if (!nblocks) errmsg("Can't name blocks; a single block read");
  if (b > nblocks) errmsg("Can't name block", b, "- only", nblocks, "blocks read!");
  if (b == 0) errmsg("Can't rename block 0 (\"ALL\")");
  if (!rdfilename()) errmsg("Must give name for block", b);
  // Copied at once, because cmdname is a shared buffer that the next word read overwrites.
  const std::string name = cmdname;
  const int c = gtnb();
  if (c != ';')
    myerr("Found \"%c\" after name (\"%s\") for block %i (block name must end with \";\")", c < 0 ? ' ' : c, name, b);
  // The first block item drops the block names held before.
  if (keep_blocks_ || !names_.has_blocks) names_.start_blocks();
  // Later "[" items of the same command add to the table just started instead of clearing it
  // again.
  keep_blocks_ = false;
  names_.blocks[b] = name;
  // After "[3 ...;" a "[+" names block 4; a number past nblocks is caught by the range test when
  // it is used.
  next_block_ = b + 1;
}

void NameDefinition::name_character() {
  int n;
  if (gotc('+'))
    n = next_char_;
  else if (is_digit(peep()))
    n = gtnu();
  else
    errmsg("Must specify character number");
  // The number counts within the selected block, so it is compared with size_ and not with nc.
  if (n >= size_) {
    if (block_) errmsg("No character number", n, "in block", block_);
    errmsg("No character number", n);
  }
  const int ch = first_ + n;
  if (!rdfilename()) {
    if (block_) errmsg("Must give name for character", n, "of block", block_);
    errmsg("Must give name for character", n);
  }
  const std::string name = cmdname;
  // Name and states are both replaced, so if a command defines a character twice, the second
  // definition stands alone.
  names_.states[ch] = read_state_names(ch, n, name);
  names_.chars[ch] = name;
  next_char_ = n + 1;
}

// The state names up to ";" (taken).
std::vector<std::string> NameDefinition::read_state_names(int ch, int n, const std::string& name) {
  // Static, so the warning about braces is given once in a run and not again for later names or
  // commands.
  static bool warned_braces = false;
  std::vector<std::string> states;
  while (true) {
    if (peep() == ';') {
      gtch();
      return states;
    }
    if (!rdfilename()) errmsg("Must give name for char.", n, "state", static_cast<int>(states.size()));
    const std::string word = cmdname;
    // Tested only once a state name has been read: a continuous character may have a name of its
    // own, as long as ";" follows it directly.
    if (is_continuous(ch)) errmsg("Cannot name states for continuous characters");
    if (word[0] == '{' && !warned_braces) {
      warned_braces = true;
      warnem(
          "The use of braces (\"{\" or \"}\") in state names is strongly discouraged.\nAre you sure you did not just "
          "miss a semicolon?");
    }
    // The number of names already taken is also the number of the state about to be named. If
    // maxstate were 16, the 16th name would find 15 and pass, and the 17th would find 16 and be
    // refused.
    const int count = static_cast<int>(states.size());
    if (is_landmark(ch)) {
      const int points = state_slots(ch);
      if (count >= points)
        myerr("Landmark configuration %i (%s) has only %i landmarks", data_kind(CharKind::landmarks).unit_number(ch),
              name, points);
    } else if (count >= maxstate) {
      myerr("Cannot name more than %i states with present settings", maxstate);
    }
    states.push_back(word);
  }
}

// ---------------------------------------------------------------------------
// The other forms of cnames
// ---------------------------------------------------------------------------

// "&": every character "n" + number, every state "s" + number.
NameSet numbered_names() {
  // The fresh set has no block names, so this form also drops those held before.
  NameSet s;
  for (int c = 0; c < nc; ++c) {
    s.chars[c] = "n" + std::to_string(c);
    if (is_continuous(c)) continue;
    const int slots = state_slots(c);
    // Fills every slot, so a landmark character gets one name per point and other characters get
    // maxstate names.
    for (int k = 0; k < slots; ++k) s.states[c].push_back("s" + std::to_string(k));
  }
  return s;
}

// "<": removes every name.
void remove_names() {
  // Nothing locked and no table means there is nothing to undefine, so neither warning is given.
  if (!cnamestag && !charnames) return;
  warn_constraints();
  warnem("Please confirm that you want to undefine all character names");
  const bool typos_on = admit_typos != 0;
  // Releases without building a new store, so the room and lock tests of replace_names are not
  // needed here.
  release_names(true);
  retake_typo_matrix(typos_on);
}

// Lists the characters given by number or by the beginning of their names.
void list_names() {
  if (!charnames) {
    spewem("Character names undefined");
    gott(';');
    return;
  }
  // Handles numbers and words in any order and leaves the ";" unread. A word may match several
  // characters and all of them are shown; a word that matches none stops the command.
  while (true) {
    const int c = peep();
    if (c == ';' || c == EOF) return;
    if (is_digit(c)) {
      showcharnames(gtnu());
      continue;
    }
    rdfilename();
    const std::string word = cmdname;
    bool found = false;
    for (int ch = 0; ch < nc; ++ch)
      if (charnames[ch] && !namediff(word.c_str(), charnames[ch])) {
        showcharnames(ch);
        found = true;
      }
    if (!found) errmsg("No character named", word);
  }
}

void list_all_names() {
  if (!charnames) {
    spewem("Character names undefined");
    return;
  }
  for (int ch = 0; ch < nc; ++ch)
    if (charnames[ch]) showcharnames(ch);
}

// The characters the matrix writer writes among the active ones: a landmark
// character only when some point has a positive weight.
bool written_when_active(int ch) {
  if (!charcodes[ch].active) return false;
  if (!is_landmark(ch)) return true;
  // For a landmark character the answer depends on its points, which is what keeps the numbering
  // in save_all_charnames in step with the matrix writer.
  return data_kind(CharKind::landmarks).weighted_points(ch);
}

char state_symbol(int ch, int state) {
  switch (charcodes[ch].datatype) {
    case DNA:
      // States beyond the five DNA symbols, or the 22 protein ones, leave the switch and take the
      // general symbol: DNA state 7 gives state_mask[7]. From 32 on there is no symbol and "?" is
      // used.
      if (state < 5) return dna_mask[state];
      break;
    case PROTEINS:
      if (state < 22) return prot_mask[state];
      break;
    default:
      break;
  }
  return state < 32 ? state_mask[state] : '?';
}

void show_state(int ch, int state, const char* name) {
  // Up to 9 the number itself is shown as the state; from 10 on both the symbol and the number are
  // printed.
  if (state < 10)
    spewem("    ", state, "=", name);
  else
    myp("  %c:%i = %s\n", state_symbol(ch, state), state, name);
}

// The rest of a `cnames +` command: words separated by single blanks, "^"
// standing for a blank inside a word.
std::vector<std::string> read_new_names() {
  std::string text;
  int c;
  while ((c = gtch()) != EOF && c != ';') {
    // Every control character or blank counts as a separator, and a run of them leaves a single
    // blank. Leading ones are dropped because the text is still empty then.
    if (c >= 0 && c <= 32) {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      text += static_cast<char>(c);
    }
    if (text.size() > MAX_RENAME_TEXT) errmsg("New name(s) too long");
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) errmsg("Must specify new character/state name(s)");
  std::vector<std::string> words;
  // Splits first and turns "^" into blanks afterwards; the other order would break a name at its
  // own blanks. "leg^length short long;" gives "leg length", "short" and "long". The text is
  // trimmed and not empty here, so there is at least one word and none is empty.
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    std::replace(word.begin(), word.end(), '^', ' ');
    words.push_back(word);
    at = end + 1;
  }
  return words;
}

// ---------------------------------------------------------------------------
// NEXUS CHARSTATELABELS
// ---------------------------------------------------------------------------

class NexusNames {
 public:
  // The output file is given up by its owner when an error unwinds.
  NexusNames(FILE* in, CheckedFile& out, bool from_zero)
      : in_(in), file_(out), out_(out.stream()), from_zero_(from_zero) {}
  void convert();

 private:
  // Open when handed over and closed by this class: by convert at its end, and by fail or inend on
  // errors. The caller must not close it again.
  FILE* in_;
  CheckedFile& file_;
  // The stream of file_, kept for the print calls; file_ remains its owner.
  FILE* out_;
  bool from_zero_;

  [[noreturn]] void fail(const std::string& message) {
    std::fclose(in_);
    errmsg_pieces({message});
  }
  int get() { return std::fgetc(in_); }
  int next_nonblank() {
    int c;
    do c = get();
    while (c != EOF && std::isspace(c));
    return c;
  }
  void find_labels();
  std::string quoted();
  std::string unquoted(int c, bool at_semicolon);
  void write_name(const std::string& name);
};

void NexusNames::find_labels() {
  static const std::string LABELS = "CHARSTATELABELS";
  while (true) {
    int c = get();
    // The second argument is null because the output stream belongs to file_, and closing it here
    // would close it behind its owner's back.
    if (c == EOF) inend(in_, nullptr);
    // Each "C" may begin the keyword. The word is gathered up to white space and compared exactly,
    // so only capitals match, and the length limit keeps a long run of text from being collected
    // whole.
    if (c != 'C') continue;
    std::string word(1, 'C');
    while ((c = get()) != EOF && !std::isspace(c) && word.size() <= LABELS.size()) word += static_cast<char>(c);
    if (c == EOF) inend(in_, nullptr);
    if (word == LABELS && std::isspace(c)) return;
  }
}

// A name in single quotes (the opening quote taken), blanks and reserved
// characters made "_".
std::string NexusNames::quoted() {
  std::string name;
  int c;
  while ((c = get()) != '\'') {
    if (c == EOF) inend(in_, nullptr);
    // Past the limit characters are still read up to the closing quote, so the next read starts
    // after the name.
    if (name.size() < MAX_NEXUS_NAME) name += static_cast<char>(c);
  }
  // stripblanks edits a terminated C string in place, hence the copy with its own terminator.
  // 'wing (length)' comes out as wing__length_.
  std::vector<char> text(name.begin(), name.end());
  text.push_back('\0');
  stripblanks(text.data());
  return text.data();
}

// A name up to white space or "," (and ";" for state names), which stays unread.
std::string NexusNames::unquoted(int c, bool at_semicolon) {
  std::string name;
  // The slash is not among the terminators, so in the input it has to be set off from an unquoted
  // character name by white space.
  while (c != EOF && !std::isspace(c) && c != ',' && !(at_semicolon && c == ';')) {
    if (name.size() < MAX_NEXUS_NAME) name += static_cast<char>(c);
    c = get();
  }
  // The character that ended the name goes back, because convert needs to see the "," or ";" to
  // know whether the character or the whole list is finished.
  if (c != EOF) std::ungetc(c, in_);
  return name;
}

void NexusNames::write_name(const std::string& name) {
  // A name starting with a digit gets an underscore in front: "2nd" is written as "_2nd".
  if (!name.empty() && is_digit(static_cast<unsigned char>(name[0]))) std::fputc('_', out_);
  std::fputs(name.c_str(), out_);
}

void NexusNames::convert() {
  find_labels();
  std::fputs("cnames \n", out_);
  // The number the next entry must carry. Entries have to run 1, 2, 3 without gaps or repeats,
  // otherwise the conversion stops.
  int expected = 1;
  bool ended = false;
  while (!ended) {
    int c = next_nonblank();
    if (c == EOF || c == ';') break;
    // The first digit was taken while skipping blanks; without putting it back fscanf would read
    // 12 as 2.
    std::ungetc(c, in_);
    int number;
    if (std::fscanf(in_, "%d", &number) != 1) fail(fmt("Character number %i expected in Nexus file", expected));
    if (number != expected) fail("Expected character numbers to be ordered");
    c = next_nonblank();
    if (c == EOF) inend(in_, nullptr);
    const std::string name = c == '\'' ? quoted() : unquoted(c, false);
    c = next_nonblank();
    if (c == EOF) inend(in_, nullptr);
    if (c != '/') fail(fmt("Char. %i: Expected a slash (/) after character name", number));
    std::vector<std::string> states;
    while (true) {
      c = next_nonblank();
      if (c == EOF) inend(in_, nullptr);
      // A comma ends the states of one character; a semicolon ends them and the list. End of file
      // at this point is an error, while between entries it simply ends the list.
      if (c == ',') break;
      if (c == ';') {
        ended = true;
        break;
      }
      states.push_back(c == '\'' ? quoted() : unquoted(c, true));
    }
    // NEXUS character 1 is written as "{0" when numbering from zero was asked for, else as "{1".
    // Each entry is closed with its own ";" below.
    std::fprintf(out_, "  {%i ", from_zero_ ? number - 1 : number);
    write_name(name);
    std::fputc(' ', out_);
    for (const std::string& s : states) {
      std::fputc(' ', out_);
      write_name(s);
    }
    std::fputs(";\n", out_);
    ++expected;
  }
  std::fputs("\n;\nproc/;\n", out_);
  // The input is closed before the output is completed, so a refusal there leaves no input file
  // open.
  std::fclose(in_);
  file_.finish_or_refuse();
  joinem("Converted Nexus character names into XOL format\n");
}

// ---------------------------------------------------------------------------
// Renaming taxa
// ---------------------------------------------------------------------------

std::string random_taxon_name(int taxon) {
  while (true) {
    std::string name(1, static_cast<char>('A' + std::rand() % 26));
    for (int i = 1; i < RANDOM_NAME_LENGTH; ++i) {
      const int draw = std::rand() % 36;
      // Draws 0 to 25 give letters and 26 to 35 give digits: 30 becomes "4". The first character
      // is drawn apart and is a capital, so a random name never starts with a digit.
      name += static_cast<char>(draw < 26 ? 'a' + draw : '0' + draw - 26);
    }
    bool taken = false;
    // The taxon's own present name does not count as taken. Names already given in the same
    // command do, as they are stored before the next draw.
    for (int t = 0; t < nt && !taken; ++t) taken = t != taxon && name == taxname[t];
    if (!taken) return name;
  }
}

void set_taxon_name(int taxon, const std::string& given) {
  // A name in a single-byte code page is taken in UTF-8, as it is shown.
  const std::string name = text_utf8(given.c_str(), nullptr);
  // Cut after whole characters: a name in UTF-8 keeps no half character.
  const size_t n = stored_name_fit(name);
  // At most Namesize - 1 bytes are copied, which leaves room for the terminator written next.
  std::memcpy(taxname[taxon], name.data(), n);
  taxname[taxon][n] = '\0';
}

void list_taxa_of_activity(int active, const char* heading) {
  int count = 0;
  for (int t = 0; t < nt; ++t) count += taxact[t] == active;
  // No heading is printed when there are no inactive taxa; for active taxa it is printed even with
  // a count of 0.
  if (!active && !count) return;
  joinem(fmt(" \n%i %s \n", count, heading));
  for (int t = 0; t < nt; ++t) {
    if (taxact[t] != active) continue;
    joinem(fmt("    %i ", t));
    joiname(taxname[t]);
    joinem(" \n");
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// cnames
// ---------------------------------------------------------------------------

void cnamescom() {
  // Stands before any reading, so it holds for all forms of the command, the on/off switch and the
  // NEXUS conversion included.
  search_hooks.refuse_while_resampling();
  const int c = gtnb();
  // These forms need no matrix, so they are dealt with before the test for data below.
  switch (c) {
    case '=':
    case '-':
    case '/':
      ungtch();
      onoff(&use_charnames, "Char. names");
      return;
    case '|':
      import_nexus_names();
      return;
    default:
      break;
  }
  // The sign goes back so that each form can start from it: those marked by a sign take it with
  // gtch, while definitions and listings read it as part of their first item.
  if (c != EOF) ungtch();
  nodaterror("defining character names");
  switch (c) {
    case ';':
    case EOF:
      list_all_names();
      return;
    case '!':
    case '*':
      gtch();
      save_all_charnames(c);
      return;
    case '&':
      gtch();
      warn_constraints();
      replace_names(numbered_names(), true);
      data_needs.inapplicables_as_sankoff(-2);
      return;
    case '+':
      gtch();
      redefine_charname();
      data_needs.inapplicables_as_sankoff(-2);
      return;
    case '<':
      gtch();
      remove_names();
      data_needs.inapplicables_as_sankoff(-2);
      return;
    case '[':
    case '{':
    case '@': {
      warn_constraints();
      NameDefinition definition(c == '[');
      // The whole definition is read before replace_names starts, so a mistake in the command
      // leaves the old names untouched.
      replace_names(definition.read(), true);
      data_needs.inapplicables_as_sankoff(-2);
      return;
    }
    default:
      list_names();
      return;
  }
}

void showcharnames(int ch) {
  if (ch < 0 || ch >= nc) errmsg("No character number", ch);
  if (!charnames || !charnames[ch]) {
    spewem("Char.", ch, "(states unnamed)");
    return;
  }
  spewem("Char.", ch, "=", charnames[ch]);
  if (is_continuous(ch)) return;
  char** const names = statenames ? statenames[ch] : nullptr;
  const int slots = state_slots(ch);
  if (is_landmark(ch)) {
    // The named points at the front are listed one by one and the rest given as a range: with 6
    // points and names for 0 and 1, the last line reads 2-5.
    int k = 0;
    for (; k < slots && names && names[k]; ++k) show_state(ch, k, names[k]);
    if (k < slots) joinem(fmt("     %i-%i = unnamed \n", k, slots - 1));
    return;
  }
  if (!names) return;
  // Begins with the states the character has, is raised to cover the last named one, and is
  // finally held within the table. The listing ends at the first state without a name.
  int limit = std::max(charcodes[ch].numstates, 0);
  for (int k = 0; k < slots; ++k)
    if (names[k]) limit = std::max(limit, k + 1);
  limit = std::min(limit, slots);
  for (int k = 0; k < limit && names[k]; ++k) show_state(ch, k, names[k]);
}

void savecharnames(int ch, int number) {
  if (!charnames || ch < 0 || ch >= nc || !charnames[ch]) return;
  // The number is given by the caller, as it need not be the character's own: the active-only form
  // numbers anew.
  std::string entry = "{" + std::to_string(number) + " " + as_word(charnames[ch]);
  if (!is_continuous(ch) && statenames && statenames[ch]) {
    const int slots = state_slots(ch);
    // States are numbered by their place in the command and a command cannot hold an empty name,
    // so writing stops at the first unnamed state.
    for (int k = 0; k < slots && statenames[ch][k]; ++k) entry += " " + as_word(statenames[ch][k]);
  }
  emit(entry + ";");
  newln();
}

void save_all_charnames(int mode) {
  if (!charnames) errmsg("No names to save");
  spewem("cnames");
  if (mode == '*') {
    if (blockname)
      for (int b = 1; b <= nblocks; ++b)
        if (blockname[b]) {
          emit("[" + std::to_string(b) + " " + as_word(blockname[b]) + ";");
          newln();
        }
    for (int ch = 0; ch < nc; ++ch) savecharnames(ch, ch);
  } else {
    // Counts the characters as they will stand in a matrix of active ones. If 0, 2 and 5 are
    // written they become 0, 1 and 2. The count also moves on for an unnamed character, which
    // writes no entry but still takes a column.
    int number = 0;
    for (int ch = 0; ch < nc; ++ch)
      if (written_when_active(ch)) savecharnames(ch, number++);
  }
  spewem(";");
}

void redefine_charname() {
  if (!charnames) errmsg("Must name characters before renaming");
  const int ch = gtnu();
  isachar(ch);
  const std::vector<std::string> words = read_new_names();
  // A copy of all names with one character changed: the store is always rebuilt as a whole and
  // never edited in place.
  NameSet names = NameSet::current();
  // The first word is the character name and the rest are states. With a single word the list is
  // empty, and the state names held before are dropped.
  std::vector<std::string> states(words.begin() + 1, words.end());
  if (!states.empty()) {
    if (is_continuous(ch)) errmsg("Cannot name states for continuous characters");
    const int count = static_cast<int>(states.size());
    if (is_landmark(ch)) {
      if (count > state_slots(ch))
        myerr("Landmark configuration %i (%s) has only %i landmarks", data_kind(CharKind::landmarks).unit_number(ch),
              words[0], state_slots(ch));
    } else if (count > maxstate) {
      myerr("Cannot name more than %i states with present settings", maxstate);
    }
  }
  names.chars[ch] = words[0];
  names.states[ch] = states;
  // Constraints locked after the names go with them.
  const unsigned constraints = lock_level(LockRole::Constraints);
  // Higher levels are locked later. With names at level 3, constraints at 5 lie above them and go
  // with them, while constraints at 2 lie below and stay.
  const bool constraints_above = constraints && cnamestag && constraints > cnamestag;
  if (constraints_above) warn_constraints();
  replace_names(names, constraints_above, ch);
}

void auto_define_charname() { redefine_charname(); }

void import_nexus_names() {
  const bool from_zero = gotc('-');
  if (!rdfilename()) errmsg("Name of Nexus input file expected");
  const std::string input = cmdname;
  FILE* in = std::fopen(input.c_str(), "rb");
  if (!in) myerr("Can't open Nexus file \"%s\" for input", input);
  if (!rdfilename()) {
    // From here until the converter takes over, each refusal has to close the input itself,
    // because errmsg does not come back.
    std::fclose(in);
    errmsg("Name of output file expected (file will contain character/state names)");
  }
  const std::string output = cmdname;
  // The names file replaces an old one only once it is written whole.
  CheckedFile out;
  if (!out.open(output, "names file")) {
    std::fclose(in);
    myerr("Can't open file \"%s\" for output", output);
  }
  // The converter closes the input in every outcome; the output object outlives it and keeps
  // charge of the file.
  NexusNames(in, out, from_zero).convert();
}

void stripblanks(char* s) {
  static const char RESERVED[] = "!&()*+-./;<=>@[]{|}";
  // One byte is replaced by one byte, so the length stays the same. The loop ends at the
  // terminator before strchr is asked, which matters because strchr would find the terminator too.
  for (; *s; ++s)
    if (std::isspace(static_cast<unsigned char>(*s)) || std::strchr(RESERVED, *s)) *s = '_';
}

void inend(FILE* in, FILE* out) {
  // Closes whichever files are given and then raises the error. The callers count on it not
  // returning: they go on as if a character had been read.
  if (in) std::fclose(in);
  if (out) std::fclose(out);
  errmsg("Unexpected end-of-file in Nexus input file\nAre you sure it contains proper names?");
}

// ---------------------------------------------------------------------------
// Names that a matrix reader would store alike
// ---------------------------------------------------------------------------

std::vector<std::string> xread_names_as_written;

void taxon_names_clash(const std::string& first_written, const std::string& first, const std::string& second_written,
                       const std::string& second, const std::string& stored) {
  std::string text = fmt("Taxon names %s (%s) and %s (%s) would both be stored as %s", first_written, first,
                         second_written, second, stored);
  // When cutting made them one, a larger name size keeps both whole.
  const size_t longest = std::max(first_written.size(), second_written.size());
  // The hint appears only when the longer name did not fit and a permitted size could hold it.
  // With Namesize 32 and a name of 40 bytes, it reports 31 characters kept and suggests "taxname
  // +41", the extra one being the terminator.
  if (longest >= static_cast<size_t>(Namesize) && longest < static_cast<size_t>(MAX_NAMESIZE))
    text += fmt("\nTaxon names keep at most %i characters: \"taxname +%i\" before reading the data keeps these whole",
                Namesize - 1, static_cast<int>(longest) + 1);
  errmsg(text);
}

void WrittenNames::add(int taxon, const std::string& stored, const std::string& written) {
  // Indexed by taxon number and grown as needed; numbers skipped so far hold empty strings.
  if (taxon >= static_cast<int>(written_.size())) written_.resize(static_cast<size_t>(taxon) + 1);
  written_[static_cast<size_t>(taxon)] = written;
  // emplace keeps the first taxon under a stored name. A later one with the same stored name
  // passes if it was written identically, and is refused if the spellings differ.
  const auto [at, fresh] = by_stored_.emplace(stored, taxon);
  if (fresh) return;
  const std::string& other = written_[static_cast<size_t>(at->second)];
  if (other != written) taxon_names_clash(other, fmt("taxon %i", at->second), written, fmt("taxon %i", taxon), stored);
}

void WrittenNames::check_row(int taxon, const std::string& written, int block) const {
  // A name shorter than Namesize was stored whole, so cutting cannot have merged it with another.
  // Taxa for which no written name was noted are passed over too.
  if (written.size() < static_cast<size_t>(Namesize) || taxon < 0 || taxon >= static_cast<int>(written_.size())) return;
  const std::string& first = written_[static_cast<size_t>(taxon)];
  if (first != written)
    taxon_names_clash(first, fmt("taxon %i", taxon), written, fmt("a row of block %i", block), taxname[taxon]);
}

// ---------------------------------------------------------------------------
// taxname and taxlabels
// ---------------------------------------------------------------------------

void taxnamecom() {
  const int c = gtnb();
  switch (c) {
    case ':':
      data_needs.reset_taxonomy();
      return;
    case '/':
      rename_taxa();
      return;
    case '+': {
      // The length can change only while no data are held, so the size of the stored names stays
      // fixed once a matrix is read.
      if (datatag) errmsg("Cannot change maximum name length after reading data");
      const int n = gtnu();
      if (n < 0) errmsg("Must give maximum name lenght");
      if (n < MIN_NAMESIZE || n > MAX_NAMESIZE)
        errmsg("Maximum name length must be between", MIN_NAMESIZE, "and", MAX_NAMESIZE);
      set_name_size(n);
      return;
    }
    case ']':
      // The width is read by taxname_out: 0 means names in full, -1 species only, and a positive
      // number the characters kept.
      set_output_name_width(0);
      spewem("Not truncating taxon names on output");
      return;
    case '[': {
      if (gotc('!')) {
        set_output_name_width(-1);
        spewem("Truncating taxon names on output to species only (excluding quadruple-underscore)");
        return;
      }
      const int n = gtnu();
      if (n < 0) errmsg("Must give maximum length of taxon names (output), or \"!\" for species only");
      set_output_name_width(n);
      if (n)
        spewem("Truncating taxon names on output to", n, "letters");
      else
        spewem("Not truncating taxon names on output");
      return;
    }
    case '=':
      usetaxnames = 1;
      break;
    case '-':
      usetaxnames = 0;
      break;
    default:
      // With no sign the setting is just reported, and what was read is left for the next reader.
      if (c != EOF) ungtch();
      break;
  }
  if (report_status) spewem("Taxon names", usetaxnames ? "is ON" : "is OFF");
  notime();
}

void rename_taxa() {
  nodaterror("renaming taxa");
  if (!reading_screen() && warning) warnem("Taxa will be renamed");
  enum class Mode { Random, Blank, Lower, Upper, Given } mode = Mode::Given;
  std::string name;
  const int c = gtnb();
  switch (c) {
    case '*':
      mode = Mode::Random;
      break;
    case '-':
      mode = Mode::Blank;
      warnem("Selected taxon names will be made a blank space");
      break;
    case '<':
      mode = Mode::Lower;
      break;
    case '>':
      mode = Mode::Upper;
      break;
    default:
      if (c != EOF) ungtch();
      rdstring();
      name = cmdname;
      // Measures the name as typed. Conversion to UTF-8 in set_taxon_name can still lengthen it,
      // and the name is then cut there after a whole character.
      if (static_cast<int>(name.size()) > Namesize - 1) errmsg("New name too long");
      break;
  }
  std::vector<signed char> list(static_cast<size_t>(std::max(nt, 0)));
  if (!read_scope(list.data(), 0, nt, "taxon", taxname)) return;
  int listed = 0;
  // Only positive entries count as chosen. Without any the command ends before a warning or a
  // renaming.
  for (int t = 0; t < nt; ++t) listed += list[t] > 0;
  if (!listed) return;
  if (mode == Mode::Given && listed > 1) warnem("You will rename", listed, "taxa as", name);
  if (mode == Mode::Random) randinit();
  for (int t = 0; t < nt; ++t) {
    if (list[t] <= 0) continue;
    switch (mode) {
      case Mode::Random: {
        // Copied first, because the new name is written over the old one in the same buffer and
        // the report shows both.
        const std::string old = taxname[t];
        set_taxon_name(t, random_taxon_name(t));
        if (report_status) spewem("taxn /", old, taxname[t], ";");
        break;
      }
      case Mode::Blank:
        set_taxon_name(t, " ");
        break;
      case Mode::Lower:
        // Changes the stored bytes in place, so the length stays as it was. The cast is needed
        // because tolower is undefined for negative char values.
        for (char* p = taxname[t]; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        break;
      case Mode::Upper:
        for (char* p = taxname[t]; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        break;
      case Mode::Given:
        set_taxon_name(t, name);
        break;
    }
  }
}

void taxnamescom() {
  nodaterror("giving taxon names");
  notime();
  while (true) {
    const int c = peep();
    if (c == ';' || c == EOF) return;
    // A word that starts with a digit is always a taxon number, so a name beginning with a digit
    // can be looked up only by its number.
    if (is_digit(c)) {
      const int n = gtnu();
      if (n >= nt) errmsg("Taxon", "number", n, "?");
      spewem(taxname[n]);
      continue;
    }
    rdfilename();
    const std::string word = cmdname;
    bool found = false;
    // Goes through all taxa without stopping at the first match, so an ambiguous word lists each
    // taxon it fits.
    for (int t = 0; t < nt; ++t)
      if (!namediff(word.c_str(), taxname[t])) {
        spewem(taxname[t], "is taxon nr.", t);
        found = true;
      }
    if (!found) errmsg("No taxon names matches", word);
  }
}

// ---------------------------------------------------------------------------
// taxcode
// ---------------------------------------------------------------------------

void activate_all_taxa() {
  // When nothing would change, the landmark data and the listeners are not told, which spares
  // whatever work hangs on a change of activity.
  if (std::all_of(taxact, taxact + nt, [](uint8_t a) { return a != 0; })) return;
  std::fill(taxact, taxact + nt, 1);
  data_kind(CharKind::landmarks).taxon_activity_changed();
  on_taxa_activity_changed.run();
}

void taxcodecom() {
  nodaterror("setting taxon activities");
  search_hooks.refuse_while_resampling();
  // When a taxon item list is in use, a sign in front of it is taken here and overrides the sign
  // of each listed taxon below.
  int script_sign = 0;
  if (pico_hooks.item_list(ItemKind::Taxon) && (peep() == '+' || peep() == '-')) script_sign = gtch();
  const int c = peep();
  switch (c) {
    case '|':
    case '!':
    case '&':
    case '(':
    case ')':
    case '*':
    case '/':
    case '@':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '.':
      errarg(c);
    default:
      break;
  }
  const int sign = c == '+' || c == '-' ? c : 0;
  std::vector<signed char> list(static_cast<size_t>(std::max(nt, 0)));
  // Leaves 0 for taxa not mentioned, a positive value for those to activate and a negative one for
  // those to deactivate.
  read_scope(list.data(), 0, nt, "taxon", taxname);

  // An activity that cannot stand is undone as a whole.
  const std::vector<uint8_t> before(taxact, taxact + nt);
  auto refuse = [&before]() { std::copy(before.begin(), before.end(), taxact); };
  bool listed = false, changed = false;
  for (int t = 0; t < nt; ++t) {
    if (!list[t]) continue;
    listed = true;
    uint8_t active = list[t] > 0;
    if (script_sign) active = script_sign == '+';
    changed |= taxact[t] != active;
    taxact[t] = active;
  }
  if (changed) data_kind(CharKind::landmarks).taxon_activity_changed();
  int active = 0;
  for (int t = 0; t < nt; ++t) active += taxact[t];
  // Counted over all taxa after the change: with 10 active taxa, switching off 7 leaves 3 and is
  // refused. The test also runs when no taxa are listed.
  if (active < 4) {
    refuse();
    errmsg("Cannot have less than 4 active taxa");
  }
  if (outgroup >= 0 && outgroup < nt && !taxact[outgroup]) {
    refuse();
    errmsg("Cannot deactivate", taxname[outgroup], "(it is current outgroup)");
  }
  // A list ends here with a report, and the listeners run even if each taxon already had the
  // activity asked for. Without a list the command only shows the activities.
  if (listed) {
    spewem(active, "active,", nt - active, "inactive taxa");
    on_taxa_activity_changed.run();
    return;
  }
  if (sign == '+') {
    list_taxa_of_activity(1, "terminal taxa are active:");
  } else if (sign == '-') {
    list_taxa_of_activity(0, "terminal taxa are inactive:");
  } else {
    joinem("taxcode ");
    int written = 0;
    for (int t = 0; t < nt; ++t) {
      if (!taxact[t]) continue;
      // Each number is padded to seven places and a line break follows every eighth, so the output
      // lines up and reads as a taxcode command.
      joinem(fmt("+%-7i", t));
      if (++written % 8 == 0) joinem(" \n");
    }
    joinem(";");
  }
  newln();
}

void name_characters(const std::vector<std::string>& names) {
  // Starting from an empty set drops any state and block names held. Surplus names are ignored,
  // and characters beyond the list stay unnamed.
  NameSet s;
  for (int c = 0; c < nc && static_cast<size_t>(c) < names.size(); ++c)
    s.chars[static_cast<size_t>(c)] = names[static_cast<size_t>(c)];
  replace_names(s, false);
}

void name_characters_and_states(const std::vector<std::string>& names,
                                const std::vector<std::vector<std::string>>& states) {
  NameSet s;
  // The two lists may differ in length, so each is tested on its own; a character can get states
  // without a name or a name without states.
  for (int c = 0; c < nc; ++c) {
    if (static_cast<size_t>(c) < names.size()) s.chars[static_cast<size_t>(c)] = names[static_cast<size_t>(c)];
    if (static_cast<size_t>(c) < states.size()) s.states[static_cast<size_t>(c)] = states[static_cast<size_t>(c)];
  }
  replace_names(s, false);
}

const char* taxname_out(int taxon) {
  // Static, so the pointer returned stays valid after the call, but the next call overwrites the
  // text. A caller that needs two names at once must copy the first.
  static std::string taxname_out_string;
  constexpr size_t MAX_OUT_NAME = 1000;
  taxname_out_string = taxon >= 0 && taxon < nt && taxname && taxname[taxon] ? taxname[taxon] : "";
  if (max_namesize_on_output < 0) {
    // The earlier of the two marks decides, and a missing one counts as the largest position.
    // "Homo_sapiens____M1@x" is cut at 12 to "Homo_sapiens"; with neither mark the name stays
    // whole.
    const size_t cut = std::min(taxname_out_string.find("____"), taxname_out_string.find('@'));
    if (cut != std::string::npos) taxname_out_string.resize(cut);
  } else if (max_namesize_on_output > 0 && max_namesize_on_output < Namesize) {
    // Cut after whole characters, counted as characters.
    taxname_out_string.resize(text_prefix(taxname_out_string, static_cast<size_t>(max_namesize_on_output)));
  }
  // A last limit that holds in every mode, the untruncated one included.
  if (taxname_out_string.size() > MAX_OUT_NAME)
    taxname_out_string.resize(text_prefix(taxname_out_string, MAX_OUT_NAME));
  return taxname_out_string.c_str();
}
