// Spawning tasks: the report of tasks that did not start.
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
  const int code = started < 0 ? started : tids[started < 0 ? 0 : started];
  switch (code) {
    case pvmlink::NO_FILE:
      mywarn("XOL is not found on host \"%s\"", host);
      break;
    case pvmlink::SYSTEM_ERROR:
      mywarn("PVM daemon not responding in host \"%s\"", host);
      break;
    default:
      mywarn("host \"%s\" may be out of memory or resources", host);
      break;
  }
}
