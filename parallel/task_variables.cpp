// User variables between the master and the tasks of a running job:
// `slaveset` reads an assignment on the master, its quoted variables
// expanded there, and sends it with control word 10 for the task to run as
// the set command; `slaveget` asks tasks for the cells of a variable
// (control word 11) and stores their answers (tag 13) into a variable of the
// master, one task's values in a row of their own or all combined.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"

namespace {

constexpr int CONDSTRING_MOST = 7999;  // characters of an assignment

// The command word was typed in full; the macro protection allows it.
void check_command(const char* name) {
  if (std::strcmp(cmdname, name) != 0) errmsg(fmt("Command %s can't be truncated", name));
  if (macro_hooks.protection() != 2) errmsg(fmt("P-XOL: %s requires protection mode 2", name));
}

// Reads "[ job [task] ]": the job's slot and the task (-1 all).
int read_job_and_task(int* task) {
  if (!gotc('[')) errmsg("Expected opening brackets");
  const int slot = get_a_job_num();
  *task = -1;
  if (peep() != ']') *task = gtnu();
  if (!gotc(']')) errmsg("Need closing brackets");
  const ParallelJob& job = joblist[slot];
  if (*task >= job.num_tasks) errmsg(fmt("P-XOL: no task %i in job %s", *task, job.name));
  return slot;
}

}  // namespace

void read_condstring(bool to_balancing_parenthesis) {
  condstring.clear();
  int depth = 0;
  bool white = false;
  for (int c = gtch(); c != EOF; c = gtch()) {
    const bool is_white = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (is_white && white) continue;
    white = is_white;
    if (static_cast<int>(condstring.size()) >= CONDSTRING_MOST)
      errmsg("P-XOL: condition is too long (max.: 8000 characters)");
    condstring += static_cast<char>(c);
    if (!to_balancing_parenthesis) {
      if (c == ';') return;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return;
    }
  }
}

int rd_condstring() {
  read_condstring(false);
  // Only blanks and the ";": the command ended at once.
  if (condstring.find_first_not_of(" \t\r\n;") == std::string::npos) return 0;
  return static_cast<int>(condstring.size()) + 1;
}

void slavesetcom() {
  check_command("slaveset");
  int task = -1;
  const int slot = read_job_and_task(&task);
  if (!rd_condstring()) return;
  const ParallelJob& job = joblist[slot];
  ControlMessage m;
  m.word = WORD_RUN_TEXT;
  // The text travels with its terminating zero.
  m.text = condstring + std::string(1, '\0');
  if (task >= 0)
    send_control({job.task_ids[task]}, m);
  else
    send_control(std::vector<int>(job.task_ids, job.task_ids + job.num_tasks), m);
}

void slavegetcom() {
  check_command("slaveget");
  int task = -1;
  const int slot = read_job_and_task(&task);
  const ParallelJob& job = joblist[slot];
  // The one task of a job is asked as that task.
  if (task < 0 && job.num_tasks == 1) task = 0;
  macro_hooks.get_variable_from_slave(slot, job.num_tasks, task);
}

void setvar_from_master(const std::string& text) {
  // The text ends at its first zero; its ";" ends the assignment.
  const std::string assignment(text.c_str());
  if (assignment.size() > static_cast<size_t>(CONDSTRING_MOST)) return;
  macro_hooks.run_set(assignment.c_str());
}

namespace {

// Every index vector over the sizes, the last varying fastest.
std::vector<std::vector<int>> cells_in_row_major(const std::vector<int>& sizes) {
  std::vector<std::vector<int>> all;
  long long total = 1;
  for (int s : sizes) total *= std::max(s, 0);
  if (total <= 0 || total > MAX_VARIABLE_CELLS) return all;
  std::vector<int> at(sizes.size(), 0);
  for (long long n = 0; n < total; ++n) {
    all.push_back(at);
    for (size_t d = sizes.size(); d-- > 0;) {
      if (++at[d] < sizes[d]) break;
      at[d] = 0;
    }
  }
  return all;
}

}  // namespace

bool send_variable_request(const std::vector<int>& tids, const std::string& request, const std::vector<int>& sizes) {
  OutMessage out;
  out.add_int(WORD_GET_VARIABLE);
  out.add_text(request + std::string(1, '\0'));
  out.add_int(static_cast<int>(sizes.size()));
  out.add_ints(sizes.data(), static_cast<int>(sizes.size()));
  return out.mcast(tids, TAG_CONTROL);
}

VariableRequest read_variable_request() {
  // The rest of the control message that read_control left: the reference,
  // then the sizes expected back.
  auto get_int = [](int low, int high, const char* what) {
    int v = 0;
    if (pvmlink::upkint(&v, 1) < 0) throw BadMessage{"message too short"};
    if (v < low || v > high) throw BadMessage{fmt("%s out of range (%i)", what, v)};
    return v;
  };
  VariableRequest r;
  const int length = get_int(0, CONDSTRING_MOST + 1, "text length");
  std::string text(static_cast<size_t>(length), '\0');
  if (length && pvmlink::upkbyte(text.data(), length) < 0) throw BadMessage{"message too short"};
  r.text = text.c_str();
  const int d = get_int(0, 5, "dimensions");
  for (int k = 0; k < d; ++k) r.sizes.push_back(get_int(1, MAX_VARIABLE_CELLS, "dimension size"));
  if (!pvmlink::upk_at_end()) throw BadMessage{"message too long"};
  return r;
}

bool send_variable_answer(int parent, bool ok, const std::vector<double>& values) {
  OutMessage out;
  out.add_int(ok ? 1 : 0);
  if (ok)
    for (double v : values) out.add_double(v);
  return out.send(parent, TAG_VARIABLE);
}

int setray_to_slave_vals(const std::string& request, const SlaveGetTarget& target, int slot, int task) {
  const ParallelJob& job = joblist[slot];
  const int dims = static_cast<int>(target.index_or_size.size());
  const bool distributing = task < 0 && !target.with_operator;
  // The dimensions whose cells come back, after those given (and, when
  // distributing, after the one that takes the task number).
  const int first_back = target.given + (distributing ? 1 : 0);
  std::vector<int> sizes;
  for (int d = first_back; d < dims; ++d) sizes.push_back(target.index_or_size[static_cast<size_t>(d)]);
  std::vector<int> tids;
  const int first_task = task < 0 ? 0 : task, end_task = task < 0 ? job.num_tasks : task + 1;
  for (int t = first_task; t < end_task; ++t) tids.push_back(job.task_ids[t]);
  send_variable_request(tids, request, sizes);
  if (task < 0)
    myp("Copying from %s (tasks 0-%i) to var. %s", job.name, job.num_tasks - 1, target.name);
  else
    myp("Copying from %s (task %i) to var. %s", job.name, task, target.name);
  if (target.with_operator && target.initialize) target.initialize();
  std::fill(received, received + MAX_TASKS, 0);
  const std::vector<std::vector<int>> cells = cells_in_row_major(sizes);
  // The indices of a cell of task t: those given, the task's number when
  // distributing, then the cell's own.
  auto full_index = [&](int t, const std::vector<int>& cell) {
    std::vector<int> index(target.index_or_size.begin(), target.index_or_size.begin() + target.given);
    if (distributing) index.push_back(t);
    index.insert(index.end(), cell.begin(), cell.end());
    return index;
  };
  time_t started;
  timeset(&started);
  int late = 0;
  long sleeps = 0;
  for (;;) {
    if (giveuptime > 0 && lapsed(started) > giveuptime && ++late >= 3) break;
    if (inbground ? have_some_intrupt() != 0 : (breakable && mygetdach() == 27 && sure_you_want_stop())) break;
    bool awaited = false;
    for (int t = first_task; t < end_task; ++t) {
      if (received[t]) continue;
      const int tid = job.task_ids[t];
      if (pvmlink::probe(tid, TAG_VARIABLE) <= 0) {
        // A task that no longer exists is not waited for.
        if (pvmlink::pstat(tid) < 0)
          received[t] = 255;
        else
          awaited = true;
        continue;
      }
      try {
        InMessage in(tid, TAG_VARIABLE);
        const int ok = in.get_int(0, 1, "answer");
        if (!ok) {
          in.finish();
          myp("P-XOL: slaveget: syntax error in task %i", t);
          received[t] = 255;
          continue;
        }
        // Read whole before any cell is stored.
        std::vector<double> values;
        const size_t count = sizes.empty() ? 1 : cells.size();
        for (size_t k = 0; k < count; ++k) values.push_back(in.get_double());
        in.finish();
        for (size_t k = 0; k < count; ++k)
          target.store(full_index(t, sizes.empty() ? std::vector<int>{} : cells[k]), values[k]);
        received[t] = 1;
      } catch (const BadMessage& bad) {
        report_bad_message(TAG_VARIABLE, tid, bad);
        received[t] = 255;
      }
    }
    if (!awaited) break;
    if (late) continue;
    pvmlink::pause_for_pass(sleeps);
  }
  const int answered = static_cast<int>(std::count(received + first_task, received + end_task, 1));
  if (target.with_operator && task < 0) return answered;
  for (int t = first_task; t < end_task; ++t) {
    if (received[t] == 1) continue;
    if (sizes.empty())
      target.store(full_index(t, {}), -1);
    else
      for (const std::vector<int>& cell : cells) target.store(full_index(t, cell), -1);
  }
  return answered;
}

void send_uservar_to_parent() {
  const int parent = task_identity.mydadid;
  // The master waits for an answer: whatever goes wrong here, it gets one.
  struct Answer {
    int parent;
    bool sent = false;
    void send(bool ok, const std::vector<double>& values) {
      sent = true;
      if (!send_variable_answer(parent, ok, values)) myp("P-XOL: the value could not be sent to the parent");
    }
    ~Answer() {
      if (!sent) send_variable_answer(parent, false, {});
    }
  } answer{parent};
  VariableRequest request;
  try {
    request = read_variable_request();
  } catch (const BadMessage& bad) {
    report_bad_message(TAG_CONTROL, parent, bad);
    return;
  }
  std::vector<double> values;
  if (!macro_hooks.variable_for_master(request.text.c_str(), request.sizes, &values)) {
    answer.send(false, {});
    // The mismatch is printed: the error adds nothing to it.
    errmsg_pieces({});
  }
  answer.send(true, values);
}
