// The reader of link definitions: character, state and state-list
// references by number or name, conditions over terms, and the records that
// subordinate blocks ("< >"), groups ("{ }") and cost links ("[ ]") make, in
// the nested syntax of plain xlinks and the single-level syntax of "xlinks =".
// A definition that is refused part-way leaves the records as they were.
#include <bit>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"

namespace {

constexpr int max_link_levels = 16;

// Names may be used for characters and states (character names exist and
// none begins with a reserved symbol).
bool can_read_links_as_names = false;
// The warning about a name that begins with a reserved symbol was given.
bool warned_reserved_name = false;

// The symbols that end names and state lists.
bool is_reserved(int c) { return c > 0 && std::strchr("!&()/:;<=>[]{|}", c) != nullptr; }
bool ends_list(int c) { return c == EOF || c == ';' || is_reserved(c); }

// Reads a word up to a blank or ";" (which stays in the input).
std::string read_word() {
  std::string word;
  int c = peep();
  if (c == EOF || c == ';') return word;
  c = gtch();
  while (c != EOF && c > 32) {
    if (c == ';') {
      ungtch();
      break;
    }
    word += static_cast<char>(c);
    c = gtch();
  }
  return word;
}

// The character named (as a prefix, case ignored) by word among those for
// which name(i) gives a name; reports several matches. -1 when none matches.
template <class Name>
int match_name(const std::string& word, int count, Name name, const std::string& several) {
  std::vector<int> found;
  for (int i = 0; i < count; ++i) {
    const char* n = name(i);
    if (n && *n && !namediff(word.c_str(), n)) found.push_back(i);
  }
  if (found.size() > 1) {
    joinem(fmt(several.c_str(), word, found[0]));
    for (size_t k = 1; k < found.size(); ++k) joinem(fmt("%i, ", found[k]));
    joinem("\n");
    errmsg("Please resolve this ambiguity before defining links,\nor use numbers to refer to characters/states");
  }
  if (found.size() == 1) return found[0];
  // A name the user may have mistyped: the typo question may pick one.
  if (admit_inner_typos == 1)
    for (int i = 0; i < count; ++i) {
      const char* n = name(i);
      if (!n || !*n) continue;
      const int answer = needwunsch_typo(word.c_str(), n, "character");
      if (answer > 0) return i;
      if (answer < 0) break;
    }
  return -1;
}

bool is_sequence_type(int c) { return charcodes[c].datatype == 2 || charcodes[c].datatype == 4; }

// Reading state of one level of the nested syntax.
struct LinkReadLevel {
  std::vector<int> term_chars;
  uint32_t allowed = 0;
  std::vector<uint32_t> term_masks, term_from;
  int term_count = -1;  // index of the current term (-1: none yet)
  bool change = false;  // some term of the current condition is a change
  uint32_t change_mask = 0;
  int penalty = 0;
  std::string condition;
};

// A state list's extra facts: it held "-" (inapplicable).
struct StateList {
  uint32_t mask = 0;
  bool inapplicable = false;
};

// Reads a state list of character c; mix: "-" may come with states.
StateList read_state_list(int c, bool mix) {
  StateList list;
  bool complement = false, some_state = false;
  if (peep() == '~') {
    gtnb();
    complement = true;
  }
  while (!ends_list(peep())) {
    const int p = peep();
    if (p == '-') {
      gtnb();
      if (complement) errmsg("Sorry, cannot use \"~\" together with \"-\" for lists of states");
      list.inapplicable = true;
    } else if (p == '?') {
      gtnb();
      if (complement) errmsg("Sorry, cannot use \"~\" together with \"?\" for lists of states");
      list.mask = states_of(c) > 0 ? all_states_of(c) : 1u;
      // With one state, "?" names it but is no choice of states.
      if (states_of(c) > 1) some_state = true;
    } else {
      list.mask |= astatenum(c);
      some_state = true;
    }
  }
  if (!some_state && !list.inapplicable) errmsg("You must specify some state (or inapplicable)");
  if (some_state && list.inapplicable && !mix)
    errmsg("Cannot specify inapplicable AND some state(s); one or the other");
  if (!some_state) list.mask = 0;
  if (complement) list.mask ^= all_states_of(c);
  return list;
}

// Reads the optional penalty of a block, "+N" or "-N" (0 when none);
// zero_refused: N = 0 is refused with the group's message.
int read_penalty(bool zero_refused) {
  const int p = peep();
  if (p != '+' && p != '-') return 0;
  gtnb();
  const int n = gtnu();
  if (zero_refused && n == 0) errmsg("Penalty can be positive or negative, but it can't be zero!");
  if (n < 1) errmsg("Expected value of penalty after \"+\"");
  return p == '-' ? -n : n;
}

// Checks a condition text before it goes into a record: parentheses
// balanced, and no operator left without its term.
void check_condition(const std::string& text) {
  int depth = 0;
  for (char ch : text) {
    if (ch == '(') ++depth;
    if (ch == ')' && --depth < 0) errmsg("Error --too many closing parentheses in condition");
  }
  if (depth > 0) errmsg("Error --need closing parentheses in condition");
  if (!text.empty() && std::strchr("&|=!@(", text.back())) errmsg("Error --condition ends with an operator");
}

// Appends a piece to a condition text, within its room.
void add_to_condition(std::string& text, const std::string& piece) {
  if (static_cast<int>(text.size()) + 3 >= condition_size() ||
      static_cast<int>(text.size() + piece.size()) + 1 > condition_size())
    errmsg(
        "\nCondition string is too long; to allow longer\nconditions, increase number of links allowed with "
        "\"xlinks\"\n");
  text += piece;
}

// Copies a checked text into a record's buffer.
void store_text(char* buffer, const std::string& text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(condition_size() - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

bool compares_characters(const std::string& text) { return text.find_first_of("=!@") != std::string::npos; }

// The counts of every slot, given back when a definition is refused (the
// records past them are written again by the next definition).
class KeepLinkCounts {
 public:
  KeepLinkCounts() : unwinding_(std::uncaught_exceptions()) {
    for (int c = 0; c < link_data.slots; ++c) counts_.emplace_back(LinkList[c].count, LinkList[c].saved_count);
  }
  ~KeepLinkCounts() {
    if (std::uncaught_exceptions() <= unwinding_) return;
    for (int c = 0; c < link_data.slots && c < static_cast<int>(counts_.size()); ++c) {
      link_data.LinkList[c].count = counts_[static_cast<size_t>(c)].first;
      link_data.LinkList[c].saved_count = counts_[static_cast<size_t>(c)].second;
    }
    // The error recovery gave back the saved counts before the unwinding
    // reached this guard; implicit records stay dropped.
    retrieve_nlinks();
  }
  KeepLinkCounts(const KeepLinkCounts&) = delete;
  KeepLinkCounts& operator=(const KeepLinkCounts&) = delete;

 private:
  int unwinding_;
  std::vector<std::pair<int8_t, int8_t>> counts_;
};

// A group of subordinates ("{ }", or a block of the single-level syntax).
struct Members {
  std::vector<int> chars;
  std::vector<uint32_t> sets;
  std::vector<bool> inapplicable;
  std::string text;
};

class LinkReader {
 public:
  explicit LinkReader(bool single) : single_(single), levels_(max_link_levels) {
    const size_t x = static_cast<size_t>(xlinks_allowed);
    for (LinkReadLevel& v : levels_) {
      v.term_chars.assign(x, -1);
      v.term_masks.assign(x, 0);
      v.term_from.assign(x, 0);
    }
  }
  void read() { level(0); }

 private:
  bool single_;
  std::vector<LinkReadLevel> levels_;

  // What one level has read so far.
  struct Progress {
    bool pending = false;       // an operator waits for its term
    bool opened_paren = false;  // "(" opened a new condition
    bool any_term = false;      // some term was read at this level
    bool subordinates = false;  // the current statement has subordinates
    bool last_states = true;    // the last term had determining states
  };

  void level(int L) {
    if (L >= max_link_levels) myerr("Maximum depth of character hierachies is %i", max_link_levels);
    LinkReadLevel& v = levels_[static_cast<size_t>(L)];
    v.term_count = -1;
    v.change = false;
    v.change_mask = 0;
    v.condition.clear();
    Progress g;
    while (true) {
      const int p = peep();
      if (p == ';' || p == EOF) {
        if (L == 0 && g.any_term && !g.subordinates)
          errmsg("Specified a superordinate character but not subordinates!");
        return;
      }
      if (p == '>' && L > 0) {
        if (!g.any_term)
          errmsg(
              "You specified the states that define possible states\nfor subordinate character(s), but didn't "
              "specify any\nsubordinates!");
        return;
      }
      if (p == '&' || p == '|') {
        gtnb();
        if (!g.any_term) myerr("Cannot start a condition with \"%c\"!", p);
        add_to_condition(v.condition, std::string(1, static_cast<char>(p)));
        g.pending = true;
      } else if (p == '(') {
        gtnb();
        if (!g.pending && !g.opened_paren) {
          v.condition = "(";
          g.opened_paren = true;
        } else {
          add_to_condition(v.condition, "(");
        }
      } else if (p == ')') {
        gtnb();
        add_to_condition(v.condition, ")");
      } else if (p == '<') {
        gtnb();
        open_block(L, g);
        if (single_) {
          single_block(g);
          return;
        }
        subordinate_block(L);
        g.subordinates = true;
      } else if (p == '{') {
        gtnb();
        if (single_) errmsg("Unexpected \"{\" found while reading links");
        group_block(L, g);
        g.subordinates = true;
      } else if (p == '[') {
        gtnb();
        cost_link(L, g);
        g.subordinates = true;
      } else if (single_ && p == '!') {
        errmsg("Unexpected \"!\" found while reading links");
      } else {
        term(L, g);
      }
    }
  }

  // The next term of the condition of level v: a new condition unless an
  // operator waits; its index.
  int next_term(LinkReadLevel& v, Progress& g, int L) {
    if (!g.pending) {
      // A term after a statement without subordinates would drop it unseen.
      if (L == 0 && g.any_term && !g.subordinates) errmsg("Specified a superordinate character but not subordinates!");
      v.term_count = 0;
      v.change = false;
      v.change_mask = 0;
      if (!g.opened_paren) v.condition.clear();
      g.subordinates = false;
    } else {
      grow_terms(v);
    }
    g.pending = g.opened_paren = false;
    g.any_term = true;
    return v.term_count;
  }

  void grow_terms(LinkReadLevel& v) {
    if (v.term_count + 1 >= xlinks_allowed)
      myerr("No character can have more than %i superordinate characters", xlinks_allowed);
    ++v.term_count;
  }

  // Term i on character c asks for the states of list (a list with both
  // states and "-" makes two terms joined by "|").
  void set_term_states(LinkReadLevel& v, int i, int c, const StateList& list) {
    v.term_chars[static_cast<size_t>(i)] = c;
    v.term_masks[static_cast<size_t>(i)] = list.mask;
    v.term_from[static_cast<size_t>(i)] = 0;
    if (!(list.inapplicable && list.mask)) {
      add_to_condition(v.condition, std::to_string(i));
      return;
    }
    grow_terms(v);
    const int j = v.term_count;
    v.term_chars[static_cast<size_t>(j)] = c;
    v.term_masks[static_cast<size_t>(j)] = 0;
    v.term_from[static_cast<size_t>(j)] = 0;
    for (const std::string& piece :
         {std::string("("), std::to_string(i), std::string("|"), std::to_string(j), std::string(")")})
      add_to_condition(v.condition, piece);
  }

  // A change of character c as term i: "/" read; states, ">" or "<", states.
  void change_term(LinkReadLevel& v, int i, int c, int L) {
    if (L > 0) errmsg("Changes can influence others only at the top level\n(i.e. cannot enclose in \"< >\")");
    uint32_t from = read_state_list(c, false).mask;
    const int way = gtnb();
    if (way != '>' && way != '<') errmsg("Must do from > to = extra (or <, for backwards costs)");
    uint32_t to = read_state_list(c, false).mask;
    if (way == '<') std::swap(from, to);
    if (from == to && std::popcount(from) < 2)
      errmsg("For a character change to influence another, must indicate a change in states");
    v.term_chars[static_cast<size_t>(i)] = c;
    v.term_masks[static_cast<size_t>(i)] = to;
    v.term_from[static_cast<size_t>(i)] = from;
    v.change = true;
    v.change_mask |= 1u << i;
    add_to_condition(v.condition, std::to_string(i));
  }

  bool is_term_of(const LinkReadLevel& v, int c, int before) const {
    for (int t = 0; t < before; ++t)
      if (v.term_chars[static_cast<size_t>(t)] == c) return true;
    return false;
  }

  void term(int L, Progress& g) {
    LinkReadLevel& v = levels_[static_cast<size_t>(L)];
    const int c = acharnum();
    const int i = next_term(v, g, L);
    v.term_chars[static_cast<size_t>(i)] = c;
    if (single_) {
      single_term(v, g, i, c);
      return;
    }
    const bool repeated = is_term_of(v, c, i);
    bool independent = false;
    if (peep() == '!') {
      gtnb();
      independent = true;
    }
    g.last_states = false;
    uint32_t allowed = 0;
    int p = peep();
    if (p == '/') {
      gtnb();
      change_term(v, i, c, L);
      g.last_states = true;
      return;
    }
    if (L == 0 && p != ':') {
      if (!ends_list(p))
        errmsg("You cannot specify states to be taken by a character with\nno superordinate(s)! Did you mean \":\"?");
      errmsg("You must specify some state (or inapplicable)");
    }
    if (L > 0 && !ends_list(p)) {
      if (independent)
        myerr(
            "You just stated that character %i does not depend on superordinate(s)\nThen, you cannot specify "
            "states for it!",
            c);
      if (repeated)
        errmsg(
            "Cannot specify allowable states for the same character twice\nIf you need to repeat a character, "
            "specify states only the first time");
      allowed = read_state_list(c, false).mask;
      p = peep();
    }
    if (p == ':') {
      gtnb();
      set_term_states(v, i, c, read_state_list(c, true));
      g.last_states = true;
    } else {
      v.term_masks[static_cast<size_t>(i)] = 0;
      v.term_from[static_cast<size_t>(i)] = 0;
      add_to_condition(v.condition, std::to_string(i));
    }
    if (L > 0 && !independent && !repeated) {
      const LinkReadLevel& up = levels_[static_cast<size_t>(L - 1)];
      state_record(c, up, allowed, up.penalty, 0, nullptr,
                   "You cannot describe more than %i conditions for a subordinate character");
    }
  }

  // A term of the single-level syntax: a character with its states, a change,
  // a comparison chain, or a homolog reference.
  void single_term(LinkReadLevel& v, Progress& g, int i, int c) {
    g.last_states = true;
    const int p = peep();
    if (p == '/') {
      gtnb();
      change_term(v, i, c, 0);
    } else if (p == '=' || p == '!') {
      v.term_masks[static_cast<size_t>(i)] = MISSING;
      add_to_condition(v.condition, std::to_string(i));
      comparison_chain(c, [&](int d, char op) {
        grow_terms(v);
        const int j = v.term_count;
        v.term_chars[static_cast<size_t>(j)] = d;
        v.term_masks[static_cast<size_t>(j)] = MISSING;
        v.term_from[static_cast<size_t>(j)] = 0;
        add_to_condition(v.condition, std::string(1, op));
        add_to_condition(v.condition, std::to_string(j));
      });
    } else if (p == '@') {
      gtnb();
      const bool negated = gotc('!');
      const int d = acharnum();
      is_a_possible_homolog_of(d, c);
      v.term_masks[static_cast<size_t>(i)] = MISSING;
      add_to_condition(v.condition, std::to_string(i));
      grow_terms(v);
      const int j = v.term_count;
      v.term_chars[static_cast<size_t>(j)] = d;
      v.term_masks[static_cast<size_t>(j)] = MISSING;
      v.term_from[static_cast<size_t>(j)] = 0;
      add_to_condition(v.condition, negated ? "@!" : "@");
      add_to_condition(v.condition, std::to_string(j));
    } else {
      set_term_states(v, i, c, read_state_list(c, true));
    }
  }

  // Reads the rest of a chain of characters joined by "=" and "!" after its
  // first character c; each further character goes to add with its operator.
  template <class Add>
  void comparison_chain(int c, Add add) {
    std::vector<int> chain{c};
    int negations = 0;
    while (peep() == '=' || peep() == '!') {
      const char op = static_cast<char>(gtnb());
      if (op == '!' && ++negations > 1)
        errmsg("Cannot have more than one \"!\" (=not) symbol in one string of characters");
      const int d = acharnum();
      for (int e : chain)
        if (e == d) errmsg("Comparing a character with itself makes no sense...");
      chain.push_back(d);
      add(d, op);
    }
  }

  // Checks shared by the blocks that follow a condition.
  void open_block(int L, const Progress& g) {
    const LinkReadLevel& v = levels_[static_cast<size_t>(L)];
    if (!g.any_term) errmsg("Specified subordinate(s) but no superordinate character!");
    if (!g.last_states)
      warnem(
          "You did not specify any states to restrict subordinates;\ncondition for subordinates will be applied "
          "when superordinate is inapplicable");
    if (v.change) errmsg("When following a change in superordinate, only \"[ ]\" is valid");
  }

  void subordinate_block(int L) {
    levels_[static_cast<size_t>(L)].penalty = read_penalty(false);
    if (L + 1 < max_link_levels) levels_[static_cast<size_t>(L + 1)].term_chars[0] = -1;
    level(L + 1);
    if (gtnb() != '>') errmsg("Expected \">\" to end subordinate character/states");
  }

  // Reads members up to the closing symbol: characters with state lists (in
  // the single-level syntax also comparisons and "can't start as" states),
  // operators into the group's text.
  Members read_members(char closing, uint32_t* no_start) {
    Members m;
    while (true) {
      const int p = peep();
      if (p == closing) {
        gtnb();
        return m;
      }
      if (p == ';' || p == EOF) myerr("Expected \"%c\" to end the subordinate characters", closing);
      if (p == '&' || p == '|') {
        gtnb();
        if (m.chars.empty()) myerr("Cannot start a condition with \"%c\"!", p);
        add_to_condition(m.text, std::string(1, static_cast<char>(p)));
        continue;
      }
      if (p == '(' || p == ')') {
        gtnb();
        add_to_condition(m.text, std::string(1, static_cast<char>(p)));
        continue;
      }
      if (p == '!' && single_ && no_start) {
        gtnb();
        if (m.chars.size() != 1 || !m.inapplicable.back())
          errmsg("The \"can't start as\" option (\"!\") can be used only with inapplicables!");
        const int c = m.chars.back();
        *no_start = read_state_list(c, false).mask;
        if ((*no_start & all_states_of(c)) == all_states_of(c)) errmsg("No state is left as possible initial state!");
        continue;
      }
      add_member(m);
    }
  }

  void add_member(Members& m) {
    const auto push = [&](int c, uint32_t set, bool inapplicable) {
      if (static_cast<int>(m.chars.size()) >= xlinks_allowed)
        myerr("No group of subordinates can have more than %i characters", xlinks_allowed);
      add_to_condition(m.text, std::to_string(m.chars.size()));
      m.chars.push_back(c);
      m.sets.push_back(set);
      m.inapplicable.push_back(inapplicable);
    };
    const int c = acharnum();
    if (single_ && (peep() == '=' || peep() == '!')) {
      push(c, MISSING, false);
      comparison_chain(c, [&](int d, char op) {
        add_to_condition(m.text, std::string(1, op));
        push(d, MISSING, false);
      });
      return;
    }
    if (single_ && peep() == '@') {
      gtnb();
      const bool negated = gotc('!');
      const int d = acharnum();
      is_a_possible_homolog_of(d, c);
      push(c, MISSING, false);
      add_to_condition(m.text, negated ? "@!" : "@");
      push(d, MISSING, false);
      return;
    }
    const StateList list = read_state_list(c, false);
    push(c, list.mask, list.inapplicable);
  }

  void group_block(int L, const Progress& g) {
    const LinkReadLevel& v = levels_[static_cast<size_t>(L)];
    if (!g.last_states)
      warnem(
          "You did not specify any states to restrict subordinates;\ncondition for subordinates will be applied "
          "when superordinate is inapplicable");
    if (!g.any_term)
      errmsg(
          "The \"{ }\" option can only be used in dependent character(s),\n but no superordinate character(s) "
          "specified yet\n");
    if (v.change) errmsg("When following a change in superordinate, only \"[ ]\" is valid");
    if (L + 1 >= max_link_levels) myerr("Maximum depth of character hierachies is %i", max_link_levels);
    const int penalty = read_penalty(true);
    const Members m = read_members('}', nullptr);
    for (size_t k = 0; k < m.chars.size(); ++k)
      if (m.inapplicable[k] || !m.sets[k])
        errmsg(
            "With \"{ }\", you MUST specify some state(s) for each character\n(inapplicables are not allowed as "
            "conditional!)");
    group_record(v, m, penalty);
  }

  // The only block of the single-level syntax.
  void single_block(const Progress&) {
    const LinkReadLevel& v = levels_[0];
    if (allow_ambaln && peep() == '<') {
      gtnb();
      ambaln_block(v);
      return;
    }
    const int penalty = read_penalty(true);
    uint32_t no_start = 0;
    const Members m = read_members('>', &no_start);
    if (m.chars.empty())
      errmsg(
          "You specified the states that define possible states\nfor subordinate character(s), but didn't specify "
          "any\nsubordinates!");
    if (m.chars.size() == 1) {
      state_record(m.chars[0], v, m.sets[0], penalty, no_start, nullptr,
                   "You cannot describe more than %i conditions for a subordinate character");
      return;
    }
    for (bool inapplicable : m.inapplicable)
      if (inapplicable)
        errmsg("You MUST specify some state(s) for each character\n(inapplicables are not allowed as conditional!)");
    group_record(v, m, penalty);
  }

  // "<< set states >>": one rule for every base character of a set of
  // ambiguous homology, with the states given for its first character.
  void ambaln_block(const LinkReadLevel& v) {
    const int penalty = read_penalty(true);
    AmbalnSet& set = *get_an_ambaln_set("<<");
    const int first = set.chars[0][0];
    const StateList list = read_state_list(first, false);
    uint32_t no_start = 0;
    if (peep() == '!') {
      gtnb();
      if (!list.inapplicable) errmsg("The \"can't start as\" option (\"!\") can be used only with inapplicables!");
      no_start = read_state_list(first, false).mask;
      if ((no_start & all_states_of(first)) == all_states_of(first))
        errmsg("No state is left as possible initial state!");
    }
    if (peep() != '>')
      errmsg("Rules for a set of characters with ambiguous homology\ncan be specified only one group at a time...\n");
    gtnb();
    if (gtch() != '>')
      errmsg("Rules for a set of characters with ambiguous homology\nmust be enclosed in double angle brackets");
    prepare_links_for_ambaln(v, penalty, list.mask, no_start, set);
    if (list.inapplicable && !list.mask) set.allinapp = 1;
  }

  // Gives every character of the set's base level a record with the allowed
  // states, penalty and no-start states of the block and the condition of
  // level v; no term may be a character of the set.
  void prepare_links_for_ambaln(const LinkReadLevel& v, int penalty, uint32_t allowed, uint32_t no_start,
                                const AmbalnSet& set) {
    for (int t = 0; t <= v.term_count; ++t)
      for (const std::vector<int>& level : set.chars)
        for (int c : level)
          if (v.term_chars[static_cast<size_t>(t)] == c) errmsg("A character cannot be subordinate to itself!");
    for (int c : set.chars[0]) {
      LinkRecord& r = new_record(c, v, "You cannot describe more than %i conditions for a subordinate character");
      r.allowed = allowed;
      r.penalty = penalty;
      r.no_start = no_start;
      commit(c);
    }
  }

  void group_record(const LinkReadLevel& v, const Members& m, int penalty) {
    if (m.chars.size() < 2)
      errmsg(
          "Use \"{ }\" to specify a condition for two or more subordinates\nIf you have fewer than two "
          "subordinates, use \"< >\" instead");
    check_condition(m.text);
    if (!compares_characters(m.text))
      for (int t = 0; t <= v.term_count; ++t)
        for (int c : m.chars)
          if (v.term_chars[static_cast<size_t>(t)] == c) errmsg("A character can't be subordinate to itself!");
    state_record(m.chars[0], v, MISSING, penalty, 0, &m,
                 "You cannot describe more than %i conditions for a subordinate\ncharacter (change with "
                 "\"xlinks=N\", prior to reading data)");
  }

  void cost_link(int L, const Progress& g) {
    LinkReadLevel& v = levels_[static_cast<size_t>(L)];
    if (!g.last_states)
      warnem(
          "You did not specify any states to restrict subordinates;\ncondition for subordinates will be applied "
          "when superordinate is inapplicable");
    const bool both = gotc('[');
    const int sign = peep();
    if (sign != '+' && sign != '-') errmsg("Expected \"+\" or \"-\" after \"[\"");
    gtnb();
    const int n = gtnu();
    if (n <= 0) errmsg("Penalty can be positive or negative, but it can't be zero!");
    if (!g.any_term) errmsg("You must specify a primary character or transformation before \"[\"");
    const int c = acharnum();
    uint32_t mode = 0, from = 0, to = 0;
    if (gotc('@')) {
      bool first_not = gotc('!');
      int x = acharnum();
      const int way = gtnb();
      if (way != '>' && way != '<') errmsg("Must do from > to = extra (or <, for backwards costs)");
      bool second_not = gotc('!');
      int y = acharnum();
      is_a_possible_homolog_of(x, c);
      is_a_possible_homolog_of(y, c);
      if (way == '<') {
        std::swap(x, y);
        std::swap(first_not, second_not);
      }
      mode = 1 | (first_not ? 2 : 0) | (second_not ? 4 : 0);
      from = static_cast<uint32_t>(x);
      to = static_cast<uint32_t>(y);
    } else {
      from = read_state_list(c, false).mask;
      const int way = gtnb();
      if (way != '>' && way != '<') errmsg("Must do from > to = extra (or <, for backwards costs)");
      to = read_state_list(c, false).mask;
      if (way == '<') std::swap(from, to);
      if (from == to && std::popcount(from) < 2)
        errmsg("For changes in transformation costs, must indicate a change in states");
      if (is_term_of(v, c, v.term_count + 1)) errmsg("A character can't be subordinate to itself!");
    }
    if (gtnb() != ']') errmsg("Must close with \"]\"");
    if (both && gtnb() != ']') errmsg("Links opened with \"[[\" must be closed with \"]]\"");
    LinkRecord& r = new_record(c, v, "You cannot describe more than %i conditions for a subordinate character");
    r.kind = (both ? 2u : 1u) | (v.change ? 4u : 0u);
    r.homolog_mode = mode;
    r.from = from;
    r.to = to;
    r.allowed = MISSING;
    r.penalty = sign == '-' ? -n : n;
    if (v.change) {
      r.change_terms = v.change_mask;
      for (int t = 0; t < r.term_count; ++t)
        if (v.change_mask & (1u << t)) r.term_from_sets[t] = v.term_from[static_cast<size_t>(t)];
    }
    commit(c);
  }

  // A rule on states for character c under the condition of level v (with
  // the members of a group when m is given).
  void state_record(int c, const LinkReadLevel& v, uint32_t allowed, int penalty, uint32_t no_start, const Members* m,
                    const char* full) {
    if (!m && is_term_of(v, c, v.term_count + 1)) errmsg("A character can't be subordinate to itself!");
    LinkRecord& r = new_record(c, v, full);
    r.allowed = allowed;
    r.penalty = penalty;
    r.no_start = no_start;
    if (m) {
      r.member_count = static_cast<int>(m->chars.size());
      for (int k = 0; k < r.member_count; ++k) {
        r.member_chars[k] = m->chars[static_cast<size_t>(k)];
        r.member_sets[k] = m->sets[static_cast<size_t>(k)];
      }
      store_text(r.member_condition, m->text);
    }
    commit(c);
  }

  // The next record of c's slot, filled with the condition of level v; it
  // counts once commit is called.
  LinkRecord& new_record(int c, const LinkReadLevel& v, const char* full) {
    if (c >= linked_characters() || !LinkList[c].records)
      myerr("Links can be defined only for discrete characters (%i isn't)", c);
    LinkSlot& s = link_data.LinkList[c];
    if (s.count >= xlinks_allowed) myerr(full, xlinks_allowed);
    if (v.term_count < 0) errmsg("Specified subordinate(s) but no superordinate character!");
    check_condition(v.condition);
    LinkRecord& r = s.records[s.count];
    r.kind = r.homolog_mode = r.no_start = r.from = r.to = r.change_terms = 0;
    r.allowed = 0;
    r.penalty = 0;
    r.member_count = 0;
    r.enum_mark = 0;
    r.member_condition[0] = '\0';
    r.term_count = v.term_count + 1;
    for (int t = 0; t < r.term_count; ++t) {
      r.term_chars[t] = v.term_chars[static_cast<size_t>(t)];
      r.term_sets[t] = v.term_masks[static_cast<size_t>(t)];
      r.term_from_sets[t] = 0;
    }
    store_text(r.condition, v.condition);
    return r;
  }

  static void commit(int c) {
    LinkSlot& s = link_data.LinkList[c];
    ++s.count;
    ++s.saved_count;
  }
};

}  // namespace

int acharnum() {
  const int p = peep();
  int c = -1;
  if (is_digit(p)) {
    c = gtnu();
    isachar(c);
  } else {
    if (ends_list(p)) errmsg("Expected character name/number");
    if (!can_read_links_as_names)
      errmsg(
          "Cannot specify dependences using names; character names are undefined\nor use the wrong format (e.g. "
          "starting with !, =, &, |, etc.)");
    const std::string word = read_word();
    if (!charnames) myerr("No character named \"%s\"", word);
    if (word.empty()) errmsg("Expected character name/number");
    c = match_name(
        word, nc, [](int i) -> const char* { return charnames[i]; },
        "Name \"%s\" corresponds to more than one character:\n   %i, ");
    if (c < 0) errmsg("No recognizable character name given...");
  }
  if (!is_discrete(c)) myerr("Links can be defined only for discrete characters (%i isn't)", c);
  return c;
}

uint32_t astatenum(int c) {
  // With ambiguous homology, states of homologous characters may lie beyond
  // the character's own.
  const int states = allow_ambaln ? celldim * 8 - 1 : states_of(c);
  const int p = peep();
  if (is_digit(p)) {
    const int s = gtnu();
    if (is_sequence_type(c)) {
      if (s >= celldim * 8 || s > 31)
        myerr("Cannot refer to state %i (maximum possible state now set to %i)", s, celldim * 8 - 1);
    } else if (s >= states || s > 31) {
      myerr("No state %i in char. %i", s, c);
    }
    return 1u << s;
  }
  if (ends_list(p)) errmsg("Expected state name/number");
  const std::string word = read_word();
  if (word.empty()) errmsg("Expected state name/number");
  if (word.size() == 1 && (is_sequence_type(c) || states > 9)) {
    const uint32_t set = tmpmask[static_cast<unsigned char>(word[0])];
    if (!set) myerr("No state \"%s\" in character %i\n", word, c);
    if (warning && states < 32 && (set >> std::max(states, 0)) != 0)
      mywarn("No state \"%s\" in char. %i. The link you are\ndefining may not behave as expected", word, c);
    return set;
  }
  if (!can_read_links_as_names) errmsg("Cannot specify dependences using names!");
  if (!charnames) myerr("No character named \"%s\"", word);
  char** names = statenames ? statenames[c] : nullptr;
  const int slots = std::min(maxstate, 32);
  const int s = match_name(
      word, names ? slots : 0, [names](int k) -> const char* { return names[k]; },
      fmt("Name \"%%s\" corresponds to more than one state of char. %i:\n   %%i, ", c));
  if (s < 0) errmsg("No recognizable state name given...");
  return 1u << s;
}

uint32_t astateset(int c) { return read_state_list(c, false).mask; }

bool names_readable_in_links() { return can_read_links_as_names; }

void check_proper_names(bool with_states) {
  can_read_links_as_names = charnames != nullptr;
  if (!charnames) return;
  for (int c = 0; c < nc; ++c) {
    if (!is_discrete(c) || !charnames[c]) continue;
    int bad = -1;
    const char* name = charnames[c];
    if (is_reserved(static_cast<unsigned char>(name[0]))) bad = name[0];
    int state = -1;
    if (bad < 0 && with_states && statenames && statenames[c])
      for (int k = 0; k < std::min(maxstate, 32) && bad < 0; ++k)
        if (statenames[c][k] && is_reserved(static_cast<unsigned char>(statenames[c][k][0]))) {
          bad = statenames[c][k][0];
          state = k;
        }
    if (bad < 0) continue;
    can_read_links_as_names = false;
    if (warned_reserved_name) continue;
    warned_reserved_name = true;
    std::string text = fmt(
        "To define links using names, no character or state name\ncan start with \"%c\" (e.g. character %i", bad, c);
    if (state >= 0) text += fmt(", state %i", state);
    text += ")\nYou must use only numbers to identify characters/states,\nor re-define character names.";
    warnem(text);
  }
}

void read_xlinks(bool single) {
  nodaterror("defining links");
  if (!xlinks_allowed || !LinkList) errmsg("To read links, you must enable links before reading data");
  can_read_links_as_names = charnames != nullptr;
  if (can_read_links_as_names) check_proper_names(true);
  KeepLinkCounts keep;
  LinkReader(single).read();
}

void do_xlink_from_names(int a, int b) {
  if (b < 0 || b >= linked_characters() || !LinkList[b].records) return;
  LinkSlot& s = link_data.LinkList[b];
  LinkRecord& r = s.records[0];
  r.kind = r.homolog_mode = r.no_start = r.from = r.to = r.change_terms = 0;
  r.penalty = 0;
  r.allowed = 0;
  r.term_count = 2;
  r.term_chars[0] = r.term_chars[1] = a;
  r.term_sets[0] = 1;
  r.term_sets[1] = 0;
  r.term_from_sets[0] = r.term_from_sets[1] = 0;
  store_text(r.condition, "0|1");
  r.member_count = 0;
  r.member_condition[0] = '\0';
  s.count = s.saved_count = 1;
}
