// Gathering what the tasks of a job return when their instructions end:
// trees into the tree buffer (in automatic tree groups named after the job
// and task), exit values, tree groups and the text of their display buffers;
// `pxol get`, `getbufs`, `wait` and `gwait`. A results message is read whole
// and checked before anything of it is stored, so that a bad message is
// refused and leaves the master's trees as they were.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "output/output.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "trees/trees.h"

int waitsuccess = 0;
int gtk_monitoring = 0;
int numtasks_received = 0;
unsigned char received[MAX_TASKS] = {};
double pexit[MAX_TASKS] = {};
std::string condstring;

namespace {

// Whether a sweep of the gathering asks the daemon whether the tasks still
// awaited exist: the first and every tenth. Asking at every sweep makes a
// round trip to the daemon per task and millisecond while the daemon relays
// the job's messages; a lost task is still noticed within ten sweeps.
bool looks_for_lost_tasks(int sweep) { return sweep == 1 || sweep % 10 == 0; }

// Whether the parent array of a tree of taxa terminals holds together: a
// node count within the array, every parent an internal node in use, no
// cycles, and every internal node with two children or more.
bool sound_tree(const std::vector<int>& tree, int taxa) {
  const int slots = static_cast<int>(tree.size());
  if (taxa < 2 || slots < taxa + 1) return false;
  const int count = tree[static_cast<size_t>(taxa)];
  if (count <= taxa || count > slots) return false;
  std::vector<int> children(static_cast<size_t>(count), 0);
  int present = 0;
  for (int i = 0; i < count; ++i) {
    if (i == taxa) continue;
    const int p = tree[static_cast<size_t>(i)];
    if (i < taxa && p == 0) continue;  // an absent terminal
    if (p < taxa || p >= count || p == i) return false;
    ++children[static_cast<size_t>(p)];
    if (i < taxa) ++present;
  }
  for (int v = taxa; v < count; ++v)
    if (children[static_cast<size_t>(v)] < 2 && !(v == taxa && present < 2)) return false;
  // Every node reaches the root in fewer steps than there are nodes.
  for (int i = 0; i < count; ++i) {
    if (i == taxa || (i < taxa && tree[static_cast<size_t>(i)] == 0)) continue;
    int v = i, steps = 0;
    while (v != taxa && steps++ < count) v = tree[static_cast<size_t>(v)];
    if (v != taxa) return false;
  }
  return true;
}

uint32_t get_uint(InMessage&) {
  unsigned v = 0;
  if (pvmlink::upkuint(&v, 1) < 0) throw BadMessage{"message too short"};
  return v;
}

// What one task returned, read whole before any of it is stored.
struct TaskResults {
  bool stray_answer = false;  // a leftover answer to a query of the tag instead
  int trees_flag = 0, text_flag = 0, groups_flag = 0, value_flag = 0;
  double value = 0;
  int count = 0;                                  // trees the task sent
  bool taxa_match = true;                         // they are trees of the current data set
  std::vector<std::vector<int>> trees;            // the trees (when taxa_match)
  int sector_flag = 0;                            // a sector resolution follows
  std::vector<int> sector_tree;                   // it (when taxa_match)
  std::vector<uint32_t> group_defs;               // the task's defined tree groups
  std::vector<std::vector<uint32_t>> group_rows;  // per tree its groups
  std::vector<std::string> lines;                 // the task's text
};

std::vector<int> read_tree(InMessage& in, int ints, int taxa, bool check) {
  std::vector<int> tree(static_cast<size_t>(ints));
  for (int& v : tree) v = in.get_int();
  if (check && !sound_tree(tree, taxa)) throw BadMessage{"a tree that does not hold together"};
  return tree;
}

std::vector<std::string> read_lines(InMessage& in) {
  std::vector<std::string> lines;
  const int n = in.get_int(0, MAX_TEXT_LINES, "line count");
  for (int i = 0; i < n; ++i) lines.push_back(in.get_text(MAX_MESSAGE_TEXT));
  return lines;
}

TaskResults read_results(int tid, const ParallelJob& job) {
  InMessage in(tid, TAG_RESULTS);
  TaskResults r;
  r.trees_flag = in.get_int();
  // The answer to query 6 comes on the same tag: one int alone.
  try {
    r.text_flag = in.get_int();
  } catch (const BadMessage&) {
    r.stray_answer = true;
    return r;
  }
  r.groups_flag = in.get_int();
  r.value_flag = in.get_int();
  for (int flag : {r.trees_flag, r.text_flag, r.groups_flag, r.value_flag})
    if (flag != 0 && flag != 1) throw BadMessage{fmt("return flag out of range (%i)", flag)};
  if (r.value_flag) r.value = in.get_double();
  if (r.trees_flag) {
    r.count = in.get_int(0, 0x7fffffff, "tree count");
    r.taxa_match = job.taxa_at_launch == nt;
    const int ints = r.taxa_match ? nodz : 2 * job.taxa_at_launch - 1;
    if (ints <= 0) throw BadMessage{"trees of a job without taxa"};
    for (int k = 0; k < r.count; ++k) {
      std::vector<int> tree = read_tree(in, ints, nt, r.taxa_match);
      if (r.taxa_match) r.trees.push_back(std::move(tree));
    }
    if (job.sector_mode == 2 && r.count > 0) {
      r.sector_flag = in.get_int(0, 1, "sector flag");
      if (r.sector_flag) {
        std::vector<int> tree = read_tree(in, ints, nt, r.taxa_match);
        if (r.taxa_match) r.sector_tree = std::move(tree);
      }
    }
    if (r.groups_flag) {
      const int cells = std::max(treegroupcells, 0);
      for (int w = 0; w < cells; ++w) r.group_defs.push_back(get_uint(in));
      for (int k = 0; k < r.count; ++k) {
        std::vector<uint32_t> row(static_cast<size_t>(cells));
        for (uint32_t& w : row) w = get_uint(in);
        if (r.taxa_match) r.group_rows.push_back(std::move(row));
      }
    }
  }
  if (r.text_flag) r.lines = read_lines(in);
  in.finish();
  return r;
}

// One gathering: its counters and flags.
struct Gathering {
  int cursor = -1;   // the last automatic tree group made
  int base = -1;     // the base tree of sector combination (-1 none)
  int combined = 0;  // sector results combined
  bool enlarge_failed = false;
  bool trees_lost = false;
  bool text_shown = false;
  bool taxa_noted = false;
  bool last_had_groups = false;
  int trees_before = 0;  // trees in memory when the gathering started
};

bool group_exists(int g) { return g >= 0 && g < num_treegroups && treegroupname && treegroupdef; }

void name_and_define_group(int g, const std::string& name) {
  std::snprintf(treegroupname[g], static_cast<size_t>(Namesize), "%s", name.c_str());
  treegroupdef[g / 32] |= 1u << (g % 32);
}

// Tree i gets group g: the word of its set that holds g becomes g's bit alone.
void give_group_only(int tree, int g) { treegroup[tree][g / 32] = 1u << (g % 32); }

void remove_group_from(int first, int end, int g) {
  for (int i = first; i < end; ++i) treegroup[i][g / 32] &= ~(1u << (g % 32));
}

// Stores a tree renumbered canonically in the next place of the buffer.
void store_canonical(const int* tree) {
  int* row = mem_tree[trees_in_mem];
  std::memcpy(row, tree, sizeof(int) * static_cast<size_t>(nodz));
  reset_nodz(row, nullptr);
  std::memset(treegroup[trees_in_mem], 0, sizeof(uint32_t) * static_cast<size_t>(std::max(treegroupcells, 0)));
  take_next_tree_slot();
}

void show_text_block(int task, const std::vector<std::string>& lines, bool to_log) {
  const std::string heading = fmt("   TEXT-BUFFER FROM TASK %i:\n", task);
  // Straight to the display buffer, and shown as every output line is (the
  // headless program prints it).
  spewtogil_shown("\n   ");
  spewtogil_shown("---------------------------\n");
  spewtogil_shown(heading.c_str());
  const bool log = to_log && logfile && logfile != stderr && !(silent & 1);
  if (log) {
    fbuf_flush();
    std::fputs(("\n   ---------------------------\n" + heading).c_str(), logfile);
  }
  for (const std::string& line : lines) {
    const std::string shown = "   " + std::string(line.c_str()) + "\n";
    spewtogil_shown(shown.c_str());
    if (log) std::fputs(shown.c_str(), logfile);
  }
  if (log) std::fflush(logfile);
}

void store_results(const ParallelJob& job, int task, TaskResults& r, Gathering& g, int may_enlarge) {
  if (r.value_flag) pexit[task] = r.value;
  if (r.trees_flag) {
    const int n = static_cast<int>(r.trees.size());
    int total = trees_in_mem + n;
    if (job.sector_mode == 2) total += job.partial_sectors ? 3 : 1;
    if (may_enlarge && total >= maxtrees && !g.enlarge_failed) {
      const int slots = std::max(100, (total + 99) / 100 * 100);
      if (!reset_maxtrees(slots, 0)) g.enlarge_failed = true;
    }
    if (job.sector_mode == 2 && !g.combined && trees_in_mem < maxtrees) g.base = trees_in_mem;
    if (!r.taxa_match && !g.taxa_noted) {
      g.taxa_noted = true;
      joinem(fmt("Note: trees from job %s will be ignored (job is for %i taxa, not %i)\n", job.name, job.taxa_at_launch,
                 nt));
    }
    // Trees beyond the buffer are dropped: the trees already in memory are never overwritten.
    const int first = trees_in_mem;
    const int stored = std::max(0, std::min(n, maxtrees - first));
    if (first + n > maxtrees) g.trees_lost = true;
    for (int k = 0; k < stored; ++k) {
      std::memcpy(mem_tree[first + k], r.trees[static_cast<size_t>(k)].data(), sizeof(int) * static_cast<size_t>(nodz));
      std::memset(treegroup[first + k], 0, sizeof(uint32_t) * static_cast<size_t>(std::max(treegroupcells, 0)));
      take_next_tree_slot();
    }
    int sector_copies = 0;
    if (r.sector_flag && !r.sector_tree.empty()) {
      std::memcpy(thenutree, r.sector_tree.data(), sizeof(int) * static_cast<size_t>(nodz));
      if (job.partial_sectors && maxtrees - trees_in_mem >= 2) {
        store_canonical(thenutree);
        store_canonical(thenutree);
        sector_copies = 2;
      }
      if (g.base >= 0) {
        const int* base = g.combined ? thebasetree : mem_tree[g.base];
        if (g.combined) std::memcpy(thebasetree, thecombtree, sizeof(int) * static_cast<size_t>(nodz));
        replace_sector_resolution(thecombtree, base, thenutree);
        ++g.combined;
      }
    }
    g.last_had_groups = r.groups_flag != 0;
    if (r.groups_flag) {
      for (size_t w = 0; w < r.group_defs.size(); ++w) treegroupdef[w] |= r.group_defs[w];
      for (int k = 0; k < stored; ++k)
        std::copy(r.group_rows[static_cast<size_t>(k)].begin(), r.group_rows[static_cast<size_t>(k)].end(),
                  treegroup[first + k]);
    } else if (autotreegroups && group_exists(g.cursor + 1)) {
      const int group = ++g.cursor;
      name_and_define_group(group, fmt("Task_%i_%s", task, job.name));
      remove_group_from(0, first, group);
      for (int k = 0; k < stored; ++k) give_group_only(first + k, group);
      if (sector_copies && group_exists(g.cursor + 1)) {
        const int sector_group = ++g.cursor;
        name_and_define_group(sector_group, fmt("TreeSector_%i_%s", task, job.name));
        remove_group_from(0, trees_in_mem, sector_group);
        for (int k = trees_in_mem - 2; k < trees_in_mem; ++k) {
          std::memset(treegroup[k], 0, sizeof(uint32_t) * static_cast<size_t>(std::max(treegroupcells, 0)));
          give_group_only(k, sector_group);
        }
      }
    }
    mark_trees_changed();
  }
  if (r.text_flag) {
    show_text_block(task, r.lines, true);
    g.text_shown = true;
  }
}

void make_previous_trees_group(Gathering& g) {
  if (!autotreegroups || g.cursor < 0 || trees_in_mem <= g.trees_before) return;
  const int group = g.cursor + 1;
  if (!group_exists(group)) return;
  for (int k = group; k < num_treegroups; ++k) treegroupdef[k / 32] &= ~(1u << (k % 32));
  std::snprintf(treegroupname[group], static_cast<size_t>(Namesize), "%s", "PreviousTrees");
  for (int i = 0; i < g.trees_before; ++i) give_group_only(i, group);
  treegroupdef[group / 32] |= 1u << (group % 32);
  set_next_auto_treegroup(group + 1);
  g.cursor += 2;
}

void store_combined_tree(const ParallelJob& job, Gathering& g) {
  if (!g.combined || trees_in_mem >= maxtrees) return;
  store_canonical(thecombtree);
  if (autotreegroups && !g.last_had_groups && group_exists(g.cursor + 1)) {
    const int group = ++g.cursor;
    name_and_define_group(group, fmt("Combination_%s_%i_sectors", job.name, g.combined));
    remove_group_from(0, trees_in_mem - 1, group);
    give_group_only(trees_in_mem - 1, group);
  }
  myp("Combined results from sectors in tree %i", trees_in_mem - 1);
}

void show_gathering_progress(const ParallelJob& job) {
  if (!gtkAppWindowGlobal || inbground) return;
  std::string text =
      fmt("Retrieving parallel job %s (%i tasks)\n\n%3i tasks received ", job.name, job.num_tasks, numtasks_received);
  const int filled = job.num_tasks > 0 ? numtasks_received * 25 / job.num_tasks : 0;
  text += std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(25 - filled), '.');
  gtkAppWindowGlobal->clearBuffer();
  gtkAppWindowGlobal->updateBuffer(text.c_str());
  gtkLoopPending();
}

std::vector<int> tids_of(const ParallelJob& job) {
  return std::vector<int>(job.task_ids, job.task_ids + job.num_tasks);
}

void send_word(const std::vector<int>& tids, int word) {
  ControlMessage m;
  m.word = word;
  send_control(tids, m);
}

}  // namespace

// Reads a job list over the jobs launched so far; the slots of the running
// jobs listed, in job-number order.
std::vector<int> read_job_list(const char* empty_message) {
  const int jobs = std::max(jobsdone, 1);
  std::vector<signed char> mask(static_cast<size_t>(jobs), 0);
  std::vector<std::string> names(static_cast<size_t>(jobs));
  std::vector<const char*> pointers(static_cast<size_t>(jobs), nullptr);
  std::vector<int> slot_of(static_cast<size_t>(jobs), -1);
  for (int s = 0; s < MAX_JOBS; ++s) {
    const ParallelJob& job = joblist[s];
    if (job.in_use && job.job_number >= 0 && job.job_number < jobsdone) {
      slot_of[static_cast<size_t>(job.job_number)] = s;
      names[static_cast<size_t>(job.job_number)] = job.name;
      pointers[static_cast<size_t>(job.job_number)] = names[static_cast<size_t>(job.job_number)].c_str();
    }
  }
  const int given = read_scope(mask.data(), 0, jobsdone, "active job", pointers.data());
  if (!given && empty_message) errmsg(empty_message);
  std::vector<int> slots;
  for (int j = 0; j < jobsdone; ++j)
    if (mask[static_cast<size_t>(j)] > 0 && slot_of[static_cast<size_t>(j)] >= 0)
      slots.push_back(slot_of[static_cast<size_t>(j)]);
  return slots;
}

int read_wait_time_limit() {
  if (!gotc('[')) return 0;
  const int limit = macro_hooks.on() ? static_cast<int>(macro_hooks.evaluate()) : gtnu();
  if (limit < 1) errmsg("P-XOL: timeout for \"wait\" must be > 0");
  if (!gotc(']')) errmsg("P-XOL: expected closing brackets for wait timeout");
  return limit;
}

std::vector<int> read_monitored_jobs() {
  std::vector<int> slots = read_job_list(nullptr);
  if (slots.empty())
    for (int s = 0; s < MAX_JOBS; ++s)
      if (joblist[s].in_use) slots.push_back(s);
  if (slots.empty()) errmsg("P-XOL: no jobs to monitor!");
  return slots;
}

void get_results_from_job(int slot, int stop_first, int may_enlarge) {
  const ParallelJob job = joblist[slot];
  spewem("Getting results from", job.name);
  // The tasks' text goes into the display as it comes, never compressed.
  const Keep<int> uncompressed = keep_pressbuff(0);
  const std::vector<int> tids = tids_of(job);
  phase_mark("get");
  if (stop_first) send_word(tids, WORD_STOP);
  send_word(tids, WORD_NO_QUERIES);
  time_t started;
  timeset(&started);
  std::fill(received, received + MAX_TASKS, 0);
  numtasks_received = 0;
  if (!stop_first && !giveuptime)
    joinem(
        fmt("\nNote: \"get\" must wait for all tasks to finish before\ngetting results from %s.  This may take a "
            "while...\n\n",
            job.name));
  Keep<int> gathering(gtk_monitoring, 1);
  Gathering g;
  g.trees_before = trees_in_mem;
  bool interrupted = false;
  long sleeps = 0;
  for (int sweep = 1;; ++sweep) {
    bool awaited = false;
    for (int t = 0; t < job.num_tasks && !interrupted; ++t) {
      if (have_some_intrupt()) {
        interrupted = true;
        break;
      }
      show_gathering_progress(job);
      if (received[t]) continue;
      const int tid = job.task_ids[t];
      if (pvmlink::probe(tid, TAG_RESULTS) > 0) {
        try {
          TaskResults r = read_results(tid, job);
          if (r.stray_answer) {
            awaited = true;
            continue;
          }
          ++numtasks_received;
          phase_mark("results", t);
          if (job.keeps_tasks) {
            ControlMessage keep;
            keep.word = WORD_KEEP;
            keep.link = job.num_tasks <= MOST_LINKED_TASKS ? 1 : 0;
            send_control({tid}, keep);
            keep_task(tid, job.instructions, job.sector_mode);
          } else {
            send_word({tid}, WORD_BREAK_WAIT);
          }
          received[t] = 1;
          store_results(job, t, r, g, may_enlarge);
        } catch (const BadMessage& bad) {
          report_bad_message(TAG_RESULTS, tid, bad);
          send_word({tid}, WORD_BREAK_WAIT);
          received[t] = 255;
        }
      } else if (looks_for_lost_tasks(sweep) && pvmlink::pstat(tid) < 0) {
        received[t] = 255;
      } else {
        awaited = true;
      }
    }
    if (interrupted || !awaited) break;
    if (giveuptime && sweep >= 2 && lapsed(started) >= giveuptime) break;
    pvmlink::pause_for_pass(sleeps);
  }
  phase_mark("gathered");
  if (g.text_shown) newln();
  make_previous_trees_group(g);
  int undelivered = 0;
  for (int t = 0; t < job.num_tasks; ++t) {
    if (received[t]) continue;
    if (pvmlink::pstat(job.task_ids[t]) >= 0) pvmlink::kill(job.task_ids[t]);
    ++undelivered;
  }
  erdil();
  gtk_monitoring = 0;
  myp("Got results from %s (%i slave tasks)", job.name, job.num_tasks - undelivered);
  store_combined_tree(job, g);
  int crashed = 0;
  for (int t = 0; t < job.num_tasks; ++t) crashed += received[t] == 255;
  if (crashed) {
    joinem("NOTE: some tasks had unexpectedly crashed or died:\n\n");
    int on_line = 0;
    for (int t = 0; t < job.num_tasks; ++t) {
      if (received[t] != 255) continue;
      joinem(fmt("  %4i", t));
      if (++on_line == 10) {
        joinem("\n");
        on_line = 0;
      }
    }
    joinem("\n");
  }
  if (undelivered)
    myp("NOTE: could not get results from %i tasks %s", undelivered, interrupted ? "(user interrupt)" : "(timed-out)");
  if (g.trees_lost) myp("NOTE: job %s returned more trees than could be stored", job.name);
  if (interrupted) inpurge();
}

void retrieve_parallel_results() {
  if (!jobsdone) errmsg("P-XOL: no parallel jobs to retrieve");
  const int stop_first = gotc('!');
  const std::vector<int> slots = read_job_list("P-XOL: get: must specify job to retrieve!");
  const int may_enlarge = slots.size() == 1;
  for (int slot : slots) {
    release_job_slot(slot);
    get_results_from_job(slot, stop_first, may_enlarge);
  }
}

void retrieve_textbufs() {
  if (!jobsdone) errmsg("No parallel jobs to retrieve");
  const std::vector<int> slots = read_job_list("must specify job to retrieve!");
  for (int slot : slots) {
    const ParallelJob& job = joblist[slot];
    joinem(fmt("Retrieving text buffer(s) from job %s\n", job.name));
    ControlMessage m;
    m.word = WORD_QUERY;
    m.query = QUERY_TEXT_BUFFER;
    send_control(tids_of(job), m);
    for (int t = 0; t < job.num_tasks; ++t) {
      const int tid = job.task_ids[t];
      // A live task that never answers keeps getbufs waiting, as long as
      // the user lets it (an interruption gives it up).
      bool gone = false;
      long sleeps = 0;
      while (pvmlink::probe(tid, TAG_TEXT_BUFFER) <= 0) {
        if (pvmlink::pstat(tid) < 0 || have_some_intrupt()) {
          gone = true;
          break;
        }
        pvmlink::pause_for_pass(sleeps);
      }
      if (gone) {
        joinem(fmt("\n   Task %i is unresponsive\n", t));
        continue;
      }
      try {
        const QueryAnswer a = read_answer(tid, QUERY_TEXT_BUFFER);
        show_text_block(t, a.lines, false);
      } catch (const BadMessage& bad) {
        report_bad_message(TAG_TEXT_BUFFER, tid, bad);
      }
    }
    joinem("\n");
  }
}

void monitor_status(int gather) {
  if (!jobsdone) errmsg("P-XOL: no parallel job is running");
  waitsuccess = 0;
  time_t limit_start;
  timeset(&limit_start);
  const int limit = read_wait_time_limit();
  condstring.clear();
  if (peep() == '(') read_condstring(true);
  const std::vector<int> slots = read_monitored_jobs();
  start_monitor_records(slots);
  phase_mark("wait");
  for (int slot : slots) send_word(tids_of(joblist[slot]), WORD_REPORTS_ON);
  const char saved_breakable = breakable;
  {
    auto no_breaks = keep_breakable(0);
    Keep<int> watching(monitoring, 1);
    Keep<int> gui_watching(gtk_monitoring, 1);
    Keep<int> forced(forcstat, 0);
    // The condition is evaluated on every pass without macro reports; the
    // console's command recall is held on while the table is shown.
    Keep<int> no_macro_reports(*macro_hooks.report_switch(), 0);
    const Keep<int> recall = keep_recall_commands(1);
    time_t last_look = 0;
    bool first = true;
    for (;;) {
      int key = -1;
      bool last_showing = false;
      if (look_at_control_files(&last_look)) {
        waitsuccess = 0;
        break;
      }
      if (saved_breakable) {
        key = mygetdach();
        if (key == 27) {
          newln();
          last_showing = true;
        }
      }
      if (!last_showing) {
        tree_hooks.autosave();
        if (!first && !output_pstatus_and_sleep(slots, key)) break;
        first = false;
        const bool running = status_sweep(slots);
        phase_mark("sweep", running);
        if (limit > 0 && lapsed(limit_start) >= limit) break;
        if (!running) {
          waitsuccess = 1;
          spewem("P-XOL: wait: all jobs monitored finished running");
          last_showing = true;
        } else if (!condstring.empty() && macro_hooks.true_condition(condstring.data())) {
          waitsuccess = 1;
          myp("P-XOL: wait: condition is fulfilled");
          last_showing = true;
        }
      }
      if (last_showing) {
        settle_finished_tasks(slots);
        forcstat = 1;
        output_pstatus_and_sleep(slots, -1);
        break;
      }
    }
  }
  settle_finished_tasks(slots);
  phase_mark("waited");
  for (int slot : slots) send_word(tids_of(joblist[slot]), WORD_REPORTS_OFF);
  monitoring = !gather && mnemonic ? 2 : 0;
  if (!gather) return;
  for (int slot : slots) {
    if (!joblist[slot].in_use) continue;
    release_job_slot(slot);
    get_results_from_job(slot, 1, 0);
  }
}

void send_text_buffer_back() {
  if (!iamslave || no_further_ado) return;
  QueryAnswer a;
  const int lines = give_total_lines();
  for (int i = 0; i < lines; ++i) {
    const char* line = giveme_one_line(i);
    a.lines.emplace_back(line ? line : "");
  }
  send_answer(pvmlink::parent(), QUERY_TEXT_BUFFER, a);
}
