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
