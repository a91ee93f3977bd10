// The job table and the launch state shared by the operations on jobs: the
// ten slots, their lookup by number or name, and the buffers that results
// and sector trees use, laid out with each data set.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"

ParallelJob* joblist = nullptr;
int jobsdone = 0;
int curjob = -1;

char tmpjobname[JOBNAME_SIZE] = {};
int numjobs = -1;
int original_numjobs = -1;
double last_exstatus = 0;

int select_sectors = 0;
int sector_value = 0;
int num_partial_sectors = 0;
int pxol_dss_center = 0, pxol_dss_diameter = 0;
int numtreesels = 0;
int numtreesinsel[MAX_TREESELS] = {};
std::vector<unsigned char> srctrees;
int treepoolzero = 0, first_tree_read = 0;
int distribute_tree_groups = 0;
int do_pswap = 0, tree_to_pswap = 0;
int wipeslavetrees = 0;
int slaves_get_treegroups = 0;
int use_disk_data = 0;
int user_ram = 0;
std::vector<int> numtreesintask;
std::vector<std::vector<int>> treesintask;

int* gtk_buffer_taxgroup = nullptr;
int *thebasetree = nullptr, *thenutree = nullptr, *thecombtree = nullptr;

// The slots are made once, never moved and never freed; a data set only
// brings the buffers that its sizes decide.
void set_parallel_mem() {
  static ParallelJob slots[MAX_JOBS];
  joblist = slots;
}

void lay_out_parallel_buffers() {
  gtk_buffer_taxgroup = zloram_of<int>(static_cast<uint64_t>(nt > 0 ? nt : 1));
  const uint64_t slots = static_cast<uint64_t>(nodz > 0 ? nodz : 1);
  thebasetree = zloram_of<int>(slots);
  thenutree = zloram_of<int>(slots);
  thecombtree = zloram_of<int>(slots);
}

void release_job_slot(int slot) {
  if (!joblist || slot < 0 || slot >= MAX_JOBS) return;
  ParallelJob& job = joblist[slot];
  std::free(job.postprocess_text);
  job.postprocess_text = nullptr;
  delete[] job.reference_tree;
  job.reference_tree = nullptr;
  job.in_use = 0;
}

int any_job_active() {
  if (!joblist) return 0;
  for (int i = 0; i < MAX_JOBS; ++i)
    if (joblist[i].in_use) return 1;
  return 0;
}

std::vector<int> tasks_of_active_jobs() {
  std::vector<int> tids;
  if (!joblist) return tids;
  for (int i = 0; i < MAX_JOBS; ++i)
    if (joblist[i].in_use) tids.insert(tids.end(), joblist[i].task_ids, joblist[i].task_ids + joblist[i].num_tasks);
  return tids;
}

int get_a_job_num() {
  if (!joblist) set_parallel_mem();
  const int c = peep();
  if (c >= '0' && c <= '9') {
    const int number = gtnu();
    for (int i = 0; i < MAX_JOBS; ++i)
      if (joblist[i].job_number == number) {
        if (joblist[i].in_use) return i;
        break;
      }
    errmsg("P-XOL: job", std::to_string(number), "is not active");
  }
  // A name runs up to a blank, ";" or "]"; those two stay in the input.
  std::string word;
  int ch = gtnb();
  for (; ch != EOF && ch != ';' && ch != ']' && !(ch >= 0 && ch <= ' '); ch = gtch()) word += static_cast<char>(ch);
  if (ch == ';' || ch == ']') ungtch();
  for (int i = 0; i < MAX_JOBS; ++i)
    if (joblist[i].in_use && !word.empty() && std::strncmp(joblist[i].name, word.c_str(), word.size()) == 0) return i;
  errmsg("P-XOL: no active job named", word);
}
