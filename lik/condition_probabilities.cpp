// Probabilities that a rule condition switches through a given set of its
// terms: among all minimal sets of terms whose switch makes the condition
// switch, each weighted by 1 / its size (only sets of at most the
// covariation limit), the share of the given set. Conditions are texts of
// one character per term, "0" false, "1" true, "*" the term asked about,
// joined by "&" and "|" with parentheses, evaluated strictly left to right.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/complex_state.h"
#include "lik/lik.h"

int max_covariation = 31;

namespace {

// Evaluates from p (after an opening parenthesis or at the start) up to the
// matching ")" or the end; p is left after it.
int evaluate(const char*& p) {
  int value = -1;
  char op = 0;
  while (*p) {
    const char ch = *p++;
    int term = -1;
    if (ch == '(') {
      term = evaluate(p);
    } else if (ch == ')') {
      break;
    } else if (ch == '&' || ch == '|') {
      op = ch;
      continue;
    } else if (ch >= '0' && ch <= '9') {
      term = ch != '0';
    } else {
      continue;
    }
    if (value < 0)
      value = term;
    else if (op == '&')
      value = value && term;
    else
      value = value || term;
  }
  return value > 0;
}

bool truth(const char* text) {
  const char* p = text;
  return evaluate(p);
}

// The positions of a depth-first walk over the non-empty subsets of the
// candidates, in increasing position order; visit gets each set.
template <typename Visit>
void each_subset(const std::vector<int>& cand, Visit visit) {
  const int m = static_cast<int>(cand.size());
  std::vector<int> set;
  // Recursive walk: the set extended by each later candidate in turn.
  auto walk = [&](auto&& self, int from) -> void {
    for (int i = from; i < m; ++i) {
      set.push_back(cand[static_cast<size_t>(i)]);
      visit(set);
      self(self, i + 1);
      set.pop_back();
    }
  };
  walk(walk, 0);
}

// Switching any one position of set back to off leaves the text with the
// value it now has no longer: every term of the set is needed.
bool minimal(char* text, const std::vector<int>& set, char off, bool want) {
  for (int p : set) {
    const char kept = text[p];
    text[p] = off;
    const bool still = truth(text) == want;
    text[p] = kept;
    if (still) return false;
  }
  return true;
}

// The share of the target among the minimal sets switching the candidates
// of text from off to on so that the text becomes want.
double share(char* text, const std::vector<int>& cand, char off, char on, bool want, const std::string& target,
             int limit, double none) {
  double sum = 0, remembered = 0;
  each_subset(cand, [&](const std::vector<int>& set) {
    if (limit && static_cast<int>(set.size()) > limit) return;
    for (int p : set) text[p] = on;
    if (truth(text) == want && minimal(text, set, off, want)) {
      const double w = 1.0 / static_cast<double>(set.size());
      sum += w;
      if (target == text) remembered = w;
    }
    for (int p : set) text[p] = off;
  });
  return sum > 0 ? remembered / sum : none;
}

bool is_term(char ch) { return ch == '0' || ch == '1' || ch == '*'; }

}  // namespace

double conprobYES(char* text) {
  std::string goal = text;
  std::vector<int> cand;
  for (size_t i = 0; text[i]; ++i) {
    if (text[i] == '*') {
      goal[i] = '1';
      text[i] = '0';
    }
    if (text[i] == '0') cand.push_back(static_cast<int>(i));
  }
  if (max_covariation == 0) return 0;
  return share(text, cand, '0', '1', true, goal, max_covariation, 0);
}

double conprobNO(char* text) {
  std::string goal = text;
  std::vector<int> cand;
  for (size_t i = 0; text[i]; ++i) {
    if (text[i] == '*') {
      goal[i] = '0';
      text[i] = '1';
    }
    if (text[i] == '1') cand.push_back(static_cast<int>(i));
  }
  if (max_covariation == 0) return 0;
  return share(text, cand, '1', '0', false, goal, max_covariation, 0);
}

namespace {

// mulprobYES (yes) and mulprobNOT: from source to target, the condition
// became true (false) through exactly the terms that differ.
double switched(char* source, char* target, bool yes) {
  const char on = yes ? '1' : '0', off = yes ? '0' : '1';
  const std::string goal = target;
  const size_t n = std::strlen(source);
  if (std::strlen(target) != n) return 0;
  int differences = 0;
  std::vector<int> cand;
  for (size_t i = 0; i < n; ++i) {
    if (source[i] == off) cand.push_back(static_cast<int>(i));
    if (source[i] == target[i]) continue;
    if (!is_term(source[i]) || !is_term(target[i])) return 0;
    ++differences;
    if (max_covariation && differences > max_covariation) return 0;
    if (target[i] == off && source[i] == on) return 1;
    target[i] = off;
    const bool still = truth(target) == yes;
    target[i] = on;
    if (still) return 0;
  }
  if (cand.empty()) return yes ? -1 : 0;
  return share(source, cand, off, on, yes, goal, max_covariation, yes ? -1 : 0);
}

}  // namespace

double mulprobYES(char* source, char* target) { return switched(source, target, true); }
double mulprobNOT(char* source, char* target) { return switched(source, target, false); }

namespace {

// Whether character c counts in conditions: active and weighted.
bool counts(int c) { return charcodes[c].active && charcodes[c].weight != 0; }

}  // namespace

std::string condition_text(int N, int j, const char* form, int count, const int* chars, const uint32_t* sets,
                           const char* chain_true, const char* chain_false, const char* refusal, int& value,
                           std::vector<int>* where, std::vector<std::pair<int, int>>* compared) {
  if (where) where->assign(static_cast<size_t>(std::max(count, 0)), -1);
  auto state_of = [&](int c) {
    for (int m = 0; m < member_count(N); ++m)
      if (member_char(N, m) == c) return comb_state(N, j, m);
    return -1;
  };
  auto number = [](const char*& p) {
    int n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
    return n;
  };
  std::string eval = "(";
  const char* p = form ? form : "";
  for (int i = 0; i < count; ++i) {
    while (*p == '&' || *p == '|' || *p == '(' || *p == ')') eval += *p++;
    if (!(*p >= '0' && *p <= '9') || number(p) != i) errmsg(refusal);
    if (*p == '=' || *p == '!') {
      bool holds = true;
      int links = 0;
      while (*p == '=' || *p == '!') {
        const char op = *p++;
        const int k = i + 1;
        if (compared && ++links > 1)
          errmsg("Sorry, equalities/inequalities of more than one\ncharacter are not allowed for maximum likelihood");
        if (k >= count || !(*p >= '0' && *p <= '9') || number(p) != k)
          errmsg("Sorry, subordinate condition seems to be in error");
        const int a = chars[i], b = chars[k];
        if (compared) compared->emplace_back(a, b);
        if (counts(a) && counts(b) && ((state_of(a) == state_of(b)) != (op == '='))) holds = false;
        i = k;
      }
      eval += holds ? chain_true : chain_false;
      continue;
    }
    if (*p == '@') {
      // A reference to a homologous character (sets of ambiguous homology,
      // which likelihood does not model): taken as holding.
      ++p;
      if (*p == '!') ++p;
      number(p);
      eval += '1';
      ++i;
      continue;
    }
    const int c = chars[i];
    const int s = state_of(c);
    if (where) (*where)[static_cast<size_t>(i)] = static_cast<int>(eval.size());
    if (!counts(c))
      eval += '1';
    else if (s < 0)
      eval += '0';
    else
      eval += (s < 32 && ((sets[i] >> s) & 1)) ? '1' : '0';
  }
  while (*p == ')') eval += *p++;
  eval += ')';
  value = truth(eval.c_str());
  return eval;
}

bool condition_truth(const char* text) { return truth(text); }

namespace {

char* stored(const std::string& text) {
  char* copy = loram_of<char>(text.size() + 1);
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Stores the texts and values of the conditions of combination j.
void store_one_combination(int N, int j, CondProbRecord& rec) {
  DataKind& links = data_kind(CharKind::links);
  bool some = false;
  for (int m = 0; m < member_count(N) && !some; ++m) {
    const int c = member_char(N, m);
    for (int r = 0; r < links.rule_count(c) && !some; ++r) {
      RuleView v;
      if (!links.rule_view(c, r, v) || v.kind != 0) continue;
      for (int t = 0; t < v.term_count && !some; ++t) some = counts(v.term_chars[t]) && v.term_sets[t] != 0;
    }
  }
  if (!some) return;
  for (int m = 0; m < member_count(N); ++m) {
    const int c = member_char(N, m);
    for (int r = 0; r < links.rule_count(c); ++r) {
      RuleView v;
      if (!links.rule_view(c, r, v) || v.kind != 0 || !v.allowed || v.penalty) continue;
      if (rec.count == 32)
        errmsg(
            fmt("Sorry, complex %i has more than 32 logical conditions\nCan't handle the exact probabilities of "
                "conditions",
                N));
      const int i = rec.count++;
      int value = 0;
      const std::string sup = condition_text(N, j, v.condition, v.term_count, v.term_chars, v.term_sets, "(1&1)",
                                             "(0&1)", "Sorry, condition for links seems to be in error", value);
      rec.supval[i] = static_cast<unsigned char>(value);
      rec.supstr[i] = v.term_count > 1 ? stored(sup) : nullptr;
      if (v.member_count <= 0) {
        rec.substr[i] = nullptr;
        rec.subval[i] = rec.supval[i];
        continue;
      }
      const std::string sub =
          condition_text(N, j, v.member_condition, v.member_count, v.member_chars, v.member_sets, "(0|1)", "(0|0)",
                         "Sorry, subordinate condition seems to be in error", value);
      rec.subval[i] = static_cast<unsigned char>(value);
      rec.substr[i] = stored(sub);
    }
  }
}

}  // namespace

int check_n_store_cond_probs(int N) {
  const int n = comb_count(N);
  xlt.condprobs = loram_of<CondProbRecord>(static_cast<uint64_t>(n));
  int K = 0;
  for (int j = 0; j < n; ++j) {
    CondProbRecord& rec = xlt.condprobs[j];
    rec = CondProbRecord{};
    store_one_combination(N, j, rec);
    K = std::max(K, rec.count);
  }
  return K;
}
