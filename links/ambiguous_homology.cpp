// Sets of ambiguous homology: the table of sets laid out with the data, the
// definition read after "xlinks ==", references to sets by number or name,
// the per-character entries that tell which set, level and part a character
// belongs to, and the alignment status of the characters of a complex.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"
#include "search/search.h"

// These two pointers are views into vectors owned by table: lay_out_ambaln_sets sets them after
// sizing the vectors, and they stay null when ambiguous homologies are not allowed or there are no
// characters.
AmbalnSet* ambalnbase = nullptr;
int ambalnbassiz = 0;
AmbalnPlace* antiambaln = nullptr;
// Sizes the per-level tables in reset_record and is a factor in uscost_index, so it must not
// change while records exist. The hambaln^ command therefore refuses to change it once a dataset
// is loaded.
int ambaln_max_levels = 5;

namespace {

// The sets of the data set and, per character, the set it belongs to (-1:
// none) and its place; they live and die with the data set.
struct AmbalnTable {
  // Sized once by lay_out_ambaln_sets and not resized afterwards. The pointers returned by
  // get_an_ambaln_set, giveme_ambaln_set and ambaln_of, as well as the subtraction in set_index,
  // depend on the elements staying where they are.
  std::vector<AmbalnSet> sets;
  // Indexed by character, each entry being an index into sets. It is empty when the feature is
  // off, so functions that may run in that state test its size first.
  std::vector<int> ambalnlist;
  std::vector<AmbalnPlace> places;
  // Scratch result of the last check_ambalnsets call, not a standing property of the data: each
  // call rebuilds it for the sets it was asked about.
  std::vector<CharAlnStatus> status;
};
AmbalnTable table;

// A part's mask is a uint32_t with one bit per base part, so 32 is the ceiling for the number of
// base parts; the other per-part tables use the same size.
constexpr int max_parts = 32;
constexpr size_t longest_set_name = 63, longest_part_name = 31;

// Valid only for a reference or pointer to an element of table.sets; a copy of a record would give
// a meaningless index.
int set_index(const AmbalnSet* s) { return static_cast<int>(s - table.sets.data()); }

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The sets in the order of their lowest-numbered character, each once
// (marks 1 become 2 as they are met).
template <class Visit>
bool walk_sets(Visit visit) {
  // Marks are brought to 1 before the walk and again on both ways out, so a walk can trust that 1
  // means "not met yet" and later code sees no leftover 2. A set to which no entry of ambalnlist
  // points is not visited.
  set_base_ambaln_usage();
  for (int c = 0; c < static_cast<int>(table.ambalnlist.size()); ++c) {
    const int s = table.ambalnlist[static_cast<size_t>(c)];
    if (s < 0 || table.sets[static_cast<size_t>(s)].in_use != 1) continue;
    table.sets[static_cast<size_t>(s)].in_use = 2;
    if (visit(table.sets[static_cast<size_t>(s)])) {
      set_base_ambaln_usage();
      return true;
    }
  }
  set_base_ambaln_usage();
  return false;
}

// The record being read and its reading state.
struct SetReader {
  AmbalnSet* set = nullptr;
  int level = 0;         // ambrdlevel
  int defaulted = 0;     // fragsingroup: parts of higher levels that got a default name
  int read_chars = 0;    // curgpsiz: characters of the part being read
  bool started = false;  // a part of level 0 is open
  // Index of the part being read, that is, the last one opened at the current level. It is -1
  // until open_part has run there, which is why read_ambaln opens a part before anything that uses
  // it.
  int part() const { return set->groups[static_cast<size_t>(level)] - 1; }
};

// A definition refused part-way leaves no trace: the record is free again
// and no character points at it.
class FreeUnlessDefined {
 public:
  explicit FreeUnlessDefined(AmbalnSet& s) : set_(s) {}
  // Runs on any exit that unwinds the stack before keep(). Freeing the record and its characters
  // is enough, because reset_record overwrites the remaining fields when the record is next used.
  ~FreeUnlessDefined() {
    if (done_) return;
    set_.in_use = 0;
    const int me = set_index(&set_);
    for (int& e : table.ambalnlist)
      if (e == me) e = -1;
  }
  void keep() { done_ = true; }

 private:
  AmbalnSet& set_;
  bool done_ = false;
};

// Sizes every table for the full number of levels and 32 parts, so the reader can index a level or
// part as soon as it is opened. The defaults carry meaning: a mask of all ones allows every base
// part, and -1 means an unset cost or an unmatched base part. in_use is left to the caller.
void reset_record(AmbalnSet& s) {
  const size_t levels = static_cast<size_t>(ambaln_max_levels);
  s.kind = 1;
  s.allinapp = 0;
  s.realised = 0;
  s.levels = 0;
  s.chars_per_group = 0;
  s.groups.assign(levels, 0);
  s.masks.assign(levels, std::vector<uint32_t>(max_parts, 0xffffffffu));
  // Indexed by level, part and base part. Level 0 is the exception: the origination cost of base
  // part b is at [0][b][0], and the other entries of that row are not filled by the reader.
  s.costs.assign(levels, std::vector<std::vector<int>>(max_parts, std::vector<int>(max_parts, -1)));
  s.part_names.assign(levels, std::vector<std::string>(max_parts));
  s.chars.assign(levels, {});
  s.alignment.assign(levels, std::vector<int>(max_parts, -1));
  s.overwritten.clear();
  if (allow_ustranscosts)
    s.uscosts.assign(levels * max_parts * levels * max_parts, -1);
  else
    s.uscosts.clear();
  s.name = fmt("ALSET%u", n_comp_defd);
}

// Base parts take the letter of their own index. Unnamed parts of higher levels continue after the
// last base letter with one counter shared by all those levels: with 3 base parts (A, B, C) the
// first unnamed part is D and the next E, even if it is on another level. Parts named in braces do
// not use up a letter.
void default_ambgroup_name(SetReader& r) {
  AmbalnSet& s = *r.set;
  int letter = 0;
  if (r.level == 0)
    letter = r.part();
  else
    letter = s.groups[0] + r.defaulted++;
  s.part_names[static_cast<size_t>(r.level)][static_cast<size_t>(r.part())] =
      fmt("%c%i", static_cast<char>('A' + letter), n_comp_defd);
}

// Names the part just opened: a name in braces when "{" is next, else the default.
void set_a_group_name(SetReader& r) {
  if (peep() != '{') {
    default_ambgroup_name(r);
    return;
  }
  gtnb();
  std::string name;
  int c = gtnb();
  // A blank is accepted only where the closing brace comes next, so a name cannot contain blanks.
  // Characters beyond the 31st are read but dropped. Leaving the loop on ";" or end of input falls
  // through to the error below.
  while (c != '}' && c != EOF && c != ';') {
    if (is_blank(c)) {
      if (peep() != '}') myerr("Expected closing braces (%c) at this point", '}');
    } else if (name.size() < longest_part_name) {
      name += static_cast<char>(c);
    }
    c = gtch();
  }
  if (c != '}') myerr("Expected closing braces (%c) at this point", '}');
  r.set->part_names[static_cast<size_t>(r.level)][static_cast<size_t>(r.part())] = name;
}

void chk_gp_stat(const SetReader& r) {
  const AmbalnSet& s = *r.set;
  // Applied to each part as it is closed. The second condition matters when no size is fixed yet:
  // both counts are then 0 and would compare equal, letting an empty part through.
  if (r.read_chars == s.chars_per_group && r.read_chars > 0) return;
  myerr(
      "Error reading list of characters in group \"%s\" (i.e. group nr. %i).\nAll groups of homology must have the "
      "same number of characters.\nIf some characters have no equivalence, then define a column\n(e.g. all-0, or all "
      "inapplicable) for the characters in question...",
      s.part_names[static_cast<size_t>(r.level)][static_cast<size_t>(r.part())], r.part());
}

// A level has at most as many parts as the level before it (counted: the
// parts of the level so far, before the new one).
void chk_num_subord_gps(const SetReader& r, int counted) {
  // Keeps the number of parts from growing with the level, so level 0 is the widest. With 3 base
  // parts, opening a fourth part on level 1 arrives with counted = 3 and is refused. The
  // evaluation of alignments relies on this when it subtracts a level's parts from the base parts.
  if (r.level == 0) return;
  const AmbalnSet& s = *r.set;
  if (counted < s.groups[static_cast<size_t>(r.level - 1)]) return;
  if (r.level == 1)
    errmsg(
        "For characters of uncertain homology, there cannot be more groups\nthan for the level of known homologies "
        "(=level 0). Switching\ndefinitions (e.g. inverting) might fix the problem\n");
  errmsg(
      "For a level of uncertain homology, there cannot be more groups\nthan for the preceding level. Switching "
      "definitions (e.g. \ninverting) might fix the problem\n");
}

void open_part(SetReader& r) {
  AmbalnSet& s = *r.set;
  // The old count is saved because the two calls below need different values: naming goes through
  // part(), which must already point at the new part, while the limit check compares the count
  // before it.
  const int counted = s.groups[static_cast<size_t>(r.level)];
  ++s.groups[static_cast<size_t>(r.level)];
  set_a_group_name(r);
  chk_num_subord_gps(r, counted);
  r.read_chars = 0;
}

// "/" or "{" after characters: the next part of the level.
void next_part(SetReader& r) {
  AmbalnSet& s = *r.set;
  if (s.groups[static_cast<size_t>(r.level)] >= xlinks_allowed)
    myerr("Cannot define more than %i groups per level\n(change to N with \"xlinks=N;\" prior to reading data)",
          xlinks_allowed);
  // The first part closed here fixes the number of characters for the whole set. This has to
  // precede chk_gp_stat, which would otherwise compare that part with 0 and refuse it.
  if (!s.chars_per_group) s.chars_per_group = r.read_chars;
  chk_gp_stat(r);
  open_part(r);
}

void next_level(SetReader& r) {
  AmbalnSet& s = *r.set;
  // Levels run from 0 to ambaln_max_levels - 1, the size of the per-level vectors. With a maximum
  // of 5, four "=" reach level 4 and the fifth is refused.
  if (r.level >= ambaln_max_levels - 1)
    myerr("Cannot set so many levels (current max. is %i, change with \"hambaln^N;\")", ambaln_max_levels);
  // The part being closed belongs to the old level, so it is checked before the level advances;
  // afterwards part() would refer to the new one.
  chk_gp_stat(r);
  ++r.level;
  for (uint32_t& m : s.masks[static_cast<size_t>(r.level)]) m = 0xffffffffu;
  open_part(r);
}

[[noreturn]] void badcosterr() {
  errmsg(
      "The \"[\" symbol in non-base characters must be followed by\nlist of costs:G (where G=base group), for each "
      "group with cost\ndifferent from 1.\n");
}

// A word up to a blank or one of the stoppers (which stays unread).
std::string read_part_word(const char* stoppers) {
  peep();
  std::string word;
  for (int c = gtch(); c != EOF; c = gtch()) {
    if (is_blank(c)) break;
    if (std::strchr(stoppers, c)) {
      ungtch();
      break;
    }
    word += static_cast<char>(c);
  }
  return word;
}

// A base part given by name: the first whose name begins with the word (case ignored); -1 none.
int base_part_named(const AmbalnSet& s, const std::string& word) {
  for (int b = 0; b < s.groups[0]; ++b) {
    const std::string& n = s.part_names[0][static_cast<size_t>(b)];
    // Since any prefix matches, the order of the base parts decides between candidates: with parts
    // named Arm and Armpit, "arm" selects whichever was defined first.
    if (word.size() <= n.size() && !strncasecmp(word.c_str(), n.c_str(), word.size())) return b;
  }
  return -1;
}

int base_part_number(const AmbalnSet& s) {
  const int b = gtnu();
  if (b < 0 || b >= s.groups[0]) myerr("Only %i groups (0-%i) in first level", s.groups[0], s.groups[0] - 1);
  return b;
}

// Turns the -1 of an unset cost into the default of 1, the same reading that the alignment search
// gives to negative costs.
int cost_or_one(int c) { return c < 0 ? 1 : c; }

int read_part_cost() {
  const int cost = gtnu();
  if (cost > most_part_cost) myerr("Costs of parts of ambiguous homology can be 0 to %i", most_part_cost);
  return cost;
}

// Reads the bracketed costs of the open part. On level 0 it is a single origination cost. On
// higher levels it is a list of cost:base pairs, the base given by number or name: "[2:1 3:2]"
// sets a cost of 2 against base part 1 and 3 against base part 2, leaving the others unset.
void read_costs(SetReader& r) {
  AmbalnSet& s = *r.set;
  gtnb();
  auto& costs = s.costs[static_cast<size_t>(r.level)][static_cast<size_t>(r.part())];
  if (r.level == 0) {
    if (!is_digit(peep())) badcosterr();
    costs[0] = read_part_cost();
    if (peep() != ']')
      errmsg("Costs for transition from inapplicable to a base group\nmust be indicated as \"[ C ]\" for each group");
    gtnb();
    return;
  }
  while (peep() != ']') {
    if (!is_digit(peep())) badcosterr();
    const int cost = read_part_cost();
    if (gtnb() != ':') badcosterr();
    int b = 0;
    if (is_digit(peep())) {
      b = base_part_number(s);
    } else {
      const std::string word = read_part_word("];");
      b = base_part_named(s, word);
      if (b < 0) myerr("No group named \"%s\" among base groups", word);
    }
    // The cost is compared with the origination cost of every base part, not just the one named,
    // so the cheapest origination is the limit. An unset origination counts as 1, hence a cost of
    // 2 is accepted only if all base parts were given at least 2.
    for (int g = 0; g < s.groups[0]; ++g) {
      const int base = cost_or_one(s.costs[0][static_cast<size_t>(g)][0]);
      if (cost > base)
        myerr(
            "No cost for transitions between parts (e.g. %i) can be larger\nthan the cost of origination of any part "
            "(i.e. %i)",
            cost, base);
    }
    costs[static_cast<size_t>(b)] = cost;
  }
  gtnb();
}

void read_non_homologs(SetReader& r) {
  AmbalnSet& s = *r.set;
  gtnb();
  if (r.level == 0) errmsg("List of non-homologs can be given for groups of characters beyond the first");
  if (!r.read_chars) errmsg("Did not expect \"!\" at this point (define some groups first)");
  // Each base part listed after "!" has its bit cleared, which forbids matching the open part with
  // it. Bits above the number of base parts stay set and have to be masked off before counting.
  uint32_t& mask = s.masks[static_cast<size_t>(r.level)][static_cast<size_t>(r.part())];
  for (int c = peep(); c != '=' && c != '/' && c != ';' && c != EOF; c = peep()) {
    int b = 0;
    if (is_digit(c)) {
      b = base_part_number(s);
    } else {
      const std::string word = read_part_word(";/=");
      b = base_part_named(s, word);
      if (b < 0) errmsg("Name not found among groups of first level:", word);
    }
    mask &= ~(1u << b);
    // Shifting a 32-bit value by 32 is undefined in C++, so a full set of 32 base parts gets its
    // mask directly.
    const uint32_t base = s.groups[0] >= 32 ? 0xffffffffu : (1u << s.groups[0]) - 1;
    // At least two base parts must remain possible. With 3 base parts, excluding part 0 leaves
    // mask bits 110 and passes; excluding part 1 as well leaves 100, a single choice, and is
    // refused.
    if (std::popcount(mask & base) < 2) errmsg("The group of characters does not have ambiguous homology!");
  }
}

// The part of set s that holds character c.
std::string part_holding(const AmbalnSet& s, int c) {
  for (size_t l = 0; l < s.chars.size(); ++l) {
    const std::vector<int>& list = s.chars[l];
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == c) return s.part_names[l][s.chars_per_group ? i / static_cast<size_t>(s.chars_per_group) : 0];
  }
  return "";
}

[[noreturn]] void char_repeat_error(int c) {
  const AmbalnSet& s = table.sets[static_cast<size_t>(table.ambalnlist[static_cast<size_t>(c)])];
  std::string who = std::to_string(c);
  if (charnames && charnames[c]) who = fmt("%s (%i)", charnames[c], c);
  errmsg("Error reading list of characters: cannot repeat any characters!\nCharacter",
         who + fmt(" is already part of a group (\"%s\")", part_holding(s, c)));
}

void read_character(SetReader& r) {
  AmbalnSet& s = *r.set;
  if (!r.started) {
    r.started = true;
    open_part(r);
  }
  const int c = acharnum();
  if (c < 0 || c >= nc) myerr("No character %i", c);
  if (table.ambalnlist[static_cast<size_t>(c)] >= 0) char_repeat_error(c);
  // Recorded at once rather than at the end of the definition, so a character repeated within the
  // same set is caught as well as one taken by another set. FreeUnlessDefined removes the entry if
  // the definition fails.
  table.ambalnlist[static_cast<size_t>(c)] = set_index(&s);
  s.chars[static_cast<size_t>(r.level)].push_back(c);
  ++r.read_chars;
}

std::string char_with_name(int c) {
  if (charnames && charnames[c]) return fmt("(%s)", charnames[c]);
  return "(unnamed)";
}

// The status of the characters of one set (index si), appended to the member list.
void visit_set_status(int si, std::vector<int>& members) {
  const AmbalnSet& s = table.sets[static_cast<size_t>(si)];
  const int g = s.chars_per_group;
  for (int l = 0; l < s.levels; ++l) {
    const std::vector<int>& list = s.chars[static_cast<size_t>(l)];
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
      const int j = list[static_cast<size_t>(i)];
      members.push_back(j);
      CharAlnStatus& st = table.status[static_cast<size_t>(j)];
      // A level's characters are stored part after part, so the index gives both coordinates. With
      // 2 characters per part, index 3 is position 1 of part 1. The size cannot be 0 for a set
      // that passed chk_gp_stat.
      const int part = i / g, position = i % g;
      if (l == 0) {
        if (s.levels < 2)
          errmsg(
              fmt("In group %s (group %i of level 0), char. %i ", s.part_names[0][static_cast<size_t>(part)], part, j) +
              char_with_name(j) +
              "\ndoes not have any possible homologs. Please\nre-define ambiguities so that every base "
              "character\n(i.e. in level 0) has some possible homolog.");
        st.parts_per_level.assign(static_cast<size_t>(s.levels), 0);
        st.candidates.assign(static_cast<size_t>(s.levels), {});
        bool some = false;
        for (int m = 1; m < s.levels; ++m) {
          const int parts = s.groups[static_cast<size_t>(m)];
          st.parts_per_level[static_cast<size_t>(m)] = static_cast<uint8_t>(parts);
          // Collects the characters at the same position in every part of the level, whether or
          // not the masks allow the match. The masks only decide whether this base part has at
          // least one possible homolog; if it has none, the set is refused.
          for (int p = 0; p < parts; ++p) {
            st.candidates[static_cast<size_t>(m)].push_back(
                s.chars[static_cast<size_t>(m)][static_cast<size_t>(p * g + position)]);
            if ((s.masks[static_cast<size_t>(m)][static_cast<size_t>(p)] >> part) & 1u) some = true;
          }
        }
        if (!some)
          errmsg(
              fmt("In group %s (group %i of level 0), char. %i ", s.part_names[0][static_cast<size_t>(part)], part, j) +
              char_with_name(j) +
              "\ndoes not have any possible homologs. Please\nre-define ambiguities so that every base "
              "character\n(i.e. in level 0) has some possible homolog.");
        st.chosen = -1;
      }
      st.set = si;
      st.part = static_cast<uint8_t>(part);
      st.position = static_cast<uint8_t>(position);
      st.level = static_cast<uint8_t>(l);
    }
  }
  // Only the first character of each base part is marked, with 2 for the first base part and 1 for
  // the rest, so code that goes through a complex can recognise where a set and its base parts
  // begin.
  for (int p = 0; p < s.groups[0]; ++p)
    table.status[static_cast<size_t>(s.chars[0][static_cast<size_t>(p * g)])].base_mark = p == 0 ? 2 : 1;
}

// Under ignored invariant characters: a base character is invariant when it
// and every possible homolog at its position share at most one observed state.
void mark_invariants(int si) {
  const AmbalnSet& s = table.sets[static_cast<size_t>(si)];
  const int g = s.chars_per_group;
  for (int b = 0; b < s.groups[0]; ++b)
    for (int k = 0; k < g; ++k) {
      const int base = s.chars[0][static_cast<size_t>(b * g + k)];
      // The observed states of the base character and its permitted homologs are merged as bits.
      // States 01 and 01 give 01, one state, so the character is invariant; 01 and 10 give 11, so
      // it is not. Having no observed state at all also counts as invariant.
      uint32_t states = static_cast<uint32_t>(charcodes[base].states);
      for (int l = 1; l < s.levels; ++l)
        for (int p = 0; p < s.groups[static_cast<size_t>(l)]; ++p)
          if (s.masks[static_cast<size_t>(l)][static_cast<size_t>(p)] == 0xffffffffu ||
              ((s.masks[static_cast<size_t>(l)][static_cast<size_t>(p)] >> b) & 1u))
            states |= static_cast<uint32_t>(
                charcodes[s.chars[static_cast<size_t>(l)][static_cast<size_t>(p * g + k)]].states);
      table.status[static_cast<size_t>(base)].invariant = std::popcount(states) <= 1;
    }
}

}  // namespace

int AmbalnSet::uscost_index(int l1, int p1, int l2, int p2) const {
  // Flattens four indices in the order first level, first part, second level, second part. With 5
  // levels, (1, 2, 0, 3) gives ((32 + 2) * 5 + 0) * 32 + 3 = 5443. The layout must match the size
  // that reset_record gives to uscosts.
  return ((l1 * max_parts + p1) * ambaln_max_levels + l2) * max_parts + p2;
}

void lay_out_ambaln_sets(int n) {
  // Discards all sets of the previous data. The global pointers are cleared along with it, since
  // they would otherwise point into freed storage if the function returns early.
  table = AmbalnTable{};
  ambalnbase = nullptr;
  ambalnbassiz = 0;
  antiambaln = nullptr;
  if (!allow_ambaln || n <= 0) return;
  // A definition that read_ambaln accepts has at least two base parts and one part on a higher
  // level, so at least three characters, and no character can be in two sets. Thus 10 characters
  // can need at most 3 records.
  ambalnbassiz = n / 3;
  table.sets.resize(static_cast<size_t>(ambalnbassiz));
  table.ambalnlist.assign(static_cast<size_t>(n), -1);
  table.places.assign(static_cast<size_t>(n), AmbalnPlace{});
  ambalnbase = table.sets.data();
  antiambaln = table.places.data();
}

void read_ambaln() {
  check_proper_names(false);
  AmbalnSet* free_record = nullptr;
  for (AmbalnSet& s : table.sets)
    if (!s.in_use) {
      free_record = &s;
      break;
    }
  if (!free_record)
    myerr(
        "Cannot define more than %i groups of ambiguous homologies.\nTo define a new group, undefine (some of) the "
        "existing ones...",
        ambalnbassiz);
  AmbalnSet& s = *free_record;
  reset_record(s);
  s.in_use = 1;
  // Declared after in_use is set and before any input is read, so each refusal from here to keep()
  // gives back the record and the characters already claimed.
  FreeUnlessDefined guard(s);
  SetReader r;
  r.set = &s;
  for (int c = peep(); c != ';'; c = peep()) {
    if (c == EOF) errmsg("Unexpected end of input");
    if (c == '>') {
      if (r.started)
        errmsg(
            "The \">\" symbol can be used to indicate a non-invertible\nhomology,\nbefore specification of any groups "
            "(i.e. right after the initial \"==\")");
      gtnb();
      // The record starts as kind 1, where parts may match in any order. One ">" gives 0, which
      // requires the parts to keep the order of the base parts, and ">>" gives 2, which also
      // requires the matched base parts to be adjacent.
      s.kind = 0;
      if (gtch() == '>')
        s.kind = 2;
      else
        ungtch();
    } else if (c == '(') {
      if (r.started)
        errmsg(
            "Names for sets of ambiguous homology must be indicated before \nspecification of any groups (i.e. right "
            "after the initial \"==\")");
      gtnb();
      std::string name;
      int k = gtnb();
      while (k != ')' && k != EOF && k != ';') {
        if (is_blank(k)) {
          if (peep() != ')') errmsg("Closing parenthesis expected...");
        } else if (name.size() < longest_set_name) {
          name += static_cast<char>(k);
        }
        k = gtch();
      }
      if (k != ')') errmsg("Closing parenthesis expected...");
      s.name = name;
    } else if (c == '{') {
      if (!r.started) {
        r.started = true;
        open_part(r);
      } else {
        next_part(r);
      }
    } else if (c == '/') {
      gtnb();
      if (!r.started) {
        r.started = true;
        open_part(r);
      }
      next_part(r);
    } else if (c == '=') {
      gtnb();
      // An "=" before any character still opens a part first. That part is empty and is then
      // refused by chk_gp_stat, which needs an existing part to name in its message.
      if (!r.started) {
        r.started = true;
        open_part(r);
      }
      next_level(r);
    } else if (c == '[') {
      if (!r.started) {
        r.started = true;
        open_part(r);
      }
      read_costs(r);
    } else if (c == '!') {
      read_non_homologs(r);
    } else {
      read_character(r);
    }
  }
  if (!r.started) errmsg("No linked character(s) specified!");
  // The last part has no symbol that closes it, so its check is made here. If no size has been
  // fixed so far, its own count is used.
  if (!s.chars_per_group) s.chars_per_group = r.read_chars;
  chk_gp_stat(r);
  s.levels = r.level + 1;
  // When order must be kept and a level has as many parts as level 0, only one matching exists: 3
  // parts on 3 base parts can only go 0-0, 1-1, 2-2.
  if (s.kind != 1)
    for (int l = 1; l < s.levels; ++l)
      if (s.groups[static_cast<size_t>(l)] == s.groups[0])
        errmsg(
            "Non-invertible groups of dubious homology with as many uncertain\nas base groups of characters have no "
            "ambiguity in homology!");
  // A negative argument means one set instead of a complex: index 3 is passed as -4 and decoded as
  // -1 - (-4) = 3. The call must follow the assignment of s.levels, which it loops over, and
  // precede keep(), because it refuses base parts without a possible homolog.
  check_ambalnsets(-1 - set_index(&s));
  guard.keep();
  ++link_data.n_comp_defd;
  fill_antiambaln();
}

void read_list_of_all_inapplicable_sets() {
  if (!allow_ambaln)
    errmsg("Ambiguous homologies have not been allowed,\nenable with \"xlinks=32+;\" prior to reading data");
  while (peep() != ';' && peep() != EOF) get_an_ambaln_set("=*")->allinapp = 1;
}

AmbalnSet* get_an_ambaln_set(const char* context) {
  if (is_digit(peep())) {
    const int n = gtnu();
    // Numbers count the sets in use in record order, so they are not record indices: freeing an
    // earlier set lowers the number of those after it. Names are searched in order of lowest
    // character instead.
    int seen = 0;
    for (AmbalnSet& s : table.sets)
      if (s.in_use && seen++ == n) return &s;
    myerr("No alignment set %i", n);
  }
  const std::string word = read_part_word(";>");
  AmbalnSet* found = nullptr;
  walk_sets([&](AmbalnSet& s) {
    if (word.size() <= s.name.size() && !strncasecmp(word.c_str(), s.name.c_str(), word.size())) found = &s;
    return found != nullptr;
  });
  // Approximate matching is a second pass, tried only when no name begins with the word, so a typo
  // match cannot take precedence over a proper prefix.
  if (!found && admit_inner_typos == 1)
    walk_sets([&](AmbalnSet& s) {
      if (needwunsch_typo(word.c_str(), s.name.c_str(), "ambiguous homology set") > 0) found = &s;
      return found != nullptr;
    });
  if (!found)
    myerr(
        "After \"%s\", expected the name of a set of characters of ambiguous\nhomology. Name \"%s\" does not "
        "correspond to any defined set.",
        context, word);
  return found;
}

AmbalnSet* giveme_ambaln_set(int n) {
  int seen = 0;
  for (AmbalnSet& s : table.sets)
    if (s.in_use && seen++ == n) return &s;
  myerr("No set %i of ambiguous homology", n);
}

void blank_ambaln_record(AmbalnSet& s) { reset_record(s); }

void place_in_ambaln_set(int c, int set) {
  if (c >= 0 && c < static_cast<int>(table.ambalnlist.size())) table.ambalnlist[static_cast<size_t>(c)] = set;
}

void set_base_ambaln_usage() {
  for (AmbalnSet& s : table.sets)
    if (s.in_use) s.in_use = 1;
}

void reset_ambalnlist() {
  if (table.ambalnlist.empty()) return;
  // Counts the active and inactive characters of set s.
  const auto activity = [](const AmbalnSet& s) {
    int on = 0, off = 0;
    for (int l = 0; l < s.levels; ++l)
      for (const int c : s.chars[static_cast<size_t>(l)]) (charcodes[c].active ? on : off) += 1;
    return std::pair{on, off};
  };
  // Every set is checked before the list changes, so a refusal keeps it.
  for (const AmbalnSet& s : table.sets)
    if (s.in_use && !s.realised) {
      const auto [on, off] = activity(s);
      if (on && off)
        errmsg("Characters in a set of ambiguous homology must be\nall active or all inactive --cannot mix!");
    }
  std::fill(table.ambalnlist.begin(), table.ambalnlist.end(), -1);
  for (size_t i = 0; i < table.sets.size(); ++i) {
    AmbalnSet& s = table.sets[i];
    // After the check above, a set without active characters is wholly inactive. Its characters
    // keep -1 and are treated as belonging to no set until the list is rebuilt with them active.
    if (!s.in_use || s.realised || !activity(s).first) continue;
    for (int l = 0; l < s.levels; ++l)
      for (const int c : s.chars[static_cast<size_t>(l)])
        table.ambalnlist[static_cast<size_t>(c)] = static_cast<int>(i);
  }
}

AmbalnSet* ambaln_of(int c) {
  if (c < 0 || c >= static_cast<int>(table.ambalnlist.size())) return nullptr;
  const int s = table.ambalnlist[static_cast<size_t>(c)];
  return s < 0 ? nullptr : &table.sets[static_cast<size_t>(s)];
}

int ambaln_is_on() {
  if (!allow_ambaln) return 0;
  for (const int s : table.ambalnlist)
    if (s >= 0) return 1;
  return 0;
}

void fill_antiambaln() {
  for (AmbalnPlace& p : table.places) p = AmbalnPlace{};
  for (size_t i = 0; i < table.sets.size(); ++i) {
    const AmbalnSet& s = table.sets[i];
    // A realised set already has its alignment written into the matrix, so its characters get the
    // default place. Unlike reset_ambalnlist, this does not look at whether characters are active.
    if (!s.in_use || s.realised) continue;
    for (int l = 0; l < s.levels; ++l) {
      const std::vector<int>& list = s.chars[static_cast<size_t>(l)];
      for (size_t j = 0; j < list.size(); ++j)
        table.places[static_cast<size_t>(list[j])] =
            AmbalnPlace{static_cast<int>(i), l, static_cast<int>(j) / s.chars_per_group};
    }
  }
}

void chk_ambaln_act(int c) {
  if (charcodes[c].active) return;
  myerr(
      "The characters of ambiguous homology must all be active.\nThis is because it is required that all the groups "
      "of ambiguous\nhomology have the same numbers of characters. Character %s\nis of ambiguous homology but it has "
      "been deactivated. You need\nto fix this either by (a) activating character, or (b) redefining\ngroups of "
      "homology so that the character is not included.",
      outachar(c));
}

std::string outachar(int c) {
  if (c < 0 || c >= nc) myerr("No character %i", c);
  if (charnames && charnames[c]) return fmt("%i (%s)", c, charnames[c]);
  return std::to_string(c);
}

// Returns quietly when x is an acceptable base character for c and raises an error otherwise. A
// base character is homologous only with itself; a character of a higher level needs a base
// character at the same position within its part.
void is_a_possible_homolog_of(int x, int c) {
  if (c < 0 || c >= nc) myerr("No character %i", c);
  const AmbalnSet* s = ambaln_of(c);
  if (!s)
    myerr(
        "Character %s has no ambiguous homology.\nAmbiguous homologies must be defined *before*\nreferencing potential "
        "homologizations.",
        outachar(c));
  const std::vector<int>& base = s->chars[0];
  const auto at = [](const std::vector<int>& list, int ch) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == ch) return static_cast<int>(i);
    return -1;
  };
  if (at(base, c) >= 0) {
    if (x != c) errmsg("For primary characters, only possible homologation is itself");
    return;
  }
  const int xi = at(base, x);
  if (xi >= 0) {
    const int g = s->chars_per_group;
    for (int l = 1; l < s->levels; ++l) {
      const int ci = at(s->chars[static_cast<size_t>(l)], c);
      // With 2 characters per part, c at index 2 of its level has position 0, so a base character
      // at index 4 matches and one at index 3 does not.
      if (ci >= 0 && ci % g == xi % g) return;
    }
  }
  errmsg(fmt("Character %s is not a possible homolog\nof character ", outachar(c)) + outachar(x) +
         ". There is no point in\ndefining rules that can never be fulfilled.");
}

std::vector<int> check_ambalnsets(int n) {
  std::vector<int> members;
  // Everything is reset first, so characters outside the requested sets hold default entries
  // afterwards.
  table.status.assign(static_cast<size_t>(nc), CharAlnStatus{});
  std::vector<int> order;
  if (n < 0) {
    order.push_back(-1 - n);
  } else {
    // Several members of a complex usually share a set; each set is listed once, in the order in
    // which its first member appears.
    for (int k = 0; k < xnuc[n].members; ++k) {
      const int s = table.ambalnlist.empty() ? -1 : table.ambalnlist[static_cast<size_t>(xnuc[n].chars[k])];
      if (s >= 0 && std::find(order.begin(), order.end(), s) == order.end()) order.push_back(s);
    }
  }
  for (const int si : order) visit_set_status(si, members);
  if (n >= 0 && ignore_invariant_chars)
    for (const int si : order) mark_invariants(si);
  return members;
}

// The reference stays valid, but its contents are replaced by the next check_ambalnsets call,
// including the one made when a set is defined.
const std::vector<CharAlnStatus>& charalnstat() { return table.status; }

namespace {

// Two characters that may be aligned differ in their settings.
bool settings_differ(int a, int b) {
  const CharCode &x = charcodes[a], &y = charcodes[b];
  if (x.weight != y.weight || x.additive != y.additive || (x.sankoff != 0) != (y.sankoff != 0)) return true;
  // Cost matrices are compared only when both characters have one, and only over the states that
  // either character uses, capped at maxstate.
  if (!x.sankoff || !x.costs || !y.costs) return false;
  const int n = std::min(std::max(states_of(a), states_of(b)), maxstate);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (x.costs[i][j] != y.costs[i][j]) return true;
  return false;
}

// Nothing clears these flags, so the warning is given at most once in a run and the search stops
// being repeated after the first difference.
bool found_dissimilar = false, warned_dissimilar = false;

}  // namespace

void ambaln_warn_dissimilar_weights() {
  if (jaking || found_dissimilar) return;
  for (int p = 0; p < recoding.ambaln_level_ends_at; ++p) {
    const int m = recoding.thisnuclis[p];
    // Relies on check_ambalnsets having filled the status for the complex being handled. The test
    // below passes only for the first character of a base part, so its candidates are all at
    // position 0 and are compared with the first character of every base part of the set.
    const CharAlnStatus& st = table.status[static_cast<size_t>(m)];
    if (!st.base_mark || st.set < 0) continue;
    const AmbalnSet& s = table.sets[static_cast<size_t>(st.set)];
    for (int b = 0; b < s.groups[0]; ++b) {
      const int y = s.chars[0][static_cast<size_t>(b * s.chars_per_group)];
      for (const std::vector<int>& level : st.candidates)
        for (const int x : level) {
          if (!settings_differ(x, y)) continue;
          found_dissimilar = true;
          if (warned_dissimilar) return;
          warned_dissimilar = true;
          warnem("Some characters, e.g. char. " + outachar(x) +
                 ", that can\nbe homologized (=aligned) with others, e.g. char. " + outachar(y) +
                 ",\ndo not have the exact same settings (weights, additivities,\nor costs) as the character that "
                 "they can be homologized with.\nWhen a character is aligned with another, the settings for\nthe base "
                 "character will be used. If possible, use the same\nsettings all across, for potentially homologous "
                 "characters.\n");
          return;
        }
    }
  }
}
