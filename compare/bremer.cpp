// Bremer supports: how much worse than the best trees a tree must be to lack
// each group. Absolute supports are score differences; relative supports
// say how much of the evidence that separates the best trees from a tree
// lacking the group favours the best trees; combined supports merge both
// into one percentage that imitates jackknife frequencies. The values come
// from the trees in memory (optimal and suboptimal trees of earlier
// searches) or from one TBR swap of each selected tree.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/group_table.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

float bremercut = 0;
char bremer_value_format[8] = "%.0f";

void set_bremer_precision(int decimals) {
  std::snprintf(bremer_value_format, sizeof bremer_value_format, "%%.%if", std::clamp(decimals, 0, 99));
}

namespace {

constexpr double unbounded = 1e10;

// What one run of bsupport (or of the macro list) read and found.
struct BremerRun {
  bool macro = false;                 // for macros and scripts: nothing printed
  bool relative = false;              // relative or combined supports
  bool store = false;                 // "*": the result becomes a new tree
  bool cut_given = false;             // "=" in this call
  int tbr_tree = -1;                  // "!": the reference tree of the swapping
  bool no_cut = false;                // "!!": every group of the reference tree stays
  bool plus = false;                  // "+": each swapped tree's own cost is added
  std::vector<signed char> trees;     // one byte per tree in memory, 1 = used
  std::vector<signed char> excluded;  // one byte per node slot, above 0 = taxon pruned
  bool excluding = false;             // a taxon list was given
  int selected = 0;
  // Results: the tree, one support per node, the largest score difference
  // among the selected trees, and the memory mode of the relative values.
  std::vector<int> tree;
  std::vector<double> support;
  double largest = 0;
  const char* mode = "fastest";
};

bool starts_number(int c) { return std::isdigit(c) || c == '.'; }

// The character right after the last one read (blanks not skipped).
int next_raw() {
  const int c = gtch();
  ungtch();
  return c;
}

// The optional deletion probability and factor after "&" or "|".
void read_combination(const BremerRun& run) {
  if (!starts_number(next_raw())) return;
  const double x = gtdouble();
  if (x >= 1) errmsg("Deletion probability must be less than 1");
  if (x > 0) set_bremer_deletion_probability(x);
  if (!gotc('*')) return;
  if (!starts_number(peep())) errmsg("Symbol '*' must be followed by factor for absolute bremer supports");
  const double f = gtdouble();
  if (f <= 0) {
    if (run.macro) errmsg("Factor for absoloute bremer supports must be greater than 0");
    errmsg("Factor for absolute bremer supports must be greater than 0");
  }
  set_bremer_absolute_factor(f);
}

void read_lists(BremerRun& run) {
  run.trees.assign(static_cast<size_t>(std::max(trees_in_mem, 1)), 0);
  if (!read_scope(run.trees.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(run.trees.begin(), run.trees.end(), 1);
  run.excluded.assign(static_cast<size_t>(nodz), 0);
  if (gotc('/')) {
    read_scope(run.excluded.data(), 0, nt, "taxon", taxname);
    run.excluding = true;
  }
  run.selected = countlist(run.trees.data(), trees_in_mem);
}

// "!", "!!" and "+" before the reference tree, then the lists.
void read_swapping(BremerRun& run) {
  if (doautowt)
    errmsg(
        "TBR-checking for Bremer supports cannot be done with auto-weighted optimization.\nBremer values can be "
        "calculated only by searching suboptimal trees. Sorry.");
  if (run.relative && data_kind(CharKind::links).allowed()) {
    wipetag(&opttag);
    if (compare_needs.find_complexes() && !run.macro)
      warnem(
          "Calculation of relative Bremer supports via TBR can produce\nincorrect values for complexes of linked "
          "characters (with relative\nsupports *overestimated* for complexes).\nIf you have numerous complexes, or "
          "complexes with many characters,\nplease consider calculating supports by searching suboptimal trees.");
  }
  if (run.tbr_tree >= 0) errmsg("TBR-checking for bremer supports cannot be specified twice");
  if (gotc('!')) run.no_cut = true;
  if (gotc('+')) run.plus = true;
  const int tree = gtnu();
  isatree(tree);
  run.tbr_tree = tree;
  wipetag(&opttag);
  read_lists(run);
}

void read_options(BremerRun& run) {
  set_bremer_support_kind(0);
  notreeerror();
  for (bool more = true; more;) {
    switch (peep()) {
      case '=': {
        gtnb();
        const bool negative = gotc('-');
        const double value = gtdouble();
        if (value < 0) errmsg("= must be followed by a number");
        bremercut = static_cast<float>(negative ? -value : value);
        run.cut_given = true;
        break;
      }
      case '[':
        gtnb();
        run.relative = true;
        break;
      case ']':
        gtnb();
        run.relative = true;
        set_bremer_support_kind(1);
        break;
      case '&':
      case '|':
        combine_bremer_supports(gtnb() == '|');
        run.relative = true;
        read_combination(run);
        break;
      case '*':
        gtnb();
        run.store = true;
        chktreespace();
        break;
      case ':': {
        gtnb();
        int node = -1;
        set_suboptimal(quick_auto_suboptimal(&node), 1.0);
        break;
      }
      case '!':
        gtnb();
        read_swapping(run);
        more = false;
        break;
      default:
        more = false;
    }
  }
}

// Decimals of the support values: those of tables under implied weighting
// or with landmark characters, 3 with continuous characters, else none.
void choose_value_format() {
  if (dopiwe || actlandnc)
    set_bremer_precision(table_precision);
  else
    set_bremer_precision(num_continuous_chars > 0 ? 3 : 0);
}

// ---------------------------------------------------------------------------
// Relative values of the suboptimal trees
// ---------------------------------------------------------------------------

// The score of every character on tree k: its weighted steps, or under
// implied weighting its weighted fit (row may be null); the tree's score.
double score_row(int k, double* row) {
  double score;
  {
    const Keep<int> linksteps = keep_must_allocate_linksteps(1);
    score = packdownpass(mem_tree[k]);
  }
  if (row)
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      row[c] = cc.active ? cc.weight * cc.charfit : 0;
    }
  return score;
}

// The relative value of a pair of trees: the evidence of the worse tree's
// side less that of the other, as a whole percentage of the first (rounded
// half up; never 0).
int pair_value(const double* a, const double* b) {
  double up = 0, down = 0;
  for (int c = 0; c < nc; ++c) {
    if (b[c] > a[c]) up += b[c] - a[c];
    if (a[c] > b[c]) down += a[c] - b[c];
  }
  const double most = std::max(up, down), least = std::min(up, down);
  int q = most > 0 ? static_cast<int>((most - least) * 1000 / most) + 5 : 0;
  q /= 10;
  return q ? q : 1;
}

// Fills value (one per tree in memory) with each suboptimal tree's largest
// relative value against the optimal trees; rows holds every tree's scores
// when they were kept while the trees were scored. Returns the mode's word.
const char* relative_values(const BremerRun& run, const std::vector<double>& diff, const double* rows,
                            std::vector<int>& value, int optimal) {
  const int trees = trees_in_mem;
  auto used = [&](int k) { return run.trees[static_cast<size_t>(k)] > 0; };
  auto pairs = [&](int i, int j) { return used(i) && used(j) && (diff[i] == 0) != (diff[j] == 0); };
  auto keep = [&](int i, int j, int q) {
    int& v = value[static_cast<size_t>(diff[i] == 0 ? j : i)];
    v = std::max(v, q);
  };
  const uint64_t row_bytes = 8ull * static_cast<uint64_t>(nc);
  long long done = 0;
  erdil();
  if (rows) {
    for (int i = trees - 1; i >= 0; --i)
      for (int j = 0; j < i; ++j) {
        if (!pairs(i, j)) continue;
        if (!(++done % 10)) dildit(trees - i, trees, "Calculating RFD's");
        keep(i, j, pair_value(rows + static_cast<size_t>(i) * nc, rows + static_cast<size_t>(j) * nc));
      }
    erdil();
    return "fastest";
  }
  const uint64_t k = static_cast<uint64_t>(optimal);
  if (vailram() > std::max(4 * (k * nc + 2 * k), row_bytes * (k + 1) + 16 * k)) {
    ArenaMark high(ArenaMark::High);
    double* best = high.take<double>(static_cast<long long>(k) * nc);
    double* row = high.take<double>(nc);
    std::vector<int> which;
    for (int i = 0; i < trees; ++i) {
      if (!used(i) || diff[i] != 0) continue;
      dildit(static_cast<long long>(which.size()), optimal, "Calculating RFD's");
      score_row(i, best + which.size() * static_cast<size_t>(nc));
      which.push_back(i);
    }
    for (int i = 0; i < trees; ++i) {
      if (!used(i) || diff[i] == 0) continue;
      dildit(i, trees, "Calculating RFD's");
      score_row(i, row);
      for (size_t o = 0; o < which.size(); ++o) keep(i, which[o], pair_value(best + o * nc, row));
    }
    erdil();
    return "normal";
  }
  slow_warn();
  ArenaMark high(ArenaMark::High);
  double* first = high.take<double>(nc);
  double* second = high.take<double>(nc);
  for (int i = trees - 1; i >= 0; --i) {
    if (!used(i)) continue;
    score_row(i, first);
    for (int j = 0; j < i; ++j) {
      if (!pairs(i, j)) continue;
      if (!(++done % 10)) dildit(trees - i, trees, "Calculating RFD's");
      score_row(j, second);
      keep(i, j, pair_value(second, first));
    }
  }
  erdil();
  return "slow";
}

// The weight of the first extra step in combined supports: 1, or under
// implied weighting without a user function the fit of one extra step (its
// reciprocal when above 1).
double first_step_weight() {
  if (!dopiwe || userdef_weighting_func || !fitf) return 1;
  const double w = fitf[1] - fitf[0];
  return w > 1 ? 1 / w : w;
}

// ---------------------------------------------------------------------------
// Supports from the trees in memory
// ---------------------------------------------------------------------------

void supports_from_memory(BremerRun& run) {
  if (bremercut < 0) errmsg("Cutoff for Bremer cannot be negative (unless TBR is used)");
  if (collapse_consensuses && current_collapsing_rule()) consensus_collapse_setup(0, "bremer supports");
  optmem();
  tplotmem();
  read_lists(run);
  if (run.selected < 2 && !(run.macro && run.selected == 1))
    myerr("Cannot calculate Bremer supports with %i trees (select 2 or more)", run.selected);
  excluding_taxa = 0;
  shortset(issupp, nodz, 1);
  const int trees = trees_in_mem;
  auto used = [&](int k) { return run.trees[static_cast<size_t>(k)] > 0; };
  ArenaMark low(ArenaMark::Low), high(ArenaMark::High);
  signed char* excluded = run.excluding ? run.excluded.data() : nullptr;
  if (excluded)
    completexlist(run.trees.data(), excluded, mem_tree, trees);
  else
    cons_taxa_in_use = nt;
  // The scores of every tree are kept while the trees are scored when the
  // memory allows it.
  const uint64_t t = static_cast<uint64_t>(trees);
  double* rows = nullptr;
  if (run.relative && vailram() > t * (8 * t * static_cast<uint64_t>(nc) + 8))
    rows = high.take<double>(static_cast<long long>(trees) * nc);
  std::vector<double> diff(static_cast<size_t>(trees), 0);
  erdil();
  for (int k = trees - 1; k >= 0; --k) {
    if (!used(k)) continue;
    dildit(trees - k, trees, "Optimizing");
    diff[static_cast<size_t>(k)] = score_row(k, rows ? rows + static_cast<size_t>(k) * nc : nullptr);
  }
  double best = unbounded;
  for (int k = 0; k < trees; ++k)
    if (used(k)) best = std::min(best, diff[static_cast<size_t>(k)]);
  int optimal = 0;
  run.largest = 0;
  for (int k = 0; k < trees; ++k) {
    if (!used(k)) continue;
    double& d = diff[static_cast<size_t>(k)];
    d -= best;
    optimal += d == 0;
    run.largest = std::max(run.largest, d);
  }
  // The strict consensus of the optimal trees: the groups of the first
  // optimal tree that every optimal tree holds.
  set_up_group_table(excluded);
  cons_trees_added = 0;
  for (int k = 0; k < trees; ++k) {
    if (!used(k) || diff[static_cast<size_t>(k)] != 0) continue;
    dildit(k, trees, "Consensing");
    cons_cur_tree = mem_tree[k];
    addgroups(excluded);
    storenomore = 1;
  }
  int* consensus = high.take<int>(nodz);
  cons_trees_added = optimal;
  formtree(consensus, nullptr, excluded);
  // Its groups stored afresh, each counted once.
  cons_group_count = 0;
  storenomore = 0;
  cons_trees_added = 0;
  {
    const Keep<char> plain = keep_collapse_consensuses(0);
    cons_cur_tree = consensus;
    addgroups(excluded);
  }
  const int groups = cons_group_count;
  storenomore = 1;
  // Calls back for each selected suboptimal tree (its difference) with the
  // groups it lacks marked by a count of 1.
  auto over_suboptimal = [&](const char* label, auto&& lacking) {
    erdil();
    for (int k = 0; k < trees; ++k) {
      const double d = diff[static_cast<size_t>(k)];
      if (!used(k) || d == 0) continue;
      dildit(k, trees, label);
      cons_cur_tree = mem_tree[k];
      addgroups(excluded);
      for (int g = 0; g < groups; ++g) {
        if (gsstored[g].count == 1) lacking(k, d, g);
        gsstored[g].count = 1;
      }
      cons_group_count = groups;
    }
    erdil();
  };
  double* absolute = high.take<double>(groups);
  std::fill(absolute, absolute + groups, unbounded);
  over_suboptimal("Absolute supports", [&](int, double d, int g) { absolute[g] = std::min(absolute[g], d); });
  run.tree.assign(static_cast<size_t>(nodz), 0);
  run.support.assign(static_cast<size_t>(nodz), 0);
  if (!run.relative) {
    cons_value_cut = bremercut;
    formtree_doublep(run.tree.data(), run.support.data(), absolute, excluded);
    return;
  }
  std::vector<int> value(static_cast<size_t>(trees), 0);
  run.mode = relative_values(run, diff, rows, value, optimal);
  const bool combined = ignorelong == 2;
  if (combined && !dopiwe && num_continuous_chars > 0)
    for (int g = 0; g < groups; ++g) absolute[g] = std::max(absolute[g], 1.0);
  const double weight = first_step_weight();
  double* relative = high.take<double>(groups);
  std::fill(relative, relative + groups, unbounded);
  over_suboptimal("Doing relative supports", [&](int k, double d, int g) {
    if (ignorelong && d > absolute[g]) return;
    const double r = value[static_cast<size_t>(k)];
    const double candidate = combined ? 100 * combined_bremer(absolute[g], r / 100, weight) : r;
    relative[g] = std::min(relative[g], candidate);
  });
  cons_value_cut = bremercut;
  formtree_doublep(run.tree.data(), run.support.data(), relative, excluded);
}

// ---------------------------------------------------------------------------
// Supports by branch swapping
// ---------------------------------------------------------------------------

void supports_by_swapping(BremerRun& run) {
  if (run.relative && !run.macro) {
    if (ignorelong == 0) warnem("Relative Bremer supports will consider only\ntrees within absolute Bremer supports");
  }
  if (ignorelong == 1) set_bremer_support_kind(0);
  if (suboptimal == 0)
    warnem(
        "Bremer calculation with TBR uses swaps within specified\nvalue of suboptimal, but no suboptimal value was "
        "specified.\nCurrent settings will only identify unsupported groups");
  std::vector<int> saved(mem_tree[run.tbr_tree], mem_tree[run.tbr_tree] + nodz);
  run.tree = saved;
  signed char* excluded = run.excluding ? run.excluded.data() : nullptr;
  if (excluded) {
    completexlist(run.trees.data(), excluded, mem_tree, trees_in_mem);
    std::vector<unsigned char> mask(static_cast<size_t>(nodz), 0);
    for (int t = 0; t < nt; ++t) mask[static_cast<size_t>(t)] = excluded[t] > 0;
    pruntaxa(run.tree.data(), mask.data());
  } else {
    cons_taxa_in_use = nt;
  }
  run.support.assign(static_cast<size_t>(nodz), unbounded);
  std::vector<double> work(static_cast<size_t>(nodz), unbounded);
  const int variant = !run.relative ? 0 : ignorelong == 2 ? 2 : 1;
  bremer_with_branch_swapping(run.support.data(), work.data(), run.tree.data(), run.plus, run.trees.data(), excluded,
                              variant);
  std::copy(saved.begin(), saved.end(), mem_tree[run.tbr_tree]);
  const bool cut = !run.no_cut && (!run.macro || run.cut_given);
  std::vector<int> marks(static_cast<size_t>(nodz), 0);
  for (int t = 0; t < nt; ++t)
    if (excluded && excluded[t] > 0) marks[static_cast<size_t>(t)] = 1;
  if (cut)
    for (int v = nt + 1; v < run.tree[static_cast<size_t>(nt)]; ++v)
      if (run.support[static_cast<size_t>(v)] <= bremercut) marks[static_cast<size_t>(v)] = 1;
  const bool renumber = run.macro ? cut : run.store;
  // With no group to remove the tree keeps the numbers of the reference
  // tree, so that the values listed per node are those of its nodes.
  bool removing = false;
  for (int v = nt + 1; v < run.tree[static_cast<size_t>(nt)]; ++v) removing |= marks[static_cast<size_t>(v)] == 1;
  if (removing)
    bremer_shrinknodz(run.tree.data(), marks.data(), run.support.data(), renumber);
  else if (renumber)
    reset_nodz_for_swap_bremer(run.tree.data(), run.support.data());
  for (int v = run.tree[static_cast<size_t>(nt)]; v < nodz; ++v) run.support[static_cast<size_t>(v)] = 0;
}

void compute(BremerRun& run) {
  read_options(run);
  choose_value_format();
  if (run.tbr_tree >= 0)
    supports_by_swapping(run);
  else
    supports_from_memory(run);
  for (int v = 0; v <= nt; ++v) run.support[static_cast<size_t>(v)] = 0;
}

// The value shown for a group that no tree lacks.
double unbounded_stand_in(const BremerRun& run) { return run.tbr_tree >= 0 ? suboptimal : run.largest; }

void label_supports(const BremerRun& run) {
  tplotmem();
  const size_t size = 2 * static_cast<size_t>(Namesize);
  for (int v = nt + 1; v < run.tree[static_cast<size_t>(nt)]; ++v) {
    const double s = run.support[static_cast<size_t>(v)];
    std::string text;
    if (s >= unbounded)
      text = run.relative ? "100?" : fmt(bremer_value_format, unbounded_stand_in(run)) + "?";
    else if (run.relative)
      text = s < 0 ? fmt("[%.0f]", -s) : fmt("%.0f", s);
    else
      text = s < 0 ? "[" + fmt(bremer_value_format, -s) + "]" : fmt(bremer_value_format, s);
    std::snprintf(nodmsg[v], size, "%s", text.c_str());
  }
}

void report(const BremerRun& run) {
  const bool tbr = run.tbr_tree >= 0;
  if (run.relative) joinem("Note: ");
  if (tbr) {
    joinem("TBR-swapping used to approximate supports");
    newln();
  } else if (run.relative) {
    joinem(run.mode, " algorithm used to calculate supports ");
    if (ignorelong) joinem("(only trees within absolute support)");
    newln();
  }
  const double swaps = static_cast<double>(acceprearrangs);
  if (run.relative) {
    const char* kind = ignorelong == 2 ? "Combined" : "Relative";
    const std::string title =
        tbr ? fmt("%s bremer supports (from %.0f trees, cut %.0f)", kind, swaps, static_cast<double>(bremercut))
            : fmt("%s bremer supports (from %i trees, cut %.0f)", kind, run.selected, static_cast<double>(bremercut));
    std::snprintf(treetitle, sizeof treetitle, "%s", title.c_str());
  } else {
    const std::string title = (tbr ? fmt("Bremer supports (from %.0f trees, cut ", swaps)
                                   : fmt("Bremer supports (from %i trees, cut ", run.selected)) +
                              fmt(bremer_value_format, static_cast<double>(bremercut)) + ")";
    std::snprintf(treetitle, sizeof treetitle, "%s", title.c_str());
  }
  if (ignorelong == 2 && !run.store) {
    // The coefficient of R is the share of the relative value kept, 1 - X,
    // in both formulas: the one the values were computed with.
    const double kept = 1 - bremer_combine_prob, f = bremer_combine_ultrafactor;
    const double step = fitf ? fitf[1] : 1;
    if (!use_alt_combrem)
      joinem(dopiwe ? fmt("Supports calculated as S =(%.5fxR)^(%.5fx%.5f/A)\n", kept, f, step)
                    : fmt("Supports calculated as S =(%.5fxR)^(%.5f/A)\n", kept, f));
    else
      joinem(dopiwe ? fmt("Supports calculated as S = 1 - ( 1 - Rx%.5f )^(A/%.5fx%.5f)\n", kept, f, step)
                    : fmt("Supports calculated as S = 1 - ( 1 - Rx%.5f )^(A/%.5f)\n", kept, f));
  }
}

}  // namespace

void bsupportcom() {
  BremerRun run;
  compute(run);
  label_supports(run);
  report(run);
  if (!run.store) {
    drawtree(run.tree.data(), nt);
    return;
  }
  const int slot = trees_in_mem;
  std::copy(run.tree.begin(), run.tree.end(), mem_tree[slot]);
  joinem(treetitle, ", stored as tree ", slot);
  const std::string name = "BSupports_cut_" + fmt(bremer_value_format, static_cast<double>(bremercut));
  trinc(name.c_str(), 1);
  newln();
}

int macro_bremlist(double** out) {
  BremerRun run;
  run.macro = true;
  compute(run);
  const int nodes = run.tree[static_cast<size_t>(nt)];
  if (run.store) {
    std::copy(run.tree.begin(), run.tree.end(), mem_tree[trees_in_mem]);
    trinc("Bremer_support_tree", 0);
  }
  double* list = zloram_of<double>(static_cast<uint64_t>(nodz));
  const double stand_in = run.relative ? 100 : unbounded_stand_in(run);
  for (int v = nt + 1; v < nodes; ++v) {
    const double s = run.support[static_cast<size_t>(v)];
    list[v] = s >= unbounded ? stand_in : s;
  }
  *out = list;
  return nodes;
}
