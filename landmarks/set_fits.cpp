// Landmark characters under extended implied weighting and in the
// collapsing of searches. Landmark characters of constant weight add their
// extra length at the step cost of such characters; those in weighting sets
// add to their set's extra length, and the set's fit counts once; sets that
// mix landmark and other characters are refused. A branch along which some
// landmark point moves is supported: the supported branches of every tree
// or candidate scored are kept as one bit per node and candidate.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "search/search.h"

std::vector<LandSetFits> land_set_fits;
int landtree_to_set = 0;

namespace {

bool in_set(int c) { return xdopiwe_isinset_true && xdopiwe_isinset_true[c] >= 0; }
bool fixed_weight(int c) { return xdopiwe_fixwt_user && xdopiwe_fixwt_user[c]; }

// The landmark sets, with their table of fits sized to hold them.
int first_landset() { return std::max(xdopiwe_non_landsets, 0); }
int end_landset() {
  const int end = std::max(xdopiwe_num_landsets, first_landset());
  if (land_set_fits.size() < static_cast<size_t>(end)) land_set_fits.resize(static_cast<size_t>(end));
  return end;
}

bool landmark_set(int s) { return s >= first_landset() && s < end_landset(); }

// A landmark set's extra length and fit on the candidate tree (the fit
// computed from the extra and kept).
double& new_extra_of(int s) { return land_set_fits[static_cast<size_t>(s)].new_extra; }
double new_fit_of(int s) {
  LandSetFits& f = land_set_fits[static_cast<size_t>(s)];
  f.new_fit = land_set_fit(s, f.new_extra);
  return f.new_fit;
}

// The weighted fit of the landmark characters of the search: each landmark
// set's extra (extra_of(s)) is cleared, then the characters of fixed weight
// add fixed_extra(q) at the step cost of such characters and those in a
// landmark set add set_extra(q) to the set's extra; last, each set adds
// set_fit(s).
template <class Extra, class Fixed, class InSet, class Fit>
double sum_landmark_fits(Extra extra_of, Fixed fixed_extra, InSet set_extra, Fit set_fit) {
  const int first = first_landset(), end = end_landset();
  for (int s = first; s < end; ++s) extra_of(s) = 0;
  double sum = 0;
  for (int q = 0; q < sch_landnc; ++q) {
    const int c = landischar[q];
    const double W = charcodes[c].weight;
    if (fixed_weight(c))
      sum += fixed_extra(q) * xdopiwe_factor * W;
    else if (in_set(c) && landmark_set(xdopiwe_isinset_true[c]))
      extra_of(xdopiwe_isinset_true[c]) += set_extra(q) * W;
  }
  for (int s = first; s < end; ++s) sum += set_fit(s);
  return sum;
}

}  // namespace

double land_set_fit(int set, double h) { return weighting_set_fit(xdopiwe_setlist[set], h); }

int landmark_set_of(int c) {
  if (!dopiwe || !xdopiwe_stat || !in_set(c)) return -1;
  const int s = xdopiwe_isinset_true[c];
  return landmark_set(s) ? s : -1;
}

double land_set_share(int set, int whole) {
  if (!landmark_set(set)) return 0;
  const LandSetFits& f = land_set_fits[static_cast<size_t>(set)];
  const double extra = whole ? f.whole_extra : f.new_extra, fit = whole ? f.whole_fit : f.new_fit;
  return extra != 0 ? fit / extra : 0;
}

double landfits_for_xpiwe() {
  const auto extra = [](int q) { return std::max(0.0, charcodes[landischar[q]].auxsteps - land_search_minimum(q)); };
  return sum_landmark_fits([](int s) -> double& { return xdopiwe_setlist[s].current_steps; }, extra, extra,
                           [](int s) {
                             LandSetFits& f = land_set_fits[static_cast<size_t>(s)];
                             f.whole_extra = xdopiwe_setlist[s].current_steps;
                             f.whole_fit = xdopiwe_setlist[s].fit = land_set_fit(s, f.whole_extra);
                             return f.whole_fit;
                           });
}

double check_landfits_for_xpiwe() {
  const auto extra = [](int q) { return charcodes[landischar[q]].auxsteps - land_search_minimum(q); };
  return sum_landmark_fits(new_extra_of, extra, extra, new_fit_of);
}

double quick_landfits_for_xpiwe() {
  return sum_landmark_fits(
      new_extra_of, [](int q) { return homoindnew[q] - homoinddiv[q]; },
      [](int q) { return homoindnew[q] - land_search_minimum(q); },
      [](int s) { return new_fit_of(s) - xdopiwe_setlist[s].fit; });
}

void xpiwe_ban_mixtures_of_dimensions() {
  if (!dopiwe || !xdopiwe_stat || !xdopiwe_isinset_user || !goestoland) return;
  // Per user set: 0 none seen yet, 1 other characters, 2 landmark characters.
  std::vector<unsigned char> kind(static_cast<size_t>(std::max(nc, 1)), 0);
  for (int c = 0; c < nc; ++c) {
    const int s = xdopiwe_isinset_user[c];
    if (!charcodes[c].active || s < 0 || s >= nc) continue;
    const unsigned char mine = goestoland[c] >= 0 ? 2 : 1;
    unsigned char& seen = kind[static_cast<size_t>(s)];
    if (seen && seen != mine) errmsg("Cannot search trees with weighting sets mixing landmark and non-landmark chars.");
    seen = mine;
  }
}

int mark_land_sup_branches(int b, const int* tree, int x) {
  if (!collapse_level || !landsup_reservoir || b < 0 || b >= landsup_words * 32) return x;
  const uint32_t bit = 1u << (b % 32);
  const int word = b / 32;
  for (int n = ntax + 1; n < hinod; ++n) {
    uint32_t& cell = landsup_reservoir[static_cast<size_t>(n) * static_cast<size_t>(landsup_words) + word];
    const int parent = tree[n];
    if (parent == ntax) {
      cell |= bit;
      continue;
    }
    cell &= ~bit;
    if (parent <= 0) continue;
    for (int i = 0; i < totpoints; ++i) {
      const LandPoint& p = landlist[i];
      if (!p.positions || p.userwt <= 0 || p.factor == 0 || p.maxdist == 0) continue;
      const LandCoord &a = p.positions[n], &c = p.positions[parent];
      if (land_missing(a) || land_missing(c)) continue;
      const double d = land_step(&p, a, c);
      if (d > min_coord_shif && d > 1e-8) {
        cell |= bit;
        break;
      }
    }
  }
  return x;
}

void add_landmark_supports(int* marks) {
  if (!landsup_reservoir) return;
  const int b = landtree_to_set;
  if (b < 0 || b >= landsup_words * 32) return;
  const uint32_t bit = 1u << (b % 32);
  for (int n = ntax + 1; n < hinod; ++n)
    if (landsup_reservoir[static_cast<size_t>(n) * static_cast<size_t>(landsup_words) + b / 32] & bit) marks[n] = 1;
}
