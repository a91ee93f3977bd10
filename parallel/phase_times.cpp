// Timings of the phases of parallel jobs, for measuring where a job's time
// goes: when the environment names a file in XOL_PXOL_PHASES, every phase
// mark appends a line "seconds process phase [number]" to it (wall-clock
// seconds, so that the lines of the master and of its tasks can be merged).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "parallel/parallel.h"

double phase_clock() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

void phase_mark(const char* phase, int number) {
  static const char* file = std::getenv("XOL_PXOL_PHASES");
  if (!file || !*file) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  FILE* out = std::fopen(file, "a");
  if (!out) return;
  std::fprintf(out, "%.6f %i %s %i\n", static_cast<double>(now.tv_sec % 100000) + now.tv_nsec * 1e-9,
               static_cast<int>(getpid()), phase, number);
  std::fclose(out);
}
