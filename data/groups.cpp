// Groups of taxa, characters and hosts: the agroup and xgroup commands, the
// group reader that they, the host groups of parallel runs and tgroup share,
// the writer of the groups of every kind, and the accessors through which
// item lists reach the groups.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"

// Adds one bit to the defined-group word and leaves memberships alone; group 5 sets 0x20. The
// shift needs a group of 0 to 31, which is not checked here.
void mark_taxon_group_defined(int group) { data_set.taxgroupdef |= 1u << group; }
// Replaces the whole word, so a group whose bit is missing from bits stops being defined, although
// the membership bits of the taxa stay as they were.
void set_taxon_groups_defined(uint32_t bits) { data_set.taxgroupdef = bits; }
void mark_character_group_defined(int group) { data_set.chargroupdef |= 1u << group; }

// Requests outside the taxa or groups, or made before the membership array exists, are ignored
// silently. The defined word is not touched: a group filled only through here stays out of the
// listings until it is also marked as defined.
void set_taxon_group_member(int taxon, int group, bool member) {
  if (!data_set.taxgroup || taxon < 0 || taxon >= nt || group < 0 || group > 31) return;
  if (member)
    data_set.taxgroup[taxon] |= 1u << group;
  else
    data_set.taxgroup[taxon] &= ~(1u << group);
}

// The array's address is kept along with a copy of its words, so that the destructor can tell
// whether the array is still the same one.
TaxonGroupsKept::TaxonGroupsKept() : words_(data_set.taxgroup), defined_(data_set.taxgroupdef) {
  if (words_) saved_.assign(words_, words_ + (nt > 0 ? nt : 0));
}

// Restores only when the array and the number of taxa are those seen by the constructor; otherwise
// the saved words would be written over memory laid out for something else. The defined word goes
// back only together with the memberships, so with no array at the start nothing is restored.
TaxonGroupsKept::~TaxonGroupsKept() {
  if (!words_ || words_ != data_set.taxgroup || static_cast<int>(saved_.size()) != nt) return;
  std::copy(saved_.begin(), saved_.end(), words_);
  data_set.taxgroupdef = defined_;
}

namespace {

// Characters that end an item word (the ending character stays unread).
constexpr const char* ITEM_WORD_ENDS = ";&|!()*+-/@<=>[]{}.";
// Characters that end a group name in parentheses, and are refused there.
constexpr const char* NAME_ENDS = "!(*+-/@.;<=>[]{}&|";
// Characters with which no item of a 32-group kind may start.
constexpr const char* BAD_ITEM_START = "!&()+-/]|}";
// Characters that end the word after "type=".
constexpr const char* TYPE_WORD_ENDS = "|!&()*+-/@;<=>[]{}.:";
// Characters with which a tree-group reference in brackets may not start.
constexpr const char* BAD_TREE_REF_START = "|!&()*+-/@;<=>[]{}";
// Longest word taken after "type="; a 21st character is left unread.
constexpr int TYPE_WORD_SIZE = 20;

bool isdig(int c) { return c >= '0' && c <= '9'; }
// EOF is negative and so does not count as blank; loops that stop at blanks must test for it
// separately.
bool isblank32(int c) { return c >= 0 && c <= 32; }
// The test for c > 0 is needed because strchr also finds the terminating zero, which would put
// character 0 in every set.
bool in_set(int c, const char* set) { return c > 0 && std::strchr(set, c); }
void unget_unless_eof(int c) {
  if (c != EOF) ungtch();
}

// Misspelled names are offered only when typo matching is on, the command
// may ask questions and nobody is missing to answer them.
bool typo_questions() { return admit_typos && time_for_needwun() && !inbground; }

// Reads an item word: up to a blank (taken), Namesize - 1 characters, or an
// ending character (left unread).
std::string read_item_word() {
  std::string word;
  int c = gtnb();
  // One place is left for the terminating zero, so a word is never longer than a stored name can
  // be.
  while (static_cast<int>(word.size()) < Namesize - 1) {
    if (c == EOF || isblank32(c)) return word;
    // When the ending character comes first, the word returned is empty and that character is
    // still unread, so callers that loop must deal with the empty word themselves.
    if (in_set(c, ITEM_WORD_ENDS)) {
      ungtch();
      return word;
    }
    word += static_cast<char>(c);
    c = gtch();
  }
  // Reached only with a full word: c is the first character beyond it and goes back, so the rest
  // of an overlong word is read as the next item.
  unget_unless_eof(c);
  return word;
}

// Drops the rest of a group name: up to and including the next ")". A ";"
// ends the command, so it stays unread and ends the dropping too.
void drop_rest_of_name() {
  for (;;) {
    const int c = gtch();
    if (c == EOF || c == ')') return;
    if (c == ';') {
      ungtch();
      return;
    }
  }
}

// Keeps the reading table, cell width and data type of the data set while
// the table of another type is in force, and restores them.
class ReadingTableKeeper {
 public:
  ReadingTableKeeper() : celldim_(celldim), data_type_(data_type), missing_(MISSING), inappset_(INAPPSET) {
    std::copy(std::begin(tmpmask), std::end(tmpmask), mask_);
    std::copy(std::begin(anti_mask), std::end(anti_mask), anti_);
  }
  // Runs however the scope is left, also when an exception unwinds it, so the data set's own table
  // is never left replaced by the wide one.
  ~ReadingTableKeeper() {
    celldim = celldim_;
    data_type = data_type_;
    MISSING = missing_;
    INAPPSET = inappset_;
    std::copy(std::begin(mask_), std::end(mask_), tmpmask);
    std::copy(std::begin(anti_), std::end(anti_), anti_mask);
  }
  // A copy would write the saved values back a second time, over whatever had been set in between.
  ReadingTableKeeper(const ReadingTableKeeper&) = delete;
  ReadingTableKeeper& operator=(const ReadingTableKeeper&) = delete;
  // The data set's own missing set, needed while the global MISSING holds that of the temporary
  // table.
  uint32_t missing() const { return missing_; }
  uint32_t inappset() const { return static_cast<uint32_t>(inappset_); }

 private:
  int celldim_, data_type_;
  uint32_t missing_;
  uint64_t inappset_;
  // The constructor copies the whole of tmpmask and anti_mask, so these arrays must be at least as
  // long as those tables.
  uint32_t mask_[257];
  unsigned char anti_[33];
};

// The state of one group command: the pending definition, its selection and,
// for characters, the current block.
class GroupReader {
 public:
  // The kind is held by reference and must outlive the reader. A negative count gives an empty
  // selection.
  explicit GroupReader(const GroupKind& k) : k_(k), sel_(static_cast<size_t>(std::max(k.count, 0)), 0), hi_(k.count) {}
  // The optimisation memory that conditions prepared goes with the reader,
  // also when an error ends the command.
  ~GroupReader() {
    // finish() clears the flag when it drops the memory itself, so this acts only when the command
    // ended before that point.
    if (optimised_) data_needs.drop_scores(true);
  }
  GroupReader(const GroupReader&) = delete;
  GroupReader& operator=(const GroupReader&) = delete;
  void run();

 private:
  const GroupKind& k_;
  // One byte per item, 1 when chosen. The items of a definition only add to it; membership bits
  // change in carry_out() alone.
  std::vector<unsigned char> sel_;
  int op_ = 0;       // pending operator, 0 before the first
  int group_ = 0;    // its group
  int lo_ = 0, hi_;  // the current range of characters (the block), else all items
  // Number of the block last set by "@", 0 for the whole matrix. Like lo_ and hi_ it is not reset
  // by a new definition, so in "=3 @2 5 =4 1" the final 1 still counts from the start of block 2.
  int block_ = 0;
  bool optimised_ = false;

  bool trees() const { return k_.which == GroupKind::Trees; }
  void begin_definition(int op);
  void read_group_name();
  void preset_selection();
  void carry_out();
  void finish();
  void item(int c);
  void numbers();
  void brackets(int open);
  void random();
  void at();
  void block_context();
  void tree_node();
  void word_item();
  void select_by_name(const std::string& word, bool substring);
  void state_condition();
  bool character_condition(const std::string& word);
  void value_condition(const std::string& word);
  void optimise(int tree, bool plain_lengths);
  // Selects item i (nothing when it lies beyond the items).
  void pick(int i) {
    if (i >= 0 && i < k_.count) sel_[static_cast<size_t>(i)] = 1;
  }
};

// Each operator closes the definition before it and opens its own. In "=1 0 3 >2 5;" the ">"
// writes group 1 and starts group 2, and the ";" makes finish() write group 2. The ";" is only
// peeked at, so the caller still finds it.
void GroupReader::run() {
  for (;;) {
    const int c = peep();
    if (c == EOF || c == ';') {
      finish();
      return;
    }
    if (c == '=' || c == '<' || c == '>') {
      gtch();
      // Must come before begin_definition(), which overwrites the operator, the group and the
      // selection that this call uses. At the first operator nothing is pending and it returns at
      // once.
      carry_out();
      begin_definition(c);
      continue;
    }
    item(c);
  }
}

// The operator is taken; reads the group number and the name.
void GroupReader::begin_definition(int op) {
  int n;
  bool slash = false;
  if (trees() && peep() == '/') {
    gtch();
    n = *k_.next_auto - 1;  // the group of the last automatic filing
    slash = true;
  } else {
    n = gtnu();
  }
  if (n < 0 && !slash) errmsg("Must give number of", k_.kind, "group to define");
  // The only range check on the group: the name buffers and the group words are later indexed with
  // group_ unchecked.
  if (n < 0 || n >= k_.ngroups) {
    if (trees()) myerr("Can't define more than %i groups of trees (0-%i)", k_.ngroups, k_.ngroups - 1);
    errmsg("Can't define more than 32", k_.kind, "groups", "(0-31)");
  }
  op_ = op;
  // Set before the name is read, because read_group_name() picks its buffer by it; random() also
  // looks at the group and the operator.
  group_ = n;
  if (gotc('(')) read_group_name();
  // Each definition starts from an empty selection, so items chosen for the previous group do not
  // carry over.
  std::fill(sel_.begin(), sel_.end(), 0);
  // Trees get the window's and the script's choices in finish() instead, added to the items that
  // were typed.
  if (!trees()) preset_selection();
}

// The name in parentheses, the "(" taken, written straight into the group's
// name buffer.
void GroupReader::read_group_name() {
  char* name = k_.names[group_];
  int len = 0;
  int c = gtnb();
  for (;;) {
    if (c == ')' || c == EOF) break;
    // Only the first word is kept: "(big ones)" names the group "big", and the rest is skipped
    // through the closing parenthesis.
    if (isblank32(c)) {
      drop_rest_of_name();
      break;
    }
    if (in_set(c, NAME_ENDS)) {
      // The name is built in the live buffer, so it is closed before the error to leave a proper
      // string there. The old name is already overwritten by then.
      name[len] = '\0';
      errmsg("Found illegal character when reading group name");
    }
    name[len++] = static_cast<char>(c);
    // Stops with one byte left for the terminating zero; the characters that do not fit are
    // dropped.
    if (len >= Namesize - 1) {
      drop_rest_of_name();
      break;
    }
    c = gtch();
  }
  name[len] = '\0';
  // Empty parentheses give a default name, such as "Group_7" for group 7.
  if (!len) std::snprintf(name, static_cast<size_t>(Namesize), "Group_%i", group_);
}

// The window's selection, or a C script's list, starts the selection.
void GroupReader::preset_selection() {
  // With this switch on, the script's list is not looked at, even when the window offers no
  // selection. Hosts have neither list and start empty.
  if (use_menuscopes) {
    const int* list = k_.which == GroupKind::Taxa         ? tree_hooks.selection(ItemKind::Taxon)
                      : k_.which == GroupKind::Characters ? tree_hooks.selection(ItemKind::Character)
                                                          : nullptr;
    if (list)
      for (int i = 0; i < k_.count; ++i) sel_[static_cast<size_t>(i)] = list[i] != 0;
    return;
  }
  const unsigned char* list = k_.which == GroupKind::Taxa         ? pico_hooks.item_list(ItemKind::Taxon)
                              : k_.which == GroupKind::Characters ? pico_hooks.item_list(ItemKind::Character)
                                                                  : nullptr;
  if (list)
    for (int i = 0; i < k_.count; ++i) sel_[static_cast<size_t>(i)] = list[i] != 0;
}

// "=" rewrites the bit of every item, while ">" and "<" touch only the chosen ones. With members
// {1, 2} and selection {2, 3}, "=" leaves {2, 3} and reports 2, ">" leaves {1, 2, 3} and reports
// 1, and "<" leaves {1} and reports 1.
void GroupReader::carry_out() {
  if (!op_) return;
  const int g = group_;
  int changed = 0;
  for (int i = 0; i < k_.count; ++i) {
    const bool chosen = sel_[static_cast<size_t>(i)] != 0;
    // Read before put() changes the bit, so that ">" and "<" count real changes and not items that
    // were already in or out.
    const bool had = k_.in(i, g);
    if (op_ == '=') {
      k_.put(i, g, chosen);
      // For "=" the count is the size of the new group, whether or not its items belonged to it
      // before.
      changed += chosen;
    } else if (chosen) {
      if (op_ == '>' ? !had : had) ++changed;
      k_.put(i, g, op_ == '>');
    }
  }
  // The group counts as defined even when nothing was chosen or "<" took out its last item; only
  // undefining clears this bit.
  k_.define(g, true);
  const char* done = op_ == '<' ? "removed" : "added";
  switch (k_.which) {
    case GroupKind::Trees:
      joinem("Tree group ", g, ": ", changed, " tree(s) ", done);
      // The next automatic filing goes to the group after this one and wraps round: with 32
      // groups, "=31" sets it to 0.
      if (op_ == '=') *k_.next_auto = g + 1 == k_.ngroups ? 0 : g + 1;
      break;
    case GroupKind::Characters:
      joinem("Character ", "group ", g, ": ", changed, " ", k_.kind, " ", done);
      break;
    case GroupKind::Hosts:
      joinem("Host ", "group ", g, ": ", changed, " ", k_.kind, " ", done);
      break;
    default:
      joinem("Taxon ", "group ", g, ": ", changed, " ", k_.kind, " ", done);
      break;
  }
  newln();
  // Makes a second call do nothing until another operator is read.
  op_ = 0;
}

// At ";": trees take the window's selection and a C script's list into the
// last definition; then the definition is carried out.
void GroupReader::finish() {
  // Without a pending definition there is no group to receive the lists, so they are ignored.
  if (trees() && op_) {
    const unsigned char* script_list = pico_hooks.item_list(ItemKind::Tree);
    const int* window_list = use_menuscopes ? tree_hooks.selection(ItemKind::Tree) : nullptr;
    for (int i = 0; i < k_.count; ++i) {
      if (window_list && window_list[i]) sel_[static_cast<size_t>(i)] = 1;
      if (script_list && script_list[i]) sel_[static_cast<size_t>(i)] = 1;
    }
  }
  if (optimised_) {
    // Cleared first so that the destructor does not drop the same memory again. The scores can go
    // before carry_out(), which needs only the selection.
    optimised_ = false;
    data_needs.drop_scores(false);
  }
  carry_out();
}

// c has only been peeked at, and the reader chosen here takes it from the input. Numbers, brackets
// and "*" work alike for all kinds; anything else goes to the condition reader for trees, so "@"
// and item names never reach the branches below for them.
void GroupReader::item(int c) {
  if (isdig(c) || c == '.') {
    numbers();
  } else if (c == '[' || c == '{') {
    brackets(c);
  } else if (c == '*') {
    random();
  } else if (trees()) {
    // Both arguments are shared with the reader: the condition marks trees straight in the
    // selection and tells through the flag whether there is memory to drop.
    k_.tree_condition(sel_, optimised_);
  } else if (c == '@') {
    at();
  } else if (in_set(c, BAD_ITEM_START)) {
    gtch();
    myerr("Unexpected %c symbol when reading group", c);
  } else {
    word_item();
  }
}

// A number or range, with "/Z" for every Z-th item; characters count from
// the start of the current block.
void GroupReader::numbers() {
  const char* what = k_.which == GroupKind::Taxa         ? "taxon"
                     : k_.which == GroupKind::Characters ? "character"
                     : k_.which == GroupKind::Hosts      ? "host"
                                                         : "tree";
  // The limits are relative to the current range: in a block of characters 100 to 149 the allowed
  // numbers are 0 to 49, and 3 stands for character 103.
  getscope(0, hi_ - lo_ - 1, what);
  const int a = scopis[0], b = scopis[1];
  int zap = 1;
  if (gotc('/')) {
    zap = gtnu();
    // A step of 0 would never reach the end of the range and a negative one would walk away from
    // it.
    if (zap < 1) errmsg("Zap must be > 0");
  }
  // A range of 2 to 10 with "/4" picks 2, 6 and 10. The wide counter keeps a very large step from
  // overflowing when it is added to i.
  for (long long i = a; i <= b; i += zap) pick(lo_ + static_cast<int>(i));
}

// "[...]": items in every group referred to; "{...}": items in at least one.
void GroupReader::brackets(int open) {
  gtch();
  const int close = open == '[' ? ']' : '}';
  // References are gathered first and items judged afterwards, since "[...]" can be decided only
  // when all groups are known.
  std::vector<char> refs(static_cast<size_t>(k_.ngroups), 0);
  for (;;) {
    const int c = peep();
    if (c == close) {
      gtch();
      break;
    }
    if (isdig(c) || c == '.') {
      getscope(0, k_.ngroups - 1, trees() ? "tree group" : "group");
      for (int g = scopis[0]; g <= scopis[1]; ++g) refs[static_cast<size_t>(g)] = 1;
      continue;
    }
    if (trees() && in_set(c, BAD_TREE_REF_START)) {
      gtch();
      myerr("Unexpected %c symbol when reading group", c);
    }
    const std::string word = read_item_word();
    // This also ends the loop at the end of input and at a wrong closing bracket, as in "[1}",
    // where the word comes back empty.
    if (word.empty()) errmsg("Must specify name or number for goup");
    bool found = false;
    // All groups are compared without stopping at the first match, so one word may refer to
    // several groups.
    for (int g = 0; g < k_.ngroups; ++g)
      if (!namediff(word.c_str(), k_.names[g])) refs[static_cast<size_t>(g)] = found = true;
    if (!found && typo_questions()) {
      for (int g = 0; g < k_.ngroups; ++g) {
        const int answer = needwunsch_typo(word.c_str(), k_.names[g], trees() ? "tree-group" : "group");
        // A negative answer ends the questions; an answer of 1 accepts the name, and the remaining
        // names are still offered.
        if (answer < 0) break;
        if (answer == 1) refs[static_cast<size_t>(g)] = found = true;
      }
    }
    if (!found) {
      if (trees()) errmsg("Name", word, "doesn't match any tree group name");
      errmsg("Name", word, "doesn't match any group name");
    }
  }
  // An item in groups 1 and 3 meets "[1 3]" and "{1 4}" but not "[1 4]". With no references "[]"
  // takes every item and "{}" none. The bits read include definitions carried out earlier in the
  // command, but not the pending one.
  for (int i = 0; i < k_.count; ++i) {
    bool every = true, some = false;
    for (int g = 0; g < k_.ngroups; ++g) {
      if (!refs[static_cast<size_t>(g)]) continue;
      if (k_.in(i, g))
        some = true;
      else
        every = false;
    }
    if (open == '[' ? every : some) sel_[static_cast<size_t>(i)] = 1;
  }
}

// "*N": N items at random among those the pending operator can change.
void GroupReader::random() {
  gtch();
  randinit();
  const int n = gtnu();
  if (n < 0 || n > k_.count)
    errmsg("In group definition, \"*\" must be followed by the number of", k_.kind, "to select, 1 -", k_.count);
  std::vector<int> candidates;
  // Items already in the selection are not left out, so a draw may hit one of them and add fewer
  // than N new items.
  for (int i = 0; i < k_.count; ++i) {
    const bool had = k_.in(i, group_);
    if (op_ == '=' || (op_ == '>' && !had) || (op_ == '<' && had)) candidates.push_back(i);
  }
  const int m = static_cast<int>(candidates.size());
  // Cannot happen with "=", where every item is a candidate and n is at most the count; so any
  // operator but ">" gets the message about removing.
  if (m < n) {
    if (op_ == '>') {
      if (trees()) errmsg("Cannot add", n, "trees at random to group: only", m, "trees are outside group!");
      errmsg("Cannot add", n, k_.kind, " at random to group: only", m, k_.kind, "are outside group!");
    }
    if (trees()) errmsg("Cannot remove", n, "trees at random from group: only", m, "trees in group!");
    errmsg("Cannot remove", n, k_.kind, "at random from group: only", m, k_.kind, "in group!");
  }
  if (ranseed != -1) randinit();
  // Shuffles from the end down, exchanging place k - 1 with one of the places 0 to k - 1. The
  // first n entries are then n different items.
  for (int k = m; k >= 1; --k)
    std::swap(candidates[static_cast<size_t>(k - 1)], candidates[static_cast<size_t>(std::rand() % k)]);
  for (int i = 0; i < n; ++i) sel_[static_cast<size_t>(candidates[static_cast<size_t>(i)])] = 1;
}

void GroupReader::at() {
  gtch();
  if (k_.which == GroupKind::Hosts) errmsg("@ can't be used in reference to hosts");
  if (k_.which == GroupKind::Characters)
    block_context();
  else
    tree_node();
}

// "@B": data block B becomes the current range of characters.
void GroupReader::block_context() {
  const int b = read_block_ref();
  block_ = b;
  if (!b) {
    lo_ = 0;
    hi_ = k_.count;
    return;
  }
  // The range is the first unbroken run of the block, so its characters must lie side by side.
  // With blocks 1 1 2 2 2 3, "@2" gives lo_ 2 and hi_ 5. A block without characters gives an empty
  // range at nc.
  int i = 0;
  while (i < nc && charcodes[i].block != b) ++i;
  lo_ = i;
  while (i < nc && charcodes[i].block == b) ++i;
  hi_ = i;
}

// "@T N": the taxa of tree T at or below node N.
void GroupReader::tree_node() {
  const int t = gtnu();
  // The tree and the node are checked before either is used to reach the tree's array.
  isatree(t);
  const int node = gtnu();
  isanod(node, t);
  const int* tree = tree_hooks.tree(t);
  // Nodes below nt are the taxa themselves, so such a node selects just that taxon.
  if (node < nt) {
    pick(node);
    return;
  }
  // A taxon whose entry in the tree array is 0 is passed over before is_below() is asked about it.
  for (int i = 0; i < nt; ++i)
    if (tree[i] && is_below(tree, i, node)) pick(i);
}

void GroupReader::word_item() {
  bool substring = false;
  // The ":" also turns off the special words: ":len" looks for names containing "len" and does not
  // start a length condition.
  if (peep() == ':') {
    gtch();
    substring = true;
  }
  const std::string word = read_item_word();
  if (!substring) {
    if (k_.which == GroupKind::Hosts) {
      // "parent" is special only in a slave run; elsewhere it is looked up as an ordinary host
      // name.
      const bool special = word == "myself" || word == "master" || (word == "parent" && iamslave);
      if (special) {
        pick(word == "master" ? 0 : parallel_hooks.host_named(word));
        return;
      }
    }
    if (k_.which == GroupKind::Taxa && word == "char") {
      state_condition();
      return;
    }
    // When this returns false it has read nothing further, so the word can still be tried as a
    // name.
    if (k_.which == GroupKind::Characters && character_condition(word)) return;
  }
  select_by_name(word, substring);
}

// Every item of the current range whose name begins with the word (or
// contains it, after ":").
void GroupReader::select_by_name(const std::string& word, bool substring) {
  bool found = false;
  // Guards against a kind without names as well as single items whose name is null or empty; none
  // of these can match.
  auto named = [&](int i) { return k_.itemnames && k_.itemnames[i] && *k_.itemnames[i]; };
  for (int i = lo_; i < hi_; ++i) {
    if (!named(i)) continue;
    const char* name = k_.itemnames[i];
    if (substring ? find_isinstring_all_low(name, word.c_str()) : !namediff(word.c_str(), name)) {
      sel_[static_cast<size_t>(i)] = 1;
      found = true;
    }
  }
  // Corrections are offered only for a plain word, never for a ":" search, and only within the
  // current range.
  if (!found && !substring && typo_questions()) {
    for (int i = lo_; i < hi_; ++i) {
      if (!named(i)) continue;
      const int answer = needwunsch_typo(word.c_str(), k_.itemnames[i], k_.kind);
      if (answer < 0) break;
      if (answer == 1) {
        sel_[static_cast<size_t>(i)] = 1;
        found = true;
      }
    }
  }
  if (!found) {
    if (block_) errmsg(word, "doesn't match any name for", k_.kind, "in block", block_);
    errmsg(word, "doesn't match any name for", k_.kind);
  }
}

// "char C OP states": the taxa whose cell of character C compares so with
// the states given.
void GroupReader::state_condition() {
  int ch;
  // A leading digit always means a number, so a character whose name starts with a digit must be
  // given by its number.
  if (isdig(peep())) {
    ch = gtnu();
    isachar(ch);
  } else {
    if (!charnames) errmsg("Expected character number");
    std::string word;
    // The name runs up to a blank and not to the operator: "char eyes =" reads "eyes", but "eyes="
    // would be one word.
    for (int c = gtnb(); c != EOF && !isblank32(c); c = gtch()) word += static_cast<char>(c);
    ch = -1;
    // Stops at the first match, since the condition compares a single character; names of items,
    // in contrast, may select several.
    for (int i = 0; i < nc && ch < 0; ++i)
      if (charnames[i] && !namediff(word.c_str(), charnames[i])) ch = i;
    if (ch < 0 && typo_questions()) {
      for (int i = 0; i < nc && ch < 0; ++i) {
        if (!charnames[i]) continue;
        const int answer = needwunsch_typo(word.c_str(), charnames[i], "taxa");
        if (answer < 0) break;
        if (answer == 1) ch = i;
      }
    }
    if (ch < 0) myerr("No character named \"%s\"", word);
  }
  const int op = gtnb();
  if (op != '=' && op != '<' && op != '>') errmsg("Expected symbols \"=\", \">\" or \"<\" after number of \"char\"");
  const CharCode& cc = charcodes[ch];
  // Only discrete states can be written as symbols.
  if (cc.continuous || cc.datatype == 8 || cc.datatype == 16)
    errmsg("Condition \"char\" needs a numeric, DNA or protein character; character", ch, "is not");
  uint32_t states = 0;
  {
    // The inner braces matter: the data set's table must be back before the cells are compared
    // with MISSING below.
    ReadingTableKeeper keep;
    // Data types other than 2 and 4 have their symbols read with the table of type 1.
    data_type = cc.datatype == 2 || cc.datatype == 4 ? cc.datatype : 1;
    celldim = data_type == 2 ? 1 : 4;
    initialize_mask();
    // Taken after the table is rebuilt and before it is restored: these are the missing and
    // inapplicable sets as the temporary table writes them.
    const uint32_t wide_missing = MISSING, wide_inapp = static_cast<uint32_t>(INAPPSET);
    // Turns a symbol into a set comparable with the matrix cells. The two special sets are
    // exchanged for the data set's own, and any other set is cut down to the bits of the data
    // set's missing set.
    auto symbol = [&](int c) {
      if (c == '?') return keep.missing();
      const uint32_t set = c >= 0 && c < 256 ? tmpmask[c] : 0u;
      if (!set) myerr("Unrecognized symbol: %c\n", c);
      if (set == wide_missing) return keep.missing();
      if (set == wide_inapp) return keep.inappset();
      return set & keep.missing();
    };
    int c = gtnb();
    if (c == '[') {
      // End of input is looked up as ";", so a list without its "]" is refused if the table has no
      // states for that character. The sets are joined: 1 and 4 give 5.
      for (c = gtnb(); c != ']'; c = gtnb()) states |= symbol(c == EOF ? ';' : c);
    } else {
      states = symbol(c == EOF ? ';' : c);
    }
  }
  // Cells are compared as whole bit sets read as unsigned numbers. "=" asks for exactly the same
  // set, so with states 5 a cell holding 1 does not match.
  for (int t = 0; t < nt; ++t) {
    const uint32_t cell = matrix_cell(t, ch);
    // A missing cell is not judged by its numeric value; it counts only when the condition itself
    // asks for missing.
    if (cell == MISSING && states != MISSING) continue;
    if ((op == '=' && cell == states) || (op == '<' && cell < states) || (op == '>' && cell > states)) pick(t);
  }
}

// The character conditions; false when the word is none of them.
bool GroupReader::character_condition(const std::string& word) {
  static const char* const value_words[] = {"len", "homo", "score", "max", "min"};
  for (const char* w : value_words)
    if (word == w) {
      value_condition(word);
      return true;
    }
  static const char* const other_words[] = {"type", "links", "complex", "alnset", "alngrp"};
  bool other = false;
  for (const char* w : other_words) other = other || word == w;
  // Returns before any input is taken, as word_item() relies on.
  if (!other) return false;
  if (gtnb() != '=') myerr("String \"%s\" must be followed by = symbol", word);
  if (word == "type") {
    std::string type;
    for (int c = gtnb(); c != EOF; c = gtch()) {
      if (isblank32(c)) break;
      if (in_set(c, TYPE_WORD_ENDS) || static_cast<int>(type.size()) == TYPE_WORD_SIZE) {
        ungtch();
        break;
      }
      type += static_cast<char>(c);
    }
    // Asked only after the datatype is known to be 16, because fits() tests that first.
    auto dims = [](int i) { return data_kind(CharKind::landmarks).dims(i); };
    // The types overlap: an additive continuous character of datatype 1 without a cost matrix fits
    // "1d", "add" and "cont". A new type must be entered here and in the list below, or it is
    // refused or selects nothing.
    auto fits = [&](int i) {
      const CharCode& cc = charcodes[i];
      if (type == "1d") return cc.datatype != 16;
      if (type == "2d") return cc.datatype == 16 && dims(i) == 2;
      if (type == "3d") return cc.datatype == 16 && dims(i) == 3;
      if (type == "land") return cc.datatype == 16;
      if (type == "add") return cc.additive && !cc.sankoff;
      if (type == "nonadd") return !cc.additive && !cc.sankoff;
      if (type == "sank") return cc.sankoff != 0;
      if (type == "cont") return cc.continuous != 0;
      if (type == "dna") return cc.datatype == 2;
      if (type == "prot") return cc.datatype == 4;
      if (type == "num") return cc.datatype == 1 && !cc.continuous;
      if (type == "disc") return cc.datatype != 16 && !cc.continuous;
      return false;
    };
    static const char* const types[] = {"1d",   "2d",   "3d",  "land", "add", "nonadd",
                                        "sank", "cont", "dna", "prot", "num", "disc"};
    // Checked before the loop, as an unknown word would otherwise just select nothing without a
    // message.
    if (std::none_of(std::begin(types), std::end(types), [&](const char* t) { return type == t; }))
      errmsg("Unknown character type", type, "after \"type=\"");
    // Goes over all characters: the current block limits numbers and names, not the conditions.
    for (int i = 0; i < nc; ++i)
      if (fits(i)) pick(i);
  } else if (word == "links") {
    const DataKind& links = data_kind(CharKind::links);
    const int complexes = links.find_units();
    const int c = gtnu();
    isachar(c);
    // find_units() is called before any unit is asked for; when it finds none, nothing is
    // selected.
    const int x = complexes > 0 ? links.unit_of(c) : -1;
    // Without this test a character that has no complex could match all the others that have none.
    if (x >= 0)
      for (int i = 0; i < nc; ++i)
        if (links.unit_of(i) == x) pick(i);
  } else if (word == "complex") {
    const DataKind& links = data_kind(CharKind::links);
    const int complexes = links.find_units();
    const int x = gtnu();
    if (x >= complexes) myerr("No complex %i", x);
    isachar(x);
    if (complexes > 0)
      for (int i = 0; i < nc; ++i)
        if (links.unit_of(i) == x) pick(i);
  } else {
    data_kind(CharKind::links).alignment_set_characters(word, [this](int c) { pick(c); });
  }
  return true;
}

// "len T", "homo T", "score T", "max", "min", then OP value or a range.
void GroupReader::value_condition(const std::string& word) {
  // Stays -1 for "max" and "min", which come from the character itself and need no scoring.
  int tree = -1;
  if (word == "len" || word == "homo" || word == "score") {
    tree = gtnu();
    isatree(tree);
  }
  int op = gtnb();
  double a = 0, b = 0;
  if (op == '(') {
    {
      const Keep<int> keep = keep_doing_quotes(1);  // the comma must stay a comma
      a = gtdouble();
      if (gtnb() != ',') errmsg("Ranges must be given as two values separated by comma");
    }
    b = gtdouble();
    if (gtnb() != ')') errmsg("Need closing parenthesis after second value of range");
    // The limits may come in either order: (9,3) means the same as (3,9).
    if (b < a) std::swap(a, b);
  } else if (op == '=' || op == '<' || op == '>') {
    if (op != '=') {
      // Only the very next character can make "<=" or ">=". They are passed to issatisf() as "["
      // and "]" so that the operator stays a single character.
      const int c = gtch();
      if (c == '=')
        op = op == '<' ? '[' : ']';
      else
        unget_unless_eof(c);
    }
    a = gtdouble();
  } else {
    myerr("String \"%s\" must be followed by =, <, >, or ( symbols", word);
  }
  // Scoring waits until the whole condition has been read, so a mistake in the operator or values
  // is reported before any work is done.
  if (tree >= 0) optimise(tree, word != "score");
  for (int i = 0; i < nc; ++i) {
    const CharCode& cc = charcodes[i];
    // Inactive characters are never selected by these conditions.
    if (!cc.active) continue;
    const bool cont = cc.continuous != 0;
    double v;
    // Continuous characters keep their values in fields of their own. "homo" is the excess over
    // the minimum: 7 steps with a minimum of 3 give 4. "score" compares the fit under implied
    // weighting and otherwise the same steps as "len".
    if (word == "len")
      v = cont ? cc.auxsteps : cc.cursteps;
    else if (word == "homo")
      v = cont ? cc.auxsteps - cc.contmin : cc.cursteps - cc.minsteps;
    else if (word == "score")
      v = dopiwe ? cc.charfit : cont ? cc.auxsteps : cc.cursteps;
    else if (word == "max")
      v = cont ? cc.contmax : static_cast<double>(static_cast<uint32_t>(cc.maxsteps));
    else
      v = cont ? cc.contmin : cc.minsteps;
    if (issatisf(op, a, b, v)) pick(i);
  }
}

// Scores tree T so that every character holds its steps on it; implied
// weighting is off for plain lengths.
void GroupReader::optimise(int tree, bool plain_lengths) {
  Keep<int> keep_piwe(weighting_switches.dopiwe);
  if (plain_lengths) weighting_switches.dopiwe = 0;
  // The second argument is true only for the first scoring of the command; later conditions reuse
  // the memory it prepared.
  data_needs.score_characters(tree, !optimised_);
  optimised_ = true;
}

// The kind of the 32-group arrays given.
GroupKind kind_of(uint32_t* groups, char** names, int count, const char* kind, char** itemnames) {
  GroupKind k;
  // The kind is recognised by the address of the membership array, so callers must pass the live
  // array: a copy of the taxon words would be taken for hosts. A null array counts as taxa.
  k.which = groups && groups == chargroup  ? GroupKind::Characters
            : groups && groups != taxgroup ? GroupKind::Hosts
                                           : GroupKind::Taxa;
  k.kind = kind;
  k.count = std::max(count, 0);
  k.names = names;
  k.itemnames = itemnames;
  k.words = groups;
  k.defined = k.which == GroupKind::Characters ? &data_set.chargroupdef
              : k.which == GroupKind::Hosts    ? data_needs.host_groups_defined()
                                               : &data_set.taxgroupdef;
  return k;
}

}  // namespace

// The reader lives only for this call, so its destructor has released any scoring memory by the
// time the caller goes on.
void read_group_definitions(const GroupKind& k) { GroupReader(k).run(); }

void undefine_group_list(const GroupKind& k) {
  const bool trees = k.which == GroupKind::Trees;
  // Clears the memberships as well as the defined bit, so a later ">" on the same number starts
  // from an empty group.
  auto undefine = [&](int g) {
    k.define(g, false);
    for (int i = 0; i < k.count; ++i) k.put(i, g, false);
  };
  const int named = std::min(k.ngroups, 32);  // names reach the first 32 groups
  for (;;) {
    const int c = peep();
    if (c == EOF || c == ';') return;
    if (isdig(c) || c == '.') {
      // Numbers reach every group of the kind, so a tree group beyond 31 can be undefined only
      // this way.
      getscope(0, k.ngroups - 1, trees ? "tree-group" : "group");
      for (int g = scopis[0]; g <= scopis[1]; ++g) undefine(g);
      continue;
    }
    if (!getdastr()) myerr("Found allien character (%c) when expecting group name", c);
    const std::string word = cmdname;
    bool found = false;
    // Every group bearing the name is undefined, not just the first.
    for (int g = 0; g < named; ++g)
      if (!namediff(word.c_str(), k.names[g])) {
        undefine(g);
        found = true;
      }
    if (!found && typo_questions()) {
      for (int g = 0; g < named; ++g) {
        const int answer = needwunsch_typo(word.c_str(), k.names[g], trees ? "tree-group" : "group");
        if (answer < 0) break;
        if (answer == 1) {
          undefine(g);
          found = true;
        }
      }
    }
    if (!found) {
      if (trees) errmsg("No tree group named", word);
      errmsg("No group named", word);
    }
  }
}

void write_groups(const GroupKind& k) {
  // The mode depends on the next unread character, whoever the caller is.
  const int c = peep();
  const bool as_command = c == '*' || c == '!';
  if (as_command) gtch();
  const char* indent = "       ";
  if (!as_command) {
    const char* unit = k.which == GroupKind::Characters ? "chars." : k.kind;
    const int per_line = k.itemnames ? 5 : 10;
    joinem(" \n");
    joinem("Groups of ", k.kind, ":");
    joinem(" \n");
    joinem(" \n");
    bool any = false;
    for (int g = 0; g < k.ngroups; ++g) {
      if (!k.is_defined(g)) continue;
      any = true;
      int members = 0;
      // Members are counted in a pass of their own because the heading with the count is written
      // before them.
      for (int i = 0; i < k.count; ++i) members += k.in(i, g);
      joinem(fmt("    %s (group %i, %i %s):", k.names[g], g, members, unit));
      joinem(" \n");
      joinem(indent);
      int shown = 0;
      for (int i = 0; i < k.count; ++i) {
        if (!k.in(i, g)) continue;
        // Separators go before an item, so no comma trails; with five per line, the break comes
        // before the sixth and eleventh.
        if (shown) {
          if (shown % per_line == 0)
            joinem(",", " \n", indent);
          else
            joinem(", ");
        }
        if (k.which == GroupKind::Trees) {
          joinem(fmt("%4i", i));
        } else if (k.itemnames && k.itemnames[i] && *k.itemnames[i]) {
          joiname(k.itemnames[i]);
          joinem(" (", i, ")");
        } else {
          joinem(i);
        }
        ++shown;
      }
      if (shown)
        joinem(" \n");
      else
        joinem("(empty)");
      joinem(" \n");
    }
    if (!any) spewem("   none defined!");
    return;
  }
  // "!" leaves out inactive taxa and characters and numbers the rest from 0.
  const bool active_only = c == '!' && (k.which == GroupKind::Taxa || k.which == GroupKind::Characters);
  // Number under which each item is written, -1 for those left out. With activity 1 0 1 1 and "!",
  // the numbers are 0, -1, 1 and 2.
  std::vector<int> number(static_cast<size_t>(k.count));
  int next = 0;
  for (int i = 0; i < k.count; ++i) {
    bool active = true;
    if (active_only) active = k.which == GroupKind::Taxa ? taxact[i] != 0 : charcodes[i].active != 0;
    number[static_cast<size_t>(i)] = active ? next++ : -1;
  }
  const char* word = k.which == GroupKind::Taxa         ? "agroup"
                     : k.which == GroupKind::Characters ? "xgroup"
                     : k.which == GroupKind::Hosts      ? "pxol hgroup"
                                                        : "tgroup";
  spewem(word);
  joinem(" \n");
  joinem(" \n");
  for (int g = 0; g < k.ngroups; ++g) {
    if (!k.is_defined(g)) continue;
    // Writes the form that read_group_definitions() takes: operator, number, name in parentheses,
    // then the members. One ";" after the last group ends them all.
    joinem("=", g, " (", k.names[g], ") ", indent);
    for (int i = 0; i < k.count; ++i) {
      if (!k.in(i, g) || number[static_cast<size_t>(i)] < 0) continue;
      // Taxa go through gimetax() with their real index, except after "!" without taxon names,
      // when the new numbers are needed.
      if (k.which == GroupKind::Taxa && (usetaxnames || !active_only))
        gimetax(i);
      else
        joinem(number[static_cast<size_t>(i)], " ");
    }
    joinem(" \n");
  }
  joinem(" \n");
  joinem(";");
  joinem(" \n");
}

void rd_taxchargroup(uint32_t* groups, char** names, int count, const char* kind, char** itemnames) {
  nodaterror("defining group");
  if (!groups || !names) return;  // the arrays of the kind are not laid out
  group_command(kind_of(groups, names, count, kind, itemnames));
}

// Decides by the first character alone. "-" and "/" are taken here, while "*", "!" and the
// operators stay unread, because write_groups() and the reader look at them again.
void group_command(const GroupKind& k) {
  const int c = peep();
  if (c == ';' || c == '*' || c == '!' || c == EOF) {
    write_groups(k);
  } else if (c == '-') {
    gtch();
    undefine_group_list(k);
  } else if (c == '/' && k.which == GroupKind::Characters) {
    gtch();
    set_block_chargroups();
  } else if (c == '=' || c == '>' || c == '<') {
    read_group_definitions(k);
  } else {
    errmsg("Must use =, > or <");
  }
}

// membership must point to 32-bit words, one per item, since it is cast without a check.
void reportgroups(const char* kind, int count, char** names, void* membership, char** itemnames) {
  if (!names || !membership) return;
  write_groups(kind_of(static_cast<uint32_t*>(membership), names, count, kind, itemnames));
}

void agroupcom() { rd_taxchargroup(taxgroup, taxgroupname, nt, "taxa", taxname); }

void xgroupcom() { rd_taxchargroup(chargroup, chargroupname, nc, "characters", charnames); }

// Gives 0, that is no groups, for a taxon out of range or when the array is not laid out, so
// callers need not check first.
uint32_t taxgroup_word(int taxon) { return taxgroup && taxon >= 0 && taxon < nt ? taxgroup[taxon] : 0; }

uint32_t chargroup_word(int character) {
  return chargroup && character >= 0 && character < nc ? chargroup[character] : 0;
}

// Does not ask whether the group is defined; null means only that there is no such group or no
// name array.
const char* taxgroup_name(int g) { return taxgroupname && g >= 0 && g < 32 ? taxgroupname[g] : nullptr; }

const char* chargroup_name(int g) { return chargroupname && g >= 0 && g < 32 ? chargroupname[g] : nullptr; }
