// The character dependence dialogs: the clauses that the dependence editor
// builds from its lists and radios, the xlinks command it sends, the history
// of operators of each side, and the commands of the recoding options and of
// the dependence menu items. No GTK here.
#pragma once

#include <array>
#include <string>
#include <vector>

// A cost as the clauses write it: "+2 " above 0, "-3 " otherwise.
std::string link_cost_text(int cost);
// The cost spin buttons skip 0: a move onto 0 goes on to 1 from below and to
// -1 from above.
int link_cost_step(int previous, int value);
// The label of a chosen character: its number and a blank, then "- " and
// the name when it has one, padded with blanks to 50 characters and cut there.
std::string link_char_label(int number, const std::string& name);

// The condition clause: "3 : 0 1 " (states), "3 :  - " (inapplicable).
std::string condition_clause(const std::string& chr, bool inapplicable, const std::vector<std::string>& states);
// The kinds of consequence of the static form.
enum class LinkConsequence { inapplicable, only_states, penalized };
// The static consequence clause: "5 - ", "5 0 2 ", "+2 5 0 2 ".
std::string static_clause(const std::string& chr, LinkConsequence kind, int cost,
                          const std::vector<std::string>& states);
// The dynamic consequence clause: "+1 5 0  > 1 ".
std::string dynamic_clause(const std::string& chr, int cost, const std::vector<std::string>& from,
                           const std::vector<std::string>& into);
// The command of Apply and Ok: "xlinks <condition> < <consequence> > ", the
// separators " [ ", " ] " in the dynamic form and " { ", " } " when the
// static consequence joins clauses with "&" or "|".
std::string xlinks_text(const std::string& condition, const std::string& consequence, bool dynamic);
// "Close Group" is offered when, reading back from the end, an "&" or "|"
// comes before the nearest "(" and the parentheses are unbalanced.
bool close_group_allowed(const std::string& text);
bool parentheses_unbalanced(const std::string& text);

// The operators of one side of the editor and what each inserts.
enum class LinkOperator { and_op, or_op, open_group, close_group };
const char* link_operator_text(LinkOperator op);

// One side's history of operators: each operator button pushes the
// sensitivity of the four operator buttons and the bounds of the current
// clause before it; Back pops. It holds 32 entries: when it is full the
// operator buttons are greyed, so that no entry is lost.
struct LinkHistoryEntry {
  std::array<bool, 4> sensitive{};  // AND, OR, Open Group, Close Group before the operator
  int clause_start = 0;             // the current clause then: its start
  int clause_end = 0;               // and the end of the text
  bool after_close = false;         // the operator before was Close Group
};
class LinkHistory {
 public:
  static constexpr int capacity = 32;
  int index = -1;  // -1 before the dialog opens; entries pushed - 1 afterwards
  bool full() const { return static_cast<int>(entries_.size()) >= capacity; }
  // False (nothing pushed) when full.
  bool push(const LinkHistoryEntry& e);
  const LinkHistoryEntry* top() const { return entries_.empty() ? nullptr : &entries_.back(); }
  void pop();
  // Back to the entry pushed when the dialog opened (Clear): index 0.
  void keep_first() {
    if (entries_.size() > 1) entries_.resize(1);
    index = static_cast<int>(entries_.size()) - 1;
  }
  int size() const { return static_cast<int>(entries_.size()); }

 private:
  std::vector<LinkHistoryEntry> entries_;
};

// The commands of the recoding options: unobserved applicables (0, 1, 2) and
// compact recoding (0, 1), as two commands.
std::array<std::string, 2> link_rules_text(int unobserved, int compact);
// The interactions command (the window adds the ";").
std::string link_interactions_text(int interactions);
