// Reports on the running jobs: the text of `pxol status`, the table of
// running jobs that the window's job dialogs show (each job's share of tasks
// finished and its tasks in error, asked of every task), the number of jobs
// for the macro language, and two keywords of the window's composite
// commands: `pxol tref`, which puts back the tree kept with a job, and
// `pxol tsplit`, which turns the results of a job whose tasks each return
// their trees and their own consensus into one grand consensus.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "trees/trees.h"

JobInfoRow jobinfo[JOBINFO_ROWS];
int num_running_jobs = 0;
void set_num_running_jobs(int rows) { num_running_jobs = rows; }

namespace {

// Answers of earlier passes that came too late are taken away before a new
// query, at most this many per task and tag.
constexpr int MOST_STALE_ANSWERS = 1000;
// Without a give-up time a query pass still ends this long after the
// communication interval, so that a task that no longer reads its control
// words cannot hold the window's job dialog for ever.
constexpr int QUERY_BOUND_SECONDS = 30;

std::vector<int> tids_of(const ParallelJob& job) {
  return std::vector<int>(job.task_ids, job.task_ids + job.num_tasks);
}

void drop_stale_answers(const std::vector<int>& tids, int tag) {
  for (int tid : tids)
    for (int n = 0; n < MOST_STALE_ANSWERS && pvmlink::probe(tid, tag) > 0; ++n) {
      const int buffer = pvmlink::recv(tid, tag);
      if (buffer > 0) pvmlink::freebuf(buffer);
    }
}

// Multicasts query q to the tasks and counts those whose answer is not 0 or
// that no longer exist; a task that does not answer within the pass adds
// nothing.
int count_answers(const std::vector<int>& tids, int q, PollPass& pass) {
  const int tag = query_answer_tag(q);
  ControlMessage m;
  m.word = WORD_QUERY;
  m.query = q;
  send_control(tids, m);
  int count = 0;
  for (int tid : tids) {
    // A task that is gone already is not waited for.
    if (pvmlink::probe(tid, tag) <= 0 && pvmlink::pstat(tid) < 0) {
      ++count;
      continue;
    }
    const PollPass::Result r = pass.await(tid, tag);
    if (r == PollPass::GONE) {
      ++count;
    } else if (r == PollPass::ARRIVED) {
      try {
        if (read_answer(tid, q).value != 0) ++count;
      } catch (const BadMessage& bad) {
        report_bad_message(tag, tid, bad);
      }
    }
  }
  return count;
}

// The entry of one task in the status report: its number, its host's name
// and "*" when it is not running well ("????" for a host not in the table),
// padded to 17 characters.
std::string task_entry(int task, int tid, bool* ok) {
  const int daemon = pvmlink::tidtohost(tid);
  const PvmHost* host = nullptr;
  for (const PvmHost& h : hostsinfo)
    if (daemon >= 0 && h.tid == daemon) {
      host = &h;
      break;
    }
  *ok = host && pvmlink::mstat(host->name.c_str()) == 0 && pvmlink::pstat(tid) == 0;
  std::string entry = host ? fmt("  %3i %s%c", task, host->name, *ok ? ' ' : '*') : fmt("  %3i ????", task);
  if (entry.size() < 17) entry.resize(17, ' ');
  return entry;
}

bool has_polytomies(const int* tree) { return tree[nt] < nodz; }

// The trees of group g, in tree order.
std::vector<int> trees_of_group(int g) {
  std::vector<int> trees;
  for (int i = 0; i < trees_in_mem; ++i)
    if (tree_in_group(i, g)) trees.push_back(i);
  return trees;
}

}  // namespace

int report_parallel_jobs() {
  int jobs = 0;
  for (int s = 0; joblist && s < MAX_JOBS; ++s) {
    const ParallelJob& job = joblist[s];
    if (!job.in_use) continue;
    std::vector<std::string> entries;
    int ok_tasks = 0;
    for (int t = 0; t < job.num_tasks; ++t) {
      bool ok = false;
      entries.push_back(task_entry(t, job.task_ids[t], &ok));
      ok_tasks += ok;
    }
    if (jobs++) joinem("\n");
    joinem(fmt("Job %i (%s). %i processes spawned, %i ok", job.job_number, job.name, job.num_tasks, ok_tasks));
    if (job.paused) joinem(" (job is paused)");
    joinem("\nHosts:\n");
    for (size_t t = 0; t < entries.size(); ++t) {
      if (t % 4 == 0) joinem("\n");
      joinem(entries[t]);
    }
    joinem("\n");
  }
  if (jobs)
    joinem("\n");
  else
    myp("No jobs running");
  return jobs;
}

int job_perc_and_errors(const ParallelJob& job, int* errors) {
  const std::vector<int> tids = tids_of(job);
  drop_stale_answers(tids, query_answer_tag(QUERY_ERROR_STATE));
  drop_stale_answers(tids, query_answer_tag(QUERY_FINISHED));
  // One pass for both queries: its give-up time and its sleeps run on.
  PollPass pass(giveuptime > 0 ? giveuptime : communication_interval + QUERY_BOUND_SECONDS);
  *errors = count_answers(tids, QUERY_ERROR_STATE, pass);
  const int finished = count_answers(tids, QUERY_FINISHED, pass);
  return job.num_tasks > 0 ? finished * 100 / job.num_tasks : 0;
}

int fill_jobinfo(int* total_tasks, int query) {
  int rows = 0, tasks = 0;
  for (int s = 0; joblist && s < MAX_JOBS; ++s) {
    const ParallelJob& job = joblist[s];
    if (!job.in_use) continue;
    JobInfoRow& row = jobinfo[rows++];
    row.name = job.name;
    row.num_tasks = job.num_tasks;
    row.trees_ready = row.needs_attention = 0;
    if (query) row.percent_done = job_perc_and_errors(job, &row.tasks_in_error);
    if (row.tasks_in_error) row.needs_attention = 1;
    if ((job.return_flags & 1) && job.taxa_at_launch == nt) row.trees_ready = 1;
    if (job.return_flags & 2) row.needs_attention = 1;
    row.postprocess_text = job.postprocess_text;
    tasks += job.num_tasks;
  }
  if (total_tasks) *total_tasks = tasks;
  return rows;
}

int pgive_numjobs() {
  int n = 0;
  for (int s = 0; joblist && s < MAX_JOBS; ++s) n += joblist[s].in_use != 0;
  return n;
}

void gtk_handle_reftree() {
  const ParallelJob& job = joblist[get_a_job_num()];
  if (!job.reference_tree) errmsg("Sorry, no reference tree was stored for job", job.name);
  if (job.taxa_at_launch != nt)
    errmsg(fmt("Sorry, reference tree for job %s is for %i taxa (now with %i)", job.name, job.taxa_at_launch, nt));
  truncate_tree_buffer(0);
  std::memcpy(mem_tree[0], job.reference_tree, sizeof(int) * static_cast<size_t>(nodz));
  std::fill(treegroup[0], treegroup[0] + std::max(treegroupcells, 0), 0u);
  take_next_tree_slot();
  mark_trees_changed();
}

void gtk_handle_consplitter() {
  const int slot = get_a_job_num();
  const ParallelJob job = joblist[slot];
  release_job_slot(slot);
  truncate_tree_buffer(0);
  {
    const Keep<int> groups = keep_autotreegroups(1);
    get_results_from_job(slot, 1, 1);
  }
  optmem();

  // Trees with polytomies (the consensus trees) are not scored.
  std::vector<double> score(static_cast<size_t>(trees_in_mem), -1);
  double best = 1e101;
  for (int i = 0; i < trees_in_mem; ++i) {
    if (has_polytomies(mem_tree[i])) continue;
    score[static_cast<size_t>(i)] = packdownpass(mem_tree[i]);
    best = std::min(best, score[static_cast<size_t>(i)]);
  }

  // Each task's consensus: the first tree of its group with polytomies, or
  // the group's last tree; chosen when the group reached the best score.
  std::vector<int> chosen;
  std::vector<signed char> consensus(static_cast<size_t>(trees_in_mem), 0);
  int skipped = 0;
  for (int j = 0; j < job.num_tasks && j < num_treegroups; ++j) {
    const std::vector<int> trees = trees_of_group(j);
    if (trees.empty()) {
      ++skipped;
      continue;
    }
    int cons = trees.back();
    bool optimal = false;
    for (int i : trees) {
      const double s = score[static_cast<size_t>(i)];
      if (s >= 0 && s < best + 1e-9) optimal = true;
      if (has_polytomies(mem_tree[i])) {
        cons = i;
        break;
      }
    }
    consensus[static_cast<size_t>(cons)] = 1;
    if (optimal)
      chosen.push_back(cons);
    else
      ++skipped;
  }
  // Without a consensus to combine there is nothing to compute.
  if (chosen.empty()) errmsg("P-XOL: no consensus trees were returned by job", job.name);

  std::vector<signed char> excluded(static_cast<size_t>(nodz), 0);
  for (int t = 0; t < nt; ++t)
    for (int i : chosen)
      if (mem_tree[i][t] == 0) excluded[static_cast<size_t>(t)] = 1;
  std::vector<int*> rows;
  for (int i : chosen) rows.push_back(mem_tree[i]);
  std::vector<int> grand(static_cast<size_t>(nodz), 0);
  {
    const Keep<char> collapsing = keep_collapse_consensuses(0);
    std::fill(issupp, issupp + nodz, 1);
    dostrict(rows.data(), grand.data(), static_cast<int>(rows.size()), nullptr, excluded.data(), 0);
  }

  std::vector<signed char> keep(static_cast<size_t>(trees_in_mem));
  for (int i = 0; i < trees_in_mem; ++i) keep[static_cast<size_t>(i)] = consensus[static_cast<size_t>(i)] ? 0 : 1;
  effect_tree_choice(keep.data());
  if (trees_in_mem) bestcom();

  // The grand consensus, the last tree, alone in its group.
  const int group = job.num_tasks < num_treegroups - 1 ? job.num_tasks : 0;
  const int at = trees_in_mem;
  std::memcpy(mem_tree[at], grand.data(), sizeof(int) * static_cast<size_t>(nodz));
  std::fill(treegroup[at], treegroup[at] + std::max(treegroupcells, 0), 0u);
  take_next_tree_slot();
  if (num_treegroups > 0) {
    std::snprintf(treegroupname[group], static_cast<size_t>(Namesize), "Consensus_%s", job.name);
    treegroupdef[group / 32] |= 1u << (group % 32);
    for (int i = 0; i < at; ++i) treegroup[i][group / 32] &= ~(1u << (group % 32));
    treegroup[at][group / 32] = 1u << (group % 32);
  }
  mark_trees_changed();
  joinem(
      fmt("P-XOL: Calculated grand consensus of %i consensi (skipped %i\n       consensi of suboptimal tree "
          "sets), saved it as tree %i\n",
          static_cast<int>(chosen.size()), skipped, at));
}
