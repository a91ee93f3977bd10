// Stand-ins for the search subsystems, at rest until they are built.
#include "search/search.h"

// Search memory lock tag: nothing held.
unsigned schtag = 0;
double suboptimal = 0.0, relative_suboptimal = 0.0;
int collapse_consensuses = 1, autocollapse_searches = 0;
// Depth of a recursive sectorial search: none.
int ss_recurse_level = 0;
int skip_the_storing = 0, skip_trian_check = 0;
// Prepares the search state before search commands; no search command exists yet.
void precheck(CommandHandler, int) {}
// Undoes search-time state; there is none yet.
void end_of_search() {}
// Undoes resampling state; there is none yet.
void end_of_jak() {}
// Refuses commands while resampling; resampling never runs yet.
void notinjak() {}
// Restores the state saved before a recursive sectorial search; none runs yet.
void reset_pre_recurse_status() {}
// Reads the seed increase per replication; no search uses it yet, so the number is only consumed.
void get_slopy_seeds() { gtnu(); }
// No sectorial search runs: no current tree, score or replication.
int current_treenum = 0, no_reports_yet = 0, current_replication = 0;
double overall_bestscore = 0.0;
// Sectorial searches with user instructions: none running.
int use_user_ss_insts = 0;
// New-technology searches do not exist yet: no parameters to set, no memory to take.
void initialize_autoset() {}
void prepare_ss_recursive_mem() {}
int realntax = 0, realnt = 0, ntax = 0;
// Search memory: not laid out yet, so no node slots and no clade sizes.
int hinod = 0;
int* tnodsize = nullptr;
// Resampling: no replicate trees yet.
int** autosave_jak_trees = nullptr;
int autosave_num_jak_trees = 0;
// Recursive sectorial searches: no trees kept at the first level.
int** giveme_tmpmemtree(int* count, int* taxa) {
  *count = 0;
  *taxa = realntax;
  return nullptr;
}
// No TBR search is running.
int* tbring_a_tree() { return nullptr; }
// No search packing yet: its fit tables have no leading zeros.
int basic_steps() { return 0; }
