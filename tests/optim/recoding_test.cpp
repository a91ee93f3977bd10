// State codes of characters split into binary variables: the edges of a
// character-state tree on the path to each state, and the codes that
// additive, non-additive and Sankoff characters are packed with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"
#include "tests/support/test_session.h"

namespace {

class Recoding : public QuietInterpreterTest {
 protected:
  std::vector<int> codes(int from, int to) const { return std::vector<int>(con_cha + from, con_cha + to); }
};

TEST_F(Recoding, CharacterStateTreeEdges) {
  // 1-2, 2-3, 2-4 drawn, state 0 unobserved: the walk starts at state 1.
  run("xread 1 5 A 1 B 2 C 3 D 4 E 1; cstree 0 =\n0-1-2-3\n    |\n    4\n\n");
  ASSERT_EQ(charcodes[0].cstree, 1) << window.all();
  recode_cstree(&charcodes[0]);
  EXPECT_EQ(codes(1, 5), (std::vector<int>{0, 1, 3, 5}));
  EXPECT_EQ(fill_con_cha(static_cast<uint32_t>(charcodes[0].states), 0, 0), 3);
  EXPECT_EQ(codes(1, 5), (std::vector<int>{0, 1, 3, 5}));
}

TEST_F(Recoding, StateCodes) {
  run("xread 3 4 A 010 B 131 C 303 D 1?2;");
  ASSERT_NE(datatag, 0u);
  const uint32_t observed = 0b1011;  // states 0, 1 and 3
  run("ccode + 0;");
  // Additive: the distance above the lowest observed state, from the field count.
  EXPECT_EQ(fill_con_cha(observed, 0, 3), 3);
  EXPECT_EQ(codes(0, 4), (std::vector<int>{3, 2, 0, 0}));
  // Non-additive: one bit per observed state, in order.
  EXPECT_EQ(fill_con_cha(observed, 1, 1), 1);
  EXPECT_EQ(codes(0, 4), (std::vector<int>{1, 2, 0, 4}));
  // Sankoff: every state its own bit.
  run("ccode ( 2;");
  EXPECT_EQ(fill_con_cha(0b1001, 2, 1), 1);
  EXPECT_EQ(codes(0, 4), (std::vector<int>{1, 2, 4, 8}));
}

}  // namespace
