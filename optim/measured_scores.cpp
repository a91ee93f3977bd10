// The scores the expression languages ask of a tree or of one character on
// it (length, score, fit, homoplasy; polytomies hard or soft), and the step
// weights of a character under extended implied weighting. The macro
// language and the C scripts read their arguments in their own ways and
// share what follows.
//
// Every weighting switch a score changes for its pass is held by a guard, so
// that an error half-way leaves the settings as they were.
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"

namespace {

// The optimisation buffers ready for the measure: a fit asked while implied
// weighting is off needs them laid out under implied weighting.
void buffers_for(ScoreMeasure m) {
  if (m == ScoreMeasure::fit && !dopiwe) {
    wipetag(&opttag);
    const Keep<int> piwe = keep_dopiwe(1);
    optmem();
    return;
  }
  optmem();
}

}  // namespace

double measured_tree_score(int* tree, ScoreMeasure m, bool soft) {
  buffers_for(m);
  const int piwe = m == ScoreMeasure::length || m == ScoreMeasure::homo ? 0 : m == ScoreMeasure::fit ? 1 : dopiwe;
  const Keep<int> switch_piwe = keep_dopiwe(piwe);
  // A tree's length is the one the length command reports, landmark factors
  // included; homoplasy counts the plain steps above the plain minima.
  const Keep<int> factors = keep_avoid_all_wt_factors(m == ScoreMeasure::homo ? 1 : 0);
  return soft ? softpolyoptimize(tree) : packdownpass(tree);
}

int weight_set_barring(int c, ScoreMeasure m, bool soft) {
  if (xdopiwe_stat && !soft && (m == ScoreMeasure::fit || (m == ScoreMeasure::score && dopiwe)) &&
      xdopiwe_isinset_user && xdopiwe_isinset_user[c] >= 0)
    return xdopiwe_isinset_user[c];
  return -1;
}

double measured_character_score(int* tree, int c, ScoreMeasure m, bool soft) {
  buffers_for(m);
  int piwe = dopiwe, factors = 0;
  bool check_taxa;
  if (m == ScoreMeasure::length || m == ScoreMeasure::homo) {
    // Plain steps: extra steps are counted in them, as the minima are.
    piwe = 0;
    factors = 1;
    check_taxa = actlandnc != 0;
  } else if (m == ScoreMeasure::fit) {
    piwe = 1;
    check_taxa = true;
  } else {
    check_taxa = actlandnc && !dopiwe;
  }
  const Keep<int> switch_piwe = keep_dopiwe(piwe);
  const Keep<int> plain = keep_avoid_all_wt_factors(factors);
  return character_score(tree, c, soft, check_taxa);
}

bool character_step_weights(int c, ArenaMark& scratch, const double*& fits, int& size) {
  if (!multik_is_on || !xdopiwe_stat) return false;
  const CharCode& cc = charcodes[c];
  size = cc.continuous ? static_cast<int>(cc.contmax) : cc.maxsteps;
  if (xdopiwe_fixwt_user && xdopiwe_fixwt_user[c]) {
    const int n = size > 2 ? size : 2;
    double* linear = scratch.take<double>(n);
    for (int i = 0; i < n; ++i) linear[i] = i * xdopiwe_factor;
    fits = linear;
    return true;
  }
  fits = character_fit_table(c, multik_userk ? multik_userk[c] : -1);
  return false;
}
