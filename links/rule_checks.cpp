// Checks of the rules against the data: every terminal must fit some recoded
// state of each complex (the offenders are listed with the least changes
// that would make them legal), internal nodes reconstructed with the members
// as independent characters are checked the same way, and on request the
// entries of offending terminals are rewritten with a valid combination
// chosen at random.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"
#include "output/output.h"

int reporviols = 0;
int autofix_rule_violations = 0;
int very_random_replacement = 0;

namespace {

// A cell holds inapplicable or missing: every state bit but the top one set.
bool inapplicable_or_missing(uint32_t cell) { return (cell & INAPPSET) == INAPPSET; }

// The bit that marks inapplicable in the rows of internal nodes.
uint32_t inapplicable_bit() { return MISSING & ~static_cast<uint32_t>(INAPPSET); }

// A cell of an internal node that is exactly inapplicable or exactly missing.
bool node_cell_blank(uint32_t cell) { return cell == INAPPSET || cell == MISSING || cell == inapplicable_bit(); }

// The member position of character c in complex x (-1: not a member).
int member_position(const NucleusRecord& x, int c) {
  for (int k = 0; k < x.members; ++k)
    if (x.chars[k] == c) return k;
  return -1;
}

bool is_state_entry(int e) { return e >= 0 && e < 32; }

// The cell of the row of node v for character c (taxa and internal nodes).
uint32_t row_cell(int v, int c, bool internal) { return internal ? node_row_cell(v, c) : matrix_cell(v, c); }

// Member k's cell of row v agrees with recoded state s of complex x.
bool member_agrees(const NucleusRecord& x, int v, int s, int k, bool internal) {
  const int e = x.combs[s][k];
  const uint32_t cell = row_cell(v, x.chars[k], internal);
  if (internal) {
    if (e < 0 || e >= new_state_mark) return node_cell_blank(cell);
    if (!is_state_entry(e)) return false;
    return ((cell >> e) & 1u) || cell == INAPPSET || cell == inapplicable_bit();
  }
  if (is_state_entry(e)) return ((cell >> e) & 1u) || inapplicable_or_missing(cell);
  if (e == -1 || e >= new_state_mark || e == -2) return inapplicable_or_missing(cell);
  // A part that stands for base character b: b's cell blank, and the part
  // holding the state the combination gives to b.
  const int b = -e - 3;
  if (!inapplicable_or_missing(row_cell(v, b, false))) return false;
  const int p = member_position(x, b);
  const int be = p < 0 ? -1 : x.combs[s][p];
  if (!is_state_entry(be)) return true;
  return ((cell >> be) & 1u) != 0;
}

bool row_agrees(const NucleusRecord& x, int v, int s, bool internal) {
  for (int k = 0; k < x.members; ++k)
    if (!member_agrees(x, v, s, k, internal)) return false;
  return true;
}

bool row_fits_some_state(const NucleusRecord& x, int v, bool internal) {
  for (int s = 0; s < x.combinations; ++s)
    if (row_agrees(x, v, s, internal)) return true;
  return false;
}

// The members of taxon t that disagree with recoded state s.
std::vector<int> disagreeing(const NucleusRecord& x, int t, int s) {
  std::vector<int> out;
  for (int k = 0; k < x.members; ++k)
    if (!member_agrees(x, t, s, k, false)) out.push_back(k);
  return out;
}

bool has_alignment_parts(const NucleusRecord& x) {
  for (int s = 0; s < x.combinations; ++s)
    for (int k = 0; k < x.members; ++k)
      if (x.combs[s][k] <= -2) return true;
  return false;
}

// The least changes that make taxon t legal for complex x: the states with
// the fewest disagreeing members, each written as its members' wanted entries.
std::string minimal_changes(const NucleusRecord& x, int t) {
  std::vector<std::vector<int>> lists(static_cast<size_t>(x.combinations));
  size_t fewest = static_cast<size_t>(x.members) + 1;
  for (int s = 0; s < x.combinations; ++s) {
    lists[static_cast<size_t>(s)] = disagreeing(x, t, s);
    fewest = std::min(fewest, lists[static_cast<size_t>(s)].size());
  }
  std::vector<int> kept;
  auto same_changes = [&](int a, int b) {
    const std::vector<int>& la = lists[static_cast<size_t>(a)];
    if (la != lists[static_cast<size_t>(b)]) return false;
    for (int k : la)
      if (x.combs[a][k] != x.combs[b][k]) return false;
    return true;
  };
  for (int s = 0; s < x.combinations; ++s) {
    if (lists[static_cast<size_t>(s)].size() != fewest) continue;
    if (std::any_of(kept.begin(), kept.end(), [&](int k) { return same_changes(k, s); })) continue;
    kept.push_back(s);
  }
  std::string out;
  if (kept.size() > 1 && has_alignment_parts(x)) {
    kept = {kept[static_cast<size_t>(std::rand()) % kept.size()]};
    out = "e.g. ";
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += "; or ";
    const int s = kept[i];
    bool first = true;
    for (int k : lists[static_cast<size_t>(s)]) {
      if (!first) out += ";";
      first = false;
      const int e = x.combs[s][k];
      out += is_state_entry(e) ? fmt("%i:%i", x.chars[k], e) : fmt("%i:-", x.chars[k]);
    }
  }
  return out;
}

void report_offender(int n, int t) {
  if (!reporviols) {
    joinem("\nIllegal state combinations found in some terminals:\n\n");
    joinem(report_status ? "   Complex     Taxon               Changes needed (minimal)\n  "
                           "---------------------------------------------------------\n"
                         : "   Complex     Taxon \n  -----------------------------------------\n");
    reporviols = 1;
  }
  const std::string name = taxname[t];
  if (report_status)
    joinem(fmt("  %4i    %4i %-20s", n, t, name.substr(0, 20)), minimal_changes(xnuc[n], t), "\n");
  else
    joinem(fmt("  %4i    %4i %s", n, t, name), "\n");
}

// What the fix has printed so far.
struct FixReport {
  bool complex_started = false;
  bool taxon_started = false;
};

// Writes value into the cell of taxon t and character c, reporting the change
// (state -1: a missing entry).
void rewrite_cell(int n, int t, int c, uint32_t value, int state, FixReport& rep) {
  set_matrix_cell(t, c, value);
  charcodes[c].changed = 1;
  report_mat_subs(n, rep.complex_started, rep.taxon_started, t, c, state);
  rep.complex_started = rep.taxon_started = true;
}

// Writes recoded state s of complex n into the row of taxon t; whether some
// cell changed.
bool write_state(int n, int t, int s, FixReport& rep) {
  const NucleusRecord& x = xnuc[n];
  bool changed = false;
  auto to_missing = [&](int c) {
    if (inapplicable_or_missing(matrix_cell(t, c))) return;
    rewrite_cell(n, t, c, MISSING, -1, rep);
    changed = true;
  };
  for (int k = 0; k < x.members; ++k) {
    const int c = x.chars[k];
    const int e = x.combs[s][k];
    const uint32_t cell = matrix_cell(t, c);
    if (is_state_entry(e)) {
      if (cell != (1u << e)) {
        rewrite_cell(n, t, c, 1u << e, e, rep);
        changed = true;
      }
    } else if (e == -1 || e == -2 || e >= new_state_mark) {
      // A new state of an unobserved applicable stands for a cell the rules
      // want applicable but the data leave open: a missing entry.
      to_missing(c);
    } else {
      const int b = -e - 3;
      to_missing(b);
      if (member_agrees(x, t, s, k, false)) continue;
      const int p = member_position(x, b);
      const int be = p < 0 ? -1 : x.combs[s][p];
      if (is_state_entry(be))
        rewrite_cell(n, t, c, 1u << be, be, rep);
      else
        rewrite_cell(n, t, c, MISSING, -1, rep);
      changed = true;
    }
  }
  return changed;
}

// The recoded state that replaces an offending row of taxon t: any state
// (very_random_replacement), else one of those with the fewest disagreements.
int replacement_state(const NucleusRecord& x, int t) {
  if (very_random_replacement) return std::rand() % x.combinations;
  std::vector<int> best;
  size_t fewest = static_cast<size_t>(x.members) + 1;
  for (int s = 0; s < x.combinations; ++s) {
    const size_t d = disagreeing(x, t, s).size();
    if (d < fewest) {
      fewest = d;
      best.clear();
    }
    if (d == fewest) best.push_back(s);
  }
  return best[static_cast<size_t>(std::rand()) % best.size()];
}

}  // namespace

int check_taxon_legality(int n, uint32_t groups) {
  const NucleusRecord& x = xnuc[n];
  int ok = 1;
  for (int t = 0; t < nt; ++t) {
    if (!taxact[t] || row_fits_some_state(x, t, false)) continue;
    ok = 0;
    if (groups && taxgroup) taxgroup[t] |= groups;
    if (!autofix_rule_violations) report_offender(n, t);
  }
  return ok;
}

int check_HTU_legality(int n, const int* tree) {
  const NucleusRecord& x = xnuc[n];
  int ok = 1;
  const int last = tree[nt] > nt && tree[nt] <= nodz ? tree[nt] - 1 : nodz - 1;
  for (int v = last; v >= nt; --v) {
    if (v != nt && tree[v] == 0) continue;
    if (row_fits_some_state(x, v, true)) continue;
    ok = 0;
    if (!nodmsg) continue;
    std::string label = nodmsg[v] ? nodmsg[v] : "";
    if (!label.empty()) label += ",";
    label += std::to_string(n);
    char* copy = static_cast<char*>(loram(label.size() + 1));
    std::copy(label.c_str(), label.c_str() + label.size() + 1, copy);
    nodmsg[v] = copy;
  }
  return ok;
}

void report_mat_subs(int n, bool started, bool same_taxon, int taxon, int character, int state) {
  if (!report_status) return;
  if (!started) joinem(fmt("\nComplex %i:\n   ", n));
  if (!same_taxon) {
    std::string name = taxname[taxon];
    if (max_namesize_on_output > 0 && static_cast<int>(name.size()) > max_namesize_on_output)
      name.resize(static_cast<size_t>(max_namesize_on_output));
    joinem(fmt("  %20s ", name));
  } else {
    joinem(", ");
  }
  joinem(state >= 0 ? fmt("%i:%i", character, state) : fmt("%i:?", character));
}

void autofix_complexes() {
  int fixed = 0;
  for (int n = 0; n < inappnucs; ++n) {
    const NucleusRecord& x = xnuc[n];
    if (!x.combs || x.combinations < 1) continue;
    FixReport rep;
    for (int t = 0; t < nt; ++t) {
      if (row_fits_some_state(x, t, false)) continue;
      rep.taxon_started = false;
      if (write_state(n, t, replacement_state(x, t), rep) && report_status) joinem("\n   ");
    }
    if (rep.complex_started) ++fixed;
  }
  if (fixed) derived_values_out_of_date();
  if (!fixed)
    joinem(fmt("All %i complexes are fine (i.e. legitimate combinations only)\n", inappnucs));
  else if (!report_status)
    joinem(fmt("Fixed %i of %i complexes (arbitrarily chose legitimate combinations)\n", fixed, inappnucs));
}

void rule_violation_msg(int count) {
  if (report_status) joinem("  -----------------------------------------", "----------------");
  joinem("\n");
  myerr(
      "\nCannot optimize trees if some terminals violate rules; the\ncurrent rules are violated for %i complex(es). To "
      "fix this,\nyou can (a) change the entries for the offending terminals\nso that they obey the rules you "
      "created; (b) change the rules\nso that all terminals fulfill them; or (c) deactivate the\ncharacters with the "
      "offending combinations.\n\nAlternatively, you can fix the matrix using \"vlinks|;\" --but\nthis will randomly "
      "select some character combination that \nfulfills the current rules, for each offending terminal.\n",
      count);
}

void check_terminals_or_fix() {
  reporviols = 0;
  // Triangle checks off (vlinks building what it shows): no check unless a
  // fix was asked for.
  if (skip_trian_check && !autofix_rule_violations) return;
  int offending = 0;
  for (int k = 0; k < inappnucs; ++k)
    if (!check_taxon_legality(k, 0)) ++offending;
  if (!autofix_rule_violations) {
    if (offending) rule_violation_msg(offending);
    return;
  }
  autofix_complexes();
  autofix_rule_violations = 0;
}

void fix_offending_terminals(int very_random) {
  very_random_replacement = very_random ? 1 : 0;
  reporviols = 0;
  release_link_buffers();
  if (opttag || schtag) return;
  randinit();
  {
    // Whatever stops the fix, the next scoring checks the terminals again
    // and refuses offenders instead of rewriting them, and the links are
    // switched as they were.
    const Keep<int> trian(skip_trian_check, 1);
    const Keep<int> fix(autofix_rule_violations, 1);
    const Keep<int> links_on(link_settings.disable_existing_links, 0);
    optmem();
  }
  // The complexes and the scoring memory worked out again from the fixed data.
  release_link_buffers();
  const Keep<char> quiet = keep_report_status(0);
  const Keep<int> trian(skip_trian_check, 1);
  optmem();
}
