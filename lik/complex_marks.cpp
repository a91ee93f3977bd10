// The marks of the members of a complex in each of its combinations, which
// the rate matrix reads: which member is compared with which by "=" or "!";
// the dependants restricted by a satisfied condition that some term holds up
// (M), and the members whose change could satisfy an unsatisfied one (B),
// each with the probability that the condition switches through its terms.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/complex_state.h"
#include "lik/lik.h"

namespace {

int member_of(int N, int c) {
  for (int m = 0; m < member_count(N); ++m)
    if (member_char(N, m) == c) return m;
  return -1;
}

// Whether switching the term at position p of text to v makes the
// condition take the value want.
bool switch_gives(std::string& text, size_t p, char v, bool want) {
  const char kept = text[p];
  text[p] = v;
  const bool got = condition_truth(text.c_str()) == want;
  text[p] = kept;
  return got;
}

// The probability that the condition switches through the term at p alone,
// asked of the text with that term written "*".
double through(std::string text, size_t p, bool satisfied) {
  text[p] = '*';
  return satisfied ? conprobYES(text.data()) : conprobNO(text.data());
}

void mark_one_combination(int N, int j) {
  DataKind& links = data_kind(CharKind::links);
  const bool B_marks =
      lik_settings.allow_covariation != 0 && (lik_settings.dependence_model == 1 || lik_settings.dependence_model == 2);
  std::vector<int> where;
  std::vector<std::pair<int, int>> compared;
  for (int d = 0; d < member_count(N); ++d) {
    const int c = member_char(N, d);
    for (int r = 0; r < links.rule_count(c); ++r) {
      RuleView v;
      if (!links.rule_view(c, r, v) || v.kind != 0 || v.term_count < 1) continue;
      int value = 0;
      compared.clear();
      std::string text = condition_text(N, j, v.condition, v.term_count, v.term_chars, v.term_sets, "(1&1)", "(0&1)",
                                        "Sorry, condition for links seems to be in error", value, &where, &compared);
      for (const auto& [a, b] : compared) {
        const int ma = member_of(N, a), mb = member_of(N, b);
        if (ma < 0 || mb < 0) continue;
        entry(N, j, ma).partner = mb;
        entry(N, j, mb).partner = ma;
      }
      // Only a rule that restricts the states of an applicable dependant
      // makes members change together.
      if (v.allowed == 0 || comb_state(N, j, d) < 0) continue;
      for (int t = 0; t < v.term_count; ++t) {
        const int at = where[static_cast<size_t>(t)];
        if (at < 0) continue;
        const size_t p = static_cast<size_t>(at);
        if (value) {
          // A satisfied condition that this term holds up: the dependant
          // must move into its allowed states when it becomes satisfied.
          if (text[p] != '1' || !switch_gives(text, p, '0', false)) continue;
          CombMemberInfo& e = entry(N, j, d);
          e.marks |= M_mark;
          e.condprob = std::max(e.condprob, through(text, p, true));
        } else if (B_marks) {
          // An unsatisfied condition that a change of the term's member
          // could satisfy.
          const int m = member_of(N, v.term_chars[t]);
          if (m < 0 || comb_state(N, j, m) < 0) continue;
          if (text[p] != '0' || !switch_gives(text, p, '1', true)) continue;
          CombMemberInfo& e = entry(N, j, m);
          e.marks |= B_mark;
          e.condprob = std::max(e.condprob, v.term_count == 1 ? 1.0 : through(text, p, false));
        }
      }
    }
  }
}

}  // namespace

void mark_combination_entries(int N) {
  const Keep<int> limit(max_covariation, covariation_limit(member_char(N, 0)));
  for (int j = 0; j < comb_count(N); ++j) mark_one_combination(N, j);
}
