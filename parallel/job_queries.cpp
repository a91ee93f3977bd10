// The values that expressions read about parallel runs: the jobs this process
// launched and their tasks, the hosts the tasks run on, and the place of this
// process in a tree of jobs. A value about tasks comes from the monitor's
// records while a wait monitors the job (or remembers its last wait), and
// otherwise from the tasks themselves: a query goes out and their answers are
// awaited task by task with short pauses, up to the give-up time.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/core.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"

namespace {

constexpr int SPEED_EXTRA_SECONDS = 15;  // a task measures its speed this long before it answers
constexpr size_t MAX_HOST_NAME = 500;    // characters of a host name in tasksin
// A results message holds at least its version word and four return flags;
// an answer to a query that comes on the same tag is shorter.
constexpr int SMALLEST_RESULTS_BYTES = 5 * 4;

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The length of the first message from tid with tag that waits; -1 when none.
int waiting_bytes(int tid, int tag) {
  const int buffer = pvmlink::probe(tid, tag);
  if (buffer <= 0) return -1;
  int bytes = 0, got_tag = 0, sender = 0;
  if (pvmlink::bufinfo(buffer, &bytes, &got_tag, &sender) < 0) return -1;
  return bytes;
}

// The answer to query q waits from tid (on the results tag, a message too
// short to hold results).
bool answer_waiting(int tid, int q) {
  const int tag = query_answer_tag(q);
  const int bytes = waiting_bytes(tid, tag);
  if (bytes < 0) return false;
  return tag != TAG_RESULTS || bytes < SMALLEST_RESULTS_BYTES;
}

// The task has sent its results: they wait for the gathering, untouched.
bool results_waiting(int tid) { return waiting_bytes(tid, TAG_RESULTS) >= SMALLEST_RESULTS_BYTES; }

// What became of a task while its answer was awaited.
enum class Outcome { ANSWERED, FINISHED, SILENT };

// One evaluation's wait for answers: one clock for the give-up time, started
// once the job has been read, and one count of pauses over all its tasks.
class AnswerWait {
 public:
  explicit AnswerWait(int extra_seconds = 0)
      : started_(now_ms()), limit_(giveuptime > 0 ? giveuptime + extra_seconds : 0) {}

  // Waits for tid's answer to query q. A task whose results already wait
  // will not answer (finished), unless results_check is off; a task that
  // is interrupted, given up or no longer exists is silent.
  Outcome await(int tid, int q, QueryAnswer* answer, bool results_check = true) {
    for (long polls = 1;; ++polls) {
      if (have_some_intrupt()) return Outcome::SILENT;
      if (answer_waiting(tid, q)) {
        try {
          *answer = read_answer(tid, q);
          return Outcome::ANSWERED;
        } catch (const BadMessage& bad) {
          report_bad_message(query_answer_tag(q), tid, bad);
          return Outcome::SILENT;
        }
      }
      if (results_check && results_waiting(tid)) return Outcome::FINISHED;
      // A task that died leaves no answer: the wait does not outlive it.
      if (polls % 200 == 0 && pvmlink::pstat(tid) < 0) return Outcome::SILENT;
      pvmlink::pause_for_pass(pauses_);
      if (limit_ > 0 && now_ms() - started_ >= limit_ * 1000LL) return Outcome::SILENT;
    }
  }

 private:
  long long started_;
  int limit_;
  long pauses_ = 0;
};

const ParallelJob& job_of(int slot) { return joblist[slot]; }

bool task_running(int tid) { return pvmlink::pstat(tid) >= 0; }

// "[" and a job; the slot of the job.
int bracketed_job() {
  if (!gotc('[')) errmsg("Expected opening brackets");
  return get_a_job_num();
}

// An optional task number after the job (present unless "]" follows); -1 when absent.
int optional_task(int slot) {
  if (peep() == ']') return -1;
  const ParallelJob& job = job_of(slot);
  const int k = gtnu();
  if (k < 0 || k >= job.num_tasks) errmsg("No task", k, "in job", job.name);
  return k;
}

void closing_bracket() {
  if (!gotc(']')) errmsg("Need closing brackets");
}

// The monitor's records of the job's tasks (its totals last), when a wait
// monitors the job or remembers it; null otherwise.
const std::vector<TaskStatusRecord>* records_of(int slot) {
  if (!monitoring) return nullptr;
  const std::vector<TaskStatusRecord>& r = moni_tata[slot];
  return r.size() == static_cast<size_t>(job_of(slot).num_tasks) + 1 ? &r : nullptr;
}

std::vector<int> tids_of(int slot) {
  const ParallelJob& job = job_of(slot);
  return {job.task_ids, job.task_ids + job.num_tasks};
}

// The answers of every task of the job to query q, in task order.
struct Answers {
  std::vector<Outcome> outcome;
  std::vector<QueryAnswer> answer;
};

// Sends q to every task of the job and awaits each in turn. With
// running_only, the tasks that no longer exist are not awaited (silent) and
// waiting results do not end a task's wait.
Answers ask_all(int slot, int q, AnswerWait& wait, bool running_only = false) {
  const ParallelJob& job = job_of(slot);
  Answers a;
  a.outcome.assign(static_cast<size_t>(job.num_tasks), Outcome::SILENT);
  a.answer.resize(static_cast<size_t>(job.num_tasks));
  std::vector<bool> running(static_cast<size_t>(job.num_tasks), true);
  if (running_only)
    for (int t = 0; t < job.num_tasks; ++t) running[static_cast<size_t>(t)] = task_running(job.task_ids[t]);
  send_query_to_all_slaves(slot, q);
  for (int t = 0; t < job.num_tasks; ++t) {
    const size_t i = static_cast<size_t>(t);
    if (running[i]) a.outcome[i] = wait.await(job.task_ids[t], q, &a.answer[i], !running_only);
  }
  return a;
}

// Sends q to task k alone and awaits it.
Outcome ask_one(int slot, int k, int q, AnswerWait& wait, QueryAnswer* answer) {
  send_query_to_slave(slot, k, q);
  return wait.await(job_of(slot).task_ids[k], q, answer);
}

// The algorithm code of a record: a finished task is done (9).
int record_algorithm(const TaskStatusRecord& r) { return r.finished ? 9 : r.algorithm; }

bool record_in_error(const TaskStatusRecord& r) { return !r.alive || std::strcmp(r.command, "ERROR") == 0; }

double whole_count(uint64_t billions, uint64_t units) { return static_cast<double>(billions) * 1e9 + units; }

// --- the values ---

double pgive_num_acttasks() {
  const int slot = bracketed_job();
  closing_bracket();
  const ParallelJob& job = job_of(slot);
  int n = 0;
  if (const auto* records = records_of(slot)) {
    for (int t = 0; t < job.num_tasks; ++t) n += !(*records)[static_cast<size_t>(t)].finished;
  } else {
    for (int t = 0; t < job.num_tasks; ++t) n += task_running(job.task_ids[t]);
  }
  return n;
}

double pgive_attag() {
  if (!gotc('[')) errmsg("Expected opening brackets");
  const int g = read_setting_number();
  if (g < 0) errmsg("Tag cannot be a negative number");
  const int slot = get_a_job_num();
  AnswerWait wait;
  const int k = optional_task(slot);
  closing_bracket();
  const auto reached = [g](unsigned tag) { return tag >= static_cast<unsigned>(g); };
  if (const auto* records = records_of(slot)) {
    const auto at = [&](const TaskStatusRecord& r) { return r.finished || reached(static_cast<unsigned>(r.tag)); };
    if (k >= 0) return at((*records)[static_cast<size_t>(k)]) ? 1 : 0;
    int n = 0;
    for (int t = 0; t < job_of(slot).num_tasks; ++t) n += at((*records)[static_cast<size_t>(t)]);
    return n;
  }
  // A task that has sent its results has passed every tag.
  const auto at = [&](Outcome o, const QueryAnswer& a) {
    return o == Outcome::FINISHED || (o == Outcome::ANSWERED && reached(static_cast<unsigned>(a.value)));
  };
  if (k >= 0) {
    QueryAnswer a;
    return at(ask_one(slot, k, QUERY_TAG, wait, &a), a) ? 1 : 0;
  }
  const Answers all = ask_all(slot, QUERY_TAG, wait);
  int n = 0;
  for (size_t i = 0; i < all.outcome.size(); ++i) n += at(all.outcome[i], all.answer[i]);
  return n;
}

double pgive_bestlength() {
  const int slot = bracketed_job();
  AnswerWait wait;
  const int k = optional_task(slot);
  closing_bracket();
  if (const auto* records = records_of(slot))
    return (k >= 0 ? (*records)[static_cast<size_t>(k)] : records->back()).best_score;
  if (k >= 0) {
    QueryAnswer a;
    if (ask_one(slot, k, QUERY_BEST_SCORE, wait, &a) != Outcome::ANSWERED) return -1;
    return std::trunc(a.score);
  }
  const Answers all = ask_all(slot, QUERY_BEST_SCORE, wait);
  double best = -1;
  for (size_t i = 0; i < all.outcome.size(); ++i) {
    const double s = all.answer[i].score;
    if (all.outcome[i] == Outcome::ANSWERED && s >= 0 && (best < 0 || s < best)) best = s;
  }
  return std::trunc(best);
}

double pgive_workload() {
  if (!gotc('[')) errmsg("Need opening brackets");
  const int n = read_setting_number();
  closing_bracket();
  int hosts = 0;
  for (int h = 0; h < numhosts; ++h) hosts += give_numtasks_in(h) >= n;
  return hosts;
}

double pgive_numtasksbelow() {
  const int slot = bracketed_job();
  AnswerWait wait;
  if (peep() == ']') errmsg("Must give score to match or better");
  const double s = gtdouble();
  if (s < 0) errmsg("Must give score to match or better");
  if (!gotc(']')) errmsg("Expected closing brackets");
  const auto below = [s](double score) { return score > 0 && score <= s; };
  int n = 0;
  if (const auto* records = records_of(slot)) {
    for (int t = 0; t < job_of(slot).num_tasks; ++t) n += below((*records)[static_cast<size_t>(t)].best_score);
    return n;
  }
  const Answers all = ask_all(slot, QUERY_BEST_SCORE, wait);
  for (size_t i = 0; i < all.outcome.size(); ++i)
    n += all.outcome[i] == Outcome::ANSWERED && below(all.answer[i].score);
  return n;
}

double pgive_numerrors() {
  const int slot = bracketed_job();
  AnswerWait wait;
  const ParallelJob& job = job_of(slot);
  int k = -1;
  if (peep() != ']') {
    k = gtnu();
    if (k < 0 || k >= job.num_tasks) myerr("Give task number (0-%i)", job.num_tasks - 1);
  }
  closing_bracket();
  if (const auto* records = records_of(slot)) {
    if (k >= 0) return record_in_error((*records)[static_cast<size_t>(k)]) ? 1 : 0;
    int n = 0;
    for (int t = 0; t < job.num_tasks; ++t) n += record_in_error((*records)[static_cast<size_t>(t)]);
    return n;
  }
  if (k >= 0) {
    if (!task_running(job.task_ids[k])) return 1;
    QueryAnswer a;
    send_query_to_slave(slot, k, QUERY_ERROR_STATE);
    return wait.await(job.task_ids[k], QUERY_ERROR_STATE, &a, false) == Outcome::ANSWERED && a.value == 0 ? 0 : 1;
  }
  // A task that is gone or does not answer counts as in error.
  const Answers all = ask_all(slot, QUERY_ERROR_STATE, wait, true);
  int clean = 0;
  for (size_t i = 0; i < all.outcome.size(); ++i)
    clean += all.outcome[i] == Outcome::ANSWERED && all.answer[i].value == 0;
  return job.num_tasks - clean;
}

double pgive_numrearrangs() {
  const int slot = bracketed_job();
  AnswerWait wait;
  const int k = optional_task(slot);
  closing_bracket();
  if (const auto* records = records_of(slot)) {
    const TaskStatusRecord& r = k >= 0 ? (*records)[static_cast<size_t>(k)] : records->back();
    return whole_count(r.billions, r.rearrangements);
  }
  if (k >= 0) {
    QueryAnswer a;
    return ask_one(slot, k, QUERY_REARRANGEMENTS, wait, &a) == Outcome::ANSWERED ? static_cast<double>(a.rearrangements)
                                                                                 : 0;
  }
  const Answers all = ask_all(slot, QUERY_REARRANGEMENTS, wait);
  double sum = 0;
  for (size_t i = 0; i < all.outcome.size(); ++i)
    if (all.outcome[i] == Outcome::ANSWERED) sum += static_cast<double>(all.answer[i].rearrangements);
  return sum;
}

// numreps and numtrees: a count of each task (its record's field), summed
// over the job; a single silent task gives -1.
double summed_count(int q, int TaskStatusRecord::*field) {
  const int slot = bracketed_job();
  AnswerWait wait;
  const int k = optional_task(slot);
  closing_bracket();
  if (const auto* records = records_of(slot))
    return (k >= 0 ? (*records)[static_cast<size_t>(k)] : records->back()).*field;
  if (k >= 0) {
    QueryAnswer a;
    return ask_one(slot, k, q, wait, &a) == Outcome::ANSWERED ? a.value : -1;
  }
  const Answers all = ask_all(slot, q, wait);
  double sum = 0;
  for (size_t i = 0; i < all.outcome.size(); ++i)
    if (all.outcome[i] == Outcome::ANSWERED) sum += all.answer[i].value;
  return sum;
}
double pgive_numreps() { return summed_count(QUERY_REPLICATIONS, &TaskStatusRecord::replications); }
double pgive_numtrees() { return summed_count(QUERY_TREES, &TaskStatusRecord::trees); }

double pgive_numtasks() {
  const int slot = bracketed_job();
  closing_bracket();
  return job_of(slot).num_tasks;
}

double pgive_percdone() {
  const int slot = bracketed_job();
  AnswerWait wait;
  closing_bracket();
  const ParallelJob& job = job_of(slot);
  if (job.num_tasks <= 0) return 0;
  int done = 0;
  if (const auto* records = records_of(slot)) {
    for (int t = 0; t < job.num_tasks; ++t) done += (*records)[static_cast<size_t>(t)].finished != 0;
  } else {
    // A task that is gone or does not answer has not finished; it stays in the divisor.
    const Answers all = ask_all(slot, QUERY_FINISHED, wait, true);
    for (size_t i = 0; i < all.outcome.size(); ++i) done += all.outcome[i] == Outcome::ANSWERED && all.answer[i].value;
  }
  return 100.0 * done / job.num_tasks;
}

double pgive_pexstatus() {
  const int slot = bracketed_job();
  const ParallelJob& job = job_of(slot);
  const int k = gtnu();
  if (k < 0 || k >= job.num_tasks) errmsg("No task", k, "in job", job.name);
  closing_bracket();
  return pexit[k];
}

double pgive_runtime() {
  const int slot = bracketed_job();
  closing_bracket();
  return static_cast<double>(static_cast<int64_t>(time(nullptr)) - job_of(slot).start_time);
}

double pgive_schalg() {
  const int slot = bracketed_job();
  AnswerWait wait;
  const int k = optional_task(slot);
  closing_bracket();
  if (const auto* records = records_of(slot)) {
    if (k >= 0) return record_algorithm((*records)[static_cast<size_t>(k)]);
    int highest = 0;
    for (int t = 0; t < job_of(slot).num_tasks; ++t)
      highest = std::max(highest, record_algorithm((*records)[static_cast<size_t>(t)]));
    return highest;
  }
  if (k >= 0) {
    QueryAnswer a;
    return ask_one(slot, k, QUERY_ALGORITHM, wait, &a) == Outcome::ANSWERED ? a.value : -1;
  }
  const Answers all = ask_all(slot, QUERY_ALGORITHM, wait);
  int highest = -1;
  for (size_t i = 0; i < all.outcome.size(); ++i)
    if (all.outcome[i] == Outcome::ANSWERED) highest = std::max(highest, all.answer[i].value);
  return highest;
}

double pgive_myslavenum() {
  const TaskIdentity& me = task_identity;
  if (!gotc('[')) return me.myslavenum;
  const int n = read_setting_number();
  if (!gotc(']')) errmsg("Expected closing bracket for", "\"slavenum\"");
  if (n == 0) return me.myslavenum;
  if (n < 0 || n > 9 || n > me.plevel) return -1;
  return me.list_of_slavenums[n];
}

double pgive_tagsum() {
  const int slot = bracketed_job();
  AnswerWait wait;
  closing_bracket();
  double sum = 0;
  if (const auto* records = records_of(slot)) {
    for (int t = 0; t < job_of(slot).num_tasks; ++t)
      sum += static_cast<unsigned>((*records)[static_cast<size_t>(t)].tag);
    return sum;
  }
  const Answers all = ask_all(slot, QUERY_TAG, wait);
  for (size_t i = 0; i < all.outcome.size(); ++i)
    if (all.outcome[i] == Outcome::ANSWERED) sum += static_cast<unsigned>(all.answer[i].value);
  return sum;
}

double pgive_tasksatsch() {
  const int slot = bracketed_job();
  AnswerWait wait;
  rdcmd();
  const std::string word = cmdname;
  static const char* const algorithms[] = {"wag", "spr", "tbr", "sect", "drift", "ratchet", "fusing", "pinon", "done"};
  int code = 0;
  for (int i = 0; i < 9 && !code; ++i)
    if (word == algorithms[i]) code = i + 1;
  if (!code)
    myerr(
        "P-XOL: expected strings wag, spr, tbr, sect, drift, ratchet\n       fusing, pinon, or done, before closing "
        "bracket -found %s",
        word);
  closing_bracket();
  int n = 0;
  if (const auto* records = records_of(slot)) {
    for (int t = 0; t < job_of(slot).num_tasks; ++t) n += record_algorithm((*records)[static_cast<size_t>(t)]) == code;
    return n;
  }
  const Answers all = ask_all(slot, QUERY_ALGORITHM, wait);
  for (size_t i = 0; i < all.outcome.size(); ++i)
    n += all.outcome[i] == Outcome::ANSWERED && all.answer[i].value == code;
  return n;
}

double pgive_tasksin() {
  if (!gotc('[')) errmsg("Expected brackets after", "\"tasksin\"");
  int host = -1;
  if (const int first = peep(); first >= '0' && first <= '9') {
    host = read_setting_number();
    closing_bracket();
  } else {
    std::string name;
    int c = gtnb();
    for (; c != EOF && c > ' ' && c != ';' && c != ']'; c = gtch()) {
      if (name.size() == MAX_HOST_NAME) errmsg("Expected closing brackets");
      name += static_cast<char>(c);
    }
    if (c != EOF) ungtch();
    if (!gotc(']')) errmsg("Expected closing brackets");
    for (int h = 0; h < numhosts && host < 0; ++h)
      if (hostsinfo[static_cast<size_t>(h)].name == name) host = h;
    if (host < 0) errmsg("Unidentified host name:", name);
  }
  return give_numtasks_in(host);
}

double pgive_tasksleft() {
  const int slot = bracketed_job();
  AnswerWait wait;
  closing_bracket();
  if (records_of(slot)) return moni_tasksleft[slot];
  const ParallelJob& job = job_of(slot);
  int left = 0;
  for (int t = 0; t < job.num_tasks; ++t) {
    const int tid = job.task_ids[t];
    if (!task_running(tid)) continue;
    QueryAnswer a;
    send_query_to_slave(slot, t, QUERY_FINISHED);
    left += wait.await(tid, QUERY_FINISHED, &a, false) == Outcome::ANSWERED && a.value == 0;
  }
  return left;
}

double pgive_tasktoh() {
  const int slot = bracketed_job();
  const ParallelJob& job = job_of(slot);
  const int k = gtnu();
  if (k < 0 || k >= job.num_tasks) errmsg("No task", k, "in job", job.name);
  closing_bracket();
  const int daemon = pvmlink::tidtohost(job.task_ids[k]);
  for (int h = 0; h < numhosts; ++h)
    if (hostsinfo[static_cast<size_t>(h)].tid == daemon) return h;
  return -1;
}

double pgive_taskvar() {
  bracketed_job();
  errmsg("TASKVAR not yet implemented");
}

double pgive_numjobs() {
  int n = 0;
  for (int i = 0; joblist && i < MAX_JOBS; ++i) n += joblist[i].in_use != 0;
  return n;
}

using Value = double (*)();
const std::unordered_map<std::string_view, Value>& values() {
  static const std::unordered_map<std::string_view, Value> table = {
      {"acttasks", pgive_num_acttasks},
      {"attag", pgive_attag},
      {"bestscore", pgive_bestlength},
      {"deltascore", [] { return sector_task.redscore_diff; }},
      {"hostload", pgive_workload},
      {"npsisters", [] { return static_cast<double>(task_identity.num_psisters); }},
      {"ntasksbelow", pgive_numtasksbelow},
      {"numerrors", pgive_numerrors},
      {"numjobs", pgive_numjobs},
      {"numrearrangs", pgive_numrearrangs},
      {"numreps", pgive_numreps},
      {"numtasks", pgive_numtasks},
      {"numtrees", pgive_numtrees},
      {"percdone", pgive_percdone},
      {"pexstatus", pgive_pexstatus},
      {"plevel", [] { return static_cast<double>(task_identity.plevel); }},
      {"runtime", pgive_runtime},
      {"schalg", pgive_schalg},
      {"slavenum", pgive_myslavenum},
      {"tagsum", pgive_tagsum},
      {"tasksatsch", pgive_tasksatsch},
      {"tasksin", pgive_tasksin},
      {"tasksleft", pgive_tasksleft},
      {"tasksrecvd", [] { return static_cast<double>(numtasks_received); }},
      {"tasktoh", pgive_tasktoh},
      {"taskvar", pgive_taskvar},
      {"waitsuccess", [] { return static_cast<double>(waitsuccess); }},
  };
  return table;
}

ControlMessage query_message(int q) {
  ControlMessage m;
  m.word = WORD_QUERY;
  m.query = q;
  return m;
}

}  // namespace

bool send_query_to_all_slaves(int slot, int q) { return send_control(tids_of(slot), query_message(q)); }

bool send_query_to_slave(int slot, int task, int q) {
  return send_control({job_of(slot).task_ids[task]}, query_message(q));
}

double pgive_job_value(const std::string& name) {
  const auto it = values().find(name);
  if (it == values().end()) errmsg("Expression", name, "is not available yet");
  return it->second();
}

std::vector<double> pgive_speeds(void (*check)(int values)) {
  const int slot = bracketed_job();
  AnswerWait wait(SPEED_EXTRA_SECONDS);
  closing_bracket();
  const int n = job_of(slot).num_tasks;
  check(n + 1);
  std::vector<double> speeds(static_cast<size_t>(n) + 1, 0.0);
  const Answers all = ask_all(slot, QUERY_SPEED, wait);
  for (int t = 0; t < n; ++t) {
    const size_t i = static_cast<size_t>(t);
    if (all.outcome[i] == Outcome::ANSWERED) speeds[i] = all.answer[i].value;
    speeds.back() += speeds[i];
  }
  return speeds;
}

int give_numtasks_in(int host) {
  if (host < 0 || host >= numhosts) errmsg("Wrong host number");
  const int daemon = hostsinfo[static_cast<size_t>(host)].tid;
  int n = 0;
  for (int slot = 0; joblist && slot < MAX_JOBS; ++slot) {
    const ParallelJob& job = joblist[slot];
    if (!job.in_use) continue;
    const auto* records = records_of(slot);
    for (int t = 0; t < job.num_tasks; ++t) {
      if (records && (*records)[static_cast<size_t>(t)].finished) continue;
      n += pvmlink::tidtohost(job.task_ids[t]) == daemon;
    }
  }
  return n;
}

void show_loads() {
  joinem("Number of tasks running in each host:\n");
  for (int i = 0; i < numhosts; ++i)
    myp("    %s = %i tasks", hostsinfo[static_cast<size_t>(i)].name, give_numtasks_in(i));
  newln();
}
