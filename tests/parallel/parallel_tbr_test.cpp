// The leader's order of handling the move reports of one round of parallel
// TBR: its own move first, then the others in task order (mode 1) or best
// score first with the higher task number first among equal scores; entries
// not received, or reporting the end of a cycle, are not handled.
#include "parallel/parallel_tbr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An entry: received or not, its clip node (0: end of cycle), its score.
PswapEntry entry(int received, int clip, double score) {
  PswapEntry e;
  e.received = received;
  e.clip = clip;
  e.score = score;
  return e;
}

struct OrderCase {
  const char* name;
  int mode;
  std::vector<PswapEntry> list;
  std::vector<int> order;
};

TEST(ParallelTbrOrder, ReportsAreHandledInTheModesOrder) {
  const PswapEntry none = entry(0, 1, 0), done = entry(1, 0, 0);
  const std::vector<OrderCase> cases = {
      {"task order", 1, {entry(1, 9, -1), entry(1, 4, 50), entry(1, 5, 40), entry(1, 6, 45)}, {0, 1, 2, 3}},
      {"best score first", 2, {entry(1, 9, -1), entry(1, 4, 50), entry(1, 5, 40), entry(1, 6, 45)}, {0, 2, 3, 1}},
      {"equal scores: higher task first", 2, {none, entry(1, 4, 40), entry(1, 5, 40), entry(1, 6, 40)}, {3, 2, 1}},
      {"the leader's own move first", 3, {entry(1, 9, -1), entry(1, 4, 30)}, {0, 1}},
      {"controller: no own move", 3, {none, entry(1, 4, 30), done, entry(1, 7, 20)}, {3, 1}},
      {"not received or finished: skipped", 1, {none, done, none, entry(1, 2, 5)}, {3}},
      {"nothing to handle", 2, {none, done, none}, {}},
  };
  for (const OrderCase& c : cases) EXPECT_EQ(pswap_handling_order(c.list, c.mode), c.order) << c.name;
}

}  // namespace
