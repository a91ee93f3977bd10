// Stand-ins for what scripts are not handed yet: lists of trees, taxa and
// characters, and the values of printed tables.
#include "core/core.h"
#include "pico/interpreter.h"
#include "pico/pico.h"
#include "pico/program_library.h"

// A script's lists in force: none are handed over.
int use_treelist_from_pico = 0, use_taxlist_from_pico = 0, use_charlist_from_pico = 0;
unsigned char *treelist_from_pico = nullptr, *taxlist_from_pico = nullptr, *charlist_from_pico = nullptr;
// Table values for a script: none are collected.
int save_tablevals_to_pico = 0;
// Table values collected for a script: none are collected.
void store_table_for_pico_ints(int, const int*) {}
void store_table_for_pico_doubles(int, const double*) {}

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
