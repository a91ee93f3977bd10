// The listing of links: complex by complex, its characters and each rule
// said in words (the dependent character, what it may or must do, and the
// terms of the condition that makes it so); and the fixed-width character
// and state columns that the link tables share.
#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"

// Turns link records into text and sends it to joinem. show_curlinks reads an optional complex
// number, prints a summary when none is given, and hands each chosen complex to list_complex,
// which joins record_sentence and condition_sentence for each record. Both condition texts and
// group texts are first split by terms_of, whose term numbers index the arrays of the record.
// State names, symbols and dashes all come from state_form, padded for table columns and unpadded
// inside sentences. ListingFacts carries what was found back to show_curlinks for its closing
// remarks.
int skip_nitspace = 0;

namespace {

bool has_name(int c) { return charnames && c >= 0 && c < nc && charnames[c] && *charnames[c]; }

// Returns null for an absent or empty name as well as for a character or state out of range, so
// callers need a single test before falling back to symbols or numbers.
const char* state_name(int c, int s) {
  if (!statenames || c < 0 || c >= nc || !statenames[c] || s < 0 || s >= std::min(maxstate, 32)) return nullptr;
  const char* name = statenames[c][s];
  return name && *name ? name : nullptr;
}

bool has_state_names(int c) {
  for (int s = 0; s < std::min(maxstate, 32); ++s)
    if (state_name(c, s)) return true;
  return false;
}

// Cuts longer text as well as filling shorter text, so the result has exactly the given width and
// columns stay aligned.
std::string padded(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// "Char. %i " with the character's name.
std::string char_title(int c) { return fmt("Char. %i ", c) + (has_name(c) ? std::string(charnames[c]) : ""); }
// "%i " with the character's name.
std::string char_ref(int c) { return fmt("%i ", c) + (has_name(c) ? std::string(charnames[c]) + " " : ""); }

// The states of a mask of character c, in the listing's form.
std::string states_of_mask(int c, uint32_t mask) {
  std::string out;
  for (int s = 0; s < 32; ++s)
    if ((mask >> s) & 1u) out += show_nuc_state_entry(c, s) + " ";
  return out;
}

// One level of indentation: of conditions (four blanks) and of groups (two).
std::string aspacer(int depth) { return std::string(4 * static_cast<size_t>(std::max(depth, 0) + 1), ' '); }
std::string minispacer(int depth) { return std::string(2 * static_cast<size_t>(std::max(depth, 0) + 1), ' '); }

// A term of a condition text: its number, the operator before it (0 for
// none) and the parenthesis depth where it stands.
struct TextTerm {
  int number = 0;
  char op = 0;
  int depth = 0;
  bool compared = false;  // "=", "!" or "@" stands right before or after it
};

// Splits a condition text into its numbers in order of appearance. "0&(1|2)" gives term 0 with no
// operator at depth 0, term 1 with '&' at depth 1, and term 2 with '|' at depth 1. A null text
// gives no terms.
std::vector<TextTerm> terms_of(const char* text) {
  std::vector<TextTerm> out;
  int depth = 0;
  char op = 0;
  for (const char* p = text; p && *p;) {
    const char ch = *p;
    if (ch >= '0' && ch <= '9') {
      TextTerm t;
      while (*p >= '0' && *p <= '9') t.number = t.number * 10 + (*p++ - '0');
      t.op = op;
      t.depth = depth;
      t.compared = op == '=' || op == '!' || op == '@' || *p == '=' || *p == '!' || *p == '@';
      out.push_back(t);
      // The operator belongs to the number just read; clearing it keeps it from leaking into the
      // next term. A parenthesis does not clear it, so in "0&(1" the '&' still reaches term 1.
      op = 0;
      continue;
    }
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    if (ch == '&' || ch == '|' || ch == '=' || ch == '!' || ch == '@') {
      // "@!" is one operator: not homologised.
      if (ch == '!' && op == '@')
        op = '#';
      else
        op = ch;
    }
    ++p;
  }
  return out;
}

// The condition of a record said term by term.
std::string condition_sentence(const LinkRecord& r) {
  std::string out;
  const std::vector<TextTerm> terms = terms_of(r.condition);
  for (size_t i = 0; i < terms.size(); ++i) {
    const TextTerm& t = terms[i];
    // A number without a matching term in the record would index past what was filled in, so it is
    // passed over.
    if (t.number >= r.term_count) continue;
    const int c = r.term_chars[t.number];
    const std::string indent = aspacer(t.depth);
    // A term compared with the one before it is part of that one's chain.
    if (t.op == '=' || t.op == '!' || t.op == '@' || t.op == '#') continue;
    if (i == 0)
      out += "      " + indent + "when \n";
    else
      out += "\n      " + indent + (t.op == '|' ? "OR \n" : "AND \n");
    // Looks one term ahead, because a comparison is said at its left side. For "0=1&2" term 0
    // prints "equals" with the character of term 1, term 1 is then skipped by its '=', and term 2
    // starts a new line with AND.
    if (i + 1 < terms.size() && terms[i + 1].compared && terms[i + 1].op != '&' && terms[i + 1].op != '|' &&
        terms[i + 1].op != 0) {
      // A chain of comparisons, or a homolog reference.
      out += "      " + indent + fmt("ch. %i ", c) + (has_name(c) ? std::string(charnames[c]) + " " : "");
      const char first = terms[i + 1].op;
      if (first == '@' || first == '#') {
        out += first == '@' ? "is a homolog of " : "is not a homolog of ";
        out += char_ref(r.term_chars[terms[i + 1].number]);
        continue;
      }
      out += first == '=' ? "equals " : "differs from ";
      // Follows the chain while comparisons continue: "0=1!2" reads as equals the first and then
      // "but differs from" the second, while "0=1=2" only adds a comma.
      for (size_t j = i + 1; j < terms.size() && (terms[j].op == '=' || terms[j].op == '!'); ++j) {
        if (j > i + 1) out += terms[j].op == '=' ? ", " : "but differs from ";
        out += char_ref(r.term_chars[terms[j].number]);
      }
      continue;
    }
    out += "      " + indent + fmt("ch. %i", c) + (has_name(c) ? fmt(" %s", charnames[c]) : "");
    // Bit i of change_terms marks term i as a change rather than a state. term_from_sets then
    // holds the start and term_sets the end, with an empty set on either side said as
    // inapplicable.
    if (r.change_terms & (1u << t.number)) {
      const uint32_t from = r.term_from_sets[t.number], to = r.term_sets[t.number];
      out += " has changes\n         " + indent + (from ? states_of_mask(c, from) : "inapplicable") + " > " +
             (to ? states_of_mask(c, to) : "inapplicable");
    } else if (r.term_sets[t.number]) {
      out += " has \n         " + indent + states_of_mask(c, r.term_sets[t.number]);
    } else {
      out += " is\n         " + indent + "inapplicable";
    }
  }
  return out;
}

// The members of a group rule said member by member.
std::string group_sentence(const LinkRecord& r) {
  std::string out;
  const std::vector<TextTerm> members = terms_of(r.member_condition);
  for (size_t i = 0; i < members.size(); ++i) {
    const TextTerm& m = members[i];
    if (m.number >= r.member_count) continue;
    // The right side of a comparison was already named with its left side, so it gets no sentence
    // of its own.
    if (m.op == '=' || m.op == '!' || m.op == '@' || m.op == '#') continue;
    const int c = r.member_chars[m.number];
    const std::string indent = minispacer(m.depth);
    if (i > 0) out += "\n" + indent + (m.op == '|' ? "OR \n" : "AND \n");
    // Any operator other than '&' and '|' on the next member opens a comparison, including the '#'
    // that terms_of uses for "@!".
    const bool chain =
        i + 1 < members.size() && members[i + 1].op != 0 && members[i + 1].op != '&' && members[i + 1].op != '|';
    if (chain) {
      out += indent + char_title(c) + " ";
      const char first = members[i + 1].op;
      if (first == '@' || first == '#') {
        out += first == '@' ? "must be a homolog of " : "musn't be a homolog of ";
        out += char_ref(r.member_chars[members[i + 1].number]);
        continue;
      }
      out += first == '=' ? "must equal " : "must differ from ";
      // Consumes the whole chain here with its own index; the outer loop still visits those
      // members and skips them by their operator.
      for (size_t j = i + 1; j < members.size() && (members[j].op == '=' || members[j].op == '!'); ++j) {
        if (j > i + 1) out += members[j].op == '=' ? ", " : "but differ from ";
        out += char_ref(r.member_chars[members[j].number]);
      }
      continue;
    }
    out += indent + char_title(c) + " must have \n    " + states_of_mask(c, r.member_sets[m.number]);
  }
  return out + "\n";
}

// The sentence of one record before its condition; group_shown: a group rule
// of this complex was said already.
std::string record_sentence(int c, const LinkRecord& r, bool& group_shown) {
  std::string out;
  // Bit 8 of kind marks a record about a set of characters held in its terms, so it is said
  // without c and returns before the other forms. It leaves group_shown as it was.
  if (r.kind & 8) {
    out = "   Chars. " + char_ref(r.term_chars[0]);
    // Terms 3, 5 and 8 come out as "3 , 5 and 8", the blank before the comma coming from char_ref.
    for (int t = 1; t < r.term_count; ++t) out += (t + 1 == r.term_count ? "and " : ", ") + char_ref(r.term_chars[t]);
    out += "\n       joint parallel changes ";
    if (r.penalty > 0) out += fmt("beyond %i steps ", r.penalty);
    out += "merged";
    // The sign of penalty selects the wording: 2 gives "beyond 2 steps", 0 adds nothing, -1 gives
    // "when possible", and -4 also adds "(last limit 4)".
    if (r.penalty < 0) {
      out += " when possible";
      if (r.penalty < -1) out += fmt(" (last limit %i)", -r.penalty);
    }
    // For this kind homolog_mode is a mask of states, unlike in the change records below, where
    // its bits are flags.
    if (r.homolog_mode) {
      out += " - streaks for state(s) ";
      out += states_of_mask(r.term_chars[0], r.homolog_mode);
    }
    return out;
  }
  if (r.member_count) {
    group_shown = true;
    return group_sentence(r);
  }
  // A group rule ends without a link to what comes next, so the following record supplies the AND.
  // Resetting the flag keeps it from being repeated for later records.
  if (group_shown) out = "  AND\n  ";
  group_shown = false;
  out += char_title(c) + "\n";
  if (r.kind != 0) {
    out += "  changes ";
    // Bit 1 of homolog_mode decides how from and to are read: as character numbers when set, as
    // state masks otherwise. Bits 2 and 4 negate the from side and the to side separately, so a
    // mode of 5 reads "from homolog of" and "to non-homolog of".
    if (r.homolog_mode & 1) {
      const int x = static_cast<int>(r.from), y = static_cast<int>(r.to);
      auto homolog = [](int h) { return fmt("%i", h) + (has_name(h) ? fmt(" (%s)", charnames[h]) : ""); };
      out += (r.homolog_mode & 2 ? "from non-homolog of " : "from homolog of ") + homolog(x) + "  ";
      out += (r.homolog_mode & 4 ? "to non-homolog of " : "to homolog of ") + homolog(y);
      out += fmt("  costs %+i\n", r.penalty);
    } else {
      out += (r.from ? states_of_mask(c, r.from) : "inapplicable ") + " -> " +
             (r.to ? states_of_mask(c, r.to) : "inapplicable ") + fmt(" costs %+i\n", r.penalty);
    }
  } else if (r.allowed) {
    // A nonzero penalty turns the restriction into a cost for breaking it; with zero the listed
    // states are the only ones possible.
    out += r.penalty ? fmt("  Penalized (cost=%i) if not having state(s):\n ", r.penalty)
                     : std::string("  Can only have state(s):\n ");
    for (int s = 0; s < 32; ++s)
      if ((r.allowed >> s) & 1u) out += "    " + show_nuc_state_entry(c, s);
    out += "\n";
  } else {
    out += "  is inapplicable";
    // no_start is a mask of states that only inapplicability records use here; zero leaves the
    // remark out.
    if (r.no_start) {
      out += " (and can't start as";
      if (!has_state_names(c)) out += " ";
      out += states_of_mask(c, r.no_start) + ")";
    }
    out += "...\n";
  }
  return out;
}

// The order of the tests decides the form: homolog references and other negative values come
// before any use of s as a shift or index, and a state name wins over a symbol or number.
std::string state_form(int c, int s, bool pad) {
  const CharCode& cc = charcodes[c];
  if (s < -2 && have_ambaln) {
    // References to characters are stored from -3 downwards, so -3 is character 0 and -5 is
    // character 2. That leaves -1 and -2 free, and they print as dashes.
    const int h = -s - 3;
    return "@" + (has_name(h) ? padded(std::string(charnames[h]).substr(0, 9), 10) : fmt("%-10i", h));
  }
  if (s < 0) return pad ? " ----      " : " - ";
  // States from numstates upwards are shown with a star, and new_state_mark is removed so that the
  // plain number appears.
  if (auto_correct_unobs_applics && s >= cc.numstates) return fmt("*%-4i      ", s & ~new_state_mark);
  // The test s < 32 has to come first, since shifting a 32-bit value by 32 or more is undefined.
  const bool observed = s < 32 && ((static_cast<uint32_t>(cc.states) >> s) & 1u);
  if (s > cc.numstates || (!observed && !cc.active && !cc.sankoff))
    return fmt(pad ? " %c(!)      " : " %c(!)    ", state_symbol_of(c, s));
  if (const char* name = state_name(c, s))
    return pad ? " " + padded(name, 10) : " " + std::string(name).substr(0, 10) + " ";
  // With more than nine states a number could take two digits, so the one-character symbol is
  // used, as for datatypes 2 and 4.
  if (cc.datatype == 2 || cc.datatype == 4 || cc.numstates > 9)
    return fmt(pad ? "  %c        " : " %c", state_symbol_of(c, s));
  return pad ? fmt(" %-10i", s) : fmt("%i", s);
}

// Whether the listed complexes' characters had rules or user costs, and
// whether the last of them had only user costs.
struct ListingFacts {
  bool any = false;
  bool sets = false;  // some set of ambiguous homology was shown
  bool last_only_costs = false;
};

// One set of ambiguous homology: its parts level by level, their costs,
// the base parts they cannot stand for and the costs between parts.
void list_set(const AmbalnSet& set) {
  // Level 0 holds the base parts; their count bounds the cost lists and masks of the higher
  // levels.
  const int g = set.chars_per_group, bases = set.groups[0];
  std::string out = fmt("   Groups of %i chars., in %i levels", g, set.levels) + fmt(", %s ", set.name);
  bool ambiguous = false;
  // Only a level above the base with at least two groups makes the set ambiguous, and only then is
  // the invertible or non-invertible wording printed.
  for (int l = 1; l < set.levels; ++l) ambiguous = ambiguous || set.groups[static_cast<size_t>(l)] >= 2;
  if (ambiguous) {
    out += set.kind == 1 ? "(invertible" : "(non-invertible";
    if (set.kind == 2) out += ", adjacent";
    out += set.allinapp ? ", all-inapplicable) " : ")";
  } else if (set.allinapp) {
    out += "(all-inapplicable) ";
  }
  out += "\n";
  const std::string indent(41, ' ');
  for (int l = 0; l < set.levels; ++l) {
    out += fmt("      Level %i\n", l);
    for (int p = 0; p < set.groups[static_cast<size_t>(l)]; ++p) {
      out += fmt("         Group %i: %-20s ", p, set.part_names[static_cast<size_t>(l)][static_cast<size_t>(p)]);
      // The characters of a level lie in one flat list, group after group: with g = 3, group 2
      // takes entries 6 to 8.
      for (int k = 0; k < g; ++k)
        out += " " + character_column(set.chars[static_cast<size_t>(l)][static_cast<size_t>(p * g + k)]) + "  ";
      const std::vector<int>& costs = set.costs[static_cast<size_t>(l)][static_cast<size_t>(p)];
      // A base part has a single cost in entry 0, whereas higher parts have one for each base
      // part. Values of -1 and 1 are not listed in either case.
      if (l == 0 && costs[0] != -1 && costs[0] != 1) out += fmt(" - into/out = %i", costs[0]);
      out += "\n";
      if (l == 0) continue;
      std::string except;
      for (int b = 0; b < bases; ++b) {
        const int c = costs[static_cast<size_t>(b)];
        if (c == -1 || c == 1) continue;
        if (!except.empty()) except += ", ";
        except += fmt("%i=%s", c, set.part_names[0][static_cast<size_t>(b)]);
      }
      if (!except.empty()) out += indent + "Into/out of group is unity, except:\n" + indent + except + "\n";
      const uint32_t mask = set.masks[static_cast<size_t>(l)][static_cast<size_t>(p)];
      // A mask with all bits set excludes nothing. Otherwise each clear bit names a base part:
      // with three bases, 0b101 excludes only part 1.
      if (mask != 0xffffffffu) {
        std::string excluded;
        for (int b = 0; b < bases; ++b)
          if (!((mask >> b) & 1u))
            excluded += (excluded.empty() ? "" : ", ") + set.part_names[0][static_cast<size_t>(b)];
        out += indent + "Cannot be homolog(s) of group " + excluded + "\n";
      }
    }
  }
  if (allow_ustranscosts && set.levels >= 2 && !set.uscosts.empty()) {
    out += "      User-defined transformation costs between second-level parts:\n";
    for (int l1 = 0; l1 < set.levels; ++l1)
      for (int p1 = 0; p1 < set.groups[static_cast<size_t>(l1)]; ++p1)
        for (int l2 = 0; l2 < set.levels; ++l2)
          for (int p2 = 0; p2 < set.groups[static_cast<size_t>(l2)]; ++p2) {
            const int c = set.uscosts[static_cast<size_t>(set.uscost_index(l1, p1, l2, p2))];
            // Negative entries are not printed, so pairs without a listed cost leave no line.
            if (c >= 0)
              out += fmt("         %s > %s: %i\n", set.part_names[static_cast<size_t>(l1)][static_cast<size_t>(p1)],
                         set.part_names[static_cast<size_t>(l2)][static_cast<size_t>(p2)], c);
          }
  }
  joinem(out);
}

// The members of complex x in character order.
std::vector<int> members_in_order(const NucleusRecord& x) {
  // Sorts a copy, so the order of members in the nucleus record stays as it is.
  std::vector<int> m(x.chars, x.chars + x.members);
  std::sort(m.begin(), m.end());
  return m;
}

void list_complex(int k, ListingFacts& facts) {
  const NucleusRecord& x = xnuc[k];
  joinem(fmt("\nComplex %i (%i characters)", k, x.members));
  bool first = true, group_shown = false, sets_shown = false;
  const std::vector<int> members = members_in_order(x);
  if (allow_ambaln) {
    std::vector<const AmbalnSet*> shown;
    for (const int c : members) {
      const AmbalnSet* set = ambaln_of(c);
      // Characters of one set lead to the same pointer, and the search through shown keeps the set
      // from being printed once per character.
      if (!set || std::find(shown.begin(), shown.end(), set) != shown.end()) continue;
      if (shown.empty()) joinem(", groups of ambiguous (=dynamic) homology:\n\n");
      shown.push_back(set);
      list_set(*set);
    }
    sets_shown = !shown.empty();
    facts.sets = facts.sets || sets_shown;
  }
  for (const int c : members) {
    const LinkSlot& s = LinkList[c];
    const int costs = link_data.numuscosdefs ? link_data.numuscosdefs[c] : 0;
    if (s.count > 0 || costs > 0) {
      facts.any = true;
      // Overwritten at each character that has rules or costs, so after the loop it describes the
      // last such character, also across several complexes.
      facts.last_only_costs = s.count <= 0;
    }
    for (int i = 0; i < s.count; ++i) {
      // The heading waits for the first record, because the complex line is still open and its
      // ending depends on whether sets were printed in between.
      if (first) joinem(sets_shown ? "\nConditions for interactions:\n" : ", conditions:\n", "\n");
      first = false;
      const LinkRecord& r = s.records[i];
      std::string text = record_sentence(c, r, group_shown);
      // Records with bit 8 use their terms as the list of characters, so there is no condition to
      // add.
      if (!(r.kind & 8)) text += condition_sentence(r);
      joinem(text, "\n");
    }
  }
  // Without any record no heading closed the line, so the line break is written here.
  if (first) joinem("\n");
}

}  // namespace

// Datatypes 2 and 4 have their own symbol tables for their first 5 and 22 states. Beyond those the
// general table serves up to state 31, and anything else gives '?'.
char state_symbol_of(int c, int s) {
  const int type = charcodes[c].datatype;
  if (type == 2 && s >= 0 && s < 5) return dna_mask[s];
  if (type == 4 && s >= 0 && s < 22) return prot_mask[s];
  return s >= 0 && s < 32 ? state_mask[s] : '?';
}

// The column is ten wide plus a leading blank, which a nonzero skip_nitspace removes for all
// tables that use it. A number longer than ten digits would not be cut, but a name is.
std::string character_column(int c) {
  std::string out = skip_nitspace ? "" : " ";
  return out + (has_name(c) ? padded(charnames[c], 10) : fmt("%-10i", c));
}

void ashorcname(int c) { joinem(character_column(c)); }

void ashorsname(int c, int s, int pad) { joinem(state_form(c, s, pad != 0)); }

std::string show_nuc_state_entry(int c, int s) { return state_form(c, s, false); }

void show_curlinks() {
  int only = -1;
  // Only looks at the next character, so that gtnu still finds the whole number; anything but a
  // digit leaves only at -1, meaning all complexes.
  if (peep() >= '0' && peep() <= '9') {
    only = gtnu();
    if (!inappnucs) errmsg("No character complexes are defined or in effect\n");
    if (only >= inappnucs) myerr("Only %i complexes (0-%i) have been defined\n", inappnucs, inappnucs - 1);
  }
  if (only < 0) {
    if (!inappnucs) {
      joinem("No character links are in effect\n");
      return;
    }
    joinem("\n", "Summary: \n", inappnucs == 1 ? std::string("  One Complex") : fmt("  %i Complexes", inappnucs),
           " of linked/inapplicable characters", "\n");
    for (int k = 0; k < inappnucs; ++k) {
      std::string line = fmt("    Complex %i (top %i): ", k, xnuc[k].top_member);
      for (const int c : members_in_order(xnuc[k])) line += fmt("%i, ", c);
      joinem(line, "\n");
    }
    joinem("\n");
  }
  ListingFacts facts;
  // Both cases share one loop: only = 3 runs from 3 to 4 exclusive, and -1 runs from 0 to
  // inappnucs.
  for (int k = only < 0 ? 0 : only; k < (only < 0 ? inappnucs : only + 1); ++k) list_complex(k, facts);
  // Complexes may exist without rules, costs or sets, so this message can follow a summary that
  // lists them.
  if (!facts.any && !facts.sets) joinem("No character links are in effect\n");
  if (facts.any && facts.last_only_costs)
    joinem(
        "   all the costs for the complex are user-defined\n   (you can view costs with \"vlink*;\" or "
        "\"vlink=;\")\n");
}
