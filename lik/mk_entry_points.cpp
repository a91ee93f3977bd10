// The Mk-type likelihoods of one tree of the buffer: one length per branch
// common to all characters (mklik), one probability of change per character
// summed over all reconstructions (implik) or along the single most
// parsimonious path (simplik). Each prepares the likelihood state, scores
// every character, prints a table of per-character values while reports are
// on, and returns the total as minus the log-likelihood.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/lik.h"
#include "lik/mk_state.h"
#include "trees/trees.h"

namespace {

// A total at or beyond the cost of an impossible character.
double reported(double total) { return total >= 1e21 ? 1e11 : total; }

// A score that marks a character of likelihood 0.
bool marks_zero(double score) { return score >= 1e11 || !std::isfinite(score); }

}  // namespace

// The flag is set by scaled_product when two nonzero factors multiply to 0 and nothing in the
// vector survives. It stays set until cleared, so each likelihood must reset it before scoring, as
// mk_start_tables and implik do. A finite score passes even with the flag set.
void refuse_underflow(double score, int T) {
  if (marks_zero(score) && mkl.underflowed)
    errmsg(fmt("No finite likelihood for tree %i: the numbers underflowed (too small for a double)", T));
}

// Tests for underflow first, so that a numeric failure gets its own message rather than being
// blamed on the model.
void refuse_zero_likelihood(double score, int T) {
  refuse_underflow(score, T);
  if (marks_zero(score))
    errmsg(fmt("No finite likelihood for tree %i: under this model the likelihood of some character is 0", T));
}

// The setting is 0 for separate spaces, 1 for the size found in the data, and above 1 for a fixed
// number of states, which is printed: 5 gives " (global morphospace, 5)".
std::string morphospace_note() {
  const int g = lik_settings.global_morphospace;
  if (!g) return " (individual morphospaces)";
  if (g > 1) return fmt(" (global morphospace, %i)", g);
  return " (global morphospace)";
}

// Inactive discrete characters keep -1, which tells them apart from a true value of 0. Continuous
// and landmark characters get 0, active or not, and their charfit is overwritten as well.
std::vector<double> character_values() {
  std::vector<double> values(static_cast<size_t>(nc), -1.0);
  for (int c = 0; c < nc; ++c) {
    if (!is_discrete(c)) {
      charcodes[c].charfit = 0;
      values[static_cast<size_t>(c)] = 0;
    } else if (charcodes[c].active) {
      values[static_cast<size_t>(c)] = charcodes[c].charfit;
    }
  }
  return values;
}

void print_table(const std::string& title, const std::vector<double>& values, bool space_note) {
  const std::string text = space_note ? title + morphospace_note() : title;
  // Cuts a long title to leave one byte for the terminator, which copy does not write.
  const size_t n = std::min(text.size(), sizeof tabletitle - 1);
  text.copy(tabletitle, n);
  tabletitle[n] = 0;
  // Numbered items: a table of characters would show whole steps only.
  const Keep<int> numbered = keep_ischartable(0);
  printable_floats(0, static_cast<int>(values.size()), values.data());
}

void publish_lengths() { macro_hooks.set_regression(mkl.last_correl_a, mkl.last_correl_b); }

// Accepts a tree only if every node but the root nt has an ancestor among the internal nodes and
// each internal node has exactly two children. With nt 4 and nodz 7, nodes 4 to 6 need two each,
// which accounts for the six nodes other than root 4. The caller must have allocated mkl.uplist,
// which is filled here.
void complete_binary_tree(const int* tree, const char* refusal) {
  // The root has no ancestor, so its slot holds the node count instead; the loop below therefore
  // skips it.
  bool complete = tree[nt] == nodz;
  std::vector<int> children(static_cast<size_t>(nodz), 0);
  for (int x = 0; complete && x < nodz; ++x) {
    if (x == nt) continue;
    // This range test also protects the index into children.
    if (tree[x] < nt || tree[x] >= nodz)
      complete = false;
    else
      ++children[static_cast<size_t>(tree[x])];
  }
  for (int x = nt; complete && x < nodz; ++x) complete = children[static_cast<size_t>(x)] == 2;
  if (!complete) errmsg(refusal);
  mkoptlist(mkl.uplist, tree);
  mkl.innods = nodz - nt;
}

namespace {

// The lists come from the arena, so call this inside the caller's ArenaMark scope. The pair 1e51
// and 0 are the starting values of a lowest and a highest length.
void start_per_character(const int* tree) {
  mkl.uplist = loram_of<int>(nodz);
  mkl.sbuf = loram_of<uint64_t>(nodz);
  complete_binary_tree(tree, "Only binary, complete trees can be processed with imp-lik");
  mkl.last_correl_b = 0;
  mkl.last_correl_a = 1e51;
}

// The state count of character c for the per-character likelihoods.
void character_space(int c) {
  mkl.smax = mkl.totsmax = char_states(c);
  // In a global space the maps were already set by set_state_spaces. Otherwise ridofemptystates
  // sets smax and the maps: with equal priors, states 0 and 2 seen and gtotsmax 4, smax becomes 2
  // while totsmax stays 3, and state 2 moves to position 1.
  if (lik_settings.global_morphospace)
    mkl.smax = mkl.gtotsmax;
  else
    ridofemptystates(c);
}

}  // namespace

// The state spaces must be set before mk_start_tables, which sizes its tables by gtotsmax. With
// perturbation on, the optimisation is repeated and the lowest score wins.
double mklik(int T) {
  check_discrete_and_add();
  optmem_for_lik(1);
  set_state_spaces();
  double score;
  std::vector<double> values;
  {
    ArenaMark scratch;
    mk_start_tables();
    const int* tree = mem_tree[T];
    if (!lik_settings.nperturb_blen_opts) {
      score = mk_dolik(tree, T);
    } else {
      randinit();
      const Keep<int> seed = keep_ranseed(ranseed);
      // A run scoring NaN or at least 1e21 is never taken as best; if no run is, the score stays
      // 1e21 and is refused below.
      double best = 1e21, low = 1e51, high = 0;
      std::vector<double> lengths(static_cast<size_t>(nodz), 0.0);
      for (int r = 0; r < lik_settings.nperturb_blen_opts; ++r) {
        // Reset for each run, so that the range describes that run alone.
        mkl.last_correl_a = 1e51;
        mkl.last_correl_b = 0;
        const double s = mk_dolik(tree, T);
        set_random_seed(std::rand());
        if (s < best) {
          best = s;
          std::copy(mkl.blen, mkl.blen + nodz, lengths.begin());
          low = mkl.last_correl_a;
          high = mkl.last_correl_b;
        }
      }
      // The best run's lengths, and its vectors and per-character values.
      std::copy(lengths.begin(), lengths.end(), mkl.blen);
      // The tables still hold the last run, so they are recomputed from the restored lengths. The
      // returned score is not needed, as best already has it.
      mk_updnprobs();
      mkl.blen[nt] = 0;
      mkl.last_correl_a = low;
      mkl.last_correl_b = high;
      score = best;
    }
    refuse_zero_likelihood(score, T);
    if (report_status && lik_settings.L_display_brlen) {
      // Copied out here because printing happens after the arena scope closes. Terminals outside
      // the tree, with ancestor 0, keep -1.
      values.assign(static_cast<size_t>(tree[nt]), -1.0);
      for (int x = 0; x < tree[nt]; ++x)
        if (x >= nt || tree[x]) values[static_cast<size_t>(x)] = mkl.blen[x];
    }
  }
  publish_lengths();
  if (report_status) {
    if (lik_settings.L_display_brlen) {
      print_table(fmt("Branch lengths (tree %i), Mk model", T), values, true);
    } else {
      print_table(fmt("LogLik Values (tree %i), total %.6f, Mk model", T, score), character_values(), true);
    }
  }
  return score;
}

double implik(int T) {
  check_discrete_and_add();
  // The complexes are found before anything asks whether there are any.
  const bool with_complexes = find_complexes() > 0;
  if (with_complexes) optmem_for_lik(1);
  set_state_spaces();
  mkl.underflowed = false;
  double total = 0;
  {
    ArenaMark scratch;
    if (with_complexes) {
      mk_initlikspace();
      mk_termprobs();
    } else if (!equal_priors()) {
      calculate_state_frequencies();
    }
    // One row and one scale per node, wide enough for the largest state space, and reused by
    // successive characters.
    mkl.probuf = reinterpret_cast<double**>(zloray(nodz, static_cast<long long>(mkl.gtotsmax), sizeof(double)));
    mkl.probsc = zloram_of<int>(static_cast<uint64_t>(nodz));
    // Must follow mk_initlikspace, which also assigns mkl.uplist and would replace the filled list
    // with an empty one.
    start_per_character(mem_tree[T]);
    // The terminal rows of the complexes are scaled on large trees.
    set_likconstadd(mem_tree[T]);
    for (int c = 0; c < nc; ++c) {
      if (!is_discrete(c)) continue;
      CharCode& cc = charcodes[c];
      cc.charfit = 0;
      // Members of a complex are skipped because each complex adds its own term after this loop.
      if (!cc.active || !cc.weight || in_complex(c)) continue;
      character_space(c);
      const double v = unlik(c);
      // When lengths are displayed charfit carries a length, but the total still sums weighted
      // scores: weight 2 and v 3.5 add 7.
      cc.charfit = lik_settings.L_display_brlen ? myblenis() : cc.weight * v;
      total += cc.weight * v;
    }
    for (int k = 0; k < complexes(); ++k) total += unxlik(k);
  }
  // Only underflow is an error here; another impossible total is returned as 1e11.
  refuse_underflow(total, T);
  total = reported(total);
  publish_lengths();
  if (report_status) {
    const std::string title = lik_settings.L_display_brlen
                                  ? fmt("Branch lengths (tree %i), all paths", T)
                                  : fmt("LogLik Values (tree %i), total %.6f, all paths", T, total);
    print_table(title, character_values(), true);
  }
  return total;
}

// Works like implik but without complexes or unequal priors, which are refused before any state
// space is set.
double simplik(int T) {
  if (find_complexes() > 0)
    errmsg("Sorry, \"simplik\" option cannot be used together with\ncharacter dependences (\"xlinks\" command)");
  if (!equal_priors())
    errmsg("Sorry, \"simplik\" option cannot be used together with\nempirical character state frequencies");
  check_discrete_and_add();
  set_state_spaces();
  double total = 0;
  {
    ArenaMark scratch;
    start_per_character(mem_tree[T]);
    for (int c = 0; c < nc; ++c) {
      if (!is_discrete(c)) continue;
      CharCode& cc = charcodes[c];
      cc.charfit = 0;
      if (!cc.active || !cc.weight) continue;
      // The earlier check merely warns about additive characters; here an active, weighted one
      // with more than one state is refused.
      if (cc.additive && char_states(c) > 1) errmsg(fmt("Can't do imp-lik for additive characters (char. %i)", c));
      character_space(c);
      const double v = sunlik(c);
      cc.charfit = lik_settings.L_display_brlen ? myblenis() : cc.weight * v;
      total += cc.weight * v;
    }
  }
  // Brings a total of 1e21 or more down to 1e11 before it is printed and returned.
  total = reported(total);
  publish_lengths();
  if (report_status) {
    const std::string title = lik_settings.L_display_brlen
                                  ? fmt("Branch lengths (tree %i), single path", T)
                                  : fmt("LogLik Values (tree %i), total %.6f, single path", T, total);
    print_table(title, character_values(), true);
  }
  return total;
}
