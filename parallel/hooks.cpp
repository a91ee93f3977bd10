// How parallel runs answer the core: the task side of a job (receiving data,
// commands from the master, interrupts, tags, errors) and the master's jobs
// paused, stopped and sent their results when the program ends. For the tree
// store: what the tasks add to an auto-save file. It also tells optimisation
// whether this task analyses a sector of its master's data, and the data
// layer: their memory for a data set, the host groups that lists name.
#include <string>

#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

void ram_error_in_task() {
  if (received_all_data) return;
  myp("\nError receiving data from master: not enough RAM allocated");
  slave_in_error = 1;
  set_parallel_return_to_txt();
  if (skip_to_last_return()) rdcmd();  // the word return itself
  set_parallel_return();
}

int host_named(const std::string& word) {
  if (word == "myself") return myhostnum;
  if (word == "parent" && iamslave) return parenthostnum;
  return -2;
}

// The host groups that lists name in braces.
ItemGroups host_groups() {
  ItemGroups groups;
  groups.count = 32;
  groups.items = HOSTGROUP_HOSTS;
  groups.name = [](int g) -> const char* { return hostgroupname && g >= 0 && g < 32 ? hostgroupname[g] : nullptr; };
  groups.member = [](int host, int g) {
    const uint32_t word = hostgroup && host >= 0 && host < HOSTGROUP_HOSTS ? hostgroup[host] : 0;
    return g >= 0 && g < 32 && (word >> g) & 1;
  };
  return groups;
}

// After each command of a task: new instructions that broke off the command
// start now with their trees; otherwise the master is polled, and an order
// to break off ends the instructions.
bool after_task_command() {
  if (!just_rewinded && !rewind_instructions) {
    if (!master_kills_me()) return false;
    if (!rewind_instructions) return true;
  }
  newln();
  joinem("Starting to parse new set of instructions...\n");
  receive_replacement_trees();
  just_rewinded = rewind_instructions = 0;
  // The instructions are read from their start.
  if (input_from_master) {
    while (curlevel() > 0) closeproc();
    setgetnext(input_from_master);
    macro_hooks.set_getnext(input_from_master);
  }
  return false;
}

void stop_jobs_on_quit() {
  stop_parallel_jobs(1, no_further_ado);
  end_kept_tasks();
  if (!no_further_ado) send_results_back();
}

}  // namespace

void install_parallel() {
  // The dataset comparison refuses to run on a task and leaves parallel mode.
  dcomp_needs.not_in_slave = [] { not_in_slave(); };
  dcomp_needs.exit_parallel_mode = exit_parallel_mode;
  ParallelHooks& h = parallel_hooks;
  h.task_start = receive_data_and_settings;
  h.task_next_command = run_parallel_tbr;
  h.task_killed = after_task_command;
  h.task_return = [] { return set_parallel_return() != 0; };
  h.task_input_to_return = skip_to_last_return;
  h.interrupt_waiting = [] {
    if (!master_kills_me() && !intrupted_some_wait) return false;
    intrupted_some_wait = 0;
    return true;
  };
  h.searches_forbidden = [] { return interrupted_search != 0; };
  h.seeking_tag = [] { return setting_pxol_tag >= 0; };
  h.go_to_tag = set_buffer_in_tag;
  h.rewind_interrupted = [] {
    if (rewind_instructions) just_rewinded = 1;
  };
  h.rewinding = [] {
    if (!rewind_instructions) return false;
    rewind_instructions = 0;
    return true;
  };
  h.error_in_background = [] {
    slave_in_error = 1;
    stop_parallel_jobs(1, 1);
  };
  h.ram_error = ram_error_in_task;
  h.refuse_in_task = [] { not_in_slave(); };
  h.leave_parallel_mode = exit_parallel_mode;
  h.command_memory_freed = pxol_resetmacram;
  h.pause_jobs = [](bool pause) { stop_parallel_jobs(1, pause ? 2 : 3); };
  h.host_named = host_named;
  h.cluster_cpus = pgive_cluster_cpus;
  h.host_count = pgive_numhosts;
  h.hosts_entered = [] { return numhosts; };
  h.host_name = giveme_a_host_name;
  h.host_group_name = [](int g) -> const char* {
    return g >= 0 && g < 32 && (hostgroupdef >> g & 1) && hostgroupname ? hostgroupname[g] : "";
  };
  h.job_value = pgive_job_value;
  h.task_number = [] { return task_identity.myslavenum; };
  h.task_speeds = pgive_speeds;
  h.send_this_reduction = send_this_reduction;
  h.setray_to_slave_vals = setray_to_slave_vals;
  search_status_hooks.set_inc_numrearrangs = set_inc_numrearrangs;
  search_status_hooks.set_inc_values = set_inc_values;
  // The score texts of searches offer their scores to the run's best on a task.
  search_support_hooks.offer_best_score = [](double score) {
    if (iamslave) set_inc_values(score);
  };
  optim_hooks.sector_task = [] { return slave_running_a_sector != 0; };
  optim_hooks.sector_task_nt = [] { return sector_task.psect_realnt; };
  on_error_message.add([] {
    if (iamslave) set_parallel_return_to_txt();
  });
  on_quit.add(stop_jobs_on_quit);
  // The table a remembering wait kept is read until scratch memory is taken again.
  other_hooks.arena_taking = [] {
    if (monitoring == 2) monitoring = 0;
  };
  tree_store_hooks.autosave_tasks = autosave_for_slaves;
  item_groups[static_cast<int>(ItemKind::Host)] = host_groups;
  on_data_layout_start.add(set_parallel_mem);
  on_data_laid_out.add(lay_out_parallel_buffers);
  data_needs.sector_task = [] { return slave_running_a_sector != 0; };
  data_needs.host_groups_defined = [] { return &hostgroupdef; };
}
