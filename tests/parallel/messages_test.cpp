// Messages of parallel runs against a real PVM daemon: every kind built here
// sent to this process itself and read back equal, in both encodings; and
// messages that are short, long, of another version or with lengths out of
// bounds refused with the reason.
#include "parallel/messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "tests/support/pvm_test.h"
#include "tests/support/test_session.h"

namespace {

// Each case runs once per encoding. SetUp copies the parameter into the global EncodType, and a
// case that packs by hand must pass that to initsend, or both runs would test the same encoding.
class MessageTest : public PvmTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    PvmTest::SetUp();
    if (IsSkipped()) return;
    EncodType = GetParam();
  }

  // The reason a message failed to read, "" when it was read.
  template <class F>
  static std::string refusal(F&& read) {
    try {
      read();
    } catch (const BadMessage& bad) {
      return bad.why;
    }
    return "";
  }
};

// Builds a control message with -1 and an empty text in the fields its word does not use.
// Comparing whole messages then also shows that reading leaves those fields at the same values.
ControlMessage control(int word, int query = -1, int tag = -1, std::string text = "") {
  ControlMessage m;
  m.word = word;
  m.query = query;
  m.tag = tag;
  m.text = std::move(text);
  return m;
}

TEST_P(MessageTest, ControlWordsComeBackEqual) {
  const std::vector<ControlMessage> cases = {
      control(WORD_STOP),
      control(WORD_KILL),
      control(WORD_PAUSE),
      control(WORD_RESUME),
      control(WORD_QUERY, QUERY_TEXT_BUFFER),
      control(WORD_NO_QUERIES),
      control(WORD_BREAK_WAIT),
      control(WORD_REPORTS_ON),
      control(WORD_REPORTS_OFF),
      control(WORD_SEND_TREES),
      control(WORD_RUN_TEXT, -1, -1, "var = 3 ;"),
      control(STOP_WAIT | STOP_LOOPS),
      control(WORD_GOTO_TAG, -1, 12),
      control(WORD_SKIP_TO_TAG, -1, 0),
      control(WORD_REWIND, -1, -1, "mult;\n runc ! a; ! \xe9\x01 return;;;"),
      control(WORD_REWIND),  // an empty text repeats the instructions
      control(WORD_KEEP),
      [] {
        ControlMessage linked = control(WORD_KEEP);
        linked.link = 1;
        return linked;
      }(),
  };
  for (const ControlMessage& m : cases) {
    ASSERT_TRUE(send_control({me}, m)) << m.word;
    arrive(TAG_CONTROL);
    EXPECT_EQ(read_control(me), m) << "word " << m.word;
  }
}

TEST_P(MessageTest, AnswersOfEveryQueryComeBackEqual) {
  // Each answer sets one field and leaves the others at their defaults, so the comparison notices
  // a value read into the wrong field. 2500000000 is above the largest signed 32-bit int,
  // 2147483647, and 1234.5625 is exact in binary, so the double can be compared for equality.
  QueryAnswer count;
  count.value = 17;
  QueryAnswer rearrangements;
  rearrangements.rearrangements = 2500000000ull;
  QueryAnswer score;
  score.score = 1234.5625;
  QueryAnswer text;
  text.lines = {"first line", "", "semicolons; and \x93quotes\x94"};
  QueryAnswer no_lines;
  const std::vector<std::pair<int, QueryAnswer>> cases = {
      {QUERY_TREES, count},          {QUERY_REARRANGEMENTS, rearrangements},
      {QUERY_BEST_SCORE, score},     {QUERY_FINISHED, count},
      {QUERY_REPLICATIONS, count},   {QUERY_TAG, count},
      {QUERY_ALGORITHM, count},      {QUERY_ERROR_STATE, count},
      {QUERY_SPEED, count},          {QUERY_TEXT_BUFFER, text},
      {QUERY_TEXT_BUFFER, no_lines},
  };
  for (const auto& [q, answer] : cases) {
    ASSERT_TRUE(send_answer(me, q, answer)) << q;
    arrive(query_answer_tag(q));
    EXPECT_EQ(read_answer(me, q), answer) << "query " << q;
  }
  ASSERT_TRUE(send_cpu_count(me, 8));
  arrive(TAG_CPU_COUNT);
  EXPECT_EQ(read_cpu_count(me), 8);
}

// Splits 2500000000 as 2 * 1000000000 + 500000000, then reads the two numbers off the wire without
// read_answer, so an error made alike in sending and reading would still show.
TEST_P(MessageTest, RearrangementsTravelAsBillionsAndTheRest) {
  uint64_t billions = 0, rest = 0;
  split_count(2500000000ull, &billions, &rest);
  EXPECT_EQ(billions, 2u);
  EXPECT_EQ(rest, 500000000u);
  // The two items on the wire are those numbers.
  QueryAnswer a;
  a.rearrangements = 2500000000ull;
  ASSERT_TRUE(send_answer(me, QUERY_REARRANGEMENTS, a));
  arrive(QUERY_REARRANGEMENTS);
  // The query's number serves as the tag of its answer. finish refuses a message with items left,
  // so the answer holds these two and no more.
  InMessage in(me, QUERY_REARRANGEMENTS);
  EXPECT_EQ(in.get_uint64(), 2u);
  EXPECT_EQ(in.get_uint64(), 500000000u);
  in.finish();
}

// A query without an answer is no failure: its tag is -1, and send_answer returns true though
// nothing is sent.
TEST_P(MessageTest, QueriesWithoutAnswerSendNothing) {
  QueryAnswer a;
  a.value = 1;
  for (int q : {static_cast<int>(QUERY_NONE), 11, -1}) {
    EXPECT_EQ(query_answer_tag(q), -1);
    EXPECT_TRUE(send_answer(me, q, a));
  }
  // A message sent after them arrives alone: nothing came before it.
  ASSERT_TRUE(send_cpu_count(me, 2));
  // PVM keeps the order of messages between two tasks, so once the count has come, a message sent
  // before it would be waiting too and the probes would find it.
  arrive(TAG_CPU_COUNT);
  for (int tag = 0; tag <= 16; ++tag) EXPECT_LE(pvmlink::probe(me, tag), 0) << tag;
}

TEST_P(MessageTest, BadMessagesAreRefusedWithTheReason) {
  struct Case {
    const char* name;
    std::function<void()> build;  // packs and sends a message on TAG_CONTROL
    const char* why;
  };
  // Packs ints with the PVM calls themselves, because OutMessage puts the version first and so
  // could not make an empty message or one of another version. The order is version, control word,
  // then what the word carries.
  auto raw = [this](std::vector<int> items) {
    pvmlink::initsend(EncodType);
    pvmlink::pkint(items.data(), static_cast<int>(items.size()));
    pvmlink::send(me, TAG_CONTROL);
    arrive(TAG_CONTROL);
  };
  const std::vector<Case> cases = {
      {"another version",
       [&] {
         raw({MESSAGE_VERSION + 1, WORD_STOP});
       },
       "wrong version (not a message of this program's kind)"},
      {"empty", [&] { raw({}); }, "empty message"},
      {"query without its code",
       [&] {
         raw({MESSAGE_VERSION, WORD_QUERY});
       },
       "message too short"},
      {"items left over",
       [&] {
         raw({MESSAGE_VERSION, WORD_KILL, 99});
       },
       "message too long"},
      {"negative text length",
       [&] {
         raw({MESSAGE_VERSION, WORD_RUN_TEXT, -4});
       },
       "text length out of bounds (-4)"},
      {"text longer than the bound",
       [&] {
         // The bound is 16777216, so this is one above it. No text follows, yet the reason given
         // is the length and not a short message: the length is checked before the text is read.
         raw({MESSAGE_VERSION, WORD_REWIND, MAX_MESSAGE_TEXT + 1});
       },
       "text length out of bounds (16777217)"},
      {"text shorter than its length",
       [&] {
         // Here 40 is within the bound, so the reading goes on to the text and finds none.
         raw({MESSAGE_VERSION, WORD_RUN_TEXT, 40});
       },
       "message too short"},
      {"negative tag",
       [&] {
         raw({MESSAGE_VERSION, WORD_GOTO_TAG, -3});
       },
       "tag out of range (-3)"},
      {"a keep word without its link",
       [&] {
         raw({MESSAGE_VERSION, WORD_KEEP});
       },
       "message too short"},
      {"a link that is neither 0 nor 1",
       [&] {
         raw({MESSAGE_VERSION, WORD_KEEP, 2});
       },
       "link out of range (2)"},
      {"negative word",
       [&] {
         // In two's complement -2 has every bit but the lowest set, and control words can be
         // combined as bits, so bit tests alone would find signals in it; it is refused as a
         // whole.
         raw({MESSAGE_VERSION, -2});
       },
       "unknown control word -2"},
  };
  for (const Case& c : cases) {
    c.build();
    EXPECT_EQ(refusal([&] { read_control(me); }), c.why) << c.name;
    // A refused message must still leave the queue: the next case uses the same tag and would
    // otherwise read this one.
    EXPECT_LE(pvmlink::probe(me, TAG_CONTROL), 0) << c.name << ": the message is taken";
  }
  // Answers: a line count out of bounds, a count above a billion's rest.
  pvmlink::initsend(EncodType);
  const int lines[] = {MESSAGE_VERSION, -1};
  pvmlink::pkint(lines, 2);
  pvmlink::send(me, TAG_TEXT_BUFFER);
  arrive(TAG_TEXT_BUFFER);
  EXPECT_EQ(refusal([&] { read_answer(me, QUERY_TEXT_BUFFER); }), "line count out of range (-1)");
  pvmlink::initsend(EncodType);
  const int version = MESSAGE_VERSION;
  // The second number may go up to 999999999. 1000000000 is another whole billion and belongs in
  // the first number, so this count would have to travel as 2 and 0.
  const unsigned long counts[] = {1, 1000000000};
  pvmlink::pkint(&version, 1);
  pvmlink::pkulong(counts, 2);
  pvmlink::send(me, QUERY_REARRANGEMENTS);
  arrive(QUERY_REARRANGEMENTS);
  EXPECT_EQ(refusal([&] { read_answer(me, QUERY_REARRANGEMENTS); }), "rearrangement count out of range");
}

// The bytes of the message waiting on tag from this process, as they travel.
std::string bytes_of_message(int me, int tag) {
  // Received directly and unpacked as plain bytes, so no item is converted and the length from
  // bufinfo is the length of the string. The buffer is freed here, as no InMessage is involved.
  const int buffer = pvmlink::recv(me, tag);
  int bytes = 0, got_tag = 0, from = 0;
  pvmlink::bufinfo(buffer, &bytes, &got_tag, &from);
  std::string wire(static_cast<size_t>(bytes), '\0');
  if (bytes) pvmlink::upkbyte(wire.data(), bytes);
  pvmlink::freebuf(buffer);
  return wire;
}

// Each case is sent three times with the same items: packed one by one, gathered from the start,
// and gathered after a leading int. The receiver must not be able to tell them apart, so the bytes
// are compared and not the values.
TEST_P(MessageTest, ItemsGatheredMakeTheMessageThatPackingThemOneByOneMakes) {
  struct Case {
    const char* name;
    std::function<void(OutMessage&)> items;
  };
  const std::vector<int> unit(64, 1);
  const std::vector<int> many(70000, 7);  // more than a fragment of the message
  const uint16_t shorts[] = {1, 65535, 300};
  const uint32_t uints[] = {0xFFFFFFFFu, 5};
  const double doubles[] = {0.5, -1e300};
  const Case cases[] = {
      {"one int", [](OutMessage& m) { m.add_int(-5); }},
      {"single bytes between ints and a double",
       [](OutMessage& m) { m.add_int(1).add_byte(2).add_byte(255).add_int(3).add_double(2.25).add_byte(0); }},
      {"a character's record with its cost table",
       [&](OutMessage& m) {
         m.add_int(3).add_int(1).add_int(0x20000004).add_byte(1).add_byte(0).add_int(12);
         m.add_byte(1).add_byte(0).add_byte(0).add_byte(0).add_byte(1).add_byte(0).add_int(2).add_int(0);
         m.add_ints(unit.data(), 64);
       }},
      {"texts, shorts, unsigned and 64-bit items",
       [&](OutMessage& m) {
         m.add_text("abc").add_shorts(shorts, 3).add_text("").add_uint64(1ull << 40).add_uints(uints, 2);
         m.add_doubles(doubles, 2).add_bytes("xyz", 3);
       }},
      {"items across the fragments of a long message",
       [&](OutMessage& m) {
         m.add_byte(9).add_ints(many.data(), 70000).add_shorts(shorts, 1).add_ints(many.data(), 9);
       }},
      {"nothing after the version", [](OutMessage&) {}},
  };
  // The message of the items after a leading int, gathered from the start,
  // after the leading int, or not at all; as it travels.
  const auto wire = [&](const Case& c, int gather_from) {
    OutMessage m;
    // gather_items acts on the items added after it, so its place before or after the leading -5
    // decides whether that int is gathered too. With -1 neither test matches and nothing is
    // gathered.
    if (gather_from == 0) m.gather_items();
    m.add_int(-5);
    if (gather_from == 1) m.gather_items();
    c.items(m);
    // EXPECT and not ASSERT, which cannot be used in a lambda that returns a value.
    EXPECT_TRUE(m.send(me, TAG_DATA));
    EXPECT_TRUE(arrived(TAG_DATA));
    return bytes_of_message(me, TAG_DATA);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string one_by_one = wire(c, -1);
    EXPECT_GE(one_by_one.size(), 8u);  // the version and the leading int at least
    // Compared whole: a long message would fill the log.
    EXPECT_TRUE(wire(c, 0) == one_by_one);
    EXPECT_TRUE(wire(c, 1) == one_by_one);
  }
}

// In the raw encoding the items after the first may be taken out of the
// message at once and read from memory: the same items come out, and a
// message that is too short or too long is refused as when read one by one.
TEST_P(MessageTest, ItemsReadAfterTakingTheRestOutAreThoseReadOneByOne) {
  if (GetParam() != 1) GTEST_SKIP() << "raw encoding only";
  const std::vector<int> many(70000, 7);  // more than a fragment of the message
  const uint16_t shorts[] = {1, 65535, 300};
  const uint32_t uints[] = {0xFFFFFFFFu, 5};
  const double doubles[] = {0.5, -1e300};
  const auto send = [&](bool gathered) {
    OutMessage m;
    if (gathered) m.gather_items();
    m.add_int(1).add_byte(2).add_double(2.25).add_text("abc").add_shorts(shorts, 3).add_uint64(1ull << 40);
    m.add_uints(uints, 2).add_doubles(doubles, 2).add_bytes("xyz", 3).add_ints(many.data(), 70000).add_byte(9);
    ASSERT_TRUE(m.send(me, TAG_DATA));
    ASSERT_TRUE(arrived(TAG_DATA));
  };
  // Everything read back, as text, taking the rest out after `after` items.
  const auto read = [&](int after, int extra_reads) {
    // The parameter after is matched against the calls of step made so far; -1 matches none, so
    // the items are read one by one. No step precedes the text: with 3 the rest is taken out
    // before the shorts, when the int, the byte, the double and the text have been read.
    InMessage in(me, TAG_DATA);
    std::string seen;
    int items = 0;
    const auto step = [&] {
      if (items++ == after) in.read_rest_raw();
    };
    step();
    seen += std::to_string(in.get_int());
    step();
    seen += "," + std::to_string(in.get_byte());
    step();
    seen += "," + std::to_string(in.get_double());
    seen += "," + in.get_text(10);
    step();
    uint16_t s[3];
    in.get_shorts(s, 3);
    seen += "," + std::to_string(s[0]) + "," + std::to_string(s[1]) + "," + std::to_string(s[2]);
    seen += "," + std::to_string(in.get_uint64());
    uint32_t u[2];
    in.get_uints(u, 2);
    seen += "," + std::to_string(u[0]) + "," + std::to_string(u[1]);
    double d[2];
    in.get_doubles(d, 2);
    seen += "," + std::to_string(d[0]) + "," + std::to_string(d[1]);
    seen += "," + in.get_bytes(3);
    std::vector<int> v(70000);
    in.get_ints(v.data(), 70000);
    seen += "," + std::to_string(v.front()) + "," + std::to_string(v.back());
    // extra_reads chooses the ending. 0 reads the last byte and uses the message up; 1 asks for an
    // int where the single byte 9 is left, so the message is too short; -1 leaves that byte
    // unread, and finish finds the message too long.
    for (int k = 0; k < extra_reads; ++k) in.get_int();
    if (extra_reads >= 0) seen += "," + std::to_string(in.get_byte());
    in.finish();
    return seen;
  };
  for (const bool gathered : {false, true}) {
    SCOPED_TRACE(gathered ? "gathered" : "packed one by one");
    send(gathered);
    std::string one_by_one;
    const std::string why = refusal([&] { one_by_one = read(-1, 0); });
    ASSERT_EQ(why, "");
    for (const int after : {0, 1, 2, 3}) {
      // Reading takes the message, so every reading needs a sending of its own.
      send(gathered);
      std::string bulk;
      EXPECT_EQ(refusal([&] { bulk = read(after, 0); }), "") << "taken out after " << after << " items";
      EXPECT_EQ(bulk, one_by_one) << "taken out after " << after << " items";
    }
    send(gathered);
    EXPECT_EQ(refusal([&] { read(1, 1); }), "message too short");
    send(gathered);
    EXPECT_EQ(refusal([&] { read(1, -1); }), "message too long");
  }
}

TEST_P(MessageTest, RefusalsArePrintedWithTagAndSender) {
  window.shown.clear();
  // The task id is printed in hexadecimal without its 0x. The window was cleared first, so this
  // line is the whole of what is compared.
  report_bad_message(TAG_CONTROL, 0x40001, BadMessage{"message too short"});
  EXPECT_EQ(window.lines(),
            std::vector<std::string>{"P-XOL: rejected a message (tag 5) from task 40001: message too short"});
}

TEST_P(MessageTest, AWaitEndsWhenTheMessageComesOrThePassGivesUp) {
  // Nothing has been sent on TAG_STATUS yet, so the wait has to end by itself. A message sent on
  // that tag afterwards still arrives: giving up leaves the tag usable.
  PollPass pass(0, 30);
  EXPECT_EQ(pass.await(me, TAG_STATUS), PollPass::GAVE_UP);
  OutMessage().add_int(3).send(me, TAG_STATUS);
  EXPECT_TRUE(arrived(TAG_STATUS));
  PollPass timed(1);
  EXPECT_EQ(timed.await(me, TAG_SPY_TREES), PollPass::GAVE_UP);
}

INSTANTIATE_TEST_SUITE_P(Encodings, MessageTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& encoding) {
                           return encoding.param == 0 ? std::string("Portable") : std::string("Raw");
                         });

TEST(ControlSignals, TheFirstSetOfRewindGotoWaitLoopsAllSearchesIsTaken) {
  // Where two signals are set, the one earlier in the order wins: STOP_WAIT | STOP_LOOPS gives
  // STOP_WAIT. A skip to a tag counts as WORD_GOTO_TAG, and WORD_SEND_TREES holds no signal and
  // gives 0.
  const std::vector<std::pair<int, int>> cases = {
      {STOP_WAIT | STOP_LOOPS, STOP_WAIT},       {STOP_LOOPS | STOP_ALL, STOP_LOOPS},
      {STOP_ALL | STOP_SEARCHES, STOP_ALL},      {STOP_SEARCHES, STOP_SEARCHES},
      {WORD_REWIND | STOP_WAIT, WORD_REWIND},    {WORD_SKIP_TO_TAG, WORD_GOTO_TAG},
      {WORD_GOTO_TAG | STOP_ALL, WORD_GOTO_TAG}, {WORD_SEND_TREES, 0},
  };
  for (const auto& [word, signal] : cases) EXPECT_EQ(control_signal(word), signal) << word;
}

}  // namespace
