// Stand-ins for character dependences, at rest until they are built.
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"

// No set of ambiguous homology can be defined yet, so no character has one.
void is_a_possible_homolog_of(int, int c) {
  std::string who = std::to_string(c);
  if (charnames && charnames[c]) who += fmt(" (%s)", charnames[c]);
  myerr(
      "Character %s has no ambiguous homology.\nAmbiguous homologies must be defined *before*\nreferencing potential "
      "homologizations.",
      who);
}
// User maximum states of step-matrix characters: the numbers of states stay as they are.
void follow_user_maximum_states() {}
// Serial homologs, user costs of combinations and sets of ambiguous homology cannot be defined yet.
void link_serial_homologs() { errmsg("Serial homologs are not available yet"); }
void define_user_nuc_costs() { errmsg("User costs of combinations are not available yet"); }
void read_list_of_all_inapplicable_sets() { errmsg("Sets of ambiguous homology are not available yet"); }
void read_ambaln() { errmsg("Sets of ambiguous homology are not available yet"); }
// Only sets of ambiguous homology add to a complex's minimum, and none can be defined yet.
double xnuc_minimum_extra(int) { return 0; }
// Sets of ambiguous homology cannot be defined yet, so their costs can be neither read nor written.
void read_ustranscosts() {
  errmsg(
      "Cannot read transformation costs between parts \nof ambiguous homology unless you have read data AND\ndefined "
      "groups of characters of ambiguous homology!");
}
void save_ustranscosts() {}
// No sets of ambiguous homology can be defined yet: every reference names none.
AmbalnSet* get_an_ambaln_set(const char*) {
  const int n = gtnu();
  if (n >= 0) myerr("No alignment set %i", n);
  getdastr();
  errmsg("No alignment set named", cmdname);
}
// The packing of complexes for searches: refused, so that no search runs
// with complexes before their search-time passes exist.
void do_nuc_pack() { errmsg("Searches with complexes of dependent characters are not available yet"); }
// Complexes in searches: never packed (above), so the passes find no steps,
// sets or fits of complexes to work out, copy or clear.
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
// Sets of ambiguous homology as scripts read them: none exist yet, so no
// member position is ever asked for.
int* ismembnum = nullptr;
AmbalnSet* ambalnbase = nullptr;
int ambalnbassiz = 0;
AmbalnPlace* antiambaln = nullptr;
