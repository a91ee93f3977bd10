// Stand-ins for what scripts are not handed yet: the hosts of parallel runs.
#include "core/core.h"
#include "pico/interpreter.h"
#include "pico/pico.h"
#include "pico/program_library.h"

namespace pico {
// The name of host n of the parallel machine: parallel runs are not available yet.
std::string script_host_name(Parser& p, int n) {
  library_fail(p, fmt("No host number %i (parallel runs are not available yet)", n));
}
// The name of host group g: no host groups are defined yet.
std::string script_host_group_name(int) { return ""; }
// The number of hosts in parallel mode: parallel mode cannot be entered yet.
int script_host_count(Parser&, const char* what) { errmsg("P-XOL: must enter parallel mode before", what); }
// The names of the host groups: none yet.
const char* const* script_host_group_names() { return nullptr; }
// Host h in host group g: no host is.
bool script_host_in_group(int, int) { return false; }
}  // namespace pico
