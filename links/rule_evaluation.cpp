// Whether the condition of a link rule holds for given member states: each
// term becomes a digit, and the text of digits, "&", "|" and parentheses is
// evaluated strictly from left to right (no precedence; parentheses group).
#include <algorithm>
#include <cctype>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "output/output.h"

namespace {

// The value of character c in the combination under test (descendant end)
// or at the ancestor end of a transformation.
int value_of(int c, bool ancestor) {
  // Both arrays are indexed by character number, not by position in the complex.
  const int* values = ancestor ? link_data.anmembstates : link_data.membstates;
  int v = values[c];
  // A part of a set of ambiguous homology homologised with another
  // character is tested on that character.
  if (v < -2 && have_ambaln) {
    // Undoes the coding -(h + 3): a value of -8 refers to character 5. Only one step is followed,
    // so the value found there is returned as it stands, even if negative.
    const int h = -v - 3;
    if (h >= 0 && h < nc) v = values[h];
  }
  return v;
}

// Term i of record r holds as a plain term.
bool plain_term_holds(const LinkRecord& r, int i) {
  const int c = r.term_chars[i];
  const int desc = value_of(c, false);
  // A term flagged in change_terms asks for a transformation: the two ends must differ, the
  // ancestor lying in the from-set and the descendant in the ordinary set.
  if ((r.kind & 4) && ((r.change_terms >> i) & 1u)) {
    const int anc = value_of(c, true);
    return anc != desc && lies_in(anc, r.term_from_sets[i]) && lies_in(desc, r.term_sets[i]);
  }
  if (!lies_in(desc, r.term_sets[i])) return false;
  // When the two low bits of kind equal 2 the ancestor must lie in the set as well; otherwise the
  // descendant alone decides.
  return (r.kind & 3) != 2 || lies_in(value_of(c, true), r.term_sets[i]);
}

}  // namespace

// Values of zero or less match only an empty set, and an empty set matches nothing else. A value
// of 7 is state 1, so it lies in set 2 (binary 10) but not in set 1.
bool lies_in(int v, uint32_t set) {
  if (v <= 0) return set == 0;
  const int s = state_index_of(v);
  return s >= 0 && s < 32 && set && (set >> s) & 1u;
}

int state_index_of(int v) {
  if (v <= 0) return -1;
  // Values come in two forms. With both low bits set, the state is the value divided by 4: 3 gives
  // 0, 7 gives 1, 11 gives 2. A single state bit can never have both low bits set, so the forms do
  // not collide.
  if ((v & 3) == 3) return v / 4;
  return flobix(static_cast<uint32_t>(v));
}

void enter_term(const char*& p, int i, std::string& eval) {
  while (*p == '&' || *p == '|' || *p == '(' || *p == ')') eval += *p++;
  // Terms are written in the condition as their own position, in rising order, so the number read
  // must equal i. The digit test comes first because condnu returns 0 when it finds no digits,
  // which would pass for term 0.
  if (!is_digit(*p) || condnu(p) != i) errmsg("Sorry, condition for links seems to be in error");
}

void enter_subordinate(const char*& p, int j, int count) {
  // The bound is tested here so that callers can index term_chars with j afterwards.
  if (j >= count || !is_digit(*p) || condnu(p) != j) errmsg("Sorry, subordinate condition seems to be in error");
}

bool enter_reference(const char*& p, int j, int count) {
  ++p;
  const bool negated = *p == '!';
  if (negated) ++p;
  enter_subordinate(p, j, count);
  return negated;
}

// For character 5 the coded reference is -8. The plain form wants exactly that value; the negated
// form wants some other negative value, so an ordinary state of zero or more gives "0" in both
// forms.
const char* reference_digit(int v, int ref, bool negated) {
  const bool is_ref = v == -(ref + 3);
  return (negated ? (v < 0 && !is_ref) : is_ref) ? "1" : "0";
}

int close_condition(const char* p, std::string& eval) {
  while (*p == ')') eval += *p++;
  // Closes the parenthesis with which follows_the_rule starts the text.
  eval += ")";
  const char* at = eval.c_str();
  return valuator(at);
}

int condnu(const char*& condpt) {
  long long n = 0;
  while (is_digit(*condpt)) {
    // Growth stops once n reaches a million, so the result stays below ten million and fits an
    // int; the remaining digits are still consumed.
    if (n < 1000000) n = n * 10 + (*condpt - '0');
    ++condpt;
  }
  return static_cast<int>(n);
}

// Starting in "or" mode with r at 0 lets the first value through unchanged. The text (1|0&0) gives
// 0, because 1|0 is worked out first and then joined with 0.
int valuator(const char*& condpt) {
  int r = 0;
  bool and_mode = false, opened = false;
  while (*condpt) {
    const char ch = *condpt;
    if (std::isspace(static_cast<unsigned char>(ch))) {
      ++condpt;
      continue;
    }
    int value = -1;
    if (ch == '(') {
      // The first parenthesis belongs to this call. A later one is left unread for the recursive
      // call, which takes it as its own and returns just past its partner.
      if (!opened) {
        opened = true;
        ++condpt;
        continue;
      }
      value = valuator(condpt);
    } else if (is_digit(ch)) {
      value = condnu(condpt) != 0;
    } else if (ch == '&' || ch == '|') {
      and_mode = ch == '&';
      ++condpt;
      // An operator directly before a closing parenthesis has no right-hand value, so the result
      // so far stands.
      if (*condpt == ')') {
        ++condpt;
        return r;
      }
      continue;
    } else if (ch == ')') {
      ++condpt;
      return r;
    } else {
      ++condpt;
      continue;
    }
    r = and_mode ? (r && value) : (r || value);
  }
  return r;
}

int follows_the_rule(const LinkRecord& r) {
  if (r.kind & 8) return 0;
  const std::string text = r.condition;
  const bool compares = text.find_first_of("=!@") != std::string::npos;
  if (!compares) {
    // Without comparisons a condition holds only when some term holds on
    // its own; terms on inactive or unweighted characters do not count here.
    bool some = false;
    for (int i = 0; i < r.term_count && !some; ++i) some = counts_in_rules(r.term_chars[i]) && plain_term_holds(r, i);
    // Needed because terms on characters that do not count are entered as "1" below: a condition
    // made only of those would otherwise hold.
    if (!some) return 0;
  }
  const bool long_chains = output_kind(CharKind::lik).exact_rates();
  std::string eval = "(";
  const char* p = r.condition;
  for (int i = 0; i < r.term_count; ++i) {
    enter_term(p, i, eval);
    if (*p == '=' || *p == '!') {
      // A chain of comparisons: every adjacent pair of active, weighted
      // characters equal ("=") or different ("!").
      bool holds = true;
      while (*p == '=' || *p == '!') {
        const char op = *p++;
        const int j = i + 1;
        enter_subordinate(p, j, r.term_count);
        const int a = r.term_chars[i], b = r.term_chars[j];
        // A pair with a character that does not count is passed over and cannot break the chain.
        // Only neighbours are compared, so 0!1!2 holds when the first and third values are equal
        // but the second differs.
        if (counts_in_rules(a) && counts_in_rules(b)) {
          const bool equal = value_of(a, false) == value_of(b, false);
          if (equal != (op == '=')) holds = false;
        }
        // Moves the outer loop along with the chain, since the text of these terms has already
        // been consumed.
        i = j;
      }
      eval += long_chains ? (holds ? "(1&1)" : "(0&1)") : (holds ? "1" : "0");
      continue;
    }
    if (*p == '@') {
      const int j = i + 1;
      const bool negated = enter_reference(p, j, r.term_count);
      // Reads the stored value directly: value_of would replace the reference by the state of the
      // character it points to.
      eval += reference_digit(link_data.membstates[r.term_chars[i]], r.term_chars[j], negated);
      i = j;
      continue;
    }
    const int c = r.term_chars[i];
    eval += (!counts_in_rules(c) || plain_term_holds(r, i)) ? "1" : "0";
  }
  return close_condition(p, eval);
}

// Working tables of the complex being recoded; indivcombs clears them when it is done.
PenaltyCases penalty_cases;

// Called with a null array it only counts. Case numbers follow the order of members and then of
// their records, so every call for a complex must use the same member order.
int sequence_penalties(const int* members, int count, int* penalties) {
  if (!LinkList) return 0;
  int cases = 0;
  for (int k = 0; k < count; ++k) {
    const LinkSlot& s = LinkList[members[k]];
    for (int i = 0; i < s.count; ++i) {
      const LinkRecord& r = s.records[i];
      if (r.kind != 0 || r.penalty == 0 || r.allowed == 0) continue;
      if (penalties) penalties[cases] = r.penalty;
      ++cases;
    }
  }
  return cases;
}

void calculate_number_of_penalties(const int* members, int count) {
  const int cases = sequence_penalties(members, count, nullptr);
  if (static_cast<uint64_t>(cases + 1) * sizeof(int) + 64 > vailram())
    errmsg("Sorry, not enough memory to continue...\nTry increasing RAM and reading dataset again");
  penalty_cases.num_penalized_cases = cases;
  penalty_cases.case_penalty = loram_of<int>(static_cast<uint64_t>(std::max(cases, 1)));
  // The second pass fills the table that the first one sized.
  sequence_penalties(members, count, penalty_cases.case_penalty);
}

int giveme_penalties_in_comb(int k) {
  const PenaltyCases& p = penalty_cases;
  // During the counting sweep penalties_in_comb is still null, and the total is 0.
  if (penalty_handling == 0 || p.num_penalized_cases <= 0 || !p.penalties_in_comb || !p.case_penalty) return 0;
  const unsigned char* marks = p.penalties_in_comb[k];
  int total = 0;
  for (int c = 0; c < p.num_penalized_cases; ++c) {
    // Marks are packed eight to a byte, lowest bit first: case 10 is bit 2 of byte 1. Penalties of
    // 2 and 5 give 7 when penalty_handling is 1, and 5 under other nonzero settings.
    if (!((marks[c / 8] >> (c % 8)) & 1)) continue;
    total = penalty_handling == 1 ? total + p.case_penalty[c] : std::max(total, p.case_penalty[c]);
  }
  return total;
}

void allpassestozero(const int* members, int count) {
  if (!LinkList) return;
  for (int k = 0; k < count; ++k) {
    const LinkSlot& s = LinkList[members[k]];
    // Run before both the counting and the storing sweep, so that each starts from the same marks.
    for (int i = 0; i < s.count; ++i) s.records[i].enum_mark = 0;
  }
}

int dyna_link_status(int n) {
  if (!LinkList || n < 0 || n >= inappnucs || !xnuc) return 0;
  int kinds = 0;
  const NucleusRecord& x = xnuc[n];
  // The kinds are joined bit by bit, and the search ends once the four low bits are all present.
  // Records of kind 0 add nothing.
  for (int k = 0; k < x.members && kinds <= 14; ++k) {
    const LinkSlot& s = LinkList[x.chars[k]];
    for (int i = 0; i < s.count && kinds <= 14; ++i) kinds |= static_cast<int>(s.records[i].kind);
  }
  return kinds;
}

void serial_link_error(int n, const int* list, int count) {
  std::string text = fmt("Nucleus %i contains characters linked serially\n(", n);
  for (int k = 0; k < count; ++k) text += (k ? ", " : "") + std::to_string(list[k]);
  text +=
      "), of which some are additive\nand some nonadditive, or have different weights, or are Sankoff\nThey all "
      "must be additive or nonadditive, and have the same weight.";
  errmsg(text);
}

void process_non_starters() {
  for (int c = 0; c < linked_characters(); ++c) {
    if (isinnuc[c] < 0) continue;
    // The mark shares the integer with the complex number and must be removed before indexing.
    const NucleusRecord& x = xnuc[isinnuc[c] & ~assigned_mark];
    if (!x.costs || !x.combs) continue;
    int p = 0;
    while (p < x.members && x.chars[p] != c) ++p;
    if (p == x.members) continue;
    const LinkSlot& s = LinkList[c];
    for (int i = 0; i < s.count; ++i) {
      const uint32_t banned = s.records[i].no_start;
      if (!banned) continue;
      // From inapplicable to a state it may not start as: one more weighted step.
      for (int a = 0; a < x.combinations; ++a) {
        if (x.combs[a][p] >= 0) continue;
        for (int b = 0; b < x.combinations; ++b) {
          const int e = x.combs[b][p];
          // The weight is added to the existing cost, so this must run once, after the matrices
          // are made. The range test keeps entries that are not plain states out of the shift.
          if (e >= 0 && e < 32 && ((banned >> e) & 1u)) x.costs[a][b] += charcodes[c].weight;
        }
      }
    }
  }
}

void fill_fmin_flength() {
  const int n = linked_characters();
  recoding.fmin.assign(static_cast<size_t>(n), 0);
  // Characters skipped below keep 0 and -1, a highest state below the lowest.
  recoding.flength.assign(static_cast<size_t>(n), -1);
  for (int c = 0; c < n; ++c) {
    if (isinnuc[c] < 0 || !charcodes[c].active || !is_discrete(c)) continue;
    const uint32_t observed = static_cast<uint32_t>(charcodes[c].states);
    // The bit-counting builtins are undefined for zero.
    if (!observed) continue;
    recoding.fmin[static_cast<size_t>(c)] = __builtin_ctz(observed);
    // This is the highest observed state, not a count: states 1, 2 and 4 (binary 10110) give fmin
    // 1 and flength 4.
    recoding.flength[static_cast<size_t>(c)] = 31 - __builtin_clz(observed);
  }
}
