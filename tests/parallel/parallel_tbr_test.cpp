// The leader's order of handling the move reports of one round of parallel
// TBR: its own move first, then the others in task order (mode 1) or best
// score first with the higher task number first among equal scores; entries
// not received, or reporting the end of a cycle, are not handled. The move
// reports and verdicts as the tasks read them, through a real PVM daemon:
// good ones read back equal, and every one out of bounds, short, long or
// sent under another task's number refused.
#include "parallel/parallel_tbr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "tests/support/pvm_test.h"
#include "tests/support/test_session.h"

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

class ParallelTbrMessages : public PvmTest {
 protected:
  // Sends the ints (and a score when given) to this process on tag, and
  // reads the message back with read; the reason it was refused, "" when read.
  template <class Read>
  std::string send_and_read(int tag, const std::vector<int>& items, const std::vector<double>& scores, Read&& read) {
    OutMessage out;
    for (int v : items) out.add_int(v);
    for (double v : scores) out.add_double(v);
    return PvmTest::send_and_read(out, tag, read);
  }
};

struct ReportCase {
  const char* name;
  int mode;
  std::vector<int> items;
  std::vector<double> scores;
  const char* refusal;  // "" when the report is read
};

TEST_F(ParallelTbrMessages, MoveReportsAreReadOnlyWhenSound) {
  // A job of three tasks: this process is task 1; task 2 is another.
  const std::vector<int> sisters{me, me, me + 1};
  const int nodes = 23;
  const std::vector<ReportCase> cases = {
      {"a move, mode 2", 2, {1, 14, 16, 3, 7}, {812.5}, ""},
      {"a move, mode 1 (no score)", 1, {1, 14, 16, 3, 7}, {}, ""},
      {"end of cycle", 2, {1, 0, 4}, {}, ""},
      {"the leader's number", 2, {0, 14, 16, 3, 7}, {1.0}, "task number out of range (0)"},
      {"task beyond the job", 2, {3, 14, 16, 3, 7}, {1.0}, "task number out of range (3)"},
      {"another task's number", 2, {2, 14, 16, 3, 7}, {1.0}, "the sender is not the task it names"},
      {"clip node beyond the tree", 2, {1, 23, 16, 3, 7}, {1.0}, "clip node out of range (23)"},
      {"negative destination", 2, {1, 14, 16, -1, 7}, {1.0}, "destination node out of range (-1)"},
      {"rerooting node beyond the tree", 2, {1, 14, 99, 3, 7}, {1.0}, "rerooting node out of range (99)"},
      {"score missing", 2, {1, 14, 16, 3, 7}, {}, "message too short"},
      {"items left over", 1, {1, 14, 16, 3, 7, 5}, {}, "message too long"},
      {"end of cycle without its count", 2, {1, 0}, {}, "message too short"},
  };
  for (const ReportCase& c : cases) {
    MoveReport got;
    const std::string why = send_and_read(TAG_TO_LEADER, c.items, c.scores,
                                          [&](InMessage& in) { got = read_move_report(in, c.mode, nodes, sisters); });
    EXPECT_EQ(why, c.refusal) << c.name;
    if (!why.empty()) continue;
    EXPECT_EQ(got.task, 1) << c.name;
    EXPECT_EQ(got.entry.clip, c.items[1]) << c.name;
    if (got.entry.clip) {
      EXPECT_EQ(got.entry.root, 16) << c.name;
      EXPECT_EQ(got.entry.dest, 3) << c.name;
      EXPECT_EQ(got.entry.msgnum, 7) << c.name;
      EXPECT_EQ(got.entry.score, c.scores.empty() ? 0.0 : c.scores[0]) << c.name;
    } else {
      EXPECT_EQ(got.verdicts_read, 4) << c.name;
    }
  }
}

TEST_F(ParallelTbrMessages, VerdictsAreReadOnlyWhenSound) {
  const int sisters = 3, nodes = 23;
  const std::vector<ReportCase> cases = {
      {"two entries", 2, {2, 14, 16, 3, 1, 0, 7, 5, 5, 22, 0, 1, 0}, {}, ""},
      {"the end of the run", 2, {1, 0}, {}, ""},
      {"no entries", 2, {0}, {}, "count of entries out of range (0)"},
      {"more entries than tasks", 2, {4, 0}, {}, "count of entries out of range (4)"},
      {"task beyond the job", 2, {1, 14, 16, 3, 3, 0, 7}, {}, "task number out of range (3)"},
      {"rejected flag not 0 or 1", 2, {1, 14, 16, 3, 1, 2, 7}, {}, "rejected flag out of range (2)"},
      {"entry cut short", 2, {2, 14, 16, 3, 1, 0, 7, 5}, {}, "message too short"},
      {"items after the end of the run", 2, {1, 0, 5}, {}, "message too long"},
  };
  for (const ReportCase& c : cases) {
    std::vector<PswapEntry> got;
    const std::string why = send_and_read(TAG_FROM_LEADER, c.items, c.scores,
                                          [&](InMessage& in) { got = read_verdict(in, sisters, nodes); });
    EXPECT_EQ(why, c.refusal) << c.name;
    if (!why.empty()) continue;
    if (c.items[0] == 2) {
      ASSERT_EQ(got.size(), 2u);
      EXPECT_EQ(got[0].clip, 14);
      EXPECT_EQ(got[0].task, 1);
      EXPECT_EQ(got[0].msgnum, 7);
      EXPECT_EQ(got[1].dest, 22);
      EXPECT_EQ(got[1].rejected, 1);
    } else {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].clip, 0);
    }
  }
}

}  // namespace
