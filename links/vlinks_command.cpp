// The vlinks command: shows what the link definitions produce (the listing,
// a summary of the complexes, their recoded states and cost matrices, the
// recoded state of a combination and the cost between two recoded states),
// checks terminals and internal nodes against the rules, rewrites offending
// terminals, and writes the definitions back as commands. The options that
// show recoded states first recode and lay out the complexes as scoring
// does, so that what is shown is what trees are scored with.
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"

namespace {

// The warning of counting combinations that must be stored is given once per program run.
bool warned_counting_stores = false;

// Option "-": the complexes and their characters.
void show_summary() {
  find_nuclei();
  if (!inappnucs) {
    joinem("No active character links\n");
    return;
  }
  joinem("\n", "Summary: \n", inappnucs == 1 ? std::string("  One Complex") : fmt("  %i Complexes", inappnucs),
         " of linked/inapplicable characters");
  for (int k = 0; k < inappnucs; ++k) {
    // Members are kept in ascending order of character.
    std::string line = fmt("\n    Complex %i: ", k);
    for (int m = 0; m < xnuc[k].members; ++m) line += fmt("%i, ", xnuc[k].chars[m]);
    joinem(line);
  }
  joinem("\n");
}

// Whether some active terminal fits no recoded state of its complex (the
// report of the offenders silenced).
bool terminals_offend() {
  const Keep<int> quiet(autofix_rule_violations, 1);
  bool offend = false;
  for (int k = 0; k < inappnucs; ++k)
    if (xnuc[k].combs && !check_taxon_legality(k, 0)) offend = true;
  return offend;
}

// Optimisation memory that this command built without the rule check of
// terminals goes when the command ends (also on an error) if some terminal
// breaks the rules: scoring would take it as checked.
struct UncheckedMemory {
  bool release = false;
  UncheckedMemory() = default;
  UncheckedMemory(const UncheckedMemory&) = delete;
  UncheckedMemory& operator=(const UncheckedMemory&) = delete;
  ~UncheckedMemory() {
    if (release) wipetag(&opttag);
  }
};

// The complexes recoded and laid out for scoring given trees, with the
// triangle checks of the cost matrices (and so the rule check of terminals)
// left out; nothing is done while the optimisation memory is held, as it is
// then what scoring uses.
void recode_as_scoring_does(UncheckedMemory& unchecked) {
  const Keep<int> trian(skip_trian_check, 1);
  if (opttag) return;
  inappnucs = 0;
  optmem();
  unchecked.release = terminals_offend();
}

// A complex number read from the command input, which must name a complex;
// what: the message when there are too few (the full form names the range).
int read_complex(bool full_message) {
  const int n = gtnu();
  if (n < 0) errmsg("No complex specified");
  if (n >= inappnucs) {
    if (full_message) myerr("Only %i complexes (0-%i) have been defined\n", inappnucs, inappnucs - 1);
    myerr("Only %i complexes", inappnucs);
  }
  return n;
}

// Option "/": every terminal checked; with ">" G, offenders go to taxon group G.
void check_terminals() {
  reporviols = 0;
  uint32_t groups = 0;
  if (gotc('>')) {
    const int g = gtnu();
    if (g < 0 || g > 31) errmsg("Indicate a taxon group (0-31) to save terminals violating rules");
    mark_taxon_group_defined(g);
    groups = uint32_t{1} << g;
  }
  bool offenders = false;
  for (int k = 0; k < inappnucs; ++k)
    if (xnuc[k].combs && !check_taxon_legality(k, groups)) offenders = true;
  if (!offenders) joinem("All taxa have allowed combinations of states\n");
}

void show_recoded_states(int k, bool count_only) {
  const NucleusRecord& x = xnuc[k];
  if (count_only) {
    joinem(fmt("Complex %i (%i chars.): %i states\n", k, x.members, x.combinations));
    return;
  }
  joinem(fmt("Complex %i (%i chars., yields %i states, %i steps is no homoplasy):\n", k, x.members, x.combinations,
             x.mincost - x.mandatory_extra));
  joinem("State ");
  for (int m = 0; m < x.members; ++m) ashorcname(x.chars[m]);
  for (int s = 0; s < x.combinations && x.combs; ++s) {
    joinem("\n", fmt(" %4i ", s));
    for (int m = 0; m < x.members; ++m) ashorsname(x.chars[m], x.combs[s][m], 1);
  }
  joinem("\n");
}

// Option "!" (count_only: doubled): the recoded states of one complex or of all.
void recoded_states(bool count_only) {
  UncheckedMemory unchecked;
  {
    bool store = !count_only;
    if (count_only && auto_correct_unobs_applics) {
      // New states of unobserved applicables are found from the stored combinations.
      store = true;
      if (!warned_counting_stores) {
        warned_counting_stores = true;
        warnem(
            "To count the combinations only, together with\nreplacement of missing entries to avoid homoplasy,\nit "
            "is necessary to store all combinations; note that\nthis cannot be done for more than 32,767 "
            "combinations\n");
      }
    }
    const Keep<int> trian(skip_trian_check, 1);
    const Keep<int> storing(skip_the_storing, store ? 0 : 1);
    if (!opttag) {
      inappnucs = 0;
      optmem();
      // Counted complexes have no tables that scoring could use.
      if (count_only)
        wipetag(&opttag);
      else
        unchecked.release = terminals_offend();
    }
  }
  if (!inappnucs) errmsg("No complexes of dependent characters defined!");
  int first = 0, end = inappnucs;
  if (is_digit(peep())) {
    first = read_complex(true);
    end = first + 1;
  }
  for (int k = first; k < end; ++k) show_recoded_states(k, count_only);
}

// Option "=": the cost matrix of one complex or of all.
void show_cost_matrices() {
  int first = 0, end = inappnucs;
  if (is_digit(peep())) {
    first = gtnu();
    if (first >= inappnucs) myerr("Only %i complexes (0-%i) have been defined\n", inappnucs, inappnucs - 1);
    end = first + 1;
  }
  for (int k = first; k < end; ++k) {
    const NucleusRecord& x = xnuc[k];
    if (!x.costs) continue;
    std::string head = fmt("\nComplex %i, costs:\n", k) + "from\\to  ";
    for (int j = 0; j < x.combinations; ++j) head += fmt("%3i ", j);
    joinem(head);
    for (int i = 0; i < x.combinations; ++i) {
      std::string row = fmt("\n %3i     ", i);
      for (int j = 0; j < x.combinations; ++j) row += fmt("%3i ", x.costs[i][j]);
      joinem(row);
    }
    joinem("\n");
  }
}

// Option ">": the members' states in two recoded states and the cost between them.
void show_one_cost() {
  const int k = read_complex(false);
  const NucleusRecord& x = xnuc[k];
  const int from = gtnu();
  const int to = gtnu();
  if (from < 0 || to < 0) errmsg("No states specified");
  if (from >= x.combinations || to >= x.combinations || !x.combs || !x.costs) errmsg("Not that many states");
  joinem(fmt("   Character   From %-4i     To %i\n  ", from, to));
  for (int m = 0; m < x.members; ++m) {
    const int c = x.chars[m];
    ashorcname(c);
    joinem(" ");
    ashorsname(c, x.combs[from][m], 1);
    joinem("   ");
    ashorsname(c, x.combs[to][m], 1);
    joinem("\n  ");
  }
  joinem(fmt("TOTAL COST: %i\n", x.costs[from][to]));
}

// Option "<": the recoded states of a complex that give the named characters the named states.
void show_recoded_combination() {
  const int k = read_complex(false);
  const NucleusRecord& x = xnuc[k];
  check_proper_names(true);
  // Per member the state asked (-1 none asked, -2 inapplicable).
  std::vector<int> asked(static_cast<size_t>(x.members), -1);
  bool any = false;
  while (peep() != ';' && peep() != EOF) {
    const int c = acharnum();
    int at = -1;
    for (int m = 0; m < x.members; ++m)
      if (x.chars[m] == c) at = m;
    if (at < 0) myerr("Character %i is not in complex %i", c, k);
    const uint32_t set = astateset(c);
    if (set & (set - 1)) myerr("Must specify a single state for char. %i", c);
    asked[static_cast<size_t>(at)] = set ? state_index_of(static_cast<int>(set)) : -2;
    any = true;
    if (!gotc('&') && peep() != ';') errmsg("Expected \"&\" after state name/number");
  }
  if (!any) errmsg("No character specified...");
  std::vector<int> matches;
  for (int s = 0; s < x.combinations && x.combs; ++s) {
    bool fits = true;
    for (int m = 0; m < x.members && fits; ++m) {
      const int want = asked[static_cast<size_t>(m)];
      const int e = x.combs[s][m];
      if (want == -2)
        fits = e < 0;
      else if (want >= 0)
        fits = e == want;
    }
    if (fits) matches.push_back(s);
  }
  if (matches.empty()) {
    joinem("\nSet of character states does not correspond to any recoded state\n");
    return;
  }
  std::string line = "\nSet of character states is recoded as ";
  if (matches.size() == 1) {
    line += fmt(" %i", matches[0]);
  } else {
    line += fmt("%i", matches[0]);
    for (size_t i = 1; i + 1 < matches.size(); ++i) line += fmt(", %i", matches[i]);
    line += fmt(", or %i", matches.back());
  }
  joinem(line, "\n");
}

}  // namespace

void vlinkscom() {
  if (!xlinks_allowed || !LinkList || !datatag)
    errmsg("You cannot view links unless you have read data and allowed links");
  wipetag(&schtag);
  const int p = peep();
  if (p == ';' || p == EOF || is_digit(p)) {
    find_nuclei();
    show_curlinks();
    return;
  }
  const int option = gtnb();
  switch (option) {
    case '-':
      show_summary();
      return;
    case '*':
      find_nuclei();
      save_curlinks();
      save_nucusercosts();
      return;
    case '\\':
      test_ind_ancestors();
      return;
    case '|':
      fix_offending_terminals(gotc('|'));
      return;
    case '!':
      recoded_states(gotc('!') != 0);
      return;
    case '&':
      data_kind(CharKind::lik).show_complex_tables();
      return;
    default:
      break;
  }
  UncheckedMemory unchecked;
  recode_as_scoring_does(unchecked);
  switch (option) {
    case '/':
      check_terminals();
      return;
    case '=':
      show_cost_matrices();
      return;
    case '>':
      show_one_cost();
      return;
    case '<':
      show_recoded_combination();
      return;
    default:
      // Another option character: the complexes recoded, nothing shown.
      return;
  }
}
