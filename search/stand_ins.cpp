// Stand-ins for the search subsystems, at rest until they are built: no
// search, resampling or sectorial search ever runs.
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/sector.h"
#include "search/search.h"
#include "search/search_private.h"
#include "trees/trees.h"

// Recursive sectorial searches: none runs.
int ss_recurse_level = 0;
// Search flags: never set.
int skip_the_storing = 0, skip_trian_check = 0;
// Recursive sectorial searches: none runs, so no command is refused inside one.
void ban_commands_from_ss_recursion(CommandHandler) {}
// The state before a recursive sectorial search: none is saved.
void reset_pre_recurse_status() {}
// Sectorial searches with the user's commands: none runs.
int use_user_ss_insts = 0;
// New-technology search parameters: none to set yet.
void initialize_autoset() {}
// Memory of recursive sectorial searches: none to lay out yet.
void prepare_ss_recursive_mem() {}
// Taxa of the data set: set by the data readers.
int realnt = 0;
// The first level of a recursive sectorial search: no trees kept.
int** giveme_tmpmemtree(int* count, int* taxa) {
  *count = 0;
  *taxa = realntax;
  return nullptr;
}
// Swapping outside searches: no swap counters or progress state exist yet.
void reset_swap_state() {}
// xmult searches are not built: no xmult memory is ever held.
void wipe_xmulttag() {}

// --- sectorial searches: the pieces the drivers call, at rest until built ---
#include "search/newtech/sector_search.h"
// The settings of sectorial searches, at their start-up values (at rest until built).
int ss_type = 1, ssminsize = 45, ssmaxsize = 45, sscursize = 0, ssgrowfactor = 100, ssmaxsubfactor = 50,
    maxnumusersels = 0, ssmaxsels = 0, ssmaxfailure = 0, ssglobaltbr = 10, ss_large_globaltbr = 10, ssgotodrift = 75,
    ssgotocomb = 0, ssminfork = 10, ssmaxfork = 1000, ssnumrounds = 3;
int numusersels[30] = {};
int serial_xss_numrounds = 2, serial_xss_chunkbeg = 8, serial_xss_chunkend = 12, serial_xss_tbr_freq = 4,
    serial_xss_use_even_sizes = 0, xss_addroot = 0;
int num_fuses_all_starts = 0;
int dss_center = 0, dss_diameter = 0, ss_keepall = 1, ss_maxrecurse = 0, is_tracked_sectsch = 0, ss_dosingle_tree = -1;
double (*ss_driver)(int*) = nullptr;
int* ___rec_clustersize = nullptr;
int* ___rec_nt = nullptr;
int original_report_status = 0;
// Sectorial-search options: none is read yet (at rest until built).
int parse_ss_options() { return 0; }
void show_ss_options() {}
// Sector analysis: no sector is ever improved (at rest until built).
int minianal(int) { return 0; }
double minianal_score_gain = 0;
int wiped_some_sankoff = 0;
// What the sector code reads of the recursion of sectorial searches (at rest until built).
int set_tracking_buffers_for_slaves = 0;
// Per recursion level, the sector's terminals (no recursion runs).
int* ___rec_ntax = nullptr;
// The tracking chart (not laid out until sectorial searches are).
int* sectsch_tracking_chart = nullptr;
int sectsch_tracking_limit = 0;
// Sector terminals when the whole tree is searched in place of a sector.
int ntax_for_sl_n_lands = 0;
// The reduced packing: nothing is packed, every sector is refused.
int pack_reduced_data(int) { return 0; }
