// Probabilities that a rule condition switches through a given set of its
// terms: among all minimal sets of terms whose switch makes the condition
// switch, each weighted by 1 / its size (only sets of at most the
// covariation limit), the share of the given set. Conditions are texts of
// one character per term, "0" false, "1" true, "*" the term asked about,
// joined by "&" and "|" with parentheses, evaluated strictly left to right.
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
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

int check_n_store_cond_probs(int) {
  // The texts of the conditions of each combination are recorded by the
  // recoding of the complexes; without them no factor applies.
  xlt.condprobs = nullptr;
  return 0;
}
