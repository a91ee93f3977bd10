// Stand-ins for parallel runs, at rest until they are built: this process is
// never a parallel task and no job runs.
#include <algorithm>

#include "core/core.h"
#include "data/data.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"

// Data from a master: never received, there is no master.
int received_all_data = 0;
char* input_from_master = nullptr;
// Sectors sent to tasks: this process is never a task.
int slave_running_a_sector = 0;
// Sector resolutions: the combination keeps the base tree.
void replace_sector_resolution(int* combined, const int* base, const int*) { std::copy(base, base + nodz, combined); }
// A sector task's tree turned into a tree of the whole data set: no task
// analyses a sector yet, so nothing calls it.
void psect_sendatreeback(int, int) {}
int psect_realnodz = 0;
// Sector tasks: this process never analyses a sector.
double redscore_diff = 0;
// Sector data for a task: not sent yet.
void send_this_reduction(int, double, double) {}
