// The pxol command: enters and leaves parallel mode, reads the keyword and
// hands the rest of the command to the operation that owns it, and keeps the
// settings of parallel runs (communication interval, time-out, task memory,
// encoding, command name, remembering of values).
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "optim/optim.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"

int communication_interval = 0;
int giveuptime = 0;
int EncodType = 1;
int ForceEncode = 1;
int64_t user_ramis = 0;
int mnemonic = 0;
std::string user_defined_cmdname;
int have_user_defined_cmdname = 0;
int must_reset_from_background = 0;

namespace {

constexpr size_t USER_CMDNAME_MOST = 99;

void closecom() {
  if (numhosts <= 0) return;
  exit_parallel_mode();
}

void commtimecom(int hosts_before) {
  const int n = read_setting_number();
  if (n >= 0 && n != communication_interval) {
    if (hosts_before > 0) errmsg("P-XOL: can't change comm. time once in parallel mode");
    communication_interval = n;
  }
  myp("Communication time: %i secs.", communication_interval);
}

void cmdnamecom() {
  if (peep() == '-') {
    gtnb();
    have_user_defined_cmdname = 0;
    return;
  }
  std::string name;
  for (int c = gtch(); c != ';' && c != EOF; c = gtch())
    if (name.size() < USER_CMDNAME_MOST) name += static_cast<char>(c);
  // The name starts after the blanks that follow the keyword.
  const size_t first = name.find_first_not_of(" \t\r\n");
  user_defined_cmdname = first == std::string::npos ? std::string() : name.substr(first);
  have_user_defined_cmdname = 1;
}

void mnemoniccom() {
  if (gotc('+')) {
    mnemonic = 1;
  } else if (gotc('-')) {
    mnemonic = 0;
  } else {
    myp("P-XOL: %sremembering values from last \"pxol wait\"", mnemonic ? "" : "not ");
  }
}

void catchoutcom(bool on) {
  if (on) {
    if (!iamslave) pvmlink::catchout(stderr);
    joinem("Capturing output to stderr from new jobs\n");
  } else {
    pvmlink::catchout(nullptr);
    joinem("Not capturing output to stderr from new jobs\n");
  }
}

void resetcom() {
  if (any_job_active()) errmsg("P-XOL: reset: some jobs are active; can't restart!");
  if (numhosts > 0) end_kept_tasks();
  numhosts = -1;
  enter_parallel_mode("Re-setting");
  if (numhosts < 0) {
    inpurge();
    errtrap();
  }
  jobsdone = 0;
}

void setramcom() {
  if (gotc('-')) {
    // "-" gives the choice back to the master; a negative number changes nothing.
    const int c = gtch();
    ungtch();
    if (std::isdigit(c))
      gtnu();
    else
      user_ramis = 0;
  } else {
    const int n = read_setting_number();
    if (n >= 0) user_ramis = n;
  }
  if (user_ramis)
    myp("P-XOL: slaves will use %i MB of RAM", static_cast<long long>(user_ramis));
  else
    myp("P-XOL: master will determine RAM needs for slaves");
}

void encodecom() {
  const char* const default_text = "P-XOL: transmission uses DataDefault (for different architectures)";
  const char* const raw_text = "P-XOL: transmission uses DataRaw (for a single architecture)";
  const int c = peep();
  if (c == ';' || c == EOF) {
    joinem(EncodType == 0 ? default_text : raw_text, "\n");
    return;
  }
  rdfilename();
  if (!namediff(cmdname, "default")) {
    EncodType = 0;
    ForceEncode = 0;
    joinem(default_text, "\n");
  } else if (!namediff(cmdname, "raw")) {
    EncodType = 1;
    ForceEncode = 1;
    joinem(raw_text, "\n");
  } else {
    errmsg("P-XOL: expected strings default or raw");
  }
}

// Launches the job, then sends its tasks the data: a sector job sends each
// task its own reduced data, cut from the search packing anew.
void begincom() {
  begin_parallel_job();
  if (!select_sectors) {
    send_full_data_to_slaves();
    return;
  }
  // Tasks spawned for sectors that could not be cut would wait for their
  // data in vain: when cutting fails the job's tasks are killed and its slot freed.
  struct UnsentJob {
    int slot;
    bool sent = false;
    ~UnsentJob() {
      if (sent || slot < 0 || !joblist[slot].in_use) return;
      for (int t = 0; t < joblist[slot].num_tasks; ++t) pvmlink::kill(joblist[slot].task_ids[t]);
      release_job_slot(slot);
    }
  } unsent{curjob};
  wipetag(&schtag);
  send_reduced_data_to_slaves();
  wipetag(&schtag);
  unsent.sent = true;
}

void giveuptimecom() {
  const int n = read_setting_number();
  if (n > 0) giveuptime = n;
  spewem("P-XOL: timeout is", giveuptime, "secs.");
}

// The keywords in the order in which a typed prefix is matched.
const char* const keywords[] = {"status", "close",    "get",    "getbufs", "hosts",    "load",     "hgroup",
                                "hpause", "hresume",  "tagset", "goto",    "skipto",   "commtime", "cmdname",
                                "again",  "mnemonic", "tref",   "tsplit",  "begin",    "catchout", "nocatchout",
                                "kill",   "stop",     "halt",   "setdata", "cleansig", "spy",      "pause",
                                "resume", "reset",    "setram", "wait",    "gwait",    "encode",   "timeout"};

// The words that neither enter parallel mode nor need it.
bool is_guard_word(const char* typed) {
  for (const char* word : {"close", "tagset", "commtime", "setram", "timeout"})
    if (!brevcomp(typed, word)) return true;
  return false;
}

}  // namespace

void parallelcom() {
  must_reset_from_background = 0;
  const int hosts_before = numhosts;
  nodaterror("running in parallel");
  const int c = peep();
  if (c == ';' || c == EOF) return;
  rdcmd();
  const std::string typed = cmdname;
  if (!is_guard_word(typed.c_str())) {
    if (!macro_hooks.on()) macro_hooks.turn_on();
    enter_parallel_mode("Entering");
    if (numhosts < 0) {
      inpurge();  // an error whose message entering printed
      errtrap();
    }
  }
  const char* keyword = nullptr;
  for (const char* k : keywords)
    if (!brevcomp(typed.c_str(), k)) {
      keyword = k;
      break;
    }
  if (!keyword) errmsg("P-XOL: unknown keyword:", typed);
  const std::string k = keyword;
  if (k == "close")
    closecom();
  else if (k == "hosts")
    report_hosts();
  else if (k == "load")
    show_loads();
  else if (k == "hgroup")
    rd_hostgroups();
  else if (k == "hpause" || k == "hresume")
    pause_tasks_in_host(k == "hpause");
  else if (k == "commtime")
    commtimecom(hosts_before);
  else if (k == "cmdname")
    cmdnamecom();
  else if (k == "mnemonic")
    mnemoniccom();
  else if (k == "catchout" || k == "nocatchout")
    catchoutcom(k == "catchout");
  else if (k == "reset")
    resetcom();
  else if (k == "setram")
    setramcom();
  else if (k == "encode")
    encodecom();
  else if (k == "setdata")
    set_disk_data();
  else if (k == "timeout")
    giveuptimecom();
  else if (k == "tagset")
    set_tagnum();
  else if (k == "goto" || k == "skipto")
    gototag(k == "skipto");
  else if (k == "begin")
    begincom();
  else if (k == "get")
    retrieve_parallel_results();
  else if (k == "getbufs")
    retrieve_textbufs();
  else if (k == "wait" || k == "gwait")
    monitor_status(k == "gwait");
  else if (k == "cleansig")
    clean_extra_sigs();
  else if (k == "again")
    restart_slave();
  else if (k == "kill")
    stop_parallel_jobs(0, WORD_KILL);
  else if (k == "stop" || k == "halt")
    stop_parallel_jobs(0, WORD_STOP);
  else if (k == "pause")
    stop_parallel_jobs(0, WORD_PAUSE);
  else if (k == "resume")
    stop_parallel_jobs(0, WORD_RESUME);
  else if (k == "status")
    report_parallel_jobs();
  else if (k == "tref")
    gtk_handle_reftree();
  else if (k == "tsplit")
    gtk_handle_consplitter();
  else if (k == "spy")
    spy_trees();
  else
    errmsg("P-XOL: unknown keyword:", typed);  // every keyword of the list has its branch above
  if (must_reset_from_background) intrupt(100);
}
