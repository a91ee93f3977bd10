// The master's watch over its running jobs: one status record per task, fed
// by the status reports the tasks send while reports are on, tasks that died
// found through the daemon, each job summed, and the table shown in the
// window or in the log while `pxol wait` waits. Also the background control
// files looked for during a wait, and `pxol cleansig`, which drains the
// reports left queued after a wait.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/core.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "search/frame/frame.h"

std::vector<TaskStatusRecord> moni_tata[MAX_JOBS];
int moni_tasksleft[MAX_JOBS] = {};
int monitoring = 0;
int firslineout = 0;
int linestodo = 0;
time_t nitmon = 0;
int forcstat = 0;
TaskStatusRecord subjob_totals;

namespace {

// Milliseconds between two looks for the news of monitored tasks: a look
// asks the daemon once a task, so a task's end is seen within a millisecond
// (a short job ends that much sooner).
constexpr long NEWS_LOOK_MS = 1;

constexpr uint64_t BILLION = 1000000000u;
// Reports taken from one task in one sweep at most: a task that floods its
// master cannot hold the sweep.
constexpr int MOST_REPORTS_PER_SWEEP = 1000;
// Lines of the table that the window form shows.
constexpr int WINDOW_TABLE_LINES = 40;

bool file_exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

void sleep_ms(long ms) {
  if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
}

// The command name of a report: bytes up to the first zero, those that are
// not printable shown as "?".
void copy_command_name(const char* bytes, char* into) {
  int n = 0;
  for (; n < STATUS_CMDNAME_BYTES && bytes[n]; ++n) {
    const unsigned char c = static_cast<unsigned char>(bytes[n]);
    into[n] = c >= ' ' && c < 127 ? static_cast<char>(c) : '?';
  }
  into[n] = '\0';
}

// Reads one status report of tid into record; false when it was refused.
bool take_status_report(int tid, TaskStatusRecord& record) {
  try {
    InMessage in(tid, TAG_STATUS);
    TaskStatusRecord r = record;
    r.replications = in.get_int(0, 0x7fffffff, "replications");
    const uint64_t rest = in.get_uint64();
    const uint64_t billions = in.get_uint64();
    if (rest >= BILLION || billions >= BILLION * BILLION) throw BadMessage{"rearrangement count out of range"};
    r.trees = in.get_int(0, 0x7fffffff, "trees");
    const int state = in.get_int();
    r.tag = in.get_int();
    char name[STATUS_CMDNAME_BYTES] = {};
    if (pvmlink::upkbyte(name, STATUS_CMDNAME_BYTES) < 0) throw BadMessage{"message too short"};
    const double score = in.get_double();
    in.finish();
    r.rearrangements = rest;
    r.billions = billions;
    r.finished = state & 1;
    r.algorithm = (state >> 1) & 0x3f;
    r.paused = (state >> 8) & 1;
    copy_command_name(name, r.command);
    r.best_score = std::isfinite(score) ? score : -1;
    record = r;
    return true;
  } catch (const BadMessage& bad) {
    report_bad_message(TAG_STATUS, tid, bad);
    return false;
  }
}

// The host of a task as the table shows it: its number in the host table,
// or the daemon's id when the table is empty.
int host_of_task(int tid) {
  const int host = pvmlink::tidtohost(tid);
  if (host < 0) return -1;
  if (hostsinfo.empty()) return host;
  for (size_t i = 0; i < hostsinfo.size(); ++i)
    if (hostsinfo[i].tid == host) return static_cast<int>(i);
  return host;
}

// A task that died returns nothing: what it reported of its trees,
// replications, rearrangements and score is dropped from its row and from
// its job's totals, which count only what can still come back.
void forget_reports_of_dead_task(TaskStatusRecord& r) {
  r.trees = r.replications = 0;
  r.billions = r.rearrangements = 0;
  r.best_score = -1;
}

void add_into_totals(TaskStatusRecord& totals, const TaskStatusRecord& r) {
  totals.replications += r.replications;
  totals.trees += r.trees;
  totals.billions += r.billions;
  totals.rearrangements += r.rearrangements;
  while (totals.rearrangements > BILLION - 1) {
    totals.rearrangements -= BILLION;
    ++totals.billions;
  }
  if (r.best_score > 0 && (totals.best_score < 0 || totals.best_score > r.best_score)) totals.best_score = r.best_score;
}

std::string record_line(const ParallelJob& job, int task, const TaskStatusRecord& r, bool totals) {
  std::string line;
  if (totals) {
    line = fmt("%-10s    Totals:     ", jobtimestring(job));
  } else {
    const std::string who =
        r.host >= 0 ? fmt("%-9s %2i/%-2i", job.name, task, r.host) : fmt("%-9s %2i/? ", job.name, task);
    line = fmt("%s %9s ", who, r.command);
  }
  const char* status = "";
  if (!totals) status = r.finished ? (r.alive ? "done" : "dead") : r.paused ? "paused" : "running";
  const std::string score = treescoretxt(r.best_score);
  line += fmt("%4i %4i %21s %13s %7s", r.trees, r.replications, rearrangements_text(r.billions, r.rearrangements),
              score, status);
  return line;
}

const char* const TABLE_HEADER = "Job     Task/Host Command Trees Repls.         Rearrangs.         Score  Stat\n";
const char* const TABLE_MORE = "...        ...      ...    ...   ...                  ...         ...     ...\n";

// Moves the first line shown of the window form as key asks.
void scroll_table(int key, int fitting) {
  if (key >= 0 && key <= 'Y') key = std::tolower(key);
  const int page = std::max(fitting - 4, 1);
  if (key == 'u' || key == 259) {
    if (firslineout > 0) --firslineout;
  } else if (key == 'd' || key == 258) {
    if (firslineout < linestodo - 1) ++firslineout;
  } else if (key == 'p' || key == 338) {
    firslineout = std::max(0, std::min(firslineout + page, linestodo - 2));
  } else if (key == 'o' || key == 339) {
    firslineout = std::max(0, firslineout - page);
  } else if (key == 'h' || key == 262) {
    firslineout = 0;
  } else if (key == 'e' || key == 360) {
    firslineout = std::max(0, linestodo - 1);
  }
}

// Shows the table once, in the log form or the window form.
void show_table(const std::vector<int>& slots, bool log_form, int fitting) {
  if (log_form) {
    joinem(TABLE_HEADER);
    for (int slot : slots) {
      const ParallelJob& job = joblist[slot];
      const std::vector<TaskStatusRecord>& records = moni_tata[slot];
      for (size_t i = 0; i < records.size(); ++i) {
        joinem(record_line(job, static_cast<int>(i), records[i], i + 1 == records.size()));
        newln();
      }
    }
    return;
  }
  std::string text = TABLE_HEADER;
  int seen = 0, shown = 0;
  bool cut = false;
  for (int slot : slots) {
    const ParallelJob& job = joblist[slot];
    const std::vector<TaskStatusRecord>& records = moni_tata[slot];
    for (size_t i = 0; i < records.size() && !cut; ++i) {
      if (seen++ < firslineout) continue;
      if (shown >= fitting - 2) {
        text += TABLE_MORE;
        cut = true;
        break;
      }
      text += record_line(job, static_cast<int>(i), records[i], i + 1 == records.size()) + "\n";
      ++shown;
    }
  }
  if (gtkAppWindowGlobal) {
    gtkAppWindowGlobal->clearBuffer();
    gtkAppWindowGlobal->updateBuffer(text.c_str());
  }
}

// Whether a status message of a monitored task still running waits to be
// read: the pause between two sweeps then ends early, so that a wait sees a
// task's end as soon as the task tells it.
bool news_waiting(const std::vector<int>& slots) {
  // One look at the daemon for a report from any task; each task's own is
  // looked for only when there is one.
  if (pvmlink::probe(-1, TAG_STATUS) <= 0) return false;
  for (int slot : slots) {
    const ParallelJob& job = joblist[slot];
    const std::vector<TaskStatusRecord>& records = moni_tata[slot];
    if (records.size() != static_cast<size_t>(job.num_tasks) + 1) continue;
    for (int t = 0; t < job.num_tasks; ++t) {
      const TaskStatusRecord& r = records[static_cast<size_t>(t)];
      if (r.alive && !r.finished && pvmlink::probe(job.task_ids[t], TAG_STATUS) > 0) return true;
    }
  }
  return false;
}

// Sleeps ms milliseconds, or less when a monitored task's news arrives.
void sleep_for_news(const std::vector<int>& slots, long ms) {
  for (long slept = 0; slept < ms && !news_waiting(slots); slept += NEWS_LOOK_MS) pvmlink::pause(NEWS_LOOK_MS * 1000);
}

}  // namespace

std::string jobtimestring(const ParallelJob& job) {
  const long long secs = std::max<long long>(0, static_cast<long long>(time(nullptr)) - job.start_time);
  std::string text = fmt("%i:%2i:%2i", secs / 3600, secs / 60 % 60, secs % 60);
  // A blank in place of a leading digit of the minutes or seconds reads "0".
  std::replace(text.begin(), text.end(), ' ', '0');
  return text;
}

void start_monitor_records(const std::vector<int>& slots) {
  for (auto& records : moni_tata) records.clear();
  subjob_totals = TaskStatusRecord{};
  linestodo = 0;
  firslineout = 0;
  for (int slot : slots) {
    const ParallelJob& job = joblist[slot];
    moni_tata[slot].assign(static_cast<size_t>(job.num_tasks) + 1, TaskStatusRecord{});
    moni_tasksleft[slot] = job.num_tasks;
    linestodo += job.num_tasks + 1;
  }
}

bool status_sweep(const std::vector<int>& slots) {
  bool running = false;
  for (int slot : slots) {
    const ParallelJob& job = joblist[slot];
    std::vector<TaskStatusRecord>& records = moni_tata[slot];
    if (records.size() != static_cast<size_t>(job.num_tasks) + 1) continue;
    TaskStatusRecord& totals = records.back();
    moni_tasksleft[slot] = job.num_tasks;
    totals.replications = totals.trees = 0;
    totals.billions = totals.rearrangements = 0;
    totals.best_score = -1;
    for (int t = 0; t < job.num_tasks; ++t) {
      TaskStatusRecord& r = records[static_cast<size_t>(t)];
      const int tid = job.task_ids[t];
      if (!r.alive) --moni_tasksleft[slot];
      if (r.host < 0) r.host = host_of_task(tid);
      if (r.alive) {
        int taken = 0;
        while (taken < MOST_REPORTS_PER_SWEEP && pvmlink::probe(tid, TAG_STATUS) > 0) {
          ++taken;
          if (!take_status_report(tid, r)) continue;
          if (r.finished) --moni_tasksleft[slot];
          // The best score a task reports is offered to this process's own run.
          set_inc_values(r.best_score);
        }
        if (taken) {
          r.silent_sweeps = 0;
        } else if (!r.finished && ++r.silent_sweeps > 7) {
          r.silent_sweeps = 0;
          if (pvmlink::pstat(tid) < 0) {
            r.alive = 0;
            r.finished = 1;
            --moni_tasksleft[slot];
            forget_reports_of_dead_task(r);
          }
        }
      }
      if (!r.finished) running = true;
      add_into_totals(totals, r);
      // A task of this process's job in error has this task return its text.
      if (iamslave && !std::strcmp(r.command, "ERROR")) set_parallel_return_to_txt();
    }
    moni_tasksleft[slot] = std::max(moni_tasksleft[slot], 0);
    // A task passes the totals of its own job (the last one) on to its parent.
    if (iamslave) subjob_totals = totals;
  }
  return running;
}

void settle_finished_tasks(const std::vector<int>& slots) {
  for (int slot : slots) {
    const ParallelJob& job = joblist[slot];
    std::vector<TaskStatusRecord>& records = moni_tata[slot];
    if (records.size() != static_cast<size_t>(job.num_tasks) + 1) continue;
    TaskStatusRecord& totals = records.back();
    totals.replications = totals.trees = 0;
    totals.billions = totals.rearrangements = 0;
    totals.best_score = -1;
    for (int t = 0; t < job.num_tasks; ++t) {
      TaskStatusRecord& r = records[static_cast<size_t>(t)];
      if (r.alive && r.finished && pvmlink::pstat(job.task_ids[t]) < 0) {
        r.alive = 0;
        forget_reports_of_dead_task(r);
      }
      add_into_totals(totals, r);
    }
    if (iamslave) subjob_totals = totals;
  }
}

int output_pstatus_and_sleep(const std::vector<int>& slots, int key) {
  bool log_form = forcstat != 0;
  if (!log_form && xreport_status_time && lapsed(nitmon) >= xreport_status_time) log_form = true;
  if (log_form) {
    timeset(&nitmon);
    newln();
  }
  // Without status reports a pass only waits; the first wait is never
  // shorter than a tenth of a second, so that an interval of 0 does not spin.
  const long interval_ms = communication_interval > 0 ? communication_interval * 1000L : 100L;
  if (!report_status && !log_form) {
    if (!xreport_status_time) sleep_for_news(slots, interval_ms);
    return 1;
  }
  time_t started;
  timeset(&started);
  const int fitting = WINDOW_TABLE_LINES;
  for (;;) {
    if (communication_interval > 0 && lapsed(started) >= communication_interval) return 1;
    if (key == 27) {
      newln();
      joinem("Note: \"wait\" interrupted by user...\n\n");
      return 0;
    }
    if (key > 0) scroll_table(key, fitting);
    show_table(slots, log_form, fitting);
    fbuf_flush();
    if (forcstat) return 1;
    if (log_form) {
      if (gtkAppWindowGlobal) gtkAppWindowGlobal->refresh();
      gtkLoopPending();
    }
    if (!report_status) {
      sleep_for_news(slots, interval_ms);
      return 1;
    }
    log_form = false;
    // Waits for a key until the interval is over (a second with none set).
    key = -1;
    const long wait_ms = communication_interval > 0 ? communication_interval * 1000L : 1000L;
    for (long waited = 0; waited < wait_ms && key < 0; ++waited) {
      key = mygetdach();
      if (key >= 0) break;
      if (waited % NEWS_LOOK_MS == 0 && news_waiting(slots)) return 1;
      sleep_ms(1);
    }
    if (key < 0) return 1;
  }
}

int look_at_control_files(time_t* last_look) {
  if (!inbground) return 0;
  if (!*last_look) {
    timeset(last_look);
    return 0;
  }
  if (lapsed(*last_look) < 10) return 0;
  timeset(last_look);
  const std::string stop_file = fmt("stop_xol_%i", my_linux_ID);
  if (file_exists(stop_file)) {
    if (will_not_reset_from_background())
      ::unlink(stop_file.c_str());
    else
      must_reset_from_background = 1;
    return 1;
  }
  const std::string pause_file = fmt("pause_xol_%i", my_linux_ID);
  if (file_exists(pause_file)) {
    send_control_to_all_jobs(WORD_PAUSE);
    while (file_exists(pause_file)) sleep(3);
    send_control_to_all_jobs(WORD_RESUME);
  }
  return 0;
}

void clean_extra_sigs() {
  if (!aborted_pswap && jobsdone == 0) errmsg("P-XOL: no parallel job is running");
  waitsuccess = 0;
  const int limit = read_wait_time_limit();
  time_t started;
  timeset(&started);
  if (aborted_pswap) {
    clean_aborted_pswap(limit);
    return;
  }
  const std::vector<int> slots = read_monitored_jobs();
  start_monitor_records(slots);
  if (!inbground && !(silent & 2)) {
    std::fputs("...cleaning extra signals...", stderr);
    std::fflush(stderr);
  }
  long cleaned = 0;
  // At most ten sweeps after the first, each after one communication
  // interval; they end with a sweep that takes nothing.
  for (int sweep = 0; sweep <= 10; ++sweep) {
    if (sweep && limit > 0 && lapsed(started) >= limit) break;
    sleep_ms(communication_interval * 1000L);
    long taken = 0;
    for (int slot : slots) {
      const ParallelJob& job = joblist[slot];
      for (int t = 0; t < job.num_tasks; ++t) {
        TaskStatusRecord& r = moni_tata[slot][static_cast<size_t>(t)];
        for (int n = 0; r.alive && n < MOST_REPORTS_PER_SWEEP && pvmlink::probe(job.task_ids[t], TAG_STATUS) > 0; ++n) {
          ++taken;
          take_status_report(job.task_ids[t], r);
        }
      }
    }
    cleaned += taken;
    if (!taken) break;
  }
  if (!inbground) {
    std::fputs(("\r" + std::string(51, ' ') + "\r").c_str(), stderr);
    std::fflush(stderr);
  }
  myp("P-XOL: cleaned %i uncaught signals...", cleaned);
}
