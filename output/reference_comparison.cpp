// Comparison of the trees in memory with a reference tree, character by
// character: the steps and fits of the reference are stored once; each tree
// compared is then reported as better, worse or the same, with the
// characters that fit better and those that fit worse on it, which may also
// be put into (or taken out of) two character groups.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "trees/trees.h"

int defined_ref = 0;
void forget_reference_tree() { defined_ref = 0; }

namespace {

bool is_landmark(const CharCode& cc) { return cc.datatype == 16; }
double floating_steps(const CharCode& cc) {
  return cc.continuous || is_landmark(cc) ? cc.auxsteps : static_cast<double>(cc.cursteps);
}

[[noreturn]] void set_weighting_error() {
  errmsg("Cannot automate character-by-character comparisons with set weighting");
}
bool set_weighting() { return dopiwe && xdopiwe_stat && xdopiwe_numsets > 0; }

void set_title(const std::string& text) { std::snprintf(tabletitle, sizeof tabletitle, "%s", text.c_str()); }

// Trees scored with implied weighting on (fits) or off (lengths) while the
// guard lives: the optimisation memory is laid out for that setting, and
// laid out anew by the next command that needs it.
struct ScoringUnder {
  explicit ScoringUnder(bool fits) : piwe(keep_dopiwe(actlandnc ? dopiwe : fits ? 1 : 0)) {
    wipetag(&opttag);
    optmem();
  }
  ~ScoringUnder() { wipetag_held(&opttag); }
  ScoringUnder(const ScoringUnder&) = delete;
  ScoringUnder& operator=(const ScoringUnder&) = delete;
  const Keep<unsigned char> extended = keep_xdopiwe_stat(actlandnc ? xdopiwe_stat : 0);
  Keep<int> piwe;
};

// xcomp = N: tree N becomes the reference.
void define_reference() {
  if (set_weighting()) set_weighting_error();
  const int n = gtnu();
  if (n < 0) errmsg("Must give", "tree", "number");
  if (n >= trees_in_mem) errmsg("Tree", "number", n, "?");
  std::vector<double> steps(static_cast<size_t>(nc)), fits_of(static_cast<size_t>(nc));
  {
    KeepActiveFlags active;
    for (int c = 0; c < nc; ++c) charcodes[c].active = 1;
    const Keep<int> linksteps = keep_must_allocate_linksteps(1);
    // Lengths, then fits (landmark characters score as they stand).
    for (const bool fits : {false, true}) {
      if (fits && actlandnc) break;
      const ScoringUnder scoring(fits);
      packdownpass(mem_tree[n]);
      for (int c = 0; c < nc; ++c) {
        if (!fits) steps[static_cast<size_t>(c)] = floating_steps(charcodes[c]);
        fits_of[static_cast<size_t>(c)] = charcodes[c].charfit;
      }
    }
  }
  std::copy(steps.begin(), steps.end(), ref_steps);
  std::copy(fits_of.begin(), fits_of.end(), ref_fit);
  defined_ref = 1;
  spewem("Tree", n, "defined as reference");
}

// Characters whose value differs from the reference one way: the table of
// differences, and the group they join or leave. Returns whether any did.
bool difference_table(int i, bool better, bool fit_mode, bool floats, int group, bool join) {
  const std::string word = fit_mode ? "fit" : "length";
  set_title(better ? fmt("Characters with better fit on tree %i, fit difference", i)
                   : fmt("Characters with worse fit on tree %i, %s difference", i, word));
  std::vector<double> fvalues(static_cast<size_t>(nc), -1);
  std::vector<int> ivalues(static_cast<size_t>(nc), -1);
  bool any = false;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    if (!cc.active || cc.minsteps >= cc.maxsteps) continue;
    double here, there;
    if (fit_mode) {
      here = cc.charfit;
      there = ref_fit[c];
    } else if (floats) {
      here = cc.auxsteps;
      there = ref_steps[c];
    } else {
      here = cc.cursteps;
      there = std::trunc(ref_steps[c]);
    }
    const double diff = better ? there - here : here - there;
    if (diff <= 0) continue;
    any = true;
    fvalues[static_cast<size_t>(c)] = diff;
    ivalues[static_cast<size_t>(c)] = static_cast<int>(diff);
    if (group >= 0) {
      if (join)
        chargroup[c] |= 1u << group;
      else
        chargroup[c] &= ~(1u << group);
    }
  }
  if (!any) {
    spewem(better ? "No character has better fit on tree" : "No character has worse fit on tree", i);
    return false;
  }
  const Keep<int> chartable = keep_ischartable(1);
  if (fit_mode) {
    printable_floats(0, nc, fvalues.data());
  } else if (num_continuous_chars || actlandnc) {
    const Keep<char> no_breaks = keep_breakable(0);
    const Keep<int> precision = keep_table_precision(actlandnc ? table_precision : 3);
    printable_floats(0, nc, fvalues.data());
  } else {
    printable(0, nc, ivalues.data());
  }
  return true;
}

void name_group(int g, const char* name) {
  mark_character_group_defined(g);
  if (chargroupname && chargroupname[g]) std::snprintf(chargroupname[g], static_cast<size_t>(Namesize), "%s", name);
}

}  // namespace

void xcompcom() {
  if (!trees_in_mem) errmsg("Tree(s) are required");
  optmem();
  if (peep() == '=') {
    gtnb();
    define_reference();
    return;
  }
  bool fit_mode = dopiwe && doautowt;
  if (peep() == '*') {
    gtnb();
    if (set_weighting()) set_weighting_error();
    fit_mode = true;
  }
  if (!defined_ref) errmsg("Cannot compare trees without having defined a reference tree");
  const TreeChoice trees = read_tree_choice();
  int g1 = -1, g2 = -1;
  bool join = true;
  if (peep() == '>' || peep() == '<') {
    join = gtnb() == '>';
    g1 = gtnu();
    g2 = gtnu();
    if (g1 < 0 || g1 > 31 || g2 < 0 || g2 > 31) errmsg("Only character groups 0-31 can be defined");
    name_group(g1, "Worse_fit_on_ref");
    name_group(g2, "Better_fit_on_ref");
  }
  double reference = 0;
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active) reference += charcodes[c].weight * (fit_mode ? ref_fit[c] : ref_steps[c]);
  const bool floats = num_continuous_chars || actlandnc;
  const ScoringUnder scoring(fit_mode);
  for (int i = 0; i < trees_in_mem; ++i) {
    if (!trees[i]) continue;
    {
      const Keep<int> linksteps = keep_must_allocate_linksteps(1);
      packdownpass(mem_tree[i]);
    }
    const double score = packdownpass(mem_tree[i]);
    if (floats)
      for (int c = 0; c < nc; ++c)
        if (!charcodes[c].continuous && !is_landmark(charcodes[c])) charcodes[c].auxsteps = charcodes[c].cursteps;
    const char* word = fit_mode ? "fit" : "length";
    const char* comparison = score > reference ? "worse" : score < reference ? "better" : "same";
    const double diff = score - reference;
    newln();
    if (fit_mode || actlandnc)
      joinem(fmt("Tree %i, %s %s (diff.=%.5f)", i, comparison, word, diff));
    else if (num_continuous_chars)
      joinem(fmt("Tree %i, %s %s (diff.=%.3f)", i, comparison, word, diff));
    else
      joinem(fmt("Tree %i, %s %s (diff.=%i)", i, comparison, word, static_cast<int>(diff)));
    newln();
    newln();
    difference_table(i, true, fit_mode, floats, g1, join);
    newln();
    difference_table(i, false, fit_mode, floats, g2, join);
  }
  erdil();
  newln();
}
