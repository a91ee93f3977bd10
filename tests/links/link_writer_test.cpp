// Links written as xlinks commands and listed in words: what the writer
// prints reads back, in a fresh data set, into the very same records and
// user costs (so the same listing), in both syntaxes, by name and by number;
// the listing's own forms; and user costs of combinations, which are taken
// whole or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "tests/support/test_input.h"
#include "tests/support/test_session.h"

namespace {

// Six named characters of five taxa: tail, color, keel, apophysis, hook (two
// states each) and tip (three states).
constexpr const char* writer_named_data =
    "xread 6 5 Alpha 001011 Beta 110100 Gamma 100112 Delta 001100 Eps 110001 ;"
    "cnames {0 tail absent present; {1 color red blue; {2 keel blunt sharp; {3 apophysis short long;"
    "{4 hook straight bent; {5 tip pointed round square; ;";

// Every kind of rule of the nested syntax.
const std::vector<std::string> nested_rules = {
    "xlinks tail :absent < color - > ;",
    "xlinks keel :sharp & apophysis :long <+1 hook bent > ;",
    "xlinks ( tail :0 | keel :1 ) & tip :2 <-2 color red blue > ;",
    "xlinks tail :0 - {-2 keel 1 & apophysis 0 } ;",
    "xlinks tail :1 [+2 tip 0 > 1 2 ] keel :0 [[-1 tip 1 < 0 ]] ;",
    "xlinks tail / 0 > 1 & keel :1 [+3 hook 0 > 1 ] ;",
    "xlinks tail :1 < apophysis 0 1 :0 < tip - > > ;",
};
// Rules only the single-level syntax can state.
const std::vector<std::string> single_rules = {
    "xlinks = keel = apophysis ! tail < hook 0 > ;",
    "xlinks = tip 2 < color - ! 1 > ;",
    "xlinks = apophysis 1 <+4 keel 0 | tip 1 > ;",
};
const std::vector<std::string> user_costs = {
    "xlinks : keel 0 > 1 tip - > ? = +2 ;",
    "xlinks : 0 0 > 1 1 1 < 0 = 5 3 ? > 0 4 1 > 1 = -1 ;",
};

class LinkWriting : public TrappedInterpreterTest {
 protected:
  // Each case starts as a fresh program: the data set that a case reads goes
  // with it, and the settings it changes are given back.
  Keep<char> names_kept{use_charnames};
  Keep<LinkSettings> links_kept{link_settings};
  void TearDown() override {
    data_hooks.discard();
    TrappedInterpreterTest::TearDown();
  }
  void SetUp() override {
    TrappedInterpreterTest::SetUp();
    quiet();
    load();
  }
  void load() {
    run("xwipe; xlinks=3;");
    run(writer_named_data);
    ASSERT_NE(LinkList, nullptr);
  }
  void define(const std::vector<std::string>& commands) {
    for (const std::string& c : commands) {
      const std::vector<std::string> out = run(c);
      ASSERT_TRUE(out.empty()) << c << ": " << window.all();
    }
  }
  // Runs f with text as its command input; what it printed.
  template <class F>
  std::string printed(const std::string& text, F f) {
    StringInput in(text);
    window.shown.clear();
    f();
    return window.all();
  }
  // The commands written (a warning before them left out).
  std::string written(const std::string& option) {
    const std::string text = printed(option + ";", [] {
      save_curlinks();
      save_nucusercosts();
    });
    size_t at = text.find("xlinks");
    while (at != std::string::npos && at > 0 && text[at - 1] != '\n') at = text.find("xlinks", at + 1);
    return at == std::string::npos ? text : text.substr(at);
  }
  std::string listing(const std::string& option = "") {
    find_nuclei();
    return printed(option + ";", [] { show_curlinks(); });
  }
  // The message of a refused listing; the interpreter then reset as after
  // any error.
  std::string refused_listing(const std::string& option) {
    const std::string message = error_of([&] { listing(option); });
    reset_interpreter();
    quiet();
    myecho = 0;  // an error outside the command loop leaves commands echoed
    return message;
  }

  // Every field of every record and user cost, as text.
  static std::string records() {
    std::string out;
    for (int c = 0; c < nc; ++c) {
      const LinkSlot& s = LinkList[c];
      for (int i = 0; i < s.count; ++i) {
        const LinkRecord& r = s.records[i];
        out += fmt("char %i: kind %i mode %i nostart %i from %i to %i pen %i allowed %i cond [%s] changes %i terms", c,
                   r.kind, r.homolog_mode, r.no_start, r.from, r.to, r.penalty, r.allowed, r.condition, r.change_terms);
        for (int t = 0; t < r.term_count; ++t)
          out += fmt(" %i:%i/%i", r.term_chars[t], r.term_sets[t], r.term_from_sets[t]);
        out += fmt(" group [%s]", r.member_condition);
        for (int m = 0; m < r.member_count; ++m) out += fmt(" %i:%i", r.member_chars[m], r.member_sets[m]);
        out += "\n";
      }
      for (int d = 0; d < link_data.numuscosdefs[c]; ++d) {
        const UserCostDef& u = link_data.nucusercosts[c][d];
        out += fmt("char %i cost: mode %i cost %i", c, u.mode, u.cost);
        for (int m = 0; m < u.member_count; ++m)
          out += fmt(" %i:%i>%i", u.members[m].character, u.members[m].from, u.members[m].to);
        out += "\n";
      }
    }
    return out;
  }
};

// Defines the rules, writes them, reads what was written into a fresh data
// set, and compares records and listings; then writes again, which must give
// the same text.
TEST_F(LinkWriting, WrittenLinksReadBackTheSame) {
  const struct {
    const char* name;
    std::vector<std::string> rules;
    const char* option;  // "*": the single-level syntax asked for
    int names;           // use_charnames
    const char* first_line;
  } cases[] = {
      {"nested by name", nested_rules, "", 1, "xlinks"},
      {"nested by number", nested_rules, "", 0, "xlinks"},
      {"single-level asked for", nested_rules, "*", 1, "xlinks ="},
      {"comparisons force single-level", single_rules, "", 1, "xlinks ="},
      {"every kind, by number", single_rules, "", 0, "xlinks ="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load();
    use_character_names(c.names);
    std::vector<std::string> all = c.rules;
    if (std::string(c.name) == "every kind, by number")
      all.insert(all.begin(), nested_rules.begin(), nested_rules.end());
    define(all);
    define(user_costs);
    const std::string want_records = records();
    const std::string want_listing = listing();
    const std::string text = written(c.option);
    ASSERT_EQ(text.substr(0, text.find('\n')), c.first_line) << text;
    ASSERT_NE(text.find("xlinks : "), std::string::npos) << text;

    load();
    use_character_names(c.names);
    const std::vector<std::string> out = run(text);
    EXPECT_TRUE(out.empty()) << window.all() << "\n--- read:\n" << text;
    EXPECT_EQ(records(), want_records) << text;
    EXPECT_EQ(listing(), want_listing);
    EXPECT_EQ(written(c.option), text);
  }
}

// Every field of every defined set of ambiguous homology, as text.
std::string sets_now() {
  std::string out;
  for (int i = 0; i < ambalnbassiz; ++i) {
    const AmbalnSet& s = ambalnbase[i];
    if (!s.in_use) continue;
    out +=
        fmt("set %s kind %i allinapp %i levels %i size %i\n", s.name, s.kind, s.allinapp, s.levels, s.chars_per_group);
    for (int l = 0; l < s.levels; ++l)
      for (int p = 0; p < s.groups[static_cast<size_t>(l)]; ++p) {
        out += fmt("  %i.%i %s mask %u costs", l, p, s.part_names[static_cast<size_t>(l)][static_cast<size_t>(p)],
                   s.masks[static_cast<size_t>(l)][static_cast<size_t>(p)]);
        for (int c : s.costs[static_cast<size_t>(l)][static_cast<size_t>(p)]) out += fmt(" %i", c);
        out += " chars";
        for (int k = 0; k < s.chars_per_group; ++k)
          out += fmt(" %i", s.chars[static_cast<size_t>(l)][static_cast<size_t>(p * s.chars_per_group + k)]);
        out += "\n";
      }
  }
  return out;
}

// Sets of ambiguous homology written as xlinks == and =* commands read back,
// in a fresh data set, into the same sets (and the same listing), by name
// and by number.
TEST_F(LinkWriting, SetsOfAmbiguousHomologyReadBackTheSame) {
  const struct {
    std::vector<std::string> commands;
    int names;
  } cases[] = {
      {{"xlinks == >> (digits) {Exo} [2] tail / [2] color / keel = {Ex} [1:0 ] apophysis ! 2 / hook ;",
        "xlinks =* digits ;"},
       1},
      {{"xlinks == 0 / 1 = 2 = 3 ;"}, 0},
      {{"xlinks == > (pairs) [4] 0 1 / [4] 2 3 = {Y} [3:B0] 4 5 ;"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commands[0]);
    run("xwipe; xlinks=3+;");
    run(writer_named_data);
    use_character_names(c.names);
    define(c.commands);
    const std::string want_sets = sets_now();
    const std::string want_listing = listing();
    const std::string text = written("");
    ASSERT_EQ(text.substr(0, 9), "xlinks ==") << text;

    run("xwipe; xlinks=3+;");
    run(writer_named_data);
    use_character_names(c.names);
    const std::vector<std::string> out = run(text);
    EXPECT_TRUE(out.empty()) << window.all() << "\n--- read:\n" << text;
    EXPECT_EQ(sets_now(), want_sets) << text;
    EXPECT_EQ(listing(), want_listing);
    EXPECT_EQ(written(""), text);
  }
}

TEST_F(LinkWriting, OneRuleInEachFormat) {
  use_character_names(0);
  define({"xlinks 0 :1 < 1 - > ;"});
  EXPECT_EQ(written(""), "xlinks\n   0 :1 \n      < 1 - >\n   ;\n");
  EXPECT_EQ(written("*"), "xlinks =\n   0 1 \n      < 1 - >\n   ;\n");
  use_character_names(1);
  EXPECT_EQ(written(""), "xlinks\n   tail :present \n      < color - >\n   ;\n");
}

// Serial homologs (their reader lives apart): the writer's command and the
// listing's sentence, from a record made by hand.
TEST_F(LinkWriting, SerialHomologsAreWrittenAndListed) {
  use_character_names(0);
  LinkRecord& r = link_data.LinkList[2].records[0];
  r.kind = 8;
  r.term_count = 3;
  r.term_chars[0] = 2;
  r.term_chars[1] = 3;
  r.term_chars[2] = 4;
  r.penalty = 2;
  r.homolog_mode = 2;
  r.condition[0] = '\0';
  link_data.LinkList[2].count = link_data.LinkList[2].saved_count = 1;
  EXPECT_EQ(written(""), "xlinks *(1) 2 3 4 /2;\n");
  EXPECT_NE(listing().find("   Chars. 2 keel , 3 apophysis and 4 hook \n       joint parallel changes beyond 2 "
                           "steps merged - streaks for state(s)  sharp  \n"),
            std::string::npos)
      << listing();
  r.penalty = -3;
  r.homolog_mode = 0;
  EXPECT_EQ(written(""), "xlinks *2 3 4;\n");
  EXPECT_NE(listing().find("merged when possible (last limit 3)\n"), std::string::npos) << listing();
}

// Names that would not read back as the same character or state are written
// as numbers: a name that is a prefix of another (the reader matches
// prefixes), a name cut to the ten columns of user costs that another shares.
TEST_F(LinkWriting, NamesThatWouldNotReadBackAreWrittenAsNumbers) {
  run("xwipe; xlinks=3;");
  run("xread 4 4 A 0000 B 0101 C 1010 D 1111 ;"
      "cnames {0 tail absent present; {1 tailfeather short long; {2 longishname_one x y;"
      "{3 longishname_two p q; ;");
  use_character_names(1);
  define({"xlinks tailfeather :short < 0 - > ;", "xlinks : 2 0 > 1 3 1 > 0 = 3 ;"});
  const std::string want = records();
  const std::string text = written("");
  EXPECT_NE(text.find("tailfeather :short "), std::string::npos) << text;
  EXPECT_NE(text.find("< 0 -"), std::string::npos) << text;
  EXPECT_NE(text.find("     2          x  >  y \n"), std::string::npos) << text;
  run("xwipe; xlinks=3;");
  run("xread 4 4 A 0000 B 0101 C 1010 D 1111 ;"
      "cnames {0 tail absent present; {1 tailfeather short long; {2 longishname_one x y;"
      "{3 longishname_two p q; ;");
  EXPECT_TRUE(run(text).empty()) << window.all();
  EXPECT_EQ(records(), want);
}

// Very long character and state names: every listing and writing form keeps
// to its text, cut where its columns say.
TEST_F(LinkWriting, LongNamesStayWithinTheirForms) {
  const std::string a(300, 'a'), b = std::string(300, 'b'), s(250, 's');
  run("xwipe; xlinks=3;");
  run("xread 2 4 A 00 B 01 C 10 D 11 ; cnames {0 " + a + " " + s + " t; {1 " + b + " u v; ;");
  use_character_names(1);
  define({"xlinks " + a + " :" + s + " < " + b + " - > ;", "xlinks : 0 0 > 1 1 1 > 0 = 2 ;"});
  const std::string want = records();
  const std::string text = written("");
  EXPECT_NE(text.find(a + " :" + s + " "), std::string::npos);
  EXPECT_NE(text.find("     " + std::string(10, 'a') + " " + std::string(10, 's') + "  > "), std::string::npos) << text;
  const std::string list = listing();
  EXPECT_NE(list.find("Char. 1 " + b), std::string::npos) << list;
  EXPECT_EQ(character_column(0), " " + std::string(10, 'a'));
  EXPECT_EQ(show_nuc_state_entry(0, 0), " " + std::string(10, 's') + " ");
  run("xwipe; xlinks=3;");
  run("xread 2 4 A 00 B 01 C 10 D 11 ; cnames {0 " + a + " " + s + " t; {1 " + b + " u v; ;");
  EXPECT_TRUE(run(text).empty()) << window.all();
  EXPECT_EQ(records(), want);
}

TEST_F(LinkWriting, ListingSaysEachRule) {
  define({"xlinks tail :absent < color - > ;"});
  const std::string list = listing();
  EXPECT_EQ(list,
            "\nSummary: \n  One Complex of linked/inapplicable characters\n    Complex 0 (top 0): 0, 1, \n\n"
            "\nComplex 0 (2 characters), conditions:\n\nChar. 1 color\n  is inapplicable...\n"
            "          when \n          ch. 0 tail has \n              absent  \n");
  EXPECT_EQ(listing("0"), list.substr(list.find("\nComplex 0 (2")));

  load();
  define({"xlinks keel :sharp & apophysis :long <+1 hook bent > ;", "xlinks = tip 2 < color - ! 1 > ;",
          "xlinks : keel 0 > 1 tip - > ? = +2 ;"});
  const std::string two = listing();
  EXPECT_NE(two.find("  2 Complexes of linked/inapplicable characters\n"), std::string::npos) << two;
  EXPECT_NE(two.find("  Penalized (cost=1) if not having state(s):\n      bent \n"), std::string::npos) << two;
  EXPECT_NE(two.find("  is inapplicable (and can't start as blue  )...\n"), std::string::npos) << two;
  EXPECT_NE(two.find("\n          AND \n          ch. 3 apophysis has \n"), std::string::npos) << two;
}

TEST_F(LinkWriting, ListingRefusesMissingComplexes) {
  EXPECT_EQ(listing(), "No character links are in effect\n");
  EXPECT_NE(refused_listing("0").find("No character complexes are defined or in effect"), std::string::npos);
  define({"xlinks tail :absent < color - > ;", "xlinks keel :0 < hook - > ;", "xlinks apophysis :0 < tip - > ;"});
  EXPECT_NE(refused_listing("3").find("Only 3 complexes (0-2) have been defined"), std::string::npos);
  // A complex held together by user costs alone.
  load();
  define({"xlinks : keel 0 > 1 tip 0 > 1 = 3 ;"});
  EXPECT_NE(listing().find("   all the costs for the complex are user-defined\n"), std::string::npos) << listing();
}

TEST_F(LinkWriting, ColumnsOfCharactersAndStates) {
  run("xwipe; xlinks=3;");
  run("xread 3 4 A 000 B 011 C 102 D 111 ; cnames {0 abcdefghijklmno x y; ;");
  EXPECT_EQ(character_column(0), " abcdefghij");
  EXPECT_EQ(character_column(1), " 1         ");
  skip_nitspace = 1;
  EXPECT_EQ(character_column(1), "1         ");
  skip_nitspace = 0;
  EXPECT_EQ(show_nuc_state_entry(0, 1), " y ");
  EXPECT_EQ(show_nuc_state_entry(2, 1), "1");
  EXPECT_EQ(show_nuc_state_entry(2, -1), " - ");
  window.shown.clear();
  ashorsname(2, 1, 1);
  ashorsname(2, -1, 1);
  EXPECT_EQ(window.all(), " 1          ----      ");
  // An unobserved applicable read as a new state.
  run("xlinks |1;");
  EXPECT_EQ(show_nuc_state_entry(1, 2 + (1 << 26)), "*2         ");
}

// A refused user cost leaves every definition as it was, even when earlier
// definitions of the same command were fine; the messages of the reader.
TEST_F(LinkWriting, UserCostsAreTakenWholeOrNotAtAll) {
  define({"xlinks : tail 0 > 1 color 1 > 0 = 2 ;"});
  const std::string before = records();
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"keel 0 > 1 tip 0 > 1 = 3 hook 0 > 1 apophysis 1 > 0 = ;", "Expected cost for set of transformations"},
      {"keel 0 > 1 tip 0 > 1 = 3 hook 0 > 1 tip 1 > 0 ;",
       "Syntax error: cannot finish a cost statement without specifying costs"},
      {"keel 0 > 1 keel 1 > 0 = 1 ;", "Cannot include a character twice in a user cost!"},
      {"keel 0 > 0 tip 1 > 1 = 1 ;", "You cannot define a cost for two identical sets of states!"},
      {"keel 0 = 1 ;", "Expected symbol \">\" (or \"<\") for costs"},
      {"tail 0 > 1 color 0 > 1 = 1 tail 1 > 0 color 0 > 1 = 1 tail 1 > 1 color ? > 0 = 1 ;",
       "Current settings allow up to 3 individual costs per character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    run(std::string("xlinks : ") + c.text);
    EXPECT_NE(window.all().find(c.message), std::string::npos) << window.all();
    EXPECT_EQ(records(), before);
  }
  // Two costs in one command, both kept; ";" at once lists them.
  define({"xlinks : keel 0 > 1 tip - > ? = +2 hook 1 > 0 apophysis ? > 1 = -3 ;"});
  EXPECT_EQ(run("xlinks : ;"),
            (std::vector<std::string>{
                "xlinks :", "     tail       absent  >  present", "     color      blue  >  red", "     = 2 ;",
                "xlinks :", "     keel       blunt  >  sharp", "     tip        -  > ?", "     = +2 ;",
                "xlinks :", "     hook       bent  >  straight", "     apophysis ? >  long", "     = -3 ;"}));
}

}  // namespace
