// Messages between the master and its tasks: tags, control words, query
// codes, and the builder and reader of a message. Every message starts with
// a version word, its items follow one by one (a text as an int length and
// its bytes), and a reader takes nobody's message on trust: a wrong version,
// a missing item, a length out of bounds or items left over reject it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Message tags.
constexpr int TAG_DATA = 1;           // master to tasks: the data set and instructions
constexpr int TAG_CONTROL = 5;        // master to task: a control word and its items
constexpr int TAG_RESULTS = 6;        // task to master: results at the end of the run
constexpr int TAG_TREES = 7;          // master to task: the trees of the task
constexpr int TAG_STATUS = 10;        // task to master: status report
constexpr int TAG_SPY_TREES = 12;     // task to master: its trees, on request
constexpr int TAG_VARIABLE = 13;      // task to master: the value of a variable
constexpr int TAG_DISK_DATA = 14;     // master to tasks: data to write on disk
constexpr int TAG_DISK_ACK = 15;      // task to master: the disk data written or not
constexpr int TAG_TEXT_BUFFER = 16;   // task to master: its text buffer
constexpr int TAG_KEPT = 23;          // task to master: kept, it waits for the data of a next job
constexpr int TAG_TO_LEADER = 21;     // parallel TBR: task to the first task of its job
constexpr int TAG_FROM_LEADER = 22;   // parallel TBR: first task to its sisters
constexpr int TAG_CPU_COUNT = 12345;  // probe task to master: its processors

// Control words, the first item of a message on TAG_CONTROL.
enum ControlWord : int {
  WORD_STOP = 0,
  WORD_KILL = 1,
  WORD_PAUSE = 2,
  WORD_RESUME = 3,
  WORD_QUERY = 4,       // followed by the query code
  WORD_NO_QUERIES = 5,  // stop answering queries
  WORD_BREAK_WAIT = 6,  // the master has the results: end
  WORD_REPORTS_ON = 7,  // send status reports
  WORD_REPORTS_OFF = 8,
  WORD_SEND_TREES = 9,
  WORD_RUN_TEXT = 10,      // followed by a text to run
  WORD_GET_VARIABLE = 11,  // followed by the items of the variable asked for
  WORD_KEEP = 12,          // the master has the results: wait for the data of a next job
  STOP_WAIT = 16,          // the stop signals, combined by OR
  STOP_LOOPS = 32,
  STOP_ALL = 64,
  STOP_SEARCHES = 128,
  WORD_GOTO_TAG = 256,     // followed by the tag
  WORD_SKIP_TO_TAG = 257,  // followed by the tag
  WORD_REWIND = 512,       // followed by the new instructions
};

// Query codes, sent after WORD_QUERY.
enum QueryCode : int {
  QUERY_TREES = 0,
  QUERY_REARRANGEMENTS = 1,
  QUERY_BEST_SCORE = 2,
  QUERY_NONE = 3,
  QUERY_FINISHED = 4,
  QUERY_REPLICATIONS = 5,
  QUERY_TAG = 6,
  QUERY_ALGORITHM = 7,
  QUERY_ERROR_STATE = 8,
  QUERY_SPEED = 9,
  QUERY_TEXT_BUFFER = 10,
};

// The tag on which a task answers query q; -1 when q gets no answer.
int query_answer_tag(int q);
// The signal a task acts on for a word above 15: the first of 512, 256, 16,
// 32, 64 and 128 that is set (0 when none is).
int control_signal(int word);

// Bounds of what a message may hold.
constexpr int MAX_MESSAGE_TEXT = 16 << 20;   // bytes of one text
constexpr int MAX_TEXT_LINES = 1 << 20;      // lines of a text buffer
constexpr int MESSAGE_VERSION = 0x584f0002;  // the first item of every message

// A message that failed a check: what was wrong with it.
struct BadMessage {
  std::string why;
};

// Builds a message in the encoding in force (EncodType) and sends it. A
// failed pack or send is remembered: send and mcast then answer false.
class OutMessage {
 public:
  OutMessage();
  // One item goes straight into the gathered memory when it has room.
  OutMessage& add_int(int v) { return room(sizeof v) ? put(&v, sizeof v) : add_ints(&v, 1); }
  OutMessage& add_ints(const int* v, int n);
  OutMessage& add_uint64(uint64_t v);
  OutMessage& add_double(double v) { return room(sizeof v) ? put(&v, sizeof v) : add_doubles(&v, 1); }
  OutMessage& add_text(std::string_view text);  // an int length, then the bytes
  // Arrays of n items packed in one call each.
  OutMessage& add_uints(const uint32_t* v, int n);
  OutMessage& add_shorts(const uint16_t* v, int n);
  OutMessage& add_bytes(const void* v, int n);
  OutMessage& add_doubles(const double* v, int n);
  OutMessage& add_byte(int v) {  // one byte
    const char c = static_cast<char>(v);
    return room(1) ? put(&c, 1) : add_bytes(&c, 1);
  }
  // From here on, in the raw encoding, the items are laid end to end in this
  // process's memory and go into the message in one packing call when it is
  // sent: the raw encoding packs every item as it lies in memory, one after
  // the other, so that the message is the same byte for byte, while a message
  // of many small items (the records of a sector's characters) costs one copy
  // instead of a library call per item. The portable encoding packs as before.
  OutMessage& gather_items();
  bool send(int tid, int tag);
  // The message to each task in turn, over connections between the tasks
  // (pvmlink::send_direct).
  bool send_direct(const std::vector<int>& tids, int tag);
  bool mcast(const std::vector<int>& tids, int tag);
  bool ok() const { return ok_; }

 private:
  bool room(size_t bytes) const { return gathering_ && gathered_.size() - used_ >= bytes; }
  OutMessage& put(const void* v, size_t bytes) {
    std::memcpy(gathered_.data() + used_, v, bytes);
    used_ += bytes;
    return *this;
  }
  void append(const void* v, size_t bytes);
  void pack_gathered();  // packs the items gathered so far
  bool flush();          // packs them all, before the message goes
  bool ok_ = true;
  bool raw_;  // the buffer packs in the raw encoding
  bool gathering_ = false;
  std::vector<char> gathered_;  // the memory items are gathered in: its first used_ bytes
  size_t used_ = 0;
};

// A message received: its items are read in the order they were packed;
// each read throws BadMessage when the item is missing or out of bounds.
class InMessage {
 public:
  // Takes the message from tid with tag, which must be waiting (probe), and
  // checks its version word; throws BadMessage when wrong.
  InMessage(int tid, int tag);
  ~InMessage();
  InMessage(const InMessage&) = delete;
  InMessage& operator=(const InMessage&) = delete;
  int get_int();
  int get_int(int low, int high, const char* what);  // errs outside low .. high
  uint64_t get_uint64();
  double get_double();
  std::string get_text(int most);  // the text's length must lie in 0 .. most
  // Arrays of n items; a count that the message cannot hold is refused
  // before anything is sized by it.
  void get_ints(int* v, int n);
  void get_uints(uint32_t* v, int n);
  void get_shorts(uint16_t* v, int n);
  void get_bytes(void* v, int n);
  void get_doubles(double* v, int n);
  int get_byte();
  // Errs when the message is shorter than n items of size bytes each.
  void can_hold(int64_t n, int size, const char* what) const;
  uint32_t get_uint();
  std::string get_bytes(int n);  // n bytes, no length before them
  // Every item was read: a message with items left over is refused.
  void finish();
  // The message is in the raw encoding (its sender said so in an item read
  // already): the items not read yet are taken out in one unpacking call and
  // read from this process's memory from here on, item by item as before.
  // The raw encoding lays every item end to end as it lies in memory, so the
  // items read are the same, without a library call per item.
  void read_rest_raw();
  int bytes() const { return bytes_; }  // the message's length
  int sender() const { return sender_; }
  int tag() const { return tag_; }

 private:
  // Unpacks n items of size bytes with the call given, or from the items
  // taken out by read_rest_raw; throws when the message is too short.
  template <typename T, typename Unpack>
  void take(T* v, int n, Unpack unpack);
  int buffer_ = 0, sender_ = 0, tag_ = 0, bytes_ = 0;
  int64_t consumed_ = 0;  // bytes read so far, counted as the raw encoding lays them
  bool bulk_ = false;     // the rest was taken out by read_rest_raw
  std::vector<char> rest_;
  size_t at_ = 0;  // the next byte of rest_ to read
};

// Prints why a message was refused.
void report_bad_message(int tag, int sender, const BadMessage& bad);

// The contents of a control message (TAG_CONTROL).
struct ControlMessage {
  int word = 0;
  int query = -1;    // WORD_QUERY: the code
  int tag = -1;      // WORD_GOTO_TAG, WORD_SKIP_TO_TAG: the tag
  int link = 0;      // WORD_KEEP: 1 when the task is to reach the master over a connection of its own
  std::string text;  // WORD_RUN_TEXT, WORD_REWIND: the text
  bool operator==(const ControlMessage&) const = default;
};
// Sends the control message to the tasks; false when PVM refused it.
bool send_control(const std::vector<int>& tids, const ControlMessage& m);
// Reads a control message that waits from tid (the items of a variable
// request are left to its reader); throws BadMessage.
ControlMessage read_control(int tid);

// A task's answer to a query.
struct QueryAnswer {
  int value = 0;                   // the int answers
  uint64_t rearrangements = 0;     // QUERY_REARRANGEMENTS
  double score = 0;                // QUERY_BEST_SCORE
  std::vector<std::string> lines;  // QUERY_TEXT_BUFFER
  bool operator==(const QueryAnswer&) const = default;
};
// Sends the answer to query q to the master (nothing for a query that gets none).
bool send_answer(int master, int q, const QueryAnswer& a);
// Reads the answer to query q that waits from tid; throws BadMessage.
QueryAnswer read_answer(int tid, int q);

// A task's status report (TAG_STATUS).
constexpr int STATUS_NAME_BYTES = 15;  // bytes of the command name
struct StatusReport {
  int replications = 0;
  uint64_t rearrangements = 0;  // travels as the rest below a billion, then the billions
  int trees = 0;
  int state = 0;  // bit 0 run finished, 2 x (algorithm + 1) while a search runs, 0x100 paused
  int tag = 0;
  std::string command;  // at most STATUS_NAME_BYTES - 1 characters
  double best_score = -1;
  bool operator==(const StatusReport&) const = default;
};
bool send_status(int master, const StatusReport& r);
StatusReport read_status(int tid);  // throws BadMessage

// A probe task's processor count, and its reading.
bool send_cpu_count(int master, int cpus);
int read_cpu_count(int tid);

// Rearrangement counts travel as billions and the rest below a billion.
void split_count(uint64_t count, uint64_t* billions, uint64_t* rest);
uint64_t join_count(uint64_t billions, uint64_t rest);

// Waiting for one message, polling without blocking: sleeps of 1 ms for the
// first 20 sleeps of the pass, 3 ms for the next 60 and 10 ms from then on
// (the count runs over the whole pass), the partner's existence checked at
// every 1000th poll, and the pass given up after giveup seconds (0: only
// when the partner is gone, or after most_polls polls when that is above 0).
class PollPass {
 public:
  explicit PollPass(int giveup_seconds, long most_polls = 0);
  enum Result { ARRIVED, GONE, GAVE_UP };
  Result await(int tid, int tag);

 private:
  long sleeps_ = 0;
  long most_polls_;
  int giveup_;
  long long started_ms_;
};
