// Launching a job (`pxol begin`): its name, task count or host list, spawn
// options and instructions are read, the tasks are spawned and the trees in
// memory divided among them, and a slot of the job table is filled. Also the
// instruction tags with which running jobs are steered (`tagset`, `pxol goto`,
// `pxol skipto`), the return flags of a job's instructions, and the refusal of
// commands that a task must not run.
#include <cmath>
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
#include "trees/trees.h"

int gtk_gui_uses_reftree = -1;
void set_gui_reference_tree(int tree) { gtk_gui_uses_reftree = tree; }
char* gtk_ppostprocess = nullptr;
void set_gtk_ppostprocess(const std::string& text) {
  std::free(gtk_ppostprocess);
  gtk_ppostprocess = strdup(text.c_str());
}

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_blank(int c) { return c >= 0 && c <= ' '; }

// The job name: up to a blank, "/" or "="; a "/" or "=" that ends it stays in
// the input. Characters after the 31st are read and dropped.
std::string read_job_name() {
  const int first = peep();
  if (is_digit(first)) errmsg("P-XOL: cannot name parallel jobs starting with a digit");
  if (first == EOF) errmsg("Expected a job name");
  if (is_blank(first) || first == '=' || first == '/' || first == ';')
    myerr("Expected a job name (found symbol \"%c\" instead)", static_cast<char>(first));
  std::string name;
  int c = gtnb();
  for (; c != EOF && !is_blank(c) && c != '/' && c != '=' && c != ';'; c = gtch())
    if (name.size() < JOBNAME_SIZE - 1) name += static_cast<char>(c);
  if (c == '/' || c == '=' || c == ';') ungtch();
  // A command that ends right after the name has no instructions.
  const int next = peep();
  if (next == ';' || next == EOF) errmsg("P-XOL: expected '=' or '/' after the name of job", name);
  return name;
}

int first_free_slot() {
  for (int i = 0; i < MAX_JOBS; ++i)
    if (!joblist[i].in_use) return i;
  myerr("P-XOL: cannot run more than %i jobs at the same time!", MAX_JOBS);
}

// The name of the host this process runs on.
const char* this_host_name() {
  const int h = myhostnum >= 0 && myhostnum < static_cast<int>(hostsinfo.size()) ? myhostnum : 0;
  return hostsinfo.empty() ? "." : hostsinfo[static_cast<size_t>(h)].name.c_str();
}

// Spawns the tasks on the hosts selected in mask; their ids go to tids.
int spawn_on_listed_hosts(const std::vector<signed char>& mask, std::vector<int>& tids, char** argv,
                          const std::string& program) {
  int hosts = 0;
  for (int i = 0; i < numhosts; ++i) hosts += mask[static_cast<size_t>(i)] > 0;
  int q = numjobs / hosts, r = numjobs % hosts;
  if (!q && !r) q = 1;
  if (use_userload) {
    long long sum = 0;
    for (int i = 0; i < numhosts; ++i)
      if (mask[static_cast<size_t>(i)] > 0 && userload[static_cast<size_t>(i)] > 0)
        sum += userload[static_cast<size_t>(i)];
    if (sum > MAX_TASKS) errmsg("P-XOL: sorry, cannot spawn more than", MAX_TASKS, "together");
    if (sum != numjobs)
      mywarn("Total number of jobs doesn't equal sum of jobs in slaves\nNumber of jobs will be reset to the sum (%i)",
             static_cast<int>(sum));
    numjobs = static_cast<int>(sum);
  }
  tids.assign(MAX_TASKS, 0);
  int started = 0, visited = 0;
  for (int i = 0; i < numhosts; ++i) {
    if (mask[static_cast<size_t>(i)] <= 0) continue;
    int n = use_userload ? userload[static_cast<size_t>(i)] : q + (visited < r ? 1 : 0);
    ++visited;
    if (n > MAX_TASKS - started) n = MAX_TASKS - started;
    if (n < 1) continue;
    const char* host = hostsinfo[static_cast<size_t>(i)].name.c_str();
    const int result = pvmlink::spawn(program.c_str(), argv, pvmlink::TASK_HOST, host, n, &tids[started]);
    report_spawn_errors(result, n, host, &tids[started]);
    if (result > 0) started += result;
  }
  return started;
}

int spawn_without_host_list(std::vector<int>& tids, char** argv, const std::string& program) {
  tids.assign(numjobs > 0 ? numjobs : 1, 0);
  if (numjobs < 1) return 0;
  if (numhosts == 1) {
    const int result = pvmlink::spawn(program.c_str(), argv, pvmlink::TASK_HOST, ".", numjobs, tids.data());
    report_spawn_errors(result, numjobs, this_host_name(), tids.data());
    return result > 0 ? result : 0;
  }
  // Every host but the master's.
  const char* where = iamslave ? mastername.c_str() : ".";
  const int result =
      pvmlink::spawn(program.c_str(), argv, pvmlink::TASK_HOST | pvmlink::HOST_COMPLEMENT, where, numjobs, tids.data());
  const int started = result > 0 ? result : 0;
  if (started < numjobs) mywarn("spawned only %i of %i tasks", started, numjobs);
  return started;
}

// Whether text spells word at i, the word ending at a blank, ";", the end of
// the text or (when ends is given) a position where a word was matched.
bool spells(const std::string& text, size_t i, const char* word, const std::vector<char>* ends) {
  const size_t n = std::strlen(word);
  if (text.compare(i, n, word) != 0) return false;
  const size_t after = i + n;
  if (after >= text.size()) return true;
  const char c = text[after];
  return is_blank(static_cast<unsigned char>(c)) || c == ';' || (ends && (*ends)[after]);
}

}  // namespace

int read_setting_number() {
  if (macro_hooks.on()) {
    const double v = macro_hooks.evaluate();
    if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 2147483647.0) errmsg("Expected integral number");
    return static_cast<int>(v);
  }
  const bool negative = gotc('-');
  const int v = gtnu();
  if (v < 0) errmsg("Expected integral number");
  return negative ? -v : v;
}

int get_preturnis() {
  static unsigned char flags = 1;
  const std::string& text = parallel_insts;
  std::vector<char> matched(text.size() + 1, 0);
  for (size_t i = text.size(); i-- > 0;) {
    if (spells(text, i, "return", nullptr)) break;
    if (spells(text, i, "notrees", &matched)) {
      flags &= static_cast<unsigned char>(~1u);
      matched[i] = 1;
    } else if (spells(text, i, "trees", &matched)) {
      flags |= 1;
      matched[i] = 1;
    } else if (spells(text, i, "text", &matched)) {
      flags |= 2;
      matched[i] = 1;
    }
  }
  return flags;
}

void begin_parallel_job() {
  if (!joblist) set_parallel_mem();
  wipetag(&schtag);
  // Scoring memory that stands as a fresh layout would measure the same:
  // kept, it is not laid out again for every job.
  if (!optmem_as_fresh()) wipetag(&opttag);
  chk_ramneeded();
  slaves_get_treegroups = 0;
  user_ram = 0;
  use_disk_data = 0;
  do_pswap = 0;
  const std::string name = read_job_name();
  std::strncpy(tmpjobname, name.c_str(), JOBNAME_SIZE - 1);
  tmpjobname[JOBNAME_SIZE - 1] = '\0';
  static char slaveproc[] = "slaveproc";
  char* argv[] = {slaveproc, nullptr};
  const int slot = first_free_slot();
  select_sectors = 0;
  set_sector_list({});
  num_partial_sectors = 0;
  distribute_tree_groups = 0;
  numtreesels = 0;
  againing = 0;
  numtreesinsel[0] = 0;
  srctrees.assign(static_cast<size_t>(trees_in_mem > 0 ? trees_in_mem : 0), 0);
  // The count or host list, then the options.
  std::vector<signed char> mask;
  bool host_list = false;
  const int c = peep();
  if (c == '=' || c == '/') {
    numjobs = -1;
    gtch();
    if (c == '/') get_spawn_options(0);
    if (numjobs < 0) numjobs = numhosts == 1 ? 1 : numhosts - 1;
  } else {
    const int count = read_setting_number();
    if (count > MAX_TASKS) errmsg("P-XOL: sorry, cannot spawn more than", MAX_TASKS, "together");
    if (count < 0) errmsg("P-XOL: the number of tasks cannot be negative");
    numjobs = count;
    const int after = peep();
    if (after == '=' || after == '/') {
      gtch();
      if (after == '/') get_spawn_options(0);
    } else {
      mask.assign(static_cast<size_t>(numhosts > 0 ? numhosts : 1), 0);
      read_host_scope(mask.data());
      const int end = gtnb();
      if (end != '=' && end != '/') myerr("P-XOL: expected '=' or '/' after list of hosts for job %s", name);
      int selected = 0;
      for (int i = 0; i < numhosts; ++i) selected += mask[static_cast<size_t>(i)] > 0;
      if (!selected) myerr("P-XOL: no hosts in list for job %s", name);
      host_list = true;
      if (end == '/') get_spawn_options(0);
    }
  }
  if (num_partial_sectors) {
    original_numjobs = numjobs;
    numjobs = num_partial_sectors;
  }
  get_parallel_insts(false, do_pswap != 0);
  phase_mark("begin");
  // Spawning. A sector job on no host list first takes the tasks that
  // earlier jobs of its kind and instructions left waiting.
  const bool keeps_tasks = select_sectors && !host_list;
  std::vector<int> tids;
  if (keeps_tasks) tids = take_kept_tasks(numjobs, parallel_insts, select_sectors);
  const int reused = static_cast<int>(tids.size());
  int started = reused;
  if (!reused || reused < numjobs) {
    const std::string program = task_program();
    std::vector<int> spawned;
    const Keep<int> rest(numjobs, numjobs - reused);
    started += host_list ? spawn_on_listed_hosts(mask, spawned, argv, program)
                         : spawn_without_host_list(spawned, argv, program);
    tids.insert(tids.end(), spawned.begin(), spawned.begin() + (started - reused));
  }
  if (!started) {
    std::free(gtk_ppostprocess);
    gtk_ppostprocess = nullptr;
    myerr("P-XOL: couldn't spawn any jobs!\nMake sure that \"%s\" is copied onto the right directories", dabinname);
  }
  phase_mark("spawned", started);
  last_exstatus = started == numjobs ? 1.0 : 0.0;
  macro_hooks.set_exit_status(last_exstatus);
  joinem(fmt("P-XOL: Spawned job %s (%i tasks)", name, started));
  if (use_disk_data) joinem("\nNote: data will be read from disk, not transferred.");
  newln();
  // The slot keeps the task ids from here on, so that a failed distribution
  // still leaves them where the kill of the job's tasks finds them.
  ParallelJob& job = joblist[slot];
  std::memcpy(job.task_ids, tids.data(), sizeof(int) * static_cast<size_t>(started));
  job.num_tasks = started;
  distribute_trees(started);
  phase_mark("distributed");
  time_t now;
  timeset(&now);
  job.start_time = static_cast<int64_t>(now);
  job.paused = 0;
  job.taxa_at_launch = nt;
  job.partial_sectors = num_partial_sectors ? 1 : 0;
  job.num_hosts = numhosts;
  job.sector_mode = select_sectors;
  std::strncpy(job.name, tmpjobname, JOBNAME_SIZE - 1);
  job.name[JOBNAME_SIZE - 1] = '\0';
  job.job_number = jobsdone++;
  job.return_flags = static_cast<unsigned char>(get_preturnis());
  job.keeps_tasks = keeps_tasks ? 1 : 0;
  job.kept_tasks = reused;
  job.instructions = keeps_tasks ? parallel_insts : std::string();
  job.in_use = 1;
  curjob = slot;
  if (gtk_gui_uses_reftree >= 0) {
    if (gtk_gui_uses_reftree < trees_in_mem && nodz > 0) {
      delete[] job.reference_tree;
      job.reference_tree = new int[static_cast<size_t>(nodz)];
      std::memcpy(job.reference_tree, gettre(gtk_gui_uses_reftree), sizeof(int) * static_cast<size_t>(nodz));
    }
    gtk_gui_uses_reftree = -1;
  }
  if (gtk_ppostprocess) {
    std::free(job.postprocess_text);
    job.postprocess_text = gtk_ppostprocess;
    job.return_flags |= 4;
    gtk_ppostprocess = nullptr;
  }
}

void set_tagnum() {
  const int n = read_setting_number();
  attag = n;
  myp("P-XOL: setting tag = %i", n);
  notime();
}

void gototag(int skip) {
  const int tag = read_setting_number();
  if (tag < 0) errmsg("Tag cannot be a negative number");
  const int slot = get_a_job_num();
  const ParallelJob& job = joblist[slot];
  ControlMessage word;
  word.word = skip ? WORD_SKIP_TO_TAG : WORD_GOTO_TAG;
  word.tag = tag;
  std::vector<int> tids, listed;
  const int c = peep();
  const bool all = c == ';' || c == EOF;
  if (all) {
    tids.assign(job.task_ids, job.task_ids + job.num_tasks);
  } else {
    std::vector<signed char> mask(static_cast<size_t>(job.num_tasks > 0 ? job.num_tasks : 1), 0);
    read_scope(mask.data(), 0, job.num_tasks, "task", nullptr);
    for (int i = 0; i < job.num_tasks; ++i)
      if (mask[static_cast<size_t>(i)] > 0) {
        listed.push_back(i);
        tids.push_back(job.task_ids[i]);
      }
  }
  if (!tids.empty() && !send_control(tids, word)) warnem("P-XOL: could not send the tag to the tasks of job", job.name);
  joinem("P-XOL: ", skip ? "skipping to " : "going to ", fmt("tag %i in job %s", tag, job.name));
  if (all) {
    joinem(" (all tasks)");
  } else {
    joinem(fmt(", %i task", static_cast<int>(listed.size())), listed.size() > 1 ? "(s)" : "", ": ");
    for (size_t i = 0; i < listed.size(); ++i) {
      joinem(intvert(listed[i]));
      if (i + 1 < listed.size()) {
        joinem(", ");
        if ((i + 1) % 9 == 0) newln();
      }
    }
  }
  newln();
}

int not_in_slave() {
  if (iamslave) errmsg(current_command ? current_command : "", "- action not valid within slave tasks");
  return 0;
}

void pxol_resetmacram() {
  // The instructions of the last job launched or restarted live until the
  // command that read them has ended.
  std::string().swap(parallel_insts);
}
