// The expressions of scores, steps and likelihood: lengths, scores, fits and
// homoplasy of the trees in memory (whole, or of one character; also with
// polytomies taken as soft), the state sets and continuous ranges of nodes,
// minimum and maximum possible steps, transformation counts, the step
// weights of implied weighting and likelihoods.
//
// Every weighting switch a score changes for its pass is held by a guard, so
// that an error half-way (a tree that does not match the active taxa, a kind
// of character that soft polytomies refuse) leaves the settings as they were.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "lik/lik.h"
#include "links/links.h"
#include "macro/expression_families.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

constexpr int LANDMARK_TYPE = 16;
// The missing and inapplicable cells of continuous characters.
constexpr uint32_t CONT_MISSING = 0xFFFF0000u, CONT_INAPPLICABLE = 0xFFFE0000u;

bool is_landmark(const CharCode& cc) { return cc.datatype == LANDMARK_TYPE; }

[[noreturn]] void character_error() { errmsg("Character number required ( 0 -", nc - 1, ")"); }
int bounded_character(int c) {
  if (c < 0 || c >= nc) character_error();
  return c;
}
// A tree number, negative numbers refused with the upper bound.
int bounded_tree(int t) {
  if (t < 0 || t >= trees_in_mem) errmsg("Only", trees_in_mem, "trees in memory");
  return t;
}
// Node n of tree t must be one of its node slots.
void check_node_of(int t, int n) {
  if (n >= mem_tree[t][nt]) errmsg("Tree doesn't have such node");
}
// The next non-blank character is a digit: an optional tree number follows.
bool digit_follows() {
  const int c = peep();
  return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------------------
// Lengths, scores, fits and homoplasy
// ---------------------------------------------------------------------------

using Measure = ScoreMeasure;

Measure measure_of(const std::string& name) {
  const std::string base = name.compare(0, 4, "soft") == 0 ? name.substr(4) : name;
  if (base == "length") return Measure::length;
  if (base == "fit") return Measure::fit;
  if (base == "homo") return Measure::homo;
  return Measure::score;
}

// The packed search data score tree as they stand: they cover every taxon,
// the tree is binary, rooted on taxon 0 as the outgroup, and its terminals
// are the active taxa.
bool search_data_cover(const int* tree) {
  if (!schtag || ntax != nt || outgroup != 0 || tree[0] != nt || !isbintree(tree)) return false;
  for (int t = 0; t < nt; ++t)
    if ((tree[t] != 0) != (taxact[t] != 0)) return false;
  return true;
}

double whole_tree(Measure m, bool soft, int* tree) {
  if (search_data_cover(tree) && ((m == Measure::length && !dopiwe) || (m == Measure::fit && dopiwe)))
    return schoptimize(tree, 1);
  const double value = measured_tree_score(tree, m, soft);
  return m == Measure::homo ? tree_homoplasy(value) : value;
}

double one_character(Measure m, bool soft, int* tree) {
  const int c = bounded_character(whole_value(macnu()));
  matchbra();
  // A character of a weighting set has no score of its own.
  const int set = weight_set_barring(c, m, soft);
  if (set >= 0) errmsg("Cannot calculate score for character", c, "individually --it's part of a weight-set", set);
  const double value = measured_character_score(tree, c, m, soft);
  return m == Measure::homo ? character_extra_steps(c) : value;
}

// length, score, fit, homo and their soft forms: "[T]" or "[T C]".
double tree_score(const std::string& name) {
  const bool soft = name.compare(0, 4, "soft") == 0;
  const Measure m = measure_of(name);
  if (!gotc('[')) errmsg("Need opening brackets");
  const int t = bounded_tree(imacnu());
  if (gotc(']')) return whole_tree(m, soft, mem_tree[t]);
  return one_character(m, soft, mem_tree[t]);
}

// ---------------------------------------------------------------------------
// State sets and continuous ranges of nodes
// ---------------------------------------------------------------------------

// The tree that optimises the node sets asked for: read when needed (an
// internal node) or when a digit follows; -1 when none is given.
int optional_tree(int node, bool single) {
  if (node >= nt) {
    if (single && peep() == ']') errmsg("Expected tree number");
  } else if (!digit_follows()) {
    return -1;
  }
  const int t = bounded_tree(imacnu());
  if (node >= 0) check_node_of(t, node);
  return t;
}

// Writes row c (all characters when c < 0) of the state sets of count nodes.
// The answer is the target's cell as it stands after (for a table, its row
// pointer), so that the assignment that follows leaves the table whole.
void write_states(int c, int node, int count) {
  const int s = macro_list.shifted_liststart;
  if (c >= 0) {
    for (int i = 0; i < count; ++i) set_cell_value(s + i, node_row_cell(i, c));
  } else if (node >= 0) {
    for (int ch = 0; ch < nc; ++ch) set_cell_value(s + ch, node_row_cell(node, ch));
  } else {
    for (int ch = 0; ch < nc; ++ch) {
      const int row = row_start(s + ch, count);
      for (int i = 0; i < count; ++i) set_cell_value(row + i, node_row_cell(i, ch));
    }
  }
}

// "[C N T]": C or "." (all characters); an optional ":" for down-pass sets;
// N or "." (all nodes); T, the tree that optimises internal nodes.
double states(const std::string&) {
  if (!gotc('[')) errmsg("Expected opening brackets");
  const int c = gotc('.') ? -1 : bounded_character(imacnu());
  const bool down = gotc(':');
  if (down) banlinks("mapping/saving downpass states is");
  int node = -1;
  if (!gotc('.')) {
    node = imacnu();
    if (node < 0 || node >= nodz) errmsg("Tree doesn't have such node");
  }
  if (c < 0 && node >= 0) isit_array(nc, "States (all chars.)");
  const int t = optional_tree(node, c >= 0 && node >= 0);
  if (node >= nt && t < 0) errmsg("Expected tree number");
  matchbra();
  const int count = t >= 0 ? mem_tree[t][nt] : nt;
  if (c >= 0 && node < 0) isit_array(count, "States (all taxa)");
  if (c < 0 && node < 0) isit_double_array(nc, count, "States (all chars. and taxa)");
  const auto answer = [&] {
    if (c >= 0 && node >= 0) return static_cast<double>(node_row_cell(node, c));
    write_states(c, node, count);
    return cell_value(macro_list.shifted_liststart);
  };
  if (t < 0) return answer();
  double value = 0;
  with_state_sets(mem_tree[t], c, down, [&] { value = answer(); });
  return value;
}

// contmins, contmaxs (the stored scale), contmin, contmax (the scale of the
// data as read): "[C N T]", the range of continuous character C at node N.
double continuous_range(const std::string& name) {
  const bool maximum = name.compare(0, 7, "contmax") == 0;
  const bool stored = name.back() == 's';
  const int c = braknu();
  if (c < 0 || c >= nc) character_error();
  const bool continuous = charcodes[c].continuous != 0;
  const int node = imacnu();
  if (node < 0 || node >= nodz) errmsg("Tree doesn't have such node");
  int t = -1;
  if (node >= nt || digit_follows()) t = bounded_tree(imacnu());
  if (t >= 0 && node >= nt) check_node_of(t, node);
  matchbra();
  if (!continuous) return -1;
  uint32_t cell;
  if (node >= nt) {
    const ReleaseOptimBuffers release;
    const OnlyCharacterActive only(c);
    optmem();
    optimize(mem_tree[t]);
    cell = node_row_cell(node, c);
  } else {
    cell = node_row_cell(node, c);
  }
  if (name == "contmax" && (cell == CONT_MISSING || cell == CONT_INAPPLICABLE)) return MISSING;
  const double value = (maximum ? cell >> 16 : cell & 0xFFFF) / 1000.0;
  if (stored || !cont_scale_back) return value;
  return give_cont_scale_back(c, value * 1000);
}

// ---------------------------------------------------------------------------
// Minimum and maximum possible steps
// ---------------------------------------------------------------------------

// minsteps, maxsteps, minstepsact, maxstepsact: the total, or "[C]" (a
// landmark configuration "[C L]" for point L), unweighted.
double steps_bound(const std::string& name) {
  const bool least = name.compare(0, 3, "min") == 0;
  const bool active_taxa = name.size() > 8;
  if (peep() != '[') return total_steps_bound(least, active_taxa);
  const int c = braknu();
  if (c < 0 || c >= nc) character_error();
  const CharCode& cc = charcodes[c];
  int point = -1;
  if (is_landmark(cc) && peep() != ']') {
    point = gtnu();
    const int g = goestoland ? goestoland[c] : -1;
    const int points = g >= 0 && gnumrecs ? gnumrecs[g] : 0;
    if (point < 0 || point >= points) errmsg("No landmark", point, "in char.", c);
  }
  matchbra();
  return character_steps_bound(c, point, least, active_taxa);
}

// mintrans, maxtrans: the arguments of the change command.
double transformations(const std::string& name) { return dotrans(name == "mintrans" ? '-' : '+'); }

// ---------------------------------------------------------------------------
// Implied weighting
// ---------------------------------------------------------------------------

// "[H]" (1 when absent): the fit cost of the H-th extra step. Without
// buffers or search data the table is built for the answer and the one in
// force kept.
double whomo(const std::string&) {
  int h = 1;
  if (peep() == '[') {
    h = braknu();
    matchbra();
  }
  const auto answer = [h] {
    if (h < 0 || h >= globmaxh) errmsg("Maximum expected homoplasy is", globmaxh);
    return h == 0 ? 0.0 : fitf[h] - fitf[h - 1];
  };
  if ((opttag || schtag) && fitf) return answer();
  const KeepFitTable kept;
  ArenaMark scratch;
  piwe_init(1);
  return answer();
}

// The list of the weights of further extra steps relative to the first; "[C]"
// for character C's own table under individual concavities.
double impwtlist(const std::string&) {
  MacroListTarget& l = macro_list;
  const bool one = peep() == '[';
  if (!datatag) {
    if (one) {
      braknu();
      matchbra();
    }
    l.listsize = 0;
    return 1;
  }
  if (one) optmem();
  const KeepFitTable kept;
  ArenaMark scratch;
  int n = piwe_init(1);
  const double* f = fitf;
  bool fixed = false;
  if (one) {
    const int c = braknu();
    matchbra();
    isachar(c);
    fixed = character_step_weights(c, scratch, f, n);
  }
  isit_array(n, "Weight list");
  const bool common = fixed && dopiwe;
  const auto whole = [](double v) { return nofloats ? std::trunc(v) : v; };
  const double d = whole(common ? fitf[1] - fitf[0] : f[1] - f[0]);
  const double first = common ? whole(whole(f[1]) / d) : 1;
  const int s = l.shifted_liststart;
  set_cell_value(s, first);
  for (int i = 0; i + 1 < n; ++i) set_cell_value(s + i, whole(whole(f[i + 1] - f[i]) / d));
  l.listsize = n;
  return first;
}

// ---------------------------------------------------------------------------
// Likelihood
// ---------------------------------------------------------------------------

// "[T ...]": the likelihood service reads the character list and the bracket.
double lik(const std::string&) {
  if (!gotc('[')) errmsg("Need opening brackets");
  const int t = imacnu();
  isatree(t);
  return lik4scripts(t);
}

double model_lik(const std::string& name) {
  const int t = braknu();
  isatree(t);
  matchbra();
  if (name == "mplik") return mplik(t);
  if (name == "smplik") return smplik(t);
  if (name == "mklik") return mklik(t);
  if (name == "implik") return implik(t);
  return simplik(t);
}

// "[T]" (branch lengths from the tree tags) or "[T V]" (from array V).
double fixed_lik(const std::string&) {
  const int t = braknu();
  isatree(t);
  int lengths = -1;
  if (peep() != ']') {
    int base = 0, shown = 0;
    lengths = read_var_reference(&base, &shown);
    // Only protection modes 1 and 2 keep the dimensions the size is checked by.
    if (cell_dims(lengths) != 1) errmsg("List of branch lengths must be a 1-dimensional array");
    const int slots = mem_tree[t][nt];
    const int cells = cell_dim_record(lengths).dims[0];
    if (cells < slots)
      errmsg("List of branch lengths must hold at least", slots, "values;\narray given can store only", cells);
  }
  matchbra();
  return fixlik(t, lengths, nullptr);
}

constexpr ExprEntry SCORES[] = {
    {"contmax", continuous_range},
    {"contmaxs", continuous_range},
    {"contmin", continuous_range},
    {"contmins", continuous_range},
    {"fit", tree_score},
    {"fixlik", fixed_lik},
    {"homo", tree_score},
    {"implik", model_lik},
    {"impwtlist", impwtlist},
    {"length", tree_score},
    {"lik", lik},
    {"maxsteps", steps_bound},
    {"maxstepsact", steps_bound},
    {"maxtrans", transformations},
    {"minsteps", steps_bound},
    {"minstepsact", steps_bound},
    {"mintrans", transformations},
    {"mklik", model_lik},
    {"mplik", model_lik},
    {"score", tree_score},
    {"simplik", model_lik},
    {"smplik", model_lik},
    {"softfit", tree_score},
    {"softhomo", tree_score},
    {"softlength", tree_score},
    {"softscore", tree_score},
    {"states", states},
    {"whomo", whomo},
};

}  // namespace

std::span<const ExprEntry> score_expressions() { return SCORES; }
