// The window's view of inapplicables recoded as Sankoff characters: the
// character-name commands decide from the names (a "sup_" and a "sub_"
// name both present ask for the recoding, -1), and the recoding's own
// values are kept as given.
#include <gtest/gtest.h>

#include <string>

#include "core/core.h"
#include "data/data.h"
#include "output/output.h"
#include "tests/support/test_session.h"

namespace {

class InapplicablesSetting : public QuietInterpreterTest {
 protected:
  void TearDown() override {
    set_value_for_inapps_as_sankoff(0);
    QuietInterpreterTest::TearDown();
  }
};

constexpr const char* FOUR_CHARACTERS = "xread 4 4\nA 0000\nB 0110\nC 1011\nD 1111\n;\n";

TEST_F(InapplicablesSetting, CharacterNamesDecide) {
  struct Case {
    const char* names;
    int value;
  };
  const Case cases[] = {
      {"cnames {0 sup_wing a b; {1 sub_colour c d;;", -1},
      {"cnames {2 SUP_head a b; {3 Sub_eye c d;;", -1},  // either case
      {"cnames {0 sup_wing a b; {1 colour c d;;", 0},    // no dependent character
      {"cnames {0 wing a b; {1 sub_colour c d;;", 0},    // no structure
      {"cnames {0 sup_ a b; {1 sub_colour c d;;", 0},    // "sup_" alone is no structure's name
      {"cnames {0 wing a b;;", 0},
  };
  for (const Case& c : cases) {
    run(FOUR_CHARACTERS);
    set_value_for_inapps_as_sankoff(7);
    run(c.names);
    EXPECT_EQ(inapps_as_sankoff, c.value) << c.names << "\n" << window.all();
  }
}

TEST_F(InapplicablesSetting, RenamingAndRemovingNamesDecideAgain) {
  run(FOUR_CHARACTERS);
  run("cnames {0 sup_wing a b; {1 sub_colour c d;;");
  ASSERT_EQ(inapps_as_sankoff, -1) << window.all();
  run("cnames + 1 colour c d;");
  EXPECT_EQ(inapps_as_sankoff, 0) << window.all();
  run("cnames + 2 sub_size e f;");
  EXPECT_EQ(inapps_as_sankoff, -1) << window.all();
  run("cnames <;");
  EXPECT_EQ(charnames, nullptr) << window.all();
  EXPECT_EQ(inapps_as_sankoff, 0) << window.all();
}

TEST_F(InapplicablesSetting, ValuesFromTheRecodingAreKept) {
  run(FOUR_CHARACTERS);
  run("cnames {0 sup_wing a b; {1 sub_colour c d;;");
  for (int value : {1, 0, -1, 3}) {
    set_value_for_inapps_as_sankoff(value);
    EXPECT_EQ(inapps_as_sankoff, value);
  }
  // A data set without names asks for nothing.
  run("xread 2 4\nA 00\nB 11\nC 01\nD 10\n;\n");
  set_value_for_inapps_as_sankoff(-2);
  EXPECT_EQ(inapps_as_sankoff, 0);
}

}  // namespace
