// Staged pruning and unpruning: the taxa of a source group are pruned (or,
// working up, restored) in stages, each stage taking the combination of up
// to M of them that best raises one value E: the support of the consensus of
// the pruned trees, with a charge for every taxon pruned. The taxa finally
// pruned (or left pruned) go into a destination group.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/pruning.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "trees/trees.h"

namespace {

// Runs a greedy search over sets of taxa, driven by prupdncom. It keeps a mask, state, in which
// non-zero means a taxon is out, and tries changes on copies of it that Rating::rate turns into a
// consensus and a score. Each stage commits its best set and drops those taxa from the remaining
// ones, until no set helps or the stages run out. orig_numtaxa and taxremwt are read inside rate,
// so both must be set before the first rating, as must the tree list.
int orig_numtaxa = 0;  // T, the taxa taking part at the start
int cur_numtaxa = 0;   // the taxa taking part in the state being rated

// A taxon group given by number or by name; -1 when nothing names one.
int read_taxon_group(const char* missing) {
  const int c = peep();
  if (std::isdigit(c)) {
    const int g = gtnu();
    // Membership is one bit per group in a 32-bit word, hence the bound.
    if (g > 31) errmsg("Must specify a taxon group, 0-31");
    return g;
  }
  if (!std::isalpha(c) && c != '_') errmsg(missing);
  getdastr();
  const std::string word = cmdname;
  // Exact names of defined groups are tried over the whole range first, so a near miss on a low
  // group cannot hide a true match on a higher one.
  for (int g = 0; g < 32; ++g)
    if ((taxgroupdef >> g & 1) && !namediff(word.c_str(), taxgroupname[g])) return g;
  if (time_for_needwun())
    for (int g = 0; g < 32; ++g)
      if ((taxgroupdef >> g & 1) && needwunsch_typo(word.c_str(), taxgroupname[g], "taxon group")) return g;
  errmsg("Must specify a taxon group, 0-31");
}

struct Rating {
  std::vector<int*> list;  // the trees, the reference first when there is one
  // rate tests just the sign of ref; when it is 0 or more, the reference must sit at list[0].
  int ref = -1;
  bool gc = false;
  int cut = 50;
  std::vector<int> cons, values;

  // E of the state whose excluded or pruned taxa are marked in mask.
  double rate(const std::vector<signed char>& mask) {
    const int n = static_cast<int>(list.size());
    // These overrides last until rate returns; the caller reads report_status again right after a
    // rating.
    const Keep<char> reports = keep_report_status(0);
    const Keep<char> collapsing = keep_collapse_consensuses(0);
    const Keep<char> breaks = keep_breakable(0);
    const Keep<int> trees = keep_trees_in_mem(n);
    Keep<int> ref_tree(cons_ref_tree, ref >= 0 ? 0 : -1);
    Keep<int> cut_kept(cons_cut_percent, cut);
    std::vector<signed char> ex = mask;
    cons.assign(static_cast<size_t>(nodz), 0);
    values.assign(static_cast<size_t>(nodz), 0);
    shortset(issupp, nodz, 1);
    // A cut of 100 asks for strict groups, which need no counts: each is worth a full 100 below.
    const bool strict = !gc && cut > 99;
    if (gc)
      build_gc_groups(list.data(), cons.data(), n, ex.data(), values.data());
    else if (strict)
      build_strict_groups(list.data(), cons.data(), n, ex.data(), 0);
    else
      build_majority_groups(list.data(), cons.data(), n, ex.data(), values.data());
    cur_numtaxa = 0;
    for (int t = 0; t < nt; ++t) cur_numtaxa += mask[static_cast<size_t>(t)] <= 0;
    // The reference supplies groups but is not counted among the trees. With the reference alone d
    // would be 0, so it is raised to 1.
    int d = ref >= 0 ? n - 1 : n;
    if (d == 0) d = 1;
    double s = 0;
    for (int v = nt + 1; v < cons[nt]; ++v) {
      if (strict) {
        s += 100;
        continue;
      }
      const int count = values[static_cast<size_t>(v)];
      // The test uses the whole percentage, the sum the exact one: 2 of 3 trees gives 66, which
      // passes a cut of 66 and fails 67, but adds 66.67.
      if (count * 100 / d >= cut) s += count * 100.0 / d;
    }
    const int r = orig_numtaxa - cur_numtaxa;
    // A fully resolved rooted tree of T taxa has T - 2 groups below the root, so E tops out at 100
    // with nothing pruned. Each pruned taxon is credited 100 * (1 - taxremwt squared) for the
    // group it may cost. With T = 10, two taxa pruned, factor 0.5 and s = 600, E is (150 + 600) /
    // 8 = 93.75. Factor 0 makes pruning free and factor 1 gives no credit.
    return (r * 100 * (1 - taxremwt * taxremwt) + s) / (orig_numtaxa - 2);
  }
};

}  // namespace

void prupdncom() {
  notreeerror();
  const int source = read_taxon_group("Must specify source group");
  const int dest = read_taxon_group("Must specify destination group");
  bool source_has_taxa = false;
  for (int t = 0; t < nt; ++t) source_has_taxa = source_has_taxa || (taxgroup[t] >> source & 1);
  if (!source_has_taxa) errmsg("Source group specified is undefined (contains no taxa)");
  if (source == dest) errmsg("Source and destination groups must be different");
  bool down = true, gc = false;
  // The value -2 marks cut and separator as not given, since their defaults depend on options that
  // may come later in the command.
  int cut = -2, moves = 3, separator = -2, stages = 20, ref = -1;
  double factor = 0.5;
  for (;;) {
    const int c = peep();
    if (c == '>' || c == '<' || c == '*') {
      gtnb();
      if (c == '*')
        gc = true;
      else
        down = c == '>';
    } else if (c == '&') {
      gtnb();
      cut = gtnu();
      if (cut > 100) errmsg("Cut-off must be 0-100");
    } else if (c == ':') {
      gtnb();
      factor = gtdouble();
      if (factor < 0) errmsg("Taxon removal cost must be 0-100");
    } else if (c == '=') {
      gtnb();
      moves = gtnu();
      if (moves < 0) errmsg("Give number of max. simultaneous tries");
    } else if (c == '|') {
      gtnb();
      separator = gtnu();
      if (separator > 100) errmsg("Separator must be 0-100");
    } else if (c == '[') {
      gtnb();
      ref = gtnu();
      isatree(ref);
      if (!gotc(']')) errmsg("Expected closing brackets");
    } else if (c == '!') {
      gtnb();
      stages = gtnu();
      if (stages < 1) errmsg("Give max. number of replications (1 or more)");
    } else {
      break;
    }
  }
  if (cut == -2) cut = gc ? 0 : 50;
  if (separator == -2) separator = down ? 75 : 0;
  std::vector<signed char> listed(static_cast<size_t>(trees_in_mem), 0);
  if (!read_scope(listed.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(listed.begin(), listed.end(), 1);
  std::vector<signed char> excluded(static_cast<size_t>(nodz), 0);
  if (gotc('/')) read_scope(excluded.data(), 0, nt, "taxon", taxname);
  for (auto& e : excluded) e = e > 0;
  taxremwt = factor;
  no_temp_colla_warn("To prune trees, ");
  Rating rating;
  rating.ref = ref;
  rating.gc = gc;
  rating.cut = cut;
  if (ref >= 0) rating.list.push_back(mem_tree[ref]);
  for (int i = 0; i < trees_in_mem; ++i)
    if (listed[static_cast<size_t>(i)] == 1) rating.list.push_back(mem_tree[i]);
  bool warned = false;
  for (int t = 0; t < nt; ++t) {
    bool absent = false;
    for (int* tree : rating.list) absent = absent || !tree[t];
    // One tree lacking the taxon is enough to drop it from all of them, so every consensus is
    // built on the same taxa.
    if (!absent || excluded[static_cast<size_t>(t)]) continue;
    excluded[static_cast<size_t>(t)] = 1;
    if ((taxgroup[t] >> source & 1) && !warned) {
      warnem("Some taxa in source group are absent from some trees.\nThey will be pruned from all consensuses");
      warned = true;
    }
  }
  std::vector<int> candidates;
  for (int t = 0; t < nt; ++t)
    if ((taxgroup[t] >> source & 1) && !excluded[static_cast<size_t>(t)]) candidates.push_back(t);
  const int usable = static_cast<int>(candidates.size());
  // The separator: the strict consensus of the trees on the taxa taking part.
  std::vector<int> sep;
  // sep[t] becomes the node from which t hangs in the strict consensus. Working down with
  // separator 0 leaves sep empty, and then taxa may be combined freely.
  if (!down || separator != 0) {
    sep.assign(static_cast<size_t>(nodz), 0);
    std::vector<signed char> ex = excluded;
    const Keep<char> collapsing = keep_collapse_consensuses(0);
    shortset(issupp, nodz, 1);
    dostrict(rating.list.data(), sep.data(), static_cast<int>(rating.list.size()), nullptr, ex.data(), 0);
  }
  orig_numtaxa = 0;
  for (int t = 0; t < nt; ++t) orig_numtaxa += !excluded[static_cast<size_t>(t)];
  // Working up starts from the opposite end, with every candidate already pruned, and stages clear
  // marks instead of setting them.
  std::vector<signed char> state = excluded;  // excluded or pruned
  if (!down)
    for (int t : candidates) state[static_cast<size_t>(t)] = 1;
  double current = rating.rate(state);
  if (report_status) {
    if (down)
      joinem(fmt("Initial set, no prunes, score %.3f\n", current));
    else
      joinem(fmt("Initial set, %i prunes, score %.3f\n", usable, current));
  }
  // The destination group is still emptied and defined, so an earlier content cannot be taken for
  // a result.
  if (candidates.empty()) {
    for (int t = 0; t < nt; ++t) taxgroup[t] &= ~(1u << dest);
    mark_taxon_group_defined(dest);
    joinem(fmt("Nothing to try... group %i left empty\n", dest));
    return;
  }
  std::vector<char> moved(static_cast<size_t>(nt), 0);
  std::vector<int> remaining = candidates;
  int run_stages = 0;
  for (int stage = 1; stage <= stages && !remaining.empty(); ++stage) {
    ++run_stages;
    const int c = static_cast<int>(remaining.size());
    const int k = std::min(moves, c);
    double combins = 0;
    // This total serves messages and progress only; combinations rejected through sep are not
    // counted as done, so progress may end short of it.
    for (int j = 1; j <= k; ++j) combins += combinatorial(j, c);
    if (report_status) joinem(fmt("Repl. %i - %i elements - %.0f combins.\n", stage, c, combins));
    double best = current;
    std::vector<int> best_set, combo;
    long long done = 0;
    // Depth-first over the combinations of up to k positions of remaining.
    auto visit = [&](auto&& self, int from) -> void {
      // Positions only increase, so each set comes up once. With c = 3 and k = 2 the order is 0,
      // 01, 02, 1, 12, 2. The lambda receives itself as self in order to recurse.
      for (int p = from; p < c; ++p) {
        combo.push_back(remaining[static_cast<size_t>(p)]);
        bool together = true;
        if (!sep.empty())
          for (int t : combo) together = together && sep[static_cast<size_t>(t)] == sep[static_cast<size_t>(combo[0])];
        if (together) {
          dildit(done++, static_cast<long long>(combins), "Working");
          std::vector<signed char> mask = state;
          for (int t : combo) mask[static_cast<size_t>(t)] = down ? 1 : 0;
          const double e = rating.rate(mask);
          // Only a strict gain counts, measured from the current score, so the first set found
          // wins ties and a stage without gain leaves best_set empty.
          if (e > best) best = e, best_set = combo;
        }
        if (static_cast<int>(combo.size()) < k) self(self, p + 1);
        combo.pop_back();
      }
    };
    visit(visit, 0);
    erdil();
    if (report_status)
      joinem(fmt(down ? "  --> Best set: %i prunes (score %.3f)\n" : "  --> Best set: %i un-prunes (score %.3f)\n",
                 static_cast<int>(best_set.size()), best));
    if (best_set.empty()) break;
    current = best;
    // A moved taxon leaves remaining for good, so later stages cannot take it back. The erasing
    // must wait until visit is done, because visit works with positions in remaining.
    for (int t : best_set) {
      moved[static_cast<size_t>(t)] = 1;
      state[static_cast<size_t>(t)] = down ? 1 : 0;
      remaining.erase(std::find(remaining.begin(), remaining.end(), t));
    }
  }
  mark_taxon_group_defined(dest);
  int in_group = 0;
  for (int t = 0; t < nt; ++t) {
    taxgroup[t] &= ~(1u << dest);
    // Working down the group receives what was pruned; working up it receives the candidates never
    // restored. Taxa excluded from the start enter in neither case.
    const bool put = down ? moved[static_cast<size_t>(t)] != 0
                          : (std::find(candidates.begin(), candidates.end(), t) != candidates.end() &&
                             !moved[static_cast<size_t>(t)]);
    if (put) taxgroup[t] |= 1u << dest, ++in_group;
  }
  joinem(fmt(down ? "%i replications completed, %i of the %i taxa added to group %i"
                  : "%i replications completed, %i taxa (out of %i) left in group %i",
             run_stages, in_group, usable, dest));
  newln();
}
