// Stand-ins for character dependences, at rest until they are built.
#include "core/core.h"
#include "data/data.h"
#include "links/links.h"

// Implied weighting of complexes is refused by their down pass, so none has a concavity to set.
void set_all_nuclei_kas() {}
// Only sets of ambiguous homology add to a complex's minimum, and none can be defined yet.
double xnuc_minimum_extra(int) { return 0; }
// No complexes whose steps could go to weighting sets.
void redirect_linked_steps_to_sets() {}
// The packing of complexes for searches: refused, so that no search runs
// with complexes before their search-time passes exist.
void do_nuc_pack() { errmsg("Searches with complexes of dependent characters are not available yet"); }
// Complexes in searches: never packed (above), so the passes find no steps,
// sets or fits of complexes to reset, work out, copy or clear.
void reset_all_nuc_steps() {}
int inappdodn(int, int) { return 0; }
void inappdoup(int) {}
void copy_nuclei_root_states() {}
void clear_nuclei_final_states(int) {}
int total_xtomin = 0;
double add_nuclei_fits(double f, int) { return f; }
// Move checkers: no complexes are packed for searches, none adds to the cost of a move.
double score_checker_standard_inapps(int, int, int, int, double cost, double) { return cost; }
double double_score_checker_standard_inapps(int, int, int, double cost, double) { return cost; }
double score_checker_piwe_inapps(int, int, int, int, double cost, double) { return cost; }
double double_score_checker_piwe_inapps(int, int, int, double cost, double) { return cost; }
// Implied weighting at clips: no complexes packed, no steps to take out or give back.
double check_piwe_clip_inapps(int, int, int, double fit) { return fit; }
void check_piwe_unclip_inapps(int, int, int) {}
double check_full_score_piwe_inapps(int, int, int) { return 0; }
// No complexes are packed for searches, so none supports a branch there.
int sch_support_from_nucs(int, int, int) { return 0; }
// No complexes packed for searches to bring up to date after a tree edit.
void reoptimize_nuclei(int, int, int, int*, int) {}
// Member positions of complexes, filled by the grouping once it lists the sets' members.
int* ismembnum = nullptr;
