// The processors of the hosts, counted by small probe tasks (the program
// started with "just_numprocs" on each host, which sends its processor count
// and ends), and the status of every host that the window shows.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "core/core.h"
#include "landmarks/landmarks.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"

std::vector<int> gtk_host_status_ok;
std::vector<int> gtk_host_status_cpus;
std::vector<std::string> gtk_host_status_string;

// The executable that tasks run: this program, by its full path.
std::string task_program() {
  if (char* full = realpath(dabinname.c_str(), nullptr)) {
    std::string path = full;
    std::free(full);
    return path;
  }
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) return std::string(path, static_cast<size_t>(n));
  return dabinname;
}

namespace {

constexpr int PROBE_POLLS = 3000;  // polls, one a millisecond, before a probe counts as silent

int spawn_probes(const char* where, int flag, int count, int* tids) {
  static char word[] = "just_numprocs";
  char* argv[] = {word, nullptr};
  const std::string program = task_program();
  return pvmlink::spawn(program.c_str(), argv, flag, where, count, tids);
}

// The answer of one probe: its processor count, 0 when it gave none (it
// vanished, stayed silent for PROBE_POLLS polls, or sent a bad message).
// gone is set when the probe no longer exists.
int probe_answer(int tid, bool* gone) {
  *gone = false;
  if (tid <= 0) return 0;
  for (int polls = 1; polls <= PROBE_POLLS; ++polls) {
    if (pvmlink::probe(tid, TAG_CPU_COUNT) > 0) {
      try {
        return read_cpu_count(tid);
      } catch (const BadMessage& bad) {
        report_bad_message(TAG_CPU_COUNT, tid, bad);
        return 0;
      }
    }
    if (polls % 1000 == 0 && pvmlink::pstat(tid) < 0) {
      // A probe that sent its count and ended at once is gone too.
      if (pvmlink::probe(tid, TAG_CPU_COUNT) > 0) continue;
      *gone = true;
      return 0;
    }
    usleep(1000);
  }
  return 0;
}

}  // namespace

int pgive_cluster_cpus() {
  if (iamslave) errmsg("Sorry, cannot access \"totcpus\" in slaves");
  // Without a virtual machine (entering said why) there are no processors to count.
  if (numhosts <= 0) enter_parallel_mode("Entering");
  if (numhosts <= 0) return 0;
  std::vector<int> tids;
  if (gotc('[')) {
    std::vector<signed char> mask(static_cast<size_t>(numhosts), 0);
    read_host_scope(mask.data());
    if (!gotc(']')) errmsg("Expected closing square brackets");
    for (int i = 0; i < numhosts; ++i) {
      if (mask[i] <= 0) continue;
      int tid = 0;
      const int started = spawn_probes(hostsinfo[i].name.c_str(), pvmlink::TASK_HOST, 1, &tid);
      report_spawn_errors(started, 1, hostsinfo[i].name.c_str(), &tid);
      if (started == 1) tids.push_back(tid);
    }
  } else {
    if (numhosts == 1) return give_nprocs();
    int here = 0;
    if (spawn_probes(".", pvmlink::TASK_HOST, 1, &here) < 1)
      mywarn("spawned only %i of %i tasks", 0, 1);
    else
      tids.push_back(here);
    std::vector<int> others(static_cast<size_t>(numhosts - 1), 0);
    const int started = spawn_probes(".", pvmlink::TASK_HOST | pvmlink::HOST_COMPLEMENT, numhosts - 1, others.data());
    if (started < numhosts - 1) mywarn("spawned only %i of %i tasks", started < 0 ? 0 : started, numhosts - 1);
    for (int i = 0; i < started; ++i) tids.push_back(others[i]);
  }
  int total = 0;
  bool unreachable = false;
  for (int tid : tids) {
    bool gone = false;
    total += probe_answer(tid, &gone);
    unreachable = unreachable || gone;
  }
  if (unreachable) joinem("P-XOL: Note: some hosts seem to be unreachable!\n");
  return total;
}

void pvm_handle_totcpus() {
  const int parent = pvmlink::parent();
  if (parent > 0) send_cpu_count(parent, give_nprocs());
  pvmlink::exit();
  std::exit(0);
}

const char* host_status_string(int n) {
  if (n < 0 || n >= static_cast<int>(gtk_host_status_ok.size())) return "";
  if (gtk_host_status_cpus[n] > 0) return "OK";
  switch (gtk_host_status_ok[n]) {
    case pvmlink::NO_FILE:
      return "XOL unreachable in host";
    case pvmlink::NO_MEMORY:
      return "Host out of memory";
    case pvmlink::SYSTEM_ERROR:
      return "PVM not responding ";
    case pvmlink::OUT_OF_RESOURCES:
      return "Out of resources";
    default:
      return "Wrong version of XOL?";
  }
}

void check_host_integrity() {
  if (numhosts <= 0) enter_parallel_mode("Entering");
  if (numhosts <= 0) return;
  const size_t hosts = static_cast<size_t>(numhosts);
  gtk_host_status_ok.assign(hosts, 0);
  gtk_host_status_cpus.assign(hosts, 0);
  gtk_host_status_string.assign(hosts, "");
  for (int i = 0; i < numhosts; ++i) {
    int tid = 0;
    const int started = spawn_probes(i ? hostsinfo[i].name.c_str() : ".", pvmlink::TASK_HOST, 1, &tid);
    gtk_host_status_ok[i] = started == 1 ? tid : (tid < 0 ? tid : started);
  }
  for (int i = 0; i < numhosts; ++i) {
    bool gone = false;
    gtk_host_status_cpus[i] = probe_answer(gtk_host_status_ok[i], &gone);
  }
  for (int i = 0; i < numhosts; ++i) gtk_host_status_string[i] = std::string(host_status_string(i)).substr(0, 29);
}

const char* giveme_a_host_name(int n) {
  if (n < 0) return " ";
  enter_parallel_mode(numhosts > 0 ? nullptr : "Entering");
  if (numhosts < 0) {
    inpurge();
    errtrap();
  }
  if (n >= numhosts) myerr("No host number %i", n);
  return hostsinfo[n].name.c_str();
}
