// Spawning tasks: the program that tasks run, and the report of tasks that
// did not start.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "core/core.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"

void report_spawn_errors(int started, int asked, const char* host, const int* tids) {
  if (started >= asked) return;
  if (!host) {
    mywarn("spawned only %i of %i tasks", started < 0 ? 0 : started, asked);
    return;
  }
  // PVM leaves the reason in the first task id that did not start.
  const int code = started < 0 ? started : tids[started];
  const int shown = started < 0 ? 0 : started;
  const char* reason = code == pvmlink::NO_FILE        ? "XOL is not found on host \"%s\""
                       : code == pvmlink::SYSTEM_ERROR ? "PVM daemon not responding in host \"%s\""
                                                       : "host \"%s\" may be out of memory or resources";
  warnem("spawned only", shown, "of", asked, "tasks:", fmt(reason, host));
}

std::string task_program() {
  if (char* full = realpath(dabinname.c_str(), nullptr)) {
    std::string path = full;
    std::free(full);
    return path;
  }
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return dabinname;
  const std::string self(path, static_cast<size_t>(n));
  // A plain name ("xol", as the window names it) is first looked for beside
  // the running program: the window program is not the program its tasks
  // run, and a task started as the window would never answer. Found neither
  // here nor there, the name goes to PVM, which looks in its own folders.
  if (dabinname.find('/') == std::string::npos && !dabinname.empty()) {
    const std::string beside = self.substr(0, self.rfind('/') + 1) + dabinname;
    if (access(beside.c_str(), X_OK) == 0) return beside;
    return dabinname;
  }
  return self;
}
