// Script functions that read the complexes of dependent characters: their
// members, recoded states and costs, the recoded states of terminals, how a
// recoded state maps to the states of each member, the complex of a
// character, the alignment of a character of ambiguous homology, and, while
// the reconstructions of a complex are iterated, the steps of each member.
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "optim/optim.h"
#include "pico/pico.h"
#include "pico/program_library.h"

namespace pico {

namespace {

// Answers script queries about complexes by checking integer arguments and then reading one value
// from xnuc or asking a routine for it. Most functions go through complex_arg, which refreshes the
// tables before it tests the index. Current picks the refresh: grouping runs find_nuclei and
// serves the member list, while optimisation runs optmem and comes before combinations, costs or
// combs are read. Bad arguments mostly end in a script error, but some lookups that find nothing
// give -1 or 0. The step query relies instead on an iteration of reconstructions already under
// way.
enum class Current { grouping, optimisation };

// The complex argument N checked (after the data and the complexes made
// current); negative is worded by the caller.
const NucleusRecord& complex_arg(Parser& p, int n, Current from, const char* negative) {
  pico_parse_state = &p;
  if (!datatag) library_fail(p, "Need dataset!");
  if (from == Current::grouping)
    find_nuclei();
  else
    optmem();
  // The bounds are tested only after the refresh, because that call can change inappnucs and xnuc.
  // With two complexes, 2 stops here, -1 passes on to the caller's own message, and 0 and 1 are
  // accepted.
  if (n >= inappnucs || !xnuc) library_fail(p, "Wrong nucleus number");
  if (n < 0) library_fail(p, negative);
  return xnuc[n];
}

// Returns m unchanged once it lies in 0 to members - 1, so the result can index chars or a row of
// combs directly. The wording names nucmember() for other callers too.
int member_arg(Parser& p, const NucleusRecord& k, int m) {
  if (m < 0) library_fail(p, "Both arguments to nucmember() must be >= 0");
  if (m >= k.members) library_fail(p, "Nucleus does not have that many characters");
  return m;
}

}  // namespace

Value NucSizeFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int n = num_arg(p, a[0]);
  return int_value(pc, complex_arg(p, n, Current::grouping, "Argument to nucsize() must be >= 0").members);
}

Value NucMemberFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int n = num_arg(p, a[0]), m = num_arg(p, a[1]);
  const NucleusRecord& k = complex_arg(p, n, Current::grouping, "Both arguments to nucmember() must be >= 0");
  return int_value(pc, k.chars[member_arg(p, k, m)]);
}

Value NucMaxstateFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int n = num_arg(p, a[0]);
  // Recoded states count from 0, so a complex with 6 combinations answers 5.
  return int_value(pc, complex_arg(p, n, Current::optimisation, "Wrong nucleus number").combinations - 1);
}

Value NucCostFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int n = num_arg(p, a[0]), from = num_arg(p, a[1]), to = num_arg(p, a[2]);
  const NucleusRecord& k = complex_arg(p, n, Current::optimisation, "Wrong nucleus number");
  if (from < 0 || to < 0) library_fail(p, "Cannot do negative morphotypes!");
  if (from >= k.combinations || to >= k.combinations) library_fail(p, "Nucleus doesn't have that many states");
  return int_value(pc, k.costs[from][to]);
}

Value NucHasCombFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int n = num_arg(p, a[0]), t = num_arg(p, a[1]), s = num_arg(p, a[2]);
  const NucleusRecord& k = complex_arg(p, n, Current::optimisation, "Wrong nucleus number");
  if (t < 0 || t >= nt) library_fail(p, "Wrong taxon number");
  if (s < 0) library_fail(p, "Combination is negative");
  // A state past the end is a plain "no" here, not an error as in NucCostFunc. Returning early
  // also keeps s within the combinations when the taxon is looked up.
  if (s >= k.combinations) return int_value(pc, 0);
  return int_value(pc, nucleus_taxon_may_have(n, t, s) ? 1 : 0);
}

Value NucToStateFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int n = num_arg(p, a[0]), m = num_arg(p, a[1]), s = num_arg(p, a[2]);
  const NucleusRecord& k = complex_arg(p, n, Current::optimisation, "Both arguments to nucmember() must be >= 0");
  member_arg(p, k, m);
  if (s < 0 || s >= k.combinations) library_fail(p, "No such state in nucleus");
  // The row is the recoded state and the column is the member's position in the complex, not its
  // character number. Both indexes were bounded above.
  return int_value(pc, k.combs[s][m]);
}

Value IsinNucFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int c = num_arg(p, a[0]);
  pico_parse_state = &p;
  CheckCharNum(c, p);
  find_nuclei();
  // -1 means that the character is in no complex, or that there are no complexes at all.
  return int_value(pc, inappnucs > 0 && isinnuc ? isinnuc[c] : -1);
}

Value CharAlnToFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int c = num_arg(p, a[0]), s = num_arg(p, a[1]);
  pico_parse_state = &p;
  if (c < 0 || c >= nc || !datatag) library_fail(p, fmt("No character %i", c));
  optmem();
  const int n = inappnucs > 0 && isinnuc ? isinnuc[c] : -1;
  // Each table is tested before it is indexed, and n must name an existing complex before xnuc[n]
  // is read. A character without an alignment set gives -1, whatever s is.
  if (n < 0 || n >= inappnucs || !xnuc || !have_ambaln || !antiambaln || antiambaln[c].set < 0)
    return int_value(pc, -1);
  const NucleusRecord& k = xnuc[n];
  if (s < 0 || s >= k.combinations) myerr("No state %i in nucleus (=complex) of char. %i", s, c);
  // At level 0 the character answers with its own number, so neither its member position nor the
  // combinations are consulted.
  if (antiambaln[c].level == 0) return int_value(pc, c);
  const int member = ismembnum ? ismembnum[c] : -1;
  if (member < 0 || member >= k.members) return int_value(pc, -1);
  // A stored -3 gives character 0 and -8 gives character 5, while -2 and anything higher give -1.
  const int v = k.combs[s][member];
  // -3 - c: aligned to character c; -2: to none.
  return int_value(pc, v <= -3 ? -v - 3 : -1);
}

Value NucMemStepsFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int m = num_arg(p, a[0]);
  pico_parse_state = &p;
  // Outside an iteration n becomes -1, which the next test turns into an error. This function does
  // no refresh of its own and takes the complex from the iteration, so the script passes only the
  // member.
  const int n = links_needs.iterating_reconstructions() ? nucleus_being_iterated() : -1;
  if (n < 0 || n >= inappnucs || !xnuc)
    library_fail(p, "\nFunction nucmemsteps() can only be run\nfrom function(s) called by iternucrecs()");
  if (m < 0) library_fail(p, "Member must be positive");
  if (m >= xnuc[n].members) library_fail(p, "Nucleus does not have that many members");
  return int_value(pc, static_cast<int64_t>(cost_of_this_nuc_iteration(m)));
}

}  // namespace pico
