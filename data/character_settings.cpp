// Character settings: the ccode and ckeep commands, the stored copy of the
// settings, bringing the derived values up to date, and hiding characters.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"

// A ccode command collects settings in a Pending record and gives them to the ranges, groups and
// complexes as it meets them, then to characters listed by the window or a script. charcodes holds
// the live records and oldccodes the stored default; store_ccode and reset_ccode move settings
// between them through copy_settings. Derived values are renewed by set_charcodes when ccodetag is
// 0, so changes clear the tag first and call it afterwards. The functions at the end deactivate
// all characters but one for a time, or give checked access to single fields.
int actlandnc = 0;
// Filled by hidechars and released by unhide; null while no copy is held.
uint8_t* saved_activity = nullptr;
int32_t* san_state_coex = nullptr;
int check_only_active_taxa = 0;
int use_exact_mincalc = 0;

Keep<int> keep_check_only_active_taxa(int value) { return Keep<int>(check_only_active_taxa, value); }
void count_only_active_taxa(int on) { check_only_active_taxa = on; }
void set_active_landmarks(int on) { actlandnc = on; }
Keep<int> keep_active_landmarks(int on) { return Keep<int>(actlandnc, on); }

// Count and records are replaced as a pair, since a count belonging to other records would send
// loops past their end.
ForeignCharacters keep_foreign_characters(int count, CharCode* records) {
  return {Keep<int>(data_set.nc, count), Keep<CharCode*>(data_set.charcodes, records),
          Keep<int>(weighting_switches.dopiwe, 0), Keep<int>(data_set.num_continuous_chars, 0),
          Keep<int>(actlandnc, 0)};
}

namespace {

constexpr int LANDMARK = 16;
constexpr int MAX_WEIGHT = 1000;
constexpr int MAX_INTERNAL = 100;
const char* const SANKOFF_DISABLED = "Sankoff characters have been disabled (use \"cost >;\" to enable)";

bool is_landmark(const CharCode& cc) { return cc.datatype == LANDMARK; }

// Marks the derived values and everything built from them out of date.
void mark_derived_stale() {
  on_characters_changed.run();
  // Zero is what makes the next set_charcodes call derive the values again.
  data_set.ccodetag = 0;
}

// The settings that ccode gives to the characters it selects. A choice left
// at -1 is not pending.
struct Pending {
  int additive = -1;  // 1 additive, 0 non-additive
  int sankoff = -1;   // 1 Sankoff, 0 non-Sankoff
  // No symbol asks for the opposite, so false simply means not pending.
  bool semiadditive = false;
  int active = -1;
  int weight = -1;
  int internal = -1;

  bool anything() const {
    return additive >= 0 || sankoff >= 0 || semiadditive || active >= 0 || weight >= 0 || internal >= 0;
  }
};

class CcodeCommand {
 public:
  void run();

 private:
  Pending p_;
  int level_ = 0;       // 1: some character selected, 2: also additivity or Sankoff status given
  bool stale_ = false;  // derived values already marked out of date
  int first_ = 0;       // first character of the block restriction
  int last_ = 0;        // last valid range number within it

  void read_number_setting(int symbol);
  void read_block();
  void select_range();
  void select_groups();
  void select_complexes();
  void apply(int ch, bool from_list);
  void apply_listed();
  void report_pending();
};

// "/" weight or "=" internal steps: a number only when a digit follows at once.
void CcodeCommand::read_number_setting(int symbol) {
  // The next character decides, even a blank. "/5" sets weight 5, while "/ 5" sets weight 1 and
  // leaves the 5 to be read as a character number. In the same way "=" without a digit sets 0
  // internal steps.
  const int c = gtch();
  const bool digit = c >= '0' && c <= '9';
  if (c != EOF) ungtch();
  if (symbol == '/') {
    if (!digit) {
      p_.weight = 1;
      return;
    }
    const int w = gtnu();
    // Valid weights are 1 to 1000. Zero is refused; a character is left out with "]" instead.
    if (w > MAX_WEIGHT || w == 0) errmsg("Error in ccode: can't give weight", w);
    p_.weight = w;
    return;
  }
  if (!digit) {
    p_.internal = 0;
    return;
  }
  const int n = gtnu();
  if (n > MAX_INTERNAL) errmsg("Internal steps can be set to a maximum of 100");
  p_.internal = n;
}

// "@": the following ranges count within one block (0 = the whole matrix).
void CcodeCommand::read_block() {
  int block = -1;
  const int c = peep();
  if (c >= '0' && c <= '9') {
    block = gtnu();
    if (block > nblocks) errmsg("Only valid blocks are 0 -", nblocks);
  } else {
    const bool names = blockname != nullptr;
    if (!names || !rdfilename()) errmsg("Must give a block number ( 0 -", nblocks, "after @");
    const std::string word = cmdname;
    // The first block with the name is taken, because the restriction can hold one block only.
    for (int b = 0; b <= nblocks && block < 0; ++b)
      if (blockname[b] && !cmdnamediff(blockname[b])) block = b;
    if (block < 0 && admit_typos && time_for_needwun() && !inbground) {
      for (int b = 0; b <= nblocks && block < 0; ++b) {
        if (!blockname[b]) continue;
        const int answer = ask_did_you_mean(word.c_str(), blockname[b], "block");
        if (answer < 0) break;
        if (answer == 1) block = b;
      }
    }
    if (block < 0) errmsg("No block named", word);
  }
  if (block == 0) {
    first_ = 0;
    last_ = nc - 1;
    return;
  }
  int start = 0;
  while (start < nc && charcodes[start].block != block) ++start;
  int end = start;
  while (end < nc && charcodes[end].block == block) ++end;
  first_ = start;
  // Range numbers start again at 0 within the block. If block 2 covers characters 5 to 8, start is
  // 5 and end is 9, so first_ is 5 and last_ is 3; the range "0.2" then selects characters 5, 6
  // and 7.
  last_ = end - start - 1;
}

void CcodeCommand::select_range() {
  getscope(0, last_, "character");
  for (int i = scopis[0]; i <= scopis[1]; ++i)
    if (first_ + i < nc) apply(first_ + i, false);
}

// "{...}": character groups by number, range or name.
void CcodeCommand::select_groups() {
  // Characters are collected first and changed after the closing bracket. One that belongs to two
  // groups is thus handled once, and an error inside the brackets leaves the characters named
  // there untouched.
  std::vector<char> chosen(static_cast<size_t>(nc), 0);
  // The shift is done before the "and", so this tests bit g of the group word. A word of 6 has
  // bits 1 and 2 set and belongs to groups 1 and 2.
  auto take_group = [&](int g) {
    for (int i = 0; i < nc; ++i)
      if (chargroup_word(i) >> g & 1) chosen[i] = 1;
  };
  while (true) {
    const int c = peep();
    if (c == '}') {
      gtch();
      break;
    }
    if (c == ';') errmsg("Unexpected semicolon within brackets");
    if ((c >= '0' && c <= '9') || c == '.') {
      getscope(0, 31, "group");
      for (int g = scopis[0]; g <= scopis[1]; ++g) take_group(g);
      continue;
    }
    if (!getdastr()) errmsg("Found allien character within brackets");
    const std::string word = cmdname;
    bool found = false;
    // All groups bearing the name are taken, as the loop does not stop at a match.
    for (int g = 31; g >= 0; --g) {
      const char* name = chargroup_name(g);
      if (name && !namediff(word.c_str(), name)) {
        take_group(g);
        found = true;
      }
    }
    if (!found && admit_typos && time_for_needwun() && !inbground) {
      for (int g = 0; g < 32; ++g) {
        const char* name = chargroup_name(g);
        if (!name) continue;
        const int answer = ask_did_you_mean(word.c_str(), name, "char-group");
        // A negative answer ends the questions, but groups accepted before it stay chosen.
        if (answer < 0) break;
        if (answer == 1) {
          take_group(g);
          found = true;
        }
      }
    }
    if (!found) errmsg("No character group named", word);
  }
  for (int i = 0; i < nc; ++i)
    if (chosen[i]) apply(i, false);
}

// "^": character complexes by number or range.
void CcodeCommand::select_complexes() {
  const int complexes = data_kind(CharKind::links).find_units();
  if (!complexes) errmsg("No character complexes defined");
  const int c = peep();
  if (!((c >= '0' && c <= '9') || c == '.')) errmsg("Expected a complex number after \"^\" symbol");
  // Complexes count from 0: with three of them, the valid numbers are 0 to 2.
  getscope(0, complexes - 1, "character complex");
  for (int i = 0; i < nc; ++i) {
    const int x = data_kind(CharKind::links).unit_of(i);
    if (x >= scopis[0] && x <= scopis[1]) apply(i, false);
  }
}

// Gives the pending settings to one character. Settings typed in the command
// (from_list false) leave continuous and landmark characters' additivity and
// Sankoff status alone; lists from the window or a script exempt only
// continuous characters.
void CcodeCommand::apply(int ch, bool from_list) {
  CharCode& cc = charcodes[ch];
  const bool structural = p_.additive >= 0 || p_.sankoff >= 0;
  // level_ only rises, so one structural change anywhere in the command is still known when run
  // finishes.
  if (structural)
    level_ = 2;
  else if (level_ < 1)
    level_ = 1;
  // Derived and packed data go out of date before the first change, so that
  // an error part way leaves nothing counted as current.
  if (!stale_) {
    mark_derived_stale();
    stale_ = true;
  }
  const bool exempt = cc.continuous || (!from_list && is_landmark(cc));
  if (from_list) {
    if (p_.semiadditive && !exempt) dosemiad(&cc);
    // The changed mark is set here only when an inactive character becomes active; setting a value
    // it already has leaves the mark alone.
    if (p_.active == 1) {
      if (!cc.active) cc.changed = 1;
      cc.active = 1;
    }
    if (p_.active == 0) cc.active = 0;
  } else {
    if (p_.active == 1) {
      // The links data is told before the flag is altered, and only when the activity really
      // switches.
      if (!cc.active) data_kind(CharKind::links).character_activity_changed();
      cc.active = 1;
    }
    if (p_.semiadditive && !exempt) dosemiad(&cc);
    if (p_.active == 0) {
      if (cc.active) data_kind(CharKind::links).character_activity_changed();
      cc.active = 0;
    }
  }
  if (p_.internal >= 0) cc.internal = p_.internal;
  if (p_.weight >= 0) cc.weight = p_.weight;
  // Exempt characters have received activity, weight and internal steps by now; what they skip is
  // additivity and Sankoff status.
  if (exempt) return;
  if (p_.additive == 0) {
    if (cc.additive || cc.sankoff) cc.changed = 1;
    // Additive, non-additive and Sankoff exclude one another, so choosing either of the first two
    // also takes away Sankoff status.
    cc.additive = cc.sankoff = 0;
  } else if (p_.additive == 1) {
    if (!cc.additive || cc.sankoff) cc.changed = 1;
    cc.additive = 1;
    cc.sankoff = 0;
  }
  if (p_.sankoff == 1) {
    // The refusal comes before the flag is written, and only for a real switch: during a sector
    // task, repeating the present status is accepted.
    if (data_needs.sector_task() && !cc.sankoff) cantchangesankoffstatus();
    if (!cc.sankoff) cc.changed = 1;
    cc.sankoff = 1;
  } else if (p_.sankoff == 0) {
    if (data_needs.sector_task() && cc.sankoff) cantchangesankoffstatus();
    if (cc.sankoff) cc.changed = 1;
    cc.sankoff = 0;
  }
}

// The characters selected in the window or handed over by a C script.
void CcodeCommand::apply_listed() {
  // The window's selection counts only while use_menuscopes is set, whereas a script's list is
  // used whenever there is one. A null list selects nothing.
  if (use_menuscopes)
    if (const int* selection = tree_hooks.selection(ItemKind::Character))
      for (int i = 0; i < nc; ++i)
        if (selection[i]) apply(i, true);
  if (const unsigned char* list = pico_hooks.item_list(ItemKind::Character))
    for (int i = 0; i < nc; ++i)
      if (list[i]) apply(i, true);
}

// With no character selected: which characters have the pending properties,
// their weights and internal steps.
void CcodeCommand::report_pending() {
  std::vector<int> values(static_cast<size_t>(nc), 0);
  if (p_.additive >= 0 || p_.active >= 0 || p_.sankoff >= 0) {
    std::vector<std::string> props;
    if (p_.additive >= 0) props.push_back(p_.additive ? "additive" : "nonadditive");
    if (p_.active >= 0) props.push_back(p_.active ? "active" : "inactive");
    if (p_.sankoff >= 0) props.push_back(p_.sankoff ? "Sankoff" : "non-Sankoff");
    std::string line = "Characters: ";
    for (size_t k = 0; k < props.size(); ++k) line += (k ? ", " : "") + props[k];
    spewem(line);
    for (int i = 0; i < nc; ++i) {
      const CharCode& cc = charcodes[i];
      // A character must match every pending property to be marked. With "+" and "[" pending, an
      // additive but inactive character is not.
      bool has = true;
      // Where both flags are set the Sankoff setting governs.
      if (p_.additive >= 0) has = has && !cc.sankoff && cc.additive == p_.additive;
      if (p_.active >= 0) has = has && cc.active == p_.active;
      if (p_.sankoff >= 0) has = has && cc.sankoff == p_.sankoff;
      // These are marks, not quantities: -5 for a character that has the properties, -4 for one
      // that has not.
      values[i] = has ? -5 : -4;
    }
    std::strcpy(tabletitle, " ");
    label_tables_by_characters(true);
    printable(0, nc, values.data());
  }
  if (p_.weight >= 0) {
    for (int i = 0; i < nc; ++i) values[i] = charcodes[i].weight;
    std::strcpy(tabletitle, "Character weights");
    label_tables_by_characters(true);
    printable(0, nc, values.data());
  }
  if (p_.internal >= 0) {
    // Landmark characters get -1 in place of their stored number of steps.
    for (int i = 0; i < nc; ++i) values[i] = is_landmark(charcodes[i]) ? -1 : charcodes[i].internal;
    std::strcpy(tabletitle, "Internal (=extra) steps");
    label_tables_by_characters(true);
    printable(0, nc, values.data());
  }
  // With nothing pending and nothing selected, as in "ccode *;", the full list of settings is
  // shown.
  if (!p_.anything()) display_charcodes();
}

void CcodeCommand::run() {
  search_hooks.refuse_while_resampling();
  notime();
  nodaterror("changing character settings");
  int c = gtnb();
  if (c == '!') {
    reset_ccode();
    return;
  }
  if (c == ';' || c == EOF) {
    // The semicolon goes back into the input, as it also does at the end of a full command.
    if (c != EOF) ungtch();
    display_charcodes();
    return;
  }
  first_ = 0;
  last_ = nc - 1;
  // Order matters, since a selection gets the settings pending at that moment and they stay
  // pending afterwards. "+ 0.4 /3 2;" makes characters 0 to 4 additive, then gives character 2
  // weight 3 while additivity is still pending.
  while (c != ';' && c != EOF) {
    switch (c) {
      case '+':
        p_.additive = 1;
        // Additivity and Sankoff status are never pending together: the symbols for one clear the
        // other. The two parts at the end of apply therefore cannot contradict each other.
        p_.sankoff = -1;
        p_.semiadditive = false;
        break;
      case '-':
        p_.additive = 0;
        p_.sankoff = -1;
        p_.semiadditive = false;
        break;
      case '(':
        // Refused as soon as the symbol is read. For "~" the same check is made in dosemiad, when
        // a character is given the setting.
        if (!data_needs.sankoff_allowed()) errmsg(SANKOFF_DISABLED);
        p_.sankoff = 1;
        p_.additive = -1;
        break;
      case ')':
        p_.sankoff = 0;
        p_.additive = -1;
        p_.semiadditive = false;
        break;
      case '~':
        p_.semiadditive = true;
        p_.additive = -1;
        break;
      case '[':
        p_.active = 1;
        break;
      case ']':
        p_.active = 0;
        break;
      case '/':
      case '=':
        read_number_setting(c);
        break;
      case '*':
        p_.additive = p_.sankoff = p_.active = p_.weight = -1;
        p_.semiadditive = false;
        break;
      case '@':
        read_block();
        break;
      case '{':
        select_groups();
        break;
      case '^':
        select_complexes();
        break;
      default:
        if ((c >= '0' && c <= '9') || c == '.') {
          // The first digit or dot goes back so that getscope reads the range from its start.
          ungtch();
          select_range();
          break;
        }
        errmsg("Error in ccode: illegal character found");
    }
    c = gtnb();
  }
  if (c != EOF) ungtch();
  // Listed characters come last, so they get the settings as they stand after the final symbol.
  // This must precede the level_ test, because a list alone can be the selection.
  apply_listed();
  if (!level_) {
    report_pending();
    return;
  }
  // apply has cleared the tag already, but set_charcodes does nothing unless it is 0. Clearing it
  // again covers the case that it was set again during the command.
  mark_derived_stale();
  set_charcodes();
  data_kind(CharKind::links).settings_changed();
  // Changes of activity, weight or internal steps alone do not reach level 2 and leave the
  // reference as it is.
  if (level_ == 2) data_needs.set_reference_defined(false);
  // A ccode inside the data file becomes the stored default. The window's
  // own text is no data file, even when a matrix was typed there.
  const char* here = giveme_curproc_name();
  if (curlevel() > 0 && here && dataname == here) store_ccode();
}

// Copies the stored settings of one character; the step matrix too, where it is kept.
void copy_settings(const CharCode& from, CharCode& to, bool costs) {
  to.additive = from.additive;
  to.active = from.active;
  to.weight = from.weight;
  to.sankoff = from.sankoff;
  to.ancestral = from.ancestral;
  to.internal = from.internal;
  to.cstree = from.cstree;
  // The matrix is skipped for continuous characters and when either record has none; the settings
  // above are copied all the same.
  if (!costs || from.continuous || !from.costs || !to.costs) return;
  // The marks that describe the step matrix travel with it.
  to.asymmetric = from.asymmetric;
  to.costunit = from.costunit;
  // Rows are copied one by one at full width, so both matrices need maxstate rows of maxstate
  // entries.
  for (int i = 0; i < maxstate; ++i) std::memcpy(to.costs[i], from.costs[i], sizeof(int32_t) * maxstate);
}

void need_records(const char* what) {
  if (!charcodes || !oldccodes || nc <= 0) errmsg("Must read data before", what);
}

}  // namespace

void ccodecom() {
  CcodeCommand cmd;
  cmd.run();
}

// The settings of every character become the stored default. Readers call
// this before the data set is locked, so the loaded-data check of the ckeep
// command is made by its handler.
void store_ccode() {
  need_records("storing ccode");
  const bool user_priors = data_kind(CharKind::lik).user_state_priors();
  if (user_priors && data_needs.sankoff_allowed())
    warnem(
        "With \"lset sprior user\", storing character setting will\nnot store character-state transformation "
        "costs (if some costs\nare different from 1, these will have to be defined separately).\nIf you wish to "
        "store current set of costs, deactivate \n\"lset sprior user\" (e.g. with \"lset sprior equal\")");
  // When costs are left out, the stored records keep the step matrices they had.
  const bool costs = data_needs.sankoff_allowed() && !user_priors;
  for (int i = 0; i < nc; ++i) copy_settings(charcodes[i], oldccodes[i], costs);
}

void ckeepcom() {
  nodaterror("storing ccode");
  store_ccode();
}

void reset_ccode() {
  search_hooks.refuse_while_resampling();
  need_records("resetting ccode");
  const bool user_priors = data_kind(CharKind::lik).user_state_priors();
  if (user_priors && data_needs.sankoff_allowed())
    warnem(
        "With \"lset sprior user\", storing character setting will\nnot retrieve character-state "
        "transformation costs (if some costs\nare different from 1, these will have to be defined "
        "separately).\nIf you wish to retrieve current set of costs, deactivate \n\"lset sprior user\" (e.g. "
        "with \"lset sprior equal\")");
  // Marked before the records are overwritten, so that nothing derived from the old settings
  // passes for current; set_charcodes at the end then finds the tag cleared.
  mark_derived_stale();
  const bool costs = data_needs.sankoff_allowed() && !user_priors;
  for (int i = 0; i < nc; ++i) {
    // Every character is marked, even one whose stored and live settings are equal.
    charcodes[i].changed = 1;
    copy_settings(oldccodes[i], charcodes[i], costs);
  }
  set_charcodes();
}

void display_charcodes() {
  spewem("\nCcode");
  for (int i = 0; i < nc; ++i) {
    const CharCode& cc = charcodes[i];
    // Sankoff is tested first because it governs when both flags are set. The signs are those the
    // ccode command reads: an inactive Sankoff character starts with "(]/".
    std::string code = cc.sankoff ? "(" : cc.additive ? "+" : "-";
    code += cc.active ? "[" : "]";
    code += "/";
    code += wintvert(-2, cc.weight);
    if (dopiwe) {
      code += "=";
      code += wintvert(-2, cc.internal);
    }
    joinem("   ", code, " ", wintvert(-6, i));
    // Five characters go on a line, and the last one closes its line even when it is not full.
    if (i % 5 == 4 || i == nc - 1) joinem(" \n");
  }
  spewem(";");
}

void set_charcodes() {
  // Does nothing while the tag is nonzero. The -1 stands where set_one_charcode passes a single
  // character.
  if (!ccodetag) data_needs.derive_values(-1);
}

// Does not look at ccodetag, so this character is derived even while the tag is set.
void set_one_charcode(int ch) { data_needs.derive_values(ch); }

void dosemiad(CharCode* rec) {
  if (!data_needs.sankoff_allowed()) errmsg(SANKOFF_DISABLED);
  rec->sankoff = 1;
  if (rec->costs) {
    // The matrix has maxstate rows, so a larger state count is cut to that. With four states the
    // first row becomes 0 1 2 2: one step to a neighbour costs 1, and any longer change costs 2.
    const int n = rec->numstates < maxstate ? rec->numstates : maxstate;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) rec->costs[i][j] = i == j ? 0 : (i - j == 1 || j - i == 1) ? 1 : 2;
  }
  rec->changed = 1;
}

void cantchangesankoffstatus() {
  errmsg("P-XOL: when running sectors, the sankoff status of the characters cannot change");
}

// unhide restores the activity only while hidden_chars is nonzero, and setting that flag is left
// to the caller. There is one saved copy, so unhide must come before the next hidechars.
void hidechars(int ch) {
  saved_activity = loram_of<uint8_t>(static_cast<uint64_t>(nc));
  for (int i = 0; i < nc; ++i) {
    saved_activity[i] = charcodes[i].active;
    charcodes[i].active = i == ch;
  }
}

void unhide() {
  if (!hidden_chars) return;
  if (saved_activity) {
    for (int i = 0; i < nc; ++i) charcodes[i].active = saved_activity[i];
    loset(saved_activity);
  }
  // Cleared after the release, so that the old memory is not used or released again.
  saved_activity = nullptr;
  hidden_chars = 0;
}

// Each object holds its own copy, so these may be nested: the inner one puts back the outer one's
// single active character, and the outer one the original activity.
OnlyCharacterActive::OnlyCharacterActive(int ch) {
  saved_.resize(static_cast<size_t>(nc));
  for (int i = 0; i < nc; ++i) {
    saved_[i] = charcodes[i].active;
    charcodes[i].active = i == ch;
  }
}

OnlyCharacterActive::~OnlyCharacterActive() {
  // The second bound covers a change of nc during the object's life; characters beyond the saved
  // ones are left alone.
  for (int i = 0; i < nc && i < static_cast<int>(saved_.size()); ++i) charcodes[i].active = saved_[i];
}

// A mode above 0 adds the bits of mask; otherwise mask tells which bits to keep. Group 2 is added
// with mask 4 and removed with ~4u, whereas 4 with mode 0 would remove all groups except 2.
void placeinxgrp(int ch, int mode, unsigned mask) {
  if (!chargroup || ch < 0 || ch >= nc) return;
  if (mode > 0)
    chargroup[ch] |= mask;
  else
    chargroup[ch] &= mask;
}

// These three give 0 when no records exist or the number is out of range, so a caller cannot tell
// that from a stored 0.
int char_datatype(int c) { return (charcodes && c >= 0 && c < nc) ? charcodes[c].datatype : 0; }
int char_active(int c) { return (charcodes && c >= 0 && c < nc) ? charcodes[c].active : 0; }
int char_block(int c) { return (charcodes && c >= 0 && c < nc) ? charcodes[c].block : 0; }
