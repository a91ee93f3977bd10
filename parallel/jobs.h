// The job table of parallel runs: ten slots, each a named group of tasks
// started together, and the launch state that `pxol begin` and `pxol again`
// fill before the tasks are sent their data and trees.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "search/newtech/newtech.h"  // the settings of the sectors sent to tasks

constexpr int MAX_JOBS = 10;      // slots of the job table
constexpr int MAX_TASKS = 1000;   // tasks of one job at most
constexpr int JOBNAME_SIZE = 32;  // bytes of a job name, its end included
constexpr int MAX_TREESELS = 8;   // tree selections of the spawn options

// One slot of the job table.
struct ParallelJob {
  int in_use = 0;                     // 1 while the slot holds a job
  int taxa_at_launch = 0;             // taxa when the job was launched
  char name[JOBNAME_SIZE] = {};       // job name
  int num_tasks = 0;                  // tasks actually spawned
  int num_hosts = 0;                  // hosts of the machine at launch
  int paused = 0;                     // 1 while the job is paused
  int job_number = -1;                // jobsdone at launch; -1: slot never used
  int task_ids[MAX_TASKS] = {};       // PVM task id of each task
  int64_t start_time = 0;             // when the job was launched
  int sector_mode = 0;                // 0 none, 1 random, 2 exclusive, 4 single node, 8 diameter
  unsigned char partial_sectors = 0;  // 1: only listed exclusive sectors were launched
  char* postprocess_text = nullptr;   // text the window runs on retrieving the job (owned)
  unsigned char return_flags = 0;     // 1 trees returned, 2 text returned, 4 post-process text
  int* reference_tree = nullptr;      // copy of a tree for the window (owned; nodz ints)
  // A sector job spawned on no host list: its tasks are kept, once their
  // results are in, for a next sector job of the same kind and instructions.
  int keeps_tasks = 0;
  std::string instructions;  // the instructions of such a job
  // The first tasks of task_ids, taken from the tasks an earlier job kept:
  // they are known to answer the master at once.
  int kept_tasks = 0;
};

extern ParallelJob* joblist;  // the ten slots (never moved once laid out)
extern int jobsdone;          // jobs launched since start or `pxol reset`: the next job number
extern int curjob;            // slot of the job launched last (-1: none yet)

// Launch state of `pxol begin` (and `pxol again`).
extern char tmpjobname[JOBNAME_SIZE];  // name of the job being launched
extern int numjobs;                    // tasks requested; -1 while not given
extern int original_numjobs;           // numjobs before the count of listed sectors replaced it
extern double last_exstatus;           // 1 when every requested task was spawned

// Spawn options and tree distribution.
extern int select_sectors;       // sector mode being set up
extern int sector_value;         // number or size of sectors
extern int num_partial_sectors;  // how many sectors were listed
extern int pxol_dss_center, pxol_dss_diameter;
extern int numtreesels;                      // tree selections (0..8); -1 send no trees
extern int numtreesinsel[MAX_TREESELS];      // trees per task from each selection; -1 equal parts
extern std::vector<unsigned char> srctrees;  // per tree in memory: bit k for selection k
extern int treepoolzero, first_tree_read;
extern int distribute_tree_groups;                 // task i receives the trees of tree group i
extern int do_pswap, tree_to_pswap;                // parallel TBR of one tree
extern int wipeslavetrees;                         // tasks delete their trees before new ones come
extern int slaves_get_treegroups;                  // tree groups are sent to the tasks
extern int use_disk_data;                          // tasks read the data from the disk file
extern int user_ram;                               // 0 computed, 1 a multiple of it, 2 fixed MB
extern std::vector<int> numtreesintask;            // trees each task receives
extern std::vector<std::vector<int>> treesintask;  // and their numbers

// Buffers laid out with each data set: nt ints for the new-technology
// dialogs, and three trees (nodz ints) for results and sector trees.
extern int* gtk_buffer_taxgroup;
extern int *thebasetree, *thenutree, *thecombtree;

// Reads a job number or name from the input; the slot of an active job.
int get_a_job_num();
// Frees a slot, with its post-process text and reference tree.
void release_job_slot(int slot);

// Tasks kept between sector jobs (kept_tasks.cpp). Spawning a task costs the
// daemon far more than a sector's data cost to send, so that rounds of small
// sector jobs would spend most of their time starting processes: a task whose
// results are in waits instead for the data of the next job.
// A kept task of a job of at most this many tasks is reached over a
// connection of the master's own, which the task opens once it is kept (the
// library watches each connection's descriptor with select, whose sets end
// at descriptor 1023).
constexpr int MOST_LINKED_TASKS = 64;
// Takes a gathered task of a job into the kept tasks.
void keep_task(int tid, const std::string& instructions, int sector_kind);
// Up to wanted kept tasks that wait for a job of this kind and instructions
// (each checked alive and waiting); the kept tasks not taken are ended.
std::vector<int> take_kept_tasks(int wanted, const std::string& instructions, int sector_kind);
// Ends every kept task (leaving parallel mode, the end of the program).
void end_kept_tasks();
