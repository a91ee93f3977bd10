// Automatic search levels: one number from 0 to 10 that stands for the
// replications, fusing and drifting of xmult and the sizes of random sectors;
// set by the option "level", at every data read (level 1.5) and by the level
// checks of a run.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/fuse.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sector_search.h"
#include "search/newtech/sectsch.h"
#include "search/newtech/xmult.h"
#include "search/search.h"

double search_curlevel = 1.5;

double search_level_in_force() { return search_curlevel; }
// Stores the number alone; the search parameters stay as they are until calculate_search_parms
// runs.
void set_search_level_in_force(double level) { search_curlevel = level; }
int xmult_fuse_setting() { return xmult_fuse_rounds; }
int sector_combination_size() { return sector_settings.ssgotocomb; }

namespace {

// Halves go up, also below zero: 22.5 gives 23 and -2.5 gives -2.
int round_half(double x) { return static_cast<int>(std::floor(x + 0.5)); }

// Sector sizes for T taxa with the level's size s; returns the size m from
// which the interval of global TBR is computed.
double set_sector_sizes(double T, double s) {
  const double half = T * 0.5;
  // Below 90 taxa both limits are half the taxa: 61 taxa give sizes of 31, while the unrounded
  // 30.5 is returned.
  if (half < 45) {
    sector_settings.ssmaxsize = sector_settings.ssminsize = round_half(half);
    return half;
  }
  sector_settings.ssminsize = 45;
  // Keeps the maximum between 45 and half the taxa, so a small or negative s is harmless: 200 taxa
  // with s = 60 give 45-60.
  sector_settings.ssmaxsize = s >= 45 ? round_half(std::min(half, s)) : 45;
  return 45;
}

// Two percent of the taxa from 500 on; at 500 this is 10, so the value does not jump there.
int large_globaltbr(double T) { return T >= 500 ? round_half(2 * T / 100) : 10; }

}  // namespace

void calculate_search_parms(double L, double T) {
  search_curlevel = L;
  const double half = T * 0.5;
  // Grows with the level, from 0 at level 1 towards half the taxa. With 400 taxa, level 3 gives
  // 200 - 100 = 100, raised to 125 below; level 10 reaches about 204.5, which set_sector_sizes
  // cuts to 200.
  double s = half - half * 2 / (L + 1);
  if (L >= 3) s *= 1.25;
  const double m = set_sector_sizes(T, s);
  sector_settings.ss_large_globaltbr = large_globaltbr(T);
  xmult_fuse_rounds = L > 3 ? static_cast<int>(L) : 3;
  if (L <= 2)
    xmult_drift = 0;
  else if (L <= 5.5)
    xmult_drift = 4;
  else
    xmult_drift = round_half((L - 4) * 6);
  sector_settings.ssgrowfactor = 75;
  xmult_xmix = 1;
  xmult_autoconst = 1;
  xmult_ratchet = 0;
  sector_settings.ssglobaltbr = round_half(0.75 * T / m);
  // Falls as the level rises: 100 at level 0, 40 at level 3, 16 at level 10.
  sector_settings.ssmaxsubfactor = static_cast<int>(100 - 100 * L / (L + 2));
  xmult_replications = static_cast<int>(L + 4);
}

void autoset_level() {
  const int c = peep();
  if (c < 0 || !std::isdigit(c)) errmsg("Give search level");
  const double L = gtdouble();
  if (L > 10) myerr("Can't set search level to %.2f (level must be 0-10)", L);
  // With a taxon count given, the level can be set before any data are read. A negative result
  // means none was given, and the count then comes from the data.
  double T = gtnu();
  if (T < 0) {
    nodaterror("setting level without specifying taxon number");
    T = schtag ? ntax : nt;
  }
  calculate_search_parms(L, T);
}

// The constants are what calculate_search_parms yields at level 1.5, for example 5 replications
// and a subfactor of 57, so a change to its formulas must be repeated here.
void initialize_autoset() {
  const double T = nt;
  const double eighth = T / 8;
  // An eighth of the taxa, up to 200; results under 10 become 20. So 72 taxa give 20, 100 give 12
  // and 2000 give 200.
  drift_settings.dftshift = eighth < 10 ? 20 : eighth <= 200 ? static_cast<int>(eighth) : 200;
  ratshift = dftshift;
  search_curlevel = 1.5;
  const double m = set_sector_sizes(T, 0.2 * T * 0.5);
  sector_settings.ss_large_globaltbr = large_globaltbr(T);
  sector_settings.ssgrowfactor = 75;
  sector_settings.ssmaxsubfactor = 57;
  xmult_xmix = 1;
  xmult_autoconst = 1;
  xmult_replications = 5;
  xmult_ratchet = 0;
  xmult_drift = 0;
  xmult_fuse_rounds = 3;
  // Below 0 means none, so scores set for earlier data do not carry over.
  xmult_giveupscore = -1;
  xmult_targetscore = -1;
  sector_settings.ssglobaltbr = m > 0 ? round_half(0.75 * T / m) : 0;
}

void reset_search_parms(int s, int p, int a) {
  // No change while more than half, and at most all, of the hits were slow. For p = 5, s from 3 to
  // 5 returns here, less lowers the effort and more raises it.
  if (p / 2 < s && s <= p) return;
  const double r = p > 0 ? static_cast<double>(s) / p : 1;
  if (xmult_chklevel_whole) {
    if (r < 1) search_curlevel -= level_change_val;
    if (r > 1) search_curlevel += level_change_val;
    search_curlevel = std::clamp(search_curlevel, 0.0, 10.0);
    calculate_search_parms(search_curlevel, ntax);
  } else {
    // One check changes the effort by at most a quarter: 1 slow round in 4 counts as 0.75, not
    // 0.25.
    const double f = r < 0.75 ? 0.75 : r > 1.25 ? 1.25 : r;
    const double g = 1 / f;
    const double T = ntax, half = T / 2;
    // The maximum does not shrink below the minimum size unless half the taxa is smaller still;
    // the minimum is then lowered to match.
    const double max = std::min(half, std::max<double>(ssminsize, ssmaxsize * f));
    const double min = std::min<double>(ssminsize, max);
    sector_settings.ssminsize = round_half(min);
    sector_settings.ssmaxsize = round_half(max);
    sector_settings.ssglobaltbr = min > 0 ? round_half(0.75 * T / min) : 0;
    // Scaled by the inverse, so it moves against the effort: 57 with f = 1.25 becomes 45.
    sector_settings.ssmaxsubfactor = std::clamp(static_cast<int>(ssmaxsubfactor * g), 5, 95);
    sector_settings.ss_large_globaltbr = large_globaltbr(T);
    sector_settings.ssgrowfactor = 75;
    if (a) {
      if (xmult_replications <= 3) {
        // Three or fewer become 4 whichever way the effort moves. Larger counts are scaled and
        // capped at 12: 5 becomes 6 or 3.
        xmult_replications = 4;
      } else {
        const double product = xmult_replications * f;
        xmult_replications = product > 12 ? 12 : std::min(12, static_cast<int>(product));
      }
    }
    xmult_fuse_rounds = std::clamp(static_cast<int>(xmult_fuse_rounds * f), 4, 10);
    // Adding 1 before scaling up lets drifting start from 0 and keeps truncation from holding it
    // at 1: 0 becomes 1, and 1 becomes 2.
    xmult_drift = f > 1 ? static_cast<int>((xmult_drift + 1) * f) : static_cast<int>(xmult_drift * f);
    xmult_autoconst = xmult_css = xmult_xmix = 1;
    // Keeps random sectors on if exclusive sectors are off too.
    if (!xmult_rss && !xmult_xss) xmult_rss = 1;
  }
  if (!xmult_verbose) return;
  std::string text = r >= 1 ? "\n\n   In" : "\n\n   De";
  text += fmt("creasing search level (%s) ", std::string(timestring()));
  if (xmult_chklevel_whole) text += fmt("to %.2f", search_curlevel);
  text += "\n";
  text += fmt("   Using %i initial replications\n   ", xmult_replications);
  // The factor is printed as its complement, so a stored 57 appears as 43.
  text += fmt("Random sectors of sizes %i-%i (with factor %i)\n   ", ssminsize, ssmaxsize, 100 - ssmaxsubfactor);
  text += xmult_drift ? fmt("Doing %i rounds of drifting\n   ", xmult_drift) : std::string("No tree-drifting\n   ");
  text += fmt("%i rounds of fusing\n", xmult_fuse_rounds);
  joinem(text, "\n");
}

// Stores the values without limits and leaves the level number alone. The subfactor is truncated,
// while the others are rounded.
void auto_set_sect_parms(double min, double max, double global, double large_global, double subfactor) {
  sector_settings.ssgrowfactor = 75;
  sector_settings.ssminsize = round_half(min);
  sector_settings.ssmaxsize = round_half(max);
  sector_settings.ssglobaltbr = round_half(global);
  sector_settings.ss_large_globaltbr = round_half(large_global);
  sector_settings.ssmaxsubfactor = static_cast<int>(subfactor);
}
