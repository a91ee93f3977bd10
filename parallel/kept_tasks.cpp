// Tasks kept between sector jobs. Rounds of sector jobs (a job per round,
// each task given a small sector) would spend most of their time waiting for
// the daemon to start fresh processes; instead, once the master has a sector
// task's results, it may tell the task to stay: the task finishes the job as
// a task ends (its quit work done, its results sent) and then waits for the
// data of a next job. The next sector job of the same kind and instructions
// on no host list takes the waiting tasks before it spawns any. A kept task
// tells the master that it waits with a message of its own, the last it
// sends for its old job, so that the master lets go of whatever the task
// sent before it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"

int kept_for_next_job = 0;
int kept_task_links_master = 0;

namespace {

struct KeptTask {
  int tid = 0;
  std::string instructions;  // of the job it ran
  int sector_kind = 0;
};
std::vector<KeptTask> kept;

double seconds_now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A kept task looks for the next job's data every millisecond while the
// rounds of a master's loop follow each other (a round of sector jobs takes
// some tens of milliseconds, and every millisecond the data wait unread is
// added to the round), then less often.
void sleep_while_kept(double waited) { pvmlink::pause(waited < 2 ? 1000 : waited < 10 ? 3000 : 10000); }

// How long a live kept task may take to say that it waits.
constexpr double MOST_SECONDS_TO_WAIT = 10;

// Whether the kept task tid said that it waits for a next job: the messages
// it sent before it said so are let go. A task that ends instead, or that
// never says so while it lives, is not taken (the latter is killed). A task
// may have been killed since it said so: the caller asks which still live.
bool said_it_waits(int tid) {
  const double started = seconds_now();
  long sleeps = 0;
  for (;;) {
    const int buffer = pvmlink::probe(tid, -1);
    if (buffer > 0) {
      int bytes = 0, tag = -1, from = 0;
      pvmlink::bufinfo(buffer, &bytes, &tag, &from);
      pvmlink::recv(tid, tag);
      if (tag == TAG_KEPT) return true;
      continue;
    }
    if (pvmlink::pstat(tid) < 0) return false;
    if (seconds_now() - started > MOST_SECONDS_TO_WAIT) {
      pvmlink::kill(tid);
      return false;
    }
    pvmlink::pause_for_pass(sleeps);
  }
}

// Of the tasks given, those the daemon still has: one question for all of
// them, as a round of a sector loop takes several (a question of each
// costs a round trip to the daemon a task). Should the question fail, each
// is asked for.
std::vector<int> still_live(const std::vector<int>& tids) {
  std::vector<int> all, live;
  const bool listed = tids.size() > 1 && pvmlink::tasks(all) >= 0;
  for (const int tid : tids)
    if (listed ? std::find(all.begin(), all.end(), tid) != all.end() : pvmlink::pstat(tid) >= 0) live.push_back(tid);
  return live;
}

void end_tasks(const std::vector<KeptTask>& tasks) {
  std::vector<int> tids;
  for (const KeptTask& k : tasks) tids.push_back(k.tid);
  if (tids.empty()) return;
  ControlMessage m;
  m.word = WORD_KILL;
  send_control(tids, m);
}

}  // namespace

void keep_task(int tid, const std::string& instructions, int sector_kind) {
  kept.push_back({tid, instructions, sector_kind});
}

std::vector<int> take_kept_tasks(int wanted, const std::string& instructions, int sector_kind) {
  std::vector<int> waiting;
  std::vector<KeptTask> rest;
  for (const KeptTask& k : kept) {
    if (static_cast<int>(waiting.size()) < wanted && k.instructions == instructions && k.sector_kind == sector_kind &&
        said_it_waits(k.tid))
      waiting.push_back(k.tid);
    else
      rest.push_back(k);
  }
  kept.clear();
  end_tasks(rest);
  return still_live(waiting);
}

void end_kept_tasks() {
  end_tasks(kept);
  kept.clear();
}

// --- the task's side ---

bool wait_for_next_job() {
  const int dad = task_identity.mydadid;
  if (dad <= 0) return false;
  // Over a connection of its own, the task's next data come as soon as the
  // master sends them, not when the daemon finds a core among the searching
  // tasks. The task opens it, waiting until the master's library answers (at
  // its next call, as it gathers or begins the next job), so that the master
  // never waits for a task to answer.
  OutMessage said;
  said.add_int(1);
  if (kept_task_links_master)
    said.send_direct({dad}, TAG_KEPT);
  else
    said.send(dad, TAG_KEPT);
  phase_mark("kept");
  const double since = seconds_now();
  double last_look = since;
  for (;;) {
    // Messages come in the order they were sent: a control word before the
    // data is meant for the waiting task; the data and what follows them
    // belong to the next job.
    const int buffer = pvmlink::probe(dad, -1);
    if (buffer > 0) {
      int bytes = 0, tag = -1, from = 0;
      pvmlink::bufinfo(buffer, &bytes, &tag, &from);
      if (tag == TAG_DATA) return true;
      if (tag != TAG_CONTROL) {
        pvmlink::recv(dad, tag);
        continue;
      }
      try {
        if (read_control(dad).word == WORD_KILL) return false;
      } catch (const BadMessage& bad) {
        report_bad_message(TAG_CONTROL, dad, bad);
      }
      continue;
    }
    // The parent or the daemon lost: the task ends as one that waits for its first data.
    if ((buffer < 0 && buffer != pvmlink::SYSTEM_ERROR) || (seconds_now() - last_look > 5 && pvmlink::pstat(dad) < 0)) {
      pvmlink::exit();
      std::_Exit(255);
    }
    if (seconds_now() - last_look > 5) last_look = seconds_now();
    sleep_while_kept(seconds_now() - since);
  }
}
