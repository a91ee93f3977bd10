// The texts of the character dependence dialogs: clauses, the xlinks command
// with its separators, costs, the history of operators, the recoding options.
#include "gui/dialogs/dependence_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using States = std::vector<std::string>;

TEST(DependenceText, Clauses) {
  // Every state is written with a blank after it, so the clause can be followed directly by an
  // operator or another clause. An empty state list with the flag set gives " - ".
  EXPECT_EQ(condition_clause("3", false, {"0", "1"}), "3 : 0 1 ");
  EXPECT_EQ(condition_clause("3", true, {}), "3 :  - ");
  // The cost argument is 1 here and in the next clause but is not written; only the penalized
  // consequence puts a signed cost in front.
  EXPECT_EQ(static_clause("5", LinkConsequence::inapplicable, 1, {}), "5 - ");
  EXPECT_EQ(static_clause("5", LinkConsequence::only_states, 1, {"0", "2"}), "5 0 2 ");
  EXPECT_EQ(static_clause("5", LinkConsequence::penalized, 2, {"0", "2"}), "+2 5 0 2 ");
  EXPECT_EQ(static_clause("5", LinkConsequence::penalized, -3, {"1"}), "-3 5 1 ");
  EXPECT_EQ(dynamic_clause("5", 1, {"0"}, {"1", "2"}), "+1 5 0  > 1 2 ");
  EXPECT_EQ(dynamic_clause("wings", -2, {"absent"}, {"present"}), "-2 wings absent  > present ");
}

TEST(DependenceText, SeparatorsOfTheCommand) {
  // Character 5 is inapplicable when character 3 has state 1.
  EXPECT_EQ(xlinks_text("3 : 1 ", "5 - ", false), "xlinks 3 : 1  < 5 -  > ");
  // An operator in the consequence, "&" or "|", changes the separators from "<" and ">" to braces.
  // The last argument set to true gives square brackets instead.
  EXPECT_EQ(xlinks_text("3 : 1 ", "5 0  & 6 - ", false), "xlinks 3 : 1  { 5 0  & 6 -  } ");
  EXPECT_EQ(xlinks_text("3 : 1 ", "5 0  | 6 1 ", false), "xlinks 3 : 1  { 5 0  | 6 1  } ");
  EXPECT_EQ(xlinks_text("3 : 1 ", "+1 5 0  > 1 ", true), "xlinks 3 : 1  [ +1 5 0  > 1  ] ");
}

TEST(DependenceText, CostsSkipZero) {
  // A step that would land on 0 goes on in the same direction: 1 down to 0 becomes -1, and -1 up
  // to 0 becomes 1. Other values are kept.
  EXPECT_EQ(link_cost_step(1, 0), -1);
  EXPECT_EQ(link_cost_step(-1, 0), 1);
  EXPECT_EQ(link_cost_step(3, 4), 4);
  EXPECT_EQ(link_cost_text(1), "+1 ");
  EXPECT_EQ(link_cost_text(-3), "-3 ");
}

TEST(DependenceText, LabelsArePaddedAndCut) {
  // Labels are 50 characters wide: "3" plus 49 blanks, "12 - wings" (10) plus 40, or "7 - " (4)
  // plus the first 46 letters of a longer name.
  EXPECT_EQ(link_char_label(3, ""), "3" + std::string(49, ' '));
  EXPECT_EQ(link_char_label(12, "wings"), "12 - wings" + std::string(40, ' '));
  const std::string label = link_char_label(7, std::string(80, 'n'));
  EXPECT_EQ(label, "7 - " + std::string(46, 'n'));
}

TEST(DependenceText, CloseGroupOfferedInsideAnOpenGroupAfterAnOperator) {
  struct Case {
    const char* text;
    bool allowed;
  };
  const Case cases[] = {
      {"3 : 0 ", false},                 // no group
      {" ( 3 : 0 ", false},              // a group with one clause
      {" ( 3 : 0  & 4 : 1 ", true},      // a group with an operator in it
      {" ( 3 : 0  | 4 : 1  ) ", false},  // closed
      {"3 : 0  &  ( 4 : 1 ", false},     // the operator stands before the group
      {" (  ( 3 : 0  | 4 : 1  ) & 5 : 0 ", true},
  };
  // The last row shows that an inner closed group does not hide the "&" that belongs to the outer
  // one still open.
  for (const Case& c : cases) EXPECT_EQ(close_group_allowed(c.text), c.allowed) << c.text;
}

TEST(DependenceText, HistoryHoldsThirtyTwoEntries) {
  LinkHistory h;
  EXPECT_EQ(h.index, -1);
  // The index points at the top entry and is -1 when empty, so after the push of entry i it equals
  // i.
  for (int i = 0; i < LinkHistory::capacity; ++i) {
    EXPECT_FALSE(h.full());
    EXPECT_TRUE(h.push({{true, true, false, false}, i, i + 1}));
    EXPECT_EQ(h.index, i);
  }
  EXPECT_TRUE(h.full());
  // A 33rd entry is refused and nothing is overwritten.
  EXPECT_FALSE(h.push({{false, false, false, false}, 99, 99}));
  EXPECT_EQ(h.size(), 32);
  EXPECT_EQ(h.top()->clause_start, 31);
  h.pop();
  EXPECT_EQ(h.index, 30);
  EXPECT_EQ(h.top()->clause_start, 30);
  // Entry 0 was pushed with clause_start 0, which tells it apart from the 30 that was on top
  // before.
  h.keep_first();
  EXPECT_EQ(h.index, 0);
  EXPECT_EQ(h.top()->clause_start, 0);
}

TEST(DependenceText, RecodingOptionsAndInteractions) {
  using Pair = std::array<std::string, 2>;
  // The first number goes after "|" and the second after "&", each as a command of its own.
  EXPECT_EQ(link_rules_text(0, 1), (Pair{"xlink |0; ", "xlink &1; "}));
  EXPECT_EQ(link_rules_text(1, 0), (Pair{"xlink |1; ", "xlink &0; "}));
  EXPECT_EQ(link_rules_text(2, 1), (Pair{"xlink |2; ", "xlink &1; "}));
  EXPECT_EQ(link_interactions_text(4), "xlinks=4");
}
