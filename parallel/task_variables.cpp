// User variables set in the tasks of a running job from the master
// (`slaveset`): the assignment read on the master, its quoted variables
// expanded there, and sent with control word 10; the task runs it as the
// set command.
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"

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

int rd_condstring() {
  condstring.clear();
  bool white = false;
  for (int c = gtch(); c != EOF; c = gtch()) {
    const bool is_white = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (is_white && white) continue;
    white = is_white;
    if (static_cast<int>(condstring.size()) >= CONDSTRING_MOST)
      errmsg("P-XOL: condition is too long (max.: 8000 characters)");
    condstring += static_cast<char>(c);
    if (c == ';') break;
  }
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

void setvar_from_master(const std::string& text) {
  // The text ends at its first zero; its ";" ends the assignment.
  const std::string assignment(text.c_str());
  if (assignment.size() > static_cast<size_t>(CONDSTRING_MOST)) return;
  macro_hooks.run_set(assignment.c_str());
}
