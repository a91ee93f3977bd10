// Rule evaluation: the left-to-right evaluator against a second evaluator
// over random texts, and whether the conditions of rules read by xlinks hold
// for given member states.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "tests/support/test_session.h"

namespace {

int evaluate(const std::string& text) {
  const char* p = text.c_str();
  return valuator(p);
}

// A second evaluator: an explicit stack of open groups, each with its value
// so far and its pending operator.
int stack_evaluate(const std::string& text) {
  struct Group {
    int value = 0;
    char op = '|';
  };
  std::vector<Group> open;
  for (char ch : text) {
    if (ch == '(') {
      open.push_back(Group{});
    } else if (ch == '&' || ch == '|') {
      open.back().op = ch;
    } else if (ch == ')' || (ch >= '0' && ch <= '9')) {
      int v = ch - '0';
      if (ch == ')') {
        v = open.back().value;
        open.pop_back();
        if (open.empty()) return v;
      }
      Group& g = open.back();
      g.value = g.op == '&' ? (g.value && v) : (g.value || v);
    }
  }
  return open.empty() ? 0 : open.back().value;
}

// A random condition over the digits 0 and 1, wrapped in parentheses.
std::string random_text(std::mt19937& rng, int depth) {
  std::string text = "(";
  const int items = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < items; ++k) {
    if (k) text += rng() % 2 ? '&' : '|';
    if (depth < 3 && rng() % 4 == 0)
      text += random_text(rng, depth + 1);
    else
      text += rng() % 2 ? '1' : '0';
  }
  return text + ")";
}

TEST(Valuator, LeftToRightWithoutPrecedence) {
  EXPECT_EQ(evaluate("(0&1|1)"), 1);
  EXPECT_EQ(evaluate("(1|1&0)"), 0);
  EXPECT_EQ(evaluate("((1|0)&0)"), 0);
  EXPECT_EQ(evaluate("(0|(1&1))"), 1);
  EXPECT_EQ(evaluate("(12&0|7)"), 1);
  // The evaluation stops at the group's closing parenthesis.
  const std::string text = "(1&0)|1";
  const char* p = text.c_str();
  EXPECT_EQ(valuator(p), 0);
  EXPECT_STREQ(p, "|1");
}

TEST(Valuator, AgreesWithAStackEvaluator) {
  std::mt19937 rng(20261214);
  for (int k = 0; k < 3000; ++k) {
    const std::string text = random_text(rng, 0);
    ASSERT_EQ(evaluate(text), stack_evaluate(text)) << text;
  }
}

constexpr const char* named_data =
    "xread 6 5 Alpha 001011 Beta 110100 Gamma 100112 Delta 001100 Eps 110001 ;"
    "cnames {0 tail absent present; {1 color red blue; {2 keel blunt sharp; {3 apophysis short long;"
    "{4 hook straight bent; {5 tip pointed round square; ;";

class RuleConditions : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run("xwipe; xlinks=3;");
    run(named_data);
    ASSERT_NE(LinkList, nullptr);
  }
  // The last record of character c.
  static const LinkRecord& last(int c) { return LinkList[c].records[LinkList[c].count - 1]; }
  // Member values: state s (-1: inapplicable) of character c, at the
  // descendant and the ancestor end.
  static void state(int c, int s) { link_data.membstates[c] = s < 0 ? 0 : 1 << s; }
  static void ancestor(int c, int s) { link_data.anmembstates[c] = s < 0 ? 0 : 1 << s; }
};

TEST_F(RuleConditions, TermsOnStates) {
  run("xlinks tail :present < color - >;");
  const LinkRecord& r = last(1);
  state(0, 1);
  EXPECT_EQ(follows_the_rule(r), 1);
  state(0, 0);
  EXPECT_EQ(follows_the_rule(r), 0);
  state(0, -1);
  EXPECT_EQ(follows_the_rule(r), 0);

  // An empty term set stands for inapplicable.
  run("xlinks tail :absent - < hook - >;");
  const LinkRecord& pair = last(4);
  for (int s : {-1, 0}) {
    state(0, s);
    EXPECT_EQ(follows_the_rule(pair), 1) << s;
  }
  state(0, 1);
  EXPECT_EQ(follows_the_rule(pair), 0);
  // A new state of an unobserved applicable lies in the set of its index.
  link_data.membstates[0] = 0 * 4 + 3;
  EXPECT_EQ(follows_the_rule(pair), 1);
}

TEST_F(RuleConditions, InactiveCharactersCountAsTrueOnlyBesideOthers) {
  run("xlinks keel :sharp < hook - >; xlinks keel :sharp & tail :present < tip 0 >; ccode ] 2;");
  state(2, 0);
  EXPECT_EQ(follows_the_rule(last(4)), 0);
  state(0, 1);
  EXPECT_EQ(follows_the_rule(last(5)), 1);
  state(0, 0);
  EXPECT_EQ(follows_the_rule(last(5)), 0);
}

TEST_F(RuleConditions, ComparisonChains) {
  run("xlinks = keel = apophysis = tail < hook - >; xlinks = keel ! tail < tip 0 >;");
  const LinkRecord& same = last(4);
  const LinkRecord& differ = last(5);
  state(2, 1), state(3, 1), state(0, 1);
  EXPECT_EQ(follows_the_rule(same), 1);
  EXPECT_EQ(follows_the_rule(differ), 0);
  state(0, 0);
  EXPECT_EQ(follows_the_rule(same), 0);
  EXPECT_EQ(follows_the_rule(differ), 1);
  // The middle character inactive: no pair is tested, so the chain holds.
  run("ccode ] 3;");
  EXPECT_EQ(follows_the_rule(same), 1);
}

TEST_F(RuleConditions, ChangesAndBothEnds) {
  run("xlinks keel /blunt > sharp [+2 hook 0>1 ]; xlinks tail :present [[+1 tip 0>1 ]];");
  const LinkRecord& change = last(4);
  ancestor(2, 0), state(2, 1);
  EXPECT_EQ(follows_the_rule(change), 1);
  ancestor(2, 1);
  EXPECT_EQ(follows_the_rule(change), 0);  // no change
  ancestor(2, 1), state(2, 0);
  EXPECT_EQ(follows_the_rule(change), 0);  // the wrong way

  const LinkRecord& both = last(5);
  ancestor(0, 1), state(0, 1);
  EXPECT_EQ(follows_the_rule(both), 1);
  ancestor(0, 0);
  EXPECT_EQ(follows_the_rule(both), 0);
}

TEST_F(RuleConditions, PenalisedCasesOfACombination) {
  run("xlinks tail :1 <+2 color 0 >; xlinks keel :1 <-3 color 1 >; xlinks tail :0 < hook - >;"
      "xlinks hook :1 <+5 tip 0 >; xlinks = tail 1 <+4 tip - >;");
  const int members[] = {1, 4, 5};
  calculate_number_of_penalties(members, 3);
  ASSERT_EQ(penalty_cases.num_penalized_cases, 3);  // hard rules and inapplicability rules are no cases
  EXPECT_EQ(std::vector<int>(penalty_cases.case_penalty, penalty_cases.case_penalty + 3), (std::vector<int>{2, -3, 5}));
  // Recoded state 0 breaks cases 0 and 2, state 1 only case 1, state 2 none.
  unsigned char marks[3][1] = {{5}, {2}, {0}};
  unsigned char* rows[3] = {marks[0], marks[1], marks[2]};
  penalty_cases.penalties_in_comb = rows;
  const struct {
    const char* handling;
    int state0, state1, state2;
  } cases[] = {{"xlinks <;", 0, 0, 0}, {"xlinks +;", 7, -3, 0}, {"xlinks >;", 5, 0, 0}};
  for (const auto& c : cases) {
    run(c.handling);
    EXPECT_EQ(giveme_penalties_in_comb(0), c.state0) << c.handling;
    EXPECT_EQ(giveme_penalties_in_comb(1), c.state1) << c.handling;
    EXPECT_EQ(giveme_penalties_in_comb(2), c.state2) << c.handling;
  }
  penalty_cases = PenaltyCases{};
}

TEST_F(RuleConditions, BadlyFormedConditionsAreRefused) {
  run("xlinks tail :present & keel :sharp < color - >;");
  LinkRecord r = last(1);
  char text[16] = "1&0";
  r.condition = text;
  state(0, 1);
  std::string out = error_of([&] { follows_the_rule(r); });
  EXPECT_NE(out.find("Sorry, condition for links seems to be in error"), std::string::npos) << out;
  char chain[16] = "0=0";
  r.condition = chain;
  out = error_of([&] { follows_the_rule(r); });
  EXPECT_NE(out.find("Sorry, subordinate condition seems to be in error"), std::string::npos) << out;
}

}  // namespace
