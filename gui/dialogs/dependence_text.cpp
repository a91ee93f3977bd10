/*
 * Turns the values of the dependence editor into command text. The clause functions build the
 * pieces of a side, link_operator_text gives what goes between them, and xlinks_text wraps the
 * finished condition and consequence into one command. The parenthesis tests read a side's text
 * back, and LinkHistory holds the states that Back returns to.
 */
#include "gui/dialogs/dependence_text.h"

#include "core/core.h"

std::string link_cost_text(int cost) { return cost > 0 ? fmt("+%i ", cost) : fmt("%i ", cost); }

int link_cost_step(int previous, int value) {
  if (value != 0) return value;
  // A previous value of 0 counts as coming from above. From -1 up to 0 the result is 1, and from 1
  // down to 0 it is -1.
  return previous < 0 ? 1 : -1;
}

std::string link_char_label(int number, const std::string& name) {
  std::string label = fmt("%i ", number);
  if (!name.empty()) label += "- " + name;
  label.resize(50, ' ');
  return label;
}

namespace {
std::string each_followed_by_blank(const std::vector<std::string>& states) {
  std::string text;
  for (const std::string& s : states) text += s + " ";
  return text;
}
}  // namespace

std::string condition_clause(const std::string& chr, bool inapplicable, const std::vector<std::string>& states) {
  return chr + " : " + (inapplicable ? std::string(" - ") : each_followed_by_blank(states));
}

std::string static_clause(const std::string& chr, LinkConsequence kind, int cost,
                          const std::vector<std::string>& states) {
  switch (kind) {
    case LinkConsequence::inapplicable:
      return chr + " - ";
    case LinkConsequence::only_states:
      return chr + " " + each_followed_by_blank(states);
    case LinkConsequence::penalized:
      return link_cost_text(cost) + chr + " " + each_followed_by_blank(states);
  }
  return {};
}

std::string dynamic_clause(const std::string& chr, int cost, const std::vector<std::string>& from,
                           const std::vector<std::string>& into) {
  return link_cost_text(cost) + chr + " " + each_followed_by_blank(from) + " > " + each_followed_by_blank(into);
}

std::string xlinks_text(const std::string& condition, const std::string& consequence, bool dynamic) {
  const char* open = " < ";
  const char* close = " > ";
  // The dynamic form is tested first, so joined dynamic clauses keep the square brackets.
  if (dynamic) {
    open = " [ ";
    close = " ] ";
  } else if (consequence.find_first_of("&|") != std::string::npos) {
    open = " { ";
    close = " } ";
  }
  return "xlinks " + condition + open + consequence + close;
}

bool parentheses_unbalanced(const std::string& text) {
  int depth = 0;
  for (char c : text) depth += c == '(' ? 1 : c == ')' ? -1 : 0;
  return depth != 0;
}

bool close_group_allowed(const std::string& text) {
  if (!parentheses_unbalanced(text)) return false;
  // The test comes before the decrement, so the unsigned index stops after position 0 and never
  // wraps. In "( 1 : 0  & " the "&" is met first and the answer is true; in "1 : 0  & ( 2 : 1 "
  // the "(" is met first and it is false.
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] == '(') return false;
    if (text[i] == '&' || text[i] == '|') return true;
  }
  return false;
}

const char* link_operator_text(LinkOperator op) {
  switch (op) {
    case LinkOperator::and_op:
      return " & ";
    case LinkOperator::or_op:
      return " | ";
    case LinkOperator::open_group:
      return " ( ";
    case LinkOperator::close_group:
      return " ) ";
  }
  return "";
}

bool LinkHistory::push(const LinkHistoryEntry& e) {
  if (full()) return false;
  entries_.push_back(e);
  // index must follow the size after each change: the first push gives 0.
  index = static_cast<int>(entries_.size()) - 1;
  return true;
}

void LinkHistory::pop() {
  if (entries_.empty()) return;
  entries_.pop_back();
  // Popping the last entry brings index back to -1.
  index = static_cast<int>(entries_.size()) - 1;
}

std::array<std::string, 2> link_rules_text(int unobserved, int compact) {
  return {fmt("xlink |%i; ", unobserved), fmt("xlink &%i; ", compact ? 1 : 0)};
}

std::string link_interactions_text(int interactions) { return fmt("xlinks=%i", interactions); }
