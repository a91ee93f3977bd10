// The vlinks command: shows what the link definitions produce, recoded
// exactly as scoring recodes them: a summary of the complexes, their
// recoded states and cost matrices, the cost of one transformation and the
// recoded states of a combination of member states.
#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"
#include "search/search.h"

namespace {

// Optimisation memory built by the command with the rule check of terminals
// left out: given back when the command ends (or stops), so that the next
// scoring builds it again with the check.
struct UncheckedLayout {
  bool built = false;
  ~UncheckedLayout() {
    if (built) wipetag_held(&opttag);
  }
};

// Recodes the complexes and lays out their buffers for given trees, the
// triangle checks and the rule check of terminals switched off for the call.
void recode_for_viewing(UncheckedLayout& layout) {
  const Keep<int> no_triangle(skip_trian_check, 1);
  if (opttag) return;
  optmem();
  layout.built = true;
}

// A character in the 10 columns of the tables: a blank, then its name cut
// to 10 characters and padded, or its number.
std::string character_field(int c) {
  if (charnames && charnames[c] && *charnames[c]) return fmt(" %-10s", std::string(charnames[c]).substr(0, 10));
  return fmt(" %-10i", c);
}

// A member entry of a recoded state: its state name or number, "-" for
// inapplicable, "*" and the number for a new state of an unobserved applicable.
std::string entry_text(int c, int e) {
  if (e == -1) return "-";
  if (e >= new_state_mark) return fmt("*%i", e - new_state_mark);
  if (e < 0) return "?";
  if (statenames && statenames[c] && e < states_of(c) && statenames[c][e] && *statenames[c][e]) return statenames[c][e];
  return std::to_string(e);
}

// Complex number N read from the input, which must be below the number of complexes.
int complex_number() {
  const int n = gtnu();
  if (n < 0 || n >= inappnucs) myerr("Only %i complexes (0-%i) have been defined\n", inappnucs, inappnucs - 1);
  return n;
}

void show_summary() {
  find_nuclei();
  if (!inappnucs) {
    joinem("No active character links\n");
    return;
  }
  joinem("\nSummary: \n");
  joinem(inappnucs == 1 ? std::string("  One Complex") : fmt("  %i Complexes", inappnucs));
  joinem(" of linked/inapplicable characters");
  for (int k = 0; k < inappnucs; ++k) {
    std::vector<int> members(xnuc[k].chars, xnuc[k].chars + xnuc[k].members);
    std::sort(members.begin(), members.end());
    std::string line = fmt("\n    Complex %i: ", k);
    for (int c : members) line += fmt("%i, ", c);
    joinem(line);
  }
  joinem("\n");
}

void show_recoded_states(bool count_only) {
  UncheckedLayout layout;
  {
    const Keep<int> no_triangle(skip_trian_check, 1);
    const Keep<int> counting(skip_the_storing, count_only && !auto_correct_unobs_applics ? 1 : 0);
    if (count_only && auto_correct_unobs_applics) {
      static bool warned = false;
      if (!warned)
        warnem(
            "To count the combinations only, together with\nreplacement of missing entries to avoid homoplasy,\nit is "
            "necessary to store all combinations; note that\nthis cannot be done for more than 32,767 "
            "combinations\n");
      warned = true;
    }
    if (!opttag) {
      if (skip_the_storing) {
        pack_inapp_nuclei();
      } else {
        optmem();
        layout.built = true;
      }
    }
  }
  int first = 0, last = inappnucs;
  if (peep() >= '0' && peep() <= '9') {
    if (!inappnucs) errmsg("No complexes of dependent characters defined!");
    first = complex_number();
    last = first + 1;
  } else if (!inappnucs) {
    errmsg("No complexes of dependent characters defined!");
  }
  for (int k = first; k < last; ++k) {
    const NucleusRecord& x = xnuc[k];
    if (count_only) {
      joinem(fmt("Complex %i (%i chars.): %i states\n", k, x.members, x.combinations));
      continue;
    }
    joinem(fmt("Complex %i (%i chars., yields %i states, %i steps is no homoplasy):\n", k, x.members, x.combinations,
               x.mincost - x.mandatory_extra));
    std::string line = "State ";
    for (int m = 0; m < x.members; ++m) line += character_field(x.chars[m]);
    joinem(line);
    for (int s = 0; s < x.combinations && x.combs; ++s) {
      line = fmt("\n %4i ", s);
      for (int m = 0; m < x.members; ++m) line += fmt(" %-10s", entry_text(x.chars[m], x.combs[s][m]));
      joinem(line);
    }
    joinem("\n");
  }
}

void show_cost_matrices() {
  UncheckedLayout layout;
  recode_for_viewing(layout);
  int first = 0, last = inappnucs;
  if (peep() >= '0' && peep() <= '9') {
    first = complex_number();
    last = first + 1;
  }
  for (int k = first; k < last; ++k) {
    const NucleusRecord& x = xnuc[k];
    std::string text = fmt("\nComplex %i, costs:\nfrom\\to  ", k);
    for (int j = 0; j < x.combinations; ++j) text += fmt("%3i ", j);
    for (int i = 0; i < x.combinations; ++i) {
      text += fmt("\n %3i     ", i);
      for (int j = 0; j < x.combinations; ++j) text += fmt("%3i ", x.costs[i][j]);
    }
    joinem(text + "\n");
  }
}

void show_one_transformation() {
  UncheckedLayout layout;
  recode_for_viewing(layout);
  const int n = gtnu();
  if (n < 0 || n >= inappnucs) myerr("Only %i complexes", inappnucs);
  const NucleusRecord& x = xnuc[n];
  const int a = gtnu(), b = gtnu();
  if (a < 0 || b < 0) errmsg("No states specified");
  if (a >= x.combinations || b >= x.combinations) errmsg("Not that many states");
  std::string text = fmt("   Character   From %-4i     To %i\n  ", a, b);
  for (int m = 0; m < x.members; ++m) {
    const int c = x.chars[m];
    text += character_field(c) + " " + entry_text(c, x.combs[a][m]) + "   " + entry_text(c, x.combs[b][m]) + "\n  ";
  }
  joinem(text + fmt("TOTAL COST: %i\n", x.costs[a][b]));
}

void show_recoding_of_combination() {
  UncheckedLayout layout;
  recode_for_viewing(layout);
  const int n = gtnu();
  if (n < 0 || n >= inappnucs) myerr("Only %i complexes", inappnucs);
  const NucleusRecord& x = xnuc[n];
  // Per member position the state asked (-2: any; -1: inapplicable).
  std::vector<int> asked(static_cast<size_t>(x.members), -2);
  bool any = false;
  while (peep() != ';') {
    const int c = acharnum();
    int m = 0;
    while (m < x.members && x.chars[m] != c) ++m;
    if (m == x.members) myerr("Character %i is not in complex %i", c, n);
    const uint32_t set = astateset(c);
    if (set & (set - 1)) myerr("Must specify a single state for char. %i", c);
    asked[static_cast<size_t>(m)] = set ? __builtin_ctz(set) : -1;
    any = true;
    if (peep() == ';') break;
    if (!gotc('&')) errmsg("Expected \"&\" after state name/number");
  }
  if (!any) errmsg("No character specified...");
  std::vector<int> found;
  for (int s = 0; s < x.combinations; ++s) {
    bool fits = true;
    for (int m = 0; m < x.members && fits; ++m) {
      const int want = asked[static_cast<size_t>(m)], e = x.combs[s][m];
      if (want == -1) fits = e < 0;
      if (want >= 0) fits = e == want;
    }
    if (fits) found.push_back(s);
  }
  if (found.empty()) {
    joinem("\nSet of character states does not correspond to any recoded state\n");
    return;
  }
  std::string text = "\nSet of character states is recoded as ";
  if (found.size() == 1) {
    text += fmt(" %i", found[0]);
  } else {
    text += std::to_string(found[0]);
    for (size_t i = 1; i + 1 < found.size(); ++i) text += fmt(", %i", found[i]);
    text += fmt(", or %i", found.back());
  }
  joinem(text + "\n");
}

}  // namespace

void vlinkscom() {
  if (!xlinks_allowed || !datatag) errmsg("You cannot view links unless you have read data and allowed links");
  wipetag(&schtag);
  const int c = peep();
  if (c == ';' || (c >= '0' && c <= '9')) errmsg("The listing of links and complexes is not available yet");
  const int option = gtnb();
  switch (option) {
    case '-':
      show_summary();
      return;
    case '!':
      show_recoded_states(gotc('!'));
      return;
    case '=':
      show_cost_matrices();
      return;
    case '>':
      show_one_transformation();
      return;
    case '<':
      show_recoding_of_combination();
      return;
    case '*':
      errmsg("Saving link definitions as commands is not available yet");
    case '\\':
      errmsg("The rule check of trees mapped without dependences is not available yet");
    case '|':
      errmsg("The fix of terminals that break the rules is not available yet");
    case '/':
      errmsg("The check of terminals against the rules is not available yet");
    case '&':
      errmsg("Likelihood tables of complexes are not available yet");
    default: {
      UncheckedLayout layout;
      recode_for_viewing(layout);
      return;
    }
  }
}
