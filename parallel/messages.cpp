// Building, sending, taking and checking the messages of parallel runs.
#include "parallel/messages.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/core.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"

// Returns -1 for a query that gets no answer. The text buffer has a tag of its own; for the other
// queries the number of the query serves as the tag.
int query_answer_tag(int q) {
  if (q < 0 || q > QUERY_TEXT_BUFFER || q == QUERY_NONE) return -1;
  return q == QUERY_TEXT_BUFFER ? TAG_TEXT_BUFFER : q;
}

// A word may carry several signals at once. The order of the list is their precedence: a word with
// both WORD_REWIND and STOP_ALL gives WORD_REWIND. A word with none of them gives 0.
int control_signal(int word) {
  for (int bit : {WORD_REWIND, WORD_GOTO_TAG, STOP_WAIT, STOP_LOOPS, STOP_ALL, STOP_SEARCHES})
    if (word & bit) return bit;
  return 0;
}

// Starting a message clears PVM's current send buffer, so one message must be finished before
// another is begun. A failure is kept in ok_: later items are then skipped and the send reports
// false.
OutMessage::OutMessage() : raw_(EncodType == pvmlink::DATA_RAW) {
  ok_ = pvmlink::initsend(EncodType) >= 0;
  add_int(MESSAGE_VERSION);
}

OutMessage& OutMessage::add_ints(const int* v, int n) {
  if (gathering_ && n > 0)
    append(v, sizeof(int) * static_cast<size_t>(n));
  else if (ok_ && n > 0)
    ok_ = pvmlink::pkint(v, n) >= 0;
  return *this;
}

// Travels as an unsigned long, the type that get_uint64 unpacks.
OutMessage& OutMessage::add_uint64(uint64_t v) {
  const unsigned long u = v;
  if (gathering_)
    append(&u, sizeof u);
  else if (ok_)
    ok_ = pvmlink::pkulong(&u, 1) >= 0;
  return *this;
}

OutMessage& OutMessage::add_doubles(const double* v, int n) {
  if (gathering_ && n > 0)
    append(v, sizeof(double) * static_cast<size_t>(n));
  else if (ok_ && n > 0)
    ok_ = pvmlink::pkdouble(v, n) >= 0;
  return *this;
}

OutMessage& OutMessage::add_text(std::string_view text) {
  // A text over the limit spoils the whole message rather than being cut, because the reader would
  // refuse its length anyway.
  if (text.size() > static_cast<size_t>(MAX_MESSAGE_TEXT)) {
    ok_ = false;
    return *this;
  }
  const int n = static_cast<int>(text.size());
  add_int(n);
  return add_bytes(text.data(), n);
}

OutMessage& OutMessage::add_uints(const uint32_t* v, int n) {
  if (gathering_ && n > 0)
    append(v, sizeof(uint32_t) * static_cast<size_t>(n));
  else if (ok_ && n > 0)
    ok_ = pvmlink::pkuint(v, n) >= 0;
  return *this;
}

// PVM packs signed shorts only. The bits are kept, so 65535 travels as -1 and get_shorts reads it
// back as 65535.
OutMessage& OutMessage::add_shorts(const uint16_t* v, int n) {
  if (gathering_ && n > 0)
    append(v, sizeof(uint16_t) * static_cast<size_t>(n));
  else if (ok_ && n > 0)
    ok_ = pvmlink::pkshort(reinterpret_cast<const short*>(v), n) >= 0;
  return *this;
}

OutMessage& OutMessage::add_bytes(const void* v, int n) {
  if (gathering_ && n > 0)
    append(v, static_cast<size_t>(n));
  else if (ok_ && n > 0)
    ok_ = pvmlink::pkbyte(static_cast<const char*>(v), n) >= 0;
  return *this;
}

namespace {

// The most bytes packed in one call.
constexpr size_t MOST_GATHERED_BYTES = size_t{1} << 28;

// The memory that items are gathered in, kept from one message to the next:
// a sector job gathers a message of about the same size for every task.
std::vector<char> gathering_memory;

}  // namespace

// From here on items are copied into memory and packed as one run of bytes. That gives the same
// message only in raw encoding, so with another one this does nothing. Items added before the call
// are already packed and stay in front.
OutMessage& OutMessage::gather_items() {
  if (!raw_ || gathering_) return *this;
  gathering_ = true;
  // Takes over the kept memory with its old size. used_, not the size of the vector, tells how
  // much of it belongs to this message.
  gathered_.swap(gathering_memory);
  used_ = 0;
  return *this;
}

// Copies an item behind those gathered so far. An item may be split between two packing calls,
// which a raw message does not show.
void OutMessage::append(const void* v, size_t bytes) {
  const char* from = static_cast<const char*>(v);
  // A packing call takes an int count of bytes: beyond a bound, what is
  // gathered goes into the message and gathering starts afresh.
  while (bytes > 0) {
    if (used_ >= MOST_GATHERED_BYTES) pack_gathered();
    const size_t part = std::min(bytes, MOST_GATHERED_BYTES - used_);
    // The memory grows by doubling and is written in place, item by item.
    if (gathered_.size() - used_ < part)
      gathered_.resize(std::max(used_ + part, std::min(2 * gathered_.size(), MOST_GATHERED_BYTES)));
    std::memcpy(gathered_.data() + used_, from, part);
    used_ += part;
    from += part;
    bytes -= part;
  }
}

// Forgets the gathered bytes even when packing fails; ok_ then keeps the message from being sent.
void OutMessage::pack_gathered() {
  if (ok_ && used_) ok_ = pvmlink::pkbyte(gathered_.data(), static_cast<int>(used_)) >= 0;
  used_ = 0;
}

// Must run before any send, or the gathered items would be missing from the message. The larger of
// the two memories is kept for the next message; one that never gathered has none and leaves the
// kept memory alone.
bool OutMessage::flush() {
  pack_gathered();
  if (gathered_.size() > gathering_memory.size()) gathered_.swap(gathering_memory);
  return ok_;
}

bool OutMessage::send(int tid, int tag) { return flush() && pvmlink::send(tid, tag) >= 0; }

bool OutMessage::send_direct(const std::vector<int>& tids, int tag) {
  if (!flush()) return false;
  bool ok = true;
  // The send stands before ok in the condition so that a failure for one task does not keep the
  // message from those after it.
  for (int tid : tids) ok = pvmlink::send_direct(tid, tag) >= 0 && ok;
  return ok;
}

bool OutMessage::mcast(const std::vector<int>& tids, int tag) {
  // With nobody to send to, the result only tells whether the message could be built.
  if (tids.empty()) return flush();
  // A multicast leaves out the sender; one task is sent to directly.
  if (tids.size() == 1) return send(tids[0], tag);
  return flush() && pvmlink::mcast(tids.data(), static_cast<int>(tids.size()), tag) >= 0;
}

InMessage::InMessage(int tid, int tag) {
  // Receiving would wait for a message that is not there, so its presence is asked for first and
  // its absence becomes an exception.
  if (pvmlink::probe(tid, tag) <= 0) throw BadMessage{"no message waiting"};
  buffer_ = pvmlink::recv(tid, tag);
  if (buffer_ < 0) throw BadMessage{"the message could not be received"};
  int bytes = 0;
  pvmlink::bufinfo(buffer_, &bytes, &tag_, &sender_);
  bytes_ = bytes;
  int version = 0;
  // The version is the first item of every OutMessage. It is checked before the caller can read
  // anything else.
  take(&version, 1, pvmlink::upkint);
  if (version != MESSAGE_VERSION) throw BadMessage{"wrong version (not a message of this program's kind)"};
}

InMessage::~InMessage() = default;

template <typename T, typename Unpack>
void InMessage::take(T* v, int n, Unpack unpack) {
  // Reads n items by one of two ways: from memory once read_rest_raw has run, else by the
  // unpacking call given. Zero items read nothing.
  if (n <= 0) return;
  const size_t bytes = sizeof(T) * static_cast<size_t>(n);
  if (bulk_) {
    // at_ never passes the size of rest_, so the subtraction cannot wrap round.
    if (bytes > rest_.size() - at_) throw BadMessage{"message too short"};
    std::memcpy(v, rest_.data() + at_, bytes);
    at_ += bytes;
    return;
  }
  if (unpack(v, n) < 0) throw BadMessage{consumed_ ? "message too short" : "empty message"};
  // Counts the bytes as they lie in a raw message, which read_rest_raw relies on. While it is
  // still 0 not even the version has been read, hence the two texts above.
  consumed_ += static_cast<int64_t>(bytes);
}

// Takes what is left of the message in one call, after which the getters copy from memory. Right
// for raw messages only, where items take their size in memory: of 1000 bytes, with the version
// and one integer read, 992 are left. A second call does nothing.
void InMessage::read_rest_raw() {
  if (bulk_) return;
  const int64_t left = bytes_ - consumed_;
  if (left < 0) throw BadMessage{"message too short"};
  rest_.resize(static_cast<size_t>(left));
  if (left && pvmlink::upkbyte(rest_.data(), static_cast<int>(left)) < 0) throw BadMessage{"message too short"};
  consumed_ = bytes_;
  at_ = 0;
  bulk_ = true;
}

int InMessage::get_int() {
  int v = 0;
  take(&v, 1, pvmlink::upkint);
  return v;
}

// Both bounds are allowed values.
int InMessage::get_int(int low, int high, const char* what) {
  const int v = get_int();
  if (v < low || v > high) throw BadMessage{fmt("%s out of range (%i)", what, v)};
  return v;
}

uint64_t InMessage::get_uint64() {
  unsigned long v = 0;
  take(&v, 1, pvmlink::upkulong);
  return v;
}

double InMessage::get_double() {
  double v = 0;
  take(&v, 1, pvmlink::upkdouble);
  return v;
}

// The length is checked before the string is given memory.
std::string InMessage::get_text(int most) {
  const int n = get_int();
  if (n < 0 || n > most) throw BadMessage{fmt("text length out of bounds (%i)", n)};
  std::string text(static_cast<size_t>(n), '\0');
  take(text.data(), n, pvmlink::upkbyte);
  return text;
}

// A first bound to ask before allocating: it compares with the whole message, not with what is
// still unread. 300 doubles in a message of 2000 bytes are refused, as they need 2400. Whether the
// items are really there shows when they are taken.
void InMessage::can_hold(int64_t n, int size, const char* what) const {
  if (n < 0 || n * size > static_cast<int64_t>(bytes_))
    throw BadMessage{std::string(what) + " out of bounds (" + std::to_string(n) + " items in a message of " +
                     std::to_string(bytes_) + " bytes)"};
}

// Every item takes at least a byte, so a size of 1 turns away negative and absurd counts; take
// finds the rest.
void InMessage::get_ints(int* v, int n) {
  can_hold(n, 1, "count");
  take(v, n, pvmlink::upkint);
}

void InMessage::get_uints(uint32_t* v, int n) {
  can_hold(n, 1, "count");
  take(reinterpret_cast<unsigned*>(v), n, pvmlink::upkuint);
}

void InMessage::get_shorts(uint16_t* v, int n) {
  can_hold(n, 1, "count");
  take(reinterpret_cast<short*>(v), n, pvmlink::upkshort);
}

void InMessage::get_bytes(void* v, int n) {
  can_hold(n, 1, "count");
  take(static_cast<char*>(v), n, pvmlink::upkbyte);
}

void InMessage::get_doubles(double* v, int n) {
  can_hold(n, 1, "count");
  take(v, n, pvmlink::upkdouble);
}

int InMessage::get_byte() {
  unsigned char c = 0;
  get_bytes(&c, 1);
  return c;
}

uint32_t InMessage::get_uint() {
  unsigned v = 0;
  take(&v, 1, pvmlink::upkuint);
  return v;
}

std::string InMessage::get_bytes(int n) {
  can_hold(n, 1, "count");
  std::string bytes(static_cast<size_t>(n > 0 ? n : 0), '\0');
  take(bytes.data(), n, pvmlink::upkbyte);
  return bytes;
}

// To be called after the last item: a message with something left over is refused, as its sender
// and reader do not agree on the format.
void InMessage::finish() {
  if (bulk_ ? at_ != rest_.size() : !pvmlink::upk_at_end()) throw BadMessage{"message too long"};
}

void report_bad_message(int tag, int sender, const BadMessage& bad) {
  myp("P-XOL: rejected a message (tag %i) from task %x: %s", tag, sender, bad.why);
}

// What follows the word depends on the word, and read_control must have the same cases. A word
// without a case here is sent alone.
bool send_control(const std::vector<int>& tids, const ControlMessage& m) {
  OutMessage out;
  out.add_int(m.word);
  switch (m.word) {
    case WORD_QUERY:
      out.add_int(m.query);
      break;
    case WORD_RUN_TEXT:
    case WORD_REWIND:
      out.add_text(m.text);
      break;
    case WORD_GOTO_TAG:
    case WORD_SKIP_TO_TAG:
      out.add_int(m.tag);
      break;
    case WORD_KEEP:
      out.add_int(m.link);
      break;
    default:
      break;
  }
  return out.mcast(tids, TAG_CONTROL);
}

ControlMessage read_control(int tid) {
  InMessage in(tid, TAG_CONTROL);
  ControlMessage m;
  m.word = in.get_int();
  switch (m.word) {
    case WORD_QUERY:
      m.query = in.get_int();
      break;
    case WORD_RUN_TEXT:
    case WORD_REWIND:
      m.text = in.get_text(MAX_MESSAGE_TEXT);
      break;
    case WORD_GOTO_TAG:
    case WORD_SKIP_TO_TAG:
      m.tag = in.get_int(0, 0x7fffffff, "tag");
      break;
    case WORD_KEEP:
      m.link = in.get_int(0, 1, "link");
      break;
    case WORD_GET_VARIABLE:
      return m;  // the variable's reader takes the rest
    default:
      // Other words that are not negative are taken as they are, since a word may be a sum of
      // signals, which control_signal tells apart.
      if (m.word < 0) throw BadMessage{fmt("unknown control word %i", m.word)};
      break;
  }
  in.finish();
  return m;
}

bool send_answer(int master, int q, const QueryAnswer& a) {
  const int tag = query_answer_tag(q);
  // A query without an answer counts as answered.
  if (tag < 0) return true;
  OutMessage out;
  if (q == QUERY_REARRANGEMENTS) {
    uint64_t billions = 0, rest = 0;
    split_count(a.rearrangements, &billions, &rest);
    // The billions go first here, while a status report sends the rest first. Each reader follows
    // its own sender.
    out.add_uint64(billions).add_uint64(rest);
  } else if (q == QUERY_BEST_SCORE) {
    out.add_double(a.score);
  } else if (q == QUERY_TEXT_BUFFER) {
    if (a.lines.size() > static_cast<size_t>(MAX_TEXT_LINES)) return false;
    out.add_int(static_cast<int>(a.lines.size()));
    for (const std::string& line : a.lines) out.add_text(line);
  } else {
    out.add_int(a.value);
  }
  return out.send(master, tag);
}

QueryAnswer read_answer(int tid, int q) {
  const int tag = query_answer_tag(q);
  if (tag < 0) throw BadMessage{fmt("query %i gets no answer", q)};
  InMessage in(tid, tag);
  QueryAnswer a;
  if (q == QUERY_REARRANGEMENTS) {
    const uint64_t billions = in.get_uint64();
    const uint64_t rest = in.get_uint64();
    // Keeps join_count from overflowing: the most billions allowed are 18446744072, and with any
    // rest below 1000000000 the count still fits 64 bits.
    if (rest >= 1000000000u || billions > UINT64_MAX / 1000000000u - 1)
      throw BadMessage{"rearrangement count out of range"};
    a.rearrangements = join_count(billions, rest);
  } else if (q == QUERY_BEST_SCORE) {
    a.score = in.get_double();
  } else if (q == QUERY_TEXT_BUFFER) {
    const int lines = in.get_int(0, MAX_TEXT_LINES, "line count");
    for (int i = 0; i < lines; ++i) a.lines.push_back(in.get_text(MAX_MESSAGE_TEXT));
  } else {
    a.value = in.get_int();
  }
  in.finish();
  return a;
}

bool send_status(int master, const StatusReport& r) {
  uint64_t billions = 0, rest = 0;
  split_count(r.rearrangements, &billions, &rest);
  char name[STATUS_NAME_BYTES] = {};
  // A longer name is cut. The last byte is never written and stays zero, so the name always has
  // its end.
  r.command.copy(name, STATUS_NAME_BYTES - 1);
  OutMessage out;
  out.add_int(r.replications).add_uint64(rest).add_uint64(billions).add_int(r.trees).add_int(r.state).add_int(r.tag);
  out.add_bytes(name, STATUS_NAME_BYTES).add_double(r.best_score);
  return out.send(master, TAG_STATUS);
}

StatusReport read_status(int tid) {
  InMessage in(tid, TAG_STATUS);
  StatusReport r;
  r.replications = in.get_int();
  const uint64_t rest = in.get_uint64();
  const uint64_t billions = in.get_uint64();
  if (rest >= 1000000000u || billions > UINT64_MAX / 1000000000u - 1)
    throw BadMessage{"rearrangement count out of range"};
  r.rearrangements = join_count(billions, rest);
  r.trees = in.get_int();
  r.state = in.get_int();
  r.tag = in.get_int();
  const std::string name = in.get_bytes(STATUS_NAME_BYTES);
  // Drops the zero bytes that fill the name up to its fixed width.
  r.command = name.substr(0, name.find('\0'));
  r.best_score = in.get_double();
  in.finish();
  return r;
}

bool send_cpu_count(int master, int cpus) { return OutMessage().add_int(cpus).send(master, TAG_CPU_COUNT); }

int read_cpu_count(int tid) {
  InMessage in(tid, TAG_CPU_COUNT);
  const int cpus = in.get_int(0, 1 << 24, "processor count");
  in.finish();
  return cpus;
}

// The rest is always below 1000000000, as the readers require: 2500000007 becomes 2 and 500000007.
void split_count(uint64_t count, uint64_t* billions, uint64_t* rest) {
  *billions = count / 1000000000u;
  *rest = count % 1000000000u;
}

uint64_t join_count(uint64_t billions, uint64_t rest) { return billions * 1000000000u + rest; }

namespace {

// A steady clock, so a change of the system's time neither shortens nor lengthens a wait.
long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The time to give up runs from here, not from each await, so several waits on one object share
// it. Polls are counted anew in each await. A limit of 0 or less is no limit.
PollPass::PollPass(int giveup_seconds, long most_polls)
    : most_polls_(most_polls), giveup_(giveup_seconds), started_ms_(now_ms()) {}

PollPass::Result PollPass::await(int tid, int tag) {
  for (long polls = 1;; ++polls) {
    // Looked at before the state of the task, so a message that has already come is reported even
    // if its sender has ended since.
    if (pvmlink::probe(tid, tag) > 0) return ARRIVED;
    // Asking for the state of a task costs a trip to the daemon, so only every thousandth poll
    // does it. A lost task is noticed that much later, and not at all if the polls are limited to
    // fewer.
    if (polls % 1000 == 0 && pvmlink::pstat(tid) < 0) return GONE;
    // With most_polls 1 this looks once and returns without sleeping.
    if (most_polls_ > 0 && polls >= most_polls_) return GAVE_UP;
    if (giveup_ > 0 && now_ms() - started_ms_ >= giveup_ * 1000LL) return GAVE_UP;
    pvmlink::pause_for_pass(sleeps_);
  }
}
