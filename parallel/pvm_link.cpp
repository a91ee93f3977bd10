// The PVM calls of parallel runs, one function each (see pvm_link.h).
#include "parallel/pvm_link.h"

#include <poll.h>
#include <pvm3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace pvmlink {

static_assert(NO_FILE == PvmNoFile && NO_MEMORY == PvmNoMem && SYSTEM_ERROR == PvmSysErr && NO_DATA == PvmNoData &&
              OUT_OF_RESOURCES == PvmOutOfRes);
static_assert(TASK_HOST == PvmTaskHost && HOST_COMPLEMENT == PvmHostCompl);
static_assert(DATA_DEFAULT == PvmDataDefault && DATA_RAW == PvmDataRaw);

namespace {
constexpr int FRAGMENT_BYTES = 256 * 1024;
constexpr int SEND_BUFFER_BYTES = 4 * 1024 * 1024;  // the system may give less
}  // namespace

bool refused_as_root() { return geteuid() == 0 && !std::getenv("PVM_ALLOW_ROOT"); }

// The library ends a process of root that enrols without PVM_ALLOW_ROOT, so
// such a process does not enrol: the choice to allow root is the user's.
// Once enrolled (again after an exit too), the library's own messages are
// switched off: checked reads probe past the end of a message and gone tasks
// are asked after on purpose, and our own messages report the faults that
// matter. Messages travel in fragments of 256 KB instead of the library's
// few KB: the data of a sector (some hundred KB) then passes the daemon in one
// or two writes instead of a hundred, which made sending it the largest part
// of a sector's cost; a small message still carries only the bytes it holds.
// The connection to the daemon is given a send buffer that holds such a
// message whole: a send then ends once the message is handed over, and the
// master cuts the next sector while the daemon relays the last one, where
// with the usual buffer of 200 KB it waited for the daemon to read each one.
// (Message buffers come from the heap that the program keeps in large
// pages: heap_in_large_pages.)
static void set_library_options() {
  pvm_setopt(PvmAutoErr, 0);
  pvm_setopt(PvmFragSize, FRAGMENT_BYTES);
  int* fds = nullptr;
  const int count = pvm_getfds(&fds);
  const int bytes = SEND_BUFFER_BYTES;
  for (int i = 0; i < count && fds; ++i)
    if (fds[i] >= 0) setsockopt(fds[i], SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

int mytid() {
  if (refused_as_root()) return PvmSysErr;
  const int tid = pvm_mytid();
  if (tid >= 0) set_library_options();
  return tid;
}
// Asking for the parent enrols as well.
int parent() {
  const int tid = pvm_parent();
  if (tid >= 0 || tid == PvmNoParent) set_library_options();
  return tid;
}
int tidtohost(int tid) { return pvm_tidtohost(tid); }
int pstat(int tid) { return pvm_pstat(tid); }
int tasks(std::vector<int>& tids) {
  int count = 0;
  pvmtaskinfo* info = nullptr;
  const int status = pvm_tasks(0, &count, &info);
  tids.clear();
  if (status < 0 || !info || count < 0) return status < 0 ? status : PvmSysErr;
  for (int i = 0; i < count; ++i) tids.push_back(info[i].ti_tid);
  return status;
}
int mstat(const char* host) { return pvm_mstat(const_cast<char*>(host)); }

int config(std::vector<PvmHost>& hosts, int* narchs) {
  int nhost = 0, na = 0;
  pvmhostinfo* info = nullptr;
  const int status = pvm_config(&nhost, &na, &info);
  hosts.clear();
  if (status < 0 || !info || nhost < 0) return status < 0 ? status : PvmSysErr;
  for (int i = 0; i < nhost; ++i) {
    PvmHost h;
    h.tid = info[i].hi_tid;
    h.name = info[i].hi_name ? info[i].hi_name : "";
    h.arch = info[i].hi_arch ? info[i].hi_arch : "";
    h.speed = info[i].hi_speed;
    h.data_signature = info[i].hi_dsig;
    hosts.push_back(std::move(h));
  }
  *narchs = na;
  return status;
}

int spawn(const char* program, char** argv, int flag, const char* where, int count, int* tids) {
  return pvm_spawn(const_cast<char*>(program), argv, flag, const_cast<char*>(where), count, tids);
}
int kill(int tid) { return pvm_kill(tid); }
int catchout(FILE* stream) { return pvm_catchout(stream); }
int exit() { return pvm_exit(); }
int halt() { return pvm_halt(); }

int initsend(int encoding) { return pvm_initsend(encoding); }
int pkint(const int* p, int n) { return pvm_pkint(const_cast<int*>(p), n, 1); }
int pkuint(const unsigned* p, int n) { return pvm_pkuint(const_cast<unsigned*>(p), n, 1); }
int pkulong(const unsigned long* p, int n) { return pvm_pkulong(const_cast<unsigned long*>(p), n, 1); }
int pkshort(const short* p, int n) { return pvm_pkshort(const_cast<short*>(p), n, 1); }
int pkdouble(const double* p, int n) { return pvm_pkdouble(const_cast<double*>(p), n, 1); }
int pkbyte(const char* p, int n) { return pvm_pkbyte(const_cast<char*>(p), n, 1); }
int send(int tid, int tag) { return pvm_send(tid, tag); }
int send_direct(int tid, int tag) {
  const int route = pvm_setopt(PvmRoute, PvmRouteDirect);
  const int sent = pvm_send(tid, tag);
  pvm_setopt(PvmRoute, route);
  return sent;
}
int mcast(const int* tids, int count, int tag) { return pvm_mcast(const_cast<int*>(tids), count, tag); }
int connections() {
  int* fds = nullptr;
  return pvm_getfds(&fds);
}

int probe(int tid, int tag) { return pvm_probe(tid, tag); }
int recv(int tid, int tag) { return pvm_recv(tid, tag); }
int bufinfo(int buffer, int* bytes, int* tag, int* tid) { return pvm_bufinfo(buffer, bytes, tag, tid); }
int freebuf(int buffer) { return pvm_freebuf(buffer); }

void pause(long microseconds) {
  int* fds = nullptr;
  const int count = pvm_getfds(&fds);
  if (count <= 0 || !fds) {
    usleep(static_cast<useconds_t>(microseconds));
    return;
  }
  std::vector<pollfd> watched;
  for (int i = 0; i < count; ++i)
    if (fds[i] >= 0) watched.push_back({fds[i], POLLIN, 0});
  // Whole milliseconds, at least one: the pauses are 1 ms and more.
  const int ms = static_cast<int>(std::max(1L, (microseconds + 999) / 1000));
  const int ready = poll(watched.data(), watched.size(), ms);
  // A connection that is closed or failed stays "ready": the pause is then
  // waited whole, so that the loop does not spin until it notices.
  bool broken = ready < 0;
  for (const pollfd& p : watched) broken = broken || (p.revents & (POLLHUP | POLLERR | POLLNVAL));
  if (broken) usleep(static_cast<useconds_t>(microseconds));
}
int upkint(int* p, int n) { return pvm_upkint(p, n, 1); }
int upkuint(unsigned* p, int n) { return pvm_upkuint(p, n, 1); }
int upkulong(unsigned long* p, int n) { return pvm_upkulong(p, n, 1); }
int upkshort(short* p, int n) { return pvm_upkshort(p, n, 1); }
int upkdouble(double* p, int n) { return pvm_upkdouble(p, n, 1); }
int upkbyte(char* p, int n) { return pvm_upkbyte(p, n, 1); }

bool upk_at_end() {
  // The library reports a failed unpack on stderr: here a failure is the
  // answer looked for, so its report is held back for this one call.
  const int reporting = pvm_setopt(PvmAutoErr, 0);
  char extra = 0;
  const bool at_end = pvm_upkbyte(&extra, 1, 1) < 0;
  pvm_setopt(PvmAutoErr, reporting);
  return at_end;
}

}  // namespace pvmlink
