// The Mk likelihood of a tree with branch lengths given by the user: from the
// tree tags, from a macro array or from an array of doubles. Branches given
// a negative length are estimated by the branch-length search, keeping the
// others.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/lik.h"
#include "lik/mk_state.h"
#include "trees/trees.h"

namespace {

// The length given for node x: from L, from the array cells from A on, or
// from its tag (a number when the text starts with "." or a digit, else 0).
double given_length(int x, int A, const double* L) {
  if (L) return L[x];
  if (A >= 0) return macro_hooks.cell_value(A + x);
  const char* tag = txtrmsg ? txtrmsg[x] : nullptr;
  if (!tag || !(tag[0] == '.' || std::isdigit(static_cast<unsigned char>(tag[0])))) return 0;
  return std::atof(tag);
}

// Whether tree is the tree the tags were written for, node by node.
bool same_as_tag_tree(const int* tree) {
  if (!txtr || txtr[nt] != tree[nt]) return false;
  for (int x = 0; x < tree[nt]; ++x)
    if (x != nt && txtr[x] != tree[x]) return false;
  return true;
}

}  // namespace

double fixlik(int T, int A, const double* L) {
  check_discrete_and_add();
  optmem_for_lik(1);
  set_state_spaces();
  const int* tree = mem_tree[T];
  double score;
  std::vector<double> lengths;
  {
    ArenaMark scratch;
    mk_start_tables();
    if (!txtdatin && A < 0 && !L)
      errmsg("For fixed branch-length likelihood calculations,\nmust give branch lengths as tags");
    // Tags are written for the nodes of one tree: lengths read from them for
    // another tree would fall on the wrong branches.
    if (A < 0 && !L && !same_as_tag_tree(tree)) errmsg(fmt("The tree tags were not written for tree %i", T));
    prepbintree(tree, T);
    bool some_to_estimate = false;
    for (int x = tree[nt] - 1; x >= 0; --x) {
      if (x == nt || (x < nt && !tree[x])) continue;
      mkl.blen[x] = given_length(x, A, L);
      if (mkl.blen[x] < 0) {
        mkl.a_branch_to_do[x] = 1;
        some_to_estimate = true;
      }
    }
    if (some_to_estimate) {
      mkl.optimize_but_only_some = 1;
      score = mk_dolik(tree, T);
      mkl.optimize_but_only_some = 0;
    } else {
      // The random order is drawn as for a search, so that the generator
      // moves on alike.
      randomlist(tree[nt], mkl.brali, -1, nullptr);
      set_likconstadd(tree);
      score = mk_updnprobs();
      mkl.blen[nt] = 0;
    }
    refuse_zero_likelihood(score, T);
    const double joined = mkl.blen[lef[nt]] + mkl.blen[rig[nt]];
    mkl.last_correl_a = 1e51;
    mkl.last_correl_b = 0;
    lengths.assign(static_cast<size_t>(tree[nt]), -1.0);
    for (int x = 0; x < tree[nt]; ++x) {
      if (x < nt && !tree[x]) continue;
      if (x == nt) {
        lengths[static_cast<size_t>(x)] = 0;
        continue;
      }
      const double v = tree[x] == nt ? joined : mkl.blen[x];
      lengths[static_cast<size_t>(x)] = mkl.blen[x];
      mkl.last_correl_a = std::min(mkl.last_correl_a, v);
      mkl.last_correl_b = std::max(mkl.last_correl_b, v);
    }
  }
  publish_lengths();
  if (report_status) {
    if (lik_settings.L_display_brlen)
      print_table(fmt("Branch lengths (tree %i), from tree-tags", T), lengths, true);
    else
      print_table(fmt("LogLik Values (tree %i), total %.6f, fixed branch lengths", T, score), character_values(), true);
  }
  return score;
}
