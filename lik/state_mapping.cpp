// Maps of state probabilities: one tree drawn with, at every internal node,
// the relative likelihoods of the states of a discrete character under the
// Mk model (the likelihood of the whole tree with the node fixed in each
// state, as a proportion of their sum). The branch lengths are estimated for
// the tree, given in a macro array (negative cells estimated), or one per
// character as implik estimates it; they can be drawn as well.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/complex_state.h"
#include "lik/lik.h"
#include "lik/mk_state.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

float mapping_cut = 0;

namespace {

// The symbol of a state: "0" to "9", then "A", "B", ...
std::string state_symbol(int s) { return std::string(1, static_cast<char>(s < 10 ? '0' + s : 'A' + (s - 10))); }

// Labels of the nodes for the command's life, each a copy in its scratch memory.
class MapLabels {
 public:
  MapLabels() : labels_(make()), kept_(keep_nodmsg(labels_)) {}
  void put(int node, const std::string& text) {
    char* label = static_cast<char*>(safloram(text.size() + 1));
    std::memcpy(label, text.c_str(), text.size() + 1);
    labels_[node] = label;
  }

 private:
  static char** make() {
    char** labels = static_cast<char**>(safloram(static_cast<uint64_t>(nodz) * sizeof(char*)));
    static char empty[1] = "";
    char* const none = empty;
    std::fill(labels, labels + nodz, none);
    return labels;
  }
  char** labels_;
  Keep<char**> kept_;
};

// The child arrays of the tree as the passes read them: the second child of
// every internal node is the sister of its first child.
void sisters_of_children(const int* tree) {
  mksis(tree);
  for (int j = tree[nt] - 1; j >= nt; --j) {
    rig[j] = sis[lef[j]];
    sis[rig[j]] = lef[j];
  }
}

bool present(const int* tree, int x) { return x >= nt || tree[x] != 0; }

// Lengths given in the array from cell A on, by node number; the negative
// ones are estimated by the branch-length search, the others kept. Returns
// whether some were estimated.
bool given_lengths(const int* tree, int T, int A) {
  prepbintree(tree, T);
  bool some_to_estimate = false;
  for (int x = tree[nt] - 1; x >= 0; --x) {
    if (x == nt || !present(tree, x)) continue;
    mkl.blen[x] = macro_hooks.cell_value(A + x);
    if (mkl.blen[x] < 0) {
      mkl.a_branch_to_do[x] = 1;
      some_to_estimate = true;
    }
  }
  if (some_to_estimate) {
    mkl.optimize_but_only_some = 1;
    mk_dolik(tree, T);
    mkl.optimize_but_only_some = 0;
  } else {
    randomlist(tree[nt], mkl.brali, -1, nullptr);
    set_likconstadd(tree);
    mk_updnprobs();
    mkl.blen[nt] = 0;
  }
  return some_to_estimate;
}

// The branch length in the Mk passes of character c for its own length as
// implik gives it: implik reports the equivalent scaled by k/(k - 1), which
// the passes apply themselves, so that the probabilities of change on every
// branch are implik's.
double passes_length(int c, double own) {
  const int k = lik_settings.global_morphospace ? static_cast<int>(mkl.gtotsmax) : mkl.localsmax[c];
  return k < 2 ? 0 : own * (k - 1) / k;
}

// Every branch of the tree gets the length t (each of the two root branches
// half of it, so that the joined root branch has t), and the conditional
// likelihoods are computed again.
void one_length_for_all(const int* tree, int T, double t) {
  prepbintree(tree, T);
  for (int x = tree[nt] - 1; x >= 0; --x) {
    if (x == nt || !present(tree, x)) continue;
    mkl.blen[x] = tree[x] == nt ? t / 2 : t;
  }
  set_likconstadd(tree);
  mk_updnprobs();
  mkl.blen[nt] = 0;
}

// With one length per character, the conditional likelihoods of character
// c computed again on its own length t: c is the only active character
// meanwhile, and the passes take its column alone (a member of a complex
// has none of its own: the complexes are computed whatever is active).
void recompute_alone(const int* tree, int T, int c, double t) {
  const OnlyCharacterActive only(c);
  int column = c;
  const Keep<int*> columns(mkl.proc, &column);
  const Keep<int> count(mkl.nproc, in_complex(c) ? 0 : 1);
  one_length_for_all(tree, T, t);
}

// "/" and the macro array of branch lengths by node (-1 when not given).
int lengths_array(const int* tree, bool per_character) {
  if (!gotc('/')) return -1;
  if (per_character) errmsg("Cannot specify both '\\' and '/' together");
  if (!macro_hooks.on()) errmsg("To read branch lengths from a user variable, must have macros on");
  if (!macro_hooks.float_cells()) errmsg("This option is not valid under \"macfloat-\"");
  return macro_hooks.brlens_array(tree[nt]);
}

// implik run quietly for its lengths of each character (left in their
// likelihood values).
void implik_lengths(int T) {
  const Keep<char> quiet = keep_report_status(0);
  const Keep<int> lengths(lik_settings.L_display_brlen, 1);
  implik(T);
}

// The branch lengths of the map: from the array, estimated for the tree
// (quietly when asked), or left to each character (one length per
// character); then published. Returns whether lengths of the array were
// estimated.
bool map_lengths(const int* tree, int T, int array, bool per_character, bool quiet) {
  mkl.lik_constadd = 0;
  if (nt > 40) set_likconstadd(tree);
  bool some_estimated = false;
  if (array >= 0) {
    some_estimated = given_lengths(tree, T, array);
  } else if (per_character) {
    prepbintree(tree, T);
  } else if (quiet) {
    const Keep<char> reports = keep_report_status(0);
    mk_dolik(tree, T);
  } else {
    mk_dolik(tree, T);
  }
  publish_lengths();
  return some_estimated;
}

// After a map on lengths from an array: whether some were estimated.
void fixed_lengths_note(bool some_estimated) {
  myp(some_estimated ? "N.B. some branch lengths are fixed\n" : "N.B. all branch lengths are fixed\n");
}

// The label of a node: each state or class with its share of the
// likelihood, "key:share", separated by backslashes (one entry a line).
std::string shares_label(const std::vector<std::pair<std::string, double>>& shares) {
  std::string text;
  for (const auto& [key, share] : shares) {
    if (!text.empty()) text += '\\';
    text += key + fmt(":%.3f", share);
  }
  return text;
}

// Labels of the terminals: "?" for a missing cell, else the symbols of its
// states below K.
void terminal_labels(MapLabels& labels, const int* tree, int c) {
  const int K = static_cast<int>(mkl.gtotsmax);
  for (int t = 0; t < nt; ++t) {
    if (!tree[t]) continue;
    const uint32_t v = matrix_cell(t, c);
    if (v == MISSING) {
      labels.put(t, "?");
      continue;
    }
    std::string text;
    for (int j = 0; j < K && j < 32; ++j)
      if ((v >> j) & 1) text += state_symbol(j);
    labels.put(t, text);
  }
}

// The vector position of every state of c (n of them) in its column. The
// unobserved states of a state space per character are placed by the state
// maps wherever room was left, possibly beyond the character's own states;
// they are alike to the model, so each takes one of the positions left to
// unobserved states within the column.
std::vector<int> state_positions(int c, int n) {
  std::vector<int> where(static_cast<size_t>(n));
  const bool identity = lik_settings.global_morphospace || !equal_priors();
  uint32_t seen = 0;
  for (int t = 0; t < nt; ++t) {
    const uint32_t v = matrix_cell(t, c);
    if (v != MISSING) seen |= v;
  }
  int observed = 0;
  for (int s = 0; s < n; ++s)
    if (s < 32 && ((seen >> s) & 1)) ++observed;
  int next_unobserved = observed;
  for (int s = 0; s < n; ++s) {
    if (identity)
      where[s] = s;
    else if (s < 32 && ((seen >> s) & 1))
      where[s] = mkl.statbecs[s];
    else
      where[s] = next_unobserved++;
  }
  return where;
}

// Draws the tree under the title, each label line on a line of its own and
// no interruption meanwhile.
void draw(const int* tree, const std::string& title) {
  std::snprintf(treetitle, sizeof treetitle, "%s", title.c_str());
  const Keep<int> tags = keep_new_line_for_tags(1);
  const Keep<char> no_breaks = keep_breakable(0);
  drawtree(tree, nt);
}

}  // namespace

void mk_final_map(int x, int c, double* values, double* combinations, int inapplicable) {
  if (in_complex(c)) {
    complex_state_values(x, c, values, combinations, inapplicable);
    return;
  }
  const int a = lef[x], b = rig[x];
  const int s = lik_settings.global_morphospace ? static_cast<int>(mkl.gtotsmax) : mkl.localsmax[c];
  // A child of the root looks across the joined root branch to its sister,
  // whose down vectors are its up vectors: the branch has both lengths.
  const bool below_root = mkl.lanx[x] == nt;
  const Keep<double> joined(mkl.blen[x], below_root ? mkl.blen[x] + mkl.blen[sis[x]] : mkl.blen[x]);
  const double* dn_a = mkl.dnis[a][c];
  const double* dn_b = mkl.dnis[b][c];
  const double* up_x = mkl.upis[x][c];
  // The transition values of the three branches, once each: the two values
  // under equal priors, else the matrices.
  double two_a[2], two_b[2], two_x[2];
  if (equal_priors()) {
    mk_set_ptrx(a, c, two_a);
    mk_set_ptrx(b, c, two_b);
    mk_set_ptrx(x, c, two_x);
  } else {
    mkef_set_ptrx(a, c, mkl.mkef_lptrx);
    mkef_set_ptrx(b, c, mkl.mkef_rptrx);
    mkef_set_ptrx(x, c, mkl.mkef_mptrx);
  }
  // Sum over j of P[i][j] * v[j] for one branch.
  auto across = [&](const double* two, double** P, const double* v, int i) {
    double sum = 0;
    if (equal_priors()) {
      for (int j = 0; j < s; ++j) sum += (i == j ? two[0] : two[1]) * v[j];
    } else {
      const double* row = P[i];
      for (int j = 0; j < s; ++j) sum += row[j] * v[j];
    }
    return sum;
  };
  const double* pi = equal_priors() ? nullptr : column_priors(c);
  double fx[LIK_MAXSTATES], fb[LIK_MAXSTATES], fa[LIK_MAXSTATES];
  for (int i = 0; i < s; ++i) {
    fx[i] = across(two_x, mkl.mkef_mptrx, up_x, i);
    fb[i] = across(two_b, mkl.mkef_rptrx, dn_b, i);
    fa[i] = across(two_a, mkl.mkef_lptrx, dn_a, i);
  }
  // Vectors kept in range by powers of 2 (large trees): the product of the
  // three could leave the range of a double, so each factor is brought near
  // 1 first; the values are needed only up to a common factor.
  if (mkl.upsc[x][c] || mkl.dnsc[a][c] || mkl.dnsc[b][c]) largest_to_one({fx, fb, fa}, s);
  for (int i = 0; i < s; ++i) {
    double v = fx[i] * fb[i] * fa[i];
    if (pi) v *= pi[i];
    values[i] = v;
  }
}

void mk_double_map(int per_character, int T) {
  if (!complexes()) errmsg("Mapping joint characters requires definition of complexes\n(and none has been defined!)");
  DataKind& links = data_kind(CharKind::links);
  const int* tree = mem_tree[T];
  const ArenaMark scratch;
  // The characters chosen, in increasing order, and with "&" the states
  // asked of each (an empty set: inapplicable).
  std::vector<int> chosen;
  std::vector<uint32_t> asked(static_cast<size_t>(std::max(nc, 1)), 0);
  const bool groups = gtnb() == '&';
  if (!groups) {
    signed char* mask = zloram_of<signed char>(static_cast<uint64_t>(std::max(nc, 1)));
    if (!read_scope(mask, 0, nc, "character", charnames))
      for (int c = 0; c < nc; ++c) mask[c] = charcodes[c].active && is_discrete(c);
    for (int c = 0; c < nc; ++c)
      if (mask[c] > 0) chosen.push_back(c);
  } else {
    std::vector<bool> named(static_cast<size_t>(std::max(nc, 1)), false);
    do {
      const int c = links.read_character();
      if (c < 0 || c >= nc) errmsg("Characters to map jointly must belong to a complex");
      asked[static_cast<size_t>(c)] = links.read_state_set(c);
      named[static_cast<size_t>(c)] = true;
    } while (gotc('&'));
    for (int c = 0; c < nc; ++c)
      if (named[static_cast<size_t>(c)]) chosen.push_back(c);
  }
  int N = -1;
  for (int c : chosen) {
    const int k = links.unit_of(c);
    if (k < 0) errmsg("Characters to map jointly must belong to a complex");
    if (N >= 0 && k != N) errmsg("Characters to map jointly must belong to the same complex");
    N = k;
  }
  if (chosen.size() < 2)
    errmsg("Use the \"|\" and \"&\" options to check multiple characters.\nA single character has been specified!\n");
  const int array = lengths_array(tree, per_character != 0);
  const int first = chosen.front();
  double own = 0;
  if (per_character) {
    implik_lengths(T);
    own = charcodes[first].charfit;
  }
  set_state_spaces();
  mk_start_tables();
  if (N >= complex_count()) errmsg(fmt("Oooops... unexpected error in mapping character complex %i", N));
  const int n = comb_count(N);
  std::vector<int> where(chosen.size(), -1);
  for (size_t i = 0; i < chosen.size(); ++i)
    for (int m = 0; m < member_count(N); ++m)
      if (member_char(N, m) == chosen[i]) where[i] = m;

  // Classes of the combinations.
  std::vector<int> klass(static_cast<size_t>(n), -1), representative;
  if (!groups) {
    for (int j = 0; j < n; ++j) {
      if (klass[static_cast<size_t>(j)] >= 0) continue;
      const int id = static_cast<int>(representative.size());
      representative.push_back(j);
      for (int q = j; q < n; ++q) {
        bool same = klass[static_cast<size_t>(q)] < 0;
        for (size_t i = 0; i < chosen.size() && same; ++i)
          same = comb_state(N, q, where[i]) == comb_state(N, j, where[i]);
        if (same) klass[static_cast<size_t>(q)] = id;
      }
    }
    joinem(fmt("\nFor the %i characters specified, there are %i morphotypes:\n        ",
               static_cast<int>(chosen.size()), static_cast<int>(representative.size())));
    for (int c : chosen) links.print_short_name(c);
    myp("\n");
    for (size_t k = 0; k < representative.size(); ++k) {
      joinem(fmt("  %4i: ", static_cast<int>(k)));
      for (size_t i = 0; i < chosen.size(); ++i)
        links.print_short_state(chosen[i], comb_state(N, representative[k], where[i]));
      myp("\n");
    }
  } else {
    for (int j = 0; j < n; ++j) {
      bool in = true;
      for (size_t i = 0; i < chosen.size() && in; ++i) {
        const int s = comb_state(N, j, where[i]);
        const uint32_t S = asked[static_cast<size_t>(chosen[i])];
        in = S == 0 ? s < 0 : (s >= 0 && s < 32 && ((S >> s) & 1));
      }
      klass[static_cast<size_t>(j)] = in ? 0 : 1;
    }
    representative = {0, 1};
  }
  const size_t classes = representative.size();

  const bool some_estimated = map_lengths(tree, T, array, per_character != 0, true);
  MapLabels labels;
  labels.put(nt, "");
  // With one length per character every character is switched off for the
  // rest of the map, and on again as it was when the map ends.
  std::optional<OnlyCharacterActive> hidden;
  if (per_character) hidden.emplace(-1);
  for (int t = 0; t < nt; ++t) {
    if (!tree[t]) continue;
    std::string text;
    for (int j = 0; j < n; ++j) {
      if (xlt.xlik_dn[N][t][j] == 0) continue;
      if (!text.empty()) text += ',';
      text += fmt("%i", klass[static_cast<size_t>(j)]);
    }
    labels.put(t, text);
  }
  sisters_of_children(tree);
  // The passes of a complex take a length as it stands (they have no
  // k/(k - 1) scaling), and implik's length for a complex is the one its
  // passes used: unlike a single character's (passes_length), it is not
  // converted.
  if (per_character) recompute_alone(tree, T, first, own);
  std::vector<double> combos(static_cast<size_t>(n)), sums(classes);
  std::vector<bool> used(classes, false);
  for (int j = 0; j < n; ++j) used[static_cast<size_t>(klass[static_cast<size_t>(j)])] = true;
  for (int i = 0; i < mkl.ninternal; ++i) {
    const int x = mkl.uplist[i];
    if (x == nt) continue;
    complex_state_values(x, first, nullptr, combos.data(), 0);
    std::fill(sums.begin(), sums.end(), 0.0);
    double total = 0;
    for (int j = 0; j < n; ++j) {
      sums[static_cast<size_t>(klass[static_cast<size_t>(j)])] += combos[static_cast<size_t>(j)];
      total += combos[static_cast<size_t>(j)];
    }
    std::vector<std::pair<std::string, double>> shares;
    for (size_t k = 0; k < classes; ++k)
      if (used[k])
        shares.emplace_back(groups ? std::string(1, static_cast<char>('A' + k)) : fmt("%i", static_cast<int>(k)),
                            total > 0 ? sums[k] / total : 0);
    labels.put(x, shares_label(shares));
  }
  draw(tree, per_character ? fmt("Mapping (implik model), ch. %i (blen %.5f), prop. likelihoods", first, own)
                           : fmt("Mapping (Mk model), ch. %i, proportional likelihoods", first));
  if (!per_character && array >= 0) fixed_lengths_note(some_estimated);
}

void mkmapcom() {
  if (!trees_in_mem) errmsg("Tree(s) are required");
  wipetag(&schtag);
  bool per_character = false, show_lengths = false;
  float cut = mapping_cut;
  for (int c = peep(); c == '\\' || c == '*' || c == '='; c = peep()) {
    gtnb();
    if (c == '\\') {
      per_character = true;
    } else if (c == '*') {
      show_lengths = true;
    } else {
      const double x = gtdouble();
      if (x < 0 || x > 1) errmsg("Expected value of user-cut (0 <= cut <= 1)");
      cut = static_cast<float>(x);
    }
  }
  if (show_lengths && per_character)
    errmsg(
        "Cannot use '*' and '\\' together (lists of character branch-lenghts\nare given by \"implik\" with \"report\" "
        "on and \"lset display brlen\"\n");
  if (!equal_priors()) wipetag(&opttag);
  no_lik_repacking = 0;
  optmem_for_lik(1);
  const int T = gtnu();
  isatree(T);
  if (peep() == '|' || peep() == '&') {
    if (show_lengths) errmsg("Branch lengths cannot be displayed for \"&\" or \"|\"");
    if (cut != 0) errmsg("The \"=\" option is not compatible with \"&\" or \"|\"");
    mk_double_map(per_character, T);
    return;
  }
  const int* tree = mem_tree[T];
  const ArenaMark scratch;
  signed char* mask = zloram_of<signed char>(static_cast<uint64_t>(std::max(nc, 1)));
  const bool listed = read_scope(mask, 0, nc, "character", charnames) != 0;
  if (!listed && !show_lengths)
    for (int c = 0; c < nc; ++c) mask[c] = charcodes[c].active && is_discrete(c);
  const int array = lengths_array(tree, per_character);
  bool warned = false;
  int to_map = 0;
  for (int c = 0; c < nc; ++c) {
    if (mask[c] <= 0) {
      mask[c] = 0;
      continue;
    }
    if (!is_discrete(c)) {
      if (!warned) warnem("Some characters are not discrete; those will be ignored");
      warned = true;
      mask[c] = 0;
      continue;
    }
    if (!charcodes[c].active) errmsg("Character(s) to optimize must be active; list contains inactive chars.");
    ++to_map;
  }
  if (!to_map && !show_lengths) errmsg("Must specify a discrete character to map, or request branch lengths (\"*\")");
  // The command is read whole: the cut holds from now on.
  mapping_cut = cut;

  // With one length per character, implik gives each its own (its scratch
  // is given back before the tables below are laid out).
  std::vector<double> own_length(static_cast<size_t>(nc), 0.0);
  if (per_character) {
    implik_lengths(T);
    for (int c = 0; c < nc; ++c) own_length[static_cast<size_t>(c)] = charcodes[c].charfit;
  }
  set_state_spaces();
  mk_start_tables();
  const bool some_estimated = map_lengths(tree, T, array, per_character, false);
  MapLabels labels;

  if (show_lengths) {
    const std::string format = fmt("%%.%if", table_precision);
    for (int x = 0; x < tree[nt]; ++x)
      if (x != nt && present(tree, x)) labels.put(x, fmt(format.c_str(), mkl.blen[x]));
    draw(tree, fmt("Branch lengths tree %i ", T) + (array >= 0 ? "(user defined)" : "(optimized with Mk model)"));
  }

  const int K = static_cast<int>(mkl.gtotsmax);
  std::vector<double> values(static_cast<size_t>(K) + 1), proportions(static_cast<size_t>(K) + 1);
  std::vector<int> mapped;
  for (int c = 0; c < nc; ++c)
    if (mask[c] && takes_part(c)) mapped.push_back(c);
  // With one length per character every character is switched off while
  // they are mapped, and on again as it was afterwards.
  std::optional<OnlyCharacterActive> hidden;
  if (per_character) hidden.emplace(-1);
  for (const int c : mapped) {
    for (int x = 0; x < nodz; ++x) labels.put(x, "");
    terminal_labels(labels, tree, c);
    sisters_of_children(tree);
    const double own = own_length[static_cast<size_t>(c)];
    if (per_character) recompute_alone(tree, T, c, passes_length(c, own));
    if (lik_settings.global_morphospace)
      useallstates();
    else
      ridofemptystates(c);
    const int n = std::min(char_states(c), K);
    const std::vector<int> where = state_positions(c, n);
    for (int i = 0; i < mkl.ninternal; ++i) {
      const int x = mkl.uplist[i];
      if (x == nt) continue;
      std::fill(values.begin(), values.end(), 0.0);
      mk_final_map(x, c, values.data(), nullptr, 0);
      double sum = 0;
      for (int s = 0; s < n; ++s) sum += values[static_cast<size_t>(where[s])];
      double best = 0;
      for (int s = 0; s < n; ++s) {
        const double p = sum > 0 ? values[static_cast<size_t>(where[s])] / sum : 0;
        proportions[static_cast<size_t>(s)] = p;
        best = std::max(best, p);
      }
      std::string text;
      std::vector<std::pair<std::string, double>> shares;
      for (int s = 0; s < n; ++s) {
        const double p = proportions[static_cast<size_t>(s)];
        if (cut == 0)
          shares.emplace_back(fmt("%i", s), p);
        else if (p >= cut * best)
          text += state_symbol(s);
      }
      labels.put(x, cut == 0 ? shares_label(shares) : text);
    }
    std::string title;
    if (per_character)
      title = cut == 0 ? fmt("Mapping (implik model), ch. %i (blen %.5f), prop. likelihoods", c, own)
                       : fmt("Mapping (implik model), ch. %i (blen %.5f), prop. likelihoods (cut %.3f)", c, own, cut);
    else
      title = cut == 0 ? fmt("Mapping (Mk model), ch. %i, proportional likelihoods", c)
                       : fmt("Mapping (Mk model), ch. %i, proportional likelihoods (cut %.3f)", c, cut);
    draw(tree, title);
    if (!per_character && array >= 0) fixed_lengths_note(some_estimated);
  }
}
