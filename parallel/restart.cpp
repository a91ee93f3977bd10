// Restarting the tasks of a running job with new instructions (or the same
// again) and, optionally, new trees, without spawning them anew: the master's
// `pxol again`, and the task's taking of the new text and of the trees that
// follow it.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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
#include "search/search.h"
#include "trees/trees.h"

// Control passes between two sides that must agree. On the master, restart_slave reads the
// options, sends the chosen tasks a WORD_REWIND control message with the text, then one TAG_TREES
// message per task. On the task, do_the_rewind points the input at that text and resets the run's
// counters, and receive_replacement_trees waits for the trees message. That message goes out even
// when there are no trees, since the task would otherwise keep polling. Its field order is fixed
// by send_replacement_trees and must match the reader's.
int againing = 0;

namespace {

// The replacement instructions of a restarted task (the start-up's text is
// left to its owner).
std::string new_instructions;

// Sends the replacement-trees message to one task.
void send_replacement_trees(int tid, const std::vector<int>& trees) {
  OutMessage out;
  out.add_int(do_pswap);
  // The cluster size is present only when the swap flag before it is nonzero; the reader makes the
  // same test, so one cannot change without the other.
  if (do_pswap) out.add_int(clustersize);
  const bool groups = slaves_get_treegroups && treegroupcells > 0 && treegroup;
  out.add_int(static_cast<int>(trees.size())).add_int(groups ? 1 : 0).add_int(wipeslavetrees ? 1 : 0);
  for (int t : trees) {
    out.add_ints(mem_tree[t], nodz);
    if (groups) out.add_uints(treegroup[t], treegroupcells);
  }
  out.send(tid, TAG_TREES);
}

}  // namespace

void restart_slave() {
  const int slot = get_a_job_num();
  ParallelJob& job = joblist[slot];
  // Options are read only after '/', so these resets decide what a plain '=' means: no trees
  // selected, no swapping, no sectors. Values left from an earlier command would otherwise carry
  // over.
  numtreesels = -1;
  use_disk_data = 0;
  wipeslavetrees = 0;
  do_pswap = 0;
  select_sectors = 0;
  slaves_get_treegroups = 0;
  const int ntasks = std::clamp(job.num_tasks, 0, MAX_TASKS);
  std::vector<int> chosen;
  const int c = peep();
  const bool listed = c != '=' && c != '/';
  if (listed) {
    // At least one cell, so that read_scope gets a real buffer even for a job with no tasks. With
    // four tasks, a mask of 1, 0, 1, 0 makes chosen hold 0 and 2.
    std::vector<signed char> mask(static_cast<size_t>(ntasks > 0 ? ntasks : 1), 0);
    read_scope(mask.data(), 0, ntasks, "task", nullptr, "=/");
    for (int t = 0; t < ntasks; ++t)
      if (mask[static_cast<size_t>(t)] > 0) chosen.push_back(t);
  } else {
    for (int t = 0; t < ntasks; ++t) chosen.push_back(t);
  }
  const Keep<int> reading(againing, 1);
  if (!gotc('=')) {
    if (!gotc('/')) errmsg("P-XOL: \"again\": expected '=' or '/'");
    get_spawn_options(1);
    if (listed && do_pswap) errmsg("P-XOL: can't re-start a selection of slaves with \"swap\"");
  }
  const std::string text = get_parallel_insts(true, do_pswap != 0);
  // Swapping asks for trees even when none were selected; the two checks below can still withdraw
  // them, which leaves do_pswap as it was.
  bool send_trees = numtreesels > 0 || do_pswap;
  if (send_trees && job.sector_mode) {
    mywarn("P-XOL: cannot re-send trees to jobs with sectors\n       Job %s will be restarted without sending trees",
           job.name);
    send_trees = false;
  } else if (send_trees && job.taxa_at_launch != nt) {
    mywarn(
        "P-XOL: cannot re-send trees to a job for different number of taxa\n       Job %s (for %i taxa) will be "
        "restarted without sending trees",
        job.name, job.taxa_at_launch);
    send_trees = false;
  }
  job.return_flags = static_cast<unsigned char>(get_preturnis());
  // Tasks given other instructions are not kept for a next job.
  job.keeps_tasks = 0;
  if (job.postprocess_text) {
    mywarn(
        "P-XOL: to re-start job %s with new instructions, the post-processing\n      instructions created by the GUI "
        "will be ignored",
        job.name);
    std::free(job.postprocess_text);
    // Cleared along with the free, so the job does not keep a pointer to released memory.
    job.postprocess_text = nullptr;
  }
  std::vector<int> tids;
  for (int t : chosen) tids.push_back(job.task_ids[t]);
  ControlMessage m;
  m.word = WORD_REWIND;
  m.text = text;
  send_control(tids, m);
  myp("P-XOL: starting again job %s", job.name);
  if (!send_trees && !do_pswap) {
    OutMessage out;
    // Swap flag, tree count, group flag and replace flag, all zero: the shortest message the task
    // accepts. No cluster size follows a zero swap flag.
    out.add_int(0).add_int(0).add_int(0).add_int(0);
    out.mcast(tids, TAG_TREES);
  } else {
    // Trees are shared out by position in chosen, not by task number: when tasks 2 and 5 are
    // restarted, they get treesintask[0] and treesintask[1].
    distribute_trees(static_cast<int>(chosen.size()));
    for (size_t i = 0; i < chosen.size(); ++i) {
      // With swapping on but trees withdrawn, each task still gets its message, carrying the swap
      // flag and cluster size with an empty list.
      const bool has = send_trees && i < treesintask.size();
      send_replacement_trees(tids[i], has ? treesintask[i] : std::vector<int>{});
    }
  }
  if (do_pswap) {
    myp("NOTE: P-XOL: to re-start job %s in swapping mode, time will be reset", job.name);
    job.start_time = static_cast<int64_t>(progress_now());
  }
}

void do_the_rewind(const std::string& text) {
  newln();
  joinem("Receiving new set of instructions from master...\n");
  if (text.size() <= 1) {
    joinem("Previous instructions will be repeated...\n");
  } else {
    // The reader marks the end of its text in the three bytes after it.
    new_instructions = text;
    // The pointer is taken after the append, which may move the string's storage. The string
    // outlives this call because input_from_master keeps pointing into it.
    new_instructions.append(4, '\0');
    input_from_master = new_instructions.data();
  }
  // No instructions at all: an empty text, with room for the end marker.
  static char no_instructions[4] = {};
  no_instructions[0] = '\0';
  // For a repeat, input_from_master still points at the earlier text, so reading starts over from
  // its beginning.
  char* start = input_from_master ? input_from_master : no_instructions;
  setgetnext(start);
  macro_hooks.set_getnext(start);
  clear_userstop();
  attag = 0;
  global_numrearrangs = global_bigrearrangs = 0;
  clear_current_replication();
  best_score_in_all_run = -1;
  numreps_in_all_run = 0;
}

void receive_replacement_trees() {
  const int held = trees_in_mem;
  int minutes = 0;
  time_t started = progress_now();
  for (;;) {
    // A system error is not treated as final here: polling goes on, and the check made once a
    // minute below decides whether the parent is still there.
    const int got = task_identity.mydadid > 0 ? pvmlink::probe(task_identity.mydadid, TAG_TREES) : -1;
    if (got > 0) break;
    // No parent, or one the daemon refuses: nothing will come.
    if (got < 0 && got != pvmlink::SYSTEM_ERROR) {
      myp("Could not receive trees from parent (possible communication error)");
      return;
    }
    usleep(1000);
    if (progress_now() - started < 60) continue;
    started = progress_now();
    ++minutes;
    // The limit is in seconds but tested once a minute, and must be exceeded: a giveuptime of 150
    // passes at 120 and gives up at 180. Zero means no time limit.
    if (giveuptime && giveuptime < minutes * 60) {
      myp("Could not receive trees from parent (possible communication error)");
      return;
    }
    if (pvmlink::pstat(task_identity.mydadid) < 0) {
      pvmlink::exit();
      std::exit(255);
    }
  }
  try {
    InMessage in(task_identity.mydadid, TAG_TREES);
    wipetag(&schtag);
    wipetag(&opttag);
    task_identity.slave_on_ptbr = in.get_int();
    if (task_identity.slave_on_ptbr) set_cluster_size(in.get_int(1, 1 << 20, "cluster size"));
    const int count = in.get_int(0, 1 << 24, "tree count");
    const int groups = in.get_int(0, 1, "group flag");
    const int replace = in.get_int(0, 1, "replace flag");
    // Replacing writes from slot 0; otherwise the new trees follow those already held.
    int slot = replace ? 0 : held;
    bool laid_out = false;
    int stored = 0;
    std::vector<int> tree(static_cast<size_t>(nodz > 0 ? nodz : 1));
    std::vector<uint32_t> sets(static_cast<size_t>(treegroupcells > 0 ? treegroupcells : 1));
    for (int i = 0; i < count; ++i) {
      if (slot >= maxtrees && !laid_out) {
        laid_out = true;
        const int first = replace ? 0 : held;
        // Rounded up to a full hundred, with 100 as the least: 30 trees held and 120 coming gives
        // 249 / 100 * 100 = 200. The buffer is enlarged at most once per message.
        const int want = std::max(100, (first + count + 99) / 100 * 100);
        reset_maxtrees(want, 0);
      }
      for (int k = 0; k < nodz; ++k) tree[static_cast<size_t>(k)] = in.get_int(0, nodz, "tree node");
      if (groups)
        for (int k = 0; k < treegroupcells; ++k) sets[static_cast<size_t>(k)] = in.get_uint();
      // A tree without room is dropped only after its nodes and groups have been read, so the next
      // tree still starts at the right item.
      if (slot >= maxtrees) continue;
      std::copy(tree.begin(), tree.begin() + nodz, mem_tree[slot]);
      if (groups && treegroup) std::copy(sets.begin(), sets.begin() + treegroupcells, treegroup[slot]);
      ++slot;
      ++stored;
      // Updated after each complete tree, so if a later item is bad, the count covers just the
      // trees fully copied.
      set_trees_in_mem(slot);
    }
    // A replacement that brings no trees leaves the earlier ones in place.
    if (replace && count == 0) set_trees_in_mem(held);
    in.finish();
    if (count > 0) {
      joinem(fmt("Received %i trees from parent", stored));
      if (stored < count) joinem(fmt(" (out of %i sent)", count));
    } else {
      joinem("Received no trees from parent");
      if (!replace) joinem(fmt("; %i trees already in buffer", trees_in_mem));
    }
    newln();
    newln();
  } catch (const BadMessage& bad) {
    report_bad_message(TAG_TREES, task_identity.mydadid, bad);
  }
}
