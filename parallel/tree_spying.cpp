// Copying the trees of running tasks without stopping them: `pxol spy`
// stores them in the tree buffer, in automatic tree groups named after the
// job and task, and the periodic autosave writes them after the master's own
// trees. Both ask with control word 9; each task answers with a tree message
// (TAG_SPY_TREES): the count n, n trees of the data set it started with and,
// from a task of an exclusive sector, a flag and the sector's collapsed tree.
// A tree message is read whole before anything of it is stored, so that a bad
// one is refused and leaves the master's trees as they were.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "parallel/sector_data.h"
#include "search/newtech/newtech.h"
#include "search/search.h"
#include "trees/trees.h"

int last_autotreegroup_done = -1;

namespace {

constexpr uint32_t COLLAPSED = 0x80000000u;  // the search collapser's mark on a parent entry
constexpr int MOST_LEFTOVERS = 1000;         // queued tree messages dropped per task at most
constexpr int NO_LIMIT_PATIENCE = 60;        // seconds a spy waits for a silent task when no time limit is set

// ---------------------------------------------------------------------------
// The task's side
// ---------------------------------------------------------------------------

// A tree in the packed numbering of the search turned into a tree of the
// data set (its own node numbers; the root holds the node count). A tree of
// the buffer is a whole tree also while the search works on a sector: its
// root is the one of all the taxa searched. The working arrays of the
// search are left alone: it may be half-way through a move when the master
// asks.
std::vector<int> unpacked(const int* tree) {
  std::vector<int> plain(static_cast<size_t>(nodz), 0);
  const int root = realntax;
  const int count = std::clamp(tree[root], 0, std::min(2 * root - 1, nodz));
  for (int k = 0; k < count; ++k) {
    if (k == root) continue;
    const int entry = static_cast<int>(static_cast<uint32_t>(tree[k]) & ~COLLAPSED);
    if (entry == 0) continue;
    const int v = backfrompack[k];
    if (v < 0 || v >= nodz) continue;
    plain[static_cast<size_t>(v)] = backfrompack[std::min(entry, nodz)];
  }
  plain[static_cast<size_t>(nt)] = backfrompack[std::min(count, nodz)];
  return plain;
}

void add_plain_trees(OutMessage& out, int* const* trees, int n) {
  out.add_int(n);
  for (int i = 0; i < n; ++i) out.add_ints(trees[i], nodz);
}

// The trees, turned into trees of the data set when they are in the packed
// numbering of a search. While the search works on a part of the taxa (a
// sector of its own) the last tree of the buffer is the one being worked on,
// not whole yet: it stays out, as it does from the autosave; so does any
// tree that lacks some of the taxa searched.
void add_search_trees(OutMessage& out, int* const* trees, int n, bool packed) {
  std::vector<std::vector<int>> whole;
  if (!packed) {
    for (int i = 0; i < n; ++i) whole.emplace_back(trees[i], trees[i] + nodz);
  } else {
    if (ntax < realntax && n > 0) --n;
    for (int i = 0; i < n; ++i) {
      std::vector<int> plain = unpacked(trees[i]);
      int present = 0;
      for (int t = 0; t < nt; ++t) present += plain[static_cast<size_t>(t)] != 0;
      if (present >= realntax) whole.push_back(std::move(plain));
    }
  }
  out.add_int(static_cast<int>(whole.size()));
  for (const std::vector<int>& tree : whole) out.add_ints(tree.data(), nodz);
}

// The trees of a task analysing a sector, each turned into a tree of the
// whole data set; an exclusive sector adds its last tree collapsed.
void add_spied_sector_trees(OutMessage& out) {
  int n = change_trees_in_mem >= 0 ? change_trees_in_mem : trees_in_mem;
  const uint64_t room = 20 * static_cast<uint64_t>(std::max(sector_task.psect_realnodz, 0));
  if ((n > 0 && vailram() <= room) || ss_recurse_level > 0) n = 0;
  out.add_int(n);
  for (int i = 0; i < n; ++i) psect_sendatreeback(out, i, 0);
  if (n <= 0) return;
  if (slave_running_a_sector == 2) {
    out.add_int(1);
    psect_sendatreeback(out, n - 1, 1);
  } else {
    out.add_int(0);
  }
}

// ---------------------------------------------------------------------------
// The master's side
// ---------------------------------------------------------------------------

// One tree message as it came: its trees and the sector result.
struct TreeMessage {
  std::vector<std::vector<int>> trees;
  int sector_flag = 0;
  std::vector<int> sector_tree;
};

TreeMessage read_tree_message(int tid, const ParallelJob& job) {
  InMessage in(tid, TAG_SPY_TREES);
  TreeMessage m;
  const int n = in.get_int(0, 0x7fffffff, "tree count");
  in.can_hold(static_cast<int64_t>(n) * nodz, static_cast<int>(sizeof(int)), "trees");
  m.trees.resize(static_cast<size_t>(n), std::vector<int>(static_cast<size_t>(nodz)));
  for (std::vector<int>& tree : m.trees) in.get_ints(tree.data(), nodz);
  // Every sector task adds the flag; only an exclusive sector's may be set.
  if (job.sector_mode != 0 && n > 0) {
    m.sector_flag = in.get_int(0, job.sector_mode == 2 ? 1 : 0, "sector flag");
    if (m.sector_flag) {
      m.sector_tree.resize(static_cast<size_t>(nodz));
      in.get_ints(m.sector_tree.data(), nodz);
    }
  }
  in.finish();
  return m;
}

std::vector<int> tids_of(const ParallelJob& job, const std::vector<int>& tasks) {
  std::vector<int> tids;
  for (int t : tasks) tids.push_back(job.task_ids[t]);
  return tids;
}

void send_tree_request(const std::vector<int>& tids) {
  ControlMessage m;
  m.word = WORD_SEND_TREES;
  send_control(tids, m);
}

void report_skipped_tree(int place, const ParallelJob& job, int task) {
  if (inbground || (silent & 2)) return;
  std::fprintf(stderr, "\rError receiving tree %i from %s (task %i)...(tree skipped)\n", place, job.name, task);
}

bool group_exists(int g) { return g >= 0 && g < num_treegroups && treegroupname && treegroupdef; }

void name_and_define_group(int g, const std::string& name) {
  std::snprintf(treegroupname[g], static_cast<size_t>(Namesize), "%s", name.c_str());
  treegroupdef[g / 32] |= 1u << (g % 32);
}

// Tree i gets group g alone: the other groups of its set are cleared.
void give_group_alone(int tree, int g) {
  std::fill(treegroup[tree], treegroup[tree] + std::max(treegroupcells, 0), 0u);
  treegroup[tree][g / 32] = 1u << (g % 32);
}

void remove_group_from_trees(int end, int g) {
  for (int i = 0; i < end; ++i) treegroup[i][g / 32] &= ~(1u << (g % 32));
}

// A group made for the trees stored from here on: the group after the
// cursor, named and taken from the trees already in memory; -1 when there is none.
int next_group(int* cursor, const std::string& name) {
  if (!autotreegroups || !group_exists(*cursor + 1)) return -1;
  const int g = ++*cursor;
  name_and_define_group(g, name);
  remove_group_from_trees(trees_in_mem, g);
  return g;
}

// Stores a tree renumbered canonically as the next tree of the buffer.
void store_canonical(const int* tree, int group) {
  int* row = mem_tree[trees_in_mem];
  std::memcpy(row, tree, sizeof(int) * static_cast<size_t>(nodz));
  reset_nodz(row, nullptr);
  std::fill(treegroup[trees_in_mem], treegroup[trees_in_mem] + std::max(treegroupcells, 0), 0u);
  if (group >= 0) give_group_alone(trees_in_mem, group);
  take_next_tree_slot();
}

// What one spying command keeps from job to job: the group cursor, which
// carries on from job to job so that no job's groups replace another's, and
// the refusal to enlarge the buffer.
struct SpyCommand {
  int cursor = -1;
  bool enlarge_refused = false;
  int may_enlarge = 0;
};
// What spying one job keeps: the sector combination.
struct SpyOfJob {
  int base = -1;
  int combined = 0;
};

void store_tree_message(const ParallelJob& job, int task, const TreeMessage& m, SpyCommand& c, SpyOfJob& j) {
  const int n = static_cast<int>(m.trees.size());
  int total = trees_in_mem + n;
  if (job.sector_mode == 2) total += job.partial_sectors ? 3 : 1;
  if (c.may_enlarge && total >= maxtrees && !c.enlarge_refused) {
    const int slots = std::max(100, (total + 99) / 100 * 100);
    if (!reset_maxtrees(slots, 0)) c.enlarge_refused = true;
  }
  if (job.sector_mode == 2 && n > 0 && !j.combined && trees_in_mem < maxtrees) j.base = trees_in_mem;
  int group = -1;
  bool first = true;
  for (int k = 0; k < n; ++k) {
    const int* tree = m.trees[static_cast<size_t>(k)].data();
    if (trees_in_mem >= maxtrees || !assertree(tree)) {
      report_skipped_tree(k, job, task);
      continue;
    }
    if (first) group = next_group(&c.cursor, fmt("Task_%i_%s", task, job.name));
    first = false;
    store_canonical(tree, group);
  }
  if (m.sector_flag && !m.sector_tree.empty()) {
    if (!assertree(m.sector_tree.data())) {
      report_skipped_tree(n, job, task);
    } else {
      std::memcpy(thenutree, m.sector_tree.data(), sizeof(int) * static_cast<size_t>(nodz));
      if (job.partial_sectors && maxtrees - trees_in_mem >= 2) {
        const int sector_group = next_group(&c.cursor, fmt("TreeSector_%i_%s", task, job.name));
        store_canonical(thenutree, sector_group);
        store_canonical(thenutree, sector_group);
      }
      if (j.base >= 0) {
        if (j.combined) std::memcpy(thebasetree, thecombtree, sizeof(int) * static_cast<size_t>(nodz));
        replace_sector_resolution(thecombtree, j.combined ? thebasetree : mem_tree[j.base], thenutree);
        ++j.combined;
      }
    }
  }
  mark_trees_changed();
}

void show_spy_progress(const ParallelJob& job, int asked) {
  if (!gtkAppWindowGlobal || inbground) return;
  std::string text = fmt("Spying %i tasks from job %s\n\n%3i tasks received ", asked, job.name, numtasks_received);
  const int filled = asked > 0 ? std::min(numtasks_received, asked) * 25 / asked : 0;
  text += std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(25 - filled), '.');
  gtkAppWindowGlobal->clearBuffer();
  gtkAppWindowGlobal->updateBuffer(text.c_str());
  gtkLoopPending();
}

// The sweeps over the asked tasks of a job until each answered, died or was
// given up: take(t) reads the waiting message of task t, false when it was refused. A late sweep starts
// after the time limit; two end the sweeps, as an interruption does after
// its sweep. The marks go into marks (0 awaited, 1 answered, 255 given up).
// Returns whether the sweeps were interrupted.
// Without a time limit a live task that never answers (one whose data
// changed answers with an error) is given up after a patience of its own,
// so that no spy waits for ever.
template <class Take, class Show>
bool sweep_tasks(const ParallelJob& job, const std::vector<int>& tasks, unsigned char* marks, Take take, Show show) {
  const int limit = giveuptime ? giveuptime : NO_LIMIT_PATIENCE + 3 * communication_interval;
  time_t started;
  timeset(&started);
  int late = 0;
  long sleeps = 0;
  bool interrupted = false;
  for (;;) {
    if (lapsed(started) >= limit) ++late;
    if (have_some_intrupt()) interrupted = true;
    bool awaited = false;
    for (int t : tasks) {
      show();
      if (marks[t]) continue;
      const int tid = job.task_ids[t];
      if (pvmlink::probe(tid, TAG_SPY_TREES) > 0) {
        marks[t] = take(t) ? 1 : 255;
      } else if (lapsed(started) >= limit || pvmlink::pstat(tid) < 0) {
        // A task that is gone answers no more.
        marks[t] = 255;
      } else {
        awaited = true;
      }
    }
    if (!awaited || interrupted || late >= 2) break;
    pvmlink::pause_for_pass(sleeps);
  }
  return interrupted;
}

std::vector<int> all_tasks(const ParallelJob& job) {
  std::vector<int> tasks(static_cast<size_t>(job.num_tasks));
  for (int t = 0; t < job.num_tasks; ++t) tasks[static_cast<size_t>(t)] = t;
  return tasks;
}

int spy_one_job(int slot, SpyCommand& c, const std::vector<int>* listed) {
  const ParallelJob& job = joblist[slot];
  const std::vector<int> tasks = listed ? *listed : all_tasks(job);
  clean_previous_spys(slot);
  send_tree_request(tids_of(job, tasks));
  if (!inbground) {
    std::string line = fmt("Receiving trees from job %s", job.name);
    if (listed) {
      line += " (task";
      for (int t : tasks) line += fmt(" %i", t);
      line += ")";
    }
    joinem(line, "...                       \n");
  }
  std::fill(received, received + job.num_tasks, 0);
  SpyOfJob j;
  int answered = 0;
  const bool interrupted = sweep_tasks(
      job, tasks, received,
      [&](int t) {
        try {
          const TreeMessage m = read_tree_message(job.task_ids[t], job);
          ++numtasks_received;
          ++answered;
          store_tree_message(job, t, m, c, j);
          return true;
        } catch (const BadMessage& bad) {
          report_bad_message(TAG_SPY_TREES, job.task_ids[t], bad);
          return false;
        }
      },
      [&] { show_spy_progress(job, static_cast<int>(tasks.size())); });
  erdil();
  if (j.combined && trees_in_mem < maxtrees) {
    const int group = next_group(&c.cursor, fmt("Combination_%s_%i_sectors", job.name, j.combined));
    store_canonical(thecombtree, group);
    myp("Combined results from sectors in tree %i", trees_in_mem - 1);
  }
  if (interrupted) errmsg("User-interrupt...");
  if (c.cursor >= 0 && group_exists(c.cursor + 1)) last_autotreegroup_done = c.cursor + 1;
  return answered;
}

// The trees that were in memory before the spy go into a group of their own.
void make_previous_trees(int trees_before) {
  const int g = last_autotreegroup_done;
  if (g < 0 || !autotreegroups || !group_exists(g)) return;
  set_next_auto_treegroup(g + 1);
  for (int k = g; k < num_treegroups; ++k) treegroupdef[k / 32] &= ~(1u << (k % 32));
  std::snprintf(treegroupname[g], static_cast<size_t>(Namesize), "%s", "PreviousTrees");
  for (int i = 0; i < trees_before; ++i) treegroup[i][g / 32] = 1u << (g % 32);
  treegroupdef[g / 32] |= 1u << (g % 32);
}

void report_received(int trees_before, int jobs) {
  joinem(fmt("Received %i trees (from %i jobs)", trees_in_mem - trees_before, jobs));
  if (jobs && trees_in_mem >= maxtrees) joinem("\nNote: tree-buffer is full (some trees may have been lost)");
  newln();
}

bool taxa_changed(const ParallelJob& job) {
  if (job.taxa_at_launch == nt) return false;
  joinem(fmt("Skipping spy of job %s (for %i taxa instead of current %i)\n", job.name, job.taxa_at_launch, nt));
  return true;
}

// Reads a tree message for the autosave file and writes it as a tread
// block; false when the message was refused.
bool write_task_trees(FILE* file, const ParallelJob& job, int task) {
  TreeMessage m;
  try {
    m = read_tree_message(job.task_ids[task], job);
  } catch (const BadMessage& bad) {
    report_bad_message(TAG_SPY_TREES, job.task_ids[task], bad);
    return false;
  }
  std::vector<const int*> sound;
  for (size_t k = 0; k < m.trees.size(); ++k) {
    if (assertree(m.trees[k].data()))
      sound.push_back(m.trees[k].data());
    else
      report_skipped_tree(static_cast<int>(k), job, task);
  }
  if (!sound.empty()) {
    std::fprintf(file, "\ntread\n'%s_%i_ (%i trees)'\n", job.name, task, static_cast<int>(sound.size()));
    for (size_t k = 0; k < sound.size(); ++k) {
      if (k) std::fputs("*\n", file);
      write_autosave_tree(file, sound[k]);
    }
  }
  std::fputs(";\n", file);
  return true;
}

void show_autosave_progress() {
  if (!gtkAppWindowGlobal || inbground) return;
  gtkAppWindowGlobal->clearBuffer();
  gtkAppWindowGlobal->updateBuffer("Auto-saving ");
  gtkLoopPending();
}

}  // namespace

void send_trees_for_autosave() {
  if (!iamslave) return;
  // Inside a recursive sectorial search the data set in force is a sector's:
  // the whole one is what counts (its last taxon number is what the search
  // answers there, as the expression bigntax does).
  const int taxa = ss_recurse_level > 0 ? give_true_real_actual_nt() + 1 : nt;
  if (taxa != task_identity.slave_initial_nt) errmsg("Sorry... Cannot autosave or spy trees if dataset changed");
  OutMessage out;
  // Commands run inside a search (a sector's, an iterator's) mark resampling
  // with 2: only a resampling itself (1) has trees of its own to send.
  if (jaking == 1) {
    add_plain_trees(out, autosave_jak_trees, autosave_jak_trees ? autosave_num_jak_trees : 0);
  } else if (slave_running_a_sector) {
    add_spied_sector_trees(out);
  } else if (ss_recurse_level > 0) {
    // Inside a sector of its own the task sends the whole tree its outermost
    // level is searching.
    const std::vector<int> outer = outermost_search_tree();
    out.add_int(outer.empty() ? 0 : 1);
    if (!outer.empty()) out.add_ints(outer.data(), static_cast<int>(outer.size()));
  } else if (!doing_a_search) {
    add_search_trees(out, mem_tree, trees_in_mem, trees_are_packed);
  } else if (task_identity.slave_on_ptbr) {
    // The sisters swap one tree together: the first task holds it.
    int* const working[] = {anx};
    add_search_trees(out, working, task_identity.myslavenum == 0 && anx ? 1 : 0, true);
  } else {
    const int held = change_trees_in_mem >= 0 ? change_trees_in_mem : trees_in_mem;
    add_search_trees(out, mem_tree, std::clamp(held, 0, trees_in_mem), trees_are_packed);
  }
  if (!out.send(task_identity.mydadid, TAG_SPY_TREES)) myp("P-XOL: trees could not be sent to the parent");
}

void clean_previous_spys(int slot) {
  const ParallelJob& job = joblist[slot];
  for (int t = 0; t < job.num_tasks; ++t) {
    const int tid = job.task_ids[t];
    for (int k = 0; k < MOST_LEFTOVERS && pvmlink::probe(tid, TAG_SPY_TREES) > 0; ++k) {
      try {
        InMessage dropped(tid, TAG_SPY_TREES);
      } catch (const BadMessage&) {
        // Dropped all the same.
      }
    }
  }
}

int effect_tree_spying(int slot, int may_enlarge, const std::vector<int>* tasks) {
  SpyCommand c;
  c.may_enlarge = may_enlarge;
  return spy_one_job(slot, c, tasks);
}

void spy_trees() {
  if (!jobsdone) return;
  const int trees_before = trees_in_mem;
  numtasks_received = 0;
  last_autotreegroup_done = -1;
  std::vector<int> slots = read_job_list(nullptr);
  if (slots.empty())
    for (int s = 0; s < MAX_JOBS; ++s)
      if (joblist[s].in_use) slots.push_back(s);
  std::sort(slots.begin(), slots.end(), [](int a, int b) { return joblist[a].job_number < joblist[b].job_number; });
  SpyCommand c;
  c.may_enlarge = slots.size() == 1;
  if (slots.size() == 1 && gotc('/')) {
    const ParallelJob& job = joblist[slots[0]];
    std::vector<signed char> mask(static_cast<size_t>(job.num_tasks), 0);
    read_scope(mask.data(), 0, job.num_tasks, "task", nullptr);
    std::vector<int> tasks;
    for (int t = 0; t < job.num_tasks; ++t)
      if (mask[static_cast<size_t>(t)] > 0) tasks.push_back(t);
    if (taxa_changed(job)) {
      report_received(trees_before, 0);
      return;
    }
    const int answered = tasks.empty() ? 0 : spy_one_job(slots[0], c, &tasks);
    make_previous_trees(trees_before);
    report_received(trees_before, answered ? 1 : 0);
    return;
  }
  int jobs = 0;
  for (int slot : slots) {
    if (taxa_changed(joblist[slot])) continue;
    if (spy_one_job(slot, c, nullptr)) ++jobs;
  }
  make_previous_trees(trees_before);
  report_received(trees_before, jobs);
}

void autosave_for_slaves(FILE* file) {
  std::vector<int> slots;
  for (int s = 0; s < MAX_JOBS; ++s)
    if (joblist && joblist[s].in_use && joblist[s].taxa_at_launch == nt) slots.push_back(s);
  if (slots.empty() || !file) return;
  for (int slot : slots) {
    clean_previous_spys(slot);
    send_tree_request(tids_of(joblist[slot], all_tasks(joblist[slot])));
  }
  if (!inbground) joinem("\nAuto-saving results from slaves...\n");
  for (int slot : slots) {
    const ParallelJob& job = joblist[slot];
    std::vector<unsigned char> marks(static_cast<size_t>(job.num_tasks), 0);
    sweep_tasks(
        job, all_tasks(job), marks.data(), [&](int t) { return write_task_trees(file, job, t); },
        show_autosave_progress);
  }
  erdil();
}
