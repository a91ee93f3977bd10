// Stopping, killing, pausing and resuming jobs: the pxol keywords kill, stop
// (halt), pause and resume, and the silent sending of a control word to every
// running job that quitting, errors, leaving parallel mode and tasks that
// relay their master's words use.
#include <string>
#include <vector>

#include "core/core.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"

namespace {

// The running slot of each job number (-1: the job no longer runs).
std::vector<int> running_slots() {
  // Indexed by job number, not by slot: with jobsdone 3, job 0 in slot 5, job 1 ended and job 2 in
  // slot 1, the result is 5, -1, 1. Before the first job it is empty.
  std::vector<int> slot(static_cast<size_t>(jobsdone > 0 ? jobsdone : 0), -1);
  if (!joblist) return slot;
  for (int i = 0; i < MAX_JOBS; ++i) {
    const ParallelJob& job = joblist[i];
    // The bounds test keeps a job number outside 0 to jobsdone - 1 from writing past the vector.
    if (job.in_use && job.job_number >= 0 && job.job_number < jobsdone) slot[static_cast<size_t>(job.job_number)] = i;
  }
  return slot;
}

std::vector<int> job_tasks(const ParallelJob& job) {
  // The count is clamped to 0 through MAX_TASKS so that the copy below never reads outside
  // task_ids.
  const int n = job.num_tasks < 0 ? 0 : job.num_tasks > MAX_TASKS ? MAX_TASKS : job.num_tasks;
  return std::vector<int>(job.task_ids, job.task_ids + n);
}

// Sends the word to all tasks of the slot's job and marks the slot.
void send_word_to_job(int slot, int word) {
  ControlMessage m;
  m.word = word;
  // The word is sent before the slot is marked, because a kill releases the slot that the task ids
  // are read from.
  send_control(job_tasks(joblist[slot]), m);
  if (word == WORD_KILL)
    release_job_slot(slot);
  else if (word == WORD_PAUSE)
    joblist[slot].paused = 1;
  else if (word == WORD_RESUME)
    joblist[slot].paused = 0;
}

// The options of pxol stop in brackets: the signals they send.
int read_stop_options() {
  // Options add up in any order: "wait loops]" gives STOP_WAIT | STOP_LOOPS, and a repeated word
  // changes nothing. The caller has already taken the opening bracket.
  int bits = 0;
  for (;;) {
    const int c = peep();
    if (c == ']') {
      gtnb();
      break;
    }
    if (c == ';' || c == EOF) errmsg("Need closing brackets");
    std::string word;
    // When no command word can be read, one character is taken instead, so the error below can
    // show what stood there.
    if (rdcmd())
      word = cmdname;
    else
      word = std::string(1, static_cast<char>(gtnb()));
    if (!brevcomp(word.c_str(), "wait"))
      bits |= STOP_WAIT;
    else if (!brevcomp(word.c_str(), "loops"))
      bits |= STOP_LOOPS;
    else if (!brevcomp(word.c_str(), "searches"))
      bits |= STOP_SEARCHES;
    else if (!brevcomp(word.c_str(), "all"))
      bits |= STOP_ALL;
    else
      errmsg("P-XOL: unidentified keyword in stop options:", word);
  }
  // Empty brackets end here, so the result is never a word without any signal in it.
  if (!bits) errmsg("P-XOL: stop: specify options wait, loops, searches, or all");
  return bits;
}

void report(int word, int count, bool tasks) {
  const char* what = tasks ? "tasks" : "jobs";
  switch (word) {
    case WORD_STOP:
      spewem("Stopped", count, what);
      break;
    case WORD_KILL:
      spewem("Killed", count, what);
      break;
    case WORD_PAUSE:
      spewem("Paused", count, what);
      break;
    case WORD_RESUME:
      spewem("Resumed", count, what);
      break;
    default:
      spewem("Sent signal to", count, what);
      break;
  }
}

}  // namespace

// A silent call reads no input and reaches every running job with the word as given. Otherwise the
// jobs, and for some words the options or tasks, are read from the command.
void stop_parallel_jobs(int silently, int word) {
  if (!silently && jobsdone <= 0) errmsg("P-XOL: no parallel job is running");
  if (!joblist) return;
  const std::vector<int> slot = running_slots();
  std::vector<signed char> listed(slot.size() + 1, 0);
  if (silently) {
    std::fill(listed.begin(), listed.end(), 1);
  } else {
    if (word == WORD_STOP && peep() == '[') {
      gtnb();
      word = read_stop_options();
    }
    // The vector names owns the text that pointers refers to, so it must outlive the read_scope
    // call; a job that no longer runs keeps a null pointer.
    std::vector<std::string> names(slot.size());
    std::vector<const char*> pointers(slot.size(), nullptr);
    for (size_t j = 0; j < slot.size(); ++j)
      if (slot[j] >= 0) {
        names[j] = joblist[slot[j]].name;
        pointers[j] = names[j].c_str();
      }
    read_scope(listed.data(), 0, static_cast<int>(slot.size()), "active job", pointers.data(), "=");
    // Pausing or resuming may go on with "=" and a task list, which then applies to exactly one
    // job.
    if ((word == WORD_PAUSE || word == WORD_RESUME) && gotc('=')) {
      int count = 0, job = -1;
      for (size_t j = 0; j < slot.size(); ++j)
        if (listed[j] > 0) {
          ++count;
          job = static_cast<int>(j);
        }
      if (!count) return;
      if (count > 1) errmsg("Tasks can be specified only for a one job at a time!");
      const int s = slot[static_cast<size_t>(job)];
      const int ntasks = s >= 0 ? joblist[s].num_tasks : 0;
      // At least one element is kept, so data() has storage behind it even for a job without
      // tasks.
      std::vector<signed char> chosen(static_cast<size_t>(ntasks > 0 ? ntasks : 1), 0);
      read_scope(chosen.data(), 0, ntasks, "task", nullptr);
      int sent = 0;
      if (s >= 0) {
        std::vector<int> tids;
        for (int t = 0; t < ntasks; ++t)
          if (chosen[static_cast<size_t>(t)] > 0) tids.push_back(joblist[s].task_ids[t]);
        // Only the chosen tasks get the word, and the slot's paused mark is left alone, unlike in
        // send_word_to_job.
        ControlMessage m;
        m.word = word;
        if (!tids.empty()) send_control(tids, m);
        sent = static_cast<int>(tids.size());
      }
      report(word, sent, true);
      return;
    }
  }
  int count = 0;
  for (size_t j = 0; j < slot.size(); ++j) {
    // A listed number whose job has ended has slot -1 and is skipped, so the reported count covers
    // just the jobs that were sent the word.
    if (listed[j] <= 0 || slot[j] < 0 || !joblist[slot[j]].in_use) continue;
    send_word_to_job(slot[j], word);
    ++count;
  }
  if (!silently) report(word, count, false);
}

void send_control_to_all_jobs(int word) {
  if (!joblist) return;
  // The slots are collected before anything is sent, so releasing them during a kill does not
  // disturb the loop.
  const std::vector<int> slot = running_slots();
  for (int s : slot)
    if (s >= 0 && joblist[s].in_use) send_word_to_job(s, word);
}
