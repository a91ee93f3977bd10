// Parallel runs over PVM. Only what the built folders reach so far is
// declared here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Fills in the hooks of parallel runs; the program calls it once at start (hooks.cpp).
void install_parallel();

// --- parallel mode and hosts (parallel_mode.cpp) ---
// Leaves parallel mode, killing the jobs.
void exit_parallel_mode();
// The host of this process and of its parent task (-1 until known).
extern int myhostnum, parenthostnum;
// Host groups (32): one word of group bits per host (HOSTGROUP_HOSTS words),
// the defined groups and their 32 names of Namesize bytes.
constexpr int HOSTGROUP_HOSTS = 1000;
extern uint32_t* hostgroup;
extern uint32_t hostgroupdef;
extern char** hostgroupname;
// One host of the virtual machine, as the daemon lists it.
struct PvmHost {
  int tid = 0;             // task id of the host's daemon
  std::string name;        // host name
  std::string arch;        // architecture name
  int speed = 0;           // relative speed
  int data_signature = 0;  // data format of the host
};
constexpr int MASTERNAME_SIZE = 160;         // bytes of mastername, its end included
extern int numhosts;                         // hosts of the virtual machine; -1 while parallel mode is off
extern int narchs;                           // architectures among them; -1 while off
extern std::vector<PvmHost> hostsinfo;       // the host table, the master's host first
extern int masterhostnum;                    // position of the master's host (0 once entered)
extern std::string mastername;               // name of the master's host
extern int hosts_at_last_entry;              // hosts at the last entering with host groups defined; -1 when off then
extern std::vector<std::string> cluhosnams;  // host names at the last entering, cut to Namesize - 1
extern std::vector<int> userload;            // tasks per host given in the last host list
extern int use_userload;                     // 1 when the last host list gave any count
// Enters parallel mode, or refreshes the host table when already in it; word
// ("Entering", "Re-setting") names the entering in its message, null is silent.
void enter_parallel_mode(const char* word);
void report_hosts();  // pxol hosts
// The expression numhosts: with data loaded parallel mode is entered; the
// hosts, or -1 when entering failed (0 without data and no machine).
int pgive_numhosts();
// The hosts, for a value that needs parallel mode (what names it); errs when off.
int chk_if_parallel(const char* what);
void rd_hostgroups();  // pxol hgroup
// Reads a host list into mask (one byte per host: 1 selected, -1 excluded)
// and into userload; 0 when no host was given.
int read_host_scope(signed char* mask);
void pause_tasks_in_host(int pause);  // pxol hpause (1) and hresume (0)

// --- processors and status of the hosts (host_probes.cpp) ---
// totcpus: the processors of the hosts (of the hosts listed in brackets
// that follow, each counted by a probe task).
int pgive_cluster_cpus();
[[noreturn]] void pvm_handle_totcpus();  // the probe task's side: sends its processor count and ends
// The window's host status: each host's probe (task id or PVM's error
// code), the processors it reported (0 none) and the text shown.
extern std::vector<int> gtk_host_status_ok;
extern std::vector<int> gtk_host_status_cpus;
extern std::vector<std::string> gtk_host_status_string;
void check_host_integrity();            // probes every host and fills the status
const char* host_status_string(int n);  // the status text of host n
// The name of host n (entering parallel mode when off); " " for a negative n.
const char* giveme_a_host_name(int n);

// --- spawning tasks (spawning.cpp) ---
// Warns when fewer tasks started than were asked for: with a host name, the
// reason PVM left in the first task id that did not start.
void report_spawn_errors(int started, int asked, const char* host, const int* tids);

// --- the pxol command (pxol_command.cpp) ---
extern int communication_interval;        // seconds between the status reports of tasks
extern int giveuptime;                    // seconds the master waits for tasks' answers (0: no time-out)
extern int EncodType;                     // encoding of messages: 0 portable, 1 raw
extern int ForceEncode;                   // 1: the encoding follows the machine's architectures; 0: always portable
extern int64_t user_ramis;                // MB of memory every task is told to use (0: the master computes it)
extern int mnemonic;                      // values of the last "pxol wait" are remembered
extern std::string user_defined_cmdname;  // the command name a task shows its parent
extern int have_user_defined_cmdname;     // user_defined_cmdname is in force
extern int must_reset_from_background;    // the command ends by polling for interruption
void parallelcom();                       // pxol

// --- the instructions of jobs (instructions.cpp) ---
extern std::string parallel_insts;  // the instruction text of the job being launched or restarted
extern uint64_t ramneeded;          // bytes of arena that tasks are told to use
// Reads the instruction text from the command input up to the return that
// closes it, for `pxol again` or `pxol begin`; empty: the instructions are
// repeated. Only the last return is kept when the job swaps in parallel.
std::string get_parallel_insts(bool again, bool parallel_swap);
void chk_ramneeded();  // sets ramneeded

// A task told by its master to go to a tag goes on reading after "tagset N"
// in the master's instructions (task_tags.cpp).
void set_buffer_in_tag();

// --- the task's control loop, answers and results (task_loop.cpp) ---
// Run state of a task: status reports on, the end reported once, the
// instructions reached their return; interruption requests for the running
// calculation, loop, wait and search; no more queries; new instructions
// came; the tag sought (-1 none), go forward to it (1) or exactly to it (0),
// the tag last passed.
extern int report_to_dad, already_reported_end, run_is_finished;
extern int interrupted_calc, interrupted_loop, interrupted_wait, interrupted_search;
extern int skip_queries, rewind_instructions;
extern int setting_pxol_tag, skiptotag, attag;
// The program ends on the master's order (nothing more is sent); an error
// ended the instructions.
extern int no_further_ado, slave_in_error;
// New instructions broke off a command; a wait was broken off by the master.
extern int just_rewinded, intrupted_some_wait;
// What the results return: trees, text, tree groups, a value (and the value);
// the polytomized best tree of a sector (-1: the score decides).
extern int returntrees, returntxt, returntgroups, returnaval;
extern double valreturnval;
extern int send_polytomized_tree_back;
// Run totals: replications, rearrangements (below a billion, and billions),
// best score (-1 none yet); the task is paused.
extern int numreps_in_all_run;
extern uint64_t global_numrearrangs, global_bigrearrangs;
extern double best_score_in_all_run;
extern int task_paused;
// The poll between commands and from long computations: 1 when the master
// breaks off the running work (0 in a process that is no task).
int master_kills_me();
int poll_parent_control();           // one poll of the master, whatever the interval
void answer_queries(int q);          // answers query q to the master
void numanswer(int value, int tag);  // one int to the master on tag
void report_status_to_parent();      // the status report
void send_info_to_dad();             // the status report, unless the end was reported
// The return command of a task's instructions: reads its list and waits for
// the master; 1 when the task goes on (new instructions or a tag), 0 when the
// ordinary return applies (no task, or not the base input).
int set_parallel_return();
void set_parallel_return_to_txt();  // a failing task returns its text
bool skip_to_last_return();         // puts the task's input at the last return of its instructions (false: not done)
// Sends the results to the master and waits to be released.
void send_results_back();
void set_inc_numrearrangs();        // adds the finished search's counts to the run totals
void set_inc_values(double score);  // keeps the run's best score
// The interruption check of waiting loops: 1 to break the wait off.
int have_some_intrupt();
void task_sleep_seconds(int seconds);  // the pause's sleep

// --- restarting tasks with new instructions (restart.cpp) ---
void restart_slave();                         // pxol again
void do_the_rewind(const std::string& text);  // a task takes new instructions (empty or one byte: the same again)
void receive_replacement_trees();             // a task takes the trees that follow new instructions

// --- stopping, pausing and resuming jobs (job_control.cpp) ---
// Sends word (0 stop, 1 kill, 2 pause, 3 resume) to listed jobs: silently
// to every running job (1), or reading options and jobs from the command (0).
void stop_parallel_jobs(int silently, int word);
// Sends a word to every running job silently; kill releases the slots,
// pause and resume mark the jobs.
void send_control_to_all_jobs(int word);

// --- stand-ins until parallel runs are built (parallel/stand_ins.cpp) ---
// A task has received all the data from its master.
extern int received_all_data;
// The task's master, and the taxa of the data it sent.
extern int mydadid, slave_initial_nt;
// Gives back the macro memory kept for the instructions of jobs.
void pxol_resetmacram();
// Refuses a command inside a task; 0 when this process is no task.
int not_in_slave();
// A task receives its data and settings from the master.
void receive_data_and_settings();
// A task's share of a parallel TBR search, before each of its commands.
void run_parallel_tbr();
extern char* input_from_master;  // text of the master's instructions
// This task analyses a sector of its master's data.
extern int slave_running_a_sector;
// Appends the trees of the tasks of parallel jobs to file as tread blocks.
void autosave_for_slaves(FILE* file);
int give_numtasks_in(int host);  // the tasks of active jobs on host
// A task's answers to the master: its trees, a variable setting it runs, a
// variable it sends.
void send_trees_for_autosave();
void setvar_from_master(const std::string& text);
void send_uservar_to_parent();
// Parallel TBR: the sisters' mode received with new trees.
extern int slave_on_ptbr;
// The spawn options up to "=", the trees of each of count tasks
// (numtreesintask, treesintask), the return flags of the instructions.
void get_spawn_options();
void distribute_trees(int count);
int get_preturnis();
extern int againing;  // instructions are read for pxol again

// --- the job table (job_table.cpp; the slots themselves in jobs.h) ---
// The slots, made once when the first data set is laid out; the buffers of
// results and sector trees, laid out with each data set.
void set_parallel_mem();
void lay_out_parallel_buffers();
// Whether any slot is in use; the task ids of every active job.
int any_job_active();
std::vector<int> tasks_of_active_jobs();
