// Parallel runs over PVM. Only what the built folders reach so far is
// declared here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"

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
// The hosts that the window's analyses use: host group 0, named
// "Selected_Hosts", holds the hosts whose entry of chosen is not 0; with
// only_group it becomes the only group defined, else it is added to them.
void set_window_hosts(const std::vector<char>& chosen, bool only_group);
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
// The executable that tasks run, by its full path: this program, or the
// program of that name beside it (the window names the headless program);
// a plain name found nowhere is left for PVM to look up.
std::string task_program();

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

// --- the data message to tasks (data_message.cpp) ---
// Sends the current job's tasks the whole data set with every setting, then
// each task its seeds, numbers and trees; the dispatcher between this and
// the reduced data of sectors.
void send_full_data_to_slaves();
void send_data_to_slaves();

// --- task start-up (task_startup.cpp) ---
// Who a task is: its parent, seeds, nesting and sisters.
struct TaskIdentity {
  int mydadid = 0;                 // task id of the parent
  int seed = 0;                    // the second seed received
  int plevel = 0;                  // nesting level: 0 for a master that is no task
  int myslavenum = 0;              // number within its job
  int list_of_slavenums[10] = {};  // own number, then the ancestors'; 0 for the top master
  int slave_initial_nt = 0;        // taxa received
  int num_psisters = 0;            // tasks of the job, itself included
  std::vector<int> psister_ids;    // their task ids
  int slave_on_ptbr = 0;           // parallel-swapping mode received
};
extern TaskIdentity task_identity;
// A task receives its data and settings from the master (once); ends the
// process with 255 when the parent or the daemon is lost while it waits.
void receive_data_and_settings();
// Handler of the command slaveproc: in a task the settings of a background
// run; refused in any other process.
void slaveproccom();
// Runs this process as a task of the parent that spawned it: receives the
// data and runs the instructions; the process's exit status.
int run_as_task();

// --- disk data on hosts (disk_data.cpp) ---
extern std::string dirfilename;  // directory of the disk-data file (empty: working directory)
void set_disk_data();            // pxol setdata
// The master feeds the setters of the current job; true when every setter
// acknowledged every chunk.
bool prepare_disk_data_in_hosts();
[[noreturn]] void set_disk_data_here();  // a setter's side ("slavesettingdata")
// A setter's or task's failure exit: tells the parent and ends.
[[noreturn]] void dsk_set_bail(const char* reason, const std::string& what);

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
// The master kept this task for its next job (kept_tasks.cpp); the task
// says that it waits and waits for the data: false when it is to end instead
// (a task whose parent is lost ends there with 255).
extern int kept_for_next_job;
extern int kept_task_links_master;  // it says so over a connection of its own to the master
bool wait_for_next_job();
void release_for_quit();            // the end of the program after its quit work (the window, the arena, the streams)
void set_inc_numrearrangs();        // adds the finished search's counts to the run totals
void set_inc_values(double score);  // keeps the run's best score
// Appends a timed phase line to the file XOL_PXOL_PHASES names, if any.
void phase_mark(const char* phase, int number = -1);
// Seconds of a steady clock, for the timings of phases.
double phase_clock();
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

// --- what a task received from its master (task_startup.cpp, task_variables.cpp, restart.cpp) ---
// A task has received all the data from its master.
extern int received_all_data;
extern char* input_from_master;  // text of the master's instructions
// A task's answer to the master: a variable it sends.
void send_uservar_to_parent();
extern int againing;  // instructions are read for pxol again

// --- launching jobs and steering them by tags (job_launch.cpp) ---
// pxol begin: reads the job, spawns its tasks, divides the trees among them
// and fills a slot (curjob); the caller sends the data.
void begin_parallel_job();
// The return flags of the instructions just read: 1 trees, 2 text (kept
// from job to job).
int get_preturnis();
void set_tagnum();       // tagset N (also pxol tagset)
void gototag(int skip);  // pxol goto (0) and pxol skipto (1)
// Refuses a command inside a task; 0 when this process is no task.
int not_in_slave();
// Gives back the instruction text kept for the command that read it.
void pxol_resetmacram();
// Reads a whole number, a macro expression where macros are on.
int read_setting_number();
// The window's requests for the next job: a tree to keep as its reference
// (-1: none), and command text to run when its results are taken (owned by
// the job from its launch on).
extern int gtk_gui_uses_reftree;
void set_gui_reference_tree(int tree);  // gtk_gui_uses_reftree for the next job begun
extern char* gtk_ppostprocess;
// The post-processing instructions of the next job begun (the previous text freed).
void set_gtk_ppostprocess(const std::string& text);

// --- spawn options and tree distribution (spawn_options.cpp) ---
// Reads the spawn options up to and including "=" (again: for pxol again).
void get_spawn_options(int again);
// Divides the trees in memory among the tasks started (numtreesintask, treesintask).
void distribute_trees(int tasks);
// The tree numbers in a random order (one entry per tree in memory).
void fill_treelist(int* list);
// Reads a tree list into the next selection (bit numtreesels of each tree's
// byte in mask); the trees listed.
int get_src_tree_list(unsigned char* mask);

// --- the job table (job_table.cpp; the slots themselves in jobs.h) ---
// The slots, made once when the first data set is laid out; the buffers of
// results and sector trees, laid out with each data set.
void set_parallel_mem();
void lay_out_parallel_buffers();
// Whether any slot is in use; the task ids of every active job.
int any_job_active();
std::vector<int> tasks_of_active_jobs();

// --- status monitoring, gathering results and variables of tasks
// (job_status.cpp, gather.cpp, task_variables.cpp) ---
struct ParallelJob;
constexpr int STATUS_CMDNAME_BYTES = 15;  // bytes of the command name in a status report
// What the master knows of one task of a monitored job, from its status reports.
struct TaskStatusRecord {
  int replications = 0;                               // replications done
  int trees = 0;                                      // trees held
  int finished = 0;                                   // the task's run is finished (or it died)
  uint64_t billions = 0;                              // rearrangements examined: billions
  uint64_t rearrangements = 0;                        // and the rest below a billion
  int host = -1;                                      // host number (-1 not yet known)
  int paused = 0;                                     // the task is paused
  int algorithm = 0;                                  // 0 no search, else the search algorithm + 1
  int silent_sweeps = 0;                              // sweeps in a row without a report
  int tag = 0;                                        // the tag the task is at
  unsigned char alive = 1;                            // the task still exists
  char command[STATUS_CMDNAME_BYTES + 1] = "(none)";  // its command
  double best_score = -1;                             // best score of its run (-1 none)
};
// Per job slot, the records of its tasks and, last, the job's totals.
extern std::vector<TaskStatusRecord> moni_tata[10];
extern int moni_tasksleft[10];  // per job slot, tasks not finished at the last sweep
extern int monitoring;          // 0 none, 1 a wait runs, 2 the table of the last wait is kept
extern int firslineout;         // table lines scrolled away at the top of the window form
extern int linestodo;           // table lines (tasks + 1 per monitored job)
extern time_t nitmon;           // when the table was last written to the log
extern int forcstat;            // a last, forced showing is being made
// The time since the job's launch, "h:mm:ss".
std::string jobtimestring(const ParallelJob& job);
// Fresh records for the tasks of the monitored job slots.
void start_monitor_records(const std::vector<int>& slots);
// Takes the waiting status reports of the monitored tasks, finds dead ones,
// sums each job; whether any monitored task still runs.
bool status_sweep(const std::vector<int>& slots);
// At the end of a wait, every task of the jobs is looked at, also one that
// reported it was done: a task that died since shows "dead", and its
// trees, replications, rearrangements and score leave its row and totals.
void settle_finished_tasks(const std::vector<int>& slots);
// Shows the table (key: the key pressed, -1 none) and waits one
// communication interval; 0 when the user pressed Escape.
int output_pstatus_and_sleep(const std::vector<int>& slots, int key);
// In background runs, at most every 10 seconds: the stop file ends the wait
// (1), the pause file pauses every job until it goes.
int look_at_control_files(time_t* last_look);
void clean_extra_sigs();  // pxol cleansig

extern int waitsuccess;               // the last wait ended because its jobs finished or its condition held
extern int gtk_monitoring;            // a gathering or a wait runs
extern int numtasks_received;         // tasks whose results the running gathering took
extern unsigned char received[1000];  // per task being gathered: 0 awaited, 1 taken, 255 given up
extern double pexit[1000];            // the value each task of the job gathered last returned
extern std::string condstring;        // the condition of wait, the assignment of slaveset
// Reads "[N]", a wait's time limit in seconds (0 when none is given).
int read_wait_time_limit();
// Reads a job list; the running jobs listed, or every running job when none
// of those listed runs. Errs when no job runs.
std::vector<int> read_monitored_jobs();
// Gathers the results of the job in slot: stop_first sends the stop word
// first; may_enlarge lets the tree buffer grow for the trees returned.
void get_results_from_job(int slot, int stop_first, int may_enlarge);
void retrieve_parallel_results();  // pxol get
void retrieve_textbufs();          // pxol getbufs
void monitor_status(int gather);   // pxol wait (0), gwait (1)
void send_text_buffer_back();      // a task sends its display buffer to its master
// Reads the rest of the command, up to its ";", into condstring; its
// length with the end, 0 when the command ends at once.
int rd_condstring();
// Reads into condstring, runs of white space kept as one character: up to
// the ";" that ends the command, or from "(" to the parenthesis that
// balances it.
void read_condstring(bool to_balancing_parenthesis);
void slavesetcom();  // slaveset
// Runs an assignment sent by the master (a task's control word 10).
void setvar_from_master(const std::string& text);
void slavegetcom();                          // slaveget
constexpr int MAX_VARIABLE_CELLS = 1 << 24;  // cells of one variable sent back at most
// Sends request (the task's variable reference) to the tasks of the job in
// slot (task -1: all), and stores their answers into target; a task that
// does not answer, or answers with a syntax error, leaves -1 in its cells
// (unless all tasks combine into the same cells). The tasks that answered.
int setray_to_slave_vals(const std::string& request, const SlaveGetTarget& target, int slot, int task);
// A variable request as a task reads it (after control word 11): the
// reference and the sizes of the dimensions expected back.
struct VariableRequest {
  std::string text;
  std::vector<int> sizes;
};
bool send_variable_request(const std::vector<int>& tids, const std::string& request, const std::vector<int>& sizes);
// Reads the rest of a control message whose word read_control gave as 11.
VariableRequest read_variable_request();
// A task's answer: ok, then the values in row-major order.
bool send_variable_answer(int parent, bool ok, const std::vector<double>& values);

// --- parallel TBR among the tasks of a job (parallel_tbr.cpp) ---
// A task's share of the swap, before each of its commands while the mode
// received is not 0 (it runs once after each launch or restart).
void run_parallel_tbr();
// The last run of this task was broken off by a stop; draining the
// messages it left (waiting at most seconds; 0: only those waiting now).
extern int aborted_pswap;
void clean_aborted_pswap(int seconds);
// Writes into combined the base tree with its sector resolved as in returned.
void replace_sector_resolution(int* combined, const int* base, const int* returned);

// --- reports on the running jobs (job_reports.cpp) ---
// One row of the window's table of running jobs.
constexpr int JOBINFO_ROWS = 10;
struct JobInfoRow {
  const char* name = nullptr;              // the job's name (in its slot)
  int num_tasks = 0;                       // tasks of the job
  int percent_done = 0;                    // tasks finished, in percent, at the last query
  int tasks_in_error = 0;                  // tasks in error or gone, at the last query
  const char* postprocess_text = nullptr;  // the job's post-process text (its slot's), or null
  unsigned char trees_ready = 0;           // the job returns trees of the present number of taxa
  unsigned char needs_attention = 0;       // some task is in error, or the job returns text
  unsigned char window_choices[2] = {};    // the job dialog's marks (written by the window only)
};
extern JobInfoRow jobinfo[JOBINFO_ROWS];  // one row per active job, in slot order
extern int num_running_jobs;              // rows of jobinfo in use (kept by the window)
void set_num_running_jobs(int rows);      // num_running_jobs
int report_parallel_jobs();               // pxol status; the active jobs
// Fills the rows from the active jobs, asking every task how far it is when
// query is set; the rows, and the tasks of all of them in total_tasks (when given).
int fill_jobinfo(int* total_tasks, int query);
// Asks every task of job whether it is in error and whether it has finished:
// the share finished in percent, the tasks in error (or gone) in errors.
int job_perc_and_errors(const ParallelJob& job, int* errors);
int pgive_numjobs();            // the job slots in use
void gtk_handle_reftree();      // pxol tref: the job's reference tree as the only tree
void gtk_handle_consplitter();  // pxol tsplit: the grand consensus of the job's consensus trees
// A task's own monitored job, summed at its last status sweep: what the task
// adds to its status reports while it monitors (replications, trees, rearrangements).
extern TaskStatusRecord subjob_totals;
// --- spying on the trees of running tasks and their autosave (tree_spying.cpp) ---
// Reads a job list over the jobs launched so far (read_scope, "active job");
// the slots of the running jobs listed, in job-number order. An empty list
// errs with empty_message when one is given (gather.cpp).
std::vector<int> read_job_list(const char* empty_message);
// The first tree group left free by the last spy (-1: the spy made no group).
extern int last_autotreegroup_done;
void spy_trees();  // pxol spy
// Copies the trees of the running job in slot into the tree buffer without
// stopping it: of the listed tasks (null: all); may_enlarge lets the buffer
// grow. The number of tasks that answered.
int effect_tree_spying(int slot, int may_enlarge, const std::vector<int>* tasks);
// Drops the tree messages of the job's tasks still queued from an earlier
// spy or autosave.
void clean_previous_spys(int slot);
// A task's answer to control word 9: its trees (TAG_SPY_TREES).
void send_trees_for_autosave();
// Appends the trees of the tasks of running jobs to the open autosave file,
// after the master's own, as tread blocks.
void autosave_for_slaves(FILE* file);
// --- job queries (job_queries.cpp) ---
// Sends query q to every task of the job in slot, or to task task alone.
bool send_query_to_all_slaves(int slot, int q);
bool send_query_to_slave(int slot, int task, int q);
// The value of the expression name about jobs, tasks and this process
// (reading its bracketed arguments).
double pgive_job_value(const std::string& name);
// speed[J] (reading "[J]"): each task's speed and, last, their sum; check
// is given the number of values first.
std::vector<double> pgive_speeds(void (*check)(int values));
// The tasks of active jobs running on host (a finished task of a monitored
// job not counted); errs for a host outside the table.
int give_numtasks_in(int host);
void show_loads();  // the tasks of every host (pxol load)
// --- parallel sectors (sector_data.cpp, sector_trees.cpp) ---
// The sector kind this task analyses (0: the whole data set).
extern int slave_running_a_sector;
// What a sector task keeps of its sector for turning its trees into trees of
// the whole data set.
struct SectorTaskState {
  double redscore_diff = 0;                // score of the whole tree outside the sector
  double psect_initial_score = 0;          // score of the sector's resolution when sent
  int psect_realntax = 0;                  // active taxa of the whole data set
  int psect_realnt = 0;                    // all taxa of the whole data set
  int psect_realhinod = 0;                 // 2 psect_realntax - 1
  int psect_realnodz = 0;                  // 2 psect_realnt - 1
  std::vector<int> psect_wholetree;        // the whole tree, packed numbering (psect_realhinod)
  std::vector<int> psect_sectonod;         // reduced node -> packed node of the whole tree
  std::vector<int> psect_backfrompack;     // packed node -> the data set's own numbering (2 psect_realnt)
  int psect_zert_to = 0;                   // packed node the sector's base hangs from
  int psect_backtrack_limit = 0;           // nodes the tracking chart covers
  std::vector<int> psect_backtrack_chart;  // per node of the whole tree its reduced node (-1 none)
  std::vector<int> psect_original_tree;    // the sector's resolution as received
};
extern SectorTaskState sector_task;
// pxol begin of a sector job: every task receives its own sector.
void send_reduced_data_to_slaves();
// A launcher's reduced data go to task number task of the current job.
void send_this_reduction(int task, double outside_score, double sector_score);
// The tree of the whole data set that a sector tree stands for (collapse: the
// nodes outside the sector deleted), from the maps of sector_task.
std::vector<int> psect_whole_tree(const int* sector_tree, int collapse);
