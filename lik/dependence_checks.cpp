// Checks on the dependences before likelihoods of complexes: the rate model
// is exact only when the dependences form no loops and a condition names
// each character once. A loop stops the command; a repeated character is a
// warning that the likelihood is approximate.
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/complex_state.h"
#include "lik/lik.h"
#include "lik/mk_state.h"

namespace {

// Looks through the dependence rules for pairs of characters that depend on each other, and for
// characters that rules name more than once. Both checks read the rules through rule_of and
// rules_of. The loop check passes each pair to link_loop_error in charorigin and charend, so both
// must be set before that call. The repetition check instead counts appearances over the rules,
// then reports complex by complex.
int charorigin = 0, charend = 0;

bool rule_of(int c, int i, RuleView& r) { return data_kind(CharKind::links).rule_view(c, i, r); }
int rules_of(int c) { return data_kind(CharKind::links).rule_count(c); }

bool lists(const int* chars, int count, int c) {
  for (int i = 0; i < count; ++i)
    if (chars[i] == c) return true;
  return false;
}

// charorigin depends on charend: stops when some rule makes charend depend
// on charorigin.
void link_loop_error() {
  const int O = charorigin, E = charend;
  for (int c = 0; c < nc; ++c) {
    const int n = rules_of(c);
    for (int i = 0; i < n; ++i) {
      RuleView r;
      if (!rule_of(c, i, r) || r.kind != 0) continue;
      // The rule bears on charend either as its owner c or as one of its members. With charorigin
      // 5 and charend 2, a kind 0 rule of character 2 that has 5 among its terms ends in the
      // error.
      if (c != E && !lists(r.member_chars, r.member_count, E)) continue;
      if (lists(r.term_chars, r.term_count, O) || lists(r.member_chars, r.member_count, O))
        errmsg(
            fmt("\nTo calculate likelihoods with character dependences and\ncovariation, you cannot have loops in "
                "the dependences; \nthe dependences must be all unidirectional.\nChar. %i now depends on %i, and %i "
                "on %i.",
                E, O, O, E));
    }
  }
}

}  // namespace

void check_for_link_loops() {
  if (lik_settings.allow_covariation == 0) return;
  for (int i = 0; i < nc; ++i) {
    if (!in_complex(i) || covariation_limit(i) == 0 || !is_discrete(i)) continue;
    const int n = rules_of(i);
    for (int k = 0; k < n; ++k) {
      RuleView r;
      if (!rule_of(i, k, r)) continue;
      for (int s = 0; s < r.term_count; ++s) {
        charorigin = i;
        charend = r.term_chars[s];
        link_loop_error();
      }
      // Members of a rule depend on its terms just as its owner does, so each member is paired
      // with each term too: 2 members and 3 terms give 6 pairs.
      for (int u = 0; u < r.member_count; ++u)
        for (int s = 0; s < r.term_count; ++s) {
          charorigin = r.member_chars[u];
          charend = r.term_chars[s];
          link_loop_error();
        }
    }
  }
}

void check_whether_lik_is_approx() {
  DataKind& links = data_kind(CharKind::links);
  if (!links.take_approx_check()) return;
  // Appearances as a term (sup) and as a member (sub) are counted apart, so a character that is
  // once a term and once a member is not reported; twice in either role is.
  std::vector<int> sup(static_cast<size_t>(nc), 0), sub(static_cast<size_t>(nc), 0);
  const int K = links.units();
  for (int i = 0; i < K && lik_settings.allow_covariation != 0; ++i) {
    ComplexView v;
    if (!links.complex_view(i, v)) continue;
    for (int m = 0; m < v.members; ++m) {
      const int c = v.chars[m];
      // Skips only the rules this character owns; rules of other characters can still count it.
      if (covariation_limit(c) == 0) continue;
      const int n = rules_of(c);
      for (int k = 0; k < n; ++k) {
        RuleView r;
        if (!rule_of(c, k, r)) continue;
        for (int s = 0; s < r.term_count; ++s) ++sup[static_cast<size_t>(r.term_chars[s])];
        for (int s = 0; s < r.member_count; ++s) ++sub[static_cast<size_t>(r.member_chars[s])];
      }
    }
    std::string text;
    int repeated = 0, first = -1;
    for (int m = 0; m < v.members; ++m) {
      const int c = v.chars[m];
      if (sup[static_cast<size_t>(c)] <= 1 && sub[static_cast<size_t>(c)] <= 1) continue;
      if (!repeated++) {
        first = c;
        text = fmt("In complex %i, some characters are repeated in logical expressions: \n    %i", i, c);
      } else {
        text += fmt(", %i", c);
      }
    }
    if (!repeated) continue;
    // The list begun above is worded for several characters, so a single one gets its own
    // sentence, built from first.
    if (repeated == 1) text = fmt("In complex %i, character %i is repeated in logical expressions", i, first);
    text += "\nThis can cause likelihood calculations to be only approximate";
    warnem(text);
  }
}
