// The numbers of states raised to the user maxima before links are read:
// raised where the maximum is higher, never lowered, with every state
// below the new number counted as observed.
#include <gtest/gtest.h>

#include <string>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "tests/support/test_session.h"

namespace {

class LinkGuards : public QuietInterpreterTest {};

TEST_F(LinkGuards, UserMaximaRaiseTheNumbersOfStatesOnly) {
  run("xwipe; xlinks=3;");
  run("xread 3 4 A 000 B 011 C 102 D 112 ;");
  ASSERT_EQ(charcodes[2].numstates, 3);
  charcodes[0].usermaxstate = 6;
  charcodes[1].usermaxstate = 1;
  charcodes[2].usermaxstate = 3;
  follow_user_maximum_states();
  EXPECT_EQ(charcodes[0].numstates, 6);
  EXPECT_EQ(charcodes[0].states, 0x3f);
  EXPECT_EQ(charcodes[1].numstates, 2);
  EXPECT_EQ(charcodes[1].states, 3);
  EXPECT_EQ(charcodes[2].numstates, 3);
  EXPECT_EQ(gtotsmax, 6);
  // Through a definition of links as the user gives it.
  charcodes[1].usermaxstate = 4;
  run("xlinks 0 :0 < 1 - > ;");
  EXPECT_EQ(charcodes[1].numstates, 4);
  EXPECT_EQ(gtotsmax, 4);
}

}  // namespace
