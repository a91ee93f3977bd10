// What a character of a set of ambiguous homology shows on a tree last
// optimised: the states of a terminal, read from the recoded states of its
// complex that fit best below its ancestor, and the characters it is
// homologous to at a node ("/(5,7)"), for the mapping and apomorphy reports.
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"

namespace {

bool holds(const uint32_t* set, int s) { return (set[s / 32] >> (s % 32)) & 1u; }

// The place of character c in a set of ambiguous homology whose complex is
// laid out for scoring, or null.
const AmbalnPlace* place_of(int c) {
  if (!antiambaln || c < 0 || c >= nc || antiambaln[c].set < 0) return nullptr;
  if (!isinnuc || !ismembnum || isinnuc[c] < 0 || ismembnum[c] < 0 || !complexes_laid_out()) return nullptr;
  return &antiambaln[c];
}

// The recoded states of complex k at node n. At a terminal that several but
// not all recoded states fit, only those that its ancestor a reaches at the
// least cost are kept.
std::vector<int> node_states(int k, int n, int a) {
  const NucleusRecord& x = xnuc[k];
  const uint32_t* set = nuc_set_at(k, n);
  std::vector<int> states;
  if (n >= nt) {
    for (int s = 0; s < x.combinations; ++s)
      if (holds(set, s)) states.push_back(s);
    return states;
  }
  const long long* cost = nuc_costs_at(k, n);
  std::vector<int> fitting;
  for (int s = 0; s < x.combinations; ++s)
    if (holds(set, s) && cost[s] == 0) fitting.push_back(s);
  const int size = static_cast<int>(fitting.size());
  if (size < 2 || size == x.combinations || a < nt) return fitting;
  const uint32_t* above = nuc_set_at(k, a);
  std::vector<long long> reach(fitting.size(), nuc_no_way);
  long long least = nuc_no_way;
  for (size_t i = 0; i < fitting.size(); ++i) {
    for (int s = 0; s < x.combinations; ++s)
      if (holds(above, s)) reach[i] = std::min<long long>(reach[i], x.costs[s][fitting[i]]);
    least = std::min(least, reach[i]);
  }
  for (size_t i = 0; i < fitting.size(); ++i)
    if (reach[i] == least) states.push_back(fitting[i]);
  return states;
}

}  // namespace

std::string ambaln_part_name(int c) {
  if (!antiambaln || c < 0 || c >= nc || antiambaln[c].set < 0) return "";
  const AmbalnPlace& p = antiambaln[c];
  return ambalnbase[p.set].part_names[static_cast<size_t>(p.level)][static_cast<size_t>(p.part)];
}

int ambaln_level_of(int c) {
  const AmbalnPlace* p = place_of(c);
  return p ? p->level : -1;
}

uint32_t ambaln_terminal_states(int c, int n, int a) {
  const AmbalnPlace* p = place_of(c);
  if (!p) return 0xffffffffu;
  if (p->level > 0) return MISSING;
  if (n >= nt) return 0xffffffffu;
  const int k = isinnuc[c], m = ismembnum[c];
  uint32_t cell = 0;
  for (const int s : node_states(k, n, a)) {
    const int e = xnuc[k].combs[s][m];
    if (e < 0) return MISSING;
    cell |= member_cell_of_entry(e);
    if (cell == MISSING) break;
  }
  return cell;
}

int ambaln_homologs(int c, int n, int a, std::string& text, int* list) {
  const AmbalnPlace* p = place_of(c);
  if (!p) return 0;
  std::vector<int> scratch;
  const bool given = list != nullptr;
  if (given)
    text.clear();
  else {
    scratch.assign(33, 0);
    list = scratch.data();
  }
  const int k = isinnuc[c], m = ismembnum[c];
  const NucleusRecord& x = xnuc[k];
  int count = 0;
  auto add = [&](int v) {
    for (int i = 0; i < count; ++i)
      if (list[i] == v) return;
    if (count < 33) list[count++] = v;
  };
  for (const int s : node_states(k, n, a)) {
    const int* entries = x.combs[s];
    if (p->level > 0) {
      // Parts above the base take no states: an entry names a homolog or none.
      const int e = entries[m];
      if (e > -3) continue;
      const int h = -3 - e;
      // A homolog of another complex has no entry here.
      const int hm = h >= 0 && h < nc && isinnuc[h] == k ? ismembnum[h] : -1;
      add(hm >= 0 && entries[hm] >= 0 ? h : -2);
      continue;
    }
    bool homolog = false;
    for (int j = 0; j < x.members; ++j)
      if (entries[j] == -3 - c) {
        add(x.chars[j]);
        homolog = true;
      }
    if (!homolog && entries[m] >= 0) add(nc);
  }
  if (!count || (count == 1 && list[0] == nc && !given)) return 0;
  text += "/(";
  for (int i = 0; i < count; ++i) {
    if (i) text += ",";
    const int v = list[i];
    if (v == -2) {
      text += "-2";
      continue;
    }
    text += v == nc && p->level == 0 ? std::string("=") : fmt("%i", v);
    if (use_charnames) text += ":" + ambaln_part_name(v == nc ? c : v);
  }
  text += ")";
  return count;
}

bool ambaln_other_level_applicable(int c, int n) {
  const AmbalnPlace* p = place_of(c);
  if (!p) return false;
  const AmbalnSet& s = ambalnbase[p->set];
  for (int l = 0; l < s.levels; ++l) {
    if (l == p->level) continue;
    for (const int d : s.chars[static_cast<size_t>(l)])
      if ((node_row_cell(n, d) & INAPPSET) != INAPPSET) return true;
  }
  return false;
}
