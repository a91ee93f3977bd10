// What characters of a set of ambiguous homology show on a tree: the
// states of a terminal, taken from the alignments its ancestor reaches at
// the least cost, and the characters they are homologous to at a node, with
// and without names.
#include <gtest/gtest.h>

#include <string>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// Characters 0 and 1 are the base parts Fore and Hind, 2 the part Wing that
// stands for one of them; 3 is in no set. Gamma and Delta are scored in
// Wing only; beside Eps and Zeta (Fore 1) they are best matched with Fore.
class HomologyMapping : public QuietInterpreterTest {
 protected:
  int gamma = 4, delta = 5;
  int wing_node = -1;  // the ancestor of Gamma and Delta
  int below = -1;      // the ancestor of that node

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run("xwipe; xlinks=3+; xread 4 6 Alpha 00?0 Beta 00?0 Eps 10?1 Zeta 10?1 Gamma ??11 Delta ??11 ;"
        "xlinks == (limb) {Fore} 0 / {Hind} 1 = {Wing} 2 ;"
        "tread (Alpha (Beta (Eps (Zeta (Gamma Delta))))) ;");
    ASSERT_EQ(trees_in_mem, 1);
    int* tree = mem_tree[0];
    wing_node = tree[gamma];
    below = tree[wing_node];
    ASSERT_EQ(error_of([tree] {
                optmem();
                output_kind(CharKind::links).not_optimised();
                downpass(tree);
                uppass(tree);
              }),
              "");
  }
  void TearDown() override {
    use_character_names(0);
    QuietInterpreterTest::TearDown();
  }
};

TEST_F(HomologyMapping, StatesShownForTerminals) {
  struct Case {
    const char* what;
    int c, node, ancestor;
    uint32_t want;
  };
  const Case cases[] = {
      // Restricted to the alignment with Fore, which gives Fore state 1.
      {"Fore below its ancestor", 0, delta, wing_node, 1u << 1},
      // Hind is absent in that alignment: nothing to show.
      {"Hind below its ancestor", 1, delta, wing_node, MISSING},
      // From the root both alignments cost alike, and one leaves Fore absent.
      {"Fore below the root", 0, delta, nt, MISSING},
      {"a part above the base", 2, delta, wing_node, MISSING},
      {"an internal node", 0, wing_node, below, 0xffffffffu},
      {"a character in no set", 3, delta, wing_node, 0xffffffffu},
  };
  for (const Case& k : cases) EXPECT_EQ(states_for_ambaln_terminal(k.c, k.node, k.ancestor), k.want) << k.what;
}

TEST_F(HomologyMapping, HomologListsAndTheirTexts) {
  struct Case {
    const char* what;
    int c, node, ancestor;
    bool names, with_list;
    int want_count;
    const char* want_text;
  };
  const Case cases[] = {
      {"Fore stood for by Wing", 0, wing_node, below, false, true, 1, "/(2)"},
      {"Fore as itself, listed", 0, below, nt, false, true, 1, "/(=)"},
      {"Fore as itself, not listed", 0, below, nt, false, false, 0, "x"},
      {"Hind absent", 1, wing_node, below, false, true, 0, ""},
      {"Wing matched with Fore", 2, wing_node, below, false, true, 1, "/(0)"},
      {"Wing at a terminal", 2, delta, wing_node, false, true, 1, "/(0)"},
      {"Fore at a terminal, appended", 0, delta, wing_node, false, false, 1, "x/(2)"},
      {"a character in no set", 3, wing_node, below, false, true, 0, "x"},
      {"names of the parts", 0, wing_node, below, true, true, 1, "/(2:Wing)"},
      {"the character's own part", 0, below, nt, true, true, 1, "/(=:Fore)"},
      {"names, above the base", 2, wing_node, below, true, true, 1, "/(0:Fore)"},
  };
  for (const Case& k : cases) {
    use_character_names(k.names ? 1 : 0);
    std::string text = "x";
    int list[33] = {};
    const int count = do_ambalns_for_mapping(k.c, k.node, k.ancestor, text, k.with_list ? list : nullptr);
    EXPECT_EQ(count, k.want_count) << k.what;
    EXPECT_EQ(text, k.want_text) << k.what;
  }
}

TEST_F(HomologyMapping, OtherLevelsApplicable) {
  // Fore and Hind are scored in Alpha; only Wing is scored in Gamma.
  EXPECT_EQ(aln_at_other_level(2, 0), 1);
  EXPECT_EQ(aln_at_other_level(0, gamma), 1);
  EXPECT_EQ(aln_at_other_level(0, 0), 0);
  EXPECT_EQ(aln_at_other_level(3, 0), 0);
}

}  // namespace
