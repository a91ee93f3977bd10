// Link definitions as xlinks reads them: the records each syntax makes
// (read back from the link slots), the messages of refused definitions, and
// that a refused definition leaves the records as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/lik.h"
#include "links/links.h"
#include "tests/support/test_session.h"

namespace {

using Lines = std::vector<std::string>;

// Six named characters of five taxa: tail, color, keel, apophysis, hook (two
// states each) and tip (three states).
constexpr const char* named_data =
    "xread 6 5 Alpha 001011 Beta 110100 Gamma 100112 Delta 001100 Eps 110001 ;"
    "cnames {0 tail absent present; {1 color red blue; {2 keel blunt sharp; {3 apophysis short long;"
    "{4 hook straight bent; {5 tip pointed round square; ;";

// Each test starts from a wiped session with the six named characters and room for three records
// per character. The static helpers turn the slots of LinkList into vectors, so that whole lists
// can be compared in one expectation.
class LinkReading : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    load(3);
  }
  // The capacity must be given before the data are read: the slots are laid out during xread, and
  // with xlinks=0 LinkList stays null. A failed ASSERT here leaves only this helper, not the test
  // that called it.
  void load(int capacity) {
    run("xwipe; xlinks=" + std::to_string(capacity) + ";");
    run(named_data);
    ASSERT_NE(LinkList, nullptr);
  }
  static const LinkSlot& slot(int c) { return LinkList[c]; }
  // Packs both counts of a slot into one number, so one saved record gives 101 and an appended but
  // unsaved one gives 100. Comparing the vectors thus catches a change in either count, as long as
  // saved_count stays below 100.
  static std::vector<int> counts() {
    std::vector<int> n;
    for (int c = 0; c < nc; ++c) n.push_back(LinkList[c].count * 100 + LinkList[c].saved_count);
    return n;
  }
  // The two pointers select the range constructor of the vector, so the result is a copy of the
  // term_count entries in use and not of the whole array.
  static std::vector<int> terms(const LinkRecord& r) { return {r.term_chars, r.term_chars + r.term_count}; }
  static std::vector<uint32_t> sets(const LinkRecord& r) { return {r.term_sets, r.term_sets + r.term_count}; }
};

// One rule as a definition stores it: the record its dependent gets.
struct RuleCase {
  const char* definition;
  int dependent;
  std::vector<int> term_chars;
  // One bit set per term, with bit n for state n: states 1 and 2 give 6. The empty set 0 stands
  // for inapplicable.
  std::vector<uint32_t> term_sets;
  // The digits are positions in term_chars, not character numbers: "2 :1 & 3 :1" stores the terms
  // {2, 3} and the condition "0&1".
  const char* condition;
  // The states left to the dependent while the condition holds, as bits; 0 makes it inapplicable
  // and "?" allows every state, 3 for a character of two.
  uint32_t allowed;
  // Signed; 0 means that the definition gave no penalty, which makes it a strict rule.
  int penalty;
};

TEST_F(LinkReading, NestedRulesByNameAndNumber) {
  // Inapplicable has no bit, so "0 :0 -" can't be one set: it becomes two terms on character 0,
  // sets 1 and 0, joined as "(0|1)". Parentheses the user writes are kept in the condition, even
  // redundant outer ones. Names may be shortened and their case is ignored, as in "TA :pres".
  const RuleCase cases[] = {
      {"tail :absent < color - >", 1, {0}, {1}, "0", 0, 0},
      {"keel :sharp & apophysis :long <+1 hook bent >", 4, {2, 3}, {2, 2}, "0&1", 2, 1},
      {"2 :1 & 3 :1 <+1 4 1 >", 4, {2, 3}, {2, 2}, "0&1", 2, 1},
      {"0 :0 - < 1 - >", 1, {0, 0}, {1, 0}, "(0|1)", 0, 0},
      {"tail :1 <-2 color red blue >", 1, {0}, {2}, "0", 3, -2},
      {"keel :~sharp | tip :round square < hook ? >", 4, {2, 5}, {1, 6}, "0|1", 3, 0},
      {"tip :- < hook 1 >", 4, {5}, {0}, "0", 2, 0},
      {"(tail :0 | keel :1) & tip :2 < color - >", 1, {0, 2, 5}, {1, 2, 4}, "(0|1)&2", 0, 0},
      {"TA :pres < HO ST >", 4, {0}, {2}, "0", 1, 0},
      {"( ( tail :0 | keel :1 ) & tip :2 ) < color - >", 1, {0, 2, 5}, {1, 2, 4}, "((0|1)&2)", 0, 0},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.definition);
    // Records add up from one definition to the next, so the data are loaded anew to have the
    // dependent hold exactly one record.
    load(3);
    const Lines out = run(std::string("xlinks ") + c.definition + ";");
    // An ASSERT, because records[0] means nothing if the definition was refused; the first line of
    // output then tells why.
    ASSERT_EQ(slot(c.dependent).count, 1) << (out.empty() ? "" : out[0]);
    const LinkRecord& r = slot(c.dependent).records[0];
    EXPECT_EQ(r.kind, 0u);
    EXPECT_EQ(terms(r), c.term_chars);
    EXPECT_EQ(sets(r), c.term_sets);
    EXPECT_STREQ(r.condition, c.condition);
    EXPECT_EQ(r.allowed, c.allowed);
    EXPECT_EQ(r.penalty, c.penalty);
    EXPECT_EQ(r.member_count, 0);
    // An accepted definition raises the saved count along with the count, which is what later
    // error recovery goes back to.
    EXPECT_EQ(slot(c.dependent).saved_count, 1);
  }
}

TEST_F(LinkReading, BlocksShareTheirConditionAndNest) {
  // Two blocks follow one condition, so color and hook each get a record on tail. Naming keel
  // after a closed block starts a new condition, without any separator.
  run("xlinks tail :1 < color - > < hook 0 > keel :0 < apophysis - >;");
  ASSERT_EQ(slot(1).count, 1);
  ASSERT_EQ(slot(4).count, 1);
  ASSERT_EQ(slot(3).count, 1);
  EXPECT_EQ(terms(slot(1).records[0]), std::vector<int>{0});
  EXPECT_EQ(terms(slot(4).records[0]), std::vector<int>{0});
  EXPECT_EQ(slot(4).records[0].allowed, 1u);
  EXPECT_EQ(terms(slot(3).records[0]), std::vector<int>{2});
  EXPECT_EQ(sets(slot(3).records[0]), std::vector<uint32_t>{1});

  // A subordinate that conditions others in turn: color under tail, hook
  // under color; "!" conditions without a rule of its own.
  load(3);
  run("xlinks tail :1 < color 0 1 :0 < hook - > & keel ! :1 < tip 2 > >;");
  ASSERT_EQ(slot(1).count, 1);
  // "color 0 1 :0" does two things: the states before the colon are those allowed under tail (bits
  // 0 and 1, so 3), the one after it is the condition set for hook.
  EXPECT_EQ(slot(1).records[0].allowed, 3u);
  EXPECT_EQ(terms(slot(1).records[0]), std::vector<int>{0});
  EXPECT_EQ(slot(2).count, 0);
  ASSERT_EQ(slot(4).count, 1);
  // Only the immediate superordinate is stored: hook depends on color, and tail is not carried
  // down into its terms.
  EXPECT_EQ(terms(slot(4).records[0]), std::vector<int>{1});
  EXPECT_STREQ(slot(4).records[0].condition, "0");
  ASSERT_EQ(slot(5).count, 1);
  // The "&" extends the condition on color that hook was given, so tip needs both color 0 and keel
  // 1.
  EXPECT_EQ(terms(slot(5).records[0]), (std::vector<int>{1, 2}));
  EXPECT_STREQ(slot(5).records[0].condition, "0&1");
  // A subordinate without states is inapplicable under its condition.
  load(3);
  run("xlinks tail :1 < color >;");
  ASSERT_EQ(slot(1).count, 1);
  EXPECT_EQ(slot(1).records[0].allowed, 0u);
}

TEST_F(LinkReading, GroupsAndCostLinks) {
  run("xlinks keel :sharp & tail :present < color - > {+3 apophysis long & tip round };");
  // A group makes one record, kept in the slot of the member named first, apophysis. The other
  // member, tip, gets none of its own, as checked below.
  ASSERT_EQ(slot(3).count, 1);
  const LinkRecord& g = slot(3).records[0];
  // Terms keep the order in which they were written, not the order of character numbers; the
  // positions in the condition depend on it.
  EXPECT_EQ(terms(g), (std::vector<int>{2, 0}));
  EXPECT_EQ(g.member_count, 2);
  EXPECT_EQ(std::vector<int>(g.member_chars, g.member_chars + 2), (std::vector<int>{3, 5}));
  EXPECT_EQ(std::vector<uint32_t>(g.member_sets, g.member_sets + 2), (std::vector<uint32_t>{2, 2}));
  EXPECT_STREQ(g.member_condition, "0&1");
  // The states of a group are in member_sets, one set per member, so allowed holds MISSING instead
  // of a set.
  EXPECT_EQ(g.allowed, MISSING);
  EXPECT_EQ(g.penalty, 3);
  EXPECT_EQ(slot(5).count, 0);

  // A change of the superordinate that costs in the dependent, and a double
  // link written backwards.
  run("xlinks keel /0>1 [+2 hook 0>1 ] ; xlinks tail :1 [[-1 tip 2<0 ]];");
  ASSERT_EQ(slot(4).count, 1);
  const LinkRecord& c = slot(4).records[0];
  // The kind differs with the syntax: 0 for the rules in "< >" above, 5 for a change that drives a
  // cost in "[ ]", and 2 for the double link below.
  EXPECT_EQ(c.kind, 5u);
  EXPECT_EQ(c.change_terms, 1u);
  // For "/0>1" the end state goes to term_sets (state 1, bit value 2) and the start state to
  // term_from_sets (state 0, bit value 1).
  EXPECT_EQ(c.term_sets[0], 2u);
  EXPECT_EQ(c.term_from_sets[0], 1u);
  EXPECT_EQ(c.from, 1u);
  EXPECT_EQ(c.to, 2u);
  EXPECT_EQ(c.penalty, 2);
  EXPECT_EQ(c.allowed, MISSING);
  ASSERT_EQ(slot(5).count, 1);
  const LinkRecord& d = slot(5).records[0];
  EXPECT_EQ(d.kind, 2u);
  // "2<0" is stored as the change from 0 to 2, so from is 1 and to is 4. They are bit sets, not
  // state numbers.
  EXPECT_EQ(d.from, 1u);
  EXPECT_EQ(d.to, 4u);
  EXPECT_EQ(d.penalty, -1);
}

TEST_F(LinkReading, SingleLevelSyntax) {
  // After "=" no colon is used: the states that follow a character are its condition outside the
  // brackets and its allowed states inside them.
  run("xlinks = 0 1 < 1 0 >;");
  ASSERT_EQ(slot(1).count, 1);
  EXPECT_EQ(slot(1).records[0].member_count, 0);
  EXPECT_EQ(slot(1).records[0].allowed, 1u);
  EXPECT_EQ(sets(slot(1).records[0]), std::vector<uint32_t>{2});

  // Here a group is written inside "< >" by joining dependents with "&". It goes to the slot of
  // color, the first member, behind the rule already there, hence records[1].
  run("xlinks = tail 1 <-4 color 0 & keel 1 >;");
  ASSERT_EQ(slot(1).count, 2);
  const LinkRecord& g = slot(1).records[1];
  EXPECT_EQ(g.member_count, 2);
  EXPECT_EQ(std::vector<int>(g.member_chars, g.member_chars + 2), (std::vector<int>{1, 2}));
  EXPECT_STREQ(g.member_condition, "0&1");
  EXPECT_EQ(g.penalty, -4);

  // Characters compared with each other, and states a dependent may not
  // start as when it becomes applicable.
  run("xlinks = keel = apophysis ! tail < hook - >; xlinks = tip 2 < color - ! 1 >;");
  ASSERT_EQ(slot(4).count, 1);
  EXPECT_EQ(terms(slot(4).records[0]), (std::vector<int>{2, 3, 0}));
  // Positions again: keel (0) is compared with apophysis (1), and tail (2) follows the "!".
  EXPECT_STREQ(slot(4).records[0].condition, "0=1!2");
  ASSERT_EQ(slot(1).count, 3);
  EXPECT_EQ(slot(1).records[2].allowed, 0u);
  // "- ! 1" leaves the dependent inapplicable under the condition (allowed 0) and puts state 1,
  // bit value 2, among the states it can't start with.
  EXPECT_EQ(slot(1).records[2].no_start, 2u);
}

// Refused definitions: the message, and every slot as it was.
TEST_F(LinkReading, RefusedDefinitionsLeaveTheLinksAsTheyWere) {
  // The messages are looked for as parts of the output, so some are only the beginning or a piece
  // of the full text. Near the end are definitions whose first block is valid and whose later one
  // fails: the record for color must not remain from them.
  const struct {
    const char* definition;
    const char* message;
  } cases[] = {
      {"tail :1 ;", "Specified a superordinate character but not subordinates!"},
      {"( tail :1 ) keel :0 < color - >", "Specified a superordinate character but not subordinates!"},
      {"t :1 < color - >", "Please resolve this ambiguity before defining links,"},
      {"wing :1 < color - >", "No recognizable character name given..."},
      {"tail :fuzzy < color - >", "No recognizable state name given..."},
      {"tail 1 < color - >", "You cannot specify states to be taken by a character with"},
      {"tail < color - >", "You must specify some state (or inapplicable)"},
      {"tail :1 < tail - >", "A character can't be subordinate to itself!"},
      {"tail :5 < color - >", "No state 5 in char. 0"},
      {"tail :40 < color - >", "No state 40 in char. 0"},
      {"tail :99999999999 < color - >", "Number too large"},
      {"99 :0 < color - >", "Character number 99"},
      {"tail :1 < color - ;", "Expected \">\" to end subordinate character/states"},
      {"tail :1 < & color - >", "Cannot start a condition with \"&\"!"},
      {"tail :1 < color 0 - >", "Cannot specify inapplicable AND some state(s); one or the other"},
      {"tail :~- < color - >", "Sorry, cannot use \"~\" together with \"-\" for lists of states"},
      {"tail :~? < color - >", "Sorry, cannot use \"~\" together with \"?\" for lists of states"},
      {"tail :1 <+ color - >", "Expected value of penalty after \"+\""},
      {"tail :1 < >", "You specified the states that define possible states"},
      {"tail :1 { color 0 }", "Use \"{ }\" to specify a condition for two or more subordinates"},
      {"tail :1 { color - & hook 0 }", "With \"{ }\", you MUST specify some state(s) for each character"},
      {"tail :1 {+0 color 1 & hook 0 }", "Penalty can be positive or negative, but it can't be zero!"},
      {"tail :1 { & color 1 & hook 0 }", "Cannot start a condition with \"&\"!"},
      {"tail :1 { tail 1 & hook 0 }", "A character can't be subordinate to itself!"},
      {"{ color 0 & hook 0 }", "The \"{ }\" option can only be used in dependent character(s),"},
      {"tail :1 [ hook 0>1 ]", "Expected \"+\" or \"-\" after \"[\""},
      {"tail :1 [+0 hook 0>1 ]", "Penalty can be positive or negative, but it can't be zero!"},
      {"tail :1 [+1 hook 0>0 ]", "For changes in transformation costs, must indicate a change in states"},
      {"tail :1 [+1 hook 0 1 ]", "Must do from > to = extra (or <, for backwards costs)"},
      {"tail :1 [+1 hook 0>1 ;", "Must close with \"]\""},
      {"tail :1 [[+1 hook 0>1 ] ;", "Links opened with \"[[\" must be closed with \"]]\""},
      {"tail :1 [+1 tail 0>1 ]", "A character can't be subordinate to itself!"},
      {"tail :1 < [+1 hook 0>1 ] >", "You must specify a primary character or transformation before \"[\""},
      {"tail /0>0 [+1 hook 0>1 ]", "For a character change to influence another, must indicate a change in states"},
      {"tail /0>1 < color - >", "When following a change in superordinate, only \"[ ]\" is valid"},
      {"tail :1 < color 0 :1 < keel /0>1 > >", "Changes can influence others only at the top level"},
      {"( tail :1 < color - >", "Error --need closing parentheses in condition"},
      {"tail :1 ) < color - >", "Error --too many closing parentheses in condition"},
      {"tail :1 & < color - >", "Error --condition ends with an operator"},
      {"tail :1 & keel :1 & apophysis :1 & hook :1 < color - >",
       "No character can have more than 3 superordinate characters"},
      {"( ( ( ( ( ( ( ( tail :1 ) ) ) ) ) ) ) ) < color - >", "Condition string is too long; to allow longer"},
      {"tail :1 < color - > keel :1 < tail 7 >", "No state 7 in char. 0"},
      {"tail :1 < color - > < hook - > keel :1 < tip - ! 0 >", "Expected character name/number"},
  };
  // One accepted rule is in place first, so that unchanged counts (101 for hook) tell a definition
  // that was undone from one that wiped all links.
  run("xlinks tail :0 < hook 0 >;");
  const std::vector<int> before = counts();
  ASSERT_EQ(slot(4).count, 1);
  // The data are not loaded again between cases: a record left behind by one refusal would also
  // fail the cases after it, so the first failure reported is the one to look at.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    const Lines out = run(std::string("xlinks ") + c.definition + ";");
    EXPECT_TRUE(mentions(out, c.message)) << (out.empty() ? "(nothing)" : out[0]);
    EXPECT_EQ(counts(), before);
  }
}

TEST_F(LinkReading, RefusedSingleLevelDefinitions) {
  // The "=" that selects the single-level syntax is added when the case is run. In the third row
  // of states, forbidding both 0 and 1 as a start leaves a character of two states with none.
  const struct {
    const char* definition;
    const char* message;
  } cases[] = {
      {"0 1 < 1 - & 2 0 >", "You MUST specify some state(s) for each character"},
      {"0 1 < 4 0 ! 1 >", "The \"can't start as\" option (\"!\") can be used only with inapplicables!"},
      {"0 1 < 4 - ! 0 1 >", "No state is left as possible initial state!"},
      {"2 = 3 = 2 < 4 - >", "Comparing a character with itself makes no sense..."},
      {"2 ! 3 ! 5 < 4 - >", "Cannot have more than one \"!\" (=not) symbol in one string of characters"},
      {"0 1 { 4 0 & 5 0 }", "Unexpected \"{\" found while reading links"},
      {"! 0 1 < 4 - >", "Unexpected \"!\" found while reading links"},
      {"0 1 <+0 4 - >", "Penalty can be positive or negative, but it can't be zero!"},
      {"0 1 < 0 - >", "A character can't be subordinate to itself!"},
      {"2 @ 3 < 4 - >", "Character 2 (keel) has no ambiguous homology."},
  };
  const std::vector<int> before = counts();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    const Lines out = run(std::string("xlinks = ") + c.definition + ";");
    EXPECT_TRUE(mentions(out, c.message)) << (out.empty() ? "(nothing)" : out[0]);
    EXPECT_EQ(counts(), before);
  }
}

TEST_F(LinkReading, AmbiguousNamesAreListed) {
  // Both tail and tip begin with "t", so the name is refused and the numbers of the candidates, 0
  // and 5, are listed.
  const Lines out = run("xlinks t :1 < color - >;");
  EXPECT_TRUE(has(out, "Name \"t\" corresponds to more than one character:"));
  EXPECT_TRUE(has(out, "   0, 5,"));
}

TEST_F(LinkReading, RecordsPerCharacterAndDepthAreBounded) {
  // These three rules fill the slot of color, since the fixture loads with a capacity of three;
  // the fourth must be refused without changing the count.
  run("xlinks tail :1 < color - >; xlinks keel :1 < color - >; xlinks hook :1 < color - >;");
  EXPECT_EQ(slot(1).count, 3);
  const Lines out = run("xlinks tip :1 < color - >;");
  EXPECT_TRUE(mentions(out, "You cannot describe more than 3 conditions for a subordinate character"));
  EXPECT_EQ(slot(1).count, 3);

  // Sixteen levels are read; a seventeenth is refused.
  load(32);
  // Builds a chain in which each character is dependent on the one before: nested(2) is "0 :0 < 1
  // 0 :0 < 2 - > >". Numbers run modulo the six characters, so neighbours always differ and no
  // character is made subordinate to itself.
  const auto nested = [](int levels) {
    std::string text, closing;
    for (int l = 0; l < levels; ++l) {
      text += std::to_string(l % 6) + (l ? " 0 :0 < " : " :0 < ");
      closing += " >";
    }
    return text + std::to_string(levels % 6) + " -" + closing;
  };
  run("xlinks " + nested(15) + ";");
  // Fifteen pairs of brackets link sixteen characters. Character 1 is the dependent at steps 1, 7
  // and 13, which gives its three records.
  EXPECT_EQ(slot(1).count, 3);
  const std::vector<int> before = counts();
  // One level more. The capacity of 32 leaves room for further records, so it is the depth that is
  // refused, and the records already read for the outer levels are undone.
  const Lines deep = run("xlinks " + nested(16) + ";");
  EXPECT_TRUE(mentions(deep, "Maximum depth of character hierachies is 16"));
  EXPECT_EQ(counts(), before);
}

TEST_F(LinkReading, NamesNeedNamedCharacters) {
  // Without cnames there are no names to look up, but definitions by number still work.
  run("xwipe; xlinks=2; xread 3 4 A 012 B 110 C 001 D 100;");
  Lines out = run("xlinks tail :1 < 1 - >;");
  EXPECT_TRUE(mentions(out, "Cannot specify dependences using names; character names are undefined"));
  run("xlinks 0 :1 < 1 - >;");
  EXPECT_EQ(LinkList[1].count, 1);
  // A name that begins with a reserved symbol: numbers only, after one warning.
  run("xwipe; xlinks=2; xread 3 4 A 012 B 110 C 001 D 100; cnames {0 <tail no yes; ;");
  out = run("xlinks 0 :1 < 1 - >;");
  // The definition by number is accepted in the same run that prints the warning, as the count
  // below shows.
  EXPECT_TRUE(mentions(out, "To define links using names, no character or state name")) << out[0];
  EXPECT_EQ(LinkList[1].count, 1);
  // One bad name turns off all of them: "yes" has no reserved symbol, yet it is refused too.
  out = run("xlinks 0 :1 < yes - >;");
  EXPECT_TRUE(mentions(out, "Cannot specify dependences using names; character names are undefined"));
}

TEST_F(LinkReading, LinksMustBeEnabledBeforeTheData) {
  run("xwipe; xlinks=0;");
  run(named_data);
  EXPECT_EQ(LinkList, nullptr);
  const Lines out = run("xlinks tail :1 < color - >;");
  EXPECT_TRUE(has(out, "To read links, you must enable links before reading data"));
  // With no slots laid out, the summary must leave the flag at 0 without reading through the null
  // LinkList.
  set_have_links();
  EXPECT_EQ(have_xlinks, 0);
  EXPECT_TRUE(mentions(run("xwipe; xlinks tail :1 < color - >;"), "Must read data before"));
}

TEST_F(LinkReading, ContinuousCharactersHaveNoLinks) {
  run("xwipe; xlinks=2; nstates 32; xread 3 4\n&[cont]\nA 1\nB 2\nC 3\nD 4\n&[num]\nA 01\nB 01\nC 10\nD 11\n;\n");
  ASSERT_NE(LinkList, nullptr);
  // One continuous character comes first, followed by the two discrete ones, so character 0 is the
  // continuous one; it has neither records nor user costs allocated.
  ASSERT_EQ(nc, 3);
  EXPECT_EQ(LinkList[0].records, nullptr);
  EXPECT_EQ(link_data.nucusercosts[0], nullptr);
  const Lines out = run("xlinks 2 :1 < 0 - >;");
  EXPECT_TRUE(mentions(out, "Links can be defined only for discrete characters (0 isn't)"));
}

TEST_F(LinkReading, SummaryFlagsFollowTheRecords) {
  run("xlinks tail :1 <+2 color - >;");
  // A rule with a penalty counts as a link but not as a logical rule; only the unpenalised one
  // added next raises have_logical_rules.
  EXPECT_EQ(have_xlinks, 1);
  EXPECT_EQ(have_logical_rules, 0);
  run("xlinks tail :0 < hook - >;");
  EXPECT_EQ(have_logical_rules, 1);
  // The record goes to the slot of the second argument. Its sets 1 and 0 joined by "0|1" mean
  // state 0 or inapplicable, the same pair that "0 :0 -" stores, here without parentheses.
  do_xlink_from_names(2, 3);
  EXPECT_EQ(LinkList[3].count, 1);
  EXPECT_STREQ(LinkList[3].records[0].condition, "0|1");
  EXPECT_EQ(sets(LinkList[3].records[0]), (std::vector<uint32_t>{1, 0}));
}

}  // namespace

namespace {

// Removal of links by complex, on a grouping set by hand: complex 0 holds
// tail and color, complex 1 keel and hook.
class LinkRemoval : public LinkReading {
 protected:
  void SetUp() override {
    LinkReading::SetUp();
    // Two complexes: tail with color, keel with hook.
    run("xlinks [; xlinks tail :1 < color - >; xlinks keel :1 <+2 hook 0 >;");
    // The removal tests name complexes by number, so the grouping is worked out here and must give
    // exactly two.
    find_nuclei();
    ASSERT_EQ(inappnucs, 2);
  }
};

TEST_F(LinkRemoval, ListedComplexesLoseTheirRecords) {
  ASSERT_EQ(have_logical_rules, 1);
  run("xlinks - 0;");
  EXPECT_EQ(LinkList[1].count, 0);
  // The saved count must drop as well, or the next error recovery would bring the removed record
  // back.
  EXPECT_EQ(LinkList[1].saved_count, 0);
  EXPECT_EQ(LinkList[4].count, 1);
  // The complex left has only a penalised rule.
  EXPECT_EQ(have_xlinks, 1);
  // The strict rule on color was the only one; the flags are worked out again from what remains,
  // the rule on hook with penalty 2.
  EXPECT_EQ(have_logical_rules, 0);
  // The complex left is numbered 0 now.
  run("xlinks - 0;");
  EXPECT_EQ(LinkList[4].count, 0);
  EXPECT_EQ(have_xlinks, 0);
}

TEST_F(LinkRemoval, NoListOrNoComplex) {
  EXPECT_TRUE(has(run("xlinks - ;"), "No complex specified for un-linking"));
  EXPECT_EQ(LinkList[1].count, 1);
  // Without their superordinates the dependents form no complex.
  run("ccode ] 0 2;");
  EXPECT_TRUE(has(run("xlinks - 0;"), "No complex of linked characters is active"));
  run("xlinks ];");
  // Switching links off has the same effect on removal as switching off the superordinates: the
  // records still exist, but no complex is active, so nothing is removed.
  EXPECT_TRUE(has(run("xlinks - 0;"), "No complex of linked characters is active (only active links can be removed)"));
  EXPECT_EQ(LinkList[1].count, 1);
}

TEST_F(LinkRemoval, ErrorsGiveBackTheSavedCounts) {
  // Records appended for a while (as compact recoding does) are dropped by
  // the error recovery; the user's records stay.
  ++link_data.LinkList[1].count;
  // Tail has no state 9, so the definition fails and recovery sets the count of 2 back to the
  // saved 1.
  run("xlinks tail :9 < color - >;");
  EXPECT_EQ(LinkList[1].count, 1);
  EXPECT_EQ(LinkList[1].saved_count, 1);
  // Turns compact recoding off and then adds a second user record. The count raised by hand to 3
  // must now survive the same failing definition.
  run("xlinks &0; xlinks tail :0 < color 0 >;");
  EXPECT_EQ(LinkList[1].count, 2);
  ++link_data.LinkList[1].count;
  run("xlinks tail :9 < color - >;");
  EXPECT_EQ(LinkList[1].count, 3);  // compact recoding off: no implicit records to drop
}

}  // namespace

namespace {

// While a data set with more characters is in force (a sector's), the
// links touch only the slots they were laid out for.
TEST_F(LinkReading, SlotsStayWithinTheirDataSet) {
  run("xlinks tail :1 < color - >;");
  DataSet wider = data_set;
  // Any loop over the links that ran to the nc in force would now go 40 slots past the six laid
  // out.
  wider.nc = nc + 40;
  const DataSet own = swap_data_set(wider);
  ++link_data.LinkList[1].count;
  // Order matters: retrieving first drops the count raised above back to the saved 1; saving first
  // would have made the extra record permanent.
  retrieve_nlinks();
  save_nlinks();
  set_have_links();
  // The refusal is caught as text, so control comes back here and the fixture's own data set can
  // be put in force again before anything else is checked.
  const std::string refused = error_of([] { banlinks("testing is"); });
  swap_data_set(own);
  EXPECT_NE(refused.find("testing is not available"), std::string::npos) << refused;
  EXPECT_EQ(LinkList[1].count, 1);
  EXPECT_EQ(have_xlinks, 1);
}

}  // namespace

namespace {

// The slots' settings bytes start at 125 (new states allowed, likelihood
// settings at their start); the likelihood with dependences takes the same
// bytes and goes back to mutual covariation, saying so when it was set
// otherwise.
TEST_F(LinkReading, SettingsBytesAreSharedWithTheLikelihood) {
  // This compares addresses: both names must point to the same array, so a byte written through
  // one is seen through the other.
  EXPECT_EQ(lik_settings.char_dep_model, add_state_to_unobsapp);
  for (int c = 0; c < nc; ++c) EXPECT_EQ(add_state_to_unobsapp[c], 125) << c;
  // This setting outlives xwipe, so the next xread finds it at 0, resets it to 1 and says so. The
  // last run finds it at 1 already and must print no note.
  lik_settings.dependence_model = 0;
  run("xwipe; xlinks=3;");
  const Lines out = run(named_data);
  EXPECT_TRUE(has(out, "N.B. For the Mk model with dependences, model will be reset"));
  EXPECT_TRUE(has(out, "     to \"mutual covary 2\" for all characters."));
  EXPECT_EQ(lik_settings.dependence_model, 1);
  EXPECT_EQ(lik_settings.allow_covariation, 1);
  EXPECT_FALSE(mentions(run("xwipe; xlinks=3;" + std::string(named_data)), "N.B."));
}

}  // namespace
